#pragma once

#include "platform/gui/Window.hpp"
#include "widgets/Ftion.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ItemOrderFile;

// The selectable grid of cells: text cells, header cells and list rows in rows and columns, one
// selected cell, vertical scrolling with a thin scroll strip, marks on several cells and a reorder
// mode. The box does not read the keyboard: its owner calls the key operations (or binds the
// box's instrument-key handlers). It tells its owner of activation, cancel, edge moves and
// selection changes by posting one message (code in wParam, the box's control id in lParam). The
// box owns its cells. MyListBox is its one-column list form with placement bounds.
// User-interface thread.
namespace widgets {

class MyCellBox;

class MyCell {
public:
    virtual ~MyCell() = default;
    virtual void Draw(gui::Dc& dc, int left, int top, int right, int bottom, bool selected) = 0;
    virtual const std::wstring& GetText() const = 0;

    int FirstColumn() const { return m_firstColumn; }
    int FirstRow() const { return m_firstRow; }
    int LastColumn() const { return m_lastColumn; }
    int LastRow() const { return m_lastRow; }
    // In content coordinates, made by the layout.
    const gui::Rect& GetRect() const { return m_rect; }
    int PreferredWidth() const { return m_preferredWidth; }
    int PreferredHeight() const { return m_preferredHeight; }
    void SetPreferredSize(int width, int height)
    {
        m_preferredWidth = width;
        m_preferredHeight = height;
    }
    int GetRowId() const { return m_rowId; }
    void SetRowId(int id) { m_rowId = id; }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsMarked() const { return m_marked; }
    void SetMarked(bool marked) { m_marked = marked; }
    bool Covers(int column, int row) const
    {
        return column >= m_firstColumn && column <= m_lastColumn && row >= m_firstRow && row <= m_lastRow;
    }

protected:
    MyCell() = default;
    MyCell(int rowId, bool enabled) : m_rowId(rowId), m_enabled(enabled) {}

private:
    friend class MyCellBox;
    int m_firstColumn = -1;
    int m_firstRow = -1;
    int m_lastColumn = -1;
    int m_lastRow = -1;
    gui::Rect m_rect;
    int m_preferredWidth = 0;
    int m_preferredHeight = 0;
    int m_rowId = 0;
    bool m_enabled = true;
    bool m_marked = false;
};

class MyTextCell : public MyCell {
public:
    // Preferred size: the text's width in the normal font plus the cell indent and right margin,
    // one cell line high.
    MyTextCell(std::wstring text, int rowId = 0, bool enabled = true);

    void Draw(gui::Dc& dc, int left, int top, int right, int bottom, bool selected) override;
    const std::wstring& GetText() const override { return m_text; }
    void SetText(std::wstring text) { m_text = std::move(text); }

    virtual gui::COLORREF GetTextColour(bool selected) const;
    virtual const gui::Font& GetFont() const;
    virtual gui::UINT GetTextFormat() const { return gui::DT_LEFT; }

private:
    std::wstring m_text;
};

// A centred heading in the header font; never selectable.
class MyHeaderCell : public MyTextCell {
public:
    explicit MyHeaderCell(std::wstring text);

    gui::COLORREF GetTextColour(bool selected) const override;
    const gui::Font& GetFont() const override;
    gui::UINT GetTextFormat() const override { return gui::DT_CENTER; }
};

class MyCellBox : public gui::Window {
public:
    // Codes of the notification message.
    static constexpr gui::WPARAM CODE_ACTIVATE = 1, CODE_CANCEL = 2, CODE_LEFT_EDGE = 3, CODE_RIGHT_EDGE = 4,
                                 CODE_SELECTION = 8;
    static constexpr gui::UINT DEFAULT_NOTIFICATION = gui::WM_APP + 5;
    using Listener = std::function<void(MyCellBox&)>;

    MyCellBox();
    ~MyCellBox() override;

    // Child, visible, clip-siblings at the rectangle of the parent; owner none: the parent.
    bool CreateBox(gui::Window* parent, const gui::Rect& rect, gui::UINT id, std::uint32_t extraStyle = 0);
    void SetOwner(gui::Window* owner) { m_owner = owner ? owner->handle() : 0; }
    void SetNotificationMessage(gui::UINT message) { m_notification = message; }

    // ---- cells and layout ----
    void AddCell(std::unique_ptr<MyCell> cell, int columnSpan = 1, int rowSpan = 1);
    void SetAddPosition(int column, int row);
    void AddVerticalLine(int column, int firstRow, int lastRow);
    void RemoveAll();
    // Lays the cells out now. Adding cells to a live box only marks the layout as due; it is done
    // once before the next paint, geometry or selection query, key or mouse action.
    void Relayout();
    void SetBackgroundIndex(int index) { m_backgroundIndex = index; }
    int GetBackgroundIndex() const { return m_backgroundIndex; }
    void SetCustomBackground(const gui::Brush* brush) { m_customBrush = brush; }
    int GetCellCount() const { return static_cast<int>(m_cells.size()); }
    MyCell* GetCell(int index) const;

