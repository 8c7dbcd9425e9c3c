/*
 * Checks the global settings dialog and the small language, keyboard, display, brightness and
 * shortcut dialogs by playing scripted keys into them, and tests the file listing behind the name
 * lists directly. The fixture fills a temporary language folder with names to offer and names to
 * leave out, and restores the shared globals after each test. Most tests change a local set of
 * globals, pass it to SetGlobals and read the outcome with GetGlobals, so the shared ones stay as
 * they were. Where only the rows matter, Rebuild creates them without a modal loop. Two tests
 * reach further: one checks the saved file with a separate reader, the other saves pictures of the
 * dialogs.
 */
#include "dialogs/CGlobalSettingsDialog.hpp"

#include "SettingsDialogSteps.hpp"
#include "TestPaths.hpp"
#include "dialogs/DisplayDlg.hpp"
#include "dialogs/KeyboardDlg.hpp"
#include "dialogs/LanguageDlg.hpp"
#include "dialogs/SettingsDialogOpeners.hpp"
#include "dialogs/ShortcutsDlg.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/SystemPowerManagement.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using GlobalSettingsRow = CGlobalSettingsDialog::RowId;

// The new style (2) and the old one (1).
class GlobalSettingsTest : public dialogtest::SettingsDialogFixture, public testing::WithParamInterface<int> {
protected:
    GlobalSettingsTest() : SettingsDialogFixture(GetParam()) {}

    void SetUp() override
    {
        SettingsDialogFixture::SetUp();
        saved = globals;
        fs::create_directories(languages);
        // Three of these may be offered: Czech, Deutsch.v2 and English. The name with an
        // underscore and the .doc file must be left out.
        for (const char* name : {"English.txt", "Czech.txt", "English_brand.txt", "notes.doc", "Deutsch.v2.txt"}) {
            km7test::WriteAllText(languages / name, "[Common]\n");
        }
        // A folder whose name ends like a language file; it must not be listed as a language.
        fs::create_directories(languages / "Old.txt");
    }
    void TearDown() override
    {
        globals = saved;
        SettingsDialogFixture::TearDown();
    }
    bool NewStyle() const { return GetParam() >= 2; }

    km7test::TempDir dir;
    fs::path languages = dir / "KM7lang";
    InstrumentGlobals saved{InstrumentGlobals::BeforeStart{}};
};

