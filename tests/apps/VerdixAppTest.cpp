#include "AnalyserWorkRoot.hpp"
#include "PlayedRecordFixture.hpp"
#include "ScreenPictures.hpp"

#include "apps/ScreenModulVerdix.hpp"
#include "apps/VerdixSetup.hpp"
#include "apps/WndVerdix.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "dialogs/ParamsNewDlg.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorVerdix.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenLauncher.hpp"
#include "shell/ShellBoxes.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UnitLabelTexts.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/DlgSelect.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyFace.hpp"
#include "widgets/LayerWnd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using widgets::FnKeyBar;

TEST(VerdixRulesTest, SpectrumRangeIsTheSmallestHalvingOf800AboveFiveTimesTheSpeed)
{
    struct Case {
        double speed;
        double top;
    };
    const Case cases[] = {
        {30.0, 200.0},   // 150: 200 is the first above it
        {10.0, 100.0},   // 50
        {79.9, 400.0},   // 399.5
        {80.0, 800.0},   // 400 is not above 400
        {100.0, 800.0},  // 500
        {400.0, 800.0},  // 800 stays whatever the speed
        {1.0, 6.25},     // 5
        {0.0, 0.0},      // no speed: the range stays
        {-3.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_DOUBLE_EQ(VerdixSpectrumTop(c.speed), c.top);
    }
}

TEST(VerdixRulesTest, DiagnosisTextNamesTheConditionTheDominantFaultAndTheBearing)
{
    const auto& t = texts::Verdix;
    struct Case {
        const char* name;
        bool valid;
        std::uint8_t vibration;
        std::uint8_t bearing;
        std::array<double, 5> shares;  // base, unbalance, misalignment, looseness, other
        std::wstring text;
    };
    const Case cases[] = {
        {"no result, no text", false, 200, 200, {0, 1, 0, 0, 0}, L""},
        {"both below 85 are good", true, 84, 84, {0, 5, 0, 0, 0}, t.ConditionOk},
        {"85 warns but names no fault", true, 85, 0, {0, 5, 0, 0, 0}, t.ConditionWarning},
        {"a bearing level of 85 warns alone", true, 0, 85, {0, 0, 0, 0, 0}, t.ConditionWarning},
        {"86 names the largest share", true, 86, 0, {0, 1, 3, 2, 0}, t.ConditionWarning + L"\n" + t.Misalignment},
        {"170 is dangerous", true, 170, 0, {0, 5, 1, 1, 0}, t.ConditionDanger + L"\n" + t.Unbalance},
        {"a dangerous bearing", true, 10, 170, {0, 0, 0, 0, 0}, t.ConditionDanger + L"\n" + t.BearingFailure},
        {"looseness and the bearing", true, 120, 90, {0, 1, 1, 4, 2},
         t.ConditionWarning + L"\n" + t.Looseness + L"\n" + t.BearingFailure},
        {"a tie keeps the earlier share", true, 100, 0, {0, 2, 2, 2, 1}, t.ConditionWarning + L"\n" + t.Unbalance},
        {"the base share largest: no fault", true, 100, 0, {9, 2, 3, 1, 1}, t.ConditionWarning},
        {"other above all four wins over the base", true, 100, 0, {9, 2, 3, 1, 9.5}, t.ConditionWarning + L"\n" + t.Other},
        {"other only equal to the largest does not", true, 100, 0, {0, 4, 3, 1, 4}, t.ConditionWarning + L"\n" + t.Unbalance},
        {"no fault amounts at all: no fault", true, 100, 0, {0, 0, 0, 0, 0}, t.ConditionWarning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VerdixDiagnosisText(c.valid, c.vibration, c.bearing, c.shares), c.text);
    }
}

TEST(VerdixRulesTest, OnlyAnAccelerationPartMayFailToBeAdded)
{
    struct Case {
        k6120::Unit unit;
        bool ignored;
    };
    const Case cases[] = {
        {k6120::UNIT_G, true},
        {k6120::Unit(k6120::UNIT_ID_METER_PER_SECOND2, k6120::PREFIX_NONE), true},
        {k6120::UNIT_MM_S, false},
        {k6120::UNIT_HZ, false},
        {k6120::Unit{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(k6120::UnitToText(&c.unit));
        EXPECT_EQ(VerdixIgnoresAddFailure(c.unit), c.ignored);
    }
}

// The settings record goes into the Verdix definition and comes back whole.
TEST(VerdixRulesTest, TheSettingsRecordMakesTheBufferAndComesBack)
{
    Tools::VerdixSettings record;
    record.channel = 2;
    record.fmin = 5.0f;
    record.velCoef = 1.5f;
    record.accFmin = 700.0f;
    record.accCoef = 0.5f;
    EXPECT_EQ(VerdixRecordOf(VerdixDefinition(record)), record);
    VerdixSetup setup;
    ASSERT_TRUE(setup.SetSettings(record));
    ASSERT_NE(setup.GetVerdix(), nullptr);
    std::uint8_t channel = 9;
    ASSERT_TRUE(setup.GetSub(2)->GetLiveSettings().CopyChannel(channel));
    EXPECT_EQ(channel, 2);
    std::vector<k6120::DataBuffer*> list{nullptr, nullptr};
    setup.GetBuffers(list);
    EXPECT_EQ(list, std::vector<k6120::DataBuffer*>{setup.buffer.get()});
    // The velocity parts show the unit of the user's system; the acceleration part keeps g.
    setup.SetUnit(k6120::UNIT_IPS);
    EXPECT_EQ(setup.GetSub(2)->GetMeasSettings().extended.graphUnit, k6120::UNIT_IPS);
    EXPECT_NE(setup.GetSub(1)->GetMeasSettings().extended.graphUnit, k6120::UNIT_IPS);
}

// A measured record with its block speed, as the processor leaves it.
void FillResult(VerdixSetup& setup, double speedHz, const VerdixRecord& record)
{
    k6120::DataBufferVerdix* verdix = setup.GetVerdix();
    std::lock_guard guard(verdix->Mutex());
    const auto bytes = record.ToBytes();
    std::copy(bytes.begin(), bytes.end(), verdix->Records().verdix.begin());
    k6120::BlockHeader header = verdix->GetLiveHeader();
    header.speed = speedHz;
    verdix->SetBlockHeader(header, true, true);
}

// The Verdix app on the main window of a temporary work root, on the generator.
class VerdixAppTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        fs::create_directory_symlink(fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp", dir / "bin" / "Bmp");
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            shown.push_back(heading + L"|" + message);
            return BOX_OK;
        });
        app = RegisterVerdixApp();
        savedVerdix = instrumentConfig.verdix;
        instrumentConfig.verdix = {};
        const fs::path folder(platform::WideToUtf8(GetGeneratorPath()));
        fs::create_directories(folder);
        // A machine turning at 30 Hz: its running speed dominates, two harmonics below it.
        km7test::WriteAllText(folder / "tones.json",
                              "{\"AC1\": {\"type\": \"sine\", \"ampl\": 10.0, \"freq\": 30.0, \"phase\": 0}}");
        CKM7Dlg::Options options;
        options.machineSteps = false;
        dialog = std::make_unique<CKM7Dlg>(options);
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        GetInstrument().InitCnt(1, 1);
        GetInstrument().SetModulesGeneratorFile(L"tones.json");
        // The settings dialog at the opening is cancelled; the speed question takes the first
        // peak; message boxes are noted and closed.
        driver.OnIdle([this] {
            for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
                if (auto* settings = dynamic_cast<MeasParamsDlg*>(w); settings != nullptr && settings != lastSettings) {
                    lastSettings = settings;
                    ++settingsShown;
                    if (shootSettings) {
                        Shoot("verdix_settings.png");
                    }
                    if (inspectSettings) {
                        inspectSettings(*settings);
                    }
                    driver.Press(gui::VK_ESCAPE);
                    return true;
                }
                if (auto* choice = dynamic_cast<widgets::DlgSelectSpeed*>(w)) {
                    ++picks;
                    choice->List().Select(0, true);
                    driver.Press(gui::VK_RETURN);
                    return true;
                }
                if (auto* box = dynamic_cast<widgets::CMsgDlg*>(w)) {
                    shown.push_back(box->HeadingText() + L": " + box->MessageText());
                    box->EndModalLoop(static_cast<int>(widgets::MB_OK));
                    return true;
                }
            }
            return false;
        });
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        app = {};
        boxes = {};
        instrumentConfig.verdix = savedVerdix;
        CloseWorkRoot();
    }
    ScreenModulVerdix* Open()
    {
        dialog->OpenApp(APP_VERDIX, L"");
        driver.RunUntilIdle();
        return dynamic_cast<ScreenModulVerdix*>(dialog->AppScreen());
    }
    template <class F>
    bool TickUntil(F done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            driver.Advance(125);
        }
        return true;
    }
    std::wstring HeaderItem(int index)
    {
        auto* screen = dynamic_cast<Screen*>(dialog->AppScreen());
        return screen && screen->GetMainBar() ? screen->GetMainBar()->GetItemText(index, widgets::CMyStatusBar::TEXT_LEFT)
                                              : L"";
    }
    std::string Shown() const
    {
        std::string all;
        for (const std::wstring& line : shown) {
            all += "\n  " + platform::WideToUtf8(line);
        }
        return all;
    }
    void Shoot(const std::string& name) { EXPECT_TRUE(driver.SavePng((fs::path(KM7_BINARY_DIR) / name).string())); }
    // The spectrum's shown range in Hz.
    static std::pair<double, double> SpectrumRange(WndVerdix& window)
    {
        k6120::DataBuffer* spectrum = window.SpectrumGraph().GetBuffer();
        std::lock_guard guard(spectrum->Mutex());
        const k6120::LineWindow& w = spectrum->GetViewState();
        return {w.first * w.step, w.last * w.step};
    }

    std::vector<std::wstring> shown;
    utils::HookRegistration boxes;
    utils::HookRegistration app;
    std::unique_ptr<CKM7Dlg> dialog;
    Tools::VerdixSettings savedVerdix;
    MeasParamsDlg* lastSettings = nullptr;
    int settingsShown = 0;
    bool shootSettings = false;
    std::function<void(MeasParamsDlg&)> inspectSettings;
    int picks = 0;
};

