#pragma once

#include "../widgets/DialogFixture.hpp"
#include "dialogs/ModalParamDlg.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMsgDlg.hpp"

#include "TestPaths.hpp"

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <string>
#include <functional>
#include <string>
#include <vector>

namespace dialogtest {

// Steps for the settings dialogs built on ModalParamDlg: rows found by id, choices by their text,
// typed text, and the message boxes they open. Parameterised by the interface style.
class RowDialogFixture : public DialogFixture, public testing::WithParamInterface<int> {
protected:
    using Steps = std::vector<std::function<void()>>;

    RowDialogFixture() : DialogFixture(GetParam()) {}

    std::function<void()> Typed(std::wstring text)
    {
        return [this, text] {
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                e.vk = c == L'-' ? 0xBD : c == L'.' ? 0xBE : static_cast<int>(std::towupper(c));
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }
    template <class W>
    W* OpenDialog()
    {
        for (gui::Window* child : main.Children()) {
            if (auto* w = dynamic_cast<W*>(child); w && w->IsInLoop()) {
                return w;
            }
        }
        return nullptr;
    }
    static int IndexOf(const ModalParamDlg& d, int id)
    {
        for (int i = 0; i < d.GetCellCount(); ++i) {
            if (d.GetRowId(i) == id) {
                return i;
            }
        }
        return -1;
    }
    static std::vector<int> RowIds(const ModalParamDlg& d)
    {
        std::vector<int> ids;
        for (int i = 0; i < d.GetCellCount(); ++i) {
            ids.push_back(d.GetRowId(i));
        }
        return ids;
    }
    static std::vector<std::wstring> Choices(const ModalParamDlg& d)
    {
        std::vector<std::wstring> texts;
        if (const ModalParamSubmenu* list = d.GetChoiceList()) {
            for (int i = 0; i < list->GetCellCount(); ++i) {
                texts.push_back(list->GetRowValueText(i));
            }
        }
        return texts;
    }
    // Selects the row and opens it.
    std::function<void()> Open(ModalParamDlg& d, int id)
    {
        return [this, &d, id] {
            const int index = IndexOf(d, id);
            ASSERT_GE(index, 0) << "row " << id;
            d.Select(index, true);
            Key(gui::VK_RIGHT)();
        };
    }
    // Selects the item of the open choice list and presses Enter.
    std::function<void()> Choose(ModalParamDlg& d, std::wstring text)
    {
        return [this, &d, text] {
            ModalParamSubmenu* list = d.GetChoiceList();
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->GetCellCount(); ++i) {
                if (list->GetRowValueText(i) == text) {
                    list->Select(i, true);
                    Key(gui::VK_RETURN)();
                    return;
                }
            }
            ADD_FAILURE() << "no choice " << platform::WideToUtf8(text);
        };
    }
    std::function<void()> Box(std::wstring* heading, std::wstring* message)
    {
        return [this, heading, message] {
            widgets::CMsgDlg* box = OpenDialog<widgets::CMsgDlg>();
            ASSERT_NE(box, nullptr);
            *heading = box->HeadingText();
            *message = box->MessageText();
        };
    }
    // Presses the key of the open message box's button.
    std::function<void()> Answer(unsigned flag)
    {
        return [this, flag] {
            widgets::CMsgDlg* box = OpenDialog<widgets::CMsgDlg>();
            ASSERT_NE(box, nullptr);
            for (const auto& [vk, button] : box->KeyTable()) {
                if (button == flag) {
                    Key(vk)();
                    return;
                }
            }
            ADD_FAILURE() << "no button " << flag;
        };
    }
    std::function<void()> NoBox()
    {
        return [this] { EXPECT_EQ(OpenDialog<widgets::CMsgDlg>(), nullptr); };
    }
    // A picture of the screen into the build tree's test folder, named with the style.
    std::function<void()> Shot(std::string name)
    {
        return [this, name] {
            driver.SavePng(std::string(KM7_BINARY_DIR) + "/tests/dialogs/" + name + "_" + std::to_string(GetParam()) +
                           ".png");
        };
    }
    // A new configuration file of the test's own, KM7.cfg in tests/dialogs/<name>/<style> of the
    // build tree, opened and written through on every change; the write-through it had before
    // goes to `writeThrough`, for the test to put back.
    void OpenScratchConfig(const std::string& name, std::filesystem::path& work, std::filesystem::path& config,
                           bool& writeThrough)
    {
        work = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "dialogs" / name / std::to_string(GetParam());
        std::error_code ec;
        std::filesystem::remove_all(work, ec);
        std::filesystem::create_directories(work);
        config = work / "KM7.cfg";
        ASSERT_TRUE(instrumentConfig.Open(platform::Utf8ToWide(config.string())));
        writeThrough = instrumentConfig.IsWriteThrough();
        instrumentConfig.SetWriteThrough(true);
    }
    static bool TextEntryOpen()
    {
        const gui::Window* focus = gui::Window::GetFocus();
        return focus && focus->ClassName() == L"Edit";
    }
};

inline std::string StyleName(const testing::TestParamInfo<int>& info)
{
    return info.param >= 2 ? "NewStyle" : "OldStyle";
}

}  // namespace dialogtest
