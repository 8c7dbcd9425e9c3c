/*
 * Keeps an ordered list of cells, arranges them as a grid or as a flow of equal tiles, and handles
 * selection, marks, scrolling, painting and input for them. Cell rectangles are in content
 * coordinates, and the scroll offset is subtracted when they are painted or hit-tested. Adding
 * cells to a live box merely flags the layout as stale, so code that reads geometry calls
 * FlushLayout first. Keys and pointer input end in Select, ScrollTo or Notify: Select runs the
 * listeners directly, while Notify posts a message to the owner window, or to the parent if there
 * is no live owner.
 */
#include "widgets/MyCellBox.hpp"

#include "platform/gui/Bitmap.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/ItemOrderFile.hpp"
#include "utils/Logger.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"

#include <algorithm>
#include <cwctype>
#include <limits>

namespace widgets {

namespace {

// As the largest possible index it fails the bounds checks in IsSelectable and InvalidateCell, so
// both can be handed it without a test of their own.
constexpr std::size_t NO_SELECTION = std::numeric_limits<std::size_t>::max();
// The pointer must move this far before a drag scrolls the content (pixels).
constexpr int DRAG_DEAD_ZONE = 10;

int CellIndent() { return GetGuiMetrics().list.markerWidth; }
int CellRightMargin() { return GetGuiMetrics().list.gap; }

// Brings an index outside the three-entry range to the nearest end: -1 becomes 0 and 7 becomes 2.
std::size_t ColourIndex(int index) { return static_cast<std::size_t>(std::clamp(index, 0, 2)); }

// An empty prefix matches any text, so SelectByPrefix with an empty string goes for the first
// cell.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    if (prefix.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::towlower(text[i]) != std::towlower(prefix[i])) {
            return false;
        }
    }
    return true;
}

// Lets GetSelectedText return a reference even without a selection; the static object outlives the
// call.
const std::wstring& EmptyString()
{
    static const std::wstring empty;
    return empty;
}

}  // namespace

// ---- cells -----------------------------------------------------------------------------------------

MyTextCell::MyTextCell(std::wstring text, int rowId, bool enabled) : MyCell(rowId, enabled), m_text(std::move(text))
{
    const GuiMetrics& metrics = GetGuiMetrics();
    SetPreferredSize(metrics.Font(GUI_FONT_DIALOG).Extent(m_text).cx + CellIndent() + CellRightMargin(),
                     metrics.list.rowHeight);
}

// The disabled state wins over the selection colour.
gui::COLORREF MyTextCell::GetTextColour(bool selected) const
{
    const GuiColours& colours = GetGuiMetrics().colours;
    if (!IsEnabled()) {
        return colours.disabledText[0];
    }
    return selected ? colours.cellText[2] : colours.cellText[0];
}

const gui::Font& MyTextCell::GetFont() const { return GetGuiMetrics().Font(GUI_FONT_DIALOG); }

void MyTextCell::Draw(gui::Dc& dc, int left, int top, int right, int bottom, bool selected)
{
    const GuiColours& colours = GetGuiMetrics().colours;
    gui::Rect rect{left, top, right, bottom};
    dc.FillRect(rect, selected ? colours.cellFocusBrushes[0] : colours.cellBackgroundBrushes[0]);
    const gui::Font oldFont = dc.Select(GetFont());
    const gui::COLORREF oldColour = dc.SetTextColor(GetTextColour(selected));
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    rect.left += CellIndent();
    dc.DrawText(m_text, rect, gui::DT_SINGLELINE | gui::DT_VCENTER | gui::DT_NOPREFIX | GetTextFormat());
    // The device context is shared by all cells of a paint, so its mode, colour and font go back
    // to what they were before the next cell draws.
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColour);
    dc.Select(oldFont);
}

// Being disabled makes a header unselectable, so Select refuses it and Walk passes over it.
MyHeaderCell::MyHeaderCell(std::wstring text) : MyTextCell(std::move(text), 0, false) {}

// Overridden because a header is disabled and would otherwise come out in the disabled colour.
gui::COLORREF MyHeaderCell::GetTextColour(bool selected) const
{
    (void)selected;
    return GetGuiMetrics().colours.cellText[0];
}

const gui::Font& MyHeaderCell::GetFont() const { return GetGuiMetrics().Font(GUI_FONT_DIALOG_BOLD); }

// ---- the box: cells and layout ------------------------------------------------------------------------

MyCellBox::MyCellBox()
{
    if (keylook::IsNewStyle()) {
        m_minColumnWidth = GetGuiMetrics().contentArea.Width() / 4;
    }
}

MyCellBox::~MyCellBox()
{
    // The window must go while this class is still whole: OnDestroy reads the cells and listeners,
    // and a virtual call made from a base destructor would no longer reach this class.
    if (IsLive()) {
        DestroyWindow();
    }
}

bool MyCellBox::CreateBox(gui::Window* parent, const gui::Rect& rect, gui::UINT id, std::uint32_t extraStyle)
{
    if (!Create(parent, rect, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS | extraStyle, id)) {
        return false;
    }
    SetFocus();
    return true;
}

MyCell* MyCellBox::GetCell(int index) const
{
    // A cell's rectangle and preferred size are the layout's.
    FlushLayout();
    return index >= 0 && index < GetCellCount() ? m_cells[static_cast<std::size_t>(index)].get() : nullptr;
}

