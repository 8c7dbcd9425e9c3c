#include "AnalyserWorkRoot.hpp"
#include "PlayedRecordFixture.hpp"

#include "apps/ScreenModulLubri.hpp"
#include "apps/WndLubri.hpp"
#include "engine/LubriPair.hpp"
#include "dialogs/LubriDialog.hpp"
#include "graphs/CGraphOil.hpp"
#include "instrument/Instrument.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyFace.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/InstrumentConfig.hpp"

#include "units/ValueTexts.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include "TestPaths.hpp"

namespace {

// The main window without the machine's own steps (keep-awake, disc, hardware probe, power poll).
CKM7Dlg::Options LubriWindowOptions()
{
    CKM7Dlg::Options options;
    options.machineSteps = false;
    return options;
}

namespace fs = std::filesystem;
using widgets::FnKeyBar;

TEST(LubriStateTest, GreasingStateOfReadings)
{
    struct Case {
        const char* name;
        bool valid;
        double current;
        double reference;
        int state;
    };
    const Case cases[] = {
        {"40 % greases slowly", true, 0.4, 1.0, WndLubri::STATE_GREASE},
        {"70 % greases fast", true, 0.7, 1.0, WndLubri::STATE_GREASE_HARD},
        {"66.666 % is still the slow state", true, 0.66666, 1.0, WndLubri::STATE_GREASE},
        {"33.3333 % is greased", true, 0.333333, 1.0, WndLubri::STATE_GREASED},
        {"a low level is greased whatever the ratio", true, 0.2, 0.25, WndLubri::STATE_GREASED},
        {"no reference counts as greased", true, 1.0, 0.0, WndLubri::STATE_GREASED},
        {"a reference that prints as 0 is none", true, 1.0, 1e-7, WndLubri::STATE_GREASED},
        {"an invalid reading has no state", false, 5.0, 1.0, WndLubri::STATE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WndLubri::GreasingState(c.valid, c.current, c.reference), c.state);
    }
    EXPECT_DOUBLE_EQ(WndLubri::Percent(false, 1.0, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(WndLubri::Percent(true, 0.0004, 0.0003), 0.0);
    EXPECT_DOUBLE_EQ(WndLubri::ShownReference(0.0003), 0.0);
    EXPECT_DOUBLE_EQ(WndLubri::ShownReference(0.5), 0.5);
    EXPECT_EQ(k6120::CGraphOil::LitColumns(WndLubri::Percent(true, 0.4, 1.0)), 8);
}

// The lubrication app on the main window of a temporary work root.
class LubriAppTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        // The program's pictures (the oilers) beside its file.
        fs::create_directory_symlink(fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp", dir / "bin" / "Bmp");
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            shown.push_back(heading + L"|" + message);
            return BOX_OK;
        });
        app = RegisterLubriApp();
        const fs::path folder(platform::WideToUtf8(GetGeneratorPath()));
        fs::create_directories(folder);
        km7test::WriteAllText(folder / "tones.json",
                              "{\"AC1\": {\"type\": \"sine\", \"ampl\": 20.0, \"freq\": 2000.0, \"phase\": 0}}");
        dialog = std::make_unique<CKM7Dlg>(LubriWindowOptions());
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        GetInstrument().InitCnt(1, 1);
        GetInstrument().SetModulesGeneratorFile(L"tones.json");
    }
    template <class F>
    bool TickUntil(F done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            driver.Advance(125);
        }
        return true;
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        app = {};
        boxes = {};
        CloseWorkRoot();
    }
    std::wstring HeaderItem(int index)
    {
        auto* screen = dynamic_cast<Screen*>(dialog->AppScreen());
        return screen && screen->GetMainBar() ? screen->GetMainBar()->GetItemText(index, widgets::CMyStatusBar::TEXT_LEFT) : L"";
    }
    void Inject(int vk)
    {
        gui::InputEvent e;
        e.kind = gui::InputEvent::Kind::KeyDown;
        e.vk = vk;
        driver.ui().InjectInput(e);
        e.kind = gui::InputEvent::Kind::KeyUp;
        driver.ui().InjectInput(e);
    }
    void Shoot(const std::string& name) { EXPECT_TRUE(driver.SavePng((fs::path(KM7_BINARY_DIR) / name).string())); }
    // Opens the app; the settings dialog it opens first is answered by the keys in `answer`
    // (Escape cancels) and counted.
    ScreenModulLubri* Open()
    {
        driver.OnIdle([this] {
            auto* screen = dynamic_cast<ScreenModulLubri*>(dialog->AppScreen());
            LubriDialog* open = screen != nullptr ? screen->GetOpenDialog() : nullptr;
            if (open == nullptr || open == lastDialog) {
                return false;
            }
            lastDialog = open;
            ++dialogsShown;
            dialogWasListOpen = open->IsChoiceListOpen();
            dialogChannel = open->GetChannel();
            if (!shotName.empty()) {
                Shoot(shotName);
                shotName.clear();
            }
            for (int vk : answer) {
                Inject(vk);
            }
            return true;
        });
        dialog->OpenApp(APP_LUBRICATION, L"");
        driver.RunUntilIdle();
        return dynamic_cast<ScreenModulLubri*>(dialog->AppScreen());
    }

    std::vector<std::wstring> shown;
    std::vector<int> answer{gui::VK_ESCAPE};
    int dialogsShown = 0;
    LubriDialog* lastDialog = nullptr;
    bool dialogWasListOpen = false;
    int dialogChannel = -1;
    std::string shotName;
    utils::HookRegistration boxes;
    utils::HookRegistration app;
    std::unique_ptr<CKM7Dlg> dialog;
};

