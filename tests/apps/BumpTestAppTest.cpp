#include "AnalyserWorkRoot.hpp"
#include "PlayedRecordFixture.hpp"
#include "ScreenPictures.hpp"
#include "support/Python.hpp"

#include "apps/ScreenModulAnalyser.hpp"
#include "apps/ScreenModulBumpTest.hpp"
#include "jobs/AnalyzerJobs.hpp"
#include "jobs/ProcessorsDlg.hpp"
#include "widgets/MySelectDlg.hpp"
#include "dialogs/BumpTestDialog.hpp"
#include "graphs/CGraphDisplay.hpp"
#include "graphs/CGraphValues.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "instrument/Instrument.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyFace.hpp"
#include "settings/MeasDefinition.hpp"
#include "settings/DataType.hpp"
#include "graphs/GraphToolState.hpp"
#include "graphs/CGraphWnd.hpp"
#include "graphs/CGraphSpectrum.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "widgets/MyListBox.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "shell/ScreenModul.hpp"
#include "analysis/ChannelRouter.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "support/TempDir.hpp"
#include "platform/Event.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "tests/processors/FakeTiming.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <numbers>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <string>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;

// The main window with the bump test app on the generator source. The settings dialog that the
// screen opens is answered by `answer` (Left saves, Escape cancels) and counted.
class BumpTestAppTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        fs::create_directory_symlink(fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp", dir / "bin" / "Bmp");
        boxes = ShellMessageBoxHook().Register([](const std::wstring&, const std::wstring&, int) { return BOX_OK; });
        app = RegisterBumpTestApp();
        CKM7Dlg::Options options;
        options.machineSteps = false;
        dialog = std::make_unique<CKM7Dlg>(options);
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        const fs::path folder(platform::WideToUtf8(GetGeneratorPath()));
        fs::create_directories(folder);
        km7test::WriteAllText(folder / "tones.json",
                              "{\"AC1\": {\"type\": \"sine\", \"ampl\": 500.0, \"freq\": 400.0, \"phase\": 0},"
                              " \"AC2\": {\"type\": \"sine\", \"ampl\": 200.0, \"freq\": 120.0, \"phase\": 0}}");
        GetInstrument().InitCnt(1, 1);
        GetInstrument().SetModulesGeneratorFile(L"tones.json");
        AnswerSettingsDialogs();
    }
    // Each settings dialog that opens is answered with `answer`.
    void AnswerSettingsDialogs()
    {
        driver.OnIdle([this] {
            BumpTestDialog* settings = OpenSettingsDialog();
            if (settings == nullptr || settings == lastDialog) {
                return false;
            }
            lastDialog = settings;
            ++dialogsShown;
            driver.Press(answer);
            return true;
        });
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        app = {};
        boxes = {};
        CloseWorkRoot();
    }

    static BumpTestDialog* OpenSettingsDialog()
    {
        for (gui::Window* w = gui::Window::GetFocus(); w != nullptr; w = w->Parent()) {
            if (auto* settings = dynamic_cast<BumpTestDialog*>(w); settings != nullptr && settings->IsLive()) {
                return settings;
            }
        }
        return nullptr;
    }
    ScreenModulBumpTest* Open()
    {
        dialog->OpenApp(APP_BUMP_TEST, L"");
        driver.RunUntilIdle();
        return dynamic_cast<ScreenModulBumpTest*>(dialog->AppScreen());
    }
    // The app opened on the default settings but for the number of hits, saved as the user's.
    ScreenModulBumpTest* OpenWithHits(std::uint8_t hits)
    {
        instrumentConfig.bumpTest = Tools::BumpTestSettings{};
        instrumentConfig.bumpTest.hits = hits;
        instrumentConfig.SaveBumpTest();
        return Open();
    }
    std::wstring HeaderItem(int index)
    {
        auto* screen = dynamic_cast<Screen*>(dialog->AppScreen());
        return screen && screen->GetMainBar() ? screen->GetMainBar()->GetItemText(index, widgets::CMyStatusBar::TEXT_LEFT)
                                              : L"";
    }
    // Ticks of the screen until `done` holds or the bounded wait is over.
    template <class F>
    bool TickUntil(F done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            driver.Advance(25);
        }
        return true;
    }
    void Shoot(const std::string& name) { driver.SavePng((fs::path(KM7_BINARY_DIR) / name).string()); }

    int answer = gui::VK_LEFT;
    int dialogsShown = 0;
    BumpTestDialog* lastDialog = nullptr;
    utils::HookRegistration boxes;
    utils::HookRegistration app;
    std::unique_ptr<CKM7Dlg> dialog;
};

