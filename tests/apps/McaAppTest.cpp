#include "AnalyserWorkRoot.hpp"
#include "PlayedRecordFixture.hpp"
#include "ScreenPictures.hpp"

#include "apps/ScreenModulMca.hpp"
#include "apps/WndMca.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/ConfigRecordMapping.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/DlgSelect.hpp"
#include "widgets/SpeedDetector.hpp"
#include "graphs/CGraphMca.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyFace.hpp"
#include "widgets/LayerWnd.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using widgets::FnKeyBar;

// Only the flags other than the ICP errors (0x04, 0x08, 0x20) end a run with a message, headed
// by the first condition they name.
TEST(McaStatusHeadingTest, IcpErrorsAloneGiveNoMessage)
{
    const texts::ErrorSection& e = texts::Error;
    const struct {
        std::uint32_t status;
        std::wstring heading;
    } cases[] = {
        {0x00, L""},
        {0x2C, L""},
        {0x04, L""},
        {0x08 | 0x20, L""},
        {0x01, e.Overload},
        {0x2C | 0x10, e.Overload},
        {0x02 | 0x100, e.Overload},
        {0x100, e.HiSpeed},
        {0x80 | 0x20, e.LoSpeed},
        {0x1000, e.LineFreqError},
        {0x4000, e.UnstableLineFreq},
        {0x200, e.UnstableAmplitude},
        {0x400, e.UnstablePhase},
        {0x800, e.UnstableSpeed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(McaStatusHeading(c.status), c.heading);
    }
    EXPECT_EQ(texts::Error.Overload, L"overload");
}

// The motor-current app on the main window of a temporary work root, measuring the generator.
class McaAppTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        savedStyle = widgets::GetGuiMetrics().interfaceStyle;
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            shown.push_back(heading + L"|" + message);
            return BOX_OK;
        });
        app = RegisterMcaApp();
        const fs::path folder(platform::WideToUtf8(GetGeneratorPath()));
        fs::create_directories(folder);
        // Three phase currents of a 50 Hz supply.
        km7test::WriteAllText(folder / "tones.json",
                              "{\"AC1\": {\"type\": \"sine\", \"ampl\": 5.0, \"freq\": 50.0, \"phase\": 0},"
                              " \"AC2\": {\"type\": \"sine\", \"ampl\": 5.0, \"freq\": 50.0, \"phase\": 120},"
                              " \"AC3\": {\"type\": \"sine\", \"ampl\": 5.0, \"freq\": 50.0, \"phase\": 240}}");
        CKM7Dlg::Options options;
        options.machineSteps = false;
        dialog = std::make_unique<CKM7Dlg>(options);
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        GetInstrument().InitCnt(1, 1);
        GetInstrument().SetModulesGeneratorFile(L"tones.json");
        // A four-pole motor with 28 rotor bars at 20 Hz on the 50 Hz supply: the app reads it from
        // the configuration file when it opens.
        instrumentConfig.mca = Tools::McaSettings{};
        instrumentConfig.mca.polePairs = 2;
        instrumentConfig.mca.rotorBars = 28;
        instrumentConfig.mca.lineFreq = 50.0f;
        instrumentConfig.mca.speedFreq = 20.0f;
        ASSERT_TRUE(instrumentConfig.SaveMca());
    }
    void TearDown() override
    {
        widgets::GetGuiMetrics().interfaceStyle = savedStyle;
        instrumentConfig.mca = Tools::McaSettings{};
        driver.OnIdle({});
        dialog.reset();
        app = {};
        boxes = {};
        CloseWorkRoot();
    }
    // Opens the app; its settings dialog comes up at once and is left with Esc.
    ScreenModulMca* OpenApp()
    {
        bool sawDialog = false;
        driver.OnIdle([&] {
            auto* screen = dynamic_cast<ScreenModulMca*>(dialog->AppScreen());
            if (sawDialog || screen == nullptr || screen->GetSettingsRuns() == 0) {
                return false;
            }
            sawDialog = true;
            EXPECT_EQ(screen->GetWindow(), nullptr);  // the window comes after the dialog
            Shoot("mca_settings.png");
            Inject(gui::VK_ESCAPE);
            return true;
        });
        dialog->OpenApp(APP_MCA, L"");
        driver.RunUntilIdle();
        driver.OnIdle({});
        EXPECT_TRUE(sawDialog);
        return dynamic_cast<ScreenModulMca*>(dialog->AppScreen());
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
    void SetStyle(int style)
    {
        widgets::GetGuiMetrics().interfaceStyle = style;
        if (auto* screen = dynamic_cast<Screen*>(dialog->AppScreen())) {
            screen->UpdateKeyBar();
        }
        driver.RunUntilIdle();
    }
    // Measures once on the generator until the run ends by itself.
    void Measure(ScreenModulMca& screen)
    {
        shown.clear();  // the program's first-start notes
        Press(gui::VK_RETURN);
        ASSERT_TRUE(screen.IsMeasuring()) << (shown.empty() ? std::string() : platform::WideToUtf8(shown.back()));
        ASSERT_TRUE(TickUntil([&] { return !screen.IsMeasuring(); }));
        driver.RunUntilIdle();
    }

    int savedStyle = 2;
    std::vector<std::wstring> shown;
    utils::HookRegistration boxes;
    utils::HookRegistration app;
    std::unique_ptr<CKM7Dlg> dialog;
};

