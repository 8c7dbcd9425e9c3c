/*
 * Creates a text label on a parent window and checks its stored text, its repainting and its
 * placement. Hidden text is kept aside until it is shown, and a label without a brush has its
 * parent paint the background again when the text changes. The repaint test reads the parent's
 * update region before the loop runs, since painting empties it.
 */
#include "widgets/MyStaticDisplay.hpp"

#include "support/GuiDriver.hpp"

#include <gtest/gtest.h>

using namespace widgets;

namespace {

// A parent that counts its paints.
struct Parent : gui::Window {
    int paints = 0;
    void OnPaint(gui::PaintDc& dc) override
    {
        (void)dc;
        ++paints;
    }
};

struct MyStaticDisplayTest : testing::Test {
    // Declared first and so destroyed last, after the windows; the label goes before its parent.
    gui::test::Driver driver{{400, 300}};
    gui::TopWindow top;
    Parent parent;
    MyStaticDisplay label;
    void SetUp() override
    {
        ASSERT_TRUE(top.CreateTop({0, 0, 400, 300}, gui::WS_VISIBLE, L"t"));
        ASSERT_TRUE(parent.Create(&top, {0, 0, 400, 300}, gui::WS_CHILD | gui::WS_VISIBLE));
    }
};

TEST_F(MyStaticDisplayTest, StoredTextIsBlankedAndShownAgain)
{
    ASSERT_TRUE(label.Create(L"initial", &parent, nullptr, gui::Rgb(255, 0, 0), nullptr, 10, 20, 100, 30, gui::SS_CENTER, true));
    EXPECT_EQ(label.Text(), L"initial");
    EXPECT_EQ(label.GetStoredText(), L"");
    EXPECT_EQ(label.Id(), 1u);
    EXPECT_EQ(label.NormalRect(), (gui::Rect{10, 20, 110, 50}));
    EXPECT_TRUE(label.IsTransparent());

    label.SetText(L"value");
    EXPECT_EQ(label.Text(), L"value");
    // The result is the opposite of the argument in this test: hiding visible text gives true,
    // showing hidden text gives false.
    EXPECT_TRUE(label.ShowText(false));
    EXPECT_EQ(label.Text(), L"");
    EXPECT_EQ(label.GetStoredText(), L"value");
    // Hidden text still takes new values, shown only later.
    label.SetText(L"next");
    EXPECT_EQ(label.Text(), L"");
    EXPECT_FALSE(label.ShowText(true));
    EXPECT_EQ(label.Text(), L"next");
}

TEST_F(MyStaticDisplayTest, TransparentLabelRepaintsItsParentOnlyWhenTheTextChanges)
{
    ASSERT_TRUE(label.Create(L"", &parent, nullptr, gui::Rgb(255, 0, 0), nullptr, 10, 20, 100, 30, 0, true));
    driver.RunUntilIdle();
    parent.paints = 0;
    label.SetText(L"A");
    EXPECT_EQ(parent.UpdateRect(), label.NormalRect());
    driver.RunUntilIdle();
    EXPECT_EQ(parent.paints, 1);
    label.SetText(L"A");
    EXPECT_TRUE(parent.UpdateRect().IsEmpty());
    driver.RunUntilIdle();
    EXPECT_EQ(parent.paints, 1);

    // With a background brush the parent is left alone.
    MyStaticDisplay opaque;
    const gui::Brush white = gui::Brush::Solid(gui::Rgb(255, 255, 255));
    ASSERT_TRUE(opaque.Create(L"", &parent, nullptr, 0, &white, 10, 100, 100, 30, 0, true));
    driver.RunUntilIdle();
    EXPECT_FALSE(opaque.IsTransparent());
    opaque.SetText(L"B");
    EXPECT_TRUE(parent.UpdateRect().IsEmpty());
}

TEST_F(MyStaticDisplayTest, PlacesItselfAboveAndBelow)
{
    ASSERT_TRUE(label.Create(L"", &parent, nullptr, 0, nullptr, 0, 0, 10, 10, 0, false));
    // Left 5, right 105, bottom 200, height 30: the result is the new top, 200 - 30 = 170.
    EXPECT_EQ(label.PlaceAbove(5, 105, 200, 30), 170);
    EXPECT_EQ(label.GetTop(), 170);
    EXPECT_EQ(label.GetBottom(), 200);
    EXPECT_EQ(label.NormalRect().Width(), 100);
    // Here 40 is the top and 20 the height, and the result is the bottom, 40 + 20 = 60.
    EXPECT_EQ(label.PlaceBelow(5, 55, 40, 20), 60);
    EXPECT_EQ(label.NormalRect(), (gui::Rect{5, 40, 55, 60}));
}

}  // namespace