TEST_F(BumpTestAppTest, OpensWithTheSettingsThenShowsTheTriggerView)
{
    using widgets::FnKeyBar;
    instrumentConfig.bumpTest = Tools::BumpTestSettings{};
    instrumentConfig.bumpTest.channel = 1;
    instrumentConfig.SaveBumpTest();
    ScreenModulBumpTest* screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(screen->GetView(), ScreenModulBumpTest::View::TRIGGER);
    ASSERT_NE(screen->GetMessageLine(), nullptr);
    ASSERT_NE(screen->GetValuesWindow(), nullptr);
    EXPECT_EQ(screen->GetMessageText(), texts::BumpTest.PressStartForMeasuring);
    EXPECT_EQ(HeaderItem(0), texts::Moduls.BumpTest);
    EXPECT_EQ(HeaderItem(1), L"AC 2");
    // The message line sits on top of the peak window, one text line high.
    const gui::Rect line = screen->GetMessageLine()->WindowRect();
    const gui::Rect values = screen->GetValuesWindow()->WindowRect();
    EXPECT_EQ(line.bottom, values.top);
    EXPECT_EQ(line.bottom - line.top, screen->GetMessageLine()->HeightForLines(1));
    // Keys: New Test and the main menu; the export waits for a result.
    EXPECT_EQ(FnKeyBar::GetKeyLabel(8), texts::Buttons.NewTest);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(9), texts::MenuGlobals.MENU);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(6), texts::MenuProject.Export);
    EXPECT_EQ(FnKeyBar::GetHandlerAt(6), nullptr);
    // The peak meter carries the chosen channel.
    EXPECT_EQ(screen->GetValuesWindow()->CellCount(), 1);
    // The confirmed dialog stored the unit system's velocity unit in place of none.
    EXPECT_NE(instrumentConfig.bumpTest.unit, k6120::UNIT_NONE);
    Shoot("bumptest_trigger.png");

    // New Test opens the settings again; a cancel keeps the trigger view.
    answer = gui::VK_ESCAPE;
    ASSERT_NE(FnKeyBar::GetHandlerAt(8), nullptr);
    FnKeyBar::GetHandlerAt(8)->Invoke();
    driver.RunUntilIdle();
    EXPECT_EQ(dialogsShown, 2);
    EXPECT_EQ(screen->GetView(), ScreenModulBumpTest::View::TRIGGER);

    // Esc leaves the app and writes the settings back.
    instrumentConfig.bumpTest.trigLevelPercent = 60;
    Press(gui::VK_ESCAPE);
    EXPECT_EQ(dynamic_cast<ScreenModulBumpTest*>(dialog->AppScreen()), nullptr);
    instrumentConfig.bumpTest = Tools::BumpTestSettings{};
    instrumentConfig.LoadBumpTest(true);
    EXPECT_EQ(instrumentConfig.bumpTest.trigLevelPercent, 60);
    EXPECT_EQ(instrumentConfig.bumpTest.channel, 1);
}

