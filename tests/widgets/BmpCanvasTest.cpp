/*
 * Checks a canvas that loads bitmap files, holds and recolours their pixels and draws them onto
 * another device context, and a window that shows such a canvas. The load tests compare every
 * pixel with a formula for the fixture pictures, while the draw tests paint a four-pixel canvas
 * onto a 10 x 10 memory target and read single pixels back. The thread test repaints a canvas on
 * one thread while another draws it, and the window test reads colours from a screen snapshot. A
 * canvas needs Create, LoadBmp or Assign to succeed before its pixels mean anything.
 */
#include "widgets/BmpCanvas.hpp"

#include "KeyBarFixture.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include "TestPaths.hpp"

using namespace widgets;

namespace {

namespace fs = std::filesystem;

constexpr gui::COLORREF WHITE = gui::Rgb(255, 255, 255);
constexpr gui::COLORREF BLACK = gui::Rgb(0, 0, 0);
constexpr gui::COLORREF RED = gui::Rgb(255, 0, 0);
constexpr gui::COLORREF BLUE = gui::Rgb(0, 0, 255);

// The colours data/make_bmp_fixtures.py gives the good pictures (5 x 3, y from the top).
gui::COLORREF FixtureColour(int x, int y) { return gui::Rgb(40 * x + 10, 50 * y + 20, 7 * (x + y) + 30); }

// The file need not exist: the missing.bmp case relies on getting a path that cannot be opened.
fs::path Fixture(const char* name) { return fs::path(KM7_TEST_DATA_DIR) / "bmp" / name; }

// Stops at the first difference, so a failure names one place and its two colours. The loops run
// over the canvas's own size, so an empty canvas passes without one comparison; callers have to
// check the load or the size first.
testing::AssertionResult PixelsAre(const BmpCanvas& canvas, gui::COLORREF (*expected)(int, int))
{
    const gui::Size size = canvas.Size();
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            if (canvas.GetPixel(x, y) != expected(x, y)) {
                // std::hex comes after the coordinates, so these print in decimal and only the
                // colours in hex.
                return testing::AssertionFailure() << "first difference at (" << x << ", " << y << "): " << std::hex
                                                   << canvas.GetPixel(x, y) << " instead of " << expected(x, y);
            }
        }
    }
    return testing::AssertionSuccess();
}

