#include "AnalyserWorkRoot.hpp"
#include "PlayedRecordFixture.hpp"
#include "ScreenPictures.hpp"

#include "apps/ScreenModulStethoscope.hpp"
#include "apps/ScreenModulUltrasound.hpp"
#include "engine/AudioOutput.hpp"
#include "engine/LoopEndWatcher.hpp"
#include "engine/Speakers.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/CGraphTime.hpp"
#include "graphs/CGraphUltrasound.hpp"
#include "graphs/CGraphValues.hpp"
#include "instrument/ConfigRecordMapping.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "shell/AudioLevelHooks.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/LayerWnd.hpp"
#include "support/FakeRecPreviewReader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace {

// The main window without the machine's own steps (keep-awake, disc, hardware probe, power poll).
CKM7Dlg::Options WindowOptions()
{
    CKM7Dlg::Options options;
    options.machineSteps = false;
    return options;
}

namespace fs = std::filesystem;

// A mixer that keeps its switch and volume in the test; refuses everything without a card.
struct FakeCard {
    bool present = true;
    bool muted = false;
    long volume = 0;
    long minimum = 0;
    long maximum = 100;
    int sets = 0;
};

class FakeMixer : public platform::SpeakerMixer {
public:
    FakeMixer(FakeCard& card, std::wstring name) : m_card(card), m_name(std::move(name)) {}
    std::wstring Name() const override { return m_name; }
    int GetMute(bool& muted) override
    {
        muted = m_card.muted;
        return 0;
    }
    int SetMute(bool muted) override
    {
        m_card.muted = muted;
        ++m_card.sets;
        return 0;
    }
    int GetVolume(long& value, long& minimum, long& maximum) override
    {
        value = m_card.volume;
        minimum = m_card.minimum;
        maximum = m_card.maximum;
        return 0;
    }
    int SetVolume(long value) override
    {
        m_card.volume = value;
        ++m_card.sets;
        return 0;
    }
    int SetWaveVolume(double part) override
    {
        m_card.volume = static_cast<long>(part * 100.0);
        return 0;
    }

private:
    FakeCard& m_card;
    std::wstring m_name;
};

// The listening apps on the main window of a temporary work root, the instrument on a generator
// with a tone on AC 1 and AC 2, the speakers a fake mixer, SDL's dummy driver as the sound card
// (no sound device).
class ListeningAppsTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        const char* before = std::getenv("SDL_AUDIODRIVER");
        hadDriver = before != nullptr;
        savedDriver = hadDriver ? before : "";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        // The program's pictures (the level meters' dial) beside its file.
        fs::create_directory_symlink(fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp", dir / "bin" / "Bmp");
        mixers = SpeakerMixerMaker().Register([this](int index, int& error) -> std::unique_ptr<platform::SpeakerMixer> {
            if (index != 0 || !card.present) {
                error = -19;
                return nullptr;
            }
            return std::make_unique<FakeMixer>(card, L"Fake card");
        });
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            shown.push_back(heading + L"|" + message);
            return BOX_OK;
        });
        stethoscope = RegisterStethoscopeApp();
        ultrasound = RegisterUltrasoundApp();
        const fs::path folder(platform::WideToUtf8(GetGeneratorPath()));
        fs::create_directories(folder);
        km7test::WriteAllText(folder / "tones.json",
                              "{\"AC1\": {\"type\": \"sine\", \"ampl\": 500.0, \"freq\": 40000.0, \"phase\": 0},"
                              " \"AC2\": {\"type\": \"sine\", \"ampl\": 200.0, \"freq\": 120.0, \"phase\": 0}}");
        dialog = std::make_unique<CKM7Dlg>(WindowOptions());
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        Instrument& instrument = GetInstrument();
        instrument.InitCnt(1, 1);
        instrument.SetModulesGeneratorFile(L"tones.json");
        ended = DeviceLoopEndedHook().Get();
        GetAudioLevel().Set(0);
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        stethoscope = {};
        ultrasound = {};
        boxes = {};
        mixers = {};
        GetAudioLevel().Set(0);
        CloseWorkRoot();
        if (hadDriver) {
            setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
    }

    template <class T>
    T* Open(int app)
    {
        dialog->OpenApp(app, L"");
        driver.RunUntilIdle();
        return dynamic_cast<T*>(dialog->AppScreen());
    }
    std::wstring HeaderItem(int index)
    {
        auto* screen = dynamic_cast<Screen*>(dialog->AppScreen());
        return screen && screen->GetMainBar() ? screen->GetMainBar()->GetItemText(index, widgets::CMyStatusBar::TEXT_LEFT) : L"";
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
    // Stops the run and waits (bounded) for its end to reach the screen.
    void StopAndWaitEnd(ListeningScreen& screen)
    {
        screen.RequestStop();
        EXPECT_TRUE(TickUntil([&] { return !screen.IsMeasuring(); }));
    }
    void Shoot(const std::string& name) { driver.SavePng((fs::path(KM7_BINARY_DIR) / name).string()); }

    bool hadDriver = false;
    std::string savedDriver;
    FakeCard card;
    std::vector<std::wstring> shown;
    utils::HookRegistration mixers;
    utils::HookRegistration boxes;
    utils::HookRegistration stethoscope;
    utils::HookRegistration ultrasound;
    std::function<void(std::uintptr_t, std::intptr_t)> ended;
    std::unique_ptr<CKM7Dlg> dialog;
};

