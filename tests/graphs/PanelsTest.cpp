/*
 * Sets up measuring panels with known data, creates them under the fixture's graph window and
 * compares their pictures, rectangles and texts with values worked out by hand. Pure calculations,
 * such as column rounding, the cell grid and the record layout, are tested without a window. The
 * live record tests fill a buffer under its mutex before they create the panel that draws from it.
 * Checks on text mostly ask for a minimum number of pixels in a given colour, so they do not
 * depend on exact glyph shapes.
 */
#include "GraphTestKind.hpp"

#include "buffers/BufferKinds.hpp"
#include "graphs/CGraphDisplay.hpp"
#include "graphs/CGraphOil.hpp"
#include "graphs/CGraphRecActual.hpp"
#include "graphs/CGraphUltrasound.hpp"
#include "graphs/CGraphValues.hpp"
#include "instrument/Instrument.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/Display.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include "TestPaths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

// The panels of the measuring apps, drawn on the headless window tree: what each one puts where,
// checked on the pixels of its picture. Each test also leaves a picture of the panel in the build
// tree (tests/graphs/pictures/gallery_panel_*.png) for a look by eye.
namespace k6120::graphtest {
namespace {

using gui::Bitmap;
using gui::COLORREF;
using gui::Rect;
using platform::Rgb;

// Creates the folder before returning the file name, so SavePng has a place to write to. A folder
// that already exists is no error; any other failure throws and fails the test.
std::string GalleryPath(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    return (dir / ("gallery_panel_" + name + ".png")).string();
}

// The source path is converted first because the subfolder name is already wide. The result has no
// trailing slash.
std::wstring PicturesFolder(const wchar_t* sub)
{
    return platform::Utf8ToWide(std::string(KM7_SOURCE_DIR) + "/resources/Bmp/") + sub;
}

// Clips the rectangle to the picture, with right and bottom excluded, and counts exact matches
// only: a pixel blended at the edge of a glyph does not count. A rectangle that is empty or off
// the picture gives 0, so a test that expects 0 needs a rectangle known to lie on the panel.
int PanelsCountColour(const Bitmap& picture, const Rect& r, COLORREF colour)
{
    int n = 0;
    for (int y = std::max(0, r.top); y < std::min(picture.Height(), r.bottom); ++y) {
        for (int x = std::max(0, r.left); x < std::min(picture.Width(), r.right); ++x) {
            n += picture.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

class PanelsTest : public GraphFixture {
protected:
    // The instrument is global. Without the reset, the hardware module that the ultrasound test
    // sets up would still be there for the next test.
    void TearDown() override { ResetInstrumentForTest(); }
};

// ---- lubrication panel ----------------------------------------------------------------------------

TEST(OilLevelTest, LitColumnsRoundToFivePercentSteps)
{
    // The level is divided by 5 and rounded: 7.4 gives 1.48 and one column, 7.5 gives 1.5 and two.
    // A level above zero lights at least one column, even though 0.1 / 5 would round to none.
    // Negative levels and NaN light none, and 250 stops at the 20 columns there are.
    struct Case {
        double level;
        int lit;
    } const cases[] = {{0.0, 0}, {-3.0, 0}, {0.1, 1}, {2.4, 1}, {7.4, 1}, {7.5, 2}, {50.0, 10}, {97.4, 19},
                       {97.5, 20}, {100.0, 20}, {250.0, 20}, {NAN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(CGraphOil::LitColumns(c.level), c.lit);
    }
}

TEST(OilLevelTest, ColumnsFormAStaircaseWithOnePixelGaps)
{
    const Rect level{118, 3, 118 + 205, 103};
    const auto columns = CGraphOil::Columns(level);
    int x = level.left;
    for (int i = 0; i < CGraphOil::COLUMNS; ++i) {
        SCOPED_TRACE(i);
        const Rect& c = columns[static_cast<std::size_t>(i)];
        // 205 pixels over 20 columns is 10 each with 5 left over, and the first five columns take
        // one extra pixel each: 5 * 11 + 15 * 10 = 205. One pixel of each pitch is the gap, hence
        // the width of pitch - 1.
        const int pitch = i < 5 ? 11 : 10;
        EXPECT_EQ(c.left, x);
        EXPECT_EQ(c.Width(), pitch - 1);
        EXPECT_EQ(c.bottom, level.bottom);
        // The height of 100 over 20 columns makes steps of 5, so column 0 is 5 high and column 19
        // fills the full height.
        EXPECT_EQ(c.top, level.bottom - (i + 1) * 5);
        x += pitch;
    }
    EXPECT_EQ(x, level.right);
    // A rectangle lower than 20 pixels still rises by one pixel a column.
    EXPECT_EQ(CGraphOil::Columns({0, 0, 40, 10})[3].top, 10 - 4);
}

TEST_F(PanelsTest, OilPanelLightsItsColumnsAndShowsTheChosenPicture)
{
    const auto& m = widgets::GetGuiMetrics();
    const COLORREF background = m.Colour(SchemeColour::Background);
    CGraphOil oil;
    oil.LoadPictures(PicturesFolder(L"lubri"));
    // The counts depend on the pictures in the source tree's lubri folder, so a change to that set
    // has to be made here too.
    EXPECT_EQ(oil.GreenCount(), 1);
    EXPECT_EQ(oil.YellowCount(), 5);
    EXPECT_EQ(oil.RedCount(), 5);
    // 90 high: the picture ends at 115, the level meter is 205 wide.
    ASSERT_TRUE(oil.Create(&graphWnd, {0, 0, 326, 90}, 5));
    // The right side is 326 - 3 and the bottom 90 - 3, which keeps the meter clear of the
    // three-pixel frame.
    ASSERT_EQ(oil.LevelRect(), (Rect{118, 3, 323, 87}));
    const Rect picture = oil.PictureRect();
    const auto columns = CGraphOil::Columns(oil.LevelRect());
    // Samples the bottom row because every column reaches down to it, even column 0, which is only
    // 4 pixels high here (84 / 20). One pixel in from the left stays clear of the gap.
    auto columnColour = [&](int i) {
        const Rect& c = columns[static_cast<std::size_t>(i)];
        return oil.Picture().Pixel(c.left + 1, c.bottom - 1);
    };
    struct Case {
        const char* name;
        double level;
        bool single;
        int lit;
    } const cases[] = {{"none", 0.0, false, 0}, {"one", 2.4, false, 1}, {"half", 50.0, false, 10},
                       {"full", 97.5, false, 20}, {"full_single", 97.5, true, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oil.SetLevel(c.level);
        oil.SetSingleColour(c.single);
        oil.Redraw();
        for (int i = 0; i < CGraphOil::COLUMNS; ++i) {
            SCOPED_TRACE(i);
            // In single colour mode all lit columns share the first brush; otherwise the column's
            // index picks its brush, so levelBrushes must hold at least as many entries as there
            // are columns.
            const gui::Brush& lit = c.single ? m.colours.levelBrushes[0] : m.colours.levelBrushes[static_cast<std::size_t>(i)];
            // Unlit columns are painted in a shade of their own, so the staircase is expected at
            // level 0 as well.
            EXPECT_EQ(columnColour(i), i < c.lit ? lit.colour : m.graphBrushes.backgroundShade.colour);
        }
        // The gap after column 0 and the space above the first step stay background.
        EXPECT_EQ(oil.Picture().Pixel(columns[0].right, columns[0].bottom - 1), background);
        EXPECT_EQ(oil.Picture().Pixel(columns[0].left, columns[0].top - 1), background);
    }
    // No picture list: the picture area stays in the background colour; the green oiler shows.
    oil.ClearPictures();
    oil.Redraw();
    EXPECT_EQ(PanelsCountColour(oil.Picture(), picture, background), picture.Width() * picture.Height());
    oil.ShowRed();
    oil.SetLevel(60.0);
    oil.Redraw();
    oil.DrawPicture(2);
    // Only asks that more than a tenth of the area is no longer background, so the exact drawing
    // may change without breaking the test.
    EXPECT_LT(PanelsCountColour(oil.Picture(), picture, background), picture.Width() * picture.Height() * 9 / 10);
    // The frame in the colour of a graph that is not selected.
    EXPECT_EQ(oil.Picture().Pixel(1, 45), m.Colour(SchemeColour::GraphNotSelected));
    ASSERT_TRUE(oil.Picture().SavePng(GalleryPath("oil")));
}

TEST_F(PanelsTest, OilPicturesThatDoNotLoadAreLeftOut)
{
    CGraphOil oil;
    // A folder that is not there must leave all three lists empty, and the panel must still be
    // created and drawn.
    oil.LoadPictures(L"/nonexistent/lubri");
    EXPECT_EQ(oil.GreenCount() + oil.YellowCount() + oil.RedCount(), 0);
    ASSERT_TRUE(oil.Create(&graphWnd, {0, 0, 200, 60}, 5));
    oil.ShowYellow();
    oil.DrawPicture(3);  // nothing to play: no crash, background only
    EXPECT_EQ(oil.Picture().Pixel(20, 30), widgets::GetGuiMetrics().Colour(SchemeColour::Background));
}

// ---- value readout panel --------------------------------------------------------------------------

TEST(ValuesGridTest, RowsAreTheRoundedRootOfTheCellCount)
{
    // Rows are the rounded square root, columns the count divided by the rows and rounded up. For
    // 5 the root is 2.24, so 2 rows and 3 columns; for 7 it is 2.65, so 3 rows and 3 columns. A
    // count of zero or less gives an empty grid, where a division by the rows would not be
    // possible.
    struct Case {
        int n;
        int rows;
        int columns;
    } const cases[] = {{0, 0, 0}, {-2, 0, 0}, {1, 1, 1}, {2, 1, 2}, {3, 2, 2}, {4, 2, 2}, {5, 2, 3}, {7, 3, 3}, {12, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const auto grid = CGraphValues::GridOf(c.n);
        EXPECT_EQ(grid.rows, c.rows);
        EXPECT_EQ(grid.columns, c.columns);
    }
}

TEST_F(PanelsTest, ValueCellsSitInTheirGridOverTheSharedDial)
{
    const auto& m = widgets::GetGuiMetrics();
    const COLORREF dialFrame = Rgb(90, 90, 90);
    struct Case {
        int n;
        int rows;
        int columns;
    } const cases[] = {{2, 1, 2}, {3, 2, 2}, {5, 2, 3}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        CGraphValues values;
        // Folder, count and caption are set before Create, and the picture is read after it
        // without a Redraw, so the first paint has to use them already.
        values.SetPictureFolder(PicturesFolder(L"stethoscope"));
        values.SetCellCount(c.n);
        values.SetCaption(L"Bearing 3");
        ASSERT_TRUE(values.Create(&graphWnd, {0, 0, 600, 400}, 6));
        ASSERT_FALSE(values.SharedPicture().IsNull());
        const int pw = values.SharedPicture().Width();
        const int ph = values.SharedPicture().Height();
        const Bitmap& picture = values.Picture();
        int dials = 0;
        // Three by three covers the largest grid among the cases, which is 2 by 3. Places outside
        // the grid are skipped before the divisions below, which would otherwise divide by zero
        // for the empty case.
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                if (c.rows == 0 || row >= c.rows || column >= c.columns) {
                    continue;
                }
                const int cw = 600 / c.columns;
                const int ch = 400 / c.rows;
                // The dial is centred in its cell. With 5 cells a cell is 200 by 200, so row 1,
                // column 2 has its centre at (500, 300) and its dial starts half a picture width
                // left of that and half a height above.
                const int x = column * cw + cw / 2 - pw / 2;
                const int y = row * ch + ch / 2 - ph / 2;
                // Cells fill row by row. With 5 cells in a 2 by 3 grid the last place has index 1
                // * 3 + 2 = 5, which is not below 5, so it stays empty.
                const bool filled = row * c.columns + column < c.n;
                // The dial's grey frame at the cell's origin, or the dark grey of an empty place.
                EXPECT_EQ(picture.Pixel(x + 1, y + 1), filled ? dialFrame : m.colours.darkGrey) << row << "," << column;
                dials += filled ? 1 : 0;
            }
        }
        EXPECT_EQ(dials, c.n);
        if (c.n == 0) {
            // Looks at the upper half only, because the caption is drawn at the bottom even
            // without cells.
            EXPECT_EQ(PanelsCountColour(picture, {0, 0, 600, 200}, m.colours.darkGrey), 600 * 200);
        }
        // The caption: white, at the bottom left.
        EXPECT_GT(PanelsCountColour(picture, {0, 340, 200, 400}, m.colours.white), 20);
        if (c.n == 5) {
            ASSERT_TRUE(picture.SavePng(GalleryPath("values")));
        }
        // The next round creates another panel with the same parent and the same id, so this one
        // has to go first.
        values.DestroyWindow();
    }
}

TEST_F(PanelsTest, ValueCellsTakeTheirReadingsAndAnEmptyCaptionDrawsNothing)
{
    CGraphValues values;
    values.SetPictureFolder(PicturesFolder(L"stethoscope"));
    values.SetCellCount(3);
    values.SetCellIndex(7, 9);  // beyond the count: ignored
    values.SetCellIndex(2, 9);
    // Cell indices count from zero but labels from one, so index 9 reads as 10. The call for cell
    // 7 must not have disturbed this.
    EXPECT_EQ(values.Cell(2).Label(), texts::MenuSensors.Ac + L" 10");
    LevelMeterReading readings[2];
    readings[0].value = 1.0;
    readings[0].factor = 1.0;
    readings[1].value = 0.001;
    readings[1].factor = 1.0;
    // Two readings for three cells: cell 2 gets none and its needle must stay at the rest position
    // of -50.
    values.SetValues(readings, 2);
    ASSERT_TRUE(values.Create(&graphWnd, {0, 0, 600, 400}, 6));
    EXPECT_GT(values.Cell(0).Needle(), -50.0);
    EXPECT_EQ(values.Cell(2).Needle(), -50.0);
    const auto& m = widgets::GetGuiMetrics();
    // No caption was set, so the strip where the caption would stand must hold no white pixel.
    EXPECT_EQ(PanelsCountColour(values.Picture(), {0, 360, 600, 400}, m.colours.white), 0);
    values.ResetValues();
    EXPECT_EQ(values.Cell(0).Needle(), -50.0);
}

TEST_F(PanelsTest, PlainPanelPaintsItsBackgroundAndFrame)
{
    const auto& m = widgets::GetGuiMetrics();
    CGraphPlain plain;
    ASSERT_TRUE(plain.Create(&graphWnd, {0, 0, 200, 100}, 4));
    EXPECT_EQ(plain.GetInnerRect(), (Rect{3, 3, 197, 97}));
    // Paints background and frame into the panel's own picture and returns the context for it.
    // Drawing of one's own has to follow this call, or the background would cover it.
    gui::MemoryDc& dc = plain.PaintBackground();
    dc.FillRect({50, 40, 60, 50}, gui::Brush::Solid(Rgb(1, 2, 3)));
    plain.Invalidate();
    EXPECT_EQ(plain.Picture().Pixel(1, 50), m.Colour(SchemeColour::GraphNotSelected));
    EXPECT_EQ(plain.Picture().Pixel(20, 50), m.Colour(SchemeColour::Background));
    // The square was drawn straight into the picture and is still there after Invalidate, so a
    // repaint of the window does not rebuild the content.
    EXPECT_EQ(plain.Picture().Pixel(55, 45), Rgb(1, 2, 3));
    plain.SetFramed(false);
    EXPECT_EQ(plain.GetInnerRect(), (Rect{0, 0, 200, 100}));
    // The frame is part of the picture, so the background is painted again after SetFramed before
    // the edge pixel is read.
    plain.PaintBackground();
    EXPECT_EQ(plain.Picture().Pixel(1, 50), m.Colour(SchemeColour::Background));
}

// ---- ultrasound panel -----------------------------------------------------------------------------

TEST(UltrasoundTextTest, LevelAndShockTexts)
{
    // The text is 20 * log10(level / 0.001) without decimals: level 1.0 gives 60, and a level
    // equal to the reference gives 0. 1e50 would come to 1060 and is held at 999. Zero has no
    // logarithm and becomes a dash.
    struct Case {
        const char* name;
        double level;
        const wchar_t* text;
    } const levels[] = {{"60 dB", 1.0, L"60"}, {"limit", 1e50, L"999"}, {"zero", 0.0, L"-"}, {"small", 0.001, L"0"}};
    for (const Case& c : levels) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CGraphUltrasound::LevelText(c.level, 0.001, nullptr), c.text);
    }
    // Factors are held between 1 and 1000, and zero or less than nothing to show is a dash. One
    // decimal is used below 9.95; from there on there is none, so 9.95 reads 10 and not 10.0. 3.25
    // is exact in binary and rounds to the even digit, 3.2.
    struct Shock {
        double factor;
        const wchar_t* text;
    } const shocks[] = {{9.94, L"9.9"}, {9.95, L"10"}, {0.5, L"1.0"}, {5000.0, L"1000"}, {0.0, L"-"}, {3.25, L"3.2"}};
    for (const Shock& s : shocks) {
        SCOPED_TRACE(s.factor);
        EXPECT_EQ(CGraphUltrasound::ShockText(s.factor, nullptr), s.text);
    }
}

TEST_F(PanelsTest, UltrasoundBarsFillAndErrorsReplaceTheValues)
{
    const auto& m = widgets::GetGuiMetrics();
    const COLORREF fill = widgets::GetGuiMetrics().Signal(1).colour;
    const COLORREF error = m.Colour(SchemeColour::TextError);
    struct Case {
        const char* name;
        bool icp;
        bool overload;
        bool hardware;
    } const cases[] = {{"values", false, false, false}, {"icp", true, false, false}, {"overload", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown runs once for the test, not once per case, so each round starts from a clean
        // instrument here.
        ResetInstrumentForTest();
        if (c.hardware) {
            // InitCnt comes first, because there has to be a module 0 before its kind can be set.
            GetInstrument().InitCnt(1, 1);
            GetInstrument().GetModule(0)->kind = SourceKind::Hardware;
        }
        CGraphUltrasound panel;
        ASSERT_TRUE(panel.Create(&graphWnd, {0, 0, 640, panel.GetPreferredHeight()}, 8));
        panel.SetScales(0.0, 120.0);
        UltrasoundReading reading;
        reading.level = 1.0;  // 60 dB over 0.001
        // The shock bar covers three decades, 1 to 1000. log10(31.6) is about 1.5, which is half
        // of 3.
        reading.shockFactor = 31.6;
        reading.icpError = c.icp;
        reading.overload = c.overload;
        panel.SetReading(reading);
        panel.Redraw();
        const Bitmap& picture = panel.Picture();
        const Rect level = panel.LevelBar();
        const Rect shock = panel.ShockBar();
        ASSERT_FALSE(level.IsEmpty());
        // Inside the outlines: filled up to x(60 dB) = half the bar, and 31.6 = half of the log scale.
        const Rect levelInside = level.Inflate(-2, -2);
        const Rect shockInside = shock.Inflate(-2, -2);
        const bool errors = c.icp || c.overload;
        const int mid = (level.left + level.right) / 2;
        if (errors) {
            // One error is enough to empty both bars and to put error text in place of both
            // values, whether it is the ICP error or the overload.
            EXPECT_EQ(PanelsCountColour(picture, levelInside, fill), 0);
            EXPECT_EQ(PanelsCountColour(picture, shockInside, fill), 0);
            EXPECT_GT(PanelsCountColour(picture, panel.LevelTextArea(), error), 10);
            EXPECT_GT(PanelsCountColour(picture, panel.ShockTextArea(), error), 10);
        } else {
            // Three pixels either side of the middle leave room for rounding while still pinning
            // the end of the fill to the half.
            EXPECT_EQ(picture.Pixel(mid - 3, (level.top + level.bottom) / 2), fill);
            EXPECT_NE(picture.Pixel(mid + 3, (level.top + level.bottom) / 2), fill);
            EXPECT_EQ(picture.Pixel(mid - 3, (shock.top + shock.bottom) / 2), fill);
            EXPECT_NE(picture.Pixel(mid + 3, (shock.top + shock.bottom) / 2), fill);
        }
        // The delay warning only with a hardware input module.
        const int warningLine = widgets::GetFontHeight(m.Font(widgets::GUI_FONT_GRAPH));
        // Checks both directions at once: more than 10 error pixels in the top text line with
        // hardware, 10 or fewer without. The ICP case has no hardware, so its error texts must
        // stay out of this line.
        EXPECT_EQ(PanelsCountColour(picture, {0, 0, 640, warningLine}, error) > 10, c.hardware);
        ASSERT_TRUE(picture.SavePng(GalleryPath(std::string("ultrasound_") + c.name)));
        panel.DestroyWindow();
    }
}

TEST_F(PanelsTest, UltrasoundLevelScaleMapsTheRangeOntoTheBar)
{
    CGraphUltrasound panel;
    ASSERT_TRUE(panel.Create(&graphWnd, {0, 0, 400, 300}, 8));
    panel.SetScales(20.0, 100.0);
    const Rect bar = panel.LevelBar();
    EXPECT_EQ(bar.Width(), 200);
    EXPECT_DOUBLE_EQ(panel.LevelPixel(20.0), bar.left);
    // The end of the range falls on the last pixel inside the bar, not on its excluded right side,
    // so 80 dB spread over 199 pixel steps.
    EXPECT_DOUBLE_EQ(panel.LevelPixel(100.0), bar.right - 1);
    EXPECT_EQ(panel.ShockPixel(1.0), panel.ShockBar().left);
    EXPECT_EQ(panel.ShockPixel(1000.0), panel.ShockBar().right - 1);
    // A range without width cannot be mapped, and the result is 0 instead of a division by zero.
    panel.SetScales(50.0, 50.0);
    EXPECT_EQ(panel.LevelPixel(70.0), 0.0);
    panel.ResetReading();
    // The reset brings back the reference of 0.001, the one that turns level 1.0 into 60 dB.
    EXPECT_EQ(panel.Reading().reference, 0.001);
}

// ---- live record panel ----------------------------------------------------------------------------

TEST(RecActualLayoutTest, AcPlotsShareTheSpaceBelowSpeedAndDc)
{
    // With a text line of 16, speed takes 3 lines (48) and DC 4 lines (64), so the AC plots start
    // at 112. Of the 607 rows 494 are left, one being kept free at the bottom. 494 / 4 is 123 with
    // 2 over, and the last plot takes those: it runs from 481 to 606 and is 125 high.
    const RecActualLayout layout = ComputeRecActualLayout(480, 607, 16, 4);
    EXPECT_EQ(layout.speed, (Rect{1, 0, 478, 48}));
    EXPECT_EQ(layout.dc, (Rect{1, 48, 478, 112}));
    ASSERT_EQ(layout.ac.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.ac[static_cast<std::size_t>(i)].top, 112 + i * 123);
        if (i < 3) {
            EXPECT_EQ(layout.ac[static_cast<std::size_t>(i)].Height(), 123);
        }
    }
    EXPECT_EQ(layout.ac[3].bottom, 606);
    // Zero plots must give an empty list and no division by the count.
    EXPECT_TRUE(ComputeRecActualLayout(480, 607, 16, 0).ac.empty());
}

class RecActualTest : public PanelsTest {
protected:
    // Speed 25 Hz, DC 1 at 5.5 (offset 0.5, divisor 2 → 2.5), DC 2 overloaded, AC 1 a sine of
    // -0.3..0.2 units, AC 2 with an ICP error, AC 3 and 4 off.
    void FillLive(DataBufferRecord& buffer)
    {
        // The lock is held over the whole fill and the UpdateLive call, so a reader using the same
        // mutex cannot see a half-filled block.
        std::lock_guard guard(buffer.Mutex());
        RecordLive& live = buffer.Live();
        live.speedOn = true;
        live.speed = 25.0;
        live.dc[0] = {};
        live.dc[0].on = true;
        live.dc[0].channel = 0;
        live.dc[0].value = 5.5;
        live.dc[0].offset = 0.5;
        live.dc[0].scale = 2.0;
        live.dc[1].on = true;
        live.dc[1].channel = 1;
        live.dc[1].overload = true;
        for (int p = 0; p < 2; ++p) {
            RecordLiveAc& ac = live.ac[static_cast<std::size_t>(p)];
            ac.on = true;
            ac.channel = static_cast<std::uint32_t>(p);
            ac.sensitivity = 100.0;  // mV per unit
            // 512 samples at 128 a period make four full waves.
            ac.samples.resize(512);
            for (std::size_t i = 0; i < ac.samples.size(); ++i) {
                const double s = std::sin(2.0 * M_PI * static_cast<double>(i) / 128.0);
                // The two half waves differ on purpose: sample 32 is the peak at 20 mV, sample 96
                // the trough at -30 mV. The minimum and maximum below are set by hand and have to
                // match these figures, as the label test expects a range built from the larger
                // one.
                ac.samples[i] = 100.0 * (s < 0 ? 0.3 * s : 0.2 * s);
            }
            ac.minimum = -30.0;
            ac.maximum = 20.0;
        }
        live.ac[1].icpError = true;
        buffer.UpdateLive();
    }
};

TEST_F(RecActualTest, WithoutDataEveryAreaSaysSo)
{
    const auto& m = widgets::GetGuiMetrics();
    // Declared before the panel, which holds a pointer to it: locals are destroyed in reverse
    // order, so the buffer outlives the panel.
    DataBufferRecord buffer;
    CGraphRecActual panel(&buffer, 4, 2);
    ASSERT_TRUE(panel.Create(&graphWnd, {0, 0, 480, 607}, 9));
    const Bitmap& picture = panel.Picture();
    EXPECT_GT(PanelsCountColour(picture, panel.SpeedWindow().PlotRect(), m.Colour(SchemeColour::SignalGeneral)), 10);
    EXPECT_GT(PanelsCountColour(picture, panel.DcWindow().PlotRect(), m.Colour(SchemeColour::TextSelected)), 10);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panel.AcLabel(i), platform::FormatWide(L"%s%d", texts::MenuSensors.Ac, i + 1));
        EXPECT_GT(PanelsCountColour(picture, panel.AcWindow(i).PlotRect(), widgets::GetGuiMetrics().Signal(i).colour), 10);
    }
    ASSERT_TRUE(picture.SavePng(GalleryPath("record_no_data")));
}

TEST_F(RecActualTest, LiveBlocksShowSpeedDcValuesAndWaveforms)
{
    auto& m = widgets::GetGuiMetrics();
    DataBufferRecord buffer;
    FillLive(buffer);
    CGraphRecActual panel(&buffer, 4, 2);
    ASSERT_TRUE(panel.Create(&graphWnd, {0, 0, 480, 607}, 9));
    const Bitmap& picture = panel.Picture();
    // The AC plots fill the space below the DC area; the last one ends a pixel above the bottom.
    const int h = widgets::GetFontHeight(m.Font(widgets::GUI_FONT_PANEL));
    // Three text lines for speed and four for DC lie above the first AC plot.
    EXPECT_EQ(panel.AcWindow(0).AreaRect().top, 7 * h);
    EXPECT_EQ(panel.AcWindow(3).AreaRect().bottom, 606);
    // DC: two columns of (480 - 3) / 2; the overloaded channel shows "-" and the note names it.
    EXPECT_EQ(panel.DcCell(0).Rect().Width(), 238);
    EXPECT_EQ(panel.DcCell(1).Rect().left, panel.DcCell(0).Rect().right);
    EXPECT_EQ(panel.DcCell(0).Line(0), texts::MenuSensors.Dc + L"1");
    EXPECT_EQ(panel.DcCell(0).Line(1), FormatValue(2.5));
    EXPECT_EQ(panel.DcCell(1).Line(1), L"-");
    // The note counts channels from one, so the overloaded channel 1 is named as 2.
    EXPECT_EQ(panel.DcNote(), texts::Error.Overload + L" 2");
    EXPECT_GT(PanelsCountColour(picture, {240, panel.DcWindow().AreaRect().top, 478, panel.DcWindow().PlotRect().top + 2},
                          m.Colour(SchemeColour::TextError)),
              5);
    // AC 1: the range is symmetric around the larger extreme (0.3 units).
    const std::wstring& label = panel.AcLabel(0);
    // The label carries its range in the form (low;high). The closing bracket is asserted before
    // the text is cut, so a label without a range stops the test here with its text in the
    // message.
    const auto open = label.find(L'(');
    const auto semi = label.find(L';');
    const auto close = label.find(L')');
    ASSERT_NE(close, std::wstring::npos) << platform::WideToUtf8(label);
    const std::wstring low = label.substr(open + 1, semi - open - 1);
    const std::wstring high = label.substr(semi + 1, close - semi - 1);
    EXPECT_EQ(low, L"-" + high);
    // -30 mV at 100 mV per unit is -0.3 units, the larger extreme. The axis may round it up, but
    // to no more than 0.5.
    EXPECT_GE(std::stod(platform::WideToUtf8(high)), 0.3);
    EXPECT_LE(std::stod(platform::WideToUtf8(high)), 0.5);
    // The waveform: many pixels of channel 1's colour inside its plot, the "off" plots only text.
    const COLORREF c1 = m.Signal(0).colour;
    const Rect plot0 = panel.AcWindow(0).PlotRect();
    // A trace that crosses the plot has at least one pixel in nearly every column, so asking for
    // more than the plot's width tells a waveform from a short text. The plot is shrunk by a pixel
    // to leave out the frame.
    EXPECT_GT(PanelsCountColour(picture, plot0.Inflate(-1, -1), c1), plot0.Width());
    EXPECT_EQ(panel.AcLabel(2), texts::MenuSensors.Ac + L"3");
    // The ICP note at the top right of AC 2.
    const Rect plot1 = panel.AcWindow(1).PlotRect();
    // The strip is one text line high and lies directly above the plot, so the waveform cannot add
    // to the count.
    EXPECT_GT(PanelsCountColour(picture, {plot1.right - 120, plot1.top - h, plot1.right, plot1.top},
                          m.Colour(SchemeColour::TextError)),
              5);
    // The frames in the cursor colour.
    EXPECT_EQ(picture.Pixel(plot0.left + 5, plot0.top), m.Colour(SchemeColour::Cursor));
    ASSERT_TRUE(picture.SavePng(GalleryPath("record_live")));
}

TEST_F(RecActualTest, ADcBlockWithoutDivisorShowsADash)
{
    DataBufferRecord buffer;
    FillLive(buffer);
    {
        // The inner scope frees the mutex before the panel is created and draws from the buffer.
        std::lock_guard guard(buffer.Mutex());
        buffer.Live().dc[0].scale = 0.0;
        buffer.Live().highSpeed = true;
    }
    CGraphRecActual panel(&buffer, 2, 5);
    ASSERT_TRUE(panel.Create(&graphWnd, {0, 0, 480, 400}, 9));
    // The value is (value - offset) / scale, so a scale of 0 has no result and a dash stands in
    // for it.
    EXPECT_EQ(panel.DcCell(0).Line(1), L"-");
    // A fifth DC channel has no block: it is off.
    EXPECT_EQ(panel.DcCell(4).Line(1), texts::Common.off);
    EXPECT_EQ(panel.DcCell(4).Line(2), L"");
    const Rect plot = panel.SpeedWindow().PlotRect();
    const int h = widgets::GetFontHeight(widgets::GetGuiMetrics().Font(widgets::GUI_FONT_PANEL));
    // The highSpeed flag set above must show as a note in the error colour, in the text line above
    // the speed plot at its right end.
    EXPECT_GT(PanelsCountColour(panel.Picture(), {plot.right - 150, plot.top - h, plot.right, plot.top},
                          widgets::GetGuiMetrics().Colour(SchemeColour::TextError)),
              5);
}

// ---- value display panel --------------------------------------------------------------------------

TEST_F(PanelsTest, FittedTextBecomesADashWhenNoFontFits)
{
    gui::MemoryDc dc(Bitmap::Create(100, 100));
    const auto& m = widgets::GetGuiMetrics();
    dc.Select(m.Font(widgets::GUI_FONT_LARGE_VALUE));
    // No font fits into 3 by 2 pixels, so the text to draw comes back as a dash. Callers have to
    // draw the returned text, not the one they passed in.
    EXPECT_EQ(widgets::PrepareFittedText(dc, L"123.45", {0, 0, 3, 2}, true, widgets::WrapFallback::SmallFont), L"-");
    // A roomy rectangle keeps the text and the font.
    EXPECT_EQ(widgets::PrepareFittedText(dc, L"123.45", {0, 0, 100, 100}, true, widgets::WrapFallback::SmallFont),
              L"123.45");
    // No font was selected between the two calls, so this also checks that the failed fit left no
    // smaller font behind.
    EXPECT_EQ(dc.GetFont().Height(), m.Font(widgets::GUI_FONT_LARGE_VALUE).Height());
    // A long word in a narrow panel that does not fit: wrapped again in the small font.
    dc.Select(m.Font(widgets::GUI_FONT_BIG));
    // Here the function does change the font of the context and leaves it selected, so the
    // caller's drawing that follows uses the small one.
    widgets::PrepareFittedText(dc, L"Temperature_of_the_bearing_housing", {0, 0, 40, 20}, false,
                               widgets::WrapFallback::SmallFont);
    EXPECT_EQ(dc.GetFont().Height(), m.Font(widgets::GUI_FONT_SMALL).Height());
}

TEST_F(PanelsTest, DisplayPanelDrawsItsTextOnlyWhenChanged)
{
    const auto& m = widgets::GetGuiMetrics();
    CGraphDisplay display;
    display.SetFitFont(true);
    display.SetTextColour(Rgb(255, 255, 0));
    display.SetFont(m.Font(widgets::GUI_FONT_LARGE_VALUE));
    display.SetFormat(gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE);
    ASSERT_TRUE(display.Create(&graphWnd, {0, 0, 200, 60}, 3));
    display.SetText(L"12.5");
    // Taken after the first text, so the checks below count only the draws that SetTextIfChanged
    // causes: none for an equal text, one for a new one.
    const int draws = display.DrawCount();
    display.SetTextIfChanged(L"12.5");
    EXPECT_EQ(display.DrawCount(), draws);
    display.SetTextIfChanged(L"12.6");
    EXPECT_EQ(display.DrawCount(), draws + 1);
    EXPECT_GT(PanelsCountColour(display.Picture(), {6, 6, 194, 54}, Rgb(255, 255, 0)), 20);
    EXPECT_EQ(display.Picture().Pixel(1, 30), m.Colour(SchemeColour::GraphNotSelected));
    // The 12 extra pixels match a margin of 6 above and below the text, the same margin the pixel
    // checks leave around it.
    EXPECT_EQ(display.HeightForLines(2), 2 * widgets::GetFontHeight(m.Font(widgets::GUI_FONT_LARGE_VALUE)) + 12);
    ASSERT_TRUE(display.Picture().SavePng(GalleryPath("display")));
    // Hidden: no text until the panel's timer shows it again.
    display.SetHidden(true);
    display.Redraw();
    EXPECT_EQ(PanelsCountColour(display.Picture(), {6, 6, 194, 54}, Rgb(255, 255, 0)), 0);
    display.SetTimer(CGraphDisplay::SHOW_TIMER, 100);
    // Moves the fixture's time past the 100 set for the timer but short of a second period. The
    // timer has to clear the hidden state and repaint by itself, as the test calls no Redraw.
    driver.Advance(150);
    EXPECT_FALSE(display.IsHidden());
    EXPECT_GT(PanelsCountColour(display.Picture(), {6, 6, 194, 54}, Rgb(255, 255, 0)), 20);
}

TEST_F(PanelsTest, LabeledValueShowsLabelValueAndUnitSideBySide)
{
    LabeledValueDisplay row;
    ASSERT_TRUE(row.Create(&graphWnd, L"Pressure", L"bar"));
    row.SetColour(Rgb(0, 255, 255));
    // The edges 0, 120, 220 and 300 bound the three columns and 10 and 40 the row, so the label is
    // 120 wide and 30 high.
    row.Place(0, 120, 220, 300, 10, 40);
    row.SetValue(L"3.75");
    // The unit was passed as bar; the row adds the leading space that separates it from the value.
    EXPECT_EQ(row.Unit().Text(), L" bar");
    auto& dc = row.Value().MemoryDc();
    EXPECT_GT(row.ValueExtent(dc, 5).cx, row.ValueExtent(dc, 2).cx);
    EXPECT_GT(row.LabelExtent(dc).cx, row.UnitExtent(dc).cx);
    for (CGraphDisplay* d : {&row.Label(), &row.Value(), &row.Unit()}) {
        // The limit is as low as 5 because the same check also has to hold for the shortest text,
        // the unit.
        EXPECT_GT(PanelsCountColour(d->Picture(), {0, 0, d->Width(), d->Height()}, Rgb(0, 255, 255)), 5);
        // Not framed.
        EXPECT_NE(d->Picture().Pixel(0, 0), widgets::GetGuiMetrics().Colour(SchemeColour::GraphNotSelected));
    }
    // The label is right-aligned: its text ends near the value column.
    const Bitmap& label = row.Label().Picture();
    EXPECT_EQ(PanelsCountColour(label, {0, 0, 20, 30}, Rgb(0, 255, 255)), 0);
}

}  // namespace
}  // namespace k6120::graphtest
