/*
 * Checks the display texts built for units, detection types, quantities, sensors, tachos and
 * labels. A shared case table is run twice, first against the built-in English texts and then with
 * catalogue entries overridden, so each case holds its expectation for both languages. Later tests
 * register callbacks for settings that the formatters consult, such as the default detection or
 * the number of tacho columns, and compare the result with the unregistered behaviour.
 */
#include "units/UnitLabelTexts.hpp"

#include "units/ChannelTexts.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "tests/units/DisplayTextTestSupport.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "units/SignalUnit.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace k6120;

namespace {

struct Case {
    const char* name;
    // The call is stored rather than its result, so the text is built while Check runs, after a
    // translation has been put in place.
    std::function<std::wstring()> call;
    const wchar_t* english;
    // A null expectation in either language means that the case is left out for that language.
    const wchar_t* translated;
};

// Overrides just the entries that the translated column relies on. Texts such as the mm/s symbol
// stay the same in both columns.
void Translate(TextOverride& t)
{
    t.Set(texts::PrefixNames[PREFIX_KILO], L"Kilo");
    t.Set(texts::UnitLongNames[UNIT_ID_GRAM], L"Gramm");
    t.Set(texts::MeasDlg.DetectRMS, L"Eff");
    t.Set(texts::MeasDlg.undef, L"undefiniert");
    t.Set(texts::MenuSensors.TachoExternal, L"Tacho / Extern");
    t.Set(texts::Common.Speed, L"Drehzahl");
    t.Set(texts::Common.Velocity, L"Geschwindigkeit");
    t.Set(texts::TrigDlg.TresholdLevel, L"Pegel");
}

Unit User(const wchar_t* text)
{
    Unit unit(UNIT_ID_USER, PREFIX_NONE);
    unit.SetUser(text);
    return unit;
}

std::vector<Case> Cases()
{
    // These are static because the lambdas below capture nothing and pass their addresses. They
    // must still exist when Check calls the lambdas after this function has returned.
    static const Unit kg = UNIT_KG, accelG = UNIT_G, none = UNIT_NONE, mms = UNIT_MM_S;
    static const Unit perSecond = User(L"1/s");
    static const Unit order16(static_cast<UnitTypeIdEnum>(16), PREFIX_NONE);
    static const int rms = 3, zero = 0, bad = 7, db = SIGNAL_SCALE_DB, two = 2;
    // The sensor rows show the suffix rule: numbers 3, 4 and 5 add X, Y and Z, and 1 adds A. The
    // word triax is inserted for an axis unless the name already contains it in either case, so
    // "Motor" with 3 becomes "Motor triax X" while "Pump TRIAX" with 5 becomes "Pump TRIAX Z".
    return {
        {"empty unit text", [] { return UnitToText(&none); }, L"-", L"-"},
        {"user unit with digit", [] { return UnitToText(&perSecond); }, L" 1/s", L" 1/s"},
        {"null unit", [] { return UnitToText(nullptr); }, L"???", L"???"},
        {"long name kilo gram", [] { return GetUnitLongName(&kg); }, L"kilogram", L"KiloGramm"},
        {"choice acceleration g", [] { return GetUnitChoiceText(&accelG); }, L"g", L"g"},
        {"choice mm/s", [] { return GetUnitChoiceText(&mms); }, L"milimeters per second [mm/s]",
         nullptr},
        {"choice order unit", [] { return GetUnitChoiceText(&order16); }, nullptr, nullptr},
        {"detect 3", [] { return GetDetectTypeText(&rms); }, L"RMS", L"Eff"},
        {"detect 0 default RMS", [] { return GetDetectTypeText(&zero); }, L"RMS", L"Eff"},
        {"detect 7", [] { return GetDetectTypeText(&bad); }, L"???", L"???"},
        {"label dB no reference", [] { return FormatUnitLabel(&mms, &rms, &db, false, false, false); }, L"dB", L"dB"},
        {"label hidden", [] { return FormatUnitLabel(&mms, &rms, nullptr, true, false, false); }, L"", L""},
        {"label bad detect", [] { return FormatUnitLabel(&mms, &bad, nullptr, false, false, false); }, L"mm/s RMS",
         L"mm/s Eff"},
        {"label no unit", [] { return FormatUnitLabel(nullptr, &rms, nullptr, false, false, false); }, L"", L""},
        {"label with unit", [] { return FormatLabelWithUnit(L"Level", &mms); }, L"Level [mm/s]", L"Level [mm/s]"},
        {"trigger level no unit", [] { return FormatTriggerLevelLabel(static_cast<const wchar_t*>(nullptr)); },
         L"Ampl Trig Level [-]", L"Pegel [-]"},
        {"speed ratio", [] { return FormatSpeedRatio(false, &two); }, L"speed / 2", L"drehzahl / 2"},
        {"quantity 3", [] { return GetQuantityText(3); }, L"Velocity", L"Geschwindigkeit"},
        {"quantity 21", [] { return GetQuantityText(21); }, L"???", L"???"},
        {"quantity 23", [] { return GetQuantityText(23); }, L"???", L"???"},
        {"quantity 0", [] { return GetQuantityText(0); }, L"-", L"-"},
        {"sensor triax Y", [] { return FormatSensorName("Bearing triax", 4); }, L"Bearing triax Y",
         L"Bearing triax Y"},
        {"sensor triax case", [] { return FormatSensorName("Pump TRIAX", 5); }, L"Pump TRIAX Z", L"Pump TRIAX Z"},
        {"sensor motor X", [] { return FormatSensorName("Motor", 3); }, L"Motor triax X", L"Motor triax X"},
        {"sensor A", [] { return FormatSensorName("Motor", 1); }, L"Motor A", L"Motor A"},
        {"sensor empty", [] { return FormatSensorName("", 3); }, L"", L""},
        {"sensor empty or undef", [] { return FormatSensorNameOrUndef("", 3); }, L"undef", L"undefiniert"},
        {"tacho one column", [] { return FormatTachoInputLabel(1); }, L"Tacho / External 2", L"Tacho / Extern 2"},
        {"tacho channel number", [] { const int i = 1; return FormatTachoChannelNumber(&i, 3); }, L"002", L"002"},
    };
}

void Check(bool translated)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const wchar_t* expected = translated ? c.translated : c.english;
        // The test comes before the call, so a case without an expectation is not evaluated at
        // all.
        if (expected != nullptr) {
            EXPECT_EQ(c.call(), expected);
        }
    }
}

}  // namespace