TEST_F(ListeningAppsTest, StethoscopeSwitchesSidesChannelsLevelAndMute)
{
    instrumentConfig.stethoscope.stereo = true;
    instrumentConfig.SaveStethoscope();
    auto* screen = Open<ScreenModulStethoscope>(APP_STETHOSCOPE);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(HeaderItem(0), texts::Moduls.Stethoscope);
    EXPECT_EQ(HeaderItem(1), L"L: AC 1, R: AC 2");
    EXPECT_EQ(screen->SideLabel(), texts::Stethoscope.Left);
    Shoot("stethoscope_idle.png");

    // The right side plays AC 1 now: the side key, then the channel key.
    screen->NextSide();
    EXPECT_EQ(screen->SideLabel(), texts::Stethoscope.Right);
    screen->AssignChannel(0);
    EXPECT_EQ(HeaderItem(1), L"L: AC 1, R: AC 1");
    // Past the last side the left one comes again.
    screen->NextSide();
    EXPECT_EQ(screen->GetCurrentSide(), 0);
    // A channel the instrument lacks changes nothing.
    screen->AssignChannel(7);
    EXPECT_EQ(screen->GetSides(), (std::vector<std::uint8_t>{0, 0}));

    // Level keys step by one and stop at the ends; the label shows level + 50.
    screen->LevelUp();
    EXPECT_EQ(GetAudioLevel().Get(), 1);
    EXPECT_EQ(ListeningScreen::VolumeValueText(), L"51");
    GetAudioLevel().Set(100);
    EXPECT_FALSE(ListeningScreen::CanLevelUp());
    screen->LevelUp();
    EXPECT_EQ(GetAudioLevel().Get(), 100);
    GetAudioLevel().Set(-50);
    EXPECT_FALSE(ListeningScreen::CanLevelDown());
    GetAudioLevel().SetOverloaded(true);
    EXPECT_EQ(ListeningScreen::VolumeValueText(), texts::Error.Overload);
    GetAudioLevel().SetOverloaded(false);
    GetAudioLevel().Set(0);

    // Mute reads the switch and writes the opposite.
    screen->ToggleMute();
    EXPECT_TRUE(card.muted);
    screen->ToggleMute();
    EXPECT_FALSE(card.muted);
}

