/*
 * Exercises parameters that pick one value from a set, and the measurement kind, whose set depends
 * on a context number. A value can be read and written as a name, translated or English, and as a
 * number for storage. Parsing a name and accepting its value are separate steps, so a known name
 * can still be refused. Several kinds add a held value that is not on offer to the end of their
 * choice list. The words come from global catalogues, so a test that replaces some must run in the
 * fixture that restores them.
 */
#include "params/ParamDstDataType.hpp"
#include "params/ParamEnumKinds.hpp"

#include "TestParams.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace k6120;

// The texts of a choice list, in order.
std::vector<std::wstring> ChoiceTexts(const Param& param)
{
    std::vector<std::wstring> texts;
    for (const auto& v : param.GetValidValues()) {
        texts.push_back(param.GetVariableText(*v));
    }
    return texts;
}

// Reads the values behind a choice list by casting each entry to the variable type for E. E has to
// be the parameter's own value type: with another one the cast gives null, the test fails and the
// entry is left out.
template <class E>
std::vector<E> ChoiceValues(const Param& param)
{
    std::vector<E> values;
    for (const auto& v : param.GetValidValues()) {
        const auto* typed = dynamic_cast<const VariableTemplate<E>*>(v.get());
        EXPECT_NE(typed, nullptr);
        // The fatal ASSERT_NE cannot be used in a function that returns a value, so null has to be
        // stepped around by hand.
        if (typed != nullptr) {
            values.push_back(typed->value);
        }
    }
    return values;
}

// A language with a few translated words, as a loaded language file gives; English again after.
class EnumLanguageTest : public ::testing::Test {
protected:
    // Runs after each test of the fixture, even one that ended early on a fatal assertion, so
    // changed words cannot leak into later tests.
    void TearDown() override
    {
        texts::MeasDlg.ResetToDefaults();
        texts::GraphPropertiesDlg.ResetToDefaults();
    }
};

// ----- the enumeration layers -----

TEST(EnumParamTest, ValueTextsAndParsingOfANameList)
{
    DetectTypes field = 0;
    auto param = std::make_shared<ParamDstDetectType>(&field);
    EXPECT_EQ(param->GetName(), L"Detect Type");
    EXPECT_EQ(param->GetShortLabel(), L"detect");
    EXPECT_EQ(param->GetText(7), L"Scaled P-P");
    // Numbers without a name give a text instead of an exception, below the range as well as above
    // it.
    EXPECT_EQ(param->GetText(9), L"undef");
    EXPECT_EQ(param->GetText(-1), L"undef");
    EXPECT_EQ(param->Parse(L"Scaled P-P"), 7);
    // Names must match exactly: case and leading blanks both count.
    EXPECT_THROW(param->Parse(L"scaled p-p"), Exceptions::InvalidText);
    EXPECT_THROW(param->Parse(L" RMS"), Exceptions::InvalidText);
    // The list has its own order, not that of the numbers: Scaled P-P is 7 and comes third.
    EXPECT_EQ(ChoiceTexts(*param), (std::vector<std::wstring>{L"RMS", L"Scaled 0-P", L"Scaled P-P", L"True 0-P",
                                                              L"True P-P", L"AVG", L"Crest", L"Kurtosis"}));
}

TEST(EnumParamTest, SetRefusesDisallowedValuesAndKeepsTheField)
{
    AxeMetricsField field = 1;
    ParamDstAxeX param(&field);
    int calls = 0;
    // The comma operator counts the call and then returns true as the listener's answer.
    param.AddAfterChange([&calls](const AxeMetricsField&, const AxeMetricsField&) { return ++calls, true; });
    // "dB" parses (the name exists) but is not allowed on the X axis.
    EXPECT_EQ(param.Parse(L"dB"), 2);
    // The text gets through parsing and is stopped by the check of allowed values, hence
    // InvalidValue and not InvalidText.
    EXPECT_THROW(param.SetFromText(L"dB"), Exceptions::InvalidValue);
    EXPECT_THROW(param.Set(2), Exceptions::InvalidValue);
    EXPECT_THROW(param.SetFromText(L"decibel"), Exceptions::InvalidText);
    EXPECT_EQ(field, 1);
    EXPECT_EQ(calls, 0);
    param.SetFromText(L"lin");
    EXPECT_EQ(field, 0);
    // The refused attempts above did not reach the listener; this one real change did, once.
    EXPECT_EQ(calls, 1);
}

