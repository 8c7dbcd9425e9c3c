#include "widgets/MySelectDlg.hpp"

#include <algorithm>

namespace widgets {

MySelectDlg::MySelectDlg()
{
    SetNotificationMessage(gui::WM_APP + 6);
    // A double click on a row acts as the Right key, not as Enter.
    SetClickActivates(false);
    SetClickMovesRight(true);
}

void MySelectDlg::ToggleSort()
{
    const int selectedId = GetSelectedId();
    const std::wstring selectedText = GetSelectedTextCopy();
    std::vector<std::unique_ptr<MyCell>> cells = std::move(m_cells);
    m_cells.clear();
    if (!m_sorted) {
        m_unsorted.clear();
        for (const auto& cell : cells) {
            m_unsorted.push_back(cell.get());
        }
        std::stable_sort(cells.begin(), cells.end(), [](const std::unique_ptr<MyCell>& a, const std::unique_ptr<MyCell>& b) {
            return a->GetText() < b->GetText();
        });
    } else {
        // Back to the order before sorting; rows added while sorted keep their place at the end.
        std::vector<std::unique_ptr<MyCell>> restored;
        restored.reserve(cells.size());
        for (const MyCell* wanted : m_unsorted) {
            auto it = std::find_if(cells.begin(), cells.end(), [wanted](const auto& c) { return c.get() == wanted; });
            if (it != cells.end()) {
                restored.push_back(std::move(*it));
            }
        }
        for (auto& cell : cells) {
            if (cell) {
                restored.push_back(std::move(cell));
            }
        }
        cells = std::move(restored);
        m_unsorted.clear();
    }
    m_sorted = !m_sorted;
    // Adding the cells again gives them their rows in the new order.
    RemoveAll();
    for (auto& cell : cells) {
        AddCell(std::move(cell));
    }
    SelectByTextAndId(selectedText, selectedId);
}

}  // namespace widgets
