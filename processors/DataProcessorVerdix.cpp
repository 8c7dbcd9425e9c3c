#include "processors/DataProcessorVerdix.hpp"

#include "analysis/BandEnergy.hpp"
#include "analysis/ChannelRouter.hpp"
#include "analysis/SpectrumBreakdown.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/ValueTrend.hpp"
#include "processors/DataProcessorOrda.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "processors/DataProcessorWideband.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

using k6120::DataBuffer;

namespace {

// Speed not known (below 1 Hz) while the spectrum holds data.
constexpr std::uint32_t STATUS_NO_SPEED = 0x80;
// Phase marks of the amplitude-and-phase reading that only count with a short value history.
constexpr std::uint32_t STATUS_APS_BITS = 0x200 | 0x400 | 0x800;

struct LimitRow {
    double upperRpm;
    double slope;
    double offset;
};

// Velocity limits (mm/s) and acceleration limits (g) over the running speed.
constexpr LimitRow LIMIT_TABLES[2][4] = {
    {{400.0, 0.0, 0.15}, {2300.0, 0.001227, -0.34}, {12000.0, 0.0, 2.5}, {32760.0, 0.0, 2.5}},
    {{400.0, 0.0, 0.15}, {7000.0, 0.000204, 0.068}, {12000.0, 0.0, 1.5}, {32760.0, 0.0, 1.5}},
};

void PutF64(std::uint8_t* at, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

double GetF64(const std::uint8_t* at)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    }
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A sub-buffer is read only once it holds a block.
bool HoldsData(const DataBuffer* buffer) { return buffer != nullptr && buffer->IsFilled(); }

// Binds a new sub-processor of kind P to a sub-buffer; null when the binding is refused.
template <class P>
std::unique_ptr<P> BindSub(DataBuffer* buffer, int& status, DataProcessor::ErrorList& errors,
                           DataProcessor::ErrorList& warnings, const std::shared_ptr<DataProcessor::InitConditions>& names)
{
    if (buffer == nullptr) {
        return nullptr;
    }
    auto processor = std::make_unique<P>();
    if (!processor->Bind(*buffer, nullptr, status, errors, warnings, names)) {
        return nullptr;
    }
    return processor;
}

}  // namespace

// ---- record -------------------------------------------------------------------------------------

std::array<std::uint8_t, VerdixRecord::STORED_SIZE> VerdixRecord::ToBytes() const
{
    std::array<std::uint8_t, STORED_SIZE> bytes{};
    PutF64(&bytes[0], accOverall);
    PutF64(&bytes[8], velOverall);
    bytes[16] = velSeverity;
    bytes[17] = bearingSeverity;
    bytes[18] = unbalanceSeverity;
    bytes[19] = loosenessSeverity;
    bytes[20] = misalignmentSeverity;
    bytes[21] = otherSeverity;
    PutF64(&bytes[22], velLimit);
    PutF64(&bytes[30], accLimit);
    PutF64(&bytes[38], unbalance);
    PutF64(&bytes[46], misalignment);
    PutF64(&bytes[54], looseness);
    PutF64(&bytes[62], other);
    PutF64(&bytes[70], DBL_MAX);
    bytes[78] = 0;
    return bytes;
}

bool VerdixRecord::FromBytes(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < STORED_SIZE) {
        return false;
    }
    accOverall = GetF64(&bytes[0]);
    velOverall = GetF64(&bytes[8]);
    velSeverity = bytes[16];
    bearingSeverity = bytes[17];
    unbalanceSeverity = bytes[18];
    loosenessSeverity = bytes[19];
    misalignmentSeverity = bytes[20];
    otherSeverity = bytes[21];
    velLimit = GetF64(&bytes[22]);
    accLimit = GetF64(&bytes[30]);
    unbalance = GetF64(&bytes[38]);
    misalignment = GetF64(&bytes[46]);
    looseness = GetF64(&bytes[54]);
    other = GetF64(&bytes[62]);
    return true;
}

// ---- evaluation ---------------------------------------------------------------------------------

