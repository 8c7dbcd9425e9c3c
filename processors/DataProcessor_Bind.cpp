// Binding a processor to its buffer, the checks of the measurement against its input module, and
// the per-processor steps of the module's end of initialisation and of the start of measuring.
#include "processors/DataProcessor.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "units/Unit.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/Logger.hpp"

#include <cmath>
#include <mutex>

using k6120::DataBuffer;
using k6120::DataCellTypeParam;

namespace {

// Binding status codes.
constexpr int BIND_NOT_FINISHED = 12;
constexpr int BIND_OK = 0;
constexpr int BIND_CHANNELS = 2;
constexpr int BIND_NO_MODULE = 3;
constexpr int BIND_UNITS = 4;
constexpr int BIND_POSITIONS = 5;
constexpr int BIND_TRIGGER = 6;
// Trigger kinds of the module slot.
constexpr std::uint32_t TRIGGER_NONE = 0;
constexpr std::uint32_t TRIGGER_EXTERNAL = 1;
// The source line the "invalid dependencies" entry names.
constexpr int LINE_INVALID_DEPENDENCIES = 133;

// The measurement's channels, global numbers: the DC kinds list DC inputs, all others AC inputs.
void ListChannels(const DataCellTypeParam& settings, std::vector<std::uint8_t>& ac, std::vector<std::uint8_t>& dc)
{
    const int count = settings.GetChannelCount();
    const std::uint8_t* fields[3] = {settings.GetChannelConst(), settings.GetChannel2Const(), settings.GetChannel3Const()};
    const auto kind = settings.GetEffectiveKind();
    const bool dcKind = kind == k6120::DATA_TYPE_DC || kind == k6120::DATA_TYPE_CENTER_LINE;
    for (int i = 0; i < count && i < 3; ++i) {
        if (fields[i] != nullptr) {
            (dcKind ? dc : ac).push_back(*fields[i]);
        }
    }
}

// The signed angle from a to b, both normalised into (-180, 180].
double Normalise180(double angle)
{
    double a = std::fmod(angle, 360.0);
    if (a > 180.0) {
        a -= 360.0;
    } else if (a <= -180.0) {
        a += 360.0;
    }
    return a;
}

// The channel's name in the findings: its global number from 1.
std::wstring ChannelName(std::uint8_t global) { return platform::FormatWide(L"%d", static_cast<int>(global) + 1); }

bool SourceHoldsChannels(ModuleSlot& slot, const std::vector<std::uint8_t>& acGlobal, const std::vector<std::uint8_t>& ac,
                         const std::vector<std::uint8_t>& dcGlobal, const std::vector<std::uint8_t>& dc,
                         DataProcessor::ErrorList& errors)
{
    ModuleRecordFile* record = slot.kind == SourceKind::Record ? slot.record.get() : nullptr;
    ModuleWavFile* wav = slot.kind == SourceKind::Wav ? slot.wav.get() : nullptr;
    if (record == nullptr && wav == nullptr) {
        return true;
    }
    bool ok = true;
    for (std::size_t i = 0; i < ac.size(); ++i) {
        const bool held = record != nullptr ? record->IsAcChannelOn(ac[i]) : wav->IsAcChannelOn(ac[i]);
        if (!held) {
            errors.push_back(platform::FormatWide(texts::Messages.RecordNotContainsAcChannel, ChannelName(acGlobal[i])));
            ok = false;
        }
    }
    for (std::size_t i = 0; i < dc.size(); ++i) {
        const bool held = record != nullptr ? record->GetDcChannel(dc[i]) != nullptr : wav->GetDcChannel(dc[i]) != nullptr;
        if (!held) {
            errors.push_back(platform::FormatWide(texts::Messages.RecordNotContainsDcChannel, ChannelName(dcGlobal[i])));
            ok = false;
        }
    }
    return ok;
}

bool CheckTriggerSuitsAveraging(const DataCellTypeParam& settings, std::uint32_t trigger, DataProcessor::ErrorList& errors)
{
    const std::wstring kind(k6120::GetDataTypeName(settings.GetEffectiveKind()));
    if (settings.IsSynchronousAveraging() && settings.NeedsTriggerForAveraging() && trigger == TRIGGER_NONE) {
        errors.push_back(platform::FormatWide(texts::Messages.AvgTrigError, kind));
        return false;
    }
    if (settings.RefusesExternalTrigger() && trigger == TRIGGER_EXTERNAL) {
        errors.push_back(platform::FormatWide(texts::Messages.ExternalTrigError, kind));
        return false;
    }
    return true;
}

}  // namespace

