/*
 * Checks that a capture of one window is put off until the window system has painted, and then
 * lands in a picture file. Start only marks the capture as pending; running the driver until it is
 * idle carries it out, calls the AfterCapture hook and clears the pending state. Two windows
 * filled with plain, different colours show whose pixels were taken.
 */
#include "shell/PrintScreen.hpp"

#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

namespace {

class Filled : public gui::Window {
public:
    explicit Filled(gui::COLORREF colour) : m_colour(colour) {}
    void OnPaint(gui::PaintDc& dc) override { dc.FillSolid(ClientRect(), m_colour); }

private:
    gui::COLORREF m_colour;
};

class FilledTop : public gui::TopWindow {
public:
    void OnPaint(gui::PaintDc& dc) override { dc.FillSolid(ClientRect(), gui::Rgb(0, 0, 255)); }
};

TEST(PrintScreenTest, SavesTheWindowsClientAreaAfterAPaintPass)
{
    km7test::TempDir dir;
    gui::test::Driver driver({320, 240});
    FilledTop top;
    ASSERT_TRUE(top.CreateTop({0, 0, 320, 240}, gui::WS_VISIBLE, L"KM7"));
    Filled child(gui::Rgb(0, 200, 0));
    // The rectangle is left, top, right, bottom: 140 - 40 = 100 wide and 90 - 30 = 60 high, the
    // size expected of the picture. Green on the parent's blue means that a wrong offset would
    // show up in the corner pixels.
    ASSERT_TRUE(child.Create(&top, {40, 30, 140, 90}, gui::WS_CHILD | gui::WS_VISIBLE));
    int after = 0;
    PrintScreen::AfterCapture() = [&after] { ++after; };

    const auto target = dir / "shot.png";
    PrintScreen::Start(&child, km7test::WidePath(target));
    EXPECT_TRUE(PrintScreen::IsPending());
    driver.RunUntilIdle();

    EXPECT_FALSE(PrintScreen::IsPending());
    EXPECT_EQ(after, 1);
    gui::PictureError error = gui::PictureError::None;
    const gui::Bitmap shot = gui::Bitmap::LoadPicture(target.string(), &error);
    ASSERT_FALSE(shot.IsNull()) << gui::PictureErrorText(error);
    EXPECT_EQ(shot.Width(), 100);
    EXPECT_EQ(shot.Height(), 60);
    EXPECT_EQ(shot.Pixel(0, 0), gui::Rgb(0, 200, 0));
    EXPECT_EQ(shot.Pixel(99, 59), gui::Rgb(0, 200, 0));
    // The hook outlives this test and its lambda refers to the local counter, so it is cleared
    // before the counter goes.
    PrintScreen::AfterCapture() = nullptr;
}

TEST(PrintScreenTest, NullWindowOrUnwritableTargetWritesNothing)
{
    km7test::TempDir dir;
    gui::test::Driver driver({100, 100});
    PrintScreen::Start(nullptr, km7test::WidePath(dir / "none.png"));
    EXPECT_FALSE(PrintScreen::IsPending());

    FilledTop top;
    ASSERT_TRUE(top.CreateTop({0, 0, 100, 100}, gui::WS_VISIBLE, L"KM7"));
    // The folder "missing" is not created, so the file cannot be written; the request must still
    // stop being pending.
    const auto target = dir / "missing" / "shot.png";
    PrintScreen::Start(&top, km7test::WidePath(target));
    driver.RunUntilIdle();
    EXPECT_FALSE(PrintScreen::IsPending());
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));
}

}  // namespace
