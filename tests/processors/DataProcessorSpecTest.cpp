#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "processors/DataProcessorTime.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "support/TempDir.hpp"
#include "tests/processors/FakeTiming.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>
#include "TestPaths.hpp"

using k6120::DataBuffer;

namespace {

constexpr double SPEC_FS = 2560.0;
constexpr std::size_t N = 1024;
constexpr std::size_t LINES = 401;

using SpecFakeTiming = proctest::FakeTiming;

std::vector<double> SpecReadTable(const char* name)
{
    std::ifstream in(std::string(KM7_TEST_DATA_DIR) + "/" + name);
    std::vector<double> values;
    double v = 0.0;
    while (in >> v) {
        values.push_back(v);
    }
    return values;
}

// The 64-bit LCG of the reference script, uniform in [-1, 1).
std::vector<double> LcgNoise(std::size_t count, std::uint64_t seed)
{
    std::vector<double> out(count);
    std::uint64_t x = seed;
    for (double& v : out) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        v = 2.0 * static_cast<double>(x >> 11) * (1.0 / 9007199254740992.0) - 1.0;
    }
    return out;
}

std::vector<double> Sine(std::size_t count, double a, double f, double phase = 0.0, double dc = 0.0)
{
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = dc + a * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / SPEC_FS + phase);
    }
    return x;
}

class DataProcessorSpecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetInstrument().InitCnt(1, 1);
        settings.dataType = k6120::DATA_TYPE_SPEC;
        settings.LoadKindDefaults();
        settings.block.spectrum.lines = 400;
        // No low frequency limit: the spectra are compared with references of the raw samples.
        settings.block.spectrum.highpass = 0.0f;
        settings.block.spectrum.unit = GetInstrument().GetModule(0)->channels.acSensors[0].unit;
        settings.block.spectrum.numAvg = 1;
        settings.block.spectrum.overlap = 0;
        settings.block.spectrum.window.SetType(0);
        settings.block.spectrum.specAvgEx = 0;
    }

    void Start(bool freeRun = true)
    {
        buffer = DataBuffer::CreateByType(4, 1, settings);
        buffer->GetLiveSettings() = settings;
        buffer->GetDefinition().id = 9;
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        ASSERT_TRUE(processor.Bind(*buffer, nullptr, status, errors, warnings, nullptr));
        router.Setup(SPEC_FS, freeRun);
        ASSERT_TRUE(processor.VisitInputs(&timing, router));
        ASSERT_EQ(processor.GetBlockLength(), N);
    }

    // Feeds the samples block by block (256 per block) as the engine module does; returns the
    // number of stored blocks.
    int Feed(const std::vector<double>& x, const std::vector<std::uint8_t>* marks = nullptr)
    {
        const std::int32_t before = buffer->GetBlockCounter();
        const std::size_t block = 256;
        for (std::size_t start = 0; start < x.size(); start += block) {
            const auto count = static_cast<std::int32_t>(std::min(block, x.size() - start));
            std::array<const double*, ChannelRouter::CHANNELS> channels{x.data() + start, nullptr, nullptr, nullptr};
            router.StartBlock(channels, marks != nullptr ? marks->data() + start : nullptr, count, 0.0);
            processor.BeginReading(&timing);
            do {
                processor.ProcessSample();
            } while (router.Step());
            processor.AfterBlock();
            timing.time += 1'000'000;
        }
        return buffer->GetBlockCounter() - before;
    }

    std::vector<double> Amplitudes()
    {
        auto& arrays = dynamic_cast<k6120::DataBufferSpec&>(*buffer).Arrays();
        return std::vector<double>(arrays.values.begin(), arrays.values.begin() + LINES);
    }

    k6120::DataCellTypeParam settings;
    std::unique_ptr<DataBuffer> buffer;
    DataProcessorSpec processor;
    SpecFakeTiming timing;
    ChannelRouter router;
};

// scipy's spectrum scaling divides by the window's sum (N - 1 for this Hanning), the processor
// by N: the two agree within that correction.
constexpr double SPEC_WINDOW_CORRECTION = 2.5e-3;

}  // namespace

