/*
 * Checks how the window layout record gets its numbers: first from the defaults of a style, then
 * from configured texts, then from the screen the window has to fit. ResetLayout must run before
 * ApplyWindowGeometry, because it stores the style, the wanted size and the reference size that
 * positions are scaled against. Position lists are read from comma-separated text and fall back to
 * built-in defaults, scaled by actual over reference size, when the text does not give the right
 * number of values.
 */
#include "utils/LayoutGlobals.hpp"

#include <gtest/gtest.h>

namespace {

using Ints = std::vector<int>;

TEST(LayoutGlobalsTest, NewRecordHasNoStyleAndNothingElse)
{
    // The starting style -1 differs from the values 0, 1 and 2 that ResetLayout stores, so a
    // record that was not yet reset can be told apart.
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
    // The text counts only if it gives exactly the wanted number of values, and these are then
    // used unscaled. The trailing comma case proves it with the ratio 7 to 9: a default of 191
    // would have become 149, but 191 stays. Reading stops at the first bad field, so "10,,30"
    // yields one value and the whole list falls back to the defaults.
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
        // The old entry 42 must be gone afterwards, since the list is replaced and not appended
        // to.
        Ints list = {42};
        if (c.side) {
            ReadPositionList(list, SIDE_BUTTON_TOP_DEFAULTS, 7, c.text, c.actual, c.reference);
        } else {
            ReadPositionList(list, BOTTOM_BUTTON_LEFT_DEFAULTS, 5, c.text, c.actual, c.reference);
        }
        EXPECT_EQ(list, c.expected);
    }
    // Two values do not match a wanted count of 0, and falling back to zero defaults leaves the
    // list empty.
    Ints list = {1};
    ReadPositionList(list, SIDE_BUTTON_TOP_DEFAULTS, 0, L"1,2", 5, 7);
    EXPECT_TRUE(list.empty());
}

TEST(LayoutGlobalsTest, SplitIntsAppendsToWhatIsThere)
{
    Ints list = {7};
    // A plus sign and blanks around a number are accepted. The x ends the reading, so the 5 behind
    // it is not added.
    SplitInts("+3; -4 ;x;5", list, ';');
    EXPECT_EQ(list, (Ints{7, 3, -4}));
    SplitInts("", list, ';');
    EXPECT_EQ(list.size(), 3u);
}

// Counts destructor runs in an integer that belongs to the test, which must outlive the objects
// because only a reference is held.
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
    // Noted before the call to show that emptying the list keeps its storage.
    const std::size_t capacity = items.capacity();
    DeleteOwnedItems(items);
    EXPECT_EQ(deaths, 2);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(items.capacity(), capacity);
}

}  // namespace

