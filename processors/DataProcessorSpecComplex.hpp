#pragma once

#include "analysis/AvgSpec.hpp"
#include "analysis/BandEnergy.hpp"
#include "analysis/IppSpec.hpp"
#include "analysis/WindowVector.hpp"
#include "processors/DataProcessor.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "units/MeasWindow.hpp"

#include <cstdint>
#include <memory>
#include <vector>

class ChannelInput;
namespace k6120 {
class DataBufferSpec;
}

// Shifts one channel by a centre frequency to 0 Hz and decimates it to the rate of a zoom band:
// each input sample is turned by e^(-j2πfc·t), and every D-th step a low-pass FIR (Blackman
// windowed sinc with its cut at 0.46 of the output rate, 48·D + 1 taps, gain 1 at 0 Hz) gives
// one (I, Q) pair once the filter is full. A pair's mark is set when any sample since the last pair carried one.
class ZoomMixer {
public:
    // False when the decimation is below 1 or the centre is not below half the input rate.
    bool Setup(double inputRate, double centre, std::uint32_t decimation);
    // True when a new pair is ready. Pairs come only once the filter has seen as many samples
    // as it has taps, so none carries the filter's start.
    bool Push(double x, bool mark);
    double GetI() const { return m_i; }
    double GetQ() const { return m_q; }
    bool GetMark() const { return m_pairMark; }
    std::uint32_t GetDecimation() const { return m_decimation; }
    std::size_t GetTapCount() const { return m_taps.size(); }

private:
    std::vector<double> m_taps;
    std::vector<double> m_historyI;  // twice the taps, written twice so a window is contiguous
    std::vector<double> m_historyQ;
    std::size_t m_write = 0;
    std::uint32_t m_decimation = 1;
    std::uint32_t m_phase = 0;
    double m_rotRe = 1.0;
    double m_rotIm = 0.0;
    double m_stepRe = 1.0;
    double m_stepIm = 0.0;
    std::uint32_t m_sinceNormal = 0;
    std::size_t m_seen = 0;
    double m_i = 0.0;
    double m_q = 0.0;
    bool m_mark = false;
    bool m_pairMark = false;
};

// The zoom spectrum of one channel (id 4 with the zoom flag): the channel shifted by the zoom
// band's centre and decimated to its rate, blocks of N complex samples (N = half the samples of
// the line setting's span), windowed, transformed by a complex FFT and averaged as the ordinary
// spectrum. Line L/2 is the band centre; amplitudes are RMS per line (× |gain| × √2), phases in
// degrees within (-180, 180].
class DataProcessorSpecZoom : public DataProcessor {
public:
    DataProcessorSpecZoom();
    ~DataProcessorSpecZoom() override;

    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override;
    bool IsComplete() const override { return m_readingComplete != 0 && m_preTriggerI.ready != 0; }
    bool IsCollectingHistory() const override { return m_historyI != nullptr && !m_historyI->IsComplete(); }
    std::uint32_t ProgressCount() const override { return m_ringI.position; }
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;
    SignalAnalysis::BandEnergy* BandEnergyOf() override { return &m_bandEnergy; }

    void ComputeAndStore();

    std::uint32_t GetBlockLength() const { return m_blockLength; }
    double GetLineSpacing() const { return m_lineSpacing; }
    double GetFirstFrequency() const { return m_firstFrequency; }
    const ZoomMixer& GetMixer() const { return m_mixer; }
    // A background spectrum for trigger kind 3: taken once from the `delay` + N pairs before the
    // first trigger event and subtracted from every spectrum (set before Prepare).
    void EnableBackground(std::uint32_t delay)
    {
        m_backgroundWanted = 1;
        m_backgroundDelay = delay;
    }
    const std::vector<double>& GetBackground() const { return m_background; }

protected:
    // Feeds one (I, Q) pair of the zoom band with its trigger mark.
    void TakePair(double i, double q, bool mark);
    void MakeBackground();
    // Window, complex FFT and the lines rotated so that the band centre is line L/2.
    void TransformRings();

