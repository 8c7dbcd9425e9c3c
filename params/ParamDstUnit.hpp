#pragma once

#include "params/Param.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The unit in which a measurement, a sensor or an alarm level is shown. Its choice list is the
// units of one offered-unit set that fit the unit system and convert to every reference unit;
// its default is a configured unit or the first fitting one; it is stored as one-line JSON.
namespace k6120 {

struct ParamUnitSetup {
    // Key of the offered-units table.
    std::int32_t unitSet = 0;
    // Units the chosen unit must convert to; not owned, must outlive the parameter; null skipped.
    std::vector<const Unit*> referenceUnits;
    bool allowIntegration = false;
    bool allowDerivation = false;
    // A unit that converts to millivolt (or milliampere) passes whatever the references are.
    bool millivoltAlternative = false;
    bool milliampereAlternative = false;
    // 0 metric, 1 imperial, 2 both.
    std::uint8_t unitSystem = 2;
    // The unit none: no default is configured.
    Unit defaultUnit = UNIT_NONE;
};

class ParamDstUnit : public ParamDstTemplate<Unit> {
public:
    ParamDstUnit(Unit* dst, ParamUnitSetup setup);

    std::wstring GetShortLabel() const override;
    // "user" for a user unit.
    std::wstring GetRemark() const override;
    std::wstring GetText(const Unit& u) const override { return u.ToText(); }
    // InvalidText: a unit is chosen, never typed.
    Unit Parse(std::wstring_view text) const override;
    // The configured unit, else the first offered unit of the system that passes the references,
    // else the first offered unit, else the unit none.
    Unit GetDefault() const override;
    // The default, or a unit that passes the references; else InvalidValue.
    void Validate(const Unit& u) const override;
    VariableList GetValidValues() const override;
    std::wstring GetStorageKey() const override { return L"unit"; }
    // {"id":5,"prefix":5,"user":""}
    std::wstring GetStorageText() const override;
    // The JSON object read over the unit none (missing keys keep its values); a text that is no
    // JSON object is InvalidText and the field keeps its unit.
    void SetFromStorageText(std::wstring_view text) override;

    // True when `candidate` converts to every reference unit (or to mV / mA where allowed).
    bool PassesReferences(const Unit& candidate) const;
    const std::vector<const Unit*>& GetReferenceUnits() const { return m_setup.referenceUnits; }

private:
    const std::vector<Unit>& OfferedUnits() const;

    ParamUnitSetup m_setup;
};

}  // namespace k6120