TEST_F(VerdixAppTest, OpensWithItsSettingsThenShowsTheResultWindowAndLeavesOnEsc)
{
    shootSettings = true;
    ScreenModulVerdix* screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(settingsShown, 1);
    // Cancelled: the result window is made all the same.
    WndVerdix* window = screen->GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_FALSE(window->IsEnabled());
    EXPECT_EQ(HeaderItem(0), texts::Moduls.VERDIX);
    EXPECT_EQ(HeaderItem(1), texts::MenuSensors.Ac + L" 1");
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(8), texts::Menu.VerdixSettings);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(9), texts::MenuGlobals.MENU);
    EXPECT_TRUE(window->TextPanel().Text().empty());
    // Without a tacho speed the order strip is hidden and the spectrum takes its place.
    EXPECT_FALSE(window->OrderGraph().IsVisible());
    EXPECT_TRUE(window->SpectrumGraph().IsVisible());
    EXPECT_GT(window->VerdixGraph().Height(), 0);
    Shoot("verdix_empty.png");

    // F10 opens the settings again; cancelled, the window stays.
    ASSERT_NE(FnKeyBar::GetHandlerAt(8), nullptr);
    FnKeyBar::GetHandlerAt(8)->Invoke();
    driver.RunUntilIdle();
    EXPECT_EQ(settingsShown, 2);
    EXPECT_EQ(screen->GetWindow(), window);

    driver.Press(gui::VK_ESCAPE);
    driver.RunUntilIdle();
    EXPECT_EQ(dynamic_cast<ScreenModulVerdix*>(dialog->AppScreen()), nullptr);
}

