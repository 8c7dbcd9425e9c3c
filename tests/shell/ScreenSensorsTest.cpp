// The sensors menu of the screens, the channel dialogs it opens, the profiles list and the
// shortcut keys' dialog.
#include "ScreenFixture.hpp"

#include "dialogs/AcPointDialog.hpp"
#include "dialogs/ModalParamDlg.hpp"
#include "dialogs/ShortcutsDlg.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "shell/ShellBoxes.hpp"
#include "sources/CommDev.hpp"
#include "sources/SignalSourceHw.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"

#include <gtest/gtest.h>

#include "TestPaths.hpp"

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>

namespace screentest {
namespace {

namespace fs = std::filesystem;
using Row = AcPointDialog::RowId;

// A record being played: its own sensors, which the sensors menu edits for the analysis.
class PlayedRecord : public ModuleRecordFile {
public:
    std::uint64_t GetBlockCount() const override { return 10; }
    std::uint32_t GetModuleNumber() const override { return 0; }
    const std::wstring& GetFolder() const override { return folder; }
    const std::wstring& GetName() const override { return name; }
    std::wstring GetFileName() const override { return name; }
    // Four channels each: 0 to 3 give the address of the record's own settings, which a test can
    // read or change through its pointer, and 4 or more gives nullptr instead of reading past the
    // array.
    k6120::SensorSettings* GetAcChannel(std::uint32_t channel) override { return channel < 4 ? &ac[channel] : nullptr; }
    k6120::DcSensorSettings* GetDcChannel(std::uint32_t channel) override { return channel < 4 ? &dc[channel] : nullptr; }
    k6120::TachoSettings* GetTacho() override { return &tacho; }
    bool IsAcChannelOn(std::uint32_t) const override { return true; }
    bool IsAtStart() const override { return atStart; }
    bool HasFlag() const override { return flag; }
    // Only notes the mode, so a test can read back what the screen asked for; nothing is played.
    void SetPlaybackStart(int mode) override { playbackStart = mode; }

    bool atStart = true;
    bool flag = true;
    // -1 is none of the modes the tests expect (0, 1, 2), so finding it still there means
    // SetPlaybackStart was not called.
    int playbackStart = -1;

