/*
 * Sorts a measured value into an alarm range, using limits read from a JSON document. Create picks
 * the checker for one limit number, and its constructor does all the reading, unit conversion and
 * alarm lookup, so that Evaluate only has to compare. A constructor that can't use its settings
 * throws, and CreateFromJson answers that with a checker without limits. The user and ISO checkers
 * keep fixed thresholds with one range more than there are thresholds; the maker's checker works
 * its limit out from the speed at each call.
 */
#include "expr/LimitsChecker.hpp"

#include "expr/LimitsDocument.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/ValueConversion.hpp"
#include "utils/UnitConversion.hpp"

#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace {

constexpr int DETECTION_RMS = 0;
constexpr int DETECTION_PEAK = 6;
constexpr int DETECTION_PEAK_TO_PEAK = 7;

// A value to classify: neither the no-value marker nor NaN.
bool HasValue(double value) { return !std::isnan(value) && !k6120::IsNoValue(value); }

// A measurement without a detection counts as RMS, which is also the detection that the ISO
// boundaries and the maker's curves are converted from.
int DetectionOf(const LimitsMeasurement& m) { return m.detection.value_or(DETECTION_RMS); }

AlarmRange MakeRange(const AlarmDefinition* definition, double lower, double upper)
{
    AlarmRange range;
    range.definition = definition;
    range.text = AlarmIntervalText(lower, upper);
    return range;
}

// The limit settings' "alarm_ids" as an array; none when missing or not an array.
const Json::Value* AlarmIds(const Json::Value& settings)
{
    const Json::Value* ids = LimitsMember(settings, LimitsKeys::ALARM_IDS);
    return ids != nullptr && ids->isArray() ? ids : nullptr;
}

// The text of a foundation byte in the user's language.
std::wstring FoundationText(std::uint8_t foundation)
{
    switch (foundation) {
    case 0:
        return texts::IsoSettingsDlg.FoundationRigid;
    case 1:
        return texts::IsoSettingsDlg.FoundationFlexible;
    default:
        return texts::IsoSettingsDlg.GroupUndef;
    }
}

// The "id" of an element of the severity-ordered alarm list.
std::uint32_t IdOfAlarm(const Json::Value& alarm)
{
    const Json::Value* id = LimitsMember(alarm, LimitsKeys::ID);
    return LimitsIdOf(id != nullptr ? *id : Json::Value());
}

}  // namespace

// ---- measurement, ISO zones, texts -------------------------------------------------------------

LimitsMeasurement LimitsMeasurement::ForOverallValue(const k6120::Unit& unit, int detection, double bandLowHz,
                                                     double bandHighHz)
{
    LimitsMeasurement m;
    m.unit = unit;
    m.detection = detection;
    const bool detectionFits =
        detection == DETECTION_RMS || detection == DETECTION_PEAK || detection == DETECTION_PEAK_TO_PEAK;
    const k6120::UnitQuantity quantity = unit.GetQuantity();
    const bool velocity = quantity == k6120::QUANTITY_VELOCITY;
    const bool acceleration = quantity == k6120::QUANTITY_ACCELERATION;
    // Velocity from 10 to 1000 Hz suits both kinds of limits, but 2 to 1000 Hz only the maker's,
    // because the ISO test asks for exactly 10 Hz. The equality tests have no tolerance, so the
    // caller has to pass the nominal band limits.
    m.suitsMakerLimits = detectionFits && ((velocity && bandLowHz <= 10.0 && bandHighHz == 1000.0) ||
                                           (acceleration && bandLowHz >= 500.0 && bandHighHz >= 16000.0));
    m.suitsIsoLimits = detectionFits && velocity && bandLowHz == 10.0 && bandHighHz == 1000.0;
    return m;
}

