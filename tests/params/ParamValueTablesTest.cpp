/*
 * Pins the constant tables that parameters draw on: display names, data kinds per context, value
 * lists, rates, unit sets and octave band edges. Name tables are compared through English, while
 * the context tests turn names back into kind numbers with KindOf and KindsOf and compare those
 * with the offered and allowed tables. The long name table is therefore the base of the context
 * tests: a changed name there makes them fail too. Most comparisons are exact, so reordering a
 * table breaks them just as a lost entry does.
 */
#include "params/ParamValueTables.hpp"

#include "platform/WideText.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace k6120;
using namespace k6120::paramTables;

// A null entry becomes a visible marker, so a gap in a table shows up as a readable mismatch at
// its index instead of a crash.
std::vector<std::wstring> English(const ParamNameList& names)
{
    std::vector<std::wstring> texts;
    for (const ParamText* name : names) {
        texts.emplace_back(name != nullptr ? name->English() : L"<null>");
    }
    return texts;
}

TEST(ValueTablesTest, EnumerationNamesAreTheTablesOfTheSettings)
{
    struct Case {
        const char* name;
        const ParamNameList& names;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {"tolvek detect", TolvekDetectTypeNames(), {L"RMS", L"PEAK"}},
        {"detect",
         DetectTypeNames(),
         {L"RMS", L"True 0-P", L"True P-P", L"Crest", L"Kurtosis", L"AVG", L"Scaled 0-P", L"Scaled P-P"}},
        {"octave resolution", OctResolutionNames(), {L"1/1", L"1/3", L"1/12", L"1/24"}},
        {"octave weighting", OctWeightingNames(), {L"none", L"A", L"B", L"C", L"D"}},
        {"sampling", SamplingNames(), {L"standard", L"fast"}},
        {"autocorrelation", AutocorrNames(), {L"no", L"normal", L"biased", L"unbiased"}},
        {"fresp result", FrespResultNames(), {L"H1", L"H2", L"H3", L"PAS"}},
        {"recorder trigger", RecorderTriggerNames(), {L"freerun", L"external", L"amplitude"}},
        {"spectrum averaging", SpecAveragingNames(), {L"linear", L"peak hold", L"exponential"}},
        {"spectrum averaging ex", SpecAveragingExNames(), {L"linear", L"peak hold", L"exponential", L"time synchro"}},
        {"window", WindowNames(), {L"hanning", L"rectangular", L"transient", L"exponential", L"flat top"}},
        {"statistic averaging", StatAveragingNames(), {L"linear", L"maximum", L"minimum", L"median"}},
        {"axis", AxeMetricsNames(), {L"lin", L"log", L"dB"}},
        {"component", ComponentNames(), {L"ac+dc", L"ac", L"dc"}},
        {"graph lines", GraphLinesNames(), {L"continuous", L"discrete", L"both"}},
        {"point direction", PointDirectionNames(), {L"radial", L"axial"}},
        {"severity", SeverityTypeNames(), {L"absolute", L"by speed"}},
        {"value type", ValueTypeNames(), {L"undef", L"0-P", L"P-P", L"RMS"}},
    };
    // The trace names the table at fault, because all cases share the one comparison below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(English(c.names), c.expected);
    }
}

TEST(ValueTablesTest, NameMapsByKey)
{
    std::map<int, std::wstring> roles;
    // Copying into a map with int keys makes the comparison independent of the key type and
    // iteration order of the table.
    for (const auto& [key, text] : ChannelRoleNames()) {
        roles[key] = std::wstring(text->English());
    }
    EXPECT_EQ(roles, (std::map<int, std::wstring>{{0, L"Channel"},
                                                  {1, L"Channel A"},
                                                  {2, L"Channel B"},
                                                  {3, L"Input"},
                                                  {4, L"Output"},
                                                  {5, L"Ampl Trig Channel"}}));
    std::map<int, std::wstring> kinds;
    for (const auto& [key, text] : RecordChannelKindNames()) {
        kinds[key] = std::wstring(text->English());
    }
    EXPECT_EQ(kinds, (std::map<int, std::wstring>{{0, L"AC"}, {1, L"DC"}, {2, L"Speed"}}));
    // Stops here if the size is wrong. The keys are not running numbers: 2 and 10 are the
    // frequency ratios of an octave and a decade.
    ASSERT_EQ(DensityIntervalNames().size(), 2u);
    EXPECT_EQ(DensityIntervalNames().at(2)->English(), L"octave");
    EXPECT_EQ(DensityIntervalNames().at(10)->English(), L"decade");
}