// A result at 30 Hz: the spectrum shows 0-200 Hz and the text panel the diagnosis.
TEST_F(VerdixAppTest, AResultSetsTheSpectrumRangeAndTheDiagnosis)
{
    ScreenModulVerdix* screen = Open();
    ASSERT_NE(screen, nullptr);
    WndVerdix* window = screen->GetWindow();
    ASSERT_NE(window, nullptr);
    VerdixRecord record;
    record.velOverall = 4.0;
    record.accOverall = 0.2;
    record.velSeverity = 120;
    record.bearingSeverity = 20;
    record.unbalance = 3.0;
    record.misalignment = 1.0;
    record.looseness = 0.5;
    record.other = 0.2;
    FillResult(const_cast<VerdixSetup&>(screen->GetSetup()), 30.0, record);
    window->Refresh();
    EXPECT_DOUBLE_EQ(window->Result().GetSpeed(), 30.0);
    EXPECT_EQ(window->TextPanel().Text(), texts::Verdix.ConditionWarning + L"\n" + texts::Verdix.Unbalance);
}

// Enter on the generator: the speed is found first (the spectrum's peak chosen), then the
// Verdix measurement runs once; the result stays with the spectrum at 0-200 Hz.
TEST_F(VerdixAppTest, MeasuresOnTheGeneratorAtThirtyHertz)
{
    ScreenModulVerdix* screen = Open();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetWindow(), nullptr);
    shown.clear();  // the main window's welcome
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsBusy()) << Shown();
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Stop);
    ASSERT_TRUE(TickUntil([&] { return !screen->IsBusy() && picks > 0 && screen->GetWindow() != nullptr &&
                                       screen->GetWindow()->Result().IsValid(); }))
        << "no result: busy " << screen->IsBusy() << ", detecting " << screen->IsDetecting() << ", picks " << picks
        << ", window " << (screen->GetWindow() != nullptr) << Shown();
    EXPECT_TRUE(shown.empty()) << Shown();
    WndVerdix* window = screen->GetWindow();
    EXPECT_NEAR(screen->GetSetup().speedHz, 30.0, 0.5);
    EXPECT_FALSE(screen->GetSetup().useTacho);
    EXPECT_NEAR(window->Result().GetSpeed(), 30.0, 0.5);
    const auto [low, high] = SpectrumRange(*window);
    EXPECT_NEAR(low, 0.0, 1.0);
    EXPECT_NEAR(high, 200.0, 2.0);
    EXPECT_FALSE(window->OrderGraph().IsVisible());
    EXPECT_FALSE(window->TextPanel().Text().empty());
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    Shoot("verdix_result.png");
}

