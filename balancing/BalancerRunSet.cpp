/*
 * Runs the measuring side of a balancing project: it builds one spectrum buffer per measured
 * point, takes live readings from the buffers, stores the results in the project and keeps the
 * readings of each run and plane as traces for the graphs. The usual order is PrepareMeasurements,
 * repeated TakeReading, then StoreRunReadings, which frees the buffers once the project is saved.
 * Almost everything refers to m_currentRun: run 0 is the initial run and run k carries the trial
 * weight of plane k - 1. SyncTraces has to follow changes in the number of runs or planes, because
 * the traces lie in one flat list.
 */
#include "balancing/BalancerRunSet.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/ValueTrend.hpp"
#include "settings/DataType.hpp"
#include "settings/MeasDefinition.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileTimes.hpp"
#include "units/AngleHelpers.hpp"
#include "units/ChannelTexts.hpp"
#include "units/CodeTexts.hpp"
#include "units/NoValue.hpp"
#include "units/ValueConversion.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace k6120 {

namespace {

constexpr double RUN_SET_TWO_PI = 6.283185307179586;
constexpr double TWO_PI_SQUARED = 39.47841760435743;

// The reading's record holds 512 readings; a full record first drops the oldest 256.
constexpr std::uint32_t VALUE_RECORD_KEEP = 256;
constexpr std::uint32_t VALUE_RECORD_CAPACITY = 512;

// A type outside 1 to 3 falls back to 3, so the amplitude factors are asked for with a type in
// that range.
int ValidAmplitudeType(int type) { return type >= 1 && type <= 3 ? type : 3; }

// Header speed (Hz) in the project's speed unit; no value when it has none or cannot convert.
double SpeedInUnit(double hz, const Unit& unit)
{
    if (!HasValue(hz) || !std::isfinite(hz)) {
        return NoValue();
    }
    // Both a refused conversion and an infinite result end as no value, so callers need a single
    // test. For a unit of revolutions per minute, 25 Hz becomes 1500.
    double out = hz;
    return ConvertValueTo(hz, &out, unit, UNIT_HZ) && std::isfinite(out) ? out : NoValue();
}

// An amplitude of the buffer (RMS) in the project's amplitude type; no value stays no value.
double AmplitudeInType(double rms, int type)
{
    if (!HasValue(rms) || !std::isfinite(rms)) {
        return NoValue();
    }
    return rms * AmplitudeTypeFactor(AMPLITUDE_RMS, ValidAmplitudeType(type));
}

bool UnitsDiffer(const Unit& a, const Unit& b) { return !(a == b); }

}  // namespace

std::uint32_t BlockStatusCollector::Combined() const
{
    // The status bits of the entries are merged: 1 and 4 give 5. An empty collector gives 0, which
    // the code here treats as no error.
    std::uint32_t all = 0;
    for (const auto& entry : m_entries) {
        all |= entry.first;
    }
    return all;
}

// The run's measuring values come from the balancing settings: the averages (at least 1), the
// resolution index (the revolutions, up to 4 << 8) and the sampling as the rate mode.
BalancerRunMeasuring BalancerRunMeasuringOf(const BalancerSettings& settings)
{
    BalancerRunMeasuring m;
    m.amplitudeUnit = settings.vibrationUnit;
    m.amplitudeType = ValidAmplitudeType(static_cast<int>(ProjectBalancer::ValueTypeOf(settings)));
    m.speedUnit = settings.speedUnit;
    m.averages = std::max<std::uint32_t>(ProjectBalancer::AveragesOf(settings), 1);
    m.revolutionsIndex = std::min<std::uint32_t>(ProjectBalancer::ResolutionOf(settings), 8);
    m.rateMode = static_cast<std::uint8_t>(ProjectBalancer::SamplingOf(settings));
    return m;
}

void CopySeries(std::span<const double> source, std::vector<double>& destination, std::size_t capacity,
                std::size_t count)
{
    // Room for the full record is reserved at once, so a growing series does not reallocate at
    // each reading. The old contents are dropped rather than copied, since they are overwritten
    // below.
    if (destination.capacity() < capacity) {
        std::vector<double> fresh;
        fresh.reserve(capacity);
        destination.swap(fresh);
    }
    // The length is exactly count even when the source is shorter: with count 5 and three source
    // values, the last two stay 0. This keeps the series of one trace equally long.
    destination.assign(count, 0.0);
    std::copy_n(source.begin(), std::min(count, source.size()), destination.begin());
}

