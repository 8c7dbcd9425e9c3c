/*
 * Holds one balancing job: its settings, the readings of each run, the trial weights and the
 * computed results. Run 0 is the initial run and runs 1 to planes are the trial runs; from run
 * number planes on, a run can carry correction weights. Readings are indexed by run and point,
 * results by run, solution and then plane or point, and lookups outside these lists return a
 * default, undefined or empty value instead of failing. Setters grow the lists on demand, while
 * TruncateRuns and ClearRuns cut them back together. The batch methods split the points into
 * groups that can be measured at once.
 */
#include "balancing/AdvBalancerModel.hpp"

#include "settings/BalancingRecords.hpp"
#include "units/NoValue.hpp"
#include "units/ValueConversion.hpp"

#include <algorithm>

namespace k6120 {

// ---- values ----

PolarValue PolarValue::Undefined() { return PolarValue(NoValue(), NoValue()); }

// ---- settings ----

bool AdvBalancerSettings::operator!=(const AdvBalancerSettings& other) const
{
    // List lengths count as well: settings that differ only by a call to Normalize, which may add
    // default entries, compare as different.
    return planes != other.planes || points != other.points || channels != other.channels ||
           vibrationUnit != other.vibrationUnit || amplitudeType != other.amplitudeType ||
           massUnit != other.massUnit || frequencyUnit != other.frequencyUnit || measMode != other.measMode ||
           averages != other.averages || revolutions != other.revolutions || removeTrial != other.removeTrial ||
           anglesCounting != other.anglesCounting || keepTrialTemporarily != other.keepTrialTemporarily ||
           sampling != other.sampling;
}

void AdvBalancerSettings::Normalize()
{
    // Points are raised before the channel list is sized by them: 3 planes with 2 points become 3
    // points and 3 channels. Existing entries stay, surplus ones are dropped; new points get
    // channel 0 and new planes have their trial weight removed after its run.
    points = std::max(points, planes);
    channels.resize(points, 0);
    removeTrial.resize(planes, 1);
    keepTrialTemporarily.resize(planes, 0);
}

// Where the balancer's record keeps these: the amplitude (value) type in optionE, the detection (0 = the global
// default), the angle convention in switchF (a flag byte), the sampling (rate mode) in optionF.
void AdvBalancerSettings::TakeGlobalSettings(const BalancerSettings& global)
{
    vibrationUnit = global.vibrationUnit;
    amplitudeType = global.optionE;
    frequencyUnit = global.speedUnit;
    massUnit = global.trialMassUnit;
    anglesCounting = global.switchF ? 1 : 0;
    sampling = global.optionF;
}

void AdvBalancerSettings::PutGlobalSettings(BalancerSettings& global) const
{
    global.vibrationUnit = vibrationUnit;
    global.optionE = amplitudeType;
    global.speedUnit = frequencyUnit;
    global.trialMassUnit = massUnit;
    // Any nonzero value is stored as true, so it comes back from TakeGlobalSettings as 1.
    global.switchF = anglesCounting != 0;
    global.optionF = sampling;
}

// The plane counts from 0 here. A plane without an entry does not count as kept.
bool IsTrialWeightKeptIn(const AdvBalancerSettings& settings, std::uint32_t plane)
{
    return plane < settings.removeTrial.size() && settings.removeTrial[plane] == 0;
}

bool IsTrialWeightInLaterRunsIn(const AdvBalancerSettings& settings, std::uint32_t plane)
{
    if (plane < settings.removeTrial.size() && settings.removeTrial[plane] == 0) {
        return true;
    }
    // A temporarily kept weight matters only if another trial run follows, so the last plane is
    // left out: with 3 planes only indexes 0 and 1 can answer true here. The test for planes above
    // 0 keeps the unsigned subtraction from wrapping.
    return settings.planes > 0 && plane < settings.planes - 1 && plane < settings.keepTrialTemporarily.size() &&
           settings.keepTrialTemporarily[plane] != 0;
}

// ---- model ----

AdvBalancerModel::AdvBalancerModel() : m_correctionWeights(2), m_residuals(2) {}

// The delegated constructor provides two empty run slots for weights and residuals. The settings
// are copied as given, without Normalize.
AdvBalancerModel::AdvBalancerModel(const AdvBalancerSettings& settings) : AdvBalancerModel() { m_settings = settings; }

std::int32_t AdvBalancerModel::GetChannel(std::uint32_t point) const
{
    // A point without an entry answers like one that is switched off.
    return point < m_settings.channels.size() ? m_settings.channels[point] : -1;
}

void AdvBalancerModel::SetChannel(std::uint32_t point, std::int32_t channel)
{
    // Gives a point covered by the current count an entry before the bounds check; a point beyond
    // the count is then ignored.
    m_settings.Normalize();
    if (point < m_settings.channels.size()) {
        m_settings.channels[point] = channel;
    }
}

void AdvBalancerModel::SetRemoveTrial(std::uint32_t plane, std::uint8_t value)
{
    m_settings.Normalize();
    // The plane counts from 1 here, unlike in SetKeepTrialTemporarily and IsTrialWeightKept: plane
    // 1 writes entry 0, and plane 0 is ignored.
    if (plane >= 1 && plane <= m_settings.removeTrial.size()) {
        m_settings.removeTrial[plane - 1] = value;
    }
}

void AdvBalancerModel::SetKeepTrialTemporarily(std::uint32_t plane, std::uint8_t value)
{
    m_settings.Normalize();
    if (plane < m_settings.keepTrialTemporarily.size()) {
        m_settings.keepTrialTemporarily[plane] = value;
    }
}

void AdvBalancerModel::SetAnglesCountingIfEmpty(std::uint8_t value)
{
    // Runs already held contain angles, so this setter changes the convention only while there are
    // none and otherwise does nothing.
    if (!HasRuns()) {
        m_settings.anglesCounting = value;
    }
}

bool AdvBalancerModel::IsTrialWeightKept(std::uint32_t plane) const { return IsTrialWeightKeptIn(m_settings, plane); }

bool AdvBalancerModel::IsTrialWeightInLaterRuns(std::uint32_t plane) const
{
    return IsTrialWeightInLaterRunsIn(m_settings, plane);
}

bool AdvBalancerModel::IsTrialWeightRemoved(std::uint32_t plane) const
{
    // The plane counts from 1, as in SetRemoveTrial. Plane 0 and planes without an entry count as
    // removed, so for them this is not simply the opposite of IsTrialWeightKept.
    return plane == 0 || plane > m_settings.removeTrial.size() || m_settings.removeTrial[plane - 1] != 0;
}

// Compares the effect of the flags, not their raw values: a change of the temporary flag goes
// unnoticed where the weight is kept for good anyway, or on the last plane. The result counts from
// 1, so a difference at index 0 returns 1, and -1 means no difference. Only the planes of the
// current settings are compared.
int AdvBalancerModel::FirstChangedTrialPlane(const AdvBalancerSettings& settings) const
{
    for (std::uint32_t i = 0; i < m_settings.planes; ++i) {
        if (IsTrialWeightKeptIn(m_settings, i) != IsTrialWeightKeptIn(settings, i) ||
            IsTrialWeightInLaterRunsIn(m_settings, i) != IsTrialWeightInLaterRunsIn(settings, i)) {
            return static_cast<int>(i + 1);
        }
    }
    return -1;
}

bool AdvBalancerModel::SettingsChangeClearsRuns(const AdvBalancerSettings& settings) const
{
    // Only the two counts matter, since they give the run and point indexes their meaning. This
    // just answers the question; clearing is left to the caller.
    return HasRuns() && (settings.planes != m_settings.planes || settings.points != m_settings.points);
}

// ---- runs ----

bool AdvBalancerModel::HasReadings(std::uint32_t run) const { return run < GetRunCount() && !m_readings[run].empty(); }

void AdvBalancerModel::TruncateRuns(std::uint32_t count)
{
    // The flags are reset only when readings are really dropped; the result lists are cut in any
    // case, as they can be longer than the run list.
    if (count < GetRunCount()) {
        ClearFlags();
        m_readings.resize(count);
    }
    if (m_correctionWeights.size() > count) {
        m_correctionWeights.resize(count);
    }
    if (m_residuals.size() > count) {
        m_residuals.resize(count);
    }
    if (m_tolerances.size() > count) {
        m_tolerances.resize(count);
    }
    // count - 1 unsigned: 0 wraps to the largest value and keeps every trial weight.
    const std::uint32_t trialKept = count - 1;
    // The initial run has no trial weight, so one fewer weight than runs remains: a count of 3
    // keeps runs 0 to 2 and the weights of two planes.
    if (trialKept < m_trialWeights.size()) {
        m_trialWeights.resize(trialKept);
    }
}

void AdvBalancerModel::ClearRuns()
{
    m_readings.clear();
    m_trialWeights.clear();
    m_correctionWeights.clear();
    m_residuals.clear();
    m_tolerances.clear();
    ClearFlags();
}

void AdvBalancerModel::ClearRunResults(std::uint32_t run)
{
    // Empties the run's entry but leaves it in place, because erasing it would shift the results
    // of later runs to wrong run numbers.
    if (run < m_correctionWeights.size()) {
        m_correctionWeights[run].clear();
    }
    if (run < m_residuals.size()) {
        m_residuals[run].clear();
    }
    if (run < m_tolerances.size()) {
        m_tolerances[run].clear();
    }
}

// ---- readings ----

PointReading AdvBalancerModel::GetReading(std::uint32_t run, std::uint32_t point) const
{
    if (run < m_readings.size() && point < m_readings[run].size()) {
        return m_readings[run][point];
    }
    return PointReading{};
}

double AdvBalancerModel::DisplayFactor(int defaultType) const
{
    // A stored type of 0 means that the caller's default applies. The factor converts from RMS, so
    // values in the model must be held as RMS and scaled only on copies made for display.
    const int type = m_settings.amplitudeType == 0 ? defaultType : static_cast<int>(m_settings.amplitudeType);
    return AmplitudeTypeFactor(AMPLITUDE_RMS, type);
}

PointReading AdvBalancerModel::GetReadingForDisplay(std::uint32_t run, std::uint32_t point, int defaultType) const
{
    PointReading reading = GetReading(run, point);
    // An undefined amplitude must stay recognisable as such, so it is not multiplied.
    if (!IsNoValue(reading.amplitude)) {
        reading.amplitude *= DisplayFactor(defaultType);
    }
    return reading;
}

void AdvBalancerModel::SetReading(std::uint32_t run, std::uint32_t point, const PointReading& reading)
{
    // Writing run 3 into an empty model also creates runs 0 to 2 without readings, for which
    // HasReadings stays false. Results already stored are not touched.
    if (run >= m_readings.size()) {
        m_readings.resize(static_cast<std::size_t>(run) + 1);
    }
    std::vector<PointReading>& readings = m_readings[run];
    if (point >= readings.size()) {
        readings.resize(static_cast<std::size_t>(point) + 1);
    }
    readings[point] = reading;
}

bool AdvBalancerModel::IsPointDefined(std::uint32_t run, std::uint32_t point) const
{
    const PointReading r = GetReading(run, point);
    // Amplitude and phase are both needed to form a vector; a missing speed does not matter.
    return !IsNoValue(r.amplitude) && !IsNoValue(r.phase);
}

bool AdvBalancerModel::IsRunDefined(std::uint32_t run) const { return AreReadingsDefined(run, 0, m_settings.points); }

bool AdvBalancerModel::AreAmplitudesDefined(std::uint32_t run) const
{
    for (std::uint32_t p = 0; p < m_settings.points; ++p) {
        if (IsNoValue(GetReading(run, p).amplitude)) {
            return false;
        }
    }
    return true;
}

bool AdvBalancerModel::AreReadingsDefined(std::uint32_t run, std::uint32_t from, std::uint32_t to) const
{
    // The range excludes its end, and an empty range counts as defined. HasDefinedReading answers
    // false for the same empty range.
    for (std::uint32_t p = from; p < to; ++p) {
        if (!IsPointDefined(run, p)) {
            return false;
        }
    }
    return true;
}

bool AdvBalancerModel::HasDefinedReading(std::uint32_t run, std::uint32_t from, std::uint32_t to) const
{
    for (std::uint32_t p = from; p < to; ++p) {
        if (IsPointDefined(run, p)) {
            return true;
        }
    }
    return false;
}

double AdvBalancerModel::GetReferenceSpeed() const
{
    // The first defined speed wins, searching by run and then by point, so the initial run
    // normally sets the reference and later runs do not change it.
    for (const std::vector<PointReading>& run : m_readings) {
        for (const PointReading& reading : run) {
            if (!IsNoValue(reading.speed)) {
                return reading.speed;
            }
        }
    }
    return NoValue();
}

// ---- trial weights ----

PolarValue AdvBalancerModel::GetTrialWeight(std::uint32_t plane) const
{
    // The plane counts from 0 here but from 1 in SetTrialWeight: the weight set for plane 1 is
    // read back with index 0.
    if (plane >= m_trialWeights.size()) {
        return PolarValue{};
    }
    PolarValue weight = m_trialWeights[plane];
    // A weight entered without an angle is taken to sit at 0 degrees. Only the returned copy is
    // changed, and an undefined mass stays undefined.
    if (IsNoValue(weight.angle)) {
        weight.angle = 0.0;
    }
    return weight;
}

void AdvBalancerModel::SetTrialWeight(std::uint32_t plane, double mass, double angle)
{
    SetTrialWeight(plane, PolarValue(mass, angle));
}

void AdvBalancerModel::SetTrialWeight(std::uint32_t plane, const PolarValue& value)
{
    if (plane < 1 || plane > m_settings.planes) {
        return;
    }
    // Setting plane 3 first creates default entries for planes 1 and 2; the list grows only as far
    // as needed.
    if (m_trialWeights.size() < plane) {
        m_trialWeights.resize(plane);
    }
    m_trialWeights[plane - 1] = value;
}

// ---- results ----

PolarValue AdvBalancerModel::GetCorrectionWeight(std::uint32_t run, std::uint32_t solution, std::uint32_t plane) const
{
    if (run < m_correctionWeights.size() && solution < m_correctionWeights[run].size() &&
        plane < m_correctionWeights[run][solution].size()) {
        return m_correctionWeights[run][solution][plane];
    }
    return PolarValue::Undefined();
}

std::vector<PolarValue> AdvBalancerModel::GetCorrectionWeights(std::uint32_t run, std::uint32_t solution) const
{
    if (run < m_correctionWeights.size() && solution < m_correctionWeights[run].size()) {
        return m_correctionWeights[run][solution];
    }
    return {};
}

std::uint32_t AdvBalancerModel::GetSolutionCount(std::uint32_t run) const
{
    return run < m_correctionWeights.size() ? static_cast<std::uint32_t>(m_correctionWeights[run].size()) : 0;
}

bool AdvBalancerModel::AreCorrectionWeightsDefined(std::uint32_t run) const
{
    // Only solution 0 is examined. A run without stored results fails at its first plane, because
    // GetCorrectionWeight then returns an undefined value; with no planes the answer is true.
    for (std::uint32_t plane = 0; plane < m_settings.planes; ++plane) {
        const PolarValue w = GetCorrectionWeight(run, 0, plane);
        if (IsNoValue(w.magnitude) || IsNoValue(w.angle)) {
            return false;
        }
    }
    return true;
}

bool AdvBalancerModel::IsRunSolved(std::uint32_t run) const
{
    if (!IsRunDefined(run)) {
        return false;
    }
    // Before the last trial run there is nothing to compute, so readings are enough. With 2
    // planes, runs 0 and 1 need readings only, while run 2 and later also need correction weights.
    return m_settings.planes == 0 || run < m_settings.planes || AreCorrectionWeightsDefined(run);
}

std::vector<PolarValue> AdvBalancerModel::GetResiduals(std::uint32_t run, std::uint32_t solution) const
{
    if (run < m_residuals.size() && solution < m_residuals[run].size()) {
        return m_residuals[run][solution];
    }
    return {};
}

PolarValue AdvBalancerModel::GetResidualForDisplay(std::uint32_t run, std::uint32_t solution, std::uint32_t point,
                                                   int defaultType) const
{
    if (run < m_residuals.size() && solution < m_residuals[run].size() && point < m_residuals[run][solution].size()) {
        // Works on a copy: scaling the stored value would apply the factor again at the next call.
        // The angle does not depend on the amplitude type.
        PolarValue value = m_residuals[run][solution][point];
        if (!IsNoValue(value.magnitude)) {
            value.magnitude *= DisplayFactor(defaultType);
        }
        return value;
    }
    return PolarValue::Undefined();
}

SolutionTolerances AdvBalancerModel::GetTolerancesForDisplay(std::uint32_t run, std::uint32_t solution,
                                                             int defaultType) const
{
    if (run >= m_tolerances.size() || solution >= m_tolerances[run].size()) {
        return {};
    }
    SolutionTolerances tolerances = m_tolerances[run][solution];
    // One factor serves the whole set, since the tolerance values are vibration amplitudes like
    // the residuals. Undefined values are passed over, and the stored set stays unscaled.
    const double factor = DisplayFactor(defaultType);
    for (ToleranceEntry& entry : tolerances.entries) {
        for (double& v : entry.values) {
            if (!IsNoValue(v)) {
                v *= factor;
            }
        }
    }
    return tolerances;
}

void AdvBalancerModel::StoreResults(std::uint32_t run, std::vector<std::vector<PolarValue>> weights,
                                    std::vector<std::vector<PolarValue>> residuals,
                                    std::vector<SolutionTolerances> tolerances)
{
    // The three lists grow together so that the same run number is valid in each of them; runs
    // skipped on the way get empty entries. What the run held before is replaced as a whole, not
    // merged.
    const std::size_t needed = static_cast<std::size_t>(run) + 1;
    if (m_correctionWeights.size() < needed) {
        m_correctionWeights.resize(needed);
    }
    if (m_residuals.size() < needed) {
        m_residuals.resize(needed);
    }
    if (m_tolerances.size() < needed) {
        m_tolerances.resize(needed);
    }
    m_correctionWeights[run] = std::move(weights);
    m_residuals[run] = std::move(residuals);
    m_tolerances[run] = std::move(tolerances);
}

// ---- batches ----

std::uint32_t AdvBalancerModel::BatchEnd(std::uint32_t start) const
{
    // A batch runs from start up to the first point whose channel already occurs in it, as one
    // input cannot measure two points at once. Channels 0, 1, 0, 1 give 2 for start 0 and 4 for
    // start 2. Negative channels never collide, and a start at or past the end returns the list
    // length.
    const auto& channels = m_settings.channels;
    const auto n = static_cast<std::uint32_t>(channels.size());
    for (std::uint32_t i = start + 1; i < n; ++i) {
        for (std::uint32_t j = start; j < i; ++j) {
            if (channels[j] >= 0 && channels[j] == channels[i]) {
                return i;
            }
        }
    }
    return n;
}

void AdvBalancerModel::GetBatchOfPoint(std::uint32_t point, std::uint32_t& first, std::uint32_t& end) const
{
    first = end = 0;
    const auto n = static_cast<std::uint32_t>(m_settings.channels.size());
    std::uint32_t j = 0;
    // Batches have to be walked from point 0, because where one ends depends on where it began.
    // For channels 0, 1, 0, 1 point 3 yields first 2 and end 4. Without channels both outputs stay
    // 0.
    while (j < n) {
        first = j;
        end = BatchEnd(j);
        if (first <= point && point < end) {
            return;
        }
        j = end;
    }
}

bool AdvBalancerModel::FirstBatch(std::uint32_t& first, std::uint32_t& end) const
{
    first = 0;
    end = BatchEnd(0);
    // False only when there are no channels at all, since a batch otherwise holds at least its
    // first point.
    return end > first;
}

bool AdvBalancerModel::StepBatch(std::uint32_t& first, std::uint32_t& position) const
{
    if (position >= static_cast<std::uint32_t>(m_settings.channels.size())) {
        return false;
    }
    // The position is the end of the batch just returned and so the start of the next one. Begin
    // with 0 and pass it back unchanged; at the end both values are left as they are.
    first = position;
    position = BatchEnd(position);
    return true;
}

bool AdvBalancerModel::StepBatchWrapped(std::uint32_t& first, std::uint32_t& position) const
{
    // True reports the wrap, not success. With channels 0, 1, 0, 1 and position 0, the calls give
    // points 0 to 1 and 2 to 3 with false, then 0 to 1 again with true. The caller can use that to
    // notice that a round is complete.
    if (StepBatch(first, position)) {
        return false;
    }
    FirstBatch(first, position);
    return true;
}

bool AdvBalancerModel::HasSeveralBatches() const
{
    // If the first batch stops short of the list, a channel is used twice and one measurement
    // cannot cover all points.
    return BatchEnd(0) < static_cast<std::uint32_t>(m_settings.channels.size());
}

}  // namespace k6120
