#include "analysis/FftComplex.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "processors/DataProcessorOrda.hpp"
#include "processors/OrderConventions.hpp"
#include "processors/ProcessorFactory.hpp"
#include "tests/processors/OrderBench.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace ordertest;

namespace {

constexpr double SQRT2 = 1.4142135623730951;

k6120::DataCellTypeParam Orders(std::uint32_t revolutions, std::uint32_t averages, bool half, const k6120::Unit& unit)
{
    k6120::DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(9);
    s.LoadKindDefaults();
    s.SetResolution(&revolutions);
    s.SetNumAvg(&averages);
    k6120::OrdersParam orders = *s.GetOrdersConst();
    orders.halfOrder = half;
    orders.maxOrder = 10;
    s.SetOrders(&orders);
    s.SetUnit(&unit);
    return s;
}

k6120::DataCellTypeParam Aps(float order, std::uint32_t averages)
{
    k6120::DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(10);
    s.LoadKindDefaults();
    std::uint32_t revolutions = 4;
    s.SetResolution(&revolutions);
    s.SetNumAvg(&averages);
    s.SetOrder(&order);
    return s;
}

// The phase the processors report for a cosine of phase φ: the spectra's phase sign follows the
// instrument's angle-counting setting.
// The order spectrum of 400 lines over 25 orders, single readings, rectangular window.
k6120::DataCellTypeParam RectangularOrderSpectrum()
{
    k6120::DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(29);
    s.LoadKindDefaults();
    s.block.orderSpectrum.lines = 400;
    s.block.orderSpectrum.numOrders = 25.0f;
    s.block.orderSpectrum.numAvg = 1;
    *s.GetWindowType() = SignalAnalysis::SPEC_WINDOW_RECTANGULAR;
    return s;
}

double ReportedPhase(double phi) { return SignalAnalysis::ConjugatesSpectra() ? -phi : phi; }

class DataProcessorOrdaTest : public ::testing::Test {
protected:
    void SetUp() override { GetInstrument().InitCnt(1, 1); }
};

}  // namespace

