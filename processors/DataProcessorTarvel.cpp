/*
 * Evaluates one diagnostic point from a set of hidden measurements on its channel: velocity and
 * acceleration spectra, a VFD bearing value, a velocity RMS and, for some settings, an order
 * spectrum. OnBind prepares the record and its trend stores, and Initialise then creates the
 * hidden measurements and joins the machine's threshold and speed groups. OnDependenciesUpdated
 * turns their latest readings into speed, harmonics, statuses and overall values, feeds the trends
 * and publishes the result. The working record m_record stays unfinalised, and finalised copies of
 * it go to the buffer under the buffer's mutex. The groups call back through raw member pointers,
 * so the point must leave them before it is destroyed.
 */
#include "processors/DataProcessorTarvel.hpp"

#include "analysis/BandEnergy.hpp"
#include "analysis/SpeedDetectionGroup.hpp"
#include "analysis/TrendStore.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "settings/BlockStatus.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/MeasSettings.hpp"
#include "settings/SpeedSourceParam.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

using k6120::DataBuffer;
using k6120::DataCellTypeParam;
using k6120::TarvelValueRecord;

namespace {

// Compared with == throughout, so it must be passed on unchanged and tested before any arithmetic.
// DBL_MAX is a finite number, which means std::isfinite alone does not catch it.
constexpr double TARVEL_NO_VALUE = DBL_MAX;

// Status bits of the block header that the point's values are judged by.
constexpr std::uint32_t STATUS_FAULT_A_BITS = 0x4 | 0x8 | 0x20;
constexpr std::uint32_t STATUS_THRESHOLD_ALL_BELOW = 0x20000;
// This bit, the two after it and the all-below bit are masked out of the statuses of the overall
// values, but they still keep a value out of the trends.
constexpr std::uint32_t STATUS_INITIAL = 0x40000;
constexpr std::uint32_t STATUS_SPEED_CONDITION = 0x200000;
constexpr std::uint32_t STATUS_THRESHOLD_SOURCE_FAULT = 0x400000;

// Kinds of the hidden measurements.
constexpr k6120::DataType KIND_OVERALL = k6120::DATA_TYPE_WIDEBAND;
constexpr k6120::DataType KIND_SPECTRUM = k6120::DATA_TYPE_SPEC;
constexpr k6120::DataType KIND_ORDER_SPECTRUM = k6120::DATA_TYPE_ORDER_SPECTRUM;
constexpr k6120::DataType KIND_VFD_BEARING = k6120::DATA_TYPE_VFD_BEARING;

// The point's own order spectrum: 1600 lines up to the 50th order.
constexpr std::int32_t ORDER_SPECTRUM_LINES = 1600;
// Spread over 1600 lines this is 50 / 1600 = 0.03125 orders per line, so neighbouring harmonics of
// the running speed lie 32 lines apart.
constexpr float ORDER_SPECTRUM_ORDERS = 50.0f;

// A missing buffer and one without a finished block are treated alike, so callers can pass the
// pointers of optional measurements unchecked.
bool HoldsBlock(const DataBuffer* buffer)
{
    return buffer != nullptr && buffer->GetBlockCounter() > 0;
}

// The overall value of a single-value buffer; no value for other kinds or before a block.
double OverallValueOf(DataBuffer* buffer)
{
    auto* value = dynamic_cast<k6120::DataBufferStatic*>(buffer);
    return value != nullptr && HoldsBlock(buffer) ? value->Value() : TARVEL_NO_VALUE;
}

// A band view over the spectrum a hidden spectrum measurement stored last: its processor's own
// view restarts with the next average, the buffer keeps the finished one.
bool StoredSpectrum(DataBuffer* buffer, DataProcessor* processor, SignalAnalysis::BandEnergy& out)
{
    auto* spec = dynamic_cast<k6120::DataBufferSpec*>(buffer);
    SignalAnalysis::BandEnergy* own = processor != nullptr ? processor->BandEnergyOf() : nullptr;
    if (spec == nullptr || own == nullptr || !HoldsBlock(buffer) || spec->GetMainArray() == nullptr) {
        return false;
    }
    // The buffer and the processor's view can differ in length; the shorter count keeps the new
    // view inside both.
    const int lines = std::min(spec->GetLineCount(), own->GetCount());
    if (lines <= 0) {
        return false;
    }
    // The data come from the buffer while offset, step and divisor come from the processor's view,
    // so the result reads the finished spectrum on the right axis. It refers to the buffer's
    // array, which must outlive its use.
    out = SignalAnalysis::BandEnergy::Whole(spec->GetMainArray(), lines, own->GetOffset(), own->GetStep(), own->GetDivisor());
    return true;
}

// A missing source counts as the common one, so settings that name no source at all still qualify
// for the point's own order spectrum.
bool IsCommonSpeedSource(const k6120::SpeedSourceParam* source)
{
    return source == nullptr || source->GetType() == k6120::SPEED_SOURCE_COMMON;
}

// NaN and infinity are written as 0 too. The copy goes through memcpy because offsets such as 22
// and 30 are not aligned for a double.
void PutDouble(std::uint8_t* record, std::size_t offset, double value)
{
    // The Verdix record stores "no value" as 0.
    const double stored = value == TARVEL_NO_VALUE || !std::isfinite(value) ? 0.0 : value;
    std::memcpy(record + offset, &stored, sizeof stored);
}

}  // namespace

double TarvelUnbalanceFactor(double k)
{
    if (k < 0.2) {
        return 1.0;
    }
    return k < 0.4 ? 1.8 - 4.0 * k : 0.2;
}