// The whole test on the generator: the trigger phase takes the peak of the test hits, Stop goes
// on to the bump measurement, which counts the missing hits down and stops by itself when the
// spectra are averaged. The trigger level of 5 % in the configuration is clamped to 10 % and
// written back on leaving; the module's own trigger record is given back after the run.
TEST_F(BumpTestAppTest, RunsTriggerThenBumpThenShowsTheAveragedSpectrum)
{
    using widgets::FnKeyBar;
    instrumentConfig.bumpTest = Tools::BumpTestSettings{};
    instrumentConfig.bumpTest.hits = 3;
    instrumentConfig.bumpTest.trigLevelPercent = 5;
    instrumentConfig.SaveBumpTest();
    const k6120::TriggerParam ownTrigger = GetInstrument().GetModule(0)->channels.trigger;
    ScreenModulBumpTest* screen = Open();
    ASSERT_NE(screen, nullptr);
    Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsMeasuring());
    EXPECT_EQ(screen->GetMessageText(), texts::BumpTest.MakeHits);
    // While the phase runs, the settings and the menu wait; key 0 stops.
    EXPECT_EQ(FnKeyBar::GetHandlerAt(8), nullptr);
    EXPECT_EQ(FnKeyBar::GetHandlerAt(9), nullptr);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Stop);
    EXPECT_TRUE(TickUntil([&] { return screen->GetPeak().value > 0.0; }));
    Shoot("bumptest_trigger_running.png");

    // Stop: the highest peak is the reference and the bump measurement starts at once.
    std::vector<std::wstring> messages;
    Press(gui::VK_ESCAPE);
    ASSERT_EQ(dynamic_cast<ScreenModulBumpTest*>(dialog->AppScreen()), screen);
    EXPECT_GT(screen->GetPeak().value, 0.0);
    EXPECT_EQ(screen->GetView(), ScreenModulBumpTest::View::RESULT);
    ASSERT_NE(screen->GetSpectrumGraph(), nullptr);
    EXPECT_EQ(screen->GetValuesWindow(), nullptr);
    ASSERT_TRUE(screen->IsMeasuring());
    EXPECT_EQ(instrumentConfig.bumpTest.trigLevelPercent, 10);
    // The module triggers on the channel's amplitude at 10 % of the reference.
    const k6120::TriggerParam& running = GetInstrument().GetModule(0)->channels.trigger;
    EXPECT_EQ(running.trig, 3u);
    EXPECT_NEAR(running.tresholdLevel, 0.1 * screen->GetPeak().value, 1e-3 * screen->GetPeak().value);
    EXPECT_EQ(running.pretrig, 25u);
    messages.push_back(screen->GetMessageText());
    Shoot("bumptest_bump_running.png");
    EXPECT_TRUE(TickUntil([&] {
        if (messages.back() != screen->GetMessageText()) {
            messages.push_back(screen->GetMessageText());
        }
        return !screen->IsMeasuring();
    }));
    // "Make 3 hits" first, counting down, then the repeat hint.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.front(), L"Make 3 hits");
    for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
        SCOPED_TRACE(platform::WideToUtf8(messages[i]));
        EXPECT_TRUE(messages[i] == L"Make 2 hits" || messages[i] == L"Make 1 hits");
    }
    EXPECT_EQ(messages.back(), texts::BumpTest.PressStartForMeasurementRepeating);
    EXPECT_TRUE(screen->HasResult());
    EXPECT_EQ(screen->GetHitsDone(), 3);
    EXPECT_TRUE(GetInstrument().GetModule(0)->channels.trigger.Equals(ownTrigger));
    // The spectrum is 10 Hz to 400 Hz; the 120 Hz tone of the second channel is not on it.
    EXPECT_EQ(screen->GetResultBuffer()->GetLiveSettings().block.spectrum.lines, 800);

    // Result view keys: Start repeats, export and New Test are offered, the graph's keys are there.
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(6), texts::MenuProject.Export);
    EXPECT_NE(FnKeyBar::GetHandlerAt(6), nullptr);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(5), texts::Buttons.GraphProperties);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(8), texts::Buttons.NewTest);
    Shoot("bumptest_result.png");
    // The export menu: the disc export row is offered.
    FnKeyBar::GetHandlerAt(6)->Invoke();
    driver.RunUntilIdle();
    ASSERT_NE(screen->GetMenuList(), nullptr);
    Shoot("bumptest_export_menu.png");
    Press(gui::VK_ESCAPE);
    ASSERT_EQ(dynamic_cast<ScreenModulBumpTest*>(dialog->AppScreen()), screen) << "Esc closes the menu, not the app";
    EXPECT_EQ(screen->GetMenuList(), nullptr);
    {
        // Export to the analyser: the proposed name is taken and the result buffer goes to the job.
        std::vector<std::wstring> exported;
        const utils::HookRegistration exporter = ExportBufferHook().Register(
            [&](const std::wstring&, const std::wstring& name, k6120::DataBuffer& buffer, const std::wstring&) {
                exported.push_back(name);
                EXPECT_EQ(&buffer, screen->GetResultBuffer());
                return true;
            });
        widgets::CTextEditDlg* lastEntry = nullptr;
        driver.OnIdle([&] {
            for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
                if (auto* entry = dynamic_cast<widgets::CTextEditDlg*>(w); entry != nullptr && entry != lastEntry) {
                    lastEntry = entry;
                    driver.Press(gui::VK_RETURN);
                    return true;
                }
            }
            return false;
        });
        screen->OnMenu1Chosen(0, ScreenModulBumpTest::CMD_EXPORT_TO_ANALYZER, L"");
        AnswerSettingsDialogs();
        ASSERT_EQ(exported.size(), 1u);
        EXPECT_FALSE(exported[0].empty());
    }
    // The graph's zoom page; Esc there goes back to the first page, not out of the app.
    ASSERT_NE(FnKeyBar::GetHandlerAt(1), nullptr);
    FnKeyBar::GetHandlerAt(1)->Invoke();
    driver.RunUntilIdle();
    screen->UpdateKeyBar();
    driver.RunUntilIdle();
    EXPECT_EQ(screen->GetKeyPage(), 2);
    Shoot("bumptest_zoom_keys.png");
    Press(gui::VK_ESCAPE);
    screen->UpdateKeyBar();
    EXPECT_EQ(screen->GetKeyPage(), 0);
    ASSERT_EQ(dynamic_cast<ScreenModulBumpTest*>(dialog->AppScreen()), screen);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(8), texts::Buttons.NewTest);
    // The classic Tab steps the arrow-key mode over the spectrum's tools; the channel tools are
    // never offered.
    std::set<int> tools{screen->GetArrowMode().tool};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(screen->OnTabKey());
        tools.insert(screen->GetArrowMode().tool);
        EXPECT_FALSE(screen->GetArrowMode().channelTools);
        EXPECT_NE(screen->GetArrowMode().tool, k6120::GRAPH_TOOL_RANGE_START);
        EXPECT_NE(screen->GetArrowMode().tool, k6120::GRAPH_TOOL_RANGE_SPAN);
    }
    EXPECT_GE(tools.size(), 2u);

    // Leaving writes the clamped level back.
    FnKeyBar::GetHandlerAt(FnKeyBar::ESC)->Invoke();
    driver.RunUntilIdle();
    EXPECT_EQ(dynamic_cast<ScreenModulBumpTest*>(dialog->AppScreen()), nullptr);
    instrumentConfig.bumpTest = Tools::BumpTestSettings{};
    instrumentConfig.LoadBumpTest(true);
    EXPECT_EQ(instrumentConfig.bumpTest.trigLevelPercent, 10);
}

// The progress display's stop request ends a phase as the user's stop does: the trigger phase
// with a hit goes on to the bump measurement, and a stop there ends it before all hits came.
TEST_F(BumpTestAppTest, TheProgressStopRequestEndsEachPhase)
{
    ScreenModulBumpTest* screen = OpenWithHits(100);
    ASSERT_NE(screen, nullptr);
    Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsMeasuring());
    ASSERT_TRUE(TickUntil([&] { return screen->GetPeak().value > 0.0; }));
    ASSERT_NE(AcqCoreGuiUtils::Get(), nullptr);
    AcqCoreGuiUtils::Get()->RequestStop();
    driver.Advance(25);
    ASSERT_EQ(screen->GetView(), ScreenModulBumpTest::View::RESULT);
    ASSERT_TRUE(screen->IsMeasuring());
    // The bump run has a progress display of its own, without the earlier request.
    ASSERT_NE(AcqCoreGuiUtils::Get(), nullptr);
    EXPECT_FALSE(AcqCoreGuiUtils::Get()->IsStopRequested());
    AcqCoreGuiUtils::Get()->RequestStop();
    ASSERT_TRUE(TickUntil([&] { return !screen->IsMeasuring(); }));
    EXPECT_EQ(dynamic_cast<ScreenModulBumpTest*>(dialog->AppScreen()), screen);
    EXPECT_EQ(screen->GetView(), ScreenModulBumpTest::View::RESULT);
    EXPECT_EQ(AcqCoreGuiUtils::Get(), nullptr);
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
}

