/*
 * Checks the picture view: the error text for a file it cannot load, fitting a picture under its
 * caption, moving the window onto the picture, and paging by swipe. Background, text and picture
 * each have their own flat colour, so the tests can find what was painted by searching the view's
 * bitmap for exact pixels. Those boxes are compared with the rectangles the view reports or with a
 * line of text drawn separately in the same font.
 */
#include "widgets/ImageWnd.hpp"

#include "KeyBarFixture.hpp"
#include "support/TempDir.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using widgets::ImageWnd;

namespace {

// The three colours must stay different from each other, because InkBox tells text, picture and
// background apart by exact value.
constexpr gui::COLORREF BACK = gui::Rgb(255, 255, 255);
constexpr gui::COLORREF INK = gui::Rgb(200, 0, 0);
constexpr gui::COLORREF PICTURE = gui::Rgb(0, 0, 180);

// Only counts the calls, so a test can see which way a swipe paged and that it did so once.
struct Galery : ImageWnd::IGalery {
    int previous = 0;
    int next = 0;
    void Previous() override { ++previous; }
    void Next() override { ++next; }
};

// The box around the pixels of a colour in a band of rows; empty when there are none.
gui::Rect InkBox(const gui::Bitmap& picture, gui::COLORREF colour, int top, int bottom)
{
    // The box starts inside out, so the first match sets all four sides. Right and bottom are
    // exclusive: a single pixel at (4, 7) gives {4, 7, 5, 8}.
    gui::Rect box{picture.Width(), bottom, -1, top};
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            if (picture.Pixel(x, y) == colour) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    // A right side still at -1 means that no pixel matched.
    return box.right < 0 ? gui::Rect{} : box;
}

// The ink of one line drawn centred in a band of the given width.
gui::Rect CentredLine(const gui::Font& font, std::wstring_view text, int width, int top, int bottom)
{
    // The bitmap reaches from row 0 down to bottom, so the line lands on the same rows as in the
    // view and the boxes can be compared directly.
    gui::MemoryDc dc(gui::Bitmap::Create(width, bottom));
    dc.FillSolid({0, 0, width, bottom}, BACK);
    dc.Select(font);
    dc.SetTextColor(INK);
    dc.SetBkMode(gui::TRANSPARENT);
    gui::Rect line{0, top, width, bottom};
    dc.DrawText(text, line, gui::DT_CENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    return InkBox(dc.Target(), INK, top, bottom);
}

class ImageWndTest : public keytest::MainWindowFixture {
protected:
    ImageWndTest() : MainWindowFixture(2) {}

    // The colours are set before the window exists, so they already hold for the first paint.
    void Open(ImageWnd& view, const gui::Rect& rect)
    {
        view.SetBackground(gui::Brush::Solid(BACK));
        view.SetTextColor(INK);
        ASSERT_TRUE(view.Create(&main, rect, 7));
    }
    // A 100 x 50 picture of one colour.
    std::wstring SavedPicture()
    {
        gui::Bitmap bitmap = gui::Bitmap::Create(100, 50);
        bitmap.Fill(PICTURE);
        const std::filesystem::path path = dir / "Čerpadlo 1.png";
        EXPECT_TRUE(bitmap.SavePng(path.string()));
        return km7test::WidePath(path);
    }
    // Font 3 is the one the tests expect for both the caption and the error text, so its height is
    // also the height of the caption band.
    int LineHeight() const { return widgets::GetGdiResourceSet().fonts[3].Metrics().tmHeight; }

    km7test::TempDir dir;
};

TEST_F(ImageWndTest, FileThatIsNoPictureShowsTheErrorTextWrappedAndCentred)
{
    const std::filesystem::path path = dir / "notes.txt";
    km7test::WriteAllText(path, "not a picture\n");
    const gui::Font& font = widgets::GetGdiResourceSet().fonts[3];
    // Narrower than the text in one line, wider than its longest word.
    const int width = (font.Extent(L"Unspecified").cx + font.Extent(L"Unspecified error").cx) / 2;
    ImageWnd view;
    Open(view, {20, 20, 20 + width, 220});
    view.SetImage(km7test::WidePath(path), L"");
    driver.RunUntilIdle();

    EXPECT_FALSE(view.HasPicture());
    EXPECT_EQ(view.GetErrorText(), L"Unspecified error");
    // An empty caption reserves no rows, so the picture area is the whole client area.
    EXPECT_EQ(view.PictureArea(), view.ClientRect());
    // Two lines, each centred on the window's middle.
    const gui::Bitmap& picture = view.Picture();
    const int h = LineHeight();
    const gui::Rect first = InkBox(picture, INK, 0, h);
    const gui::Rect second = InkBox(picture, INK, h, 2 * h);
    ASSERT_FALSE(first.IsEmpty());
    ASSERT_FALSE(second.IsEmpty());
    // No ink below the second line proves that the text was broken exactly once.
    EXPECT_TRUE(InkBox(picture, INK, 2 * h, picture.Height()).IsEmpty());
    // Each line where a centred line of its own lands.
    EXPECT_EQ(first, CentredLine(font, L"Unspecified", width, 0, h));
    EXPECT_EQ(second, CentredLine(font, L"error", width, h, 2 * h));
    EXPECT_GT(first.Width(), second.Width());  // "Unspecified" over "error"
}

TEST_F(ImageWndTest, PictureIsFittedBelowItsCaptionWithItsAspectKept)
{
    const std::wstring file = SavedPicture();
    ImageWnd view;
    Open(view, {0, 0, 300, 300});
    struct Case {
        const char* name;
        bool caption;
        bool enlarge;
    };
    const Case cases[] = {{"no caption", false, true}, {"caption", true, true}, {"not enlarged", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.SetEnlarge(c.enlarge);
        // SetImageFile takes the caption from the file name without its folder, while an empty
        // caption given to SetImage removes the one from an earlier round.
        if (c.caption) {
            view.SetImageFile(file);
            EXPECT_EQ(view.GetCaption(), L"Čerpadlo 1.png");
        } else {
            view.SetImage(file, L"");
        }
        driver.RunUntilIdle();
        ASSERT_TRUE(view.HasPicture());
        EXPECT_TRUE(view.GetErrorText().empty());
        const int top = c.caption ? LineHeight() : 0;
        EXPECT_EQ(view.PictureArea(), (gui::Rect{0, top, 300, 300}));
        const int areaMid = (top + 300) / 2;
        // The picture is 100 x 50, so the width limits the growth: 300 / 100 = 3 gives 300 x 150,
        // which is 75 above and below the middle. Without a caption that is {0, 75, 300, 225}.
        // When not enlarged it keeps its size and is centred at {100, 125, 200, 175}.
        const gui::Rect expected = c.enlarge ? gui::Rect{0, areaMid - 75, 300, areaMid + 75}
                                             : gui::Rect{100, areaMid - 25, 200, areaMid + 25};
        EXPECT_EQ(view.PictureRect(), expected);
        // Looks at the painted pixels as well, so the reported rectangle and the drawing cannot
        // drift apart unnoticed.
        EXPECT_EQ(InkBox(view.Picture(), PICTURE, 0, 300), expected);
        // Without a caption the band has no rows, and InkBox returns an empty box.
        EXPECT_EQ(c.caption, !InkBox(view.Picture(), INK, 0, top).IsEmpty());
    }
}

TEST_F(ImageWndTest, PlacementRectMovesTheWindowOntoTheFittedPicture)
{
    ImageWnd view;
    Open(view, {0, 0, 50, 50});
    view.SetPlacementRect({10, 10, 410, 310});
    EXPECT_EQ(view.NormalRect(), (gui::Rect{0, 0, 50, 50}));  // nothing loaded yet
    view.SetImage(SavedPicture(), L"");
    // The placement is 400 x 300, so the picture grows four times to 400 x 200. The 100 rows left
    // over are split evenly, and the window runs from 10 + 50 = 60 to 260.
    EXPECT_EQ(view.NormalRect(), (gui::Rect{10, 60, 410, 260}));
    view.SetAlignment(true);
    view.SetPlacementRect({0, 0, 200, 400});
    // Here the picture becomes 200 x 100, and with the alignment set it sits at the bottom, from
    // 300 to 400, instead of in the middle.
    EXPECT_EQ(view.NormalRect(), (gui::Rect{0, 300, 200, 400}));
}

TEST_F(ImageWndTest, SwipeOfMoreThanTenPixelsPages)
{
    ImageWnd view;
    Open(view, {0, 0, 300, 300});
    Galery galery;
    view.SetGalery(&galery);
    const gui::Point at{view.SurfaceRect().left + 150, view.SurfaceRect().top + 150};
    struct Case {
        int dx;
        int next;
        int previous;
    };
    // The limit is strict: 10 pixels do nothing, 11 page once. Moving left goes to the next
    // picture and moving right to the previous one. Each drag also moves 10 pixels upwards, which
    // must not count.
    const Case cases[] = {{-10, 0, 0}, {-11, 1, 0}, {10, 0, 0}, {11, 0, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        // Assigning a fresh object resets the counters but keeps the address, so the pointer held
        // by the view stays valid.
        galery = Galery();
        driver.Drag({at.x, at.y}, {at.x + c.dx, at.y - 10});
        EXPECT_EQ(galery.next, c.next);
        EXPECT_EQ(galery.previous, c.previous);
    }
    // The gallery is declared after the view and so is destroyed first; clearing the pointer ends
    // the link before that.
    view.SetGalery(nullptr);
    driver.Drag(at, {at.x - 50, at.y});  // no gallery: nothing to page
}

}  // namespace