// Rebuilds the display series from the raw ones, which it leaves untouched. A trace can therefore
// be converted again and again for other units or amplitude types without adding up errors.
void ConvertTrace(BalancerTrace* trace, const Unit& target, int amplitudeType)
{
    if (trace == nullptr) {
        return;
    }
    BalancerTrace& t = *trace;
    t.displayAmplitude = t.amplitude;
    t.displayPhase = t.phase;
    // Reset before the early return, so that an empty trace does not keep an old maximum and
    // stretch the graph's scale.
    t.largestDisplayAmplitude = 0.0;
    if (t.amplitude.empty()) {
        return;
    }
    // A phase series shorter than the amplitudes has no phase for the rest.
    t.displayPhase.resize(t.displayAmplitude.size(), NoValue());
    double factor = 1.0;
    double offset = 0.0;
    int order = 0;
    // Without a known conversion the numbers keep their unit, and just the amplitude type is
    // applied below.
    if (!GetConversionEx(t.unit, target, factor, offset, order)) {
        factor = 1.0;
        offset = 0.0;
        order = 0;
    }
    factor *= AmplitudeTypeFactor(AMPLITUDE_RMS, ValidAmplitudeType(amplitudeType));
    if (factor != 1.0 || offset != 0.0 || order != 0) {
        for (std::size_t i = 0; i < t.displayAmplitude.size(); ++i) {
            double& a = t.displayAmplitude[i];
            // A reading without an amplitude stays that way, and its phase is left as copied.
            if (!HasValue(a)) {
                continue;
            }
            a = a * factor + offset;
            if (order == 0) {
                continue;
            }
            // The frequency is looked up reading by reading, because the rotor speed can change
            // during the run. A speed series that is too short counts as having no frequency.
            const double f = i < t.speedFrequency.size() ? t.speedFrequency[i] : NoValue();
            // An integration divides by 2πf: without a positive frequency there is no value.
            const bool usable = HasValue(f) && std::isfinite(f) && (order < 0 || f > 0.0);
            double& p = t.displayPhase[i];
            if (!usable) {
                a = NoValue();
                p = NoValue();
                continue;
            }
            // Positive orders integrate and negative ones differentiate, with a quarter turn of
            // phase per step. At 50 Hz, order 1 turns an amplitude of 314.16 into about 1 and a
            // phase of 170 into 80; order -2 turns a phase of 100 into 280, which is the same
            // direction as -80.
            switch (order) {
            case -2:
                a = a * TWO_PI_SQUARED * f * f;
                p = HasValue(p) ? p + 180.0 : p;
                break;
            case -1:
                a = a * RUN_SET_TWO_PI * f;
                p = HasValue(p) ? p + 90.0 : p;
                break;
            case 1:
                a = a / RUN_SET_TWO_PI / f;
                p = HasValue(p) ? p - 90.0 : p;
                break;
            case 2:
                a = a / TWO_PI_SQUARED / f / f;
                p = HasValue(p) ? p - 180.0 : p;
                break;
            default:
                break;
            }
            // A tiny positive frequency passes the test above, yet dividing by it can overflow.
            // Such a result is treated as missing, so that it cannot become the largest amplitude.
            if (!std::isfinite(a)) {
                a = NoValue();
            }
            p = NormalizeAngle180(p);
        }
    }
    // The maximum is taken from the converted values, so it is in the unit shown. It starts at 0,
    // so a trace without usable readings does not raise the scale.
    for (double a : t.displayAmplitude) {
        if (HasValue(a) && std::isfinite(a) && a > t.largestDisplayAmplitude) {
            t.largestDisplayAmplitude = a;
        }
    }
}

double BalancerPolarGraphScaleValue(double amplitude, const BalancerTrace* trace)
{
    // Missing and negative amplitudes count as 0. With a trace maximum of 3.5, an amplitude of 2
    // gives 3.5 and an amplitude of 5 stays 5.
    double v = HasValue(amplitude) && std::isfinite(amplitude) ? std::max(amplitude, 0.0) : 0.0;
    if (trace != nullptr && v <= trace->largestDisplayAmplitude) {
        v = trace->largestDisplayAmplitude;
    }
    return v;
}

// ---- life ---------------------------------------------------------------------------------------

BalancerRunSet::BalancerRunSet() = default;

BalancerRunSet::~BalancerRunSet()
{
    DeleteMeasurements();
    m_project.Close();
}