// The classic style (switched while the app is open): the soft keys carry the app's labels;
// Esc (soft key 2) goes home.
TEST_F(VerdixAppTest, TheClassicStyleLabelsItsSoftKeys)
{
    ScreenModulVerdix* screen = Open();
    ASSERT_NE(screen, nullptr);
    const int savedStyle = widgets::GetGuiMetrics().interfaceStyle;
    widgets::GetGuiMetrics().interfaceStyle = 1;
    screen->UpdateKeyBar();
    const widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    EXPECT_EQ(bar.Face(12, 0).ShownLabel(), texts::Buttons.Start);
    EXPECT_EQ(bar.Face(2, 0).ShownLabel(), texts::Menu.MainScreen);
    EXPECT_EQ(bar.Face(6, 0).ShownLabel(), texts::Menu.Sensors);
    EXPECT_EQ(bar.Face(7, 0).ShownLabel(), texts::Menu.VerdixSettings);
    EXPECT_EQ(bar.Face(8, 0).ShownLabel(), texts::Menu.Global);
    EXPECT_EQ(bar.Face(9, 0).ShownLabel(), texts::Menu.MainScreen);
    EXPECT_EQ(bar.Face(7, 0).enabled, 1);
    driver.Press(gui::VK_ESCAPE);
    driver.RunUntilIdle();
    EXPECT_EQ(dynamic_cast<ScreenModulVerdix*>(dialog->AppScreen()), nullptr);
    widgets::GetGuiMetrics().interfaceStyle = savedStyle;
}

// On the timer a buffer with new data redraws its graphs, clears its flag and takes the new
// diagnosis; without new data nothing is redrawn.
TEST_F(VerdixAppTest, TheTimerTakesNewDataOnly)
{
    ScreenModulVerdix* screen = Open();
    ASSERT_NE(screen, nullptr);
    WndVerdix* window = screen->GetWindow();
    ASSERT_NE(window, nullptr);
    VerdixRecord record;
    record.velSeverity = 200;
    record.looseness = 2.0;
    auto& setup = const_cast<VerdixSetup&>(screen->GetSetup());
    FillResult(setup, 100.0, record);
    window->OnTimerRefresh();
    {
        std::lock_guard guard(setup.buffer->Mutex());
        EXPECT_FALSE(setup.buffer->IsChanged());
    }
    EXPECT_EQ(window->TextPanel().Text(), texts::Verdix.ConditionDanger + L"\n" + texts::Verdix.Looseness);
    EXPECT_NEAR(SpectrumRange(*window).second, 800.0, 2.0);
    const int draws = window->TextPanel().DrawCount();
    window->OnTimerRefresh();
    EXPECT_EQ(window->TextPanel().DrawCount(), draws);
}

// Esc while measuring stops the run and stays in the app; the key bar shows START again.
TEST_F(VerdixAppTest, EscWhileMeasuringStopsWithoutLeaving)
{
    ScreenModulVerdix* screen = Open();
    ASSERT_NE(screen, nullptr);
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(TickUntil([&] { return screen->IsMeasuring(); })) << Shown();
    driver.Press(gui::VK_ESCAPE);
    ASSERT_TRUE(TickUntil([&] { return !screen->IsBusy(); }));
    EXPECT_EQ(dynamic_cast<ScreenModulVerdix*>(dialog->AppScreen()), screen);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    EXPECT_NE(screen->GetWindow(), nullptr);
}

// The progress display's stop request ends the run on the next tick of the screen's timer,
// before the measurement gives its result.
TEST_F(VerdixAppTest, TheProgressStopRequestEndsTheRun)
{
    ScreenModulVerdix* screen = Open();
    ASSERT_NE(screen, nullptr);
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(TickUntil([&] { return screen->IsMeasuring(); })) << Shown();
    ASSERT_NE(AcqCoreGuiUtils::Get(), nullptr);
    AcqCoreGuiUtils::Get()->RequestStop();
    ASSERT_TRUE(TickUntil([&] { return !screen->IsBusy(); }));
    EXPECT_EQ(dynamic_cast<ScreenModulVerdix*>(dialog->AppScreen()), screen);
    EXPECT_EQ(AcqCoreGuiUtils::Get(), nullptr);
    // Stopped before the measurement gave its result.
    ASSERT_NE(screen->GetWindow(), nullptr);
    EXPECT_FALSE(screen->GetWindow()->Result().IsValid());
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
}

