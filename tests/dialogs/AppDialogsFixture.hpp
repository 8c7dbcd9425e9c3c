#pragma once

#include "../widgets/DialogFixture.hpp"
#include "dialogs/ModalParamDlg.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"

#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// Script steps for the row dialogs of the apps: select a row by id, pick a choice by its text,
// type into a text row, answer a message box; the instrument has one module and the global
// settings are restored after each test.
namespace appdlgtest {

using Steps = std::vector<std::function<void()>>;

inline std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class AppDialogsFixture : public dialogtest::DialogFixture {
protected:
    explicit AppDialogsFixture(int style = 2) : DialogFixture(style) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        m_savedGlobals = globals;
        ResetInstrumentForTest();
        GetInstrument().InitCnt(1, 1);
    }
    void TearDown() override
    {
        ResetInstrumentForTest();
        globals = m_savedGlobals;
        DialogFixture::TearDown();
    }

    static int IndexOf(const ModalParamDlg& dlg, int id)
    {
        for (int i = 0; i < dlg.GetCellCount(); ++i) {
            if (dlg.GetRowId(i) == id) {
                return i;
            }
        }
        return -1;
    }
    static std::wstring ValueOf(const ModalParamDlg& dlg, int id)
    {
        const int index = IndexOf(dlg, id);
        return index < 0 ? L"<no row>" : dlg.GetRowValueText(index);
    }
    static std::vector<std::wstring> Labels(const ModalParamDlg& dlg)
    {
        std::vector<std::wstring> labels;
        for (int i = 0; i < dlg.GetCellCount(); ++i) {
            if (dlg.GetRowId(i) != ModalParamDlg::SAVE_ROW_ID || dlg.IsViewMode()) {
                labels.push_back(dlg.GetRow(i)->Label());
            }
        }
        return labels;
    }
    static std::vector<std::wstring> ChoiceTexts(const ModalParamDlg& dlg)
    {
        std::vector<std::wstring> texts;
        if (const ModalParamSubmenu* list = dlg.GetChoiceList()) {
            for (int i = 0; i < list->GetCellCount(); ++i) {
                texts.push_back(list->GetRowValueText(i));
            }
        }
        return texts;
    }
    // Moves the selection to the row (the keys are queued; the next step sees the result).
    std::function<void()> SelectRow(ModalParamDlg& dlg, int id)
    {
        return [this, &dlg, id] {
            const int index = IndexOf(dlg, id);
            ASSERT_GE(index, 0) << "row " << id;
            for (int i = dlg.GetSelectedIndex(); i < index; ++i) {
                Key(gui::VK_DOWN)();
            }
            for (int i = dlg.GetSelectedIndex(); i > index; --i) {
                Key(gui::VK_UP)();
            }
        };
    }
    // Moves the open choice list to the item with the text and presses Enter.
    std::function<void()> PickItem(ModalParamDlg& dlg, std::wstring text)
    {
        return [this, &dlg, text] {
            ModalParamSubmenu* list = dlg.GetChoiceList();
            ASSERT_NE(list, nullptr);
            int index = -1;
            for (int i = 0; i < list->GetCellCount() && index < 0; ++i) {
                if (list->GetRowValueText(i) == text) {
                    index = i;
                }
            }
            ASSERT_GE(index, 0) << "no item " << Narrow(text);
            for (int i = list->GetSelectedIndex(); i < index; ++i) {
                Key(gui::VK_DOWN)();
            }
            for (int i = list->GetSelectedIndex(); i > index; --i) {
                Key(gui::VK_UP)();
            }
            Key(gui::VK_RETURN)();
        };
    }
    Steps Choose(ModalParamDlg& dlg, int id, std::wstring text)
    {
        return {SelectRow(dlg, id), Key(gui::VK_RIGHT), PickItem(dlg, std::move(text))};
    }
    // Opens a text row (its entry opens at once) and types the text over the initial one.
    Steps TypeInto(ModalParamDlg& dlg, int id, std::wstring text)
    {
        return {SelectRow(dlg, id), Key(gui::VK_RIGHT), Replace(std::move(text)), Key(gui::VK_RETURN)};
    }
    // Picks the type-a-value item of the row's list and types the text.
    Steps ChooseAndType(ModalParamDlg& dlg, int id, std::wstring item, std::wstring text)
    {
        return {SelectRow(dlg, id), Key(gui::VK_RIGHT), PickItem(dlg, std::move(item)), Replace(std::move(text)),
                Key(gui::VK_RETURN)};
    }
    // Types into the open text entry; its text starts selected, so the typing replaces it.
    std::function<void()> Replace(std::wstring text)
    {
        return [this, text] {
            auto* entry = OpenDialog<widgets::CTextEditDlg>();
            ASSERT_NE(entry, nullptr) << "no text entry for " << Narrow(text);
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                e.vk = c == L'.' ? 0xBE : c == L'-' ? 0xBD : static_cast<int>(std::towupper(c));
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }
    // The running dialog of the type among the main window's descendants (the newest first).
    template <class W>
    W* OpenDialog()
    {
        return FindRunning<W>(main);
    }
    template <class W>
    static W* FindRunning(gui::Window& parent)
    {
        const auto& children = parent.Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (W* inner = FindRunning<W>(**it)) {
                return inner;
            }
            if (auto* w = dynamic_cast<W*>(*it); w && w->IsInLoop()) {
                return w;
            }
        }
        return nullptr;
    }
    // Reads the open message box and closes it with Enter; records "" when none is open.
    std::function<void()> Box(std::wstring& heading, std::wstring& message)
    {
        return [this, &heading, &message] {
            widgets::CMsgDlg* box = OpenDialog<widgets::CMsgDlg>();
            if (box == nullptr) {
                heading.clear();
                message.clear();
                return;
            }
            heading = box->HeadingText();
            message = box->MessageText();
            Key(gui::VK_RETURN)();
        };
    }
    // Fails when a message box is open (and closes it).
    std::function<void()> NoBox()
    {
        return [this] {
            if (auto* box = OpenDialog<widgets::CMsgDlg>()) {
                ADD_FAILURE() << "unexpected box: " << Narrow(box->MessageText());
                Key(gui::VK_RETURN)();
            }
        };
    }
    static Steps Join(std::initializer_list<Steps> parts)
    {
        Steps all;
        for (const Steps& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
    // Runs the dialog on the steps; the result of DoModal. Every step must have run.
    bool Run(ModalParamDlg& dlg, Steps steps, bool anchorRight = false)
    {
        Script(std::move(steps));
        const bool saved = dlg.DoModal(anchorRight);
        EXPECT_TRUE(ScriptDone());
        driver.RunUntilIdle();
        return saved;
    }
    // Saves the picture of the screen while the dialog is open (a step).
    std::function<void()> Shot(ModalParamDlg& dlg, std::string name)
    {
        return [this, &dlg, name] {
            dlg.Invalidate();
            driver.RunUntilIdle();
            EXPECT_TRUE(driver.SavePng(name));
        };
    }

private:
    InstrumentGlobals m_savedGlobals;
};

}  // namespace appdlgtest
