#include "TestPaths.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "settings/TarvelScript.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenLauncher.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The main window with real message boxes (no box hook): a close request or a session end that
// comes while a box waits for the user.
class EndDuringBoxTest : public testing::Test {
protected:
    EndDuringBoxTest() : driver({1225, 864}) {}

    void SetUp() override
    {
        savedLayout = layoutGlobals;
        savedGlobals = globals;
        savedSkin = widgets::GetSkin();
        ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
        ASSERT_TRUE(instrumentConfig.Open(platform::Utf8ToWide((dir / "data" / "KM7.cfg").string())));
        ScreenLauncher::LastLauncherApp() = 0;
        driver.OnIdle([this] {
            if (m_step >= m_script.size()) {
                return false;
            }
            m_script[m_step++]();
            return true;
        });
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        widgets::MyDialog::SetSessionEnding(false);
        instrumentConfig.Open(L"");
        ResetPathsForTest();
        widgets::GetSkin() = savedSkin;
        globals = savedGlobals;
        layoutGlobals = savedLayout;
    }

    // Steps the loop runs one at a time whenever it is idle (inside the boxes' loops too).
    void Script(std::vector<std::function<void()>> steps)
    {
        m_script = std::move(steps);
        m_step = 0;
    }
    bool ScriptDone() const { return m_step >= m_script.size(); }

    // The start's own box (the first start of the new style) is left out unless asked for.
    void Start(bool firstStart)
    {
        if (!firstStart) {
            fs::create_directories(dir / "data");
            std::ofstream(dir / "data" / "first").flush();
        }
        CKM7Dlg::Options options;
        options.machineSteps = false;
        dialog = std::make_unique<CKM7Dlg>(options);
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
    }

    // The request as the user or the system makes it.
    std::function<void()> Request(bool close)
    {
        return [this, close] {
            if (close) {
                driver.ui().InjectInput({gui::InputEvent::Kind::Close});
            } else {
                driver.ui().PostMessage(dialog->handle(), gui::WM_ENDSESSION, 1, 0);
            }
        };
    }

    km7test::TempDir dir;
    gui::test::Driver driver;
    std::unique_ptr<CKM7Dlg> dialog;
    LayoutGlobals savedLayout;
    InstrumentGlobals savedGlobals;
    widgets::Skin savedSkin;

private:
    std::vector<std::function<void()>> m_script;
    std::size_t m_step = 0;
};

// A close request (the window's close button) or a session end (a termination signal) while a box
// is open is not lost and does not wait for the user: the box closes with the button that
// declines, a box the same code opens next answers so at once, and then the program ends the
// way it ends from its own loop.
TEST_F(EndDuringBoxTest, ABoxClosesAsDeclinedAndTheProgramEndsAfterIt)
{
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "close request" : "session end");
        Start(false);
        ASSERT_TRUE(dialog->IsLive());
        unsigned first = 0, second = 0;
        bool shown = false;
        Script({[&] { shown = dialog->CloseCommandEnabled() == false; }, Request(close)});
        driver.ui().PostTask([&] {
            first = widgets::AskYesNoCancel(L"Save data?", L"");
            second = widgets::AskYesNo(L"Save data?", L"");
        });
        driver.RunUntilIdle();
        EXPECT_TRUE(ScriptDone());
        EXPECT_TRUE(shown);
        EXPECT_EQ(first, widgets::MB_CANCEL);
        EXPECT_EQ(second, widgets::MB_NO);
        // The end waits for the window's own loop, then comes without another word.
        driver.Advance(2 * TIMER_PENDING_END_MS);
        EXPECT_TRUE(dialog->CleanupDone());
        EXPECT_FALSE(dialog->IsLive());
        dialog.reset();
        EXPECT_FALSE(widgets::MyDialog::SessionEnding());
    }
}

// The first start's box no longer holds a termination request until the user presses OK: the box
// closes, the start finishes and the session ends.
TEST_F(EndDuringBoxTest, ASessionEndDuringTheFirstStartBoxEndsTheProgram)
{
    bool boxOpen = false;
    Script({[&] { boxOpen = !dialog->CloseCommandEnabled(); }, Request(false)});
    Start(true);
    EXPECT_TRUE(ScriptDone());
    EXPECT_TRUE(boxOpen);
    EXPECT_TRUE(fs::exists(dir / "data" / "first"));
    // The start went on to its first screen, then the end came as soon as the window's own loop
    // ran (no timer period later).
    EXPECT_TRUE(dialog->StartDone());
    EXPECT_TRUE(dialog->CleanupDone());
    EXPECT_FALSE(dialog->IsLive());
}

// The start's online sync shows its loading notice while it asks; a close request or a session
// end that comes while it asks declines the download (no project made) and ends the program once
// the start is done, as from any box.
TEST_F(EndDuringBoxTest, AnEndDuringTheOnlineSyncsQuestionDeclinesItAndEndsTheProgram)
{
    k6120::TarvelScript script;
    script.name = u"Pump";
    k6120::TarvelMeasDefinition measurement;
    k6120::MeasDefinition::MakeMeasurement(measurement);
    measurement.id = 7;
    measurement.SetName("M7", 65001);
    script.Resize(0, 1);
    script.SetDefinition(0, measurement);
    const fs::path data = dir / "data";
    fs::create_directories(data);
    ASSERT_EQ(script.Save(km7test::WidePath(data / "script.k20")), 0);
    const auto notice = [this]() -> const widgets::CNotifyWnd* {
        for (const gui::Window* child : dialog->Children()) {
            if (const auto* n = dynamic_cast<const widgets::CNotifyWnd*>(child)) {
                return n;
            }
        }
        return nullptr;
    };
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "close request" : "session end");
        std::wstring shownNotice;
        bool boxOpen = false;
        Script({[&] {
                    boxOpen = !dialog->CloseCommandEnabled();
                    if (const widgets::CNotifyWnd* n = notice()) {
                        shownNotice = n->NoticeText();
                    }
                    driver.ui().PaintAll();
                    const fs::path pictures = fs::path(KM7_BINARY_DIR) / "tests" / "shell" / "pictures";
                    fs::create_directories(pictures);
                    EXPECT_TRUE(driver.SavePng((pictures / "online_sync_question.png").string()));
                },
                Request(close)});
        Start(false);
        EXPECT_TRUE(ScriptDone());
        EXPECT_TRUE(boxOpen);
        EXPECT_EQ(shownNotice, texts::Messages.Loading);
        // Declined: nothing downloaded; the notice is gone and the start went on to its first screen.
        EXPECT_FALSE(fs::exists(km7test::PathOf(GetPaths().analyserFolder) / "Online_Pump"));
        EXPECT_FALSE(fs::exists(km7test::PathOf(GetPaths().runupFolder) / "Online_Pump"));
        EXPECT_EQ(notice(), nullptr);
        EXPECT_TRUE(dialog->StartDone());
        EXPECT_TRUE(dialog->CleanupDone());
        EXPECT_FALSE(dialog->IsLive());
        dialog.reset();
        widgets::MyDialog::SetSessionEnding(false);
    }
}

}  // namespace
