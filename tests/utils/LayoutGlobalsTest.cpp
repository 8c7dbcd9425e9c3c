#include "utils/LayoutGlobals.hpp"

#include <gtest/gtest.h>

namespace {

using Ints = std::vector<int>;

TEST(LayoutGlobalsTest, NewRecordHasNoStyleAndNothingElse)
{
    const LayoutGlobals g;
    EXPECT_EQ(g.interfaceStyle, -1);
    EXPECT_FALSE(g.IsNewStyle());
    EXPECT_FALSE(g.useRightButtons);
    EXPECT_EQ(g.windowWidth, 0);
    EXPECT_EQ(g.recordPreviewHeight, 0);
    EXPECT_TRUE(g.sideButtonTops.empty());
    EXPECT_STREQ(LayoutGlobals::TEXT_KEYS[13], L"splited keyboard y");
}

TEST(LayoutGlobalsTest, PositionListsComeFromTheTextOrFromScaledDefaults)
{
    struct Case {
        const char* name;
        std::wstring text;
        bool side;
        int actual;
        int reference;
        Ints expected;
    };
    const Ints side = {0, 123, 257, 389, 522, 654, 788};
    const Case cases[] = {
        {"empty text at the design size", L"", true, 800, 800, side},
        {"empty text at half size rounds halves up", L"", true, 400, 800, {0, 62, 129, 195, 261, 327, 394}},
        {"seven values used unscaled", L"0,100,200,300,400,500,600", true, 400, 800, {0, 100, 200, 300, 400, 500, 600}},
        {"six values give the defaults", L"0,100,200,300,400,500", true, 800, 800, side},
        {"eight values give the defaults", L"0,1,2,3,4,5,6,7", true, 800, 800, side},
        {"blanks before and junk after a value", L"  10 ,20x,30,40,50", false, 1, 2, {10, 20, 30, 40, 50}},
        {"an empty field stops the reading", L"10,,30,40,50,60,70", true, 800, 800, side},
        {"trailing comma", L"191,382,573,764,955,", false, 7, 9, {191, 382, 573, 764, 955}},
        {"negative values kept", L"-5,-4,-3,-2,-1", false, 1, 1, {-5, -4, -3, -2, -1}},
        {"reference 0 gives zeros", L"", false, 768, 0, {0, 0, 0, 0, 0}},
        {"a value beyond 32 bits stops the reading", L"1,2,3,4,99999999999", false, 1125, 1125, {191, 382, 573, 764, 955}},
        {"non-ASCII characters read as junk", L"1\u00e9,2,3,4,5", false, 1, 1, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ints list = {42};
        if (c.side) {
            ReadPositionList(list, SIDE_BUTTON_TOP_DEFAULTS, 7, c.text, c.actual, c.reference);
        } else {
            ReadPositionList(list, BOTTOM_BUTTON_LEFT_DEFAULTS, 5, c.text, c.actual, c.reference);
        }
        EXPECT_EQ(list, c.expected);
    }
    Ints list = {1};
    ReadPositionList(list, SIDE_BUTTON_TOP_DEFAULTS, 0, L"1,2", 5, 7);
    EXPECT_TRUE(list.empty());
}

TEST(LayoutGlobalsTest, SplitIntsAppendsToWhatIsThere)
{
    Ints list = {7};
    SplitInts("+3; -4 ;x;5", list, ';');
    EXPECT_EQ(list, (Ints{7, 3, -4}));
    SplitInts("", list, ';');
    EXPECT_EQ(list.size(), 3u);
}

struct Counted {
    explicit Counted(int& deaths) : m_deaths(deaths) {}
    virtual ~Counted() { ++m_deaths; }
    int& m_deaths;
};

TEST(LayoutGlobalsTest, DeleteOwnedItemsSkipsNullsAndEmptiesTheList)
{
    int deaths = 0;
    std::vector<std::unique_ptr<std::unique_ptr<Counted>>> items;
    items.push_back(std::make_unique<std::unique_ptr<Counted>>(std::make_unique<Counted>(deaths)));
    items.push_back(nullptr);
    items.push_back(std::make_unique<std::unique_ptr<Counted>>(std::make_unique<Counted>(deaths)));
    const std::size_t capacity = items.capacity();
    DeleteOwnedItems(items);
    EXPECT_EQ(deaths, 2);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(items.capacity(), capacity);
}

}  // namespace