bool BalancerRunSet::OpenProject(const std::wstring& folder, const std::wstring& name, bool& oldFormat,
                                 std::vector<std::wstring>* errors)
{
    // The previous project is closed and its traces are dropped before the new one is tried, so a
    // failed opening does not bring the old one back.
    DeleteMeasurements();
    m_project.Close();
    m_traces.clear();
    m_currentRun = 0;
    m_modified = false;
    const int code = m_project.Open(folder, name);
    if (code == FileErrorCode::NoError) {
        SyncTraces(m_project.GetRunCount() - 1);
        return true;
    }
    // Written on failure alone; after a successful opening the caller still has the value it
    // passed in.
    oldFormat = code == FileErrorCode::BadVersionConvertable;
    if (errors != nullptr) {
        errors->push_back(GetInterfaceErrorText(code));
    }
    return false;
}

void BalancerRunSet::Close()
{
    DeleteMeasurements();
    m_project.Close();
    m_traces.clear();
    m_currentRun = 0;
}

bool BalancerRunSet::CheckMeasurementSettings(bool, std::vector<std::wstring>&) const { return true; }

bool BalancerRunSet::CheckBalancerSettings(const BalancerSettings&, bool, std::vector<std::wstring>&) const
{
    return true;
}

// ---- traces -------------------------------------------------------------------------------------

void BalancerRunSet::SyncTraces(int lastKept)
{
    // Traces lie run after run, with the planes of a run side by side. A new plane count moves
    // every index, so the old traces cannot be kept. Otherwise the first resize drops the runs
    // after lastKept and the second adds empty traces: with 2 planes, 4 runs and lastKept 1, the
    // list shrinks to 4 entries and grows back to 8. Resizing can invalidate pointers handed out
    // by GetReadingTrace.
    const int planes = m_project.GetPlaneCount();
    if (planes != m_tracePlanes) {
        m_traces.clear();
        m_tracePlanes = planes;
    }
    const std::size_t kept = static_cast<std::size_t>(std::max(lastKept + 1, 0)) * static_cast<std::size_t>(planes);
    if (m_traces.size() > kept) {
        m_traces.resize(kept);
    }
    m_traces.resize(static_cast<std::size_t>(std::max(m_project.GetRunCount(), 0)) * static_cast<std::size_t>(planes));
}

void BalancerRunSet::ClearTrace(int run, int plane)
{
    // A run or plane outside the project gives a null pointer, so clearing it does nothing.
    if (BalancerTrace* trace = GetReadingTrace(run, plane)) {
        *trace = BalancerTrace();
    }
}

BalancerTrace* BalancerRunSet::GetReadingTrace(int run, int plane)
{
    const int planes = m_project.GetPlaneCount();
    if (run < 0 || run >= m_project.GetRunCount() || plane < 0 || plane >= planes) {
        return nullptr;
    }
    // Brings the list to full size before indexing; run 2, plane 1 of a two-plane project is entry
    // 5. Use the pointer before runs or planes change.
    SyncTraces(m_project.GetRunCount() - 1);
    return &m_traces[static_cast<std::size_t>(run) * static_cast<std::size_t>(planes) + static_cast<std::size_t>(plane)];
}

double BalancerRunSet::GetLargestTraceAmplitude()
{
    // Covers all runs and planes, so graphs scaled by it can share one scale. Without readings the
    // result is 0.
    double largest = 0.0;
    for (int run = 0; run < m_project.GetRunCount(); ++run) {
        for (int plane = 0; plane < m_project.GetPlaneCount(); ++plane) {
            const BalancerTrace* trace = GetReadingTrace(run, plane);
            if (trace != nullptr && trace->largestDisplayAmplitude >= largest) {
                largest = trace->largestDisplayAmplitude;
            }
        }
    }
    return largest;
}

// ---- measurements -------------------------------------------------------------------------------

void BalancerRunSet::DeleteMeasurements()
{
    // The buffers were created from pointers to the definitions, so they go first. The raw
    // pointers handed out by PrepareMeasurements end here too, and their users must have let go of
    // them before.
    m_buffers.clear();
    m_definitions.clear();
}