// Rises from 0 to 1 as k goes from 0.1 to 0.2, so k = 0.15 gives 0.5. Like the unbalance factor it
// has no jump at its limits, which must be kept if the thresholds move.
double TarvelLoosenessFactor(double k)
{
    if (k < 0.1) {
        return 0.0;
    }
    return k < 0.2 ? 10.0 * k - 1.0 : 1.0;
}

// The middle of the speed window wins, so 20 to 30 gives 25; a fixed speed source is asked when
// the window is open or reversed. 0 means that no nominal speed is known, and
// TarvelSpeedDetectionOn relies on that.
double TarvelNominalSpeed(const k6120::MeasSettings& settings)
{
    const double low = settings.minimumSpeed;
    const double high = settings.maximumSpeed;
    // An open window (the default 0 to infinity, or the no-value mark) has no middle.
    if (low > 0.0 && high < TARVEL_NO_VALUE && low <= high) {
        return (low + high) / 2.0;
    }
    const auto* fixed = dynamic_cast<const k6120::SpeedSourceValueParam*>(settings.speedSource.get());
    if (fixed != nullptr && fixed->value > 0.0 && fixed->value < TARVEL_NO_VALUE) {
        return fixed->value;
    }
    return 0.0;
}

// A measurement with a speed source of its own needs no detection from the spectrum. A missing
// source, the common one and "no speed" do not count as its own, but detection still needs a
// nominal speed above 0.
bool TarvelSpeedDetectionOn(const k6120::MeasSettings& settings)
{
    const k6120::SpeedSourceParam* source = settings.speedSource.get();
    const bool ownSource =
        source != nullptr && source->GetType() != k6120::SPEED_SOURCE_COMMON && source->GetType() != k6120::SPEED_SOURCE_NO_SPEED;
    return !ownSource && TarvelNominalSpeed(settings) > 0.0;
}

// The point as a member of its machine's threshold group: the same lock and threshold values,
// but the group asks whether the threshold measurement (not the velocity spectrum) holds a reading.
class DataProcessorTarvel::ThresholdMember : public SignalAnalysis::SpeedGroupMember {
public:
    explicit ThresholdMember(DataProcessorTarvel& point) : m_point(point) {}

    // Locks the same mutex as the point itself does as a speed group member, so one thread must
    // not hold the point through both memberships at once unless that mutex is recursive.
    void LockMember() override { m_point.LockMember(); }
    void UnlockMember() override { m_point.UnlockMember(); }
    bool HasResult() const override { return HoldsBlock(m_point.ThresholdBuffer()); }
    double GetNominalSpeed() const override { return m_point.GetNominalSpeed(); }
    bool IsSpeedDetectionOn() const override { return m_point.IsSpeedDetectionOn(); }
    bool DataStatusHasFault(bool thirdFlag) const override { return m_point.DataStatusHasFault(thirdFlag); }
    const double* GetSpectrum(int& count, double& step) const override { return m_point.GetSpectrum(count, step); }
    double GetSpeedRatio() const override { return m_point.GetSpeedRatio(); }
    double GetGroupThreshold() const override { return m_point.GetGroupThreshold(); }
    int GetThresholdCheck() const override { return m_point.GetThresholdCheck(); }
    int GetResultStatus() const override { return m_point.GetResultStatus(); }
    bool ResultStatusHasFault() const override { return m_point.ResultStatusHasFault(); }

private:
    // The point owns this adapter, so the reference stays valid for the adapter's whole life.
    // Groups hold the adapter's raw address, which LeaveGroups takes back.
    DataProcessorTarvel& m_point;
};

// Both groups start as placeholders for machine 0, so there is a group to ask before Initialise
// makes those for the real machine. The adapter merely stores the reference here, which is allowed
// while the point is still under construction.
DataProcessorTarvel::DataProcessorTarvel()
    : m_tresholdGroup(std::make_shared<SignalAnalysis::TresholdGroup>(0, true)),
      m_speedGroup(std::make_shared<SignalAnalysis::SpeedDetectionGroup>(0, true)),
      m_thresholdMember(std::make_unique<ThresholdMember>(*this))
{
}

DataProcessorTarvel::~DataProcessorTarvel()
{
    // Has to come first: the groups can be shared with other owners and outlive this point, and
    // they hold its address and that of the threshold adapter.
    LeaveGroups();
    // Other first, machine last: each store saves its backup as it goes.
    for (auto it = m_trends.rbegin(); it != m_trends.rend(); ++it) {
        it->reset();
    }
}

// Gives a pointer into the buffer's live settings, not a copy, so code that changes settings or
// creates measurements should copy what it needs first, as Initialise does. Null means no buffer
// or settings of another kind.
const k6120::TarvelPointSettings* DataProcessorTarvel::Point() const
{
    if (m_buffer == nullptr) {
        return nullptr;
    }
    const DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    return settings.dataType == k6120::DATA_TYPE_TARVEL_POINT ? &settings.block.tarvelPoint : nullptr;
}

bool DataProcessorTarvel::ThresholdOnAcceleration() const
{
    const k6120::TarvelPointSettings* point = Point();
    return point != nullptr && point->diagnosticType == 1;
}

// The order spectrum is wanted only when the speed is used unscaled and both the measurement and
// its module slot rely on the common source; an absent slot does not object. m_buffer must be set,
// which Initialise ensures by checking Point() first.
bool DataProcessorTarvel::NeedsOwnOrderSpectrum() const
{
    const k6120::MeasSettings& settings = m_buffer->GetMeasSettings();
    if (settings.speedCoef != 1.0) {
        return false;
    }
    const ModuleSlot* slot = GetModuleSlot();
    return IsCommonSpeedSource(settings.speedSource.get()) &&
           (slot == nullptr || IsCommonSpeedSource(slot->channels.speedSource.get()));
}