// Places the cell at the add position and then moves that position on by one: a row down in grid
// mode, whatever the spans are. A cell added at column 0, row 3 with a column span of 2 covers
// columns 0 and 1 of row 3, and the next one starts at row 4. After a cell with a row span above
// 1, call SetAddPosition to get past it. In flow mode LayoutCells overwrites these positions.
void MyCellBox::AddCell(std::unique_ptr<MyCell> cell, int columnSpan, int rowSpan)
{
    if (!cell) {
        return;
    }
    cell->m_firstColumn = m_addColumn;
    cell->m_firstRow = m_addRow;
    cell->m_lastColumn = m_addColumn + std::max(1, columnSpan) - 1;
    cell->m_lastRow = m_addRow + std::max(1, rowSpan) - 1;
    if (m_gridMode) {
        ++m_addRow;
    } else {
        ++m_addColumn;
    }
    m_cells.push_back(std::move(cell));
    if (IsLive()) {
        // Laying out every cell again per added cell makes filling a long list quadratic: the
        // layout waits until something needs it.
        m_layoutPending = true;
        Invalidate(true);
    }
}

void MyCellBox::FlushLayout() const
{
    if (m_layoutPending) {
        // The cached layout is logically part of the box's state; computing it does not change
        // what the box holds.
        const_cast<MyCellBox*>(this)->LayoutCells();
    }
}

void MyCellBox::SetAddPosition(int column, int row)
{
    m_addColumn = column;
    m_addRow = row;
}

void MyCellBox::AddVerticalLine(int column, int firstRow, int lastRow) { m_lines.push_back({column, firstRow, lastRow}); }

void MyCellBox::RemoveAll()
{
    m_cells.clear();
    m_addColumn = 0;
    m_addRow = 0;
    // The remembered walk position belongs to the grid that has just been emptied.
    m_rememberedColumn = m_rememberedRow = -1;
    Relayout();
    if (IsLive()) {
        Invalidate(true);
    }
}

void MyCellBox::Relayout()
{
    LayoutCells();
    if (IsLive()) {
        Invalidate(true);
    }
}

// Computes column widths and row heights first, then turns them into running edges, and derives
// each cell's rectangle from those. Afterwards the scroll state is brought in line with the new
// total height.
void MyCellBox::LayoutCells()
{
    // Cleared before OnLayout and OnScroll run, so that a getter called from them does not start
    // the layout again through FlushLayout.
    m_layoutPending = false;
    OnLayout();
    m_columnWidths.clear();
    m_rowHeights.clear();
    m_columnX.clear();
    m_rowY.clear();

    if (m_gridMode) {
        for (const auto& cell : m_cells) {
            while (static_cast<int>(m_columnWidths.size()) <= cell->m_lastColumn) {
                m_columnWidths.push_back(m_minColumnWidth);
            }
            while (static_cast<int>(m_rowHeights.size()) <= cell->m_lastRow) {
                m_rowHeights.push_back(m_defaultRowHeight);
            }
            // A spanning cell merely brings its columns and rows into being in this pass; its size
            // can be judged once the single cells have set theirs.
            if (cell->m_firstColumn == cell->m_lastColumn && cell->m_firstRow == cell->m_lastRow) {
                int& width = m_columnWidths[static_cast<std::size_t>(cell->m_firstColumn)];
                int& height = m_rowHeights[static_cast<std::size_t>(cell->m_firstRow)];
                width = std::max(width, cell->m_preferredWidth);
                height = std::max(height, cell->m_preferredHeight);
            }
        }
        // A spanning cell that does not fit widens each column and row it covers equally.
        for (const auto& cell : m_cells) {
            if (cell->m_firstColumn == cell->m_lastColumn && cell->m_firstRow == cell->m_lastRow) {
                continue;
            }
            auto spread = [](std::vector<int>& sizes, int first, int last, int preferred) {
                int sum = 0;
                for (int i = first; i <= last; ++i) {
                    sum += sizes[static_cast<std::size_t>(i)];
                }
                if (sum < preferred) {
                    // The added 1 makes up for the rounded-down division. Columns of 40 and 60
                    // under a cell that wants 151 get 151 / 2 + 1 = 76 each, together 152. A
                    // column already wider than that share keeps its width.
                    const int each = preferred / (last - first + 1) + 1;
                    for (int i = first; i <= last; ++i) {
                        sizes[static_cast<std::size_t>(i)] = std::max(sizes[static_cast<std::size_t>(i)], each);
                    }
                }
            };
            spread(m_columnWidths, cell->m_firstColumn, cell->m_lastColumn, cell->m_preferredWidth);
            spread(m_rowHeights, cell->m_firstRow, cell->m_lastRow, cell->m_preferredHeight);
        }
    } else if (!m_cells.empty()) {
        const int width = std::max(0, ClientRect().Width() - StripWidth());
        // The first cell sets the tile size for the whole flow. With a width of 330 and a
        // preferred width of 90 the pitch is 100, three columns fit, and the 30 pixels left over
        // make each column 110 wide.
        const int pitch = std::max(1, m_cells.front()->m_preferredWidth + 10);
        const int columns = std::max(1, width / pitch);
        const int columnWidth = pitch + (width % pitch) / columns;
        const int rowHeight = m_cells.front()->m_preferredHeight + 10;
        m_columnWidths.assign(static_cast<std::size_t>(columns), columnWidth);
        // Rounds up so that a partly filled last row counts: 7 cells in 3 columns give 3 rows.
        const int rows = (static_cast<int>(m_cells.size()) + columns - 1) / columns;
        m_rowHeights.assign(static_cast<std::size_t>(rows), rowHeight);
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            MyCell& cell = *m_cells[i];
            cell.m_firstColumn = cell.m_lastColumn = static_cast<int>(i) % columns;
            cell.m_firstRow = cell.m_lastRow = static_cast<int>(i) / columns;
        }
    }

    // The edge lists hold one entry more than there are columns or rows. Entry last + 1 is
    // therefore the far edge of the last one covered, and even an empty box has a first entry to
    // read.
    int x = m_stripOnLeft ? StripWidth() : 0;
    m_columnX.push_back(x);
    for (int width : m_columnWidths) {
        m_columnX.push_back(x += width);
    }
    int y = 0;
    m_rowY.push_back(y);
    for (int height : m_rowHeights) {
        m_rowY.push_back(y += height);
    }
    for (const auto& cell : m_cells) {
        cell->m_rect = {m_columnX[static_cast<std::size_t>(cell->m_firstColumn)],
                        m_rowY[static_cast<std::size_t>(cell->m_firstRow)],
                        m_columnX[static_cast<std::size_t>(cell->m_lastColumn) + 1],
                        m_rowY[static_cast<std::size_t>(cell->m_lastRow) + 1]};
    }
    m_totalHeight = m_rowY.back();
    // Holds when neither tops nor bottoms ever go back up from one cell to the next; OnPaint
    // relies on both for its binary search and its early stop. A grid filled column by column
    // fails it, because the second column starts at the top again.
    m_stackedInOrder = true;
    for (std::size_t i = 1; i < m_cells.size() && m_stackedInOrder; ++i) {
        m_stackedInOrder = m_cells[i]->m_rect.top >= m_cells[i - 1]->m_rect.top &&
                           m_cells[i]->m_rect.bottom >= m_cells[i - 1]->m_rect.bottom;
    }

    const int oldPage = m_pageHeight;
    if (IsLive()) {
        m_pageHeight = ClientRect().Height();
    }
    int offset = m_scrollOffset;
    // Content that became shorter can leave the old offset beyond the end; clamping pulls it back,
    // and OnScroll runs if the offset or the page height really changed.
    ClampScroll(offset);
    if (offset != m_scrollOffset || oldPage != m_pageHeight) {
        m_scrollOffset = offset;
        OnScroll();
    }
}

