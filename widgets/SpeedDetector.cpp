/*
 * Obtains the running speed and the line frequency that a set of measurements needs, by a short
 * detection measurement, a choice among spectrum peaks or a typed entry. Prepare decides which
 * values are needed and builds at most one detection buffer for each. GetDetectionBuffers lends
 * these buffers out to be filled, and Finish then turns their contents into values, opening
 * dialogs where a block gives no direct answer. IsComplete compares the values with the needs
 * noted by Prepare, so it has its full meaning only after Finish. The values, the need flags and
 * the two buffers are the state that these steps share.
 */
#include "widgets/SpeedDetector.hpp"

#include "analysis/PeakFinder.hpp"
#include "buffers/BufferFactory.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/UserUnits.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/DlgSelect.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <stdexcept>

namespace widgets {

namespace {

// The detection spectrum: 0 to 800 Hz in 800 lines (1 Hz a line).
constexpr float DETECTION_RANGE_HZ = 800.0f;
constexpr std::int32_t DETECTION_LINES = 800;
// Entries above these are no running speed or line frequency of a machine.
constexpr double ENTRY_LIMIT_HZ = 50000.0;
constexpr double ENTRY_LIMIT_M_S = 1000.0;
// The block status flag of a speed too low (or missing) to measure with.
constexpr std::uint32_t STATUS_LOW_SPEED = 0x80;
// The point identifiers of the two detection measurements.
constexpr std::uint32_t SPEED_DETECTION_ID = 1;
constexpr std::uint32_t LINE_FREQUENCY_DETECTION_ID = 2;

// A null buffer counts as DATA_TYPE_UNDEF, so the checks built on this accept lists with null
// entries.
std::int32_t KindOf(const k6120::DataBuffer* buffer)
{
    return buffer == nullptr ? k6120::DATA_TYPE_UNDEF : buffer->GetLiveSettings().GetEffectiveKind();
}

bool IsMcaNeedingLineFrequency(const k6120::DataBuffer* buffer)
{
    // The kind test also guards the pointer: a null buffer is never of kind MCSA, so the settings
    // are not read for it. Keep it on the left of the &&.
    return KindOf(buffer) == k6120::DATA_TYPE_MCSA && buffer->GetLiveSettings().IsMotorValue1Unset();
}

bool IsMcaNeedingSpeed(const k6120::DataBuffer* buffer)
{
    return KindOf(buffer) == k6120::DATA_TYPE_MCSA && buffer->GetLiveSettings().IsMotorValue2Unset();
}

// A value an app has or a user entered: above 0 (and finite) with a unit of the quantity.
bool HoldsValue(const k6120::ValueWithUnit& value)
{
    return value.HasUnit() && std::isfinite(value.GetValue()) && value.GetValue() > 0.0;
}

// A spectrum of the user's settings defaults with the detection's band, channel and unit. One
// reading with no overlap, plain (untriggered) averaging, no zoom, the whole band and a measured
// (not entered) value: the detection must end after one block whatever the defaults say.
k6120::DataCellTypeParam DetectionSpectrum(std::uint8_t channel, const k6120::Unit& unit, float fromHz)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_SPEC;
    settings.baseDataType = k6120::DATA_TYPE_SPEC;
    // The kind has to be set before the defaults are loaded, and the detection's own values after
    // it, so that no user default survives in a field the detection depends on.
    settings.LoadKindDefaults();
    k6120::SpectrumSpec& spectrum = settings.block.spectrum;
    spectrum.highpass = fromHz;
    spectrum.range = DETECTION_RANGE_HZ;
    spectrum.lines = DETECTION_LINES;
    spectrum.channel = channel;
    spectrum.unit = unit;
    spectrum.numAvg = 1;
    spectrum.numAvgLegacy = 1;
    spectrum.overlap = 0;
    spectrum.specAvgEx = 0;
    spectrum.zoomSpectrum = false;
    spectrum.fullSpectrum = false;
    settings.subtype = 0;
    return settings;
}

std::unique_ptr<k6120::DataBuffer> MakeDetectionBuffer(const k6120::DataCellTypeParam& settings, std::uint32_t id)
{
    // A failed creation is logged and handed on as null. The caller then simply has no buffer: no
    // notice, nothing to fill, and Evaluate leaves the value as it was.
    std::unique_ptr<k6120::DataBuffer> buffer = k6120::MakeDataBuffer(settings, id);
    if (!buffer) {
        appLog.WriteFormatted(0, L"SpeedDetector::Prepare: no buffer for the detection of kind %d",
                              static_cast<int>(settings.dataType));
    }
    return buffer;
}

// The AC channel exists in the instrument and is on in its source.
bool ChannelExists(const Instrument& instrument, std::uint32_t channel)
{
    // The test for perModule above 0 must come first, as it protects the division. Channels count
    // from 0: with 4 per module and 2 modules, channel 5 is in module 1 and exists, while channel
    // 8 would be in module 2 and does not.
    const std::uint32_t perModule = instrument.GetAcPerModule();
    return perModule > 0 && channel / perModule < instrument.GetModuleCount() &&
           instrument.IsAcChannelActive(channel) && instrument.GetAcChannel(channel) != nullptr;
}

// A channel usable for the speed detection: 0 not usable, 1 velocity, 2 displacement only.
int ChannelFit(const Instrument& instrument, std::uint32_t channel)
{
    bool displacement = false;
    // The existence check runs first, so only a channel that is present and switched on is looked
    // up. The lookup also fills in displacement, which separates result 2 from result 1.
    if (!ChannelExists(instrument, channel) || !instrument.FindVibrationChannel(channel, displacement)) {
        return 0;
    }
    return displacement ? 2 : 1;
}

std::wstring WithUnitText(const std::wstring& text, const std::wstring& unit) { return text + L" [" + unit + L"]"; }

// The entry's name, heading and unit: a linear speed, a rotational speed or the line frequency.
struct EntryKind {
    // Both pointers refer to the strings of the text catalogue and are not owned; the unit is a
    // copy.
    const std::wstring* name;
    const std::wstring* heading;
    k6120::Unit unit;
};

// The linear flag matters only for a speed; for the line frequency it is ignored.
EntryKind GetEntryKind(bool speed, bool linear)
{
    if (!speed) {
        return {&texts::Common.LineFrequency, &texts::SpeedDetection.EnterLineFreq,
                k6120::GetFrequencyUnitDescriptor()};
    }
    if (linear) {
        return {&texts::Common.LinearSpeed, &texts::MenuAnalyzer.EnterLinearSpeed, globals.GetVelocityUnit()};
    }
    return {&texts::Common.Speed, &texts::MenuAnalyzer.EnterSpeed, k6120::GetSpeedUnitDescriptor()};
}

// The limit, in the entry's unit, that the entry exceeds; none when it is within.
std::optional<std::wstring> ExceededLimit(double value, const k6120::Unit& unit)
{
    const k6120::ValueWithUnit entered(value, unit);
    // The limit is shown in the unit the user typed in: for an entry in rpm, 50000 Hz reads as
    // 3000000.
    const auto limitText = [&unit](const k6120::ValueWithUnit& limit) {
        return limit.ConvertTo(unit).ToText(3, false, false, false);
    };
    // The unit itself selects the limit. If it converts to Hz, the frequency limit decides and the
    // function returns from inside this block; if the conversion throws, the unit is tried as a
    // velocity instead. A value equal to the limit is accepted.
    try {
        if (entered.ConvertTo(k6120::UNIT_HZ).GetValue() > ENTRY_LIMIT_HZ) {
            return limitText(k6120::ValueWithUnit(ENTRY_LIMIT_HZ, k6120::UNIT_HZ));
        }
        return std::nullopt;
    } catch (const std::runtime_error&) {
    }
    try {
        if (entered.ConvertTo(k6120::UNIT_M_S).GetValue() > ENTRY_LIMIT_M_S) {
            return limitText(k6120::ValueWithUnit(ENTRY_LIMIT_M_S, k6120::UNIT_M_S));
        }
    } catch (const std::runtime_error&) {
        // With a unit of neither sort there is no limit to compare with, so the entry is logged
        // and let through.
        appLog.WriteFormatted(0, L"AskSpeedOrLineFrequency: the unit %s is neither a frequency nor a velocity",
                              unit.ToText());
    }
    return std::nullopt;
}

}  // namespace