// Channels are stored from 0 and shown from 1, so stored channel 0 gives 1; a result of 0 means
// there are no point settings.
int DataProcessorTarvel::ChannelNumber() const
{
    const k6120::TarvelPointSettings* point = Point();
    return point != nullptr ? point->channel + 1 : 0;
}

std::uint32_t DataProcessorTarvel::GetMachineId() const
{
    const k6120::TarvelPointSettings* point = Point();
    return point != nullptr ? point->machineId : 0;
}

// The choice must match GetGroupThreshold and the levels handed out in Initialise. Otherwise the
// group would compare the reading of one quantity with the level of the other.
k6120::DataBuffer* DataProcessorTarvel::ThresholdBuffer() const
{
    return ThresholdOnAcceleration() ? m_accSpec : m_velRms;
}

// Locking the weak reference keeps a group alive during Remove and skips one already destroyed.
// The two kinds of group know the point by different addresses, the point itself and its threshold
// adapter. Clearing the lists makes a second call harmless.
void DataProcessorTarvel::LeaveGroups()
{
    for (const auto& joined : m_joinedSpeedGroups) {
        if (auto group = joined.lock()) {
            group->Remove(this);
        }
    }
    for (const auto& joined : m_joinedTresholdGroups) {
        if (auto group = joined.lock()) {
            group->Remove(m_thresholdMember.get());
        }
    }
    m_joinedSpeedGroups.clear();
    m_joinedTresholdGroups.clear();
}

namespace {

// Keeps a weak reference to a group joined (once), dropping those already gone.
template <class Group>
void RememberGroup(std::vector<std::weak_ptr<Group>>& joined, const std::shared_ptr<Group>& group)
{
    std::erase_if(joined, [](const std::weak_ptr<Group>& g) { return g.expired(); });
    const bool known = std::any_of(joined.begin(), joined.end(), [&group](const std::weak_ptr<Group>& g) { return g.lock() == group; });
    if (!known) {
        joined.push_back(group);
    }
}

}  // namespace

// Selects the group whose state is read but does not join it; AddToTresholdGroup does that. A null
// group is ignored, so the current one remains usable.
void DataProcessorTarvel::SetTresholdGroup(std::shared_ptr<SignalAnalysis::TresholdGroup> group)
{
    if (group) {
        m_tresholdGroup = std::move(group);
    }
}

void DataProcessorTarvel::SetSpeedDetectionGroup(std::shared_ptr<SignalAnalysis::SpeedDetectionGroup> group)
{
    if (group) {
        m_speedGroup = std::move(group);
    }
}

// Joins only a group of the point's own machine, and only once Initialise has created the
// threshold measurement. Before that the call merely logs that the measurement is not available.
void DataProcessorTarvel::AddToTresholdGroup(const std::shared_ptr<SignalAnalysis::TresholdGroup>& group)
{
    if (!group || group->GetMachineId() != static_cast<int>(GetMachineId())) {
        return;
    }
    const int machine = group->GetMachineId();
    const bool onAcc = ThresholdOnAcceleration();
    const DataBuffer* member = onAcc ? m_accSpec : m_velRms;
    if (member != nullptr) {
        group->Add(m_thresholdMember.get());
        RememberGroup(m_joinedTresholdGroups, group);
        appLog.WriteFormatted(0,
                              onAcc ? L"DataProcessorTarvel::AddToTresholdGroup: tarvel point acc spec on channel %d added into "
                                      L"treshold group machine id %d"
                                    : L"DataProcessorTarvel::AddToTresholdGroup: tarvel point vel rms on channel %d added into "
                                      L"treshold group machine id %d",
                              ChannelNumber(), machine);
    } else {
        appLog.WriteFormatted(0,
                              onAcc ? L"DataProcessorTarvel::AddToTresholdGroup error: tarvel point acc spec on channel %d not "
                                      L"available for treshold group machine id %d"
                                    : L"DataProcessorTarvel::AddToTresholdGroup error: tarvel point vel spec on channel %d not "
                                      L"available for treshold group machine id %d",
                              ChannelNumber(), machine);
    }
}

void DataProcessorTarvel::AddToSpeedDetectionGroup(const std::shared_ptr<SignalAnalysis::SpeedDetectionGroup>& group)
{
    if (!group || group->GetMachineId() != static_cast<int>(GetMachineId())) {
        return;
    }
    if (m_velSpec != nullptr) {
        // The point itself is the member here, so the group sees the velocity spectrum through
        // HasResult and GetSpectrum, whereas the threshold group gets the adapter.
        group->Add(this);
        RememberGroup(m_joinedSpeedGroups, group);
        appLog.WriteFormatted(0,
                              L"DataProcessorTarvel::AddToSpeedDetectionGroup: tarvel point vel spec on channel %d added into "
                              L"speedDetectionGroup machine id %d",
                              ChannelNumber(), group->GetMachineId());
    } else {
        appLog.WriteFormatted(0,
                              L"DataProcessorTarvel::AddToSpeedDetectionGroup error: tarvel point vel spec on channel %d not "
                              L"available for speedDetectionGroup machine id %d",
                              ChannelNumber(), group->GetMachineId());
    }
}

// Succeeds even when the buffer is of another kind. m_tarvel is then null, which turns
// OnDependenciesUpdated and the member lock into no-ops.
bool DataProcessorTarvel::Attach(DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_buffer = &buffer;
    m_tarvel = dynamic_cast<k6120::DataBufferTarvel*>(&buffer);
    return true;
}

