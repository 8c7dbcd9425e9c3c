#pragma once

#include "widgets/MyListBox.hpp"

#include <functional>
#include <string>
#include <vector>

// The select list a screen shows below its header (project, record, profile and signal-source
// lists): a MyListBox that reports to its owner with WM_APP+6 (selection changes still with
// WM_APP+5), takes a double click as the Right key, and carries the options the screen's key maps are built from: the title, which keys
// the list allows and with which labels, paging, find, properties, two custom keys, the
// multi-selection and sort switches. Its owner reads the options; the list only keeps them.
namespace widgets {

class MySelectDlg : public MyListBox {
public:
    MySelectDlg();
    std::wstring ClassName() const override { return L"MySelectDlg"; }

    // Shown in the header while the list is open.
    std::wstring title;
    // The screen's second header bar carries the title (new style); otherwise the main bar does.
    bool hasTitlePlace = true;
    bool enterAllowed = false;
    std::wstring enterLabel;
    bool escAllowed = false;
    std::wstring escLabel;
    bool leftAllowed = false;
    bool rightAllowed = false;
    bool hasPages = false;
    bool findAllowed = false;
    bool offersProperties = false;
    // Whether the selected row has properties to show; unset: every row has.
    std::function<bool(const MySelectDlg&)> selectionHasProperties;
    // Labels of the two custom keys; empty: the key is not used.
    std::wstring customKey1Label;
    std::wstring customKey2Label;
    // Whether the second custom key applies to the selected row; unset: to every row.
    std::function<bool(const MySelectDlg&)> customKey2Applies;
    // The list's own labels of F2, F5 and F8 (new style); empty: not used.
    std::wstring f2Label;
    std::wstring f5Label;
    std::wstring f8Label;
    bool sortAllowed = false;

    bool SelectionHasProperties() const { return !selectionHasProperties || selectionHasProperties(*this); }
    bool CustomKey2Applies() const { return !customKey2Applies || customKey2Applies(*this); }
    bool IsSorted() const { return m_sorted; }
    // Sorts the rows by their text (on) or gives them back in the order they had (off); the
    // selected row stays selected.
    void ToggleSort();
    int RowCount() const { return GetCellCount(); }

    // Set by rows that the owner must look at when it closes the list.
    void SetRowFlag() override { m_rowFlag = true; }
    bool GetRowFlag() const { return m_rowFlag; }

private:
    bool m_sorted = false;
    // The rows in the order they had before sorting (the list owns them).
    std::vector<const MyCell*> m_unsorted;
    bool m_rowFlag = false;
};

}  // namespace widgets
