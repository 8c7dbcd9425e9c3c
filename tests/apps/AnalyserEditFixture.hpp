/*
 * Runs the analyser inside a temporary work root without a user: SetUp prepares the folders, the
 * box hook and the app registrations, StartAnalyser opens the main window, and Run issues a menu
 * command. While the driver is idle, AnswerEntry looks for an open text entry, logs it in `asked`
 * and answers it from `entries`; message boxes go through the hook into `boxes`. Both logs grow
 * over successive commands until a test clears them. StartAnalyser has to come before Run, and
 * projects a test wants listed are saved before it.
 */
#pragma once

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "apps/ScreenModulAnalyser.hpp"
#include "platform/WideText.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/InstrumentDisc.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/MySelectDlg.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace km7apptest {

// The analyser of a temporary work root driven by its menu commands. Message boxes are recorded
// and answered at once (questions by `answerYes`); each text entry that opens is recorded with
// its heading and initial text and answered by the next of `entries` (typed text and Enter, or
// Esc for nullopt; Esc too when none is left).
class AnalyserEditFixture : public AnalyserWorkRootTest {
protected:
    struct Box {
        std::wstring heading;
        std::wstring message;
    };
    struct Entry {
        std::wstring heading;
        std::wstring initial;
    };

    // Only the analyser folder is created. `discApps` is just a path here, so a test can check
    // that a command made it, or make it beforehand.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        appFolder = std::filesystem::path(platform::WideToUtf8(GetPaths().analyserFolder));
        discApps = std::filesystem::path(platform::WideToUtf8(k6120::GetDiscFallbackFolder())) / "KM7analyser";
        std::filesystem::create_directories(appFolder);
        boxHook = ShellMessageBoxHook().Register([this](const std::wstring& h, const std::wstring& m, int buttons) {
            boxes.push_back({h, m});
            // Boxes with a lone OK button ignore `answerYes`. The flag is read when a box opens,
            // so a test can change it between two commands.
            if (buttons == BOX_OK)
                return BOX_OK;
            return answerYes ? BOX_ANSWER_YES : static_cast<int>(widgets::MB_NO);
        });
        apps = RegisterAnalyserApps();
    }
    void TearDown() override
    {
        // The idle handler captures this fixture, so it is removed before the window goes. The
        // window is then destroyed while the app registrations and the box hook still exist, the
        // reverse of the order they were set up in.
        driver.OnIdle({});
        dialog.reset();
        apps.clear();
        boxHook = {};
        CloseWorkRoot();
    }
    // The main window with the analyser on its project list.
    void StartAnalyser()
    {
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        // Installed only after the window has settled, so that entries are answered from the
        // moment Enter opens the analyser.
        driver.OnIdle([this] { return AnswerEntry(); });
        Press(gui::VK_RETURN);
        ASSERT_NE(Analyser(), nullptr);
        ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_PROJECTS);
        // The main window's notes of its first start are no part of what a test looks at.
        boxes.clear();
    }
    // Null before StartAnalyser and also while the main window shows a screen of another type,
    // hence the null tests in the helpers below.
    ScreenModulAnalyser* Analyser() const { return dialog ? dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen()) : nullptr; }
    widgets::MySelectDlg* MainList() const { return Analyser() ? Analyser()->GetMainList() : nullptr; }
    void Press(int vk)
    {
        driver.Press(vk);
        driver.RunUntilIdle();
    }
    // The selection is read back because a row that is not in the list must fail here and not let
    // the next command work on another row.
    void Select(const wchar_t* row)
    {
        ASSERT_NE(MainList(), nullptr);
        MainList()->SelectByText(row);
        ASSERT_EQ(MainList()->GetSelectedTextCopy(), row);
    }
    // Answers left over fail the test. An entry more than expected just gets Esc and shows only in
    // `asked`, so tests that care compare its size or Initials().
    void Run(int command, std::vector<std::optional<std::wstring>> answers = {})
    {
        entries.assign(answers.begin(), answers.end());
        Analyser()->RunAnalyserCommand(command);
        driver.RunUntilIdle();
        EXPECT_TRUE(entries.empty()) << entries.size() << " entries were not asked";
    }
    std::wstring Selected() const { return MainList() ? MainList()->GetSelectedTextCopy() : std::wstring(); }
    std::vector<std::wstring> Headings() const
    {
        std::vector<std::wstring> out;
        for (const Box& box : boxes)
            out.push_back(box.heading);
        return out;
    }
    std::vector<std::wstring> Initials() const
    {
        std::vector<std::wstring> out;
        for (const Entry& entry : asked)
            out.push_back(entry.initial);
        return out;
    }
    static std::filesystem::path U(const std::wstring& name) { return platform::WideToUtf8(name); }

    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxHook;
    std::vector<Box> boxes;
    bool answerYes = true;
    std::deque<std::optional<std::wstring>> entries;
    std::vector<Entry> asked;
    std::filesystem::path appFolder;
    std::filesystem::path discApps;

private:
    // The focus sits on a control inside the dialog, so the search climbs the parents until it
    // meets a text entry that is running its loop.
    static widgets::CTextEditDlg* OpenEntry()
    {
        for (gui::Window* w = gui::Window::GetFocus(); w != nullptr; w = w->Parent())
            if (auto* entry = dynamic_cast<widgets::CTextEditDlg*>(w); entry != nullptr && entry->IsInLoop())
                return entry;
        return nullptr;
    }
    bool AnswerEntry()
    {
        widgets::CTextEditDlg* entry = OpenEntry();
        if (entry == nullptr)
            return false;
        // Recorded before typing, which would change the field's text.
        asked.push_back({entry->HeadingDisplay().Text(), entry->EditField().Text()});
        std::optional<std::wstring> answer;
        if (!entries.empty()) {
            answer = entries.front();
            entries.pop_front();
        }
        // An empty string is still an answer, typed as nothing and confirmed by Enter; only
        // nullopt or an empty queue leads to Esc.
        if (answer) {
            driver.Type(*answer);
            driver.Press(gui::VK_RETURN);
        } else {
            driver.Press(gui::VK_ESCAPE);
        }
        return true;
    }
};

}  // namespace km7apptest
