#pragma once

#include "platform/gui/Window.hpp"

#include <string>
#include <vector>

// The one-column list of the screens' menus and choice lists, in the smallest form the screens
// need: text rows with a row id and an enabled flag, one selected row, marks for multi-selection,
// and the key operations its owner calls (the list does not read the keyboard). It tells its
// owner of activation, cancel, edge moves and selection changes by posting its notification
// message (WM_APP+5) with a code and its control id. User-interface thread only.
namespace widgets {

class MyListBox : public gui::Window {
public:
    // Notification codes (wParam), lParam is the control id.
    static constexpr gui::WPARAM NOTIFY_ACTIVATE = 1, NOTIFY_CANCEL = 2, NOTIFY_LEFT_EDGE = 3, NOTIFY_RIGHT_EDGE = 4,
                                 NOTIFY_SELECTION = 8;

    struct Row {
        std::wstring label;
        std::wstring value;
        int id = 0;
        bool enabled = true;
        bool marked = false;
    };

    MyListBox() = default;
    std::wstring ClassName() const override { return L"MyListBox"; }

    // Creates the list hidden (callers show it) at the rectangle under the parent; notifications go
    // to the owner (null: the parent).
    bool Create(const gui::Rect& rect, gui::Window* parent, gui::Window* owner, gui::UINT id);

    void AddRow(const std::wstring& label, const std::wstring& value, int id, bool enabled);
    void AddTextRow(const std::wstring& label, int id, bool enabled = true) { AddRow(label, {}, id, enabled); }
    void AddMenuRow(const std::wstring& label, int id) { AddRow(label, {}, id, true); }
    void RemoveAll();
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const Row& GetRow(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }

    // False for an index outside the rows or a disabled row. Marks the old row first while marking.
    bool Select(int index);
    void SelectFirstEnabled();
    // -1 when nothing is selected.
    int GetSelectedIndex() const { return m_selected; }
    int GetSelectedId() const;
    std::wstring GetSelectedTextCopy() const;

    void SetMultiSelect(bool on) { m_multiSelect = on; }
    bool IsMultiSelect() const { return m_multiSelect; }
    bool IsMarking() const { return m_marking; }
    // Marking on or off (only with multi-selection allowed); off clears the marks.
    void ToggleMarking();
    bool HasMarked() const;

    // Key operations (wrapping at the ends); Left and Right report the edge to the owner.
    virtual void OnKeyUp();
    virtual void OnKeyDown();
    virtual void OnKeyLeft();
    virtual void OnKeyRight();
    virtual void OnKeyEnter();
    // Clears the marks when there are any, else reports cancel.
    virtual void OnKeyEscape();
    virtual void Cancel();
    virtual void PageUp();
    virtual void PageDown();
    // Lays the rows out again after the caller changed them.
    virtual void Relayout();

    gui::UINT NotificationMessage() const { return m_notifyMessage; }

protected:
    void OnPaint(gui::PaintDc& dc) override;
    void Notify(gui::WPARAM code);
    void SetNotificationMessage(gui::UINT message) { m_notifyMessage = message; }
    int RowsPerPage() const;
    // The rows for a subclass that reorders them; it keeps the selection itself.
    std::vector<Row>& MutableRows() { return m_rows; }
    void SetSelectedIndex(int index) { m_selected = index; }

private:
    int Step(int from, int delta) const;

    std::vector<Row> m_rows;
    int m_selected = -1;
    int m_top = 0;
    bool m_multiSelect = false;
    bool m_marking = false;
    gui::Handle m_owner = 0;
    gui::UINT m_notifyMessage = gui::WM_APP + 5;
};

}  // namespace widgets
