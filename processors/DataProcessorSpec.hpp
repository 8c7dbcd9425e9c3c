#pragma once

#include "analysis/ChannelRouter.hpp"
#include "analysis/AvgSpec.hpp"
#include "analysis/BandEnergy.hpp"
#include "analysis/IppSpec.hpp"
#include "analysis/WindowVector.hpp"
#include "processors/DataProcessor.hpp"
#include "units/MeasWindow.hpp"

#include <cstdint>
#include <memory>
#include <vector>

class ChannelInput;
namespace k6120 {
class DataBufferSpec;
}

// A ring of samples that fills from position 0; once full it holds one FFT block. With an
// overlap O the last O samples move to the front after each spectrum.
struct SampleRing {
    std::uint8_t active = 0;
    std::uint8_t full = 0;
    std::vector<double> values;
    std::uint32_t position = 0;
    std::uint32_t size = 0;
    std::uint32_t overlap = 0;

    void Setup(std::uint32_t n, std::uint32_t keep);
    void Clear();
    void Push(double x)
    {
        if (position < size) {
            values[position++] = x;
        }
        full = position >= size ? 1 : 0;
    }
    // Keeps the last `overlap` samples at the front (nothing without an overlap).
    void KeepOverlap();
    // The samples a block keeps for the next one: the overlap, or 0 without a valid one.
    std::uint32_t KeptOverlap() const;
    // Goes on after the kept samples, which the caller has put at the front (Clear without).
    void ResumeAfterOverlap();
};

// A ring of the last P samples before a trigger; ready once it has seen P samples.
struct PreTriggerRing {
    std::uint8_t active = 0;
    std::uint8_t ready = 1;
    std::uint32_t size = 0;
    std::vector<double> values;
    std::uint32_t position = 0;
    std::uint32_t seen = 0;

    void Setup(std::uint32_t p);
    void Clear();
    void Push(double x)
    {
        values[position] = x;
        position = position + 1 == size ? 0 : position + 1;
        if (seen < size && ++seen == size) {
            ready = 1;
        }
    }
    // Copies the P samples, oldest first, into the sample ring.
    void CopyTo(SampleRing& ring) const;
};

// The samples before a trigger event kept for a background spectrum: a ring of delay + N samples.
// Each push first uses up a skip count. At an event the history is complete once the ring has
// filled; an earlier event starts it again after skipping five times the delay.
struct PreTriggerHistory {
    std::vector<double> values;
    std::uint32_t delay = 0;
    std::uint32_t length = 0;
    std::uint32_t position = 0;
    std::uint32_t filled = 0;
    std::uint32_t skip = 0;

    void Setup(std::uint32_t delaySamples, std::uint32_t n);
    void Push(double x)
    {
        if (skip != 0) {
            --skip;
            return;
        }
        values[position] = x;
        position = position + 1 == values.size() ? 0 : position + 1;
        filled = filled < values.size() ? filled + 1 : filled;
    }
    bool IsComplete() const { return !values.empty() && filled >= values.size(); }
    // True when complete; otherwise restarts and the event is used up.
    bool OnTrigger();
    // The last N samples, oldest first.
    void CopyLast(double* out) const;
};

// Phases of averaged spectra: with sums (target above 1 or continuous averaging) the phase of the
// summed complex lines, otherwise the phase of the current spectrum. Lines are packed (re, im).
struct SpectrumPhaseSums {
    std::vector<double> sumRe;
    std::vector<double> sumIm;

    void Setup(std::uint32_t target, std::size_t lines, bool continuous);
    void Restart();
    bool HasSums() const { return !sumRe.empty(); }
    // Adds the lines (each part × scale) to the sums; nothing without sums.
    void Add(const double* spectrum, std::size_t lines, double scale);
    // The phases in degrees of the sums, or of `spectrum` × scale without sums.
    void Phases(const double* spectrum, double* phase, std::size_t lines, double scale) const;
};

// The block weighted by the window: sample i × weight i when the window has n weights, else a copy.
void WindowBlock(const SignalAnalysis::WindowVector& window, const double* from, double* to, std::uint32_t n);
// With the instrument's phase-sign flag every forward spectrum is conjugated: the imaginary part of
// each of the `lines` interleaved (re, im) lines changes sign, so that spectrum phases count the
// same way as those of the order, APS and FRF processors. Without the flag nothing changes.
void FollowPhaseSign(double* interleaved, std::size_t lines);

