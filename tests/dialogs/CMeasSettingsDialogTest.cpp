/*
 * Drives the trigger settings dialog with scripted keys and checks what it shows and the trigger
 * record it leaves. Two tests fill the dialog through Setup, queue steps with Script, run them
 * inside DoModal and read GetTrigger. The other two call RunTriggerSettingsDialog, which creates
 * the dialog itself, so their first step looks it up among the main window's children. Script has
 * to come before the modal call, which returns after a step has closed the dialog. Instrument,
 * globals and configuration are shared between tests, so the fixture or the test puts back what it
 * changed.
 */
#include "dialogs/CMeasSettingsDialog.hpp"

#include "RowDialogFixture.hpp"
#include "support/Python.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "instrument/InstrumentServices.hpp"
#include "params/MeasLimits.hpp"
#include "platform/FileReplace.hpp"
#include "utils/ProgramPaths.hpp"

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
using MeasSettingsRow = CMeasSettingsDialog::RowId;

// GoogleTest builds a new fixture object for each test, so the services member is registered
// during construction, before SetUp runs.
class CMeasSettingsDialogTest : public dialogtest::RowDialogFixture {
protected:
    void SetUp() override
    {
        RowDialogFixture::SetUp();
        savedSpeedUnit = globals.speedUnit;
        // One module is the base state here and again in TearDown: some tests raise the count to
        // two, and two modules hide the amplitude rows that TypedValues opens.
        GetInstrument().InitCnt(1, 1);
    }
    void TearDown() override
    {
        // The changes of this class are undone before the base class tears down, the reverse of
        // the order in SetUp.
        globals.speedUnit = savedSpeedUnit;
        GetInstrument().InitCnt(1, 1);
        RowDialogFixture::TearDown();
    }
    // The enabled rows.
    static std::vector<int> EnabledRows(const ModalParamDlg& d)
    {
        // Ids are collected in cell order, so the result can be compared directly with an expected
        // list.
        std::vector<int> ids;
        for (int i = 0; i < d.GetCellCount(); ++i) {
            if (d.IsCellEnabled(i)) {
                ids.push_back(d.GetRowId(i));
            }
        }
        return ids;
    }
    int savedSpeedUnit = 0;
    // The user's speed unit comes from the global settings.
    InstrumentServices services = InstrumentServices::Register();
};

