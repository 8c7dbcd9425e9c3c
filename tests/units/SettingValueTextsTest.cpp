/*
 * Checks the display texts of single setting values, in English and with translated catalogue
 * entries. ValueTextsCases() pairs a callable with its English text and its translated text, and
 * ValueTextsCheck() hands the table on to be run. The callables are stored unevaluated, so they
 * see the catalogue as it stands during the check and not when the table was written. The last
 * test changes the global units setting and therefore has to put it back itself.
 */
#include "units/SettingValueTexts.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "tests/units/DisplayTextTestSupport.hpp"
#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace k6120;

namespace {

using Case = DisplayTextCase;

void ValueTextsTranslate(TextOverride& t)
{
    t.Set(texts::BalancerBasicDlg.ComponentsAsPlane1, L"wie Ebene 1");
    t.Set(texts::BalancerBasicDlg.ComponentsNone, L"nicht benutzt");
    t.Set(texts::Balancer.TrialRunx, L"Testlauf");
    t.Set(texts::Balancer.CorrectionRunx, L"Korrekturlauf");
    t.Set(texts::Balancer.CorrectionWeightx, L"Korrekturgewicht");
    t.Set(texts::BufferError.Eunknown, L"Unbekannter Fehler");
    // The notice mark is expected to change from (N) to (P), the first letter of this text. A word
    // starting with N would leave the mark as it is and prove nothing.
    t.Set(texts::MenuProject.Notices, L"Poznámky");
    t.Set(texts::GraphPropertiesDlg.mobility, L"Mobilit\u00E4t");
    t.Set(texts::GlobalDlg.InterfaceStyleOld, L"Alt");
    t.Set(texts::Subtypes.ISO_SPEC, L"ISO-Spektrum");
}

// Gives a pointer to a value for functions that take their setting by address. The slot is reused
// after 16 further calls on the same thread, so the pointer is for immediate use and must not be
// kept.
const int* Ref(int value)
{
    static thread_local int storage[16];
    static thread_local int next = 0;
    // The old value of next picks the slot: call 1 uses slot 0, call 16 uses slot 15 and call 17
    // overwrites slot 0.
    int* slot = &storage[next++ % 16];
    *slot = value;
    return slot;
}

// Works like Ref() with a ring of its own; the value is cut to 8 bits, so it should lie in 0 to
// 255.
const std::uint8_t* Byte(int value)
{
    static thread_local std::uint8_t storage[16];
    static thread_local int next = 0;
    std::uint8_t* slot = &storage[next++ % 16];
    *slot = static_cast<std::uint8_t>(value);
    return slot;
}

// A null last column means that the row states no translated text. Run numbers count trial runs
// first: with 2 trial runs, run 3 is correction run 3 - 2 = 1. Correction weights start one number
// earlier, so weight 2 of 2 is already number 1 and weight 1 of 2 has no text.
std::vector<Case> ValueTextsCases()
{
    // The subtype name is given as UTF-8 bytes, C3 BC for the letter U+00FC. Its literal is split
    // in two because a hex escape takes as many hex digits as follow, and the f of the next word
    // would be read as one of them. A name that is not empty wins over the code; a null or empty
    // one falls back to it, with 15 as the last known code.
    return {
        {"components 0", [] { return GetComponentsText(Byte(0)); }, L"as plane 1", L"wie Ebene 1"},
        {"components 2", [] { return GetComponentsText(Byte(2)); }, L"not used", L"nicht benutzt"},
        {"components 3", [] { return GetComponentsText(Byte(3)); }, L"3", L"3"},
        {"run 0 of 2", [] { return GetBalancingRunText(0, 2); }, L"Initial Run", L"Initial Run"},
        {"run 1 of 1", [] { return GetBalancingRunText(1, 1); }, L"Trial Run", L"Testlauf"},
        {"run 2 of 2", [] { return GetBalancingRunText(2, 2); }, L"Trial Run 2", L"Testlauf 2"},
        {"run 3 of 2", [] { return GetBalancingRunText(3, 2); }, L"Correction Run 1", L"Korrekturlauf 1"},
        {"weight 1,2", [] { return GetCorrectionWeightText(1, 2); }, L"???", L"???"},
        {"weight 2,2", [] { return GetCorrectionWeightText(2, 2); }, L"Correction Weight 1", L"Korrekturgewicht 1"},
        {"buffer error 12", [] { return GetBufferErrorText(Ref(12)); }, L"Unknown Error", L"Unbekannter Fehler"},
        {"buffer error 40", [] { return GetBufferErrorText(Ref(40)); }, L"Unknown Error", L"Unbekannter Fehler"},
        {"buffer error -1", [] { return GetBufferErrorText(Ref(-1)); }, L"Unknown Error", L"Unbekannter Fehler"},
        {"buffer error 11", [] { return GetBufferErrorText(Ref(11)); }, L"Unsupported sensor type", nullptr},
        {"norm 5", [] { return GetNormText(5); }, L"L?", L"L?"},
        {"norm 1", [] { return GetNormText(1); }, L"L\u221E", L"L\u221E"},
        {"notice mark", [] { return GetNoticeMark(true); }, L"(N)", L"(P)"},
        {"notice mark clear", [] { return GetNoticeMark(false); }, L"", L""},
        {"no only 1", [] { return GetNoOnlyText(Ref(1)); }, L"???", L"???"},
        {"count or off 1", [] { return FormatCountOrOff(Byte(1)); }, L"off", nullptr},
        {"log base 10", [] { return GetLogBaseText(Ref(10)); }, L"decade", nullptr},
        {"log base 3", [] { return GetLogBaseText(Ref(3)); }, L"3", L"3"},
        {"interface style 1", [] { return GetInterfaceStyleText(Ref(1)); }, L"Old (KM7 II)", L"Alt (KM7 II)"},
        {"rotor image 6", [] { return GetRotorImageText(Ref(6)); }, L"overhung rotor", nullptr},
        {"detect 7", [] { return GetMeasDetectTypeText(Ref(7)); }, L"Scaled P-P", nullptr},
        {"detect null", [] { return GetMeasDetectTypeText(nullptr); }, L"???", L"???"},
        {"frf format 0", [] { return GetFrfFormatText(Ref(0)); }, L"default", nullptr},
        {"frf format 2 metric", [] { return GetFrfFormatText(Ref(2)); }, L"mobility [mm/s / N]",
         L"Mobilit\u00E4t [mm/s / N]"},
        {"frf format 7", [] { return GetFrfFormatText(Ref(7)); }, L"???", L"???"},
        {"subtype by its own name", [] { return GetSubtypeOrNameText("L\xC3\xBC" "fter 3", 2); }, L"L\u00FCfter 3",
         L"L\u00FCfter 3"},
        {"subtype without a name", [] { return GetSubtypeOrNameText("", 14); }, L"ISO SPECTRUM", L"ISO-Spektrum"},
        {"subtype with a null name", [] { return GetSubtypeOrNameText(nullptr, 0); }, L"GENERAL", L"GENERAL"},
        {"subtype last code", [] { return GetSubtypeOrNameText(nullptr, 15); }, L"OVERALL SPECTRUM", nullptr},
        {"subtype beyond the table", [] { return GetSubtypeOrNameText(nullptr, 16); }, L"???", L"???"},
    };
}

void ValueTextsCheck(bool translated) { CheckDisplayTexts(ValueTextsCases(), translated); }

}  // namespace