TEST_F(DataProcessorSpecTest, SineSpectrumMatchesTheScipyReference)
{
    const auto reference = SpecReadTable("spectrum_sine_ref.txt");
    ASSERT_EQ(reference.size(), LINES);
    Start();
    auto x = Sine(N, 2.0, 250.0, 0.0, 0.3);
    const auto second = Sine(N, 0.5, 401.25, 0.7);
    for (std::size_t i = 0; i < N; ++i) {
        x[i] += second[i];
    }
    EXPECT_EQ(Feed(x), 1);
    const auto amplitude = Amplitudes();
    const double peak = *std::max_element(reference.begin(), reference.end());
    for (std::size_t k = 0; k < LINES; ++k) {
        EXPECT_NEAR(amplitude[k], reference[k], reference[k] * SPEC_WINDOW_CORRECTION + peak * 1e-9) << "line " << k;
    }
    // RMS of the sine on its line; the DC part on line 0 without the factor √2.
    EXPECT_NEAR(amplitude[100], 2.0 / std::sqrt(2.0), 2.0 * SPEC_WINDOW_CORRECTION);
    EXPECT_NEAR(amplitude[0], 0.3, 0.3 * SPEC_WINDOW_CORRECTION);
    EXPECT_NEAR(processor.GetLineSpacing(), 2.5, 1e-12);
}

TEST_F(DataProcessorSpecTest, AveragedNoiseMatchesTheScipyReference)
{
    const auto reference = SpecReadTable("spectrum_noise_ref.txt");
    ASSERT_EQ(reference.size(), LINES);
    settings.block.spectrum.numAvg = 16;
    Start();
    EXPECT_EQ(Feed(LcgNoise(16 * N, 12345)), 16);  // every average is handed over
    EXPECT_EQ(buffer->GetCurrentHeader().averages, 16);
    const auto amplitude = Amplitudes();
    for (std::size_t k = 0; k < LINES; ++k) {
        EXPECT_NEAR(amplitude[k], reference[k], reference[k] * SPEC_WINDOW_CORRECTION) << "line " << k;
    }
    // The level: uniform noise in [-1, 1) has variance 1/3 spread over N/2 lines.
    double sum = 0.0;
    for (std::size_t k = 1; k < LINES; ++k) {
        sum += amplitude[k] * amplitude[k];
    }
    const double expectedLine = (1.0 / 3.0) / (N / 2.0) * 1.5;  // Hanning power factor 1.5
    EXPECT_NEAR(sum / (LINES - 1), expectedLine, expectedLine * 0.1);
}

TEST_F(DataProcessorSpecTest, PeakHoldKeepsTheLargerLine)
{
    settings.block.spectrum.numAvg = 2;
    settings.block.spectrum.specAvgEx = 1;  // peak hold
    Start();
    auto x = Sine(N, 1.0, 250.0);
    const auto y = Sine(N, 3.0, 500.0);
    x.insert(x.end(), y.begin(), y.end());
    Feed(x);
    const auto amplitude = Amplitudes();
    EXPECT_NEAR(amplitude[100], 1.0 / std::sqrt(2.0), 1e-2);
    EXPECT_NEAR(amplitude[200], 3.0 / std::sqrt(2.0), 3e-2);
    EXPECT_EQ(buffer->GetCurrentHeader().averages, 2);
}

TEST_F(DataProcessorSpecTest, LinearAveragingOfTwoSpectraAveragesThePower)
{
    settings.block.spectrum.numAvg = 2;
    Start();
    auto x = Sine(N, 1.0, 250.0);
    const auto y = Sine(N, 3.0, 250.0);
    x.insert(x.end(), y.begin(), y.end());
    Feed(x);
    // √((0.5 + 4.5) / 2) RMS.
    EXPECT_NEAR(Amplitudes()[100], std::sqrt(2.5), 2.5e-2);
}

