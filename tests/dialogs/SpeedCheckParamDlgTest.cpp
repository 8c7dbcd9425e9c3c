/*
 * Drives the speed check dialog with scripted keys and checks what it shows and stores. The first
 * test runs a table of cases, each on a new dialog with its own settings, and examines the record
 * once the modal loop has ended. The second goes through RunSpeedCheckDialog and follows a typed
 * speed into the global settings and on into the configuration file, which a small Python script
 * parses. Speeds are stored in Hz whichever unit is shown, so 1500 RPM becomes 1500 / 60 = 25.
 */
#include "dialogs/SpeedCheckParamDlg.hpp"

#include "RowDialogFixture.hpp"
#include "support/Python.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "instrument/InstrumentServices.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using Row = SpeedCheckParamDlg::RowId;

class SpeedCheckParamDlgTest : public dialogtest::RowDialogFixture {
protected:
    void SetUp() override
    {
        RowDialogFixture::SetUp();
        // The speed unit and the settings record are shared by the whole program, so they are
        // saved here for TearDown to put back.
        savedSpeedUnit = globals.speedUnit;
        savedSettings = instrumentConfig.speedCheck;
        GetInstrument().InitCnt(1, 2);
    }
    void TearDown() override
    {
        globals.speedUnit = savedSpeedUnit;
        instrumentConfig.speedCheck = savedSettings;
        GetInstrument().InitCnt(1, 1);
        RowDialogFixture::TearDown();
    }
    int savedSpeedUnit = 0;
    // The user's speed unit comes from the global settings.
    InstrumentServices services = InstrumentServices::Register();
    Tools::SpeedCheckSettings savedSettings;
};