void BalancerRunSet::PrepareMeasurements(std::vector<DataBuffer*>& buffers)
{
    DeleteMeasurements();
    const int planes = m_project.GetPlaneCount();
    for (int p = 0; p < planes; ++p) {
        // Planes with error flags are emptied first. This also reaches planes that are not
        // measured this time, as when one plane is measured alone.
        if (m_project.RunHasErrors(m_currentRun) && m_project.GetRunFlags(m_currentRun, p) != 0) {
            m_project.InvalidateRunPlane(m_currentRun, p, false);
            ClearTrace(m_currentRun, p);
        }
    }
    // Traces of later runs are dropped, as measuring this run again makes them outdated.
    SyncTraces(m_currentRun);
    const BalancerRunMeasuring measuring = BalancerRunMeasuringOf(m_project.GetSettings());
    const int channels = m_project.GetPointCount();
    for (int i = 0; i < channels; ++i) {
        auto definition = std::make_unique<MeasDefinition>();
        MeasDefinition::MakeMeasurement(*definition);
        // The plane number travels as the identifier, and StoreRunReadings uses it to find the
        // plane again. With plane 1 measured alone, the single measurement has identifier 1
        // although its channel is looked up with index 0.
        const int identifier = m_soloPlane >= 0 ? m_soloPlane : i;
        definition->id = static_cast<std::uint32_t>(identifier);
        DataCellTypeParam& param = definition->content.settings.definition;
        param.dataType = DATA_TYPE_APS;
        param.baseDataType = DATA_TYPE_APS;
        // The defaults have to be loaded before the fields below are set, or they would overwrite
        // them.
        param.LoadKindDefaults();
        ApsParam& aps = param.block.aps;
        aps.channel = static_cast<std::uint8_t>(std::max(m_project.GetPlaneChannel(i), 0));
        aps.unit = measuring.amplitudeUnit;
        aps.numAvg = measuring.averages;
        aps.order = 1.0f;
        // The index is a power of two on top of 4: index 3 gives 32, and the highest index, 8,
        // gives 1024.
        aps.resolution = 4u << measuring.revolutionsIndex;
        aps.sampling = measuring.rateMode;
        std::unique_ptr<DataBuffer> buffer = DataBuffer::Create(definition.get(), nullptr);
        if (!buffer) {
            appLog.WriteFormatted(0, L"BalancerRunSet::PrepareMeasurements: no buffer for plane %d", identifier);
            continue;
        }
        buffer->CreateValueRecord(VALUE_RECORD_KEEP, VALUE_RECORD_CAPACITY, 0);
        // The caller gets a borrowed pointer; ownership moves into m_buffers a few lines below.
        buffers.push_back(buffer.get());
        m_definitions.push_back(std::move(definition));
        m_buffers.push_back(std::move(buffer));
        // The old result goes before measuring starts, so an aborted run cannot leave a value that
        // looks new.
        m_project.InvalidateRunPlane(m_currentRun, identifier, false);
        ClearTrace(m_currentRun, identifier);
    }
    SyncTraces(m_currentRun);
}

int BalancerRunSet::MeasurementIndex(int plane) const
{
    int index = plane;
    // A plane measured alone has its buffer at index 0. With solo plane 1, plane 1 gives 0 and
    // plane 0 gives -1. Otherwise the plane number is the index.
    if (m_soloPlane != -1) {
        if (plane != m_soloPlane) {
            return -1;
        }
        index = 0;
    } else if (plane < 0) {
        return -1;
    }
    return index < static_cast<int>(m_buffers.size()) ? index : -1;
}

