/*
 * Checks the texts that numeric device codes turn into, both in English and under a partial German
 * translation. One table of cases pairs a deferred getter call with its English and its translated
 * result, and two tests run that table, the second while a TextOverride is in scope. Ref supplies
 * the int pointers that many getters take. The remaining tests cover what the table cannot hold:
 * output that depends on a registered service, a translation with unusable conversions, and the
 * overload that writes into a caller's string.
 */
#include "units/CodeTexts.hpp"

#include "tests/units/DisplayTextTestSupport.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UnitsServices.hpp"
#include "units/UserUnits.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace k6120;

namespace {

using CodeCase = DisplayTextCase;

// A few members replaced by a small German-like test translation.
void CodeTranslate(TextOverride& t)
{
    // Members not set here must still come out in English during the translated run.
    // FormatIsoClassText(0x01) therefore mixes both languages and gives "Gruppe1, Rigid".
    t.Set(texts::InterfaceError.ProjectLocked, L"Das Projekt ist gesperrt");
    t.Set(texts::InterfaceError.Unknown, L"Unbekannter Fehler");
    t.Set(texts::InterfaceError.BadArg, L"Falsches Argument");
    // The line break matters: the one-line form of shortcut 14 has to turn it into a space, giving
    // "Grafik Eigenschaften".
    t.Set(texts::Buttons.GraphProperties, L"Grafik\nEigenschaften");
    t.Set(texts::IsoSettingsDlg.Group, L"Gruppe");
    // Kept in lower case, while the case for 0x42 expects "Gruppe2, Flexibel", so the formatter
    // has to capitalise the translated word itself.
    t.Set(texts::IsoSettingsDlg.FoundationFlexible, L"flexibel");
    t.Set(texts::IsoSettingsDlg.NotUsed, L"nicht benutzt");
    t.Set(texts::BearingSettingsDlg.RotationRaceIn, L"innen");
    t.Set(texts::MeasDlg.AvgTypeLinear, L"linear (de)");
    t.Set(texts::MeasDlg.AvgTypeTimeSynchro, L"zeitsynchron");
    t.Set(texts::Moduls.Octave, L"Oktavanalyse");
    t.Set(texts::TrigDlg.RunupSpeed, L"Drehzahl\u00E4nderung[%s]");
    t.Set(texts::GraphPropertiesDlg.CenterLineViewCenterline, L"Mittellinie");
}

// Gives a pointer to an int holding the value, for getters that take a pointer so that null can
// mean no value. The slots are static, so the pointer outlives the call, but it is reused: after
// 16 further calls on the same thread it holds another number. Don't keep the result beyond the
// expression that uses it.
const int* Ref(int value)
{
    static thread_local int storage[16];
    static thread_local int next = 0;
    // The index wraps by modulo, so the 17th call writes to slot 0 again.
    int* slot = &storage[next++ % 16];
    *slot = value;
    return slot;
}

std::vector<CodeCase> CodeCases()
{
    return {
        {"error 33", [] { return GetInterfaceErrorText(33); }, L"The project is locked", L"Das Projekt ist gesperrt"},
        {"error 34", [] { return GetInterfaceErrorText(34); }, L"Unknown Error", L"Unbekannter Fehler"},
        {"error 1000", [] { return GetInterfaceErrorText(1000); }, L"Unknown Error", L"Unbekannter Fehler"},
        {"error -1", [] { return GetInterfaceErrorText(-1); }, L"Unknown Error", L"Unbekannter Fehler"},
        {"english error 5", [] { return GetInterfaceErrorEnglishText(5); }, L"Bad Argument", L"Bad Argument"},
        {"english error 34", [] { return GetInterfaceErrorEnglishText(34); }, L"Unknown error", L"Unknown error"},
        {"app 9", [] { return GetAppDisplayName(9); }, L"Octave Analysis", L"Oktavanalyse"},
        {"app 0", [] { return GetAppDisplayName(0); }, L"Main\nScreen", L"Main\nScreen"},
        {"app 21", [] { return GetAppDisplayName(21); }, L"", L""},
        {"app name 15", [] { return GetAppInternalNameText(15); }, L"thermal camera", L"thermal camera"},
        {"shortcut 14 one line", [] { return GetShortcutActionTextOneLine(14); }, L"Graph Properties",
         L"Grafik Eigenschaften"},
        {"shortcut 29 one line", [] { return GetShortcutActionTextOneLine(29); }, L"Log Off", L"Log Off"},
        {"shortcut 29", [] { return GetShortcutActionText(29); }, L"Log\nOff", L"Log\nOff"},
        {"shortcut 15", [] { return GetShortcutActionText(15); }, L"Speed Check", L"Speed Check"},
        {"shortcut 32", [] { return GetShortcutActionText(32); }, L"???", L"???"},
        {"iso 0x42", [] { return FormatIsoClassText(0x42); }, L"Group2, Flexible", L"Gruppe2, Flexibel"},
        {"iso 0x05", [] { return FormatIsoClassText(0x05); }, L"not used", L"nicht benutzt"},
        {"iso 0x01", [] { return FormatIsoClassText(0x01); }, L"Group1, Rigid", L"Gruppe1, Rigid"},
        {"octave range 0", [] { return FormatOctaveBandRange(Ref(0)); }, L"16-16000", L"16-16000"},
        {"octave range 8", [] { return FormatOctaveBandRange(Ref(8)); }, L"1-63", L"1-63"},
        {"octave range 9", [] { return FormatOctaveBandRange(Ref(9)); }, L"???", L"???"},
        {"octave range null", [] { return FormatOctaveBandRange(nullptr); }, L"???", L"???"},
        {"bearing race 7", [] { return GetBearingRaceText(Ref(7)); }, L"inner", L"innen"},
        {"bearing race 1", [] { return GetBearingRaceText(Ref(1)); }, L"outer", L"outer"},
        {"averaging 3 no flag", [] { return GetAveragingText(Ref(3), false); }, L"linear", L"linear (de)"},
        {"averaging 3 flag", [] { return GetAveragingText(Ref(3), true); }, L"time synchro", L"zeitsynchron"},
        {"averaging 4", [] { return GetAveragingText(Ref(4), true); }, L"???", L"???"},
        {"phase range 0", [] { return GetPhaseRangeText(Ref(0)); }, L"-180\u00B0;180\u00B0", L"-180\u00B0;180\u00B0"},
        {"trigger mode 6", [] { return GetTriggerModeText(Ref(6)); }, L"synchronized", L"synchronized"},
        {"trigger mode 7", [] { return GetTriggerModeText(Ref(7)); }, L"time or speed", L"time or speed"},
        {"window null", [] { return GetWindowText(nullptr); }, L"???", L"???"},
        {"window -1", [] { return GetWindowText(Ref(-1)); }, L"???", L"???"},
        {"window 4", [] { return GetWindowText(Ref(4)); }, L"flat top", L"flat top"},
        {"primary cursor complex 1", [] { return GetPrimaryCursorText(Ref(1), true); }, L"imag", L"imag"},
        {"primary cursor 2", [] { return GetPrimaryCursorText(Ref(2), false); }, L"coherence", L"coherence"},
        {"primary cursor 5", [] { return GetPrimaryCursorText(Ref(5), false); }, L"amplitude", L"amplitude"},
        {"orbit view center line", [] { return GetOrbitViewText(Ref(0), 16); }, L"center line", L"Mittellinie"},
        {"orbit view 0", [] { return GetOrbitViewText(Ref(0), 5); }, L"orbit", L"orbit"},
        {"iso group 3", [] { return GetIsoGroupText(Ref(3)); }, L"3", L"3"},
        {"subtype 15", [] { return GetSubtypeText(15); }, L"OVERALL SPECTRUM", L"OVERALL SPECTRUM"},
        {"subtype 16", [] { return GetSubtypeText(16); }, L"???", L"???"},
        {"sensor link by value", [] { return GetSensorLinkText(1); }, L"wireless", L"wireless"},
        {"sampling null", [] { return GetSamplingText(nullptr); }, L"???", L"???"},
        {"runup speed caption", [] { return GetRunupSpeedCaption(); }, L"Speed Change[Hz]",
         L"Drehzahl\u00E4nderung[Hz]"},
    };
}

}  // namespace

