#pragma once

#include "widgets/MenuDialog.hpp"

#include <vector>

namespace gui {
class Window;
}

// The new-style main menu: one grid over the screen area with a settings group and a run group,
// each introduced by a header cell, and one text cell per visible menu command (row id = the
// command id). Activating a cell ends the dialog with 1; the opener runs the selected command.
// RunChildModal runs an already created child window modally inside its parent. User-interface
// thread.
namespace widgets {

struct MenuItem {
    int commandId = 0;
    bool visible = true;
    bool enabled = true;
};

class MainMenuDialog : public MenuDialog {
public:
    // Command ids with a place of their own in the grid.
    static constexpr int SETTINGS_HEADER_ID = 0;
    static constexpr int SETTINGS_SECOND_LINE_ID = 11;
    static constexpr int RUN_GROUP_ID = 30;

    // The list is read while the dialog is created; it must outlive DoModal.
    explicit MainMenuDialog(const std::vector<MenuItem>& items) : m_items(items) {}

    void BuildCells() override;

private:
    const std::vector<MenuItem>& m_items;
};

// Runs the modal loop of a live child window: its parent enabled for the run, the parent's other
// tab stops disabled and the main window's close command off, the window brought to the top;
// all restored afterwards, however the loop ended. The loop's result; 2 for a window that is not
// live.
int RunChildModal(gui::Window& window);

}  // namespace widgets