TEST_P(SpeedCheckParamDlgTest, RowsAndTypedValues)
{
    struct Case {
        const char* name;
        int speedUnit;
        // Called with the dialog before it opens; the steps it returns run inside the modal loop,
        // and check runs after it.
        std::function<Steps(SpeedCheckParamDlg&)> script;
        std::function<void(const Tools::SpeedCheckSettings&)> check;
    };
    // Filled by the first case's steps while the dialog is open and read by its check afterwards,
    // so both must outlive the loop below.
    std::vector<std::wstring> shown;
    std::vector<std::wstring> channels;
    const Case cases[] = {
        {"25 Hz shows 25.0; the channel list has every AC channel", k6120::UNIT_ID_HZ,
         [&](SpeedCheckParamDlg& d) -> Steps {
             return {[&] {
                         shown.clear();
                         for (int i = 0; i < d.GetCellCount(); ++i) {
                             shown.push_back(d.GetRow(i)->Label() + L"=" + d.GetRowValueText(i));
                         }
                     },
                     Open(d, Row::ROW_CHANNEL), [&] { channels = Choices(d); }, Shot("SpeedCheckParamDlg"),
                     Choose(d, L"6"), Key(gui::VK_LEFT)};
         },
         [&](const Tools::SpeedCheckSettings& s) {
             EXPECT_EQ(shown, (std::vector<std::wstring>{L"Use=no", L"Channel=1", L"Expected Speed [Hz]=25.0",
                                                         L"Tolerance [%]=10", L"Save="}));
             EXPECT_EQ(channels, (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8"}));
             // The stored channel counts from 0, so the item shown as 6 is stored as 5.
             EXPECT_EQ(s.channel, 5);
         }},
        {"RPM: 1500 stores 25 Hz and shows 1500 again", k6120::UNIT_ID_RPM,
         [&](SpeedCheckParamDlg& d) -> Steps {
             return {Open(d, Row::ROW_EXPECTED_SPEED), [] {}, Typed(L"1500"), Key(gui::VK_RETURN),
                     [&d] { EXPECT_EQ(d.GetRowValueText(IndexOf(d, Row::ROW_EXPECTED_SPEED)), L"1500"); },
                     Key(gui::VK_LEFT)};
         },
         [](const Tools::SpeedCheckSettings& s) {
             EXPECT_DOUBLE_EQ(s.expectedSpeedHz, 25.0);
             // No row shows the resolution; the 0.75 set before the dialog opened has to come back
             // unchanged.
             EXPECT_DOUBLE_EQ(s.resolutionHz, 0.75);
         }},
        {"tolerance -10 stores 10; a text without a number stores 0 speed", k6120::UNIT_ID_HZ,
         [&](SpeedCheckParamDlg& d) -> Steps {
             return {Open(d, Row::ROW_TOLERANCE), Typed(L"-10"), Key(gui::VK_RETURN), Open(d, Row::ROW_EXPECTED_SPEED),
                     Typed(L"x"), Key(gui::VK_RETURN), Open(d, Row::ROW_USE), Choose(d, L"yes"), Key(gui::VK_LEFT)};
         },
         [](const Tools::SpeedCheckSettings& s) {
             EXPECT_EQ(s.tolerancePercent, 10);
             EXPECT_DOUBLE_EQ(s.expectedSpeedHz, 0.0);
             EXPECT_TRUE(s.use);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globals.speedUnit = c.speedUnit;
        Tools::SpeedCheckSettings settings;
        settings.resolutionHz = 0.75;
        SpeedCheckParamDlg dialog;
        dialog.SetSettings(settings);
        // The script is queued first because DoModal does not return until the dialog closes.
        Script(c.script(dialog));
        EXPECT_TRUE(dialog.DoModal());
        EXPECT_TRUE(ScriptDone());
        c.check(dialog.GetSettings());
    }
}

// The global menu's opener: the record back in the global settings and in [SPEED CHECK].
TEST_P(SpeedCheckParamDlgTest, OpenerWritesTheSection)
{
    fs::path work;
    fs::path config;
    bool writeThrough = false;
    // An ASSERT inside the helper returns only from the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(OpenScratchConfig("speedcheck", work, config, writeThrough));
    globals.speedUnit = k6120::UNIT_ID_RPM;
    instrumentConfig.speedCheck = Tools::SpeedCheckSettings{};
    // A value the dialog does not show, looked for again in the global record and in the file.
    instrumentConfig.speedCheck.resolutionHz = 0.25;
    SpeedCheckParamDlg* dialog = nullptr;
    Script({[&] {
                // RunSpeedCheckDialog creates the dialog itself, so the first step has to find it
                // among the main window's children.
                for (gui::Window* child : main.Children()) {
                    if (auto* d = dynamic_cast<SpeedCheckParamDlg*>(child)) {
                        dialog = d;
                    }
                }
                ASSERT_NE(dialog, nullptr);
                dialog->Select(IndexOf(*dialog, Row::ROW_EXPECTED_SPEED), true);
            },
            Key(gui::VK_RIGHT), Typed(L"1500"), Key(gui::VK_RETURN), Key(gui::VK_LEFT)});
    EXPECT_TRUE(RunSpeedCheckDialog());
    EXPECT_DOUBLE_EQ(instrumentConfig.speedCheck.expectedSpeedHz, 25.0);
    EXPECT_DOUBLE_EQ(instrumentConfig.speedCheck.resolutionHz, 0.25);
    // Done before the Python part, because GTEST_SKIP returns from the test and would leave the
    // changed flag behind.
    instrumentConfig.SetWriteThrough(writeThrough);
    instrumentConfig.Open(L"");

    if (km7test::Python3().empty()) {
        GTEST_SKIP() << "no python";
    }
    const fs::path script = work / "check.py";
    // The temporary stream is destroyed at the end of this statement, which closes the script file
    // before Python runs it. RawConfigParser lower-cases option names, hence the lower-case keys.
    // A missing section or key raises an exception, so it too gives a non-zero exit code.
    std::ofstream(script) << "import configparser, sys\n"
                             "c = configparser.RawConfigParser(strict=False)\n"
                             "c.read(sys.argv[1], encoding='utf-16')\n"
                             "s = c['SPEED CHECK']\n"
                             "print(dict(s))\n"
                             "sys.exit(0 if float(s['expected speed hz']) == 25 and float(s['resolution hz']) == 0.25 "
                             "else 1)\n";
    // The single quotes keep a path with spaces together as one shell argument.
    const std::string command = km7test::Python3() + " '" + script.string() + "' '" + config.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Each test runs once per style: StyleName calls 1 OldStyle and 2 NewStyle.
INSTANTIATE_TEST_SUITE_P(Styles, SpeedCheckParamDlgTest, testing::Values(1, 2), dialogtest::StyleName);

}  // namespace