bool BalancerRunSet::TakeReading(int plane, double& amplitude, double& phase, double& speed,
                                 BlockStatusCollector* collector, std::int32_t& averagesDone,
                                 std::int32_t& averagesWanted)
{
    // A false result means there is no measurement or no change, and the caller's values stay as
    // they were. A true result can still carry no values when the block is not filled or has an
    // error status.
    const int index = MeasurementIndex(plane);
    if (index < 0) {
        return false;
    }
    DataBuffer& buffer = *m_buffers[static_cast<std::size_t>(index)];
    // Held to the end of the function, so that the header, the settings and the value record
    // belong to the same state of the buffer.
    std::lock_guard lock(buffer.Mutex());
    if (!buffer.IsChanged()) {
        return false;
    }
    const BlockHeader& header = buffer.GetCurrentHeader();
    const DataCellTypeParam& settings = buffer.GetLiveSettings();
    // The status is collected before it is judged, so an error reaches the caller even though the
    // reading itself is then withheld.
    if (collector != nullptr) {
        collector->Add(header.status, settings.block.aps.channel);
    }
    const BalancerRunMeasuring measuring = BalancerRunMeasuringOf(m_project.GetSettings());
    auto* aps = dynamic_cast<DataBufferAps*>(&buffer);
    if (buffer.IsFilled() && header.status == 0 && aps != nullptr) {
        averagesDone = header.averages;
        averagesWanted = static_cast<std::int32_t>(settings.block.aps.numAvg);
        amplitude = AmplitudeInType(aps->Amplitude(), measuring.amplitudeType);
        phase = aps->Phase();
        speed = SpeedInUnit(header.speed, measuring.speedUnit);
    } else {
        averagesDone = averagesWanted = 0;
        amplitude = phase = speed = NoValue();
    }
    BalancerTrace* trace = GetReadingTrace(m_currentRun, plane);
    // The reading has already been delivered, so a missing trace just means nothing is kept for
    // the graph.
    if (trace == nullptr) {
        return true;
    }
    if (const std::shared_ptr<ValueTrend>& record = buffer.GetLiveValueRecord()) {
        const std::size_t capacity = static_cast<std::size_t>(std::max(record->GetCapacity(), 0));
        // One count is used for the three series, because ConvertTrace pairs amplitude, phase and
        // speed by index.
        const std::size_t count = record->GetSampleCount();
        CopySeries(record->GetValues(0), trace->amplitude, capacity, count);
        CopySeries(record->GetValues(1), trace->phase, capacity, count);
        CopySeries(record->GetSpeeds(), trace->speedFrequency, capacity, count);
    }
    // The raw values are in the unit of the measurement, which can differ from the project's unit.
    // Keeping it with the trace allows a later conversion.
    trace->unit = settings.block.aps.unit;
    ConvertTrace(trace, measuring.amplitudeUnit, measuring.amplitudeType);
    return true;
}

int BalancerRunSet::StoreRunReadings()
{
    // Taken once, so the planes of a run carry the same time.
    const std::uint64_t time = GetLocalFileTime().ticks;
    const BalancerRunMeasuring measuring = BalancerRunMeasuringOf(m_project.GetSettings());
    for (const auto& owned : m_buffers) {
        DataBuffer& buffer = *owned;
        double amplitude = NoValue();
        double phase = NoValue();
        double speed = NoValue();
        int plane = -1;
        {
            // The lock covers just the reading of the buffer. It is released before the project is
            // changed, so the project work does not hold up the measurement.
            std::lock_guard lock(buffer.Mutex());
            const BlockHeader& header = buffer.GetCurrentHeader();
            auto* aps = dynamic_cast<DataBufferAps*>(&buffer);
            // A plane whose buffer is unfilled or in error is still stored, but with no values, so
            // an earlier result does not pass as this run's.
            if (buffer.IsFilled() && header.status == 0 && aps != nullptr) {
                amplitude = AmplitudeInType(aps->Amplitude(), measuring.amplitudeType);
                phase = HasValue(aps->Phase()) && std::isfinite(aps->Phase()) ? aps->Phase() : NoValue();
                speed = SpeedInUnit(header.speed, measuring.speedUnit);
            }
            plane = static_cast<int>(buffer.GetPointId());
        }
        if (!m_project.SetRunValue(m_currentRun, plane, time, false, amplitude, phase, speed)) {
            appLog.WriteFormatted(0, L"BalancerRunSet::StoreRunReadings: run %d has no plane %d", m_currentRun, plane);
        }
        SyncTraces(m_currentRun);
    }
    m_modified = true;
    const int code = m_project.Save();
    if (code != FileErrorCode::NoError) {
        // The readings stay in the measurements, so the screen can try to store them again.
        appLog.WriteFormatted(0, L"BalancerRunSet::StoreRunReadings: the project was not saved (%d)", code);
        return code;
    }
    // After a successful save the measurements are gone, and buffer pointers obtained from
    // PrepareMeasurements must no longer be used.
    DeleteMeasurements();
    return code;
}

std::wstring BalancerRunSet::GetStatusText() const
{
    for (const auto& buffer : m_buffers) {
        std::lock_guard lock(buffer->Mutex());
        if (buffer->GetCurrentHeader().status != 0) {
            // The first buffer with an error supplies the text. It is made while the lock is held,
            // because it reads the buffer's own header.
            return GetBlockStatusText(&buffer->GetCurrentHeader());
        }
    }
    return {};
}

bool BalancerRunSet::HasStatusError() const
{
    for (const auto& buffer : m_buffers) {
        std::lock_guard lock(buffer->Mutex());
        if (buffer->GetCurrentHeader().status != 0) {
            return true;
        }
    }
    return false;
}