VerdixFaultEnergies VerdixSplitFaults(double e1, double e2, double e3to7, double eTotal)
{
    const double h = e2 + e3to7;
    const double s = e1 + h;
    VerdixFaultEnergies out;
    if (e2 <= 4.0 / 9.0 * e1 && e1 / 9.0 > h) {
        out.unbalance = s;
    } else if (e1 >= e2) {
        out.unbalance = e1;
    }
    if (e1 < e2) {
        out.misalignment = s;
    } else if (e2 > 4.0 / 9.0 * e1) {
        out.misalignment = h;
    }
    if (e1 / 9.0 <= h && e1 >= e2) {
        out.looseness = s;
    }
    out.other = std::max(eTotal - s, 0.0);
    return out;
}

double VerdixLimit(double rpm, int table, double multiplier)
{
    const auto& rows = LIMIT_TABLES[table == 1 ? 1 : 0];
    const LimitRow* row = &rows[3];
    for (const LimitRow& candidate : rows) {
        if (candidate.upperRpm >= rpm) {
            row = &candidate;
            break;
        }
    }
    return (rpm * row->slope + row->offset) * multiplier;
}

std::uint8_t VerdixSeverityByte(double value, double scale)
{
    // A zero (or negative, or unknown) limit cannot grade anything: 255 × value / 0 has no byte.
    if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(value) || value == DBL_MAX || !(value > 0.0)) {
        return 0;
    }
    const double steps = std::trunc(value / scale * 255.0);
    return static_cast<std::uint8_t>(std::min(steps, 255.0));
}

void VerdixRegrade(VerdixRecord& record)
{
    const double velocityScale = 3.0 * record.velLimit;
    const double accelerationScale = 3.0 * record.accLimit;
    record.velSeverity = VerdixSeverityByte(record.velOverall, velocityScale);
    record.bearingSeverity = VerdixSeverityByte(record.accOverall, accelerationScale);
    record.unbalanceSeverity = VerdixSeverityByte(record.unbalance, velocityScale);
    record.loosenessSeverity = VerdixSeverityByte(record.looseness, velocityScale);
    record.misalignmentSeverity = VerdixSeverityByte(record.misalignment, velocityScale);
    record.otherSeverity = VerdixSeverityByte(record.other, velocityScale);
}

void VerdixEvaluate(VerdixRecord& record, double rpm, double velMultiplier, double accMultiplier)
{
    record.velLimit = VerdixLimit(rpm, 0, velMultiplier);
    record.accLimit = VerdixLimit(rpm, 1, accMultiplier);
    VerdixRegrade(record);
}

std::array<double, 4> VerdixShares(const VerdixRecord& record)
{
    const auto usable = [](double v) { return std::isfinite(v) && v != DBL_MAX && v > 0.0 ? v : 0.0; };
    const double u = usable(record.unbalance);
    const double m = usable(record.misalignment);
    const double l = usable(record.looseness);
    const double o = usable(record.other);
    const double sum = u + m + l + o;
    if (!(sum > 0.0) || !std::isfinite(sum)) {
        return {0.0, 0.0, 0.0, 0.0};
    }
    const double pu = u / sum * 100.0;
    const double pm = m / sum * 100.0;
    const double pl = l / sum * 100.0;
    return {pu, pm, pl, std::max(0.0, 100.0 - pu - pm - pl)};
}

// ---- processor ----------------------------------------------------------------------------------

DataProcessorVerdix::DataProcessorVerdix() = default;

DataProcessorVerdix::~DataProcessorVerdix() { DropSubProcessors(); }

void DataProcessorVerdix::DropSubProcessors()
{
    m_children.clear();
    m_aps.reset();
    m_velSpec.reset();
    m_velOverall.reset();
    m_accOverall.reset();
}

DataProcessorSpec* DataProcessorVerdix::GetSpecVelProcessor() const { return m_velSpec.get(); }

std::uint32_t DataProcessorVerdix::ProgressCount() const { return m_velSpec ? m_velSpec->ProgressCount() : 0; }

