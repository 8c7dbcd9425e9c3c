/*
 * Checks the texts shown for measured values and settings, and the parsers that read such texts
 * back. One table of formatter calls is run twice, first against the English texts and then with
 * some of them overridden, so both languages cover the same cases. The remaining tests change
 * display settings or a global to check user units, phase range and small numbers. The formatters
 * read this shared state when called, so it has to be in place before the call.
 */
#include "units/ValueTexts.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "tests/units/DisplayTextTestSupport.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/Unit.hpp"
#include "units/UnitsServices.hpp"
#include "units/UserUnits.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

using namespace k6120;

namespace {

// Display settings registered for one test; the unit caches see them at once.
class Settings {
public:
    // The registration is made in the initializer list, before the body clears the caches, so the
    // first query afterwards reads the new settings.
    explicit Settings(DisplaySettings settings)
        : m_registration(RegisterUnitsServices(UnitsServices{.readDisplaySettings = [settings] { return settings; }}))
    {
        ResetUserUnitCachesForTest();
    }
    // Leaves the caches empty, so units cached from these settings do not carry over into the next
    // test.
    ~Settings() { ResetUserUnitCachesForTest(); }

private:
    UnitsServicesRegistration m_registration;
};

DisplaySettings InCpm()
{
    DisplaySettings s;
    s.frequencyUnit = UNIT_ID_CPM;
    s.speedUnit = UNIT_ID_RPM;
    return s;
}

// The call is stored and not its result, so the same case can run before or after the texts are
// overridden.
struct PlainValueCase {
    const char* name;
    std::function<std::wstring()> call;
    const wchar_t* english;
    const wchar_t* translated;
};

void PlainValueTranslate(TextOverride& t)
{
    // Set in capitals on purpose: the table expects "drehzahl", which shows that the formatter
    // lower-cases the word.
    t.Set(texts::Common.Speed, L"DREHZAHL");
    t.Set(texts::Common.Default, L"Standard");
    t.Set(texts::Common.Over, L"\u00FCber");
    t.Set(texts::MCADlg.detect, L"erkennen");
    t.Set(texts::MeasDlg.undef, L"undefiniert");
    t.Set(texts::Common.on, L"ein");
    t.Set(texts::RecordDlg.RequiredTimeManuallyStopped, L"manuell gestoppt");
}

std::vector<PlainValueCase> PlainValueCases()
{
    // These are static because the formatters take pointers and the lambdas run after this
    // function has returned. Static variables also need no capture.
    static const double zero = 0.0, grade63 = 6.3, grade16 = 16.0, negative = -1.0;
    static const double noValue = DBL_MAX;
    static const float f0 = 0.0f, f125 = 12.5f, f50 = 50.0f, f79 = 7.9f, fm79 = -7.9f, f1234 = 1.2340f;
    static const int im1 = -1, i0 = 0, i7 = 7;
    static const std::uint8_t on = 1, percent = 42;
    static const std::uint16_t poles = 3;
    static const bool half = true;
    return {
        {"quality 6.3", [] { return FormatQualityGrade(&grade63); }, L"G 6.3", L"G 6.3"},
        {"quality 16", [] { return FormatQualityGrade(&grade16); }, L"G 16", L"G 16"},
        {"quality 0", [] { return FormatQualityGrade(&zero); }, L"-", L"-"},
        {"quality negative", [] { return FormatQualityGrade(&negative); }, L"-", L"-"},
        {"quality no value", [] { return FormatQualityGrade(&noValue); }, L"-", L"-"},
        {"quality null", [] { return FormatQualityGrade(nullptr); }, L"???", L"???"},
        {"compact 12.5 Hz", [] { return FormatFrequencyCompact(&f125); }, L"12.50", L"12.50"},
        {"line frequency 0", [] { return FormatLineFrequency(&f0); }, L"detect", L"erkennen"},
        {"line frequency 50", [] { return FormatLineFrequency(&f50); }, L"50", L"50"},
        {"speed word 0", [] { return FormatFrequencyOrSpeedWord(&zero); }, L"speed", L"drehzahl"},
        {"int or default -1", [] { return FormatIntOrDefault(&im1); }, L"???", L"???"},
        {"int or default 0", [] { return FormatIntOrDefault(&i0); }, L"default", L"Standard"},
        {"int or default 7", [] { return FormatIntOrDefault(&i7); }, L"7", L"7"},
        {"int or undef 0", [] { return FormatIntOrUndef(0); }, L"undef", L"undefiniert"},
        {"int or undef -3 as 0", [] { return FormatIntOrUndefNonNegative(-3); }, L"undef", L"undefiniert"},
        {"order 0", [] { return FormatOrder(0); }, L"1/2", L"1/2"},
        {"order 3", [] { return FormatOrder(3); }, L"3", L"3"},
        {"over without unit", [] { return FormatOverText(5.0, nullptr); }, L"", L""},
        {"over 0", [] { return FormatOverText(0.0, L"mm/s"); }, L"", L""},
        {"over 4.5", [] { return FormatOverText(4.5, L"mm/s"); }, L"over 4.5mm/s", L"\u00FCber 4.5mm/s"},
        {"multiple of 5", [] { return FormatMultipleOf5(&f79); }, L"5", L"5"},
        {"multiple of 5 negative", [] { return FormatMultipleOf5(&fm79); }, L"-5", L"-5"},
        {"trimmed 3", [] { return FormatTrimmed3(&f1234); }, L"1.234", L"1.234"},
        {"two decimals FLT_MAX", [] { return FormatTwoDecimals(FLT_MAX); }, L"-", L"-"},
        {"positive decimals 0", [] { return FormatPositiveDecimals(0.0, 2); }, L"-", L"-"},
        {"positive decimals", [] { return FormatPositiveDecimals(1.5, 2); }, L"1.50", L"1.50"},
        {"angle 361", [] { return FormatAngle(361.0); }, L"-", L"-"},
        {"angle -12.25", [] { return FormatAngle(-12.25); }, L"-12.2", L"-12.2"},
        {"phase no value", [] { return FormatPhase(FLT_MAX); }, L"-", L"-"},
        {"harmonics half", [] { return FormatHarmonicRange(&half, &i7); }, L"1/2, 1-7", L"1/2, 1-7"},
        {"percent", [] { return FormatPercent(&percent); }, L"42%", L"42%"},
        {"doubled", [] { return FormatDoubled(&poles); }, L"6", L"6"},
        {"seconds", [] { return FormatSeconds(30); }, L"30 s", L"30 s"},
        {"on", [] { return GetOnOffText(&on); }, L"on", L"ein"},
        {"on null", [] { return GetOnOffText(nullptr); }, L"???", L"???"},
        {"record time 0", [] { return FormatRecordTime(&f0); }, L"manually stopped", L"manuell gestoppt"},
        {"tree ids", [] { return FormatTreeItemIds(5, 2, 3); }, L"id: 5;prnt: 2;lvl: 3", L"id: 5;prnt: 2;lvl: 3"},
        {"utf8 or undef empty", [] { return Utf8TextOrUndef(""); }, L"undef", L"undefiniert"},
        {"utf8 or undef", [] { return Utf8TextOrUndef("\xC2\xB5m"); }, L"\u00B5m", L"\u00B5m"},
    };
}

}  // namespace