// ---- entry and messages --------------------------------------------------------------------------

double ParseLeadingNumber(const std::wstring& text)
{
    // Takes blanks, one sign, then digits with one point, and ignores the rest: "  -12.5.3 Hz"
    // gives -12.5, "1e5" gives 1 and "1,5" gives 1. Text without a leading number gives 0, so a
    // caller cannot tell it from a typed 0.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    // Only digits with at most one point: no exponent, no "inf" or "nan", no hexadecimal.
    std::string digits;
    bool point = false;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= L'0' && c <= L'9') {
            digits += static_cast<char>(c);
        } else if (c == L'.' && !point) {
            point = true;
            digits += '.';
        } else {
            break;
        }
    }
    double value = 0.0;
    // from_chars does not depend on the locale, so the point is the decimal sign everywhere. It
    // reports an error for an empty string, for a lone point and for a number too large for a
    // double; each of these ends as 0.
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value)) {
        return 0.0;
    }
    return negative ? -value : value;
}

// Asks again until the entry is acceptable or the user cancels. On cancel it returns false and
// does not touch value, which is why the callers in this class clear the value first: an old one
// would otherwise pass for the answer.
bool AskSpeedOrLineFrequency(bool speed, bool linear, k6120::ValueWithUnit& value, bool warn)
{
    const EntryKind kind = GetEntryKind(speed, linear);
    const std::wstring unitText = kind.unit.ToText();
    const std::wstring heading = WithUnitText(*kind.heading, unitText);
    // The warning belongs to speeds only; a line frequency is asked for without it even when warn
    // is set.
    const std::wstring description = speed && warn ? texts::SpeedDetection.EnterSpeedWarning : std::wstring();
    for (;;) {
        CTextEditDlg dialog(heading, L"", 0, std::nullopt, 1, description);
        if (dialog.DoModal() != 1) {
            return false;
        }
        // The sign is dropped, so "-25" is accepted as 25.
        const double entered = std::fabs(ParseLeadingNumber(dialog.GetText()));
        // A speed or line frequency of 0 (or an entry without a number) is no value to measure
        // with: refused like a value out of range.
        if (!(entered > 0.0)) {
            ShowMustBeGreaterMessage(*kind.name, dialog.GetText(), L"0 " + unitText);
            continue;
        }
        if (const std::optional<std::wstring> limit = ExceededLimit(entered, kind.unit)) {
            // A value that is no frequency names the entry by its heading.
            const bool frequency = kind.unit.IsFrequency();
            ShowMustBeLessOrEqMessage(frequency ? *kind.name : *kind.heading, dialog.GetText(), *limit);
            continue;
        }
        // The value keeps the unit of the entry and is not converted to Hz, unlike a detected or
        // chosen value. Readers have to go by its unit.
        value = k6120::ValueWithUnit(entered, kind.unit);
        return true;
    }
}