// The result view while a record plays: no preview strip there, and the spectrum takes the whole
// part below the message line (no empty band where a strip would have been).
TEST_F(BumpTestAppTest, TheResultViewLeavesNoBandForARecordStrip)
{
    ScreenModulBumpTest* screen = OpenWithHits(100);
    ASSERT_NE(screen, nullptr);
    Press(gui::VK_RETURN);
    ASSERT_TRUE(TickUntil([&] { return screen->GetPeak().value > 0.0; }));
    Press(gui::VK_ESCAPE);
    ASSERT_EQ(screen->GetView(), ScreenModulBumpTest::View::RESULT);
    Press(gui::VK_ESCAPE);
    ASSERT_TRUE(TickUntil([&] { return !screen->IsMeasuring(); }));
    ASSERT_NE(screen->GetSpectrumGraph(), nullptr);

    km7apptest::PlayedRecordScope played;
    screen->OnSourceChanged();
    driver.RunUntilIdle();
    EXPECT_EQ(screen->GetRecPreview(), nullptr);
    const gui::Rect work = screen->GetWorkRect();
    const gui::Rect line = screen->GetMessageLine()->NormalRect();
    const gui::Rect graph = screen->GetSpectrumGraph()->NormalRect();
    EXPECT_EQ(graph.top, line.bottom);
    EXPECT_EQ(graph.bottom, work.bottom);
    // What is drawn just below the message line is the graph (its frame and header), not the
    // screen's bare background.
    dialog->Invalidate(true);
    driver.RunUntilIdle();
    gui::Rect band{work.left, line.bottom, work.right, line.bottom + widgets::GetUiScaledValue() / 2};
    const gui::Bitmap picture = driver.Snapshot(screen->ClientToScreen(band));
    std::map<gui::COLORREF, int> colours;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            ++colours[picture.Pixel(x, y)];
        }
    }
    EXPECT_GE(colours.size(), 2u);
    Shoot("bumptest_result_with_record.png");
    // The strip's reader goes with the scope: the screen must not keep it.
    GetInstrument().GetModule(0)->record.reset();
    screen->OnSourceChanged();
    driver.RunUntilIdle();
}

// A level of 95 % is held to 90 % at the start of the bump measurement.
TEST_F(BumpTestAppTest, HighTriggerLevelIsClampedAtTheBumpStart)
{
    instrumentConfig.bumpTest = Tools::BumpTestSettings{};
    instrumentConfig.bumpTest.trigLevelPercent = 95;
    instrumentConfig.SaveBumpTest();
    ScreenModulBumpTest* screen = Open();
    ASSERT_NE(screen, nullptr);
    Press(gui::VK_RETURN);
    ASSERT_TRUE(TickUntil([&] { return screen->GetPeak().value > 0.0; }));
    Press(gui::VK_ESCAPE);
    EXPECT_EQ(screen->GetView(), ScreenModulBumpTest::View::RESULT);
    EXPECT_EQ(instrumentConfig.bumpTest.trigLevelPercent, 90);
    Press(gui::VK_ESCAPE);  // stops the bump measurement
    EXPECT_TRUE(TickUntil([&] { return !screen->IsMeasuring(); }));
    EXPECT_EQ(screen->GetView(), ScreenModulBumpTest::View::RESULT);
    // Leaving writes the held level back.
    Press(gui::VK_ESCAPE);
    EXPECT_EQ(dynamic_cast<ScreenModulBumpTest*>(dialog->AppScreen()), nullptr);
    instrumentConfig.bumpTest = Tools::BumpTestSettings{};
    instrumentConfig.LoadBumpTest(true);
    EXPECT_EQ(instrumentConfig.bumpTest.trigLevelPercent, 90);
}

// A trigger phase without a hit (a silent channel) must not give a trigger level of 0, which
// would take every block of noise for a hit: the screen stays in the trigger view and says so.
TEST_F(BumpTestAppTest, TriggerPhaseWithoutAHitStaysInTheTriggerView)
{
    const fs::path folder(platform::WideToUtf8(GetGeneratorPath()));
    km7test::WriteAllText(folder / "silent.json",
                          "{\"AC1\": {\"type\": \"sine\", \"ampl\": 0.0, \"freq\": 400.0, \"phase\": 0}}");
    GetInstrument().SetModulesGeneratorFile(L"silent.json");
    instrumentConfig.bumpTest = Tools::BumpTestSettings{};
    instrumentConfig.SaveBumpTest();
    ScreenModulBumpTest* screen = Open();
    ASSERT_NE(screen, nullptr);
    Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsMeasuring());
    driver.Advance(500);
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(screen->IsMeasuring());
    EXPECT_EQ(screen->GetView(), ScreenModulBumpTest::View::TRIGGER);
    EXPECT_EQ(screen->GetPeak().value, 0.0);
    EXPECT_EQ(screen->GetMessageText(), texts::Error.NoTrig + L": " + texts::BumpTest.PressStartForMeasuring);
    Shoot("bumptest_no_hit.png");
    // A new start clears the notice.
    Press(gui::VK_RETURN);
    EXPECT_EQ(screen->GetMessageText(), texts::BumpTest.MakeHits);
    Press(gui::VK_ESCAPE);
    EXPECT_EQ(screen->GetView(), ScreenModulBumpTest::View::TRIGGER);
}