INSTANTIATE_TEST_SUITE_P(Styles, GlobalSettingsTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

TEST(ListFileNamesTest, OnlyTheExtensionIsRemovedAndOnlyItsFilesListed)
{
    km7test::TempDir dir;
    // Each name tries one rule: "dark.v2.col" loses only its last part, "Blue.COL" matches
    // whatever the case of its extension, and ".col" has no name left and is dropped.
    for (const char* name : {"dark.v2.col", "dark.col", "Blue.COL", "readme.txt", "x_y.col", ".col"}) {
        km7test::WriteAllText(dir / name, "");
    }
    fs::create_directories(dir / "folder.col");
    std::vector<std::wstring> names;
    // The result comes back sorted, and the folder named folder.col is not in it.
    ListFileNames(names, dir.Wide(), L".col", false);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Blue", L"dark", L"dark.v2", L"x_y"}));
    // With the last argument true, names holding an underscore are dropped, here x_y. The vector
    // still holds the first result, so this also shows that a call replaces the contents and does
    // not add to them.
    ListFileNames(names, dir.Wide(), L".col", true);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Blue", L"dark", L"dark.v2"}));
    // A missing folder gives an empty list and clears the four-call-old names without an error.
    ListFileNames(names, km7test::WidePath(dir / "missing"), L".col", false);
    EXPECT_TRUE(names.empty());
}

TEST_P(GlobalSettingsTest, RowsFollowTheInterfaceStyleAndTheLanguages)
{
    struct Case {
        const char* name;
        // The files to remove before the case, not the ones to add. The second case leaves English
        // alone, and with nothing to choose from the language row goes away.
        std::vector<const char*> files;
        bool languageRow;
    };
    const Case cases[] = {
        {"two languages", {}, true},
        {"one language", {"Czech.txt", "Deutsch.v2.txt"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* file : c.files) {
            fs::remove(languages / file);
        }
        CGlobalSettingsDialog dlg;
        InstrumentGlobals g = globals;
        g.language = L"English";
        dlg.SetGlobals(g, km7test::WidePath(languages));
        dlg.Rebuild(false);
        // RowIndex turns a row id into its present position and gives a negative number when the
        // style or the data leave the row out.
        const bool dateRow = RowIndex(dlg, GlobalSettingsRow::ROW_DATE_FORMAT) >= 0;
        const bool languageRow = RowIndex(dlg, GlobalSettingsRow::ROW_LANGUAGE) >= 0;
        EXPECT_EQ(dateRow, !NewStyle());
        EXPECT_EQ(languageRow, !NewStyle() && c.languageRow);
        // Nineteen rows are common to both styles. The old style adds the date format and, with
        // more than one language, the language: 21 rows in the first case and 20 in the second.
        EXPECT_EQ(Labels(dlg).size(), 19u + (dateRow ? 1 : 0) + (languageRow ? 1 : 0));
        for (const std::wstring& name : dlg.LanguageNames()) {
            EXPECT_EQ(name.find(L'_'), std::wstring::npos);
        }
    }
}

TEST_P(GlobalSettingsTest, LanguagesWithAnUnderscoreAreNeverOffered)
{
    if (NewStyle()) {
        GTEST_SKIP() << "the language row is the old style's";
    }
    CGlobalSettingsDialog dlg;
    InstrumentGlobals g = globals;
    // Starting from another language proves that the pick below was stored, and with the part
    // after its dot intact.
    g.language = L"Czech";
    dlg.SetGlobals(g, km7test::WidePath(languages));
    std::vector<std::wstring> items;
    Script(dialogtest::SettingsDialogFixture::Join(
        {Open(dlg, GlobalSettingsRow::ROW_LANGUAGE), {[&] { items = Items(dlg); }, Pick(dlg, L"Deutsch.v2"), Key(gui::VK_RETURN),
                                        Key(gui::VK_LEFT)}}));
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_EQ(items, (std::vector<std::wstring>{L"Czech", L"Deutsch.v2", L"English"}));
    EXPECT_EQ(dlg.GetGlobals().language, L"Deutsch.v2");
}

TEST_P(GlobalSettingsTest, RouteAutoSaveIsForcedOnWithoutRouteValues)
{
    CGlobalSettingsDialog dlg;
    InstrumentGlobals g = globals;
    // Without route values both lists offer only "on", whatever the stored flags say.
    g.routeGraphVisibility = false;
    g.routeSave = false;
    g.routeForward = false;
    dlg.SetGlobals(g, km7test::WidePath(languages));
    std::vector<std::wstring> saveItems, forwardItems;
    Script(Join({Open(dlg, GlobalSettingsRow::ROW_ROUTE_SAVE),
                 {[&] { saveItems = Items(dlg); }, Key(gui::VK_ESCAPE)},
                 Open(dlg, GlobalSettingsRow::ROW_ROUTE_FORWARD),
                 {[&] { forwardItems = Items(dlg); }, Key(gui::VK_ESCAPE)},
                 Choose(dlg, GlobalSettingsRow::ROW_CASCADE, L"64"),
                 {Key(gui::VK_LEFT)}}));
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_EQ(saveItems, std::vector<std::wstring>{texts::Common.on});
    EXPECT_EQ(forwardItems, std::vector<std::wstring>{texts::Common.on});
    EXPECT_TRUE(dlg.GetGlobals().routeSave);
    EXPECT_FALSE(dlg.GetGlobals().routeForward);
    EXPECT_EQ(dlg.GetGlobals().cascadeSpectra, 64);
}

TEST_P(GlobalSettingsTest, PowerFrequencyFollowsTheFrequencyUnit)
{
    CGlobalSettingsDialog dlg;
    InstrumentGlobals g = globals;
    g.frequencyUnit = k6120::UNIT_ID_HZ;
    g.utilityFreq = 50.0;
    dlg.SetGlobals(g, km7test::WidePath(languages));
    std::wstring labelHz, valueHz, labelRpm, valueRpm;
    std::vector<std::wstring> items;
    // Builds a step that reads the row when it runs, not when the script is put together. It runs
    // once before and once after the change of unit, and looks the position up each time.
    const auto read = [&](std::wstring& label, std::wstring& value) {
        return [&] {
            const int row = RowIndex(dlg, GlobalSettingsRow::ROW_POWER_FREQUENCY);
            // The row must exist before its position is used to fetch it.
            ASSERT_GE(row, 0);
            label = dlg.GetRow(row)->Label();
            value = dlg.GetRowValueText(row);
        };
    };
    Script(Join({{read(labelHz, valueHz)},
                 Choose(dlg, GlobalSettingsRow::ROW_FREQUENCY_UNIT, L"RPM"),
                 {read(labelRpm, valueRpm)},
                 Open(dlg, GlobalSettingsRow::ROW_POWER_FREQUENCY),
                 {[&] { items = Items(dlg); }, Key(gui::VK_ESCAPE), Key(gui::VK_LEFT)}}));
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_EQ(labelHz, L"Power/Line Frequency[Hz]");
    EXPECT_EQ(valueHz, L"50");
    EXPECT_EQ(labelRpm, L"Power/Line Frequency[RPM]");
    // One hertz is 60 turns a minute, so 50 Hz shows as 3000, and the 60 Hz item shows as 3600.
    EXPECT_EQ(valueRpm, L"3000");
    EXPECT_EQ(items, (std::vector<std::wstring>{L"undef", L"3000", L"3600", L"user"}));
    // Only the display is converted. The stored frequency stays in hertz whichever unit is chosen.
    EXPECT_EQ(dlg.GetGlobals().utilityFreq, 50.0);
    EXPECT_EQ(dlg.GetGlobals().frequencyUnit, k6120::UNIT_ID_RPM);
}

TEST_P(GlobalSettingsTest, TypedPowerFrequencies)
{
    struct Case {
        const char* name;
        std::wstring text;
        double stored;
        std::wstring shown;
        int preselected;  // the item that holds the value, else "user"
    };
    // The list is undef, 50, 60, user, with indexes 0 to 3. "-60" loses its sign and matches item
    // 2; "abc" counts as zero and shows as undef; 16.7 matches no fixed item and falls to "user".
    const Case cases[] = {
        {"negative", L"-60", 60.0, L"60", 2},
        {"no number", L"abc", 0.0, L"undef", 0},
        {"decimals", L"16.7", 16.7, L"16.7", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGlobalSettingsDialog dlg;
        InstrumentGlobals g = globals;
        g.frequencyUnit = k6120::UNIT_ID_HZ;
        // The start value would be item 1, which no case expects, so a typed text that was ignored
        // cannot pass.
        g.utilityFreq = 50.0;
        dlg.SetGlobals(g, km7test::WidePath(languages));
        std::wstring shown;
        int preselected = -1;
        Script(Join({TypeUser(dlg, GlobalSettingsRow::ROW_POWER_FREQUENCY, c.text),
                     {[&] { shown = dlg.GetRowValueText(RowIndex(dlg, GlobalSettingsRow::ROW_POWER_FREQUENCY)); }},
                     Open(dlg, GlobalSettingsRow::ROW_POWER_FREQUENCY),
                     {[&] { preselected = dlg.GetChoiceList()->GetSelectedIndex(); }, Key(gui::VK_ESCAPE),
                      Key(gui::VK_LEFT)}}));
        EXPECT_TRUE(dlg.DoModal());
        EXPECT_DOUBLE_EQ(dlg.GetGlobals().utilityFreq, c.stored);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(preselected, c.preselected);
    }
}

TEST_P(GlobalSettingsTest, ValuesOutsideTheirListsShowQuestionMarks)
{
    CGlobalSettingsDialog dlg;
    InstrumentGlobals g = globals;
    // Each of these six values lies outside the list of its row. The row must still be drawn, with
    // question marks in place of a text.
    g.unitsType = 7;
    g.phaseRange = 5;
    g.cascadeSpectra = 256;
    g.cursorType = -1;
    g.wavEncoding = 9;
    g.frequencyUnit = k6120::UNIT_ID_METER;
    dlg.SetGlobals(g, km7test::WidePath(languages));
    dlg.Rebuild(false);
    // These are row ids, not positions, so each one goes through RowIndex before its text is read.
    for (const int row : {GlobalSettingsRow::ROW_UNITS, GlobalSettingsRow::ROW_PHASE_RANGE, GlobalSettingsRow::ROW_CASCADE, GlobalSettingsRow::ROW_CURSOR_TYPE,
                          GlobalSettingsRow::ROW_WAV_ENCODING, GlobalSettingsRow::ROW_FREQUENCY_UNIT}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(dlg.GetRowValueText(RowIndex(dlg, row)), L"???");
    }
    // Not a frequency unit: the power frequency is in Hz.
    EXPECT_EQ(dlg.GetRow(RowIndex(dlg, GlobalSettingsRow::ROW_POWER_FREQUENCY))->Label(), L"Power/Line Frequency[Hz]");
}

// The opener saves [globals]: an independent reader finds the typed frequency in the file.
TEST_P(GlobalSettingsTest, TheOpenerSavesTheTypedPowerFrequency)
{
    const fs::path file = dir / "KM7.cfg";
    // The settings file lies in the test's temporary folder, where the separate reader below can
    // find what the opener wrote.
    ASSERT_TRUE(instrumentConfig.Open(km7test::WidePath(file)));
    globals.utilityFreq = 50.0;
    globals.frequencyUnit = k6120::UNIT_ID_HZ;
    // The dialog exists only while the opener runs, so the first step looks it up and then queues
    // the typing and the accepting key.
    Script({[this] {
        auto* dlg = OpenDialog<CGlobalSettingsDialog>();
        ASSERT_NE(dlg, nullptr);
        for (auto& step : TypeUser(*dlg, GlobalSettingsRow::ROW_POWER_FREQUENCY, L"-60")) {
            Then(step);
        }
        Then(Key(gui::VK_LEFT));
    }});
    const SettingsDialogResult result = OpenGlobalSettingsDialog();
    instrumentConfig.Open(L"");
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(globals.utilityFreq, 60.0);
    if (km7test::Python3().empty()) {
        // The checks of the dialog itself have already run by now; without Python only the look
        // into the file is left out.
        GTEST_SKIP() << "no python3";
    }
    const std::string command =
        km7test::Python3() +
        " -c \"import configparser,sys; raw=open(sys.argv[1],'rb').read(); "
        "text=raw.decode('utf-16') if raw[:2] in (b'\\xff\\xfe', b'\\xfe\\xff') else raw.decode('utf-8'); "
        "c=configparser.ConfigParser(strict=False, interpolation=None); c.read_string(text); "
        "print(float(c['globals']['utility freq']))\" '" +
        file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    ASSERT_TRUE(read);
    // The reader converts the text to a number before printing it, so 60 and 60.000 in the file
    // both give this line. The test fixes the value and not its spelling.
    EXPECT_EQ(std::string(line), "60.0\n");
}

// ---- the small dialogs ----------------------------------------------------------------------------

TEST_P(GlobalSettingsTest, LanguageDialogOffersEveryLanguageInBothStyles)
{
    LanguageDlg dlg;
    InstrumentGlobals g = globals;
    g.language = L"English";
    dlg.SetGlobals(g, km7test::WidePath(languages));
    std::vector<std::wstring> items;
    // One row: its list opens at once.
    Script({[&] { items = Items(dlg); }, Pick(dlg, L"Czech"), Key(gui::VK_RETURN), Key(gui::VK_LEFT)});
    EXPECT_TRUE(dlg.DoModal());
    // The same names as in the language row of the large dialog, but here the new style offers
    // them as well.
    EXPECT_EQ(items, (std::vector<std::wstring>{L"Czech", L"Deutsch.v2", L"English"}));
    EXPECT_EQ(dlg.GetGlobals().language, L"Czech");
}

TEST_P(GlobalSettingsTest, KeyboardDialogSwitchesTheBacklight)
{
    KeyboardDlg dlg;
    InstrumentGlobals g = globals;
    g.keyboardBacklight = false;
    dlg.SetGlobals(g);
    // The dialog has a single row whose list is already open, so the script picks at once without
    // opening it.
    Script({Pick(dlg, texts::Common.on), Key(gui::VK_RETURN), Key(gui::VK_LEFT)});
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_TRUE(dlg.GetGlobals().keyboardBacklight);
}

TEST_P(GlobalSettingsTest, DisplayDialogRows)
{
    struct Case {
        const char* name;
        bool brightness;
        bool window;
        std::vector<std::wstring> rows;
    };
    const bool touch = NewStyle();
    // Brightness needs a backend, and the touchscreen row needs both the new style and a run
    // outside a window. With neither, the dialog has no rows at all.
    const Case cases[] = {
        {"no brightness, in a window", false, true, {}},
        {"no brightness, on the instrument", false, false,
         touch ? std::vector<std::wstring>{L"Enable Touchscreen"} : std::vector<std::wstring>{}},
        {"brightness, on the instrument", true, false,
         touch ? std::vector<std::wstring>{L"Brightness [%]", L"Enable Touchscreen"}
               : std::vector<std::wstring>{L"Brightness [%]"}},
    };
    utils::SystemPowerManagement& power = utils::GetSystemPowerManagement();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int level = 40;
        if (c.brightness) {
            // The backend is a reader and a writer over the local level, so no real display is
            // touched.
            power.SetBrightnessBackend({[&] { return static_cast<unsigned>(level); }, [&](int p) { level = p; }});
        } else {
            // An empty backend stands for a display whose brightness cannot be set, which removes
            // the row.
            power.SetBrightnessBackend({});
        }
        DisplayDlg dlg;
        InstrumentGlobals g = globals;
        g.virtualUseWindow = c.window;
        dlg.SetGlobals(g);
        dlg.Rebuild(false);
        EXPECT_EQ(Labels(dlg), c.rows);
        if (c.brightness) {
            EXPECT_EQ(dlg.GetRowValueText(RowIndex(dlg, DisplayDlg::ROW_BRIGHTNESS)), L"40");
        }
    }
    // The last case leaves a backend that refers to a level which no longer exists, so it has to
    // be taken away before anything asks for the brightness again.
    power.SetBrightnessBackend({});
}

// The Brightness row runs the brightness dialog, which sets the display at once; the row then
// shows the new value without a choice list.
TEST_P(GlobalSettingsTest, TheBrightnessRowRunsTheBrightnessDialog)
{
    utils::SystemPowerManagement& power = utils::GetSystemPowerManagement();
    int level = 40;
    // Records every write, not just the last one, so a repeated or needless setting would show up.
    std::vector<int> written;
    power.SetBrightnessBackend({[&] { return static_cast<unsigned>(level); }, [&](int p) {
                                    written.push_back(p);
                                    level = p;
                                }});
    DisplayDlg dlg;
    InstrumentGlobals g = globals;
    g.virtualUseWindow = true;  // only the Brightness row
    dlg.SetGlobals(g);
    std::wstring shown;
    // Starts as true so that the final check for false also proves that the step ran.
    bool listOpen = true;
    // One row: the brightness dialog opens at once.
    Script({Key(gui::VK_UP), Key(gui::VK_RETURN),
            [&] {
                shown = dlg.GetRowValueText(RowIndex(dlg, DisplayDlg::ROW_BRIGHTNESS));
                listOpen = dlg.IsChoiceListOpen();
            },
            Key(gui::VK_ESCAPE)});
    EXPECT_FALSE(dlg.DoModal());
    // Both functions refer to locals of this test, so the backend is removed as soon as the dialog
    // has closed.
    power.SetBrightnessBackend({});
    // Exactly one write: opening the brightness dialog, confirming it and cancelling the outer
    // dialog add no others.
    EXPECT_EQ(written, std::vector<int>{50});
    EXPECT_EQ(shown, L"50");
    EXPECT_FALSE(listOpen);
    EXPECT_EQ(dlg.GetBrightness(), 50u);
    // Cancelling the dialog does not set the brightness again.
    EXPECT_EQ(level, 50);
}

TEST_P(GlobalSettingsTest, ShortcutsOfferTheScreensActions)
{
    struct Case {
        const char* name;
        // Minus one shows a row for every key. Otherwise only the key at this index gets a row, so
        // index 2 gives the single label "3".
        int onlyIndex;
        // One action code per key, in key order. The dialog works on this list in place, and
        // "result" is the same list after the pick.
        std::vector<std::int32_t> actions;
        std::vector<std::wstring> rows;
        std::vector<std::int32_t> result;
    };
    const Case cases[] = {
        {"every key, the first changed", -1, {26, 0, 16}, {L"1", L"2", L"3"}, {1, 0, 16}},
        {"one key whose action is not offered", 2, {26, 0, 13}, {L"3"}, {26, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutsDlg dlg;
        dlg.actions = c.actions;
        dlg.onlyIndex = c.onlyIndex;
        for (const std::int32_t code : ShortcutActionOrder()) {
            // Code 13 is marked as not offered. In the second case the third key holds just this
            // code, to show what happens to an assignment that cannot be chosen any more.
            dlg.offeredActions.push_back({code, code != 13});
        }
        std::vector<std::wstring> rows, items;
        std::wstring shown;
        int preselected = -1;
        dialogtest::SettingsDialogFixture::Steps steps;
        if (c.onlyIndex >= 0) {
            // One row: its list is open at once.
            steps = {[&] {
                         rows = Labels(dlg);
                         shown = dlg.GetRowValueText(0);
                         items = Items(dlg);
                         preselected = dlg.GetChoiceList()->GetSelectedIndex();
                     },
                     Pick(dlg, k6120::GetShortcutActionTextOneLine(1)), Key(gui::VK_RETURN), Key(gui::VK_LEFT)};
        } else {
            // With several rows no list is open at the start, so the first row is selected and
            // Right opens its list before the pick.
            steps = {[&] { rows = Labels(dlg); }, [&dlg] { dlg.Select(0, true); }, Key(gui::VK_RIGHT),
                     [&] { items = Items(dlg); }, Pick(dlg, k6120::GetShortcutActionTextOneLine(1)),
                     Key(gui::VK_RETURN), Key(gui::VK_LEFT)};
        }
        // The steps write to the locals above by reference, which works because they are played
        // inside DoModal, while those are still alive.
        Script(steps);
        EXPECT_TRUE(dlg.DoModal());
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(items.size(), 31u);
        // Only the edited key takes action 1: {26, 0, 16} becomes {1, 0, 16}, and {26, 0, 13}
        // becomes {26, 0, 1}.
        EXPECT_EQ(dlg.actions, c.result);
        if (c.onlyIndex >= 0) {
            // The row still names the action that is not offered, while the list has no item for
            // it and starts at its first one.
            EXPECT_EQ(shown, k6120::GetShortcutActionTextOneLine(13));
            EXPECT_EQ(preselected, 0);
        }
    }
}

}  // namespace

namespace {

// The dialogs as a person sees them, saved beside the build for a look: each one draws its rows
// over the screen (the picture differs from the empty screen).
TEST_P(GlobalSettingsTest, PicturesOfTheDialogs)
{
    const fs::path pictures = fs::path(KM7_BINARY_DIR) / "tests" / "dialogs" / "pictures";
    fs::create_directories(pictures);
    const std::string style = NewStyle() ? "new" : "old";
    // Painting still under way must finish before the empty screen is taken, or it would count as
    // a difference made by the dialog.
    driver.RunUntilIdle();
    const gui::Rect screen{0, 0, 1280, 800};
    const gui::Bitmap empty = driver.Snapshot(screen);
    const auto shoot = [&](ModalParamDlg& dlg, const std::string& name) {
        // Stays 0 if the step does not run, so a dialog that failed to open fails the check below.
        int differing = 0;
        // The picture has to be taken from inside the script, while the modal loop still holds the
        // dialog on the screen.
        Script({[&] {
                    driver.RunUntilIdle();
                    const gui::Bitmap shown = driver.Snapshot(screen);
                    differing = gui::test::DifferingPixels(empty, shown);
                    // The style is part of the file name, as in global_settings_old.png, so the
                    // second run does not overwrite the pictures of the first.
                    EXPECT_TRUE(shown.SavePng((pictures / (name + "_" + style + ".png")).string()));
                },
                Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)});
        dlg.DoModal();
        // The screen has 1280 times 800, or 1,024,000 pixels, so the limit is about a thousandth
        // of it: enough to rule out stray pixels, and low enough for a small dialog.
        EXPECT_GT(differing, 1000) << name;
    };
    InstrumentGlobals g = globals;
    g.language = L"English";
    CGlobalSettingsDialog global;
    global.SetGlobals(g, km7test::WidePath(languages));
    shoot(global, "global_settings");
    ShortcutsDlg shortcuts;
    // Nine keys, with actions on the first and the eighth and zero on the others, so the picture
    // shows both kinds of row.
    shortcuts.actions = {26, 0, 0, 0, 0, 0, 0, 16, 0};
    for (const std::int32_t code : ShortcutActionOrder()) {
        shortcuts.offeredActions.push_back({code, true});
    }
    shoot(shortcuts, "shortcuts");
}

}  // namespace