bool DataProcessorVerdix::Attach(DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings)
{
    DropSubProcessors();
    m_verdix = dynamic_cast<k6120::DataBufferVerdix*>(&buffer);
    if (m_verdix == nullptr) {
        AddError(errors, L"not a Verdix buffer", L"DataProcessorVerdix", __LINE__);
        status = 1;
        return false;
    }
    m_verdix->PropagateSettings();

    // The acceleration and the amplitude-and-phase parts are optional: what they refuse is only
    // logged, and their values stay 0.
    ErrorList optionalErrors;
    ErrorList optionalWarnings;
    int optionalStatus = 0;
    m_accOverall = BindSub<DataProcessorWideband>(m_verdix->SubBuffer(1), optionalStatus, optionalErrors,
                                                  optionalWarnings, m_initConditions);
    m_velOverall = BindSub<DataProcessorWideband>(m_verdix->SubBuffer(0), status, errors, warnings, m_initConditions);
    if (!m_velOverall) {
        DropSubProcessors();
        return false;
    }
    m_velSpec = BindSub<DataProcessorSpec>(m_verdix->SubBuffer(2), status, errors, warnings, m_initConditions);
    if (!m_velSpec) {
        DropSubProcessors();
        return false;
    }
    m_aps = BindSub<DataProcessorAps>(m_verdix->SubBuffer(3), optionalStatus, optionalErrors, optionalWarnings,
                                      m_initConditions);
    for (const std::wstring& text : optionalErrors) {
        appLog.WriteFormatted(0, L"DataProcessorVerdix::Attach: point %u: %s", buffer.GetPointId(), text);
    }

    // No countdown of its own: the progress comes from the spectrum part.
    m_ratioReached = 0;
    m_progressEnabled = 0;
    m_averagingUnit = 0.0;

    if (m_accOverall) {
        m_children.push_back(m_accOverall.get());
    }
    m_children.push_back(m_velOverall.get());
    m_children.push_back(m_velSpec.get());
    status = 0;
    return true;
}

bool DataProcessorVerdix::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_aps && !m_aps->VisitInputs(m_timing, router)) {
        appLog.WriteFormatted(0, L"DataProcessorVerdix::Prepare: the amplitude-and-phase part has no input");
        m_aps.reset();
    }
    // The spectrum part is prepared (a child): its band view holds the spectrum's constants.
    if (m_velSpec) {
        if (const SignalAnalysis::BandEnergy* view = m_velSpec->BandEnergyOf()) {
            m_windowFactor = view->GetDivisor() > 0.0 ? view->GetDivisor() : 1.0;
            m_firstLine = view->GetOffset();
            m_lineSpacing = view->GetStep();
        }
    }
    m_triggerGate.Setup(router.IsFreeRun(), 0, 0);
    m_readingComplete = 1;
    return true;
}

void DataProcessorVerdix::RestartAveraging()
{
    m_triggerGate.Reset();
    if (m_aps) {
        m_aps->RestartAveraging();
    }
    if (m_accOverall) {
        m_accOverall->RestartAveraging();
    }
    if (m_velOverall) {
        m_velOverall->RestartAveraging();
    }
    if (m_velSpec) {
        m_velSpec->RestartAveraging();
    }
}

void DataProcessorVerdix::ProcessSample()
{
    if (m_statusStop != 0 || !m_velOverall || !m_velSpec) {
        return;
    }
    if (m_aps) {
        // The phase part measures continuously: a new reading after every step.
        m_aps->ProcessSample();
        m_aps->BeginReading(m_timing);
    }
    if (m_accOverall) {
        m_accOverall->ProcessSample();
    }
    m_velOverall->ProcessSample();
    m_velSpec->ProcessSample();
    const bool ready = m_velOverall->IsResultReady() && m_velSpec->IsResultReady() &&
                       (!m_accOverall || m_accOverall->IsResultReady());
    if (ready && !IsComplete()) {
        ComputeResult();
    }
}

void DataProcessorVerdix::ReadVelocity(double speed)
{
    DataBuffer* sub = m_velOverall->GetBuffer();
    std::lock_guard guard(sub->Mutex());
    auto* value = dynamic_cast<k6120::DataBufferStatic*>(sub);
    if (value == nullptr || !HoldsData(sub)) {
        m_record.velOverall = 0.0;
        m_header.scaleClass = 0;
        return;
    }
    sub->GetLiveHeader().speed = speed;
    m_record.velOverall = value->Value();
    const k6120::BlockHeader& header = sub->GetLiveHeader();
    m_header.scaleClass = header.scaleClass;
    m_header.scaleMark = header.scaleMark;
    m_header.inputCode = header.inputCode;
}