// The spectrum of one channel (measurement ids 4, 13, 48, 49): blocks of N samples with
// pre-trigger samples, trigger gate and overlap, weighted by the measurement's time window and
// transformed by a real FFT; power spectra averaged linearly, by peak hold, exponentially or by
// time with minimum and maximum kept, or the time blocks averaged synchronously. Amplitudes are
// RMS per line in the measurement's unit: line 0 × |gain|, the others × |gain| × √2, phases in
// degrees.
class DataProcessorSpec : public DataProcessor {
public:
    DataProcessorSpec();
    ~DataProcessorSpec() override;

    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override;
    bool IsComplete() const override { return m_readingComplete != 0 && m_preTrigger.ready != 0; }
    std::uint32_t ProgressCount() const override { return m_ring.position; }
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;
    SignalAnalysis::BandEnergy* BandEnergyOf() override { return &m_bandEnergy; }

    // One spectrum from the full sample ring, stored when the reading is complete or running.
    void ComputeAndStore();

    std::uint32_t GetBlockLength() const { return m_blockLength; }
    double GetLineSpacing() const { return m_lineSpacing; }
    // A background spectrum for trigger kind 3: taken once from the `delay` + N samples before
    // the first trigger event and subtracted from every spectrum (set before Prepare).
    void EnableBackground(std::uint32_t delay)
    {
        m_backgroundWanted = 1;
        m_backgroundDelay = delay;
    }
    const std::vector<double>& GetBackground() const { return m_background; }
    bool IsCollectingHistory() const override { return m_history != nullptr && !m_history->IsComplete(); }
    const std::vector<double>& GetBandValues() const { return m_bandValues; }
    // Keeps every spectrum's amplitudes in the processor, so that its band view (GetBandEnergy)
    // reads the newest spectrum; without it a spectrum may go straight into the buffer.
    void KeepAmplitudes() { m_keepAmplitudes = 1; }

protected:
    // The seven band values of the current amplitudes (all 0 with band values off).
    void ComputeBandValues();
    void MakeBackground();
    // Under the buffer's lock after the hand-over of the amplitudes: the energies of the buffer's
    // band table and the noise-level procedures.
    void EvaluateBands(const double* stored, std::size_t lines);
    // Feeds one sample with its trigger mark (the per-sample path of ProcessSample).
    void TakeSample(double x, bool mark);

    k6120::DataBufferSpec* m_spec = nullptr;
    ChannelInput* m_input = nullptr;
    // Samples of this block already in the ring ahead of their steps (dropped by a restart).
    // (Kept beside the input: a step inside the run reads one line of this object.)
    InputRun m_run;
    PreTriggerRing m_preTrigger;
    SampleRing m_ring;
    SignalAnalysis::WindowVector m_window;
    k6120::MeasWindow m_windowRecord;
    fftw_plan m_plan = nullptr;  // owned by the plan cache
    SignalAnalysis::FftwBuffer m_windowed;
    SignalAnalysis::FftwBuffer m_complex;
    // The spare array of the ring's size: the ring's block, scaled where it stands, is handed to
    // the buffer's time array by exchanging the storage; the spare (with the raw overlap at its
    // front) becomes the next ring and the buffer's old array the next spare.
    std::vector<double> m_timeBlock;
    std::vector<double> m_power;
    std::vector<double> m_amplitude;
    std::unique_ptr<SignalAnalysis::AvgSpec> m_averager;
    std::unique_ptr<SignalAnalysis::AvgSpecLinear> m_timeAverager;
    SpectrumPhaseSums m_phaseAverager;
    SignalAnalysis::BandEnergy m_bandEnergy;
    std::unique_ptr<PreTriggerHistory> m_history;
    std::vector<double> m_background;
    std::uint8_t m_backgroundWanted = 0;
    std::uint32_t m_backgroundDelay = 0;
    std::uint8_t m_keepAmplitudes = 0;
    std::vector<double> m_bandValues = std::vector<double>(7, 0.0);
    double m_gain = 1.0;
    double m_gainRms = 1.4142135623730951;
    double m_samplePeriod = 0.0;
    double m_lineSpacing = 0.0;
    double m_firstFrequency = 0.0;
    std::uint32_t m_blockLength = 0;
    std::uint32_t m_targetAverages = 1;
    std::uint8_t m_synchronous = 0;
    std::uint8_t m_byTime = 0;
    std::uint32_t m_waitCounter = 0;
    std::uint32_t m_waitLimit = 0;
    // Samples by which the input's integration lags blocks that start on no mark (0: none).
    std::uint32_t m_integrationLag = 0;
};