// Starts the point afresh: the record is cleared, the trend stores are rebuilt, the limits are set
// and a stopped record is published, so readers find no values of an earlier binding. The stores
// keep pointers into m_record.blocks, so m_record has to be assigned in place and must not move.
void DataProcessorTarvel::OnBind(DataBuffer& buffer)
{
    m_buffer = &buffer;
    m_tarvel = dynamic_cast<k6120::DataBufferTarvel*>(&buffer);
    const k6120::TarvelPointSettings* point = Point();
    m_record = TarvelValueRecord{};
    m_record.SetPointId(static_cast<std::int32_t>(buffer.GetPointId()));
    m_finalizeReported = false;
    CreateTrendStores();
    if (point != nullptr) {
        // The limits follow the band of the velocity spectrum (a by-speed set becomes absolute there).
        k6120::TarvelPointSettings limits = *point;
        // Works on a copy, so the live settings keep their by-speed form and the limits can be
        // derived again at the next binding.
        limits.UpdateSeverityLimits(point->velSpec.highpass, point->velSpec.range);
        m_record.SetSeverities(limits.machineSeverity, point->bearingSeverity);
        // A by-speed bearing set starts from the band as well and follows the speed from then on.
        m_record.blocks[k6120::TARVEL_BEARING].severity = limits.bearingSeverity;
    }
    m_record.MarkStopped();
    if (m_tarvel != nullptr) {
        std::lock_guard guard(m_tarvel->Mutex());
        TarvelValueRecord finished = m_record;
        finished.Finalize(m_finalizeReported);
        m_tarvel->SetTarvelRecord(finished);
    }
}

void DataProcessorTarvel::OnNamesSet(DataBuffer& buffer)
{
    // The source name is part of the trend file names, so a new name needs new stores, and that
    // also resets the record.
    OnBind(buffer);
}

void DataProcessorTarvel::OnInitFailed()
{
    // The working record is marked as well as the published one; otherwise the next hand-over
    // would start from a state without the mark. The published record is edited rather than
    // replaced, so its other contents survive.
    m_record.MarkNotStarted();
    if (m_tarvel != nullptr) {
        std::lock_guard guard(m_tarvel->Mutex());
        k6120::TarvelValueRecord stored = m_tarvel->GetTarvelRecord();
        stored.MarkNotStarted();
        m_tarvel->SetTarvelRecord(stored);
    }
}

void DataProcessorTarvel::CreateTrendStores()
{
    // The old stores must go before new ones are made. Assigning a new store builds it before the
    // old one is destroyed, so two stores with the same file name would exist at once. Blocks that
    // the new settings don't use are left null.
    for (auto it = m_trends.rbegin(); it != m_trends.rend(); ++it) {
        it->reset();
    }
    const k6120::TarvelPointSettings* point = Point();
    if (point == nullptr || m_buffer == nullptr) {
        return;
    }
    const auto& lengths = instrumentConfig.longTermAvg;
    // Intervals below one second, zero and negative ones included, count as one second. The
    // widening to 64 bits comes before the multiplication, so long intervals do not overflow an
    // int.
    auto ticks = [](int seconds) { return static_cast<std::uint64_t>(std::max(seconds, 1)) * SignalAnalysis::TREND_TICKS_PER_SECOND; };
    std::wstring name = m_buffer->GetSourceName();
    if (name.empty()) {
        name = L"tarvel";
    }
    const int id = static_cast<int>(m_buffer->GetPointId());
    auto make = [&](std::size_t block, const wchar_t* kind) {
        const std::wstring file = SignalAnalysis::BuildTrendFileName(name, id, ChannelNumber(), kind);
        m_trends[block] = std::make_unique<SignalAnalysis::TrendStore>(
            &m_record.blocks[block], file, false, 1, ticks(lengths.interval1Sec), ticks(lengths.interval2Sec),
            ticks(lengths.interval3Sec), ticks(lengths.interval4Sec));
    };
    // Which stores exist depends on the settings: acceleration diagnosis has the bearing trend
    // alone, while velocity diagnosis adds machine and other, plus either misalignment (machine
    // type 1) or unbalance and looseness. FeedTrends offers values for all blocks and skips those
    // without a store.
    const bool onAcc = point->diagnosticType == 1;
    if (!onAcc) {
        make(k6120::TARVEL_MACHINE, L"machine");
    }
    make(k6120::TARVEL_BEARING, L"bearing");
    if (!onAcc) {
        if (point->machineType == 1) {
            make(k6120::TARVEL_MISALIGNMENT, L"misal");
        } else {
            make(k6120::TARVEL_UNBALANCE, L"unbal");
            make(k6120::TARVEL_LOOSENESS, L"loos");
        }
        make(k6120::TARVEL_OTHER, L"other");
    }
}