std::optional<std::array<double, 3>> IsoZoneBoundariesMmS(int group, int foundation)
{
    // After this test only groups 1 to 4 and foundations 0 and 1 are left, so the two-way choices
    // below cover every case. The three boundaries separate four zones.
    if (group < 1 || group > 4 || foundation < 0 || foundation > 1) {
        return std::nullopt;
    }
    // Groups 1 and 3 (large machines, pumps with separate driver) and groups 2 and 4 (medium
    // machines, pumps with integrated driver), on rigid and flexible foundations.
    static constexpr std::array<double, 3> LARGE_RIGID{2.3, 4.5, 7.1};
    static constexpr std::array<double, 3> LARGE_FLEXIBLE{3.5, 7.1, 11.0};
    static constexpr std::array<double, 3> MEDIUM_RIGID{1.4, 2.8, 4.5};
    static constexpr std::array<double, 3> MEDIUM_FLEXIBLE{2.3, 4.5, 7.1};
    const bool large = group == 1 || group == 3;
    if (large) {
        return foundation == 0 ? LARGE_RIGID : LARGE_FLEXIBLE;
    }
    return foundation == 0 ? MEDIUM_RIGID : MEDIUM_FLEXIBLE;
}

std::optional<std::array<double, 3>> IsoZoneBoundaries(const LimitsIsoSelection& iso, const LimitsMeasurement& m)
{
    auto boundaries = IsoZoneBoundariesMmS(iso.group, iso.foundation);
    if (!boundaries || !m.suitsIsoLimits) {
        return std::nullopt;
    }
    double scale = 1.0;
    double offset = 0.0;
    // Only a pure scaling from mm/s is accepted, so the offset is 0 in the loop below. Group 1 on
    // a rigid foundation, with scale 0.001 and factor 1, gives 0.0023, 0.0045 and 0.0071.
    if (!k6120::GetConversion(k6120::UNIT_MM_S, m.unit, scale, offset) || offset != 0.0) {
        return std::nullopt;
    }
    const double factor = k6120::AmplitudeTypeFactor2(DETECTION_RMS, DetectionOf(m));
    for (double& b : *boundaries) {
        b = b * scale * factor + offset;
    }
    return boundaries;
}

std::wstring AlarmIntervalText(double lower, double upper)
{
    // -DBL_MAX and DBL_MAX stand for an open end, as BuildRanges passes them for the outermost
    // ranges. With both ends open the text is empty.
    const bool hasLower = lower > -DBL_MAX;
    const bool hasUpper = upper < DBL_MAX;
    auto number = [](double x) { return k6120::FormatNumber(x, 3, true, true, true, false); };
    if (hasLower && hasUpper) {
        return platform::FormatWide(L"> %s, < %s", number(lower), number(upper));
    }
    if (hasLower) {
        return platform::FormatWide(L"> %s", number(lower));
    }
    if (hasUpper) {
        return platform::FormatWide(L"< %s", number(upper));
    }
    return {};
}

// ---- factory ---------------------------------------------------------------------------------

std::unique_ptr<LimitsChecker> LimitsChecker::Create(const Json::Value* document, int limitNumber,
                                                     const LimitsMeasurement& measurement,
                                                     const LimitsIsoSelection* iso, AlarmDefinitionCache& cache)
{
    if (document == nullptr) {
        return std::make_unique<LimitsCheckerNone>();
    }
    const Json::Value* limits = LimitsMember(*document, LimitsKeys::LIMITS);
    return CreateFromJson(limits != nullptr ? *limits : Json::Value(), limitNumber, measurement, iso, cache);
}