TEST_F(DataProcessorSpecTest, OverlapNeedsOnlyTheNewHalf)
{
    settings.block.spectrum.numAvg = 3;
    settings.block.spectrum.overlap = 50;
    Start();
    // 1024 + 512 + 512 samples make three spectra.
    EXPECT_EQ(Feed(Sine(2 * N, 1.0, 250.0)), 3);
    EXPECT_EQ(buffer->GetCurrentHeader().averages, 3);
}

TEST_F(DataProcessorSpecTest, RectangularWindowOfABinCentredSineIsExact)
{
    settings.block.spectrum.window.SetType(1);
    Start();
    Feed(Sine(N, 2.0, 250.0));
    const auto amplitude = Amplitudes();
    EXPECT_NEAR(amplitude[100], std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(amplitude[99], 0.0, 1e-12);
}

TEST_F(DataProcessorSpecTest, OverallIsTheWindowCorrectedRmsOfTheLines)
{
    Start();
    Feed(Sine(N, 2.0, 250.0));
    const auto amplitude = Amplitudes();
    // Hanning spreads the sine over three lines; the power factor 1.5 gives its RMS back.
    EXPECT_NEAR(processor.ComputeSpectrumOverall(amplitude.data(), amplitude.size(), 0.0), std::sqrt(2.0), 3e-3);
    EXPECT_DOUBLE_EQ(processor.ComputeSpectrumOverall(amplitude.data(), amplitude.size(), 0.75), 0.75);
    processor.SetOverallKind(1);
    EXPECT_DOUBLE_EQ(processor.ComputeSpectrumOverall(amplitude.data(), amplitude.size(), 0.75), amplitude[100]);
}

TEST_F(DataProcessorSpecTest, PreTriggerSamplesLeadTheBlock)
{
    GetInstrument().GetModule(0)->channels.trigger.pretrig = 10;
    GetInstrument().GetModule(0)->channels.trigger.trig = 1;
    Start(false);
    GetInstrument().GetModule(0)->channels.trigger.trig = 0;
    EXPECT_EQ(processor.GetHeader().triggerOffset, 102);
    // A ramp with the trigger mark at sample 2000: the block starts 102 samples before it.
    std::vector<double> x(4096);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<double>(i);
    }
    std::vector<std::uint8_t> marks(x.size(), 0);
    marks[2000] = 1;
    EXPECT_EQ(Feed(x, &marks), 1);
    auto& arrays = dynamic_cast<k6120::DataBufferSpec&>(*buffer).Arrays();
    EXPECT_DOUBLE_EQ(arrays.extra[0], 2000.0 - 102.0);
    EXPECT_DOUBLE_EQ(arrays.extra[102], 2000.0);
    EXPECT_DOUBLE_EQ(arrays.extra[N - 1], 2000.0 - 102.0 + N - 1);
    GetInstrument().GetModule(0)->channels.trigger.pretrig = 0;
}

TEST_F(DataProcessorSpecTest, DumpWritesOneFixedWidthLinePerValue)
{
    Start();
    Feed(Sine(N, 2.0, 250.0));
    km7test::TempDir dir;
    ASSERT_TRUE(processor.OpenDumpFile(dir.Path().string()));
    ASSERT_TRUE(processor.IsDumpOpen());
    const auto amplitude = Amplitudes();
    processor.DumpValues(amplitude.data(), amplitude.size());
    processor.DumpValues(amplitude.data(), amplitude.size());  // rewound, not appended
    std::ifstream in(dir.Path() / "00009.txt");
    std::string line;
    std::size_t count = 0;
    while (std::getline(in, line)) {
        EXPECT_EQ(line.size(), 32u);
        ++count;
    }
    EXPECT_EQ(count, LINES);

    // A shorter result replaces the whole file: no lines of the longer one stay behind it.
    processor.DumpValues(amplitude.data(), 3);
    in.close();
    in.open(dir.Path() / "00009.txt");
    count = 0;
    while (std::getline(in, line))
        ++count;
    EXPECT_EQ(count, 3u);
}

