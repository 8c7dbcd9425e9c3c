/*
 * Checks the zoom and two-sided spectrum processors end to end, from settings through to the
 * amplitudes stored in the buffer. A test fills in settings, a bench binds the processor to a
 * buffer of its own and connects it to a channel router, and synthetic signals then run through
 * sample by sample. Start must succeed before Feed, and the amplitudes are read after that. The
 * tests also share module 0 of the global instrument, whose sensors and trigger some of them
 * change around a start and then put back. Expected values come from scipy tables or from the
 * closed form of the signal.
 */
#include "FakeTiming.hpp"
#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "processors/DataProcessorSpecComplex.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>
#include "TestPaths.hpp"

using k6120::DataBuffer;

namespace {

using FakeTiming = proctest::FakeTiming;

// Reads numbers up to the end of the file or the first token that isn't one. A file that can't be
// opened gives an empty vector, so callers check the size before they index it.
std::vector<double> ReadTable(const char* name)
{
    std::ifstream in(std::string(KM7_TEST_DATA_DIR) + "/" + name);
    std::vector<double> values;
    double v = 0.0;
    while (in >> v) {
        values.push_back(v);
    }
    return values;
}

// Binds a spectrum processor and feeds it blocks of 256 samples per channel.
struct SpecComplexBench {
    // Returns false if either the binding or the visit of the inputs fails. The router gets its
    // rate between the two, because VisitInputs is handed the router and needs it set up. The
    // bench keeps only a pointer to the processor, so the caller must keep it alive while feeding.
    bool Start(DataProcessor& p, const k6120::DataCellTypeParam& s, double rate, bool freeRun = true)
    {
        processor = &p;
        buffer = DataBuffer::CreateByType(4, 1, s);
        buffer->GetLiveSettings() = s;
        buffer->GetDefinition().id = 9;
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        if (!p.Bind(*buffer, nullptr, status, errors, warnings, nullptr)) {
            return false;
        }
        router.Setup(rate, freeRun);
        return p.VisitInputs(&timing, router);
    }

    // Returns how many blocks the buffer's counter gained during this call, not the total. y and
    // marks are cut at the same offsets as x, so each must be at least as long as x.
    int Feed(const std::vector<double>& x, const std::vector<double>* y = nullptr,
             const std::vector<std::uint8_t>* marks = nullptr)
    {
        const std::int32_t before = buffer->GetBlockCounter();
        const std::size_t block = 256;
        for (std::size_t start = 0; start < x.size(); start += block) {
            // The last slice may be shorter: 1,300 samples go in as five slices of 256 and one of
            // 20.
            const auto count = static_cast<std::int32_t>(std::min(block, x.size() - start));
            std::array<const double*, ChannelRouter::CHANNELS> channels{
                x.data() + start, y != nullptr ? y->data() + start : nullptr, nullptr, nullptr};
            router.StartBlock(channels, marks != nullptr ? marks->data() + start : nullptr, count, 0.0);
            processor->BeginReading(&timing);
            // The router already stands on the first sample after StartBlock, so a sample is
            // processed before each step. The loop above never starts an empty slice, so there is
            // always a first one.
            do {
                processor->ProcessSample();
            } while (router.Step());
            processor->AfterBlock();
            timing.time += 1'000'000;
        }
        return buffer->GetBlockCounter() - before;
    }

    // Gives the buffer's own array, not a copy, so the reference is good only as long as the
    // bench's buffer. The cast throws std::bad_cast if the buffer is of another kind.
    const std::vector<double>& Amplitudes() const
    {
        return dynamic_cast<k6120::DataBufferSpec&>(*buffer).Arrays().values;
    }

