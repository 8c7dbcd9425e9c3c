#include "widgets/SpeedDetector.hpp"

#include "buffers/DataBuffer.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/CTextEditDlg.hpp"

namespace widgets {

namespace {

bool IsType(const k6120::DataBuffer* buffer, int type)
{
    if (buffer == nullptr) {
        return false;
    }
    const auto& settings = buffer->GetLiveSettings();
    const int kind = (settings.dataType == k6120::DATA_TYPE_DENSITY || settings.dataType == k6120::DATA_TYPE_MIN_MAX)
                         ? static_cast<int>(settings.baseDataType)
                         : static_cast<int>(settings.dataType);
    return kind == type;
}

// A spectrum from 0 Hz to 800 Hz in 800 lines on the channel, one reading, in mm/s.
std::unique_ptr<k6120::DataBuffer> DetectionSpectrum(std::uint8_t channel)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    settings.block.spectrum.lines = 800;
    settings.block.spectrum.range = 800.0f;
    settings.block.spectrum.numAvg = 1;
    settings.block.spectrum.channel = channel;
    settings.block.spectrum.unit = k6120::UNIT_MM_S;
    auto buffer = k6120::DataBuffer::CreateByType(settings.dataType, settings.baseDataType, settings);
    if (buffer) {
        buffer->GetLiveSettings() = settings;
    }
    return buffer;
}

// The user's entry of a speed or line frequency in Hz (or m/s when linear); false on cancel.
bool AskSpeedOrLineFrequency(bool speed, bool linear, k6120::ValueWithUnit& value, bool warn)
{
    const k6120::Unit unit = linear ? k6120::UNIT_M_S : k6120::UNIT_HZ;
    const std::wstring& heading = !speed ? texts::SpeedDetection.EnterLineFreq
                                  : linear ? texts::MenuAnalyzer.EnterLinearSpeed
                                           : texts::MenuAnalyzer.EnterSpeed;
    CTextEditDlg dialog(heading + (linear ? L" [m/s]" : L" [Hz]"), L"", 0, std::nullopt, 1,
                        speed && warn ? texts::SpeedDetection.EnterSpeedWarning : std::wstring());
    if (dialog.DoModal() != 1) {
        return false;
    }
    const double entered = dialog.GetValue();
    if (!(entered > 0.0)) {
        return false;
    }
    value = k6120::ValueWithUnit(entered, unit);
    return true;
}

}  // namespace

SpeedDetector::SpeedDetector() = default;
SpeedDetector::~SpeedDetector() = default;

bool SpeedDetector::AnyIsVerdix(const std::vector<k6120::DataBuffer*>& measurements)
{
    for (const k6120::DataBuffer* buffer : measurements) {
        if (IsType(buffer, k6120::DATA_TYPE_VERDIX)) {
            return true;
        }
    }
    return false;
}

bool SpeedDetector::AnyNeedsSpeedOrLineFrequency(const std::vector<k6120::DataBuffer*>& measurements)
{
    return AnyIsVerdix(measurements);
}

void SpeedDetector::Prepare(const std::vector<k6120::DataBuffer*>& measurements, bool forceSpeed, bool ask,
                            bool linear, const k6120::ValueWithUnit& givenSpeed)
{
    m_linear = linear;
    m_speed = givenSpeed;
    m_speedDetected = false;
    m_lineFrequency.Clear();
    m_lineFrequencyDetected = false;
    m_speedBuffer.reset();
    m_lineFrequencyBuffer.reset();
    m_speedNeeded = false;
    m_lineFrequencyNeeded = false;

    const bool haveSpeed = givenSpeed.HasUnit() &&
                           (linear ? givenSpeed.GetUnit().IsVelocity() : givenSpeed.GetUnit().IsFrequency());
    bool failed = false;
    if (!haveSpeed && (forceSpeed || AnyIsVerdix(measurements))) {
        m_speedNeeded = true;
        if (ask) {
            if (!AskSpeedOrLineFrequency(true, linear, m_speed, true)) {
                m_speed = k6120::ValueWithUnit(0.0, linear ? k6120::UNIT_M_S : k6120::UNIT_HZ);
            }
        } else {
            std::vector<std::wstring> reasons;
            if (!ConfigureSpeedDetection(measurements, reasons)) {
                reasons.insert(reasons.begin(), L"");
                ShowMessageBox(texts::SpeedDetection.SpeedCouldNotBeDetected, reasons.size() > 1 ? reasons[1] : L"");
                failed = true;
            }
        }
    }
    if (failed) {
        m_speedBuffer.reset();
        m_lineFrequencyBuffer.reset();
    }
    OpenNotice();
}