// The instrument keys: START, the channels, the volume page with the level and the mute switch.
TEST_F(ListeningAppsTest, StethoscopeKeyLabelsAndTheVolumePage)
{
    using widgets::FnKeyBar;
    instrumentConfig.stethoscope.stereo = true;
    instrumentConfig.SaveStethoscope();
    auto* screen = Open<ScreenModulStethoscope>(APP_STETHOSCOPE);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(1), L"AC 1");
    EXPECT_EQ(FnKeyBar::GetKeyLabel(4), L"AC 4");
    EXPECT_EQ(FnKeyBar::GetKeyLabel(5), texts::Stethoscope.Volume);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(6), texts::Stethoscope.Left + L" /\n" + texts::Stethoscope.Right);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(8), texts::Menu.PlaybackSettings);
    ASSERT_NE(FnKeyBar::GetHandlerAt(5), nullptr);
    FnKeyBar::GetHandlerAt(5)->Invoke();
    driver.RunUntilIdle();
    EXPECT_EQ(FnKeyBar::GetPairLabel(1), L"\U0001F508 50");
    EXPECT_EQ(FnKeyBar::GetKeyLabel(6), texts::Stethoscope.Mute);
    ASSERT_NE(FnKeyBar::GetHandlerAt(3), nullptr);
    FnKeyBar::GetHandlerAt(3)->Invoke();
    driver.RunUntilIdle();
    EXPECT_EQ(GetAudioLevel().Get(), 1);
    EXPECT_EQ(FnKeyBar::GetPairLabel(1), L"\U0001F508 51");
    ASSERT_NE(FnKeyBar::GetHandlerAt(6), nullptr);
    FnKeyBar::GetHandlerAt(6)->Invoke();
    driver.RunUntilIdle();
    EXPECT_TRUE(card.muted);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(6), texts::Stethoscope.Unmute);
    Shoot("stethoscope_volume.png");
    // Esc goes back to the channel keys.
    driver.Press(gui::VK_ESCAPE);
    driver.RunUntilIdle();
    EXPECT_EQ(FnKeyBar::GetKeyLabel(1), L"AC 1");
}

TEST_F(ListeningAppsTest, StethoscopeMonoTitleAndInactiveSideKey)
{
    instrumentConfig.stethoscope.stereo = false;
    instrumentConfig.SaveStethoscope();
    auto* screen = Open<ScreenModulStethoscope>(APP_STETHOSCOPE);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(HeaderItem(1), L"AC 1");
    EXPECT_EQ(screen->SideLabel(), L"");
    screen->AssignChannel(1);
    EXPECT_EQ(HeaderItem(1), L"AC 2");
    // Turning stereo on rebuilds the sides as left AC 1, right AC 2.
    Tools::StethoscopeSettings settings = instrumentConfig.stethoscope;
    settings.stereo = true;
    screen->ApplySettings(settings);
    EXPECT_EQ(screen->GetSides(), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(HeaderItem(1), L"L: AC 1, R: AC 2");
}

TEST_F(ListeningAppsTest, StethoscopeListensWithoutSoundAndReportsTheAudioErrorAtTheEnd)
{
    auto* screen = Open<ScreenModulStethoscope>(APP_STETHOSCOPE);
    ASSERT_NE(screen, nullptr);
    driver.Press(gui::VK_RETURN);
    driver.RunUntilIdle();
    ASSERT_TRUE(screen->IsMeasuring());
    k6120::CGraphValues* values = screen->GetValuesWindow();
    ASSERT_NE(values, nullptr);
    EXPECT_TRUE(TickUntil([&] { return screen->GetReadings()[0].value > 0.0; }));
    driver.Advance(200);
    Shoot("stethoscope_listening.png");
    StopAndWaitEnd(*screen);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), L"|Audio Error:\n" + std::wstring(L"Cannot connect audio device"));
    EXPECT_EQ(screen->GetBufferingNotice(), nullptr);
}

TEST_F(ListeningAppsTest, UltrasoundRangeIsThreeTimesTheFirstPeakThenEachPeak)
{
    auto* screen = Open<ScreenModulUltrasound>(APP_ULTRASOUND);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(HeaderItem(0), texts::Moduls.Ultrasound);
    // Without a start the first block counts as the first.
    EXPECT_DOUBLE_EQ(screen->TakeBlock({0.5, -2.0, 1.0}), 6.0);
    EXPECT_DOUBLE_EQ(screen->TakeBlock({0.5, -1.0}), 1.0);
    EXPECT_DOUBLE_EQ(screen->TakeBlock({4.0}), 4.0);
    // Automatic scaling while idle: three times the peak of the block held.
    screen->AutoScale();
    EXPECT_DOUBLE_EQ(screen->GetWaveRange(), 12.0);
    // The graph's value axis spans the stored range and holds it; only the automatic scaling
    // lets it shrink to a quieter block.
    const auto axis = [&] {
        double low = 0.0;
        double high = 0.0;
        screen->GetWaveGraph()->linearRenderer.YAxis().GetBaseRange(low, high);
        return std::pair{low, high};
    };
    EXPECT_EQ(axis(), (std::pair{-12.0, 12.0}));
    screen->TakeBlock({1.0});
    EXPECT_EQ(axis(), (std::pair{-12.0, 12.0}));
    screen->AutoScale();
    EXPECT_EQ(axis(), (std::pair{-3.0, 3.0}));
}