    std::wstring folder = L"rec";
    std::wstring name = L"played";
    std::array<k6120::SensorSettings, 4> ac{};
    std::array<k6120::DcSensorSettings, 4> dc{};
    k6120::TachoSettings tacho;
};

// Runs the tests once per style and stands in for the user. Message boxes are answered by a hook
// and collected in shownBoxes, while settings dialogs are worked by the steps in script, run one
// by one when the driver is idle. A test therefore fills script and boxAnswer first and then makes
// the call that opens the dialog.
class SensorScreen : public ScreenFixture, public testing::WithParamInterface<int> {
protected:
    SensorScreen() : ScreenFixture(GetParam()) {}
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // The globals are copied before the reset and Init below, so TearDown can put back the
        // state from before the test.
        savedGlobals = globals;
        ResetInstrumentForTest();
        instrumentConfig.Init(L"", L"");
        // Each box is kept as heading, bar, message, so one without a heading starts with the bar,
        // as in the profile test. The answer is read from boxAnswer when the box comes up, so a
        // test may change it between two boxes.
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            shownBoxes.push_back(heading + L"|" + message);
            return boxAnswer;
        });
        // One step runs per idle call, and false says that no step is left. The counter moves on
        // before the step runs, and the step is a copy: if a step opens a dialog with a loop of
        // its own, the idle calls in that loop go on with the following step instead of repeating
        // this one.
        driver.OnIdle([this] {
            if (step >= script.size()) {
                return false;
            }
            auto next = script[step++];
            next();
            return true;
        });
    }
    void TearDown() override
    {
        // The idle callback and the box hook both hold this fixture's address, so they are taken
        // away before anything else is torn down.
        driver.OnIdle({});
        boxes = {};
        ResetInstrumentForTest();
        instrumentConfig.Init(L"", L"");
        // Put back after the reset and Init, so that nothing these calls may set in the globals is
        // carried into the next test.
        globals = savedGlobals;
        ScreenFixture::TearDown();
    }

    // Replaces the steps and starts again from the first. Nothing runs here; the steps wait for
    // the driver's idle calls, so this has to come before the call that opens the dialog.
    // Afterwards step >= script.size() tells that all of them were started.
    void Script(std::vector<std::function<void()>> steps)
    {
        script = std::move(steps);
        step = 0;
    }
    // Gives back a step and sends nothing yet. Inside another step it has to be called at once, as
    // in Key(gui::VK_RIGHT)().
    std::function<void()> Key(int vk)
    {
        return [this, vk] {
            driver.KeyDown(vk);
            driver.KeyUp(vk);
        };
    }
    std::function<void()> Typed(std::wstring text)
    {
        return [this, text] { driver.Type(text); };
    }
    // Finds the running dialog by its type. The search starts at the window with the focus and
    // climbs through its parents, so the innermost match wins; nullptr means there is none, and
    // callers check for it.
    template <class W>
    W* Open()
    {
        for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
            if (auto* found = dynamic_cast<W*>(w)) {
                return found;
            }
        }
        // If the focus is in no such window, the main window's direct children are tried; deeper
        // ones are not searched.
        for (gui::Window* child : main.Children()) {
            if (auto* found = dynamic_cast<W*>(child)) {
                return found;
            }
        }
        return nullptr;
    }
    // Opens the row of the running settings dialog.
    std::function<void()> OpenRow(int id)
    {
        return [this, id] {
            ModalParamDlg* d = Open<ModalParamDlg>();
            // An ASSERT inside a step leaves only that step. The test is marked as failed, but the
            // steps after it still run.
            ASSERT_NE(d, nullptr);
            // The row is looked up by its id, not by a fixed position, so the step does not depend
            // on which other rows the dialog shows.
            for (int i = 0; i < d->GetCellCount(); ++i) {
                if (d->GetRowId(i) == id) {
                    d->Select(i, true);
                    Key(gui::VK_RIGHT)();
                    return;
                }
            }
            ADD_FAILURE() << "no row " << id;
        };
    }
    // Picks a value by its shown text, which must match exactly, and confirms it with Enter. The
    // choice list has to be open already, so this step follows OpenRow; without a list it fails at
    // the second ASSERT.
    std::function<void()> Choose(std::wstring text)
    {
        return [this, text] {
            ModalParamDlg* d = Open<ModalParamDlg>();
            ASSERT_NE(d, nullptr);
            ModalParamSubmenu* list = d->GetChoiceList();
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
    // Reduces the menu to the kinds of its rows. A row id is channel * 256 + kind: 0 * 256 + 1 is
    // the first AC channel, and 1 * 256 + 1 = 257 gives kind 1 as well. Without a menu the result
    // is empty.
    static std::vector<int> MenuKinds(Screen& screen)
    {
        std::vector<int> kinds;
        widgets::MyListBox* menu = screen.GetMenuList();
        for (int i = 0; menu && i < menu->GetRowCount(); ++i) {
            kinds.push_back(menu->GetRowId(i) % 256);
        }
        return kinds;
    }

    InstrumentGlobals savedGlobals;
    utils::HookRegistration boxes;
    std::vector<std::wstring> shownBoxes;
    int boxAnswer = BOX_OK;
    std::vector<std::function<void()>> script;
    std::size_t step = 0;
};

TEST_P(SensorScreen, TheMenuHasAllRowsOnlyForTwoChannelsOrMore)
{
    struct Case {
        int ac;
        std::vector<int> kinds;
    };
    // With one AC channel the kinds 2, 3 and 4 are missing; a second channel brings them in along
    // with its own row of kind 1, which makes 8 rows instead of 4.
    const Case cases[] = {
        {1, {1, 5, 7, 9}},
        {2, {1, 1, 2, 3, 4, 5, 7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ac);
        // Both cases run in one test, so the instrument is reset to keep the channels and the
        // sensor name of the first out of the second.
        ResetInstrumentForTest();
        Instrument& instrument = GetInstrument();
        instrument.InitCnt(1, 1);
        instrument.InitChannelsCnt(c.ac, 1);
        k6120::SensorSettings named = *instrument.GetAcChannel(0);
        named.name.Set("Motor");
        instrument.SetAcChannel(0, &named);
        TestScreen screen;
        // The key bar is handed the address of the label, so the label is static and outlives the
        // call that sets the key. Its line break is there to show that the title puts a space in
        // its place.
        static const std::wstring label = L"Sen\nsors";
        screen.ownKeys = [](TestScreen& s) {
            widgets::FnKeyBar::SetKey(7, &label, true, nullptr, &s.Handlers().sensorsMenu);
        };
        ASSERT_TRUE(screen.Create(&main));
        screen.UpdateKeyBar();
        screen.OpenSensorsMenu();
        // New style: the label of the menu's key, on one line, heads the menu.
        EXPECT_EQ(screen.GetScreenTitle(), NewStyle() ? L"Sen sors" : L"");
        ASSERT_NE(screen.GetMenuList(), nullptr);
        EXPECT_EQ(MenuKinds(screen), c.kinds);
        widgets::MyListBox& menu = *screen.GetMenuList();
        // A channel with a sensor names it; a DC channel without one shows its label alone.
        std::wstring text;
        menu.GetCellText(0, text);
        EXPECT_NE(text.find(L" - Motor"), std::wstring::npos) << platform::WideToUtf8(text);
        // The AC channels fill rows 0 to c.ac - 1, so this is the first row behind them: row 1, of
        // kind 5, with one channel, and row 2, of kind 2, with two.
        menu.GetCellText(c.ac, text);
        EXPECT_EQ(text.find(L" - "), std::wstring::npos) << platform::WideToUtf8(text);
        menu.GetCellText(menu.GetRowCount() - 1, text);
        EXPECT_EQ(text, texts::MenuSensors.SettlingProlongation);
        screen.CloseMenu(false);
    }
}

TEST_P(SensorScreen, EditingAllAcChannelsAppliesOnlyTheChangedRows)
{
    Instrument& instrument = GetInstrument();
    instrument.InitCnt(1, 1);
    instrument.InitChannelsCnt(2, 1);
    k6120::SensorSettings first = *instrument.GetAcChannel(0);
    // Both channels start with ICP off but differ in sensitivity and unit. Choosing "on" is thus a
    // real change for both, while the two other rows have no common value that could be written
    // back unnoticed.
    first.icp = false;
    first.sensitivity = 100.0f;
    first.unit = k6120::UNIT_G;
    k6120::SensorSettings second = first;
    second.sensitivity = 50.0f;
    second.unit = k6120::UNIT_MM_S;
    instrument.SetAcChannel(0, &first);
    instrument.SetAcChannel(1, &second);
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    Script({OpenRow(Row::ROW_ICP), Choose(texts::Common.on), Key(gui::VK_LEFT)});
    // Row id 2 is kind 2, the row for all AC channels. The call returns after the script has
    // closed the dialog, so the results can be checked right behind it.
    screen.OnSensorsMenuChosen(2, 2, texts::MenuSensors.AllAc);
    // A step left over would mean that the dialog ended before the script did, or never came up.
    EXPECT_TRUE(step >= script.size());
    for (std::uint32_t n : {0u, 1u}) {
        EXPECT_TRUE(instrument.GetAcChannel(n)->icp) << n;
    }
    // The rows that differed and were not touched keep each channel's own value.
    EXPECT_FLOAT_EQ(instrument.GetAcChannel(0)->sensitivity, 100.0f);
    EXPECT_FLOAT_EQ(instrument.GetAcChannel(1)->sensitivity, 50.0f);
    EXPECT_EQ(instrument.GetAcChannel(1)->unit, k6120::UNIT_MM_S);
    EXPECT_TRUE(shownBoxes.empty());
}

TEST_P(SensorScreen, AChangedSensorReachesTheFrontEndAndARecordOnlyShowsTheMessage)
{
    simfrontend::SimulatedFrontEndBus bus;
    SignalSourceHw::ResetConnectionTableForTest();
    const auto device = bus.Add("KM7", "SIM00001");
    LoadFtdiDriver();
    instrumentConfig.multiplexer.port = -1;
    Instrument& instrument = GetInstrument();
    instrument.InitCnt(1, 1);
    instrument.GetModule(0)->kind = SourceKind::Hardware;
    k6120::SensorSettings sensor = *instrument.GetAcChannel(0);
    // ICP is switched off first, so that choosing "on" in the dialog is a change that has to be
    // sent.
    sensor.icp = false;
    instrument.SetAcChannel(0, &sensor);
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));

    // Counted just before the edit, so frames sent while the screen was set up are not taken for
    // the edit's own.
    const int framesBefore = device->GetFramesReceived();
    Script({OpenRow(Row::ROW_ICP), Choose(texts::Common.on), Key(gui::VK_LEFT)});
    screen.OnSensorsMenuChosen(2, 0 * 256 + 1, L"AC 1");
    EXPECT_TRUE(instrument.GetAcChannel(0)->icp);
    EXPECT_GT(device->GetFramesReceived(), framesBefore);
    EXPECT_TRUE(shownBoxes.empty());

    // The same change on a played record: the analysis takes it, the hardware hears nothing.
    auto record = std::make_unique<PlayedRecord>();
    // The module takes over the record below; this plain pointer stays good for the checks as long
    // as the module keeps it.
    PlayedRecord* played = record.get();
    played->ac[0].icp = false;
    instrument.GetModule(0)->kind = SourceKind::Record;
    instrument.GetModule(0)->record = std::move(record);
    // A new count is needed because the first edit has already sent frames; from here on the
    // number must not move at all.
    const int framesBetween = device->GetFramesReceived();
    Script({OpenRow(Row::ROW_ICP), Choose(texts::Common.on), Key(gui::VK_LEFT)});
    screen.OnSensorsMenuChosen(2, 0 * 256 + 1, L"AC 1");
    EXPECT_TRUE(played->ac[0].icp);
    EXPECT_EQ(device->GetFramesReceived(), framesBetween);
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_NE(shownBoxes[0].find(texts::Messages.VirtualSensorEditing), std::wstring::npos);
    UnloadFtdiDriver();
}

