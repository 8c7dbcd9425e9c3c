/*
 * Applies settings changes to a balancer project, answers questions about its runs, computes
 * residual unbalance and quality, and writes the CSV report. Changed settings can make measured
 * runs meaningless, so the setters re-evaluate, truncate or clear runs to keep the stored results
 * in step with the settings. The queries read the same records that EvaluateRun fills: values[0]
 * to values[2] hold amplitude, phase and speed, values[3] and values[4] the weight. The report
 * only reads: it combines these queries with ComputeCorrection and sends the finished text to the
 * stream in one piece.
 */
#include "projects/ProjectBalancer.hpp"

#include "platform/WideText.hpp"
#include "units/AngleHelpers.hpp"
#include "units/NoValue.hpp"
#include "units/TextEncodings.hpp"
#include "units/ValueConversion.hpp"

#include <cmath>
#include <charconv>
#include <cstdio>
#include <algorithm>
#include <set>

// Settings changes, quality figures, plane table and the CSV report of the balancer project.
namespace k6120 {

namespace {

constexpr double EXTRAS_PI = 3.14159265358979323846;

// NaN is not equal to itself, so without the second test two NaN speeds would look like a change
// and CompareSettings would ask for a reset.
bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

// Takes over settings, plane table and runs, which is what an evaluation on a copy needs. The
// project name that the report prints is not copied.
void ProjectBalancer::CopyFrom(const ProjectBalancer& other)
{
    m_settings = other.m_settings;
    m_planes = other.m_planes;
    m_runs = other.m_runs;
}

// Returns kg, whatever unit the record uses. While a trial weight is still mounted, the stored
// correction of a trial run refers to the rotor with that weight, so the mass for the initial
// state is worked out on a copy and this project stays unchanged.
double ProjectBalancer::GetCorrectionMass(int run, int plane) const
{
    bool stillOn = false;
    for (int p = 0; p < PlaneCount(); ++p) {
        stillOn = stillOn || IsTrialWeightStillOn(p);
    }
    if (run >= 1 && run <= PlaneCount() && stillOn) {
        ProjectBalancer copy;
        copy.CopyFrom(*this);
        copy.EvaluateRun(run, true);
        // The switches are cleared only after the evaluation, which reads the keep-first setting
        // to choose its reference run. They must be cleared before the call below, which would
        // otherwise find the weight still mounted and copy again.
        copy.m_settings.switchC = 0;
        copy.m_settings.switchG = false;
        return copy.GetCorrectionMass(run, plane);
    }
    const BalancingRunRecord* r = GetRecord(run, plane);
    if (r == nullptr || !IsCorrectionValid(*r)) {
        return NoValue();
    }
    double kg = NoValue();
    if (!ConvertValueTo(r->values[3], &kg, UNIT_KG, r->massUnit)) {
        return NoValue();
    }
    return kg;
}

double ProjectBalancer::GetQualityGrade() const
{
    return HasPositiveValue(m_settings.qualityGrade) ? m_settings.qualityGrade : NoValue();
}

// False means that the run is too early or incomplete. True can still come with NoValue() in both
// outputs if the radius or the correction mass is missing, or in grade alone if the rotor mass or
// speed is.
bool ProjectBalancer::GetPlaneResidualQuality(int run, int plane, double& grade, double& unbalance) const
{
    grade = unbalance = NoValue();
    if (run < PlaneCount() || !IsRunComplete(run)) {
        return false;
    }
    // The record keeps the radii in mm and the rotor mass in kg; their units only show them. A radius
    // of 0 is one not entered: no unbalance can be given without it.
    const double mm = plane == 1 && m_settings.correctionRadius2 != 0.0 ? m_settings.correctionRadius2
                                                                        : m_settings.correctionRadius1;
    const double rotorKg = m_settings.rotorMass;
    const double mass = GetCorrectionMass(run, plane);
    const double f = GetBalancingSpeed(run, plane);
    if (!HasPositiveValue(mm) || !HasValue(mass)) {
        return true;
    }
    // kg times mm is the same as g·m. The sign is dropped, since only the size of the unbalance
    // matters.
    unbalance = std::abs(mass) * mm;
    if (HasPositiveValue(rotorKg) && HasValue(f)) {
        // Each plane carries an equal share of the rotor. With 0.2 g·m, a 10 kg rotor, two planes
        // and 50 Hz the grade is 0.2/5·314.16 = 12.57 mm/s.
        grade = unbalance / (rotorKg / PlaneCount()) * 2.0 * EXTRAS_PI * f;
    }
    return true;
}

// Adds the sizes of the plane unbalances without regard to their angles and relates the sum to the
// whole rotor mass. For 0.2 and 0.1 g·m on 10 kg at 50 Hz that is 0.3/10·314.16 = 9.42 mm/s.
bool ProjectBalancer::GetResidualUnbalance(int run, double& grade, double& unbalance) const
{
    grade = unbalance = NoValue();
    if (run < PlaneCount() || !IsRunComplete(run)) {
        return false;
    }
    double total = 0.0;
    for (int p = 0; p < PlaneCount(); ++p) {
        double planeGrade = 0.0;
        double planeUnbalance = 0.0;
        GetPlaneResidualQuality(run, p, planeGrade, planeUnbalance);
        // A sum that lacks a plane would look better than the rotor is, so both outputs stay
        // NoValue().
        if (!HasValue(planeUnbalance)) {
            return true;
        }
        total += planeUnbalance;
    }
    unbalance = total;
    const double rotorKg = m_settings.rotorMass;
    const double f = GetBalancingSpeed(run, 0);
    if (HasPositiveValue(rotorKg) && HasValue(f)) {
        grade = total / rotorKg * 2.0 * EXTRAS_PI * f;
    }
    return true;
}

// Gives one code per plane: 0 for nothing to say, 1 for a weight that is kept, 3 for one not kept
// after a trial run that is not the last. After the last trial run, 2 marks its own weight if not
// kept, and a first weight mounted only through the keep-first setting. With two planes and
// nothing kept, run 1 gives {3, 0}.
std::vector<int> ProjectBalancer::GetTrialWeightHints(int run) const
{
    std::vector<int> hints(static_cast<std::size_t>(PlaneCount()), 0);
    if (IsSliding() || !IsTrialRun(run) || !IsRunComplete(run)) {
        return hints;
    }
    const int own = run - 1;
    if (run < PlaneCount()) {
        hints[static_cast<std::size_t>(own)] = IsTrialWeightKept(own) ? 1 : 3;
        return hints;
    }
    for (int p = 0; p < PlaneCount(); ++p) {
        if (IsTrialWeightKept(p)) {
            hints[static_cast<std::size_t>(p)] = 1;
        }
    }
    if (!IsTrialWeightKept(0) && KeepFirstOf(m_settings)) {
        hints[0] = 2;
    }
    hints[static_cast<std::size_t>(own)] = IsTrialWeightKept(own) ? 1 : 2;
    return hints;
}

// Tells whether the new settings make the existing runs useless. Without runs nothing can be lost,
// so the answer is false.
bool ProjectBalancer::CompareSettings(const BalancerSettings& settings) const
{
    const bool slidingNow = IsSliding();
    const bool slidingNew = CorrectionModeOf(settings) == BALANCER_MODE_SLIDING;
    return GetRunCount() > 0 && (settings.PlaneCount() != m_settings.PlaneCount() ||
                                 !SameDouble(settings.balancingSpeed, m_settings.balancingSpeed) ||
                                 slidingNow != slidingNew);
}

// Returns the number of the first plane whose trial weight handling changes, counted from 1, or
// -1. That number is also the number of the plane's trial run, and ApplySettings uses it as such.
int ProjectBalancer::FindChangedTrialPlane(const BalancerSettings& settings) const
{
    const bool slidingNew = CorrectionModeOf(settings) == BALANCER_MODE_SLIDING;
    for (int p = 0; p < PlaneCount(); ++p) {
        const bool staysNow = IsTrialWeightKept(p);
        // The plane number doubles as the flag bit: 1 for the first plane, 2 for the second.
        const bool staysNew = slidingNew || (TrialFlagsOf(settings) & (p + 1)) != 0;
        if (staysNow != staysNew) {
            return p + 1;
        }
        // The keep-first setting matters only while the first weight is neither kept for good nor
        // part of sliding mode, so it is compared only in that case.
        if (p == 0 && !staysNow && !IsSliding() && (KeepFirstOf(settings) || slidingNew) != KeepFirstOf(m_settings)) {
            return 1;
        }
    }
    return -1;
}

// Old and new settings are compared before m_settings is overwritten; afterwards no difference
// could be found. A reset drops all runs, while a change of trial weight handling costs only the
// runs that follow.
void ProjectBalancer::ApplySettings(const BalancerSettings& settings)
{
    const bool componentsChanged =
        settings.bladesPlane1 != m_settings.bladesPlane1 || settings.bladesPlane2 != m_settings.bladesPlane2;
    const bool reset = CompareSettings(settings);
    const int changed = FindChangedTrialPlane(settings);
    const bool angleConvention = AngleConventionOf(m_settings);
    const int oldPlanes = PlaneCount();
    m_settings = settings;
    // The angle convention outlives a settings change, because the phases already recorded depend
    // on it. SetAngleConvention changes it as long as no run has data.
    m_settings.switchF = angleConvention;
    SetPlaneCount(GetPlaneCount());
    if (reset || oldPlanes != PlaneCount()) {
        m_runs.clear();
        return;
    }
    if (componentsChanged) {
        // The stored split choices refer to the old component layout. Equal flags and missing
        // weights stand for no choice, so ComputeCorrection then picks the neighbouring components
        // itself.
        for (BalancingRunRecord& r : m_runs) {
            r.flagA = 0;
            r.flagB = 0;
            r.weightA = NoValue();
            r.weightB = NoValue();
        }
    }
    // Here changed is used as a run number. Only the last trial run holds a correction that can be
    // solved again. Later runs were measured on a rotor corrected under the old handling, so they
    // go. With two planes and a change in plane 1, run 1 is not evaluated again and the cut is
    // made at run 2.
    if (changed >= 1) {
        const BalancingRunRecord* r = GetRecord(changed, 0);
        if (changed >= PlaneCount() && r != nullptr && HasValue(r->values[3])) {
            EvaluateRun(changed, false);
        }
        if (RunHasData(changed + 1)) {
            TruncateRuns(changed + 1);
        }
    }
}

// The setting decides which run the second trial run is compared with, so the influences and the
// correction of the last trial run are worked out again. Correction runs based on the old result
// are dropped.
void ProjectBalancer::SetKeepFirstTrialWeight(bool keep)
{
    if (KeepFirstOf(m_settings) == keep) {
        return;
    }
    m_settings.switchG = keep;
    const int last = PlaneCount();
    const BalancingRunRecord* r = GetRecord(last, 0);
    if (r != nullptr && HasValue(r->values[3])) {
        EvaluateRun(last, false);
    }
    if (RunHasData(last + 1)) {
        TruncateRuns(last + 1);
    }
}

// Once a run has data the call does nothing, because the recorded phases would otherwise be read
// in the wrong direction.
void ProjectBalancer::SetAngleConvention(bool flag)
{
    if (!HasAnyRunData()) {
        m_settings.switchF = flag;
    }
}

// Compares settings and runs in their order. The plane table and the name do not count as a
// difference.
bool ProjectBalancer::Equals(const ProjectBalancer& other) const
{
    if (!m_settings.Equals(other.m_settings) || m_runs.size() != other.m_runs.size()) {
        return false;
    }
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        if (!m_runs[i].Equals(other.m_runs[i])) {
            return false;
        }
    }
    return true;
}

// The indexes follow the record's values: amplitude, phase, speed, correction mass. A missing
// record or a missing vector or trial weight marks all four. Only state is read, so the warnings
// in stateB mark nothing.
std::array<bool, 4> ProjectBalancer::GetInvalidFields(int run, int plane) const
{
    const BalancingRunRecord* r = GetRecord(run, plane);
    if (r == nullptr || (r->state & (BALANCER_MISSING_VECTOR | BALANCER_NO_TRIAL_WEIGHT)) != 0) {
        return {true, true, true, true};
    }
    std::array<bool, 4> invalid{};
    const std::uint8_t s = r->state;
    invalid[2] = (s & (BALANCER_SPEED_TOLERANCE | BALANCER_SPEED_MISSING | BALANCER_SMALL_EFFECT)) != 0;
    invalid[0] = (s & (BALANCER_SMALL_EFFECT | BALANCER_AMPLITUDE_MISSING)) != 0;
    invalid[1] = (s & (BALANCER_SMALL_EFFECT | BALANCER_PHASE_MISSING)) != 0;
    invalid[3] = (s & BALANCER_SINGULAR) != 0;
    return invalid;
}

// A table whose size does not match the plane count is ignored without notice.
void ProjectBalancer::SetPlaneTable(const std::vector<BalancerPlane>& planes)
{
    if (static_cast<int>(planes.size()) == PlaneCount()) {
        m_planes = planes;
    }
}

// Returns 0 both for a plane outside the table and for one without an assignment.
int ProjectBalancer::GetPlaneChannel(int plane) const
{
    if (plane < 0 || plane >= static_cast<int>(m_planes.size()) || m_planes[static_cast<std::size_t>(plane)].assigned == 0) {
        return 0;
    }
    return m_planes[static_cast<std::size_t>(plane)].point;
}

// Counts distinct points, since two planes can share one: a table with points 3 and 3 gives 1.
// With two planes and no table, each plane counts as its own point.
int ProjectBalancer::GetPointCount() const
{
    if (PlaneCount() == 1) {
        return 1;
    }
    if (m_planes.empty()) {
        return PlaneCount();
    }
    std::set<std::uint8_t> points;
    for (const BalancerPlane& plane : m_planes) {
        points.insert(plane.point);
    }
    return static_cast<int>(points.size());
}

// Planes without an amplitude are skipped. If a plane cannot be read the result is false, and
// amplitude may then already hold the value of an earlier plane.
bool ProjectBalancer::GetMaxAmplitude(int run, double& amplitude) const
{
    amplitude = 0.0;
    for (int p = 0; p < PlaneCount(); ++p) {
        double a = 0.0;
        double ph = 0.0;
        double s = 0.0;
        if (!GetRunValue(run, p, a, ph, s)) {
            return false;
        }
        if (HasValue(a)) {
            amplitude = std::max(amplitude, a);
        }
    }
    return GetRunCount() > run && run >= 0;
}

// ---- report ----
//
// Lines of ";"-separated fields ending in CR LF; numbers with 4 significant digits in the "C"
// notation whatever the program's locale (point, no grouping), a missing
// value "-". A vector field is value;unit[ type];angle;°ar|°wr, a component field
// mass;unit;component;ar|wr. The degree sign is the single byte 0xB0.

namespace {

std::string Number(double x)
{
    if (!HasValue(x) || std::isnan(x)) {
        return "-";
    }
    char text[32];
    // std::to_chars ignores the locale. 1234.56 becomes 1235, and 12346 becomes 1.235e+04, because
    // from five digits before the point on the exponent form is used.
    const auto result = std::to_chars(text, text + sizeof text, x, std::chars_format::general, 4);
    return std::string(text, result.ptr);
}

// A value type outside 1 to 3 adds nothing, which suits units such as mass or speed.
std::string UnitText(const Unit& unit, int valueType = 0)
{
    if (unit.GetId() == UNIT_ID_NONE) {
        return "-";
    }
    std::string text = platform::WideToUtf8(unit.ToText());
    static const char* TYPES[] = {"", " 0P", " PP", " RMS"};
    if (valueType >= 1 && valueType <= 3) {
        text += TYPES[valueType];
    }
    return text;
}

}  // namespace

// Builds the whole text in memory and writes it once, so nothing reaches the stream if the labels
// are too few. Otherwise the result is that of the write.
bool ProjectBalancer::WriteCsvReport(Stream& stream, const std::string& dateText,
                                     const std::vector<std::string>& labels) const
{
    // These values index the caller's labels, so their order is part of the contract. A new label
    // moves every later one and must be added in the same place by the callers.
    enum { PLANE, POINT, NAME, DATE, PLANES, BAL_SPEED, OP_SPEED, ROTOR_MASS, RADIUS, GRADE, PERMISSIBLE, REMOVE_TRIAL,
           COMPONENTS, DF, INITIAL, TRIAL_WEIGHT, TRIAL_RUN, CORRECTION_RUN, CORRECTION_WEIGHT, INITIAL_QUALITY,
           RESIDUAL_QUALITY, IN, OUT, LABEL_COUNT };
    if (labels.size() < LABEL_COUNT) {
        return false;
    }
    const std::string ar = AngleConventionOf(m_settings) ? "ar" : "wr";
    const auto vector = [&](double value, const std::string& unit, double angle) {
        return Number(value) + ";" + unit + ";" + Number(angle) + ";\u00B0" + ar;
    };
    const auto numbered = [&](int label, int n) { return labels[static_cast<std::size_t>(label)] + " " + std::to_string(n); };
    // UTF-8 with its byte-order mark, as the program's other CSV files: the degree sign, unit
    // symbols and names read the same in any tool.
    std::string out = "\xEF\xBB\xBF";
    const auto line = [&](const std::string& text) { out += text + "\r\n"; };
    // Unlike ConvertMass, this turns an inconvertible value into a missing one, so the report
    // shows "-" and not a number beside the wrong unit.
    const auto convert = [](double x, const Unit& to, const Unit& from) {
        double y = NoValue();
        return HasValue(x) && ConvertValueTo(x, &y, to, from) ? y : NoValue();
    };
    const int planes = PlaneCount();
    line(labels[NAME] + ";" + platform::WideToUtf8(m_name));
    line(labels[DATE] + ";" + dateText);
    line(labels[PLANES] + ";" + std::to_string(planes));
    const double operating = HasPositiveValue(m_settings.operatingSpeed) ? m_settings.operatingSpeed : NoValue();
    line(labels[OP_SPEED] + ";" + Number(convert(operating, m_settings.speedUnit, UNIT_HZ)) + ";" +
         UnitText(m_settings.speedUnit));
    line(labels[BAL_SPEED] + ";" + Number(convert(m_settings.balancingSpeed, m_settings.speedUnit, UNIT_HZ)) + ";" +
         UnitText(m_settings.speedUnit));
    line(labels[ROTOR_MASS] + ";" + Number(convert(m_settings.rotorMass, m_settings.rotorMassUnit, UNIT_KG)) + ";" +
         UnitText(m_settings.rotorMassUnit));
    line(labels[RADIUS]);
    for (int p = 0; p < planes; ++p) {
        const double radius = p == 1 && m_settings.correctionRadius2 != 0.0 ? m_settings.correctionRadius2
                                                                            : m_settings.correctionRadius1;
        line(numbered(PLANE, p + 1) + ";" + Number(convert(radius, m_settings.lengthUnit, UNIT_MM)) + ";" +
             UnitText(m_settings.lengthUnit));
    }
    line(labels[GRADE] + ";" + Number(GetQualityGrade()));
    line(labels[PERMISSIBLE] + ";" +
         Number(convert(GetPermissibleUnbalance(0, 0), m_settings.unbalanceUnit, Unit{UNIT_ID_GRAM_METER, PREFIX_NONE})) +
         ";" + UnitText(m_settings.unbalanceUnit));
    line(labels[REMOVE_TRIAL]);
    for (int p = 0; p < planes; ++p) {
        // Writes "-" for a plane without a trial weight, 0 if the weight stays on and 1 if it is
        // taken off.
        line(numbered(PLANE, p + 1) + ";" + (!IsTrialWeightDefined(p) ? "-" : (IsTrialWeightKept(p) ? "0" : "1")));
    }
    line(labels[COMPONENTS]);
    for (int p = 0; p < planes; ++p) {
        int c = m_settings.bladesPlane1;
        if (p == 1 && m_settings.bladesPlane2 != 0) {
            c = m_settings.bladesPlane2 == 1 ? 0 : m_settings.bladesPlane2;
        }
        line(numbered(PLANE, p + 1) + ";" + (c >= 3 ? std::to_string(c) : "-"));
    }
    // The first number is the trial weight, the second the measuring plane, in line with h12 and
    // h21 in the solver. An influence that is not available leaves NoValue() in place and prints
    // as "-".
    for (int i = 1; i <= planes; ++i) {
        for (int j = 1; j <= planes; ++j) {
            double a = NoValue();
            double ph = NoValue();
            GetInfluence(i - 1, j - 1, a, ph);
            line(labels[DF] + std::to_string(i) + std::to_string(j) + ";" + vector(a, "-", ph));
        }
    }
    const std::string weightUnit = UnitText(m_settings.trialMassUnit);
    const int valueType = static_cast<int>(ValueTypeOf(m_settings));
    // With two planes, run 0 is the initial run, runs 1 and 2 are trial runs, and run 3 is printed
    // as correction run 1.
    for (int n = 0; n <= GetLastCompleteRun(); ++n) {
        if (n == 0) {
            line(labels[INITIAL]);
        } else if (n <= planes) {
            double m = NoValue();
            double a = NoValue();
            GetTrialWeight(n - 1, m, a);
            line(numbered(TRIAL_WEIGHT, n) + ";" + vector(m, weightUnit, a));
            line(numbered(TRIAL_RUN, n));
        } else {
            line(numbered(CORRECTION_RUN, n - planes));
        }
        for (int p = 0; p < planes; ++p) {
            double a = 0.0;
            double ph = 0.0;
            double s = 0.0;
            const bool ok = GetRunValue(n, p, a, ph, s) && HasValue(a);
            line(labels[POINT] + " " + std::string(1, static_cast<char>('A' + p)) + ";" +
                 (ok ? vector(a, UnitText(m_settings.vibrationUnit, valueType), ph) : "-"));
        }
        const BalancingRunRecord* first = GetRecord(n, 0);
        // Before the last trial run there is no correction yet. In run 0 the slot holds the trial
        // mass, so testing values[3] alone would not be enough.
        if (n < planes || first == nullptr || !HasValue(first->values[3])) {
            continue;
        }
        double grade = NoValue();
        double unbalance = NoValue();
        GetResidualUnbalance(n, grade, unbalance);
        // The last trial run describes the rotor before any correction, so its figures appear as
        // the initial quality and those of later runs as the residual quality.
        std::string quality = labels[n == planes ? INITIAL_QUALITY : RESIDUAL_QUALITY] + ";" +
                              Number(convert(unbalance, m_settings.unbalanceUnit, Unit{UNIT_ID_GRAM_METER, PREFIX_NONE})) +
                              ";" + UnitText(m_settings.unbalanceUnit) + ";" + Number(grade);
        // The verdict is added only if a required grade is set. A grade equal to the limit still
        // passes.
        if (HasValue(grade) && m_settings.qualityGrade > 0.0) {
            quality += ";" + labels[m_settings.qualityGrade >= grade ? IN : OUT];
        }
        line(quality);
        line(numbered(CORRECTION_WEIGHT, n - planes + 1));
        for (int p = 0; p < planes; ++p) {
            BalancerCorrection c;
            std::string text = numbered(PLANE, p + 1);
            if (!ComputeCorrection(n, p, c)) {
                line(text + ";-");
                continue;
            }
            // Sliding blocks and corrections that could not be split both end in the last branch
            // and are written as one plain vector.
            if (c.kind == BalancerCorrection::KIND_POSITIONS) {
                text += ";" + vector(c.mass1, weightUnit, c.position1) + ";" + vector(c.mass2, weightUnit, c.position2);
            } else if (c.kind == BalancerCorrection::KIND_COMPONENTS) {
                text += ";" + Number(c.mass1) + ";" + weightUnit + ";" + std::to_string(c.component1) + ";" + ar + ";" +
                        Number(c.mass2) + ";" + weightUnit + ";" + std::to_string(c.component2) + ";" + ar;
            } else {
                text += ";" + vector(c.mass, weightUnit, c.angle);
            }
            line(text);
        }
    }
    return stream.Write(out.data(), static_cast<std::uint32_t>(out.size()));
}

}  // namespace k6120