    k6120::DataBufferSpec* m_spec = nullptr;
    ChannelInput* m_input = nullptr;
    ZoomMixer m_mixer;
    PreTriggerRing m_preTriggerI;
    PreTriggerRing m_preTriggerQ;
    SampleRing m_ringI;
    SampleRing m_ringQ;
    SignalAnalysis::WindowVector m_window;
    k6120::MeasWindow m_windowRecord;
    fftw_plan m_plan = nullptr;  // owned by the plan cache
    SignalAnalysis::FftwBuffer m_work;
    std::vector<double> m_lines;  // packed (re, im) per line, band centre at L/2
    std::vector<double> m_power;
    std::vector<double> m_amplitude;
    std::vector<double> m_phase;
    std::unique_ptr<SignalAnalysis::AvgSpec> m_averager;
    SpectrumPhaseSums m_phaseAverager;
    SignalAnalysis::BandEnergy m_bandEnergy;
    // The pairs before the first trigger event, I and Q pushed alike.
    std::unique_ptr<PreTriggerHistory> m_historyI;
    std::unique_ptr<PreTriggerHistory> m_historyQ;
    std::vector<double> m_background;
    std::uint8_t m_backgroundWanted = 0;
    std::uint32_t m_backgroundDelay = 0;
    double m_gain = 1.0;
    double m_gainRms = 1.4142135623730951;
    double m_samplePeriod = 0.0;
    double m_lineSpacing = 0.0;
    double m_firstFrequency = 0.0;
    // Seconds by which the input's integration lags blocks that start on no mark (0: none).
    double m_integrationLagSeconds = 0.0;
    std::uint32_t m_blockLength = 0;
    std::uint32_t m_targetAverages = 1;
    std::uint8_t m_byTime = 0;
};

// The two-sided spectrum of two probes (id 4 with the full-spectrum flag): the two channels at
// their mounting angles are turned into orthogonal components u and v, each weighted by its own
// window, and u + jv goes through a complex FFT. Line C (the centre, 2C + 1 = L) is 0 Hz, the
// lines above it the forward (positive) frequencies and those below the backward ones; the
// halves swap when probe B sits counter-clockwise of A.
class DataProcessorFullSpec : public DataProcessor {
public:
    DataProcessorFullSpec();
    ~DataProcessorFullSpec() override;

    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override;
    bool IsComplete() const override { return m_readingComplete != 0 && m_preTriggerX.ready != 0; }
    std::uint32_t ProgressCount() const override { return m_ringX.position; }
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

    void ComputeAndStore();

    std::uint32_t GetBlockLength() const { return m_blockLength; }
    double GetLineSpacing() const { return m_lineSpacing; }

protected:
    void TakePair(double x, double y, bool mark);
    void RefreshDirections();

    k6120::DataBufferSpec* m_spec = nullptr;
    ChannelInput* m_inputX = nullptr;
    ChannelInput* m_inputY = nullptr;
    PreTriggerRing m_preTriggerX;
    PreTriggerRing m_preTriggerY;
    SampleRing m_ringX;
    SampleRing m_ringY;
    SignalAnalysis::WindowVector m_windowX;
    SignalAnalysis::WindowVector m_windowY;
    k6120::MeasWindow m_windowRecordX;
    k6120::MeasWindow m_windowRecordY;
    std::unique_ptr<SignalAnalysis::AvgSpecLinear> m_timeAveragerX;
    std::unique_ptr<SignalAnalysis::AvgSpecLinear> m_timeAveragerY;
    fftw_plan m_plan = nullptr;  // owned by the plan cache
    SignalAnalysis::FftwBuffer m_work;
    std::vector<double> m_u;
    std::vector<double> m_v;
    std::vector<double> m_lines;
    std::vector<double> m_power;
    std::vector<double> m_phase;
    std::unique_ptr<SignalAnalysis::AvgSpec> m_averager;
    SpectrumPhaseSums m_phaseAverager;
    double m_gainX = 1.0;
    double m_gainY = 1.0;
    double m_angleA = 1e300;
    double m_angleB = 1e300;
    double m_sinA = 0.0;
    double m_sinB = 0.0;
    double m_cosA = 0.0;
    double m_cosB = 0.0;
    double m_determinant = 0.0;
    double m_samplePeriod = 0.0;
    double m_lineSpacing = 0.0;
    std::uint32_t m_blockLength = 0;
    std::uint32_t m_centre = 0;
    std::uint32_t m_targetAverages = 1;
    std::uint8_t m_synchronous = 0;
    std::uint8_t m_byTime = 0;
};