TEST(EnumParamTest, ChoiceListAppendsAHeldValueThatIsNotListed)
{
    DetectTypes field = 9;
    ParamDstDetectType param(&field);
    auto values = ChoiceValues<DetectTypes>(param);
    // The eight offered values come first and the held 9 is added behind them.
    EXPECT_EQ(values, (std::vector<DetectTypes>{0, 6, 7, 1, 2, 5, 3, 4, 9}));
    const auto list = param.GetValidValues();
    // An entry in the choice list is not always one that may be set: this one is current but
    // invalid.
    EXPECT_FALSE(param.IsValidVariable(*list.back()));
    EXPECT_TRUE(param.IsCurrent(*list.back()));
    EXPECT_THROW(param.ValidateCurrent(), Exceptions::InvalidValue);
    // Setting the value the field holds does nothing, even an invalid one.
    EXPECT_NO_THROW(param.Set(9));
    // Replaces the invalid value with the default, 0.
    param.CorrectCurrent();
    EXPECT_EQ(field, 0);
}

TEST(EnumParamTest, StorageTextIsTheDecimalNumber)
{
    MeasWindow window;
    window.SetType(4);
    ParamDstWindow param(&window, ParamNumberFormat{}, {});
    EXPECT_EQ(param.GetStorageText(), L"4");
    struct Case {
        const char* name;
        const wchar_t* text;
        int expected;  // -1 invalid_argument, -2 out_of_range, -3 InvalidValue
    };
    // Reading stops at the first character that is not a digit, and blanks or a sign in front are
    // accepted. The number must then fit 32 unsigned bits, and last of all be an allowed type: 7
    // passes the first two steps and fails the third.
    const Case cases[] = {
        {"plain", L"2", 2},
        {"blanks before", L"  3", 3},
        {"letters after", L"1xyz", 1},
        {"sign", L"+0", 0},
        {"empty", L"", -1},
        {"letter first", L"x1", -1},
        {"negative", L"-1", -2},
        {"beyond 32 bits", L"4294967296", -2},
        {"beyond 64 bits", L"99999999999999999999", -2},
        {"not allowed", L"7", -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No accepted case gives 4, so finding it afterwards shows that a refused text changed
        // nothing.
        window.SetType(4);
        switch (c.expected) {
        case -1: EXPECT_THROW(param.SetFromStorageText(c.text), std::invalid_argument); break;
        case -2: EXPECT_THROW(param.SetFromStorageText(c.text), std::out_of_range); break;
        case -3: EXPECT_THROW(param.SetFromStorageText(c.text), Exceptions::InvalidValue); break;
        default: param.SetFromStorageText(c.text); break;
        }
        EXPECT_EQ(window.GetType(), c.expected >= 0 ? c.expected : 4);
    }
}

TEST(EnumParamTest, StorageParseErrorsCarryTheStandardTexts)
{
    try {
        ParseEnumStorageText(L"abc");
        FAIL();
    } catch (const std::invalid_argument& e) {
        // The message texts are compared whole: a text without a number names the conversion,
        // while a number out of range has an empty message.
        EXPECT_STREQ(e.what(), "invalid stoll argument");
    }
    try {
        ParseEnumStorageText(L"-5");
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "");
    }
    // The largest 32-bit number is still accepted here; whether a value is allowed is for the
    // parameter to decide.
    EXPECT_EQ(ParseEnumStorageText(L"4294967295"), 4294967295u);
}

