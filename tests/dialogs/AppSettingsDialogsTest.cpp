/*
 * Runs real dialogs on scripted key presses and compares what a row shows with what the dialog
 * holds afterwards. A test seeds the dialog's settings, hands Run a list of steps, and reads rows
 * and open lists from inside those steps, because the dialog is live only during DoModal. Keys are
 * queued, so a value is read in a later step than the key that changes it. In these scripts Left
 * on the row list saves and makes Run return true, while Esc cancels it and gives false. Table
 * cases build a fresh dialog per iteration, so no case sees the values of the one before.
 */
#include "AppDialogsFixture.hpp"
#include "TestPaths.hpp"
#include "dialogs/BumpTestDialog.hpp"
#include "dialogs/CalibDialog.hpp"
#include "dialogs/LubriDialog.hpp"
#include "dialogs/StethoscopeDialog.hpp"
#include "dialogs/UltrasoundDlg.hpp"
#include "platform/WideText.hpp"
#include "widgets/FileListDlg.hpp"
#include "settings/SensorSettings.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UnitsServices.hpp"
#include "units/UserUnits.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

// The settings dialogs of the bump test, calibration, lubrication, stethoscope and ultrasound
// apps: their rows, the values typed or chosen and what a cancelled dialog keeps.

namespace {

using appdlgtest::Steps;

// Gives the tests their suite name and serves as the base of CalibCsvTest; set-up and restoring of
// the globals come from the fixture.
class AppSettingsDialogsTest : public appdlgtest::AppDialogsFixture {};

// Taking the unit by value gives constants such as UNIT_IPS a local copy whose address can be
// passed to UnitToText.
std::wstring UnitText(k6120::Unit unit) { return k6120::UnitToText(&unit); }

// ---- bump test --------------------------------------------------------------------------------

TEST_F(AppSettingsDialogsTest, BumpTestHitsAreLimitedAndNonPositiveCountsKeepTheOld)
{
    struct Case {
        const char* name;
        std::wstring typed;
        int expected;
    };
    // The three cases that expect 4 rely on a default BumpTestSettings holding 4 hits: 0, -3 and x
    // are dropped and that count stays. 300 is cut to the upper limit 255, while 1 and 255 are
    // accepted as they are and mark the two ends of the range.
    const Case cases[] = {
        {"300 becomes 255", L"300", 255},
        {"0 keeps", L"0", 4},
        {"-3 keeps", L"-3", 4},
        {"text keeps", L"x", 4},
        {"1 is stored", L"1", 1},
        {"255 is stored", L"255", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BumpTestDialog dlg;
        dlg.SetSettings(Tools::BumpTestSettings{});
        std::wstring shown;
        // The row is read in its own step after the typing, since the Enter that closes the text
        // entry is still queued when its step ends. Left then saves, so the shown text and the
        // stored number can both be checked.
        EXPECT_TRUE(Run(dlg, Join({TypeInto(dlg, BumpTestDialog::ROW_HITS, c.typed),
                                   {[&] { shown = ValueOf(dlg, BumpTestDialog::ROW_HITS); }, Key(gui::VK_LEFT)}})));
        EXPECT_EQ(dlg.GetSettings().hits, c.expected);
        EXPECT_EQ(shown, std::to_wstring(c.expected));
    }
}

TEST_F(AppSettingsDialogsTest, BumpTestRangeFollowsTheFrequencyUnit)
{
    struct Case {
        const char* name;
        int frequencyUnit;
        float range;
        std::wstring shown;
    };
    // The stored range is in Hz whatever unit is displayed: 400 Hz shows as 400 * 60 = 24000 in
    // CPM. Zero is shown as the "none" text instead of a number, and 12.5 shows that a fraction is
    // not rounded away.
    const Case cases[] = {
        {"400 Hz in CPM", k6120::UNIT_ID_CPM, 400.0f, L"24000"},
        {"400 Hz in Hz", k6120::UNIT_ID_HZ, 400.0f, L"400"},
        {"0 is none", k6120::UNIT_ID_HZ, 0.0f, texts::MeasDlg.FminNone},
        {"12.5 Hz keeps its decimal", k6120::UNIT_ID_HZ, 12.5f, L"12.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k6120::DisplaySettings display;
        display.frequencyUnit = c.frequencyUnit;
        // The registration object is kept in a local so that it lives until the end of the
        // iteration, past the dialog run and the label check. The lambda holds its own copy of the
        // display settings.
        auto registration =
            k6120::RegisterUnitsServices(k6120::UnitsServices{.readDisplaySettings = [display] { return display; }});
        // Drops units cached under an earlier case, so that the frequency unit is read again
        // through the service just registered. The same call at the end of the loop body keeps
        // this case's unit from reaching later code.
        k6120::ResetUserUnitCachesForTest();
        Tools::BumpTestSettings s;
        s.rangeHz = c.range;
        BumpTestDialog dlg;
        dlg.SetSettings(s);
        std::wstring shown, label;
        // Nothing is edited here, so the dialog is left with Esc and the result of Run is ignored.
        Run(dlg, {[&] {
                      shown = ValueOf(dlg, BumpTestDialog::ROW_RANGE);
                      label = dlg.GetRow(IndexOf(dlg, BumpTestDialog::ROW_RANGE))->Label();
                  },
                  Key(gui::VK_ESCAPE)});
        EXPECT_EQ(shown, c.shown);
        // The expected label is built from the current frequency unit, so this check has to come
        // before the caches are reset.
        EXPECT_EQ(label, texts::MeasDlg.Range + L" [" + k6120::GetFrequencyUnitText() + L"]");
        k6120::ResetUserUnitCachesForTest();
    }
}

TEST_F(AppSettingsDialogsTest, BumpTestChosenRangeIsStoredAndACancelKeepsTheSettings)
{
    BumpTestDialog dlg;
    dlg.SetSettings(Tools::BumpTestSettings{});
    std::vector<std::wstring> items;
    // The choice texts are copied between opening the list and picking from it, because
    // ChoiceTexts returns nothing once the list is closed. The final Esc makes Run return false
    // although two rows were changed.
    EXPECT_FALSE(Run(dlg, Join({{SelectRow(dlg, BumpTestDialog::ROW_RANGE), Key(gui::VK_RIGHT),
                                 [&] { items = ChoiceTexts(dlg); }, PickItem(dlg, L"1600")},
                                Choose(dlg, BumpTestDialog::ROW_NEG_AVERAGING, texts::Common.yes),
                                {Key(gui::VK_ESCAPE)}})));
    // The order is part of the check: the ranges run from the highest down.
    EXPECT_EQ(items, (std::vector<std::wstring>{L"3200", L"1600", L"800", L"400", L"200"}));
    // The working copy took the choices; the opener never takes it after a cancel.
    EXPECT_EQ(dlg.GetSettings().rangeHz, 1600.0f);
    EXPECT_TRUE(dlg.GetSettings().negAveraging);
}

TEST_F(AppSettingsDialogsTest, BumpTestUnsetUnitOpensWithTheUnitSystemsVelocityUnit)
{
    struct Case {
        const char* name;
        int unitsType;
        k6120::Unit expected;
    };
    // The default settings carry no chosen unit, so the dialog fills it in from globals.unitsType.
    // Type 2, both systems, falls on the metric side and gives mm/s.
    const Case cases[] = {
        {"metric", 0, k6120::UNIT_MM_S},
        {"imperial", 1, k6120::UNIT_IPS},
        {"both", 2, k6120::UNIT_MM_S},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changing the global is harmless to other tests because TearDown puts the saved globals
        // back.
        globals.unitsType = c.unitsType;
        BumpTestDialog dlg;
        dlg.SetSettings(Tools::BumpTestSettings{});
        std::wstring shown;
        // The row is not touched before Left, so the unit found in the settings afterwards is the
        // one the dialog filled in by itself.
        EXPECT_TRUE(Run(dlg, {[&] { shown = ValueOf(dlg, BumpTestDialog::ROW_UNIT); }, Key(gui::VK_LEFT)}));
        EXPECT_EQ(shown, UnitText(c.expected));
        EXPECT_EQ(dlg.GetSettings().unit, c.expected);
    }
}

TEST_F(AppSettingsDialogsTest, BumpTestImperialUnitListLeavesOutTheMetricUnits)
{
    globals.unitsType = 1;
    BumpTestDialog dlg;
    dlg.SetSettings(Tools::BumpTestSettings{});
    std::vector<std::wstring> items;
    // Two Esc keys are needed: the first closes the unit list, the second the dialog.
    Run(dlg, {SelectRow(dlg, BumpTestDialog::ROW_UNIT), Key(gui::VK_RIGHT), [&] { items = ChoiceTexts(dlg); },
              Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)});
    // The count checks below would also pass on an empty list, so the list must first be shown to
    // hold something.
    ASSERT_FALSE(items.empty());
    EXPECT_NE(std::find(items.begin(), items.end(), UnitText(k6120::UNIT_IPS)), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), UnitText(k6120::UNIT_MIL)), items.end());
    for (const k6120::Unit& metric : {k6120::UNIT_MM_S, k6120::UNIT_UM, k6120::UNIT_MM}) {
        EXPECT_EQ(std::count(items.begin(), items.end(), UnitText(metric)), 0) << appdlgtest::Narrow(UnitText(metric));
    }
}