// Where a played record goes on when measuring starts again: the global setting, or the user's
// answer when the setting asks; nothing is asked or changed for a record at its start.
TEST_P(SensorScreen, RecordStartChoiceReachesThePlayedRecords)
{
    Instrument& instrument = GetInstrument();
    instrument.InitCnt(1, 1);
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    // The setting 1 (begin) or 2 (again) is passed on as the mode, and 3 asks: F4 gives 1, F5
    // gives 2 and F6 gives 0. With noQuestion the mode is 0 even though the setting is 2. An
    // expected -1 means that the record was not told anything.
    const struct Case {
        const char* name;
        bool atStart;
        bool noQuestion;
        std::int32_t setting;
        int answer;
        int expected;
        std::size_t asked;
    } cases[] = {
        {"at its start", true, false, 1, BOX_OK, -1, 0},
        {"setting: begin", false, false, 1, BOX_OK, 1, 0},
        {"setting: again", false, false, 2, BOX_OK, 2, 0},
        {"no question", false, true, 2, BOX_OK, 0, 0},
        {"asked: again", false, false, 3, static_cast<int>(widgets::MB_CUSTOM_F5), 2, 1},
        {"asked: begin", false, false, 3, static_cast<int>(widgets::MB_CUSTOM_F4), 1, 1},
        {"asked: continue", false, false, 3, static_cast<int>(widgets::MB_CUSTOM_F6), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = std::make_unique<PlayedRecord>();
        PlayedRecord* played = record.get();
        played->atStart = c.atStart;
        played->flag = false;
        instrument.GetModule(0)->kind = SourceKind::Record;
        instrument.GetModule(0)->record = std::move(record);
        globals.recPlayStart = c.setting;
        boxAnswer = c.answer;
        // The cases share one list of boxes, so it is emptied for the count in c.asked to hold for
        // this case alone.
        shownBoxes.clear();
        screen.ConfirmRecordStart(c.noQuestion);
        EXPECT_EQ(played->playbackStart, c.expected);
        EXPECT_EQ(shownBoxes.size(), c.asked);
    }
    // The kind goes back first, so the module is at no time marked as playing a record that is
    // already gone.
    instrument.GetModule(0)->kind = SourceKind::Hardware;
    instrument.GetModule(0)->record.reset();
}

TEST_P(SensorScreen, AppChannelsEqualToTheInstrumentsApplyNothingAndDifferentOnesAreShownAndRestored)
{
    Instrument& instrument = GetInstrument();
    instrument.InitCnt(1, 1);
    // A copy from before any change; the last check compares the restored channel with it.
    k6120::SensorSettings own = *instrument.GetAcChannel(0);
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    {
        SCOPED_TRACE("equal");
        screen.ApplyAppChannels(&own, 1);
        EXPECT_TRUE(shownBoxes.empty());
        k6120::SensorSettings back;
        screen.RestoreAppChannels(&back, 1);
    }
    {
        SCOPED_TRACE("a current probe");
        k6120::SensorSettings probe = own;
        probe.name.Set("Clamp");
        probe.sensitivity = 10.0f;
        probe.unit = k6120::Unit(k6120::UNIT_ID_AMPERE, k6120::PREFIX_NONE);
        screen.ApplyAppChannels(&probe, 1);
        // Applied again before the restore: the instrument's own sensor stays the one to restore.
        screen.ApplyAppChannels(&probe, 1);
        // One box for two calls: the second finds the probe already in the instrument and has
        // nothing to show.
        ASSERT_EQ(shownBoxes.size(), 1u);
        EXPECT_EQ(shownBoxes[0].substr(0, shownBoxes[0].find(L'|')), texts::Common.UsedSensor);
        EXPECT_NE(shownBoxes[0].find(L"Clamp"), std::wstring::npos);
        EXPECT_EQ(instrument.GetAcChannel(0)->name.Get(), "Clamp");
        // Restoring works both ways: back receives the sensor that was in use, here the probe, and
        // the instrument gets its own one again.
        k6120::SensorSettings back;
        screen.RestoreAppChannels(&back, 1);
        EXPECT_EQ(back.name.Get(), "Clamp");
        EXPECT_TRUE(instrument.GetAcChannel(0)->Equals(own));
    }
}

TEST_P(SensorScreen, InvalidTachoPulsesRefuseTheStart)
{
    Instrument& instrument = GetInstrument();
    instrument.InitCnt(1, 1);
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    // 1 lets the start go on. The single box counted at the end also proves that this first check
    // showed none.
    EXPECT_EQ(screen.CheckTachoPulses(), 1);
    k6120::TachoSettings tacho = *instrument.GetTacho(0);
    tacho.ppr = 1.5;
    instrument.SetTacho(0, &tacho);
    EXPECT_EQ(screen.CheckTachoPulses(), 0);
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_NE(shownBoxes[0].find(texts::Messages.TachoPulsesPerRotationInvalidValue), std::wstring::npos);
}

// ---- profiles ------------------------------------------------------------------------------------

class ProfileScreen : public TestScreen {
public:
    // Only passes the choice on to Screen. Being public here, it lets a test hand in a list id and
    // a row id directly, without working the list by keys.
    void OnOverlayListChosen(int code, int listId, int rowId, const std::wstring& text) override
    {
        Screen::OnOverlayListChosen(code, listId, rowId, text);
    }
};

TEST_P(SensorScreen, AProfileIsCreatedListedLoadedAndDeletedAsFiles)
{
    km7test::TempDir dir;
    const fs::path base = dir / "KM7.cfg";
    std::ofstream(base).put('\n');
    const fs::path profiles = dir / "profiles";
    // This test needs real files, so the configuration set in SetUp is replaced by one in a
    // temporary folder, and the instrument is reset after that.
    ASSERT_TRUE(instrumentConfig.Init(km7test::WidePath(base), km7test::WidePath(profiles)));
    ResetInstrumentForTest();
    GetInstrument().InitCnt(1, 1);
    ProfileScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    screen.RunMenuCommand(0, 7, {});
    widgets::MySelectDlg* list = screen.GetOverlayList();
    ASSERT_NE(list, nullptr);
    // No current profile: no "save to" row, "Factory" selected.
    ASSERT_EQ(list->GetRowCount(), 2);
    EXPECT_EQ(list->GetRowId(0), 2);
    EXPECT_EQ(list->GetSelectedId(), 3);

    // "a/b" is refused, then "Pump" is saved.
    // (The test's main window hands typed keys to the screen: the name goes into the field.)
    const auto enter = [this](std::wstring name) {
        // Makes a step that fills in the name field. SetText replaces the whole text, so the
        // refused "a/b" does not stay in front of "Pump".
        return [this, name] {
            widgets::CTextEditDlg* entry = Open<widgets::CTextEditDlg>();
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->EntryMode(), 49);
            entry->EditField().SetText(name);
        };
    };
    // Two rounds of name and Enter: after the refusal the entry dialog must be there again for the
    // second name. The message between them needs no step, because the box hook answers it.
    Script({enter(L"a/b"), Key(gui::VK_RETURN), enter(L"Pump"), Key(gui::VK_RETURN)});
    list->SelectById(2);
    screen.OnOverlayListChosen(1, 6, 2, list->GetSelectedTextCopy());
    EXPECT_TRUE(step >= script.size());
    // Checked with ASSERT because the next lines index the first two boxes.
    ASSERT_GE(shownBoxes.size(), 2u);
    EXPECT_EQ(shownBoxes[0], texts::Profiles.ProfileCouldNotBeCreated + L"|" + texts::Messages.WrongName);
    EXPECT_EQ(shownBoxes[1], L"|" + texts::Profiles.SettingsSaved);
    EXPECT_TRUE(fs::exists(profiles / "Pump.cfg"));
    EXPECT_FALSE(fs::exists(profiles / "a"));
    // Asked for again after the save instead of going on with the old pointer, which may belong to
    // a list that was closed.
    list = screen.GetOverlayList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRowCount(), 3);
    EXPECT_EQ(list->GetSelectedTextCopy(), L"Pump");

    // Loading it makes it the current profile.
    shownBoxes.clear();
    screen.OnOverlayListChosen(1, 6, 4, L"Pump");
    EXPECT_EQ(instrumentConfig.GetProfileName(), L"Pump");
    // Loading a profile closes the list, unlike saving one, so the menu command has to open it
    // again below.
    EXPECT_EQ(screen.GetOverlayList(), nullptr);
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0], L"|" + texts::Profiles.SettingsLoaded);

    // Listed again with its "save to" row; deleting the current one leaves none.
    screen.RunMenuCommand(0, 7, {});
    list = screen.GetOverlayList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRowCount(), 4);
    EXPECT_EQ(list->GetRowId(0), 1);
    EXPECT_EQ(list->GetSelectedTextCopy(), L"Pump");
    EXPECT_EQ(list->title, texts::Profiles.SelectProfile);
    EXPECT_EQ(list->customKey2Label, texts::Buttons.Delete);
    // Lets the pending work finish before the picture is taken. The style number in the file name
    // keeps the two runs apart: profiles_1.png and profiles_2.png.
    driver.RunUntilIdle();
    driver.SavePng(std::string(KM7_BINARY_DIR) + "/tests/shell/profiles_" + std::to_string(GetParam()) + ".png");
    // Deleting asks first, and the default answer BOX_OK is not the yes it waits for.
    boxAnswer = BOX_ANSWER_YES;
    EXPECT_TRUE(screen.OnOverlayListKey2());
    EXPECT_FALSE(fs::exists(profiles / "Pump.cfg"));
    EXPECT_TRUE(instrumentConfig.GetProfileName().empty());
    // The list stays open after the deletion and is filled anew: the "save to" row and Pump are
    // gone, which leaves 2 of the 4 rows.
    EXPECT_EQ(list->GetRowCount(), 2);
    EXPECT_EQ(list->GetRowId(0), 2);
    screen.CloseOverlayList(false);
}


