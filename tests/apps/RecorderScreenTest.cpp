#include "apps/ScreenModulRecorder.hpp"

#include "AnalyserWorkRoot.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "jobs/RecConverter.hpp"
#include "projects/RecordReader.hpp"
#include "jobs/RecordProcessor.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectRecorder.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/FileErrorCode.hpp"
#include "units/CodeTexts.hpp"
#include "support/GuiDriver.hpp"
#include "support/Python.hpp"
#include "support/Regex.hpp"
#include "support/TempDir.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyFace.hpp"
#include "widgets/MyStaticDisplay.hpp"
#include "graphs/CGraphRecActual.hpp"
#include "storage/InstrumentDisc.hpp"
#include "widgets/GuiLongProcessDlg.hpp"
#include "widgets/LayerWndRecPreviewAll.hpp"
#include "widgets/MySelectDlg.hpp"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using namespace k6120;

struct Box {
    std::wstring heading;
    std::wstring message;
};

// The main window on a temporary work root with the recorder registered; message boxes and the
// name entry are answered from queues (No or OK, and a cancelled entry, when they are empty).
class RecorderScreenTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        savedStyle = widgets::GetGuiMetrics().interfaceStyle;
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message,
                                                      int buttons) {
            shown.push_back({heading, message});
            if (answers.empty()) {
                return buttons == BOX_OK ? BOX_OK : static_cast<int>(widgets::MB_NO);
            }
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        });
        entry = RecorderTextEntry().Register(
            [this](const std::wstring& heading, const std::wstring& text, bool) -> std::optional<std::wstring> {
                asked.push_back(heading + L"|" + text);
                if (typed.empty()) {
                    return std::nullopt;
                }
                std::wstring next = typed.front();
                typed.pop_front();
                return next;
            });
        apps = RegisterRecorderApp();
        folder = fs::path(platform::WideToUtf8(GetPaths().recorderFolder));
        fs::create_directories(folder);
        // A progress dialog's job runs on its worker: the idle loop gives it real time (bounded).
        driver.OnIdle([this] {
            for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
                if (auto* progress = dynamic_cast<widgets::GuiLongProcessDlg*>(w); progress && progress->IsJobRunning()) {
                    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (progress->IsJobRunning() && std::chrono::steady_clock::now() < end) {
                        std::this_thread::yield();
                    }
                    return true;
                }
            }
            return false;
        });
    }
    void TearDown() override
    {
        dialog.reset();
        apps.clear();
        entry = {};
        boxes = {};
        ResetInstrumentForTest();
        widgets::GetGuiMetrics().interfaceStyle = savedStyle;
        CloseWorkRoot();
    }
    // The interface style, kept over the main window's opening.
    void SetStyle(int style)
    {
        wantedStyle = style;
        instrumentConfig.layout.facelift = style;
        widgets::GetGuiMetrics().interfaceStyle = style;
        if (dialog && Screen()) {
            Screen()->UpdateKeyBar();
            driver.RunUntilIdle();
        }
    }
    // A converted record "Pump" of 3 s with two AC channels: long enough for a selection that
    // is not the whole record.
    void PumpRecord()
    {
        OldRecord("Pump", "--blocks 24 --ac 1,1,0,0");
        ASSERT_EQ(RecConverter(platform::Utf8ToWide(folder.string()), L"Pump", nullptr).Run(), 0);
    }
    // Bounded: until the preview's envelopes are computed (zoom and pan wait for them).
    void WaitForPreview()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Screen()->Reader().GetPreviewReader().IsPreviewRunning() &&
               std::chrono::steady_clock::now() < deadline) {
            driver.Advance(100);
            driver.RunUntilIdle();
            std::this_thread::yield();
        }
        driver.Advance(100);
        driver.RunUntilIdle();
        ASSERT_FALSE(Screen()->Reader().GetPreviewReader().IsPreviewRunning());
    }
    // The main window, then (after `beforeApp`, the instrument's set-up) the recorder.
    void Start(const std::function<void()>& beforeApp = {})
    {
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        if (wantedStyle != 0) {
            widgets::GetGuiMetrics().interfaceStyle = wantedStyle;
        }
        if (beforeApp) {
            beforeApp();
        }
        dialog->OpenApp(APP_RECORDER, L"");
        driver.RunUntilIdle();
        shown.clear();
    }
    ScreenModulRecorder* Screen() const { return dynamic_cast<ScreenModulRecorder*>(dialog->AppScreen()); }
    bool WasShown(const std::wstring& heading) const
    {
        for (const Box& box : shown) {
            if (box.heading == heading) {
                return true;
            }
        }
        return false;
    }
    void SavePicture(const std::string& name)
    {
        const fs::path pictures = fs::path(KM7_BINARY_DIR) / "tests" / "apps" / "pictures";
        fs::create_directories(pictures);
        dialog->Invalidate(true);
        driver.RunUntilIdle();
        EXPECT_TRUE(driver.SavePng((pictures / name).string()));
    }
    void OldRecord(const std::string& name, const std::string& options)
    {
        const fs::path path = folder / name;
        const std::string command = km7test::Python3() + " '" + KM7_SOURCE_DIR + "/tests/jobs/data/old_formats.py' record 3 '" +
                                    path.string() + "' " + options;
        ASSERT_EQ(std::system(command.c_str()), 0);
        fs::remove(path.string() + ".json");
        fs::remove(path.string() + ".data");
    }
    void OpenRow(const std::wstring& name)
    {
        ASSERT_NE(Screen()->GetBaseList(), nullptr);
        Screen()->GetBaseList()->SelectByText(name);
        Press(gui::VK_RETURN);
    }

    fs::path folder;
    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
    utils::HookRegistration entry;
    std::vector<Box> shown;
    std::deque<int> answers;
    std::vector<std::wstring> asked;
    std::deque<std::wstring> typed;
    int savedStyle = 2;
    int wantedStyle = 0;
};

// What the instrument keys show: the label of a pair of function keys (empty when hidden), the
// label of one key and whether it can be pressed.
std::wstring PairText(int pair)
{
    const widgets::MyStaticDisplay* label = widgets::FnKeyBar::PairLabelWindow(pair);
    return label != nullptr && label->IsVisible() ? label->Text() : std::wstring();
}
std::wstring KeyText(int index) { return widgets::FnKeyBar::GetKeyLabel(index); }
bool KeyOn(int index) { return widgets::FnKeyBar::IsKeyEnabledAt(index); }

// The same for the soft keys of the old style, and the labels between the arrows.
std::wstring SoftText(int index)
{
    const widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    const widgets::KeyFace& face = bar.Face(index, bar.Page());
    return face.labelRef != nullptr ? *face.labelRef : face.label;
}
bool SoftOn(int index)
{
    const widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    return bar.Face(index, bar.Page()).enabled != 0;
}
std::wstring SharedText(int n)
{
    const widgets::MyStaticDisplay* label = widgets::SharedLabel(n);
    return label != nullptr && label->IsTextShown() ? label->GetStoredText() : std::wstring();
}

