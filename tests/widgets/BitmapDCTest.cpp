/*
 * Checks loading a picture into a BitmapDC and drawing it at another size. The fixture saves a
 * small one-colour PNG with a marker column, finds it by name and keeps the result for the tests,
 * which recognise mirroring, stretching and background by single pixels. Interface style and key
 * background brush are global metrics, so they are saved before they are changed and restored
 * afterwards.
 */
#include "widgets/BitmapDC.hpp"

#include "support/TempDir.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

using namespace widgets;
using km7test::TempDir;

namespace {

class BitmapDCTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedStyle = GetGuiMetrics().interfaceStyle;
        savedBrush = GetGuiMetrics().colours.keyBackgroundBrush;
        // A known background colour, needed to tell the painted margin of style 2 from the white
        // the target starts with.
        GetGuiMetrics().colours.keyBackgroundBrush = gui::Brush::Solid(PANEL);
        gui::Bitmap picture = gui::Bitmap::Create(60, 40);
        picture.Fill(ICON);
        // A marker column on the left edge shows the mirroring.
        for (int y = 0; y < 40; ++y) {
            picture.SetPixel(0, y, MARK);
        }
        ASSERT_TRUE(picture.SavePng((dir / "icon.png").string()));
        ASSERT_TRUE(file.Find(dir.Wide(), L"icon"));
    }
    void TearDown() override
    {
        GetGuiMetrics().interfaceStyle = savedStyle;
        GetGuiMetrics().colours.keyBackgroundBrush = savedBrush;
    }

    static constexpr gui::COLORREF ICON = gui::Rgb(10, 200, 30);
    static constexpr gui::COLORREF MARK = gui::Rgb(250, 0, 0);
    static constexpr gui::COLORREF PANEL = gui::Rgb(40, 40, 40);
    TempDir dir;
    PictureFile file;
    int savedStyle = 0;
    gui::Brush savedBrush;
};

TEST_F(BitmapDCTest, TakesThePictureSizeAndMirrors)
{
    BitmapDC image;
    // The 100 x 100 passed in does not scale the picture, which keeps its own 60 x 40.
    ASSERT_TRUE(image.LoadPicture(file, 100, 100, nullptr, false));
    EXPECT_EQ(image.Width(), 60);
    EXPECT_EQ(image.Height(), 40);
    EXPECT_EQ(image.GetBitmap().Pixel(0, 5), MARK);
    ASSERT_TRUE(image.LoadPicture(file, 100, 100, nullptr, true));
    EXPECT_EQ(image.GetBitmap().Pixel(59, 5), MARK);
    EXPECT_EQ(image.GetBitmap().Pixel(0, 5), ICON);

    PictureFile missing;
    missing.kind = PictureFile::NONE;
    // A failed load also drops the picture loaded before, so the object ends up empty.
    EXPECT_FALSE(image.LoadPicture(missing, 10, 10, nullptr, false));
    EXPECT_TRUE(image.IsEmpty());
}

TEST_F(BitmapDCTest, DrawsIntoAnotherSizeByTheInterfaceStyle)
{
    BitmapDC image;
    ASSERT_TRUE(image.LoadPicture(file, 0, 0, nullptr, false));
    struct Case {
        int style;
        gui::Point inside;
        gui::COLORREF insideColour;
        gui::Point corner;
        gui::COLORREF cornerColour;
    };
    // Old style: stretched over 100 x 100. New style: unscaled at (20, 30) on the key background.
    const Case cases[] = {{1, {99, 99}, ICON, {0, 0}, MARK}, {2, {20, 30}, MARK, {0, 0}, PANEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        GetGuiMetrics().interfaceStyle = c.style;
        gui::Bitmap target = gui::Bitmap::Create(100, 100);
        target.Fill(gui::Rgb(255, 255, 255));
        {
            // The drawing context ends with this block, before the pixels are read.
            gui::MemoryDc dc(target);
            image.Draw(dc, {0, 0, 100, 100});
        }
        EXPECT_EQ(target.Pixel(c.inside.x, c.inside.y), c.insideColour);
        EXPECT_EQ(target.Pixel(c.corner.x, c.corner.y), c.cornerColour);
        if (c.style == 2) {
            // Centring gives (100 - 60) / 2 = 20 and (100 - 40) / 2 = 30, so the picture covers
            // columns 20 to 79 and rows 30 to 69. The three points lie just inside and just
            // outside.
            EXPECT_EQ(target.Pixel(79, 69), ICON);
            EXPECT_EQ(target.Pixel(80, 70), PANEL);
            EXPECT_EQ(target.Pixel(19, 30), PANEL);
        }
    }
}

}  // namespace