// The offset ranges from 0 to the part that does not fit: content of 500 on a page of 200 allows
// up to 300. Content shorter than the page gives a negative limit, which the outer max turns into
// 0.
void MyCellBox::ClampScroll(int& offset) const { offset = std::max(0, std::min(offset, m_totalHeight - m_pageHeight)); }

// ---- selection -----------------------------------------------------------------------------------------

void MyCellBox::SetSelectedIndex(std::size_t index)
{
    m_selected = index;
    for (std::size_t i = 0; i < m_selectionListeners.size(); ++i) {
        m_selectionListeners[i](*this);
    }
}

bool MyCellBox::IsSelectable(std::size_t index) const { return index < m_cells.size() && m_cells[index]->m_enabled; }

// Returns false and leaves the selection alone when the index is out of range or the cell is
// disabled. Selecting the current cell again returns true without calling listeners or posting a
// notification.
bool MyCellBox::Select(int index, bool scroll)
{
    FlushLayout();
    if (index < 0 || !IsSelectable(static_cast<std::size_t>(index))) {
        return false;
    }
    const auto target = static_cast<std::size_t>(index);
    // A direct selection ends the walk in progress. Walk stores its position again after calling
    // Select for this reason.
    m_rememberedColumn = m_rememberedRow = -1;
    if (target == m_selected) {
        return true;
    }
    // While marking, leaving a cell flips its mark, so moving the selection along a list marks the
    // cells it passes.
    if (m_multiSelect && m_marking && HasSelection() && m_cells[m_selected]->m_enabled) {
        m_cells[m_selected]->m_marked = !m_cells[m_selected]->m_marked;
    }
    // Without a window there is nothing to repaint and no one to notify, but the listeners still
    // run.
    if (!IsLive()) {
        SetSelectedIndex(target);
        return true;
    }
    // A listener may destroy the window. The handle is kept in a local so that this can be
    // detected afterwards, before any further member is used.
    const gui::Handle self = handle();
    InvalidateCell(m_selected);
    SetSelectedIndex(target);
    if (!FromHandle(self)) {
        return true;
    }
    InvalidateCell(m_selected);
    if (scroll) {
        MakeSelectionVisible();
    }
    Notify(CODE_SELECTION);
    return true;
}

// An index past the end selects the last cell, which suits restoring a position after the list has
// shrunk. A negative index is not raised to 0; Select refuses it.
void MyCellBox::SelectClamped(int index)
{
    if (!m_cells.empty()) {
        Select(std::min(index, GetCellCount() - 1), true);
    }
}

void MyCellBox::SelectLast() { SelectClamped(GetCellCount() - 1); }

void MyCellBox::SelectById(int id)
{
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i]->m_rowId == id) {
            Select(static_cast<int>(i), true);
            return;
        }
    }
}

// With row ids 5, 7 and 9, asking for 7 selects index 2. Asking for 9 leads past the end, so the
// selection goes to index 0, as it also does when the following cell is disabled. An id that is
// not found leaves next at 0.
void MyCellBox::SelectNextAfterId(int id)
{
    std::size_t next = 0;
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i]->m_rowId == id) {
            next = i + 1;
            break;
        }
    }
    if (IsSelectable(next)) {
        Select(static_cast<int>(next), false);
        MakeCellVisible(next);
    } else {
        Select(0, true);
    }
}

// Falls back to the first cell if no text matches exactly.
void MyCellBox::SelectByText(const std::wstring& text)
{
    const int index = FindByText(text);
    Select(index >= 0 ? index : 0, true);
}

bool MyCellBox::SelectByTextAndId(const std::wstring& text, int id)
{
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i]->m_rowId == id && m_cells[i]->GetText() == text) {
            // The first match decides: if that cell is disabled the result is false, and later
            // cells with the same text and id are not tried.
            return Select(static_cast<int>(i), true);
        }
    }
    return false;
}

