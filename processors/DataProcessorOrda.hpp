#pragma once

#include "analysis/AvgSpec.hpp"
#include "analysis/BlockAverager.hpp"
#include "analysis/OrderResampler.hpp"
#include "analysis/FftComplex.hpp"
#include "analysis/IirFilterStage.hpp"
#include "analysis/VectorAveraging.hpp"
#include "buffers/ProbeAngles.hpp"
#include "processors/DataProcessor.hpp"
#include "processors/OrderConventions.hpp"

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

class ChannelInput;
namespace k6120 {
class DataBufferAps;
class DataBufferFOrbit;
class DataBufferOrda;
class DataBufferSpec;
struct DataCellTypeParam;
}

// Order analysis of one AC channel: the order tracker cuts the signal into whole revolutions
// between revolution marks and resamples R of them to a fixed number of points each; order k is
// then the line k x R of that block, read as an RMS phasor and averaged over blocks. The orders
// kind (id 9) keeps orders 1..M (and 0.5) in an order buffer; the amplitude-and-phase kind (id 10)
// keeps one order, integer or fractional. Both convert amplitude and phase to the measurement's
// quantity at the order's angular frequency when the measurement integrates the sensor's signal.

// The input of one channel for the order kinds: the module's samples, or a decimated input with
// its low-pass when the rate is lower than the module's.
ChannelInput* CreateOrderInput(ChannelRouter& router, std::uint8_t channel, double rate);

// Speed averaged over the blocks of one reading (Hz).
struct OrderSpeedAverager {
    double sum = 0.0;
    std::uint32_t count = 0;
    void Reset() { sum = 0.0; count = 0; }
    double Add(double speed)
    {
        sum += speed;
        ++count;
        return sum / count;
    }
};

// One router step of an order tracker behind its trigger gate: the input's mark passes the
// divider at every step; while `idle` nothing is fed; a closed gate is updated by the mark and,
// once it opens, gets the sample as the first of the tracker's block. The tracker's result of an
// open gate's sample, else COLLECTING.
int FeedOrderTracker(ChannelInput& input, MarkDivider& divider, TriggerGate& gate,
                     SignalAnalysis::OrderResampler& tracker, bool idle);
// The status bits that end a reading for a tracker result (too fast 0x100, too slow 0x80), else 0.
std::uint32_t OrderTrackerFailureBits(int result);

class DataProcessorOrda : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    void FreeWorkArrays() override;
    bool Prepare(ChannelRouter& router) override;
    void RestartAveraging() override;
    void ProcessSample() override;
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

    std::uint32_t GetRevolutions() const { return m_revolutions; }
    std::uint32_t GetAverages() const { return m_averages; }
    const SignalAnalysis::OrderResampler& GetTracker() const { return m_tracker; }

private:
    void StoreOrders();

    k6120::DataBufferOrda* m_orda = nullptr;
    ChannelInput* m_input = nullptr;
    SignalAnalysis::OrderResampler m_tracker;
    MarkDivider m_divider;
    SignalAnalysis::SpectrumAccumulator m_accumulator;
    bool m_accumulatorMade = false;
    OrderSpeedAverager m_speed;
    std::uint8_t m_halfOrder = 0;
    std::uint8_t m_orderCount = 10;
    std::uint32_t m_revolutions = 4;
    std::uint32_t m_averages = 1;
};

class DataProcessorAps : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    void FreeWorkArrays() override;
    bool Prepare(ChannelRouter& router) override;
    void RestartAveraging() override;
    void ProcessSample() override;
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;
    // The tracker follows this speed value (Hz) instead of revolution marks; null: the marks.
    void SetExternalSpeed(const double* speed);

    std::int32_t GetPosition() const { return m_position; }
    bool IsPhaseValid() const { return m_phaseValid != 0 && (m_fixedFrequency == 0 || m_externalSpeed != nullptr); }
    double GetRate() const { return m_rate; }

private:
    void StoreAps();

    k6120::DataBufferAps* m_aps = nullptr;
    ChannelInput* m_input = nullptr;
    SignalAnalysis::OrderResampler m_tracker;
    MarkDivider m_divider;
    SignalAnalysis::SpectrumAccumulator m_accumulator;
    OrderSpeedAverager m_speed;
    const double* m_externalSpeed = nullptr;
    float m_order = 1.0f;
    std::int32_t m_position = 4;
    std::uint8_t m_phaseValid = 1;
    std::uint8_t m_fixedFrequency = 0;
    std::uint32_t m_revolutions = 4;
    std::uint32_t m_averages = 1;
    double m_rate = 0.0;
};

// The filtered orbit (id 28): two hidden order measurements, one per probe channel, whose order
// vectors together describe the orbit of each order. The filtered orbit owns both children and
// their buffers and combines their results once both have a new one.
class DataProcessorFOrbit : public DataProcessorCompound {
public:
    ~DataProcessorFOrbit() override;
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    void FreeWorkArrays() override {}
    bool Prepare(ChannelRouter& router) override;
    void RestartAveraging() override;
    void Combine() override;
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

