/*
 * Implements the unit choice of a measurement over a table of offered units, filtered by unit
 * system and by convertibility to the reference units. PassesReferences is the test shared by the
 * search for a default, the validation and the choice list, so a change there moves all three
 * together. Storage runs apart from that: JSON text is converted between wide strings and UTF-8,
 * and a unit read back ends in the inherited Set.
 */
#include "params/ParamDstUnit.hpp"

#include "params/ParamTextDictionary.hpp"
#include "params/ParamValueTables.hpp"
#include "platform/WideText.hpp"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <memory>
#include <sstream>

namespace k6120 {

ParamDstUnit::ParamDstUnit(Unit* dst, ParamUnitSetup setup)
    : ParamDstTemplate<Unit>(dst, &paramTexts::MeasDlg_Unit), m_setup(std::move(setup))
{
}

std::wstring ParamDstUnit::GetShortLabel() const { return std::wstring(paramTexts::ShortLabelUnit); }

std::wstring ParamDstUnit::GetRemark() const
{
    return Get().IsUser() ? std::wstring(paramTexts::MeasDlg_user.Text()) : std::wstring();
}

Unit ParamDstUnit::Parse(std::wstring_view) const { throw Exceptions::InvalidText(*this); }

// The result refers into the table, no copy is made. A unitSet without an entry throws, so callers
// can tell an unknown set from an empty one.
const std::vector<Unit>& ParamDstUnit::OfferedUnits() const
{
    const auto& table = paramTables::OfferedUnits();
    const auto found = table.find(m_setup.unitSet);
    if (found == table.end()) {
        throw Exceptions::UnknownConstrain(*this);
    }
    return found->second;
}

bool ParamDstUnit::PassesReferences(const Unit& candidate) const
{
    const bool integration = m_setup.allowIntegration;
    const bool derivation = m_setup.allowDerivation;
    // Every non-null reference must be met, directly or through one of the two alternatives. With
    // no references the loop never runs and any candidate passes.
    for (const Unit* reference : m_setup.referenceUnits) {
        if (reference == nullptr) {
            continue;
        }
        const bool passes = AreConvertible(reference, &candidate, integration, derivation) ||
                            (m_setup.millivoltAlternative && AreConvertible(&UNIT_MV, &candidate, integration, derivation)) ||
                            (m_setup.milliampereAlternative && AreConvertible(&UNIT_MA, &candidate, integration, derivation));
        if (!passes) {
            return false;
        }
    }
    return true;
}

Unit ParamDstUnit::GetDefault() const
{
    if (!m_setup.defaultUnit.IsNone()) {
        return m_setup.defaultUnit;
    }
    const std::vector<Unit>& offered = OfferedUnits();
    // Table order decides: the first unit that fits wins, so reordering a set in the table changes
    // the default.
    for (const Unit& unit : offered) {
        if (unit.BelongsToSystem(m_setup.unitSystem) && PassesReferences(unit)) {
            return unit;
        }
    }
    // Reached when no offered unit fits. The first one is returned although it failed the filter,
    // and Validate still accepts it through its comparison with the default.
    return offered.empty() ? UNIT_NONE : offered.front();
}

void ParamDstUnit::Validate(const Unit& u) const
{
    if (u == GetDefault() || PassesReferences(u)) {
        return;
    }
    throw Exceptions::InvalidValue(*this);
}

VariableList ParamDstUnit::GetValidValues() const
{
    std::vector<Unit> units;
    for (const Unit& unit : OfferedUnits()) {
        if (unit.BelongsToSystem(m_setup.unitSystem) && PassesReferences(unit)) {
            units.push_back(unit);
        }
    }
    // Only the first reference is considered as a user unit. Adding it here, at the end, keeps the
    // loop below from finding it missing and putting it at the front.
    const auto& references = m_setup.referenceUnits;
    if (!references.empty() && references.front() != nullptr && references.front()->IsUser() &&
        PassesReferences(*references.front())) {
        units.push_back(*references.front());
    }
    // Each reference unit the list lacks goes to the front: a later one ends up before an earlier.
    for (const Unit* reference : references) {
        if (reference == nullptr) {
            continue;
        }
        if (std::find(units.begin(), units.end(), *reference) == units.end()) {
            units.insert(units.begin(), *reference);
        }
    }
    return MakeValidValues(units, false);
}

std::wstring ParamDstUnit::GetStorageText() const
{
    Json::Value object(Json::objectValue);
    Get().WriteJson(object);
    Json::StreamWriterBuilder builder;
    // With an empty indentation jsoncpp writes the whole object on one line.
    builder["indentation"] = "";
    return platform::Utf8ToWide(Json::writeString(builder, object));
}

void ParamDstUnit::SetFromStorageText(std::wstring_view text)
{
    const std::string utf8 = platform::WideToUtf8(text);
    Json::CharReaderBuilder builder;
    builder["allowSpecialFloats"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // A damaged settings text must not clear the unit: only a JSON object is a stored unit.
    Unit unit;
    try {
        // Texts such as 5 or [] parse but hold no unit, hence the second test. The InvalidText
        // thrown here is no Json::Exception, so the handler below does not catch it.
        if (!reader->parse(utf8.data(), utf8.data() + utf8.size(), &value, &errors) || !value.isObject()) {
            throw Exceptions::InvalidText(*this);
        }
        unit.ReadJson(value);
    } catch (const Json::Exception&) {
        // Nested deeper than jsoncpp's limit, or members of the wrong type.
        throw Exceptions::InvalidText(*this);
    }
    // Reached only when the whole read succeeded: the members went into a local unit, so a failure
    // midway never touches the bound field.
    Set(unit);
}

}  // namespace k6120