bool DataProcessor::ComputeDcConversion(const k6120::Unit& unit, const k6120::DcSensorSettings& dc, double& gain,
                                        double& offset)
{
    double scale = 1.0;
    double shift = 0.0;
    int order = 0;
    if (k6120::GetConversionEx(dc.unit, unit, scale, shift, order) && order == 0 && dc.sensitivity != 0.0f) {
        // The input reads mV (or mA): sensitivity per unit of the channel, zero at its offset.
        gain = scale / dc.sensitivity;
        offset = shift - dc.offset * gain;
        return true;
    }
    const bool inMa = k6120::IsDcInputInMa.IsSet() && k6120::IsDcInputInMa.Get()();
    if (k6120::GetConversionEx(k6120::UNIT_MV, unit, gain, offset, order) && order == 0) {
        return true;
    }
    return inMa && k6120::GetConversionEx(k6120::UNIT_MA, unit, gain, offset, order) && order == 0;
}

bool DataProcessor::FindGapChannel(std::uint32_t channel, std::int32_t& index, double& gain, double& offset) const
{
    index = -1;
    if (m_moduleSlot == nullptr || channel >= k6120::ChannelGroupSettings::AC_CHANNELS) {
        return true;
    }
    const k6120::SensorSettings& sensor = m_moduleSlot->channels.acSensors[channel];
    if (!sensor.unit.IsLengthOrVoltage()) {
        return true;
    }
    const std::uint32_t input = sensor.dcChannel;
    if (input >= k6120::ChannelGroupSettings::DC_CHANNELS) {
        return true;  // no DC input named
    }
    const k6120::DcSensorSettings& dc = m_moduleSlot->channels.dcSensors[input];
    const bool inMa = k6120::IsDcInputInMa.IsSet() && k6120::IsDcInputInMa.Get()();
    if (!(dc.unit == sensor.unit) || (!inMa && dc.sensitivity != sensor.GetSensitivity()) ||
        dc.angle != sensor.GetAngle()) {
        return false;
    }
    if (!ComputeDcConversion(sensor.unit, dc, gain, offset)) {
        return false;
    }
    index = static_cast<std::int32_t>(input);
    return true;
}