// ---- settings -----------------------------------------------------------------------------------

bool BalancerRunSet::ApplySettings(const BalancerSettings& settings, const std::vector<BalancerPlane>* channels)
{
    bool changed = false;
    if (channels != nullptr) {
        const std::vector<BalancerPlane>& current = m_project.GetPlaneTable();
        // The plane lists are checked before anything is changed, so a list that is too short
        // leaves the project as it was. Only the point of each plane is compared; a null list
        // means that the settings alone are applied.
        for (int p = 0; p < m_project.GetPlaneCount(); ++p) {
            if (p >= static_cast<int>(current.size()) || p >= static_cast<int>(channels->size())) {
                return false;
            }
            changed = changed || (*channels)[static_cast<std::size_t>(p)].point != current[static_cast<std::size_t>(p)].point;
        }
    }
    const BalancerSettings& old = m_project.GetSettings();
    if (settings.Equals(old) && !changed) {
        return true;
    }
    // Both sets of values are worked out before the project takes the new settings, because "old"
    // can refer to the project's own copy.
    const BalancerRunMeasuring before = BalancerRunMeasuringOf(old);
    const BalancerRunMeasuring after = BalancerRunMeasuringOf(settings);
    const bool reconvert =
        before.amplitudeType != after.amplitudeType || UnitsDiffer(before.amplitudeUnit, after.amplitudeUnit);
    m_project.ApplySettings(settings);
    if (channels != nullptr) {
        m_project.SetPlaneTable(*channels);
    }
    SyncTraces(m_project.GetRunCount() - 1);
    // New settings can leave fewer runs. Run 4 of a project that now has 3 runs becomes run 2, and
    // a project without runs gives 0.
    m_currentRun = std::clamp(m_currentRun, 0, std::max(m_project.GetRunCount() - 1, 0));
    SaveAndMark();
    if (reconvert) {
        // The traces keep their raw readings, so a new unit or amplitude type needs no new
        // measurement.
        for (BalancerTrace& trace : m_traces) {
            ConvertTrace(&trace, after.amplitudeUnit, after.amplitudeType);
        }
    }
    // True means that the settings are in force; a failed save is logged by SaveAndMark and not
    // reported here.
    return true;
}

void BalancerRunSet::SetPhaseSign(bool flag) { m_project.SetAngleConvention(flag); }

void BalancerRunSet::SetKeepTrialWeight(bool flag)
{
    // Compared before the flag is set, since afterwards the two would agree.
    const bool changed = ProjectBalancer::KeepFirstOf(m_project.GetSettings()) != flag;
    m_project.SetKeepFirstTrialWeight(flag);
    SyncTraces(m_project.GetRunCount() - 1);
    // The answer decides how the next trial run is computed, and nothing asks again after the
    // project was closed: it goes into the file at once.
    if (changed) {
        SaveAndMark();
    }
}

// ---- runs ---------------------------------------------------------------------------------------

void BalancerRunSet::GoToFirstRun()
{
    m_currentRun = 0;
    // A project without runs gets one, so that run 0 exists for the calls that follow.
    if (m_project.GetRunCount() == 0) {
        m_project.AddRun();
    }
    SyncTraces(m_project.GetRunCount() - 1);
}

bool BalancerRunSet::NextRun()
{
    // Existing runs are stepped through first; a new one is added just when the current run is the
    // last. If that fails, the current run stays where it is.
    if (m_currentRun < m_project.GetLastRunIndex()) {
        ++m_currentRun;
        return true;
    }
    if (!m_project.AddRun()) {
        return false;
    }
    // Done before the index moves on: the traces up to the finished run are kept, and the new run
    // gets empty ones.
    SyncTraces(m_currentRun);
    SaveAndMark();
    ++m_currentRun;
    return true;
}

bool BalancerRunSet::PreviousRun()
{
    if (m_currentRun <= 0) {
        return false;
    }
    --m_currentRun;
    return true;
}

void BalancerRunSet::UpdateSoloPlane()
{
    const int planes = m_project.GetPlaneCount();
    // With enough points the planes are measured together, marked by -1. Otherwise one plane is
    // measured at a time: a chosen plane that still exists is kept, and plane 0 is taken if there
    // is none.
    if (m_project.GetPointCount() >= planes) {
        m_soloPlane = -1;
    } else if (m_soloPlane < 0 || m_soloPlane >= planes) {
        m_soloPlane = 0;
    }
}