    // ---- flags ----
    void SetGridMode(bool on) { m_gridMode = on; }
    void SetWrap(bool on) { m_wrap = on; }
    void SetDoubleClickNeeded(bool on) { m_doubleClickNeeded = on; }
    void SetClickActivates(bool on) { m_clickActivates = on; }
    void SetClickMovesRight(bool on) { m_clickMovesRight = on; }
    void SetStripOnLeft(bool on) { m_stripOnLeft = on; }
    void SetMinColumnWidth(int width) { m_minColumnWidth = width; }
    void SetDefaultRowHeight(int height) { m_defaultRowHeight = height; }

    // ---- selection ----
    bool Select(int index, bool scroll);
    void SelectClamped(int index);
    void SelectLast();
    void SelectById(int id);
    void SelectNextAfterId(int id);
    void SelectByText(const std::wstring& text);
    bool SelectByTextAndId(const std::wstring& text, int id);
    bool SelectByPrefix(const std::wstring& text);
    void ClearSelection();
    // -1 when there is no selection.
    int GetSelectedIndex() const;
    int GetSelectedId() const;
    const std::wstring& GetSelectedText() const;
    std::wstring GetSelectedTextCopy() const;
    int GetRowId(int index) const;
    bool IsCellEnabled(int index) const;
    void GetCellText(int index, std::wstring& text) const;
    int FindByText(const std::wstring& text) const;
    gui::Rect GetCellRect(int index) const;
    int GetSelectedTop() const;
    int GetSelectedBottom() const;
    int GetRightEdge() const;
    int GetTopEdge() const;
    bool IsSortedByText() const;
    bool CanMoveUp() const;
    bool CanMoveDown() const;
    bool CanMoveLeft() const;
    bool CanMoveRight() const;

    // ---- marks and modes ----
    void SetMultiSelect(bool on) { m_multiSelect = on; }
    bool IsMultiSelect() const { return m_multiSelect; }
    bool IsMarking() const { return m_marking; }
    bool IsReorderMode() const { return m_reorder; }
    void SetOrderStore(ItemOrderFile* store) { m_orderStore = store; }
    bool HasOrderStore() const { return m_orderStore != nullptr; }
    void ToggleReorderMode();
    void ToggleMarking();
    bool HasMarked() const;
    void UnmarkById(int id);
    void GetMarkedIds(std::vector<int>& ids, int& firstIndex) const;
    void GetMarkedTexts(std::vector<std::wstring>& texts, int& firstIndex) const;

    // ---- listeners ----
    void AddSelectionListener(Listener listener) { m_selectionListeners.push_back(std::move(listener)); }
    void AddMoveListener(Listener listener) { m_moveListeners.push_back(std::move(listener)); }
    void AddDestroyListener(Listener listener) { m_destroyListeners.push_back(std::move(listener)); }

    // ---- scrolling ----
    void ScrollTo(int y);
    int GetScrollOffset() const { return FlushLayout(), m_scrollOffset; }
    int GetPageHeight() const { return FlushLayout(), m_pageHeight; }
    int GetTotalHeight() const { return FlushLayout(), m_totalHeight; }
    int GetColumnCount() const { return FlushLayout(), static_cast<int>(m_columnWidths.size()); }
    int GetRowCount() const { return FlushLayout(), static_cast<int>(m_rowHeights.size()); }
    const std::vector<int>& ColumnWidths() const { return FlushLayout(), m_columnWidths; }
    const std::vector<int>& RowHeights() const { return FlushLayout(), m_rowHeights; }
    // Column x positions (one more than the columns; the first behind a strip on the left).
    const std::vector<int>& ColumnPositions() const { return FlushLayout(), m_columnX; }
    bool IsStripOnLeft() const { return m_stripOnLeft; }
    // Makes the selection visible: the cell before the selected one at the top when it is out.
    void MakeSelectionVisible();

    // ---- key operations (the owner maps keys to these) ----
    virtual void OnKeyUp();
    virtual void OnKeyDown();
    virtual void OnKeyLeft();
    virtual void OnKeyRight();
    virtual void OnKeyEnter();
    virtual void OnKeyEscape();
    virtual void Cancel();
    virtual void PageUp();
    virtual void PageDown();
    virtual void OnLayout() {}
    virtual void OnScroll() {}