// ---- signal sources ------------------------------------------------------------------------------

TEST_P(SensorScreen, TheSignalSourceListOffersTheDataFoldersFilesAndTakesTheChosenOne)
{
    km7test::TempDir dir;
    ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
    const fs::path data = km7test::PathOf(GetPaths().dataFolder);
    fs::create_directories(data / "demo");
    fs::create_directories(data / "Generator");
    fs::create_directories(data / "wav");
    std::ofstream(data / "demo" / "b.txt") << "1\n";
    std::ofstream(data / "demo" / "a.txt") << "1\n";
    std::ofstream(data / "Generator" / "sine.txt") << "1\n";
    // Listed like the others although it holds no wave data; the failure shows only when it is
    // chosen.
    std::ofstream(data / "wav" / "broken.wav") << "not a wave";
    // The files shipped beside the program, which the demo and generator sources read when the
    // data folder has none of the name, are offered too, each name once.
    fs::create_directories(dir / "bin" / "demo");
    fs::create_directories(dir / "bin" / "Generator");
    std::ofstream(dir / "bin" / "demo" / "machine.txt") << "1\n";
    // The same name as in the data folder, so it must appear once in the list and not twice.
    std::ofstream(dir / "bin" / "demo" / "a.txt") << "1\n";
    std::ofstream(dir / "bin" / "Generator" / "machine.json") << "{}\n";
    Instrument& instrument = GetInstrument();
    instrument.InitCnt(1, 1);
    ProfileScreen screen;
    ASSERT_TRUE(screen.Create(&main));

    screen.RunMenuCommand(0, 11, {});
    widgets::MySelectDlg* list = screen.GetOverlayList();
    ASSERT_NE(list, nullptr);
    std::vector<std::pair<int, std::wstring>> rows;
    for (int i = 0; i < list->GetRowCount(); ++i) {
        std::wstring text;
        list->GetCellText(i, text);
        rows.emplace_back(list->GetRowId(i), text);
    }
    // The ids tell the sources apart: 0 live, 2 demo, 3 generator, 4 WAV. Within one source the
    // files of both folders are sorted together by name: machine.json from beside the program
    // comes before sine.txt from the data folder.
    const std::vector<std::pair<int, std::wstring>> expected{
        {0, texts::SignalSource.Live}, {2, L"a.txt"},         {2, L"b.txt"},      {2, L"machine.txt"},
        {3, L"machine.json"},          {3, L"sine.txt"},      {4, L"broken.wav"}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(list->GetSelectedId(), 0);

    // A WAV file that does not open changes nothing and says nothing.
    screen.OnOverlayListChosen(1, 5, 4, L"broken.wav");
    EXPECT_EQ(instrument.GetModule(0)->kind, SourceKind::Hardware);
    EXPECT_EQ(screen.GetOverlayList(), nullptr);
    EXPECT_TRUE(shownBoxes.empty());

    // The failed choice closed the list too, so it is opened again before the next one.
    screen.RunMenuCommand(0, 11, {});
    screen.OnOverlayListChosen(1, 5, 2, L"b.txt");
    EXPECT_EQ(instrument.GetModule(0)->kind, SourceKind::Demo);
    EXPECT_EQ(instrument.GetModule(0)->fileName, L"b.txt");
    EXPECT_EQ(screen.GetOverlayList(), nullptr);

    // Opened again, the list stands on the source in use.
    screen.RunMenuCommand(0, 11, {});
    list = screen.GetOverlayList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSelectedTextCopy(), L"b.txt");
    EXPECT_EQ(list->GetSelectedId(), 2);
    screen.CloseOverlayList(false);
}

