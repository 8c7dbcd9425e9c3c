#pragma once

#include "units/ValueWithUnit.hpp"

#include <memory>
#include <string>
#include <vector>

namespace k6120 {
class DataBuffer;
struct DataCellTypeParam;
}

// The speed and line-frequency detection before a measurement whose evaluation needs them: it
// decides from the app's measurements what is missing, takes a value the app already has, asks the
// user or builds a short detection measurement (one per value, speed first), and evaluates it when
// the detection run ended. Owned by the measuring screen for the run. User-interface thread only.
namespace widgets {

class CNotifyWnd;

class SpeedDetector {
public:
    SpeedDetector();
    ~SpeedDetector();
    SpeedDetector(const SpeedDetector&) = delete;
    SpeedDetector& operator=(const SpeedDetector&) = delete;

    // forceSpeed: a speed even without a Verdix measurement; ask: from the user instead of a
    // detection; linear: a surface speed; givenSpeed: the value the app already has (none: no unit).
    void Prepare(const std::vector<k6120::DataBuffer*>& measurements, bool forceSpeed, bool ask, bool linear,
                 const k6120::ValueWithUnit& givenSpeed);
    // The detection measurements that exist, speed first; at most two.
    std::vector<k6120::DataBuffer*> GetDetectionBuffers() const;
    // Evaluates the line-frequency detection and, when that succeeded, the speed detection, then
    // copies both values with whether each was detected (rather than given or entered).
    void Finish(k6120::ValueWithUnit& speed, bool& speedDetected, k6120::ValueWithUnit& lineFrequency,
                bool& lineFrequencyDetected);
    // Every needed value holds a value above 0 with a unit; the app measures only then.
    bool IsComplete() const;
    bool NeedsBoth() const { return m_speedNeeded && m_lineFrequencyNeeded; }
    // A message box with the texts as lines, headed by what the detection buffers were for.
    void ReportFailures(const std::vector<std::wstring>& texts);

    // One detection: true when it needs nothing more (no buffer of that kind, a detected, chosen
    // or entered value); false when the buffer holds no block or the user cancelled.
    bool Evaluate(bool speed, k6120::ValueWithUnit& value, bool& detected);
    // The user picks one of the spectrum's peak frequencies (Hz) or enters the value; false on cancel.
    bool ChooseFromSpectrum(bool speed, k6120::ValueWithUnit& value, const std::vector<double>& candidates,
                            k6120::DataBuffer* spectrum);

    bool IsSpeedNeeded() const { return m_speedNeeded; }
    bool IsLineFrequencyNeeded() const { return m_lineFrequencyNeeded; }
    const k6120::ValueWithUnit& GetSpeed() const { return m_speed; }
    const k6120::ValueWithUnit& GetLineFrequency() const { return m_lineFrequency; }
    // The text of the notice shown while the detection runs; empty without one.
    const std::wstring& GetNoticeText() const { return m_noticeText; }

    // The detection spectra: 0 to 800 Hz in 800 lines, one plain average. False with the reason
    // "Improper sensor" when no channel of the measurements fits.
    static bool ConfigureSpeedDetection(const std::vector<k6120::DataBuffer*>& measurements,
                                        k6120::DataCellTypeParam& settings, std::vector<std::wstring>& reasons);
    static bool ConfigureLineFrequencyDetection(const std::vector<k6120::DataBuffer*>& measurements,
                                                k6120::DataCellTypeParam& settings,
                                                std::vector<std::wstring>& reasons);

    // Measurement kinds that need a speed or a line frequency (density and min/max measurements
    // count by their underlying kind).
    static bool AnyIsVerdix(const std::vector<k6120::DataBuffer*>& measurements);
    static bool AnyNeedsLineFrequency(const std::vector<k6120::DataBuffer*>& measurements);
    static bool AnyNeedsMcaSpeed(const std::vector<k6120::DataBuffer*>& measurements);
    static bool AnyNeedsSpeedOrLineFrequency(const std::vector<k6120::DataBuffer*>& measurements);

private:
    void OpenNotice();

    bool m_linear = false;
    k6120::ValueWithUnit m_speed;
    bool m_speedDetected = false;
    k6120::ValueWithUnit m_lineFrequency;
    bool m_lineFrequencyDetected = false;
    std::unique_ptr<k6120::DataBuffer> m_speedBuffer;
    std::unique_ptr<k6120::DataBuffer> m_lineFrequencyBuffer;
    std::unique_ptr<CNotifyWnd> m_notice;
    std::wstring m_noticeText;
    bool m_speedNeeded = false;
    bool m_lineFrequencyNeeded = false;
};

// The user's entry of a speed (rotational, or linear) or of the line frequency, in the user's unit
// of it. The value stored is the entry's absolute value; 0 and values above 50000 Hz (1000 m/s for
// a linear speed) are refused with a message and the dialog opens again. False on cancel, the
// value then unchanged. warn adds the tacho warning under a speed's heading.
bool AskSpeedOrLineFrequency(bool speed, bool linear, k6120::ValueWithUnit& value, bool warn);
// A message box headed "Speed could not be detected" or "Line frequency could not be detected".
void ReportNotDetected(bool speed, const std::vector<std::wstring>& texts);
// The leading decimal number of an entry (point as separator, optional sign); 0 without one.
double ParseLeadingNumber(const std::wstring& text);

}  // namespace widgets
