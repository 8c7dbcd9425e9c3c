#pragma once

#include "dialogs/ModalParamDlg.hpp"

#include <cstdint>
#include <vector>

// The shortcuts dialog: which action each shortcut key starts. The opener fills `actions` (a
// copy of the shortcut table), `offeredActions` (the actions the screen offers, in list order)
// and `onlyIndex` (-1: every key; else the one key to edit), and reads `actions` back.
struct OfferedAction {
    std::int32_t code = 0;
    bool offered = true;
};

// The 32 actions in their offering order.
const std::vector<std::int32_t>& ShortcutActionOrder();

class ShortcutsDlg : public ModalParamDlg {
public:
    static constexpr int ROW_KEY = 1;

    std::vector<std::int32_t> actions;
    std::vector<OfferedAction> offeredActions;
    std::int32_t onlyIndex = -1;

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }
};
