/*
 * Shows the shortcut table as rows and the offered actions as choices, both carrying the action
 * code as their value.
 */
#include "dialogs/ShortcutsDlg.hpp"

#include "platform/Format.hpp"
#include "units/CodeTexts.hpp"

const std::vector<std::int32_t>& ShortcutActionOrder()
{
    static const std::vector<std::int32_t> order = {0,  1,  2,  5,  3,  4,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                    16, 30, 17, 18, 19, 28, 20, 21, 22, 23, 27, 24, 25, 26, 29, 31};
    return order;
}

void ShortcutsDlg::BuildRows()
{
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // A single edited key keeps its place in the numbering: with onlyIndex 4 the only row is
        // labelled 5.
        if (onlyIndex >= 0 && static_cast<std::size_t>(onlyIndex) != i) {
            continue;
        }
        AddValueRow(platform::FormatWide(L"%d", static_cast<int>(i + 1)), k6120::GetShortcutActionTextOneLine(actions[i]),
                    ROW_KEY, actions[i]);
    }
}

void ShortcutsDlg::FillChoices(int rowId)
{
    (void)rowId;
    for (const OfferedAction& action : offeredActions) {
        // Actions not offered are left out of the list, though a row may still show one.
        if (action.offered) {
            AddChoiceItem(k6120::GetShortcutActionTextOneLine(action.code), 0, action.code);
        }
    }
}
