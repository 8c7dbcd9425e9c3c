#pragma once

#include "analysis/LevelCrossingDetector.hpp"
#include "analysis/PeakFinder.hpp"
#include "analysis/PulseFrequencyEstimator.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace k6120 {
class ChannelGroupSettings;
}

// The running speed of the measured machine, in Hz, for the processors that need it: a fixed or
// server-set value, the DC value of a DC channel, level crossings of an AC channel, the device's
// tacho decoding, or the largest peak of a spectrum inside a speed interval. Each source guards
// its data with its own lock; blocks arrive on the measuring-loop thread, readers are anywhere.
namespace SignalAnalysis {

class IirIntegrator;

enum SpeedSourceKind {
    SPEED_SOURCE_COMMON = 0,
    SPEED_SOURCE_NO_SPEED,
    SPEED_SOURCE_DC,
    SPEED_SOURCE_VALUE,
    SPEED_SOURCE_AC_SIGNAL,
    SPEED_SOURCE_SPECTRUM,
    SPEED_SOURCE_SPECTRUM_LINE_FREQ,
    SPEED_SOURCE_TACHO,
    SPEED_SOURCE_SERVER,
};
// Kind number → the JSON "type" text of the speed-source settings.
const std::map<int, std::string>& SpeedSourceTypeNames();

class SpectrumProcessorLink;

class SpeedSource {
public:
    virtual ~SpeedSource() = default;
    // n speeds and n pulse flags of the current block; valid tells whether there is a speed.
    virtual void GetSamples(bool wantPulses, double* speeds, std::uint8_t* pulses, int n, bool& valid) = 0;
    virtual double GetValue(int index) = 0;
    virtual bool IsValid() = 0;
    virtual bool IsSpectrumBased() { return false; }
    virtual SpectrumProcessorLink* GetSpectrumProcessor() { return nullptr; }

protected:
    std::recursive_mutex m_lock;
};

// A held value: the "no speed", "value" and "server" kinds and the base of the DC and spectrum kinds.
class ValueSpeedSource : public SpeedSource {
public:
    ValueSpeedSource() = default;
    explicit ValueSpeedSource(double value) { SetValue(value); }
    // Below the minimum the value is 0; valid either way.
    void SetValue(double value);
    void GetSamples(bool wantPulses, double* speeds, std::uint8_t* pulses, int n, bool& valid) override;
    double GetValue(int index) override;
    bool IsValid() override;

protected:
    double m_value = 0.0;
    double m_minimum = 0.0;
    bool m_valid = false;
};

// A speed per sample of the last block, with the flags of the pulses that ended a period.
class SignalSpeedSource : public SpeedSource {
public:
    // More samples than stored repeat the last speed (and the last flag when pulses are wanted).
    void GetSamples(bool wantPulses, double* speeds, std::uint8_t* pulses, int n, bool& valid) override;
    double GetValue(int index) override;
    bool IsValid() override;

protected:
    std::vector<double> m_speeds;
    std::vector<std::uint8_t> m_pulses;
};

// Fed by the module's block processing on the measuring-loop thread. The module's channel
// settings carry no rate, so the rate comes beside them.
class SignalListener {
public:
    virtual ~SignalListener() = default;
    virtual void Setup(const k6120::ChannelGroupSettings& settings, double sampleRate) = 0;
    virtual void Reset() = 0;
};

class AcSignalListener : public SignalListener {
public:
    virtual void OnBlock(const double* samples, int n) = 0;
};

class DcSignalListener : public SignalListener {
public:
    virtual void OnBlock(double dcValue) = 0;
};

class TachoSignalListener : public SignalListener {
public:
    virtual void OnBlock(const double* speeds, const std::uint8_t* pulses, int n) = 0;
};

class AcSignalSpeedSource : public SignalSpeedSource, public AcSignalListener {
public:
    // Channel 0 to 3 within the module; another index throws utils::UtilsError.
    explicit AcSignalSpeedSource(int channel);
    ~AcSignalSpeedSource() override;
    void Setup(const k6120::ChannelGroupSettings& settings, double sampleRate) override;
    void Reset() override;
    void OnBlock(const double* samples, int n) override;
    bool HasLowPass() const { return m_lowPass != nullptr; }
    double GetHysteresis() const { return m_hysteresis; }

private:
    int m_channel;
    std::unique_ptr<IirIntegrator> m_lowPass;  // 1000 Hz; none when the rate is too low
    std::vector<double> m_filtered;
    double m_minimumLevel = 0.0;
    double m_hysteresis;
    LevelCrossingDetector m_detector;
    PulseFrequencyEstimator m_estimator;
};

class DcSpeedSource : public ValueSpeedSource, public DcSignalListener {
public:
    // Channel 0 to 3 within the module; another index throws utils::UtilsError.
    explicit DcSpeedSource(int channel);
    void Setup(const k6120::ChannelGroupSettings& settings, double sampleRate) override;
    void Reset() override;
    // speed = (value − offset) / scale.
    void OnBlock(double dcValue) override;

private:
    int m_channel;
    double m_scale = 1.0;
    double m_offset = 0.0;
};

class TachoSpeedSource : public SignalSpeedSource, public TachoSignalListener {
public:
    void Setup(const k6120::ChannelGroupSettings&, double) override {}
    void Reset() override;
    void OnBlock(const double* speeds, const std::uint8_t* pulses, int n) override;
};

class SpeedInterval {
public:
    virtual ~SpeedInterval() = default;
    virtual std::pair<double, double> GetRange() = 0;
    virtual double GetNominal() = 0;
};

class SpeedIntervalValues : public SpeedInterval {
public:
    SpeedIntervalValues(double lower, double upper) : m_range(lower, upper) {}
    std::pair<double, double> GetRange() override { return m_range; }
    double GetNominal() override { return 0.0; }

private:
    std::pair<double, double> m_range;
};

// Just below another source's speed times a factor: the "spectrum with line freq" kind.
class SpeedIntervalSpeedSource : public SpeedInterval {
public:
    SpeedIntervalSpeedSource(std::shared_ptr<SpeedSource> base, double factor);
    // (b − p·b/100, b) with b = base speed × factor and p = "speed detection tolerance [%]";
    // (0, 0) when b is 0.
    std::pair<double, double> GetRange() override;
    // b − 0.005·b, or 0 when that is not positive.
    double GetNominal() override;

private:
    std::shared_ptr<SpeedSource> m_base;
    double m_factor;
};

class DataProcessorSpecListener {
public:
    virtual ~DataProcessorSpecListener() = default;
    virtual void Setup(const double* values, int count) = 0;
    virtual void OnSpectrum() = 0;
};

// What a spectrum speed source needs of the spectrum processor it reads (the processor of the
// data-processor layer implements it).
class SpectrumProcessorLink {
public:
    virtual ~SpectrumProcessorLink() = default;
    // Called on each new result with its time stamp (100 ns ticks) and whether its data status
    // shows a fault by the data-status check with the global flags and the third flag clear.
    using ResultCallback = std::function<void(std::uint64_t timeStamp, bool dataFault)>;
    virtual void AddResultCallback(ResultCallback callback) = 0;
    virtual void SetSpectrumListener(DataProcessorSpecListener* listener) = 0;
    virtual double GetSpectrumOffset() const = 0;  // start frequency, Hz
    virtual double GetSpectrumStep() const = 0;    // frequency resolution, Hz
    virtual std::uint64_t GetResultTime() const = 0;
};

class SpectrumSpeedSource : public ValueSpeedSource, public DataProcessorSpecListener {
public:
    // Registers the result callback and itself as the processor's spectrum listener.
    SpectrumSpeedSource(SpectrumProcessorLink* processor, std::shared_ptr<SpeedInterval> interval,
                        double minimumPeakEnergy);
    void Setup(const double* values, int count) override;
    void OnSpectrum() override;
    void OnResult(std::uint64_t timeStamp, bool dataFault);
    bool IsSpectrumBased() override { return true; }
    SpectrumProcessorLink* GetSpectrumProcessor() override { return m_processor; }

private:
    std::shared_ptr<SpeedInterval> m_interval;
    SpectrumProcessorLink* m_processor;
    std::unique_ptr<PeakFinder> m_finder;
    double m_minimumPeakEnergy;
    std::uint64_t m_lastTime = 0;
};

}  // namespace SignalAnalysis
