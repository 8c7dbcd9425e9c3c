#include "FakeTiming.hpp"
#include "processors/DataProcessorOctave.hpp"

#include "analysis/ChannelRouter.hpp"
#include "analysis/FftComplex.hpp"
#include "analysis/OctaveFilterBank.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using k6120::DataBuffer;
using k6120::DataCellTypeParam;

namespace {

constexpr double OCTAVE_FS = 65536.0;
// 4 s at 65536/s: the period of the synthetic pink noise, 32 outputs of the bank.
constexpr std::size_t PERIOD = 1u << 18;

using OctaveFakeTiming = proctest::FakeTiming;

DataCellTypeParam OctaveSettings(std::int32_t resolution, std::int32_t weighting, std::uint32_t averages,
                                 std::int32_t averaging = 0)
{
    DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(19);
    s.LoadKindDefaults();
    s.block.octaveSpectrum.octRange = 0;  // 65536/s, 11 octaves
    s.block.octaveSpectrum.octResolution = resolution;
    s.block.octaveSpectrum.octWeighting = weighting;
    s.block.octaveSpectrum.specAvg = averaging;
    s.block.octaveSpectrum.numAvg = averages;
    return s;
}

// Periodic pink noise of one PERIOD: every line k of the period's spectrum has the amplitude
// 1/sqrt(k) at a random phase, so the power of a band from f1 to f2 is 2 ln(f2 / f1), the same
// for every band of a given relative width.
std::vector<double> PinkNoise()
{
    std::vector<double> re(PERIOD, 0.0);
    std::vector<double> im(PERIOD, 0.0);
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    for (std::size_t k = 1; k < PERIOD / 2; ++k) {
        const double a = 1.0 / std::sqrt(static_cast<double>(k));
        const double p = phase(gen);
        re[k] = a * std::cos(p);
        im[k] = a * std::sin(p);
        re[PERIOD - k] = re[k];
        im[PERIOD - k] = -im[k];
    }
    SignalAnalysis::FftComplex fft;
    EXPECT_TRUE(fft.SetSize(static_cast<int>(PERIOD)));
    EXPECT_TRUE(fft.Inverse(re.data(), im.data(), static_cast<int>(PERIOD)));
    return re;
}

std::vector<double> OctaveSine(std::size_t count, double a, double f)
{
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = a * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / OCTAVE_FS + 0.2);
    }
    return x;
}

double Db(double ratio) { return 20.0 * std::log10(ratio); }

class DataProcessorOctaveTest : public ::testing::Test {
protected:
    void SetUp() override { GetInstrument().InitCnt(1, 1); }

    void Start(const DataCellTypeParam& settings)
    {
        buffer = DataBuffer::CreateByType(19, 1, settings);
        ASSERT_NE(buffer, nullptr);
        buffer->GetLiveSettings() = settings;
        processor = CreateDataProcessor(*buffer, false);
        octave = dynamic_cast<DataProcessorOctave*>(processor.get());
        ASSERT_NE(octave, nullptr);
        // The octave kind measures in a sound unit: a sensor in that unit binds it.
        auto& sensor = GetInstrument().GetModule(0)->channels.acSensors[0];
        const k6120::Unit unit = sensor.unit;
        sensor.unit = *settings.GetUnitConst();
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        const bool bound = processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr);
        sensor.unit = unit;
        ASSERT_TRUE(bound);
        router.Setup(OCTAVE_FS, true);
        ASSERT_TRUE(processor->VisitInputs(&timing, router));
    }
    // Feeds blocks of 4096 samples; the stored blocks counted.
    int Feed(const std::vector<double>& x)
    {
        const std::int32_t before = buffer->GetBlockCounter();
        for (std::size_t start = 0; start < x.size(); start += 4096) {
            const auto count = static_cast<std::int32_t>(std::min<std::size_t>(4096, x.size() - start));
            router.StartBlock({x.data() + start, nullptr, nullptr, nullptr}, nullptr, count, 0.0);
            processor->BeginReading(&timing);
            do {
                processor->ProcessSample();
            } while (router.Step());
            processor->AfterBlock();
            timing.time += 625'000;
        }
        return buffer->GetBlockCounter() - before;
    }
    k6120::OctaveStore& Store() { return dynamic_cast<k6120::DataBufferOctave&>(*buffer).Arrays(); }
    std::vector<double> Bands()
    {
        const double* b = Store().Bands();
        return {b, b + octave->GetBandCount()};
    }
    std::vector<double> Centres()
    {
        std::vector<double> f(octave->GetBandCount());
        SignalAnalysis::OctaveBandFrequencies(OCTAVE_FS, octave->GetLayout().bank.bandsPerOctave, f.data(),
                                              static_cast<int>(f.size()));
        return f;
    }

    std::unique_ptr<DataBuffer> buffer;
    std::unique_ptr<DataProcessor> processor;
    DataProcessorOctave* octave = nullptr;
    ChannelRouter router;
    OctaveFakeTiming timing;
};

TEST(OctaveLayoutTest, ResolutionAndRangeGiveBandsAndRate)
{
    struct Case {
        std::int32_t resolution;
        std::int32_t range;
        int bandsPerOctave;
        int octaves;
        int rate;
        std::uint32_t block;
    };
    const Case cases[] = {
        {0, 0, 1, 10, 65536, 8192}, {1, 0, 3, 10, 65536, 8192}, {2, 0, 12, 10, 65536, 8192},
        {3, 8, 24, 6, 256, 512},    {7, 5, 1, 9, 2048, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution * 100 + c.range);
        DataCellTypeParam s = OctaveSettings(c.resolution, 0, 1);
        s.block.octaveSpectrum.octRange = c.range;
        const OctaveBandLayout layout = OctaveLayoutOf(s);
        EXPECT_EQ(layout.bank.bandsPerOctave, c.bandsPerOctave);
        EXPECT_EQ(layout.bank.octaveCount, c.octaves);
        EXPECT_EQ(layout.bank.inputRate, c.rate);
        EXPECT_EQ(layout.blockLength, c.block);
        // The bank's bands are the measurement's points.
        EXPECT_EQ(c.bandsPerOctave * (c.octaves + 1), s.GetPointCount());
    }
}