// Finds the settings under the limit number written as decimal text, "3" for 3, and builds the
// checker that their type asks for. The alarm list lies beside the numbered settings and serves
// all of them. An unknown type and an exception from a constructor both end in LimitsCheckerNone,
// so callers get an object, not null.
std::unique_ptr<LimitsChecker> LimitsChecker::CreateFromJson(const Json::Value& limits, int limitNumber,
                                                             const LimitsMeasurement& measurement,
                                                             const LimitsIsoSelection* iso,
                                                             AlarmDefinitionCache& cache)
{
    try {
        const std::string number = std::to_string(limitNumber);
        const Json::Value* found = LimitsMember(limits, number.c_str());
        const Json::Value settings = found != nullptr ? *found : Json::Value();
        const Json::Value* typeMember = LimitsMember(settings, LimitsKeys::TYPE);
        const std::string type = typeMember != nullptr ? ReadLimitsString(*typeMember).value_or("") : "";
        const Json::Value* alarmsMember = LimitsMember(limits, LimitsKeys::ALARMS);
        const Json::Value alarms = alarmsMember != nullptr ? *alarmsMember : Json::Value();
        if (type == LimitsKeys::TYPE_KELVO) {
            return std::make_unique<LimitsCheckerKelvo>(settings, alarms, measurement, cache);
        }
        if (type == LimitsKeys::TYPE_ISO) {
            return std::make_unique<LimitsCheckerIso>(settings, alarms, measurement, iso, cache);
        }
        if (type == LimitsKeys::TYPE_USER) {
            return std::make_unique<LimitsCheckerUser>(settings, alarms, measurement, cache);
        }
    } catch (...) {
        // Every problem of the settings shows while building; the checker then has no limits.
    }
    return std::make_unique<LimitsCheckerNone>();
}

// ---- none ------------------------------------------------------------------------------------

AlarmRange LimitsCheckerNone::Evaluate(double, double) const { return {}; }
std::vector<LimitLine> LimitsCheckerNone::GetLimits() const { return {}; }

// ---- user thresholds -------------------------------------------------------------------------

LimitsCheckerUser::LimitsCheckerUser(const Json::Value& settings, const Json::Value& alarms,
                                     const LimitsMeasurement& measurement, AlarmDefinitionCache& cache)
{
    if (const Json::Value* values = LimitsMember(settings, LimitsKeys::LIM_VALS)) {
        m_thresholds = ReadLimitsNumberArray(*values);
    }
    const Json::Value* ids = AlarmIds(settings);
    // Two thresholds make three ranges, and each range needs its alarm id. The exception carries
    // no text because CreateFromJson and the ISO constructor catch it without reading it.
    if (m_thresholds.empty() || ids == nullptr || ids->size() != m_thresholds.size() + 1) {
        throw std::runtime_error("");
    }
    k6120::Unit unit;
    if (const Json::Value* unitMember = LimitsMember(settings, LimitsKeys::LIM_UNIT)) {
        unit.ReadJson(*unitMember);
    }
    double scale = 1.0;
    double offset = 0.0;
    if (!k6120::GetConversion(unit, measurement.unit, scale, offset)) {
        utils::RaiseUnitConversionError(unit.ToText(), measurement.unit.ToText());
    }
    // Converting once into the measurement's unit lets Evaluate compare directly. With scale 1.8
    // and offset 32 a threshold of 80 becomes 176.
    for (double& t : m_thresholds) {
        t = scale * t + offset;
    }
    std::vector<const AlarmDefinition*> definitions;
    for (const Json::Value& id : *ids) {
        definitions.push_back(cache.Get(LimitsIdOf(id), alarms));
    }
    BuildRanges(definitions);
}

// Thresholds 2 and 5 make the ranges below 2, from 2 to 5 and above 5. There is one range more
// than there are thresholds, which Evaluate and GetLimits rely on when they index. A range without
// a definition gets null.
void LimitsCheckerUser::BuildRanges(const std::vector<const AlarmDefinition*>& definitions)
{
    m_ranges.clear();
    for (size_t i = 0; i <= m_thresholds.size(); ++i) {
        const double lower = i == 0 ? -DBL_MAX : m_thresholds[i - 1];
        const double upper = i == m_thresholds.size() ? DBL_MAX : m_thresholds[i];
        m_ranges.push_back(MakeRange(i < definitions.size() ? definitions[i] : nullptr, lower, upper));
    }
}

// Has to run after BuildRanges, which replaces the ranges along with their labels. Letters follow
// the position, so the four ISO zones get A to D.
void LimitsCheckerUser::SetLabels(const std::wstring& label)
{
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        m_ranges[i].label = label;
        m_ranges[i].letter = static_cast<wchar_t>(L'A' + i);
    }
}