bool MyCellBox::SelectByPrefix(const std::wstring& text)
{
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (StartsWithNoCase(m_cells[i]->GetText(), text)) {
            return Select(static_cast<int>(i), true);
        }
    }
    return false;
}

// The old cell is invalidated while m_selected still names it. Listeners are called, but unlike
// Select this posts no notification to the owner.
void MyCellBox::ClearSelection()
{
    InvalidateCell(m_selected);
    SetSelectedIndex(NO_SELECTION);
    m_rememberedColumn = m_rememberedRow = -1;
}

int MyCellBox::GetSelectedIndex() const { return HasSelection() ? static_cast<int>(m_selected) : -1; }
int MyCellBox::GetSelectedId() const { return HasSelection() ? m_cells[m_selected]->m_rowId : 0; }
const std::wstring& MyCellBox::GetSelectedText() const
{
    return HasSelection() ? m_cells[m_selected]->GetText() : EmptyString();
}
std::wstring MyCellBox::GetSelectedTextCopy() const { return GetSelectedText(); }
int MyCellBox::GetRowId(int index) const { return GetCell(index) ? GetCell(index)->m_rowId : 0; }
bool MyCellBox::IsCellEnabled(int index) const { return GetCell(index) && GetCell(index)->m_enabled; }

// An invalid index leaves the caller's string unchanged.
void MyCellBox::GetCellText(int index, std::wstring& text) const
{
    if (const MyCell* cell = GetCell(index)) {
        text = cell->GetText();
    }
}

int MyCellBox::FindByText(const std::wstring& text) const
{
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i]->GetText() == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Converts from content to client coordinates, so a cell scrolled out above has a negative top. An
// invalid index gives an empty rectangle.
gui::Rect MyCellBox::GetCellRect(int index) const
{
    FlushLayout();
    const MyCell* cell = GetCell(index);
    return cell ? cell->m_rect.Offset(0, -m_scrollOffset) : gui::Rect{};
}

int MyCellBox::GetSelectedTop() const { return HasSelection() ? GetCellRect(GetSelectedIndex()).top : 0; }
int MyCellBox::GetSelectedBottom() const { return HasSelection() ? GetCellRect(GetSelectedIndex()).bottom : 0; }
int MyCellBox::GetRightEdge() const { return NormalRect().right; }
int MyCellBox::GetTopEdge() const { return NormalRect().top; }

bool MyCellBox::IsSortedByText() const
{
    std::vector<std::wstring> texts;
    texts.reserve(m_cells.size());
    for (const auto& cell : m_cells) {
        texts.push_back(cell->GetText());
    }
    return SortOrderFile::IsAscending(texts);
}

bool MyCellBox::AnyOtherEnabled() const
{
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (i != m_selected && m_cells[i]->m_enabled) {
            return true;
        }
    }
    return false;
}

// With wrapping, one other enabled cell anywhere is enough. Without it the test is whether a row
// lies above, whatever that row holds. The check belongs here because Walk itself wraps at the
// grid edges regardless of m_wrap.
bool MyCellBox::CanMoveUp() const
{
    FlushLayout();
    if (!HasSelection()) {
        return false;
    }
    return m_wrap ? AnyOtherEnabled() : m_cells[m_selected]->m_firstRow > 0;
}

bool MyCellBox::CanMoveDown() const
{
    FlushLayout();
    if (!HasSelection()) {
        return false;
    }
    return m_wrap ? AnyOtherEnabled() : m_cells[m_selected]->m_lastRow < GetRowCount() - 1;
}

// Without wrapping, left and right go by the cell's place in the list, not by its column.
bool MyCellBox::CanMoveLeft() const
{
    FlushLayout();
    if (!HasSelection()) {
        return false;
    }
    return m_wrap ? AnyOtherEnabled() : m_selected > 0;
}

bool MyCellBox::CanMoveRight() const
{
    FlushLayout();
    if (!HasSelection()) {
        return false;
    }
    return m_wrap ? AnyOtherEnabled() : m_selected + 1 < m_cells.size();
}

// ---- marks and modes -------------------------------------------------------------------------------------

void MyCellBox::ToggleReorderMode() { m_reorder = !m_reorder; }
void MyCellBox::ToggleMarking() { m_marking = !m_marking; }

bool MyCellBox::HasMarked() const
{
    return std::any_of(m_cells.begin(), m_cells.end(), [](const auto& cell) { return cell->m_marked; });
}

void MyCellBox::UnmarkById(int id)
{
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i]->m_rowId == id) {
            m_cells[i]->m_marked = false;
            InvalidateCell(i);
            return;
        }
    }
}

// Without marks the selected cell stands in, so a caller can treat a single choice and a marked
// group alike. The first index is that of the first marked cell, or of the selected one, and stays
// -1 if there is neither.
void MyCellBox::GetMarkedIds(std::vector<int>& ids, int& firstIndex) const
{
    ids.clear();
    firstIndex = -1;
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i]->m_marked) {
            if (firstIndex < 0) {
                firstIndex = static_cast<int>(i);
            }
            ids.push_back(m_cells[i]->m_rowId);
        }
    }
    if (ids.empty() && HasSelection()) {
        ids.push_back(m_cells[m_selected]->m_rowId);
        firstIndex = static_cast<int>(m_selected);
    }
}

void MyCellBox::GetMarkedTexts(std::vector<std::wstring>& texts, int& firstIndex) const
{
    texts.clear();
    firstIndex = -1;
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i]->m_marked) {
            if (firstIndex < 0) {
                firstIndex = static_cast<int>(i);
            }
            texts.push_back(m_cells[i]->GetText());
        }
    }
    if (texts.empty() && HasSelection()) {
        texts.push_back(m_cells[m_selected]->GetText());
        firstIndex = static_cast<int>(m_selected);
    }
}

