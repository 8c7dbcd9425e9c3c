#include "widgets/MySelectDlg.hpp"

#include <algorithm>

namespace widgets {

void MySelectDlg::ToggleSort()
{
    std::vector<Row>& rows = MutableRows();
    const int selectedId = GetSelectedId();
    const std::wstring selectedText = GetSelectedTextCopy();
    if (!m_sorted) {
        m_unsorted = rows;
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.label < b.label; });
    } else if (m_unsorted.size() == rows.size()) {
        rows = m_unsorted;
    }
    m_sorted = !m_sorted;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id == selectedId && rows[i].label == selectedText) {
            SetSelectedIndex(static_cast<int>(i));
            break;
        }
    }
    if (IsLive()) {
        Invalidate();
    }
}

}  // namespace widgets
