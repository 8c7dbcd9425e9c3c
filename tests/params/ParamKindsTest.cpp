/*
 * Tests how each kind of parameter turns text into a value and back: integers, floating-point
 * numbers, frequencies, values with units and switches. A parameter works on a field owned by the
 * test through a pointer, so SetFromText shows up in the local variable, while Parse only returns
 * the result. ExpectParses runs the tables of texts and also checks that rejected text changes
 * nothing. Switch words come from the shared texts::Common, so a test that changes them must
 * restore them.
 */
#include "params/Param.hpp"

#include "TestParams.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace k6120;
using paramtest::FreqParam;
using paramtest::GainParam;
using paramtest::NumberParam;
using paramtest::ShownParam;
using paramtest::SwitchOnOff;
using paramtest::SwitchYesNo;

// Puts translations into the section members, as a loaded language file does; restores English.
class LanguageTest : public ::testing::Test {
protected:
    // Tests call this themselves, so they choose when the language changes relative to creating
    // the parameter and reading its texts.
    void Translate()
    {
        texts::Common.on = L"zap";
        texts::Common.off = L"vyp";
        texts::Common.yes = L"ano";
        texts::Common.no = L"ne";
    }
    // Runs even after a failed assertion. The texts are shared by the whole process, so translated
    // words would otherwise leak into later tests.
    void TearDown() override { texts::Common.ResetToDefaults(); }
};

// A parse case: the text and the value it gives, or nullopt for InvalidText.
template <class T>
struct ParseCase {
    const wchar_t* text;
    std::optional<T> value;
};

// The field must be the one param points to, otherwise the check that rejected text leaves it
// unchanged proves nothing. Accepted texts are only parsed, so the field keeps its value from case
// to case.
template <class P, class T>
void ExpectParses(P& param, T& field, std::initializer_list<ParseCase<T>> cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE("text \"" + platform::WideToUtf8(c.text) + "\"");
        if (c.value) {
            EXPECT_EQ(param.Parse(c.text), *c.value);
        } else {
            const T before = field;
            int calls = 0;
            param.AddAfterChange([&calls](const T&, const T&) { return ++calls, true; });
            // Parse and SetFromText must refuse the same texts, and SetFromText must do so before
            // it writes the field or runs an after-change callback.
            EXPECT_THROW(param.Parse(c.text), Exceptions::InvalidText);
            EXPECT_THROW(param.SetFromText(c.text), Exceptions::InvalidText);
            EXPECT_EQ(field, before);
            EXPECT_EQ(calls, 0);
        }
    }
}

TEST(ParamKindsTest, SignedIntegersParseWithTheStoiRules)
{
    int field = 3;
    GainParam gain(&field);
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 12abc" gives 12. The digits must follow the sign directly, which rules out "- 1". 2147483648
    // is one above the largest int.
    ExpectParses<GainParam, int>(gain, field,
                                 {{L"  12abc", 12},
                                  {L"-5", -5},
                                  {L"+7", 7},
                                  {L"2147483647", 2147483647},
                                  {L"-2147483648", -2147483647 - 1},
                                  {L"2147483648", std::nullopt},
                                  {L"abc", std::nullopt},
                                  {L"", std::nullopt},
                                  {L"- 1", std::nullopt}});
    EXPECT_EQ(gain.GetText(-5), L"-5");
}

// Accepts every value and offers no choices, so a rejected text can only come from the parser
// under test.
class CountParam : public ParamDstUInt32Common {
public:
    explicit CountParam(unsigned int* field) : ParamDstUInt32Common(field) {}
    unsigned int GetDefault() const override { return 0; }
    void Validate(const unsigned int&) const override {}
    VariableList GetValidValues() const override { return {}; }
};

TEST(ParamKindsTest, UnsignedIntegersAcceptZeroToTheLargest32BitValue)
{
    unsigned int field = 1;
    CountParam count(&field);
    // 4294967296 fits a 64-bit unsigned long, so the 32-bit limit needs a check of its own. "-1"
    // would wrap to 4294967295 in the C functions, and the twenty nines overflow even 64 bits.
    ExpectParses<CountParam, unsigned int>(count, field,
                                           {{L"4294967295", 4294967295u},
                                            {L" 12abc", 12u},
                                            {L"0", 0u},
                                            {L"4294967296", std::nullopt},
                                            {L"-1", std::nullopt},
                                            {L"99999999999999999999", std::nullopt},
                                            {L"x1", std::nullopt}});
    EXPECT_EQ(count.GetText(4294967295u), L"4294967295");
    EXPECT_EQ(count.GetEntryKind(), 4);
}