void RecConverterForTest(const std::wstring& folder, const std::wstring& name)
{
    RecConverter converter(folder, name, nullptr);
    ASSERT_EQ(converter.Run(), 0);
}

}  // namespace

TEST_F(RecorderScreenTest, TheListShowsTheRecordsSortedIgnoringCaseWithTheirNoticeMarks)
{
    ASSERT_EQ(CreateRecorderProject(platform::Utf8ToWide(folder.string()), L"beta"), 0);
    ASSERT_EQ(CreateRecorderProject(platform::Utf8ToWide(folder.string()), L"Alpha"), 0);
    ASSERT_EQ(CreateRecorderProject(platform::Utf8ToWide(folder.string()), L"gamma"), 0);
    km7test::WriteAllText(folder / "gamma" / "notices.txt", "checked");
    Start();
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->ListedNames(), (std::vector<std::wstring>{L"Alpha", L"beta", L"gamma"}));
    const widgets::MyListBoxCell* gamma = screen->GetBaseList()->GetRow(2);
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->DisplayLabel(), L"gamma(N)");
    EXPECT_FALSE(gamma->Note().empty());  // the time
    EXPECT_FALSE(screen->CanSelectSignalSource());
    SavePicture("recorder_list.png");
}

TEST_F(RecorderScreenTest, AnOldRecordIsConvertedOnYesThenOpensWithItsPreviewAndASelectionIsSaved)
{
    // 3 s: the selection at opening is the middle half, not the whole record.
    OldRecord("Pump", "--blocks 24 --ac 1,1,0,0");
    Start();
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    answers = {BOX_ANSWER_YES};
    OpenRow(L"Pump");
    EXPECT_TRUE(WasShown(L"Old format. Convert?"));
    // Converted, listed again with its row selected, and not opened.
    EXPECT_TRUE(fs::is_directory(folder / "Pump"));
    EXPECT_TRUE(fs::is_regular_file(folder / "Pump_back01"));
    EXPECT_FALSE(screen->IsRecordOpen());
    ASSERT_NE(screen->GetBaseList(), nullptr);
    EXPECT_EQ(screen->GetBaseList()->GetSelectedTextCopy(), L"Pump");
    OpenRow(L"Pump");
    ASSERT_TRUE(screen->IsRecordOpen());
    ASSERT_NE(screen->Preview(), nullptr);
    EXPECT_EQ(screen->GetBaseList(), nullptr);
    EXPECT_NE(screen->GetTitle().find(L"Pump - "), std::wstring::npos);
    SavePicture("recorder_preview.png");

    std::int64_t first = -1;
    std::int64_t last = -1;
    screen->Preview()->GetSelection(first, last);
    ASSERT_GE(first, 0);
    ASSERT_GE(last, first);
    // A name that leaves the folder is refused and asked again; then the selection is saved.
    typed = {L"../outside", L"Pump part"};
    shown.clear();
    // Save Selection As: F6 of the instrument keys, F2 in the old style.
    Press(layoutGlobals.IsNewStyle() ? gui::VK_F1 + 5 : gui::VK_F1 + 1);
    ASSERT_FALSE(asked.empty());
    // The proposal is a free name (the record's own with "_" and the first free number), and the
    // box says which name the selection was saved under.
    EXPECT_EQ(asked.front(), L"Enter the name.|Pump_01");
    EXPECT_TRUE(WasShown(L"Invalid name."));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().heading, L"Selection saved");
    EXPECT_EQ(shown.back().message, L"Pump part");
    EXPECT_FALSE(fs::exists(folder.parent_path() / "outside"));
    const ProjectRecorder& record = screen->Record();
    const std::uint64_t block = k6120::RecordFormat::GetBlockSize(record.GetHeader().info);
    const std::uint64_t frame = k6120::RecordFormat::GetPreviewFrameSize(record.GetHeader().info);
    const std::string command = km7test::Python3() + " '" + KM7_TEST_DATA_DIR + "/selection_check.py' '" +
                                (folder / "Pump").string() + "' '" + (folder / "Pump part").string() + "' " +
                                std::to_string(first) + " " + std::to_string(last) + " " + std::to_string(block) +
                                " " + std::to_string(frame);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    // Enter on the proposal saves under it; the next proposal is the next free number.
    fs::create_directories(folder / "Pump_01");
    asked.clear();
    typed = {L"Pump_02"};
    ASSERT_TRUE(screen->SaveSelectionAs());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), L"Enter the name.|Pump_02");
    EXPECT_EQ(shown.back().message, L"Pump_02");
    EXPECT_TRUE(fs::is_directory(folder / "Pump_02"));
    fs::remove_all(folder / "Pump_01");
    fs::remove_all(folder / "Pump_02");

    // Esc closes the record and goes back to the list with its row selected.
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(screen->IsRecordOpen());
    ASSERT_NE(screen->GetBaseList(), nullptr);
    EXPECT_EQ(screen->GetBaseList()->GetSelectedTextCopy(), L"Pump");
    EXPECT_EQ(screen->ListedNames(), (std::vector<std::wstring>{L"Pump", L"Pump part", L"Pump_back01"}));
}

