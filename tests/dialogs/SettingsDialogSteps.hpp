/*
 * Builds input scripts that work a settings dialog from a test: select a row, open its list, pick
 * an item or type a value, answer a message box. The step helpers only return closures, singly or
 * as a Steps list, and Join strings such lists into one script. Rows and items are looked up when
 * a step runs, so it sees the dialog as it is then. Dialogs are captured by reference and must
 * outlive the script, while texts are copied into the closures.
 */
#pragma once

#include "../widgets/DialogFixture.hpp"
#include "dialogs/ModalParamDlg.hpp"
#include "widgets/CMsgDlg.hpp"

#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <string>
#include <vector>

// Steps for the settings dialogs' tests: rows chosen by id, items by text, texts typed, and the
// open modal window of a type found under the main window.
namespace dialogtest {

class SettingsDialogFixture : public DialogFixture {
protected:
    explicit SettingsDialogFixture(int style) : DialogFixture(style) {}

    using Steps = std::vector<std::function<void()>>;

    // Returns -1 when no row has the id; with duplicate ids the first row wins.
    static int RowIndex(const ModalParamDlg& dlg, int id)
    {
        for (int i = 0; i < dlg.GetCellCount(); ++i) {
            if (dlg.GetRowId(i) == id) {
                return i;
            }
        }
        return -1;
    }
    static std::vector<std::wstring> Labels(const ModalParamDlg& dlg)
    {
        std::vector<std::wstring> labels;
        for (int i = 0; i < dlg.GetCellCount(); ++i) {
            // The Save row is left out, so positions in the result need not match row indexes.
            if (dlg.GetRowId(i) != ModalParamDlg::SAVE_ROW_ID) {
                labels.push_back(dlg.GetRow(i)->Label());
            }
        }
        return labels;
    }
    static std::vector<std::wstring> Items(const ModalParamDlg& dlg)
    {
        std::vector<std::wstring> items;
        if (const ModalParamSubmenu* list = dlg.GetChoiceList()) {
            for (int i = 0; i < list->GetCellCount(); ++i) {
                items.push_back(list->GetRowValueText(i));
            }
        }
        return items;
    }
    std::function<void()> SelectRow(ModalParamDlg& dlg, int id)
    {
        return [&dlg, id] {
            const int index = RowIndex(dlg, id);
            // A fatal failure returns from this closure only, which keeps Select from being called
            // with -1.
            ASSERT_GE(index, 0) << "no row " << id;
            dlg.Select(index, true);
        };
    }
    std::function<void()> Typed(std::wstring text)
    {
        return [this, text] {
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                // Upper-casing gives the virtual-key code of letters and digits: a becomes 0x41
                // and 5 stays 0x35. Period and minus need their own codes, because their
                // characters, 0x2E and 0x2D, are the codes of Delete and Insert.
                e.vk = c == L'.' ? 0xBE : c == L'-' ? 0xBD : static_cast<int>(std::towupper(c));
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                // The release keeps the key code but carries no text.
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }
    // Opens the row's list (Right).
    Steps Open(ModalParamDlg& dlg, int id) { return {SelectRow(dlg, id), Key(gui::VK_RIGHT)}; }
    std::function<void()> Pick(ModalParamDlg& dlg, std::wstring text)
    {
        return [&dlg, text] {
            ModalParamSubmenu* list = dlg.GetChoiceList();
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->GetCellCount(); ++i) {
                if (list->GetRowValueText(i) == text) {
                    list->Select(i, true);
                    return;
                }
            }
            ADD_FAILURE() << "no item";
        };
    }
    // Chooses the item with the text in the row's list.
    Steps Choose(ModalParamDlg& dlg, int id, std::wstring text)
    {
        return {SelectRow(dlg, id), Key(gui::VK_RIGHT), Pick(dlg, std::move(text)), Key(gui::VK_RETURN)};
    }
    // Types through the row's type-a-value item (the last item of its list).
    Steps TypeUser(ModalParamDlg& dlg, int id, std::wstring text)
    {
        // The first Enter accepts the last item, then the text is typed and the second Enter
        // confirms it.
        return {SelectRow(dlg, id), Key(gui::VK_RIGHT),
                [&dlg] {
                    ASSERT_NE(dlg.GetChoiceList(), nullptr);
                    dlg.GetChoiceList()->Select(dlg.GetChoiceList()->GetCellCount() - 1, true);
                },
                Key(gui::VK_RETURN), Typed(std::move(text)), Key(gui::VK_RETURN)};
    }
    static Steps Join(std::vector<Steps> parts)
    {
        Steps all;
        for (auto& p : parts) {
            all.insert(all.end(), p.begin(), p.end());
        }
        return all;
    }
    template <class W>
    W* OpenDialog()
    {
        return Find<W>(&main);
    }
    template <class W>
    static W* Find(gui::Window* parent)
    {
        for (gui::Window* child : parent->Children()) {
            // A window of the right type that is not in its modal loop is passed over, but its
            // children are still searched.
            if (auto* w = dynamic_cast<W*>(child); w && w->InModalLoop()) {
                return w;
            }
            if (W* inner = Find<W>(child)) {
                return inner;
            }
        }
        return nullptr;
    }
    // The open message box's heading and text, then the key that answers it.
    Steps AnswerBox(std::wstring* heading, std::wstring* message, int vk)
    {
        return {[this, heading, message] {
                    widgets::CMsgDlg* box = OpenDialog<widgets::CMsgDlg>();
                    ASSERT_NE(box, nullptr) << "no box";
                    // Either pointer may be null when a test does not need that text. Both texts
                    // are read before the key step, while the box is still open.
                    if (heading) {
                        *heading = box->HeadingText();
                    }
                    if (message) {
                        *message = box->MessageText();
                    }
                },
                Key(vk)};
    }
};

}  // namespace dialogtest