TEST(EnumParamTest, RawStreamMovesTheFourBytes)
{
    StatAveragingTypes field = 3;
    ParamDstStatAvg param(&field);
    paramtest::MemoryStream out;
    ASSERT_TRUE(param.Write(out.stream));
    // The low byte comes first, so 3 is written as 3, 0, 0, 0.
    EXPECT_EQ(out.bytes, (std::vector<std::uint8_t>{3, 0, 0, 0}));
    paramtest::MemoryStream in({2, 0, 0, 0});
    ASSERT_TRUE(param.Read(in.stream));
    EXPECT_EQ(field, 2);
}

TEST_F(EnumLanguageTest, TranslatedNamesParseInBothLanguagesAndShowByTheSwitch)
{
    texts::MeasDlg.DetectRMS = L"Efektivní";
    DetectTypes field = 0;
    ParamDstDetectType param(&field);
    EXPECT_EQ(param.GetValueText(), L"Efektivní");
    // The switch affects what is shown; parsing goes on accepting both languages, as the next
    // checks prove.
    param.SetTranslate(false);
    EXPECT_EQ(param.GetValueText(), L"RMS");
    field = 3;
    EXPECT_EQ(param.Parse(L"Efektivní"), 0);
    EXPECT_EQ(param.Parse(L"RMS"), 0);
    EXPECT_THROW(param.Parse(L"rms"), Exceptions::InvalidText);
    // A name no section translates parses only in English.
    OctResolutions resolution = 0;
    ParamDstOctResolution octave(&resolution);
    EXPECT_EQ(octave.Parse(L"1/3"), 1);
    // "undef" after a translation: the translated and the English word.
    texts::MeasDlg.undef = L"nedef";
    // Translation is still switched off at this point, so the English word appears although a
    // translated one exists.
    EXPECT_EQ(param.GetText(12), L"undef");
    param.SetTranslate(true);
    EXPECT_EQ(param.GetText(12), L"nedef");
}

// ----- the kinds' lists -----

struct KindCase {
    // Labels a failing case; the text compared with GetName is displayName.
    const char* name;
    std::shared_ptr<Param> param;
    std::wstring displayName;
    std::wstring storageKey;
    // The expected list while the variable still holds its starting value, which may add an entry
    // that is not on offer.
    std::vector<std::wstring> choices;
    std::wstring defaultText;
};

