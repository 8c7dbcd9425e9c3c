#include "shell/AboutDlg.hpp"

#include "TestPaths.hpp"

#include "calibration/TestRunner.hpp"
#include "platform/WideText.hpp"
#include "shell/WindowPosDlg.hpp"
#include "storage/InstrumentDisc.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/DialogFixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int F(int n) { return gui::VK_F1 + n - 1; }

class AboutDlgFixture : public dialogtest::DialogFixture {
protected:
    explicit AboutDlgFixture(int style = 2) : DialogFixture(style) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        fs::create_directories(root / "bin");
        fs::create_directories(root / "work");
        std::ofstream(root / "bin" / "vibdesk") << "program";
        InitPaths(km7test::WidePath(root / "work"), root / "bin" / "vibdesk");
        logs = fs::path(platform::WideToUtf8(GetPaths().logFolder));
        fs::create_directories(logs);
        std::ofstream(logs / "0000000001_run.log") << "first run\n";
        std::ofstream(logs / "0000000002_run.log") << "second run\n";
        battery = AboutDlg::PowerSource().Register([this] {
            widgets::PowerStatus status;
            status.batteryLifePercent = percent;
            return status;
        });
        savedFlag = TestFunctionFlag();
    }
    void TearDown() override
    {
        TestFunctionFlag() = savedFlag;
        discRegistration.reset();
        battery.Reset();
        ResetPathsForTest();
        DialogFixture::TearDown();
    }
    void Disc(bool present)
    {
        discRegistration.reset();
        k6120::DiscEnvironment environment;
        platform::VolumeSources volumes;
        volumes.mountTable = root / "no-mounts";
        volumes.byLabelFolder = root / "no-labels";
        volumes.sysBlockFolder = root / "no-block";
        environment.volumes = volumes;
        environment.fallbackFolder = present ? km7test::WidePath(disc) : std::wstring();
        discRegistration = std::make_unique<k6120::DiscEnvironmentRegistration>(environment);
    }
    std::function<void()> Check(std::function<void()> check) { return check; }
    std::function<void()> Answer(unsigned flag, std::wstring* heading)
    {
        return [flag, heading] {
            auto* box = dynamic_cast<widgets::CMsgDlg*>(gui::Window::GetFocus());
            ASSERT_NE(box, nullptr);
            *heading = box->HeadingText();
            box->EndDialog(static_cast<int>(flag));
        };
    }

    km7test::TempDir temp;
    fs::path root = temp.Path() / "Přístroj";
    fs::path disc = root / "disc";
    fs::path logs;
    std::uint8_t percent = 255;
    bool savedFlag = false;
    utils::HookRegistration battery;
    std::unique_ptr<k6120::DiscEnvironmentRegistration> discRegistration;
};

// Without a disc the disc row shows "-", the export key does nothing and the window-position key
// neither; an unknown battery charge reads 100 %; the rows that have a value are shown.
TEST_F(AboutDlgFixture, WithoutADiscTheDiscRowIsADashAndNothingIsExported)
{
    Disc(false);
    AboutDlg dialog;
    Script({Key(F(2)), Key(F(5)), Check([&] {
                EXPECT_EQ(dialog.RowLabel(AboutDlg::ROW_DISC_FREE), L"KM9_DISC Free Space:");
                EXPECT_EQ(dialog.RowValue(AboutDlg::ROW_DISC_FREE), L"-");
                EXPECT_EQ(dialog.RowValue(AboutDlg::ROW_BATTERY), L"100%");
                EXPECT_EQ(dialog.RowLabel(AboutDlg::ROW_BATTERY), L"Battery:");
                EXPECT_EQ(dialog.RowLabel(AboutDlg::ROW_VERSION), L"Version:");
                EXPECT_FALSE(dialog.RowValue(AboutDlg::ROW_BUILT).empty());
                EXPECT_NE(dialog.RowValue(AboutDlg::ROW_INSTALLED), L"-");
                EXPECT_TRUE(dialog.IsRowShown(AboutDlg::ROW_FREE));
                EXPECT_FALSE(dialog.ServiceFlag());
                // Rows past the table's last are not used.
                EXPECT_EQ(dialog.RowLabel(12), L"");
                EXPECT_FALSE(dialog.IsRowShown(12));
                percent = 42;
                driver.Advance(AboutDlg::BATTERY_MS);
            }),
            Check([&] { EXPECT_EQ(dialog.RowValue(AboutDlg::ROW_BATTERY), L"42%"); }), Key(gui::VK_ESCAPE)});
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_TRUE(ScriptDone());
    EXPECT_FALSE(fs::exists(root / "work" / "Log"));
    EXPECT_FALSE(fs::exists(disc / "Log"));
}