TEST_F(LubriAppTest, OpensWithItsSettingsThenShowsTheOilerAndTheSpectrum)
{
    instrumentConfig.lubri = Tools::LubriSettings{};
    shotName = "lubri_settings.png";
    ScreenModulLubri* screen = Open();
    ASSERT_NE(screen, nullptr);
    // The settings came first, their channel list open at once; a cancel still builds the window.
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_TRUE(dialogWasListOpen);
    EXPECT_EQ(dialogChannel, 0);
    WndLubri* window = screen->GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_GT(window->GreaseGraph().Width(), 0);
    EXPECT_GT(window->GreaseGraph().YellowCount(), 0);
    // The spectrum of the channel below the state line, to the window's foot.
    ASSERT_NE(window->GetSpectrumGraph(), nullptr);
    const gui::Rect oiler = window->GreaseGraph().WindowRect();
    const gui::Rect spectrum = window->GetSpectrumGraph()->WindowRect();
    EXPECT_GT(spectrum.top, oiler.bottom);
    EXPECT_GT(spectrum.Height(), oiler.Height());
    EXPECT_EQ(HeaderItem(0), texts::Moduls.Lubri);
    EXPECT_EQ(HeaderItem(1), texts::MenuSensors.Ac + L" 1");
    // F2 starts, F10 the settings, F11 the menu; Enter and Esc are live.
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(8), texts::Menu.LubriSettings);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(9), texts::MenuGlobals.MENU);
    EXPECT_NE(FnKeyBar::GetHandlerAt(FnKeyBar::ENTER), nullptr);
    EXPECT_NE(FnKeyBar::GetHandlerAt(FnKeyBar::ESC), nullptr);

    // Before any reading: no state and the unit alone.
    EXPECT_EQ(window->GetValueText(), L"- g");
    // 70 % of the reference: red oiler, "Grease" with dots running every 200 ms.
    window->SetReading(true, 0.7, 1.0, false);
    EXPECT_EQ(window->GetState(), WndLubri::STATE_GREASE_HARD);
    EXPECT_EQ(window->GetStateText(), texts::Lubri.Grease);
    EXPECT_NE(window->GetValueText().find(L"70%"), std::wstring::npos) << platform::WideToUtf8(window->GetValueText());
    driver.Advance(200);
    EXPECT_EQ(window->GetDots(), 1);
    Shoot("lubri_grease.png");
    // A third of the reference: greased, the animation stops.
    window->SetReading(true, 0.3, 1.0, false);
    EXPECT_EQ(window->GetStateText(), texts::Lubri.Greased);
    EXPECT_EQ(window->GetDots(), 0);

    // F10 opens the settings again; a cancel keeps the window.
    ASSERT_NE(FnKeyBar::GetHandlerAt(8), nullptr);
    FnKeyBar::GetHandlerAt(8)->Invoke();
    driver.RunUntilIdle();
    EXPECT_EQ(dialogsShown, 2);
    EXPECT_EQ(screen->GetSettingsRuns(), 2);
    EXPECT_EQ(screen->GetWindow(), window);

    // Esc leaves the app.
    driver.Press(gui::VK_ESCAPE);
    driver.RunUntilIdle();
    EXPECT_EQ(dynamic_cast<ScreenModulLubri*>(dialog->AppScreen()), nullptr);
}