TEST(OrderConventionsTest, IntegrationScalesAndShiftsPhase)
{
    struct Case {
        const char* name;
        std::int32_t order;
        bool precision;
        double amplitude, phase, w;
        double wantAmplitude, wantPhase;
    };
    const double noValue = DBL_MAX;
    const Case cases[] = {
        {"none", 0, true, 2.0, 30.0, 10.0, 2.0, 30.0},
        {"one integration, mark set", 1, true, 2.0, 170.0, 10.0, 0.2, -100.0},
        {"one integration, mark clear", 1, false, 2.0, -170.0, 10.0, 0.2, 100.0},
        {"two integrations", 2, true, 2.0, 0.0, 10.0, 0.02, 180.0},
        {"one derivation", -1, true, 2.0, 0.0, 10.0, 20.0, -90.0},
        {"zero frequency", 1, true, 2.0, 0.0, 0.0, noValue, noValue},
        {"no-value phase stays", 1, true, 2.0, noValue, 10.0, 0.2, noValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double a = c.amplitude;
        double p = c.phase;
        ApplyAmpPhaseIntegration(a, p, c.w, c.order, c.precision);
        EXPECT_DOUBLE_EQ(a, c.wantAmplitude);
        EXPECT_DOUBLE_EQ(p, c.wantPhase);
    }
}

TEST(OrderConventionsTest, DividerPassesEveryNthMark)
{
    MarkDivider divider;
    divider.Init(2);
    const bool marks[] = {true, false, true, true, false, true};
    const bool want[] = {true, false, false, true, false, false};
    for (std::size_t i = 0; i < std::size(marks); ++i) {
        EXPECT_EQ(divider.Pass(marks[i]), want[i]) << i;
    }
}

TEST_F(DataProcessorOrdaTest, FactoryBuildsOrderKinds)
{
    for (auto [s, isOrda] : {std::pair{Orders(4, 1, false, k6120::UNIT_G), true}, std::pair{Aps(1.0f, 1), false}}) {
        auto buffer = k6120::DataBuffer::CreateByType(s.dataType, 1, s);
        ASSERT_NE(buffer, nullptr);
        buffer->GetLiveSettings() = s;
        auto p = CreateDataProcessor(*buffer, false);
        EXPECT_EQ(dynamic_cast<DataProcessorOrda*>(p.get()) != nullptr, isOrda);
        EXPECT_EQ(dynamic_cast<DataProcessorAps*>(p.get()) != nullptr, !isOrda);
    }
}

// A signal of known order content at a speed whose revolutions are whole samples and at one
// whose revolutions are not: each order's RMS amplitude and phase come out within 1 % and 1°,
// orders absent from the signal come out near zero, and order 0.5 keeps one phase from block to block.
TEST_F(DataProcessorOrdaTest, OrderAmplitudesAndPhasesMatchTheSignal)
{
    const std::vector<Component> parts = {{1.0, 1, 30.0}, {0.5, 2, -120.0}, {0.25, 3, 170.0}, {0.3, 0.5, 60.0}};
    for (double speed : {32.0, 29.7}) {
        SCOPED_TRACE(speed);
        DataProcessorOrda p;
        Bench bench;
        ASSERT_TRUE(bench.Start(p, Orders(4, 2, true, k6120::UNIT_G), k6120::UNIT_G));
        std::vector<std::uint8_t> marks;
        // Blocks of R + 2 = 6 revolutions, each starting on the second mark after the previous
        // one's end (the half order wants even marks): 30 revolutions give four blocks, the
        // second reading of two averages.
        const auto x = OrderSignal(static_cast<std::size_t>(FS / speed * 30.5), speed, parts, &marks);
        ASSERT_EQ(bench.Feed({&x}, marks), 4);
        EXPECT_EQ(bench.buffer->GetLiveHeader().averages, 2);
        const auto& store = dynamic_cast<k6120::DataBufferOrda&>(*bench.buffer).Arrays();
        EXPECT_NEAR(bench.buffer->GetLiveHeader().speed, speed, speed * 1e-3);
        struct Want {
            std::size_t entry;
            double amplitude;
            double phase;
        };
        // A block starts on every second mark and its record on the mark after that: order 0.5 is
        // measured from odd marks, where the half-order cosine has turned by 180°.
        for (const Want w : {Want{0, 0.3, 60.0 - 180.0}, Want{1, 1.0, 30.0}, Want{2, 0.5, -120.0}, Want{3, 0.25, 170.0}}) {
            SCOPED_TRACE(w.entry);
            EXPECT_NEAR(store.amplitudes[w.entry], w.amplitude / SQRT2, 0.01 * w.amplitude / SQRT2);
            EXPECT_NEAR(AngleDifference(store.phases[w.entry], ReportedPhase(w.phase)), 0.0, 1.0);
        }
        for (std::size_t k = 4; k <= 10; ++k) {
            EXPECT_LT(store.amplitudes[k], 0.005) << k;
        }
        // Averaging by count keeps no lists of the smallest and largest amplitudes.
        EXPECT_TRUE(store.optionalA.empty());
        EXPECT_TRUE(store.optionalB.empty());
    }
}

// A measurement in m of a sensor in m/s integrates once: amplitude / (2π f k), phase shifted by
// 90° in the direction of the precision mark.
TEST_F(DataProcessorOrdaTest, IntegratingMeasurementDividesByOrderFrequency)
{
    const double speed = 32.0;
    DataProcessorOrda p;
    Bench bench;
    ASSERT_TRUE(bench.Start(p, Orders(4, 1, false, k6120::UNIT_M), k6120::UNIT_M_S));
    ASSERT_EQ(p.GetAcOrder(0), 1);
    std::vector<std::uint8_t> marks;
    const auto x = OrderSignal(static_cast<std::size_t>(FS / speed * 8), speed, {{2.0, 2, 10.0}}, &marks);
    ASSERT_GE(bench.Feed({&x}, marks), 1);
    const auto& store = dynamic_cast<k6120::DataBufferOrda&>(*bench.buffer).Arrays();
    const double w = 2.0 * std::numbers::pi * speed * 2.0;
    EXPECT_NEAR(store.amplitudes[2], p.GetAcGain(0) * 2.0 / SQRT2 / w, 0.01 * 2.0 / SQRT2 / w);
    const double shift = PhaseShiftForOrder(1, p.GetHeader().HasFlag103());
    EXPECT_NEAR(AngleDifference(store.phases[2], ReportedPhase(10.0) + shift), 0.0, 1.0);
}

TEST_F(DataProcessorOrdaTest, MissingMarksEndTheReadingWithTheSpeedBit)
{
    DataProcessorOrda p;
    Bench bench;
    ASSERT_TRUE(bench.Start(p, Orders(4, 1, false, k6120::UNIT_G), k6120::UNIT_G));
    std::vector<std::uint8_t> marks;
    // One mark, then none: the longest revolution of the lowest trackable speed passes.
    auto x = OrderSignal(static_cast<std::size_t>(FS * 18), 10.0, {{1.0, 1, 0.0}}, &marks);
    std::fill(marks.begin() + 1, marks.end(), 0);
    bench.Feed({&x}, marks, 65536);
    EXPECT_NE(bench.buffer->GetLiveHeader().status & 0x80u, 0u);
}

TEST_F(DataProcessorOrdaTest, ApsMeasuresOneOrderAndDropsThePhaseOfAFractionalOrder)
{
    struct Case {
        float order;
        bool phaseValid;
    };
    const double speed = 25.6;
    for (const Case c : {Case{2.0f, true}, Case{1.5f, false}}) {
        SCOPED_TRACE(c.order);
        DataProcessorAps p;
        Bench bench;
        ASSERT_TRUE(bench.Start(p, Aps(c.order, 3), k6120::UNIT_G));
        EXPECT_EQ(p.GetPosition(), static_cast<std::int32_t>(4 * c.order));
        std::vector<std::uint8_t> marks;
        // A block takes R + 2 = 6 revolutions and the next starts on the mark after its end: 21
        // revolutions hold the three blocks of one reading and no more.
        const auto x = OrderSignal(static_cast<std::size_t>(FS / speed * 21.5), speed,
                                   {{0.8, c.order, -45.0}, {0.4, 1.0, 0.0}}, &marks);
        ASSERT_EQ(bench.Feed({&x}, marks), 3);
        auto& aps = dynamic_cast<k6120::DataBufferAps&>(*bench.buffer);
        EXPECT_EQ(bench.buffer->GetLiveHeader().averages, 3);
        EXPECT_NEAR(aps.Amplitude(), 0.8 / SQRT2, 0.008 / SQRT2);
        if (c.phaseValid) {
            EXPECT_NEAR(AngleDifference(aps.Phase(), ReportedPhase(-45.0)), 0.0, 1.0);
        } else {
            EXPECT_EQ(aps.Phase(), DBL_MAX);
        }
    }
}

// With the tacho input on, the amplitude and phase come from the tacho's revolution marks; the
// trigger marks only open the gate (a trigger between two revolutions, or triggers on every
// 1000th sample of a free run, leave the phase as the tacho gives it). A triggered module whose
// trigger does not come measures nothing, however many revolutions pass.
TEST_F(DataProcessorOrdaTest, OnATachoTheRevolutionsComeFromTheTachoAndTheTriggerOnlyOpensTheGate)
{
    const double speed = 25.6;
    const std::size_t count = static_cast<std::size_t>(FS / speed * 30.5);
    std::vector<std::uint8_t> tacho;
    const auto x = OrderSignal(count, speed, {{0.8, 1.0, -45.0}}, &tacho);
    struct Case {
        const char* name;
        bool freeRun;
        std::vector<std::uint8_t> triggers;
        bool measures;
    };
    std::vector<std::uint8_t> everyThousandth(count, 0);
    for (std::size_t i = 500; i < count; i += 1000) {
        everyThousandth[i] = 1;
    }
    std::vector<std::uint8_t> between(count, 0);
    between[static_cast<std::size_t>(FS / speed * 1.3)] = 1;
    const Case cases[] = {
        {"free run, stray triggers", true, everyThousandth, true},
        {"triggered between two revolutions", false, between, true},
        {"triggered, no trigger", false, std::vector<std::uint8_t>(count, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataProcessorAps p;
        Bench bench;
        bench.freeRun = c.freeRun;
        ASSERT_TRUE(bench.Start(p, Aps(1.0f, 3), k6120::UNIT_G));
        const int blocks = bench.Feed({&x}, c.triggers, 4096, false, tacho);
        auto& aps = dynamic_cast<k6120::DataBufferAps&>(*bench.buffer);
        if (!c.measures) {
            EXPECT_EQ(blocks, 0);
            continue;
        }
        ASSERT_GE(blocks, 1);
        EXPECT_NEAR(bench.buffer->GetLiveHeader().speed, speed, speed * 1e-3);
        EXPECT_NEAR(aps.Amplitude(), 0.8 / SQRT2, 0.008 / SQRT2);
        EXPECT_NEAR(AngleDifference(aps.Phase(), ReportedPhase(-45.0)), 0.0, 1.0);
    }
}

// The filtered orbit: both probe channels' orders side by side, each as its own order
// measurement would give it.
TEST_F(DataProcessorOrdaTest, FilteredOrbitHoldsTheOrdersOfBothProbes)
{
    k6120::DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(28);
    s.LoadKindDefaults();
    s.block.filteredOrbit.channel = 0;
    s.block.filteredOrbit.channel2 = 1;
    s.block.filteredOrbit.unit = k6120::UNIT_G;
    DataProcessorFOrbit p;
    Bench bench;
    ASSERT_TRUE(bench.Start(p, s, k6120::UNIT_G, {0.0f, 90.0f}));
    ASSERT_EQ(p.GetChildren().size(), 2u);
    const double speed = 32.0;
    std::vector<std::uint8_t> marks;
    const auto count = static_cast<std::size_t>(FS / speed * 8);
    const auto a = OrderSignal(count, speed, {{1.0, 1, 10.0}}, &marks);
    const auto b = OrderSignal(count, speed, {{0.5, 1, 70.0}, {0.2, 2, -30.0}});
    ASSERT_GE(bench.Feed({&a, &b}, marks), 1);
    const auto& store = dynamic_cast<k6120::DataBufferFOrbit&>(*bench.buffer).Arrays();
    EXPECT_NEAR(store.arrays[0][1], 1.0 / SQRT2, 0.01 / SQRT2);
    EXPECT_NEAR(AngleDifference(store.arrays[1][1], ReportedPhase(10.0)), 0.0, 1.0);
    EXPECT_NEAR(store.arrays[2][1], 0.5 / SQRT2, 0.005 / SQRT2);
    EXPECT_NEAR(AngleDifference(store.arrays[3][1], ReportedPhase(70.0)), 0.0, 1.0);
    EXPECT_NEAR(store.arrays[2][2], 0.2 / SQRT2, 0.002 / SQRT2);
    EXPECT_NEAR(bench.buffer->GetLiveHeader().speed, speed, 0.05);
}

// The order spectrum: line i at order i / R (R = 16 for 400 lines over 25 orders), whole and
// fractional orders at their lines with their RMS amplitudes; order 1's phase from the marks.
TEST_F(DataProcessorOrdaTest, OrderSpectrumPutsOrdersOnTheirLines)
{
    const k6120::DataCellTypeParam s = RectangularOrderSpectrum();
    auto buffer = k6120::DataBuffer::CreateByType(29, 1, s);
    buffer->GetLiveSettings() = s;
    auto made = CreateDataProcessor(*buffer, false);
    ASSERT_NE(dynamic_cast<DataProcessorOrdSpec*>(made.get()), nullptr);

    DataProcessorOrdSpec p;
    Bench bench;
    ASSERT_TRUE(bench.Start(p, s, k6120::UNIT_G));
    ASSERT_EQ(p.GetRevolutions(), 16u);
    const double speed = 32.0;
    std::vector<std::uint8_t> marks;
    const auto x = OrderSignal(static_cast<std::size_t>(FS / speed * 20), speed, {{1.0, 1, 10.0}, {0.4, 2.5, 0.0}}, &marks);
    ASSERT_EQ(bench.Feed({&x}, marks), 1);
    const auto& store = dynamic_cast<k6120::DataBufferSpec&>(*bench.buffer).Arrays();
    EXPECT_NEAR(store.values[16], 1.0 / SQRT2, 0.01 / SQRT2);
    EXPECT_NEAR(store.values[40], 0.4 / SQRT2, 0.004 / SQRT2);
    EXPECT_LT(store.values[32], 0.005);
    EXPECT_NEAR(AngleDifference(store.second[16], ReportedPhase(10.0)), 0.0, 1.0);
    EXPECT_EQ(store.values[0], 0.0);
}

// The band an order spectrum asks for: eight times the rate step of its maximum frequency, the
// step's frequency, and the maximum frequency as a high cut when it lies between two steps.
TEST(OrderSpectrumBandTest, FollowsTheRateStepOfTheMaximumFrequency)
{
    struct Case {
        float fmax;
        double rate, step, highCut;
    };
    for (const Case c : {Case{3200.0f, 65536.0, 3200.0, 0.0}, Case{1000.0f, 32768.0, 1600.0, 1000.0},
                         Case{400.0f, 8192.0, 400.0, 0.0}, Case{25600.0f, 524288.0, 25600.0, 0.0}}) {
        SCOPED_TRACE(c.fmax);
        k6120::DataCellTypeParam s;
        s.dataType = static_cast<k6120::DataType>(29);
        s.LoadKindDefaults();
        s.block.orderSpectrum.lowpass = c.fmax;
        const OrderSpectrumBand band = OrderSpectrumBandOf(s);
        EXPECT_EQ(band.requestRate, c.rate);
        EXPECT_EQ(band.stepFrequency, c.step);
        EXPECT_EQ(band.highCut, c.highCut);
    }
}

namespace {

k6120::DataCellTypeParam OrderSpectrum(float fmax)
{
    k6120::DataCellTypeParam s = RectangularOrderSpectrum();
    s.block.orderSpectrum.lowpass = fmax;
    return s;
}

}  // namespace

// Lines 0 to 400 as the buffer holds them (order 25 on the last). A maximum frequency of 500 Hz
// (step 800 Hz) clears every line from 500 Hz up: at 32 Hz and 16 revolutions a line is 2 Hz,
// so order 20 on line 320 (640 Hz) goes while order 1 on line 16 stays; 3200 Hz is a step of
// its own and cuts nothing.
TEST_F(DataProcessorOrdaTest, OrderSpectrumCutsLinesAboveTheMaximumFrequency)
{
    struct Case {
        float fmax;
        double highCut;
        double order20;
        double inputRate;  // eight times the kind's rate
    };
    for (const Case c : {Case{3200.0f, 0.0, 0.5 / SQRT2, FS}, Case{500.0f, 500.0, 0.0, 16384.0}}) {
        SCOPED_TRACE(c.fmax);
        DataProcessorOrdSpec p;
        Bench bench;
        ASSERT_TRUE(bench.Start(p, OrderSpectrum(c.fmax), k6120::UNIT_G));
        EXPECT_EQ(p.GetLines(), 401u);
        EXPECT_EQ(p.GetHighCut(), c.highCut);
        EXPECT_EQ(p.GetInputRate(), c.inputRate);
        std::vector<std::uint8_t> marks;
        const auto x =
            OrderSignal(static_cast<std::size_t>(FS / 32.0 * 20), 32.0, {{1.0, 1, 0.0}, {0.5, 20, 0.0}}, &marks);
        ASSERT_EQ(bench.Feed({&x}, marks), 1);
        const auto& store = dynamic_cast<k6120::DataBufferSpec&>(*bench.buffer).Arrays();
        EXPECT_EQ(bench.buffer->GetCurrentHeader().lineCount, 401);
        EXPECT_NEAR(store.values[16], 1.0 / SQRT2, 0.01 / SQRT2);
        EXPECT_NEAR(store.values[320], c.order20, 0.005);
        if (c.highCut > 0.0) {
            for (std::size_t i = 250; i < 401; ++i) {
                ASSERT_EQ(store.values[i], 0.0) << i;
            }
        }
    }
}

// Orders keep their phase against the revolution marks on the decimated inputs the kinds ask for:
// an order spectrum reads eight times its kind's rate (its step frequency × 20.48), the
// amplitude-and-phase kind at most 65536 samples/s of a 196608 module. Order 1 comes out within
// 1 % and 1°, at a speed whose revolutions are whole input samples and at one whose are not.
TEST_F(DataProcessorOrdaTest, OrdersKeepTheirPhaseOnDecimatedInputs)
{
    struct Case {
        const char* name;
        bool spectrum;  // else amplitude and phase
        float fmax;
        double moduleRate;
        double inputRate;
    };
    const Case cases[] = {
        {"order spectrum to 400 Hz, by 8", true, 400.0f, FS, 8192.0},
        {"order spectrum to 1000 Hz on 196608, by 6", true, 1000.0f, 196608.0, 32768.0},
        {"amplitude and phase on 196608, by 3", false, 0.0f, 196608.0, 65536.0},
    };
    const double phase = 40.0;
    for (const Case& c : cases) {
        for (double speed : {32.0, 29.7}) {
            SCOPED_TRACE(::testing::Message() << c.name << " at " << speed << " Hz");
            DataProcessorOrdSpec spectrum;
            DataProcessorAps aps;
            Bench bench;
            bench.rate = c.moduleRate;
            if (c.spectrum) {
                ASSERT_TRUE(bench.Start(spectrum, OrderSpectrum(c.fmax), k6120::UNIT_G));
                EXPECT_EQ(spectrum.GetInputRate(), c.inputRate);
            } else {
                ASSERT_TRUE(bench.Start(aps, Aps(1.0f, 1), k6120::UNIT_G));
                EXPECT_EQ(aps.GetRate(), c.inputRate);
            }
            std::vector<std::uint8_t> marks;
            const auto x = OrderSignal(static_cast<std::size_t>(c.moduleRate / speed * 24), speed,
                                       {{1.0, 1, phase}, {0.3, 3, -20.0}}, &marks, c.moduleRate);
            ASSERT_GE(bench.Feed({&x}, marks, 4096, true), 1);
            double amplitude = 0.0;
            double got = 0.0;
            if (c.spectrum) {
                // 16 revolutions per block: order 1 on line 16.
                const auto& store = dynamic_cast<k6120::DataBufferSpec&>(*bench.buffer).Arrays();
                amplitude = store.values[16];
                got = store.second[16];
            } else {
                auto& store = dynamic_cast<k6120::DataBufferAps&>(*bench.buffer);
                amplitude = store.Amplitude();
                got = store.Phase();
            }
            EXPECT_NEAR(amplitude, 1.0 / SQRT2, 0.01 / SQRT2);
            EXPECT_NEAR(AngleDifference(got, ReportedPhase(phase)), 0.0, 1.0);
        }
    }
}

// The input's IIR low-pass at the step frequency keeps the band above it from folding into the
// resampled revolutions; the processor takes the filter's known response off every line, so
// orders 1 to 10 (up to 0.8 of the step frequency, where the low-pass already turns) keep their
// amplitude within 1 % and their phase within 1 degree, on decimated inputs, with a tone above
// the band that the low-pass removes.
TEST_F(DataProcessorOrdaTest, OrderSpectrumLinesKeepTheirPhaseBehindTheInputLowPass)
{
    struct Case {
        const char* name;
        float fmax;
        double moduleRate;
        double inputRate;
    };
    const Case cases[] = {
        {"400 Hz on 65536, by 8", 400.0f, FS, 8192.0},
        {"1000 Hz on 196608, by 6", 1000.0f, 196608.0, 32768.0},
    };
    for (const Case& c : cases) {
        const double speed = c.fmax / 12.5;  // order 10 at 0.8 of the step frequency
        SCOPED_TRACE(c.name);
        DataProcessorOrdSpec spectrum;
        Bench bench;
        bench.rate = c.moduleRate;
        ASSERT_TRUE(bench.Start(spectrum, OrderSpectrum(c.fmax), k6120::UNIT_G));
        EXPECT_EQ(spectrum.GetInputRate(), c.inputRate);
        std::vector<Component> parts;
        for (int k = 1; k <= 10; ++k) {
            parts.push_back({1.0 / k, static_cast<double>(k), 37.0 * k - 180.0});
        }
        parts.push_back({0.5, 40.0, 0.0});  // 3.2 step frequencies: beyond the band
        std::vector<std::uint8_t> marks;
        const auto x = OrderSignal(static_cast<std::size_t>(c.moduleRate / speed * 24), speed, parts, &marks, c.moduleRate);
        ASSERT_GE(bench.Feed({&x}, marks, 4096, true), 1);
        const auto& store = dynamic_cast<k6120::DataBufferSpec&>(*bench.buffer).Arrays();
        for (int k = 1; k <= 10; ++k) {
            SCOPED_TRACE(k);
            // 16 revolutions per block: order k on line 16 k.
            const auto line = static_cast<std::size_t>(16 * k);
            EXPECT_NEAR(store.values[line], 1.0 / k / SQRT2, 0.01 / k / SQRT2);
            EXPECT_NEAR(AngleDifference(store.second[line], ReportedPhase(37.0 * k - 180.0)), 0.0, 1.0);
        }
    }
}

// A min/max record over an order spectrum averages by time: the spectrum averager keeps the
// smallest and largest amplitude of every line beside the mean, and the buffer gets both lists
// (order 0 cleared). Order 1 has amplitude 1 in the first block of 16 revolutions (the blocks
// start on the second mark) and 2 after it; the reading ends after 2 s with every block so far.
TEST_F(DataProcessorOrdaTest, OrderSpectrumAveragedByTimeKeepsMinimumAndMaximum)
{
    k6120::DataCellTypeParam s = OrderSpectrum(3200.0f);
    s.SetKind(k6120::DATA_TYPE_MIN_MAX, 0, true);
    ASSERT_EQ(s.baseDataType, 29);
    const std::uint32_t seconds = 2;
    ASSERT_TRUE(s.SetDuration(&seconds));
    DataProcessorOrdSpec p;
    Bench bench;
    ASSERT_TRUE(bench.Start(p, s, k6120::UNIT_G));
    const double speed = 32.0;
    const auto count = static_cast<std::size_t>(FS / speed * 80);
    std::vector<std::uint8_t> marks;
    const auto one = OrderSignal(count, speed, {{1.0, 1, 0.0}}, &marks);
    auto x = OrderSignal(count, speed, {{2.0, 1, 0.0}});
    const auto split = static_cast<std::size_t>(FS / speed * 17);
    std::copy(one.begin(), one.begin() + static_cast<long>(split), x.begin());
    bench.Feed({&x}, marks);
    ASSERT_GE(bench.buffer->GetBlockCounter(), 1);
    const std::int32_t n = bench.buffer->GetCurrentHeader().averages;
    ASSERT_GE(n, 2);
    const auto& store = dynamic_cast<k6120::DataBufferSpec&>(*bench.buffer).Arrays();
    ASSERT_EQ(store.optionalA.size(), 401u);
    ASSERT_EQ(store.optionalB.size(), 401u);
    EXPECT_NEAR(store.optionalA[16], 1.0 / SQRT2, 0.01);
    EXPECT_NEAR(store.optionalB[16], 2.0 / SQRT2, 0.02);
    EXPECT_NEAR(store.values[16], std::sqrt((0.5 + 2.0 * (n - 1)) / n), 0.015);
    EXPECT_EQ(store.optionalA[0], 0.0);
    EXPECT_EQ(store.optionalB[0], 0.0);
}

TEST(OrderConventionsTest, MirrorKeepsTheMiddleLine)
{
    std::vector<double> lines = {0, 1, 2, 3, 4, 5};
    MirrorAbout(lines, 3);
    EXPECT_EQ(lines, (std::vector<double>{0, 5, 4, 3, 2, 1}));
}

// A circular orbit whirling one way lands on order +1 or -1 of the two-sided spectrum, one way
// round the other side; its amplitude is the radius as an RMS value.
TEST_F(DataProcessorOrdaTest, FullOrderSpectrumSeparatesWhirlDirections)
{
    k6120::DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(29);
    s.LoadKindDefaults();
    s.block.orderSpectrum.lines = 400;
    s.block.orderSpectrum.numOrders = 25.0f;
    s.block.orderSpectrum.fullSpectrum = true;
    s.block.orderSpectrum.channel = 0;
    s.block.orderSpectrum.channel2 = 1;
    *s.GetWindowType() = SignalAnalysis::SPEC_WINDOW_RECTANGULAR;
    auto buffer = k6120::DataBuffer::CreateByType(29, 1, s);
    buffer->GetLiveSettings() = s;
    auto made = CreateDataProcessor(*buffer, false);
    ASSERT_NE(dynamic_cast<DataProcessorOrdFullSpec*>(made.get()), nullptr);

    const double speed = 32.0;
    std::size_t sides[2] = {0, 0};
    for (int direction : {1, -1}) {
        SCOPED_TRACE(direction);
        DataProcessorOrdFullSpec p;
        Bench bench;
        ASSERT_TRUE(bench.Start(p, s, k6120::UNIT_G, {0.0f, 90.0f}));
        std::vector<std::uint8_t> marks;
        const auto count = static_cast<std::size_t>(FS / speed * 20);
        const auto a = OrderSignal(count, speed, {{2.0, 1, 0.0}}, &marks);
        const auto b = OrderSignal(count, speed, {{2.0, 1, direction > 0 ? -90.0 : 90.0}});
        ASSERT_EQ(bench.Feed({&a, &b}, marks), 1);
        // Orders -25 to 25 on the buffer's 801 lines, order 0 on the middle line 400.
        ASSERT_EQ(p.GetLines(), 801u);
        ASSERT_EQ(bench.buffer->GetCurrentHeader().lineCount, 801);
        const auto& values = dynamic_cast<k6120::DataBufferSpec&>(*bench.buffer).Arrays().values;
        const auto peak = static_cast<std::size_t>(std::max_element(values.begin(), values.begin() + 801) - values.begin());
        EXPECT_TRUE(peak == 400 + 16 || peak == 400 - 16) << peak;
        EXPECT_NEAR(values[peak], 2.0 * 0.7071067811865476, 0.02);
        EXPECT_LT(values[800 - peak], 0.01);
        sides[direction > 0 ? 0 : 1] = peak;
    }
    EXPECT_EQ(sides[0] + sides[1], 800u);
}

// The two-sided spectrum averaged by time: its lists are RMS amplitudes like its lines (x 0.7071
// of the displacement's magnitude), on the same 801 lines. A circular orbit of radius 1 in the
// first block of revolutions, then of radius 2.
TEST_F(DataProcessorOrdaTest, FullOrderSpectrumAveragedByTimeKeepsMinimumAndMaximum)
{
    k6120::DataCellTypeParam s = OrderSpectrum(3200.0f);
    s.block.orderSpectrum.fullSpectrum = true;
    s.block.orderSpectrum.channel = 0;
    s.block.orderSpectrum.channel2 = 1;
    s.SetKind(k6120::DATA_TYPE_MIN_MAX, 0, true);
    const std::uint32_t seconds = 2;
    ASSERT_TRUE(s.SetDuration(&seconds));
    DataProcessorOrdFullSpec p;
    Bench bench;
    ASSERT_TRUE(bench.Start(p, s, k6120::UNIT_G, {0.0f, 90.0f}));
    const double speed = 32.0;
    const auto count = static_cast<std::size_t>(FS / speed * 80);
    const auto split = static_cast<std::size_t>(FS / speed * 17);
    std::vector<std::uint8_t> marks;
    auto a = OrderSignal(count, speed, {{2.0, 1, 0.0}}, &marks);
    auto b = OrderSignal(count, speed, {{2.0, 1, -90.0}});
    const auto a1 = OrderSignal(split, speed, {{1.0, 1, 0.0}});
    const auto b1 = OrderSignal(split, speed, {{1.0, 1, -90.0}});
    std::copy(a1.begin(), a1.end(), a.begin());
    std::copy(b1.begin(), b1.end(), b.begin());
    bench.Feed({&a, &b}, marks);
    ASSERT_GE(bench.buffer->GetBlockCounter(), 1);
    ASSERT_GE(bench.buffer->GetCurrentHeader().averages, 2);
    const auto& store = dynamic_cast<k6120::DataBufferSpec&>(*bench.buffer).Arrays();
    ASSERT_EQ(store.optionalA.size(), 801u);
    ASSERT_EQ(store.optionalB.size(), 801u);
    const auto peak = static_cast<std::size_t>(std::max_element(store.values.begin(), store.values.begin() + 801) -
                                               store.values.begin());
    ASSERT_TRUE(peak == 400 + 16 || peak == 400 - 16) << peak;
    EXPECT_NEAR(store.optionalA[peak], 1.0 * 0.7071067811865476, 0.01);
    EXPECT_NEAR(store.optionalB[peak], 2.0 * 0.7071067811865476, 0.02);
    EXPECT_LT(store.optionalB[800 - peak], 0.01);
}

// Fractional orders take their phase at the marks 1, 3, 5 ... counted from the first mark the
// processor sees after its preparation: the same signal fed from one revolution later (its first
// mark is the signal's mark 1) turns order 0.5 and order 2.5 by 180°, whole orders not at all.
TEST_F(DataProcessorOrdaTest, FractionalOrdersArePhasedFromTheFirstMarkAfterPreparation)
{
    constexpr double SPEED = 32.0;  // 2048 samples per revolution
    constexpr auto PER_REV = static_cast<std::size_t>(FS / SPEED);
    struct Case {
        const char* name;
        std::size_t skippedRevolutions;  // revolutions of the signal before the first one fed
    };
    for (const Case c : {Case{"first mark is the signal's mark 0", 0}, Case{"first mark is the signal's mark 1", 1}}) {
        SCOPED_TRACE(c.name);
        // The record's first revolution starts on the mark after the first one fed.
        const double turns = static_cast<double>(c.skippedRevolutions + 1);
        std::vector<std::uint8_t> marks;
        const auto all = OrderSignal(PER_REV * (22 + c.skippedRevolutions) + 100, SPEED,
                                     {{1.0, 1, 30.0}, {0.3, 0.5, 60.0}, {0.4, 2.5, -20.0}}, &marks);
        const auto from = static_cast<std::ptrdiff_t>(PER_REV * c.skippedRevolutions);
        const std::vector<double> x(all.begin() + from, all.end());
        const std::vector<std::uint8_t> m(marks.begin() + from, marks.end());
        ASSERT_EQ(m.front(), 1);
        {
            SCOPED_TRACE("orders, half order on");
            DataProcessorOrda p;
            Bench bench;
            ASSERT_TRUE(bench.Start(p, Orders(4, 1, true, k6120::UNIT_G), k6120::UNIT_G));
            ASSERT_GE(bench.Feed({&x}, m), 1);
            const auto& store = dynamic_cast<k6120::DataBufferOrda&>(*bench.buffer).Arrays();
            EXPECT_NEAR(AngleDifference(store.phases[0], ReportedPhase(60.0 + 0.5 * 360.0 * turns)), 0.0, 1.0);
            EXPECT_NEAR(AngleDifference(store.phases[1], ReportedPhase(30.0)), 0.0, 1.0);
        }
        {
            SCOPED_TRACE("order spectrum, order 2.5");
            const k6120::DataCellTypeParam s = RectangularOrderSpectrum();
            DataProcessorOrdSpec p;
            Bench bench;
            ASSERT_TRUE(bench.Start(p, s, k6120::UNIT_G));
            ASSERT_EQ(p.GetRevolutions(), 16u);
            ASSERT_EQ(bench.Feed({&x}, m), 1);
            const auto& store = dynamic_cast<k6120::DataBufferSpec&>(*bench.buffer).Arrays();
            EXPECT_NEAR(store.values[40], 0.4 / SQRT2, 0.004 / SQRT2);
            EXPECT_NEAR(AngleDifference(store.second[40], ReportedPhase(-20.0 + 2.5 * 360.0 * turns)), 0.0, 1.0);
            EXPECT_NEAR(AngleDifference(store.second[16], ReportedPhase(30.0)), 0.0, 1.0);
        }
    }
}