namespace {

class FixedSpeed : public ProcessorSpeedSource {
public:
    explicit FixedSpeed(double hz) : m_hz(hz) {}
    double GetSpeed(std::uint32_t) const override { return m_hz; }

private:
    double m_hz;
};

}  // namespace

// The plain band set: value 0 is the spectrum's RMS corrected by the window, stored with the
// spectrum and reported as its overall value.
TEST_F(DataProcessorSpecTest, PlainBandValueIsTheRmsOfTheSpectrum)
{
    Start();
    processor.EnableBandValues();
    auto x = Sine(N, 2.0, 250.0);
    const auto second = Sine(N, 1.0, 500.0, 0.3);
    for (std::size_t i = 0; i < N; ++i) {
        x[i] += second[i];
    }
    EXPECT_EQ(Feed(x), 1);
    const double rms = std::sqrt(2.0 + 0.5);
    EXPECT_NEAR(processor.GetBandValues()[0], rms, rms * SPEC_WINDOW_CORRECTION);
    auto& arrays = dynamic_cast<k6120::DataBufferSpec&>(*buffer).Arrays();
    EXPECT_DOUBLE_EQ(arrays.state[0], processor.GetBandValues()[0]);
    EXPECT_DOUBLE_EQ(processor.GetBandValues()[1], 0.0);
    EXPECT_NEAR(processor.GetBandEnergy().Rms(), processor.GetBandValues()[0], 1e-12);
}

// Speed bands at 25 Hz: the first three harmonics in values 1 to 3; with the limit flag a
// spectrum whose higher harmonics stay below the limit keeps only the running speed.
TEST_F(DataProcessorSpecTest, SpeedBandsSplitTheRunningSpeedHarmonics)
{
    struct Case {
        bool limit;
        double limitValue;
    };
    for (const Case c : {Case{false, 0.0}, Case{true, 10.0}}) {
        GetInstrument().GetModule(0)->runBlock.speedFlag = 1;
        DataProcessorSpec local;
        auto owned = DataBuffer::CreateByType(4, 1, settings);
        owned->GetLiveSettings() = settings;
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        ASSERT_TRUE(local.Bind(*owned, nullptr, status, errors, warnings, nullptr));
        GetInstrument().GetModule(0)->runBlock.speedFlag = 0;
        ChannelRouter localRouter;
        localRouter.Setup(SPEC_FS, true);
        ASSERT_TRUE(local.VisitInputs(&timing, localRouter));
        local.SetSpeedSource(std::make_shared<FixedSpeed>(25.0));
        local.EnableSpeedBands(c.limit);
        DataProcessor::SetSpeedBandParameters(10, c.limitValue);
        std::vector<double> x(N, 0.0);
        for (int h = 1; h <= 3; ++h) {
            const auto part = Sine(N, 1.0 / h, 25.0 * h, 0.1 * h);
            for (std::size_t i = 0; i < N; ++i) {
                x[i] += part[i];
            }
        }
        std::array<const double*, ChannelRouter::CHANNELS> channels{x.data(), nullptr, nullptr, nullptr};
        localRouter.StartBlock(channels, nullptr, static_cast<std::int32_t>(N), 25.0);
        local.BeginReading(&timing);
        do {
            local.ProcessSample();
        } while (localRouter.Step());
        local.AfterBlock();
        const auto& v = local.GetBandValues();
        const double first = 1.0 / std::sqrt(2.0);
        EXPECT_NEAR(v[1], first, first * SPEC_WINDOW_CORRECTION) << c.limit;
        if (!c.limit) {
            EXPECT_NEAR(v[2], first / 2.0, first * SPEC_WINDOW_CORRECTION);
            EXPECT_NEAR(v[3], first / 3.0, first * SPEC_WINDOW_CORRECTION);
            EXPECT_NEAR(v[0], first * std::sqrt(1.0 + 0.25 + 1.0 / 9.0), first * SPEC_WINDOW_CORRECTION);
        } else {
            EXPECT_DOUBLE_EQ(v[2], 0.0);
            EXPECT_DOUBLE_EQ(v[3], 0.0);
            EXPECT_DOUBLE_EQ(v[5], 0.0);
            EXPECT_DOUBLE_EQ(v[4], v[1]);
        }
    }
    DataProcessor::SetSpeedBandParameters(10, 0.0);
}

