// The phase-sign setting in the spectrum processors: every forward spectrum is conjugated when the
// instrument counts angles, so that spectrum phases count the same way as the order processors'.
// Also the phase averaging of a synchronously averaged spectrum.

#include "OrderBench.hpp"
#include "analysis/FftComplex.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "processors/DataProcessorOrda.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "processors/DataProcessorSpecComplex.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using ordertest::AngleDifference;
using ordertest::Bench;

constexpr double DEG = std::numbers::pi / 180.0;

// The phase-sign setting is global: each case sets it and puts it back.
class PhaseSign {
public:
    explicit PhaseSign(bool on) : m_saved(globals.anglesCounting)
    {
        globals.anglesCounting = on;
        GetInstrument().SetCurrentApp(0);
    }
    ~PhaseSign() { globals.anglesCounting = m_saved; }
    PhaseSign(const PhaseSign&) = delete;
    PhaseSign& operator=(const PhaseSign&) = delete;

private:
    bool m_saved;
};

// A spectrum in g of 400 lines, rectangular windows, one average, no low frequency limit (its
// high-pass would turn the phases).
k6120::DataCellTypeParam Spectrum()
{
    k6120::DataCellTypeParam s;
    s.dataType = k6120::DATA_TYPE_SPEC;
    s.LoadKindDefaults();
    s.block.spectrum.lines = 400;
    s.block.spectrum.highpass = 0.0f;
    s.block.spectrum.unit = k6120::UNIT_G;
    s.block.spectrum.numAvg = 1;
    s.block.spectrum.overlap = 0;
    s.block.spectrum.window.SetType(1);
    s.block.spectrum.window2.SetType(1);
    s.block.spectrum.specAvgEx = 0;
    return s;
}

std::vector<double> Cosine(std::size_t count, double rate, double f, double phaseDeg, double amplitude = 1.0)
{
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = amplitude * std::cos(2.0 * std::numbers::pi * f * static_cast<double>(i) / rate + phaseDeg * DEG);
    }
    return x;
}

double StoredPhase(Bench& bench, std::size_t line)
{
    return dynamic_cast<k6120::DataBufferSpec&>(*bench.buffer).Arrays().second.at(line);
}

class SpectrumPhaseSignTest : public ::testing::Test {
protected:
    void SetUp() override { GetInstrument().InitCnt(1, 1); }
};

}  // namespace

// A tone of phase φ in each spectrum kind, with the setting off and on. The expected line phase is
// worked out from the signal alone: off, the phase of the tone's complex line (e^{-jωt} transform);
// on, its negative.
TEST_F(SpectrumPhaseSignTest, EverySpectrumKindConjugatesWithTheSetting)
{
    constexpr double PHI = 60.0;
    enum class Kind { Spectrum, Full, Zoom };
    struct Case {
        const char* name;
        Kind kind;
    };
    const Case kinds[] = {{"spectrum", Kind::Spectrum}, {"full spectrum", Kind::Full}, {"zoom spectrum", Kind::Zoom}};
    for (const bool on : {false, true}) {
        for (const Case& c : kinds) {
            SCOPED_TRACE(std::string(c.name) + (on ? ", angles counted" : ", angles not counted"));
            PhaseSign sign(on);
            ASSERT_EQ(SignalAnalysis::ConjugatesSpectra(), on);
            Bench bench;
            double want = 0.0;  // with the setting off
            double got = 0.0;
            if (c.kind == Kind::Spectrum) {
                // 100 Hz at 2560 samples/s in 1024 samples: line 40, phase φ of cos(ωt + φ).
                bench.rate = 2560.0;
                DataProcessorSpec p;
                ASSERT_TRUE(bench.Start(p, Spectrum(), k6120::UNIT_G));
                ASSERT_EQ(p.GetBlockLength(), 1024u);
                ASSERT_GT(p.GetAcGain(0), 0.0);
                const auto x = Cosine(1024 + 256, bench.rate, 100.0, PHI);
                ASSERT_EQ(bench.Feed({&x}, {}, 256), 1);
                want = PHI;
                got = StoredPhase(bench, 40);
            } else if (c.kind == Kind::Full) {
                // Probes at 0° and 90° of a forward circular orbit, x = r cos θ, y = r sin θ with
                // θ = ωt + φ. The resolved directions are u = (y cos A − x cos B) / D = −y and
                // v = (x sin B − y sin A) / D = −x (D = sin(A − B) = −1), so u + jv = −j e^{−jθ}:
                // the line at −ω (shown as the forward line +40) has phase −90° − φ.
                bench.rate = 2560.0;
                k6120::DataCellTypeParam s = Spectrum();
                s.block.spectrum.fullSpectrum = true;
                s.block.spectrum.channel2 = 1;
                DataProcessorFullSpec p;
                ASSERT_TRUE(bench.Start(p, s, k6120::UNIT_G));
                ASSERT_EQ(p.GetBlockLength(), 1024u);
                ASSERT_EQ(p.GetLineCount(), 801u);
                const auto x = Cosine(1024 + 256, bench.rate, 100.0, PHI, 3.0);
                const auto y = Cosine(1024 + 256, bench.rate, 100.0, PHI - 90.0, 3.0);
                ASSERT_EQ(bench.Feed({&x, &y}, {}, 256), 1);
                want = -90.0 - PHI;
                got = StoredPhase(bench, 400 + 40);
            } else {
                // 1010.25 Hz in a 100 Hz band about 1000 Hz at 8192 samples/s: decimation D = 64,
                // 512 pairs, line 200 + 41. The mixer's oscillator starts at sample 0, its
                // symmetric low-pass of 48 D + 1 taps delays by 24 D samples and the first pair
                // comes at sample 50 D − 1: the line's phase is φ + 2π Δf (26 D − 1) / fs.
                constexpr double FS = 8192.0;
                constexpr double D = 64.0;
                bench.rate = FS;
                k6120::DataCellTypeParam s = Spectrum();
                s.block.spectrum.zoomSpectrum = true;
                s.block.spectrum.range = 100.0f;
                s.block.spectrum.centerFreq = 1000.0f;
                DataProcessorSpecZoom p;
                ASSERT_TRUE(bench.Start(p, s, k6120::UNIT_G));
                ASSERT_EQ(p.GetBlockLength(), 512u);
                ASSERT_EQ(p.GetMixer().GetDecimation(), 64u);
                ASSERT_EQ(p.GetMixer().GetTapCount(), 48u * 64u + 1u);
                const auto x = Cosine(p.GetMixer().GetTapCount() + 512 * 64 + 256, FS, 1010.25, PHI);
                ASSERT_EQ(bench.Feed({&x}, {}, 256), 1);
                want = PHI + 360.0 * 10.25 * (26.0 * D - 1.0) / FS;
                got = StoredPhase(bench, 241);
            }
            EXPECT_NEAR(AngleDifference(got, on ? -want : want), 0.0, 1e-6);
        }
    }
}