TEST_F(ListeningAppsTest, UltrasoundListensAndShowsTheWaveform)
{
    auto* screen = Open<ScreenModulUltrasound>(APP_ULTRASOUND);
    ASSERT_NE(screen, nullptr);
    driver.Press(gui::VK_RETURN);
    driver.RunUntilIdle();
    ASSERT_TRUE(screen->IsMeasuring());
    EXPECT_TRUE(TickUntil([&] { return !screen->GetWaveSamples().empty(); }));
    EXPECT_GT(screen->GetWaveRange(), 0.0);
    Shoot("ultrasound_listening.png");
    StopAndWaitEnd(*screen);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), L"|Audio Error:\nCannot connect audio device");
}

// The 40 kHz tone on AC 1 (500 units of the 200 mV/Pa sensor): the bar shows its level, and with
// limits above it the bar carries the arrow that the level lies below the bar's range. The band's
// waveform is drawn on a time graph with its scales: ms along, Pa up, at the listener's rate.
TEST_F(ListeningAppsTest, UltrasoundMarksALevelBelowTheBarAndDrawsTheWaveOnScales)
{
    auto* screen = Open<ScreenModulUltrasound>(APP_ULTRASOUND);
    ASSERT_NE(screen, nullptr);
    driver.Press(gui::VK_RETURN);
    driver.RunUntilIdle();
    ASSERT_TRUE(screen->IsMeasuring());
    k6120::CGraphUltrasound* bars = screen->GetLevelDisplay();
    ASSERT_TRUE(TickUntil([&] { return bars->Reading().level > 0.0 && !screen->GetWaveSamples().empty(); }));
    driver.Advance(125);
    double db = 0.0;
    ASSERT_NE(k6120::CGraphUltrasound::LevelText(bars->Reading().level, bars->Reading().reference, &db), L"-");
    EXPECT_EQ(bars->LevelMark(), k6120::CGraphUltrasound::RangeMark::None) << db;
    const gui::COLORREF mark = widgets::GetGuiMetrics().Colour(SchemeColour::TextSelected);
    const auto markPixels = [&] {
        const gui::Rect bar = bars->LevelBar();
        const gui::Rect left{bar.left, bar.top, bar.left + bar.Height() * 2, bar.bottom};
        int count = 0;
        for (int y = left.top; y < left.bottom; ++y) {
            for (int x = left.left; x < left.right; ++x) {
                count += bars->Picture().Pixel(x, y) == mark ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(markPixels(), 0);

    // Limits above the level: nothing of the bar is filled, the arrow at its start says why.
    instrumentConfig.ultrasound.dbMin = static_cast<int>(db) + 20;
    instrumentConfig.ultrasound.dbMax = static_cast<int>(db) + 80;
    bars->SetScales(instrumentConfig.ultrasound.dbMin, instrumentConfig.ultrasound.dbMax);
    driver.Advance(250);
    EXPECT_EQ(bars->LevelMark(), k6120::CGraphUltrasound::RangeMark::Below);
    EXPECT_GT(markPixels(), 20);

    // The waveform: its time axis at the listener's rate, ticks and labels on both axes.
    k6120::CGraphTime* wave = screen->GetWaveGraph();
    ASSERT_NE(wave, nullptr);
    EXPECT_FLOAT_EQ(screen->GetWaveBuffer()->GetLiveSettings().block.time.fs, 196608.0f);
    EXPECT_FALSE(wave->linearRenderer.XAxis().Ticks().Ticks().empty());
    EXPECT_FALSE(wave->linearRenderer.YAxis().Ticks().Ticks().empty());
    int labelled = 0;
    for (const auto& tick : wave->linearRenderer.YAxis().Ticks().Ticks()) {
        labelled += tick.text.empty() ? 0 : 1;
    }
    EXPECT_GE(labelled, 2);
    // The value axis spans the stored range: the band's own peak after the first block.
    EXPECT_GT(screen->GetWaveRange(), 0.0);
    Shoot("ultrasound_below_range.png");
    StopAndWaitEnd(*screen);
}

TEST_F(ListeningAppsTest, UltrasoundSensorEditsSurviveLeavingAndReopening)
{
    instrumentConfig.ultrasound.sensor.sensitivity = 200.0f;
    instrumentConfig.ultrasound.sensor.unit = k6120::Unit(k6120::UNIT_ID_PASCAL, k6120::PREFIX_NONE);
    const float userSensitivity = GetInstrument().GetAcChannel(0)->sensitivity;
    auto* screen = Open<ScreenModulUltrasound>(APP_ULTRASOUND);
    ASSERT_NE(screen, nullptr);
    // AC 1 carries the ultrasound sensor while the app is open.
    EXPECT_FLOAT_EQ(GetInstrument().GetAcChannel(0)->sensitivity, 200.0f);
    k6120::SensorSettings edited = *GetInstrument().GetAcChannel(0);
    edited.sensitivity = 321.0f;
    GetInstrument().SetAcChannel(0, &edited);
    Shoot("ultrasound_idle.png");
    dialog->OpenApp(0, L"");
    driver.RunUntilIdle();
    EXPECT_FLOAT_EQ(GetInstrument().GetAcChannel(0)->sensitivity, userSensitivity);
    EXPECT_FLOAT_EQ(instrumentConfig.ultrasound.sensor.sensitivity, 321.0f);
    screen = Open<ScreenModulUltrasound>(APP_ULTRASOUND);
    ASSERT_NE(screen, nullptr);
    EXPECT_FLOAT_EQ(GetInstrument().GetAcChannel(0)->sensitivity, 321.0f);
}

using km7apptest::CountColour;

// Changed global settings: the stethoscope draws its meters again over a stale picture and puts
// the window back in its place.
TEST_F(ListeningAppsTest, StethoscopeRedrawsAndPlacesItsMetersAfterAGlobalsChange)
{
    auto* screen = Open<ScreenModulStethoscope>(APP_STETHOSCOPE);
    ASSERT_NE(screen, nullptr);
    k6120::CGraphValues* values = screen->GetValuesWindow();
    ASSERT_NE(values, nullptr);
    const gui::Rect placed = values->NormalRect();
    gui::Rect shrunk = placed;
    shrunk.right = shrunk.left + placed.Width() / 2;
    values->Move(shrunk, true);
    const gui::COLORREF stale = gui::Rgb(255, 0, 255);
    values->MemoryDc().FillRect(values->ClientRectangle(), gui::Brush::Solid(stale));
    ASSERT_EQ(CountColour(values->Picture(), stale), values->Width() * values->Height());

    screen->OnGlobalsChanged();
    driver.RunUntilIdle();
    EXPECT_EQ(values->NormalRect(), placed);
    EXPECT_EQ(CountColour(values->Picture(), stale), 0);
    EXPECT_GT(CountColour(values->Picture(), widgets::GetGuiMetrics().colours.darkGrey), 0);
}

// Changed global settings: the ultrasound bars and waveform take the new colour scheme at once
// (not only when a reading comes).
TEST_F(ListeningAppsTest, UltrasoundTakesANewColourSchemeAtOnce)
{
    struct Restore {
        int scheme = globals.colorScheme;
        ~Restore()
        {
            globals.colorScheme = scheme;
            widgets::ApplyColorScheme();
        }
    } restore;
    auto* screen = Open<ScreenModulUltrasound>(APP_ULTRASOUND);
    ASSERT_NE(screen, nullptr);
    const gui::COLORREF dark = widgets::GetGuiMetrics().Colour(SchemeColour::Background);
    EXPECT_GT(CountColour(screen->GetLevelDisplay()->Picture(), dark), 0);

    globals.colorScheme = COLOUR_SCHEME_LIGHT;
    widgets::ApplyColorScheme();
    const gui::COLORREF light = widgets::GetGuiMetrics().Colour(SchemeColour::Background);
    ASSERT_NE(light, dark);
    screen->OnGlobalsChanged();
    driver.RunUntilIdle();
    for (const gui::Bitmap& picture : {screen->GetLevelDisplay()->Picture(), screen->GetWaveGraph()->Picture()}) {
        // The old background is gone; a light scheme's dark text may share its colour.
        EXPECT_LT(CountColour(picture, dark), picture.Width() * picture.Height() / 50);
        EXPECT_GT(CountColour(picture, light), picture.Width() * picture.Height() / 2);
    }
    Shoot("ultrasound_light_scheme.png");
}

// A pair of equal limits from the configuration spans nothing: the bar keeps the default limits.
TEST(UltrasoundBarScaleTest, EqualLimitsFallBackToTheDefaults)
{
    struct Case {
        int min, max;
        double low, high;
    };
    for (const Case& c : {Case{0, 120, 0, 120}, Case{50, 50, 0, 120}, Case{90, 10, 90, 10}}) {
        double low = -1;
        double high = -1;
        ScreenModulUltrasound::BarScale(c.min, c.max, low, high);
        EXPECT_EQ(low, c.low) << c.min << " " << c.max;
        EXPECT_EQ(high, c.high) << c.min << " " << c.max;
    }
}

}  // namespace

namespace {

// A record that the instrument's slot plays, for the preview strip (its reader is the test's).
using km7apptest::PlayedRecord;

// The listening apps while the instrument plays a record: its preview strip over the app.
class ListeningPreviewTest : public ListeningAppsTest {
protected:
    void SetUp() override
    {
        ListeningAppsTest::SetUp();
        find = widgets::FindPlayedRecordHook().Register([this] { return &reader; });
        // The program's volume hooks: the preview page's volume and mute keys work on them.
        audio = RegisterAudioLevelHooks();
        GetInstrument().GetModule(0)->record = std::make_unique<PlayedRecord>();
        savedStyle = widgets::GetGuiMetrics().interfaceStyle;
    }
    void TearDown() override
    {
        widgets::GetGuiMetrics().interfaceStyle = savedStyle;
        // The played record goes with the window that showed it, before the work root is closed.
        dialog.reset();
        GetInstrument().GetModule(0)->record.reset();
        ListeningAppsTest::TearDown();
        find = {};
        audio.clear();
    }
    // Pixels of the strip that are not its background (the preview's curve, texts and frame).
    int DrawnInStrip(const widgets::LayerWndRecPreview& preview)
    {
        dialog->Invalidate(true);
        driver.RunUntilIdle();
        const gui::Bitmap picture = driver.Snapshot(preview.ClientToScreen(preview.ClientRectangle()));
        std::map<gui::COLORREF, int> colours;
        for (int y = 0; y < picture.Height(); ++y) {
            for (int x = 0; x < picture.Width(); ++x) {
                ++colours[picture.Pixel(x, y)];
            }
        }
        int most = 0;
        for (const auto& [colour, count] : colours) {
            most = std::max(most, count);
        }
        return picture.Width() * picture.Height() - most;
    }

    previewtest::FakeReader reader{3, 100, 1024, 32768.0};
    utils::HookRegistration find;
    std::vector<utils::HookRegistration> audio;
    int savedStyle = 0;
};

}  // namespace

// New style: the strip sits above the level meters; F2 "Record" gives the keys to the preview
// (cursor, channel, volume, mute), whose arrows move through the record and change the channel;
// Esc gives the app's keys back and the strip stays, inactive.
TEST_F(ListeningPreviewTest, StethoscopeRecordKeyOpensThePreviewPage)
{
    using widgets::FnKeyBar;
    widgets::GetGuiMetrics().interfaceStyle = 2;
    auto* screen = Open<ScreenModulStethoscope>(APP_STETHOSCOPE);
    ASSERT_NE(screen, nullptr);
    widgets::LayerWndRecPreview* preview = screen->GetRecPreview();
    ASSERT_NE(preview, nullptr);
    const gui::Rect work = screen->GetWorkRect();
    EXPECT_EQ(preview->NormalRect().top, work.top);
    EXPECT_EQ(screen->GetValuesWindow()->NormalRect().top, preview->NormalRect().bottom);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::SignalSource.Record);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(1), L"AC 1");
    EXPECT_FALSE(preview->IsShown());

    driver.Press(gui::VK_F1 + 1);  // F2
    driver.RunUntilIdle();
    EXPECT_EQ(screen->GetKeyPage(), 1);
    EXPECT_TRUE(preview->IsShown());
    EXPECT_EQ(FnKeyBar::GetPairLabel(0), texts::Graph.Cursor);
    EXPECT_EQ(FnKeyBar::GetPairLabel(1), texts::Graph.Channel);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(6), texts::Stethoscope.Mute);
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(6));
    EXPECT_NE(FnKeyBar::GetPairLabel(2).find(L"50"), std::wstring::npos) << platform::WideToUtf8(FnKeyBar::GetPairLabel(2));
    EXPECT_EQ(preview->GetTitle().rfind(L"Pump 3 - ", 0), 0u) << platform::WideToUtf8(preview->GetTitle());
    EXPECT_GT(DrawnInStrip(*preview), 200);
    Shoot("stethoscope_record_preview.png");

    // The arrows belong to the preview now.
    const std::int64_t before = reader.GetPosition();
    driver.Press(gui::VK_RIGHT);
    driver.RunUntilIdle();
    EXPECT_GT(reader.GetPosition(), before);
    driver.Press(gui::VK_DOWN);
    driver.RunUntilIdle();
    EXPECT_EQ(reader.GetCurrentRow(), 1);
    EXPECT_EQ(GetAudioLevel().Get(), 0);

    driver.Press(gui::VK_ESCAPE);
    driver.RunUntilIdle();
    EXPECT_EQ(screen->GetKeyPage(), 0);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::SignalSource.Record);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(1), L"AC 1");
    EXPECT_FALSE(preview->IsShown());
    EXPECT_EQ(screen->GetRecPreview(), preview);
}

