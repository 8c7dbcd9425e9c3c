/*
 * Checks where an axis puts its ticks and how it labels them for linear, logarithmic, order,
 * duration and date scales. A Make method gets a text measure, the two pixel ends and a value
 * range, and fills the tick list that the tests read back. Label sizes decide which ticks fit, so
 * most tests use a fixed character size to make the outcome exact, and one uses a real font. The
 * list is in the order of building, not of position, so tests sort a copy by pixel before
 * comparing neighbours. The last tests cover the cache key and the way Axe picks a Make method
 * from its tick style.
 */
#include "graphs/AxeTicks.hpp"

#include "graphs/Axe.hpp"
#include "graphs/Transform.hpp"
#include "platform/gui/Dc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace k6120;

namespace {

// Every character 6 pixels wide, lines 10 pixels high: "88888" is 30 pixels.
gui::Size FixedWidth(std::wstring_view text)
{
    return {static_cast<int>(text.size()) * 6, 10};
}

const TextMeasure fixedMeasure = FixedWidth;

// Takes the list by value, so the ticks held by the AxeTicks keep their building order. Ticks on
// the same pixel also keep theirs.
std::vector<Tick> ByPixel(std::vector<Tick> ticks)
{
    std::stable_sort(ticks.begin(), ticks.end(), [](const Tick& a, const Tick& b) { return a.pixel < b.pixel; });
    return ticks;
}

std::vector<std::wstring> Texts(const std::vector<Tick>& ticks)
{
    std::vector<std::wstring> texts;
    for (const Tick& t : ticks) {
        texts.push_back(t.text);
    }
    return texts;
}

// Labels of a horizontal axis, in pixel order, keep `gap` pixels between them and stay in p1..p2.
::testing::AssertionResult NoOverlap(const std::vector<Tick>& sorted, const TextMeasure& measure, int p1, int p2,
                                     int gap)
{
    // Only neighbours are compared, so the list must already be sorted. The check uses the text
    // position, not the tick's pixel, because end labels are moved away from their tick.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const int width = measure(sorted[i].text).cx;
        // A label may end exactly on p2: a 6-pixel text at 294 on a 300-pixel axis passes.
        if (sorted[i].textPosition < p1 || sorted[i].textPosition + width > p2) {
            return ::testing::AssertionFailure() << "label " << i << " leaves the axis";
        }
        // Testing i + 1 against the size spares the last label a neighbour. Exactly `gap` pixels
        // are enough: a 30-pixel label at 0 allows the next one at 35.
        if (i + 1 < sorted.size() && sorted[i].textPosition + width + gap > sorted[i + 1].textPosition) {
            return ::testing::AssertionFailure() << "labels " << i << " and " << i + 1 << " overlap";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(AxeTicksTest, LinearTicksStartAtZeroAndKeepTheEndsInside)
{
    AxeTicks ticks;
    ticks.MakeLinear(fixedMeasure, 0, 300, -3, 7, TicksPlain);
    const std::vector<Tick>& list = ticks.Ticks();
    // Rising from 0, falling below it, then the end labels that stuck out.
    EXPECT_EQ(Texts(list), (std::vector<std::wstring>{L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"-1", L"-2", L"-3",
                                                      L"7"}));
    for (const Tick& t : list) {
        // Zero is the only major tick of a plain linear axis here.
        EXPECT_EQ(t.major, t.text == L"0") << std::string(t.text.begin(), t.text.end());
    }
    // Ten units on 300 pixels are 30 pixels each, so 0 lies at 3 · 30 = 90, and its 6-pixel label
    // is centred from 87.
    EXPECT_EQ(list[0].pixel, 90);
    EXPECT_EQ(list[0].textPosition, 87);
    EXPECT_EQ(list[9].pixel, 0);  // "-3" at p1, moved inside
    EXPECT_EQ(list[9].textPosition, 0);
    EXPECT_EQ(list[10].pixel, 300);  // "7" at p2, moved inside
    EXPECT_EQ(list[10].textPosition, 294);
    EXPECT_TRUE(NoOverlap(ByPixel(list), fixedMeasure, 0, 300, 5));
}

TEST(AxeTicksTest, LabelTextsFollowTheStep)
{
    struct Case {
        const char* name;
        double low, high;
        AxeTickStyle style;
        std::vector<std::wstring> texts;  // in pixel order
    };
    // The end labels decide the first and last texts. From 0 to 1, "0.0" moved inside fills 0 to
    // 18 and "0.1", centred on 30, starts at 21: 3 pixels are less than the gap of 5, so the end
    // label goes. The same happens to "1.0". In the small range "100e-06" would start at 258, just
    // where "80e-06" ends. The tens row has no label at -75, which is no multiple of 10.
    const Case cases[] = {
        {"large range in engineering form", 0, 2e8, TicksPlain,
         {L"0", L"50e+06", L"100e+06", L"150e+06", L"200e+06"}},
        // "100e-06" pushed inside p2 would touch "80e-06": an end label that overlaps is dropped.
        {"small range in engineering form", 0, 1e-4, TicksPlain, {L"0", L"20e-06", L"40e-06", L"60e-06", L"80e-06"}},
        {"tenths get one decimal", 0, 1, TicksPlain,
         {L"0.1", L"0.2", L"0.3", L"0.4", L"0.5", L"0.6", L"0.7", L"0.8", L"0.9"}},
        {"steps of 2 get none", 0, 16, TicksPlain, {L"0", L"2", L"4", L"6", L"8", L"10", L"12", L"14", L"16"}},
        {"unit style stops at 1", 0, 1.5, TicksUnit, {L"0.0", L"0.2", L"0.4", L"0.6", L"0.8", L"1.0"}},
        {"degree style", 0, 360, TicksDegrees, {L"0", L"45", L"90", L"135", L"180", L"225", L"270", L"315", L"360"}},
        {"tens style", -75, 0, TicksTens, {L"-70", L"-60", L"-50", L"-40", L"-30", L"-20", L"-10", L"0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AxeTicks ticks;
        ticks.MakeLinear(fixedMeasure, 0, 300, c.low, c.high, c.style);
        const std::vector<Tick> sorted = ByPixel(ticks.Ticks());
        EXPECT_EQ(Texts(sorted), c.texts);
        EXPECT_TRUE(NoOverlap(sorted, fixedMeasure, 0, 300, 5));
    }
}

// The pixels run from 200 at the low value to 0 at the high one, so sorting by pixel puts "10"
// first. Text positions now count in line heights: centred labels would start at -5 and 195, and
// both are moved inside, to 0 and 190.
TEST(AxeTicksTest, VerticalAxisLabelsBothEnds)
{
    AxeTicks ticks;
    ticks.MakeLinear(fixedMeasure, 200, 0, 0, 10, TicksPlain);
    const std::vector<Tick> sorted = ByPixel(ticks.Ticks());
    ASSERT_EQ(sorted.size(), 11u);
    EXPECT_EQ(sorted.front().text, L"10");
    EXPECT_EQ(sorted.front().textPosition, 0);
    EXPECT_EQ(sorted.back().text, L"0");
    EXPECT_EQ(sorted.back().textPosition, 190);
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        // 10 is the line height that FixedWidth reports; on this axis labels may touch but not
        // overlap.
        EXPECT_LE(sorted[i].textPosition + 10, sorted[i + 1].textPosition) << i;
    }
}

// On 40 pixels there is room for few labels, so showEnds puts the low end, zero and the high end
// in their place, in that order.
TEST(AxeTicksTest, ShowEndsReplacesFewTicks)
{
    AxeTicks ticks;
    ticks.showEnds = true;
    ticks.MakeLinear(fixedMeasure, 0, 40, -5, 5, TicksPlain);
    EXPECT_EQ(Texts(ticks.Ticks()), (std::vector<std::wstring>{L"-5", L"0", L"5"}));
    EXPECT_TRUE(ticks.Ticks()[1].major);
    // The smaller end decides the digits: quarters get two decimals.
    ticks.MakeLinear(fixedMeasure, 0, 40, -0.25, 0.75, TicksPlain);
    EXPECT_EQ(Texts(ticks.Ticks()), (std::vector<std::wstring>{L"-0.25", L"0.00", L"0.75"}));
    // Unlike ordinary end labels, this one is not moved inside: it reaches 12 pixels past p2.
    EXPECT_EQ(ticks.Ticks()[2].textPosition, 40 - 24 / 2);  // centred on p2
}

// An axis without length, a falling range and an empty range each give an empty list. The calls
// share one object, so none may leave ticks of its own behind.
TEST(AxeTicksTest, DegenerateAxisHasNoTicks)
{
    AxeTicks ticks;
    ticks.MakeLinear(fixedMeasure, 100, 100, 0, 10, TicksPlain);
    EXPECT_TRUE(ticks.Ticks().empty());
    ticks.MakeLinear(fixedMeasure, 0, 100, 10, 0, TicksPlain);
    EXPECT_TRUE(ticks.Ticks().empty());
    ticks.MakeLinear(fixedMeasure, 0, 100, 5, 5, TicksPlain);
    EXPECT_TRUE(ticks.Ticks().empty());
}

TEST(AxeTicksTest, LogTicksThinOutOnShortAxes)
{
    // log10 scaled to 50 pixels a decade, 1 at pixel 0.
    const TransformLog1 decades(nullptr, 1.0, 1.0);
    struct Case {
        const char* name;
        int length;
        std::vector<std::wstring> texts;
    };
    // The last decade, 1e6, has no label in any row. On 300 pixels, for example, "1000000" moved
    // inside would start at 258, while "100000" around 250 reaches to 268.
    const Case cases[] = {
        {"wide: 1, 2 and 5 in each decade", 1200,
         {L"1.00", L"2.00", L"5.00", L"10.0", L"20.0", L"50.0", L"100", L"200", L"500", L"1000", L"2000", L"5000",
          L"10000", L"20000", L"50000", L"100000", L"200000", L"500000"}},
        {"short: every decade", 300, {L"1.00", L"10.0", L"100", L"1000", L"10000", L"100000"}},
        {"shorter: every other decade", 120, {L"1.00", L"100", L"10000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The six decades from 1 to 1e6 share the length, so a decade gets 200, 50 or 20 pixels in
        // the three cases. That spacing decides how far the ticks thin out.
        const TransformLin3 pixel(&decades, c.length / 6.0, 0.0);
        AxeTicks ticks;
        ticks.MakeLog(fixedMeasure, 0, c.length, 1, 1e6, pixel);
        const std::vector<Tick> sorted = ByPixel(ticks.Ticks());
        EXPECT_EQ(Texts(sorted), c.texts);
        EXPECT_TRUE(NoOverlap(sorted, fixedMeasure, 0, c.length, 5));
    }
}

// Decades below a thousandth keep their digits: the low end of a log axis read "0.000".
TEST(AxeTicksTest, LogTicksBelowAThousandthKeepTheirDigits)
{
    const TransformLog1 decades(nullptr, 1.0, 1.0);
    // 50 pixels a decade, shifted by five decades because log10(1e-5) is -5: the low end falls on
    // pixel 0 and the value 1 on 250.
    const TransformLin3 pixel(&decades, 300 / 6.0, 300.0 * 5 / 6.0);
    AxeTicks ticks;
    ticks.MakeLog(fixedMeasure, 0, 300, 1e-5, 10, pixel);
    const std::vector<Tick> sorted = ByPixel(ticks.Ticks());
    // The low end, 1e-5, is unlabelled: its text would run into "0.0001", which starts at 32.
    EXPECT_EQ(Texts(sorted), (std::vector<std::wstring>{L"0.0001", L"0.001", L"0.010", L"0.100", L"1.00", L"10.0"}));
}

// Position 0 of an order axis stands for the half order, so it is labelled "1/2" and not "0".
TEST(AxeTicksTest, OrderTicksStartWithTheHalfOrder)
{
    AxeTicks ticks;
    ticks.MakeOrders(fixedMeasure, 0, 300, 0, 5);
    EXPECT_EQ(Texts(ByPixel(ticks.Ticks())), (std::vector<std::wstring>{L"1/2", L"1", L"2", L"3", L"4", L"5"}));
}

// 300 seconds on 600 pixels are 2 pixels a second. Steps of 30 seconds are 60 pixels apart, which
// leaves room for the 36-pixel labels.
TEST(AxeTicksTest, DurationTicksUseClockSteps)
{
    AxeTicks ticks;
    ticks.MakeDuration(fixedMeasure, 0, 600, 0, 300);
    const std::vector<Tick> sorted = ByPixel(ticks.Ticks());
    ASSERT_FALSE(sorted.empty());
    EXPECT_EQ(sorted[1].text, L"00m30s");
    EXPECT_EQ(sorted[1].pixel, 60);
    EXPECT_TRUE(NoOverlap(sorted, fixedMeasure, 0, 600, 5));
}

// Ticks count as cached only for the same kind, range and pixel ends; a single pixel more is a
// miss. Invalidate drops the ticks along with the key, so old ones can't be drawn by mistake.
TEST(AxeTicksTest, CacheHoldsKindRangeAndPixels)
{
    AxeTicks ticks;
    ticks.MakeLinear(fixedMeasure, 0, 300, 0, 10, TicksPlain);
    EXPECT_TRUE(ticks.IsCached(0, 300, 0, 10, AxeTicks::KindLinear));
    EXPECT_FALSE(ticks.IsCached(0, 300, 0, 10, AxeTicks::KindLog));
    EXPECT_FALSE(ticks.IsCached(0, 301, 0, 10, AxeTicks::KindLinear));
    ticks.Invalidate();
    EXPECT_FALSE(ticks.IsCached(0, 300, 0, 10, AxeTicks::KindLinear));
    EXPECT_TRUE(ticks.Ticks().empty());
}

// The tick style chooses the Make method when BuildTicks runs, and the cached kind shows which one
// it was. Orders 0 to 5 give six ticks, the half order being the first.
TEST(AxeTicksTest, AxisDispatchesByKind)
{
    Axe axis;
    axis.SetRange(0, 5);
    axis.SetPixelExtent(0, 300);
    axis.SetTickStyle(TicksOrders);
    axis.BuildTicks(fixedMeasure);
    EXPECT_TRUE(axis.Ticks().IsCached(0, 300, 0, 5, AxeTicks::KindOrders));
    EXPECT_EQ(axis.Ticks().Ticks().size(), 6u);
    axis.SetTickStyle(TicksPlain);
    axis.BuildTicks(fixedMeasure);
    EXPECT_TRUE(axis.Ticks().IsCached(0, 300, 0, 5, AxeTicks::KindLinear));
}

// Uses the widths of a real font, so the exact labels are left open and only their number and
// spacing are checked. The uneven range mixes short, long and negative labels.
TEST(AxeTicksTest, RealFontLabelsDoNotOverlap)
{
    const gui::Font font = gui::Font::Point(L"Arial", 80);
    // The font is captured by reference and must live as long as the measure.
    const TextMeasure measure = [&font](std::wstring_view text) { return font.Extent(text); };
    // With zero widths the spacing check below would prove little.
    ASSERT_GT(measure(L"88888").cx, 0);
    for (const int length : {120, 333, 800}) {
        SCOPED_TRACE(length);
        AxeTicks ticks;
        ticks.MakeLinear(measure, 0, length, -1234.5, 98765.4, TicksPlain);
        const std::vector<Tick> sorted = ByPixel(ticks.Ticks());
        EXPECT_GE(sorted.size(), 2u);
        EXPECT_TRUE(NoOverlap(sorted, measure, 0, length, 5));
    }
}

// The range is in seconds after a base time, and ticks fall on round clock times, not on round
// distances from the base.
TEST(AxeTicksTest, DateTicksAlignToReadableMoments)
{
    // 2024-03-05 00:00:00 as a FILETIME.
    const std::uint64_t midnight = 133540704000000000ULL;
    struct Case {
        const char* name;
        std::uint64_t base;
        double high;
        std::vector<std::wstring> texts;
        int firstPixel;
    };
    // A FILETIME counts steps of 100 ns, so 70000000 is 7 seconds. A minute on 600 pixels is 10
    // pixels a second, and the first round moment, 00:10, comes 3 seconds after the base, at pixel
    // 30. The hour starts on a round moment, hence pixel 0.
    const Case cases[] = {
        // An hour on 600 pixels: 5-minute steps in hours and minutes, aligned to the hour.
        {"an hour", midnight, 3600,
         {L"00:00", L"00:05", L"00:10", L"00:15", L"00:20", L"00:25", L"00:30", L"00:35", L"00:40", L"00:45", L"00:50",
          L"00:55"},
         0},
        // A minute from 00:00:07: 5-second steps in minutes and seconds from 00:00:10.
        {"a minute", midnight + 70000000ULL, 60,
         {L"00:10", L"00:15", L"00:20", L"00:25", L"00:30", L"00:35", L"00:40", L"00:45", L"00:50", L"00:55", L"01:00",
          L"01:05"},
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AxeTicks ticks;
        ticks.MakeDate(fixedMeasure, 0, 600, 0, c.high, platform::FileTime{c.base});
        const std::vector<Tick> sorted = ByPixel(ticks.Ticks());
        EXPECT_EQ(Texts(sorted), c.texts);
        ASSERT_FALSE(sorted.empty());
        EXPECT_EQ(sorted.front().pixel, c.firstPixel);
        EXPECT_TRUE(ticks.IsCached(0, 600, 0, c.high, AxeTicks::KindDate));
    }
}
