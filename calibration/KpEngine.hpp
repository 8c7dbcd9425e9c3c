#pragma once

#include "analysis/FadeIn.hpp"
#include "analysis/IirIntegrator.hpp"
#include "analysis/IppSpec.hpp"
#include "analysis/LevelCrossingDetector.hpp"
#include "analysis/SineGenerator.hpp"
#include "calibration/KpSettings.hpp"
#include "engine/KM7Device.hpp"

#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The measuring device of the calibration app: measures one input channel the way the
// calibration station prescribes (input, filters, lengths, sensor and output unit) and gives,
// after each measurement of measLen samples, one RMS value in the output unit and one frequency.
// The station's packet thread and the app screen hand settings in and take readings out through
// the engine's mailbox only; the measuring-loop thread owns everything else.

// Whether two unit texts are related (same text, or both in the table with the same base), with
// k the factor from A to B and d = order A - order B (integrations needed from A to B).
bool KpUnitRelation(const std::wstring& a, const std::wstring& b, double& k, int& d);

// Frequency (Hz) to amplitude to sensitivity.
using SensitivityTable = std::map<double, std::map<double, double>>;

// The sensor's sensitivity against the output unit: from the settings, or from a table file.
class KpSensitivity {
public:
    // Sets factor (k / sensitivity) and orders; errorText is not empty when the units are not
    // related or the table cannot be read (factor then stays at what was reached).
    void Resolve(const KpSensor& sensor, const std::wstring& outputUnit, double frequency, double amplitude);
    // Lines "frequency;amplitude;sensitivity" (C numbers); false with errorText set.
    bool LoadTable(const std::wstring& path);

    double factor = 1.0;
    int orders = 0;
    std::wstring errorText;
    double requestedFrequency = 0.0;
    double requestedAmplitude = 0.0;
    double tableFrequency = 0.0;
    double tableAmplitude = 0.0;
    double sensitivity = 1.0;
    bool fromTable = false;
    SensitivityTable table;
    std::wstring loadedFile;
    std::wstring unit;
};

// The optional filter stages, applied in this order: DC canceller, FIR, integrator with
// high-pass, low-pass, envelope. A new set-up keeps the stages whose settings did not change.
class KpFilterChain {
public:
    void Setup(const KpFilters& filters, int integrations, int rate, double c, double d);
    void Apply(double* samples, int n);

    bool HasDcCanceler() const { return m_dc.has_value(); }
    bool HasFir() const { return m_fir != nullptr; }
    bool HasIntegrator() const { return m_integrator != nullptr; }
    bool HasLowPass() const { return m_lowPass != nullptr; }
    bool HasEnvelope() const { return m_envelope.has_value(); }

private:
    KpFilters m_settings;
    int m_integrations = 0;
    int m_rate = 0;
    double m_c = 1.0;
    double m_d = 1.0;
    bool m_configured = false;
    std::optional<SignalAnalysis::DcBlocker> m_dc;
    std::unique_ptr<SignalAnalysis::FirState> m_fir;
    std::unique_ptr<SignalAnalysis::IirIntegrator> m_integrator;
    std::unique_ptr<SignalAnalysis::IirIntegrator> m_lowPass;
    std::optional<SignalAnalysis::PeakDecayFollower> m_envelope;
};

// Settling, then measurements of N samples: each gives the RMS of the scaled, filtered samples
// and the frequency from the level crossings of the raw ones.
class KpProcessing {
public:
    // The device's blocks: up to this many samples each.
    static constexpr std::size_t BLOCK_ROOM = 16384;

    // Blocks of up to `blockRoom` samples are then taken without allocating.
    void Setup(const KpProc& proc, const KpFilters& filters, double sampleRate, double scale, int integrations,
               double c, double d, std::size_t blockRoom = BLOCK_ROOM);
    void AddBlock(const double* raw, int n);

    const KpReadings& GetReadings() const { return readings; }
    const KpFilterChain& GetFilters() const { return filters; }