TEST(UnitLabelTextsTest, EnglishTexts)
{
    Check(false);
}

TEST(UnitLabelTextsTest, TranslatedTexts)
{
    TextOverride translation;
    // Has to run before Check, because the formatters look up the texts at the time of the call.
    Translate(translation);
    Check(true);
}

TEST(UnitLabelTextsTest, OrderUnitsHaveNoLongName)
{
    const Unit order(static_cast<UnitTypeIdEnum>(16), PREFIX_NONE);
    EXPECT_EQ(GetUnitLongName(&order), L"");
    // The choice text is the long name, a blank and the symbol in brackets. With an empty long
    // name the leading blank remains.
    EXPECT_EQ(GetUnitChoiceText(&order), L" [" + UnitToText(&order) + L"]");
}

TEST(UnitLabelTextsTest, PowersInLongNamesAreSuperscripts)
{
    TextOverride translation;
    // The override supplies two caret powers in one text, so replacing just the first one would
    // fail.
    translation.Set(texts::UnitLongNames[UNIT_ID_GRAM], L"gram^2 per m^3");
    EXPECT_EQ(GetUnitLongName(&UNIT_GRAM), L"gram\u00B2 per m\u00B3");
}

TEST(UnitLabelTextsTest, SignalUnitInDbShowsItsReference)
{
    const SignalUnitAmpl velocity(UNIT_MM_S, 3, SIGNAL_SCALE_DB, 1e-06);
    // The reference goes through FormatNumber here too, so the expectation follows the number
    // format and pins down the text around it.
    EXPECT_EQ(SignalUnitToText(velocity), L"dB (mm/s RMS / " + FormatNumber(1e-06, 3, true, true, true) + L")");
    const SignalUnitAmpl linear(UNIT_MM_S, 1, SIGNAL_SCALE_LINEAR, 1.0);
    EXPECT_EQ(SignalUnitToText(linear), L"mm/s 0-P");
}

