#pragma once

#include "analysis/BandEnergy.hpp"
#include "buffers/MarkerLine.hpp"
#include "processors/DataProcessor.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class DataProcessorPhaseShift;
class DataProcessorSpec;
namespace k6120 {
class DataBufferMca;
}
namespace SignalAnalysis {
class PeakSpeedTracker;
}

// The motor-current analysis (id 32): the supply current of an induction motor on one or three
// phases, judged per reading for rotor, stator, eccentricity and power-quality faults on one
// severity scale (1 to 255; 85 warning, 170 danger; 0 not evaluated). It does no signal work of
// its own: spectrum and phase-shift sub-processors fill the sub-buffers of the motor-current
// buffer, and once all have a reading the processor evaluates them into the 56-byte record.

// Severity bytes and the boundaries of the scale.
inline constexpr std::uint8_t MCA_SEVERITY_NONE = 0;
inline constexpr double MCA_SEVERITY_WARNING = 85.0;
inline constexpr double MCA_SEVERITY_DANGER = 170.0;

// One reading's result, in the order of the stored record.
struct McaRecord {
    // Rotor, stator, eccentricity, power quality.
    std::array<std::uint8_t, 4> severities{};
    std::array<float, 3> rms{};             // A
    std::array<float, 3> angles{};          // degrees, three-phase only
    std::array<float, 3> harmonicRatios{};  // harmonics 2 to 15 against the line frequency
    float lineFrequency = 0.0f;             // Hz, of the set-up
    float synchronousFrequency = 0.0f;
    float speedFrequency = 0.0f;
    float slipFrequency = 0.0f;

    // The 56 stored bytes, little-endian:
    //   0   4 × u8   severities
    //   4   3 × f32  RMS of phases 1 to 3
    //   16  3 × f32  phase angles
    //   28  3 × f32  harmonic ratios
    //   40  f32      line frequency
    //   44  f32      synchronous frequency
    //   48  f32      speed frequency
    //   52  f32      slip frequency
    std::array<std::uint8_t, 56> ToBytes() const;
    // The same bytes as the buffer keeps them: 14 words, each of four bytes in stored order.
    std::array<std::uint32_t, 14> ToWords() const;
};

// The scale byte of a value: above 255.5 gives 255, below 0 gives 1, otherwise the value rounded
// half up and at least 1. A value that is not a number gives 0 (not evaluated).
std::uint8_t McaSeverityByte(double x);

// Rotor: the larger separated sideband S against the line-frequency amplitude A, D = 20 log10(S /
// A) dB, mapped linearly so that level line L0 gives 85 and L1 gives 170. Without an amplitude
// or a sideband the finding is 1 (evaluated, nothing found).
std::uint8_t McaRotorSeverity(double lineAmplitude, double sidebandAmplitude, double level0, double level1);

// Stator: the largest relative deviation of a phase's RMS from the mean of the three, 4 % → 85,
// 8 % → 170. A phase without current (or a value that is no current) gives no value (0): the
// deviation relative to it has no meaning.
std::uint8_t McaStatorSeverity(const std::array<double, 3>& rms);

// Power quality: the largest harmonic ratio P, 2125 × P (4 % → 85, 8 % → 170).
std::uint8_t McaPowerQualitySeverity(double ratio);

// Eccentricity: the largest rotor-bar amplitude against the phase's noise level R, 15 dB → 85,
// 30 dB → 170; no ratio (R not above 0) gives 0.
std::uint8_t McaEccentricitySeverity(double ratio);

class DataProcessorMca : public DataProcessor {
public:
    DataProcessorMca();
    ~DataProcessorMca() override;

    void ProcessSample() override;
    void AfterBlock() override;
    void FreeWorkArrays() override;
    bool IsComplete() const override { return m_readingComplete != 0; }
    std::uint32_t ProgressCount() const override;
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Initialise(const DataProcessorTiming* timing, int& status, ErrorList& errors, bool flag) override;
    bool Prepare(ChannelRouter& router) override;
    void RestartAveraging() override;
    std::uint32_t OverallValueCount() const override { return 7; }
    void ComputeOverall() override;

    // Evaluates the sub-processors' readings and stores the record (run once all have one).
    void ComputeResult();

    std::uint32_t GetPhaseCount() const { return m_phaseCount; }
    // The record of the last evaluated reading.
    const McaRecord& GetRecord() const { return m_record; }
    DataProcessorSpec& GetMainSpectrum() { return *m_main; }
    DataProcessorSpec& GetChannelSpectrum(std::size_t i) { return *m_channels[i]; }
    DataProcessorPhaseShift& GetPhaseProcessor(std::size_t i) { return *m_phases[i]; }
    // The line tracker of the module while a reading is prepared, else null.
    const SignalAnalysis::PeakSpeedTracker* GetTracker() const { return m_tracker; }

private:
    // The noise floor of a phase's spectrum, also kept as the level lines of its sub-buffer.
    class NoiseLevel : public SignalAnalysis::ProcNoiseLevel {
    public:
        NoiseLevel(const SignalAnalysis::BandEnergy& view, k6120::FrequencyMarkList& lines, double lower, double upper);
        void Run() override;

    private:
        std::vector<std::pair<double, int>> m_levels;
        k6120::FrequencyMarkList& m_lines;
    };

    // The sub-processors that take part in a reading: the main spectrum, the channel spectra of
    // the phases and, three-phase, their phase processors.
    std::vector<DataProcessor*> Participants() const;
    void DropNoiseLevels();
    void EvaluatePhases(double lineFrequency, std::array<double, 3>& rms);
    std::uint8_t EvaluateRotor(double lineFrequency);
    std::uint8_t EvaluateEccentricity();

    std::unique_ptr<DataProcessorSpec> m_main;
    std::array<std::unique_ptr<DataProcessorSpec>, 3> m_channels;
    std::array<std::unique_ptr<DataProcessorPhaseShift>, 3> m_phases;
    std::array<std::unique_ptr<NoiseLevel>, 3> m_noise;
    std::uint32_t m_phaseCount = 3;
    // Three-phase: the phase processors that measure (set by Initialise).
    std::array<bool, 3> m_phaseActive{};
    SignalAnalysis::PeakSpeedTracker* m_tracker = nullptr;
    k6120::DataBufferMca* m_mca = nullptr;
    double m_lineFrequency = 0.0;   // set-up, Hz
    double m_speedFrequency = 0.0;  // set-up, Hz
    McaRecord m_record;
};