TEST(ValueTextsTest, EnglishTexts)
{
    for (const PlainValueCase& c : PlainValueCases()) {
        // Adds the case name to a failure message, since every case fails on the same line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.english);
    }
}

TEST(ValueTextsTest, TranslatedTexts)
{
    TextOverride translation;
    // The overrides must be set before the loop, because each case looks up its text when it is
    // called.
    PlainValueTranslate(translation);
    for (const PlainValueCase& c : PlainValueCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.translated);
    }
}

TEST(ValueTextsTest, FrequenciesInTheUsersUnits)
{
    Settings settings(InCpm());
    const float f125 = 12.5f, f50 = 50.0f, f0 = 0.0f;
    // The inputs are in Hz and the settings ask for CPM: 12.5 * 60 = 750. A zero speed shows a
    // dash instead of 0.
    EXPECT_EQ(FormatFrequencyCompact(&f125), L"750");
    EXPECT_EQ(FormatLineFrequency(&f50), L"3000");
    EXPECT_EQ(FormatSpeedCompactOrDash(&f0), L"-");
    EXPECT_EQ(FormatSpeedCompactOrDash(&f125), L"750");
    // Parsing goes back to Hz, 750 / 60 = 12.5, and accepts a leading blank and a unit after the
    // number. The bare "3000" is also read in the user's unit and gives 50.
    EXPECT_DOUBLE_EQ(ParseFrequency(L" 750 CPM"), 12.5);
    EXPECT_DOUBLE_EQ(ParseSpeed(L"3000"), 50.0);
}