TEST(BmpCanvasTest, LoadsOnlyUncompressedTwentyFourBitFilesWhoseHeadersHold)
{
    struct Case {
        const char* file;
        bool loads;
        gui::PictureError error;
    };
    // All refusals return false, so the error column is what tells them apart. A data offset
    // inside the headers is expected as NotBmp, one past the end as Truncated.
    const Case cases[] = {
        {"good_bottom_up.bmp", true, gui::PictureError::None},
        {"good_top_down.bmp", true, gui::PictureError::None},
        {"good_size_field_zero.bmp", true, gui::PictureError::None},
        {"good_v5_header.bmp", true, gui::PictureError::None},
        {"bad_32_bits.bmp", false, gui::PictureError::Unsupported},
        {"bad_rle8.bmp", false, gui::PictureError::Unsupported},
        {"bad_truncated_pixels.bmp", false, gui::PictureError::Truncated},
        {"bad_headers_only.bmp", false, gui::PictureError::NotBmp},
        {"bad_not_bm.bmp", false, gui::PictureError::NotBmp},
        {"bad_two_planes.bmp", false, gui::PictureError::NotBmp},
        {"bad_offset_inside_headers.bmp", false, gui::PictureError::NotBmp},
        {"bad_offset_past_end.bmp", false, gui::PictureError::Truncated},
        {"bad_huge_width.bmp", false, gui::PictureError::BadSize},
        {"bad_int_min_height.bmp", false, gui::PictureError::BadSize},
        {"bad_product_overflow.bmp", false, gui::PictureError::BadSize},
        {"bad_zero_width.bmp", false, gui::PictureError::BadSize},
        {"bad_header_past_end.bmp", false, gui::PictureError::NotBmp},
        {"missing.bmp", false, gui::PictureError::CannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new canvas for each case keeps the size and the error of one file from leaking into
        // the next.
        BmpCanvas canvas;
        // A previous picture is freed by a load that fails.
        ASSERT_TRUE(canvas.Create(2, 2));
        EXPECT_EQ(canvas.LoadBmp(km7test::WidePath(Fixture(c.file))), c.loads);
        EXPECT_EQ(canvas.LastLoadError(), c.error) << gui::PictureErrorText(canvas.LastLoadError());
        // The 2 x 2 picture made above must be gone after a refused load, so callers cannot fall
        // back on the old picture.
        if (!c.loads) {
            EXPECT_TRUE(canvas.IsEmpty());
            EXPECT_EQ(canvas.Size(), (gui::Size{0, 0}));
            EXPECT_EQ(canvas.GetPixel(0, 0), 0u);
            continue;
        }
        EXPECT_EQ(canvas.Size(), (gui::Size{5, 3}));
        // The far corner (4, 2) must read Rgb(170, 120, 72): 40 * 4 + 10, 50 * 2 + 20 and 7 * 6 +
        // 30. The three channels follow different formulas, so flipped rows or swapped channels
        // show up.
        EXPECT_TRUE(PixelsAre(canvas, FixtureColour));
        // Valid x run from 0 to 4 and valid y from 0 to 2. These three places lie just past the
        // right, bottom and left edges, and such reads give 0 instead of touching memory outside
        // the picture.
        EXPECT_EQ(canvas.GetPixel(5, 0), 0u);
        EXPECT_EQ(canvas.GetPixel(0, 3), 0u);
        EXPECT_EQ(canvas.GetPixel(-1, 0), 0u);
    }
}

TEST(BmpCanvasTest, LoadsFromAFolderWithNonAsciiLetters)
{
    km7test::TempDir dir;
    // The copy has a letter outside ASCII in its file name, so the load must carry the wide path
    // through unchanged.
    const fs::path copy = dir / "obrázek.bmp";
    fs::copy_file(Fixture("good_top_down.bmp"), copy);
    BmpCanvas canvas;
    ASSERT_TRUE(canvas.LoadBmp(km7test::WidePath(copy)));
    EXPECT_TRUE(PixelsAre(canvas, FixtureColour));
}

TEST(BmpCanvasTest, TakesOverAPictureHeldAsPlainPixels)
{
    // This is another class of the same name; the unqualified BmpCanvas below is the one from
    // widgets.
    platform::BmpCanvas pixels;
    ASSERT_TRUE(pixels.Load(km7test::WidePath(Fixture("good_bottom_up.bmp"))));
    BmpCanvas canvas;
    ASSERT_TRUE(canvas.Assign(pixels));
    EXPECT_EQ(canvas.Size(), (gui::Size{5, 3}));
    EXPECT_TRUE(PixelsAre(canvas, FixtureColour));
    // Taking over an empty picture counts as a failure and also drops the picture taken before,
    // just as a failed load does.
    EXPECT_FALSE(canvas.Assign(platform::BmpCanvas()));
    EXPECT_TRUE(canvas.IsEmpty());
}

TEST(BmpCanvasTest, RecolourPaintsAOneColourIconAndKeepsTheKeptColour)
{
    BmpCanvas icon;
    ASSERT_TRUE(icon.Create(6, 4));
    {
        // The lock covers the direct drawing through GetDc() and ends with this block, before
        // SetPixel and Recolour are called.
        auto lock = icon.Lock();
        icon.GetDc()->FillRect({0, 0, 6, 4}, gui::Brush::Solid(WHITE));
        // Right and bottom edges are exclusive: this blackens x 1 to 3 and y 1 to 2, the same
        // range that inIcon tests below.
        icon.GetDc()->FillRect({1, 1, 4, 3}, gui::Brush::Solid(BLACK));
    }
    // This pixel is neither black nor white. It must turn red as well, since Recolour replaces
    // whatever differs from the kept colour.
    icon.SetPixel(5, 3, gui::Rgb(1, 2, 3));
    icon.Recolour(WHITE, RED);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inIcon = (x >= 1 && x < 4 && y >= 1 && y < 3) || (x == 5 && y == 3);
            EXPECT_EQ(icon.GetPixel(x, y), inIcon ? RED : WHITE) << x << ", " << y;
        }
    }
    // Painting again in another colour takes every non-white pixel, the red ones too.
    icon.Recolour(WHITE, BLUE);
    EXPECT_EQ(icon.GetPixel(2, 2), BLUE);
    EXPECT_EQ(icon.GetPixel(0, 0), WHITE);
}

// A 2 x 2 picture: red, green / blue, key.
class BmpCanvasDrawTest : public testing::Test {
protected:
    static constexpr gui::COLORREF GREEN = gui::Rgb(0, 255, 0);
    static constexpr gui::COLORREF KEY = BMP_WND_TRANSPARENT;
    // Differs from red, green and blue, so a target pixel that no drawing reached can be told from
    // a copied one.
    static constexpr gui::COLORREF GROUND = gui::Rgb(9, 9, 9);