// The instrument keys over a preview: the selection page sizes the selection on F2's halves,
// goes to the zoom page on F4, saves on F6 and shows the properties on F7; the zoom page has
// Zoom X, Zoom Y, Move Y and Move X on F2 to F9 and nothing on F10 and F11. Back returns to the
// selection page; closing the record leaves the zoom page too.
TEST_F(RecorderScreenTest, ThePreviewHasASelectionPageAndAZoomPageOfInstrumentKeys)
{
    SetStyle(2);
    ASSERT_NO_FATAL_FAILURE(PumpRecord());
    Start();
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    OpenRow(L"Pump");
    ASSERT_NE(screen->Preview(), nullptr);
    ASSERT_NO_FATAL_FAILURE(WaitForPreview());
    const widgets::RecSelection& ranges = screen->Preview()->Ranges();

    EXPECT_EQ(PairText(0), L"Length");
    EXPECT_EQ(KeyText(2), L"Zoom");
    EXPECT_TRUE(KeyOn(2));
    EXPECT_EQ(KeyText(3), L"");
    EXPECT_EQ(KeyText(4), L"Save\nSelection\nAs");
    EXPECT_TRUE(KeyOn(4));  // the middle half is selected
    EXPECT_EQ(KeyText(5), L"Properties");
    EXPECT_EQ(KeyText(8), L"Recorder");
    EXPECT_EQ(KeyText(9), L"MENU");
    SavePicture("recorder_selection_keys.png");
    // F2's upper half lengthens the selection, its lower half shortens it.
    const widgets::SampleRange selection = ranges.Selection();
    ASSERT_TRUE(KeyOn(0));
    Press(gui::VK_F1 + 1);
    EXPECT_EQ(ranges.Selection().first, selection.first);
    EXPECT_GT(ranges.Selection().last, selection.last);
    ASSERT_TRUE(KeyOn(1));
    Press(gui::VK_F1 + 2);
    EXPECT_EQ(ranges.Selection(), selection);

    Press(gui::VK_F1 + 3);  // F4: the zoom page
    EXPECT_EQ(screen->GetKeyPage(), 1);
    EXPECT_EQ(PairText(0), L"Zoom X");
    EXPECT_EQ(PairText(1), L"Zoom Y");
    EXPECT_EQ(PairText(2), L"");  // nothing to move yet
    EXPECT_EQ(PairText(3), L"");
    for (int key : {8, 9}) {
        EXPECT_EQ(KeyText(key), L"") << key;
        EXPECT_FALSE(KeyOn(key)) << key;
    }
    EXPECT_EQ(PairText(4), L"");
    // Zoom in (F2) shows the selection; then Zoom out and Move X can act.
    EXPECT_TRUE(KeyOn(0));
    EXPECT_FALSE(KeyOn(1));
    EXPECT_FALSE(KeyOn(6));
    Press(gui::VK_F1 + 1);
    EXPECT_EQ(ranges.Shown(), selection);
    EXPECT_TRUE(KeyOn(1));
    EXPECT_EQ(PairText(3), L"Move X");
    EXPECT_TRUE(KeyOn(6));
    EXPECT_TRUE(KeyOn(7));
    // Zoom Y's lower half zooms in vertically (once the envelopes of the shown range are there);
    // then the rows can be moved up and down.
    ASSERT_NO_FATAL_FAILURE(WaitForPreview());
    screen->UpdateKeyBar();
    ASSERT_TRUE(KeyOn(3));
    Press(gui::VK_F1 + 4);
    EXPECT_EQ(PairText(2), L"Move Y");
    SavePicture("recorder_zoom_keys.png");

    // Back returns to the selection page with the zoomed view kept.
    Press(widgets::FnKeyBar::KEY_CODES[widgets::FnKeyBar::BACK]);
    EXPECT_EQ(screen->GetKeyPage(), 0);
    EXPECT_EQ(PairText(0), L"Length");
    EXPECT_EQ(ranges.Shown(), selection);
    // Esc on the zoom page closes the record; the list has the first page again.
    Press(gui::VK_F1 + 3);
    ASSERT_EQ(screen->GetKeyPage(), 1);
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(screen->IsRecordOpen());
    EXPECT_EQ(screen->GetKeyPage(), 0);
}

// In the old style the preview labels its own soft keys: Arrow Mode, Save Selection As while the
// selection is not the whole record, the arrows as the key mode allows with "Cursor"/"Length",
// "Zoom X"/"Zoom Y" between them; the recorder adds Close Project, START and Properties.
TEST_F(RecorderScreenTest, InTheOldStyleThePreviewLabelsItsSoftKeys)
{
    SetStyle(1);
    ASSERT_NO_FATAL_FAILURE(PumpRecord());
    Start();
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    OpenRow(L"Pump");
    ASSERT_NE(screen->Preview(), nullptr);
    ASSERT_NO_FATAL_FAILURE(WaitForPreview());
    EXPECT_EQ(SoftText(1), L"Arrow\nMode");
    EXPECT_TRUE(SoftOn(1));
    EXPECT_EQ(SoftText(3), L"Save\nSelection\nAs");
    EXPECT_TRUE(SoftOn(3));
    EXPECT_EQ(SoftText(2), L"Close\nProject");
    EXPECT_EQ(SoftText(12), L"START");
    EXPECT_EQ(SoftText(4), L"Properties");
    EXPECT_FALSE(SoftOn(0));
    EXPECT_EQ(SharedText(1), L"Cursor");
    EXPECT_EQ(SharedText(4), L"Length");
    for (int key : {10, 11, 13, 14}) {
        EXPECT_TRUE(SoftOn(key)) << key;
    }
    SavePicture("recorder_preview_softkeys.png");
    // Tab (Arrow Mode): the arrows zoom; nothing is zoomed yet, so only zooming in can act.
    Press(gui::VK_TAB);
    EXPECT_EQ(screen->Preview()->GetKeyMode(), 1);
    EXPECT_EQ(SharedText(1), L"Zoom X");
    EXPECT_TRUE(SoftOn(11));
    EXPECT_FALSE(SoftOn(10));
    // Left zooms into the selection, which is then the whole shown range: Save stays on.
    Press(gui::VK_LEFT);
    EXPECT_EQ(screen->Preview()->Ranges().Shown(), screen->Preview()->Ranges().Selection());
    EXPECT_FALSE(SoftOn(11));
    EXPECT_TRUE(SoftOn(10));
    EXPECT_TRUE(SoftOn(3));
    // Back on the list the labels between the arrows are blank.
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(screen->IsRecordOpen());
    EXPECT_EQ(SharedText(1), L"");
    EXPECT_EQ(SharedText(4), L"");
}

// Right on the list of the old style shows the selected record's properties without opening it;
// a record that cannot be opened says so. In the new style Right opens the record.
TEST_F(RecorderScreenTest, RightOnTheListShowsThePropertiesInTheOldStyle)
{
    ASSERT_NO_FATAL_FAILURE(PumpRecord());
    fs::create_directories(folder / "Broken");
    km7test::WriteAllText(folder / "Broken" / "header", "not a header");
    std::vector<std::wstring> properties;
    const utils::HookRegistration dialogHook = RecorderPropertiesDialog().Register(
        [&](ProjectRecorder& record) { properties.push_back(record.GetName()); });
    SetStyle(1);
    Start();
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetBaseList(), nullptr);
    screen->GetBaseList()->SelectByText(L"Pump");
    screen->UpdateKeyBar();
    EXPECT_EQ(SoftText(widgets::BtnKeyboard::RIGHT_KEY), L"Properties");
    EXPECT_TRUE(SoftOn(widgets::BtnKeyboard::RIGHT_KEY));
    Press(gui::VK_RIGHT);
    EXPECT_EQ(properties, std::vector<std::wstring>{L"Pump"});
    EXPECT_FALSE(screen->IsRecordOpen());
    ASSERT_NE(screen->GetBaseList(), nullptr);
    EXPECT_EQ(screen->GetBaseList()->GetSelectedTextCopy(), L"Pump");

    screen->GetBaseList()->SelectByText(L"Broken");
    shown.clear();
    Press(gui::VK_RIGHT);
    EXPECT_EQ(properties.size(), 1u);
    EXPECT_TRUE(WasShown(L"Cannot open"));
    EXPECT_NE(screen->GetBaseList(), nullptr);

    SetStyle(2);
    screen->GetBaseList()->SelectByText(L"Pump");
    Press(gui::VK_RIGHT);
    EXPECT_TRUE(screen->IsRecordOpen());
    EXPECT_EQ(properties.size(), 1u);
}