TEST(ParamKindsTest, NumbersParseWithTheirTypesRangesInTheCLocale)
{
    float f = 0.0f;
    NumberParam<float> single(&f);
    // "2,5" gives 2 because the comma is no decimal point in the C locale and ends the number.
    // 1e39 is above the largest float, about 3.4e38, but is accepted for double below.
    ExpectParses<NumberParam<float>, float>(single, f,
                                            {{L" 2.5kHz", 2.5f},
                                             {L"-1e3", -1000.0f},
                                             {L"1e39", std::nullopt},
                                             {L"2,5", 2.0f},
                                             {L".", std::nullopt},
                                             {L"", std::nullopt}});
    double d = 0.0;
    NumberParam<double> wide(&d);
    ExpectParses<NumberParam<double>, double>(wide, d, {{L"1e39", 1e39}, {L"1e400", std::nullopt}, {L"0x10", 16.0}});
    int i = 0;
    NumberParam<int> whole(&i);
    // The fraction is dropped, not rounded, so "12.9" gives 12. 3000000000 is a good number but
    // lies outside int.
    ExpectParses<NumberParam<int>, int>(whole, i, {{L"12.9", 12}, {L"3000000000", std::nullopt}});
    EXPECT_EQ(whole.GetEntryKind(), 3);
}

TEST(ParamKindsTest, NumbersShowWithTheirFormatAndTheNoValueMarkerAsDash)
{
    double d = 1500.0;
    NumberParam<double> number(&d);
    EXPECT_EQ(number.GetValueText(), L"1500");
    EXPECT_EQ(number.GetText(2.5), L"2.5");
    EXPECT_EQ(number.GetText(std::numeric_limits<double>::max()), L"-");
    // The largest float counts as the marker in a double too, so a missing value taken over from a
    // float field still shows as a dash.
    EXPECT_EQ(number.GetText(static_cast<double>(std::numeric_limits<float>::max())), L"-");
}

TEST(ParamKindsTest, FrequenciesShowAndParseInTheirDisplayUnit)
{
    const std::wstring cpm = L"CPM";
    float hz = 25.0f;
    // The field holds the base value and the text the scaled one: 25 * 60 shows as 1500, and
    // parsing 1500 divides by 60 again.
    FreqParam<float> single(&hz, ParamFreqUnit{60.0, &cpm});
    EXPECT_EQ(single.GetValueText(), L"1500");
    EXPECT_EQ(single.Parse(L"1500"), 25.0f);
    EXPECT_EQ(single.GetUnitText(), L"CPM");
    single.SetFromText(L"30");
    EXPECT_EQ(hz, 0.5f);

    int whole = 2;
    FreqParam<int> integer(&whole, ParamFreqUnit{60.0, &cpm});
    // Whole numbers are cut towards zero after the division: 100 / 60 = 1.67 gives 1, and -130 /
    // 60 = -2.17 gives -2. A typed 130 therefore shows as 120 once stored.
    EXPECT_EQ(integer.Parse(L"100"), 1);
    EXPECT_EQ(integer.Parse(L"130"), 2);
    EXPECT_EQ(integer.Parse(L"-130"), -2);
    EXPECT_EQ(integer.GetValueText(), L"120");

    double wide = 3.0;
    // A default-constructed unit leaves the value unscaled and supplies the placeholder text.
    FreqParam<double> none(&wide, ParamFreqUnit{});
    EXPECT_EQ(none.GetUnitText(), L"???");
    EXPECT_EQ(none.GetValueText(), L"3");
}

TEST(ParamKindsTest, ValuesWithUnitsShowScaledAndShiftedAndParseBack)
{
    float celsius = 100.0f;
    // Showing multiplies and then adds: 100 * 1.8 + 32 = 212. Parsing undoes this in reverse
    // order: (32 - 32) / 1.8 = 0.
    ShownParam shown(&celsius, 1.8f, 32.0f);
    EXPECT_EQ(shown.GetValueText(), L"212");
    EXPECT_EQ(shown.GetUnitText(), L"°F");
    shown.SetFromText(L"32");
    EXPECT_EQ(celsius, 0.0f);
    float plain = 4.0f;
    // A scale of 0 could not be undone when parsing, so it is replaced by 1. The offset 7 is
    // dropped with it, and 4 shows as 4.
    ShownParam identity(&plain, 0.0f, 7.0f);  // no conversion known
    EXPECT_EQ(identity.GetValueText(), L"4");
    EXPECT_EQ(identity.GetScale(), 1.0f);
    EXPECT_EQ(identity.GetOffset(), 0.0f);
}

// Hands two units to the base class, which derives scale and offset from them, whereas ShownParam
// is given the numbers directly.
class TemperatureParam : public ParamDstValueWithUnitTempl<float> {
public:
    TemperatureParam(float* field, const Unit& stored, const Unit& shown)
        : ParamDstValueWithUnitTempl(field, ParamNumberFormat{6, true, false, false}, stored, shown)
    {
    }
    float GetDefault() const override { return 0.0f; }
    void Validate(const float&) const override {}
    VariableList GetValidValues() const override { return {}; }
};

