/*
 * Measures and draws list rows of mark, label, value, unit and note, and fits the list box into
 * the area it is given. AddRow refreshes the shared layout and builds a row, which measures itself
 * at once; UpdateColumns then merges the widths of the rows into common columns, which Draw reads
 * back through the same layout. UpdateLayout takes the resulting size and lets Place find a
 * position within the bounds. Fonts, a fixed row width and the list width therefore have to be set
 * before rows are added, since a row keeps the measurements of its construction.
 */
#include "widgets/MyListBox.hpp"

#include "text/TextCatalogue.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/TextShaping.hpp"
#include "utils/TextLists.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace widgets {

namespace {

int ListCellIndent() { return GetGuiMetrics().list.markerWidth; }
int ListCellRightMargin() { return GetGuiMetrics().list.gap; }

// Limits the scheme to the three entries used for rows: 5 becomes 2, -1 becomes 0. Focus brush 3
// stays reserved for the row marker.
std::size_t SchemeIndex(int scheme) { return static_cast<std::size_t>(std::clamp(scheme, 0, 2)); }

int TextWidth(const gui::Font* font, const std::wstring& text)
{
    // Values and units of long lists differ mostly in their numbers: summed from cached words.
    return text.empty() || font == nullptr ? 0 : font->WordExtent(text).cx;
}

}  // namespace

// ---- the row ------------------------------------------------------------------------------------------

MyListBoxCell::MyListBoxCell(ListLayout* layout, std::wstring label, std::wstring value, int id,
                             std::intptr_t userValue, std::span<const std::uint8_t> keyBytes, int keyLength,
                             std::wstring mark, std::wstring unit, int kind, bool enabled, std::wstring note,
                             std::wstring suffix, std::pair<int, int> userPair)
    : MyCell(id, enabled), m_layout(layout), m_mark(std::move(mark)), m_label(std::move(label)),
      m_value(std::move(value)), m_unit(std::move(unit)), m_note(std::move(note)), m_suffix(std::move(suffix)),
      m_keyBytes(keyBytes.begin(), keyBytes.end()), m_keyLength(keyLength), m_userValue(userValue), m_kind(kind),
      m_userPair(userPair)
{
    // Comes last because it needs the texts, and reads fonts and list width through the layout
    // pointer, which must be filled in by now. The key bytes were copied, while the key length is
    // kept as passed, without comparing it to their number.
    Measure();
}

void MyListBoxCell::Measure()
{
    const GuiMetrics& metrics = GetGuiMetrics();
    const ListMetrics& list = metrics.list;
    const bool newStyle = keylook::IsNewStyle();
    const int minHeight = list.rowHeight;
    // Rows of a fixed width skip all text measuring: the label is not wrapped and gets neither
    // suffix nor colon.
    if (m_layout->fixedRowWidth > 0) {
        m_labelWidthNeeded = m_layout->fixedRowWidth;
        m_valueWidthNeeded = 0;
        m_multiLine = false;
        m_displayLabel = m_label;
        m_wrappedLabel = m_label;
        m_wrappedHeight = minHeight;
        SetPreferredSize(m_layout->fixedRowWidth, minHeight);
        return;
    }
    int noteWidth = TextWidth(m_layout->smallFont, m_note);
    // Unit and value share one column, one above the other, so the wider of the two decides. If
    // both are empty the row asks for no value column at all.
    m_valueWidthNeeded = std::max(TextWidth(m_layout->valueFont, m_value), TextWidth(m_layout->smallFont, m_unit));
    if (m_valueWidthNeeded > 0) {
        // The note then stands under the value column rather than beside the label.
        m_valueWidthNeeded = list.gap + list.markColumnWidth + m_valueWidthNeeded + noteWidth;
        // The note is now part of the value width; kept here, it would be reserved a second time
        // beside the label.
        noteWidth = 0;
    }
    m_displayLabel = m_label + m_suffix;
    // Only the old style puts a colon between label and value, and only when both are there.
    if (!newStyle && !m_label.empty() && !m_value.empty()) {
        m_displayLabel += L":";
    }
    // A note beside the label (a record's date) keeps a clear space from it, not the few pixels
    // that let a long name run into the date.
    const int reserve = list.markColumnWidth + list.gap + (noteWidth > 0 ? noteWidth + 3 * list.gap : 0);
    // The wrap call below writes its line breaks into this copy; m_displayLabel stays unbroken for
    // drawing on one line.
    m_wrappedLabel = m_displayLabel;
    gui::Size wrapped{0, 0};
    // The emphasis font is used for measuring because marked rows are drawn with it, whether or
    // not this row is marked now.
    if (!m_wrappedLabel.empty() && m_layout->emphasisFont != nullptr) {
        // Before the list has a width (rows added ahead of the window) only line feeds break.
        const int width = m_layout->listWidth - reserve;
        wrapped = width > 0 ? WordWrapTextWithFont(*m_layout->emphasisFont, m_wrappedLabel, width, false)
                            : WordWrapTextWithFont(*m_layout->emphasisFont, m_wrappedLabel, 1 << 24, false);
    }
    // A row without label text asks for 0, not for the bare reserve, so that a list without labels
    // gets no label column.
    m_labelWidthNeeded = wrapped.cx > 0 ? reserve + wrapped.cx : 0;
    m_multiLine = m_wrappedLabel.find(L'\n') != std::wstring::npos;
    m_wrappedHeight = wrapped.cy;
    int height = std::max(minHeight, wrapped.cy);
    // In the old style the unit needs its own line below the value: a row of 20 with a small font
    // of 12 becomes 32 high.
    if (!newStyle && !m_unit.empty()) {
        height += metrics.smallFontHeight;
    }
    // The row's own width; in the new style UpdateColumns replaces it with the width common to all
    // rows.
    SetPreferredSize(m_labelWidthNeeded + m_valueWidthNeeded + list.markerWidth, height);
}