// The velocity spectrum and the velocity RMS are required, and without either the call fails with
// status 1. The order spectrum, acceleration spectrum and VFD bearing are optional: their pointers
// become null and their values are reported as absent. The groups are joined last, because joining
// needs the buffers made here.
bool DataProcessorTarvel::Initialise(const DataProcessorTiming* timing, int& status, ErrorList& errors, bool)
{
    SetMaker(timing);
    const k6120::TarvelPointSettings* point = Point();
    if (point == nullptr || GetMaker() == nullptr) {
        status = 1;
        return false;
    }
    ClearDependencies();
    // Cleared before anything can fail, so an early return leaves no pointer to a measurement of
    // the previous run.
    m_velSpec = m_accSpec = m_velRms = m_vfd = m_orderSpec = nullptr;
    const k6120::TarvelPointSettings p = *point;  // the buffer's settings may move while hidden ones are made

    // Starts each hidden measurement from a fresh copy of the point's live settings, so changes
    // for one do not leak into the next and whatever LoadKindDefaults leaves alone is inherited
    // from the point.
    auto based = [this](k6120::DataType kind) {
        DataCellTypeParam s = m_buffer->GetLiveSettings();
        s.dataType = kind;
        s.baseDataType = kind;
        s.subtype = 0;
        s.LoadKindDefaults();
        return s;
    };
    auto isSpectrum = [](DataBuffer* b) { return b != nullptr && b->GetLiveSettings().GetEffectiveKind() == KIND_SPECTRUM; };

    if (NeedsOwnOrderSpectrum()) {
        DataCellTypeParam orders = based(KIND_ORDER_SPECTRUM);
        k6120::OrderSpectrumParam& own = orders.block.orderSpectrum;
        own.channel = p.channel;
        own.unit = p.velSpec.unit;
        own.lowpass = p.velSpec.range;
        own.lines = ORDER_SPECTRUM_LINES;
        own.numOrders = ORDER_SPECTRUM_ORDERS;
        // Without a tacho it never finishes a reading: the point reads it whenever it has one
        // but does not wait for it.
        m_orderSpec = CreateDependency(orders, errors, false);
        // CreateDependency may deliver a buffer that is not a spectrum; dropping it here sends
        // ComputeSpeedAndHarmonics to the velocity spectrum instead.
        if (dynamic_cast<k6120::DataBufferSpec*>(m_orderSpec) == nullptr) {
            m_orderSpec = nullptr;
        }
    }

    DataCellTypeParam vel = based(KIND_SPECTRUM);
    vel.block.spectrum = p.velSpec;
    vel.block.spectrum.channel = p.channel;
    m_velSpec = CreateDependency(vel, errors);
    if (!isSpectrum(m_velSpec)) {
        appLog.WriteFormatted(0, L"DataProcessorTarvel::Initialise: point %u, velocity spectrum on channel %d not available",
                              m_buffer->GetPointId(), ChannelNumber());
        status = 1;
        return false;
    }

    DataCellTypeParam acc = based(KIND_SPECTRUM);
    acc.block.spectrum = p.accSpec;
    acc.block.spectrum.channel = p.channel;
    // The measurement the point's threshold source names judges itself against the point's level.
    const bool onAcc = p.diagnosticType == 1;
    m_accSpec = CreateDependency(acc, errors, true, onAcc ? p.accTh : 0.0);
    if (!isSpectrum(m_accSpec)) {
        m_accSpec = nullptr;
    } else if (DataProcessor* accProcessor = GetMaker()->FindProcessorByBuffer(m_accSpec)) {
        accProcessor->EnableBandValues();
    }

    DataCellTypeParam vfd = based(KIND_VFD_BEARING);
    vfd.block.vfdBearing.channel = p.channel;
    vfd.block.vfdBearing.highpass = p.accSpec.highpass;
    vfd.block.vfdBearing.lowpass = p.accSpec.range;
    vfd.block.vfdBearing.unit = p.accSpec.unit;
    m_vfd = CreateDependency(vfd, errors);
    if (dynamic_cast<k6120::DataBufferStatic*>(m_vfd) == nullptr) {
        m_vfd = nullptr;
    }

    // The RMS uses the unit and upper limit of the velocity spectrum, because it stands in for H0
    // when that spectrum gives none. A spectrum of 1600 lines leads to 1600 * 256 / 100 = 4096
    // samples, while 50 lines would give 128 and are raised to 256.
    DataCellTypeParam rms = based(KIND_OVERALL);
    rms.block.wideband.channel = p.channel;
    // Enough samples for the spectrum's resolution: 2.56 samples per line.
    rms.block.wideband.numSamples = std::max<std::int32_t>(256, p.velSpec.lines * 256 / 100);
    rms.block.wideband.unit = p.velSpec.unit;
    rms.block.wideband.lowpass = p.velSpec.range;
    m_velRms = CreateDependency(rms, errors, true, onAcc ? 0.0 : p.velTh);
    if (m_velRms == nullptr || dynamic_cast<k6120::DataBufferStatic*>(m_velRms) == nullptr) {
        appLog.WriteFormatted(0, L"DataProcessorTarvel::Initialise: point %u, velocity RMS on channel %d not available",
                              m_buffer->GetPointId(), ChannelNumber());
        m_velRms = nullptr;
        status = 1;
        return false;
    }

    const int machine = static_cast<int>(p.machineId);
    // These groups start with this point alone. A shared group of the same machine can replace
    // them later through the setters, and it has to be joined separately.
    m_tresholdGroup = std::make_shared<SignalAnalysis::TresholdGroup>(machine, true);
    m_speedGroup = std::make_shared<SignalAnalysis::SpeedDetectionGroup>(machine, true);
    AddToTresholdGroup(m_tresholdGroup);
    AddToSpeedDetectionGroup(m_speedGroup);
    ResolveSources();
    status = 0;
    return true;
}

DataProcessor* DataProcessorTarvel::FindSpecVelProcessor() const
{
    return GetMaker() != nullptr && m_velSpec != nullptr ? GetMaker()->FindProcessorByBuffer(m_velSpec) : nullptr;
}