void ReportNotDetected(bool speed, const std::vector<std::wstring>& texts)
{
    // The parameter texts does not hide the namespace of that name: in front of :: only namespaces
    // and types are looked up.
    ShowMessageLines(speed ? texts::SpeedDetection.SpeedCouldNotBeDetected
                           : texts::SpeedDetection.LineFreqCouldNotBeDetected,
                     texts);
}

// ---- the detector --------------------------------------------------------------------------------

SpeedDetector::SpeedDetector() = default;

SpeedDetector::~SpeedDetector()
{
    m_notice.reset();
    m_speedBuffer.reset();
    m_lineFrequencyBuffer.reset();
}

bool SpeedDetector::AnyIsVerdix(const std::vector<k6120::DataBuffer*>& measurements)
{
    return std::any_of(measurements.begin(), measurements.end(),
                       [](const k6120::DataBuffer* b) { return KindOf(b) == k6120::DATA_TYPE_VERDIX; });
}

bool SpeedDetector::AnyNeedsLineFrequency(const std::vector<k6120::DataBuffer*>& measurements)
{
    return std::any_of(measurements.begin(), measurements.end(), IsMcaNeedingLineFrequency);
}

bool SpeedDetector::AnyNeedsMcaSpeed(const std::vector<k6120::DataBuffer*>& measurements)
{
    return std::any_of(measurements.begin(), measurements.end(), IsMcaNeedingSpeed);
}