bool BalancerRunSet::ArePlaneValueListsComplete() const
{
    for (int p = 0; p < m_project.GetPlaneCount(); ++p) {
        if (!m_project.AreSlidingBlocksComplete(m_currentRun, p)) {
            return false;
        }
    }
    return true;
}

// ---- the current run ----------------------------------------------------------------------------

int BalancerRunSet::SaveAndMark()
{
    // Set before saving and kept whatever the result, so the mark says that the project was
    // changed, not that the file is up to date.
    m_modified = true;
    const int code = m_project.Save();
    if (code != FileErrorCode::NoError) {
        appLog.WriteFormatted(0, L"BalancerRunSet: the project was not saved (%d)", code);
    }
    return code;
}

void BalancerRunSet::ClearRun(bool clearValueLists)
{
    // Changes the project and marks it, but makes no save call, unlike the setters further down.
    // The traces of later runs are dropped as well.
    m_project.InvalidateRun(m_currentRun, clearValueLists);
    for (int p = 0; p < m_project.GetPlaneCount(); ++p) {
        ClearTrace(m_currentRun, p);
    }
    SyncTraces(m_currentRun);
    m_modified = true;
}

void BalancerRunSet::DeleteFollowingRuns()
{
    // The argument is the number of runs to keep: at run 2, runs 0 to 2 remain.
    m_project.TruncateRuns(m_currentRun + 1);
    SyncTraces(m_currentRun);
    m_modified = true;
}

bool BalancerRunSet::GetRunValue(int plane, double& amplitude, double& phase, double& speed) const
{
    return m_project.GetRunValue(m_currentRun, plane, amplitude, phase, speed);
}

// Trial run k carries the trial weight of plane k - 1.
bool BalancerRunSet::GetTrialWeight(int plane, int& trialIndex, int& planeOut, double& mass, double& angle) const
{
    trialIndex = m_currentRun - 1;
    planeOut = plane;
    mass = angle = NoValue();
    // For the initial run trialIndex is -1, and the weight stays without a value. True says that
    // this is a trial run, not that its weight has been entered, so the caller has to test mass
    // and angle.
    if (trialIndex < 0 || trialIndex >= m_project.GetPlaneCount()) {
        return false;
    }
    m_project.GetTrialWeight(trialIndex, mass, angle);
    return true;
}

double BalancerRunSet::GetRecommendedTrialWeight() const
{
    // With two planes, runs 1 and 2 get a suggestion; run 0 and the runs from 3 on get no value.
    const int plane = m_currentRun - 1;
    if (plane < 0 || plane >= m_project.GetPlaneCount()) {
        return NoValue();
    }
    return m_project.GetSuggestedTrialWeight(plane);
}

bool BalancerRunSet::ComputeCorrection(int plane, BalancerCorrection& result, int& direction) const
{
    // The direction is filled in even when no correction can be computed.
    direction = m_project.GetRotationOfPlane(plane);
    return m_project.ComputeCorrection(m_currentRun, plane, result);
}

std::vector<double> BalancerRunSet::GetPlaneValueList(int plane) const
{
    return m_project.GetSlidingBlocks(m_currentRun, plane);
}

bool BalancerRunSet::GetPlannedTrialWeight(int plane, double& mass, double& angle) const
{
    // Indexed by plane, not by the current run, so a weight can be asked for before its trial run
    // is reached.
    return m_project.GetTrialWeight(plane, mass, angle);
}

double BalancerRunSet::GetPlannedTrialAngle(int plane) const
{
    double mass = NoValue();
    double angle = NoValue();
    m_project.GetTrialWeight(plane, mass, angle);
    // Callers get a plain number here: a missing angle reads as 0 and cannot be told from an
    // entered 0.
    return HasValue(angle) ? angle : 0.0;
}

int BalancerRunSet::StoreRunValue(int plane, std::uint64_t time, bool entered, double amplitude, double phase,
                                  double speed)
{
    const bool stored = m_project.SetRunValue(m_currentRun, plane, time, entered, amplitude, phase, speed);
    // A measured value keeps its trace, because the readings shown in the graph led to it.
    if (stored && entered) {
        ClearTrace(m_currentRun, plane);  // an entered value has no readings behind it
    }
    SyncTraces(m_currentRun);
    return SaveAndMark();
}