// A quiet channel (the demo has nothing above 500 Hz): the first reading, the reference, prints as
// 0. No percentage of it: the value line shows the reading alone and the bar stays as empty as
// before any reading, not full.
TEST_F(LubriAppTest, AReferenceThatPrintsAsZeroGivesNoPercentageAndAnEmptyBar)
{
    instrumentConfig.lubri = Tools::LubriSettings{};
    ScreenModulLubri* screen = Open();
    ASSERT_NE(screen, nullptr);
    WndLubri* window = screen->GetWindow();
    ASSERT_NE(window, nullptr);
    k6120::CGraphOil& oiler = window->GreaseGraph();
    const auto bar = [&] {
        driver.RunUntilIdle();
        const gui::Rect r = oiler.ClientToScreen(oiler.LevelRect());
        return driver.Snapshot(r);
    };
    const gui::Bitmap empty = bar();
    window->SetReading(true, 0.5, 1.0, false);
    ASSERT_GT(gui::test::DifferingPixels(empty, bar()), 50) << "a lit bar differs from the empty one";

    window->SetReading(true, 0.0004, 0.0003, false);
    EXPECT_EQ(window->GetValueText(), k6120::FormatValue(0.0004) + L" g");
    EXPECT_EQ(window->GetValueText().find(L'%'), std::wstring::npos);
    EXPECT_EQ(gui::test::DifferingPixels(empty, bar()), 0);
    Shoot("lubri_zero_reference.png");
}

// A channel chosen in the dialog rebuilds the window on it; the configuration file gets it only
// when the app is left.
TEST_F(LubriAppTest, ChangedChannelRebuildsTheWindowAndIsSavedOnLeaving)
{
    instrumentConfig.lubri = Tools::LubriSettings{};
    instrumentConfig.SaveLubri();
    ScreenModulLubri* screen = Open();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetWindow(), nullptr);
    ASSERT_EQ(screen->GetMeas()->GetChannel(), 0);
    answer = {gui::VK_DOWN, gui::VK_RETURN, gui::VK_LEFT};
    FnKeyBar::GetHandlerAt(8)->Invoke();
    driver.RunUntilIdle();
    ASSERT_EQ(instrumentConfig.lubri.channel, 1);
    // The measurement and its window were made again on the new channel.
    ASSERT_NE(screen->GetWindow(), nullptr);
    EXPECT_EQ(screen->GetMeas()->GetChannel(), 1);
    ASSERT_NE(screen->GetWindow()->GetSpectrumGraph(), nullptr);
    EXPECT_EQ(screen->GetWindow()->GetSpectrumGraph()->GetBuffer(), screen->GetMeas()->GetSpectrumBuffer());
    EXPECT_EQ(HeaderItem(1), texts::MenuSensors.Ac + L" 2");
    // Not in the file yet.
    instrumentConfig.LoadLubri(true);
    EXPECT_EQ(instrumentConfig.lubri.channel, 0);
    instrumentConfig.lubri.channel = 1;
    driver.Press(gui::VK_ESCAPE);
    driver.RunUntilIdle();
    instrumentConfig.lubri = Tools::LubriSettings{};
    instrumentConfig.LoadLubri(true);
    EXPECT_EQ(instrumentConfig.lubri.channel, 1);
}