// The same tone read by a spectrum and by an APS measurement (phase from the revolution mark at
// the block's first sample): both report the same phase, +60° with the setting off, −60° with it on.
TEST_F(SpectrumPhaseSignTest, SpectrumAndApsPhasesHaveTheSameSign)
{
    constexpr double PHI = 60.0;
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "angles counted" : "angles not counted");
        PhaseSign sign(on);
        const double want = on ? -PHI : PHI;

        Bench spectrumBench;
        spectrumBench.rate = 2560.0;
        DataProcessorSpec spectrum;
        ASSERT_TRUE(spectrumBench.Start(spectrum, Spectrum(), k6120::UNIT_G));
        const auto x = Cosine(1024 + 256, spectrumBench.rate, 100.0, PHI);
        ASSERT_EQ(spectrumBench.Feed({&x}, {}, 256), 1);
        const double spectrumPhase = StoredPhase(spectrumBench, 40);

        // 100 Hz as order 4 of 25 rev/s.
        k6120::DataCellTypeParam s;
        s.dataType = static_cast<k6120::DataType>(10);
        s.LoadKindDefaults();
        std::uint32_t revolutions = 4;
        std::uint32_t averages = 1;
        float order = 4.0f;
        s.SetResolution(&revolutions);
        s.SetNumAvg(&averages);
        s.SetOrder(&order);
        Bench apsBench;
        DataProcessorAps aps;
        ASSERT_TRUE(apsBench.Start(aps, s, k6120::UNIT_G));
        std::vector<std::uint8_t> marks;
        const auto tone = ordertest::OrderSignal(static_cast<std::size_t>(ordertest::FS / 25.0 * 7.5), 25.0,
                                                 {{1.0, 4.0, PHI}}, &marks);
        ASSERT_EQ(apsBench.Feed({&tone}, marks), 1);
        const double apsPhase = dynamic_cast<k6120::DataBufferAps&>(*apsBench.buffer).Phase();

        EXPECT_NEAR(AngleDifference(spectrumPhase, want), 0.0, 1e-6);
        EXPECT_NEAR(AngleDifference(apsPhase, want), 0.0, 1.0);
    }
}

// Synchronous averaging of two blocks that each start on a mark, the tone at 0° in the first and
// at 90° in the second. The amplitude is that of the mean block (|1 + j| / 2); the phases are summed
// over the target count of spectra, each the spectrum of the mean block so far:
// 1 + (1 + j) / 2 = 1.5 + 0.5j, 18.43°, where the phase of the last spectrum alone would be 45°.
TEST_F(SpectrumPhaseSignTest, SynchronousAveragingSumsThePhasesOfTheTargetCount)
{
    PhaseSign sign(false);
    Bench bench;
    bench.rate = 2560.0;
    k6120::DataCellTypeParam s = Spectrum();
    s.block.spectrum.numAvg = 2;
    s.block.spectrum.specAvgEx = 4;  // synchronous
    ASSERT_EQ(s.GetSpecAvgValue(), 3);
    DataProcessorSpec p;
    ASSERT_TRUE(bench.Start(p, s, k6120::UNIT_G));
    ASSERT_EQ(p.GetBlockLength(), 1024u);
    const auto first = Cosine(1024, bench.rate, 100.0, 0.0);
    const auto second = Cosine(1024, bench.rate, 100.0, 90.0);
    std::vector<double> x(100, 0.0);
    x.insert(x.end(), first.begin(), first.end());
    x.insert(x.end(), second.begin(), second.end());
    x.resize(x.size() + 256, 0.0);
    std::vector<std::uint8_t> marks(x.size(), 0);
    marks[100] = 1;
    marks[100 + 1024] = 1;
    bench.Feed({&x}, marks, 256);
    EXPECT_EQ(bench.buffer->GetCurrentHeader().averages, 2);
    const auto& arrays = dynamic_cast<k6120::DataBufferSpec&>(*bench.buffer).Arrays();
    const double gain = p.GetAcGain(0);
    EXPECT_NEAR(arrays.values[40] / gain, std::abs(std::complex<double>(1.0, 1.0)) / 2.0 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(AngleDifference(arrays.second[40], std::atan2(0.5, 1.5) / DEG), 0.0, 1e-6);
}