TEST_F(DataProcessorSpecTest, BandEnergyOfAKindWithoutSpectrumIsAnError)
{
    DataProcessorTime time;
    EXPECT_THROW(time.GetBandEnergy(), std::runtime_error);
}

// Trigger kind 3 with a background: the spectrum of the N samples before the first usable event
// is taken off every spectrum, never below 0. An event before the history is full only restarts
// it and opens nothing.
TEST_F(DataProcessorSpecTest, BackgroundSpectrumIsTakenOffTheTriggeredSpectrum)
{
    struct Case {
        std::vector<std::size_t> marks;
        std::size_t opening;
    };
    const Case cases[] = {{{1500}, 1500}, {{500, 1200, 2600}, 2600}};
    for (const Case& c : cases) {
        auto& trigger = GetInstrument().GetModule(0)->channels.trigger;
        trigger.trig = 3;
        trigger.pretrig = 0;
        DataProcessorSpec local;
        local.EnableBackground(0);
        auto owned = DataBuffer::CreateByType(4, 1, settings);
        owned->GetLiveSettings() = settings;
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        const bool bound = local.Bind(*owned, nullptr, status, errors, warnings, nullptr);
        ChannelRouter localRouter;
        localRouter.Setup(SPEC_FS, false);
        const bool prepared = bound && local.VisitInputs(&timing, localRouter);
        trigger.trig = 0;
        ASSERT_TRUE(prepared);
        EXPECT_TRUE(local.IsCollectingHistory());

        const std::size_t count = c.opening + N + 256;
        auto x = Sine(count, 1.0, 250.0);
        const auto burst = Sine(count, 2.0, 500.0, 0.4);
        for (std::size_t i = c.opening; i < count; ++i) {
            x[i] += burst[i];
        }
        std::vector<std::uint8_t> marks(count, 0);
        for (std::size_t m : c.marks) {
            marks[m] = 1;
        }
        const std::int32_t before = owned->GetBlockCounter();
        for (std::size_t start = 0; start < count; start += 256) {
            const auto n = static_cast<std::int32_t>(std::min<std::size_t>(256, count - start));
            std::array<const double*, ChannelRouter::CHANNELS> channels{x.data() + start, nullptr, nullptr, nullptr};
            localRouter.StartBlock(channels, marks.data() + start, n, 0.0);
            local.BeginReading(&timing);
            do {
                local.ProcessSample();
            } while (localRouter.Step());
            local.AfterBlock();
            timing.time += 1'000'000;
        }
        EXPECT_EQ(owned->GetBlockCounter() - before, 1) << c.opening;
        EXPECT_FALSE(local.IsCollectingHistory());
        ASSERT_EQ(local.GetBackground().size(), LINES);
        EXPECT_NEAR(local.GetBackground()[100], 1.0 / std::sqrt(2.0), SPEC_WINDOW_CORRECTION);
        const auto& amplitude = dynamic_cast<k6120::DataBufferSpec&>(*owned).Arrays().values;
        EXPECT_LT(amplitude[100], 1e-6) << c.opening;  // the steady sine is background
        EXPECT_NEAR(amplitude[200], 2.0 / std::sqrt(2.0), 2.0 * SPEC_WINDOW_CORRECTION) << c.opening;
        for (std::size_t k = 0; k < LINES; ++k) {
            EXPECT_GE(amplitude[k], 0.0) << k;
        }
    }
}