TEST_F(McaAppTest, OpensWithItsSensorsOnTheFirstChannelsAndGivesThemBackOnLeaving)
{
    Instrument& instrument = GetInstrument();
    const k6120::SensorSettings userFirst = *instrument.GetAcChannel(0);
    ScreenModulMca* screen = OpenApp();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetWindow(), nullptr);
    // The current clamps sit on the first channels (ampere) while the app is shown.
    EXPECT_EQ(instrument.GetAcChannel(0)->unit, k6120::UNIT_A);
    EXPECT_TRUE(screen->HasSwappedChannels());
    // A change made to channel 1 meanwhile belongs to the app's clamp.
    k6120::SensorSettings edited = *instrument.GetAcChannel(0);
    edited.sensitivity = 12.5f;
    instrument.SetAcChannel(0, &edited);

    EXPECT_EQ(HeaderItem(0), texts::Moduls.MCSA + L" " + texts::MCA.Rotor);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(1), texts::MCA.Rotor);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(2), texts::MCA.PowerQuality);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(3), texts::MCA.Ecc);
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(3));
    EXPECT_EQ(FnKeyBar::GetKeyLabel(5), texts::Graph.Cursor);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(8), texts::Menu.MCSASettings);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(9), texts::MenuGlobals.MENU);
    Shoot("mca_open.png");

    Press(gui::VK_ESCAPE);
    EXPECT_EQ(dynamic_cast<ScreenModulMca*>(dialog->AppScreen()), nullptr);
    EXPECT_EQ(instrument.GetAcChannel(0)->unit, userFirst.unit);
    EXPECT_FLOAT_EQ(instrument.GetAcChannel(0)->sensitivity, userFirst.sensitivity);
    // The edited clamp is kept for the next time, in the configuration file too.
    EXPECT_FLOAT_EQ(instrumentConfig.mca.sensors[0].sensitivity, 12.5f);
    instrumentConfig.mca = Tools::McaSettings{};
    instrumentConfig.LoadMca(true);
    EXPECT_FLOAT_EQ(instrumentConfig.mca.sensors[0].sensitivity, 12.5f);
    EXPECT_EQ(instrumentConfig.mca.rotorBars, 28);
}

TEST_F(McaAppTest, WithoutRotorBarsTheEccentricityKeysAreOff)
{
    instrumentConfig.mca.rotorBars = 0;
    ASSERT_TRUE(instrumentConfig.SaveMca());
    ScreenModulMca* screen = OpenApp();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(3));
    SetStyle(1);
    EXPECT_FALSE(widgets::BtnKeyboard::IsKeyEnabled(widgets::BtnKeyboard::Main(), gui::VK_F1 + 1));
    Press(gui::VK_F1 + 1);  // F2: refused, the rotor view stays
    EXPECT_TRUE(screen->GetWindow()->IsRotorView());
}