TEST(EnumKindsTest, NamesChoicesAndDefaultsOfEveryKind)
{
    // Each kind that uses this array has its own zeroed slot, so setting one parameter cannot
    // disturb another.
    std::int32_t f[24] = {};
    // This kind does not number its values from zero, as decade is 10, so it starts from 2 and not
    // from a slot of the array.
    DensityInterval interval = 2;
    MeasWindow window;
    // The parameters keep addresses of the variables declared above. Those have to be declared
    // first so that they outlive this list.
    const std::vector<KindCase> cases = {
        {"detect", std::make_shared<ParamDstDetectType>(&f[0]), L"Detect Type", L"Detect Type",
         {L"RMS", L"Scaled 0-P", L"Scaled P-P", L"True 0-P", L"True P-P", L"AVG", L"Crest", L"Kurtosis"}, L"RMS"},
        {"tolvek detect", std::make_shared<ParamDstDetectTypeTolvek>(&f[1]), L"Detect Type", L"Detect Type",
         {L"RMS", L"PEAK"}, L"RMS"},
        {"autocorrelation", std::make_shared<ParamDstAutocor>(&f[2]), L"Autocorrelation", L"Autocorrelation",
         {L"no", L"normal", L"biased", L"unbiased"}, L"no"},
        {"window", std::make_shared<ParamDstWindow>(&window, ParamNumberFormat{}, nullptr), L"Window", L"Window",
         {L"hanning", L"rectangular", L"transient", L"exponential", L"flat top"}, L"hanning"},
        {"statistic averaging", std::make_shared<ParamDstStatAvg>(&f[3]), L"Averaging", L"Averaging",
         {L"linear", L"maximum", L"minimum", L"median"}, L"linear"},
        {"spectrum averaging", std::make_shared<ParamDstSpecAvg>(&f[4], true), L"Averaging", L"Averaging",
         {L"linear", L"peak hold", L"exponential"}, L"linear"},
        {"spectrum averaging short", std::make_shared<ParamDstSpecAvg>(&f[5], false), L"Averaging", L"Averaging",
         {L"linear", L"peak hold"}, L"linear"},
        {"spectrum averaging ex", std::make_shared<ParamDstSpecAvgEx>(&f[6], true), L"Averaging", L"Averaging",
         {L"linear", L"peak hold", L"exponential", L"time synchro"}, L"linear"},
        {"spectrum averaging ex short", std::make_shared<ParamDstSpecAvgEx>(&f[7], false), L"Averaging", L"Averaging",
         {L"linear", L"peak hold", L"time synchro"}, L"linear"},
        {"fresp", std::make_shared<ParamDstFrespResult>(&f[8]), L"Result Type", L"Result Type",
         {L"H1", L"H2", L"H3", L"PAS"}, L"H1"},
        {"octave resolution", std::make_shared<ParamDstOctResolution>(&f[9]), L"Resolution", L"Resolution",
         {L"1/1", L"1/3", L"1/12", L"1/24"}, L"1/1"},
        {"octave weighting", std::make_shared<ParamDstOctWeighting>(&f[10]), L"Frequency Weighting",
         L"Frequency Weighting", {L"none", L"A", L"B", L"C", L"D"}, L"none"},
        {"start of rec", std::make_shared<ParamDstStartOfRec>(&f[11]), L"Start of Rec", L"Start of Rec",
         {L"freerun", L"external", L"amplitude"}, L"freerun"},
        {"sampling", std::make_shared<ParamDstSampling>(&f[12], true), L"Sampling", L"Sampling",
         {L"standard", L"fast"}, L"standard"},
        {"value type", std::make_shared<ParamDstValueType>(&f[13], false), L"Detect Type", L"detect",
         {L"RMS", L"0-P", L"P-P", L"undef"}, L"RMS"},
        {"axis x", std::make_shared<ParamDstAxeX>(&f[14]), L"Axis X", L"metric x", {L"lin", L"log"}, L"lin"},
        {"axis y", std::make_shared<ParamDstAxeY>(&f[15]), L"Axis Y", L"metric y", {L"lin", L"log", L"dB"}, L"lin"},
        {"graph lines", std::make_shared<ParamDstGraphLines>(&f[16]), L"Graph Lines", L"graph lines",
         {L"continuous", L"discrete"}, L"continuous"},
        {"point direction", std::make_shared<ParamDstPointDirection>(&f[17]), L"Point Direction", L"point direction",
         {L"radial", L"axial"}, L"radial"},
        {"severity", std::make_shared<ParamDstSeverityType>(&f[18]), L"Severity Type", L"severity_type",
         {L"absolute", L"by speed"}, L"absolute"},
        {"component", std::make_shared<ParamDstComponent>(&f[19], nullptr), L"Component", L"component",
         {L"ac+dc", L"ac", L"dc"}, L"ac+dc"},
        {"density interval", std::make_shared<ParamDstDensityInterval>(&interval), L"Interval", L"Interval",
         {L"octave", L"decade"}, L"octave"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.param->GetName(), c.displayName);
        EXPECT_EQ(c.param->GetStorageKey(), c.storageKey);
        // The value type field holds 0 ("undef"), which it does not offer: it is appended.
        EXPECT_EQ(ChoiceTexts(*c.param), c.choices);
        // The choices are compared before this call because it replaces the held value, and an
        // added entry such as undef would vanish with it.
        c.param->SetDefault();
        EXPECT_EQ(c.param->GetValueText(), c.defaultText);
        // Every offered value is valid and round-trips through its text and its storage text.
        for (const auto& v : c.param->GetValidValues()) {
            // An entry listed just because it is held cannot be set, so it is passed over.
            if (!c.param->IsValidVariable(*v)) {
                continue;
            }
            // Both texts are taken while this value is set. The default is then restored before
            // each read, so for a value other than the default the text itself has to bring it
            // back.
            c.param->SetVariable(*v);
            const std::wstring text = c.param->GetValueText();
            const std::wstring stored = c.param->GetStorageText();
            c.param->SetDefault();
            c.param->SetFromText(text);
            EXPECT_EQ(c.param->GetValueText(), text);
            c.param->SetDefault();
            c.param->SetFromStorageText(stored);
            EXPECT_EQ(c.param->GetValueText(), text);
        }
    }
}