bool SpeedDetector::AnyNeedsSpeedOrLineFrequency(const std::vector<k6120::DataBuffer*>& measurements)
{
    return AnyIsVerdix(measurements) || AnyNeedsLineFrequency(measurements);
}

void SpeedDetector::Prepare(const std::vector<k6120::DataBuffer*>& measurements, bool forceSpeed, bool ask,
                            bool linear, const k6120::ValueWithUnit& givenSpeed)
{
    // Everything from an earlier run is reset before any decision, so the same detector can be
    // prepared again. This frees the old detection buffers, and pointers from GetDetectionBuffers
    // must not be used after it.
    m_linear = linear;
    m_speed = givenSpeed;
    m_speedDetected = false;
    m_lineFrequency.Clear();
    m_lineFrequencyDetected = false;
    m_speedBuffer.reset();
    m_lineFrequencyBuffer.reset();
    m_speedNeeded = false;
    m_lineFrequencyNeeded = false;
    bool failed = false;

    const k6120::Unit& givenUnit = givenSpeed.GetUnit();
    // The given speed counts only in the quantity asked for: 2 m/s is a speed when linear is set,
    // but is treated as missing when it is not.
    const bool haveSpeed = HoldsValue(givenSpeed) && (linear ? givenUnit.IsVelocity() : givenUnit.IsFrequency());
    // This case comes first and does not look at haveSpeed: a motor-current analysis lacking its
    // speed gets a measurement even when a usable speed was given.
    if (AnyNeedsMcaSpeed(measurements)) {
        // The motor-current analysis measures its speed on the tacho input.
        m_speedNeeded = true;
        k6120::DataCellTypeParam settings;
        settings.dataType = k6120::DATA_TYPE_SPEED;
        settings.baseDataType = k6120::DATA_TYPE_SPEED;
        settings.LoadKindDefaults();
        m_speedBuffer = MakeDetectionBuffer(settings, SPEED_DETECTION_ID);
    } else if (!haveSpeed && (forceSpeed || AnyIsVerdix(measurements))) {
        m_speedNeeded = true;
        if (ask) {
            // Cancelled: the speed stays without a unit and the app does not measure.
            m_speed.Clear();
            // The result can be ignored because a cancelled entry leaves m_speed cleared, which
            // IsComplete reports. As no buffer is made here, Finish keeps a typed speed as it is.
            AskSpeedOrLineFrequency(true, linear, m_speed, true);
        } else {
            k6120::DataCellTypeParam settings;
            std::vector<std::wstring> reasons;
            if (ConfigureSpeedDetection(measurements, settings, reasons)) {
                m_speedBuffer = MakeDetectionBuffer(settings, SPEED_DETECTION_ID);
            } else {
                ShowMessageLines(texts::SpeedDetection.SpeedCouldNotBeDetected, reasons);
                failed = true;
            }
        }
    }

    // Handled independently of the speed: both values may be needed, and this part runs even if
    // the speed could not be configured, so the user sees both reasons at once.
    if (AnyNeedsLineFrequency(measurements)) {
        m_lineFrequencyNeeded = true;
        k6120::DataCellTypeParam settings;
        std::vector<std::wstring> reasons;
        if (ConfigureLineFrequencyDetection(measurements, settings, reasons)) {
            m_lineFrequencyBuffer = MakeDetectionBuffer(settings, LINE_FREQUENCY_DETECTION_ID);
        } else {
            ShowMessageLines(texts::SpeedDetection.LineFreqCouldNotBeDetected, reasons);
            failed = true;
        }
    }

    // If either detection cannot be set up, neither is run. The need flags stay set, so IsComplete
    // still demands the values.
    if (failed) {
        m_speedBuffer.reset();
        m_lineFrequencyBuffer.reset();
    }
    OpenNotice();
}

