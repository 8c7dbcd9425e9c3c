/*
 * Checks how the trace functions turn sample arrays into polylines of pixels, both where samples
 * are drawn one by one and where they are dense enough to be gathered by pixel column. A test
 * passes a small array and a Mapping to TraceSeries, TraceEnvelope, TraceBand or TraceSpikes and
 * compares what a RecordingSink collected with points worked out by hand. ForEachColumnPeak needs
 * no sink: its callback results are held against a plain loop that rounds sample by sample.
 * DBL_MAX stands for a missing sample throughout.
 */
#include "graphs/SeriesTrace.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

using namespace k6120;
using gui::Point;
using Lines = std::vector<std::vector<Point>>;

namespace {

// x pixel = index × xScale, y pixel = 100 - value.
struct Mapping {
    TransformLin3 x;
    TransformLin3 y{nullptr, -1.0, 100.0};
    explicit Mapping(double xScale) : x(nullptr, xScale, 0.0) {}
    // The result points at this object's own transforms, so the Mapping has to outlive the trace
    // call.
    PixelMapping Get() const { return {&x, &y}; }
};

std::size_t PointCount(const Lines& lines)
{
    std::size_t n = 0;
    for (const auto& l : lines) {
        n += l.size();
    }
    return n;
}

}  // namespace

TEST(SeriesTraceTest, DecimatesOnlyAboveFourSamplesPerPixel)
{
    // Plot width 250: 1000 sample steps are drawn sample by sample, 1001 per column.
    struct Case {
        const char* name;
        int last;
        bool decimated;
    };
    const Case cases[] = {{"exactly four per pixel", 1000, false}, {"one more", 1001, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> values(static_cast<std::size_t>(c.last) + 1);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Neighbouring values differ by 7 or 43, so no two successive points coincide and the
            // undecimated trace keeps as many points as there are samples.
            values[i] = static_cast<double>((i * 7) % 50);
        }
        Mapping m(0.25);
        RecordingSink sink;
        TraceSeries(sink, m.Get(), values.data(), 0, c.last, 250);
        ASSERT_EQ(sink.polylines.size(), 1u);
        if (c.decimated) {
            // At most entry, two extremes, last per column.
            EXPECT_LE(PointCount(sink.polylines), 4u * 252u);
        } else {
            EXPECT_EQ(PointCount(sink.polylines), values.size());
        }
    }
}

TEST(SeriesTraceTest, ColumnJoinsEntryExtremesAndLastInOrder)
{
    // Pixel 0 holds samples 0-4 (entry y 10, then 5, 20, 12, 15), pixel 1 samples 5-14.
    const std::vector<double> values = {90, 95, 80, 88, 85, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 60};
    Mapping m(0.1);
    RecordingSink sink;
    // 15 steps on a width of 1 exceed four per pixel. Sample 3 (y 12) is neither entry, extreme
    // nor last of pixel 0 and drops out; pixel 1 is flat and shrinks to one point.
    TraceSeries(sink, m.Get(), values.data(), 0, static_cast<int>(values.size()) - 1, 1);
    const Lines want = {{{0, 10}, {0, 5}, {0, 20}, {0, 15}, {1, 50}, {2, 40}}};
    EXPECT_EQ(sink.polylines, want);
}

TEST(SeriesTraceTest, ColumnOnOnePixelAddsNoSegments)
{
    std::vector<double> values(50, 30.0);
    Mapping m(0.1);
    RecordingSink sink;
    // Indexes 0 to 49 at 0.1 pixel round to columns 0 to 5, and 100 - 30 gives y 70 in all of
    // them.
    TraceSeries(sink, m.Get(), values.data(), 0, 49, 1);
    // A move, then one line into each later column.
    const Lines want = {{{0, 70}, {1, 70}, {2, 70}, {3, 70}, {4, 70}, {5, 70}}};
    EXPECT_EQ(sink.polylines, want);
}

TEST(SeriesTraceTest, MissingSampleEndsTheRunWithAndWithoutDecimation)
{
    for (const double scale : {1.0, 0.1}) {
        SCOPED_TRACE(scale);
        std::vector<double> values(40, 10.0);
        values[20] = DBL_MAX;
        Mapping m(scale);
        RecordingSink sink;
        TraceSeries(sink, m.Get(), values.data(), 0, 39, 1);
        ASSERT_EQ(sink.polylines.size(), 2u);
        // Sample 21 opens the second run. At scale 0.1 it rounds to 2, the column where sample 19
        // (1.9) ended the first run, so the gap splits the line even inside one column.
        EXPECT_EQ(sink.polylines[1].front().x, static_cast<int>(std::lround(21 * scale)));
    }
}

