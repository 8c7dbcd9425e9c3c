#include "AnalyserWorkRoot.hpp"

#include "apps/ScreenModulStethoscope.hpp"
#include "apps/ScreenModulUltrasound.hpp"
#include "engine/AudioOutput.hpp"
#include "engine/LoopEndWatcher.hpp"
#include "engine/Speakers.hpp"
#include "graphs/CGraphUltrasound.hpp"
#include "graphs/CGraphValues.hpp"
#include "instrument/ConfigRecordMapping.hpp"
#include "instrument/Instrument.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace {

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
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false, {}});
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
}

TEST_F(ListeningAppsTest, UltrasoundListensAndShowsTheWaveform)
{
    auto* screen = Open<ScreenModulUltrasound>(APP_ULTRASOUND);
    ASSERT_NE(screen, nullptr);
    driver.Press(gui::VK_RETURN);
    driver.RunUntilIdle();
    ASSERT_TRUE(screen->IsMeasuring());
    EXPECT_TRUE(TickUntil([&] { return !screen->GetWaveView()->Samples().empty(); }));
    EXPECT_GT(screen->GetWaveRange(), 0.0);
    Shoot("ultrasound_listening.png");
    StopAndWaitEnd(*screen);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), L"|Audio Error:\nCannot connect audio device");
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