TEST(ValueTextsTest, PhaseFollowsPhaseRange)
{
    // phaseRange is global, so it is put back at the end. EXPECT does not leave the test on a
    // failure, so the restoring line is still reached.
    const int saved = globals.phaseRange;
    globals.phaseRange = 0;
    // Range 0 shows angles around zero, 270 - 360 = -90. Range 1 shows positive angles with a plus
    // sign, so -90 + 360 gives +270.0.
    EXPECT_EQ(FormatPhase(270.0), L"-90.0");
    globals.phaseRange = 1;
    EXPECT_EQ(FormatPhase(270.0), L"+270.0");
    EXPECT_EQ(FormatPhase(-90.0), L"+270.0");
    globals.phaseRange = saved;
}

TEST(ValueTextsTest, SmallNumbersUseEngineeringFormOnlyWhenAsked)
{
    DisplaySettings s;
    s.smallNumVisible = false;
    {
        // The inner scope ends this registration before the second one is made, so the two
        // settings do not overlap.
        Settings settings(s);
        // Only the presence of an exponent is checked, not the exact digits.
        EXPECT_EQ(FormatValue(0.0004).find(L'e'), std::wstring::npos);
    }
    s.smallNumVisible = true;
    Settings settings(s);
    EXPECT_NE(FormatValue(0.0004).find(L"e-"), std::wstring::npos);
}

TEST(ValueTextsTest, ParsersRejectTextWithoutANumber)
{
    struct Bad {
        const char* name;
        std::function<void()> call;
    };
    // The unsigned 16-bit parser must refuse -1 and 65536 rather than wrap them to 65535 and 0.
    const Bad cases[] = {
        {"frequency word", [] { ParseFrequency(L"abc"); }},
        {"frequency sign only", [] { ParseFrequency(L"-"); }},
        {"speed word", [] { ParseSpeed(L"rpm"); }},
        {"float empty", [] { ParseFloat(L""); }},
        {"float word", [] { ParseFloat(L"x1"); }},
        {"ushort word", [] { ParseUShortText(L"many"); }},
        {"ushort negative", [] { ParseUShortText(L"-1"); }},
        {"ushort too big", [] { ParseUShortText(L"65536"); }},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        // The exact exception type matters: any other exception also fails the case.
        EXPECT_THROW(c.call(), ValueTextError);
    }
    // Blank text means 0 for a frequency or speed, whereas ParseFloat throws on empty text.
    EXPECT_EQ(ParseFrequency(L""), 0.0);
    EXPECT_EQ(ParseSpeed(L"  "), 0.0);
    // Text after a number is ignored, but text before it, as in "x1", is refused.
    EXPECT_FLOAT_EQ(ParseFloat(L"1.5kg"), 1.5f);
    // The reverse of FormatDoubled, which shows a stored 3 as 6.
    EXPECT_EQ(ParseHalved(L"6"), 3);
    EXPECT_EQ(ParseUShortText(L"65535"), 65535);
}