TEST(SettingValueTextsTest, EnglishTexts)
{
    ValueTextsCheck(false);
}

TEST(SettingValueTextsTest, TranslatedTexts)
{
    // The override has to be in scope until the check returns, because the texts are looked up
    // while the cases run.
    TextOverride translation;
    ValueTextsTranslate(translation);
    ValueTextsCheck(true);
}

TEST(SettingValueTextsTest, ImperialUnitsChangeFrfPairAndSystemValues)
{
    // The setting is shared with other tests. EXPECT checks do not leave the function when they
    // fail, so the restoring line at the end is still reached; an ASSERT would skip it.
    const int saved = globals.unitsType;
    globals.unitsType = 0;
    EXPECT_EQ(ToSystemValue(25.4, UNIT_MM_S, UNIT_IPS), 25.4);
    EXPECT_EQ(GetSystemUnitText(UNIT_MM_S, UNIT_IPS), L"mm/s");
    // With 1 the second unit of a pair is used: 25.4 mm/s becomes 1 ips. The result is compared
    // with a tolerance as it comes from a calculation, while the unconverted value above must
    // match exactly.
    globals.unitsType = 1;
    const int mobility = 2;
    EXPECT_EQ(GetFrfFormatText(&mobility), L"mobility [ips / N]");
    EXPECT_NEAR(ToSystemValue(25.4, UNIT_MM_S, UNIT_IPS), 1.0, 1e-9);
    EXPECT_EQ(GetSystemUnitText(UNIT_MM_S, UNIT_IPS), L"ips");
    // Units of different quantities cannot be converted: the value stays.
    EXPECT_EQ(ToSystemValue(3.0, UNIT_MM_S, UNIT_N), 3.0);
    globals.unitsType = saved;
}