// Export All copies the projects to the disc and says where they went.
TEST_P(SensorScreen, ExportAllSaysWhereTheProjectsWent)
{
    km7test::TempDir dir;
    ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
    const fs::path data = km7test::PathOf(GetPaths().dataFolder);
    fs::create_directories(data / "KM7analyser" / "Pump");
    std::ofstream(data / "KM7analyser" / "Pump" / "script") << "1\n";
    ProfileScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    screen.RunMenuCommand(0, 27, {});
    const fs::path disc = km7test::PathOf(GetPaths().discFolder);
    EXPECT_TRUE(fs::exists(disc / "KM7analyser" / "Pump" / "script"));
    // Comparing the whole list also proves that there was exactly one box, with the disc folder as
    // its message.
    EXPECT_EQ(shownBoxes, std::vector<std::wstring>{L"Export OK|" + GetPaths().discFolder});
}

// ---- shortcuts -----------------------------------------------------------------------------------

TEST_P(SensorScreen, AnUnassignedShortcutKeyOpensTheShortcutsDialogWithThatKey)
{
    instrumentConfig.Init(L"", L"");
    // 0 stands for a key without a shortcut, which is shown as "."; TearDown puts the former value
    // back with the other globals.
    globals.shortcuts[3] = 0;
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    EXPECT_EQ(screen.GetShortcutText(3), L".");
    // Neither 3 nor another key's index, so the check below fails if the step that reads the
    // dialog did not run.
    int onlyKey = -2;
    // The step writes to a local by reference. That works because Invoke runs the dialog to its
    // end before it returns, while onlyKey still exists.
    Script({[&] {
                auto* dialog = Open<ShortcutsDlg>();
                ASSERT_NE(dialog, nullptr);
                onlyKey = dialog->onlyIndex;
            },
            Key(gui::VK_ESCAPE)});
    screen.Handlers().shortcuts[3].Invoke();
    EXPECT_EQ(onlyKey, 3);
    // Leaving with Esc assigns nothing.
    EXPECT_EQ(globals.shortcuts[3], 0);
}

// The parameter goes to ScreenFixture as the style: 1 runs as "Old" and 2 as "New", so each test
// above exists twice, with the style at the end of its name.
INSTANTIATE_TEST_SUITE_P(Styles, SensorScreen, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

}  // namespace
}  // namespace screentest