namespace {

TEST(LayoutGlobalsTest, ResetLayoutSetsTheStylesSizesThenTheConfiguredTexts)
{
    struct Case {
        const char* name;
        int style;
        bool useRight;
        bool virtualWindow;
        int storedStyle, left, width, height, header, leftButtons, rightButtons, penWidth;
    };
    // The virtual window adds 100 to the width and 64 to the height of the new style, so 1125 x
    // 800 becomes 1225 x 864, and the header band takes the same 64. Style 7 is stored as 0 and
    // gets no header band although the virtual window flag is set.
    const Case cases[] = {
        {"old large", 1, false, false, 1, 85, 1140, 800, 0, 86, 86, 0},
        {"new with the virtual window", 2, false, true, 2, 66, 1225, 864, 64, 100, 100, 5},
        {"new with right buttons", 2, true, false, 2, 66, 1125, 800, 0, 100, 120, 5},
        {"new without right buttons", 2, false, false, 2, 66, 1125, 800, 0, 100, 0, 5},
        {"any other style is the small old one", 7, true, true, 0, 0, 800, 600, 0, 86, 86, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutGlobals g;
        ResetLayout(g, c.style, c.useRight, c.virtualWindow);
        EXPECT_EQ(g.interfaceStyle, c.storedStyle);
        EXPECT_EQ(g.windowLeft, c.left);
        EXPECT_EQ(g.windowTop, 0);
        EXPECT_EQ(g.windowWidth, c.width);
        EXPECT_EQ(g.referenceWidth, c.width);
        EXPECT_EQ(g.windowHeight, c.height);
        EXPECT_EQ(g.referenceHeight, c.height);
        EXPECT_EQ(g.headerHeight, c.header);
        EXPECT_EQ(g.leftButtonsWidth, c.leftButtons);
        EXPECT_EQ(g.rightButtonsWidth, c.rightButtons);
        EXPECT_EQ(g.keyboardPenWidth, c.penWidth);
        EXPECT_EQ(g.bottomButtonsHeight, 64);
        EXPECT_EQ(g.keyboardX, 12421);
        EXPECT_EQ(g.splitKeyboardY, 50875);
        EXPECT_EQ(g.recordPreviewHeight, 4);
    }
    LayoutGlobals g;
    // Configured texts replace the style defaults: a leading blank is skipped, "7px" gives 7, and
    // a text without a number gives 0.
    g.screenXText = L"12";
    g.screenWidthText = L" 1280";
    g.recPreviewHeightText = L"7px";
    g.keyboardYText = L"x";
    ResetLayout(g, 2, false, false);
    EXPECT_EQ(g.windowLeft, 12);
    EXPECT_EQ(g.windowWidth, 1280);
    // The reference keeps the style's own width, so the ratio of actual to reference width becomes
    // 1280 to 1125.
    EXPECT_EQ(g.referenceWidth, 1125);
    EXPECT_EQ(g.recordPreviewHeight, 7);
    EXPECT_EQ(g.keyboardY, 0);
    EXPECT_EQ(g.windowHeight, 800);
}

}  // namespace

#include "support/GuiDriver.hpp"

namespace {

TEST(LayoutGlobalsTest, ApplyWindowGeometryFitsTheScreenAndFillsTheKeyLists)
{
    LayoutGlobals none;
    ApplyWindowGeometry(none, nullptr);
    EXPECT_EQ(none.iconTop, 0);

    // Declared before the window, so the window is destroyed while the driver still exists.
    gui::test::Driver driver({1280, 700});
    gui::TopWindow main;
    ASSERT_TRUE(main.CreateTop({0, 0, 100, 100}, 0, L"main"));
    LayoutGlobals g;
    ResetLayout(g, 2, false, true);
    // Far beyond the screen, so the left edge is pulled back to 1280 - 1225 = 55, where the window
    // just touches the right edge.
    g.windowLeft = 5000;
    ApplyWindowGeometry(g, &main);
    // 1225 x 864 does not fit 1280 x 700: the height is cut, which drops the header band.
    EXPECT_EQ(g.windowWidth, 1225);
    EXPECT_EQ(g.windowHeight, 700);
    EXPECT_EQ(g.headerHeight, 0);
    EXPECT_EQ(g.windowLeft, 55);
    EXPECT_EQ(main.NormalRect(), (gui::Rect{55, 0, 1280, 700}));
    EXPECT_TRUE(main.IsVisible());
    EXPECT_EQ(g.iconHeight, 163);
    ASSERT_EQ(g.sideButtonTops.size(), 7u);
    EXPECT_EQ(g.sideButtonTops[6], 638);  // 788 * 700 / 864, rounded
    ASSERT_EQ(g.secondColumnTops.size(), 7u);
    // With t0 = 0 and t6 = 638 one step is 638 / 7 = 91, remainder 1. Entry 1 lies at 91 and entry
    // 2 at 3 * 91 + 1 = 274. Taking up the remainder there lets four more steps of 91 end exactly
    // at 638.
    const int t0 = g.sideButtonTops[0], t6 = g.sideButtonTops[6];
    EXPECT_EQ(g.secondColumnTops[1], t0 + (t6 - t0) / 7);
    EXPECT_EQ(g.secondColumnTops[2], t0 + 3 * ((t6 - t0) / 7) + (t6 - t0) % 7);
    EXPECT_EQ(g.secondColumnTops[6], t6);
    EXPECT_EQ(g.bottomButtonLefts.size(), 5u);

    LayoutGlobals old;
    ResetLayout(old, 0, false, false);
    old.sideButtonTops = {1, 2};
    ApplyWindowGeometry(old, &main);
    EXPECT_EQ(old.iconTop, 249);
    EXPECT_EQ(old.iconSpacingY, 6);
    // The old styles leave the lists alone.
    EXPECT_EQ(old.sideButtonTops, (Ints{1, 2}));
}

}  // namespace
