#pragma once

#include "expr/AlarmDefinition.hpp"
#include "units/Unit.hpp"

#include <json/value.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Limit checkers: one per shown measurement, built from the measurement's limits document, they
// classify a value into an alarm range (its definition, interval text, label and zone letter)
// and list the limit lines a graph draws. Kinds: none, user thresholds, the maker's
// speed-dependent limit, and the ISO 20816 zones of a machine group and foundation. A checker is
// immutable once built; building never throws (a bad document gives the "none" kind).

// A classification result; `definition` points into the AlarmDefinitionCache that supplied it.
struct AlarmRange {
    const AlarmDefinition* definition = nullptr;
    std::wstring text;   // "> a, < b", "> a", "< b"; empty for the empty range
    std::wstring label;  // ISO kind: "ISO 20816: Group2, flexible"
    wchar_t letter = L' ';
};

struct LimitLine {
    double value = 0.0;  // in the measurement's unit
    const AlarmDefinition* definition = nullptr;
};

// What a checker needs of the measurement definition: its unit, its amplitude detection
// (0 RMS, 6 peak, 7 peak-to-peak; none counts as RMS) and whether it suits the maker's and the
// ISO limits.
struct LimitsMeasurement {
    k6120::Unit unit;
    std::optional<int> detection;
    bool suitsMakerLimits = false;
    bool suitsIsoLimits = false;

    // An overall value with its band: the maker's limits need RMS, peak or peak-to-peak and
    // either velocity with a band from at most 10 Hz to exactly 1000 Hz, or acceleration from at
    // least 500 Hz to at least 16000 Hz; ISO limits need velocity from exactly 10 to 1000 Hz.
    static LimitsMeasurement ForOverallValue(const k6120::Unit& unit, int detection, double bandLowHz,
                                             double bandHighHz);
};

// The ISO settings of an input channel: group 1..4 (0 undefined), foundation 0 rigid, 1 flexible.
struct LimitsIsoSelection {
    std::uint8_t group = 0;
    std::uint8_t foundation = 0;
};

// The zone boundaries A/B, B/C and C/D in mm/s RMS of a group and foundation (ISO 10816-3);
// nullopt for a group outside 1..4 or an unknown foundation.
std::optional<std::array<double, 3>> IsoZoneBoundariesMmS(int group, int foundation);
// The boundaries in the measurement's unit and detection; nullopt when the group is invalid, the
// measurement does not suit ISO limits, or its unit is not an offset-free conversion of mm/s.
std::optional<std::array<double, 3>> IsoZoneBoundaries(const LimitsIsoSelection& iso, const LimitsMeasurement& m);
// The interval text of a range from its bounds (3 significant digits).
std::wstring AlarmIntervalText(double lower, double upper);

class LimitsChecker {
public:
    virtual ~LimitsChecker() = default;
    // The range of a value at a running speed in Hz. A missing value (no-value marker or NaN)
    // has no range: the empty range.
    virtual AlarmRange Evaluate(double value, double speed) const = 0;
    virtual std::vector<LimitLine> GetLimits() const = 0;

    // From a limits document (none: the "none" kind) and its member "limits".
    static std::unique_ptr<LimitsChecker> Create(const Json::Value* document, int limitNumber,
                                                 const LimitsMeasurement& measurement, const LimitsIsoSelection* iso,
                                                 AlarmDefinitionCache& cache);
    static std::unique_ptr<LimitsChecker> CreateFromJson(const Json::Value& limits, int limitNumber,
                                                         const LimitsMeasurement& measurement,
                                                         const LimitsIsoSelection* iso, AlarmDefinitionCache& cache);
};

class LimitsCheckerNone : public LimitsChecker {
public:
    AlarmRange Evaluate(double value, double speed) const override;
    std::vector<LimitLine> GetLimits() const override;
};

class LimitsCheckerUser : public LimitsChecker {
public:
    // Throws when the settings cannot be read (see the document's rules).
    LimitsCheckerUser(const Json::Value& settings, const Json::Value& alarms, const LimitsMeasurement& measurement,
                      AlarmDefinitionCache& cache);

    AlarmRange Evaluate(double value, double speed) const override;
    std::vector<LimitLine> GetLimits() const override;
    const std::vector<double>& GetThresholds() const { return m_thresholds; }
    const std::vector<AlarmRange>& GetRanges() const { return m_ranges; }

protected:
    LimitsCheckerUser() = default;
    // Range i spans threshold i-1 to threshold i; the first and last are open.
    void BuildRanges(const std::vector<const AlarmDefinition*>& definitions);
    void SetLabels(const std::wstring& label);

    std::vector<double> m_thresholds;
    std::vector<AlarmRange> m_ranges;
};

class LimitsCheckerIso : public LimitsCheckerUser {
public:
    LimitsCheckerIso(const Json::Value& settings, const Json::Value& alarms, const LimitsMeasurement& measurement,
                     const LimitsIsoSelection* iso, AlarmDefinitionCache& cache);
    // "ISO 20816: Group2, flexible".
    static std::wstring Label(const LimitsIsoSelection& iso);
};

class LimitsCheckerKelvo : public LimitsChecker {
public:
    LimitsCheckerKelvo(const Json::Value& settings, const Json::Value& alarms, const LimitsMeasurement& measurement,
                       AlarmDefinitionCache& cache);

    AlarmRange Evaluate(double value, double speed) const override;
    // The limit moves with the speed: nothing to draw.
    std::vector<LimitLine> GetLimits() const override { return {}; }
    // L at a speed in Hz, in the measurement's unit.
    double Limit(double speed) const;
    int GetCurve() const { return m_curve; }

private:
    double m_scale = 1.0;
    double m_offset = 0.0;
    double m_coef = 1.0;
    std::array<const AlarmDefinition*, 3> m_definitions{};
    int m_curve = 0;  // 0 velocity in mm/s, 1 acceleration in g
};
