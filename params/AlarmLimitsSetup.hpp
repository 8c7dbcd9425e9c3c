#pragma once

#include "params/ParamJson.hpp"
#include "units/Unit.hpp"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Editing the alarm limits of a measuring point: a small JSON document ("type", "coef",
// "mach_grp", "mach_fnd", "lim_unit", "lim_vals", "alarm_ids") offered to the generic settings
// dialog as JSON-bound parameters. Which parameters exist depends on the type and on the number
// of user limits, so the dialog asks for them anew after every change. The setup owns its copy
// of the document; the editor takes it back when the dialog is confirmed.
namespace k6120::Ex {

// An editable JSON document.
class Setup {
public:
    virtual ~Setup() = default;
    // The rows of the dialog; building them may tidy the document (members the type no longer
    // uses are removed).
    virtual std::vector<std::shared_ptr<Param>> GetParams(bool readOnly) = 0;

    Json::Value& GetDocument() { return m_document; }
    const Json::Value& GetDocument() const { return m_document; }

protected:
    Setup() = default;
    explicit Setup(Json::Value document) : m_document(std::move(document)) {}

    Json::Value m_document;
};

// What the setup needs of the point's measurement definition (its owner fills it in).
struct LimitsMeasurement {
    // The definition admits ISO 20816 limits (overall velocity, band exactly 10 to 1000 Hz ...).
    bool fitsIsoLimits = false;
    // The definition admits the maker's own limits.
    bool fitsKelvoLimits = false;
    // The measurement's unit; none when its kind has no unit.
    std::optional<Unit> unit;
};

class LimitsSetup : public Setup {
public:
    // `alarm` is the project's alarm parameter (key "alarm_ids"): its valid values are the
    // project's alarm ids in order, its default the default alarm. `machineGroupDefined` is
    // empty when the point has no input channel, else whether the channel has an ISO machine
    // group. User limits stored in a unit that converts to the measurement's unit are converted.
    LimitsSetup(const Json::Value& limits, std::shared_ptr<const ParamTemplate<unsigned int>> alarm,
                LimitsMeasurement measurement, std::optional<bool> machineGroupDefined);

    std::vector<std::shared_ptr<Param>> GetParams(bool readOnly) override;

    // The "add_limit" action: the typed number splits the range it falls into; the upper part
    // gets the next alarm of the alarm list. A text that is no number, or a value that is not
    // strictly between its neighbours, is an Ex::Error and changes nothing.
    void AddLimit(Json::Value& document, std::wstring_view text) const;
    // Removes limit `index` and the alarm above it.
    void DeleteLimit(Json::Value& document, std::int32_t index) const;

    // True when the stored "lim_unit" cannot be converted to the measurement's unit: the limits
    // are then kept in their own unit (not reread in the measurement's), and the editor should
    // tell the user.
    bool HasUnconvertibleLimitUnit() const { return m_unconvertibleUnit; }

    // The units offered for the user limits, in this order, where they convert.
    static const std::vector<Unit>& GetLimitUnitCandidates();

private:
    void ConvertStoredLimits();
    std::vector<Unit> GetOfferedUnits() const;
    void AddUserParams(std::vector<std::shared_ptr<Param>>& params, bool readOnly);

    std::shared_ptr<const ParamTemplate<unsigned int>> m_alarm;
    LimitsMeasurement m_measurement;
    std::optional<bool> m_machineGroupDefined;
    bool m_unconvertibleUnit = false;
};

}  // namespace k6120::Ex
