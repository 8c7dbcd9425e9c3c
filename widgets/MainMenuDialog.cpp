#include "widgets/MainMenuDialog.hpp"

#include "platform/gui/Window.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"

#include <algorithm>
#include <memory>

namespace widgets {

void MainMenuDialog::BuildCells()
{
    MyCellBox& box = CellBox();
    // The menu flows to the right along a row; the box itself moves down after each cell, so
    // every cell is placed explicitly.
    int row = 0;
    int column = 0;
    auto add = [&](std::unique_ptr<MyCell> cell, int rowSpan) {
        box.SetAddPosition(column, row);
        box.AddCell(std::move(cell), 1, rowSpan);
        ++column;
    };
    for (const MenuItem& item : m_items) {
        if (item.commandId == SETTINGS_HEADER_ID) {
            row = 0;
            column = 0;
            add(std::make_unique<MyHeaderCell>(texts::MenuGlobals.SETTINGS), 2);
            continue;
        }
        if (item.commandId == SETTINGS_SECOND_LINE_ID) {
            row = 1;
            column = 1;
        } else if (item.commandId == RUN_GROUP_ID) {
            row = 2;
            column = 0;
            add(std::make_unique<MyHeaderCell>(texts::MenuGlobals.RUN), 1);
        }
        if (item.visible) {
            add(std::make_unique<MyTextCell>(k6120::GetShortcutActionTextOneLine(item.commandId), item.commandId,
                                             item.enabled),
                1);
        }
    }
    // Row -1 stands for the box edge (half a row inside it).
    box.AddVerticalLine(1, 1, -1);
    box.AddVerticalLine(2, -1, -1);
}

int RunChildModal(gui::Window& window)
{
    if (!window.IsLive()) {
        return 2;
    }
    // Every call out may destroy windows: they are looked up by handle afterwards.
    const gui::Handle self = window.handle();
    gui::Window* parent = window.Parent();
    const gui::Handle parentHandle = parent ? parent->handle() : 0;
    const bool parentWasDisabled = parent ? parent->Enable(true) : false;

    // The other tab stops of the parent, from the one after the window round to the one before it.
    std::vector<gui::Handle> disabled;
    if (parent) {
        const std::vector<gui::Window*> children = parent->Children();
        const auto at = std::find(children.begin(), children.end(), &window);
        const std::size_t start = at == children.end() ? 0 : static_cast<std::size_t>(at - children.begin()) + 1;
        for (std::size_t n = 0; n < children.size(); ++n) {
            gui::Window* item = children[(start + n) % children.size()];
            if (item == &window) {
                break;
            }
            if ((item->Style() & gui::WS_TABSTOP) != 0 && (item->Style() & gui::WS_VISIBLE) != 0 && item->IsEnabled()) {
                disabled.push_back(item->handle());
            }
        }
        for (gui::Handle h : disabled) {
            if (gui::Window* item = gui::Window::FromHandle(h)) {
                item->Enable(false);
            }
        }
    }

    gui::Ui* ui = gui::Ui::Get();
    auto* top = dynamic_cast<gui::TopWindow*>(ui ? ui->Top() : nullptr);
    const gui::Handle topHandle = top ? top->handle() : 0;
    const bool closeWasEnabled = top ? top->EnableCloseCommand(false) : true;

    int result = 2;
    if (gui::Window* w = gui::Window::FromHandle(self)) {
        w->BringToTop();
        if ((w = gui::Window::FromHandle(self)) != nullptr) {
            result = static_cast<int>(w->RunModalLoop());
        }
    }

    if (auto* t = dynamic_cast<gui::TopWindow*>(gui::Window::FromHandle(topHandle))) {
        t->EnableCloseCommand(closeWasEnabled);
    }
    for (gui::Handle h : disabled) {
        if (gui::Window* item = gui::Window::FromHandle(h)) {
            item->Enable(true);
        }
    }
    if (gui::Window* p = gui::Window::FromHandle(parentHandle); p && parentWasDisabled) {
        p->Enable(false);
    }
    return result;
}

}  // namespace widgets