// The classic soft keys: New Test on Esc's key, Start on Enter's, the export waiting for a result.
TEST_F(BumpTestAppTest, ClassicSoftKeysOfTheTriggerView)
{
    const int savedStyle = widgets::GetGuiMetrics().interfaceStyle;
    widgets::GetGuiMetrics().interfaceStyle = 1;
    instrumentConfig.bumpTest = Tools::BumpTestSettings{};
    instrumentConfig.SaveBumpTest();
    ScreenModulBumpTest* screen = Open();
    ASSERT_NE(screen, nullptr);
    screen->UpdateKeyBar();
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    const auto label = [&](int i) {
        const widgets::KeyFace& face = bar.Face(i, bar.Page());
        return face.labelRef != nullptr ? *face.labelRef : face.label;
    };
    EXPECT_EQ(label(2), texts::Buttons.NewTest);
    EXPECT_EQ(label(12), texts::Buttons.Start);
    EXPECT_EQ(label(5), texts::MenuProject.Export);
    EXPECT_EQ(bar.Face(5, bar.Page()).enabled, 0);
    EXPECT_EQ(label(9), texts::Menu.MainScreen);
    // Esc (New Test) opens the settings dialog in this style.
    answer = gui::VK_ESCAPE;
    Press(gui::VK_ESCAPE);
    EXPECT_EQ(dialogsShown, 2);
    Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsMeasuring());
    EXPECT_EQ(label(2), texts::Buttons.Stop);
    EXPECT_EQ(bar.Face(12, bar.Page()).enabled, 0);
    Press(gui::VK_ESCAPE);
    widgets::GetGuiMetrics().interfaceStyle = savedStyle;
}

// A python that has numpy: the one the tests run, else the system's; empty without one.
const std::string& PythonWithNumpy()
{
    static const std::string found = [] {
        for (const std::string& candidate : {km7test::Python3(), std::string("/usr/bin/python3")}) {
            if (!candidate.empty() && std::system((candidate + " -c 'import numpy' 2>/dev/null").c_str()) == 0) {
                return candidate;
            }
        }
        return std::string();
    }();
    return found;
}

// The averaged spectrum the rules give for the hit blocks: numpy's, by data/bump_spectrum.py.
std::vector<double> ReferenceSpectrum(const fs::path& folder, const std::vector<std::vector<double>>& blocks,
                                      double rate, int pretrigger, double shiftMs, double lengthMs, int lines)
{
    const fs::path in = folder / "blocks.txt";
    {
        std::ofstream out(in);
        out.precision(17);
        for (const std::vector<double>& block : blocks) {
            for (const double v : block) {
                out << v << ' ';
            }
            out << '\n';
        }
    }
    const fs::path result = folder / "reference.txt";
    const std::string command = PythonWithNumpy() + " '" + KM7_TEST_DATA_DIR + "/bump_spectrum.py' '" + in.string() +
                                "' " + std::to_string(rate) + " " + std::to_string(pretrigger) + " " +
                                std::to_string(shiftMs) + " " + std::to_string(lengthMs) + " " +
                                std::to_string(lines) + " > '" + result.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<double> reference;
    std::ifstream read(result);
    for (double v = 0.0; read >> v;) {
        reference.push_back(v);
    }
    return reference;
}

// The first line where two spectra differ by more than `tolerance` of the larger's peak.
testing::AssertionResult SameSpectrum(const std::vector<double>& actual, const std::vector<double>& expected,
                                      double tolerance)
{
    if (actual.size() != expected.size() || expected.empty()) {
        return testing::AssertionFailure() << actual.size() << " lines against " << expected.size();
    }
    const double peak = *std::max_element(expected.begin(), expected.end());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        if (std::fabs(actual[k] - expected[k]) > tolerance * peak) {
            return testing::AssertionFailure() << "line " << k << ": " << actual[k] << " against " << expected[k]
                                               << " (peak " << peak << ")";
        }
    }
    return testing::AssertionSuccess();
}

// A hammer's hits on the generator, one every 2.5 s, each a 60 Hz ring decaying with 0.15 s: the
// trigger phase takes their peak, the bump measurement its hits. The spectrum of a hit is the
// rules' own (numpy from the hit's time block): the hit 25 % into the block, the exponential
// window from 20 ms before the trigger falling to 5 % after 1 s, RMS lines. With three hits every
// block starts at its own hit (a free-running block after the first would hold the next hit
// 0.5 s later each time); the hits are alike, so their average is the spectrum of one.
TEST_F(BumpTestAppTest, EachHitIsOneBlockAroundItsTriggerWithTheExponentialWindow)
{
    if (PythonWithNumpy().empty()) {
        GTEST_SKIP() << "no python with numpy";
    }
    const fs::path folder(platform::WideToUtf8(GetGeneratorPath()));
    km7test::WriteAllText(folder / "hits.json", "{\"AC1\": {\"type\": \"shocks\", \"ampl\": 500.0, \"freq\": 0.4, "
                                                "\"phase\": 0, \"tau\": 0.15, \"inner freq\": 60.0}}");
    GetInstrument().SetModulesGeneratorFile(L"hits.json");
    for (const std::uint8_t hits : {1, 3}) {
        SCOPED_TRACE(static_cast<int>(hits));
        instrumentConfig.bumpTest = Tools::BumpTestSettings{};
        instrumentConfig.bumpTest.hits = hits;
        instrumentConfig.SaveBumpTest();
        lastDialog = nullptr;  // the next settings dialog may sit where the last one was
        ScreenModulBumpTest* screen = Open();
        ASSERT_NE(screen, nullptr);
        Press(gui::VK_RETURN);
        ASSERT_TRUE(TickUntil([&] { return screen->GetPeak().value > 0.0; }));
        Press(gui::VK_ESCAPE);
        ASSERT_EQ(screen->GetView(), ScreenModulBumpTest::View::RESULT);
        ASSERT_TRUE(TickUntil([&] { return !screen->IsMeasuring(); }));
        ASSERT_TRUE(screen->HasResult());

        auto* buffer = dynamic_cast<k6120::DataBufferSpec*>(screen->GetResultBuffer());
        ASSERT_NE(buffer, nullptr);
        std::vector<double> block;
        std::vector<double> amplitudes;
        double rate = 0.0;
        {
            std::lock_guard guard(buffer->Mutex());
            const k6120::SpecStore& arrays = buffer->Arrays();
            const std::int32_t lines = buffer->GetCurrentSettings().block.spectrum.lines;
            ASSERT_EQ(lines, 800);
            block.assign(arrays.extra.begin(), arrays.extra.begin() + 2048);
            amplitudes.assign(arrays.values.begin(), arrays.values.begin() + lines);
            rate = buffer->GetLineStep() * 2048.0;
            EXPECT_EQ(buffer->GetCurrentHeader().averages, hits);
            EXPECT_EQ(buffer->GetCurrentHeader().triggerOffset, 512);
        }
        EXPECT_DOUBLE_EQ(rate, 1024.0) << "400 Hz in 800 lines: 2048 samples at 1024/s";
        // The (last) hit begins at the trigger a quarter into the block, after the window's start
        // 20 ms earlier; the decimating and integrating filters delay the samples against the
        // trigger mark by a few tens of milliseconds.
        const double top = *std::max_element(block.begin(), block.end(), [](double a, double b) {
            return std::fabs(a) < std::fabs(b);
        });
        const auto onset =
            std::find_if(block.begin(), block.end(), [&](double v) { return std::fabs(v) > 0.1 * std::fabs(top); });
        EXPECT_GE(onset - block.begin(), 512 - 20);
        EXPECT_LT(onset - block.begin(), 512 + 64);
        const std::vector<double> reference = ReferenceSpectrum(dir.Path(), {block}, rate, 25, -20.0, 1000.0, 800);
        EXPECT_TRUE(SameSpectrum(amplitudes, reference, hits == 1 ? 1e-9 : 1e-3));
        const auto peak = std::max_element(amplitudes.begin() + 20, amplitudes.end());
        EXPECT_NEAR(static_cast<double>(peak - amplitudes.begin()) * 0.5, 60.0, 0.5) << "the ring's frequency";
        Press(gui::VK_ESCAPE);
        ASSERT_EQ(dialog->AppScreen(), nullptr);
    }
}