AlarmRange LimitsCheckerUser::Evaluate(double value, double) const
{
    if (!HasValue(value)) {
        return {};
    }
    size_t i = 0;
    // Counts the thresholds the value has reached, which is the index of its range; they have to
    // ascend for this. A value equal to a threshold belongs to the range above it: with thresholds
    // 2 and 5, the value 2 gives range 1.
    while (i < m_thresholds.size() && !(value < m_thresholds[i])) {
        ++i;
    }
    return m_ranges[i];
}

std::vector<LimitLine> LimitsCheckerUser::GetLimits() const
{
    std::vector<LimitLine> lines;
    for (size_t i = 0; i < m_thresholds.size(); ++i) {
        const AlarmDefinition* below = m_ranges[i].definition;
        const AlarmDefinition* above = m_ranges[i + 1].definition;
        const AlarmDefinition* chosen = above;
        // A line takes the more severe of the two neighbouring alarms, and on equal severity the
        // one above. If one is null the other is used; if both are, the line's definition is null.
        if (above == nullptr || (below != nullptr && below->severity > above->severity)) {
            chosen = below;
        }
        lines.push_back({m_thresholds[i], chosen});
    }
    return lines;
}

// ---- ISO zones -------------------------------------------------------------------------------

std::wstring LimitsCheckerIso::Label(const LimitsIsoSelection& iso)
{
    // text section IsoSettingsDlg, key Group
    return platform::FormatWide(L"ISO 20816: %s%d, %s", texts::IsoSettingsDlg.Group, static_cast<int>(iso.group),
                                FoundationText(iso.foundation));
}

// Settings with usable thresholds of their own go first: a temporary LimitsCheckerUser reads them
// and its results are copied. Only when that throws are the zones worked out from the machine
// group and foundation.
LimitsCheckerIso::LimitsCheckerIso(const Json::Value& settings, const Json::Value& alarms,
                                   const LimitsMeasurement& measurement, const LimitsIsoSelection* iso,
                                   AlarmDefinitionCache& cache)
{
    bool userPath = true;
    try {
        LimitsCheckerUser user(settings, alarms, measurement, cache);
        m_thresholds = user.GetThresholds();
        m_ranges = user.GetRanges();
    } catch (...) {
        userPath = false;
    }
    if (userPath) {
        try {
            // The label comes from the settings here, not from `iso`. Everything that reads them
            // runs before SetLabels touches a range, so a failure there leaves all ranges
            // unlabelled.
            LimitsIsoSelection own;
            own.group = ReadMachineGroup(settings);
            own.foundation = ReadMachineFoundation(settings);
            SetLabels(Label(own));
        } catch (...) {
            // Thresholds of their own without a readable group: no label, no letters.
        }
        return;
    }

    // A selection handed in goes before the one in the settings. Exceptions from here on leave the
    // constructor, and CreateFromJson then gives a checker without limits.
    LimitsIsoSelection selection;
    if (iso != nullptr) {
        selection = *iso;
    } else {
        selection.group = ReadMachineGroup(settings);
        selection.foundation = ReadMachineFoundation(settings);
    }
    const auto boundaries = IsoZoneBoundaries(selection, measurement);
    if (!boundaries) {
        throw std::runtime_error("");
    }
    m_thresholds.assign(boundaries->begin(), boundaries->end());
    const std::vector<Json::Value> list = AlarmsBySeverity(alarms);
    if (list.empty()) {
        throw std::runtime_error("");
    }
    std::vector<const AlarmDefinition*> definitions;
    for (size_t zone = 0; zone <= m_thresholds.size(); ++zone) {
        // Zones beyond the end of the list repeat its last alarm: with two alarms, zone A gets the
        // first and B, C and D the second.
        definitions.push_back(cache.Get(IdOfAlarm(list[std::min(zone, list.size() - 1)]), alarms));
    }
    BuildRanges(definitions);
    SetLabels(Label(selection));
}

// ---- the maker's limit -----------------------------------------------------------------------