TEST(UnitLabelTextsTest, DefaultDetectionComesFromTheUsersSettings)
{
    const int zero = 0;
    // The registered default is itself 0, so a stored 0 finds no detection to stand for. Without a
    // registration the case table expects RMS for the same 0.
    auto registration = UserDefaultAmplitudeType.Register([] { return 0; });
    EXPECT_EQ(GetDetectTypeText(&zero), L"???");
    // A label falls back to RMS when neither the value nor the default is a detection.
    const Unit mms = UNIT_MM_S;
    EXPECT_EQ(FormatUnitLabel(&mms, &zero, nullptr, false, false, false), L"mm/s RMS");
}

TEST(UnitLabelTextsTest, TachoLabelsUseLettersWithSeveralColumns)
{
    auto registration = TachoLabelColumnCount.Register([] { return 2; });
    // Index 1 is the second input: it reads 2 with one column and B with two.
    EXPECT_EQ(FormatTachoInputLabel(1), L"Tacho / External B");
}

TEST(UnitLabelTextsTest, OffsetLabelFollowsDcInputKind)
{
    // Checked before the registration, since millivolts are what the label shows when no callback
    // answers.
    EXPECT_EQ(FormatOffsetLabel(), L"Offset [mV]");
    auto registration = IsDcInputInMa.Register([] { return true; });
    EXPECT_EQ(FormatOffsetLabel(), L"Offset [mA]");
}

TEST(UnitLabelTextsTest, DividedQuantityBoundsTheStoredShift)
{
    struct ShiftCase {
        int shift;
        bool speed;
        const wchar_t* text;
    };
    // The divisor is 2 to the power of shift + 2: shift 0 gives 4, shift 1 gives 8 and shift 28
    // gives 2^30 = 1073741824. Shift 29 would need 2^31, which no longer fits a signed 32-bit
    // integer, and yields the marker text.
    const ShiftCase cases[] = {{0, true, L"speed / 4"},
                               {1, false, L"frequency / 8"},
                               {2, true, L"speed / 16"},
                               {28, true, L"speed / 1073741824"},
                               {29, true, L"???"},
                               {255, false, L"???"}};
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.shift);
        // The function takes a pointer to a stored byte, so the case value is narrowed first. 255
        // is the largest value such a byte can hold.
        const auto byte = static_cast<std::uint8_t>(c.shift);
        EXPECT_EQ(FormatDividedQuantity(&byte, c.speed), c.text);
    }
    EXPECT_EQ(FormatDividedQuantity(nullptr, true), L"???");
}

TEST(UnitLabelTextsTest, UnitWithMeasurementDetection)
{
    const Unit mms = UNIT_MM_S;
    // This function numbers detections differently from GetDetectTypeText: 3 is Crest here and RMS
    // there, so the two kinds of value must not be mixed.
    const int crest = 3;
    EXPECT_EQ(FormatUnitWithDetect(&mms, &crest), L"mm/s Crest");
    // Without a detection the caller's fallback text replaces the whole label, unit included.
    EXPECT_EQ(FormatUnitWithDetect(&mms, nullptr, L"Level"), L"Level");
    EXPECT_EQ(FormatUnitWithDetect(nullptr, &crest), L"");
}