TEST_F(AppSettingsDialogsTest, BumpTestUnitListEndsWithTheSensorsUserUnit)
{
    // Works on a copy of channel 0, changes its unit to a user unit named "bar" and writes the
    // copy back. OfferedUnits is then asked for channel 0 directly, with no dialog running.
    k6120::SensorSettings sensor = *GetInstrument().GetAcChannel(0);
    sensor.unit = k6120::UNIT_USER;
    sensor.unit.SetUserText("bar", platform::CP_UTF8);
    GetInstrument().SetAcChannel(0, &sensor);
    const std::vector<k6120::Unit> offered = BumpTestDialog::OfferedUnits(0);
    // Calling back() on an empty vector is undefined, so the test stops here if nothing is
    // offered.
    ASSERT_FALSE(offered.empty());
    EXPECT_TRUE(offered.back().IsUser());
    EXPECT_EQ(UnitText(offered.back()), L"bar");
}

// ---- calibration ------------------------------------------------------------------------------

TEST_F(AppSettingsDialogsTest, CalibrationTypedValues)
{
    struct Case {
        const char* name;
        int row;
        std::wstring typed;
        std::wstring shown;
        // A predicate instead of an expected value, because the rows write to different fields of
        // different types.
        std::function<bool(const KpMeasSettings&)> stored;
    };
    // A minus sign is dropped, so -12 is stored as 12 and -7 as 7. Display and storage may differ:
    // 2500.7 shows as 2500 and 100.26 as 100.3, yet the stored numbers must equal the typed ones
    // exactly, which would fail if they passed through a float or were rounded for display. Text
    // that is no number gives sensitivity 0, unlike the bump test hits, which keep their old
    // count.
    const Case cases[] = {
        {"Meas NS -12 stores 12", CalibDialog::ROW_MEAS_NS, L"-12", L"12",
         [](const KpMeasSettings& s) { return s.meas.proc.measLen == 12u; }},
        {"Settling NS 0 stores 0", CalibDialog::ROW_SETTLING_NS, L"0", L"0",
         [](const KpMeasSettings& s) { return s.meas.proc.settlingLen == 0; }},
        {"measurements -7 stores 7", CalibDialog::ROW_MEASUREMENTS, L"-7", L"7",
         [](const KpMeasSettings& s) { return s.meas.proc.measCnt == 7u; }},
        {"high-pass 2500.7 shows 2500", CalibDialog::ROW_HIGHPASS, L"2500.7", L"2500",
         [](const KpMeasSettings& s) { return s.meas.filters.hp == 2500.7; }},
        {"low-pass -10 is made positive", CalibDialog::ROW_LOWPASS, L"-10", L"10",
         [](const KpMeasSettings& s) { return s.meas.filters.lp == 10.0; }},
        {"sensitivity as typed", CalibDialog::ROW_SENSITIVITY, L"100.26", L"100.3",
         [](const KpMeasSettings& s) { return s.meas.sensor.sensitivity == 100.26; }},
        {"sensitivity no number is 0", CalibDialog::ROW_SENSITIVITY, L"x", L"0.000",
         [](const KpMeasSettings& s) { return s.meas.sensor.sensitivity == 0.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalibDialog dlg;
        std::wstring shown;
        EXPECT_TRUE(Run(dlg, Join({TypeInto(dlg, c.row, c.typed), {[&] { shown = ValueOf(dlg, c.row); }, Key(gui::VK_LEFT)}})));
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(c.stored(dlg.settings));
    }
}

TEST_F(AppSettingsDialogsTest, CalibrationRowsAndChoices)
{
    CalibDialog dlg;
    // Starts on a rate other than the one picked later, so that finding 196608 afterwards proves
    // the choice was stored.
    dlg.settings.meas.board.fsc = 65536;
    std::vector<std::wstring> labels, sampling;
    // Several rows are changed in one run. SelectRow counts its Up or Down keys from the row
    // selected at that moment, so the order of the Choose calls is free. The labels are taken in
    // the first step, before any change.
    EXPECT_TRUE(Run(dlg, Join({{[&] { labels = Labels(dlg); }, SelectRow(dlg, CalibDialog::ROW_SAMPLING),
                                Key(gui::VK_RIGHT), [&] { sampling = ChoiceTexts(dlg); }, PickItem(dlg, L"196608")},
                               Choose(dlg, CalibDialog::ROW_VIEW, L"frequency"),
                               Choose(dlg, CalibDialog::ROW_ICP, texts::Common.on),
                               Choose(dlg, CalibDialog::ROW_SETTLING_HANN, L"2"),
                               {Key(gui::VK_LEFT)}})));
    // Must stop the test on a mismatch, since front() and back() need a list that is not empty.
    // Labels leaves the save row out, so it is not among the 19.
    ASSERT_EQ(labels.size(), 19u);
    EXPECT_EQ(labels.front(), L"View");
    EXPECT_EQ(labels.back(), texts::CalibDlg.CsvPath);
    EXPECT_EQ(sampling, (std::vector<std::wstring>{L"196608", L"65536", L"32768"}));
    EXPECT_EQ(dlg.settings.meas.board.fsc, 196608);
    // The view is stored as a number: the item "frequency" is 1.
    EXPECT_EQ(dlg.settings.km7.view, 1);
    EXPECT_TRUE(dlg.settings.meas.board.icp);
    EXPECT_EQ(dlg.settings.meas.proc.useSettlingHann, 2);
}

// Adds a scratch folder on disk to the dialog fixture, for tests that check what happens to the
// CSV file itself.
class CalibCsvTest : public AppSettingsDialogsTest {
protected:
    void SetUp() override
    {
        AppSettingsDialogsTest::SetUp();
        // One folder per test: ctest runs the tests of the binary side by side.
        folder = std::filesystem::path(KM7_BINARY_DIR) /
                 (std::string("calib_csv_") + testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before TearDown may have left; a folder that does not exist
        // is no error for remove_all.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        AppSettingsDialogsTest::TearDown();
    }
    // Replaces an existing file, so each table case starts from its own content. The stream is a
    // temporary and closes at the end of its statement, so the data is on disk before the path is
    // returned. Binary mode keeps "\n" as one byte on Windows too.
    std::filesystem::path Write(const char* name, const std::string& content)
    {
        const std::filesystem::path p = folder / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    // Reads the bytes unchanged; a file that cannot be opened gives an empty string.
    static std::string Read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::filesystem::path folder;
};

TEST_F(CalibCsvTest, OldDataGoesOnlyWhenTheDialogIsSaved)
{
    struct Case {
        const char* name;
        const char* content;
        bool expectQuestion;
        int answerKey;     // the key that answers the question (F2 Yes, F3 No)
        bool save;
        std::string after;
    };
    constexpr int F2 = gui::VK_F1 + 1, F3 = gui::VK_F1 + 2;
    // Emptying the file takes both a Yes and a save. An empty file brings up no question, so its
    // answer key 0 is never pressed.
    const Case cases[] = {
        {"empty file asks nothing", "", false, 0, true, ""},
        {"No keeps the data", "1;2\n", true, F3, true, "1;2\n"},
        {"Yes and Save empties it", "1;2\n", true, F2, true, ""},
        {"Yes and Cancel keeps it", "1;2\n", true, F2, false, "1;2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = Write("data.csv", c.content);
        CalibDialog dlg;
        dlg.settings.km7.csvPath = L"old.csv";
        std::wstring initial;
        // Stands in for the file dialog: it records the path the dialog starts from and returns
        // true to report data.csv as chosen. The captured locals outlive Run, which is when it
        // gets called.
        dlg.SetFileChooser([&](const std::wstring& from, std::wstring& chosen) {
            initial = from;
            chosen = platform::Utf8ToWide(file.string());
            return true;
        });
        bool asked = false;
        std::wstring shownPath;
        // The box may rightly be absent, so this step records whether it was there and sends the
        // answer key only if it was. A key sent without a box would reach the settings dialog
        // instead.
        Steps steps = {SelectRow(dlg, CalibDialog::ROW_CSV_PATH), Key(gui::VK_RIGHT), [&] {
                           widgets::CMsgDlg* box = OpenDialog<widgets::CMsgDlg>();
                           asked = box != nullptr;
                           if (box != nullptr) {
                               EXPECT_EQ(box->HeadingText(), texts::CalibDlg.DeleteOldDataQuestion);
                               Key(c.answerKey)();
                           }
                       },
                       [&] {
                           shownPath = ValueOf(dlg, CalibDialog::ROW_CSV_PATH);
                           // Nothing is emptied while the dialog is open.
                           EXPECT_EQ(Read(file), c.content);
                       },
                       Key(c.save ? gui::VK_LEFT : gui::VK_ESCAPE)};
        // Run returns after the dialog has closed, so the file read below shows the effect of the
        // save or cancel.
        EXPECT_EQ(Run(dlg, steps), c.save);
        EXPECT_EQ(initial, L"old.csv");
        EXPECT_EQ(asked, c.expectQuestion);
        // The new path is shown whatever the answer was; the question decides about the old data,
        // not about the path.
        EXPECT_EQ(shownPath, platform::Utf8ToWide(file.string()));
        EXPECT_EQ(Read(file), c.after);
    }
}

TEST_F(CalibCsvTest, ACancelledFileDialogChangesNothing)
{
    CalibDialog dlg;
    dlg.settings.km7.csvPath = L"keep.csv";
    // Returning false reports that no file was chosen. NoBox then checks that no delete question
    // follows, and the dialog is still saved, so an unwanted change would show up in the settings.
    dlg.SetFileChooser([](const std::wstring&, std::wstring&) { return false; });
    EXPECT_TRUE(Run(dlg, {SelectRow(dlg, CalibDialog::ROW_CSV_PATH), Key(gui::VK_RIGHT), NoBox(), Key(gui::VK_LEFT)}));
    EXPECT_EQ(dlg.settings.km7.csvPath, L"keep.csv");
    EXPECT_TRUE(dlg.GetPendingCsvReset().empty());
}

TEST_F(CalibCsvTest, TheProgramsFileDialogChoosesThePath)
{
    const std::filesystem::path file = Write("data.csv", "1;2\n");
    // A file that the CSV filter must leave out of the list.
    Write("other.txt", "x");
    CalibDialog dlg;
    // No file chooser is set here, so the row opens FileListDlg. The path names the test folder,
    // but old.csv is never created, so it cannot appear among the listed files.
    dlg.settings.km7.csvPath = platform::Utf8ToWide((folder / "old.csv").string());
    std::vector<std::wstring> listed;
    std::wstring question;
    Steps steps = {SelectRow(dlg, CalibDialog::ROW_CSV_PATH), Key(gui::VK_RIGHT), [&] {
                       auto* files = OpenDialog<widgets::FileListDlg>();
                       // A failed ASSERT inside a step leaves just that lambda; the remaining
                       // steps still run.
                       ASSERT_NE(files, nullptr);
                       for (int i = 0; i < files->List().GetCellCount(); ++i) {
                           listed.push_back(files->List().GetRowValueText(i));
                       }
                       // The folder row, the filter, the new name, "..", then data.csv.
                       for (int i = files->List().GetSelectedIndex(); i < 4; ++i) {
                           Key(gui::VK_DOWN)();
                       }
                       Key(gui::VK_RETURN)();
                   },
                   [&] {
                       auto* box = OpenDialog<widgets::CMsgDlg>();
                       ASSERT_NE(box, nullptr);
                       question = box->HeadingText();
                       // This is F3, the No key: the path is taken over but the file must keep its
                       // content after the save.
                       Key(gui::VK_F1 + 2)();
                   },
                   Key(gui::VK_LEFT)};
    EXPECT_TRUE(Run(dlg, steps));
    // Four fixed rows plus data.csv make five, so other.txt was filtered out. The ASSERT also
    // protects the access to listed[4].
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed[4], L"data.csv") << "only the csv files";
    EXPECT_EQ(question, texts::CalibDlg.DeleteOldDataQuestion);
    EXPECT_EQ(dlg.settings.km7.csvPath, platform::Utf8ToWide(file.string()));
    EXPECT_EQ(Read(file), "1;2\n");
}

// ---- lubrication, stethoscope ---------------------------------------------------------------

TEST_F(AppSettingsDialogsTest, LubricationOpensItsChannelListAtOnce)
{
    // Replaces the fixture's single module by two, so that there is more than one module's worth
    // of channels to list.
    GetInstrument().InitCnt(1, 2);
    struct Case {
        const char* name;
        // A function instead of ready-made steps, because the steps refer to a dialog that is
        // created later, inside the loop.
        std::function<Steps(LubriDialog&)> script;
        bool saved;
        int channel;
    };
    // Both scripts start with keys for the list, without selecting a row or pressing Right, since
    // the list is already open. Down moves from channel 1 to 2 in both: Esc discards that move and
    // cancels the whole dialog, leaving 1, while Enter keeps 2 and closes just the list, so Left
    // is still needed to save.
    const Case cases[] = {
        {"Esc in the list cancels the dialog",
         [this](LubriDialog& d) -> Steps {
             return {[&d] {
                         EXPECT_TRUE(d.IsChoiceListOpen());
                         EXPECT_EQ(ChoiceTexts(d).size(), static_cast<std::size_t>(2 * GetInstrument().GetAcPerModule()));
                     },
                     Key(gui::VK_DOWN), Key(gui::VK_ESCAPE)};
         },
         false, 1},
        {"a chosen channel returns to the dialog",
         [this](LubriDialog& d) -> Steps {
             return {Key(gui::VK_DOWN), Key(gui::VK_RETURN), [&d] { EXPECT_FALSE(d.IsChoiceListOpen()); },
                     Key(gui::VK_LEFT)};
         },
         true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LubriDialog dlg;
        dlg.SetChannel(1);
        EXPECT_EQ(Run(dlg, c.script(dlg)), c.saved);
        EXPECT_EQ(dlg.GetChannel(), c.channel);
    }
}

TEST_F(AppSettingsDialogsTest, StethoscopeWithoutARecordShowsOnlyStereo)
{
    StethoscopeDialog dlg;
    dlg.SetSettings(Tools::StethoscopeSettings{}, false);
    std::vector<std::wstring> labels;
    bool listOpen = false;
    // PickItem comes without SelectRow or Right and would fail if the list were not already open.
    EXPECT_TRUE(Run(dlg, {[&] {
                              labels = Labels(dlg);
                              listOpen = dlg.IsChoiceListOpen();
                          },
                          PickItem(dlg, texts::Common.yes), Key(gui::VK_LEFT)}));
    EXPECT_EQ(labels, std::vector<std::wstring>{texts::StethoscopeDialog.Stereo});
    EXPECT_TRUE(listOpen);
    EXPECT_TRUE(dlg.GetSettings().stereo);
}

TEST_F(AppSettingsDialogsTest, StethoscopePlaybackSpeed)
{
    struct Case {
        const char* name;
        std::wstring typed;
        double expected;
        std::wstring shown;
    };
    // The starting speed is 2, so a refused entry is visible as 2 and cannot be mistaken for the
    // limit. 25 is cut to 10; 0, -1 and x are refused; 0.25 shows that speeds below 1 are
    // accepted. The shown text has no trailing zeros: "1x", "0.25x".
    const Case cases[] = {
        {"25 becomes 10", L"25", 10.0, L"10x"},
        {"0 keeps", L"0", 2.0, L"2x"},
        {"text keeps", L"x", 2.0, L"2x"},
        {"-1 keeps", L"-1", 2.0, L"2x"},
        {"0.25 shows 0.25x", L"0.25", 0.25, L"0.25x"},
        {"1 shows 1x", L"1", 1.0, L"1x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tools::StethoscopeSettings s;
        s.playbackSpeed = 2.0;
        StethoscopeDialog dlg;
        dlg.SetSettings(s, true);
        std::wstring shown;
        // The free value is reached through the list: its user item opens the text entry, and the
        // typed text goes there.
        EXPECT_TRUE(Run(dlg, Join({ChooseAndType(dlg, StethoscopeDialog::ROW_PLAYBACK_SPEED, texts::MeasDlg.user, c.typed),
                                   {[&] { shown = ValueOf(dlg, StethoscopeDialog::ROW_PLAYBACK_SPEED); },
                                    Key(gui::VK_LEFT)}})));
        EXPECT_DOUBLE_EQ(dlg.GetSettings().playbackSpeed, c.expected);
        EXPECT_EQ(shown, c.shown);
    }
}

// ---- ultrasound -----------------------------------------------------------------------------

TEST_F(AppSettingsDialogsTest, UltrasoundScaleMustRiseBeforeItIsSaved)
{
    UltrasoundDlg dlg;
    dlg.settings.dbMin = 10;
    dlg.settings.dbMax = 100;
    dlg.settings.sensor.sensitivity = 7.5f;
    std::wstring heading, message;
    bool stillOpen = false;
    // A minimum of 120 against a maximum of 100 makes the first Left bring up the error box
    // instead of saving. Box records the texts and closes it, and the next step checks that the
    // dialog itself is still running. Raising the maximum to 130 lets the second Left save, which
    // is why Run returns true.
    EXPECT_TRUE(Run(dlg, Join({TypeInto(dlg, UltrasoundDlg::ROW_SCALE_MIN, L"120"),
                               {Key(gui::VK_LEFT), Box(heading, message), [&] { stillOpen = dlg.InModalLoop(); }},
                               TypeInto(dlg, UltrasoundDlg::ROW_SCALE_MAX, L"130"),
                               {Key(gui::VK_LEFT)}})));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(heading, texts::Messages.Error);
    EXPECT_NE(message.find(texts::Ultrasound.ScaleMin), std::wstring::npos);
    // The message must name the limit that was broken, here the maximum of 100 in force at the
    // first attempt.
    EXPECT_NE(message.find(L"100"), std::wstring::npos);
    EXPECT_EQ(dlg.settings.dbMin, 120);
    EXPECT_EQ(dlg.settings.dbMax, 130);
    // The sensitivity was not edited, so it must come through the refused and the accepted save
    // unchanged.
    EXPECT_EQ(dlg.settings.sensor.sensitivity, 7.5f);
}

TEST_F(AppSettingsDialogsTest, UltrasoundEqualEndsAreRefusedToo)
{
    UltrasoundDlg dlg;
    dlg.settings.dbMin = 50;
    dlg.settings.dbMax = 50;
    std::wstring heading, message;
    // With 50 at both ends Left is refused, so the minimum has to be strictly below the maximum.
    // Esc is then needed to leave the dialog, and the false result confirms that Left had not
    // saved it.
    EXPECT_FALSE(Run(dlg, {Key(gui::VK_LEFT), Box(heading, message), Key(gui::VK_ESCAPE)}));
    EXPECT_EQ(heading, texts::Messages.Error);
}

}  // namespace