// ---- key operations --------------------------------------------------------------------------------------

void MyCellBox::Notify(gui::WPARAM code)
{
    gui::Ui* ui = gui::Ui::Get();
    if (!ui || !IsLive()) {
        return;
    }
    // The stored owner handle is looked up again each time, since that window may be gone by now;
    // the parent then takes its place.
    const gui::Handle owner = m_owner && FromHandle(m_owner) ? m_owner : (Parent() ? Parent()->handle() : 0);
    // Selection changes go out as DEFAULT_NOTIFICATION when the box is set to WM_APP + 6; other
    // codes use the configured message as it is.
    const gui::UINT message =
        code == CODE_SELECTION && m_notification == gui::WM_APP + 6 ? DEFAULT_NOTIFICATION : m_notification;
    // Posted rather than sent, so the current key or pointer handling finishes before the owner
    // reacts. The message carries the code and the box's id but no cell, which the owner reads
    // from the selection.
    ui->PostMessage(owner, message, code, static_cast<gui::LPARAM>(Id()));
}

// Steps through grid positions from the current one until it meets another enabled cell, then
// selects it. Empty positions, disabled cells and further positions of the selected cell itself
// are passed over. Requires a selection and a non-empty grid.
void MyCellBox::Walk(int dColumn, int dRow, bool forwards)
{
    FlushLayout();
    const int columns = GetColumnCount();
    const int rows = GetRowCount();
    if (!HasSelection() || columns == 0 || rows == 0) {
        return;
    }
    const MyCell& selected = *m_cells[m_selected];
    // The remembered position keeps the track through wide cells: going down column 2 onto a cell
    // that spans columns 0 to 2 and then down again continues in column 2, where the cell's own
    // first column would lead to column 0.
    const int startColumn = m_rememberedColumn >= 0 ? m_rememberedColumn : selected.m_firstColumn;
    const int startRow = m_rememberedRow >= 0 ? m_rememberedRow : selected.m_firstRow;
    int column = startColumn;
    int row = startRow;
    std::size_t scanStart = m_selected;
    const std::size_t count = m_cells.size();
    // The step count is bounded by the number of grid positions, so the loop ends even if the
    // starting position is never met again.
    for (long steps = 0; steps <= static_cast<long>(columns) * rows; ++steps) {
        if (dRow != 0) {
            row += dRow;
            // Running off a column continues in the neighbouring one. In a grid of 2 columns and 3
            // rows, down from column 0, row 2 leads to column 1, row 0, and from column 1, row 2
            // back to column 0, row 0.
            if (row < 0) {
                row = rows - 1;
                column = column == 0 ? columns - 1 : column - 1;
            } else if (row >= rows) {
                row = 0;
                column = column + 1 >= columns ? 0 : column + 1;
            }
        } else {
            column += dColumn;
            if (column < 0) {
                column = columns - 1;
                row = row == 0 ? rows - 1 : row - 1;
            } else if (column >= columns) {
                column = 0;
                row = row + 1 >= rows ? 0 : row + 1;
            }
        }
        // Back at the start: no other cell can be selected.
        if (column == startColumn && row == startRow) {
            return;
        }
        for (std::size_t k = 0; k < count; ++k) {
            // The search for the covering cell begins at the last cell met and runs in the
            // direction of travel, so a neighbour in list order turns up after a step or two.
            // Adding count before subtracting k keeps the unsigned value from going below zero.
            const std::size_t i = forwards ? (scanStart + k) % count : (scanStart + count - k) % count;
            if (!m_cells[i]->Covers(column, row)) {
                continue;
            }
            if (i != m_selected && IsSelectable(i)) {
                Select(static_cast<int>(i), false);
                MakeCellVisible(i);
                // Stored after Select, which resets both values.
                m_rememberedColumn = column;
                m_rememberedRow = row;
                return;
            }
            if (i != m_selected) {
                scanStart = i;
            }
            break;
        }
    }
}

// In reorder mode with an order store the key moves the cell instead of the selection, and the
// first cell changes places with the last. Otherwise CanMoveUp decides whether a walk is allowed.
void MyCellBox::OnKeyUp()
{
    if (m_reorder && m_orderStore && m_cells.size() >= 2 && HasSelection()) {
        SwapWithSelected(m_selected == 0 ? m_cells.size() - 1 : m_selected - 1);
        return;
    }
    if (CanMoveUp()) {
        Walk(0, -1, false);
    }
}

void MyCellBox::OnKeyDown()
{
    if (m_reorder && m_orderStore && m_cells.size() >= 2 && HasSelection()) {
        SwapWithSelected(m_selected + 1 >= m_cells.size() ? 0 : m_selected + 1);
        return;
    }
    if (CanMoveDown()) {
        Walk(0, 1, true);
    }
}

// In a single column there is nowhere to go sideways, so the key is passed to the owner as an edge
// notification. This happens for an empty box too, whereas OnKeyRight requires at least one cell.
void MyCellBox::OnKeyLeft()
{
    if (GetColumnCount() < 2) {
        Notify(CODE_LEFT_EDGE);
        return;
    }
    if (CanMoveLeft()) {
        Walk(-1, 0, false);
    }
}

void MyCellBox::OnKeyRight()
{
    if (GetColumnCount() < 2) {
        if (!m_cells.empty()) {
            Notify(CODE_RIGHT_EDGE);
        }
        return;
    }
    if (CanMoveRight()) {
        Walk(1, 0, true);
    }
}