    void SetUp() override
    {
        ASSERT_TRUE(canvas.Create(2, 2));
        canvas.SetPixel(0, 0, RED);
        canvas.SetPixel(1, 0, GREEN);
        canvas.SetPixel(0, 1, BLUE);
        canvas.SetPixel(1, 1, KEY);
        target.FillRect({0, 0, 10, 10}, gui::Brush::Solid(GROUND));
    }
    gui::COLORREF At(int x, int y) const { return target.GetPixel({x, y}); }

    BmpCanvas canvas;
    // The bitmap is in place once the fixture is constructed, so SetUp can fill it straight away.
    gui::MemoryDc target{gui::Bitmap::Create(10, 10)};
};

TEST_F(BmpCanvasDrawTest, PlainStretchedAndPartialCopies)
{
    // The copy covers x 3 to 4 and y 4 to 5, so (5, 4) and (3, 6) are the first pixels beyond it.
    // A plain copy also writes the key colour.
    canvas.DrawAt(target, 3, 4);
    EXPECT_EQ(At(3, 4), RED);
    EXPECT_EQ(At(4, 4), GREEN);
    EXPECT_EQ(At(4, 5), KEY);
    EXPECT_EQ(At(5, 4), GROUND);
    EXPECT_EQ(At(3, 6), GROUND);

    // Stretching smooths between pixels; the corners keep their own colours.
    canvas.DrawStretched(target, {0, 0, 8, 8});
    EXPECT_EQ(At(0, 0), RED);
    EXPECT_EQ(At(7, 0), GREEN);
    EXPECT_EQ(At(0, 7), BLUE);
    EXPECT_EQ(At(7, 7), KEY);
    EXPECT_EQ(At(8, 0), GROUND);
    EXPECT_EQ(At(0, 8), GROUND);

    // What the stretch left here depends on its smoothing, so the colour is read instead of being
    // written down as a constant.
    const gui::COLORREF besidePart = At(1, 0);
    // The rectangle selects from the canvas, not the target: its right column, green over key,
    // lands at the target's (0, 0).
    canvas.DrawPart(target, {1, 0, 2, 2});
    EXPECT_EQ(At(0, 0), GREEN);
    EXPECT_EQ(At(0, 1), KEY);
    EXPECT_EQ(At(1, 0), besidePart);  // the part is one pixel wide
}

TEST_F(BmpCanvasDrawTest, TransparentDrawsLeaveTheKeyColourOut)
{
    canvas.DrawTransparentAt(target, 5, 5, KEY);
    EXPECT_EQ(At(5, 5), RED);
    EXPECT_EQ(At(6, 5), GREEN);
    EXPECT_EQ(At(5, 6), BLUE);
    EXPECT_EQ(At(6, 6), GROUND);

    // Each canvas pixel becomes a 2 x 2 block, so the key covers x 2 to 3 and y 2 to 3. Checking
    // both (2, 2) and (3, 3) shows that no key colour is blended in at the block's edge.
    canvas.DrawTransparent(target, {0, 0, 4, 4}, KEY);
    EXPECT_EQ(At(0, 0), RED);
    EXPECT_EQ(At(2, 2), GROUND);
    EXPECT_EQ(At(3, 3), GROUND);
    EXPECT_EQ(At(1, 3), BLUE);
}

TEST_F(BmpCanvasDrawTest, AnEmptyCanvasDrawsReadsAndChangesNothing)
{
    BmpCanvas empty;
    EXPECT_FALSE(empty.Create(0, 5));
    EXPECT_TRUE(empty.IsEmpty());
    empty.DrawAt(target, 0, 0);
    empty.DrawStretched(target, {0, 0, 10, 10});
    empty.DrawPart(target, {0, 0, 2, 2});
    empty.DrawTransparent(target, {0, 0, 10, 10}, KEY);
    empty.DrawTransparentAt(target, 0, 0, KEY);
    empty.SetPixel(0, 0, RED);
    empty.Recolour(WHITE, RED);
    EXPECT_EQ(empty.GetPixel(0, 0), 0u);
    // An empty canvas has no device context, so code that draws through GetDc() must make sure of
    // a picture first.
    EXPECT_EQ(empty.GetDc(), nullptr);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            ASSERT_EQ(At(x, y), GROUND) << x << ", " << y;
        }
    }
    // Freed, a canvas is empty and can be made again.
    canvas.Free();
    EXPECT_TRUE(canvas.IsEmpty());
    EXPECT_EQ(canvas.GetPixel(0, 0), 0u);
    EXPECT_TRUE(canvas.Create(3, 1));
    EXPECT_EQ(canvas.Size(), (gui::Size{3, 1}));
}