TEST(CodeTextsTest, EnglishTexts)
{
    CheckDisplayTexts(CodeCases(), false);
}

TEST(CodeTextsTest, TranslatedTexts)
{
    TextOverride translation;
    // The overrides must be in place before the table is run, and the object has to stay in scope
    // until the check returns.
    CodeTranslate(translation);
    CheckDisplayTexts(CodeCases(), true);
}

// The band limits are converted to the user's frequency unit: range 8 is 1-63 in Hz, and with 60
// cycles per minute to one Hz it becomes 60-3780.
TEST(CodeTextsTest, OctaveRangeFollowsFrequencyUnit)
{
    DisplaySettings settings;
    settings.frequencyUnit = UNIT_ID_CPM;
    auto registration = RegisterUnitsServices(UnitsServices{.readDisplaySettings = [settings] { return settings; }});
    // Drops any unit cached by an earlier test, which would otherwise hide the settings just
    // registered.
    ResetUserUnitCachesForTest();
    EXPECT_EQ(FormatOctaveBandRange(Ref(8)), L"60-3780");
    // Keeps the cpm unit from staying cached for tests that run later in the same process.
    ResetUserUnitCachesForTest();
}

TEST(CodeTextsTest, TranslatedFormatWithOtherConversionsFallsBackToEnglish)
{
    TextOverride translation;
    // The English format has a single %s. This one adds a %d for which the caller has no argument,
    // so the whole translation is passed over, not just the odd conversion.
    translation.Set(texts::TrigDlg.RunupSpeed, L"Speed %d %s");
    EXPECT_EQ(GetRunupSpeedCaption(), L"Speed Change[Hz]");
}

TEST(CodeTextsTest, PowerOffShortcutFollowsUnitSystemQuestion)
{
    {
        // The inner scope ends this registration before the opposite answer is registered below.
        auto registration = ShortcutUsesEnglishUnits.Register([] { return true; });
        EXPECT_EQ(GetShortcutActionText(26), L"Power Off");
    }
    auto registration = ShortcutUsesEnglishUnits.Register([] { return false; });
    EXPECT_EQ(GetShortcutActionText(26), L"Exit");
}

TEST(CodeTextsTest, WriteIntoFormGivesTheSameText)
{
    // Starts with other content to show that the text is replaced and not appended.
    std::wstring out = L"old";
    const int code = 2;
    GetCursorTypeText(out, &code);
    EXPECT_EQ(out, GetCursorTypeText(&code));
    EXPECT_EQ(out, L"sideband");
}