// With a disc the export replaces the disc's "Log" folder with the files of the log folder.
TEST_F(AboutDlgFixture, ExportCopiesTheLogFolderIntoTheDiscsLog)
{
    Disc(true);
    fs::create_directories(disc / "Log");
    std::ofstream(disc / "Log" / "stale.log") << "old";
    AboutDlg dialog;
    Script({Key(F(2)), Key(gui::VK_ESCAPE)});
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_TRUE(ScriptDone());
    EXPECT_FALSE(fs::exists(disc / "Log" / "stale.log"));
    for (const char* name : {"0000000001_run.log", "0000000002_run.log"}) {
        std::ifstream copy(disc / "Log" / name, std::ios::binary);
        std::ifstream original(logs / name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}),
                  std::string(std::istreambuf_iterator<char>(original), {}))
            << name;
    }
}

// With the service marker on the disc the window-position key opens its dialog.
TEST_F(AboutDlgFixture, TheServiceMarkerOpensTheWindowPositionDialog)
{
    Disc(true);
    fs::create_directories(disc);
    std::ofstream(disc / "kontrola.flg") << "";
    AboutDlg dialog;
    bool opened = false;
    Script({Check([&] { EXPECT_TRUE(dialog.ServiceFlag()); }), Key(F(5)), Check([&] {
                for (gui::Window* w = gui::Window::GetFocus(); w != nullptr; w = w->Parent()) {
                    opened = opened || dynamic_cast<WindowPosDlg*>(w) != nullptr;
                }
            }),
            Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)});
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_TRUE(ScriptDone());
    EXPECT_TRUE(opened);
}

// The keyboard test runs through its hook; the extra-lines key swaps the rows for the battery
// levels and back.
TEST_F(AboutDlgFixture, ServiceKeysRunTheKeyboardTestAndTheExtraLines)
{
    Disc(false);
    int keyboardTests = 0;
    const utils::HookRegistration test = KeyboardTestHook().Register([&] { ++keyboardTests; });
    AboutDlg dialog;
    Script({Key(F(6)), Key(F(7)), Check([&] {
                EXPECT_TRUE(dialog.ExtraLinesOn());
                EXPECT_FALSE(dialog.IsRowShown(AboutDlg::ROW_VERSION));
                EXPECT_TRUE(dialog.IsExtraLineShown(0));
                EXPECT_EQ(dialog.ExtraLine(0).rfind(L"Battery critical level: ", 0), 0u);
                EXPECT_EQ(dialog.ExtraLine(1).rfind(L"Battery shutdown level: ", 0), 0u);
                EXPECT_FALSE(dialog.IsExtraLineShown(2));
            }),
            Key(F(7)), Check([&] {
                EXPECT_FALSE(dialog.IsExtraLineShown(0));
                EXPECT_TRUE(dialog.IsRowShown(AboutDlg::ROW_VERSION));
            }),
            Key(gui::VK_ESCAPE)});
    dialog.DoModal();
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(keyboardTests, 1);
}

class OldStyleAboutDlg : public AboutDlgFixture {
protected:
    OldStyleAboutDlg() : AboutDlgFixture(1) {}
};