// The buffer's band table: each band gets the energy of its lines (divided by the window's power
// factor, so a sine of amplitude A gives A²/2); a band outside the spectrum or without edges
// keeps its old value, and every list sums its bands.
TEST_F(DataProcessorSpecTest, BandTableGetsTheEnergyOfEachBand)
{
    Start();
    auto& spec = dynamic_cast<k6120::DataBufferSpec&>(*buffer);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    spec.BandTable()[1].bands = {{240.0, 260.0, 0.0}, {490.0, 510.0, 0.0}, {2000.0, 2100.0, 7.0}, {nan, 300.0, 3.0}};
    spec.BandTable()[5].bands = {{0.0, 1000.0, 0.0}};
    auto x = Sine(N, 2.0, 250.0);
    const auto second = Sine(N, 1.0, 500.0, 0.3);
    for (std::size_t i = 0; i < N; ++i) {
        x[i] += second[i];
    }
    EXPECT_EQ(Feed(x), 1);
    const double gain = std::fabs(processor.GetAcGain(0));
    const double g2 = gain * gain;
    const auto& first = spec.BandTable()[1];
    EXPECT_NEAR(first.bands[0].value, 2.0 * g2, 2.0 * g2 * 2.0 * SPEC_WINDOW_CORRECTION);
    EXPECT_NEAR(first.bands[1].value, 0.5 * g2, 0.5 * g2 * 2.0 * SPEC_WINDOW_CORRECTION);
    EXPECT_DOUBLE_EQ(first.bands[2].value, 7.0);
    EXPECT_DOUBLE_EQ(first.bands[3].value, 3.0);
    const double total = first.bands[0].value + first.bands[1].value + 10.0;
    EXPECT_DOUBLE_EQ(first.totalEnergy, total);
    EXPECT_DOUBLE_EQ(first.totalRms, std::sqrt(total));
    const auto& whole = spec.BandTable()[5];
    EXPECT_NEAR(whole.totalEnergy, 2.5 * g2, 2.5 * g2 * 2.0 * SPEC_WINDOW_CORRECTION);
}

// A registered noise-level procedure runs on every spectrum over the amplitudes just stored: its
// level is the 75 % quantile of the band's lines and its three level lines are in dB of the
// largest line. Cleared, it no longer runs.
TEST_F(DataProcessorSpecTest, NoiseLevelProceduresRunOnEverySpectrum)
{
    Start();
    std::vector<std::pair<double, int>> levels;
    SignalAnalysis::ProcNoiseLevel proc(processor.GetBandEnergy(), &levels, 15.0, 30.0, 100.0, 900.0);
    processor.AddNoiseLevelProc(&proc);
    auto x = LcgNoise(N, 7);
    const auto sine = Sine(N, 5.0, 250.0);
    for (std::size_t i = 0; i < N; ++i) {
        x[i] += sine[i];
    }
    EXPECT_EQ(Feed(x), 1);
    const auto amplitude = Amplitudes();
    std::vector<double> band(amplitude.begin() + 40, amplitude.begin() + 361);  // 100 … 900 Hz
    std::sort(band.begin(), band.end());
    const double noise = band[band.size() * 3 / 4];
    ASSERT_GT(noise, 0.0);
    EXPECT_DOUBLE_EQ(proc.GetNoiseLevel(), noise);
    ASSERT_EQ(levels.size(), 3u);
    const double floor = 20.0 * std::log10(noise / *std::max_element(amplitude.begin(), amplitude.end()));
    EXPECT_NEAR(levels[0].first, floor, 1e-9);
    EXPECT_NEAR(levels[1].first, floor + 15.0, 1e-9);
    EXPECT_NEAR(levels[2].first, floor + 30.0, 1e-9);
    EXPECT_EQ(levels[2].second, 2);

    processor.ClearNoiseLevelProcs();
    levels.clear();
    EXPECT_EQ(Feed(LcgNoise(N, 8)), 1);
    EXPECT_TRUE(levels.empty());
}

