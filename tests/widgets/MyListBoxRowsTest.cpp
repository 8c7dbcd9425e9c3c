/*
 * Checks the rows of MyListBox and MySelectDlg: their labels, sizes, column widths, stored data,
 * messages and drawing. Adding a row updates the list's shared layout, from which the rows take
 * their widths, so a later row can change the size of an earlier one. ListRows runs its tests in
 * both interface styles, while NewStyleList and OldStyleList hold what applies to one. The drawing
 * tests let the driver run until idle before they look at the screen, because the rows must have
 * been painted by then.
 */
#include "widgets/GuiMetrics.hpp"
#include "widgets/MyListBox.hpp"
#include "widgets/MySelectDlg.hpp"

#include "KeyBarFixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace widgets;

namespace {

// 800 wide, so the quarter used as the least column width in the new style is 200.
constexpr gui::Rect LIST_RECT{100, 80, 900, 700};

// Rows of the list in one interface style (1 old, 2 new).
class ListRows : public keytest::MainWindowFixture, public testing::WithParamInterface<int> {
protected:
    ListRows() : MainWindowFixture(GetParam()) {}
    bool NewStyle() const { return GetParam() >= 2; }
    // The main window serves both as the parent and as the window that gets the list's messages.
    void Make(MyListBox& list) { ASSERT_TRUE(list.Create(LIST_RECT, &main, &main, 7)); }
};

TEST_P(ListRows, ColonFollowsALabelWithAValueInTheOldStyleOnly)
{
    MyListBox list;
    Make(list);
    // One set of inputs with the label expected in each style.
    struct Case {
        const wchar_t* label;
        const wchar_t* value;
        const wchar_t* suffix;
        const wchar_t* oldLabel;
        const wchar_t* newLabel;
    };
    // The suffix goes before the colon: "Range" with " (x)" and a value shows as "Range (x):" in
    // the old style. Without a value, or with an empty label, there is no colon.
    const Case cases[] = {
        {L"Range", L"10", L"", L"Range:", L"Range"},
        {L"Range", L"", L"", L"Range", L"Range"},
        {L"Range", L"10", L" (x)", L"Range (x):", L"Range (x)"},
        {L"", L"10", L"", L"", L""},
    };
    for (const Case& c : cases) {
        list.AddRow(c.label, c.value, 0, 0, {}, 0, {}, {}, 0, true, {}, c.suffix);
        // Rows pile up over the cases, so the one just added is the last.
        const MyListBoxCell* row = list.GetRow(list.GetCellCount() - 1);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->DisplayLabel(), NewStyle() ? c.newLabel : c.oldLabel) << c.label << "|" << c.value;
        EXPECT_EQ(row->GetText(), c.label) << "the text the box finds rows by has no suffix or colon";
    }
}

TEST_P(ListRows, ALineFeedMakesTheRowTallerThanTheMinimum)
{
    MyListBox list;
    Make(list);
    list.AddRow(L"Upper line\nLower line", L"");
    list.AddRow(L"One line", L"");
    // The minimum comes from the metrics of the running style, so the same test holds for both.
    const int minimum = GetGuiMetrics().list.rowHeight;
    EXPECT_TRUE(list.GetRow(0)->IsMultiLine());
    EXPECT_GT(list.GetRow(0)->PreferredHeight(), minimum);
    EXPECT_FALSE(list.GetRow(1)->IsMultiLine());
    EXPECT_EQ(list.GetRow(1)->PreferredHeight(), minimum);
}

TEST_P(ListRows, ALongLabelWrapsToTheListWidth)
{
    MyListBox list;
    Make(list);
    std::wstring label;
    // 200 characters without a line feed, so a multi-line result can only come from wrapping at
    // the list width.
    for (int i = 0; i < 40; ++i) {
        label += L"word ";
    }
    list.AddRow(label, L"");
    const MyListBoxCell* row = list.GetRow(0);
    EXPECT_TRUE(row->IsMultiLine());
    EXPECT_LE(row->LabelWidthNeeded(), LIST_RECT.Width());
    EXPECT_GT(row->PreferredHeight(), GetGuiMetrics().list.rowHeight);
}