void MyCellBox::OnKeyEnter()
{
    if (!m_cells.empty()) {
        Notify(CODE_ACTIVATE);
    }
}

// The first press clears existing marks and goes no further; a press without marks sends the
// cancel code. Cancel sends it at once and leaves marks alone.
void MyCellBox::OnKeyEscape()
{
    if (HasMarked()) {
        for (auto& cell : m_cells) {
            cell->m_marked = false;
        }
        if (IsLive()) {
            Invalidate(true);
        }
        return;
    }
    Notify(CODE_CANCEL);
}

void MyCellBox::Cancel() { Notify(CODE_CANCEL); }

// Adds up cell heights from the selection and stops at the first enabled cell for which the sum
// exceeds the page. With a page of 100 and rows of 30, paging down from index 0 reaches 30, 60, 90
// and then 120 at index 4, which is selected and scrolled to the top as far as the content allows.
// Near an end the last enabled cell passed is taken.
void MyCellBox::PageWalk(bool down)
{
    FlushLayout();
    if (!HasSelection()) {
        return;
    }
    std::size_t candidate = m_selected;
    long sum = 0;
    std::size_t i = m_selected;
    while (down ? i + 1 < m_cells.size() : i > 0) {
        // Down counts the height of each cell it leaves, up of each cell it reaches.
        if (down) {
            sum += m_cells[i]->m_rect.Height();
            ++i;
        } else {
            --i;
            sum += m_cells[i]->m_rect.Height();
        }
        if (m_cells[i]->m_enabled) {
            candidate = i;
            if (sum > m_pageHeight) {
                break;
            }
        }
    }
    if (candidate != m_selected) {
        Select(static_cast<int>(candidate), false);
        ScrollTo(m_cells[candidate]->m_rect.top);
    }
}

void MyCellBox::PageUp() { PageWalk(false); }
void MyCellBox::PageDown() { PageWalk(true); }

void MyCellBox::SwapWithSelected(std::size_t other)
{
    FlushLayout();
    const std::size_t self = m_selected;
    MyCell& a = *m_cells[self];
    MyCell& b = *m_cells[other];
    // Rectangles and grid positions are exchanged first and the list entries after them, so each
    // list index keeps its geometry while the cells change places. No new layout is needed.
    std::swap(a.m_rect, b.m_rect);
    std::swap(a.m_firstColumn, b.m_firstColumn);
    std::swap(a.m_firstRow, b.m_firstRow);
    std::swap(a.m_lastColumn, b.m_lastColumn);
    std::swap(a.m_lastRow, b.m_lastRow);
    std::swap(m_cells[self], m_cells[other]);
    // The selection follows the moved cell. Listeners hear of it, but no notification is posted;
    // the new order is saved in OnDestroy.
    SetSelectedIndex(other);
    InvalidateCell(self);
    InvalidateCell(other);
    MakeSelectionVisible();
    if (IsLive()) {
        Update();
    }
}

// ---- scrolling -------------------------------------------------------------------------------------------

void MyCellBox::MakeSelectionVisible()
{
    FlushLayout();
    if (!HasSelection()) {
        return;
    }
    const gui::Rect& rect = m_cells[m_selected]->m_rect;
    if (rect.top - m_scrollOffset < 0 || rect.bottom - m_scrollOffset > m_pageHeight) {
        // Scrolls to the cell before the selected one, so that one cell of context stays in view
        // above it where there is one.
        ScrollTo(m_cells[m_selected == 0 ? 0 : m_selected - 1]->m_rect.top);
    }
}

// Scrolls by the least amount that brings the cell into view. The second test uses the offset the
// first may have changed, so a cell taller than the page ends up aligned at its bottom edge.
void MyCellBox::MakeCellVisible(std::size_t index)
{
    FlushLayout();
    if (index >= m_cells.size()) {
        return;
    }
    const gui::Rect& rect = m_cells[index]->m_rect;
    if (rect.top - m_scrollOffset < 0) {
        ScrollTo(rect.top);
    }
    if (rect.bottom - m_scrollOffset > m_pageHeight) {
        ScrollTo(rect.bottom - m_pageHeight);
    }
}

void MyCellBox::ScrollTo(int y)
{
    FlushLayout();
    ClampScroll(y);
    if (y == m_scrollOffset) {
        return;
    }
    // Positive when the content moves down the screen: going from offset 100 to 60 gives 40.
    const int dy = m_scrollOffset - y;
    m_scrollOffset = y;
    OnScroll();
    if (IsLive()) {
        ScrollContent(dy);
        Update();
    }
}

void MyCellBox::ScrollContent(int dy)
{
    FlushLayout();
    // Paint what is pending first, so that the pixels moved are up to date.
    Update();
    const gui::Rect area = ContentArea();
    const gui::Rect surface = SurfaceRect();
    const std::vector<gui::Rect> visible = VisibleRegion();
    gui::Ui* ui = gui::Ui::Get();
    // Moving pixels works if the box is completely uncovered and has no repaint pending, because
    // the picture is read from the screen. Otherwise, or when the jump is a full page or more and
    // nothing stays in view, everything is invalidated.
    const bool whole = visible.size() == 1 && visible.front() == surface && UpdateRect().IsEmpty();
    if (!ui || !whole || std::abs(dy) >= area.Height() || area.IsEmpty()) {
        Invalidate(false);
        return;
    }
    // The content that stays in view moves by dy; only the band that comes into view and the strip
    // are painted again.
    gui::Bitmap copy = gui::Bitmap::Create(area.Width(), area.Height());
    {
        gui::MemoryDc memory(copy);
        // Source and target areas overlap, so the pixels pass through a bitmap of their own. The
        // screen is read in surface coordinates, hence the shift by the surface's corner.
        memory.BitBlt({0, 0, area.Width(), area.Height()}, ui->Screen(), {surface.left + area.left, surface.top + area.top});
    }
    gui::Rect band;
    {
        auto dc = GetDc();
        if (dy > 0) {
            dc->BitBlt({area.left, area.top + dy, area.right, area.bottom}, copy, {0, 0});
            band = {area.left, area.top, area.right, area.top + dy};
        } else {
            dc->BitBlt({area.left, area.top, area.right, area.bottom + dy}, copy, {0, -dy});
            band = {area.left, area.bottom + dy, area.right, area.bottom};
        }
        // The strip at once: invalidated, it would widen the repainted area to the whole box.
        DrawStrip(*dc);
    }
    InvalidateRect(band, false);
}

