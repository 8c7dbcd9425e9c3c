#pragma once

#include "units/ValueWithUnit.hpp"

#include <memory>
#include <string>
#include <vector>

namespace k6120 {
class DataBuffer;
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
    // The detection measurements, speed first; at most two.
    std::vector<k6120::DataBuffer*> GetMeasurements() const;
    // Evaluates the detection measurements (line frequency first) and copies both values with
    // whether each holds a value.
    void TakeResults(k6120::ValueWithUnit& speed, bool& speedValid, k6120::ValueWithUnit& lineFrequency,
                     bool& lineFrequencyValid);
    bool NeedsBoth() const { return m_speedNeeded && m_lineFrequencyNeeded; }
    // Every asked value holds a value.
    bool ResultsValid() const;
    // A message box with the texts, headed by what could not be detected.
    void ShowErrors(const std::vector<std::wstring>& errors);

    bool IsSpeedNeeded() const { return m_speedNeeded; }
    bool IsLineFrequencyNeeded() const { return m_lineFrequencyNeeded; }
    const std::wstring& GetNoticeText() const { return m_noticeText; }

    // Measurement kinds that need a speed or a line frequency.
    static bool AnyIsVerdix(const std::vector<k6120::DataBuffer*>& measurements);
    static bool AnyNeedsSpeedOrLineFrequency(const std::vector<k6120::DataBuffer*>& measurements);

private:
    bool Evaluate(bool speed, k6120::ValueWithUnit& value, bool& detected);
    bool ConfigureSpeedDetection(const std::vector<k6120::DataBuffer*>& measurements,
                                 std::vector<std::wstring>& reasons);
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

}  // namespace widgets