// The progress display's stop request ends the run on the timer's next tick, before the
// averages are complete; the app stays.
TEST_F(McaAppTest, TheProgressStopRequestEndsTheRun)
{
    ScreenModulMca* screen = OpenApp();
    ASSERT_NE(screen, nullptr);
    Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsMeasuring()) << (shown.empty() ? std::string() : platform::WideToUtf8(shown.back()));
    ASSERT_NE(AcqCoreGuiUtils::Get(), nullptr);
    AcqCoreGuiUtils::Get()->RequestStop();
    ASSERT_TRUE(TickUntil([&] { return !screen->IsMeasuring(); }));
    EXPECT_EQ(dynamic_cast<ScreenModulMca*>(dialog->AppScreen()), screen);
    EXPECT_EQ(AcqCoreGuiUtils::Get(), nullptr);
    ASSERT_NE(screen->GetBuffer(), nullptr);
    EXPECT_FALSE(screen->GetBuffer()->IsFilled());
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
}

// A two-channel instrument cannot measure three phases: the setting is cleared before the dialog.
TEST_F(McaAppTest, TwoChannelsClearTheThreePhases)
{
    Instrument& instrument = GetInstrument();
    const int ac = static_cast<int>(instrument.GetAcPerModule());
    const int dc = static_cast<int>(instrument.GetDcPerModule());
    instrument.InitChannelsCnt(2, 2);
    ASSERT_TRUE(instrumentConfig.mca.threeChannels);
    ScreenModulMca* screen = OpenApp();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(instrumentConfig.mca.threeChannels);
    Press(gui::VK_ESCAPE);
    instrument.InitChannelsCnt(ac, dc);
}