void DataProcessorVerdix::ReadSpectrum(double speed)
{
    double eTotal = 0.0;
    double e1 = 0.0;
    double e2 = 0.0;
    double e3to7 = 0.0;
    DataBuffer* sub = m_velSpec->GetBuffer();
    {
        std::lock_guard guard(sub->Mutex());
        if (HoldsData(sub)) {
            sub->GetLiveHeader().speed = speed;
            if (speed >= 1.0) {
                SignalAnalysis::SpectrumView view;
                view.Setup(sub->GetMainArray(), sub->GetLineCount(), m_windowFactor, m_firstLine, m_lineSpacing);
                view.HarmonicProfile(speed, eTotal, e1, e2, e3to7);
            } else {
                m_header.status |= STATUS_NO_SPEED;
            }
        }
    }
    const VerdixFaultEnergies faults = VerdixSplitFaults(e1, e2, e3to7, eTotal);
    // Amplitudes of the groups; none can exceed the overall value it is a part of.
    const double cap = m_record.velOverall;
    const auto part = [cap](double energy) { return std::min(std::sqrt(std::max(energy, 0.0)), cap); };
    m_record.unbalance = part(faults.unbalance);
    m_record.misalignment = part(faults.misalignment);
    m_record.looseness = part(faults.looseness);
    m_record.other = part(faults.other);
}

void DataProcessorVerdix::ReadAcceleration(double speed)
{
    m_record.accOverall = 0.0;
    if (!m_accOverall) {
        return;
    }
    DataBuffer* sub = m_accOverall->GetBuffer();
    std::lock_guard guard(sub->Mutex());
    auto* value = dynamic_cast<k6120::DataBufferStatic*>(sub);
    if (value != nullptr && HoldsData(sub)) {
        sub->GetLiveHeader().speed = speed;
        m_record.accOverall = value->Value();
    }
}

void DataProcessorVerdix::ReadAps(double speed)
{
    if (!m_aps) {
        return;
    }
    DataBuffer* sub = m_aps->GetBuffer();
    std::lock_guard guard(sub->Mutex());
    if (!HoldsData(sub)) {
        return;
    }
    sub->GetLiveHeader().speed = speed;
    const auto& history = sub->GetLiveValueRecord();
    if (history) {
        const std::uint32_t count = history->GetSampleCount();
        if (count < 1 || count > 3) {
            m_header.status &= ~STATUS_APS_BITS;
        }
    }
}

void DataProcessorVerdix::ComputeResult()
{
    m_readingComplete = 1;
    const double speed = m_header.speed;
    m_record = VerdixRecord{};
    ReadVelocity(speed);
    ReadSpectrum(speed);
    ReadAcceleration(speed);
    ReadAps(speed);
    const k6120::VerdixParam* settings = m_buffer != nullptr ? &m_buffer->GetLiveSettings().block.verdix : nullptr;
    const double velMultiplier = settings != nullptr ? settings->velLimitsMultiplier : 1.0;
    const double accMultiplier = settings != nullptr ? settings->accLimitsMultiplier : 1.0;
    VerdixEvaluate(m_record, speed * 60.0, velMultiplier, accMultiplier);
    const bool ungraded = !(m_record.velLimit > 0.0) || !(m_record.accLimit > 0.0);
    if (ungraded && !m_ungradedLogged) {
        appLog.WriteFormatted(0, L"DataProcessorVerdix: point %u: limit multipliers %g and %g give no limit; not graded",
                              m_buffer != nullptr ? m_buffer->GetPointId() : 0U, velMultiplier, accMultiplier);
    }
    m_ungradedLogged = ungraded;

    MergeChannelStatus();
    if (m_verdix != nullptr) {
        std::lock_guard guard(m_verdix->Mutex());
        const auto bytes = m_record.ToBytes();
        std::copy(bytes.begin(), bytes.end(), m_verdix->Records().verdix.begin());
        StoreResult(m_readingComplete != 0, true);
    }
    if (m_onlineCell && IsComplete()) {
        m_onlineCell->OnNewData();
    }
    RestartAveraging();
}

void DataProcessorVerdix::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    const double list[6] = {m_record.accOverall, m_record.velOverall, m_record.unbalance,
                            m_record.misalignment, m_record.looseness, m_record.other};
    for (std::size_t i = 0; i < values.size() && i < 6; ++i) {
        values[i].x = list[i];
        values[i].y = 0.0;
    }
}