int BalancerRunSet::SetTrialWeight(int plane, std::uint64_t, double mass, double angle)
{
    (void)plane;
    // The current run decides which weight is set, not the plane argument: run 2 sets the weight
    // of plane 1. The initial run and the runs after the trials are refused without saving.
    const int trial = m_currentRun - 1;
    if (trial < 0 || trial >= m_project.GetPlaneCount() || !m_project.SetTrialWeight(trial, mass, angle)) {
        return FileErrorCode::BadArg;
    }
    SyncTraces(m_project.GetRunCount() - 1);
    return SaveAndMark();
}

int BalancerRunSet::SetComponentAngles(int plane, double first, double second)
{
    m_project.SetSplitPositions(m_currentRun, plane, first, second);
    SyncTraces(m_project.GetRunCount() - 1);
    return SaveAndMark();
}

int BalancerRunSet::SetComponentPositions(int plane, int first, int second)
{
    // Limited before narrowing to a byte, where 300 would otherwise wrap to 44 and -1 to 255; they
    // become 255 and 0 instead.
    auto component = [](int n) { return static_cast<std::uint8_t>(std::clamp(n, 0, 255)); };
    m_project.SetSplitComponents(m_currentRun, plane, component(first), component(second));
    SyncTraces(m_project.GetRunCount() - 1);
    return SaveAndMark();
}

int BalancerRunSet::SetPlaneValueList(int plane, const std::vector<double>& values)
{
    m_project.SetSlidingBlocks(m_currentRun, plane, values);
    SyncTraces(m_project.GetRunCount() - 1);
    return SaveAndMark();
}

int BalancerRunSet::SetInfluenceFactor(int point, std::uint64_t time, double amplitude, double phase)
{
    // A refused factor returns before the trace is cleared or the file is written.
    if (!m_project.EnterInfluence(m_currentRun - 1, point, time, amplitude, phase)) {
        return FileErrorCode::BadArg;
    }
    ClearTrace(m_currentRun, point);  // an entered factor has no readings behind it
    SyncTraces(m_project.GetRunCount() - 1);
    return SaveAndMark();
}

int BalancerRunSet::SetPlannedTrialWeight(int plane, double mass, double angle)
{
    // Takes the plane directly, so a weight can be planned ahead, whereas SetTrialWeight goes by
    // the current run.
    m_project.SetTrialWeight(plane, mass, angle);
    SyncTraces(m_project.GetRunCount() - 1);
    return SaveAndMark();
}

// ---- pictures -----------------------------------------------------------------------------------

std::vector<BalancingPlaneData> BalancerRunSet::GetRunsPlotData() const
{
    // There is one entry per plane even when it has no runs, so the index stays the plane number.
    std::vector<BalancingPlaneData> planes(static_cast<std::size_t>(std::max(m_project.GetPlaneCount(), 0)));
    for (int p = 0; p < m_project.GetPlaneCount(); ++p) {
        std::vector<std::complex<double>>& runs = planes[static_cast<std::size_t>(p)].runs;
        for (int run = 0; run < m_project.GetRunCount(); ++run) {
            double a = NoValue();
            double ph = NoValue();
            double s = NoValue();
            m_project.GetRunValue(run, p, a, ph, s);
            if (!HasValue(a) || !HasValue(ph) || !std::isfinite(a) || !std::isfinite(ph)) {
                break;  // the plot joins runs in order: it ends at the first run without a vector
            }
            // The phase is in degrees: amplitude 2 at 90 becomes about (0, 2).
            runs.push_back(std::polar(a, ph * RUN_SET_TWO_PI / 360.0));
        }
    }
    return planes;
}

BalancingSettings BalancerRunSet::GetRunsPlotSettings() const
{
    const BalancerSettings& s = m_project.GetSettings();
    BalancingSettings out;
    // There is one trial run per plane, in plane order; two planes give trialPlanes 0 and 1. This
    // matches the rule that run k carries the weight of plane k - 1.
    out.trialRuns = m_project.GetPlaneCount();
    for (int p = 0; p < out.trialRuns; ++p) {
        out.trialPlanes.push_back(p);
    }
    out.jobMode = ProjectBalancer::CorrectionModeOf(s);
    out.amplitudeUnit = s.vibrationUnit.ToText();
    out.massUnit = s.trialMassUnit.ToText();
    out.direction = static_cast<int>(ProjectBalancer::RotationOf(s));
    out.look = ProjectBalancer::AngleConventionOf(s);
    return out;
}

}  // namespace k6120