TEST_F(McaAppTest, MeasuresTheGeneratorAndSwitchesItsViewsInBothKeyStyles)
{
    ASSERT_GE(GetInstrument().GetAcTotal(), 3);
    ScreenModulMca* screen = OpenApp();
    ASSERT_NE(screen, nullptr);
    ASSERT_NO_FATAL_FAILURE(Measure(*screen));
    EXPECT_TRUE(shown.empty()) << platform::WideToUtf8(shown.front());
    EXPECT_EQ(screen->GetLastStatusHeading(), L"");
    WndMca* window = screen->GetWindow();
    ASSERT_NE(window, nullptr);
    k6120::DataBufferMca* buffer = screen->GetBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->IsFilled());
    EXPECT_TRUE(window->ResultGraph().values.hasData);
    EXPECT_NEAR(window->ResultGraph().values.lineFrequency, 50.0, 0.5);
    EXPECT_EQ(window->ResultGraph().panel.PhaseCount(), 3);
    EXPECT_GT(window->ResultGraph().values.rms[2], 0.0);
    EXPECT_TRUE(window->IsRotorView());
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    // The result panel writes its table and the diagnosis.
    EXPECT_FALSE(window->ResultGraph().panel.LastText().empty());
    Shoot("mca_rotor.png");

    // The classic keys: F2 eccentricity, Tab power quality, F10 rotor; the header names the view.
    SetStyle(1);
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    EXPECT_TRUE(widgets::BtnKeyboard::IsKeyEnabled(bar, gui::VK_F1 + 1));
    struct Step {
        int key;
        const std::wstring* word;
        bool channel;
        int range;
        const char* png;
    };
    const Step steps[] = {
        {gui::VK_F1 + 1, &texts::MCA.Eccentricity, true, WndMca::ECCENTRICITY_DB_RANGE, "mca_eccentricity.png"},
        {gui::VK_TAB, &texts::MCA.PowerQuality, true, WndMca::POWER_QUALITY_DB_RANGE, "mca_power_quality.png"},
        {gui::VK_F1 + 1, &texts::MCA.Eccentricity, true, WndMca::ECCENTRICITY_DB_RANGE, nullptr},
        {gui::VK_F10, &texts::MCA.Rotor, false, 0, "mca_rotor_classic.png"},
    };
    const gui::Rect spectrumPlace = window->MainSpectrum().NormalRect();
    for (const Step& s : steps) {
        SCOPED_TRACE(platform::WideToUtf8(*s.word));
        Press(s.key);
        EXPECT_EQ(screen->GetViewWord(), *s.word);
        EXPECT_EQ(HeaderItem(0), texts::Moduls.MCSA + L" " + *s.word);
        EXPECT_EQ(window->GetShownSpectrum(), s.channel ? &window->ChannelSpectrum() : &window->MainSpectrum());
        EXPECT_TRUE(window->GetShownSpectrum()->IsVisible());
        EXPECT_EQ(window->GetShownSpectrum()->NormalRect(), spectrumPlace);
        if (s.channel) {
            EXPECT_FALSE(window->MainSpectrum().IsVisible());
            k6120::DataBuffer* channel = buffer->GetChannelBuffer(0);
            EXPECT_EQ(channel->GetMeasSettings().extended.rangeDb, s.range);
            EXPECT_EQ(channel->MarkerLines(1).IsShown(), s.range == WndMca::ECCENTRICITY_DB_RANGE);
            EXPECT_EQ(channel->MarkerLines(2).IsShown(), s.range != WndMca::ECCENTRICITY_DB_RANGE);
            // The view's range: around the rotor-bar pass frequency (28 × 20 Hz), or from 0 over
            // the line harmonics.
            const k6120::LineWindow& w = channel->GetViewState();
            const double from = w.origin + w.first * w.step;
            const double to = w.origin + w.last * w.step;
            if (s.range == WndMca::ECCENTRICITY_DB_RANGE) {
                EXPECT_LT(from, 560.0);
                EXPECT_GT(from, 100.0);
                EXPECT_GT(to, 560.0);
            } else {
                EXPECT_EQ(w.first, 0);
                EXPECT_NEAR(to, buffer->GetResults().harmonicsViewTo, 2 * w.step);
            }
        }
        if (s.png != nullptr) {
            Shoot(s.png);
        }
    }
    ASSERT_NE(bar.Face(0, 0).labelRef, nullptr);
    EXPECT_EQ(*bar.Face(0, 0).labelRef, texts::MCA.Rotor);

    // The new keys: F3 rotor, F4 power quality, F5 eccentricity.
    SetStyle(2);
    Press(gui::VK_F1 + 3);
    EXPECT_TRUE(window->IsPowerQualityView());
    Press(gui::VK_F1 + 4);
    EXPECT_TRUE(window->IsEccentricityView());
    Press(gui::VK_F1 + 2);
    EXPECT_TRUE(window->IsRotorView());
    // The cursor key shows the cursor on both spectra.
    EXPECT_FALSE(window->MainSpectrum().cursorShown);
    Press(gui::VK_F1 + 6);
    EXPECT_TRUE(window->MainSpectrum().cursorShown);
    EXPECT_TRUE(window->ChannelSpectrum().cursorShown);
    Shoot("mca_cursor.png");

    // An overloaded result heads its message "overload"; the ICP errors alone say nothing.
    buffer->GetLiveHeader().status = 0x04 | 0x08 | 0x20;
    EXPECT_FALSE(screen->ShowResultStatus());
    EXPECT_TRUE(shown.empty());
    buffer->GetLiveHeader().status = 0x04 | 0x01;
    EXPECT_TRUE(screen->ShowResultStatus());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], L"overload|");

    Press(gui::VK_ESCAPE);
    EXPECT_EQ(dynamic_cast<ScreenModulMca*>(dialog->AppScreen()), nullptr);
}

}  // namespace