// Enter measures the channel on the generator: the first reading is the reference, so the
// steady tone stays at 100 %; the spectrum fills; Esc stops and the last reading stays shown.
TEST_F(LubriAppTest, MeasuresTheChannelUntilEscStopsIt)
{
    instrumentConfig.lubri = Tools::LubriSettings{};
    ScreenModulLubri* screen = Open();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetWindow(), nullptr);
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsMeasuring()) << (shown.empty() ? std::string() : platform::WideToUtf8(shown.back()));
    // The progress display runs with the measurement.
    EXPECT_NE(AcqCoreGuiUtils::Get(), nullptr);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Stop);
    EXPECT_EQ(FnKeyBar::GetHandlerAt(8), nullptr);
    ASSERT_TRUE(TickUntil([&] { return screen->GetMeas()->HasValue(); }));
    ASSERT_TRUE(TickUntil([&] { return screen->GetMeas()->GetSpectrumBuffer()->IsFilled(); }));
    driver.Advance(125);
    WndLubri* window = screen->GetWindow();
    EXPECT_GT(screen->GetMeas()->GetFirstValue(), 0.0);
    EXPECT_NE(window->GetValueText().find(L" g / "), std::wstring::npos) << platform::WideToUtf8(window->GetValueText());
    Shoot("lubri_measuring.png");
    driver.Press(gui::VK_ESCAPE);
    EXPECT_TRUE(TickUntil([&] { return !screen->IsMeasuring(); }));
    EXPECT_EQ(dynamic_cast<ScreenModulLubri*>(dialog->AppScreen()), screen);  // a stop, not a leave
    EXPECT_EQ(AcqCoreGuiUtils::Get(), nullptr);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    EXPECT_NE(window->GetValueText().find(L" g / "), std::wstring::npos);
}

// The progress display's stop request (a full disc, a notice's stop) ends the run as the
// user's stop does: the app stays, the reading stays shown.
TEST_F(LubriAppTest, TheProgressStopRequestEndsTheRun)
{
    instrumentConfig.lubri = Tools::LubriSettings{};
    ScreenModulLubri* screen = Open();
    ASSERT_NE(screen, nullptr);
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsMeasuring());
    ASSERT_TRUE(TickUntil([&] { return screen->GetMeas()->HasValue(); }));
    ASSERT_NE(AcqCoreGuiUtils::Get(), nullptr);
    AcqCoreGuiUtils::Get()->RequestStop();
    EXPECT_TRUE(TickUntil([&] { return !screen->IsMeasuring(); }));
    EXPECT_EQ(dynamic_cast<ScreenModulLubri*>(dialog->AppScreen()), screen);
    EXPECT_EQ(AcqCoreGuiUtils::Get(), nullptr);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    EXPECT_NE(screen->GetWindow()->GetValueText().find(L" g / "), std::wstring::npos);
}

// The classic soft keys: Start on Enter's key, Main Screen on Esc's, the settings on soft key 7.
TEST_F(LubriAppTest, ClassicSoftKeys)
{
    const int savedStyle = widgets::GetGuiMetrics().interfaceStyle;
    widgets::GetGuiMetrics().interfaceStyle = 1;
    ScreenModulLubri* screen = Open();
    ASSERT_NE(screen, nullptr);
    screen->UpdateKeyBar();
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    const auto label = [&](int i) {
        const widgets::KeyFace& face = bar.Face(i, bar.Page());
        return face.labelRef != nullptr ? *face.labelRef : face.label;
    };
    EXPECT_EQ(label(12), texts::Buttons.Start);
    EXPECT_EQ(label(2), texts::Menu.MainScreen);
    EXPECT_EQ(label(6), texts::Menu.Sensors);
    EXPECT_EQ(label(7), texts::Menu.LubriSettings);
    EXPECT_EQ(label(8), texts::Menu.Global);
    EXPECT_EQ(bar.Face(5, bar.Page()).enabled, 0);
    // F7 (soft key 7) runs the settings.
    driver.Press(gui::VK_F1 + 6);
    driver.RunUntilIdle();
    EXPECT_EQ(dialogsShown, 2);
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsMeasuring());
    EXPECT_EQ(label(2), texts::Buttons.Stop);
    EXPECT_EQ(bar.Face(12, bar.Page()).enabled, 0);
    EXPECT_EQ(bar.Face(7, bar.Page()).enabled, 0);
    driver.Press(gui::VK_ESCAPE);
    EXPECT_TRUE(TickUntil([&] { return !screen->IsMeasuring(); }));
    widgets::GetGuiMetrics().interfaceStyle = savedStyle;
}

}  // namespace