// A changed record in the settings dialog is saved, and the window is made anew for it.
TEST_F(VerdixAppTest, AChangedChannelIsSavedAndRebuildsTheWindow)
{
    ScreenModulVerdix* screen = Open();
    ASSERT_NE(screen, nullptr);
    WndVerdix* before = screen->GetWindow();
    ASSERT_NE(before, nullptr);
    // The next dialog gets channel 2 (the list opened on the channel row, one row down).
    driver.OnIdle([this] {
        for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
            if (auto* settings = dynamic_cast<MeasParamsDlg*>(w); settings != nullptr && settings != lastSettings) {
                lastSettings = settings;
                driver.Press(gui::VK_RETURN);  // the channel choices
                driver.Press(gui::VK_DOWN);
                driver.Press(gui::VK_RETURN);  // channel 2
                Shoot("verdix_settings_channel.png");
                driver.Press(gui::VK_F1 + 1);  // F2: save
                return true;
            }
        }
        return false;
    });
    screen->EditSettings();
    driver.RunUntilIdle();
    EXPECT_EQ(instrumentConfig.verdix.channel, 1);
    ASSERT_NE(screen->GetWindow(), nullptr);
    EXPECT_EQ(HeaderItem(1), texts::MenuSensors.Ac + L" 2");
    std::uint8_t channel = 0;
    ASSERT_TRUE(screen->GetSetup().GetSub(2)->GetLiveSettings().CopyChannel(channel));
    EXPECT_EQ(channel, 1);
    // The record went into the configuration file.
    instrumentConfig.verdix = {};
    instrumentConfig.LoadVerdix(false);
    EXPECT_EQ(instrumentConfig.verdix.channel, 1);
}

// The imperial unit system shows the velocity parts in ips.
TEST_F(VerdixAppTest, TheUnitSystemGivesTheVelocityUnit)
{
    ScreenModulVerdix* screen = Open();
    ASSERT_NE(screen, nullptr);
    globals.unitsType = 1;
    screen->ApplyGlobalSettings();
    EXPECT_EQ(screen->GetSetup().GetSub(2)->GetMeasSettings().extended.graphUnit, k6120::UNIT_IPS);
    globals.unitsType = 0;
    screen->ApplyGlobalSettings();
    EXPECT_EQ(screen->GetSetup().GetSub(2)->GetMeasSettings().extended.graphUnit, k6120::UNIT_MM_S);
}

}  // namespace

// While a record plays: the strip sits above the result window; F2 "Record" gives the keys to
// it (cursor, channel), its arrows move through the record and change the row, Esc gives the
// app's keys back. The classic style's F3 shows and hides it; Up and Down change the row.
TEST_F(VerdixAppTest, ThePlayedRecordsPreviewInBothKeyStyles)
{
    const int savedStyle = widgets::GetGuiMetrics().interfaceStyle;
    widgets::GetGuiMetrics().interfaceStyle = 2;
    km7apptest::PlayedRecordScope played;
    ScreenModulVerdix* screen = Open();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetWindow(), nullptr);
    widgets::LayerWndRecPreview* preview = screen->GetRecPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(screen->GetWindow()->NormalRect().top, preview->NormalRect().bottom);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::SignalSource.Record);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(8), texts::Menu.VerdixSettings);

    driver.Press(gui::VK_F1 + 1);  // F2
    driver.RunUntilIdle();
    EXPECT_TRUE(preview->IsShown());
    EXPECT_EQ(FnKeyBar::GetPairLabel(0), texts::Graph.Cursor);
    EXPECT_EQ(FnKeyBar::GetPairLabel(1), texts::Graph.Channel);
    Shoot("verdix_record_preview.png");
    const std::int64_t before = played.reader.GetPosition();
    driver.Press(gui::VK_RIGHT);
    driver.RunUntilIdle();
    EXPECT_GT(played.reader.GetPosition(), before);
    driver.Press(gui::VK_DOWN);
    driver.RunUntilIdle();
    EXPECT_EQ(played.reader.GetCurrentRow(), 1);
    driver.Press(gui::VK_ESCAPE);
    driver.RunUntilIdle();
    EXPECT_EQ(dynamic_cast<ScreenModulVerdix*>(dialog->AppScreen()), screen);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::SignalSource.Record);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(8), texts::Menu.VerdixSettings);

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
    screen->UpdateKeyBar();
}