    DataProcessor* processor = nullptr;
    std::unique_ptr<DataBuffer> buffer;
    FakeTiming timing;
    ChannelRouter router;
};

// Base settings for 400 lines with one average and no overlap, so that a stored spectrum comes
// from a single block. The unit is read from sensor 0, so the instrument must be initialised
// first.
k6120::DataCellTypeParam SpectrumSettings()
{
    k6120::DataCellTypeParam s;
    s.dataType = k6120::DATA_TYPE_SPEC;
    s.LoadKindDefaults();
    s.block.spectrum.lines = 400;
    s.block.spectrum.unit = GetInstrument().GetModule(0)->channels.acSensors[0].unit;
    s.block.spectrum.numAvg = 1;
    s.block.spectrum.overlap = 0;
    s.block.spectrum.window.SetType(0);
    s.block.spectrum.window2.SetType(0);
    s.block.spectrum.specAvgEx = 0;
    return s;
}

// The reference divides by the window's sum over the full-rate block, the processor by the
// block length of the zoom band: they agree within that correction.
constexpr double WINDOW_CORRECTION = 2.5e-3;

class DataProcessorSpecComplexTest : public ::testing::Test {
protected:
    // Runs before each test, since SpectrumSettings and the tests go straight to module 0 and its
    // sensors.
    void SetUp() override { GetInstrument().InitCnt(1, 1); }
};

}  // namespace

TEST_F(DataProcessorSpecComplexTest, FactoryBuildsZoomAndFullSpectra)
{
    k6120::DataCellTypeParam zoom = SpectrumSettings();
    zoom.block.spectrum.zoomSpectrum = true;
    k6120::DataCellTypeParam full = SpectrumSettings();
    full.block.spectrum.fullSpectrum = true;
    for (const auto* s : {&zoom, &full}) {
        auto buffer = DataBuffer::CreateByType(4, 1, *s);
        ASSERT_NE(buffer, nullptr);
        buffer->GetLiveSettings() = *s;
        auto processor = CreateDataProcessor(*buffer, false);
        // The address tells which of the two settings this pass is for, and so which processor
        // type the factory owes.
        if (s == &zoom) {
            EXPECT_NE(dynamic_cast<DataProcessorSpecZoom*>(processor.get()), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<DataProcessorFullSpec*>(processor.get()), nullptr);
        }
    }
}

// A sine inside the zoom band: the line, its amplitude and the window's neighbours as scipy's
// zoomed DFT of the full-rate block gives them; the DC part outside the band is gone.
TEST_F(DataProcessorSpecComplexTest, ZoomSpectrumOfASineMatchesTheScipyReference)
{
    constexpr double FS = 8192.0;
    const auto reference = ReadTable("zoom_sine_ref.txt");
    ASSERT_EQ(reference.size(), 401u);
    k6120::DataCellTypeParam s = SpectrumSettings();
    s.block.spectrum.zoomSpectrum = true;
    s.block.spectrum.range = 100.0f;
    s.block.spectrum.centerFreq = 1000.0f;
    DataProcessorSpecZoom processor;
    SpecComplexBench bench;
    ASSERT_TRUE(bench.Start(processor, s, FS));
    // The numbers follow from each other: 100 Hz over 400 lines is 0.25 Hz per line, 512 points at
    // that spacing need a band rate of 128 Hz, and 8192 / 128 gives the decimation of 64. The band
    // starts half its range below the centre, at 1000 - 50 = 950 Hz, and 400 steps have 401 lines.
    ASSERT_EQ(processor.GetBlockLength(), 512u);
    EXPECT_EQ(processor.GetMixer().GetDecimation(), 64u);
    EXPECT_DOUBLE_EQ(processor.GetLineSpacing(), 0.25);
    EXPECT_DOUBLE_EQ(processor.GetFirstFrequency(), 950.0);
    ASSERT_EQ(processor.GetLineCount(), 401u);

    // Room for the filter to fill, then 512 decimated pairs of 64 samples (32,768), plus one slice
    // to spare. The rest is far too short for a second block, so exactly one is stored.
    const std::size_t count = processor.GetMixer().GetTapCount() + 512 * 64 + 256;
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / FS;
        x[i] = 1.5 + 2.0 * std::sin(2.0 * std::numbers::pi * 1010.25 * t + 0.3);
    }
    EXPECT_EQ(bench.Feed(x), 1);
    const double gain = std::fabs(processor.GetAcGain(0));
    const auto& amplitude = bench.Amplitudes();
    ASSERT_GE(amplitude.size(), 401u);
    const auto peak = static_cast<std::size_t>(std::max_element(amplitude.begin(), amplitude.begin() + 401) - amplitude.begin());
    EXPECT_EQ(peak, 241u);  // 950 Hz + 241 × 0.25 Hz = 1010.25 Hz
    // For 512 points the correction is about 1/512 = 0.00195, which the tolerance of 0.0025
    // covers.
    EXPECT_NEAR(amplitude[peak] / gain, reference[peak], WINDOW_CORRECTION * reference[peak]);
    for (std::size_t k = 0; k < 401; ++k) {
        // The tolerance is taken from the peak line, as a share of the line's own value would be
        // almost nothing for lines close to zero.
        EXPECT_NEAR(amplitude[k] / gain, reference[k], WINDOW_CORRECTION * reference[241]) << k;
    }
}