// Kind numbers by long name, read back from the name table: the context lists below are written
// with the names, so they check the numbered lists independently.
ParamDataType KindOf(const std::wstring& name)
{
    // The position in the long name table is the kind number, so this search inverts the table;
    // the first match wins.
    const ParamNameList& names = DataTypeLongNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Several unused numbers share the text undef. Without this test a lookup of undef would
        // return 0 as if it were a real kind.
        if (names[i]->English() == name && name != L"undef") {
            return static_cast<ParamDataType>(i);
        }
    }
    // A fatal assertion needs a void function, so the failure is only recorded. The 0 returned
    // keeps the caller's list at full length, and 0 is itself an undef number, so it stands out in
    // the comparison.
    ADD_FAILURE() << "no kind named " << platform::WideToUtf8(name);
    return static_cast<ParamDataType>(0);
}

// Keeps the order of the names, which the callers compare as well.
std::vector<ParamDataType> KindsOf(std::initializer_list<const wchar_t*> names)
{
    std::vector<ParamDataType> kinds;
    for (const wchar_t* name : names) {
        kinds.push_back(KindOf(name));
    }
    return kinds;
}

TEST(ValueTablesTest, DataTypeNamesHaveUndefHolesAndSeparateShortTexts)
{
    const ParamNameList& longNames = DataTypeLongNames();
    const ParamNameList& shortNames = paramTables::DataTypeShortNames();
    // Both sizes are checked fatally because the loops below index up to kind 54.
    ASSERT_EQ(longNames.size(), 55u);
    ASSERT_EQ(shortNames.size(), 55u);
    for (int kind : {0, 5, 8, 36, 40, 46}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(longNames[kind]->English(), L"undef");
        // Pointers are compared here: an unused number has one text object shared by both tables,
        // unlike the named kinds further down.
        EXPECT_EQ(shortNames[kind], longNames[kind]);
    }
    for (int kind = 36; kind <= 46; ++kind) {
        EXPECT_EQ(longNames[kind]->English(), L"undef");
    }
    struct Case {
        int kind;
        const wchar_t* longName;
        const wchar_t* shortName;
    };
    // The trailing spaces of some short texts are part of the expected value, and the short text
    // of overall is empty. Kinds 26 and 52 have equal long and short texts, which makes them the
    // telling cases for the separate object check.
    const Case cases[] = {{1, L"overall", L""},
                          {12, L"g-demod overall", L"g-demod "},
                          {50, L"TOLVEK overall", L"tolvek "},
                          {51, L"TOLVEK g-demod overall", L"tolvek g-demod "},
                          {4, L"spectrum", L"spec"},
                          {18, L"binary input", L"bin"},
                          {26, L"ir temperature", L"ir temperature"},
                          {29, L"order spectrum", L"ord spec"},
                          {52, L"Tarvel point", L"Tarvel point"},
                          {54, L"vfd bearing spectrum", L"vfd bearing spec"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(longNames[c.kind]->English(), c.longName);
        EXPECT_EQ(shortNames[c.kind]->English(), c.shortName);
        // Equal texts are still separate objects, each translated on its own.
        EXPECT_NE(longNames[c.kind], shortNames[c.kind]);
    }
    // Proves that there are no further holes: the unused numbers are 0, 5, 8 and 36 to 46, which
    // is 14, and 55 - 14 = 41.
    int named = 0;
    for (const ParamText* name : longNames) {
        named += name->English() != L"undef" ? 1 : 0;
    }
    EXPECT_EQ(named, 41);
}

TEST(ValueTablesTest, OfferedKindsByContextMatchTheNamedLists)
{
    const auto list1 = KindsOf({L"verdix", L"overall", L"spectrum", L"time", L"g-demod spectrum", L"g-demod time",
                                L"g-demod overall", L"vfd bearing", L"amp+phase", L"orbit", L"filtered orbit", L"speed",
                                L"TOLVEK time", L"TOLVEK g-demod time", L"TOLVEK g-demod spectrum", L"orders",
                                L"order spectrum", L"phase shift", L"dc", L"frf", L"octave spectrum", L"sound level",
                                L"equivalent sound level", L"center line", L"Smax", L"complex Smax", L"cepstrum",
                                L"ultrasound", L"record", L"IR camera", L"image"});
    // Cutting 31 entries to 29 drops the last two, IR camera and image. This depends on the order
    // of list1, so a kind appended there would change what is cut.
    auto list2 = list1;
    list2.resize(29);
    auto list4 = list2;
    // Removing the two sound level kinds leaves 27, and the three kinds added next bring context 4
    // to 30.
    list4.erase(std::remove_if(list4.begin(), list4.end(),
                               [](ParamDataType k) { return k == KindOf(L"sound level") || k == KindOf(L"equivalent sound level"); }),
                list4.end());
    for (const auto k : KindsOf({L"density", L"min/max", L"binary input"})) {
        list4.push_back(k);
    }
    const std::map<int, std::vector<ParamDataType>> expected{
        {0, KindsOf({L"verdix", L"overall", L"spectrum", L"time", L"g-demod spectrum", L"g-demod time",
                     L"g-demod overall", L"amp+phase", L"orbit", L"speed", L"TOLVEK time", L"orders", L"phase shift",
                     L"dc", L"ir temperature", L"center line", L"Smax", L"ultrasound", L"record"})},
        {1, list1},
        {2, list2},
        {3, KindsOf({L"octave spectrum", L"sound level", L"equivalent sound level"})},
        {4, list4},
        {5, KindsOf({L"overall", L"g-demod overall", L"vfd bearing", L"speed", L"dc", L"Smax"})},
        {6, KindsOf({L"spectrum", L"g-demod spectrum", L"TOLVEK g-demod spectrum", L"orders", L"order spectrum"})},
        {7, KindsOf({L"verdix", L"overall", L"spectrum", L"time", L"g-demod spectrum", L"g-demod time",
                     L"g-demod overall", L"vfd bearing", L"vfd bearing spectrum", L"amp+phase", L"orbit",
                     L"filtered orbit", L"speed", L"TOLVEK overall", L"TOLVEK time", L"TOLVEK spectrum",
                     L"TOLVEK g-demod spectrum", L"TOLVEK g-demod time", L"TOLVEK g-demod overall", L"orders",
                     L"order spectrum", L"phase shift", L"dc", L"frf", L"octave spectrum", L"sound level",
                     L"equivalent sound level", L"center line", L"Smax", L"complex Smax", L"cepstrum", L"ultrasound",
                     L"record", L"IR camera", L"image", L"density", L"min/max", L"binary input", L"Tarvel point"})},
    };
    EXPECT_EQ(DataTypeOffered(), expected);
    // A second check that does not pass through the names: the counts are written as plain
    // numbers, so an entry lost from both the table and the list above is still noticed.
    const std::size_t sizes[] = {19, 31, 29, 3, 30, 6, 5, 39};
    for (int context = 0; context < 8; ++context) {
        EXPECT_EQ(DataTypeOffered().at(context).size(), sizes[context]) << "context " << context;
    }
}

TEST(ValueTablesTest, AllowedKindsAreTheOrderedUnions)
{
    const auto& offered = DataTypeOffered();
    const auto& allowed = DataTypeAllowed();
    ASSERT_EQ(allowed.size(), 8u);
    // Contexts 0, 3, 5 and 6 have the same sizes as their offered lists, so together with the two
    // checks in the loop they allow exactly what they offer. Context 2 is checked by size,
    // inclusion and uniqueness alone, while 1, 4 and 7 are also compared in order below.
    const std::size_t sizes[] = {19, 40, 38, 3, 37, 6, 5, 40};
    for (int context = 0; context < 8; ++context) {
        SCOPED_TRACE(context);
        EXPECT_EQ(allowed.at(context).size(), sizes[context]);
        // Every offered kind is allowed; no kind is allowed twice.
        for (const ParamDataType kind : offered.at(context)) {
            EXPECT_NE(std::find(allowed.at(context).begin(), allowed.at(context).end(), kind), allowed.at(context).end());
        }
        // Sorted as a copy, since adjacent_find sees only neighbouring duplicates and the real
        // order still matters.
        auto sorted = allowed.at(context);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    }
    // Written out: Tarvel point, the three TOLVEK kinds, offered 1, then density, min/max, binary
    // input, mcsa, vfd bearing spectrum.
    std::vector<ParamDataType> allowed1 = KindsOf({L"Tarvel point", L"TOLVEK spectrum", L"TOLVEK overall",
                                                   L"TOLVEK g-demod overall"});
    // The offered kinds sit in the middle of the union: 4 in front, 31 offered and 5 behind give
    // the 40 expected above.
    allowed1.insert(allowed1.end(), offered.at(1).begin(), offered.at(1).end());
    for (const auto k : KindsOf({L"density", L"min/max", L"binary input", L"mcsa", L"vfd bearing spectrum"})) {
        allowed1.push_back(k);
    }
    EXPECT_EQ(allowed.at(1), allowed1);
    std::vector<ParamDataType> allowed4 =
        KindsOf({L"vfd bearing spectrum", L"Tarvel point", L"TOLVEK spectrum", L"TOLVEK overall", L"TOLVEK g-demod overall"});
    // Built on the offered list of context 2, not of context 4. The sound level kinds are
    // therefore allowed in context 4 although it does not offer them: 5 + 29 + 3 = 37.
    allowed4.insert(allowed4.end(), offered.at(2).begin(), offered.at(2).end());
    for (const auto k : KindsOf({L"density", L"min/max", L"binary input"})) {
        allowed4.push_back(k);
    }
    EXPECT_EQ(allowed.at(4), allowed4);
    std::vector<ParamDataType> allowed7 = offered.at(7);
    // Only mcsa is added to the 39 offered kinds, at the end.
    allowed7.push_back(KindOf(L"mcsa"));
    EXPECT_EQ(allowed.at(7), allowed7);
}

TEST(ValueTablesTest, EveryContextHasADefaultItAllows)
{
    // Kind 1 is overall, and it serves wherever the context allows it. Context 3 holds only octave
    // and sound level kinds and context 6 only spectra and orders, so they need defaults of their
    // own, 19 and 4.
    const std::map<int, ParamDataType> expected{{0, 1}, {1, 1}, {2, 1}, {3, 19}, {4, 1}, {5, 1}, {6, 4}, {7, 1}};
    EXPECT_EQ(DataTypeDefault(), expected);
    for (const auto& [context, kind] : DataTypeDefault()) {
        const auto& allowed = DataTypeAllowed().at(context);
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), kind), allowed.end()) << "context " << context;
    }
}