// "Export to analyzer" of a bump result through the real export job: the user is told the
// project written, and that project opens in the analyser on its one point (its measurement
// had the point's id 0, and the point could not be opened), the reading drawn in its spectrum.
TEST_F(BumpTestAppTest, AnExportedResultOpensInTheAnalyserWithItsReading)
{
    using widgets::FnKeyBar;
    const std::vector<utils::HookRegistration> analyser = RegisterAnalyserApps();
    const utils::HookRegistration job = k6120::RegisterExportBufferJob();
    std::vector<std::wstring> notices;
    boxes = {};  // the fixture's answerer goes first: one hook holds one answerer
    boxes = ShellMessageBoxHook().Register([&](const std::wstring& heading, const std::wstring& message, int) {
        notices.push_back(heading + L"|" + message);
        return BOX_OK;
    });
    instrumentConfig.bumpTest = Tools::BumpTestSettings{};
    instrumentConfig.bumpTest.hits = 2;
    instrumentConfig.SaveBumpTest();
    ASSERT_NE(dialog->HomeScreen(), nullptr);
    const gui::Bitmap homeBefore = km7apptest::Drawn(driver, *dialog, *dialog->HomeScreen());
    ScreenModulBumpTest* screen = Open();
    ASSERT_NE(screen, nullptr);
    Press(gui::VK_RETURN);
    ASSERT_TRUE(TickUntil([&] { return screen->GetPeak().value > 0.0; }));
    Press(gui::VK_ESCAPE);
    ASSERT_TRUE(TickUntil([&] { return !screen->IsMeasuring(); }));
    ASSERT_TRUE(screen->HasResult());
    std::vector<double> measured;
    {
        auto& spectrum = dynamic_cast<k6120::DataBufferSpec&>(*screen->GetResultBuffer());
        std::lock_guard guard(spectrum.Mutex());
        measured.assign(spectrum.Arrays().values.begin(), spectrum.Arrays().values.begin() + 800);
    }

    // The result view's keys as drawn: START, Zoom, Graph Properties, Export, New Test, MENU; the
    // graph's Control and Spectral Window would lead to pages of blank keys and are blank.
    for (int key : {0, 1, 5, 6, 8, 9}) {
        EXPECT_GT(km7apptest::KeyInk(driver, *dialog, key), 20) << "F" << key + 2 << " is labelled";
    }
    for (int key : {2, 3}) {
        EXPECT_EQ(km7apptest::KeyInk(driver, *dialog, key), 0) << "F" << key + 2 << " is blank";
    }

    // F8 Export, Enter on "Export to analyzer", the proposed name taken, the job run.
    widgets::CTextEditDlg* lastEntry = nullptr;
    bool jobSeen = false;
    driver.OnIdle([&] {
        for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
            if (auto* entry = dynamic_cast<widgets::CTextEditDlg*>(w); entry != nullptr && entry != lastEntry) {
                lastEntry = entry;
                driver.Press(gui::VK_RETURN);
                return true;
            }
            if (auto* running = dynamic_cast<ProcessorsDlg*>(w)) {
                // The job runs on its thread; the dialog closes on a tick after it ended.
                jobSeen = true;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (running->GetProcessor()->IsRunning() && std::chrono::steady_clock::now() < deadline) {
                    platform::Event().Wait(5);
                }
                driver.Advance(200);
                return true;
            }
        }
        return false;
    });
    ASSERT_NE(FnKeyBar::GetHandlerAt(6), nullptr);
    FnKeyBar::GetHandlerAt(6)->Invoke();
    driver.RunUntilIdle();
    ASSERT_NE(screen->GetMenuList(), nullptr);
    Press(gui::VK_RETURN);
    driver.OnIdle({});
    EXPECT_TRUE(jobSeen);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], texts::MenuAnalyzer.ExportToAnalyzer + L"|" +
                              platform::FormatWide(texts::BalancerProtocol.Saved, texts::Moduls.BumpTest + L"01"));
    Press(gui::VK_ESCAPE);
    ASSERT_EQ(dialog->AppScreen(), nullptr);
    ASSERT_NE(dialog->HomeScreen(), nullptr);
    EXPECT_EQ(gui::test::DifferingPixels(homeBefore, km7apptest::Drawn(driver, *dialog, *dialog->HomeScreen())), 0)
        << "the home screen as it was";

    dialog->OpenApp(APP_ANALYSER, L"");
    driver.RunUntilIdle();
    auto* analyserScreen = dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen());
    ASSERT_NE(analyserScreen, nullptr);
    ASSERT_NE(analyserScreen->GetMainList(), nullptr);
    analyserScreen->GetMainList()->SelectByText(texts::Moduls.BumpTest + L"01");
    Press(gui::VK_RETURN);
    ASSERT_TRUE(analyserScreen->HasGraphWnd()) << "the project opens on its point's graphs";
    // As every stored reading of a point, it is shown by H (View Trend).
    Press('H');
    ASSERT_TRUE(analyserScreen->IsTrendView());
    ASSERT_TRUE(analyserScreen->HasGraphWnd());
    k6120::CGraph* graph = analyserScreen->GetGraphWnd()->GetActiveGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(graph->GetBuffer(), nullptr);
    {
        auto& shown = dynamic_cast<k6120::DataBufferSpec&>(*graph->GetBuffer());
        std::lock_guard guard(shown.Mutex());
        ASSERT_TRUE(shown.IsFilled());
        const std::vector<double> loaded(shown.Arrays().values.begin(), shown.Arrays().values.begin() + 800);
        EXPECT_TRUE(SameSpectrum(loaded, measured, 1e-6)) << "the exported reading";
    }
    // The spectrum's curve is drawn, not an empty graph.
    const gui::Bitmap picture = km7apptest::Drawn(driver, *dialog, *graph);
    EXPECT_GT(km7apptest::InkIn(picture, {0, picture.Height() / 4, picture.Width(), picture.Height()}), 500);
    Shoot("bumptest_exported_in_analyser.png");
}