TEST_P(ListRows, AFixedRowWidthMakesEveryRowThatWideAndTheMinimumHigh)
{
    MyListBox list;
    Make(list);
    // Set before the rows are added. The first row then has a line feed, a mark, a unit and a
    // note, none of which may change its size.
    list.SetFixedRowWidth(333);
    list.AddRow(L"Upper line\nLower line", L"12.5", 0, 0, {}, 0, L"!", L"mm/s", 0, true, L"note");
    list.AddMenuRow(L"Short", 2);
    for (int i = 0; i < list.GetCellCount(); ++i) {
        EXPECT_EQ(list.GetRow(i)->PreferredWidth(), 333);
        EXPECT_EQ(list.GetRow(i)->PreferredHeight(), GetGuiMetrics().list.rowHeight);
        EXPECT_FALSE(list.GetRow(i)->IsMultiLine());
    }
    // The fixed size affects the layout only; the label keeps its line feed.
    EXPECT_EQ(list.GetRow(0)->DisplayLabel(), L"Upper line\nLower line");
}

TEST_P(ListRows, AUnitAddsASmallLineInTheOldStyle)
{
    MyListBox list;
    Make(list);
    list.AddRow(L"Speed", L"12.5");
    list.AddRow(L"Speed", L"12.5", 0, 0, {}, 0, {}, L"mm/s");
    // The old style adds the height of one small line for the unit, while in the new style a unit
    // leaves the height as it is.
    const int extra = NewStyle() ? 0 : GetGuiMetrics().smallFontHeight;
    EXPECT_EQ(list.GetRow(1)->PreferredHeight(), list.GetRow(0)->PreferredHeight() + extra);
}

TEST_P(ListRows, SetNoteByLabelChangesOnlyTheFirstEqualLabel)
{
    MyListBox list;
    Make(list);
    list.AddRow(L"Gain", L"1");
    list.AddRow(L"Gain", L"2");
    // Two rows have the same label, and the search stops at the first. A label that no row has
    // leaves both rows alone.
    list.SetNoteByLabel(L"Gain", L"changed");
    list.SetNoteByLabel(L"Nothing", L"lost");
    EXPECT_EQ(list.GetRow(0)->Note(), L"changed");
    EXPECT_EQ(list.GetRow(1)->Note(), L"");
}

TEST_P(ListRows, AddTextRowsSortsTheCallersStringsWhenAsked)
{
    MyListBox list;
    Make(list);
    std::vector<std::wstring> strings{L"pear", L"apple", L"fig"};
    // The sort happens in the caller's own vector, not in a copy, so the caller sees the new order
    // afterwards.
    list.AddTextRows(strings, true);
    EXPECT_EQ(strings, (std::vector<std::wstring>{L"apple", L"fig", L"pear"}));
    ASSERT_EQ(list.GetCellCount(), 3);
    EXPECT_EQ(list.GetRow(0)->GetText(), L"apple");
    std::vector<std::wstring> unsorted{L"b", L"a"};
    list.AddTextRows(unsorted, false);
    EXPECT_EQ(unsorted, (std::vector<std::wstring>{L"b", L"a"}));
    // The second call appends: rows 0 to 2 come from the first call, so "b" is row 3.
    EXPECT_EQ(list.GetRow(3)->GetText(), L"b");
}

INSTANTIATE_TEST_SUITE_P(Styles, ListRows, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

// ---- one style ----------------------------------------------------------------------------------------

class NewStyleList : public keytest::MainWindowFixture {
protected:
    // Fixed to style 2, for tests whose expected numbers exist in the new style only.
    NewStyleList() : MainWindowFixture(2) {}
};

class OldStyleList : public keytest::MainWindowFixture {
protected:
    // Fixed to style 1, the counterpart for the old style.
    OldStyleList() : MainWindowFixture(1) {}
};

TEST_F(NewStyleList, ColumnsAreAtLeastAQuarterOfTheListAndRowsTakeTheirSum)
{
    MyListBox list;
    ASSERT_TRUE(list.Create(LIST_RECT, &main, &main, 7));
    list.AddRow(L"A", L"1");
    list.AddRow(L"B", L"2");
    const ListLayout& layout = list.Layout();
    // Short texts need less than a quarter of the list, so both columns rest at that lower limit.
    const int quarter = LIST_RECT.Width() / 4;
    EXPECT_EQ(layout.labelColumnWidth, quarter);
    EXPECT_EQ(layout.valueColumnWidth, quarter);
    for (int i = 0; i < 2; ++i) {
        // A row is as wide as both columns plus the marker in front of them, whatever its own text
        // needs.
        EXPECT_EQ(list.GetRow(i)->PreferredWidth(), 2 * quarter + GetGuiMetrics().list.markerWidth);
    }
}

TEST_F(NewStyleList, AWideLabelSetsTheLabelColumnAndNoValueLeavesTheValueColumnEmpty)
{
    MyListBox list;
    ASSERT_TRUE(list.Create(LIST_RECT, &main, &main, 7));
    list.AddMenuRow(L"A rather long label for the label column of this list", 1);
    list.AddMenuRow(L"X", 2);
    // Menu rows have no value, so the value column stays at 0 instead of taking the quarter, and
    // the row width is the label column plus the marker.
    const int widest = list.GetRow(0)->LabelWidthNeeded();
    // Makes sure that the label really exceeds the lower limit; otherwise the next check could not
    // tell the two apart.
    ASSERT_GT(widest, LIST_RECT.Width() / 4);
    EXPECT_EQ(list.Layout().labelColumnWidth, widest);
    EXPECT_EQ(list.Layout().valueColumnWidth, 0);
    // A short row added later must not narrow the column again.
    list.AddMenuRow(L"Y", 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.GetRow(i)->PreferredWidth(), widest + GetGuiMetrics().list.markerWidth) << i;
    }
}