TEST(ValueTablesTest, ValueListsInDisplayOrder)
{
    // The numbers index the detect names, so this order reads RMS, Scaled 0-P, Scaled P-P, True
    // 0-P, True P-P, AVG, Crest, Kurtosis. Sorting the list would change the display, not the
    // meaning of a value.
    EXPECT_EQ(DetectTypeValues(), (std::vector<DetectTypes>{0, 6, 7, 1, 2, 5, 3, 4}));
    EXPECT_EQ(ValueTypesFull(), (std::vector<ValueTypes>{0, 3, 1, 2}));
    // The same order as the full list, RMS before 0-P and P-P, without the leading undef.
    EXPECT_EQ(ValueTypesShort(), (std::vector<ValueTypes>{3, 1, 2}));
    // Leaves out 2, which is exponential in the extended averaging names.
    EXPECT_EQ(SpecAveragingExShort(), (std::vector<SpecAveragingTypesEx>{0, 1, 3}));
    // Ordered by falling upper band edge: 0 ends at 16000, 4 at 8000, 3 at 4000 and so on down to
    // 8 at 63.
    EXPECT_EQ(OctRangeValues(), (std::vector<OctRanges>{0, 4, 3, 2, 1, 5, 6, 7, 8}));
    EXPECT_EQ(SwitchValues(), (std::vector<bool>{true, false}));
    EXPECT_EQ(ManualEntryValues(), (std::vector<KM7_Subtype>{1000, 0}));
    EXPECT_EQ(OverlapValues(), (std::vector<unsigned char>{0, 25, 50, 75}));
    EXPECT_EQ(NumAvgValues(), (std::vector<unsigned int>{1, 2, 4, 8, 16, 32}));
    // The third order is the float nearest 0.333333, not a third.
    ASSERT_EQ(OrderValues().size(), 9u);
    EXPECT_EQ(OrderValues()[2], 0.333333f);
    // The two floats lie about 3e-7 apart, which is several float steps, so exact comparison tells
    // them apart.
    EXPECT_NE(OrderValues()[2], 1.0f / 3.0f);
    EXPECT_EQ(NumOrdersValues().front(), 5.0f);
    EXPECT_EQ(NumOrdersValues().back(), 6400.0f);
}

