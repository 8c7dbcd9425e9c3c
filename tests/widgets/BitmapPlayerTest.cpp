/*
 * Tests a player that loads pictures from a sub-folder named after a size and shows them one after
 * another. The frames written here have one colour each, so a single screen pixel tells which one
 * is shown. Time comes from the driver's clock, which lets the tests check a step to the
 * millisecond. The softened picture of a disabled player is compared with pixel values stored in a
 * text file.
 */
#include "widgets/BitmapPlayer.hpp"

#include "KeyBarFixture.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "utils/LogCapture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include "TestPaths.hpp"

using namespace widgets;
namespace fs = std::filesystem;

namespace {

// Frame 3 gives (30, 100, 220). High numbers wrap in the 8-bit channels, but neighbouring frames
// still differ in colour.
gui::COLORREF FrameColour(int i) { return gui::Rgb(static_cast<std::uint8_t>(10 * i), 100, static_cast<std::uint8_t>(250 - 10 * i)); }

// A picture folder with one sub-folder of `count` one-colour frames named 00.png, 01.png, ...
void WriteFrames(const fs::path& sub, int count, gui::Size size = {8, 6})
{
    fs::create_directories(sub);
    for (int i = 0; i < count; ++i) {
        gui::Bitmap frame = gui::Bitmap::Create(size.cx, size.cy);
        frame.Fill(FrameColour(i));
        char name[16];
        // Two digits keep the names in number order up to 99. With 200 frames 100.png sorts before
        // 11.png as text, but that test looks only at frames 0 to 3.
        std::snprintf(name, sizeof name, "%02d.png", i);
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(frame.SavePng((sub / name).string()));
    }
}

class BitmapPlayerTest : public keytest::MainWindowFixture {
protected:
    BitmapPlayerTest() : MainWindowFixture(2) {}

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(player.Create(&main));
    }
    void TearDown() override
    {
        player.DestroyWindow();
        MainWindowFixture::TearDown();
    }
    // The colour the player shows on the screen now.
    gui::COLORREF Shown()
    {
        // Pending paints have to run first, or the pixel could still show the frame before.
        driver.RunUntilIdle();
        return driver.ui().Screen().Pixel(player.SurfaceRect().left + 1, player.SurfaceRect().top + 1);
    }
    void LoadFrames(int count)
    {
        WriteFrames(dir / "320x240", count);
        ASSERT_TRUE(player.Load(dir.Wide(), 240, true));
        ASSERT_EQ(player.FrameCount(), count);
        player.MoveTo(10, 10);
    }

    km7test::TempDir dir;
    BitmapPlayer player;
};

