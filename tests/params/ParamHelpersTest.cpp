/*
 * Checks the free helpers behind parameter lists and texts: building value ranges and choice
 * lists, joining lists without repeats, formatting numbers and reading the built-in English texts.
 * Choice lists hold polymorphic entries, so the tests unpack them with Values before comparing.
 * The text checks expect names that are not bound to a catalogue.
 */
#include "params/Param.hpp"
#include "params/ParamTextDictionary.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace k6120;

// Entries whose dynamic type is not VariableTemplate<T> are skipped, not reported. A list of 1,
// 10, 100 and the user entry therefore yields three values, which is why tests check the list size
// separately.
template <class T>
std::vector<T> Values(const VariableList& list)
{
    std::vector<T> values;
    for (const auto& v : list) {
        const auto* typed = dynamic_cast<const VariableTemplate<T>*>(v.get());
        if (typed != nullptr) {
            values.push_back(typed->value);
        }
    }
    return values;
}

TEST(ParamHelpersTest, ValidRangeIsInclusiveAscendingAndEndsAtTheTypesLargestValue)
{
    using Bytes = std::vector<unsigned char>;
    EXPECT_EQ(Values<unsigned char>(MakeValidRange<unsigned char>(1, 3)), (Bytes{1, 2, 3}));
    EXPECT_TRUE(MakeValidRange<unsigned char>(3, 1).empty());
    EXPECT_EQ(Values<unsigned char>(MakeValidRange<unsigned char>(253, 255)), (Bytes{253, 254, 255}));
    // A loop that counts in the value type with "<= 255" would never end, since 255 + 1 wraps to
    // 0. The full range must give 256 entries.
    EXPECT_EQ(MakeValidRange<unsigned char>(0, 255).size(), 256u);
    EXPECT_EQ(Values<unsigned int>(MakeValidRange<unsigned int>(4294967294u, 4294967295u)),
              (std::vector<unsigned int>{4294967294u, 4294967295u}));
    EXPECT_EQ(MakeValidRange<unsigned int>(7, 7).size(), 1u);
}

TEST(ParamHelpersTest, ValidValuesFollowTheRangeOrderAndEndWithTheUserEntry)
{
    const std::vector<int> counts{1, 10, 100};
    const auto forward = MakeValidValues(counts, true);
    ASSERT_EQ(forward.size(), 4u);
    EXPECT_EQ(Values<int>(forward), counts);
    EXPECT_TRUE(forward.back()->IsUserEntry());
    EXPECT_EQ(forward.back()->GetText(), L"user");
    const auto reversed = MakeValidValues(counts.rbegin(), counts.rend(), false);
    EXPECT_EQ(Values<int>(reversed), (std::vector<int>{100, 10, 1}));
    EXPECT_FALSE(reversed.back()->IsUser());
}

TEST(ParamHelpersTest, JoinWithoutRepeatsSearchesOnlyTheFirstListAndJoinsFromTheRight)
{
    using Ints = std::vector<int>;
    // The 2 is dropped because the first list has it. Both 3s stay, since the second list is not
    // compared with itself.
    EXPECT_EQ(JoinWithoutRepeats(Ints{1, 2}, Ints{2, 3, 3}), (Ints{1, 2, 3, 3}));
    EXPECT_EQ(JoinWithoutRepeats(Ints{}, Ints{4, 4}), (Ints{4, 4}));
    // join([1], join([2], [1, 2, 3])) = join([1], [2, 1, 3])
    EXPECT_EQ(JoinWithoutRepeats(Ints{1}, Ints{2}, Ints{1, 2, 3}), (Ints{1, 2, 3}));
    EXPECT_EQ(MergeValueLists(Ints{5}, Ints{6, 5}, Ints{7}, Ints{5, 8}), (Ints{5, 6, 7, 8}));
}

TEST(ParamHelpersTest, NumberTextsAndCheckedBytes)
{
    EXPECT_EQ(NumberToText(-5), L"-5");
    EXPECT_EQ(NumberToText(static_cast<unsigned char>(255)), L"255");
    EXPECT_EQ(NumberToText(4294967295u), L"4294967295");
    // The smallest int is written as a subtraction because the literal 2147483648 does not fit an
    // int.
    EXPECT_EQ(NumberToText(-2147483647 - 1), L"-2147483648");
    EXPECT_EQ(CheckedByte(255), 255);
    EXPECT_THROW(CheckedByte(256), std::out_of_range);
}

TEST(ParamHelpersTest, UnboundTextsStayEnglishAndMatchOnlyThemselves)
{
    EXPECT_EQ(paramTexts::ShortKindName1.Text(), L"");
    EXPECT_TRUE(paramTexts::ShortKindName1.Matches(L""));
    EXPECT_FALSE(paramTexts::ShortKindName1.Matches(L" "));
    EXPECT_EQ(paramTexts::ShortKindName12.English(), L"g-demod ");
    EXPECT_EQ(paramTexts::ShortKindName51.English(), L"tolvek g-demod ");
    EXPECT_FALSE(paramTexts::AutocorrelationName.IsBound());
    EXPECT_TRUE(paramTexts::AutocorrelationName.Matches(L"Autocorrelation"));
    EXPECT_FALSE(paramTexts::AutocorrelationName.Matches(L"autocorrelation"));
    EXPECT_EQ(paramTexts::RequiredLengthShortened.Text(), L"Required length shortened!");
    EXPECT_EQ(paramTexts::ShortLabelTriggers, L"T");
    EXPECT_EQ(paramTexts::NoUnitText, L"???");
}

}  // namespace