TEST(EnumKindsTest, CreatorFlagsNarrowTheAllowedValues)
{
    SpecAveragingTypes spec = 0;
    ParamDstSpecAvg noExp(&spec, false);
    EXPECT_THROW(noExp.Set(2), Exceptions::InvalidValue);
    SpecAveragingTypesEx specEx = 0;
    ParamDstSpecAvgEx noExpEx(&specEx, false);
    EXPECT_THROW(noExpEx.Set(2), Exceptions::InvalidValue);
    // Leaving out exponential does not renumber the rest: time synchro keeps the value 3 and stays
    // allowed, although 2 is refused.
    noExpEx.Set(3);
    EXPECT_EQ(specEx, 3);
    GraphLines lines = 0;
    ParamDstGraphLines graph(&lines);
    EXPECT_THROW(graph.Set(2), Exceptions::InvalidValue);
    // Written straight into the variable, past the check. The value has a name to show even though
    // Set refuses it.
    lines = 2;
    EXPECT_EQ(graph.GetValueText(), L"both");
    EXPECT_EQ(spec, 0);
}

TEST(EnumKindsTest, ValueTypeUndefIsNamedButOnlyAllowedWhereTheCreatorSaysSo)
{
    ValueTypes field = 0;
    ParamDstValueType shortList(&field, false);
    EXPECT_EQ(shortList.GetValueText(), L"undef");
    // The variable holds 0, so undef is the added last entry, and without the creator's flag it is
    // not valid.
    EXPECT_FALSE(shortList.IsValidVariable(*shortList.GetValidValues().back()));
    shortList.CorrectCurrent();
    // Without the flag the default is 3, shown as RMS, so the correction moves away from undef.
    EXPECT_EQ(field, 3);

    ValueTypes other = 3;
    ParamDstValueType full(&other, true);
    // With the flag, undef is allowed and becomes the default as well.
    EXPECT_EQ(full.GetDefault(), 0);
    // Allowed does not mean offered: undef is missing from the list while 3 is held, and joins it
    // at the end once it is the held value.
    EXPECT_EQ(ChoiceTexts(full), (std::vector<std::wstring>{L"RMS", L"0-P", L"P-P"}));
    full.Set(0);
    EXPECT_EQ(ChoiceTexts(full), (std::vector<std::wstring>{L"RMS", L"0-P", L"P-P", L"undef"}));
}

TEST(EnumKindsTest, SamplingFastOnlyWhereAllowed)
{
    Sampling field = 0;
    ParamDstSampling param(&field, false);
    // Without permission for fast sampling there is no choice to make, so the row stays hidden
    // while standard is held.
    EXPECT_FALSE(param.IsShown());
    EXPECT_THROW(param.Set(1), Exceptions::InvalidValue);
    EXPECT_EQ(field, 0);
    field = 1;
    // A record that already holds fast shows the row again, although the value fails validation.
    EXPECT_TRUE(param.IsShown());
    EXPECT_THROW(param.ValidateCurrent(), Exceptions::InvalidValue);
    ParamDstSampling allowed(&field, true);
    EXPECT_NO_THROW(allowed.ValidateCurrent());
    field = 0;
    // With permission the row shows for the standard value too.
    EXPECT_TRUE(allowed.IsShown());
}