TEST_F(NewStyleList, ColumnsShrinkAgainAfterTheRowsAreCleared)
{
    MyListBox list;
    ASSERT_TRUE(list.Create(LIST_RECT, &main, &main, 7));
    list.AddRow(L"Short", L"1");
    list.AddRow(L"A rather long label for the label column of this list", L"1");
    ASSERT_GT(list.Layout().labelColumnWidth, LIST_RECT.Width() / 4);
    EXPECT_EQ(list.GetRow(0)->PreferredWidth(), list.GetRow(1)->PreferredWidth()) << "earlier rows widen too";
    // Clearing the rows must also forget the widest label, or the new short row would still get
    // the wide column.
    list.RemoveAll();
    list.AddRow(L"Short", L"1");
    EXPECT_EQ(list.Layout().labelColumnWidth, LIST_RECT.Width() / 4);
}

TEST_F(OldStyleList, ColumnsStayEmpty)
{
    MyListBox list;
    ASSERT_TRUE(list.Create(LIST_RECT, &main, &main, 7));
    list.AddRow(L"A", L"1");
    // The old style doesn't use shared columns, so both widths stay 0 even with a label and a
    // value present.
    EXPECT_EQ(list.Layout().labelColumnWidth, 0);
    EXPECT_EQ(list.Layout().valueColumnWidth, 0);
}

TEST_F(OldStyleList, AccessorsOnAnEmptyListOrWithoutSelectionGiveTheEmptyResults)
{
    MyListBox list;
    ASSERT_TRUE(list.Create(LIST_RECT, &main, &main, 7));
    // One index below the range, the first one past the end of an empty list, and one far beyond
    // it.
    for (int index : {-1, 0, 5}) {
        EXPECT_EQ(list.GetRowValueText(index), L"");
        EXPECT_EQ(list.GetRowUserValue(index), 0);
        EXPECT_EQ(list.GetRowKeyLength(index), 0);
        EXPECT_EQ(list.GetRowKey(index), nullptr);
        EXPECT_EQ(list.GetRowUserPair(index), (std::pair<int, int>{0, 0}));
    }
    EXPECT_EQ(list.GetSelectedValueText(), L"");
    EXPECT_EQ(list.GetSelectedRowKey(), nullptr);
    // Filled with 9 so that any byte written by the refused copy would show.
    std::array<std::uint8_t, 4> buffer{9, 9, 9, 9};
    EXPECT_FALSE(list.CopySelectedRowKey(buffer.data(), buffer.size()));
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{9, 9, 9, 9}));
}