TEST(ValueTablesTest, FrequencyRateAndCountLists)
{
    EXPECT_EQ(VelFminFrequencies(), (std::vector<float>{1, 2, 10}));
    EXPECT_EQ(RangeFrequencies().size(), 12u);
    // The range and lowpass lists differ at 1000: it is missing here and must occur exactly once
    // in the lowpass list.
    EXPECT_EQ(std::count(RangeFrequencies().begin(), RangeFrequencies().end(), 1000.0f), 0);
    EXPECT_EQ(std::count(LowpassFrequencies().begin(), LowpassFrequencies().end(), 1000.0f), 1);
    // Zero closes the general list of rates, while the record and TOLVEK lists must not contain
    // it.
    EXPECT_EQ(SamplingRates().back(), 0.0f);
    EXPECT_EQ(std::count(RecordSamplingRates().begin(), RecordSamplingRates().end(), 0), 0);
    EXPECT_EQ(std::count(TolvekSamplingRates().begin(), TolvekSamplingRates().end(), 0.0f), 0);
    EXPECT_EQ(LineCounts().at(1).back(), 3276800);
    EXPECT_EQ(SampleCounts().at(1).back(), 8388608);
    for (int key : {0, 1}) {
        const auto& lines = LineCounts().at(key);
        const auto& samples = SampleCounts().at(key);
        // Guards the indexing below, since lines and samples are paired by position under the same
        // key.
        ASSERT_EQ(lines.size(), samples.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Each line count is its sample count divided by 2.56, compared exactly: 8388608 /
            // 2.56 = 3276800, the last pair of key 1. Changing one list means changing the other
            // at the same index.
            EXPECT_EQ(static_cast<double>(lines[i]), samples[i] / 2.56) << "key " << key << " index " << i;
        }
    }
    EXPECT_EQ(OrderSpectrumLines(), LineCounts().at(0));
}