// The strip's width is set aside even when the content fits and no strip is drawn.
gui::Rect MyCellBox::ContentArea() const
{
    gui::Rect area = ClientRect();
    if (m_stripOnLeft) {
        area.left += StripWidth();
    } else {
        area.right -= StripWidth();
    }
    return area;
}

int MyCellBox::StripWidth() const { return GetGuiMetrics().list.scrollWidth; }
int MyCellBox::LineHeight() const { return GetGuiMetrics().list.rowHeight; }

gui::Brush MyCellBox::BackgroundBrush() const
{
    // A custom brush takes precedence over the indexed background colours.
    return m_customBrush ? *m_customBrush : GetGuiMetrics().colours.cellBackgroundBrushes[ColourIndex(m_backgroundIndex)];
}

void MyCellBox::InvalidateCell(std::size_t index)
{
    FlushLayout();
    if (index < m_cells.size() && IsLive()) {
        InvalidateRect(m_cells[index]->m_rect.Offset(0, -m_scrollOffset), true);
    }
}

// ---- window messages -----------------------------------------------------------------------------------

int MyCellBox::OnCreate()
{
    // Touch input arrives as mouse input on this platform: nothing to register.
    m_scrollOffset = 0;
    m_pageHeight = ClientRect().Height();
    // Lays out the cells collected before the window existed, now that the client size is known.
    Relayout();
    return 0;
}

void MyCellBox::OnDestroy()
{
    if (m_orderStore) {
        std::vector<std::wstring> texts;
        texts.reserve(m_cells.size());
        for (const auto& cell : m_cells) {
            texts.push_back(cell->GetText());
        }
        // A failed save is logged and the destruction goes on.
        if (const int error = m_orderStore->SaveOrder(texts); error != 0) {
            appLog.WriteFormatted(0, L"MyCellBox: the item order could not be saved (%d)", error);
        }
    }
    // The loop runs over a copy, so a listener that adds or removes listeners does not disturb it.
    // The same holds in OnWindowPosChanged.
    const auto listeners = m_destroyListeners;
    for (const Listener& listener : listeners) {
        listener(*this);
    }
}

void MyCellBox::OnSize(int cx, int cy)
{
    (void)cx;
    // A height of zero would clamp the scroll offset against an empty page; skipping it keeps the
    // last position.
    if (cy <= 0) {
        return;
    }
    // The number of flow columns depends on the width, while grid columns take their size from the
    // cells.
    if (!m_gridMode) {
        Relayout();
    }
    if (m_pageHeight != cy) {
        m_pageHeight = cy;
        int offset = m_scrollOffset;
        ClampScroll(offset);
        m_scrollOffset = offset;
        OnScroll();
    }
}

void MyCellBox::OnWindowPosChanged()
{
    const auto listeners = m_moveListeners;
    for (const Listener& listener : listeners) {
        listener(*this);
    }
}

bool MyCellBox::OnEraseBkgnd(gui::Dc& dc)
{
    (void)dc;
    // Reports the background as erased, because OnPaint fills the paint rectangle itself; erasing
    // first would add flicker.
    return true;
}

void MyCellBox::OnPaint(gui::PaintDc& dc)
{
    FlushLayout();
    const gui::Rect paint = dc.PaintRect();
    dc.FillRect(paint, BackgroundBrush());
    const GuiMetrics& metrics = GetGuiMetrics();
    if (m_cells.empty()) {
        const gui::Font old = dc.Select(metrics.Font(GUI_FONT_DIALOG));
        dc.SetTextColor(metrics.colours.disabledText[ColourIndex(m_backgroundIndex)]);
        dc.SetBkMode(gui::TRANSPARENT);
        // The first column edge already allows for a strip on the left, so the empty text starts
        // where cell text would.
        gui::Rect line{m_columnX.empty() ? 0 : m_columnX.front(), 0, ClientRect().right, LineHeight()};
        line.left += CellIndent();
        dc.DrawText(texts::Common.Empty, line, gui::DT_SINGLELINE | gui::DT_VCENTER | gui::DT_NOPREFIX);
        dc.Select(old);
    }
    // Cells stacked in their order (lists, flow rows) are found by a binary search, so a paint costs
    // the cells in view and not the length of the list.
    std::size_t first = 0;
    if (m_stackedInOrder) {
        const int top = paint.top + m_scrollOffset;
        // Finds the first cell whose bottom lies below the top of the painted area. With rows 20
        // high, offset 100 and painting from 0, cells 0 to 4 end at or above 100 and are skipped,
        // so drawing starts at index 5.
        first = static_cast<std::size_t>(
            std::partition_point(m_cells.begin(), m_cells.end(), [top](const auto& c) { return c->m_rect.bottom <= top; }) -
            m_cells.begin());
    }
    for (std::size_t i = first; i < m_cells.size(); ++i) {
        const gui::Rect rect = m_cells[i]->m_rect.Offset(0, -m_scrollOffset);
        if (m_stackedInOrder && rect.top >= paint.bottom) {
            break;
        }
        if (!gui::Intersect(rect, paint).IsEmpty()) {
            m_cells[i]->Draw(dc, rect.left, rect.top, rect.right, rect.bottom, i == m_selected);
        }
    }
    if (!m_lines.empty()) {
        const gui::Pen old = dc.Select(gui::Pen::Solid(metrics.colours.cellText[0]));
        const int half = LineHeight() / 2;
        for (const VerticalLine& line : m_lines) {
            // A column equal to the column count is accepted and means the right edge of the last
            // column.
            if (line.column < 0 || line.column >= static_cast<int>(m_columnX.size())) {
                continue;
            }
            const int x = m_columnX[static_cast<std::size_t>(line.column)];
            const int rows = static_cast<int>(m_rowY.size());
            // A row number outside the grid makes the line start or end half a row in from the
            // window edge, so it spans the visible height and does not scroll with the content.
            const int top = line.firstRow >= 0 && line.firstRow < rows ? m_rowY[static_cast<std::size_t>(line.firstRow)] - m_scrollOffset : half;
            const int bottom = line.lastRow >= 0 && line.lastRow + 1 < rows
                                   ? m_rowY[static_cast<std::size_t>(line.lastRow) + 1] - m_scrollOffset
                                   : ClientRect().bottom - half;
            dc.MoveTo({x, top});
            dc.LineTo({x, bottom});
        }
        dc.Select(old);
    }
    // Drawn last, so that cells reaching into the strip's area do not cover it.
    DrawStrip(dc);
}