LimitsCheckerKelvo::LimitsCheckerKelvo(const Json::Value& settings, const Json::Value& alarms,
                                       const LimitsMeasurement& measurement, AlarmDefinitionCache& cache)
{
    if (!measurement.suitsMakerLimits) {
        throw std::runtime_error("");
    }
    if (const Json::Value* coef = LimitsMember(settings, LimitsKeys::COEF)) {
        m_coef = ReadLimitsNumber(*coef).value_or(1.0);
    }
    // The unit selects the curve: velocity if mm/s converts to it, otherwise acceleration if g
    // does. Scale and offset are kept for Limit, which calculates in the curve's own unit first.
    if (k6120::GetConversion(k6120::UNIT_MM_S, measurement.unit, m_scale, m_offset)) {
        m_curve = 0;
    } else if (k6120::GetConversion(k6120::UNIT_G, measurement.unit, m_scale, m_offset)) {
        m_curve = 1;
    } else {
        throw std::runtime_error("");
    }
    // This has to follow the conversion, which sets m_scale.
    m_scale *= k6120::AmplitudeTypeFactor2(DETECTION_RMS, DetectionOf(measurement));

    const Json::Value* ids = AlarmIds(settings);
    // Of a longer list only the first three ids count; with fewer than three, the alarms are
    // picked from the severity list.
    if (ids != nullptr && ids->size() >= 3) {
        for (Json::ArrayIndex i = 0; i < 3; ++i) {
            m_definitions[i] = cache.Get(LimitsIdOf((*ids)[i]), alarms);
        }
        return;
    }
    const std::vector<Json::Value> list = AlarmsBySeverity(alarms);
    if (list.empty()) {
        throw std::runtime_error("");
    }
    // Takes the first, middle and last alarm: four alarms give positions 0, 1 and 3, two give 0, 0
    // and 1, and a single one serves all three ranges. An empty list must not get here, as size()
    // - 1 would wrap around.
    const size_t picks[3] = {0, (list.size() - 1) / 2, list.size() - 1};
    for (size_t i = 0; i < 3; ++i) {
        m_definitions[i] = cache.Get(IdOfAlarm(list[picks[i]]), alarms);
    }
}

double LimitsCheckerKelvo::Limit(double speed) const
{
    struct Segment {
        double upperRpm;
        double slope;
        double intercept;
    };
    // The curves join: 0.001227 × 400 - 0.34 = 0.1508 and 0.000204 × 7000 + 0.068 = 1.496.
    static constexpr Segment CURVES[2][4] = {
        {{400, 0, 0.15}, {2300, 0.001227, -0.34}, {12000, 0, 2.5}, {32760, 0, 2.5}},    // velocity, mm/s
        {{400, 0, 0.15}, {7000, 0.000204, 0.068}, {12000, 0, 1.5}, {32760, 0, 1.5}},   // acceleration, g
    };
    // The speed is in revolutions per second. 25 gives 1500 rpm, which on the velocity curve lies
    // in the second segment: 0.001227 × 1500 - 0.34 = 1.5005 mm/s, before the coefficient and the
    // conversion.
    const double rpm = speed * 60.0;
    const Segment* segments = CURVES[m_curve];
    // The last segment is the default, so speeds above 32760 rpm still get a limit. Upper ends are
    // inclusive: 400 rpm belongs to the first segment.
    const Segment* segment = &segments[3];
    for (int i = 0; i < 3; ++i) {
        if (segments[i].upperRpm >= rpm) {
            segment = &segments[i];
            break;
        }
    }
    return (segment->slope * rpm + segment->intercept) * m_coef * m_scale + m_offset;
}

AlarmRange LimitsCheckerKelvo::Evaluate(double value, double speed) const
{
    if (!HasValue(value)) {
        return {};
    }
    // The limit moves with the speed, so the range is built anew at each call. With a limit of
    // 1.5, the value 1.2 falls in the first range, 1.5 and 2.9 in the second, and 3.0 in the
    // third.
    const double limit = Limit(speed);
    if (value < limit) {
        return MakeRange(m_definitions[0], -DBL_MAX, limit);
    }
    if (value < 2.0 * limit) {
        return MakeRange(m_definitions[1], limit, 2.0 * limit);
    }
    return MakeRange(m_definitions[2], 2.0 * limit, DBL_MAX);
}