TEST(ValueTablesTest, OfferedUnitSetsShowTheirSymbols)
{
    auto texts = [](int set) {
        std::vector<std::string> symbols;
        for (const Unit& unit : OfferedUnits().at(set)) {
            symbols.push_back(platform::WideToUtf8(unit.ToText()));
        }
        return symbols;
    };
    // The index is the set number. Thirteen sets numbered 0 to 12 make 13 the first unknown set.
    const std::size_t sizes[] = {24, 19, 24, 4, 1, 4, 7, 2, 4, 4, 2, 3, 2};
    ASSERT_EQ(OfferedUnits().size(), 13u);
    for (int set = 0; set <= 12; ++set) {
        EXPECT_EQ(OfferedUnits().at(set).size(), sizes[set]) << "set " << set;
    }
    // The unit parameter tests use set 6 and depend on this order, for instance when g, the first
    // entry, becomes the default.
    EXPECT_EQ(texts(6), (std::vector<std::string>{"g", "m/s²", "mm/s", "ips", "µm", "mm", "mil"}));
    EXPECT_EQ(texts(3), (std::vector<std::string>{"RPM", "Hz", "CPM", "CPS"}));
    EXPECT_EQ(texts(5), (std::vector<std::string>{"g", "m/s²", "mV", "V"}));
    EXPECT_EQ(OfferedUnits().at(0).front(), UNIT_RPM);
    EXPECT_EQ(OfferedUnits().at(0).back(), UNIT_V);
    EXPECT_EQ(OfferedUnits().at(1).front(), UNIT_G);
    // "gram" is the mass unit 18, not the acceleration unit 8.
    EXPECT_EQ(OfferedUnits().at(7).front().GetId(), UNIT_ID_GRAM);
    EXPECT_EQ(OfferedUnits().at(9).back().GetId(), UNIT_ID_FOOT);
}

TEST(ValueTablesTest, OctaveBandEdges)
{
    // The index is the range value. Ranges 0 to 4 span a factor of 1000, such as 16 to 16000 or 8
    // to 8000, while 5 to 8 all start at 1 and roughly halve the upper edge each time, from 500
    // down to 63.
    const int lower[] = {16, 1, 2, 4, 8, 1, 1, 1, 1};
    const int upper[] = {16000, 1000, 2000, 4000, 8000, 500, 250, 125, 63};
    for (int v = 0; v < 9; ++v) {
        EXPECT_EQ(OctRangeLower().at(v), lower[v]);
        EXPECT_EQ(OctRangeUpper().at(v), upper[v]);
    }
    // Nine ranges end at value 8, so a lookup of 9 must find nothing.
    EXPECT_EQ(OctRangeLower().count(9), 0u);
}

}  // namespace
