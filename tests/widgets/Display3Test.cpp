/*
 * Checks how labelled value rows (caption, value, unit) lay themselves out and how a group of them
 * agrees on one font and shared columns. Rows are created on the fixture's form, given a place and
 * texts, and then laid out through the row or its group. The results are read back as fonts,
 * widths and rectangles. Expected widths are measured with the same fonts instead of being fixed
 * numbers. The later tests cover groups chained to each other and the lifetimes of rows and
 * groups.
 */
#include "widgets/Display3.hpp"

#include "KeyBarFixture.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/RowGroup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace widgets;

namespace {

// Cuts each wide character to a char, which is enough for the plain ASCII texts that go into the
// traces.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Gives each test a form on the main window and the fonts and brushes its rows need. Rows are
// locals of the test bodies, so they are gone before TearDown destroys the form.
class Display3Test : public keytest::MainWindowFixture {
protected:
    Display3Test() : MainWindowFixture(2, {1280, 800}) {}

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(form.Create(&main, {0, 0, 1200, 700}, gui::WS_CHILD | gui::WS_VISIBLE));
    }
    void TearDown() override
    {
        form.DestroyWindow();
        MainWindowFixture::TearDown();
    }

    const gui::Font& DialogFont() const { return GetGuiMetrics().Font(GUI_FONT_DIALOG); }
    const gui::Font& SetFont(int index) const { return GetFontClamped(GetGdiResourceSet().guiFontSet, index); }

    // A failed Create is only recorded, and the row is returned all the same. The caller owns it,
    // while the group merely lists it.
    std::unique_ptr<Display3> Row(RowGroup* group, const std::wstring& caption)
    {
        auto row = std::make_unique<Display3>();
        EXPECT_TRUE(row->Create(group, &form, &DialogFont(), &DialogFont(), gui::Rgb(0, 0, 0), &focus, &normal,
                                caption));
        return row;
    }
    static int DigitWidth(const gui::Font& font) { return font.Extent(L"8").cx; }

    // Every row of the group passes the fit: font height within the row, texts within its width.
    static void ExpectGroupFits(const RowGroup& group)
    {
        // The needed value width is used here, not the width of the text, so the spare digits of
        // the value field have to fit as well.
        for (const Display3* row : group.Rows()) {
            EXPECT_LE(row->ValueFontHeight(), row->Height());
            EXPECT_LE(row->CaptionTextWidth() + row->NeededValueWidth() + row->UnitTextWidth(), row->Width());
        }
    }

    gui::Window form;
    gui::Brush focus = gui::Brush::Solid(gui::Rgb(255, 255, 0));
    gui::Brush normal = gui::Brush::Solid(gui::Rgb(255, 255, 255));
};

TEST_F(Display3Test, TextsUnitsAndTrimmedCaption)
{
    struct Case {
        const wchar_t* caption;
        const wchar_t* value;
        const wchar_t* unit;
        const wchar_t* unitShown;
        const wchar_t* text;
        const wchar_t* trimmed;
    };
    // Trimming removes all colons at the end of the caption, so "Mass::" becomes "Mass". The
    // separating spaces stay even where a text is empty, which gives "Mass::" two spaces before
    // its unit.
    const Case cases[] = {
        {L"Speed:", L"1500", L"rpm", L"[rpm]", L"Speed: 1500 [rpm]", L"Speed 1500 [rpm]"},
        // An empty unit shows nothing, not "[]".
        {L"Phase", L"12", L"", L"", L"Phase 12 ", L"Phase 12 "},
        {L"Mass::", L"", L"g", L"[g]", L"Mass::  [g]", L"Mass  [g]"},
    };
    RowGroup group;
    auto row = Row(&group, L"initial");
    row->PlaceBelow(10, 600, 10, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.caption));
        row->SetTexts(c.caption, c.value, c.unit);
        EXPECT_EQ(row->UnitLabel().Text(), c.unitShown);
        EXPECT_EQ(row->GetText(false), c.text);
        EXPECT_EQ(row->GetText(true), c.trimmed);
    }
    row->Clear();
    // What remains of three empty texts is the two spaces between them.
    EXPECT_EQ(row->GetText(false), L"  ");
    EXPECT_EQ(row->CaptionLabel().Text(), L"");
}

TEST_F(Display3Test, ValueFieldIsAtLeastSixDigitsWide)
{
    struct Case {
        const wchar_t* value;
        bool sixDigits;
        int digitWidths;  // wanted width in widths of "8" (all test values are "8"s)
    };
    // The field holds the digits of the value and one more, but at least six if the minimum is on.
    // One digit needs 2 widths without the minimum and 6 with it; seven digits need 8 and so
    // exceed the minimum.
    const Case cases[] = {
        {L"8", true, 6},
        {L"8", false, 2},
        {L"8888888", true, 8},
        {L"", true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.value) + (c.sixDigits ? " six" : " free"));
        RowGroup group;
        auto row = Row(&group, L"Speed");
        row->SetSixDigitMinimum(c.sixDigits);
        row->PlaceBelow(10, 700, 10, 40);
        row->SetTexts(L"Speed", c.value, L"rpm");
        group.Layout();
        // Measured after the layout, because the group may have chosen another font.
        const int digit = DigitWidth(row->ValueField().GetFont());
        EXPECT_EQ(row->NeededValueWidth(), c.digitWidths * digit);
        EXPECT_EQ(row->ValueField().NormalRect().Width(), c.digitWidths * digit);
        // The value follows the caption, the unit follows the value.
        EXPECT_EQ(row->ValueField().NormalRect().left, 10 + row->CaptionTextWidth());
        EXPECT_EQ(row->UnitLabel().NormalRect().left, row->ValueField().NormalRect().right);
    }
}