TEST_F(DataProcessorSpecComplexTest, ZoomBandRateMustDivideTheModuleRate)
{
    k6120::DataCellTypeParam s = SpectrumSettings();
    s.block.spectrum.zoomSpectrum = true;
    s.block.spectrum.range = 100.0f;
    s.block.spectrum.centerFreq = 1000.0f;
    DataProcessorSpecZoom processor;
    SpecComplexBench bench;
    // The band needs 128 Hz, and 8000 / 128 = 62.5 is no whole decimation. Bind is not told the
    // rate, so it is the visit of the inputs that has to refuse.
    EXPECT_FALSE(bench.Start(processor, s, 8000.0));
}

// A circular orbit seen by two probes at 0° and 90°: all of it in one line of the two-sided
// spectrum, RMS = radius / √2, the mirrored line empty; turning the other way mirrors it.
TEST_F(DataProcessorSpecComplexTest, FullSpectrumSeparatesForwardAndBackwardOrbits)
{
    constexpr double FS = 2560.0;
    constexpr double F = 100.0;  // line 40 from the centre at 2.5 Hz
    auto& sensors = GetInstrument().GetModule(0)->channels.acSensors;
    // The sensors belong to the shared instrument, so their angles are kept here and put back
    // after the loop.
    const float keepA = sensors[0].angle;
    const float keepB = sensors[1].angle;
    sensors[0].angle = 0.0f;
    sensors[1].angle = 90.0f;
    sensors[1].unit = sensors[0].unit;
    k6120::DataCellTypeParam s = SpectrumSettings();
    s.block.spectrum.fullSpectrum = true;
    s.block.spectrum.channel2 = 1;
    struct Case {
        double turn;  // +1: from probe A towards probe B
        int line;     // offset from the centre line
    };
    for (const Case c : {Case{1.0, 40}, Case{-1.0, -40}}) {
        DataProcessorFullSpec processor;
        SpecComplexBench bench;
        ASSERT_TRUE(bench.Start(processor, s, FS));
        // 1024 points at 2560 Hz are 2.5 Hz apart. The 400 lines on each side and the centre line
        // make 801, with the centre at index 400.
        ASSERT_EQ(processor.GetBlockLength(), 1024u);
        const std::uint32_t lines = processor.GetLineCount();
        ASSERT_EQ(lines, 801u);
        const std::size_t count = 1024 + 256;
        std::vector<double> x(count);
        std::vector<double> y(count);
        const double r = 3.0;
        for (std::size_t i = 0; i < count; ++i) {
            const double w = 2.0 * std::numbers::pi * F * static_cast<double>(i) / FS;
            // Taken as x + iy the pair is r·e^(iw), or r·e^(-iw) when turn is -1, so its whole
            // energy lies on one side of zero. 1024 samples hold exactly 40 turns, which puts it
            // on index 440 or 360.
            x[i] = r * std::cos(w);
            y[i] = c.turn * r * std::sin(w);
        }
        EXPECT_EQ(bench.Feed(x, &y), 1);
        const auto& amplitude = bench.Amplitudes();
        const double gain = std::fabs(processor.GetAcGain(0));
        const auto centre = static_cast<int>(lines / 2);
        // The Hanning window of N - 1 in its cosine weighs a line centre by 1 - 1/N.
        EXPECT_NEAR(amplitude[centre + c.line], r * gain / std::sqrt(2.0), WINDOW_CORRECTION * r * gain) << c.turn;
        EXPECT_LT(amplitude[centre - c.line], 1e-5 * r * gain) << c.turn;
    }
    sensors[0].angle = keepA;
    sensors[1].angle = keepB;
}