// Old style: position 4 "Record" (F3) shows and hides the strip; while it is shown the arrows
// move through the record instead of changing the level, and F3 hides it again.
TEST_F(ListeningPreviewTest, ClassicF3ShowsAndHidesThePreviewInBothApps)
{
    widgets::GetGuiMetrics().interfaceStyle = 1;
    for (int app : {APP_STETHOSCOPE, APP_ULTRASOUND}) {
        SCOPED_TRACE(app);
        reader.SetPosition(0);
        auto* screen = Open<ListeningScreen>(app);
        ASSERT_NE(screen, nullptr);
        screen->UpdateKeyBar();
        widgets::LayerWndRecPreview* preview = screen->GetRecPreview();
        ASSERT_NE(preview, nullptr);
        const widgets::KeyFace& record = widgets::BtnKeyboard::Main().Face(widgets::BtnKeyboard::F3_KEY, 0);
        EXPECT_EQ(record.labelRef != nullptr ? *record.labelRef : record.label, texts::SignalSource.Record);
        EXPECT_EQ(record.enabled, 1);
        EXPECT_FALSE(preview->IsShown());
        driver.Press(gui::VK_F1 + 2);
        driver.RunUntilIdle();
        EXPECT_TRUE(preview->IsShown());
        driver.Press(gui::VK_RIGHT);
        driver.RunUntilIdle();
        EXPECT_GT(reader.GetPosition(), 0);
        EXPECT_EQ(GetAudioLevel().Get(), 0);
        driver.Press(gui::VK_F1 + 2);
        driver.RunUntilIdle();
        EXPECT_FALSE(preview->IsShown());
        // Without the preview the arrows are the level's again.
        driver.Press(gui::VK_LEFT);
        driver.RunUntilIdle();
        EXPECT_EQ(GetAudioLevel().Get(), 1);
        GetAudioLevel().Set(0);
        screen->Leave(0);
        dialog->OpenApp(0, L"");
        driver.RunUntilIdle();
    }
}

