/*
 * Tests the colour palette of the graphs and the level meter with its scale, its needle and its
 * printed value. A meter is given a reading, and each DrawMeter call then moves the needle one
 * step towards the target, so its position depends on the number of redraws. The palette is built
 * once per test and compared at chosen rows, and the value text is checked without any drawing.
 */
#include "graphs/GraphPalette.hpp"
#include "units/ValueTexts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace k6120;
using namespace gui;

TEST(GraphPaletteTest, RowsFollowTheKeyRowsWithinOne)
{
    struct Case {
        int index, r, g, b;
    };
    const Case cases[] = {{0, 0, 0, 0},        {1, 0, 0, 3},         {43, 0, 0, 150},     {64, 35, 0, 150},
                          {100, 105, 0, 150},  {127, 168, 0, 150},   {150, 208, 63, 70},  {170, 243, 120, 0},
                          {190, 248, 157, 0},  {234, 255, 227, 129}, {250, 255, 248, 224}, {255, 255, 255, 255}};
    const GraphPalette& palette = BuildGraphPalette();
    ASSERT_TRUE(palette.built);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const COLORREF colour = palette.colours[static_cast<std::size_t>(c.index)];
        // One step of tolerance per colour part leaves room for rounding between the key rows.
        EXPECT_LE(std::abs(platform::GetRValue(colour) - c.r), 1);
        EXPECT_LE(std::abs(platform::GetGValue(colour) - c.g), 1);
        EXPECT_LE(std::abs(platform::GetBValue(colour) - c.b), 1);
        // The pen and the brush of a row must carry the very colour of the table, with no
        // tolerance.
        EXPECT_EQ(palette.pens[static_cast<std::size_t>(c.index)].colour, colour);
        EXPECT_EQ(palette.brushes[static_cast<std::size_t>(c.index)].colour, colour);
    }
}

TEST(GraphPaletteTest, MeterUnitsAreSixteenADecade)
{
    // The scale is 16 × log10(value / 12 µV) − 48. A value of 1.2 is 100000 times 12 µV, which
    // gives 80 − 48 = 32, and 12 lies one decade higher at 48.
    EXPECT_NEAR(LevelMeterUnits(12.0), 48.0, 1e-12);
    EXPECT_NEAR(LevelMeterUnits(1.2), 32.0, 1e-12);
    EXPECT_NEAR(LevelMeterUnits(12e-6), -48.0, 1e-9);
    // Zero has no logarithm and goes to the bottom stop; 1e6 would come to about 127 and is held
    // at the top stop of 50.
    EXPECT_EQ(LevelMeterUnits(0.0), -50.0);
    EXPECT_EQ(LevelMeterUnits(1e6), 50.0);
}

TEST(GraphPaletteTest, NeedleRisesEightAndFallsFourPerRedraw)
{
    MemoryDc dc(Bitmap::Create(200, 200));
    Bitmap face = Bitmap::Create(100, 80);
    face.Fill(Rgb(255, 255, 255));
    const GraphTheme& theme = DefaultGraphTheme();
    const LevelMeterTexts texts{L"Level", L"Channel", L"Overload", L"No signal"};
    LevelMeter meter;
    // The number counts from zero, while the label counts from one.
    meter.SetNumber(1, texts.channelWord);
    EXPECT_EQ(meter.Label(), L"Channel 2");
    meter.SetPosition(10, 10);
    // 30 units: 10^((30 + 48) / 16) × 12 µV.
    LevelMeterReading reading;
    reading.value = std::pow(10.0, 78.0 / 16.0) * 12e-6;
    reading.factor = -1.0;  // the factor's sign does not matter
    meter.SetReading(&reading);
    int redraws = 0;
    // The small slack absorbs rounding in the logarithm, and the limit of 20 ends the loop if the
    // needle never arrives.
    while (meter.Needle() < 30.0 - 1e-9 && redraws < 20) {
        meter.DrawMeter(dc, face, theme, texts);
        ++redraws;
    }
    // From −50 to 30 are 80 units, which is ten redraws at 8 units each.
    EXPECT_EQ(redraws, 10);
    EXPECT_NEAR(meter.Needle(), 30.0, 1e-9);
    // By the time the needle stands at 30, the target is already back at the bottom stop.
    EXPECT_EQ(meter.Target(), -50.0);
    reading.value = 0.0;
    meter.SetReading(&reading);
    meter.DrawMeter(dc, face, theme, texts);
    EXPECT_NEAR(meter.Needle(), 26.0, 1e-9);
    meter.DrawMeter(dc, face, theme, texts);
    EXPECT_NEAR(meter.Needle(), 22.0, 1e-9);
    // The face is copied and the needle drawn inside it.
    EXPECT_EQ(dc.Target().Pixel(12, 12), Rgb(255, 255, 255));
    // Without a reading the needle drops to the bottom stop at once and not in steps of four.
    meter.SetReading(nullptr);
    EXPECT_EQ(meter.Needle(), -50.0);
}

namespace {

// The number under a meter's face: the reading and its unit, none without a reading (a reset
// meter, or one that never had any) and no unit for the placeholder "-".
TEST(GraphPaletteTest, TheMeterPrintsItsReadingWithItsUnit)
{
    struct Case {
        const char* name;
        bool reading;
        double value;
        const wchar_t* unit;
        bool empty;
        bool withUnit;
    };
    const Case cases[] = {
        {"a reading in g", true, 0.222, L"g", false, true},
        {"the placeholder unit", true, 1.5, L"-", false, false},
        {"no reading", false, 0.0, L"g", true, false},
        {"a value that is not a number", true, std::nan(""), L"g", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k6120::LevelMeter meter;
        k6120::LevelMeterReading reading;
        reading.value = c.value;
        // The factor must not show in the printed number: 0.222 stays 0.222 and does not become
        // 0.0222.
        reading.factor = 0.1;
        reading.unit = c.unit;
        meter.SetReading(c.reading ? &reading : nullptr);
        const std::wstring text = meter.ValueText();
        EXPECT_EQ(text.empty(), c.empty);
        if (!c.empty) {
            // With the placeholder unit the separating space goes too, so the text is the bare
            // number.
            EXPECT_EQ(text, k6120::FormatValue(c.value) + (c.withUnit ? L" " + std::wstring(c.unit) : L""));
        }
        meter.Reset();
        EXPECT_TRUE(meter.ValueText().empty());
    }
}

}  // namespace