// Opens the dialog once per case without choosing anything. A hidden row is missing from the row
// list, while a row that is shown but locked is in the row list and missing from the enabled list.
TEST_P(CMeasSettingsDialogTest, RowsBySourceAndModules)
{
    struct Case {
        const char* name;
        std::uint32_t modules;
        std::uint32_t source;
        bool amplTacho;
        std::vector<int> rows;
        std::vector<int> enabled;
        // The source expected after closing, which can differ from the one passed in: with two
        // modules AMPLITUDE goes in and FREERUN comes out.
        std::uint32_t storedSource;
    };
    // The rows that are enabled in each of the cases below, whatever the source or module count.
    const std::vector<int> head{MeasSettingsRow::ROW_TRIGGER_MODE, MeasSettingsRow::ROW_RUNUP_MODE, MeasSettingsRow::ROW_RUNUP_MIN_SPEED,
                                MeasSettingsRow::ROW_RUNUP_MAX_SPEED, MeasSettingsRow::ROW_SOURCE};
    // Appends to a copy, so the rows added for one case do not reach the next: with({0}) gives the
    // five head ids followed by 0.
    auto with = [&](std::vector<int> more) {
        std::vector<int> all = head;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // The lists are compared element by element, so they must follow the order on screen,
    // including the 0 that the last cell reports as its id.
    const std::vector<int> allRows{MeasSettingsRow::ROW_TRIGGER_MODE, MeasSettingsRow::ROW_RUNUP_MODE, MeasSettingsRow::ROW_SPEED_CHANGE,
                                   MeasSettingsRow::ROW_TIME_CHANGE, MeasSettingsRow::ROW_RUNUP_MIN_SPEED, MeasSettingsRow::ROW_RUNUP_MAX_SPEED,
                                   MeasSettingsRow::ROW_SOURCE, MeasSettingsRow::ROW_USE_AMPL_TACHO, MeasSettingsRow::ROW_CHANNEL, MeasSettingsRow::ROW_LEVEL,
                                   MeasSettingsRow::ROW_HYSTERESIS, MeasSettingsRow::ROW_NEG_AVERAGING, MeasSettingsRow::ROW_PRETRIGGER, 0};
    // The two cases with one module show the same rows and differ in what is enabled: amplitude
    // opens negative averaging and pretrigger but locks hysteresis, while freerun with the
    // amplitude tacho does the opposite.
    const Case cases[] = {
        {"two modules hide the amplitude rows and turn amplitude into freerun", 2, CMeasSettingsDialog::AMPLITUDE,
         false,
         {MeasSettingsRow::ROW_TRIGGER_MODE, MeasSettingsRow::ROW_RUNUP_MODE, MeasSettingsRow::ROW_SPEED_CHANGE, MeasSettingsRow::ROW_TIME_CHANGE,
          MeasSettingsRow::ROW_RUNUP_MIN_SPEED, MeasSettingsRow::ROW_RUNUP_MAX_SPEED, MeasSettingsRow::ROW_SOURCE, MeasSettingsRow::ROW_PRETRIGGER, 0},
         with({0}), CMeasSettingsDialog::FREERUN},
        {"one module, amplitude: channel, level, negative averaging and pretrigger", 1,
         CMeasSettingsDialog::AMPLITUDE, false, allRows,
         with({MeasSettingsRow::ROW_USE_AMPL_TACHO, MeasSettingsRow::ROW_CHANNEL, MeasSettingsRow::ROW_LEVEL, MeasSettingsRow::ROW_NEG_AVERAGING,
               MeasSettingsRow::ROW_PRETRIGGER, 0}),
         CMeasSettingsDialog::AMPLITUDE},
        {"one module, freerun with the amplitude tacho: channel, level and hysteresis", 1,
         CMeasSettingsDialog::FREERUN, true, allRows,
         with({MeasSettingsRow::ROW_USE_AMPL_TACHO, MeasSettingsRow::ROW_CHANNEL, MeasSettingsRow::ROW_LEVEL, MeasSettingsRow::ROW_HYSTERESIS, 0}),
         CMeasSettingsDialog::FREERUN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetInstrument().InitCnt(1, c.modules);
        k6120::TriggerParam trigger;
        trigger.trig = c.source;
        trigger.useAmplTacho = c.amplTacho;
        // In this mode the speed change and time change rows are shown but locked, which is why no
        // enabled list contains them.
        trigger.runupMode = CMeasSettingsDialog::ASAP;
        CMeasSettingsDialog dialog;
        dialog.Setup(trigger, k6120::GetMeasLimits(), GetInstrument().GetModule(0));
        std::vector<int> rows, enabled;
        std::vector<std::wstring> sources;
        // Rows and choices are read by steps because they must be taken while the dialog is open.
        // Escape leaves the source list without a choice, then Left closes the dialog.
        Script({[&] {
                    rows = RowIds(dialog);
                    enabled = EnabledRows(dialog);
                },
                Open(dialog, MeasSettingsRow::ROW_SOURCE), [&] { sources = Choices(dialog); },
                Shot("CMeasSettingsDialog_" + std::to_string(c.modules) + "_" + std::to_string(c.source)),
                Key(gui::VK_ESCAPE),
                Key(gui::VK_LEFT)});
        EXPECT_TRUE(dialog.DoModal());
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(dialog.GetTrigger().trig, c.storedSource);
        const bool hasAmplitude = std::find(sources.begin(), sources.end(), L"amplitude") != sources.end();
        // The amplitude source is offered for one module and withheld for two, in line with the
        // rows that disappear.
        EXPECT_EQ(hasAmplitude, c.modules < 2);
    }
}

// Enters one value per case and checks three outcomes: stored as typed, replaced by a usable
// value, or refused with an error box while the old value stays.
TEST_P(CMeasSettingsDialogTest, TypedValues)
{
    struct Case {
        const char* name;
        std::uint32_t source;
        std::uint32_t runupMode;
        int row;
        // True for rows that open a list of choices, where "user" must be picked before a number
        // can be typed; false where the row takes the text at once.
        bool viaUser;
        std::wstring typed;
        // Empty means that no box may appear, "*" means that an error box must appear but its text
        // is not compared, and other text must match exactly.
        std::wstring message;
        std::function<void(const k6120::TriggerParam&)> check;
        // Has a default so that just the case which picks "undef" needs to name it; typed, message
        // and viaUser are then not used.
        bool chooseUndef = false;
    };
    // Correction and refusal differ by row: a time change of -3 becomes 3 and 0 becomes 0.1, yet a
    // minimum speed of -5 is refused and 0 stays. Pretrigger may be negative although its field is
    // compared as unsigned, so the check casts it back to read -25. For the maximum speed,
    // 3.4028235e38 is the largest float and is accepted, while 1e39 lies beyond it and leaves 100.
    const Case cases[] = {
        {"pretrigger 150 is refused with 100", CMeasSettingsDialog::EXTERNAL, 0, MeasSettingsRow::ROW_PRETRIGGER, true, L"150",
         L"Pretrig[%]: must be less or equal to 100",
         [](const k6120::TriggerParam& t) { EXPECT_EQ(t.pretrig, 0u); }},
        {"pretrigger -150 is refused with -100", CMeasSettingsDialog::EXTERNAL, 0, MeasSettingsRow::ROW_PRETRIGGER, true, L"-150",
         L"Pretrig[%]: must be greater or equal to -100",
         [](const k6120::TriggerParam& t) { EXPECT_EQ(t.pretrig, 0u); }},
        {"pretrigger -25 is stored", CMeasSettingsDialog::EXTERNAL, 0, MeasSettingsRow::ROW_PRETRIGGER, true, L"-25", L"",
         [](const k6120::TriggerParam& t) { EXPECT_EQ(static_cast<std::int32_t>(t.pretrig), -25); }},
        {"speed change 0 stores 0.01 Hz", CMeasSettingsDialog::FREERUN, CMeasSettingsDialog::SPEED,
         MeasSettingsRow::ROW_SPEED_CHANGE, false, L"0", L"",
         [](const k6120::TriggerParam& t) { EXPECT_FLOAT_EQ(t.runupSpeed, 0.01f); }},
        {"time change -3 stores 3 s", CMeasSettingsDialog::FREERUN, CMeasSettingsDialog::TIME, MeasSettingsRow::ROW_TIME_CHANGE,
         false, L"-3", L"", [](const k6120::TriggerParam& t) { EXPECT_FLOAT_EQ(t.runupTime, 3.0f); }},
        {"time change 0 stores 0.1 s", CMeasSettingsDialog::FREERUN, CMeasSettingsDialog::TIME, MeasSettingsRow::ROW_TIME_CHANGE,
         false, L"0", L"", [](const k6120::TriggerParam& t) { EXPECT_FLOAT_EQ(t.runupTime, 0.1f); }},
        {"the largest float typed as maximum speed is stored", CMeasSettingsDialog::FREERUN, 0,
         MeasSettingsRow::ROW_RUNUP_MAX_SPEED, true, L"3.4028235e38", L"",
         [](const k6120::TriggerParam& t) { EXPECT_EQ(t.runupMaxSpeed, 3.4028235e38f); }},
        {"a maximum speed beyond the float range is refused", CMeasSettingsDialog::FREERUN, 0,
         MeasSettingsRow::ROW_RUNUP_MAX_SPEED, true, L"1e39", L"*",
         [](const k6120::TriggerParam& t) { EXPECT_EQ(t.runupMaxSpeed, 100.0f); }},
        {"a negative minimum speed is refused", CMeasSettingsDialog::FREERUN, 0, MeasSettingsRow::ROW_RUNUP_MIN_SPEED, true,
         L"-5", L"*", [](const k6120::TriggerParam& t) { EXPECT_EQ(t.runupMinSpeed, 0.0f); }},
        {"choosing undef as maximum speed stores the largest float", CMeasSettingsDialog::FREERUN, 0,
         MeasSettingsRow::ROW_RUNUP_MAX_SPEED, false, L"", L"",
         [](const k6120::TriggerParam& t) { EXPECT_EQ(t.runupMaxSpeed, 3.4028235e38f); }, true},
        {"a zero hysteresis is refused", CMeasSettingsDialog::FREERUN, 0, MeasSettingsRow::ROW_HYSTERESIS, false, L"0",
         L"Ampl Tacho Hysteresis: must be greater than 0",
         [](const k6120::TriggerParam& t) { EXPECT_FLOAT_EQ(t.amplTachoHysteresis, 1.0f); }},
        {"a negative level is stored unchecked", CMeasSettingsDialog::AMPLITUDE, 0, MeasSettingsRow::ROW_LEVEL, false, L"-0.5",
         L"", [](const k6120::TriggerParam& t) { EXPECT_FLOAT_EQ(t.tresholdLevel, -0.5f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k6120::TriggerParam trigger;
        trigger.trig = c.source;
        // Known start values let a refused entry be recognised: pretrigger must still be 0 and the
        // maximum speed still 100.
        trigger.pretrig = 0;
        trigger.runupMode = c.runupMode;
        // Needed by the hysteresis case, since in freerun that row is enabled together with the
        // amplitude tacho.
        trigger.useAmplTacho = true;
        trigger.runupMaxSpeed = 100.0f;
        CMeasSettingsDialog dialog;
        dialog.Setup(trigger, k6120::GetMeasLimits(), GetInstrument().GetModule(0));
        std::wstring heading, message;
        Steps steps{Open(dialog, c.row)};
        if (c.chooseUndef) {
            steps.push_back(Choose(dialog, L"undef"));
            // The stored number is the largest float, but the row must show the word instead of
            // the digits.
            steps.push_back([&] { EXPECT_EQ(dialog.GetRowValueText(IndexOf(dialog, c.row)), L"undef"); });
        } else {
            if (c.viaUser) {
                steps.push_back(Choose(dialog, L"user"));
            }
            steps.push_back(Typed(c.typed));
            steps.push_back(Key(gui::VK_RETURN));
            // The box opens after the first Return, so the step that captures it comes next, and a
            // second Return dismisses it before Left can reach the dialog.
            if (!c.message.empty()) {
                steps.push_back(Box(&heading, &message));
                steps.push_back(Key(gui::VK_RETURN));
            } else {
                steps.push_back(NoBox());
            }
        }
        steps.push_back(Key(gui::VK_LEFT));
        Script(steps);
        EXPECT_TRUE(dialog.DoModal());
        // Catches steps that were left over, for example when the dialog closed earlier than the
        // script expected.
        EXPECT_TRUE(ScriptDone());
        c.check(dialog.GetTrigger());
        if (c.message == L"*") {
            EXPECT_EQ(heading, L"Error");
        } else if (!c.message.empty()) {
            EXPECT_EQ(heading, L"Error");
            EXPECT_EQ(message, c.message);
        }
    }
}

// The global menu's opener: every module slot takes the result and the configuration file has the
// same trigger keys in the sections of both modules.
TEST_P(CMeasSettingsDialogTest, OpenerWritesEveryModule)
{
    fs::path work;
    fs::path config;
    bool writeThrough = false;
    // A fatal assertion inside a helper leaves just the helper, so this wrapper is what stops the
    // test when the scratch configuration cannot be opened.
    ASSERT_NO_FATAL_FAILURE(OpenScratchConfig("trigger", work, config, writeThrough));
    GetInstrument().InitCnt(1, 2);
    // The second module starts with a different pretrigger and source, so the equality at the end
    // shows that its whole record was overwritten and did not match by chance.
    k6120::TriggerParam second = *GetInstrument().GetTriggerBlock(1);
    second.pretrig = 50;
    second.trig = CMeasSettingsDialog::TACHO;
    GetInstrument().GetModule(1)->channels.trigger = second;

    bool saved = false;
    CMeasSettingsDialog* dialog = nullptr;
    // The dialog pointer is still null while the script is being built. Choose is therefore
    // wrapped in a lambda that dereferences the pointer when the step runs, and the row is opened
    // with Select and Right instead of Open, which takes the dialog at once.
    Script({[&] {
                for (gui::Window* child : main.Children()) {
                    if (auto* d = dynamic_cast<CMeasSettingsDialog*>(child)) {
                        dialog = d;
                    }
                }
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->GetTrigger().trig, CMeasSettingsDialog::FREERUN) << "the first module's record";
                dialog->Select(IndexOf(*dialog, MeasSettingsRow::ROW_SOURCE), true);
            },
            Key(gui::VK_RIGHT), [&] { Choose(*dialog, L"external")(); }, Key(gui::VK_LEFT)});
    saved = RunTriggerSettingsDialog();
    EXPECT_TRUE(saved);
    // Module 0 is compared with itself here; the pass for module 1 is the one that proves the
    // copy.
    for (std::uint32_t m = 0; m < 2; ++m) {
        EXPECT_EQ(GetInstrument().GetTriggerBlock(m)->trig, CMeasSettingsDialog::EXTERNAL) << m;
        EXPECT_TRUE(GetInstrument().GetTriggerBlock(m)->Equals(*GetInstrument().GetTriggerBlock(0))) << m;
    }
    // Put back before the Python part, because GTEST_SKIP returns from the test and nothing after
    // it would run.
    instrumentConfig.SetWriteThrough(writeThrough);
    instrumentConfig.Open(L"");

    if (km7test::Python3().empty()) {
        GTEST_SKIP() << "no python";
    }
    const fs::path script = work / "check.py";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // Python reads it. The script exits with 1 if a key is missing from either section, if its two
    // values differ, or if trig is not '1' after choosing external. The keys are in lower case
    // because configparser lowers option names when reading, while section names must match
    // exactly.
    std::ofstream(script) << "import configparser, sys\n"
                             "c = configparser.RawConfigParser(strict=False)\n"
                             "c.read(sys.argv[1], encoding='utf-16')\n"
                             "keys = ['trig', 'trigmode', 'pretrig', 'treshold_level', 'treshold_chanel',\n"
                             "        'use ampl tacho', 'ampl tacho hysteresis', 'runupmode', 'runupspeed',\n"
                             "        'runuptime', 'runup min speed [hz]', 'runup max speed [hz]', 'neg averaging',\n"
                             "        'speed source', 'settling prolongation']\n"
                             "a, b = c['meas settings'], c['meas settings2']\n"
                             "bad = [k for k in keys if k not in a or k not in b or a[k] != b[k]]\n"
                             "print(bad)\n"
                             "sys.exit(1 if bad or a['trig'] != '1' else 0)\n";
    // The quotes keep a path with spaces together as one shell argument.
    const std::string command = km7test::Python3() + " '" + script.string() + "' '" + config.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// A configuration file that cannot be written: the modules keep the new trigger for this run and
// the user is told that it was not saved.
TEST_P(CMeasSettingsDialogTest, ATriggerThatCannotBeSavedIsTold)
{
    fs::path work;
    fs::path config;
    bool writeThrough = false;
    ASSERT_NO_FATAL_FAILURE(OpenScratchConfig("trigger-unsaved", work, config, writeThrough));
    // A folder in the place of the temporary file makes the crash-safe write fail.
    fs::create_directories(platform::TmpPathOf(config));
    GetInstrument().InitCnt(1, 1);
    GetInstrument().GetModule(0)->channels.trigger = k6120::TriggerParam{};

    CMeasSettingsDialog* dialog = nullptr;
    std::wstring heading, message;
    // The error box is expected after Left, so the write is attempted once the dialog has been
    // closed, not while a value is being chosen.
    Script({[&] {
                for (gui::Window* child : main.Children()) {
                    if (auto* d = dynamic_cast<CMeasSettingsDialog*>(child)) {
                        dialog = d;
                    }
                }
                ASSERT_NE(dialog, nullptr);
                dialog->Select(IndexOf(*dialog, MeasSettingsRow::ROW_SOURCE), true);
            },
            Key(gui::VK_RIGHT), [&] { Choose(*dialog, L"external")(); }, Key(gui::VK_LEFT), Box(&heading, &message),
            Key(gui::VK_RETURN)});
    // The result is true even though the write fails: it does not tell the caller that the file
    // was saved.
    EXPECT_TRUE(RunTriggerSettingsDialog());
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(heading, L"Error");
    EXPECT_EQ(message, L"Settings not saved");
    EXPECT_EQ(GetInstrument().GetTriggerBlock(0)->trig, CMeasSettingsDialog::EXTERNAL);
    instrumentConfig.SetWriteThrough(writeThrough);
    instrumentConfig.Open(L"");
}

// Runs every test of the fixture twice, with parameter 1 and 2; StyleName supplies the suffix that
// tells the two runs apart.
INSTANTIATE_TEST_SUITE_P(Styles, CMeasSettingsDialogTest, testing::Values(1, 2), dialogtest::StyleName);

}  // namespace