// The ultrasound screen gives the strip the top of its work area, the level bars and the
// waveform the rest; F2 "Record" opens the preview page there too.
TEST_F(ListeningPreviewTest, UltrasoundPlacesThePreviewAboveItsBarsAndWaveform)
{
    using widgets::FnKeyBar;
    widgets::GetGuiMetrics().interfaceStyle = 2;
    auto* screen = Open<ScreenModulUltrasound>(APP_ULTRASOUND);
    ASSERT_NE(screen, nullptr);
    widgets::LayerWndRecPreview* preview = screen->GetRecPreview();
    ASSERT_NE(preview, nullptr);
    const gui::Rect work = screen->GetWorkRect();
    EXPECT_EQ(preview->NormalRect().top, work.top);
    EXPECT_EQ(screen->GetLevelDisplay()->NormalRect().top, preview->NormalRect().bottom);
    EXPECT_EQ(screen->GetWaveGraph()->NormalRect().top, screen->GetLevelDisplay()->NormalRect().bottom);
    EXPECT_EQ(screen->GetWaveGraph()->NormalRect().bottom, work.bottom);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::SignalSource.Record);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(1), texts::Ultrasound.AutoScaleBtn);
    driver.Press(gui::VK_F1 + 1);  // F2
    driver.RunUntilIdle();
    EXPECT_TRUE(preview->IsShown());
    EXPECT_EQ(FnKeyBar::GetPairLabel(0), texts::Graph.Cursor);
    EXPECT_GT(DrawnInStrip(*preview), 200);
    Shoot("ultrasound_record_preview.png");
    // The record goes while its page is shown (the source is the front-end again): the strip
    // goes, the app's keys come back with START.
    GetInstrument().GetModule(0)->record.reset();
    screen->OnSourceChanged();
    driver.RunUntilIdle();
    EXPECT_EQ(screen->GetKeyPage(), 0);
    EXPECT_EQ(screen->GetRecPreview(), nullptr);
    EXPECT_EQ(screen->GetLevelDisplay()->NormalRect().top, work.top);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
}

