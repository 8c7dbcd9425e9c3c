// Binding a processor to its buffer, the checks of the measurement against its input module, and
// the per-processor steps of the module's end of initialisation and of the start of measuring.
#include "processors/DataProcessor.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/GraphPropertiesGlobals.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "units/Unit.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UserUnits.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

using k6120::DataBuffer;
using k6120::DataCellTypeParam;

// The measurement's inputs as global numbers: AC channels, DC channels, and the speed inputs
// (one per module).
struct DataProcessor::GlobalInputs {
    std::vector<std::uint8_t> ac;
    std::vector<std::uint8_t> dc;
    std::vector<std::uint8_t> extra;
};

namespace {

using GlobalInputs = DataProcessor::GlobalInputs;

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
// Two sensors closer than 30° (or than 30° to opposite) give no usable orbit.
constexpr double MINIMUM_ANGLE_SINE = 0.5;
constexpr double DEGREES = 3.14159265358979323846 / 180.0;

// A list without repeats, in its order: a record triggered on one of its own channels names
// that channel twice.
std::vector<std::uint8_t> Unique(std::vector<std::uint8_t> list)
{
    std::vector<std::uint8_t> out;
    for (std::uint8_t n : list) {
        if (std::find(out.begin(), out.end(), n) == out.end()) {
            out.push_back(n);
        }
    }
    return out;
}

GlobalInputs ListInputs(const DataCellTypeParam& settings)
{
    return {Unique(settings.GetAcChannels()), Unique(settings.GetDcChannels()), Unique(settings.GetExtraInputs())};
}

// The module the measurement reads: that of its first AC channel, else of its first DC channel,
// else its first speed input; module 0 for a measurement without inputs.
std::size_t ModuleIndexOf(const GlobalInputs& inputs, std::uint32_t acPer, std::uint32_t dcPer)
{
    if (!inputs.ac.empty()) {
        return inputs.ac.front() / acPer;
    }
    if (!inputs.dc.empty()) {
        return inputs.dc.front() / dcPer;
    }
    return inputs.extra.empty() ? 0 : inputs.extra.front();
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

std::wstring KindText(const DataCellTypeParam& settings)
{
    return std::wstring(k6120::GetDataTypeName(settings.GetEffectiveKind()));
}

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

// The two mounting angles of an orbit-like measurement: of its two AC sensors, or of its two DC
// channels when it has two.
bool CheckSensorPositions(const ModuleSlot& slot, const std::vector<std::uint8_t>& ac, const std::vector<std::uint8_t>& dc,
                          DataProcessor::ErrorList& errors)
{
    float a = k6120::SENSOR_NO_ANGLE;
    float b = k6120::SENSOR_NO_ANGLE;
    if (ac.size() == 2) {
        const k6120::SensorSettings* first = slot.GetAcChannel(ac[0]);
        const k6120::SensorSettings* second = slot.GetAcChannel(ac[1]);
        if (first == nullptr || second == nullptr) {
            errors.push_back(L"Missing sensors");
            return false;
        }
        a = first->GetAngle();
        b = second->GetAngle();
    }
    if (dc.size() == 2) {
        const k6120::DcSensorSettings* first = slot.GetDcChannel(dc[0]);
        const k6120::DcSensorSettings* second = slot.GetDcChannel(dc[1]);
        if (first == nullptr || second == nullptr) {
            errors.push_back(L"Missing sensors");
            return false;
        }
        a = first->angle;
        b = second->angle;
    }
    if (!k6120::IsValidAngle(a) || !k6120::IsValidAngle(b)) {
        errors.push_back(texts::Messages.SensorPositionsUndefined);
        return false;
    }
    if (std::fabs(std::sin((static_cast<double>(a) - b) * DEGREES)) < MINIMUM_ANGLE_SINE) {
        errors.push_back(platform::FormatWide(texts::Messages.SensorPositionsError, static_cast<int>(a), static_cast<int>(b)));
        return false;
    }
    return true;
}

bool CheckTriggerSuitsAveraging(const DataCellTypeParam& settings, std::uint32_t trigger, DataProcessor::ErrorList& errors)
{
    if (settings.IsSynchronousAveraging() && settings.NeedsTriggerForAveraging() && trigger == TRIGGER_NONE) {
        errors.push_back(platform::FormatWide(texts::Messages.AvgTrigError, KindText(settings)));
        return false;
    }
    if (settings.RefusesExternalTrigger() && trigger == TRIGGER_EXTERNAL) {
        errors.push_back(platform::FormatWide(texts::Messages.ExternalTrigError, KindText(settings)));
        return false;
    }
    return true;
}

// The module's reference length (the shaft diameter) in metres; 0 when it does not convert.
float ReferenceLengthOf(const ModuleSlot& slot)
{
    const k6120::blocks::ValueWithUnitRecord& diameter = slot.channels.diameter;
    double scale = 1.0;
    double offset = 0.0;
    if (!k6120::GetConversion(diameter.unit, k6120::UNIT_M, scale, offset)) {
        return 0.0f;
    }
    const double metres = diameter.value * scale + offset;
    return std::isfinite(metres) && std::fabs(metres) <= 3.4e38 ? static_cast<float>(metres) : 0.0f;
}

bool IsDcInMa() { return k6120::IsDcInputInMa.IsSet() && k6120::IsDcInputInMa.Get()(); }

}  // namespace

bool DataProcessor::ConvertSensorUnit(const k6120::Unit& unit, const k6120::SensorSettings& sensor, double& gain,
                                      double& offset, std::int32_t& order, bool allowIntegration, bool allowDerivation)
{
    gain = 1.0;
    offset = 0.0;
    int steps = 0;
    bool converts = k6120::GetConversionEx(sensor.GetUnit(), unit, gain, offset, steps);
    if (!converts && sensor.IsWired()) {
        // A wired sensor gives sensitivity mV per unit of its own: the measurement reads that voltage.
        converts = k6120::GetConversionEx(k6120::UNIT_MV, unit, gain, offset, steps);
        gain *= sensor.GetSensitivity();
    }
    order = steps;
    // A kind integrates or derives only where it knows how: a velocity sensor read as
    // acceleration by a kind without derivation would hand on the raw velocity.
    return converts && steps >= -2 && steps <= 2 && (steps <= 0 || allowIntegration) && (steps >= 0 || allowDerivation);
}

bool DataProcessor::ComputeDcConversion(const k6120::Unit& unit, const k6120::DcSensorSettings& dc, double& gain,
                                        double& offset)
{
    double scale = 1.0;
    double shift = 0.0;
    int order = 0;
    const bool inMa = IsDcInMa();
    // Current inputs are read as the mV across the instrument's input resistance: mV / ohm = mA.
    const double dcScale = instrumentConfig.instrument.GetDcScale();
    const double resistance = inMa && std::isfinite(dcScale) && dcScale > 0.0 ? dcScale : 1.0;
    if (k6120::GetConversionEx(dc.unit, unit, scale, shift, order) && order == 0 && dc.sensitivity != 0.0f) {
        // The input reads mV (or mA): sensitivity per unit of the channel, zero at its offset.
        gain = scale / dc.sensitivity;
        offset = shift - dc.offset * gain;
        gain /= resistance;
        return true;
    }
    // The input's own voltage, whatever it measures.
    if (k6120::GetConversionEx(k6120::UNIT_MV, unit, gain, offset, order) && order == 0) {
        return true;
    }
    if (inMa && k6120::GetConversionEx(k6120::UNIT_MA, unit, gain, offset, order) && order == 0) {
        gain /= resistance;
        return true;
    }
    return false;
}

bool DataProcessor::FindGapChannel(std::uint32_t channel, std::int32_t& index, double& gain, double& offset) const
{
    index = -1;
    if (m_moduleSlot == nullptr || channel >= k6120::ChannelGroupSettings::AC_CHANNELS) {
        return true;
    }
    const k6120::SensorSettings* sensor = m_moduleSlot->GetAcChannel(channel);
    if (sensor == nullptr || !sensor->GetUnit().IsLengthOrVoltage()) {
        return true;
    }
    const std::uint32_t input = sensor->GetDcChannel();
    if (input >= k6120::ChannelGroupSettings::DC_CHANNELS) {
        return true;  // no DC input named
    }
    const k6120::DcSensorSettings* dc = m_moduleSlot->GetDcChannel(input);
    if (dc == nullptr) {
        return false;
    }
    if (!(dc->unit == sensor->GetUnit()) || (!IsDcInMa() && dc->sensitivity != sensor->GetSensitivity()) ||
        dc->angle != sensor->GetAngle()) {
        return false;
    }
    if (!ComputeDcConversion(sensor->GetUnit(), *dc, gain, offset)) {
        return false;
    }
    index = static_cast<std::int32_t>(input);
    return true;
}

bool DataProcessor::BuildChannelLists(const GlobalInputs& inputs, std::size_t moduleIndex, ErrorList& errors)
{
    const Instrument& instrument = GetInstrument();
    const std::uint32_t acPer = std::max<std::uint32_t>(instrument.GetAcPerModule(), 1);
    const std::uint32_t dcPer = std::max<std::uint32_t>(instrument.GetDcPerModule(), 1);
    m_acChannels.clear();
    m_dcChannels.clear();
    m_extraInputs.clear();
    bool inModule = true;
    for (std::uint8_t n : inputs.ac) {
        inModule = inModule && n / acPer == moduleIndex;
        m_acChannels.push_back(static_cast<std::uint8_t>(n % acPer));
    }
    for (std::uint8_t n : inputs.dc) {
        inModule = inModule && n / dcPer == moduleIndex;
        m_dcChannels.push_back(static_cast<std::uint8_t>(n % dcPer));
    }
    for (std::uint8_t n : inputs.extra) {
        inModule = inModule && n == moduleIndex;
        m_extraInputs.push_back(0);
    }
    m_acOrder.assign(m_acChannels.size(), 0);
    m_acGain.assign(m_acChannels.size(), 1.0);
    m_acOffset.assign(m_acChannels.size(), 0.0);
    m_dcGain.assign(m_dcChannels.size(), 1.0);
    m_dcOffset.assign(m_dcChannels.size(), 0.0);
    m_extraGain.assign(m_extraInputs.size(), 1.0);
    m_extraOffset.assign(m_extraInputs.size(), 0.0);
    m_acFaultA = m_acFaultB = m_dcFault = 0;
    if (!inModule) {
        errors.push_back(texts::Messages.IncorrectChannels);
        return false;
    }
    // A record or WAV file plays only the channels it holds: every missing one is named.
    return SourceHoldsChannels(*m_moduleSlot, inputs.ac, m_acChannels, inputs.dc, m_dcChannels, errors);
}

bool DataProcessor::BuildConversions(const DataCellTypeParam& settings, const GlobalInputs& inputs, ErrorList& errors)
{
    const std::wstring kind = KindText(settings);
    if (Instrument::HasInvalidTachoPpr(*m_moduleSlot)) {
        errors.push_back(platform::FormatWide(texts::Messages.PulsesPerRotationInvalidValue, kind));
        return false;
    }
    const k6120::Unit* unit = settings.GetUnitConst();
    if (unit == nullptr) {
        return true;  // no unit: the inputs are taken as they come
    }
    bool ok = true;
    for (std::size_t i = 0; i < m_acChannels.size(); ++i) {
        const k6120::SensorSettings* sensor = m_moduleSlot->GetAcChannel(m_acChannels[i]);
        if (sensor == nullptr) {
            errors.push_back(L"Missing sensor");
            ok = false;
            continue;
        }
        double gain = 1.0;
        double offset = 0.0;
        std::int32_t order = 0;
        if (!ConvertSensorUnit(*unit, *sensor, gain, offset, order, settings.AllowsIntegration(),
                               settings.AllowsDerivation())) {
            errors.push_back(platform::FormatWide(texts::Messages.UnrelatedUnits, kind, unit->ToText(),
                                                  sensor->GetUnit().ToText(), static_cast<int>(inputs.ac[i]) + 1));
            ok = false;
            continue;
        }
        if (order >= 1 && !settings.IsIntegrationValid()) {
            const double fmin = settings.GetAnalysisFmin();
            errors.push_back(platform::FormatWide(texts::Messages.UnrelatedUnitsIntegration,
                                                  k6120::FormatBandFrequency(fmin, true) + L" " +
                                                      k6120::GetFrequencyUnitText()));
            ok = false;
            continue;
        }
        m_acGain[i] = gain;
        m_acOffset[i] = offset;
        m_acOrder[i] = order;
    }
    // The DC inputs read mV (or mA): their sensors' sensitivity and zero give the measurement's unit.
    for (std::size_t i = 0; i < m_dcChannels.size(); ++i) {
        const k6120::DcSensorSettings* input = m_moduleSlot->GetDcChannel(m_dcChannels[i]);
        if (input == nullptr) {
            errors.push_back(L"Missing sensor");
            ok = false;
            continue;
        }
        if (!ComputeDcConversion(*unit, *input, m_dcGain[i], m_dcOffset[i])) {
            errors.push_back(platform::FormatWide(texts::Messages.UnrelatedUnits, kind, unit->ToText(),
                                                  input->unit.ToText(), static_cast<int>(inputs.dc[i]) + 1));
            m_dcGain[i] = 1.0;
            m_dcOffset[i] = 0.0;
            ok = false;
        }
    }
    // The speed inputs give Hz.
    for (std::size_t i = 0; i < m_extraInputs.size(); ++i) {
        if (!k6120::GetConversion(k6120::UNIT_HZ, *unit, m_extraGain[i], m_extraOffset[i])) {
            errors.push_back(platform::FormatWide(texts::Messages.InAdmissibleUnit, kind, unit->ToText()));
            m_extraGain[i] = 1.0;
            m_extraOffset[i] = 0.0;
            ok = false;
        }
    }
    return ok;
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
    const GlobalInputs inputs = ListInputs(settings);
    Instrument& instrument = GetInstrument();
    const std::uint32_t acPer = std::max<std::uint32_t>(instrument.GetAcPerModule(), 1);
    const std::uint32_t dcPer = std::max<std::uint32_t>(instrument.GetDcPerModule(), 1);
    m_moduleSlot = instrument.GetModule(ModuleIndexOf(inputs, acPer, dcPer));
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
    // A speed the start gave the modules (the measured point's) is the default speed of the
    // readings; one the Verdix method estimated only the Verdix measurements take.
    if (m_moduleSlot->speed.valid) {
        const bool takes = !m_moduleSlot->speed.verdixOnly || settings.dataType == k6120::DATA_TYPE_VERDIX;
        m_speedValue = m_moduleSlot->speed.value;
        m_defaultSpeed = takes ? m_moduleSlot->speed.value : 0.0;
    }

    // (a) every input must exist on the instrument; (b) all in the measurement's module, and in its
    // record; then (c) the unit conversions, (d) the sensor positions, (e) the trigger.
    int failed = BIND_OK;
    if (!settings.CheckAgainstChannels(*instrument.MakeChannelList(0), errors)) {
        failed = BIND_CHANNELS;
    } else if (!BuildChannelLists(inputs, ModuleIndexOf(inputs, acPer, dcPer), errors)) {
        failed = BIND_NO_MODULE;
    } else if (!BuildConversions(settings, inputs, errors)) {
        failed = BIND_UNITS;
    } else if (settings.NeedsSensorPositions() &&
               !CheckSensorPositions(*m_moduleSlot, m_acChannels, m_dcChannels, errors)) {
        failed = BIND_POSITIONS;
    } else if (!CheckTriggerSuitsAveraging(settings, m_moduleSlot->channels.trigger.trig, errors)) {
        failed = BIND_TRIGGER;
    }
    if (failed != BIND_OK) {
        status = failed;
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
    m_header.lengthValue = ReferenceLengthOf(*m_moduleSlot);
    m_gapChannelA = m_gapChannelB = -1;
    const k6120::Unit* unit = settings.GetUnitConst();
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
    {
        // The graphs learn from the buffer whether to show the countdown in their header.
        std::lock_guard guard(buffer.Mutex());
        buffer.SetLongMeasurement(m_progressEnabled != 0);
        buffer.SetProgressValue(0);
    }
    SetRequiredReadings(buffer.GetReadingCount());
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
    m_overallKind = m_buffer->AreMonitoringValuesOn() ? m_buffer->GetOverallKind() : 0;
    m_buffer->GetThresholdValues().assign(OverallValueCount(), k6120::ThresholdValue{});
    if (onlineInterface != nullptr && m_buffer->GetCondition() == nullptr) {
        const std::uint32_t id = m_buffer->GetPointId();
        const std::wstring name = m_initConditions ? m_initConditions->GetName(id) : std::to_wstring(id);
        SetOnlineCell(onlineInterface->CreateCell(*m_buffer, *this, name));
        return;
    }
    SetOnlineCell(nullptr);
}

void DataProcessor::PublishInputs(const ModuleSlot& slot, DataBuffer& buffer)
{
    for (std::size_t i = 0; i < m_acChannels.size(); ++i) {
        if (const k6120::SensorSettings* sensor = slot.GetAcChannel(m_acChannels[i])) {
            buffer.SetSensor(static_cast<std::uint32_t>(i), *sensor);
        }
    }
    const k6120::SensorSettings* a = m_acChannels.size() == 2 ? slot.GetAcChannel(m_acChannels[0]) : nullptr;
    const k6120::SensorSettings* b = m_acChannels.size() == 2 ? slot.GetAcChannel(m_acChannels[1]) : nullptr;
    if (a != nullptr && b != nullptr) {
        const double difference = Normalise180(Normalise180(b->GetAngle()) - Normalise180(a->GetAngle()));
        m_sensorOrder = difference > 0.0 ? 1 : 0;
    }
    for (std::size_t i = 0; i < m_dcChannels.size(); ++i) {
        if (const k6120::DcSensorSettings* dc = slot.GetDcChannel(m_dcChannels[i])) {
            buffer.SetChannel(static_cast<std::uint32_t>(i), *dc);
        }
    }
}

bool DataProcessor::VisitInputs(const DataProcessorTiming* module, ChannelRouter& router)
{
    m_timing = module;
    m_router = &router;
    if (m_buffer == nullptr) {
        return false;
    }
    m_blockStored = 0;
    {
        // A graph may be reading the buffer's channel records meanwhile.
        std::lock_guard guard(m_buffer->Mutex());
        if (m_moduleSlot != nullptr) {
            PublishInputs(*m_moduleSlot, *m_buffer);
        }
        // Kinds whose units follow their sensors (frequency responses) set them up again.
        m_buffer->SetupUnits(globals.IsHighPrecision());
        m_buffer->SetupDisplay(k6120::InstrumentGraphProperties(globals));
    }
    for (DataProcessor* child : m_children) {
        if (!child->VisitInputs(module, router)) {
            return false;
        }
    }
    return Prepare(router);
}