TEST(EnumKindsTest, ComponentFollowsItsDetectTypeWithoutListeners)
{
    DetectTypes detect = 0;
    Component component = 1;
    auto controller = std::make_shared<ParamDstDetectType>(&detect);
    ParamDstComponent param(&component, controller);
    EXPECT_TRUE(param.IsShown());
    // Nothing has to be called on the component afterwards: its next IsShown already gives the new
    // answer.
    controller->SetFromText(L"Crest");
    EXPECT_FALSE(param.IsShown());
    // Hidden but still valid and settable.
    param.Set(2);
    EXPECT_EQ(component, 2);
}

TEST(EnumKindsTest, WindowHasShiftAndLengthRowsForTransientAndExponential)
{
    MeasWindow window;
    // The span is in seconds and the rows are in milliseconds, so 0.5 sets a limit of 500. It is
    // handed over as a function that reads this variable when called.
    double span = 0.5;
    ParamDstWindow param(&window, ParamNumberFormat{}, [&span] { return span; });
    EXPECT_TRUE(param.GetChildren().empty());
    param.SetFromText(L"transient");
    // The rows depend on the window type, so they are fetched again after each change of type.
    auto children = param.GetChildren();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->GetName(), L"Shift [ms]");
    EXPECT_EQ(children[1]->GetName(), L"Length [ms]");
    // The children are bound to the record and validated against its time span (500 ms).
    children[1]->SetFromText(L"250");
    EXPECT_EQ(*window.GetLength(), 250.0f);
    // The limits themselves are excluded: a length equal to the full span is refused, and so is a
    // shift of exactly -500.
    EXPECT_THROW(children[1]->SetFromText(L"500"), Exceptions::MustBeLess);
    EXPECT_THROW(children[0]->SetFromText(L"-500"), Exceptions::MustBeGreater);
    param.SetFromText(L"exponential");
    EXPECT_EQ(param.GetChildren().size(), 2u);
    param.SetFromText(L"flat top");
    EXPECT_TRUE(param.GetChildren().empty());
}

TEST(EnumKindsTest, DensityIntervalNamesByMapAndNeverListsAHeldValue)
{
    DensityInterval field = 5;
    ParamDstDensityInterval param(&field);
    EXPECT_EQ(param.GetValueText(), L"undef");
    // Other kinds would add the held 5 at the end; this one lists its two values and nothing else.
    EXPECT_EQ(ChoiceTexts(param), (std::vector<std::wstring>{L"octave", L"decade"}));
    EXPECT_EQ(param.Parse(L"decade"), 10u);
    // The word shown for an unknown value is not accepted as input.
    EXPECT_THROW(param.Parse(L"undef"), Exceptions::InvalidText);
    // Moves the variable off 5 first, so that setting 5 is a real change and not a repeat of the
    // held value.
    field = 2;
    EXPECT_THROW(param.Set(5), Exceptions::InvalidValue);
    EXPECT_EQ(field, 2u);
    param.SetFromStorageText(L"10");
    EXPECT_EQ(field, 10u);
    EXPECT_EQ(param.GetStorageText(), L"10");
}