// A sensor edited or a profile loaded over a result: the result view is made again with the
// result in it; over the trigger view, the peak found stays.
TEST_F(BumpTestAppTest, ASensorEditKeepsTheViewAndItsResult)
{
    ScreenModulBumpTest* screen = OpenWithHits(1);
    ASSERT_NE(screen, nullptr);
    Press(gui::VK_RETURN);
    ASSERT_TRUE(TickUntil([&] { return screen->GetPeak().value > 0.0; }));
    Press(gui::VK_ESCAPE);
    ASSERT_TRUE(TickUntil([&] { return !screen->IsMeasuring(); }));
    ASSERT_TRUE(screen->HasResult());
    const double peak = screen->GetPeak().value;
    k6120::SensorSettings sensor = *GetInstrument().GetAcChannel(0);
    sensor.sensitivity *= 2.0f;
    GetInstrument().SetAcChannel(0, &sensor);
    screen->OnSensorsChanged();
    driver.RunUntilIdle();
    EXPECT_EQ(screen->GetView(), ScreenModulBumpTest::View::RESULT);
    EXPECT_TRUE(screen->HasResult());
    ASSERT_NE(screen->GetSpectrumGraph(), nullptr);
    EXPECT_TRUE(screen->GetSpectrumGraph()->IsVisible());
    EXPECT_EQ(screen->GetMessageText(), texts::BumpTest.PressStartForMeasurementRepeating);
    EXPECT_EQ(screen->GetPeak().value, peak);
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(8), texts::Buttons.NewTest);
}

using BumpTiming = proctest::FakeTiming;

