#pragma once

#include <cfloat>
#include <memory>

// What kind of signal a packet holds (time waveform, amplitudes) and the cache of its largest
// absolute value and of the peak of those values since the unit last changed, which the graphs
// use for scaling. Every object belongs to one packet, which points it back at itself.
namespace k6120 {

class SignalPacket;

// The base kind caches nothing and answers 0.
class SignalCharacteristics {
public:
    SignalCharacteristics() = default;
    SignalCharacteristics(const SignalCharacteristics&) = delete;
    SignalCharacteristics& operator=(const SignalCharacteristics&) = delete;
    virtual ~SignalCharacteristics() = default;

    // A new default object of the same kind.
    virtual std::shared_ptr<SignalCharacteristics> CreateDefault() const;
    // The samples changed: forget the largest absolute value.
    virtual void Invalidate() {}
    // The unit changed: forget the peak.
    virtual void ResetPeak() {}
    virtual double GetMaxAbs() { return 0.0; }
    virtual double GetPeak() { return 0.0; }

    SignalPacket* GetPacket() const { return m_packet; }
    // Called by the packet that takes this object.
    void SetPacket(SignalPacket* packet) { m_packet = packet; }

protected:
    SignalPacket* m_packet = nullptr;
};

// A fresh base object (each packet gets its own, so the back pointer is never shared).
std::shared_ptr<SignalCharacteristics> MakeDefaultCharacteristics();

// Caches the largest absolute sample value and its peak; −DBL_MAX marks "not computed".
class SignalCharacteristicsCommon : public SignalCharacteristics {
public:
    SignalCharacteristicsCommon() = default;

    std::shared_ptr<SignalCharacteristics> CreateDefault() const override;
    void Invalidate() override;
    void ResetPeak() override;
    // An empty signal answers DBL_MAX, the no-value marker.
    double GetMaxAbs() override;
    // The largest GetMaxAbs since the last ResetPeak.
    double GetPeak() override;

protected:
    // Records a newly computed largest absolute value and raises the peak to it.
    void Store(double maxAbs);
    bool HasMaxAbs() const;

    double m_maxAbs = -DBL_MAX;
    double m_peak = -DBL_MAX;
};

// Time waveforms.
class SignalCharacteristicsTime : public SignalCharacteristicsCommon {
public:
    SignalCharacteristicsTime() = default;
    std::shared_ptr<SignalCharacteristics> CreateDefault() const override;
};

// Amplitudes and spectra.
class SignalCharacteristicsAmpl : public SignalCharacteristicsCommon {
public:
    SignalCharacteristicsAmpl() = default;
    std::shared_ptr<SignalCharacteristics> CreateDefault() const override;
};

// Run-time kind tests: null when the object is of another kind.
SignalCharacteristicsAmpl* AsAmplitude(SignalCharacteristics* characteristics);
SignalCharacteristicsCommon* AsCommon(SignalCharacteristics* characteristics);
SignalCharacteristicsTime* AsTime(SignalCharacteristics* characteristics);

}  // namespace k6120