namespace k6120 {

// Turns a plane number counted from 1 into an index counted from 0, with -1 for anything out of
// range. GetPlaneNumber goes the other way.
int ProjectBalancer::GetPlaneIndex(int planeNumber) const
{
    return planeNumber >= 1 && planeNumber <= PlaneCount() ? planeNumber - 1 : -1;
}

int ProjectBalancer::GetPlaneNumber(int planeIndex) const
{
    return planeIndex >= 0 && planeIndex < PlaneCount() ? planeIndex + 1 : -1;
}

// A missing angle is given as 0°, the same value that TrialVector computes with.
double ProjectBalancer::GetTrialWeightAngle(int plane) const
{
    const BalancingRunRecord* r = GetRecord(0, plane);
    return r != nullptr && HasValue(r->values[4]) ? r->values[4] : 0.0;
}

// Without a record the angles of the default record are returned, so the caller gets a usable list
// in either case.
std::vector<double> ProjectBalancer::GetSlidingBlocks(int run, int plane) const
{
    const BalancingRunRecord* r = GetRecord(run, plane);
    return r != nullptr ? r->angles : BalancingRunRecord::Default().angles;
}

// The pointer leads into the project's own record, so it must not be kept across calls that clear
// or truncate the runs, such as ApplySettings.
const std::array<std::vector<double>, 5>* ProjectBalancer::GetMeasuredData(int run, int plane) const
{
    const BalancingRunRecord* r = GetRecord(run, plane);
    return r != nullptr ? &r->work : nullptr;
}

// Runs that cannot be read are skipped, and 0 means that no amplitude was found.
double ProjectBalancer::GetMaxAmplitudeAll() const
{
    double largest = 0.0;
    for (int run = 0; run < GetRunCount(); ++run) {
        double a = 0.0;
        if (GetMaxAmplitude(run, a)) {
            largest = std::max(largest, a);
        }
    }
    return largest;
}

bool ProjectBalancer::RecordHasData(const BalancingRunRecord& r) const
{
    return HasMeasuredValue(r) || IsInfluenceValid(r) || IsCorrectionValid(r);
}

// A missing record is not an error here, and the small-effect warning in stateB does not count
// either.
bool ProjectBalancer::RunHasErrors(int run) const
{
    for (int p = 0; p < PlaneCount(); ++p) {
        const BalancingRunRecord* r = GetRecord(run, p);
        if (r != nullptr && r->state != 0) {
            return true;
        }
    }
    return false;
}

// Looks at plane 1 only. The run limit is needed because values[3] of run 0 holds the trial mass
// and would pass for a correction.
bool ProjectBalancer::HasCorrection(int run) const
{
    const BalancingRunRecord* r = GetRecord(run, 0);
    return run >= PlaneCount() && r != nullptr && HasValue(r->values[3]);
}

// One plane with a valid influence is enough, whereas RunUsesEnteredInfluence asks for all planes.
bool ProjectBalancer::HasInfluence(int run) const
{
    if (!IsTrialRun(run)) {
        return false;
    }
    for (int p = 0; p < PlaneCount(); ++p) {
        const BalancingRunRecord* r = GetRecord(run, p);
        if (r != nullptr && IsInfluenceValid(*r)) {
            return true;
        }
    }
    return false;
}

bool ProjectBalancer::HasComponents(int plane) const
{
    int c = m_settings.bladesPlane1;
    if (plane == 1 && m_settings.bladesPlane2 != 0) {
        c = m_settings.bladesPlane2 == 1 ? 0 : m_settings.bladesPlane2;
    }
    // At least three components are needed: one or two lie on a single line through the axis and
    // could not carry a weight in any other direction.
    return c >= 3;
}

bool ProjectBalancer::HasSplitPositions(int run, int plane) const
{
    const BalancingRunRecord* r = GetRecord(run, plane);
    return r != nullptr && HasValue(r->weightA) && HasValue(r->weightB) && r->weightA != r->weightB;
}

// Differing indexes stand for a choice made by hand; 0 and 0, as ApplySettings leaves them, for
// none.
bool ProjectBalancer::HasSplitComponents(int run, int plane) const
{
    const BalancingRunRecord* r = GetRecord(run, plane);
    return r != nullptr && r->flagA != r->flagB;
}

// The number of angles must match the block count in the settings, so a record filled for another
// count is incomplete even if all its angles are present.
bool ProjectBalancer::AreSlidingBlocksComplete(int run, int plane) const
{
    const BalancingRunRecord* r = GetRecord(run, plane);
    if (!IsSliding() || r == nullptr || r->angles.size() != SlidingBlocksOf(m_settings)) {
        return false;
    }
    return std::all_of(r->angles.begin(), r->angles.end(), [](double a) { return HasValue(a); });
}

// An influence without a valid measurement or without a trial weight cannot have been computed
// from this run, so it must have been entered.
bool ProjectBalancer::UsesEnteredInfluence(int run, int plane) const
{
    const BalancingRunRecord* r = GetRecord(run, plane);
    if (!IsTrialRun(run) || r == nullptr || !IsInfluenceValid(*r)) {
        return false;
    }
    return !IsMeasurementValid(*r) || !IsTrialWeightDefined(run - 1);
}

bool ProjectBalancer::RunUsesEnteredInfluence(int run) const
{
    if (!IsTrialRun(run)) {
        return false;
    }
    for (int p = 0; p < PlaneCount(); ++p) {
        if (!UsesEnteredInfluence(run, p)) {
            return false;
        }
    }
    return true;
}

bool ProjectBalancer::AreTrialRunsComplete() const
{
    for (int run = 1; run <= PlaneCount(); ++run) {
        if (!IsRunComplete(run)) {
            return false;
        }
    }
    return true;
}

// Every plane needs a valid measurement, and a missing record counts as not measured.
bool ProjectBalancer::IsRunMeasured(int run) const
{
    for (int p = 0; p < PlaneCount(); ++p) {
        const BalancingRunRecord* r = GetRecord(run, p);
        if (r == nullptr || !IsMeasurementValid(*r)) {
            return false;
        }
    }
    return true;
}

}  // namespace k6120