// While a record plays its preview strip sits above the window. New style: F2 "Record" gives the
// keys to the preview (its arrows move through the record and change the row), Esc gives them
// back. Classic style: F3 shows and hides the strip, whose arrows then work the same.
TEST_F(LubriAppTest, ThePlayedRecordsPreviewInBothKeyStyles)
{
    const int savedStyle = widgets::GetGuiMetrics().interfaceStyle;
    widgets::GetGuiMetrics().interfaceStyle = 2;
    instrumentConfig.lubri = Tools::LubriSettings{};
    km7apptest::PlayedRecordScope played;
    ScreenModulLubri* screen = Open();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetWindow(), nullptr);
    widgets::LayerWndRecPreview* preview = screen->GetRecPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->NormalRect().top, screen->GetWorkRect().top);
    EXPECT_EQ(screen->GetWindow()->NormalRect().top, preview->NormalRect().bottom);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::SignalSource.Record);
    EXPECT_FALSE(preview->IsShown());

    driver.Press(gui::VK_F1 + 1);  // F2
    driver.RunUntilIdle();
    EXPECT_TRUE(preview->IsShown());
    EXPECT_EQ(FnKeyBar::GetPairLabel(0), texts::Graph.Cursor);
    EXPECT_EQ(FnKeyBar::GetPairLabel(1), texts::Graph.Channel);
    EXPECT_EQ(preview->GetTitle().rfind(L"Pump 3 - ", 0), 0u) << platform::WideToUtf8(preview->GetTitle());
    Shoot("lubri_record_preview.png");
    const std::int64_t before = played.reader.GetPosition();
    driver.Press(gui::VK_RIGHT);
    driver.RunUntilIdle();
    EXPECT_GT(played.reader.GetPosition(), before);
    driver.Press(gui::VK_DOWN);
    driver.RunUntilIdle();
    EXPECT_EQ(played.reader.GetCurrentRow(), 1);
    driver.Press(gui::VK_ESCAPE);
    driver.RunUntilIdle();
    ASSERT_EQ(dynamic_cast<ScreenModulLubri*>(dialog->AppScreen()), screen);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::SignalSource.Record);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(8), texts::Menu.LubriSettings);

    widgets::GetGuiMetrics().interfaceStyle = 1;
    preview->SetMode(false, true);
    screen->UpdateKeyBar();
    driver.RunUntilIdle();
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    const widgets::KeyFace& record = bar.Face(4, bar.Page());
    EXPECT_EQ(record.labelRef != nullptr ? *record.labelRef : record.label, texts::SignalSource.Record);
    EXPECT_EQ(record.enabled, 1);
    driver.Press(gui::VK_F1 + 2);  // F3
    driver.RunUntilIdle();
    EXPECT_TRUE(preview->IsShown());
    driver.Press(gui::VK_UP);
    driver.RunUntilIdle();
    EXPECT_EQ(played.reader.GetCurrentRow(), 0);
    driver.Press(gui::VK_F1 + 2);
    driver.RunUntilIdle();
    EXPECT_FALSE(preview->IsShown());
    widgets::GetGuiMetrics().interfaceStyle = savedStyle;
    // The strip goes with the app, before the record's reader does.
    driver.Press(gui::VK_ESCAPE);
    driver.RunUntilIdle();
    EXPECT_EQ(dynamic_cast<ScreenModulLubri*>(dialog->AppScreen()), nullptr);
}