// Trigger kind 3 with a background on a zoom band: the spectrum of the N pairs before the first
// usable event is taken off every spectrum (never below 0); an event before the history is full
// only restarts it. The band table sees the corrected amplitudes.
TEST_F(DataProcessorSpecComplexTest, ZoomBackgroundIsTakenOffTheTriggeredSpectrum)
{
    constexpr double FS = 8192.0;
    k6120::DataCellTypeParam s = SpectrumSettings();
    s.block.spectrum.zoomSpectrum = true;
    s.block.spectrum.range = 100.0f;
    s.block.spectrum.centerFreq = 1000.0f;
    struct Case {
        std::vector<std::size_t> marks;
        std::size_t opening;
    };
    // The history needs the filter's start and 512 pairs of 64 samples (about 36,000 samples).
    const Case cases[] = {{{40000}, 40000}, {{10000, 50000}, 50000}};
    for (const Case& c : cases) {
        auto& trigger = GetInstrument().GetModule(0)->channels.trigger;
        // The trigger kind must be set before Start and is cleared straight after it, ahead of the
        // assertion, so that a failed start can't leave it set for later tests.
        trigger.trig = 3;
        trigger.pretrig = 0;
        DataProcessorSpecZoom processor;
        processor.EnableBackground(0);
        SpecComplexBench bench;
        const bool started = bench.Start(processor, s, FS, false);
        trigger.trig = 0;
        ASSERT_TRUE(started);
        EXPECT_TRUE(processor.IsCollectingHistory());
        auto& spec = dynamic_cast<k6120::DataBufferSpec&>(*bench.buffer);
        spec.BandTable()[0].bands = {{1005.0, 1015.0, 0.0}, {1025.0, 1035.0, 0.0}};

        const std::size_t count = c.opening + 512 * 64 + 512;
        std::vector<double> x(count);
        for (std::size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / FS;
            x[i] = 2.0 * std::sin(2.0 * std::numbers::pi * 1010.25 * t + 0.3);
            // The second sine begins at the opening event, so the history holds only the steady
            // one and the background can't contain 1030 Hz.
            if (i >= c.opening) {
                x[i] += 1.0 * std::sin(2.0 * std::numbers::pi * 1030.0 * t);
            }
        }
        std::vector<std::uint8_t> marks(count, 0);
        for (std::size_t m : c.marks) {
            // In the second case the mark at 10,000 comes too early and restarts the history. Even
            // if that took the full 36,000 samples again it would be complete by 46,000, before
            // the mark at 50,000.
            marks[m] = 1;
        }
        EXPECT_EQ(bench.Feed(x, nullptr, &marks), 1) << c.opening;
        EXPECT_FALSE(processor.IsCollectingHistory());
        const double gain = std::fabs(processor.GetAcGain(0));
        ASSERT_EQ(processor.GetBackground().size(), 401u);
        EXPECT_NEAR(processor.GetBackground()[241] / gain, 2.0 / std::sqrt(2.0), 2.0 * WINDOW_CORRECTION);
        const auto& amplitude = bench.Amplitudes();
        EXPECT_LT(amplitude[241] / gain, 1e-3) << c.opening;  // the steady sine is background
        EXPECT_NEAR(amplitude[320] / gain, 1.0 / std::sqrt(2.0), WINDOW_CORRECTION) << c.opening;  // 1030 Hz
        for (std::size_t k = 0; k < 401; ++k) {
            EXPECT_GE(amplitude[k], 0.0) << k;
        }
        const auto& bands = spec.BandTable()[0].bands;
        EXPECT_LT(bands[0].value, 1e-4 * gain * gain);
        // A sine of amplitude 1 has the energy 1²/2 = 0.5. Energy goes with the square of the
        // amplitude, so the relative tolerance doubles.
        EXPECT_NEAR(bands[1].value / (gain * gain), 0.5, 0.5 * 2.0 * WINDOW_CORRECTION);
    }
}