namespace k6120 {

// The limits are for component numbers counted from 1, as ComputeCorrection reports them. With 6
// components on plane 1 and a count of 0 for plane 2, both planes get 1 to 6.
ExtremeList ProjectBalancer::GetComponentLimits(int plane) const
{
    int c = m_settings.bladesPlane1;
    if (plane == 1 && m_settings.bladesPlane2 != 0) {
        c = m_settings.bladesPlane2 == 1 ? 0 : m_settings.bladesPlane2;
    }
    return {std::make_shared<WeakMin<double>>(1.0), std::make_shared<WeakMax<double>>(static_cast<double>(c))};
}

// Adds the vibration vectors of each plane as x and y in run order. The return value is the last
// run index, not the number of points added.
int ProjectBalancer::FillPolarGraph(PlaneValueLists& graph) const
{
    graph.Init(static_cast<std::size_t>(PlaneCount()), m_settings.vibrationUnit, ValueTypeOf(m_settings));
    for (int p = 0; p < PlaneCount(); ++p) {
        for (int run = 0; run < GetRunCount(); ++run) {
            double a = 0.0;
            double ph = 0.0;
            double s = 0.0;
            GetRunValue(run, p, a, ph, s);
            if (!HasValue(a) || !HasValue(ph) || !HasValue(s)) {
                // Stops the plane at its first incomplete run, so the position of a point in the
                // list equals its run number. Skipping the gap would shift the later points.
                break;
            }
            graph.Add(static_cast<std::size_t>(p), {a * std::cos(ph * EXTRAS_PI / 180.0), a * std::sin(ph * EXTRAS_PI / 180.0)});
        }
    }
    return GetLastRunIndex();
}

}  // namespace k6120