// Averaging two triggered spectra: when the router asks for a trigger per block, the second
// block waits for the next mark; otherwise it follows the first at once.
TEST_F(DataProcessorSpecTest, RetriggerAfterBlockMakesEachAverageWaitForAMark)
{
    struct Case {
        bool rearm;
        int stored;       // blocks stored by the end of the signal
        int lastAverages; // averages of the last stored block
    };
    for (const Case c : {Case{false, 3, 1}, Case{true, 2, 2}}) {
        settings.block.spectrum.numAvg = 2;
        GetInstrument().GetModule(0)->channels.trigger.trig = 1;
        Start(false);
        GetInstrument().GetModule(0)->channels.trigger.trig = 0;
        router.SetRetriggerAfterBlock(c.rearm);
        // A ramp with marks at 100 and 3000.
        std::vector<double> x(3000 + N + 256);
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = static_cast<double>(i);
        }
        std::vector<std::uint8_t> marks(x.size(), 0);
        marks[100] = 1;
        marks[3000] = 1;
        EXPECT_EQ(Feed(x, &marks), c.stored) << c.rearm;
        EXPECT_EQ(buffer->GetCurrentHeader().averages, c.lastAverages) << c.rearm;
        const auto& arrays = dynamic_cast<k6120::DataBufferSpec&>(*buffer).Arrays();
        EXPECT_DOUBLE_EQ(arrays.extra[0] / std::fabs(processor.GetAcGain(0)), 3000.0) << c.rearm;
    }
}

// The ring's block is scaled by the gain where it stands and handed to the buffer's time array;
// the samples an overlapping block keeps must stay unscaled. A sensor in g read as m/s² gives
// a gain other than 1: each stored time block must be the block's ramp × gain exactly, whether
// the time array is exchanged (same length) or copied into (a longer one).
TEST_F(DataProcessorSpecTest, OverlappingBlocksStoreTheScaledRampAndKeepRawSamples)
{
    struct Case {
        std::uint8_t overlap;
        std::size_t step;     // new samples per block
        bool longTimeArray;   // the buffer's time array is longer than the block
    };
    ModuleSlot* slot = GetInstrument().GetModule(0);
    const k6120::Unit sensorUnit = slot->channels.acSensors[0].unit;
    slot->channels.acSensors[0].unit = k6120::UNIT_G;
    settings.block.spectrum.unit = k6120::UNIT_M_S2;
    for (const Case c : {Case{50, N / 2, false}, Case{75, N / 4, false}, Case{50, N / 2, true}}) {
        settings.block.spectrum.numAvg = 10;
        settings.block.spectrum.overlap = c.overlap;
        Start();
        const double gain = std::fabs(processor.GetAcGain(0));
        ASSERT_NEAR(gain, 9.80665, 1e-9);
        auto& arrays = dynamic_cast<k6120::DataBufferSpec&>(*buffer).Arrays();
        if (c.longTimeArray) {
            arrays.extra.assign(2 * N, -1.0);
        }
        std::vector<double> x(N + 3 * c.step);
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = 0.5 + static_cast<double>(i);
        }
        for (std::size_t block = 0; block < 4; ++block) {
            const std::size_t from = block == 0 ? 0 : N + (block - 1) * c.step;
            const std::size_t to = N + block * c.step;
            ASSERT_EQ(Feed(std::vector<double>(x.begin() + static_cast<std::ptrdiff_t>(from),
                                               x.begin() + static_cast<std::ptrdiff_t>(to))),
                      1)
                << int(c.overlap) << " " << block;
            ASSERT_EQ(arrays.extra.size(), c.longTimeArray ? 2 * N : N);
            const std::size_t first = block * c.step;
            for (std::size_t i = 0; i < N; ++i) {
                ASSERT_EQ(arrays.extra[i], x[first + i] * gain) << int(c.overlap) << " " << block << " " << i;
            }
        }
    }
    slot->channels.acSensors[0].unit = sensorUnit;
}

