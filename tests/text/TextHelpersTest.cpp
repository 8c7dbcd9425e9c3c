/*
 * Checks small text helpers: swapping the model word, choosing an error text by code, cutting file
 * names, joining lines, upper-casing, building number lists and filling a tag. Most take a string
 * by reference and change it in place, so the tests hand them a fresh copy. Two depend on
 * process-wide state: model word replacement has a global switch, and the locale is set before a
 * non-ASCII letter is upper-cased.
 */
#include "platform/Process.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TextHelpersTest, ReplaceModelWordOnlyWhileEnabled)
{
    // Both occurrences change, also where an underscore follows directly; the match is
    // case-sensitive, so "km7" below stays.
    EXPECT_EQ(ReplaceModelWord(L"Copy to KM7_DISC and KM7"), L"Copy to KM9_DISC and KM9");
    EXPECT_EQ(ReplaceModelWord(L"km7 KM"), L"km7 KM");
    EnableModelWordReplacement(false);
    EXPECT_EQ(ReplaceModelWord(L"KM7"), L"KM7");
    // The switch outlives the test, so it is turned back on for later tests in the same process.
    EnableModelWordReplacement(true);
}

TEST(TextHelpersTest, BearingDatabaseCodesOutsideTheTableGiveTheFirstText)
{
    // Codes 0 to 8 pick E1 to E9. Comparing addresses proves which entry was chosen, even if two
    // entries held equal text.
    EXPECT_EQ(&GetBearingDatabaseErrorText(8), &texts::BearingDatabaseError.E9);
    EXPECT_EQ(&GetBearingDatabaseErrorText(0), &texts::BearingDatabaseError.E1);
    for (int code : {9, -1, 1000}) {
        EXPECT_EQ(&GetBearingDatabaseErrorText(code), &texts::BearingDatabaseError.E1) << code;
    }
    EXPECT_EQ(GetBearingDatabaseErrorText(9), L"Unknown error in bearing database");
}

TEST(TextHelpersTest, NameAndLineHelpers)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring withoutExtension;
        std::wstring cutAtUnderscore;
    };
    const Case cases[] = {
        {"language file", L"Czech.txt", L"Czech", L"Czech.txt"},
        {"brand file", L"Czech_Brand.txt", L"Czech_Brand", L"Czech"},
        {"two dots", L"a.b.c", L"a", L"a.b.c"},
        {"leading dot and underscore", L".txt", L".txt", L".txt"},
        {"leading underscore", L"_x_y", L"_x_y", L"_x_y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring text = c.text;
        // The cut is at the first dot, so "a.b.c" gives "a", but a dot at position 0 cuts nothing.
        utils::RemoveExtension(text);
        EXPECT_EQ(text, c.withoutExtension);
        text = c.text;
        // A leading underscore blocks the cut altogether: "_x_y" stays whole despite its second
        // underscore.
        utils::CutAtUnderscore(text);
        EXPECT_EQ(text, c.cutAtUnderscore);
    }
    EXPECT_EQ(utils::ToSingleLine(L"Graph\nProperties\r\n"), L"Graph Properties ");
    platform::InitProcessLocale();  // as the programs do at start
    std::wstring upper = L"\u010dx";
    // The count 5 exceeds the two characters of the string; the helper must stop at its end.
    utils::ToUpperPrefix(upper, 5);
    EXPECT_EQ(upper, L"\u010cX");
    std::wstring list;
    utils::AppendNumberToList(list, 7);
    utils::AppendNumberToList(list, 8);
    EXPECT_EQ(list, L"7,8");
    std::array<std::uint8_t, 16> tag;
    // The fill shows that the 13 bytes after "KM7" are really set to zero.
    tag.fill(0xAA);
    MakeModelTag(tag);
    EXPECT_EQ(tag, (std::array<std::uint8_t, 16>{'K', 'M', '7'}));
}

}  // namespace