TEST_F(Display3Test, LongCaptionShrinksOnlyItsOwnGroupAndNeverGrowsBack)
{
    RowGroup left, right;
    left.SetNext(&right);
    auto a1 = Row(&left, L"Speed");
    auto a2 = Row(&left, L"Phase");
    auto b1 = Row(&right, L"Mass");
    int top = 10;
    for (Display3* row : {a1.get(), a2.get()}) {
        // The returned value is the top of the following row, which stacks the two rows without a
        // gap.
        top = row->PlaceBelow(10, 410, top, 40);
    }
    b1->PlaceBelow(500, 900, 10, 40);
    a1->SetTexts(L"Speed", L"1500", L"rpm");
    a2->SetTexts(L"Phase", L"12", L"deg");
    b1->SetTexts(L"Mass", L"3.5", L"g");
    // Relayout of one row covers its whole group and the chained one, so this sets the starting
    // state for both.
    a1->Relayout();
    ASSERT_EQ(left.FontIndex(), RowGroup::LARGEST_FONT_INDEX);
    ASSERT_EQ(a1->CaptionLabel().GetFont(), DialogFont());

    // Far too long for the 400 pixels of the row. SetCaption alone has to trigger the new fit, as
    // no Relayout follows.
    a1->SetCaption(L"Rotational speed measured at the drive end:");
    const int shrunk = left.FontIndex();
    EXPECT_LT(shrunk, RowGroup::LARGEST_FONT_INDEX);
    EXPECT_GT(shrunk, 0);
    for (const Display3* row : {a1.get(), a2.get()}) {
        EXPECT_EQ(row->CaptionLabel().GetFont(), SetFont(shrunk));
        EXPECT_EQ(row->ValueField().GetFont(), SetFont(shrunk));
        // Units stay in the small font whatever index the group has.
        EXPECT_EQ(row->UnitLabel().GetFont(), GetGuiMetrics().Font(GUI_FONT_SMALL));
    }
    ExpectGroupFits(left);
    // The largest set font that fits: one step larger does not.
    const gui::Font& larger = SetFont(shrunk + 1);
    // Rebuilds the needed width for the next larger font. Six digits are the minimum, because
    // "1500" and its spare digit need only five. The unit can be taken as it is, since its font
    // does not change with the index.
    EXPECT_GT(larger.Extent(a1->CaptionLabel().Text()).cx + 6 * DigitWidth(larger) + a1->UnitTextWidth(),
              a1->Width());
    // The other group keeps its font.
    EXPECT_EQ(right.FontIndex(), RowGroup::LARGEST_FONT_INDEX);
    EXPECT_EQ(b1->CaptionLabel().GetFont(), DialogFont());

    // A short caption again does not bring the larger font back.
    a1->SetCaption(L"Speed");
    a1->Relayout();
    EXPECT_EQ(left.FontIndex(), shrunk);

    // A caption that fits no font stops at the smallest one.
    a1->SetCaption(std::wstring(300, L'W'));
    EXPECT_EQ(left.FontIndex(), 0);
    EXPECT_EQ(a1->CaptionLabel().GetFont(), SetFont(0));

    // Clear starts from the largest index again.
    left.Clear();
    // Clear is the way back to the large font, as the index otherwise only goes down. It also
    // empties the list of rows.
    EXPECT_EQ(left.FontIndex(), RowGroup::LARGEST_FONT_INDEX);
    EXPECT_TRUE(left.Rows().empty());
}

TEST_F(Display3Test, LowRowShrinksTheFontToItsHeight)
{
    RowGroup group;
    auto row = Row(&group, L"Speed");
    // The texts are short for a width of 690 pixels, so only the height of 12 pixels can force a
    // smaller font.
    row->PlaceBelow(10, 700, 10, 12);
    row->SetTexts(L"Speed", L"1", L"rpm");
    group.Layout();
    EXPECT_LT(group.FontIndex(), RowGroup::LARGEST_FONT_INDEX);
    ExpectGroupFits(group);
}

