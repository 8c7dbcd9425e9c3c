#include "buffers/BufferKinds.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "processors/DataProcessorSmax.hpp"
#include "processors/ProcessorFactory.hpp"
#include "tests/processors/OrderBench.hpp"

#include <gtest/gtest.h>

using namespace ordertest;

namespace {

// A maximum frequency at or above rate / 2.5 (26214 Hz at 65536 samples/s) asks for no low-pass:
// the blocks' sudden changes of radius pass as they are.
constexpr float UNFILTERED = 30000.0f;

k6120::DataCellTypeParam Smax(std::int32_t kind, std::int32_t samples, std::uint32_t averages, std::int32_t statAvg,
                              float lowpass = UNFILTERED)
{
    k6120::DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(kind);
    s.LoadKindDefaults();
    s.SetNumSamples(&samples);
    s.SetNumAvg(&averages);
    s.SetStatAvg(&statAvg);
    s.block.smax.lowpass = lowpass;
    return s;
}

// Block after block of `samples` pairs on a circle of the given radius (one turn per block).
std::vector<double> Circle(const std::vector<double>& radii, std::size_t samples, bool cosine)
{
    std::vector<double> x;
    for (double r : radii) {
        for (std::size_t i = 0; i < samples; ++i) {
            const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(samples);
            x.push_back(r * (cosine ? std::cos(t) : std::sin(t)));
        }
    }
    return x;
}

class DataProcessorSmaxTest : public ::testing::Test {
protected:
    void SetUp() override { GetInstrument().InitCnt(1, 1); }
};

}  // namespace

TEST(SmaxHelpersTest, BlockLengthAndDirection)
{
    EXPECT_EQ(SpeedControlledBlockLength(65536.0, 2), 262144u);
    EXPECT_EQ(SpeedControlledBlockLength(65536.0, 8), 819200u);
    struct Case {
        double x, y, angle;
    };
    for (const Case c : {Case{0.0, 1.0, 0.0}, Case{1.0, 0.0, 90.0}, Case{0.0, -1.0, 180.0}, Case{-1.0, 0.0, -90.0}}) {
        EXPECT_DOUBLE_EQ(SmaxAngle(c.x, c.y), c.angle) << c.x << " " << c.y;
    }
}

TEST_F(DataProcessorSmaxTest, FactoryBuildsBothKinds)
{
    for (std::int32_t kind : {17, 33}) {
        const auto s = Smax(kind, 1024, 1, 0);
        auto buffer = k6120::DataBuffer::CreateByType(kind, 1, s);
        buffer->GetLiveSettings() = s;
        auto p = CreateDataProcessor(*buffer, false);
        EXPECT_EQ(dynamic_cast<DataProcessorRealSmax*>(p.get()) != nullptr, kind == 17);
        EXPECT_EQ(dynamic_cast<DataProcessorComplexSmax*>(p.get()) != nullptr, kind == 33);
    }
}

// Maximum averaging over three blocks whose largest displacements are 3, 5 and 4: the results
// after each block are 3, 5 and 5.
TEST_F(DataProcessorSmaxTest, RealSmaxWithMaximumAveraging)
{
    DataProcessorRealSmax p;
    Bench bench;
    ASSERT_TRUE(bench.Start(p, Smax(17, 1024, 3, 1), k6120::UNIT_UM));
    const auto ch0 = Circle({3.0, 5.0, 4.0}, 1024, true);
    const auto ch1 = Circle({3.0, 5.0, 4.0}, 1024, false);
    const double want[] = {3.0, 5.0, 5.0};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const std::vector<double> a(ch0.begin() + static_cast<long>(k * 1024), ch0.begin() + static_cast<long>((k + 1) * 1024));
        const std::vector<double> b(ch1.begin() + static_cast<long>(k * 1024), ch1.begin() + static_cast<long>((k + 1) * 1024));
        ASSERT_EQ(bench.Feed({&a, &b}, {}, 1024), 1);
        EXPECT_NEAR(dynamic_cast<k6120::DataBufferStatic&>(*bench.buffer).Value(), want[k], 1e-9);
        EXPECT_EQ(bench.buffer->GetLiveHeader().averages, static_cast<std::int32_t>(k + 1));
    }
}

// Probes at 0° and 90° give X = -ch1 and Y = -ch0: a displacement along X only has its largest
// value at the block's first sample, X = -2, the direction -90° from the Y axis.
TEST_F(DataProcessorSmaxTest, ComplexSmaxGivesAmplitudeAndDirection)
{
    DataProcessorComplexSmax p;
    Bench bench;
    ASSERT_TRUE(bench.Start(p, Smax(33, 1024, 1, 0), k6120::UNIT_UM));
    const std::vector<double> a(1024, 0.0);
    const auto b = Circle({2.0}, 1024, true);
    ASSERT_EQ(bench.Feed({&a, &b}, {}, 1024), 1);
    auto& smax = dynamic_cast<k6120::DataBufferSmax&>(*bench.buffer);
    EXPECT_NEAR(smax.Amplitude(), 2.0, 1e-9);
    EXPECT_NEAR(smax.Phase(), globals.IsHighPrecision() ? 90.0 : -90.0, 1e-9);
}

TEST_F(DataProcessorSmaxTest, ProbesCloserThanThirtyDegreesAreRefused)
{
    DataProcessorRealSmax p;
    Bench bench;
    EXPECT_FALSE(bench.Start(p, Smax(17, 1024, 1, 0), k6120::UNIT_UM, {0.0f, 20.0f}));
}

// Over the full band (25600 Hz at 65536 samples/s) the router still low-passes at the maximum
// frequency: an ellipse of half-axes 3 and 2 reads 3 within 1 %, although a tone of 0.5 at
// 30000 Hz, above the band, rides on one probe (3.5 without the low-pass).
TEST_F(DataProcessorSmaxTest, FullBandSmaxLeavesOutWhatLiesAboveTheBand)
{
    DataProcessorRealSmax p;
    Bench bench;
    ASSERT_TRUE(bench.Start(p, Smax(17, 4096, 1, 0, 25600.0f), k6120::UNIT_UM));
    const std::size_t n = 16 * 4096;
    std::vector<double> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / FS;
        a[i] = 3.0 * std::cos(2.0 * std::numbers::pi * 64.0 * t) + 0.5 * std::cos(2.0 * std::numbers::pi * 30000.0 * t);
        b[i] = 2.0 * std::sin(2.0 * std::numbers::pi * 64.0 * t);
    }
    ASSERT_GE(bench.Feed({&a, &b}, {}, 4096, true), 1);
    EXPECT_NEAR(dynamic_cast<k6120::DataBufferStatic&>(*bench.buffer).Value(), 3.0, 0.03);
}