// The rectangle shrinks from the left as the parts are drawn: marker strip, mark column, label
// column, value. Each text gets a copy, so DrawText cannot change the rectangle for the next one.
// The caller's font, colour and background mode are put back at the end.
void MyListBoxCell::Draw(gui::Dc& dc, int left, int top, int right, int bottom, bool selected)
{
    const GuiMetrics& metrics = GetGuiMetrics();
    const GuiColours& colours = metrics.colours;
    const ListMetrics& list = metrics.list;
    const bool newStyle = keylook::IsNewStyle();
    const std::size_t scheme = SchemeIndex(m_layout->colourScheme);
    gui::Rect rect{left, top, right, bottom};

    if (!newStyle) {
        dc.FillRect(rect, selected ? colours.cellFocusBrushes[scheme] : colours.cellBackgroundBrushes[scheme]);
    } else {
        dc.FillRect(rect, colours.cellBackgroundBrushes[scheme]);
        if (selected) {
            const int centre = (top + bottom) / 2;
            const int half = list.markerWidth / 2;
            // The tip points at the text. With a marker width of 8 in a row from 0 to 20 the
            // corners are (8,10), (0,6) and (0,14).
            const std::array<gui::Point, 3> triangle{
                gui::Point{left + list.markerWidth, centre}, gui::Point{left, centre - half},
                gui::Point{left, centre + half}};
            // Without the null pen the polygon would also get an outline in the current pen.
            const gui::Pen oldPen = dc.Select(gui::Pen::NullPen());
            // The fourth focus colour is the row marker's.
            const gui::Brush oldBrush = dc.Select(colours.cellFocusBrushes[3]);
            dc.Polygon(triangle);
            dc.Select(oldBrush);
            dc.Select(oldPen);
            dc.FillRect({left + list.markerWidth, top, right, bottom}, colours.cellFocusBrushes[scheme]);
        }
        // Applies to unselected rows too, so the texts do not shift when the selection moves.
        rect.left += list.markerWidth;
    }

    const gui::Font oldFont = dc.Select(*m_layout->labelFont);
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    const gui::COLORREF oldColour = dc.GetTextColor();
    const gui::Font& labelFont = IsMarked() ? *m_layout->emphasisFont : *m_layout->labelFont;

    // A caption shows its label only, centred; mark, note, unit and value are not drawn.
    if (m_kind == KIND_CAPTION) {
        dc.Select(*m_layout->emphasisFont);
        dc.SetTextColor(colours.cellValue);
        dc.DrawText(m_displayLabel, rect, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    } else {
        // Later tests win: a disabled row looks disabled even when marked or selected, and a mark
        // overrides the selection colour.
        gui::COLORREF text = selected ? colours.cellText[2] : colours.cellText[scheme];
        if (!IsEnabled()) {
            text = colours.disabledText[scheme];
        } else if (IsMarked()) {
            text = colours.cellValue;
        }
        dc.SetTextColor(text);
        // Without DT_NOPREFIX an ampersand in a name would be taken as an underline prefix.
        constexpr gui::UINT one = gui::DT_SINGLELINE | gui::DT_NOPREFIX;
        if (!m_mark.empty()) {
            dc.Select(labelFont);
            gui::Rect r = rect;
            dc.DrawText(m_mark, r, one | gui::DT_LEFT | gui::DT_VCENTER);
        }
        // Drawn before the rectangle is narrowed, so the note sits at the right edge of the whole
        // row.
        if (!m_note.empty()) {
            dc.Select(*m_layout->smallFont);
            gui::Rect r = rect;
            dc.DrawText(m_note, r, one | gui::DT_RIGHT | gui::DT_BOTTOM);
        }
        rect.left += list.markColumnWidth;
        if (!m_displayLabel.empty()) {
            dc.Select(labelFont);
            gui::Rect r = rect;
            // DT_VCENTER works with single lines only, so a block is centred by hand: 30 high in a
            // row of 40 starts 5 lower. A block taller than the row starts at its top.
            if (m_multiLine) {
                // Centred as a block; the breaks are those found when measuring.
                r.top += std::max(0, (rect.Height() - m_wrappedHeight) / 2);
                dc.DrawText(m_wrappedLabel, r, gui::DT_NOPREFIX | gui::DT_LEFT | gui::DT_TOP);
            } else {
                dc.DrawText(m_displayLabel, r, one | gui::DT_LEFT | gui::DT_VCENTER);
            }
        }
        // In the old style the label column is 0 wide and the value is right-aligned across the
        // row. In the new style the value starts behind the label column; the mark column and the
        // gap already taken off here are why Measure adds both to the value width. With a gap of
        // 4, a mark column of 10, a value of 50 and a note of 30 it asks for 94, which leaves 80
        // for value and note.
        rect.left += m_layout->labelColumnWidth;
        rect.right -= list.gap;
        const gui::UINT align = newStyle ? gui::DT_LEFT : gui::DT_RIGHT;
        if (!m_unit.empty()) {
            dc.Select(*m_layout->smallFont);
            gui::Rect r = rect;
            dc.DrawText(m_unit, r, one | align | gui::DT_BOTTOM);
        }
        if (!m_value.empty()) {
            dc.Select(*m_layout->valueFont);
            gui::Rect r = rect;
            // A note or unit takes the bottom of the row, so the value moves up to make room.
            const bool atTop = !m_note.empty() || !m_unit.empty();
            dc.DrawText(m_value, r, one | align | (atTop ? gui::DT_TOP : gui::DT_VCENTER));
        }
    }
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
    dc.Select(oldFont);
}

// ---- the list ------------------------------------------------------------------------------------------

MyListBox::MyListBox()
{
    const GuiMetrics& metrics = GetGuiMetrics();
    // The layout keeps pointers to the metrics' fonts, not copies; those fonts must last as long
    // as the rows use them.
    m_layout.labelFont = &metrics.Font(GUI_FONT_DIALOG);
    m_layout.valueFont = &metrics.Font(GUI_FONT_LIST);
    m_layout.smallFont = &metrics.Font(GUI_FONT_SMALL);
    m_layout.emphasisFont = &metrics.Font(GUI_FONT_DIALOG_BOLD);
}

bool MyListBox::Create(const gui::Rect& rect, gui::Window* parent, gui::Window* owner, gui::UINT id)
{
    if (!CreateBox(parent, rect, id, keylook::IsNewStyle() ? 0 : gui::WS_BORDER)) {
        return false;
    }
    SetOwner(owner);
    // Limits and preferred place are the same rectangle, so a later layout can shrink the box
    // within it but not move it outside.
    SetBounds(rect.left, rect.right, rect.top, rect.bottom, rect.left, rect.right, rect.top, rect.bottom);
    m_layout.colourScheme = GetBackgroundIndex();
    m_layout.listWidth = rect.Width();
    return true;
}

// Answers the width available to rows, or 0 when the window could not be made. The window starts
// hidden and reports to the parent if no owner is given.
int MyListBox::Create(int areaLeft, int areaRight, int areaTop, int areaBottom, int left, int right, int top,
                      int bottom, gui::Window* parent, gui::Window* owner, gui::UINT controlId)
{
    SetBounds(areaLeft, areaRight, areaTop, areaBottom, left, right, top, bottom);
    if (!CreateBox(parent, {left, top, right, bottom}, controlId,
                   (keylook::IsNewStyle() ? 0 : gui::WS_BORDER) | gui::WS_TABSTOP)) {
        return 0;
    }
    Show(false);
    SetOwner(owner ? owner : parent);
    BringToTop();
    m_layout.colourScheme = GetBackgroundIndex();
    // Labels wrap at the width of the whole allowed area, not at that of the initial window, which
    // UpdateLayout resizes later.
    m_layout.listWidth = areaRight - areaLeft;
    return m_layout.listWidth;
}

void MyListBox::RefreshLayout()
{
    m_layout.colourScheme = GetBackgroundIndex();
    // Before the window exists the width stays as it was.
    if (IsLive()) {
        m_layout.listWidth = m_bounds.maxRight - m_bounds.minLeft;
    }
}

void MyListBox::AddRow(const std::wstring& label, const std::wstring& value, int id, std::intptr_t userValue,
                       std::span<const std::uint8_t> keyBytes, int keyLength, const std::wstring& mark,
                       const std::wstring& unit, int kind, bool enabled, const std::wstring& note,
                       const std::wstring& suffix, std::pair<int, int> userPair)
{
    // Has to come before the row is built, because the row measures itself with this layout in its
    // constructor.
    RefreshLayout();
    // Each row holds a pointer to the list's own layout. Column widths found later thus reach the
    // rows already added, and the layout must stay at its address as long as there are rows.
    AddCell(std::make_unique<MyListBoxCell>(&m_layout, label, value, id, userValue, keyBytes, keyLength, mark, unit,
                                            kind, enabled, note, suffix, userPair));
}

void MyListBox::AddTextRow(const std::wstring& text, int rowId, bool enabled)
{
    AddRow(text, {}, rowId, 0, {}, 0, {}, {}, 0, enabled);
}

void MyListBox::AddMenuRow(const std::wstring& label, int id, const std::wstring& mark, const std::wstring& unit,
                           const std::wstring& note, const std::wstring& suffix)
{
    AddRow(label, {}, id, 0, {}, 0, mark, unit, 0, true, note, suffix);
}

void MyListBox::AddRowFlagged(const std::wstring& label, std::pair<int, int> userPair, int id,
                              const std::wstring& mark, const std::wstring& unit, const std::wstring& note,
                              const std::wstring& suffix)
{
    SetRowFlag();
    AddRow(label, {}, id, 0, {}, 0, mark, unit, 0, true, note, suffix, userPair);
}

void MyListBox::AddTextRows(std::vector<std::wstring>& strings, bool sortFirst)
{
    // Sorts the caller's vector in place, so its order is changed after the call as well.
    if (sortFirst) {
        utils::SortStrings(strings);
    }
    for (const std::wstring& text : strings) {
        AddRow(text, {});
    }
}

void MyListBox::SetFonts(const gui::Font& labelFont, const gui::Font* emphasisFont)
{
    m_layout.labelFont = &labelFont;
    // Without an emphasis font marked rows use the label font, so the pointer is never left null
    // here. Rows already added are not measured again.
    m_layout.emphasisFont = emphasisFont ? emphasisFont : &labelFont;
}

// Null for a cell of another class; the row getters below then answer 0, empty or null.
const MyListBoxCell* MyListBox::GetRow(int index) const
{
    return dynamic_cast<const MyListBoxCell*>(GetCell(index));
}

// Stops at the first match: of several rows with the same label only the topmost gets the note.
void MyListBox::SetNoteByLabel(const std::wstring& label, const std::wstring& note)
{
    for (int i = 0; i < GetCellCount(); ++i) {
        auto* row = dynamic_cast<MyListBoxCell*>(GetCell(i));
        if (row != nullptr && row->Label() == label) {
            row->SetNote(note);
            if (IsLive()) {
                InvalidateRect(GetCellRect(i), true);
            }
            return;
        }
    }
}

void MyListBox::UpdateColumns()
{
    // Zero columns let Draw align values at the right edge, and each row keeps the width it
    // measured.
    if (!keylook::IsNewStyle()) {
        m_layout.labelColumnWidth = 0;
        m_layout.valueColumnWidth = 0;
        return;
    }
    // The box lays out after every added row: rows are only ever appended, so the widest widths
    // are kept and only the new rows are looked at; fewer rows than seen means they were cleared.
    const int count = GetCellCount();
    if (count < m_columnsSeen) {
        m_columnsSeen = 0;
        m_widestLabel = 0;
        m_widestValue = 0;
        // No sum of widths is negative, so -1 never matches and every row gets its width anew.
        m_appliedRowWidth = -1;
    }
    const int firstNew = m_columnsSeen;
    for (int i = firstNew; i < count; ++i) {
        if (const MyListBoxCell* row = GetRow(i)) {
            m_widestLabel = std::max(m_widestLabel, row->LabelWidthNeeded());
            m_widestValue = std::max(m_widestValue, row->ValueWidthNeeded());
        }
    }
    m_columnsSeen = count;
    const int quarter = m_layout.listWidth / 4;
    // A column in use takes at least a quarter of the list: at a width of 240 a widest label of 45
    // gives 60, one of 130 stays 130. Zero stays zero and means no column.
    m_layout.labelColumnWidth = m_widestLabel > 0 ? std::max(m_widestLabel, quarter) : 0;
    m_layout.valueColumnWidth = m_widestValue > 0 ? std::max(m_widestValue, quarter) : 0;
    if (m_layout.fixedRowWidth > 0) {
        // Rows of a fixed width keep it.
        return;
    }
    const int width = m_layout.labelColumnWidth + GetGuiMetrics().list.markerWidth + m_layout.valueColumnWidth;
    // While the common width holds, only the new rows need it. If an eleventh row widens it from
    // 200 to 220, all eleven are set; otherwise just the last one. This keeps filling a long list
    // from walking over all rows each time.
    const int from = width == m_appliedRowWidth ? firstNew : 0;
    m_appliedRowWidth = width;
    for (int i = from; i < count; ++i) {
        MyCell* cell = GetCell(i);
        if (dynamic_cast<MyListBoxCell*>(cell) != nullptr) {
            cell->SetPreferredSize(width, cell->PreferredHeight());
        }
    }
}

std::wstring MyListBox::GetRowValueText(int index) const
{
    const MyListBoxCell* row = GetRow(index);
    return row ? row->ValueText() : std::wstring();
}

std::intptr_t MyListBox::GetRowUserValue(int index) const
{
    const MyListBoxCell* row = GetRow(index);
    return row ? row->UserValue() : 0;
}

int MyListBox::GetRowKeyLength(int index) const
{
    const MyListBoxCell* row = GetRow(index);
    return row ? row->KeyLength() : 0;
}

const std::vector<std::uint8_t>* MyListBox::GetRowKey(int index) const
{
    const MyListBoxCell* row = GetRow(index);
    // Points into the row itself, so it is valid only as long as that row exists. An empty key
    // answers null, like a missing row.
    return row && !row->KeyBytes().empty() ? &row->KeyBytes() : nullptr;
}

std::pair<int, int> MyListBox::GetRowUserPair(int index) const
{
    const MyListBoxCell* row = GetRow(index);
    return row ? row->UserPair() : std::pair<int, int>{0, 0};
}

// A buffer that is too small gets nothing, not a cut key. In a larger one the bytes behind the key
// stay untouched.
bool MyListBox::CopySelectedRowKey(std::uint8_t* buffer, std::size_t size) const
{
    const std::vector<std::uint8_t>* key = GetSelectedRowKey();
    if (key == nullptr || buffer == nullptr || size < key->size()) {
        return false;
    }
    std::memcpy(buffer, key->data(), key->size());
    return true;
}

// When no row is enabled the selection stays as it is.
void MyListBox::SelectFirstEnabled()
{
    for (int i = 0; i < GetCellCount(); ++i) {
        if (IsCellEnabled(i)) {
            Select(i, true);
            return;
        }
    }
}

// Only stores the values; the window moves at the next UpdateLayout.
void MyListBox::SetBounds(int minLeft, int maxRight, int minTop, int maxBottom, int preferredLeft, int rightAnchor,
                          int preferredTop, int bottomAnchor)
{
    m_bounds = {minLeft, maxRight, minTop, maxBottom, preferredLeft, rightAnchor, preferredTop, bottomAnchor};
}

void MyListBox::SetBoundsAndLayout(int minLeft, int maxRight, int minTop, int maxBottom, int preferredLeft,
                                   int rightAnchor, int preferredTop, int bottomAnchor)
{
    SetBounds(minLeft, maxRight, minTop, maxBottom, preferredLeft, rightAnchor, preferredTop, bottomAnchor);
    UpdateLayout(false);
}

// Tries the preferred top, then hangs the box up from the bottom anchor, then sets it on the lower
// limit, and last fills the whole height. With limits 0 and 100, preferred top 60 and anchor 50, a
// height of 45 goes to 5, one of 70 goes to 30, and one of 120 is cut to 100 at 0.
gui::Rect MyListBox::Place(Bounds& b, int width, int height, bool newStyle, bool keepHeight)
{
    int top = b.preferredTop;
    if (top + height > b.maxBottom) {
        top = b.bottomAnchor - height;
        if (top < b.minTop) {
            top = b.maxBottom - height;
            if (top < b.minTop) {
                top = b.minTop;
                height = b.maxBottom - b.minTop;
            }
        }
    }
    // The new style uses the full height of the area whatever the rows need, unless the caller
    // asks to keep the height.
    if (newStyle && !keepHeight) {
        top = b.minTop;
        height = b.maxBottom - b.minTop;
    }
    // The clamped values are written back into the bounds and hold for later calls. The inner max
    // keeps the range valid for std::clamp if the right limit lies left of the left one.
    b.preferredLeft = std::clamp(b.preferredLeft, b.minLeft, std::max(b.minLeft, b.maxRight));
    b.rightAnchor = std::clamp(b.rightAnchor, b.minLeft, std::max(b.minLeft, b.maxRight));
    int left = b.preferredLeft;
    // Same idea across: with limits 0 and 240, preferred left 200 and anchor 190, a width of 100
    // goes to 90. A width of 200 would start at -10 and is set to 0, and one of 300 is also cut to
    // 240.
    if (left + width > b.maxRight) {
        left = b.rightAnchor - width;
        if (left < b.minLeft) {
            left = b.minLeft;
            if (width > b.maxRight - b.minLeft) {
                width = b.maxRight - b.minLeft;
            }
        }
    }
    return {left, top, left + width, top + height};
}

void MyListBox::UpdateLayout(bool keepHeight)
{
    const bool newStyle = keylook::IsNewStyle();
    // The column positions begin behind a strip on the left; a strip on the right comes on top.
    int width = ColumnPositions().empty() ? 0 : ColumnPositions().back();
    // Without columns the box is made wide enough for the text Common.Empty with its margins, but
    // not narrower than the minimum column width.
    if (ColumnWidths().empty()) {
        width = std::max(GetGuiMetrics().Font(GUI_FONT_DIALOG).Extent(texts::Common.Empty).cx + ListCellIndent() +
                             ListCellRightMargin(),
                         m_minColumnWidth);
    }
    if (!IsStripOnLeft()) {
        width += StripWidth();
    }
    // A list without rows still gets the height of one line.
    int height = GetRowCount() > 0 ? GetTotalHeight() : LineHeight();
    // The old style draws a border, which takes one unit on each side.
    if (!newStyle) {
        width += 2;
        height += 2;
    }
    const gui::Rect rect = Place(m_bounds, width, height, newStyle, keepHeight);
    if (IsLive()) {
        Move(rect, true);
        // The new size may have pushed the selected row out of view.
        MakeSelectionVisible();
    }
}

// The rest of the allowed area to the right of the box, over its full height.
gui::Rect MyListBox::GetFreeArea() const
{
    return {NormalRect().right, m_bounds.minTop, m_bounds.maxRight, m_bounds.maxBottom};
}

}  // namespace widgets
