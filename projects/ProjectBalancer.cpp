/*
 * Keeps the runs of a balancing job as one flat table of records, P per run for P planes, and
 * guards the order in which they may be filled. A typical change cuts off the later runs, resets
 * the affected record, stores the new input, lets EvaluateRun work out the result and calls
 * AddRun, which appends the next run once the last one is complete. Completeness, judged from the
 * status byte and the values present, thus drives both growing and cutting the table. Reading and
 * writing go through a stream, and the free functions at the end run whole-file jobs on a
 * temporary project.
 */
#include "projects/ProjectBalancer.hpp"

#include "platform/FileReplace.hpp"
#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "storage/FileTimes.hpp"
#include "storage/StreamChunk.hpp"
#include "units/NoValue.hpp"
#include "units/ValueConversion.hpp"
#include "utils/Logger.hpp"

#include <algorithm>

// The balancer project's data: runs and records, the changes the screens make, and the file.
namespace k6120 {

namespace {

// More records than any balancing job makes (P planes × a few dozen runs); a file announcing
// more is damaged.
constexpr std::size_t MAX_RECORDS = 4096;

}  // namespace

// The plane table has to match the plane count of the default settings from the start, because
// Write stores one point block per table entry and Read expects as many as the settings announce.
ProjectBalancer::ProjectBalancer() { SetPlaneCount(GetPlaneCount()); }
ProjectBalancer::~ProjectBalancer() = default;

void ProjectBalancer::SetLocation(const std::wstring& folder, const std::wstring& name)
{
    m_folder = folder;
    m_name = name;
}

// ---- runs and records ----

int ProjectBalancer::GetRunCount() const { return static_cast<int>(m_runs.size()) / PlaneCount(); }

// Records lie run by run, so with 2 planes run 1, plane 0 is at index 2. The pointer is valid only
// until m_runs grows or drops that run; fetch it again after AddRun or TruncateRuns.
BalancingRunRecord* ProjectBalancer::GetRecord(int run, int plane)
{
    if (run < 0 || plane < 0 || plane >= PlaneCount() || run >= GetRunCount()) {
        return nullptr;
    }
    return &m_runs[static_cast<std::size_t>(run * PlaneCount() + plane)];
}

const BalancingRunRecord* ProjectBalancer::GetRecord(int run, int plane) const
{
    // The cast only shares the range check and index arithmetic; the other overload changes
    // nothing, and the result goes out as a pointer to const.
    return const_cast<ProjectBalancer*>(this)->GetRecord(run, plane);
}

// The class restarts at 1 after the first correction run, and trim tells the two series apart.
// With 2 planes, runs 0 to 5 give classes 1, 2, 2, 3, 1, 2, with trim 0 up to run 3 and 1 from run
// 4.
void ProjectBalancer::GetRunKind(int run, std::uint32_t& runClass, std::uint32_t& trim) const
{
    const int planes = PlaneCount();
    trim = 0;
    if (run <= 0) {
        runClass = 1;
    } else if (run <= planes) {
        runClass = 2;
    } else if (run == planes + 1) {
        runClass = 3;
    } else {
        runClass = static_cast<std::uint32_t>(run - planes - 1);
        trim = 1;
    }
}

// In a record's values, 0 is amplitude, 1 phase and 2 speed. Phase only has to be present, since 0
// degrees is a real angle, while amplitude and speed must be positive.
bool ProjectBalancer::IsMeasurementValid(const BalancingRunRecord& r) const
{
    return r.state == 0 && HasPositiveValue(r.values[2]) && HasPositiveValue(r.values[0]) && HasValue(r.values[1]);
}

bool ProjectBalancer::IsInfluenceValid(const BalancingRunRecord& r) const
{
    return r.state == 0 && HasPositiveValue(r.runValue.value1) && HasValue(r.runValue.value2);
}

// Values 3 and 4 are a mass and its angle. In run 0 they hold the trial weight set by
// SetTrialWeight, in other runs the correction.
bool ProjectBalancer::IsCorrectionValid(const BalancingRunRecord& r) const
{
    return r.state == 0 && HasValue(r.values[3]) && HasValue(r.values[4]);
}

bool ProjectBalancer::HasMeasuredValue(const BalancingRunRecord& r) const
{
    return HasValue(r.values[0]) || HasValue(r.values[1]) || HasValue(r.values[2]);
}

// What a run must hold depends on its place: run 0 a measurement, trial runs an influence, the
// last trial run also a correction, later runs just a correction. With 1 plane, run 1 is already
// the last trial run and needs both. One failing plane makes the whole run incomplete.
bool ProjectBalancer::IsRunComplete(int run) const
{
    const int planes = PlaneCount();
    if (run < 0 || run >= GetRunCount()) {
        return false;
    }
    for (int p = 0; p < planes; ++p) {
        const BalancingRunRecord& r = *GetRecord(run, p);
        bool ok = false;
        if (run == 0) {
            ok = IsMeasurementValid(r);
        } else if (run < planes) {
            ok = IsInfluenceValid(r);
        } else if (run == planes) {
            ok = IsInfluenceValid(r) && HasValue(r.values[3]) && HasValue(r.values[4]);
        } else {
            ok = IsCorrectionValid(r);
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

int ProjectBalancer::GetLastCompleteRun() const
{
    for (int run = GetRunCount() - 1; run >= 0; --run) {
        if (IsRunComplete(run)) {
            return run;
        }
    }
    return -1;
}

// Looser than IsRunComplete: one plane is enough, and a measured value counts even when the record
// is flagged. In run 0 a trial weight with mass and angle also counts, because it sits in the
// fields IsCorrectionValid tests.
bool ProjectBalancer::RunHasData(int run) const
{
    for (int p = 0; p < PlaneCount(); ++p) {
        const BalancingRunRecord* r = GetRecord(run, p);
        if (r != nullptr && (HasMeasuredValue(*r) || IsInfluenceValid(*r) || IsCorrectionValid(*r))) {
            return true;
        }
    }
    return false;
}

bool ProjectBalancer::HasAnyRunData() const
{
    for (int run = 0; run < GetRunCount(); ++run) {
        if (RunHasData(run)) {
            return true;
        }
    }
    return false;
}

// A stored mass of 0 counts as no trial weight; a missing angle does not matter here, as
// GetTrialWeight reads it as 0.
bool ProjectBalancer::IsTrialWeightDefined(int plane) const
{
    const BalancingRunRecord* r = GetRecord(0, plane);
    return r != nullptr && HasValue(r->values[3]) && r->values[3] != 0.0;
}

bool ProjectBalancer::AllTrialWeightsDefined() const
{
    for (int p = 0; p < PlaneCount(); ++p) {
        if (!IsTrialWeightDefined(p)) {
            return false;
        }
    }
    return true;
}

bool ProjectBalancer::IsTrialWeightKept(int plane) const
{
    // The plane number plus one serves as the bit mask: plane 0 tests bit value 1, plane 1 tests
    // bit value 2. In sliding-block mode the flags are not consulted.
    return IsSliding() || (TrialFlagsOf(m_settings) & (plane + 1)) != 0;
}

bool ProjectBalancer::IsTrialWeightStillOn(int plane) const
{
    return IsTrialWeightKept(plane) || (plane == 0 && KeepFirstOf(m_settings));
}

// Needs the full P by P matrix, so with 2 planes all four coefficients from runs 1 and 2. Typed
// coefficients count as well as computed ones.
bool ProjectBalancer::HasStoredInfluences() const
{
    const int planes = PlaneCount();
    for (int i = 0; i < planes; ++i) {
        for (int j = 0; j < planes; ++j) {
            double a = 0.0;
            double p = 0.0;
            if (!GetInfluence(i, j, a, p)) {
                return false;
            }
        }
    }
    return true;
}

// Differs from HasStoredInfluences: EnterInfluence leaves a record without amplitude, phase and
// speed, so a trial run with typed coefficients is not measured.
bool ProjectBalancer::AreTrialRunsMeasured() const
{
    for (int run = 1; run <= PlaneCount(); ++run) {
        for (int p = 0; p < PlaneCount(); ++p) {
            const BalancingRunRecord* r = GetRecord(run, p);
            if (r == nullptr || !IsMeasurementValid(*r)) {
                return false;
            }
        }
    }
    return true;
}

int ProjectBalancer::GetRotationOfPlane(int plane) const
{
    const int rotation = static_cast<int>(RotationOf(m_settings));
    // Odd planes are seen from the opposite side, so directions 0 and 1 swap: with rotation 0,
    // plane 0 gives 0 and plane 1 gives 1. Values of 2 and above are passed through unchanged.
    if (plane % 2 == 1 && rotation < 2) {
        return 1 - rotation;
    }
    return rotation;
}

std::uint8_t ProjectBalancer::GetRunFlags(int run, int plane) const
{
    const BalancingRunRecord* r = GetRecord(run, plane);
    // A missing record answers with all bits set, so it can't be mistaken for a valid one, whose
    // state is 0.
    return r != nullptr ? r->state : 255;
}

std::uint8_t ProjectBalancer::GetRunWarnings(int run, int plane) const
{
    const BalancingRunRecord* r = GetRecord(run, plane);
    return r != nullptr ? r->stateB : 255;
}

// Each record keeps the units and value type it was stored with, and conversion to the current
// settings happens on reading. The status is not tested, so flagged measurements are returned too;
// GetRunValueChecked adds that test but still fills the outputs when it returns false.
bool ProjectBalancer::GetRunValue(int run, int plane, double& amplitude, double& phase, double& speed) const
{
    amplitude = phase = speed = NoValue();
    const BalancingRunRecord* r = GetRecord(run, plane);
    if (r == nullptr) {
        return false;
    }
    const int from = static_cast<int>(r->wordC);
    const int to = static_cast<int>(ValueTypeOf(m_settings));
    return RecalculateAmplitudePhase(r->values[0], r->values[1], r->values[2], &amplitude, &phase, &speed,
                                     &r->vibrationUnit, &m_settings.vibrationUnit, &r->speedUnit,
                                     &m_settings.speedUnit, &from, &to, AngleConventionOf(m_settings));
}

bool ProjectBalancer::GetRunValueChecked(int run, int plane, double& amplitude, double& phase, double& speed) const
{
    const bool converted = GetRunValue(run, plane, amplitude, phase, speed);
    const BalancingRunRecord* r = GetRecord(run, plane);
    return converted && r != nullptr && IsMeasurementValid(*r);
}

bool ProjectBalancer::GetTrialWeight(int plane, double& mass, double& angle) const
{
    mass = angle = NoValue();
    const BalancingRunRecord* r = GetRecord(0, plane);
    if (r == nullptr) {
        return false;
    }
    // The angle is filled in before the mass is tested, so a caller gets 0 or the stored angle
    // even when the result is false.
    angle = HasValue(r->values[4]) ? r->values[4] : 0.0;
    if (!HasValue(r->values[3])) {
        return false;
    }
    // ConvertValueTo takes the target unit before the source unit; SetTrialWeight passes the same
    // two units the other way round.
    return ConvertValueTo(r->values[3], &mass, m_settings.trialMassUnit, r->massUnit);
}

bool ProjectBalancer::GetInfluence(int trial, int plane, double& amplitude, double& phase) const
{
    amplitude = phase = NoValue();
    // The influence of trial i is stored in run i + 1. The trial range is tested separately
    // because trial -1 would land on the initial run and trial P on a correction run, both of
    // which can have records.
    const BalancingRunRecord* r = GetRecord(trial + 1, plane);
    if (trial < 0 || trial >= PlaneCount() || r == nullptr || !IsInfluenceValid(*r)) {
        return false;
    }
    amplitude = r->runValue.value1;
    phase = r->runValue.value2;
    return true;
}

bool ProjectBalancer::GetInfluenceConverted(int trial, int plane, double speed, double& amplitude,
                                            double& phase) const
{
    double storedAmplitude = 0.0;
    double storedPhase = 0.0;
    if (!GetInfluence(trial, plane, storedAmplitude, storedPhase)) {
        return false;
    }
    // Stored coefficients are always taken as RMS in mm/s, whatever the settings say. The speed is
    // needed because changing between velocity and another vibration quantity depends on
    // frequency; its own unit stays the same, so outSpeed is discarded.
    const int from = AMPLITUDE_RMS;
    const int to = static_cast<int>(ValueTypeOf(m_settings));
    const Unit mmPerS{UNIT_ID_METER_PER_SECOND, PREFIX_MILLI};
    double outSpeed = 0.0;
    return RecalculateAmplitudePhase(storedAmplitude, storedPhase, speed, &amplitude, &phase, &outSpeed, &mmPerS,
                                     &m_settings.vibrationUnit, &m_settings.speedUnit, &m_settings.speedUnit,
                                     &from, &to, AngleConventionOf(m_settings)) &&
           HasValue(amplitude) && HasValue(phase);
}

// ---- changes ----

BalancingRunRecord ProjectBalancer::NewRecord(int run, int plane) const
{
    BalancingRunRecord r = BalancingRunRecord::Default();
    r.speedUnit = UNIT_HZ;
    r.time = GetLocalFileTime().ticks;
    r.byteA = static_cast<std::uint8_t>(plane);
    r.byteB = PointOf(plane);
    // The class goes to wordB and the trim flag to wordA; RefreshRuns writes them again in the
    // same order.
    GetRunKind(run, r.wordB, r.wordA);
    return r;
}

// Falls back to the plane index when the table has no entry, as after Close, which empties it.
std::uint8_t ProjectBalancer::PointOf(int plane) const
{
    return plane >= 0 && plane < static_cast<int>(m_planes.size()) ? m_planes[static_cast<std::size_t>(plane)].point
                                                                   : static_cast<std::uint8_t>(plane);
}

// Clears status, values, influence and weight placement but leaves units, time and run kind.
// clearBlocks also drops the sliding-block angles, and clearMeasured the lists in work, so callers
// can keep input that is still valid.
void ProjectBalancer::ResetRecord(BalancingRunRecord& r, bool clearBlocks, bool clearMeasured) const
{
    r.state = 0;
    r.stateB = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        r.values[i] = NoValue();
    }
    r.runValue.value1 = NoValue();
    r.runValue.value2 = NoValue();
    r.weightA = NoValue();
    r.weightB = NoValue();
    r.flagA = 0;
    if (clearBlocks) {
        r.angles.clear();
    }
    if (clearMeasured) {
        for (auto& list : r.work) {
            list.clear();
        }
        r.workWord = 0;
    }
}

void ProjectBalancer::ClearCorrection(BalancingRunRecord& r)
{
    r.values[3] = NoValue();
    r.values[4] = NoValue();
    r.flagA = 0;
    r.weightA = NoValue();
    r.weightB = NoValue();
}

void ProjectBalancer::ClearInfluence(BalancingRunRecord& r)
{
    r.runValue = RunValue::Default();
}

void ProjectBalancer::SetSettings(const BalancerSettings& settings)
{
    m_settings = settings;
    SetPlaneCount(GetPlaneCount());
    // GetRunCount already divides by the new plane count here, so this cuts off an incomplete last
    // run: 3 records under 2 planes become 1 run of 2 records. The plane count must not be 0, as
    // it is the divisor.
    m_runs.resize(static_cast<std::size_t>(GetRunCount() * PlaneCount()));
}

void ProjectBalancer::SetPlaneCount(int planes)
{
    // A table that already has the right size is left alone, so points assigned to planes survive
    // a settings change. Otherwise it is rebuilt with each plane on the point of its own index.
    if (static_cast<int>(m_planes.size()) == planes) {
        return;
    }
    m_planes.assign(static_cast<std::size_t>(std::max(planes, 0)), BalancerPlane{});
    for (std::size_t i = 0; i < m_planes.size(); ++i) {
        m_planes[i].point = static_cast<std::uint8_t>(i);
    }
}

// Keeps runs 0 to runs - 1. It never lengthens the table, so asking for more runs than exist does
// nothing.
void ProjectBalancer::TruncateRuns(int runs)
{
    if (runs >= 0 && runs < GetRunCount()) {
        m_runs.resize(static_cast<std::size_t>(runs * PlaneCount()));
    }
}

bool ProjectBalancer::AddRun()
{
    // This first cuts the table behind the first incomplete run, so the test below only has to
    // look at the last one. An empty table passes and receives run 0.
    RefreshRuns(false);
    const int a = GetRunCount();
    if (a > 0 && !IsRunComplete(a - 1)) {
        return false;
    }
    const int planes = PlaneCount();
    // The new records are collected aside and appended together, so the table grows by a whole run
    // and ComputeCorrection reads it unchanged meanwhile.
    std::vector<BalancingRunRecord> added;
    for (int p = 0; p < planes; ++p) {
        BalancingRunRecord r = NewRecord(a, p);
        // Trial runs start from the block positions of the initial run, later runs from the
        // positions the previous run's correction proposes.
        if (a >= 1 && a <= planes) {
            r.angles = GetRecord(0, p)->angles;
        } else if (a > planes) {
            BalancerCorrection previous;
            if (ComputeCorrection(a - 1, p, previous) && previous.kind == BalancerCorrection::KIND_SLIDING) {
                r.angles = previous.blockAngles;
            }
        }
        added.push_back(std::move(r));
    }
    m_runs.insert(m_runs.end(), added.begin(), added.end());
    return true;
}

// Restores the run kind and plane number of each record and stops at the first incomplete run,
// dropping everything after it, since later runs build on it.
void ProjectBalancer::RefreshRuns(bool evaluate)
{
    const int planes = PlaneCount();
    for (int run = 0; run < GetRunCount(); ++run) {
        bool flagged = false;
        for (int p = 0; p < planes; ++p) {
            BalancingRunRecord& r = *GetRecord(run, p);
            GetRunKind(run, r.wordB, r.wordA);
            r.byteA = static_cast<std::uint8_t>(p);
            flagged = flagged || r.state != 0;
        }
        // Only runs without status bits are computed here; a flagged run keeps its status and ends
        // the table. Completeness is tested again below because the evaluation may have filled in
        // the missing result.
        if (evaluate && !flagged && !IsRunComplete(run)) {
            EvaluateRun(run, false);
        }
        if (!IsRunComplete(run)) {
            TruncateRuns(run + 1);
            break;
        }
    }
}

bool ProjectBalancer::SetRunValue(int run, int plane, std::uint64_t time, bool entered, double amplitude,
                                  double phase, double speed)
{
    // Later runs were worked out from the old value, so they go first. AddRun at the end opens the
    // next run if this one is now complete.
    TruncateRuns(run + 1);
    BalancingRunRecord* r = GetRecord(run, plane);
    if (r == nullptr) {
        return false;
    }
    // The initial run sets the balancing speed of the whole job, kept in Hz; a speed that can't be
    // converted gives 0.
    if (run == 0 && HasValue(speed)) {
        const double hz = ToHz(speed, m_settings.speedUnit);
        m_settings.balancingSpeed = HasValue(hz) ? hz : 0.0;
    }
    // Typed values discard the lists in work, measured ones keep them, and block positions stay in
    // both cases. For run 0 this also clears the trial weight, which shares the record.
    ResetRecord(*r, false, entered);
    r->switchA = entered;
    r->time = time;
    r->vibrationUnit = m_settings.vibrationUnit;
    r->speedUnit = m_settings.speedUnit;
    r->wordC = ValueTypeOf(m_settings);
    r->byteB = PointOf(plane);
    r->values[0] = amplitude;
    r->values[1] = phase;
    r->values[2] = speed;
    EvaluateRun(run, false);
    AddRun();
    return true;
}

bool ProjectBalancer::SetTrialWeight(int plane, double mass, double angle)
{
    BalancingRunRecord* r = GetRecord(0, plane);
    if (r == nullptr) {
        return false;
    }
    double stored = mass;
    if (HasValue(mass)) {
        ConvertValueTo(mass, &stored, r->massUnit, m_settings.trialMassUnit);
    }
    r->values[3] = stored;
    r->values[4] = angle;
    // Influences found with the old weight no longer hold, so the plane's trial run is emptied for
    // all planes but kept. For plane 0, run 1 is reset and runs 0 and 1 remain.
    for (int p = 0; p < PlaneCount(); ++p) {
        if (BalancingRunRecord* trial = GetRecord(plane + 1, p)) {
            ResetRecord(*trial, true, true);
        }
    }
    TruncateRuns(plane + 2);
    return true;
}

bool ProjectBalancer::EnterInfluence(int trial, int plane, std::uint64_t time, double amplitude, double phase)
{
    if (trial < 0 || trial + 1 > PlaneCount()) {
        return false;
    }
    TruncateRuns(trial + 2);
    BalancingRunRecord* r = GetRecord(trial + 1, plane);
    if (r == nullptr) {
        return false;
    }
    ResetRecord(*r, false, true);
    r->switchA = true;
    r->time = time;
    r->byteB = PointOf(plane);
    r->SetRunValue(amplitude, phase);
    // A typed coefficient does not come from a trial weight, so the weight stored for that plane
    // in the initial run is removed.
    if (BalancingRunRecord* initial = GetRecord(0, trial)) {
        initial->values[3] = NoValue();
        initial->values[4] = NoValue();
    }
    EvaluateRun(trial + 1, false);
    AddRun();
    return true;
}

bool ProjectBalancer::SetSlidingBlocks(int run, int plane, const std::vector<double>& angles)
{
    TruncateRuns(run + 1);
    BalancingRunRecord* r = GetRecord(run, plane);
    if (r == nullptr) {
        return false;
    }
    r->angles = angles;
    // New starting positions void the trial weight, which is measured as a difference from them.
    if (run == 0) {
        r->values[3] = NoValue();
        r->values[4] = NoValue();
    } else if (run == plane + 1) {
        // The trial weight is what turning the blocks added: the difference of the two sums.
        BalancingRunRecord* initial = GetRecord(0, plane);
        // Both sums are vectors in kg, and the factor below turns radians into degrees. If the sum
        // goes from 0 to 0.002i, the trial weight is 0.002 kg at 90 degrees.
        const std::complex<double> added = SlidingSum(*r) - SlidingSum(*initial);
        double mass = 0.0;
        ConvertValueTo(std::abs(added), &mass, initial->massUnit, UNIT_KG);
        initial->values[3] = mass;
        initial->values[4] = std::abs(added) > 0.0 ? std::arg(added) * 57.29577951308232 : 0.0;
        for (int p = 0; p < PlaneCount(); ++p) {
            if (BalancingRunRecord* next = GetRecord(run + 1, p)) {
                ResetRecord(*next, false, true);
            }
        }
        TruncateRuns(run + 2);
    }
    return true;
}

// Splitting changes how a weight is mounted, not its size, so no run is dropped. The positions are
// lost when the correction is cleared or the record reset.
bool ProjectBalancer::SetSplitPositions(int run, int plane, double angle1, double angle2)
{
    BalancingRunRecord* r = GetRecord(run, plane);
    if (r == nullptr) {
        return false;
    }
    r->weightA = angle1;
    r->weightB = angle2;
    return true;
}

bool ProjectBalancer::SetSplitComponents(int run, int plane, std::uint8_t index1, std::uint8_t index2)
{
    BalancingRunRecord* r = GetRecord(run, plane);
    if (r == nullptr) {
        return false;
    }
    r->flagA = index1;
    r->flagB = index2;
    return true;
}

// The run stays as an empty place to measure again, and the other planes keep their records.
// InvalidateRun empties all planes of the run instead.
void ProjectBalancer::InvalidateRunPlane(int run, int plane, bool clearBlocks)
{
    if (BalancingRunRecord* r = GetRecord(run, plane)) {
        ResetRecord(*r, clearBlocks, true);
        TruncateRuns(run + 1);
    }
}

void ProjectBalancer::InvalidateRun(int run, bool clearBlocks)
{
    for (int p = 0; p < PlaneCount(); ++p) {
        if (BalancingRunRecord* r = GetRecord(run, p)) {
            ResetRecord(*r, clearBlocks, true);
        }
    }
    TruncateRuns(run + 1);
}

void ProjectBalancer::RejectRunPlane(int run, int plane)
{
    BalancingRunRecord* r = GetRecord(run, plane);
    if (r == nullptr || r->stateB == 0) {
        return;
    }
    // Turns warnings into errors: the bits move from stateB to state, and any non-zero state fails
    // the validity tests. The run then counts as incomplete, so the runs after it are dropped.
    // Without warnings the call does nothing.
    r->state = static_cast<std::uint8_t>(r->state | r->stateB);
    r->stateB = 0;
    ClearCorrection(*r);
    r->flagB = 0;
    if (!IsRunComplete(run)) {
        TruncateRuns(run + 1);
    }
}

void ProjectBalancer::RejectRun(int run)
{
    for (int p = 0; p < PlaneCount(); ++p) {
        RejectRunPlane(run, p);
    }
}

// ---- files ----
//
// File layout:
//   0 i32 version (3..5 read; 4 written, 5 in sliding-block mode)
//   4 BalancerSettings block
//   then per plane: u32 length 5, u8 point
//   then BalancingRunRecord blocks until the end of the file

int ProjectBalancer::Read(Stream& stream)
{
    m_runs.clear();
    m_planes.clear();
    // The open flag is set again only after everything has been read, so IsOpen is false after any
    // failed return.
    m_flags[0] = 0;
    std::int32_t version = 0;
    if (!stream.Read(&version, 4)) {
        return stream.error != 0 ? stream.error : FileErrorCode::Read;
    }
    if (version < 3) {
        return FileErrorCode::BadVersionConvertable;
    }
    if (version > BALANCER_VERSION_SLIDING) {
        return FileErrorCode::BadVersion;
    }
    BalancerSettings settings;
    if (!settings.Read(stream)) {
        return stream.error != 0 ? stream.error : FileErrorCode::Read;
    }
    // The settings must be in place before the plane table is sized, because the number of point
    // blocks that follow is not stored but taken from the plane count.
    m_settings = settings;
    SetPlaneCount(GetPlaneCount());
    for (BalancerPlane& plane : m_planes) {
        StreamChunkReader reader;
        if (!reader.Begin(stream) || !reader.ReadValue(plane.point) || !reader.End()) {
            m_planes.clear();
            return stream.error != 0 ? stream.error : FileErrorCode::Read;
        }
        plane.assigned = 1;
    }
    const std::int64_t size = stream.Size();
    while (stream.Position() < size) {
        BalancingRunRecord r;
        // The limit is tested before reading, so record 4097 is refused. A record that can't be
        // read rejects the whole file, unlike a last run that merely lacks records.
        if (m_runs.size() >= MAX_RECORDS || !r.Read(stream)) {
            const int code = stream.error != 0 ? stream.error : FileErrorCode::StructSizeError;
            m_runs.clear();
            m_planes.clear();
            return code;
        }
        m_runs.push_back(std::move(r));
    }
    // A file cut inside the last run keeps the whole runs before it.
    m_runs.resize(m_runs.size() / static_cast<std::size_t>(PlaneCount()) * static_cast<std::size_t>(PlaneCount()));
    // Results absent from the file are computed here, and runs behind the first incomplete one are
    // dropped, so the table in memory can be shorter than the file.
    RefreshRuns(true);
    m_flags[0] = 1;
    return FileErrorCode::NoError;
}

int ProjectBalancer::Open(const std::wstring& folder, const std::wstring& name)
{
    Close();
    m_folder = folder;
    m_name = name;
    StreamFileBuffered file;
    if (!file.OpenRead(JoinPath(folder, name))) {
        return file.error != 0 ? file.error : FileErrorCode::FileDescriptor;
    }
    return Read(file);
}

// The records are written as they stand, without evaluation. Sliding-block mode decides the
// version number, not the layout of the blocks written here.
int ProjectBalancer::Write(Stream& stream)
{
    const std::int32_t version = IsSliding() ? BALANCER_VERSION_SLIDING : BALANCER_VERSION;
    if (!stream.Write(&version, 4) || !m_settings.Write(stream)) {
        return stream.error != 0 ? stream.error : FileErrorCode::Write;
    }
    for (const BalancerPlane& plane : m_planes) {
        StreamChunkWriter writer;
        if (!writer.Begin(stream, 5) || !writer.WriteValue(plane.point) || !writer.End()) {
            return stream.error != 0 ? stream.error : FileErrorCode::Write;
        }
    }
    for (const BalancingRunRecord& r : m_runs) {
        if (!r.Write(stream)) {
            return stream.error != 0 ? stream.error : FileErrorCode::Write;
        }
    }
    return FileErrorCode::NoError;
}

int ProjectBalancer::Save()
{
    // Close empties both names, so a closed project can't be saved until it has a location again.
    if (m_folder.empty() || m_name.empty()) {
        return FileErrorCode::FileNotSpecified;
    }
    // The whole file is made in memory and then replaced crash-safe, so a failed or interrupted
    // save leaves the previous project intact.
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    if (const int code = Write(stream); code != FileErrorCode::NoError) {
        return code;
    }
    stream.Detach();
    const std::error_code error =
        platform::ReplaceFileContents(platform::WideToUtf8(JoinPath(m_folder, m_name)), bytes, true);
    if (error) {
        appLog.WriteFormatted(0, L"ProjectBalancer::Save: %s", JoinPath(m_folder, m_name));
        return FileErrorCode::Write;
    }
    return FileErrorCode::NoError;
}

// The settings are kept, so the plane count still answers afterwards although the plane table is
// empty.
void ProjectBalancer::Close()
{
    m_runs.clear();
    m_planes.clear();
    m_flags[0] = 0;
    m_folder.clear();
    m_name.clear();
}

int CreateBalancerProject(const std::wstring& folder, const std::wstring& name, const BalancerSettings& settings)
{
    if (PathExists(JoinPath(folder, name))) {
        return FileErrorCode::ItemExists;
    }
    ProjectBalancer project;
    // SetSettings also sizes the plane table, so the new file holds the settings and one point per
    // plane, with no records.
    project.SetSettings(settings);
    project.SetLocation(folder, name);
    return project.Save();
}

int CopyBalancerProject(const std::wstring& folder, const std::wstring& newName, const std::wstring& source)
{
    ProjectBalancer project;
    // The source is opened first, so its read error is reported ahead of an existing target.
    if (const int code = project.Open(folder, source); code != FileErrorCode::NoError) {
        return code;
    }
    if (PathExists(JoinPath(folder, newName))) {
        return FileErrorCode::ItemExists;
    }
    // The copy takes over settings and measuring points but no runs. The new location must be set
    // before Save, which would otherwise write over the source.
    project.ClearRuns();
    project.SetLocation(folder, newName);
    return project.Save();
}

int ClearBalancerProjectRuns(const std::wstring& folder, const std::wstring& name)
{
    ProjectBalancer project;
    if (const int code = project.Open(folder, name); code != FileErrorCode::NoError) {
        return code;
    }
    project.ClearRuns();
    return project.Save();
}

int DeleteBalancerProject(const std::wstring& folder, const std::wstring& name)
{
    FsError error;
    return delete_file(&error, JoinPath(folder, name)) ? FileErrorCode::NoError : FileErrorCode::SystError;
}

// A file that can't be read gives false, just like an empty job. Looking at run 0 is enough,
// because later runs are only added once it is complete.
bool BalancerProjectHasData(const std::wstring& folder, const std::wstring& name)
{
    ProjectBalancer project;
    return project.Open(folder, name) == FileErrorCode::NoError && project.RunHasData(0);
}

}  // namespace k6120