    // The handlers for the instrument-key map (owned by the box).
    Ftion* ReorderHandler() { return &m_reorderHandler; }
    Ftion* MarkingHandler() { return &m_markingHandler; }
    Ftion* UpHandler() { return &m_upHandler; }
    Ftion* DownHandler() { return &m_downHandler; }
    Ftion* LeftHandler() { return &m_leftHandler; }
    Ftion* RightHandler() { return &m_rightHandler; }
    Ftion* EnterHandler() { return &m_enterHandler; }
    Ftion* EscapeHandler() { return &m_escapeHandler; }
    Ftion* CancelHandler() { return &m_cancelHandler; }
    Ftion* PageUpHandler() { return &m_pageUpHandler; }
    Ftion* PageDownHandler() { return &m_pageDownHandler; }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnPaint(gui::PaintDc& dc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;
    void OnSize(int cx, int cy) override;
    void OnWindowPosChanged() override;
    void OnLButtonDown(gui::Point p) override;
    void OnLButtonUp(gui::Point p) override;
    void OnLButtonDblClk(gui::Point p) override;
    void OnMouseMove(gui::Point p) override;
    bool OnMouseWheel(int delta, gui::Point screen) override;

    void Notify(gui::WPARAM code);
    // The visible area of the content, client coordinates (the client without the strip).
    gui::Rect ContentArea() const;
    int StripWidth() const;
    gui::Brush BackgroundBrush() const;
    int LineHeight() const;

    // Runs a layout that adding cells left due (the cells' sizes and places, the column hook).
    void FlushLayout() const;

    std::vector<std::unique_ptr<MyCell>> m_cells;
    int m_minColumnWidth = 0;
    int m_defaultRowHeight = 0;

private:
    void SetSelectedIndex(std::size_t index);
    bool HasSelection() const { return m_selected < m_cells.size(); }
    void InvalidateCell(std::size_t index);
    void MakeCellVisible(std::size_t index);
    bool IsSelectable(std::size_t index) const;
    bool AnyOtherEnabled() const;
    // The arrow walk through grid positions; dColumn/dRow one step; forwards scans the cells
    // forwards from the selected one.
    void Walk(int dColumn, int dRow, bool forwards);
    void SwapWithSelected(std::size_t other);
    void PageWalk(bool down);
    void ClampScroll(int& offset) const;
    void DrawStrip(gui::Dc& dc);
    void ScrollContent(int dy);
    // The layout itself, without invalidating the window.
    void LayoutCells();

    std::size_t m_selected = 0;
    // Cells were added to the live box since the last layout.
    bool m_layoutPending = false;
    gui::Handle m_owner = 0;
    gui::UINT m_notification = DEFAULT_NOTIFICATION;
    std::vector<int> m_columnWidths;
    std::vector<int> m_rowHeights;
    std::vector<int> m_columnX;
    std::vector<int> m_rowY;
    int m_totalHeight = 0;
    // Every cell's top and bottom at or below those of the cell before it.
    bool m_stackedInOrder = true;
    int m_pageHeight = 0;
    int m_scrollOffset = 0;
    int m_addColumn = 0;
    int m_addRow = 0;
    bool m_gridMode = true;
    bool m_wrap = true;
    bool m_doubleClickNeeded = true;
    bool m_clickActivates = true;
    bool m_clickMovesRight = false;
    bool m_stripOnLeft = true;
    bool m_multiSelect = false;
    bool m_marking = false;
    bool m_reorder = false;
    ItemOrderFile* m_orderStore = nullptr;
    int m_rememberedColumn = -1;
    int m_rememberedRow = -1;
    bool m_buttonDown = false;
    bool m_doubleClick = false;
    gui::Point m_downPoint;
    int m_downOffset = 0;
    struct VerticalLine {
        int column;
        int firstRow;
        int lastRow;
    };
    std::vector<VerticalLine> m_lines;
    int m_backgroundIndex = 0;
    const gui::Brush* m_customBrush = nullptr;
    std::vector<Listener> m_selectionListeners;
    std::vector<Listener> m_moveListeners;
    std::vector<Listener> m_destroyListeners;

    FtionVoid<MyCellBox> m_reorderHandler{this, &MyCellBox::ToggleReorderMode, false};
    FtionVoid<MyCellBox> m_markingHandler{this, &MyCellBox::ToggleMarking, false};
    FtionVoid<MyCellBox> m_upHandler{this, &MyCellBox::OnKeyUp, true};
    FtionVoid<MyCellBox> m_downHandler{this, &MyCellBox::OnKeyDown, true};
    FtionVoid<MyCellBox> m_leftHandler{this, &MyCellBox::OnKeyLeft, true};
    FtionVoid<MyCellBox> m_rightHandler{this, &MyCellBox::OnKeyRight, true};
    FtionVoid<MyCellBox> m_enterHandler{this, &MyCellBox::OnKeyEnter, false};
    FtionVoid<MyCellBox> m_escapeHandler{this, &MyCellBox::OnKeyEscape, false};
    FtionVoid<MyCellBox> m_cancelHandler{this, &MyCellBox::Cancel, false};
    FtionVoid<MyCellBox> m_pageUpHandler{this, &MyCellBox::PageUp, false};
    FtionVoid<MyCellBox> m_pageDownHandler{this, &MyCellBox::PageDown, false};
};

}  // namespace widgets
