#include "widgets/MainMenuDialog.hpp"

#include "platform/gui/Window.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <memory>

namespace widgets {

void MainMenuDialog::BuildCells()
{
    MyCellBox& box = CellBox();
    const GuiMetrics& metrics = GetGuiMetrics();

    // The groups' lines: the first settings line, its second line (from id 11 on) and the run line
    // (from id 30 on). A header goes before the first and the last.
    struct Line {
        bool header = false;
        std::vector<std::unique_ptr<MyCell>> cells;
    };
    std::vector<Line> lines;
    std::unique_ptr<MyCell> settingsHeader;
    std::unique_ptr<MyCell> runHeader;
    for (const MenuItem& item : m_items) {
        if (item.commandId == SETTINGS_HEADER_ID) {
            settingsHeader = std::make_unique<MyHeaderCell>(texts::MenuGlobals.SETTINGS);
            lines.push_back({true, {}});
            continue;
        }
        if (item.commandId == SETTINGS_SECOND_LINE_ID || lines.empty()) {
            lines.push_back({false, {}});
        } else if (item.commandId == RUN_GROUP_ID) {
            runHeader = std::make_unique<MyHeaderCell>(texts::MenuGlobals.RUN);
            lines.push_back({true, {}});
        }
        if (item.visible) {
            lines.back().cells.push_back(std::make_unique<MyTextCell>(
                k6120::GetShortcutActionTextOneLine(item.commandId), item.commandId, item.enabled));
        }
    }

    // A line wraps onto as many rows as it needs: every item column as wide as the widest cell
    // (the box widens a column to its widest cell, at least a quarter of the screen area), the
    // header column in front, the scroll strip beside them.
    const int width = IsLive() ? ClientRect().Width() : metrics.contentArea.Width();
    const int minColumn = metrics.contentArea.Width() / 4;
    int headerWidth = minColumn;
    for (const auto* header : {settingsHeader.get(), runHeader.get()}) {
        if (header) {
            headerWidth = std::max(headerWidth, header->PreferredWidth());
        }
    }
    int widest = 1;
    for (const Line& line : lines) {
        for (const auto& cell : line.cells) {
            widest = std::max(widest, cell->PreferredWidth());
        }
    }
    const int itemWidth = std::max(minColumn, widest);
    // The last column may reach past the edge as long as its texts stay inside.
    const int perRow = std::max(1, 1 + (width - metrics.list.scrollWidth - headerWidth - widest) / itemWidth);
    const auto rowsOf = [&](const Line& line) {
        return std::max(1, (static_cast<int>(line.cells.size()) + perRow - 1) / perRow);
    };

    int row = 0;
    int secondLineRow = 1;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        Line& line = lines[n];
        if (line.header) {
            // The settings header spans its first line and the second one that follows it.
            const bool settings = settingsHeader && n == 0;
            int span = rowsOf(line);
            if (settings && n + 1 < lines.size() && !lines[n + 1].header) {
                span += rowsOf(lines[n + 1]);
            }
            box.SetAddPosition(0, row);
            box.AddCell(settings ? std::move(settingsHeader) : std::move(runHeader), 1, span);
        } else if (n > 0) {
            secondLineRow = row;
        }
        for (std::size_t i = 0; i < line.cells.size(); ++i) {
            box.SetAddPosition(1 + static_cast<int>(i) % perRow, row + static_cast<int>(i) / perRow);
            box.AddCell(std::move(line.cells[i]), 1, 1);
        }
        row += rowsOf(line);
    }
    // Row -1 stands for the box edge (half a row inside it).
    box.AddVerticalLine(1, secondLineRow, -1);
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