TEST_F(RecorderScreenTest, TheProjectMenuCreatesCopiesRenamesAndRefusesNamesOutsideTheFolder)
{
    ASSERT_EQ(CreateRecorderProject(platform::Utf8ToWide(folder.string()), L"Recorder01"), 0);
    Start();
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    // New proposes the next free number; "..", "a/b" and an absolute path are refused.
    typed = {L"..", L"a/b", platform::Utf8ToWide((folder.parent_path() / "abs").string()), L"Fan"};
    screen->RunCommand(ScreenModulRecorder::CMD_NEW);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), L"Enter the name.|Recorder02");
    int refused = 0;
    for (const Box& box : shown) {
        refused += box.heading == L"Invalid name." ? 1 : 0;
    }
    EXPECT_EQ(refused, 3);
    EXPECT_TRUE(fs::is_directory(folder / "Fan"));
    EXPECT_EQ(screen->GetBaseList()->GetSelectedTextCopy(), L"Fan");
    // Copy proposes Fan_copy01; Rename to an existing name shows the error and asks again.
    asked.clear();
    typed = {L"Fan_copy01"};
    screen->RunCommand(ScreenModulRecorder::CMD_COPY);
    EXPECT_EQ(asked.front(), L"Enter the name.|Fan_copy01");
    EXPECT_TRUE(fs::is_regular_file(folder / "Fan_copy01" / "header"));
    screen->GetBaseList()->SelectByText(L"Fan_copy01");
    shown.clear();
    typed = {L"Recorder01", L"Fan2"};
    screen->RunCommand(ScreenModulRecorder::CMD_RENAME);
    EXPECT_FALSE(shown.empty());
    EXPECT_TRUE(fs::is_directory(folder / "Fan2"));
    EXPECT_FALSE(fs::exists(folder / "Fan_copy01"));
    EXPECT_EQ(screen->ListedNames(), (std::vector<std::wstring>{L"Fan", L"Fan2", L"Recorder01"}));
    // Delete on Yes.
    screen->GetBaseList()->SelectByText(L"Fan2");
    answers = {BOX_ANSWER_YES};
    screen->RunCommand(ScreenModulRecorder::CMD_DELETE);
    EXPECT_FALSE(fs::exists(folder / "Fan2"));
    // Nothing but the recorder folder changed beside it.
    EXPECT_FALSE(fs::exists(folder.parent_path() / "abs"));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "a"));
}

// Through the project menu of the list: the WAV export settings are edited and kept, then
// "Export to wav" writes the chosen record onto the disc. The file reads (independently of our
// writer) as a WAV of the record's rate, with its two AC channels and the tacho channel that the
// settings asked for, and all of its frames.
TEST_F(RecorderScreenTest, TheMenuExportsTheChosenRecordToWavWithTheSettingsMadeThere)
{
    SetStyle(2);
    ASSERT_NO_FATAL_FAILURE(PumpRecord());
    int dialogs = 0;
    const utils::HookRegistration settingsHook = RecorderWavExportDialog().Register([&](Tools::WavExportSettings& s) {
        ++dialogs;
        s.tacho = true;
        return true;
    });
    const fs::path disc(platform::WideToUtf8(k6120::GetDiscFallbackFolder()));
    Start();
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    const auto choose = [&](const std::wstring& row) {
        screen->GetBaseList()->SelectByText(L"Pump");
        screen->UpdateKeyBar();
        ASSERT_EQ(KeyText(6), L"Project");
        Press(gui::VK_F1 + 7);  // F8
        ASSERT_NE(screen->GetMenuList(), nullptr);
        screen->GetMenuList()->SelectByText(row);
        ASSERT_EQ(screen->GetMenuList()->GetSelectedTextCopy(), row);
        Press(gui::VK_RETURN);
        EXPECT_EQ(screen->GetMenuList(), nullptr);
    };
    ASSERT_NO_FATAL_FAILURE(choose(L"Export to wav Settings"));
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(instrumentConfig.wavExport.tacho);
    ASSERT_NO_FATAL_FAILURE(choose(L"Export to wav"));

    const fs::path wav = disc / "wav" / "Pump.wav";
    ASSERT_TRUE(fs::is_regular_file(wav)) << wav;
    const fs::path out = dir / "reader.json";
    const std::string command = km7test::Python3() + " '" + KM7_SOURCE_DIR + "/tests/jobs/data/wav_reader.py' '" +
                                wav.string() + "' > '" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    Json::Value read;
    {
        std::ifstream in(out);
        std::string errors;
        EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &read, &errors)) << errors;
    }
    ASSERT_EQ(status, 0) << read.toStyledString();
    ProjectRecorder record;
    ASSERT_EQ(record.Open(platform::Utf8ToWide(folder.string()), L"Pump"), 0);
    const k6120::RecordInfo& info = record.GetHeader().info;
    EXPECT_EQ(read["rate"].asInt64(), static_cast<Json::Int64>(info.format.sampleRate));
    EXPECT_EQ(read["channels"].asInt(), 3);
    EXPECT_EQ(read["frames"].asUInt64(), record.GetBlockCount() * info.groupsPerBlock * 8);

    // The next export finds the folder of the first and writes into it.
    fs::remove(wav);
    shown.clear();
    ASSERT_NO_FATAL_FAILURE(choose(L"Export to wav"));
    EXPECT_TRUE(fs::is_regular_file(wav)) << wav;
    EXPECT_FALSE(WasShown(k6120::GetInterfaceErrorText(k6120::FileErrorCode::ItemExists)));
}