// While a record plays: the strip sits above the window; F2 "Record" gives the keys to it, its
// arrows move through the record and change the row, Esc gives the app's keys back. In the
// classic style soft key 4 "Record" (F3) shows and hides it, and F2 stays the eccentricity view.
TEST_F(McaAppTest, ThePlayedRecordsPreviewInBothKeyStyles)
{
    widgets::GetGuiMetrics().interfaceStyle = 2;
    km7apptest::PlayedRecordScope played;
    ScreenModulMca* screen = OpenApp();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetWindow(), nullptr);
    widgets::LayerWndRecPreview* preview = screen->GetRecPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(screen->GetWindow()->NormalRect().top, preview->NormalRect().bottom);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::SignalSource.Record);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(1), texts::MCA.Rotor);
    EXPECT_FALSE(preview->IsShown());

    Press(gui::VK_F1 + 1);  // F2
    EXPECT_TRUE(preview->IsShown());
    EXPECT_EQ(FnKeyBar::GetPairLabel(0), texts::Graph.Cursor);
    EXPECT_EQ(FnKeyBar::GetPairLabel(1), texts::Graph.Channel);
    Shoot("mca_record_preview.png");
    const std::int64_t before = played.reader.GetPosition();
    Press(gui::VK_RIGHT);
    EXPECT_GT(played.reader.GetPosition(), before);
    Press(gui::VK_DOWN);
    EXPECT_EQ(played.reader.GetCurrentRow(), 1);
    Press(gui::VK_ESCAPE);
    EXPECT_EQ(dynamic_cast<ScreenModulMca*>(dialog->AppScreen()), screen);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::SignalSource.Record);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(1), texts::MCA.Rotor);

    preview->SetMode(false, true);
    SetStyle(1);
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    const widgets::KeyFace& record = bar.Face(4, bar.Page());
    EXPECT_EQ(record.labelRef != nullptr ? *record.labelRef : record.label, texts::SignalSource.Record);
    EXPECT_EQ(record.enabled, 1);
    Press(gui::VK_F1 + 2);  // F3
    EXPECT_TRUE(preview->IsShown());
    Press(gui::VK_UP);
    EXPECT_EQ(played.reader.GetCurrentRow(), 0);
    Press(gui::VK_F1 + 2);
    EXPECT_FALSE(preview->IsShown());
    Press(gui::VK_F1 + 1);
    EXPECT_EQ(screen->GetViewWord(), texts::MCA.Eccentricity);
}