    std::uint32_t measLen = 0;
    std::uint32_t measCnt = 0;
    double sampleRate = 0.0;
    double scale = 1.0;
    double rateFactor = 1.0;
    SignalAnalysis::FadeIn fadeIn;
    KpFilterChain filters;
    std::int64_t settling = 0;
    std::vector<double> block;
    std::vector<double> period;
    LevelCrossingDetector crossing;
    int crossings = 0;
    int samplesSinceFirst = 0;
    double frequency = 0.0;
    KpReadings readings;
};

// What the station's packet thread asks of the measuring side: KpEngine, or a stand-in that
// measures without a device (the tests, the fuzz target).
class KpStationEngine {
public:
    virtual ~KpStationEngine() = default;
    // Starts the measuring loop; false when it could not be started.
    virtual bool Start() = 0;
    // Asks the loop to stop.
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    // Into the mailbox (a new stamp is taken over); every readings slot restarts.
    virtual void ApplySettings(const KpMeasSettings& settings) = 0;
    // Takes changed settings and new readings out of the mailbox.
    virtual void Poll(KpMeasSettings& settings, KpReadings& readings, bool& settingsChanged, bool& readingsNew) = 0;
};

class KpEngine : public KM7Device, public KpStationEngine {
public:
    KpEngine();
    ~KpEngine() override;

    void ApplySettings(const KpMeasSettings& settings) override;
    void Poll(KpMeasSettings& settings, KpReadings& readings, bool& settingsChanged, bool& readingsNew) override;
    std::wstring GetErrorText() const;
    bool IsErrorFree() const;
    bool Start() override;
    void Stop() override;
    bool IsRunning() const override { return KM7Device::IsRunning(); }

    // The measuring loop's steps.
    void PrepareDevice();
    void SetupProcessing();
    void ProcessBlock();
    // The same processing without a device, for a stand-in loop: the settings in the mailbox
    // taken and the processing set up for the rate; then each block of the measured channel in
    // millivolts, of up to `blockSamples` samples each (a stand-in's blocks are mostly far shorter
    // than the device's). Settings of another input ask for a restart (IsRestartRequested), which
    // the stand-in answers with a new StartProcessing.
    void StartProcessing(double sampleRate, std::size_t blockSamples = KpProcessing::BLOCK_ROOM);
    void ProcessMillivolts(const double* samples, int n);
    void SkipBlocks() {}
    void OnCycleStart() override { PrepareDevice(); }
    void OnSetupDone() override { SetupProcessing(); }
    void OnBlockComplete() override { ProcessBlock(); }
    void OnSkipBlock() override { SkipBlocks(); }

    // Logged, the first one kept, measuring ended.
    void SetError(const std::wstring& text);
    // Sees each block of the measured channel (mV) as the processing takes it, on the loop thread;
    // set before Start (tests compare the readings with the input).
    void SetInputObserver(std::function<void(const double*, int)> observer) { m_inputObserver = std::move(observer); }

    std::uint8_t GetChannelInModule() const { return m_channelInModule; }
    const KpProcessing& GetProcessing() const { return m_processing; }

private:
    // The mailbox's settings become the current ones.
    void TakeSettings();
    void RunProcessingSetup(double sampleRate, std::size_t blockRoom);

    KpMailbox m_mailbox{1};
    std::uint8_t m_channelInModule = 0;
    KpMeasSettings m_current;
    KpBoard m_boardInEffect;
    KpProcessing m_processing;
    double m_sampleRate = 0.0;  // of the current processing set-up
    std::size_t m_blockRoom = KpProcessing::BLOCK_ROOM;  // the same
    std::vector<double> m_input;  // the measured channel of a block in millivolts
    std::function<void(const double*, int)> m_inputObserver;
    mutable std::mutex m_errorLock;
    std::wstring m_errorText;
    bool m_errorFree = true;
};