TEST_F(OldStyleList, RowsKeepTheirOwnKeyAndUserData)
{
    MyListBox list;
    ASSERT_TRUE(list.Create(LIST_RECT, &main, &main, 7));
    std::vector<std::uint8_t> key{1, 2, 3};
    // The stated length is kept as given, but only the bytes handed over are ever read.
    list.AddRow(L"Key", L"v", 4, 77, key, 40, {}, {}, 0, true, {}, {}, {5, 6});
    // Overwrites the caller's vector after the row was added. The row must still give 1, 2, 3,
    // which shows that it holds its own copy.
    key.assign(3, 0);
    list.Select(0, false);
    EXPECT_EQ(list.GetSelectedValueText(), L"v");
    EXPECT_EQ(list.GetSelectedUserValue(), 77);
    // The length is the stated 40, not the three bytes stored, so it must not be used as the size
    // of the stored key.
    EXPECT_EQ(list.GetSelectedKeyLength(), 40);
    ASSERT_NE(list.GetSelectedRowKey(), nullptr);
    EXPECT_EQ(*list.GetSelectedRowKey(), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(list.GetSelectedUserPair(), (std::pair<int, int>{5, 6}));

    // Two bytes are too few for the three-byte key. The copy is refused as a whole and no first
    // part is written.
    std::array<std::uint8_t, 2> small{9, 9};
    EXPECT_FALSE(list.CopySelectedRowKey(small.data(), small.size()));
    EXPECT_EQ(small, (std::array<std::uint8_t, 2>{9, 9}));
    std::array<std::uint8_t, 4> fits{9, 9, 9, 9};
    EXPECT_TRUE(list.CopySelectedRowKey(fits.data(), fits.size()));
    // Only the three key bytes are written; the fourth keeps its 9, so the rest of a larger buffer
    // is not cleared.
    EXPECT_EQ(fits, (std::array<std::uint8_t, 4>{1, 2, 3, 9}));
}

TEST_F(OldStyleList, SetFontsWithoutEmphasisUsesTheLabelFontForBoth)
{
    MyListBox list;
    const gui::Font& small = GetGuiMetrics().Font(GUI_FONT_SMALL);
    list.SetFonts(small);
    // Compares addresses: the layout points to the font passed in, which therefore has to outlive
    // its use by the list.
    EXPECT_EQ(list.Layout().labelFont, &small);
    EXPECT_EQ(list.Layout().emphasisFont, &small);
    const gui::Font& bold = GetGuiMetrics().Font(GUI_FONT_DIALOG_BOLD);
    list.SetFonts(small, &bold);
    EXPECT_EQ(list.Layout().emphasisFont, &bold);
}

TEST_F(OldStyleList, TheAreaFormMakesAHiddenListAndGivesTheAreaWidth)
{
    MyListBox list;
    // The result is the width between the first two arguments, 650 - 50 = 600, and the layout
    // takes the same value.
    EXPECT_EQ(list.Create(50, 650, 40, 500, 60, 400, 50, 300, &main, nullptr, 9), 600);
    EXPECT_FALSE(list.IsVisible());
    EXPECT_EQ(list.Layout().listWidth, 600);
    EXPECT_TRUE(list.Style() & gui::WS_BORDER);
}

// ---- the select list ----------------------------------------------------------------------------------

TEST_F(OldStyleList, ADoubleClickInTheSelectListPostsTheRightKeyWithItsOwnMessage)
{
    struct Sink : gui::Window {
        std::vector<std::pair<gui::UINT, gui::WPARAM>> got;
        gui::LRESULT WindowProc(const gui::Msg& msg) override
        {
            // Keeps the two messages of interest in order and passes everything on to the base
            // class.
            if (msg.id == gui::WM_APP + 5 || msg.id == gui::WM_APP + 6) {
                got.emplace_back(msg.id, msg.wParam);
            }
            return gui::Window::WindowProc(msg);
        }
    } sink;
    ASSERT_TRUE(sink.Create(&main, {0, 0, 10, 10}, gui::WS_CHILD));
    MySelectDlg list;
    // The flag is off at first and turns on once flagged rows are added.
    EXPECT_FALSE(list.GetRowFlag());
    ASSERT_TRUE(list.Create(LIST_RECT, &main, &sink, 7));
    list.AddRowFlagged(L"Project A", {1, 2}, 1);
    list.AddRowFlagged(L"Project B", {3, 4}, 2);
    EXPECT_TRUE(list.GetRowFlag());
    driver.RunUntilIdle();
    // The cell rectangle is relative to the list, but the driver clicks in screen coordinates, so
    // the list's own corner is added.
    const gui::Rect cell = list.GetCellRect(1).Offset(list.SurfaceRect().left, list.SurfaceRect().top);
    const gui::Point p{cell.left + 20, cell.top + 3};
    // Two clicks on the same point with no time between them count as a double click.
    driver.Click(p);
    driver.Click(p);
    driver.RunUntilIdle();
    ASSERT_FALSE(sink.got.empty());
    // Looks at the last message only, since the single click may have posted one before it. The
    // double click carries 4, the second number of the pair {3, 4} of "Project B".
    EXPECT_EQ(sink.got.back(), (std::pair<gui::UINT, gui::WPARAM>{gui::WM_APP + 6, 4}));
    EXPECT_EQ(list.GetSelectedUserPair(), (std::pair<int, int>{3, 4}));
}

// ---- drawing ------------------------------------------------------------------------------------------

TEST_F(NewStyleList, TheSelectedRowsMarkerTriangleSitsAtTheLeftEdge)
{
    MyListBox list;
    ASSERT_TRUE(list.Create(LIST_RECT, &main, &main, 7));
    list.AddRow(L"First", L"1");
    list.AddRow(L"Second", L"2");
    list.Select(1, false);
    driver.RunUntilIdle();
    const GuiColours& colours = GetGuiMetrics().colours;
    const gui::Bitmap& screen = driver.ui().Screen();
    const gui::Rect cell = list.GetCellRect(1).Offset(list.SurfaceRect().left, list.SurfaceRect().top);
    // The triangle has its base on the left edge and its tip pointing right at half height, so the
    // probes at this height must hit it from base to tip.
    const int centre = (cell.top + cell.bottom) / 2;
    const int marker = GetGuiMetrics().list.markerWidth;
    EXPECT_EQ(screen.Pixel(cell.left + 1, centre), colours.cellFocus[3]) << "inside the triangle near its base";
    EXPECT_EQ(screen.Pixel(cell.left + marker - 3, centre), colours.cellFocus[3]) << "near its tip";
    // Still within the marker's width but near the top of the row, where the triangle has already
    // narrowed away and the normal background shows.
    EXPECT_EQ(screen.Pixel(cell.left + marker - 2, cell.top + 1), colours.cellBackground[0]) << "outside, above";
    EXPECT_EQ(screen.Pixel(cell.left + marker + 2, cell.top + 1), colours.cellFocus[0]) << "selected fill after it";
    const gui::Rect other = list.GetCellRect(0).Offset(list.SurfaceRect().left, list.SurfaceRect().top);
    // The same spot in the row that is not selected shows plain background, so the marker belongs
    // to the selection.
    EXPECT_EQ(screen.Pixel(other.left + 1, (other.top + other.bottom) / 2), colours.cellBackground[0]);
}

// A settings-like list for a person to look at: marks, units, notes, a caption, a disabled row.
void FillSettings(MyListBox& list)
{
    // The caption counts as a row, so it takes index 0 and the settings start at 1.
    list.AddRow(L"Measurement", L"", 0, 0, {}, 0, {}, {}, MyListBoxCell::KIND_CAPTION);
    list.AddRow(L"Unit", L"Velocity", 1, 0, {}, 0, L"\u2713", L"mm/s");
    list.AddRow(L"Lowest frequency", L"10", 2, 0, {}, 0, {}, L"Hz", 0, true, L"default");
    list.AddRow(L"Averages", L"4", 3, 0, {}, 0, L"!");
    // The line feed makes this row taller than its neighbours, so the picture also covers uneven
    // row heights.
    list.AddRow(L"Window of the\nspectrum", L"Hanning", 4);
    list.AddRow(L"Trigger", L"off", 5, 0, {}, 0, {}, {}, 0, false);
    list.AddMenuRow(L"More settings", 6, L"\u2022");
    // Index 2 is "Lowest frequency", which has both a unit and a note, so these are drawn in the
    // selected colours too.
    list.Select(2, false);
}

TEST_F(NewStyleList, SettingsListPicture)
{
    MyListBox list;
    ASSERT_TRUE(list.Create(LIST_RECT, &main, &main, 7));
    FillSettings(list);
    driver.RunUntilIdle();
    // Each style has its own reference picture, because the same rows are laid out differently.
    keytest::ExpectScreenMatchesReference(driver, "listrows_settings_new.png");
}

TEST_F(OldStyleList, SettingsListPicture)
{
    MyListBox list;
    ASSERT_TRUE(list.Create(LIST_RECT, &main, &main, 7));
    FillSettings(list);
    // The pending painting has to be finished first, or the comparison would see an incomplete
    // screen.
    driver.RunUntilIdle();
    keytest::ExpectScreenMatchesReference(driver, "listrows_settings_old.png");
}

}  // namespace
