#include "buffers/BufferKinds.hpp"
#include "processors/DataProcessorOrbit.hpp"
#include "processors/ProcessorFactory.hpp"
#include "tests/processors/OrderBench.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ordertest;

namespace {

k6120::DataCellTypeParam Orbit(std::int32_t samples, std::uint32_t averages, bool speedControlled)
{
    k6120::DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(3);
    s.LoadKindDefaults();
    s.SetNumSamples(&samples);
    s.SetNumAvg(&averages);
    s.SetTrigControl(&speedControlled);
    // Measured at the module's rate, low-passed at the top of its band.
    float lowpass = 25600.0f;
    s.SetFmax(&lowpass);
    s.block.orbit.lowpass = lowpass;
    return s;
}

class DataProcessorOrbitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetInstrument().InitCnt(1, 1);
        // Averaged orbits line their blocks up at the module's (external) trigger.
        GetInstrument().GetModule(0)->channels.trigger.trig = 1;
    }
    void TearDown() override { GetInstrument().GetModule(0)->channels.trigger.trig = 0; }
};

// Two probe signals: ch0 = r cos(2π f t + φ0), ch1 = r sin(...) (90° behind), with marks.
struct ProbePair {
    std::vector<double> ch0;
    std::vector<double> ch1;
    std::vector<std::uint8_t> marks;
};

ProbePair Probes(std::size_t count, double f, double r0, double r1, double shiftDegrees)
{
    ProbePair p;
    p.ch0 = OrderSignal(count, f, {{r0, 1, 0.0}}, &p.marks);
    p.ch1 = OrderSignal(count, f, {{r1, 1, -90.0 + shiftDegrees}});
    return p;
}

}  // namespace

TEST_F(DataProcessorOrbitTest, FactoryChoosesBySpeedControl)
{
    for (bool speed : {false, true}) {
        const auto s = Orbit(1024, 1, speed);
        auto buffer = k6120::DataBuffer::CreateByType(3, 1, s);
        buffer->GetLiveSettings() = s;
        auto p = CreateDataProcessor(*buffer, false);
        EXPECT_EQ(dynamic_cast<DataProcessorOrbitSpeedControled*>(p.get()) != nullptr, speed);
        EXPECT_EQ(dynamic_cast<DataProcessorOrbit*>(p.get()) != nullptr, !speed);
    }
}

// Probes at 0° and 90° seeing two sines 90° apart: every X/Y point lies on a circle of the sines'
// amplitude. With averaging, blocks start at a revolution mark and average in phase. The module
// lets the inputs' low-pass settle first: the first average must not begin with its start-up
// transient (the first points of the orbit were 22 % short of the circle).
TEST_F(DataProcessorOrbitTest, TwoSinesNinetyDegreesApartMakeACircle)
{
    for (std::uint32_t averages : {1u, 4u}) {
        SCOPED_TRACE(averages);
        DataProcessorOrbit p;
        Bench bench;
        ASSERT_TRUE(bench.Start(p, Orbit(2048, averages, false), k6120::UNIT_UM, {0.0f, 90.0f}));
        // The first complete reading, as the buffer took it.
        struct {
            std::array<std::vector<double>, 4> arrays;
            std::vector<std::uint8_t> flags;
            double minimum = 0.0;
            double maximum = 0.0;
        } first;
        std::int32_t firstAverages = 0;
        p.AddResultCallback([&] {
            if (firstAverages == 0 && p.IsComplete()) {
                const auto& store = dynamic_cast<k6120::DataBufferOrbit&>(*bench.buffer).Arrays();
                first = {store.arrays, store.flags, store.minimum, store.maximum};
                firstAverages = bench.buffer->GetLiveHeader().averages;
            }
        });
        const double f = 37.3;
        const auto probes = Probes(static_cast<std::size_t>(FS * 0.5), f, 50.0, 50.0, 0.0);
        bench.Feed({&probes.ch0, &probes.ch1}, probes.marks, 4096, true);
        ASSERT_EQ(firstAverages, static_cast<std::int32_t>(averages));
        int outside = 0;
        for (std::size_t i = 0; i < 2048; ++i) {
            const double r = std::hypot(first.arrays[2][i], first.arrays[3][i]);
            if (std::fabs(r - 50.0) > 0.5 && outside++ < 3) {
                ADD_FAILURE() << "point " << i << " at radius " << r;
            }
        }
        EXPECT_EQ(outside, 0);
        EXPECT_NEAR(first.maximum, 50.0, 0.5);
        EXPECT_NEAR(first.minimum, -50.0, 0.5);
        if (averages > 1) {
            // Each block started on a mark: the first pair is the mark's (cos 0, sin 0).
            EXPECT_NEAR(first.arrays[0][0], 50.0, 0.5);
            EXPECT_EQ(first.flags[0], 1);
        }
    }
}