bool SpeedDetector::ConfigureSpeedDetection(const std::vector<k6120::DataBuffer*>& measurements,
                                            std::vector<std::wstring>& reasons)
{
    // The first channel any of the app's measurements uses; the detection reads it in mm/s.
    std::uint8_t channel = 0;
    for (const k6120::DataBuffer* buffer : measurements) {
        if (buffer != nullptr) {
            channel = buffer->GetLiveSettings().block.spectrum.channel;
            break;
        }
    }
    m_speedBuffer = DetectionSpectrum(channel);
    if (!m_speedBuffer) {
        reasons.push_back(texts::SpeedDetection.ImproperSensor);
        return false;
    }
    return true;
}

void SpeedDetector::OpenNotice()
{
    m_notice.reset();
    m_noticeText.clear();
    if (m_speedBuffer && m_lineFrequencyBuffer) {
        m_noticeText = texts::SpeedDetection.LineFreqAndSpeedDetection;
    } else if (m_lineFrequencyBuffer) {
        m_noticeText = texts::SpeedDetection.LineFreqDetection;
    } else if (m_speedBuffer) {
        m_noticeText = texts::SpeedDetection.SpeedDetection;
    }
    if (!m_noticeText.empty()) {
        m_notice = std::make_unique<CNotifyWnd>(m_noticeText, true, false);
    }
}

std::vector<k6120::DataBuffer*> SpeedDetector::GetMeasurements() const
{
    std::vector<k6120::DataBuffer*> result;
    if (m_speedBuffer) {
        result.push_back(m_speedBuffer.get());
    }
    if (m_lineFrequencyBuffer) {
        result.push_back(m_lineFrequencyBuffer.get());
    }
    return result;
}

bool SpeedDetector::Evaluate(bool speed, k6120::ValueWithUnit& value, bool& detected)
{
    k6120::DataBuffer* buffer = speed ? m_speedBuffer.get() : m_lineFrequencyBuffer.get();
    if (buffer == nullptr) {
        return true;
    }
    std::uint32_t status = 0;
    double blockSpeed = 0.0;
    bool hasData = false;
    {
        std::lock_guard lock(buffer->Mutex());
        hasData = buffer->GetBlockCounter() > 0 || buffer->GetLiveHeader().averages > 0;
        status = buffer->GetLiveHeader().status;
        blockSpeed = buffer->GetLiveHeader().speed;
    }
    if (!hasData) {
        return false;
    }
    const bool bad = (status & 0x80u) != 0;
    if (status == 0 && !bad && speed && blockSpeed > 0.0) {
        value = k6120::ValueWithUnit(blockSpeed, k6120::UNIT_HZ);
        detected = true;
        return true;
    }
    if (bad) {
        ShowMessageBox(texts::SpeedDetection.SpeedCouldNotBeMeasured, L"");
    }
    // Without the peak chooser the user enters the value.
    value.Clear();
    detected = false;
    return AskSpeedOrLineFrequency(speed, m_linear, value, !bad);
}

void SpeedDetector::TakeResults(k6120::ValueWithUnit& speed, bool& speedValid, k6120::ValueWithUnit& lineFrequency,
                                bool& lineFrequencyValid)
{
    if (Evaluate(false, m_lineFrequency, m_lineFrequencyDetected)) {
        Evaluate(true, m_speed, m_speedDetected);
    }
    speed = m_speed;
    speedValid = m_speed.HasUnit() && m_speed.GetValue() > 0.0;
    lineFrequency = m_lineFrequency;
    lineFrequencyValid = m_lineFrequency.HasUnit() && m_lineFrequency.GetValue() > 0.0;
}

bool SpeedDetector::ResultsValid() const
{
    if (m_speedNeeded && !(m_speed.HasUnit() && m_speed.GetValue() > 0.0)) {
        return false;
    }
    if (m_lineFrequencyNeeded && !(m_lineFrequency.HasUnit() && m_lineFrequency.GetValue() > 0.0)) {
        return false;
    }
    return true;
}

void SpeedDetector::ShowErrors(const std::vector<std::wstring>& errors)
{
    std::wstring heading;
    if (m_speedBuffer && m_lineFrequencyBuffer) {
        heading = texts::SpeedDetection.SpeedAndLineFreqCouldNotBeDetected;
    } else if (m_speedBuffer) {
        heading = texts::SpeedDetection.SpeedCouldNotBeDetected;
    } else if (m_lineFrequencyBuffer) {
        heading = texts::SpeedDetection.LineFreqCouldNotBeDetected;
    }
    std::wstring text;
    for (const std::wstring& line : errors) {
        text += (text.empty() ? L"" : L"\n") + line;
    }
    ShowMessageBox(heading, text);
}

}  // namespace widgets