TEST_F(RecorderScreenTest, ChangeSpeedRefusesZeroAndSpeedsAboveHalfTheRateAndSpacesTheMarks)
{
    OldRecord("Shaft", "--blocks 2 --ac 1,0,0,0");
    Start();
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    answers = {BOX_ANSWER_YES};
    OpenRow(L"Shaft");
    ASSERT_TRUE(fs::is_directory(folder / "Shaft"));
    globals.enableChangeSpeed = true;
    const auto before = km7test::ReadAllBytes(folder / "Shaft" / "data");
    for (const wchar_t* bad : {L"0", L"", L"fast", L"40000"}) {
        screen->GetBaseList()->SelectByText(L"Shaft");
        shown.clear();
        typed = {bad};
        screen->RunCommand(ScreenModulRecorder::CMD_CHANGE_SPEED);
        EXPECT_TRUE(WasShown(L"Error")) << platform::WideToUtf8(bad);
        EXPECT_EQ(km7test::ReadAllBytes(folder / "Shaft" / "data"), before);
    }
    screen->GetBaseList()->SelectByText(L"Shaft");
    shown.clear();
    typed = {L"-25"};
    screen->RunCommand(ScreenModulRecorder::CMD_CHANGE_SPEED);
    EXPECT_TRUE(WasShown(L"Done"));
    // The tacho marks (bit m of a group's last byte = a pulse at its frame m) lie n apart.
    ProjectRecorder record;
    ASSERT_EQ(record.Open(platform::Utf8ToWide(folder.string()), L"Shaft"), 0);
    const k6120::RecordInfo& info = record.GetHeader().info;
    const std::uint64_t n = static_cast<std::uint64_t>(std::llround(info.format.sampleRate / 25.0));
    const auto data = km7test::ReadAllBytes(folder / "Shaft" / "data");
    const std::uint64_t block = k6120::RecordFormat::GetBlockSize(info);
    const std::uint64_t group = k6120::RecordFormat::GetFrameSize(info);
    const std::uint64_t offset = 16;  // converted records keep the status in front
    std::vector<std::uint64_t> marks;
    for (std::uint64_t b = 0; b * block < data.size(); ++b) {
        for (std::uint64_t g = 0; g < info.groupsPerBlock; ++g) {
            const std::uint8_t bits = data[b * block + offset + g * group + group - 1];
            for (int s = 0; s < 8; ++s) {
                if ((bits >> s & 1) != 0) {
                    marks.push_back((b * info.groupsPerBlock + g) * 8 + static_cast<std::uint64_t>(s));
                }
            }
        }
    }
    ASSERT_GE(marks.size(), 2u);
    for (std::size_t i = 1; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i] - marks[i - 1], n) << i;
    }
}

TEST_F(RecorderScreenTest, APlayedRecordIsPutAsideWhileInTheAppAndPlayedAgainAfterAnOrdinaryLeave)
{
    OldRecord("Src", "--blocks 2 --ac 1,0,0,0");
    {
        // Converted first: only a record folder can be played.
        RecConverterForTest(platform::Utf8ToWide(folder.string()), L"Src");
    }
    GetInstrument().InitCnt(1, 1);
    InstrumentHooks hooks = GetInstrument().GetHooks();
    hooks.OpenRecordFile = [](const std::wstring& f, const std::wstring& n, bool flag) -> std::unique_ptr<ModuleRecordFile> {
        auto reader = std::make_unique<k6120::RecordReader>();
        return reader->Open(f, n, flag) ? std::move(reader) : nullptr;
    };
    const auto instrumentHooks = GetInstrument().SetHooks(hooks);
    ASSERT_TRUE(GetInstrument().OpenRecord(platform::Utf8ToWide(folder.string()), L"Src", true));
    ASSERT_TRUE(GetInstrument().HasRecordModule());
    Start();
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(GetInstrument().HasRecordModule());
    EXPECT_EQ(screen->GetBaseList()->GetSelectedTextCopy(), L"Src");
    screen->Leave(0);
    EXPECT_TRUE(GetInstrument().HasRecordModule());
}

namespace {

// The recorder on a simulated front-end whose channel 1 gives a 512 Hz sine.
class RecorderRecordingTest : public RecorderScreenTest {
protected:
    void SetUp() override
    {
        RecorderScreenTest::SetUp();
        writer = k6120::RegisterRecordWriter();
        settingsDialog = RecorderSettingsDialog().Register([](RecordSettings&, RecordTrigger&) { return false; });
        SignalSourceHw::ResetConnectionTableForTest();
        instrumentConfig.multiplexer.port = -1;
        device = bus.Add("KM7", "SIM00001");
        simfrontend::ChannelSignal signal;
        signal.amplitude = 2.0e6;
        signal.frequency = 512.0;
        signal.noise = 0.0;
        device->SetSignal(0, signal);
        GetInstrument().InitCnt(1, 1);
        GetInstrument().GetModule(0)->kind = SourceKind::Hardware;
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        endedHook.Reset();
        settingsDialog = {};
        writer.clear();
        RecorderScreenTest::TearDown();
    }

    simfrontend::SimulatedFrontEndBus bus;
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device;
    std::vector<utils::HookRegistration> writer;
    utils::HookRegistration settingsDialog;
};

}  // namespace