void MyCellBox::DrawStrip(gui::Dc& dc)
{
    if (m_totalHeight <= m_pageHeight || m_totalHeight <= 0) {
        return;
    }
    const int width = StripWidth();
    const gui::Rect client = ClientRect();
    const int left = m_stripOnLeft ? 0 : client.right - width;
    // The thumb relates to the strip as the page does to the content. A page of 200, content of
    // 800 and offset 300 give a thumb of 50 at 75. The minimum of 10 keeps it visible on long
    // lists, and the clamp below stops the enlarged thumb from running off the end.
    const int thumbHeight = std::max(10, static_cast<int>(static_cast<long>(m_pageHeight) * m_pageHeight / m_totalHeight));
    int thumbTop = static_cast<int>(static_cast<long>(m_pageHeight) * m_scrollOffset / m_totalHeight);
    thumbTop = std::max(0, std::min(thumbTop, m_pageHeight - thumbHeight));
    const gui::Brush background = BackgroundBrush();
    // The three fills meet without overlapping, so no pixel is painted twice and the strip does
    // not flicker.
    dc.FillRect({left, 0, left + width, thumbTop}, background);
    dc.FillRect({left, thumbTop, left + width, thumbTop + thumbHeight},
                GetGuiMetrics().colours.cellHighlightBrushes[ColourIndex(m_backgroundIndex)]);
    dc.FillRect({left, thumbTop + thumbHeight, left + width, client.bottom}, background);
}

void MyCellBox::OnLButtonDown(gui::Point p)
{
    FlushLayout();
    SetFocus();
    // Capture keeps the move and release messages coming when the pointer leaves the box during a
    // drag.
    SetCapture();
    m_downPoint = p;
    // Serves both as the base for dragging and as the mark by which OnLButtonUp tells a click from
    // a drag.
    m_downOffset = m_scrollOffset;
    m_buttonDown = true;
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i]->m_rect.Offset(0, -m_scrollOffset).Contains(p)) {
            // Selected without scrolling: a scroll here would change the offset, and the release
            // would be taken for the end of a drag.
            Select(static_cast<int>(i), false);
            return;
        }
    }
}

void MyCellBox::OnLButtonDblClk(gui::Point p)
{
    FlushLayout();
    (void)p;
    SetCapture();
    // Just noted here; the activation itself waits for the button's release.
    m_doubleClick = true;
}

void MyCellBox::OnMouseMove(gui::Point p)
{
    FlushLayout();
    if (!m_buttonDown) {
        return;
    }
    const int dy = m_downPoint.y - p.y;
    // Taking the dead zone off again makes scrolling start from zero without a jump. Pressed at y
    // = 100 with offset 50 and moved to y = 75, the distance is 25 and the new offset 50 + 25 - 10
    // = 65.
    if (std::abs(dy) <= DRAG_DEAD_ZONE) {
        return;
    }
    // The content follows the pointer, less the dead zone.
    ScrollTo(m_downOffset + dy + (dy > 0 ? -DRAG_DEAD_ZONE : DRAG_DEAD_ZONE));
}

void MyCellBox::OnLButtonUp(gui::Point p)
{
    FlushLayout();
    (void)p;
    ReleaseCapture();
    // An unchanged offset means the content was not dragged. If a double click is required, a
    // single one has merely moved the selection.
    const bool activate = m_scrollOffset == m_downOffset && (m_doubleClick || !m_doubleClickNeeded);
    m_buttonDown = false;
    m_doubleClick = false;
    if (activate) {
        // Activation takes precedence when both click options are set.
        if (m_clickActivates) {
            OnKeyEnter();
        } else if (m_clickMovesRight) {
            OnKeyRight();
        }
    }
}

bool MyCellBox::OnMouseWheel(int delta, gui::Point screen)
{
    FlushLayout();
    (void)screen;
    // The step is a third of a row per wheel message and depends on the sign of the delta, not its
    // size; a negative delta moves towards the end.
    const int step = LineHeight() / 3;
    ScrollTo(m_scrollOffset + (delta < 0 ? step : -step));
    return true;
}

}  // namespace widgets