    k6120::DataBuffer* GetChildBuffer(std::size_t i) const { return i < 2 ? m_childBuffers[i].get() : nullptr; }

private:
    k6120::DataBufferFOrbit* m_forbit = nullptr;
    std::unique_ptr<k6120::DataBuffer> m_childBuffers[2];
    std::uint8_t m_halfOrder = 0;
    std::uint8_t m_orderCount = 10;
};

// The order spectrum of one channel (id 29, one-sided): the tracker's resampled block of R
// revolutions transformed, so that line i lies at order i / R whatever the speed; amplitude and
// phase per line, averaged over blocks.
class DataProcessorOrdSpec : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    void FreeWorkArrays() override;
    bool Prepare(ChannelRouter& router) override;
    void RestartAveraging() override;
    void ProcessSample() override;
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

    std::uint32_t GetRevolutions() const { return m_revolutions; }
    std::uint32_t GetLines() const { return m_lines; }
    double GetHighCut() const { return m_highCut; }
    double GetInputRate() const;

private:
    void StoreSpectrum();

    k6120::DataBufferSpec* m_spec = nullptr;
    ChannelInput* m_input = nullptr;
    SignalAnalysis::OrderResampler m_tracker;
    MarkDivider m_divider;
    std::unique_ptr<SignalAnalysis::AvgSpec> m_averager;
    SignalAnalysis::PhaseAverager m_phaseAverager;
    OrderSpeedAverager m_speed;
    std::vector<double> m_amplitude;
    std::vector<double> m_phase;
    std::vector<double> m_compensated;  // the tracker's lines with the input's low-pass taken off
    SignalAnalysis::LowPassResponse m_inputLowPass;
    std::uint32_t m_revolutions = 16;
    std::uint32_t m_lines = 400;
    std::uint32_t m_averages = 1;
    double m_lowCut = 0.0;
    double m_highCut = 0.0;
    bool m_byTime = false;
};

// What an order spectrum asks of its input (Hz): eight times the kind's rate (the rate step of its
// maximum frequency), which the router lowers to the module's rate when that is lower or cannot
// be divided down to; the step's frequency as the band the tracker analyses; and the maximum
// frequency as the spectrum's high cut when it lies below the step's frequency (else 0).
struct OrderSpectrumBand {
    double requestRate = 0.0;
    double stepFrequency = 0.0;
    double highCut = 0.0;
};
OrderSpectrumBand OrderSpectrumBandOf(const k6120::DataCellTypeParam& settings);

// The router's low-pass at the step frequency on an order-spectrum input, as far as the router
// makes one at the input's rate: the response that StoreSpectrum takes back off each line. A
// coefficient file that cannot be read leaves the input and the lines unfiltered.
void SetupOrderInputLowPass(SignalAnalysis::LowPassResponse& response, double rate, const OrderSpectrumBand& band);

// Divides the line at signed frequency f (Hz) by the low-pass's response there, conjugated when
// the spectra are (the phase-sign setting); no-value lines stay.
void TakeOffLowPass(const SignalAnalysis::LowPassResponse& response, double f, double& re, double& im);

// Line i of an order spectrum at line spacing df (Hz) divided (orders 1, 2) or multiplied (-1, -2)
// by |2 pi (origin + i df)| to that power; lines at |w| < 1e-15 keep their value. With phases,
// every phase gets the PhaseShiftForOrder offset and is wrapped.
void IntegrateSpectrum(double* amplitude, double* phase, std::size_t n, double df, std::int32_t order, double origin,
                       bool precisionMark);

// The full (two-sided) order spectrum of two probes (id 29 with the full-spectrum flag): the
// resampled probe pair becomes the complex displacement X + iY, whose spectrum separates forward
// orders (whirl with the rotation, lines above the middle) from backward ones (below it); order
// 0 lies on the middle line.
class DataProcessorOrdFullSpec : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    void FreeWorkArrays() override;
    bool Prepare(ChannelRouter& router) override;
    void RestartAveraging() override;
    void ProcessSample() override;
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

    std::uint32_t GetLines() const { return m_lines; }
    std::uint32_t GetRevolutions() const { return m_revolutions; }

private:
    void StoreFullSpectrum();

    k6120::DataBufferSpec* m_spec = nullptr;
    ChannelInput* m_inputs[2] = {nullptr, nullptr};
    SignalAnalysis::OrderResampler m_trackers[2];
    MarkDivider m_divider;
    k6120::ProbeAngles m_angles;
    SignalAnalysis::FftComplex m_fft;
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_re;
    std::vector<double> m_im;
    SignalAnalysis::LowPassResponse m_inputLowPass;
    std::unique_ptr<SignalAnalysis::AvgSpec> m_averager;
    SignalAnalysis::PhaseAverager m_phaseAverager;
    OrderSpeedAverager m_speed;
    std::vector<double> m_amplitude;
    std::vector<double> m_phase;
    std::uint32_t m_revolutions = 16;
    std::uint32_t m_lines = 400;
    std::uint32_t m_averages = 1;
    std::int32_t m_commonOrder = 0;
    bool m_byTime = false;
};

// Swaps line middle - k with line middle + k for every k that has both (the two sides of a
// two-sided spectrum); the middle line stays.
void MirrorAbout(std::vector<double>& lines, std::size_t middle);