// With a hardware module, refreshing the views (a loaded profile, an edited sensor) takes the
// settings of AC 1 into the ultrasound sensor record; without one the record is left alone.
TEST_F(ListeningAppsTest, UltrasoundRefreshTakesAc1IntoTheSensorWithAHardwareModule)
{
    Instrument& instrument = GetInstrument();
    auto* screen = Open<ScreenModulUltrasound>(APP_ULTRASOUND);
    ASSERT_NE(screen, nullptr);
    const k6120::SensorSettings before = screen->GetSensor();
    instrument.GetModule(0)->channels.acSensors[0].sensitivity = before.sensitivity * 2.0f + 1.0f;
    // The generator is no hardware module: nothing is taken.
    instrument.GetModule(0)->kind = SourceKind::Generator;
    screen->RefreshViews();
    EXPECT_EQ(screen->GetSensor().sensitivity, before.sensitivity);
    instrument.GetModule(0)->kind = SourceKind::Hardware;
    screen->RefreshViews();
    EXPECT_EQ(screen->GetSensor().sensitivity, before.sensitivity * 2.0f + 1.0f);
    EXPECT_EQ(Tools::ToSensorSettings(instrumentConfig.ultrasound.sensor).sensitivity, before.sensitivity * 2.0f + 1.0f);
    instrument.GetModule(0)->kind = SourceKind::Generator;
}