// Enter records into the open record itself (no record of the processor's own appears in the
// recorder folder); while it runs the live graph and the recorded time are shown; the user's stop
// brings the preview of what was recorded, and a selection of it is saved.
TEST_F(RecorderRecordingTest, ARecordingFillsTheOpenRecordAndASelectionOfItIsSaved)
{
    const std::wstring wide = platform::Utf8ToWide(folder.string());
    ASSERT_EQ(CreateRecorderProject(wide, L"Live"), 0);
    {
        ProjectRecorder record;
        ASSERT_EQ(record.Open(wide, L"Live"), 0);
        RecordSettings settings = record.GetHeader().settings;
        settings.acEnabled = {1, 0, 0, 0};
        settings.speedEnabled = 0;
        RecordTrigger trigger = record.GetHeader().trigger;
        trigger.startOfRec = 0;
        trigger.recordLength = 0.5f;  // minutes: the user stops it before
        ASSERT_TRUE(record.SetRecordSettings(&settings));
        ASSERT_TRUE(record.SetTrigger(&trigger));
        ASSERT_EQ(record.SaveHeader(), 0);
    }
    ASSERT_TRUE(fs::create_directories(folder / "Live" / "keep"));
    std::ofstream(folder / "Live" / "notices.txt") << "checked";
    device->SetPace(1.0);
    Start();
    ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    OpenRow(L"Live");
    ASSERT_TRUE(screen->IsRecordOpen());
    EXPECT_EQ(screen->Preview(), nullptr);  // no blocks yet
    ASSERT_TRUE(screen->StartRecording()) << (shown.empty() ? std::string() : platform::WideToUtf8(shown.back().message));
    EXPECT_TRUE(screen->IsBusy());
    // Bounded wait until the record holds two whole blocks, then the user's stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::uint64_t blockBytes = 0;
    for (;;) {
        ProjectRecorder probe;
        if (blockBytes == 0 && probe.Open(wide, L"Live") == 0) {
            blockBytes = k6120::RecordFormat::GetBlockSize(probe.GetHeader().info);
        }
        std::error_code error;
        const auto size = fs::file_size(folder / "Live" / "data", error);
        if ((blockBytes > 0 && !error && size >= 2 * blockBytes) || ended.Wait(0) ||
            std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::yield();
    }
    ASSERT_FALSE(ended.Wait(0)) << "the recording ended by itself";
    // The timer shows the recorded time and the record's length in the header, over the live
    // graph that replaced the record's (empty) view.
    driver.Advance(300);
    driver.RunUntilIdle();
    ASSERT_TRUE(screen->IsBusy());
    ASSERT_NE(screen->Graph(), nullptr);
    EXPECT_TRUE(screen->Graph()->IsVisible());
    ASSERT_GE(screen->Graph()->AcCount(), 1);
    EXPECT_EQ(screen->Graph()->AcLabel(0).rfind(L"AC1 (", 0), 0u) << platform::WideToUtf8(screen->Graph()->AcLabel(0));
    EXPECT_TRUE(km7test::RegexMatch(screen->RecordingState(), LR"(\d\d:\d\d:\d\d \(00:00:30\))"))
        << platform::WideToUtf8(screen->RecordingState());
    ASSERT_NE(screen->GetMainBar(), nullptr);
    EXPECT_EQ(screen->GetMainBar()->GetItemText(1, widgets::CMyStatusBar::TEXT_LEFT), screen->RecordingState());
    EXPECT_EQ(screen->GetMainBar()->GetItemText(0, widgets::CMyStatusBar::TEXT_LEFT), L"Live");
    SavePicture("recorder_recording.png");
    Press(gui::VK_ESCAPE);  // STOP
    ASSERT_TRUE(ended.Wait(20'000)) << "the recording did not end";
    driver.RunUntilIdle();
    driver.Advance(300);
    driver.RunUntilIdle();
    EXPECT_FALSE(screen->IsBusy());
    EXPECT_TRUE(shown.empty()) << platform::WideToUtf8(shown.front().heading + L": " + shown.front().message);
    ASSERT_TRUE(screen->IsRecordOpen());
    const std::uint64_t blocks = screen->Record().GetBlockCount();
    ASSERT_GE(blocks, 2u);
    ASSERT_NE(screen->Preview(), nullptr);
    EXPECT_EQ(screen->Graph(), nullptr);
    EXPECT_TRUE(screen->RecordingState().empty());
    EXPECT_EQ(screen->GetMainBar()->GetItemText(1, widgets::CMyStatusBar::TEXT_LEFT), L"");
    SavePicture("recorder_recorded.png");
    // The record itself was written: nothing else appeared in the recorder folder, and what the
    // record held besides its data is still there.
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(entries, std::vector<std::string>{"Live"});
    EXPECT_TRUE(fs::exists(folder / "Live" / "notices.txt"));
    EXPECT_TRUE(fs::exists(folder / "Live" / "keep"));
    {
        ProjectRecorder reread;
        ASSERT_EQ(reread.Open(wide, L"Live"), 0);
        EXPECT_EQ(reread.GetBlockCount(), blocks);
        EXPECT_FLOAT_EQ(reread.GetHeader().trigger.recordLength, 0.5f);
    }

    std::int64_t first = 0;
    std::int64_t last = 0;
    screen->Preview()->GetSelection(first, last);
    typed = {L"Live part"};
    ASSERT_TRUE(screen->SaveSelectionAs());
    const std::uint64_t block = k6120::RecordFormat::GetBlockSize(screen->Record().GetHeader().info);
    const std::uint64_t frame = k6120::RecordFormat::GetPreviewFrameSize(screen->Record().GetHeader().info);
    const std::string command = km7test::Python3() + " '" + KM7_TEST_DATA_DIR + "/selection_check.py' '" +
                                (folder / "Live").string() + "' '" + (folder / "Live part").string() + "' " +
                                std::to_string(first) + " " + std::to_string(last) + " " + std::to_string(block) +
                                " " + std::to_string(frame);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    // A second start asks before the recorded data is replaced; No keeps record and preview.
    shown.clear();
    Press(gui::VK_RETURN);
    EXPECT_TRUE(WasShown(L"Record contains data.\nData will be rewritten."));
    EXPECT_FALSE(screen->IsBusy());
    EXPECT_NE(screen->Preview(), nullptr);
    EXPECT_EQ(screen->Record().GetBlockCount(), blocks);
}

namespace {

// A record "Live" in the recorder folder with AC 1 on (or nothing on) and the given start.
void WriteLiveRecord(const std::wstring& folder, bool anyChannel, RecordTrigger trigger)
{
    ASSERT_EQ(CreateRecorderProject(folder, L"Live"), 0);
    ProjectRecorder record;
    ASSERT_EQ(record.Open(folder, L"Live"), 0);
    RecordSettings settings = record.GetHeader().settings;
    settings.acEnabled = {static_cast<std::uint8_t>(anyChannel ? 1 : 0), 0, 0, 0};
    settings.dcEnabled = {0, 0, 0, 0};
    settings.speedEnabled = 0;
    ASSERT_TRUE(record.SetRecordSettings(&settings));
    ASSERT_TRUE(record.SetTrigger(&trigger));
    ASSERT_EQ(record.SaveHeader(), 0);
}

}  // namespace

namespace {

// The recorder on the generator source: channel 1 a 64 Hz sine that the program computes
// (no front-end is connected).
class RecorderGeneratorTest : public RecorderScreenTest {
protected:
    void SetUp() override
    {
        RecorderScreenTest::SetUp();
        writer = k6120::RegisterRecordWriter();
        settingsDialog = RecorderSettingsDialog().Register([](RecordSettings&, RecordTrigger&) { return false; });
        const fs::path generators(platform::WideToUtf8(GetGeneratorPath()));
        fs::create_directories(generators);
        km7test::WriteAllText(generators / "tone.json",
                              "{\"AC1\": {\"type\": \"sine\", \"ampl\": 5.0, \"freq\": 64.0, \"phase\": 0}}");
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        endedHook.Reset();
        settingsDialog = {};
        writer.clear();
        RecorderScreenTest::TearDown();
    }

    std::vector<utils::HookRegistration> writer;
    utils::HookRegistration settingsDialog;
};

}  // namespace

// The generator stays the signal source in the recorder: a record of 3 s is recorded from it and
// the recording ends by itself once that length is in. The app is idle again as after a stop (the
// header names the record with its length, the keys are those of the preview), the record holds
// the length, and a selection of it is saved.
TEST_F(RecorderGeneratorTest, ARecordingOfTheGeneratorEndsByItselfAtItsLengthAndASelectionIsSaved)
{
    SetStyle(2);
    const std::wstring wide = platform::Utf8ToWide(folder.string());
    RecordTrigger trigger;
    trigger.recordLength = 0.05f;  // minutes
    ASSERT_NO_FATAL_FAILURE(WriteLiveRecord(wide, true, trigger));
    Start([] {
        GetInstrument().InitCnt(1, 1);
        GetInstrument().SetModulesGeneratorFile(L"tone.json");
    });
    ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(GetInstrument().GetModule(0)->kind, SourceKind::Generator);
    OpenRow(L"Live");
    ASSERT_TRUE(screen->StartRecording()) << (shown.empty() ? std::string() : platform::WideToUtf8(shown.back().message));
    ASSERT_TRUE(screen->IsBusy());
    EXPECT_FALSE(KeyOn(9));  // no MENU while recording
    // Bounded: the generator runs in real time; nobody stops the recording.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (screen->IsBusy() && std::chrono::steady_clock::now() < deadline) {
        driver.Advance(150);
        driver.RunUntilIdle();
        ended.Wait(10);
    }
    ASSERT_FALSE(screen->IsBusy()) << "the recording did not end by itself: "
                                   << platform::WideToUtf8(screen->RecordingState());
    EXPECT_TRUE(ended.Wait(0));
    driver.Advance(300);
    driver.RunUntilIdle();
    EXPECT_TRUE(shown.empty()) << platform::WideToUtf8(shown.front().heading + L": " + shown.front().message);
    ASSERT_TRUE(screen->IsRecordOpen());
    ASSERT_NE(screen->Preview(), nullptr);
    EXPECT_EQ(screen->Graph(), nullptr);
    EXPECT_TRUE(screen->RecordingState().empty());
    ASSERT_NE(screen->GetMainBar(), nullptr);
    EXPECT_EQ(screen->GetMainBar()->GetItemText(1, widgets::CMyStatusBar::TEXT_LEFT), L"");
    const std::wstring title = screen->GetMainBar()->GetItemText(0, widgets::CMyStatusBar::TEXT_LEFT);
    EXPECT_TRUE(title.starts_with(L"Live - ") && title.ends_with(L" (00:00:03)")) << platform::WideToUtf8(title);
    EXPECT_EQ(PairText(0), L"Length");
    EXPECT_EQ(KeyText(8), L"Recorder");
    EXPECT_TRUE(KeyOn(8));
    EXPECT_TRUE(KeyOn(9));
    SavePicture("recorder_recorded_length.png");
    // The length and not a block more: the recording ends with the block that completes it.
    const k6120::RecordInfo& info = screen->Record().GetHeader().info;
    const std::uint64_t blockSamples = info.groupsPerBlock * 8ull;
    const std::uint64_t samples = screen->Record().GetBlockCount() * blockSamples;
    EXPECT_GE(samples, 3ull * info.format.sampleRate);
    EXPECT_LT(samples, 3ull * info.format.sampleRate + blockSamples);
    // The sine is in the data: not a record of silence.
    const auto data = km7test::ReadAllBytes(folder / "Live" / "data");
    EXPECT_NE(std::count(data.begin(), data.end(), 0), static_cast<std::ptrdiff_t>(data.size()));

    ASSERT_NO_FATAL_FAILURE(WaitForPreview());
    std::int64_t first = 0;
    std::int64_t last = 0;
    screen->Preview()->GetSelection(first, last);
    typed = {L"Live part"};
    ASSERT_TRUE(screen->SaveSelectionAs());
    const std::uint64_t block = k6120::RecordFormat::GetBlockSize(info);
    const std::uint64_t frame = k6120::RecordFormat::GetPreviewFrameSize(info);
    const std::string command = km7test::Python3() + " '" + KM7_TEST_DATA_DIR + "/selection_check.py' '" +
                                (folder / "Live").string() + "' '" + (folder / "Live part").string() + "' " +
                                std::to_string(first) + " " + std::to_string(last) + " " + std::to_string(block) +
                                " " + std::to_string(frame);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

namespace {

// The record writer whose writes fail once `whole` blocks are in the record: the blocks before
// are written by the real writer, the failing one is not handed to it.
class FailingRecordWriter : public IRecordWriter {
public:
    explicit FailingRecordWriter(std::uint64_t whole) : m_whole(whole) {}
    bool Setup(const RecordWriterSetup& setup) override { return m_writer.Setup(setup); }
    bool SetProject(IRecorderProject* project) override { return m_writer.SetProject(project); }
    bool Process(const RecordBlockView& block) override
    {
        if (m_writer.GetBlocksWritten() >= m_whole) {
            m_failed = true;
            return false;
        }
        return m_writer.Process(block);
    }
    bool IsDone() const override { return m_failed || m_writer.IsDone(); }
    void WriteTail() override { m_writer.WriteTail(); }
    void Free() override { m_writer.Free(); }
    std::int64_t GetRecordedTime() const override { return m_writer.GetRecordedTime(); }
    int GetLastError() const override { return m_failed ? FileErrorCode::Write : m_writer.GetLastError(); }

private:
    k6120::RecordProcessor m_writer;
    std::uint64_t m_whole;
    bool m_failed = false;
};

}  // namespace

// Writes that fail during a recording end it with an error box naming the record and the reason;
// the app is idle again with the preview of the blocks written whole, which the record keeps.
TEST_F(RecorderGeneratorTest, ARecordingWhoseWritesFailEndsWithAnErrorNamingTheRecord)
{
    SetStyle(2);
    const std::wstring wide = platform::Utf8ToWide(folder.string());
    RecordTrigger trigger;
    trigger.recordLength = 0.05f;  // minutes
    ASSERT_NO_FATAL_FAILURE(WriteLiveRecord(wide, true, trigger));
    constexpr std::uint64_t WHOLE = 2;
    const utils::HookRegistration failing = GetRecordHooks().NewRecordWriter.Register(
        [whole = WHOLE]() -> std::unique_ptr<IRecordWriter> { return std::make_unique<FailingRecordWriter>(whole); });
    Start([] {
        GetInstrument().InitCnt(1, 1);
        GetInstrument().SetModulesGeneratorFile(L"tone.json");
    });
    ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    OpenRow(L"Live");
    ASSERT_TRUE(screen->StartRecording()) << (shown.empty() ? std::string() : platform::WideToUtf8(shown.back().message));
    // Bounded: nobody stops the recording; the failed write ends it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (screen->IsBusy() && std::chrono::steady_clock::now() < deadline) {
        driver.Advance(150);
        driver.RunUntilIdle();
        ended.Wait(10);
    }
    ASSERT_FALSE(screen->IsBusy()) << "the recording did not end at the failed write";
    driver.Advance(300);
    driver.RunUntilIdle();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].heading, L"Record Error");
    EXPECT_EQ(shown[0].message, L"Live not written\nWriting error") << platform::WideToUtf8(shown[0].message);
    // Idle again as after a stop: the preview of what was written, its keys, no recording state.
    ASSERT_TRUE(screen->IsRecordOpen());
    EXPECT_NE(screen->Preview(), nullptr);
    EXPECT_EQ(screen->Graph(), nullptr);
    EXPECT_TRUE(screen->RecordingState().empty());
    ASSERT_NE(screen->GetMainBar(), nullptr);
    EXPECT_EQ(screen->GetMainBar()->GetItemText(1, widgets::CMyStatusBar::TEXT_LEFT), L"");
    EXPECT_TRUE(screen->GetMainBar()->GetItemText(0, widgets::CMyStatusBar::TEXT_LEFT).starts_with(L"Live - "));
    EXPECT_EQ(KeyText(8), L"Recorder");
    EXPECT_TRUE(KeyOn(9));
    // The blocks written before the failure are the record, whole.
    ProjectRecorder reread;
    ASSERT_EQ(reread.Open(wide, L"Live"), 0);
    EXPECT_EQ(reread.GetBlockCount(), WHOLE);
    EXPECT_EQ(fs::file_size(folder / "Live" / "data"), WHOLE * k6120::RecordFormat::GetBlockSize(reread.GetHeader().info));
}

