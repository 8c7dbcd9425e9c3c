#include "widgets/MyListBox.hpp"

#include "widgets/GuiMetrics.hpp"

#include <algorithm>

namespace widgets {

namespace {

int RowHeight()
{
    const int h = GetGuiMetrics().list.rowHeight;
    return h > 0 ? h : 24;
}

}  // namespace

bool MyListBox::Create(const gui::Rect& rect, gui::Window* parent, gui::Window* owner, gui::UINT id)
{
    std::uint32_t style = gui::WS_CHILD | gui::WS_CLIPSIBLINGS | gui::WS_TABSTOP;
    if (!GetGuiMetrics().IsNewStyle()) {
        style |= gui::WS_BORDER;
    }
    if (!gui::Window::Create(parent, rect, style, id)) {
        return false;
    }
    m_owner = owner ? owner->handle() : 0;
    BringToTop();
    return true;
}

void MyListBox::AddRow(const std::wstring& label, const std::wstring& value, int id, bool enabled)
{
    m_rows.push_back({label, value, id, enabled, false});
    if (m_selected < 0 && enabled) {
        m_selected = static_cast<int>(m_rows.size()) - 1;
    }
    if (IsLive()) {
        Invalidate();
    }
}

void MyListBox::RemoveAll()
{
    m_rows.clear();
    m_selected = -1;
    m_top = 0;
    if (IsLive()) {
        Invalidate();
    }
}

bool MyListBox::Select(int index)
{
    if (index < 0 || index >= RowCount() || !m_rows[static_cast<std::size_t>(index)].enabled) {
        return false;
    }
    if (index == m_selected) {
        return true;
    }
    if (m_multiSelect && m_marking && m_selected >= 0) {
        Row& old = m_rows[static_cast<std::size_t>(m_selected)];
        old.marked = !old.marked;
    }
    m_selected = index;
    const int page = RowsPerPage();
    if (m_selected < m_top) {
        m_top = m_selected;
    } else if (m_selected >= m_top + page) {
        m_top = m_selected - page + 1;
    }
    if (IsLive()) {
        Invalidate();
        Notify(NOTIFY_SELECTION);
    }
    return true;
}

void MyListBox::SelectFirstEnabled()
{
    for (int i = 0; i < RowCount(); ++i) {
        if (Select(i)) {
            return;
        }
    }
}

int MyListBox::GetSelectedId() const { return m_selected >= 0 && m_selected < RowCount() ? GetRow(m_selected).id : 0; }

std::wstring MyListBox::GetSelectedTextCopy() const
{
    return m_selected >= 0 && m_selected < RowCount() ? GetRow(m_selected).label : std::wstring();
}

void MyListBox::ToggleMarking()
{
    if (!m_multiSelect) {
        return;
    }
    m_marking = !m_marking;
    if (!m_marking) {
        for (Row& row : m_rows) {
            row.marked = false;
        }
    }
    if (IsLive()) {
        Invalidate();
    }
}

bool MyListBox::HasMarked() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.marked; });
}

int MyListBox::Step(int from, int delta) const
{
    const int n = RowCount();
    if (n == 0) {
        return -1;
    }
    int i = from < 0 ? (delta > 0 ? -1 : n) : from;
    for (int k = 0; k < n; ++k) {
        i = ((i + delta) % n + n) % n;
        if (m_rows[static_cast<std::size_t>(i)].enabled) {
            return i;
        }
    }
    return -1;
}

void MyListBox::OnKeyUp()
{
    const int i = Step(m_selected, -1);
    if (i >= 0) {
        Select(i);
    }
}

void MyListBox::OnKeyDown()
{
    const int i = Step(m_selected, 1);
    if (i >= 0) {
        Select(i);
    }
}

void MyListBox::OnKeyLeft() { Notify(NOTIFY_LEFT_EDGE); }
void MyListBox::OnKeyRight() { Notify(NOTIFY_RIGHT_EDGE); }

void MyListBox::OnKeyEnter()
{
    if (!m_rows.empty()) {
        Notify(NOTIFY_ACTIVATE);
    }
}

void MyListBox::OnKeyEscape()
{
    if (HasMarked()) {
        for (Row& row : m_rows) {
            row.marked = false;
        }
        Invalidate();
        return;
    }
    Notify(NOTIFY_CANCEL);
}

void MyListBox::Cancel() { Notify(NOTIFY_CANCEL); }

void MyListBox::PageUp()
{
    if (m_selected > 0) {
        Select(std::max(0, m_selected - RowsPerPage()));
    }
}

void MyListBox::PageDown()
{
    if (m_selected + 1 < RowCount()) {
        Select(std::min(RowCount() - 1, m_selected + RowsPerPage()));
    }
}

void MyListBox::Relayout()
{
    if (m_selected < 0) {
        SelectFirstEnabled();
    }
    if (IsLive()) {
        Invalidate();
    }
}

int MyListBox::RowsPerPage() const { return std::max(1, ClientRect().Height() / RowHeight()); }

void MyListBox::Notify(gui::WPARAM code)
{
    if (!IsLive()) {
        return;
    }
    // Selection changes of a list with its own message still go out as WM_APP+5.
    const gui::UINT message = code == NOTIFY_SELECTION ? gui::WM_APP + 5 : m_notifyMessage;
    const gui::Handle owner = m_owner != 0 ? m_owner : (Parent() ? Parent()->handle() : 0);
    if (owner != 0) {
        gui::Ui::Get()->PostMessage(owner, message, code, static_cast<gui::LPARAM>(Id()));
    }
}

void MyListBox::OnPaint(gui::PaintDc& dc)
{
    const GuiMetrics& metrics = GetGuiMetrics();
    const GuiColours& colours = metrics.colours;
    const gui::Rect client = ClientRect();
    dc.FillRect(client, colours.cellBackgroundBrushes[0]);
    dc.Select(metrics.Font(GUI_FONT_LIST));
    dc.SetBkMode(gui::TRANSPARENT);
    const int h = RowHeight();
    for (int i = m_top, y = 0; i < RowCount() && y < client.bottom; ++i, y += h) {
        const Row& row = m_rows[static_cast<std::size_t>(i)];
        gui::Rect r{0, y, client.right, y + h};
        const bool selected = i == m_selected;
        if (selected) {
            dc.FillRect(r, colours.cellHighlightBrushes[0]);
        }
        dc.SetTextColor(!row.enabled ? colours.disabledText[0] : colours.cellText[selected ? 2 : 0]);
        gui::Rect text{r.left + 5, r.top, r.right - 5, r.bottom};
        const std::wstring shown = (row.marked ? L"\u2713 " : L"") + row.label;
        dc.DrawText(shown, text, gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
        if (!row.value.empty()) {
            dc.SetTextColor(colours.cellValue);
            dc.DrawText(row.value, text, gui::DT_RIGHT | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
        }
    }
}

}  // namespace widgets