// A record chosen as the source while the app is open brings the preview strip above the result
// window at once; when the record goes, the strip goes and the window has the work area again.
TEST_F(VerdixAppTest, ChoosingAPlayedRecordBringsThePreviewStrip)
{
    const int savedStyle = widgets::GetGuiMetrics().interfaceStyle;
    widgets::GetGuiMetrics().interfaceStyle = 2;
    ScreenModulVerdix* screen = Open();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetWindow(), nullptr);
    const gui::Rect work = screen->GetWorkRect();
    EXPECT_EQ(screen->GetRecPreview(), nullptr);
    EXPECT_EQ(screen->GetWindow()->NormalRect().top, work.top);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);

    auto played = std::make_unique<km7apptest::PlayedRecordScope>();
    screen->OnSourceChanged();
    driver.RunUntilIdle();
    widgets::LayerWndRecPreview* preview = screen->GetRecPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->NormalRect().top, work.top);
    EXPECT_EQ(screen->GetWindow()->NormalRect().top, preview->NormalRect().bottom);
    EXPECT_EQ(screen->GetWindow()->NormalRect().bottom, work.bottom);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::SignalSource.Record);
    // The strip is drawn: the record's title and its curve.
    EXPECT_EQ(preview->GetTitle().rfind(L"Pump 3 - ", 0), 0u) << platform::WideToUtf8(preview->GetTitle());
    dialog->Invalidate(true);
    driver.RunUntilIdle();
    const gui::Bitmap strip = driver.Snapshot(preview->ClientToScreen(preview->ClientRectangle()));
    std::map<gui::COLORREF, int> colours;
    for (int y = 0; y < strip.Height(); ++y) {
        for (int x = 0; x < strip.Width(); ++x) {
            ++colours[strip.Pixel(x, y)];
        }
    }
    EXPECT_GE(colours.size(), 3u);
    Shoot("verdix_source_record.png");

    // The record goes (the reader stays until the strip has gone).
    GetInstrument().GetModule(0)->record.reset();
    screen->OnSourceChanged();
    driver.RunUntilIdle();
    played.reset();
    EXPECT_EQ(screen->GetRecPreview(), nullptr);
    EXPECT_EQ(screen->GetWindow()->NormalRect().top, work.top);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    widgets::GetGuiMetrics().interfaceStyle = savedStyle;
}

namespace {

// The pixels of a graph's own picture inside a rectangle, by colour.
std::map<gui::COLORREF, int> ColoursIn(const gui::Bitmap& picture, const gui::Rect& r)
{
    std::map<gui::COLORREF, int> colours;
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, picture.Height()); ++y) {
        for (int x = std::max(r.left, 0); x < std::min(r.right, picture.Width()); ++x) {
            ++colours[picture.Pixel(x, y)];
        }
    }
    return colours;
}

}  // namespace

// A long measurement between its blocks: the timer draws only the graph's header again, with the
// countdown the processor published, and only when the countdown moved; without the buffer's
// long-measurement mark nothing is taken.
TEST_F(VerdixAppTest, ALongMeasurementShowsItsCountdownInTheGraphHeader)
{
    ScreenModulVerdix* screen = Open();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetWindow(), nullptr);
    k6120::CGraphSpectrum& graph = screen->GetWindow()->SpectrumGraph();
    k6120::DataBuffer* buffer = graph.GetBuffer();
    ASSERT_NE(buffer, nullptr);
    const gui::Rect header = graph.headerRect;
    ASSERT_FALSE(header.IsEmpty());
    const gui::COLORREF stale = gui::Rgb(255, 0, 255);
    const auto publish = [&](bool mark, int value) {
        std::lock_guard guard(buffer->Mutex());
        buffer->SetChanged(false);
        buffer->SetLongMeasurement(mark);
        buffer->SetProgressValue(value);
    };
    // The header painted over, to see whether the next refresh draws it again.
    const auto paintOver = [&] { graph.MemoryDc().FillRect(header, gui::Brush::Solid(stale)); };
    const auto headerArea = static_cast<int>(header.Width() * header.Height());

    struct Step {
        const char* name;
        bool mark;
        int value;
        bool drawn;
        std::wstring text;
    };
    const Step steps[] = {
        {"a plain measurement: no countdown", false, 7, false, L""},
        {"the first countdown value", true, 7, true, L"7"},
        {"the same value again", true, 7, false, L"7"},
        {"the countdown moved", true, 12, true, L"12"},
    };
    // The header without a countdown, to tell the countdown's text from the title alone.
    publish(false, 0);
    graph.RedrawHeader();
    std::map<gui::COLORREF, int> lastDrawn = ColoursIn(graph.Picture(), header);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        publish(step.mark, step.value);
        paintOver();
        RefreshGraphIfNew(graph);
        EXPECT_EQ(graph.GetProgressText(), step.text);
        const std::map<gui::COLORREF, int> colours = ColoursIn(graph.Picture(), header);
        if (step.drawn) {
            EXPECT_EQ(colours.count(stale), 0u);
            // The background and the header's texts.
            EXPECT_GE(colours.size(), 2u);
            EXPECT_NE(colours, lastDrawn) << "the new countdown is drawn";
            lastDrawn = colours;
        } else {
            EXPECT_EQ(colours.count(stale) != 0 ? colours.at(stale) : 0, headerArea);
        }
    }
    Shoot("verdix_countdown_header.png");
    // New data win: the whole graph is drawn, with the countdown still in its header.
    {
        std::lock_guard guard(buffer->Mutex());
        buffer->SetChanged(true);
    }
    paintOver();
    RefreshGraphIfNew(graph);
    EXPECT_EQ(ColoursIn(graph.Picture(), header).count(stale), 0u);
    EXPECT_EQ(graph.GetProgressText(), L"12");
    publish(false, 0);
}