// The end of listening reads the record's strip again: what the record did since the last tick
// (the preview computed further, the playing position moved) is drawn at once.
TEST_F(ListeningPreviewTest, TheEndOfListeningRedrawsTheRecordStrip)
{
    widgets::GetGuiMetrics().interfaceStyle = 2;
    for (int app : {APP_STETHOSCOPE, APP_ULTRASOUND}) {
        SCOPED_TRACE(app);
        reader.SetPosition(0);
        reader.pointsDone = 0;
        auto* screen = Open<ListeningScreen>(app);
        ASSERT_NE(screen, nullptr);
        ASSERT_NE(screen->GetRecPreview(), nullptr);
        driver.Press(gui::VK_RETURN);
        driver.RunUntilIdle();
        ASSERT_TRUE(screen->IsMeasuring());
        const int before = DrawnInStrip(*screen->GetRecPreview());
        const std::wstring timeBefore = screen->GetRecPreview()->GetTimeText();

        // No tick of the screen between here and the end.
        reader.pointsDone = reader.pointCount;
        reader.SetPosition(60);
        screen->RequestStop();
        screen->OnMeasurementEnd();
        ASSERT_FALSE(screen->IsMeasuring());
        widgets::LayerWndRecPreview* preview = screen->GetRecPreview();
        ASSERT_NE(preview, nullptr);
        EXPECT_NE(preview->GetTimeText(), timeBefore);
        EXPECT_GT(DrawnInStrip(*preview), before + 200);
        screen->Leave(0);
        dialog->OpenApp(0, L"");
        driver.RunUntilIdle();
    }
}