bool DataProcessor::Bind(DataBuffer& buffer, const void* context, int& status, ErrorList& errors, ErrorList& warnings,
                         std::shared_ptr<InitConditions> names)
{
    m_initConditions = std::move(names);
    FreeWorkArrays();
    status = BIND_NOT_FINISHED;
    m_buffer = nullptr;
    buffer.Clear();

    const DataCellTypeParam& settings = buffer.GetLiveSettings();
    std::vector<std::uint8_t> ac;
    std::vector<std::uint8_t> dc;
    ListChannels(settings, ac, dc);
    Instrument& instrument = GetInstrument();
    const std::uint32_t acPer = std::max<std::uint32_t>(instrument.GetAcPerModule(), 1);
    const std::uint32_t dcPer = std::max<std::uint32_t>(instrument.GetDcPerModule(), 1);
    std::size_t moduleIndex = 0;
    if (!ac.empty()) {
        moduleIndex = ac.front() / acPer;
    } else if (!dc.empty()) {
        moduleIndex = dc.front() / dcPer;
    }
    m_moduleSlot = instrument.GetModule(moduleIndex);
    const double threshold = buffer.GetMeasSettings().thresholdValue;
    m_thresholdLevel = std::isfinite(threshold) && threshold > 0.0 ? threshold : 0.0;
    OnBind(buffer);
    if (m_moduleSlot == nullptr) {
        errors.push_back(texts::Messages.IncorrectChannels);
        status = BIND_NO_MODULE;
        OnInitFailed();
        return false;
    }
    m_speedFlag = m_moduleSlot->runBlock.speedFlag != 0 ? 1 : 0;
    m_speedValue = m_moduleSlot->runBlock.fixedSpeed;
    m_defaultSpeed = m_speedValue;

    // (b) channel lists: every channel must lie in the measurement's module.
    m_acChannels.clear();
    m_dcChannels.clear();
    bool listsOk = true;
    for (std::uint8_t n : ac) {
        listsOk = listsOk && n / acPer == moduleIndex;
        m_acChannels.push_back(static_cast<std::uint8_t>(n % acPer));
    }
    for (std::uint8_t n : dc) {
        listsOk = listsOk && n / dcPer == moduleIndex;
        m_dcChannels.push_back(static_cast<std::uint8_t>(n % dcPer));
    }
    m_acOrder.assign(m_acChannels.size(), 0);
    m_acGain.assign(m_acChannels.size(), 1.0);
    m_acOffset.assign(m_acChannels.size(), 0.0);
    m_dcGain.assign(m_dcChannels.size(), 1.0);
    m_dcOffset.assign(m_dcChannels.size(), 0.0);
    m_acFaultA = m_acFaultB = m_dcFault = 0;
    if (!listsOk) {
        errors.push_back(texts::Messages.IncorrectChannels);
        status = BIND_NO_MODULE;
        OnInitFailed();
        return false;
    }
    // A record or WAV file plays only the channels it holds: every missing one is named.
    if (!SourceHoldsChannels(*m_moduleSlot, ac, m_acChannels, dc, m_dcChannels, errors)) {
        status = BIND_NO_MODULE;
        OnInitFailed();
        return false;
    }

    // (c) unit conversions of the AC channels into the measurement's unit.
    bool unitsOk = true;
    const k6120::Unit* unit = settings.GetUnitConst();
    for (std::size_t i = 0; i < m_acChannels.size() && unit != nullptr; ++i) {
        const k6120::SensorSettings& sensor = m_moduleSlot->channels.acSensors[m_acChannels[i]];
        double scale = 1.0;
        double offset = 0.0;
        int order = 0;
        // A kind integrates or derives only where it knows how: a velocity sensor read as
        // acceleration by a kind without derivation would hand on the raw velocity.
        const bool converts = k6120::GetConversionEx(sensor.unit, *unit, scale, offset, order) && order >= -2 &&
                              order <= 2 && (order <= 0 || settings.AllowsIntegration()) &&
                              (order >= 0 || settings.AllowsDerivation());
        if (!converts) {
            errors.push_back(platform::FormatWide(texts::Messages.UnrelatedUnits, unit->ToText(), sensor.unit.ToText(),
                                                  sensor.unit.ToText(), static_cast<int>(ac[i]) + 1));
            unitsOk = false;
            continue;
        }
        m_acGain[i] = scale;
        m_acOffset[i] = offset;
        m_acOrder[i] = order;
    }
    // The DC inputs read mV (or mA): their sensors' sensitivity and zero give the measurement's unit.
    for (std::size_t i = 0; i < m_dcChannels.size() && unit != nullptr; ++i) {
        const k6120::DcSensorSettings& input = m_moduleSlot->channels.dcSensors[m_dcChannels[i]];
        if (!ComputeDcConversion(*unit, input, m_dcGain[i], m_dcOffset[i])) {
            errors.push_back(platform::FormatWide(texts::Messages.UnrelatedUnits, unit->ToText(), input.unit.ToText(),
                                                  input.unit.ToText(), static_cast<int>(dc[i]) + 1));
            m_dcGain[i] = 1.0;
            m_dcOffset[i] = 0.0;
            unitsOk = false;
        }
    }
    if (!unitsOk) {
        status = BIND_UNITS;
        OnInitFailed();
        return false;
    }

    // (d) orbit kinds need two sensors far enough apart.
    const auto kind = settings.GetEffectiveKind();
    if ((kind == k6120::DATA_TYPE_ORBIT || kind == k6120::DATA_TYPE_FILTERED_ORBIT) && m_acChannels.size() == 2) {
        const double a = m_moduleSlot->channels.acSensors[m_acChannels[0]].angle;
        const double b = m_moduleSlot->channels.acSensors[m_acChannels[1]].angle;
        if (!std::isfinite(a) || !std::isfinite(b) || a < -360.0 || a > 360.0 || b < -360.0 || b > 360.0) {
            errors.push_back(texts::Messages.SensorPositionsUndefined);
            status = BIND_POSITIONS;
            OnInitFailed();
            return false;
        }
        constexpr double DEGREES = 3.14159265358979323846 / 180.0;
        if (std::fabs(std::sin((a - b) * DEGREES)) < 0.5) {
            errors.push_back(platform::FormatWide(texts::Messages.SensorPositionsError, static_cast<int>(a), static_cast<int>(b)));
            status = BIND_POSITIONS;
            OnInitFailed();
            return false;
        }
    }

    // (e) the trigger must suit the averaging.
    if (!CheckTriggerSuitsAveraging(settings, m_moduleSlot->channels.trigger.trig, errors)) {
        status = BIND_TRIGGER;
        OnInitFailed();
        return false;
    }

    // Header of a bound processor: no reading yet.
    m_lineCount = static_cast<std::uint32_t>(std::max(k6120::SettingsLineCount(settings), 0));
    m_header.Init();
    m_header.pointId = buffer.GetPointId();
    m_header.speedMode = static_cast<std::int32_t>(m_moduleSlot->channels.trigger.trig);
    m_header.speedUnit = 13;
    m_header.lineCount = static_cast<std::int32_t>(m_lineCount);
    m_header.status = 0x40000;
    m_header.linearValues = 1;
    m_header.SetFlag103(globals.IsHighPrecision());
    m_gapChannelA = m_gapChannelB = -1;
    if (settings.UsesGap() && unit != nullptr && unit->IsLengthOrVoltage() && !m_acChannels.empty()) {
        bool found = FindGapChannel(m_acChannels[0], m_gapChannelA, m_gapGainA, m_gapOffsetA);
        if (found && m_acChannels.size() == 2) {
            found = FindGapChannel(m_acChannels[1], m_gapChannelB, m_gapGainB, m_gapOffsetB);
        }
        if (!found) {
            m_gapChannelA = m_gapChannelB = -1;
            warnings.push_back(texts::Messages.GapChannelWarning);
        }
    }
    SetupProgress(settings.GetAveragingUnit(), buffer.GetAveragingSpan(settings));

    if (!Attach(buffer, status, errors, warnings)) {
        OnInitFailed();
        return false;
    }
    m_buffer = &buffer;
    status = BIND_OK;
    buffer.Resize(static_cast<std::int32_t>(m_lineCount));
    buffer.Clear();
    if (!ResolveDependencies(context)) {
        AddError(errors, L"invalid dependencies", L"DataProcessor", LINE_INVALID_DEPENDENCIES);
        status = BIND_CHANNELS;
        m_buffer = nullptr;
        OnInitFailed();
        return false;
    }
    if (m_thresholdLevel > 0.0) {
        buffer.GetThresholdValues().assign(OverallValueCount(), k6120::ThresholdValue{});
    }
    return true;
}