// Returns true once the order spectrum holds a block, even without a speed, so the caller then
// does not try the velocity spectrum. False means nothing was taken from it.
bool DataProcessorTarvel::OrderSpectrumHarmonics(bool& speedFound)
{
    auto* spec = dynamic_cast<k6120::DataBufferSpec*>(m_orderSpec);
    if (spec == nullptr || !HoldsBlock(m_orderSpec) || spec->GetMainArray() == nullptr) {
        return false;
    }
    m_header.speed = m_orderSpec->GetLiveHeader().speed;
    const DataCellTypeParam& settings = m_orderSpec->GetLiveSettings();
    const int lines = spec->GetLineCount();
    if (m_header.speed > 0.0 && lines > 0) {
        // Line k stands at k·step orders, that is k·step·speed Hz: on that axis the harmonics
        // of the running speed are found as on a velocity spectrum.
        const SignalAnalysis::BandEnergy view =
            SignalAnalysis::BandEnergy::Whole(spec->GetMainArray(), lines, settings.GetFrequencyOffset() * m_header.speed,
                                              settings.GetAxisStep() * m_header.speed, settings.GetWindowBandwidthFactor());
        view.HarmonicEnergies(m_header.speed, m_h.data(), std::max(globals.numHarms, 1));
        speedFound = true;
    } else {
        // Without a speed the harmonics cannot be placed, so H0 comes from the RMS and the others
        // keep the zeros set by the caller.
        const double rms = OverallValueOf(m_velRms);
        m_h[0] = rms == TARVEL_NO_VALUE ? 0.0 : rms;
    }
    return true;
}

// Tries three sources in turn: the order spectrum with its own speed, the stored velocity spectrum
// with the group's detected speed, and finally the RMS alone with speed 0. speedFound becomes true
// only if harmonics were read at a speed above 0.
void DataProcessorTarvel::ComputeSpeedAndHarmonics(bool& speedFound)
{
    // The branches without a speed write only m_h[0], so harmonics of the previous reading would
    // remain without this.
    m_h.fill(0.0);
    speedFound = false;
    if (OrderSpectrumHarmonics(speedFound)) {
        return;
    }
    SignalAnalysis::BandEnergy view;
    if (StoredSpectrum(m_velSpec, FindSpecVelProcessor(), view)) {
        const double factor = m_buffer->GetMeasSettings().speedCoef;
        // The detected speed is scaled by the point's coefficient before the harmonics are looked
        // up: 25 Hz with a coefficient of 2 searches at 50 Hz and its multiples.
        m_header.speed = (m_speedGroup ? m_speedGroup->GetSpeed() : 0.0) * factor;
        if (m_header.speed > 0.0) {
            view.HarmonicEnergies(m_header.speed, m_h.data(), std::max(globals.numHarms, 1));
            speedFound = true;
        } else {
            // With no speed, H0 is the root of the energy of the whole spectrum. The clamp to 0
            // keeps a slightly negative energy from turning into NaN.
            m_h[0] = std::sqrt(std::max(view.Compute(), 0.0));
        }
    } else {
        m_header.speed = 0.0;
        const double rms = OverallValueOf(m_velRms);
        m_h[0] = rms == TARVEL_NO_VALUE ? 0.0 : rms;
    }
}

// Leaves the mutex locked on return, so each call needs a matching UnlockMember, and m_tarvel must
// not change in between.
void DataProcessorTarvel::LockMember()
{
    if (m_tarvel != nullptr) {
        m_tarvel->Mutex().lock();
    }
}

void DataProcessorTarvel::UnlockMember()
{
    if (m_tarvel != nullptr) {
        m_tarvel->Mutex().unlock();
    }
}

bool DataProcessorTarvel::HasResult() const
{
    return HoldsBlock(m_velSpec);
}

double DataProcessorTarvel::GetNominalSpeed() const
{
    return m_buffer != nullptr ? TarvelNominalSpeed(m_buffer->GetMeasSettings()) : 0.0;
}

bool DataProcessorTarvel::IsSpeedDetectionOn() const
{
    return m_buffer != nullptr && TarvelSpeedDetectionOn(m_buffer->GetMeasSettings());
}

// A point without a velocity spectrum counts as faulty, so a missing reading is not mistaken for a
// good one.
bool DataProcessorTarvel::DataStatusHasFault(bool thirdFlag) const
{
    if (!HoldsBlock(m_velSpec)) {
        return true;
    }
    return k6120::DataStatusHasFault(GetStatusCheckFlag(), false, thirdFlag, m_velSpec->GetLiveHeader().status);
}

// On failure the count and step are 0 and the result is null. Otherwise the pointer leads straight
// into the spectrum buffer's array, so it lasts no longer than that array.
const double* DataProcessorTarvel::GetSpectrum(int& count, double& step) const
{
    count = 0;
    step = 0.0;
    auto* spec = dynamic_cast<k6120::DataBufferSpec*>(m_velSpec);
    if (spec == nullptr || !HoldsBlock(m_velSpec) || spec->GetMainArray() == nullptr) {
        return nullptr;
    }
    count = spec->GetLineCount();
    step = m_velSpec->GetLiveSettings().GetAxisStep();
    return spec->GetMainArray();
}

double DataProcessorTarvel::GetSpeedRatio() const
{
    return m_buffer != nullptr ? m_buffer->GetMeasSettings().speedCoef : 1.0;
}

double DataProcessorTarvel::GetGroupThreshold() const
{
    // Without a level the point takes no part, which switches the machine's threshold test off.
    const k6120::TarvelPointSettings* point = Point();
    if (point == nullptr) {
        return 0.0;
    }
    // Zero, negative, infinite and NaN levels all end as 0, the value that GetThresholdCheck reads
    // as "takes no part".
    const double level = point->diagnosticType == 1 ? point->accTh : point->velTh;
    return level > 0.0 && std::isfinite(level) ? level : 0.0;
}

int DataProcessorTarvel::GetThresholdCheck() const
{
    return GetGroupThreshold() > 0.0 ? 1 : 0;
}