TEST(EnumKindsTest, OctaveRangeTextFollowsTheFrequencyUnit)
{
    OctRanges field = 0;
    std::wstring cpm = L"CPM";
    // Holds the factor from hertz to the shown unit and a pointer to the unit's name.
    ParamFreqUnit unit{60.0, &cpm};
    ParamDstOctRange param(&field, unit);
    EXPECT_EQ(param.GetName(), L"Frequency Range [CPM]");
    // Both ends are multiplied by the factor: 16 * 60 = 960 and 16000 * 60 = 960000.
    EXPECT_EQ(param.GetText(0), L"960-960000");
    EXPECT_EQ(param.GetText(8), L"60-3780");
    // Texts are matched in the shown unit, so the range in hertz is unknown while CPM is in use.
    EXPECT_THROW(param.Parse(L"16-16000"), Exceptions::InvalidText);
    EXPECT_EQ(param.Parse(L"60-3780"), 8);
    EXPECT_EQ(ChoiceTexts(param).front(), L"960-960000");
    EXPECT_EQ(ChoiceTexts(param).back(), L"60-3780");

    ParamDstOctRange fractional(&field, ParamFreqUnit{60.9, &cpm});
    // The factor is cut to a whole number before multiplying. With 60.9 itself the lower end would
    // be 974.
    EXPECT_EQ(fractional.GetText(0), L"960-960000");
    ParamDstOctRange hertz(&field, ParamFreqUnit{1.0, nullptr});
    // Without a pointer to a unit name, question marks take its place.
    EXPECT_EQ(hertz.GetName(), L"Frequency Range [???]");
    EXPECT_EQ(hertz.GetText(3), L"4-4000");
    hertz.SetTranslate(false);
    EXPECT_EQ(hertz.GetText(9), L"undef");
    field = 9;
    // The held 9 names no range and is not added, so the list keeps its nine entries.
    EXPECT_EQ(ChoiceTexts(hertz).size(), 9u);
}

// ----- the measurement kind -----

ParamDataType Kind(int n) { return static_cast<ParamDataType>(n); }