// Pink noise has the same power in every band of a given relative width: 2 ln(2) / 3 for
// third-octave bands of the synthetic noise. Measured over the second period, once the band
// filters have settled, every band is within 0.2 dB of it.
TEST_F(DataProcessorOctaveTest, PinkNoiseBandsAreFlatAtTheKnownLevel)
{
    Start(OctaveSettings(1, 0, 32));
    ASSERT_EQ(octave->GetBandCount(), 33u);
    EXPECT_EQ(octave->GetTimeConstantCount(), 1u);
    const std::vector<double> period = PinkNoise();
    std::vector<double> x(period);
    x.insert(x.end(), period.begin(), period.end());
    EXPECT_EQ(Feed(x), 64);
    EXPECT_EQ(buffer->GetCurrentHeader().averages, 32);
    const double expected = std::sqrt(2.0 * std::numbers::ln2 / 3.0);
    const std::vector<double> bands = Bands();
    const std::vector<double> centres = Centres();
    double power = 0.0;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        power += bands[i] * bands[i];
        EXPECT_NEAR(Db(bands[i] / expected), 0.0, 0.2) << centres[i] << " Hz";
    }
    EXPECT_NEAR(Store().block[0], std::sqrt(power), 1e-9);
    EXPECT_EQ(Store().block[1], 0.0);
    EXPECT_EQ(Store().block[2], Store().block[0]);
}

// A sine of amplitude A lies in the band of its frequency at A / sqrt(2); the band two steps away
// takes almost nothing. With the A weighting the 100 Hz band and the weighted total lie 19.1 dB
// lower, the plain total stays.
TEST_F(DataProcessorOctaveTest, SineLiesInItsBandAndWeightingScalesIt)
{
    struct Case {
        double f;
        std::int32_t weighting;
        double weightDb;
    };
    const Case cases[] = {{1000.0, 0, 0.0}, {100.0, SignalAnalysis::OCT_WEIGHTING_A, -19.1},
                          {1000.0, SignalAnalysis::OCT_WEIGHTING_C, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        Start(OctaveSettings(1, c.weighting, 8));
        EXPECT_EQ(octave->HasWeighting(), c.weighting != 0);
        // One second to settle, one second measured.
        Feed(OctaveSine(2 * 65536, 2.0, c.f));
        const std::vector<double> bands = Bands();
        const std::vector<double> centres = Centres();
        const auto band = static_cast<std::size_t>(
            std::min_element(centres.begin(), centres.end(),
                             [&](double a, double b) { return std::fabs(a - c.f) < std::fabs(b - c.f); }) -
            centres.begin());
        EXPECT_NEAR(Db(bands[band] / std::sqrt(2.0)), c.weightDb, 0.2);
        EXPECT_LT(bands[band - 2], 0.01 * bands[band]);
        EXPECT_LT(bands[band + 2], 0.01 * bands[band]);
        EXPECT_NEAR(Db(Store().block[0] / std::sqrt(2.0)), 0.0, 0.2);
        if (c.weighting != 0) {
            EXPECT_NEAR(Db(Store().block[1] / std::sqrt(2.0)), c.weightDb, 0.2);
            EXPECT_EQ(Store().block[2], std::max(Store().block[0], Store().block[1]));
        }
    }
}

// The stored weights are the weighting at the band centres, lowest band first.
TEST_F(DataProcessorOctaveTest, WeightsFollowTheBandCentres)
{
    Start(OctaveSettings(1, SignalAnalysis::OCT_WEIGHTING_A, 1));
    const std::vector<double> centres = Centres();
    const std::vector<double>& weights = octave->GetWeights();
    ASSERT_EQ(weights.size(), centres.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        EXPECT_DOUBLE_EQ(weights[i], SignalAnalysis::OctaveWeightingGainAt(SignalAnalysis::OCT_WEIGHTING_A, centres[i]));
    }
    // An unknown weighting gives none.
    Start(OctaveSettings(1, 5, 1));
    EXPECT_FALSE(octave->HasWeighting());
}

// Resolution 2 asks for twelve bands per octave.
TEST_F(DataProcessorOctaveTest, TwelfthOctavesGiveTwelveBandsPerOctave)
{
    Start(OctaveSettings(2, 0, 1));
    EXPECT_EQ(octave->GetLayout().bank.bandsPerOctave, 12);
    EXPECT_EQ(octave->GetBandCount(), 132u);
    EXPECT_EQ(Feed(OctaveSine(8192, 1.0, 1000.0)), 1);
    EXPECT_EQ(buffer->GetCurrentHeader().lineCount, 132);
}

// The continuous averaging never completes a reading, yet every time constant stores a result.
TEST_F(DataProcessorOctaveTest, ContinuousAveragingStoresEveryTimeConstant)
{
    Start(OctaveSettings(1, 0, 4, 2));
    EXPECT_EQ(Feed(OctaveSine(10 * 8192, 1.0, 1000.0)), 10);
    EXPECT_EQ(processor->GetReadingsDone(), 0u);
    EXPECT_FALSE(processor->IsComplete());
    EXPECT_EQ(buffer->GetCurrentHeader().averages, 4);
}

}  // namespace