// An acceleration sensor measured as velocity (one integration) or displacement (two): every
// phase of the upper half of the span is that of the ideal integral of the signal (cosine phase
// − 90° per integration) as of the block's first sample, within 3°, whether the block starts on a
// trigger mark or where a free run happens to be. A free-running block holds what the filter gave
// from its start on, which lags the signal by the filter's delay; its phases are taken back to
// the block's start. Sines on lines, so the window adds no phase.
TEST_F(DataProcessorSpecTest, IntegratedPhasesFollowTheIdealIntegralTriggeredOrFree)
{
    struct Case {
        const char* name;
        k6120::Unit unit;
        int integrations;
        bool freeRun;
    };
    const Case cases[] = {
        {"velocity, free run", k6120::UNIT_MM_S, 1, true},
        {"velocity, triggered", k6120::UNIT_MM_S, 1, false},
        {"displacement, free run", k6120::UNIT_UM, 2, true},
        {"displacement, triggered", k6120::UNIT_UM, 2, false},
    };
    struct Line {
        std::size_t k;
        double phase;  // degrees of the acceleration's cosine at sample 0
    };
    // 550, 750, 875 and 950 Hz of the 1000 Hz span.
    const Line lines[] = {{220, 20.0}, {300, -75.0}, {350, 140.0}, {380, -160.0}};
    auto& channels = GetInstrument().GetModule(0)->channels;
    const auto saved = channels;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        channels.acSensors[0].unit = k6120::UNIT_G;
        channels.trigger.trig = c.freeRun ? 0 : 1;
        channels.trigger.pretrig = 0;
        settings.block.spectrum.unit = c.unit;
        settings.block.spectrum.highpass = 10.0f;
        DataProcessorSpec spec;
        buffer = DataBuffer::CreateByType(4, 1, settings);
        buffer->GetLiveSettings() = settings;
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        ASSERT_TRUE(spec.Bind(*buffer, nullptr, status, errors, warnings, nullptr));
        ChannelRouter r;
        r.Setup(SPEC_FS, c.freeRun);
        ASSERT_TRUE(spec.VisitInputs(&timing, r));
        ASSERT_EQ(spec.GetBlockLength(), N);

        // The filters settle over whole blocks of 256 that no reading sees; the block starts at
        // the first sample after them (free run) or at a mark 77 samples later.
        const std::size_t block = 256;
        const auto settle = static_cast<std::size_t>(std::ceil(r.GetFilterSettlingSeconds() * SPEC_FS / block)) * block;
        const std::size_t start = c.freeRun ? settle : settle + 77;
        std::vector<double> x(settle + 3 * N, 0.0);
        for (const Line& l : lines) {
            const double f = static_cast<double>(l.k) * SPEC_FS / N;
            for (std::size_t i = 0; i < x.size(); ++i) {
                x[i] += std::cos(2.0 * std::numbers::pi * f * static_cast<double>(i) / SPEC_FS + l.phase * std::numbers::pi / 180.0);
            }
        }
        std::vector<std::uint8_t> marks(x.size(), 0);
        marks[start] = 1;
        int stored = 0;
        for (std::size_t from = 0; from < x.size() && stored == 0; from += block) {
            std::array<const double*, ChannelRouter::CHANNELS> in{x.data() + from, nullptr, nullptr, nullptr};
            r.StartBlock(in, marks.data() + from, static_cast<std::int32_t>(block), 0.0);
            if (from < settle) {
                r.SkipBlock();
                continue;
            }
            const std::int32_t before = buffer->GetBlockCounter();
            spec.BeginReading(&timing);
            do {
                spec.ProcessSample();
            } while (r.Step());
            spec.AfterBlock();
            timing.time += 1'000'000;
            stored = buffer->GetBlockCounter() - before;
        }
        ASSERT_EQ(stored, 1);
        const auto& arrays = dynamic_cast<k6120::DataBufferSpec&>(*buffer).Arrays();
        for (const Line& l : lines) {
            SCOPED_TRACE(l.k);
            const double f = static_cast<double>(l.k) * SPEC_FS / N;
            const double ideal = l.phase - 90.0 * c.integrations + 360.0 * f * static_cast<double>(start) / SPEC_FS;
            const double want = SignalAnalysis::ConjugatesSpectra() ? -ideal : ideal;
            double error = std::fmod(arrays.second[l.k] - want, 360.0);
            error = error > 180.0 ? error - 360.0 : error < -180.0 ? error + 360.0 : error;
            EXPECT_LT(std::fabs(error), 3.0) << "phase " << arrays.second[l.k];
        }
    }
    channels = saved;
}