TEST(BitmapPlayerFolderTest, TakesTheHighestSizeFolderNotAboveTheHeight)
{
    km7test::TempDir dir;
    // The number after the x is the height. The names 100x and junk give none and must not be
    // chosen.
    for (const char* name : {"320x240", "640x480", "100x", "junk", "1024x768"}) {
        fs::create_directories(dir / name);
    }
    // As a folder this would win for a limit of 400, since 300 is above 240; the expected 320x240
    // shows that plain files are passed over.
    km7test::WriteAllText(dir / "800x300", "a file, not a folder");
    struct Case {
        const char* name;
        int maxHeight;
        const char* expected;
    } cases[] = {
        {"between two sizes", 400, "320x240"},
        {"exactly a height", 480, "640x480"},
        {"above all", 5000, "1024x768"},
        {"below all", 239, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string chosen = ChoosePictureFolder(dir.Path().string(), c.maxHeight);
        EXPECT_EQ(chosen, *c.expected ? (dir / c.expected).string() : std::string());
    }
}

TEST_F(BitmapPlayerTest, DeletesThumbsDbAndLoadsTheTwoPictures)
{
    km7test::LogCapture log;
    WriteFrames(dir / "320x240", 2);
    km7test::WriteAllText(dir / "320x240" / "THUMBS.DB", "cache");
    km7test::WriteAllText(dir / "320x240" / ".hidden", "not a picture");
    // 480 is above the limit of 400, so this empty folder must not be taken in place of the one
    // with the frames.
    fs::create_directories(dir / "640x480");
    EXPECT_TRUE(player.Load(dir.Wide(), 400, false));
    EXPECT_EQ(player.FrameCount(), 2);
    EXPECT_FALSE(fs::exists(dir / "320x240" / "THUMBS.DB"));
    EXPECT_TRUE(fs::exists(dir / "320x240" / ".hidden"));
    EXPECT_EQ(log.Count("Deleting thumbs: "), 1);
    EXPECT_EQ(player.Size(), (gui::Size{8, 6}));
    EXPECT_FALSE(player.HasDisabledPicture());
}

TEST_F(BitmapPlayerTest, FailuresAreLoggedAndLeaveNoFrames)
{
    km7test::LogCapture log;
    EXPECT_FALSE(player.Load(dir.Wide(), 400, true));
    EXPECT_EQ(log.Count("Loading bitmaps ERROR path empty"), 1);

    fs::create_directories(dir / "320x240");
    km7test::WriteAllText(dir / "320x240" / "broken.bmp", "BM not really");
    km7test::WriteAllText(dir / "320x240" / "notes.txt", "text");
    EXPECT_FALSE(player.Load(dir.Wide(), 400, true));
    // The damaged bitmap and the text file get one line each, besides the one for having no
    // bitmaps at all.
    EXPECT_EQ(log.Count("Loading bitmaps ERROR load from file "), 2);
    EXPECT_EQ(log.Count("Loading bitmaps ERROR no bitmaps"), 1);
    EXPECT_EQ(player.FrameCount(), 0);
    EXPECT_EQ(player.Size(), (gui::Size{0, 0}));
}

TEST_F(BitmapPlayerTest, StepsAtTheIntervalStretchedByTheReferenceCount)
{
    struct Case {
        const char* name;
        int frames;
        int interval;
        int reference;
        // The step is interval * reference / frames: 100 * 14 / 7 = 200 and 100 * 14 / 20 = 70. A
        // reference of 0 leaves the interval as it is, and 100 * 14 / 200 = 7 is raised to 10.
        std::uint32_t step;
    } cases[] = {
        {"fewer frames step slower", 7, 100, 14, 200},
        {"more frames than the reference", 20, 100, 14, 70},
        {"no reference", 4, 40, 0, 40},
        {"never below 10 ms", 200, 100, 14, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::TempDir folder;
        WriteFrames(folder / "10x10", c.frames);
        ASSERT_TRUE(player.Load(folder.Wide(), 10, false));
        player.MoveTo(10, 10);
        player.Play(false, c.interval, c.reference);
        EXPECT_TRUE(player.IsPlaying());
        EXPECT_EQ(Shown(), FrameColour(0));
        for (int i = 1; i <= 3; ++i) {
            // One millisecond short of the step nothing may change, and the last one brings the
            // next frame.
            driver.Advance(c.step - 1);
            EXPECT_EQ(player.CurrentFrame(), i - 1);
            driver.Advance(1);
            EXPECT_EQ(player.CurrentFrame(), i);
            EXPECT_EQ(Shown(), FrameColour(i));
        }
        player.Stop();
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_EQ(Shown(), FrameColour(0));
    }
}

TEST_F(BitmapPlayerTest, WrapsAroundInBothDirections)
{
    LoadFrames(3);
    // Backwards from frame 0 the first step wraps to 2; two more steps in 100 ms pass 1 and reach
    // 0.
    player.Play(true, 50, 0);
    driver.Advance(50);
    EXPECT_EQ(player.CurrentFrame(), 2);
    EXPECT_EQ(Shown(), FrameColour(2));
    driver.Advance(100);
    EXPECT_EQ(player.CurrentFrame(), 0);

    player.Play(false, 50, 0);
    // Three steps through three frames: 1, 2 and then 0 again.
    driver.Advance(150);
    EXPECT_EQ(player.CurrentFrame(), 0);
}

TEST_F(BitmapPlayerTest, ADisabledPlayerOnlyRewindsAndShowsTheSoftenedPicture)
{
    LoadFrames(3);
    player.Play(false, 50, 0);
    driver.Advance(50);
    ASSERT_EQ(player.CurrentFrame(), 1);
    player.Enable(false);
    // On a disabled player this call does not start the playing but still takes frame 1 back to 0.
    player.Play(false, 50, 0);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.CurrentFrame(), 0);
    driver.Advance(500);
    EXPECT_EQ(player.CurrentFrame(), 0);
    // One-colour frames soften to themselves.
    EXPECT_EQ(Shown(), FrameColour(0));
    EXPECT_EQ(player.DisabledPicture().Pixel(3, 3), FrameColour(0));

    player.Clear();
    EXPECT_EQ(player.FrameCount(), 0);
    EXPECT_FALSE(player.HasDisabledPicture());
}

TEST_F(BitmapPlayerTest, MovesByEitherCorner)
{
    LoadFrames(1);
    player.MoveTo(30, 40);
    EXPECT_EQ(player.NormalRect(), (gui::Rect{30, 40, 38, 46}));
    EXPECT_TRUE(player.IsVisible());
    // The 8 x 6 frame is placed to end at the point: 100 - 8 = 92 and 100 - 6 = 94.
    player.MoveToBottomRight(100, 100);
    EXPECT_EQ(player.NormalRect(), (gui::Rect{92, 94, 100, 100}));
}

TEST(BitmapPlayerDisabledTest, EqualsTheClippedBoxMeanOfTheFirstFrame)
{
    const std::string folder = std::string(KM7_TEST_DATA_DIR) + "/player";
    const gui::Bitmap frame = gui::Bitmap::LoadBmp24(folder + "/9x7/frame.bmp");
    ASSERT_FALSE(frame.IsNull());
    const gui::Bitmap disabled = MakeDisabledPicture(frame);
    ASSERT_EQ(disabled.GetSize(), frame.GetSize());

    std::ifstream expected(std::string(KM7_TEST_DATA_DIR) + "/player_disabled.txt");
    ASSERT_TRUE(expected);
    std::string line;
    int y = 0;
    while (std::getline(expected, line)) {
        // Comment lines do not advance y, so it counts pixel rows only and can be compared with
        // the height at the end.
        if (line.starts_with('#')) {
            continue;
        }
        std::istringstream row(line);
        std::string pixel;
        for (int x = 0; row >> pixel; ++x) {
            int r = 0, g = 0, b = 0;
            ASSERT_EQ(std::sscanf(pixel.c_str(), "%d,%d,%d", &r, &g, &b), 3);
            const gui::COLORREF want = gui::Rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                                static_cast<std::uint8_t>(b));
            ASSERT_EQ(disabled.Pixel(x, y), want) << "first difference at x " << x << ", y " << y;
        }
        ++y;
    }
    EXPECT_EQ(y, frame.Height());
}

}  // namespace