bool SpeedDetector::ConfigureSpeedDetection(const std::vector<k6120::DataBuffer*>& measurements,
                                            k6120::DataCellTypeParam& settings, std::vector<std::wstring>& reasons)
{
    // First collects the candidate channels of all measurements, then takes the lowest one fit for
    // velocity, and the lowest displacement channel only if there is none. With channel 1 for
    // displacement and channels 3 and 5 for velocity, channel 3 is used. The set also removes
    // channels that several measurements share.
    const Instrument& instrument = GetInstrument();
    std::set<std::uint32_t> candidates;  // ascending channel order
    for (const k6120::DataBuffer* buffer : measurements) {
        if (buffer == nullptr) {
            continue;
        }
        const std::vector<std::uint8_t> channels = buffer->GetLiveSettings().GetAcChannels();
        const bool anyUsable = std::any_of(channels.begin(), channels.end(),
                                           [&](std::uint8_t n) { return ChannelFit(instrument, n) != 0; });
        if (KindOf(buffer) == k6120::DATA_TYPE_VERDIX && !anyUsable && !channels.empty()) {
            // A Verdix measurement on an unfit channel detects on a fit one of the same module.
            try {
                // When the module has no fit channel the exception is dropped on purpose: this
                // measurement adds no candidate, but another one still may.
                candidates.insert(instrument.SelectVibrationChannel(channels.front()).first);
            } catch (const std::runtime_error&) {
            }
            continue;
        }
        // Unfit channels may get in here; the loop below passes over them because their fit is 0.
        candidates.insert(channels.begin(), channels.end());
    }

    std::optional<std::uint32_t> velocity;
    std::optional<std::uint32_t> displacement;
    for (const std::uint32_t n : candidates) {
        const int fit = ChannelFit(instrument, n);
        if (fit == 1 && !velocity) {
            velocity = n;
        } else if (fit == 2 && !displacement) {
            displacement = n;
        }
    }
    if (!velocity && !displacement) {
        reasons.push_back(texts::SpeedDetection.ImproperSensor);
        return false;
    }
    const std::uint32_t channel = velocity ? *velocity : *displacement;
    const k6120::Unit unit = velocity ? globals.GetVelocityUnit() : globals.GetDisplacementUnit();
    // An integrated spectrum starts at 1 Hz: the integration would blow up the lines next to 0 Hz.
    double scale = 1.0;
    double offset = 0.0;
    int order = 0;
    // scale and offset are only there for the call; what counts is order, where above 0 means
    // integration. An acceleration sensor read as velocity therefore starts at 1 Hz, a velocity
    // sensor read as velocity at 0 Hz.
    const k6120::SensorSettings* sensor = instrument.GetAcChannel(channel);
    const bool integrated =
        sensor != nullptr && k6120::GetConversionEx(sensor->GetUnit(), unit, scale, offset, order) && order > 0;
    settings = DetectionSpectrum(static_cast<std::uint8_t>(channel), unit, integrated ? 1.0f : 0.0f);
    return true;
}

