/*
 * Makes a new shared unit object on each call and turns the stored kind into a translated name.
 */
#include "units/VariableTimeUnit.hpp"

#include "units/UnitsTexts.hpp"

namespace k6120 {

std::shared_ptr<VariableTimeUnit> VariableTimeUnit::MakeMinutes() { return std::make_shared<VariableTimeUnit>(MINUTES); }

std::shared_ptr<VariableTimeUnit> VariableTimeUnit::MakeSeconds() { return std::make_shared<VariableTimeUnit>(SECONDS); }

std::wstring VariableTimeUnit::GetText() const
{
    switch (m_kind) {
    case MINUTES: return GetUnitsText(UnitsTextId::Minutes);
    case SECONDS: return GetUnitsText(UnitsTextId::Seconds);
    // The constructor accepts any integer, so kinds outside the enum end here.
    default: return GetUnitsText(UnitsTextId::User);
    }
}

}  // namespace k6120