// Three hits of different strength through the spectrum processor of the bump measurement, each
// marked by the module's level trigger: every hit gives one block from 25 % before its mark, and
// the result is the linear average of their windowed power spectra (numpy from the three blocks).
TEST(BumpTestSpectrumTest, TheHitsAreAveragedInPower)
{
    if (PythonWithNumpy().empty()) {
        GTEST_SKIP() << "no python with numpy";
    }
    km7test::TempDir dir;
    // The 10 Hz high-pass reads the coefficient files the program ships.
    ASSERT_TRUE(InitPaths(dir.Wide(), fs::path(KM7_SOURCE_DIR) / "resources" / "vibdesk"));
    GetInstrument().InitCnt(1, 1);
    ModuleSlot* slot = GetInstrument().GetModule(0);
    const k6120::TriggerParam savedTrigger = slot->channels.trigger;
    slot->channels.trigger.trig = 3;
    slot->channels.trigger.pretrig = 25;
    Tools::BumpTestSettings settings;
    settings.hits = 3;
    settings.rangeHz = 400.0f;
    // The sensor's own unit: the spectrum of the samples without an integration.
    settings.unit = slot->channels.acSensors[0].unit;
    const k6120::MeasDefinition definition = ScreenModulBumpTest::MakeDefinition(settings);
    const k6120::DataCellTypeParam& record = definition.content.settings.definition;
    auto buffer = k6120::DataBuffer::CreateByType(record.dataType, 1, record);
    ASSERT_NE(buffer, nullptr);
    buffer->GetLiveSettings() = record;
    DataProcessorSpec processor;
    int status = -1;
    DataProcessor::ErrorList errors;
    DataProcessor::ErrorList warnings;
    ASSERT_TRUE(processor.Bind(*buffer, nullptr, status, errors, warnings, nullptr));
    constexpr double RATE = 1024.0;
    constexpr std::size_t N = 2048;
    ChannelRouter router;
    router.Setup(RATE, false);
    // As the engine module sets its router up for an amplitude trigger.
    router.SetRetriggerAfterBlock(true);
    BumpTiming timing;
    const bool prepared = processor.VisitInputs(&timing, router);
    slot->channels.trigger = savedTrigger;
    ResetPathsForTest();
    ASSERT_TRUE(prepared);
    auto& spectrum = dynamic_cast<k6120::DataBufferSpec&>(*buffer);
    std::vector<std::vector<double>> blocks;
    // Called under the buffer's lock with each hit's block stored.
    processor.AddResultCallback([&] { blocks.emplace_back(spectrum.Arrays().extra.begin(), spectrum.Arrays().extra.begin() + N); });

    // Rings of 60, 85 and 140 Hz decaying with 0.15 s, 2.5 s apart.
    const std::size_t hits[] = {1000, 3560, 6120};
    const double strengths[] = {1.0, 0.6, 1.6};
    const double rings[] = {60.0, 85.0, 140.0};
    const std::size_t count = 9000;
    std::vector<double> x(count, 0.0);
    std::vector<std::uint8_t> marks(count, 0);
    for (std::size_t h = 0; h < 3; ++h) {
        marks[hits[h]] = 1;
        for (std::size_t i = hits[h]; i < count; ++i) {
            const double t = static_cast<double>(i - hits[h]) / RATE;
            x[i] += strengths[h] * std::exp(-t / 0.15) * std::sin(2.0 * std::numbers::pi * rings[h] * t);
        }
    }
    for (std::size_t start = 0; start < count; start += 256) {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(256, count - start));
        std::array<const double*, ChannelRouter::CHANNELS> channels{x.data() + start, nullptr, nullptr, nullptr};
        router.StartBlock(channels, marks.data() + start, n, 0.0);
        processor.BeginReading(&timing);
        do {
            processor.ProcessSample();
        } while (router.Step());
        processor.AfterBlock();
        timing.time += 2'500'000;
    }
    ASSERT_EQ(blocks.size(), 3u) << "one block per hit";
    ASSERT_EQ(buffer->GetCurrentHeader().averages, 3);
    // Each block holds its hit from a quarter on: the samples before it are the ring's tail of the
    // hit before, the hit itself starts at the mark.
    for (std::size_t h = 0; h < 3; ++h) {
        SCOPED_TRACE(h);
        const double top = *std::max_element(blocks[h].begin() + 512, blocks[h].begin() + 560);
        EXPECT_GT(top, 0.5 * strengths[h]);
        EXPECT_LT(std::fabs(blocks[h][508]), 0.2 * strengths[h]);
    }
    const std::vector<double> amplitudes(spectrum.Arrays().values.begin(), spectrum.Arrays().values.begin() + 800);
    const std::vector<double> reference = ReferenceSpectrum(dir.Path(), blocks, RATE, 25, -20.0, 1000.0, 800);
    EXPECT_TRUE(SameSpectrum(amplitudes, reference, 1e-9));
    // Not the last hit alone: its ring at 140 Hz is not the whole story.
    const std::vector<double> last = ReferenceSpectrum(dir.Path(), {blocks[2]}, RATE, 25, -20.0, 1000.0, 800);
    EXPECT_FALSE(SameSpectrum(amplitudes, last, 1e-3));
}

TEST(BumpTestRulesTest, MeasurementOfTheSettings)
{
    struct Case {
        float range;
        std::uint8_t hits;
        std::int32_t lines;
    };
    for (const Case& c : {Case{200.0f, 4, 400}, Case{3200.0f, 255, 6400}, Case{400.0f, 1, 800}}) {
        SCOPED_TRACE(c.range);
        Tools::BumpTestSettings settings;
        settings.channel = 5;
        settings.rangeHz = c.range;
        settings.hits = c.hits;
        const k6120::MeasDefinition definition = ScreenModulBumpTest::MakeDefinition(settings);
        const k6120::DataCellTypeParam& record = definition.content.settings.definition;
        EXPECT_EQ(record.dataType, k6120::DATA_TYPE_SPEC);
        const k6120::SpectrumSpec& spectrum = record.block.spectrum;
        EXPECT_EQ(spectrum.lines, c.lines);
        EXPECT_FLOAT_EQ(spectrum.highpass, 10.0f);
        EXPECT_FLOAT_EQ(spectrum.range, c.range);
        EXPECT_EQ(spectrum.channel, 5);
        EXPECT_EQ(spectrum.numAvg, c.hits);
        // No unit chosen: the unit system's velocity unit.
        EXPECT_EQ(spectrum.unit, settings.GetUnit());
        EXPECT_EQ(spectrum.window.GetType(), 3);
        ASSERT_NE(spectrum.window.GetShift(), nullptr);
        EXPECT_FLOAT_EQ(*spectrum.window.GetShift(), -20.0f);
        EXPECT_FLOAT_EQ(*spectrum.window.GetLength(), 1000.0f);
    }
    const std::pair<int, int> levels[] = {{5, 10}, {10, 10}, {25, 25}, {90, 90}, {95, 90}, {-3, 10}};
    for (const auto& [given, held] : levels) {
        EXPECT_EQ(ScreenModulBumpTest::ClampTriggerLevel(given), held) << given;
    }
}

}  // namespace