TEST(ParamKindsTest, ValuesWithUnitsTakeTheirConversionFromTheUnitModel)
{
    float celsius = 100.0f;
    const Unit stored(UNIT_ID_CELSIUS, PREFIX_NONE);
    const Unit shown(UNIT_ID_FAHRENHEIT, PREFIX_NONE);
    TemperatureParam temperature(&celsius, stored, shown);
    EXPECT_EQ(temperature.GetValueText(), L"212");
    EXPECT_EQ(temperature.GetUnitText(), shown.ToText());
    temperature.SetFromText(L"32");
    // Scale and offset are computed in floating point here, so the way back may miss zero by a
    // rounding error.
    EXPECT_NEAR(celsius, 0.0f, 1e-5f);

    float volts = 2.0f;
    // Volts cannot be converted to a temperature, so scale 1 and offset 0 apply and the stored
    // number is shown unchanged.
    TemperatureParam unrelated(&volts, Unit(UNIT_ID_VOLT, PREFIX_NONE), shown);
    EXPECT_EQ(unrelated.GetScale(), 1.0f);
    EXPECT_EQ(unrelated.GetOffset(), 0.0f);
    EXPECT_EQ(unrelated.GetValueText(), L"2");
}

TEST(ParamKindsTest, SwitchesOfferTrueThenFalseWithoutUserEntry)
{
    bool field = false;
    SwitchOnOff onOff(&field);
    const auto list = onOff.GetValidValues();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(onOff.EqualsVariable(VariableTemplate<bool>(false)));
    EXPECT_EQ(onOff.GetVariableText(*list[0]), L"on");
    EXPECT_EQ(onOff.GetVariableText(*list[1]), L"off");
    // Index 0 is the true entry. Choosing it writes the field, and the preselection then finds the
    // same index from the new value.
    SetChoice(onOff, list, 0);
    EXPECT_TRUE(field);
    EXPECT_EQ(FindPreselectedChoice(onOff, list), 0u);
}

TEST_F(LanguageTest, OnOffReadsEnglishAndCurrentWordsAndStoresEnglish)
{
    bool field = false;
    SwitchOnOff onOff(&field);
    Translate();
    // Both word pairs, on/off and yes/no, are understood in English and in the current language,
    // along with true and false. Matching is exact, so unlike a number, a word with a leading
    // blank or another case is refused.
    ExpectParses<SwitchOnOff, bool>(onOff, field,
                                    {{L"on", true},
                                     {L"off", false},
                                     {L"true", true},
                                     {L"false", false},
                                     {L"zap", true},
                                     {L"vyp", false},
                                     {L"ano", true},
                                     {L"ne", false},
                                     {L"yes", true},
                                     {L"no", false},
                                     {L"On", std::nullopt},
                                     {L"TRUE", std::nullopt},
                                     {L" on", std::nullopt}});
    field = true;
    EXPECT_EQ(onOff.GetValueText(), L"zap");
    // Display follows the current language while storage stays English, so the two texts differ
    // for the same field.
    EXPECT_EQ(onOff.GetStorageText(), L"on");
}

TEST_F(LanguageTest, YesNoIsStoredInEnglishSoALanguageChangeKeepsTheSetting)
{
    static ParamText name{L"Auto Range"};
    bool field = true;
    SwitchYesNo yesNo(&field, &name);
    Translate();
    EXPECT_EQ(yesNo.GetValueText(), L"ano");
    const std::wstring key = yesNo.GetStorageKey();
    const std::wstring stored = yesNo.GetStorageText();
    EXPECT_EQ(stored, L"yes");
    texts::Common.yes = L"ja";  // another language
    texts::Common.no = L"nein";
    // Cleared first, so that the true checked below can only come from the stored text.
    field = false;
    yesNo.SetFromStorageText(stored);
    EXPECT_TRUE(field);
    EXPECT_EQ(key, L"Auto Range");
    // After the second change only English and the words now set are understood: "ja" works, while
    // "ano" from the earlier language is refused.
    ExpectParses<SwitchYesNo, bool>(yesNo, field,
                                    {{L"false", false},
                                     {L"true", true},
                                     {L"on", true},
                                     {L"off", false},
                                     {L"ja", true},
                                     {L"no", false},
                                     {L"Yes", std::nullopt},
                                     {L"ano", std::nullopt}});
}

TEST(ParamKindsTest, CapitalisedWordsAreRejectedUnlessTheLanguageSpellsThemSo)
{
    bool field = false;
    SwitchYesNo yesNo(&field);
    EXPECT_THROW(yesNo.Parse(L"Yes"), Exceptions::InvalidText);
    // Matching compares with the current word exactly as spelled, so "Yes" becomes valid once the
    // language itself writes it with a capital.
    texts::Common.yes = L"Yes";
    EXPECT_TRUE(yesNo.Parse(L"Yes"));
    // This test does not use the LanguageTest fixture, so it has to restore the shared words
    // itself.
    texts::Common.ResetToDefaults();
}

}  // namespace