TEST(DataTypeParamTest, ListsAndDefaultsByContext)
{
    // The count is what the context offers, which can be less than what it allows.
    struct Case {
        int context;
        const wchar_t* name;
        std::size_t offered;
        int defaultKind;
    };
    const Case cases[] = {{0, L"Type", 19, 1},  {1, L"Type", 31, 1},    {2, L"Type", 29, 1}, {3, L"Type", 3, 19},
                          {4, L"Type", 30, 1},  {5, L"Subtype", 6, 1}, {6, L"Subtype", 5, 4}, {7, L"Type", 39, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        // Starting from the context's default, which is on offer, keeps the list free of an added
        // entry, so its size is the number of offered kinds.
        ParamDataType field = Kind(c.defaultKind);
        ParamDstDataType param(&field, ParamDataTypeSetup{c.context, L"", false}, nullptr);
        EXPECT_EQ(param.GetName(), c.name);
        EXPECT_EQ(param.GetShortLabel(), L"type");
        EXPECT_EQ(param.GetValidValues().size(), c.offered);
        EXPECT_EQ(param.GetDefault(), Kind(c.defaultKind));
        EXPECT_NO_THROW(param.ValidateCurrent());
    }
    ParamDataType field = Kind(19);
    ParamDstDataType octave(&field, ParamDataTypeSetup{3, L"", false}, nullptr);
    EXPECT_EQ(ChoiceTexts(octave),
              (std::vector<std::wstring>{L"octave spectrum", L"sound level", L"equivalent sound level"}));
}

TEST(DataTypeParamTest, AllowedButNotOfferedKindStaysAndIsListedLast)
{
    ParamDataType field = Kind(34);
    ParamDstDataType param(&field, ParamDataTypeSetup{1, L"hint", false}, nullptr);
    EXPECT_EQ(param.GetRemark(), L"hint");
    EXPECT_NO_THROW(param.ValidateCurrent());
    const auto values = ChoiceValues<ParamDataType>(param);
    // Context 1 offers 31 kinds, and the held 34 makes one more. Unlike an added value of the
    // detect type, this one passes validation.
    ASSERT_EQ(values.size(), 32u);
    EXPECT_EQ(values.back(), Kind(34));
    EXPECT_EQ(param.GetValueText(), L"density");
}

TEST(DataTypeParamTest, DisallowedKindIsRepairedToTheContextDefault)
{
    ParamDataType field = Kind(19);
    ParamDstDataType param(&field, ParamDataTypeSetup{0, L"", false}, nullptr);
    EXPECT_THROW(param.ValidateCurrent(), Exceptions::InvalidValue);
    // Kind 19 is the default of context 3 but not allowed in context 0, so the repair falls back
    // to that context's default, 1.
    param.RepairCurrent();
    EXPECT_EQ(field, Kind(1));
    // Context 7 has a default too, so a kind it does not allow is repaired as well.
    ParamDataType other = Kind(5);
    ParamDstDataType all(&other, ParamDataTypeSetup{7, L"", false}, nullptr);
    all.RepairCurrent();
    EXPECT_EQ(other, Kind(1));
}

TEST(DataTypeParamTest, ShortNamesAndUndefParsing)
{
    ParamDataType field = Kind(4);
    ParamDstDataType param(&field, ParamDataTypeSetup{1, L"", true}, nullptr);
    EXPECT_EQ(param.GetText(Kind(1)), L"");
    // The blank at the end belongs to the short name.
    EXPECT_EQ(param.GetText(Kind(12)), L"g-demod ");
    EXPECT_EQ(param.Parse(L""), Kind(1));
    // With short names switched on, the long name of kind 1 is no longer accepted.
    EXPECT_THROW(param.Parse(L"overall"), Exceptions::InvalidText);
    // Here undef can be parsed, giving kind 0, and it is the check of allowed kinds that refuses
    // it in the next step.
    EXPECT_EQ(param.Parse(L"undef"), Kind(0));
    EXPECT_THROW(param.SetFromText(L"undef"), Exceptions::InvalidValue);
    EXPECT_EQ(field, Kind(4));
}

TEST(DataTypeParamTest, UnknownContextFailsListsButNotTexts)
{
    ParamDataType field = Kind(1);
    ParamDstDataType param(&field, ParamDataTypeSetup{8, L"", false}, nullptr);
    // The context is not checked at construction. Whatever needs its lists or default throws,
    // while names, texts and parsing go on working.
    EXPECT_THROW(param.GetValidValues(), Exceptions::UnknownConstrain);
    EXPECT_THROW(param.ValidateCurrent(), Exceptions::UnknownConstrain);
    EXPECT_THROW(param.SetDefault(), Exceptions::UnknownConstrain);
    EXPECT_THROW(param.Set(Kind(4)), Exceptions::UnknownConstrain);
    EXPECT_EQ(param.GetValueText(), L"overall");
    EXPECT_EQ(param.Parse(L"spectrum"), Kind(4));
    EXPECT_EQ(param.GetName(), L"Type");
    // The failed calls above, SetDefault and Set among them, left the variable untouched.
    EXPECT_EQ(field, Kind(1));
}

TEST(DataTypeParamTest, BeforeChangeListenerDoesTheChangeItself)
{
    ParamDataType field = Kind(1);
    int afterCalls = 0;
    std::shared_ptr<ParamDstDataType> param;
    param = std::make_shared<ParamDstDataType>(
        &field, ParamDataTypeSetup{0, L"", false}, [&field](const ParamDataType& kind, const ParamDataType&) {
            field = kind;  // the record changes its kind and rebuilds its settings
            // False ends the change here: the listener has already written the kind, and the
            // listeners for after the change are not called.
            return false;
        });
    // Counts calls, to show that a change handled by the first listener does not get this far.
    param->AddAfterChange([&afterCalls](const ParamDataType&, const ParamDataType&) { return ++afterCalls, true; });
    param->SetFromText(L"spectrum");
    EXPECT_EQ(field, Kind(4));
    EXPECT_EQ(afterCalls, 0);
    // A kind outside the lists never reaches the listener.
    EXPECT_THROW(param->Set(Kind(19)), Exceptions::InvalidValue);
    EXPECT_EQ(field, Kind(4));
}

}  // namespace