// The hidden sequence F12 F1 F4 F12: a wrong key resets it (the first key pressed as the wrong
// one starts no new match); No leaves the test function locked and the sequence cannot complete
// again in this dialog; Yes in a new dialog unlocks it.
TEST_F(OldStyleAboutDlg, AWrongKeyResetsTheHiddenSequence)
{
    Disc(false);
    TestFunctionFlag() = false;
    std::wstring heading;
    {
        AboutDlg dialog;
        Script({Key(F(12)), Key(F(1)), Check([&] { EXPECT_EQ(dialog.SequencePosition(), 2); }), Key(F(12)),
                Check([&] { EXPECT_EQ(dialog.SequencePosition(), 0); }), Key(F(1)), Key(F(4)), Key(F(12)),
                // Had the wrong F12 counted, this would have completed the sequence.
                Check([&] { EXPECT_EQ(dialog.SequencePosition(), 1); }),
                // A wrong key, then the whole sequence.
                Key(gui::VK_UP), Key(F(12)), Key(F(1)), Key(F(4)), Key(F(12)), Answer(widgets::MB_NO, &heading),
                Check([&] { EXPECT_EQ(dialog.SequencePosition(), -1); }), Key(F(12)), Key(F(1)), Key(F(4)),
                Key(F(12)), Key(gui::VK_ESCAPE)});
        dialog.DoModal();
        EXPECT_TRUE(ScriptDone());
    }
    EXPECT_EQ(heading, L"Unlock Test function?");
    EXPECT_FALSE(TestFunctionFlag());

    heading.clear();
    AboutDlg again;
    Script({Key(F(12)), Key(F(1)), Key(F(4)), Key(F(12)), Answer(widgets::MB_YES, &heading), Key(gui::VK_ESCAPE)});
    again.DoModal();
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(heading, L"Unlock Test function?");
    EXPECT_TRUE(TestFunctionFlag());
}

// The new style: a PC keyboard has none of the instrument keyboard's codes, but its F12 F1 F4 F12
// completes the sequence there too; the instrument's codes still do; a wrong key resets both.
TEST_F(AboutDlgFixture, TheHiddenSequenceCanBeTypedOnAPcKeyboardInTheNewStyle)
{
    Disc(false);
    struct Case {
        const char* name;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"PC keys", {F(12), F(1), F(4), F(12)}},
        {"the instrument's codes", {236, 825, 966, 805}},
        {"PC keys after a wrong one", {F(12), F(1), gui::VK_UP, F(12), F(1), F(4), F(12)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFunctionFlag() = false;
        std::wstring heading;
        AboutDlg dialog;
        std::vector<std::function<void()>> steps;
        for (int vk : c.keys) {
            steps.push_back(Key(vk));
        }
        steps.push_back(Answer(widgets::MB_YES, &heading));
        steps.push_back(Key(gui::VK_ESCAPE));
        Script(steps);
        dialog.DoModal();
        EXPECT_TRUE(ScriptDone());
        EXPECT_EQ(heading, L"Unlock Test function?");
        EXPECT_TRUE(TestFunctionFlag());
    }
    TestFunctionFlag() = false;
}

// A picture of the dialog for the eye: every row drawn, the keys labelled.
TEST_F(AboutDlgFixture, PictureOfTheDialog)
{
    Disc(true);
    percent = 87;
    AboutDlg dialog;
    const fs::path picture = fs::path(KM7_BINARY_DIR) / "about_dialog.png";
    Script({Check([&] {
                EXPECT_TRUE(driver.SavePng(picture.string()));
                const gui::Rect r = dialog.WindowRect();
                EXPECT_GT(r.Width(), 100);
                EXPECT_GT(r.Height(), 8 * 12);
            }),
            Key(gui::VK_ESCAPE)});
    dialog.DoModal();
    EXPECT_TRUE(fs::exists(picture));
}

}  // namespace