// A worker repaints the whole picture, one colour per operation, while this thread draws it: each
// drawing must show one colour, never a half-repainted picture.
TEST(BmpCanvasThreadTest, AWorkerRepaintsWhileTheUserInterfaceDraws)
{
    constexpr int SIDE = 64;
    constexpr int DRAWINGS = 200;
    const gui::COLORREF colours[] = {RED, BLUE, gui::Rgb(0, 200, 0)};
    BmpCanvas canvas;
    ASSERT_TRUE(canvas.Create(SIDE, SIDE));
    // Makes the picture all red provided the new pixels are not white, because Recolour leaves the
    // kept colour alone.
    canvas.Recolour(WHITE, RED);

    std::atomic<bool> done{false};
    std::atomic<int> repaints{0};
    std::thread worker([&] {
        // Bounded: stops when the drawings are done, or after a fixed number of repaints.
        for (int i = 0; !done.load() && i < 1000000; ++i) {
            // The colours cycle red, blue, green and none is white, so each Recolour catches the
            // whole picture. SetPixel then writes the same colour, so the canvas is also uniform
            // between the two calls.
            canvas.Recolour(WHITE, colours[i % 3]);
            canvas.SetPixel(i % SIDE, 0, colours[i % 3]);
            repaints.fetch_add(1);
        }
    });
    gui::MemoryDc target(gui::Bitmap::Create(SIDE, SIDE));
    int mixed = 0;
    // At least DRAWINGS drawings, and on until the worker has repainted a few times (bounded).
    constexpr int MIN_REPAINTS = 50;
    // Normally ends after 200 drawings once 50 repaints are counted. The first condition caps it
    // at 100 * 200 * 200 = 4,000,000 drawings should the worker hardly get to run.
    for (int d = 0; d < 100 * DRAWINGS * DRAWINGS && (d < DRAWINGS || repaints.load() < MIN_REPAINTS); ++d) {
        canvas.DrawAt(target, 0, 0);
        // Only this thread touches the target, so a mixture found here must have been copied by
        // DrawAt. The steps of 7 and 5 sample 10 rows by 13 columns, 130 pixels a drawing.
        const gui::COLORREF first = target.GetPixel({0, 0});
        for (int y = 0; y < SIDE; y += 7) {
            for (int x = 0; x < SIDE; x += 5) {
                mixed += target.GetPixel({x, y}) != first ? 1 : 0;
            }
        }
    }
    // Must come before join, or this thread would wait for the worker to use up its full number of
    // repaints.
    done = true;
    worker.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_GE(repaints.load(), MIN_REPAINTS);
}

class BmpWndTest : public keytest::MainWindowFixture {
protected:
    BmpWndTest() : MainWindowFixture(2) {}
};

TEST_F(BmpWndTest, ShowsTheCanvasStretchedOverThePanelBrushWithoutTheKeyColour)
{
    BmpWnd wnd;
    ASSERT_TRUE(wnd.Canvas().Create(2, 1));
    wnd.Canvas().SetPixel(0, 0, RED);
    wnd.Canvas().SetPixel(1, 0, BMP_WND_TRANSPARENT);
    // The window is 40 x 20, so each of the two canvas pixels covers a 20 x 20 square: red for x 0
    // to 19, the key colour for x 20 to 39.
    ASSERT_TRUE(wnd.Create(&main, {100, 100, 140, 120}, gui::WS_CHILD | gui::WS_VISIBLE));
    driver.RunUntilIdle();
    const gui::Bitmap shot = driver.Snapshot(wnd.SurfaceRect());
    const gui::COLORREF panel = GetGuiMetrics().colours.keyBarPanelBrush.colour;
    // If the panel were red too, the checks below could not tell the picture from the background.
    ASSERT_NE(panel, RED);
    EXPECT_EQ(shot.Pixel(0, 0), RED);
    EXPECT_EQ(shot.Pixel(19, 19), RED);
    EXPECT_EQ(shot.Pixel(20, 0), panel);
    EXPECT_EQ(shot.Pixel(39, 19), panel);
    wnd.DestroyWindow();
}

}  // namespace