namespace {

// Pixels of a picture that are nearly white: the graph's note text ("No Data") is; the phase
// displays' captions, values and units are drawn in their phase colours.
int WhitePixels(const gui::Bitmap& picture)
{
    int count = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            const gui::COLORREF c = picture.Pixel(x, y);
            count += (c & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && ((c >> 16) & 0xFF) > 200 ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

// The demo machine on a module without a speed source: its running speed cannot be measured, so
// the speed is asked (a detection that waited for it never ended); the line-frequency question
// offers the demo's tones, the chosen one is the run's line frequency, and the spectrum and the
// current of phase 1 are what the demo gives. What is drawn: no "No Data" over the current of
// phase 2 before the run, labelled keys, the current value after it, the home screen after Esc.
TEST_F(McaAppTest, TheDemoMachineAsksItsSpeedAndOffersItsTonesAsTheLineFrequency)
{
    fs::create_directory_symlink(fs::path(KM7_SOURCE_DIR) / "resources" / "demo", dir / "bin" / "demo");
    GetInstrument().SetModulesDemoFile(L"machine.txt");
    instrumentConfig.mca = Tools::McaSettings{};
    ASSERT_TRUE(instrumentConfig.SaveMca());
    ASSERT_NE(dialog->HomeScreen(), nullptr);
    const gui::Bitmap homeBefore = km7apptest::Drawn(driver, *dialog, *dialog->HomeScreen());
    ScreenModulMca* screen = OpenApp();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetWindow(), nullptr);
    k6120::CGraphMca& result = screen->GetWindow()->ResultGraph();
    const gui::Rect secondPhase = result.ClientToScreen(result.panel.Currents()[1].OuterRect());
    km7apptest::Drawn(driver, *dialog, result);
    EXPECT_EQ(WhitePixels(driver.Snapshot(secondPhase)), 0) << "no text drawn over the current of phase 2";
    const gui::Rect firstPhase = result.ClientToScreen(result.panel.Currents()[0].OuterRect());
    const gui::Bitmap firstBefore = driver.Snapshot(firstPhase);
    for (int key : {0, 1, 2, 5, 8, 9}) {
        EXPECT_GT(km7apptest::KeyInk(driver, *dialog, key), 20) << "F" << key + 2 << " is labelled";
    }
    EXPECT_EQ(km7apptest::KeyInk(driver, *dialog, 4), 0) << "F6 is blank";

    std::vector<std::wstring> entries;
    std::vector<double> offered;
    widgets::CTextEditDlg* lastEntry = nullptr;
    driver.OnIdle([&] {
        for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
            if (auto* entry = dynamic_cast<widgets::CTextEditDlg*>(w); entry != nullptr && entry != lastEntry) {
                lastEntry = entry;
                entries.push_back(entry->HeadingDisplay().Text());
                driver.Type(L"24.75");
                driver.Press(gui::VK_RETURN);
                return true;
            }
            if (auto* choice = dynamic_cast<widgets::DlgSelectSpeed*>(w); choice != nullptr && offered.empty()) {
                // The user takes the tone nearest to a 50 Hz supply.
                int nearest = 0;
                for (int i = 0; i < choice->ItemCount(); ++i) {
                    offered.push_back(widgets::ParseLeadingNumber(choice->List().GetRow(i)->Label()));
                    if (std::fabs(offered.back() - 50.0) < std::fabs(offered[nearest] - 50.0)) {
                        nearest = i;
                    }
                }
                choice->List().Select(nearest, true);
                driver.Press(gui::VK_RETURN);
                return true;
            }
        }
        return false;
    });
    shown.clear();
    Press(gui::VK_RETURN);
    ASSERT_TRUE(TickUntil([&] { return !offered.empty() && !screen->IsMeasuring(); }))
        << "entries " << entries.size() << ", offered " << offered.size();
    driver.OnIdle({});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], texts::MenuAnalyzer.EnterSpeed + L" [Hz]");
    ASSERT_GE(offered.size(), 3u);
    constexpr double TONES[] = {24.75, 49.5, 88.6};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(offered[i], TONES[i], 1.0) << "the detection spectrum has 1 Hz lines";
    }

    k6120::DataBufferMca* buffer = screen->GetBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(buffer->IsFilled());
    WndMca* window = screen->GetWindow();
    ASSERT_NE(window, nullptr);
    const auto& values = window->ResultGraph().values;
    EXPECT_NEAR(values.lineFrequency, 49.5, 0.5) << "the chosen tone is the run's line frequency";
    // 10.30 mV RMS on channel 1 at the clamp's 10 mV/A; the demo has nothing on channels 2 and 3.
    EXPECT_NEAR(values.rms[0], 1.030, 0.02);
    EXPECT_EQ(values.rms[1], 0.0);
    {
        k6120::DataBuffer* main = buffer->GetMainBuffer();
        std::lock_guard guard(main->Mutex());
        const double step = main->GetLineStep();
        const auto& amplitudes = dynamic_cast<k6120::DataBufferSpec&>(*main).Arrays().values;
        for (const double tone : TONES) {
            const auto at = static_cast<std::size_t>(std::lround(tone / step));
            const auto window5 = std::max_element(amplitudes.begin() + static_cast<std::ptrdiff_t>(at) - 4,
                                                  amplitudes.begin() + static_cast<std::ptrdiff_t>(at) + 5);
            EXPECT_NEAR(static_cast<double>(window5 - amplitudes.begin()) * step, tone, step) << tone << " Hz";
        }
    }
    // The value table's six rows (L to thd) end above the phase currents: the last is not cut off.
    const auto& panel = window->ResultGraph().panel;
    EXPECT_LE(panel.TableOrigin().y + 6 * panel.Cell().cy, panel.Currents()[0].OuterRect().top);
    // The demo's strongest tone is not the chosen line frequency: the tracker says so.
    EXPECT_EQ(screen->GetLastStatusHeading(), texts::Error.UnstableLineFreq);
    km7apptest::Drawn(driver, *dialog, window->ResultGraph());
    EXPECT_GT(gui::test::DifferingPixels(firstBefore, driver.Snapshot(firstPhase)), 20) << "the current of phase 1 is drawn";
    Shoot("mca_demo_result.png");

    Press(gui::VK_ESCAPE);
    EXPECT_EQ(dialog->AppScreen(), nullptr);
    ASSERT_NE(dialog->HomeScreen(), nullptr);
    EXPECT_EQ(gui::test::DifferingPixels(homeBefore, km7apptest::Drawn(driver, *dialog, *dialog->HomeScreen())), 0);
}