void DataProcessor::SetupProgress(double averagingUnit, double expectedDuration)
{
    m_progressEnabled = 0;
    m_ratioReached = 0;
    m_lastRatio = 0.0;
    m_countdownValue = 0;
    m_averagingUnit = std::isfinite(averagingUnit) && averagingUnit > 0.0 ? averagingUnit : 0.0;
    m_expectedDuration = 0.0;
    if (m_averagingUnit <= 0.0 || !s_countdownAvailable) {
        return;
    }
    m_expectedDuration = std::isfinite(expectedDuration) ? expectedDuration : 0.0;
    if (m_expectedDuration >= static_cast<double>(globals.minimalMeasCountDownGraph)) {
        m_progressEnabled = 1;
    }
}

void DataProcessor::EndInitialisation(IOnlineInterface* onlineInterface)
{
    if (onlineInterface == nullptr && m_thresholdLevel <= 0.0) {
        return;
    }
    if (m_buffer == nullptr) {
        return;
    }
    m_buffer->GetThresholdValues().assign(OverallValueCount(), k6120::ThresholdValue{});
    if (onlineInterface != nullptr && m_buffer->GetCondition() == nullptr) {
        std::wstring name = platform::FormatWide(L"%u", m_buffer->GetPointId());
        if (m_initConditions && !m_initConditions->name.empty()) {
            name = m_initConditions->name;
        }
        SetOnlineCell(onlineInterface->CreateCell(*m_buffer, *this, name));
        return;
    }
    SetOnlineCell(nullptr);
}

bool DataProcessor::VisitInputs(const DataProcessorTiming* module, ChannelRouter& router)
{
    m_timing = module;
    m_router = &router;
    if (m_buffer == nullptr) {
        return false;
    }
    if (m_moduleSlot != nullptr) {
        for (std::size_t i = 0; i < m_acChannels.size(); ++i) {
            m_buffer->SetSensor(static_cast<std::uint32_t>(i), m_moduleSlot->channels.acSensors[m_acChannels[i]]);
        }
        if (m_acChannels.size() == 2) {
            const double a = Normalise180(m_moduleSlot->channels.acSensors[m_acChannels[0]].angle);
            const double b = Normalise180(m_moduleSlot->channels.acSensors[m_acChannels[1]].angle);
            m_sensorOrder = Normalise180(b - a) > 0.0 ? 1 : 0;
        }
        for (std::size_t i = 0; i < m_dcChannels.size(); ++i) {
            m_buffer->SetChannel(static_cast<std::uint32_t>(i), m_moduleSlot->channels.dcSensors[m_dcChannels[i]]);
        }
    }
    m_blockStored = 0;
    for (DataProcessor* child : m_children) {
        if (!child->VisitInputs(module, router)) {
            return false;
        }
    }
    return Prepare(router);
}