TEST_F(Display3Test, GroupStartsRightOfItsLeftNeighboursAndFollowsThem)
{
    RowGroup left, right;
    left.SetNext(&right);
    auto a1 = Row(&left, L"Speed");
    auto a2 = Row(&left, L"Amplitude");
    auto b1 = Row(&right, L"Mass");
    auto b2 = Row(&right, L"Angle");
    a1->PlaceBelow(10, 600, 10, 40);
    a2->PlaceBelow(10, 600, 50, 40);
    // Placed from 0 on purpose, overlapping the left group: the layout must replace this left edge
    // and keep the right one at 1100.
    b1->PlaceBelow(0, 1100, 10, 40);
    b2->PlaceBelow(0, 1100, 50, 40);
    right.SetLeftNeighbours({a1.get(), a2.get()});
    a1->SetTexts(L"Speed", L"1500", L"rpm");
    a2->SetTexts(L"Amplitude", L"2.5", L"mm/s RMS");
    b1->SetTexts(L"Mass", L"3.5", L"g");
    b2->SetTexts(L"Angle", L"120", L"deg");
    a1->Relayout();

    const int edge = std::max(a1->UnitRight(), a2->UnitRight());
    // The second row has the longer caption and unit, so it sets the edge. This proves that the
    // maximum is taken and not just the first neighbour.
    EXPECT_EQ(edge, a2->UnitRight());
    EXPECT_EQ(b1->Left(), edge);
    EXPECT_EQ(b2->Left(), edge);
    EXPECT_EQ(b1->Right(), 1100);
    EXPECT_EQ(b1->CaptionLabel().NormalRect().left, edge);

    // A wider value in the left group moves its units, and the chained group after them.
    a1->SetValue(L"123456789012");
    const int moved = std::max(a1->UnitRight(), a2->UnitRight());
    EXPECT_GT(moved, edge);
    EXPECT_EQ(b1->Left(), moved);
    EXPECT_EQ(b2->CaptionLabel().NormalRect().left, moved);
}

TEST_F(Display3Test, TextsBeforeThePlacementKeepTheFontSize)
{
    RowGroup group;
    auto row = Row(&group, L"Speed");
    row->SetTexts(L"Speed", L"1500", L"rpm");
    // An unplaced row has no width to fit into. If it were fitted anyway, the font would shrink,
    // and it would not grow back after the placement.
    EXPECT_EQ(group.FontIndex(), RowGroup::LARGEST_FONT_INDEX);
    EXPECT_EQ(row->CaptionLabel().GetFont(), DialogFont());
    row->PlaceBelow(10, 700, 10, 40);
    row->Relayout();
    EXPECT_EQ(group.FontIndex(), RowGroup::LARGEST_FONT_INDEX);
    EXPECT_EQ(row->ValueField().NormalRect().left, 10 + row->CaptionTextWidth());
}

TEST_F(Display3Test, SecondRowsShareTheColumnsWithoutWideningThem)
{
    RowGroup group;
    auto first = Row(&group, L"Speed");
    Display3 second;
    // Created without a group, since AddSecondRow is what ties it to the columns.
    ASSERT_TRUE(second.Create(nullptr, &form, &DialogFont(), &DialogFont(), 0, &focus, &normal, L"Speed"));
    group.AddSecondRow(&second);
    first->PlaceBelow(10, 700, 10, 40);
    second.PlaceBelow(10, 700, 50, 40);
    first->SetTexts(L"Speed", L"1", L"rpm");
    second.SetTexts(L"Speed", L"1234567890", L"rpm");
    group.Layout();
    // The second row's ten digits would need a wider field than the first row's six, yet only the
    // first row counts for the shared width.
    EXPECT_EQ(group.CaptionValueWidth(), first->CaptionTextWidth() + first->NeededValueWidth());
    // The units still line up, because the second row takes over the column of the first.
    EXPECT_EQ(second.UnitLabel().NormalRect().left, first->UnitLabel().NormalRect().left);
}

TEST_F(Display3Test, RowsAndGroupsMayGoInEitherOrder)
{
    auto group = std::make_unique<RowGroup>();
    auto kept = Row(group.get(), L"Speed");
    {
        auto gone = Row(group.get(), L"Phase");
        EXPECT_EQ(group->Rows().size(), 2u);
    }
    // The destroyed row has removed itself from the list, so the group holds no dangling pointer.
    EXPECT_EQ(group->Rows().size(), 1u);
    kept->PlaceBelow(10, 600, 10, 40);
    group.reset();
    // The group in turn clears the pointer in its remaining rows when it goes first.
    EXPECT_EQ(kept->Group(), nullptr);
    // Without its group the row only changes its texts.
    kept->SetTexts(L"A long caption that no longer has a group", L"1", L"rpm");
    EXPECT_EQ(kept->GetText(false), L"A long caption that no longer has a group 1 [rpm]");
}

TEST_F(Display3Test, ChainClosedIntoARingStillEnds)
{
    RowGroup a, b;
    a.SetNext(&b);
    // Following the chain from `a` leads back to `a`. A layout that simply went on to the next
    // group would not return from SetTexts or Relayout.
    b.SetNext(&a);
    auto row = Row(&a, L"Speed");
    row->PlaceBelow(10, 600, 10, 40);
    row->SetTexts(L"Speed", L"1", L"rpm");
    row->Relayout();
    EXPECT_EQ(row->ValueField().NormalRect().left, 10 + row->CaptionTextWidth());
}

}  // namespace