int DataProcessorTarvel::GetResultStatus() const
{
    // The threshold measurement judged its own reading against the point's level: bit 0x20000 below it.
    const DataBuffer* member = ThresholdBuffer();
    return static_cast<int>(HoldsBlock(member) ? member->GetLiveHeader().status : STATUS_NO_VALUE);
}

bool DataProcessorTarvel::ResultStatusHasFault() const
{
    // Below the threshold, or held by another reading control, is no fault of the reading.
    return k6120::DataStatusHasFault(GetStatusCheckFlag(), false, true, static_cast<std::uint32_t>(GetResultStatus()));
}

// The overall value is the root of the energy in the stored spectrum, not a separate RMS
// measurement. Any missing piece gives TARVEL_NO_VALUE rather than 0, which would look like a real
// reading.
double DataProcessorTarvel::AccelerationValue() const
{
    if (!HoldsBlock(m_accSpec) || GetMaker() == nullptr) {
        return TARVEL_NO_VALUE;
    }
    SignalAnalysis::BandEnergy view;
    return StoredSpectrum(m_accSpec, GetMaker()->FindProcessorByBuffer(m_accSpec), view) ? std::sqrt(std::max(view.Compute(), 0.0))
                                                                                          : TARVEL_NO_VALUE;
}

// The order of the steps matters: the speed is needed for the speed condition and the bearing
// limit, the group state may then reset it, and the statuses are derived after that. The groups
// are asked before the buffer's mutex is taken, because LockMember takes the same one.
void DataProcessorTarvel::OnDependenciesUpdated()
{
    if (m_tarvel == nullptr) {
        return;
    }
    // 1. Header: that of the velocity RMS reading, else the module's time with "no value".
    const std::uint32_t pointId = m_buffer->GetPointId();
    if (HoldsBlock(m_velRms)) {
        m_header = m_velRms->GetLiveHeader();
    } else {
        m_header.Init();
        if (m_timing != nullptr) {
            std::int32_t bias = 0;
            m_timing->GetTiming(m_header.timeStamp, bias);
            m_header.startTime = m_header.timeStamp;
        }
        m_header.status = STATUS_NO_VALUE;
    }
    m_header.pointId = pointId;
    // The RMS measurement sets this bit for its own reading. It is dropped here because in the
    // point's header it speaks for the whole machine, and step 5 puts it back from the group's
    // state.
    m_header.status &= ~STATUS_THRESHOLD_ALL_BELOW;

    // 2.-3. Speed and the spectrum values H0..H6.
    bool speedFound = false;
    ComputeSpeedAndHarmonics(speedFound);

    // 4. Speed condition; the bearing limit follows the speed when it is by speed.
    if (m_buffer->IsBlockedBySpeed(m_header.speed)) {
        m_header.status |= STATUS_SPEED_CONDITION;
    } else {
        // The header was copied from the RMS reading and may already carry the bit, so it has to
        // be cleared explicitly.
        m_header.status &= ~STATUS_SPEED_CONDITION;
    }
    const k6120::TarvelPointSettings* point = Point();
    const bool bearingBySpeed = point != nullptr && point->bearingSeverity.severityType == k6120::SEVERITY_BY_SPEED;
    if (bearingBySpeed) {
        // Starts again from the configured severity at every update, so the limit depends on the
        // present speed and not on earlier ones.
        k6120::TarvelSeverity bearing = point->bearingSeverity;
        bearing.UpdateForSpeed(m_header.speed);
        m_record.blocks[k6120::TARVEL_BEARING].severity = bearing;
    }

    // 5. The machine's threshold state: 0x20000 only when every point of the machine is below its level.
    m_header.status |= m_tresholdGroup ? static_cast<std::uint32_t>(m_tresholdGroup->GetState()) : 0U;
    if ((m_header.status & STATUS_THRESHOLD_ALL_BELOW) != 0) {
        // The speed is reset only after the condition and bearing limit have used it, so those
        // still follow the measured speed while the record shows none.
        m_header.speed = 0.0;
    }

    // 6. Statuses of the values.
    const bool statusCheck = GetStatusCheckFlag();
    // Holds just the bits that make an overall value unusable. A status of 0x220000 (all below,
    // speed condition) gives 0, so the value is still shown, while FeedTrends sees the full status
    // and withholds it. With the status check on, the fault A bits are ignored too.
    std::uint32_t s = m_header.status &
                      ~(STATUS_THRESHOLD_ALL_BELOW | STATUS_INITIAL | STATUS_SPEED_CONDITION | STATUS_THRESHOLD_SOURCE_FAULT);
    if (statusCheck) {
        s &= ~STATUS_FAULT_A_BITS;
    }
    // H0 can come from the spectrum or from the RMS, so one of the two is enough for a velocity
    // value.
    const std::uint32_t velStatus = HoldsBlock(m_velSpec) || HoldsBlock(m_velRms) ? s : STATUS_NO_VALUE;
    const std::uint32_t accStatus = HoldsBlock(m_accSpec) ? s : STATUS_NO_VALUE;
    const std::uint32_t vfdStatus = HoldsBlock(m_vfd) ? s : STATUS_NO_VALUE;
    const std::uint32_t speedStatus = m_header.speed == 0.0 ? SPEED_STATUS_NONE : 0;
    const platform::FileTime time{m_header.timeStamp};

    m_record.speed.value = m_header.speed;
    m_record.speed.flags = speedStatus;
    m_record.speed.time = time;

    // 7. Overall values: velocity, acceleration, VFD bearing.
    const double accValue = accStatus == 0 ? AccelerationValue() : TARVEL_NO_VALUE;
    const double values[3] = {velStatus == 0 ? m_h[0] : TARVEL_NO_VALUE, accValue, vfdStatus == 0 ? OverallValueOf(m_vfd) : TARVEL_NO_VALUE};
    const std::uint32_t statuses[3] = {velStatus, accStatus, vfdStatus};
    for (std::size_t i = 0; i < 3; ++i) {
        m_record.overall[i].value = values[i];
        m_record.overall[i].flags = statuses[i];
        m_record.overall[i].pointId = static_cast<std::int32_t>(pointId);
        m_record.overall[i].time = time;
    }

    // 8. Trends.
    FeedTrends(m_header.status, velStatus, accStatus, vfdStatus, speedStatus, speedFound);

    // 9. Hand-over.
    m_header.status |= speedStatus;
    // Held to the end of the method, so the record, the Verdix record and the stored result change
    // together for readers that use this mutex.
    std::lock_guard guard(m_tarvel->Mutex());
    TarvelValueRecord finished = m_record;
    // Finalises the copy: the trend stores point into m_record, which has to stay in its working
    // state for the next update.
    finished.Finalize(m_finalizeReported);
    m_tarvel->SetTarvelRecord(finished);
    FillVerdixRecord();
    m_readingComplete = 1;
    StoreResult(true, true);
}