namespace {

// The demo machine's three tones (Hz) at 100 mV/g: 7.1, 6.3 and 4.0 mV RMS, that is 4.48, 1.99 and
// 0.70 mm/s RMS, 4.95 mm/s RMS together.
constexpr double DEMO_TONES[] = {24.75, 49.5, 88.6};
constexpr double DEMO_OVERALL_MM_S = 4.95;

// The frequencies of the `count` highest local maxima of an amplitude spectrum, ascending.
std::vector<double> HighestPeaks(const std::vector<double>& values, double step, std::size_t count)
{
    std::vector<std::pair<double, std::size_t>> peaks;
    for (std::size_t i = 1; i + 1 < values.size(); ++i) {
        if (values[i] > values[i - 1] && values[i] >= values[i + 1]) {
            peaks.emplace_back(values[i], i);
        }
    }
    std::sort(peaks.begin(), peaks.end(), std::greater<>());
    std::vector<double> frequencies;
    for (std::size_t i = 0; i < std::min(count, peaks.size()); ++i) {
        frequencies.push_back(static_cast<double>(peaks[i].second) * step);
    }
    std::sort(frequencies.begin(), frequencies.end());
    return frequencies;
}

}  // namespace

// The demo machine through the app's own processors, opened and left as the user does from the
// home screen: the velocity spectrum has its tones on their lines and the overall value is the
// RMS of the three. What is drawn: the labelled keys, the overall value in the motor's icon, and
// the home screen as it was once the app is left.
TEST_F(VerdixAppTest, TheDemoMachineGivesItsTonesAndOverallAndTheHomeScreenComesBack)
{
    fs::create_directory_symlink(fs::path(KM7_SOURCE_DIR) / "resources" / "demo", dir / "bin" / "demo");
    GetInstrument().SetModulesDemoFile(L"machine.txt");
    ScreenLauncher* home = dialog->HomeScreen();
    ASSERT_NE(home, nullptr);
    // The user's way: Right up to the Verdix tile (which tiles come before it depends on the apps
    // this test program registers).
    for (int i = 0; i < 20 && home->FocusedAppNumber() != APP_VERDIX; ++i) {
        driver.Press(gui::VK_RIGHT);
        driver.RunUntilIdle();
    }
    ASSERT_EQ(home->FocusedAppNumber(), APP_VERDIX);
    const gui::Bitmap homeBefore = km7apptest::Drawn(driver, *dialog, *home);
    driver.Press(gui::VK_RETURN);
    driver.RunUntilIdle();
    auto* screen = dynamic_cast<ScreenModulVerdix*>(dialog->AppScreen());
    ASSERT_NE(screen, nullptr) << "Enter on its tile opens the Verdix app";
    ASSERT_NE(screen->GetWindow(), nullptr);
    // START, VERDIX Settings and MENU are drawn on their keys; F3 has nothing.
    EXPECT_GT(km7apptest::KeyInk(driver, *dialog, 0), 20);
    EXPECT_GT(km7apptest::KeyInk(driver, *dialog, 8), 20);
    EXPECT_GT(km7apptest::KeyInk(driver, *dialog, 9), 20);
    EXPECT_EQ(km7apptest::KeyInk(driver, *dialog, 1), 0);
    const k6120::CGraphVerdix& verdix = screen->GetWindow()->VerdixGraph();
    const gui::Rect motorLabel = verdix.ClientToScreen(verdix.icons[k6120::CGraphVerdix::MOTOR].LabelRect());
    km7apptest::Drawn(driver, *dialog, verdix);
    const gui::Bitmap labelBefore = driver.Snapshot(motorLabel);

    shown.clear();
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(TickUntil([&] { return !screen->IsBusy() && picks > 0 && screen->GetWindow() != nullptr &&
                                       screen->GetWindow()->Result().IsValid(); }))
        << Shown();
    EXPECT_TRUE(shown.empty()) << Shown();
    EXPECT_NEAR(screen->GetSetup().speedHz, DEMO_TONES[0], 0.5);
    {
        auto* spectrum = dynamic_cast<k6120::DataBufferSpec*>(screen->GetSetup().GetSub(2));
        ASSERT_NE(spectrum, nullptr);
        std::lock_guard guard(spectrum->Mutex());
        const double step = spectrum->GetLineStep();
        ASSERT_GT(step, 0.0);
        const std::vector<double> peaks = HighestPeaks(spectrum->Arrays().values, step, 3);
        ASSERT_EQ(peaks.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(peaks[i], DEMO_TONES[i], step) << "tone " << i << ", lines of " << step << " Hz";
        }
    }
    VerdixRecord record;
    {
        k6120::DataBufferVerdix* buffer = screen->GetSetup().GetVerdix();
        std::lock_guard guard(buffer->Mutex());
        ASSERT_TRUE(record.FromBytes(buffer->Records().verdix));
    }
    EXPECT_NEAR(record.velOverall, DEMO_OVERALL_MM_S, 0.02 * DEMO_OVERALL_MM_S);
    // The motor's icon shows that value.
    const k6120::CGraphVerdix& measured = screen->GetWindow()->VerdixGraph();
    EXPECT_EQ(measured.result.VelocityText().rfind(L"4.9", 0), 0u) << platform::WideToUtf8(measured.result.VelocityText());
    km7apptest::Drawn(driver, *dialog, measured);
    const gui::Bitmap labelAfter = driver.Snapshot(motorLabel);
    EXPECT_GT(km7apptest::InkIn(labelAfter, {0, 0, labelAfter.Width(), labelAfter.Height()}), 20);
    EXPECT_GT(gui::test::DifferingPixels(labelBefore, labelAfter), 20) << "the value is drawn in the motor's icon";
    Shoot("verdix_demo_result.png");

    driver.Press(gui::VK_ESCAPE);
    driver.RunUntilIdle();
    EXPECT_EQ(dialog->AppScreen(), nullptr);
    home = dialog->HomeScreen();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->FocusedAppNumber(), APP_VERDIX);
    const gui::Bitmap homeAfter = km7apptest::Drawn(driver, *dialog, *home);
    EXPECT_EQ(gui::test::DifferingPixels(homeBefore, homeAfter), 0) << "the home screen as it was";
    Shoot("verdix_demo_home_after.png");
}