// What a screen has planned ahead for a measurement is the transform its processor's start
// makes: the factory's processor for the settings, started on a module rate.
TEST_F(DataProcessorSpecComplexTest, StartTransformsAreThoseTheProcessorsStartWith)
{
    using SignalAnalysis::FftwPlanKind;
    // Two probes at right angles for the full spectrum, as in the orbit test above.
    auto& sensors = GetInstrument().GetModule(0)->channels.acSensors;
    // A copy by value, not a reference: the lines below change the instrument's sensors, and the
    // last line of the test restores them from it.
    const auto keep = sensors;
    sensors[0].angle = 0.0f;
    sensors[1].angle = 90.0f;
    sensors[1].unit = sensors[0].unit;
    k6120::DataCellTypeParam spectrum = SpectrumSettings();
    k6120::DataCellTypeParam zoom = SpectrumSettings();
    zoom.block.spectrum.zoomSpectrum = true;
    zoom.block.spectrum.range = 100.0f;
    zoom.block.spectrum.centerFreq = 1000.0f;
    k6120::DataCellTypeParam full = SpectrumSettings();
    full.block.spectrum.fullSpectrum = true;
    full.block.spectrum.channel2 = 1;
    k6120::DataCellTypeParam time;
    time.dataType = k6120::DATA_TYPE_TIME;
    time.LoadKindDefaults();
    struct Case {
        const char* name;
        // Held by reference, so the settings above must outlive the table of cases.
        const k6120::DataCellTypeParam& settings;
        double rate;
        std::vector<StartTransform> expected;
    };
    const Case cases[] = {
        {"spectrum of 400 lines", spectrum, 2560.0, {{FftwPlanKind::RealForward, 1024}}},
        {"zoom band of 400 lines", zoom, 8192.0, {{FftwPlanKind::ComplexInPlace, 512}}},
        {"full spectrum of 400 lines", full, 2560.0, {{FftwPlanKind::ComplexInPlace, 1024}}},
        {"time waveform", time, 2560.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<StartTransform> transforms = StartTransformsOf(c.settings);
        EXPECT_EQ(transforms, c.expected);
        // A time waveform needs no transform, so there is no plan or block length to compare.
        if (c.expected.empty()) {
            continue;
        }
        // Serves only for the factory to choose the processor; the bench creates and binds a
        // second buffer with the same settings.
        auto made = DataBuffer::CreateByType(4, 1, c.settings);
        ASSERT_NE(made, nullptr);
        made->GetLiveSettings() = c.settings;
        std::unique_ptr<DataProcessor> processor = CreateDataProcessor(*made, false);
        ASSERT_NE(processor, nullptr);
        SpecComplexBench bench;
        ASSERT_TRUE(bench.Start(*processor, c.settings, c.rate));
        // Stays 0 if the processor is none of the three kinds, which makes the comparison with the
        // planned length fail.
        std::uint32_t length = 0;
        if (auto* p = dynamic_cast<DataProcessorSpec*>(processor.get())) {
            length = p->GetBlockLength();
        } else if (auto* z = dynamic_cast<DataProcessorSpecZoom*>(processor.get())) {
            length = z->GetBlockLength();
        } else if (auto* f = dynamic_cast<DataProcessorFullSpec*>(processor.get())) {
            length = f->GetBlockLength();
        }
        // The comparison with the expected list doesn't end the test when it fails, so this guards
        // the access to the first element.
        ASSERT_FALSE(transforms.empty());
        EXPECT_EQ(static_cast<std::uint32_t>(transforms[0].length), length);
        EXPECT_TRUE(SignalAnalysis::HasFftwPlan(transforms[0].kind, transforms[0].length));
    }
    sensors = keep;
}