// Probes at 45° and 135°: sin(a1 - a2) = -1, X = -0.7071 (ch0 + ch1), Y = 0.7071 (ch1 - ch0).
TEST_F(DataProcessorOrbitTest, ProbeAnglesRotateTheOrbit)
{
    DataProcessorOrbit p;
    Bench bench;
    ASSERT_TRUE(bench.Start(p, Orbit(1024, 1, false), k6120::UNIT_UM, {45.0f, 135.0f}));
    const auto probes = Probes(4096, 20.0, 30.0, 10.0, 17.0);
    ASSERT_GE(bench.Feed({&probes.ch0, &probes.ch1}, probes.marks), 1);
    const auto& store = dynamic_cast<k6120::DataBufferOrbit&>(*bench.buffer).Arrays();
    for (std::size_t i = 0; i < 1024; i += 51) {
        const double a = store.arrays[0][i];
        const double b = store.arrays[1][i];
        EXPECT_NEAR(store.arrays[2][i], -0.7071067811865476 * (a + b), 1e-9) << i;
        EXPECT_NEAR(store.arrays[3][i], 0.7071067811865476 * (b - a), 1e-9) << i;
    }
}

TEST_F(DataProcessorOrbitTest, PretriggerPartPrecedesTheTriggerSample)
{
    DataProcessorOrbit p;
    Bench bench;
    GetInstrument().GetModule(0)->channels.trigger.pretrig = 25;
    GetInstrument().GetModule(0)->channels.trigger.trig = 1;
    ASSERT_TRUE(bench.Start(p, Orbit(1024, 1, false), k6120::UNIT_UM));
    bench.router.Setup(FS, false);
    ASSERT_TRUE(p.VisitInputs(&bench.timing, bench.router));
    EXPECT_EQ(p.GetPretriggerLength(), 256u);
    EXPECT_EQ(p.GetHeader().triggerOffset, 256);
    // A ramp with one trigger mark at sample 5000: the reading begins with the second module block,
    // once the idle processor has filled its pre-trigger ring. The settled low-pass passes the ramp
    // on about a sample late: consecutive samples stay one apart.
    std::vector<double> ramp(8192);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<double>(i);
    }
    std::vector<std::uint8_t> marks(ramp.size(), 0);
    marks[5000] = 1;
    ASSERT_EQ(bench.Feed({&ramp, &ramp}, marks), 1);
    const auto& store = dynamic_cast<k6120::DataBufferOrbit&>(*bench.buffer).Arrays();
    EXPECT_NEAR(store.arrays[0][256] - store.arrays[0][0], 256.0, 1e-6);
    EXPECT_NEAR(store.arrays[0][1023] - store.arrays[0][256], 767.0, 1e-6);
    EXPECT_GT(store.arrays[0][256], 5000.0 - 2.0);
    EXPECT_LE(store.arrays[0][256], 5000.0);
    EXPECT_EQ(store.flags[255], 0);
    EXPECT_EQ(store.flags[256], 1);
}

TEST_F(DataProcessorOrbitTest, SpeedControlledOrbitStoresWholeRevolutions)
{
    DataProcessorOrbitSpeedControled p;
    Bench bench;
    auto s = Orbit(8192, 1, true);
    ASSERT_TRUE(bench.Start(p, s, k6120::UNIT_UM));
    const double f = 32.0;  // 2048 samples per revolution
    const auto probes = Probes(8192, f, 10.0, 10.0, 0.0);
    ASSERT_GE(bench.Feed({&probes.ch0, &probes.ch1}, probes.marks), 1);
    // From a mark to the mark that ends the last wanted revolution, both included.
    const std::int32_t revolutions = p.GetRevolutionsWanted();
    EXPECT_EQ(bench.buffer->GetLiveHeader().lineCount, revolutions * 2048 + 1);
    EXPECT_EQ(ClampRevolutions(0), 1);
    EXPECT_EQ(ClampRevolutions(40), 16);
}

TEST_F(DataProcessorOrbitTest, SpeedControlledOrbitWithoutMarksEndsWithTheSpeedBit)
{
    DataProcessorOrbitSpeedControled p;
    Bench bench;
    ASSERT_TRUE(bench.Start(p, Orbit(4096, 1, true), k6120::UNIT_UM));
    std::vector<double> zeros(static_cast<std::size_t>(FS * 1.5), 0.0);
    bench.Feed({&zeros, &zeros}, {});
    EXPECT_NE(bench.buffer->GetLiveHeader().status & 0x80u, 0u);
}