TEST(SeriesTraceTest, EnvelopeKeepsTheHighestValueOfEachColumn)
{
    const std::vector<double> values = {10, 40, 20, 30, 5, 25};
    Mapping m(0.5);  // pixels 0, 1, 1, 2, 2, 3 (halves round up)
    RecordingSink sink;
    TraceEnvelope(sink, m.Get(), values.data(), 0, 5);
    ASSERT_EQ(sink.polylines.size(), 1u);
    // Column 1 holds 40 and 20 and keeps 40, hence y 60; the dip to 5 in column 2 is lost.
    EXPECT_EQ(sink.polylines[0], (std::vector<Point>{{0, 90}, {1, 60}, {2, 70}, {3, 75}}));
}

TEST(SeriesTraceTest, BandDecimatesAboveTwoSamplesPerPixel)
{
    const std::vector<double> lows = {1, 2, 0, 3, 4, 1, 5};
    const std::vector<double> highs = {5, 9, 6, 7, 8, 6, 9};
    Mapping m(1.0 / 3.0);  // pixel 0: 0,1; pixel 1: 2,3,4; pixel 2: 5,6
    RecordingSink sink;
    TraceBand(sink, m.Get(), lows.data(), highs.data(), 0, 6, 2);
    // Sample 0 opens the line with its own low and high (y 99 and 95). Then follow the lowest low
    // and highest high of the columns, such as 0 and 8 in pixel 1, giving 100 and 92.
    const Lines want = {{{0, 99}, {0, 95}, {0, 99}, {0, 91}, {1, 100}, {1, 92}, {2, 99}, {2, 91}}};
    EXPECT_EQ(sink.polylines, want);
    RecordingSink plain;
    // 6 steps on 3 pixels are exactly two per pixel, not above, so 7 samples give a low and a high
    // each: 14 points.
    TraceBand(plain, m.Get(), lows.data(), highs.data(), 0, 6, 3);
    EXPECT_EQ(PointCount(plain.polylines), 14u);
}

TEST(SeriesTraceTest, SpikesRiseFromTheBaseRowOncePerColumnWhenDense)
{
    std::vector<double> values(20, 10.0);
    values[3] = 30.0;
    values[7] = DBL_MAX;
    Mapping m(0.1);
    RecordingSink sink;
    TraceSpikes(sink, m.Get(), values.data(), 0, 19, 2, 100);
    // Pixel 0 (samples 0-4) takes its height from the 30 at sample 3. Pixel 1 (samples 5-14)
    // leaves out the missing sample 7 and still has its spike at 10.
    const Lines want = {{{0, 100}, {0, 70}}, {{1, 100}, {1, 90}}, {{2, 100}, {2, 90}}};
    EXPECT_EQ(sink.polylines, want);
    RecordingSink plain;
    TraceSpikes(plain, m.Get(), values.data(), 0, 19, 5, 100);
    EXPECT_EQ(plain.polylines.size(), 19u);  // every valid sample
}

TEST(SeriesTraceTest, ColumnPeaksMatchRoundingEverySample)
{
    struct Case {
        const char* name;
        double a, b;
        int first, last;
    };
    const Case cases[] = {{"dense", 0.0371, 3.2, 0, 25600},
                          {"sparse", 2.7, 0.4, 3, 40},
                          {"one column", 1e-6, 7.0, 0, 99},
                          {"halves", 0.5, 0.0, 0, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TransformLin3 x(nullptr, c.a, c.b);
        std::vector<double> v(static_cast<std::size_t>(c.last) + 1);
        for (std::size_t i = 0; i < v.size(); ++i) {
            // The sine is lost in rounding when added to DBL_MAX, so the sum is DBL_MAX exactly
            // and the comparison below sees a missing sample.
            v[i] = std::sin(0.7 * static_cast<double>(i)) + (i % 97 == 5 ? DBL_MAX : 0.0);
        }
        std::vector<std::pair<int, double>> want;
        for (int i = c.first; i <= c.last; ++i) {
            const int p = static_cast<int>(std::lround(x.Forward(i)));
            if (want.empty() || want.back().first != p) {
                // A column starts at -DBL_MAX and keeps that when its samples are all missing, as
                // with index 5 in the sparse case, which has a column to itself. ForEachColumnPeak
                // has to report such a column too.
                want.push_back({p, -DBL_MAX});
            }
            if (v[static_cast<std::size_t>(i)] < DBL_MAX) {
                want.back().second = std::max(want.back().second, v[static_cast<std::size_t>(i)]);
            }
        }
        std::vector<std::pair<int, double>> got;
        ForEachColumnPeak(x, v.data(), c.first, c.last, [&](int column, double peak) { got.push_back({column, peak}); });
        EXPECT_EQ(got, want);
    }
}