bool SpeedDetector::ConfigureLineFrequencyDetection(const std::vector<k6120::DataBuffer*>& measurements,
                                                    k6120::DataCellTypeParam& settings,
                                                    std::vector<std::wstring>& reasons)
{
    // The first measurement that lacks the line frequency and has a current sensor on its first
    // channel decides. Its other channels are not tried. The current is measured in amperes
    // without integration, so the band can start at 0 Hz.
    const Instrument& instrument = GetInstrument();
    for (const k6120::DataBuffer* buffer : measurements) {
        if (!IsMcaNeedingLineFrequency(buffer)) {
            continue;
        }
        const std::vector<std::uint8_t> channels = buffer->GetLiveSettings().GetAcChannels();
        if (!channels.empty() && ChannelExists(instrument, channels.front()) &&
            instrument.IsCurrentChannel(channels.front())) {
            settings = DetectionSpectrum(channels.front(), k6120::UNIT_A, 0.0f);
            return true;
        }
    }
    reasons.push_back(texts::SpeedDetection.ImproperSensor);
    return false;
}

void SpeedDetector::OpenNotice()
{
    // The old notice goes first, so a run that has nothing to detect leaves none on the screen.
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

std::vector<k6120::DataBuffer*> SpeedDetector::GetDetectionBuffers() const
{
    // The pointers stay owned by the detector and end with the next Prepare or with the detector
    // itself. The speed buffer comes first when both exist; the result is empty when nothing has
    // to be measured.
    std::vector<k6120::DataBuffer*> result;
    if (m_speedBuffer) {
        result.push_back(m_speedBuffer.get());
    }
    if (m_lineFrequencyBuffer) {
        result.push_back(m_lineFrequencyBuffer.get());
    }
    return result;
}

// Returns true when the caller may go on and false when the buffer is not filled, gives nothing to
// offer or the user cancelled. True alone does not promise a value: without a buffer there is
// nothing to evaluate, and a given or typed value stays as it is.
bool SpeedDetector::Evaluate(bool speed, k6120::ValueWithUnit& value, bool& detected)
{
    k6120::DataBuffer* buffer = speed ? m_speedBuffer.get() : m_lineFrequencyBuffer.get();
    if (buffer == nullptr) {
        return true;
    }
    std::uint32_t status = 0;
    double blockSpeed = 0.0;
    bool bad = false;
    std::vector<double> candidates;
    auto* spectrum = dynamic_cast<k6120::DataBufferSpec*>(buffer);
    {
        // Status, speed and peaks are copied out under the lock, and the dialogs open only after
        // it is released. A modal dialog inside this block would hold the mutex for as long as the
        // user takes to answer.
        std::lock_guard lock(buffer->Mutex());
        if (!buffer->IsFilled()) {
            return false;
        }
        status = buffer->GetCurrentHeader().status;
        blockSpeed = buffer->GetCurrentHeader().speed;
        const bool speedMeasurement = dynamic_cast<const k6120::DataBufferStatic*>(buffer) != nullptr;
        // A speed measurement without a speed above 0 saw no pulses (or garbage): nothing to offer.
        bad = (status & STATUS_LOW_SPEED) != 0 || (speedMeasurement && !(blockSpeed > 0.0));
        if (status == 0 && !bad && spectrum != nullptr) {
            const std::vector<double>& values = spectrum->Arrays().values;
            // Limits the count to the values actually stored, so the peak search cannot read
            // beyond the array if the line count is larger.
            const int count = std::min(spectrum->GetLineCount(), static_cast<std::int32_t>(values.size()));
            // A peak at 0 Hz is no running speed or line frequency.
            for (const double f : SignalAnalysis::PeakCandidates(values.data(), count, spectrum->GetLineStep())) {
                if (f > 0.0) {
                    candidates.push_back(f);
                }
            }
        }
    }

    if (status == 0 && !bad) {
        // A speed in the block header wins over the peaks, also when the buffer is a spectrum.
        // This is the only way to a value marked as detected. The line frequency always goes on to
        // the spectrum.
        if (speed && std::isfinite(blockSpeed) && blockSpeed > 0.0) {
            value = k6120::ValueWithUnit(blockSpeed, k6120::UNIT_HZ);
            detected = true;
            return true;
        }
        // Reached, for example, by a speed measurement with an infinite speed: it is above 0 and
        // so not bad, but it is not taken above, and there are no peaks to choose from.
        if (spectrum == nullptr) {
            return false;
        }
        // A peak picked by the user is not marked as detected, since the choice was the user's.
        detected = false;
        return ChooseFromSpectrum(speed, value, candidates, buffer);
    }
    // bad wins over other status bits: 0x81 gives the message that the speed could not be measured
    // and an entry without warning, while 0x01 on a spectrum gives the channel's status text and,
    // for a speed, an entry with the warning.
    if (bad) {
        ShowMessageBox(texts::SpeedDetection.SpeedCouldNotBeMeasured, L"");
    } else {
        ReportNotDetected(speed, {k6120::GetChannelStatusText(status)});
    }
    value.Clear();
    detected = false;
    return AskSpeedOrLineFrequency(speed, m_linear, value, !bad);
}

bool SpeedDetector::ChooseFromSpectrum(bool speed, k6120::ValueWithUnit& value, const std::vector<double>& candidates,
                                       k6120::DataBuffer* spectrum)
{
    const std::wstring heading =
        speed ? WithUnitText(texts::SpeedDetection.SpeedEntryRequired, k6120::GetSpeedUnitText())
              : WithUnitText(texts::SpeedDetection.LineFreqEntryRequired, k6120::GetFrequencyUnitText());
    // The rows show each candidate in the unit the heading names.
    const std::uint8_t frequencyFormat = speed ? 0 : 1;
    DlgSelectSpeed dialog(candidates.begin(), candidates.end(), 3, 1, frequencyFormat, heading, spectrum);
    // Cancel leaves value as it was and returns false, which also ends Finish early when it
    // happens for the line frequency.
    if (dialog.DoModal() != 1) {
        return false;
    }
    if (const std::optional<double> chosen = dialog.GetChosenValue()) {
        // The choice is stored in Hz whatever unit the rows show: a row reading 1500 rpm would be
        // stored as 25 Hz.
        value = k6120::ValueWithUnit(*chosen, k6120::UNIT_HZ);
        return true;
    }
    // The dialog was confirmed without a candidate, so the user types the value instead.
    value.Clear();
    return AskSpeedOrLineFrequency(speed, m_linear, value, true);
}

void SpeedDetector::Finish(k6120::ValueWithUnit& speed, bool& speedDetected, k6120::ValueWithUnit& lineFrequency,
                           bool& lineFrequencyDetected)
{
    // The line frequency comes first, and if it is cancelled the user is not asked about the speed
    // as well. The results are copied out in either case, so the caller has to check IsComplete
    // before measuring with them.
    if (Evaluate(false, m_lineFrequency, m_lineFrequencyDetected)) {
        Evaluate(true, m_speed, m_speedDetected);
    }
    speed = m_speed;
    speedDetected = m_speedDetected;
    lineFrequency = m_lineFrequency;
    lineFrequencyDetected = m_lineFrequencyDetected;
}

bool SpeedDetector::IsComplete() const
{
    // Only values that Prepare found necessary are checked; if nothing was needed, the answer is
    // true.
    if (m_speedNeeded && !HoldsValue(m_speed)) {
        return false;
    }
    if (m_lineFrequencyNeeded && !HoldsValue(m_lineFrequency)) {
        return false;
    }
    return true;
}

void SpeedDetector::ReportFailures(const std::vector<std::wstring>& texts)
{
    // The heading follows the buffers that exist, that is, what was being measured. Without any
    // buffer it stays empty and the texts are shown alone.
    std::wstring heading;
    if (m_speedBuffer && m_lineFrequencyBuffer) {
        heading = texts::SpeedDetection.SpeedAndLineFreqCouldNotBeDetected;
    } else if (m_speedBuffer) {
        heading = texts::SpeedDetection.SpeedCouldNotBeDetected;
    } else if (m_lineFrequencyBuffer) {
        heading = texts::SpeedDetection.LineFreqCouldNotBeDetected;
    }
    ShowMessageLines(heading, texts);
}

}  // namespace widgets