// The settings dialog at the opening stands below the second header bar, which is drawn whole
// ("VERDIX Settings", not "...ttings" beside the dialog), and a frequency row whose label names
// its unit ("Vel fmin [Hz]") shows its value alone on one line.
TEST_F(VerdixAppTest, TheSettingsDialogLeavesItsTitleBarAndShowsEachValueOnOneLine)
{
    bool inspected = false;
    inspectSettings = [&](MeasParamsDlg& settings) {
        inspected = true;
        widgets::CMyStatusBar* second = widgets::CMyStatusBar::CurrentSecondBar();
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(second->IsVisible());
        const gui::Rect bar = second->ClientToScreen(second->ClientRect());
        const gui::Rect box = settings.ClientToScreen(settings.ClientRect());
        EXPECT_GE(box.top, bar.bottom) << "the dialog covers the title bar";
        // The title's text is drawn in the bar's middle, both of its halves.
        const gui::Bitmap picture = km7apptest::Drawn(driver, *dialog, *second);
        const int w = picture.Width();
        EXPECT_GT(km7apptest::InkIn(picture, {w / 3, 0, w / 2, picture.Height()}), 10);
        EXPECT_GT(km7apptest::InkIn(picture, {w / 2, 0, 2 * w / 3, picture.Height()}), 10);
        int channelHeight = 0;
        bool sawFrequency = false;
        for (int i = 0; i < settings.GetRowCount(); ++i) {
            const widgets::MyListBoxCell* row = settings.GetRow(i);
            if (row == nullptr) {
                continue;
            }
            if (row->Label() == texts::VerdixDlg.Channel) {
                channelHeight = settings.GetCellRect(i).Height();
            }
            if (row->Label().find(L"[Hz]") != std::wstring::npos) {
                sawFrequency = true;
                EXPECT_TRUE(row->Unit().empty()) << platform::WideToUtf8(row->Label());
                EXPECT_EQ(settings.GetCellRect(i).Height(), channelHeight) << platform::WideToUtf8(row->Label());
            }
        }
        EXPECT_TRUE(sawFrequency);
    };
    ScreenModulVerdix* screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(inspected);
    inspectSettings = {};
}

// A sensor edited (or a profile loaded) while the app shows a result: the window is drawn again
// (its diagnosis panel too), and the result measured before stays.
TEST_F(VerdixAppTest, ASensorEditDrawsTheWindowAgainAndKeepsTheResult)
{
    ScreenModulVerdix* screen = Open();
    ASSERT_NE(screen, nullptr);
    WndVerdix* window = screen->GetWindow();
    ASSERT_NE(window, nullptr);
    VerdixRecord record;
    record.velSeverity = 120;
    record.unbalance = 3.0;
    FillResult(const_cast<VerdixSetup&>(screen->GetSetup()), 30.0, record);
    window->Refresh();
    const int draws = window->TextPanel().DrawCount();
    k6120::SensorSettings sensor = *GetInstrument().GetAcChannel(0);
    sensor.sensitivity *= 2.0f;
    GetInstrument().SetAcChannel(0, &sensor);
    screen->OnSensorsChanged();
    driver.RunUntilIdle();
    EXPECT_EQ(screen->GetWindow(), window);
    EXPECT_GT(window->TextPanel().DrawCount(), draws);
    EXPECT_TRUE(window->Result().IsValid());
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    EXPECT_EQ(HeaderItem(0), texts::Moduls.VERDIX);
}
