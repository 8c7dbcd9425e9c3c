#include "text/TextCatalogue.hpp"
#include "units/UnitsTexts.hpp"

#include <gtest/gtest.h>

// The unit texts show what the language file put into the text sections.
TEST(UnitTextsSectionTest, TranslatedSectionMembersAreShown)
{
    const std::wstring savedName = texts::UnitLongNames[13];
    const std::wstring savedHour = texts::Common.hourShortcut;
    texts::UnitLongNames[13] = L"Hertzi";
    texts::Common.hourShortcut = L"t";
    EXPECT_EQ(k6120::GetUnitLongName(13), L"Hertzi");
    EXPECT_EQ(k6120::GetUnitsText(k6120::UnitsTextId::HourShortcut), L"t");
    texts::UnitLongNames[13] = savedName;
    texts::Common.hourShortcut = savedHour;
    EXPECT_EQ(k6120::GetUnitsText(k6120::UnitsTextId::HourShortcut), L"h");
}