// The status arrives without the speed flag, which the caller adds to the header afterwards. Each
// trend can therefore decide for itself whether a missing speed matters.
void DataProcessorTarvel::FeedTrends(std::uint32_t status, std::uint32_t velStatus, std::uint32_t, std::uint32_t vfdStatus,
                                     std::uint32_t speedStatus, bool speedFound)
{
    const std::uint32_t g = GetStatusCheckFlag() ? status & ~STATUS_FAULT_A_BITS : status;
    const platform::FileTime time{m_header.timeStamp};
    // judged decides whether the value or TARVEL_NO_VALUE reaches the store, and stored is the
    // status kept with it. They differ where a missing speed should be noted but not cost the
    // value.
    auto feed = [&](std::size_t block, double value, std::uint32_t judged, std::uint32_t stored, bool valid) {
        if (m_trends[block] == nullptr) {
            return;
        }
        m_trends[block]->AddValue(time, time, judged == 0 ? value : TARVEL_NO_VALUE, stored, valid);
    };

    const double velocity = m_record.overall[0].value;
    // The overall velocity does not depend on the speed, so a missing speed is stored with it but
    // does not withhold it.
    feed(k6120::TARVEL_MACHINE, velocity, velStatus | g, velStatus | g | speedStatus, true);

    const k6120::TarvelPointSettings* point = Point();
    std::uint32_t e = g | vfdStatus;
    if (e == 0 && point != nullptr && point->bearingSeverity.severityType == k6120::SEVERITY_BY_SPEED) {
        // A limit by speed means nothing without a speed, so the bearing value is then held back.
        // With fixed limits it is kept and just carries the flag.
        e = speedStatus;
    }
    feed(k6120::TARVEL_BEARING, m_record.overall[2].value, e, e | speedStatus, true);

    std::uint32_t f = velStatus | g | speedStatus;
    // Covers a speed that is not 0 but at which no harmonics were read; without this the zeros in
    // m_h would enter the trends as measurements.
    if (f == 0 && !speedFound) {
        f = STATUS_NO_VALUE;
    }
    // The ratio H5 / H1 shares out the evidence. With H1 = 2 and H5 = 0.6, k is 0.3: unbalance
    // gets 2 * 0.6 = 1.2 and looseness the whole of H4. If H1 is 0, k is set to 0, which avoids
    // the division and leaves looseness at 0.
    const double k = m_h[1] > 0.0 ? m_h[5] / m_h[1] : 0.0;
    const bool misalignmentMode = point != nullptr && point->machineType == 1;
    feed(k6120::TARVEL_UNBALANCE, m_h[1] * TarvelUnbalanceFactor(k), f, f, f == 0);
    feed(k6120::TARVEL_LOOSENESS, m_h[4] * TarvelLoosenessFactor(k), f, f, f == 0);
    feed(k6120::TARVEL_MISALIGNMENT, m_h[4], f, f, f == 0 && misalignmentMode);
    feed(k6120::TARVEL_OTHER, m_h[6], f, f, true);
}

// Expects the caller to hold the buffer's mutex and FeedTrends to have run, since the live values
// are read from the blocks given to the trend stores.
void DataProcessorTarvel::FillVerdixRecord()
{
    // Verdix record offsets: 0 acceleration overall, 8 velocity overall, 22 velocity limit,
    // 30 acceleration limit, 38 unbalance, 46 misalignment, 54 looseness, 62 other (f64 each).
    std::uint8_t* record = m_tarvel->Records().verdix.data();
    // A block whose live value is not valid yields TARVEL_NO_VALUE, which PutDouble writes as 0,
    // so in this record a missing value cannot be told from a real 0.
    const auto live = [this](std::size_t block) {
        const k6120::TarvelLiveValue& v = m_record.blocks[block].live;
        return v.valid ? v.live : TARVEL_NO_VALUE;
    };
    PutDouble(record, 0, m_record.overall[2].value);
    PutDouble(record, 8, m_record.overall[0].value);
    PutDouble(record, 22, m_record.blocks[k6120::TARVEL_MACHINE].severity.warning);
    PutDouble(record, 30, m_record.blocks[k6120::TARVEL_BEARING].severity.warning);
    PutDouble(record, 38, live(k6120::TARVEL_UNBALANCE));
    PutDouble(record, 46, live(k6120::TARVEL_MISALIGNMENT));
    PutDouble(record, 54, live(k6120::TARVEL_LOOSENESS));
    PutDouble(record, 62, live(k6120::TARVEL_OTHER));
}