TEST(RecorderStateTextTest, RecordedTimeLengthAndTheWaitForTheTrigger)
{
    constexpr std::int64_t SECOND = 10'000'000;
    const struct {
        std::int64_t recorded;
        std::int64_t length;
        bool waiting;
        const wchar_t* text;
    } cases[] = {
        {0, 0, false, L"00:00:00"},
        {75 * SECOND, 0, false, L"00:01:15"},
        {75 * SECOND, 3600 * SECOND, false, L"00:01:15 (01:00:00)"},
        {0, 30 * SECOND, true, L"00:00:00 (00:00:30) Waiting for trigger"},
        {2 * SECOND, 0, true, L"00:00:02 Waiting for trigger"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordingStateText(c.recorded, c.length, c.waiting), c.text) << c.recorded << " " << c.length;
    }
}

// Settings that cannot be recorded (no channel on) are refused with their findings before
// anything is made: no engine, no graph, the record as it was.
TEST_F(RecorderRecordingTest, SettingsThatCannotBeRecordedAreRefusedBeforeTheStart)
{
    const std::wstring wide = platform::Utf8ToWide(folder.string());
    RecordTrigger trigger;
    trigger.recordLength = 0.5f;
    ASSERT_NO_FATAL_FAILURE(WriteLiveRecord(wide, false, trigger));
    const auto headerBefore = fs::last_write_time(folder / "Live" / "header");
    Start();
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    OpenRow(L"Live");
    ASSERT_TRUE(screen->IsRecordOpen());
    shown.clear();
    Press(gui::VK_RETURN);
    EXPECT_FALSE(screen->IsBusy());
    EXPECT_EQ(screen->Graph(), nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].heading, L"Record Error");
    EXPECT_NE(shown[0].message.find(L"All Channels Off"), std::wstring::npos) << platform::WideToUtf8(shown[0].message);
    EXPECT_TRUE(screen->IsRecordOpen());
    EXPECT_FALSE(fs::exists(folder / "Live" / "data"));
    EXPECT_EQ(fs::last_write_time(folder / "Live" / "header"), headerBefore);
}

// An amplitude start that the signal never reaches: the header tells the wait for the trigger
// beside the recorded time; Esc stops, and the record holds no data (no preview comes up).
TEST_F(RecorderRecordingTest, TheHeaderShowsTheWaitForTheStartTrigger)
{
    const std::wstring wide = platform::Utf8ToWide(folder.string());
    RecordTrigger trigger;
    trigger.startOfRec = RECORDER_TRIGGER_AMPLITUDE;
    trigger.trigChannel = 0;
    trigger.trigLevel = 1.0e6f;  // far above the 40 g of the signal
    trigger.recordLength = 0.5f;
    ASSERT_NO_FATAL_FAILURE(WriteLiveRecord(wide, true, trigger));
    device->SetPace(1.0);
    Start();
    ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    OpenRow(L"Live");
    Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsBusy()) << (shown.empty() ? std::string() : platform::WideToUtf8(shown.back().message));
    // Bounded: the timer shows a state once a block went through.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (screen->RecordingState().empty() && screen->IsBusy() && std::chrono::steady_clock::now() < deadline) {
        driver.Advance(150);
        driver.RunUntilIdle();
        std::this_thread::yield();
    }
    const std::wstring state = screen->RecordingState();
    EXPECT_TRUE(km7test::RegexMatch(state, LR"(\d\d:\d\d:\d\d \(00:00:30\) Waiting for trigger)"))
        << platform::WideToUtf8(state);
    EXPECT_EQ(screen->GetMainBar()->GetItemText(1, widgets::CMyStatusBar::TEXT_LEFT), state);
    SavePicture("recorder_waiting.png");
    Press(gui::VK_ESCAPE);
    ASSERT_TRUE(ended.Wait(20'000)) << "the recording did not end";
    driver.RunUntilIdle();
    driver.Advance(300);
    driver.RunUntilIdle();
    EXPECT_FALSE(screen->IsBusy());
    EXPECT_TRUE(screen->IsRecordOpen());
    EXPECT_EQ(screen->Preview(), nullptr);
    EXPECT_EQ(screen->Record().GetBlockCount(), 0u);
    EXPECT_EQ(screen->GetMainBar()->GetItemText(1, widgets::CMyStatusBar::TEXT_LEFT), L"");
}

// The progress display's stop request (the disc filled up, a notice's stop) ends a recording that
// waits for its start trigger: the engine stops and the record stays open and empty.
TEST_F(RecorderRecordingTest, TheProgressStopRequestEndsTheRecording)
{
    const std::wstring wide = platform::Utf8ToWide(folder.string());
    RecordTrigger trigger;
    trigger.startOfRec = RECORDER_TRIGGER_AMPLITUDE;
    trigger.trigChannel = 0;
    trigger.trigLevel = 1.0e6f;  // never reached
    trigger.recordLength = 0.5f;
    ASSERT_NO_FATAL_FAILURE(WriteLiveRecord(wide, true, trigger));
    device->SetPace(1.0);
    Start();
    ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
    ScreenModulRecorder* screen = Screen();
    ASSERT_NE(screen, nullptr);
    OpenRow(L"Live");
    Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsBusy()) << (shown.empty() ? std::string() : platform::WideToUtf8(shown.back().message));
    ASSERT_NE(AcqCoreGuiUtils::Get(), nullptr);
    AcqCoreGuiUtils::Get()->RequestStop();
    // Bounded: the timer's ticks until the engine reported its end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended.Wait(0) && std::chrono::steady_clock::now() < deadline) {
        driver.Advance(150);
        driver.RunUntilIdle();
        ended.Wait(10);
    }
    driver.Advance(300);
    driver.RunUntilIdle();
    EXPECT_FALSE(screen->IsBusy());
    EXPECT_EQ(AcqCoreGuiUtils::Get(), nullptr);
    EXPECT_TRUE(screen->IsRecordOpen());
    EXPECT_EQ(screen->Record().GetBlockCount(), 0u);
}
