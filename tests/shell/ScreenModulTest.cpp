/*
 * Measures with a small app screen inside the real main window, on a simulated front-end. The
 * screen hands its engine to the base class; when the engine ends, a hook posts a message to the
 * main window, which calls the screen's end handler. That handler either finishes a speed
 * detection, which may start the measuring run, or stops and deletes the engine. The tests follow
 * this through a log that outlives the screen and answer dialogs from the driver's idle handler.
 * Other tests cover the notices, the count-down, played records and the placing of graphs with
 * their preview strip.
 */
#include "../apps/PlayedRecordFixture.hpp"
#include "buffers/BufferKinds.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "shell/AppScreens.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenLauncher.hpp"
#include "shell/ScreenModul.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "sources/SignalSourceHw.hpp"
#include "graphs/CGraphWnd.hpp"
#include "support/FakeRecPreviewReader.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/DlgSelect.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/InfoWnd.hpp"
#include "widgets/ProgresBar.hpp"
#include "widgets/LayerWnd.hpp"
#include "widgets/RecPreviewReader.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include "TestPaths.hpp"

using k6120::DataBuffer;

namespace {

namespace fs = std::filesystem;

// Bounded waits: long enough for a loaded machine, never reached when all is well.
constexpr std::uint32_t MODUL_WAIT_MS = 60'000;
// The number under which the measuring screen is registered and later opened.
constexpr int MODUL_APP = 9;

// Builds the one measurement that the app runs: 400 lines over 1600 Hz, thus 4 Hz a line, with a
// single average so that a run ends by itself. The channel counts from 0, so channel 0 here is the
// front-end's channel 1.
std::unique_ptr<DataBuffer> SpectrumBuffer(std::uint8_t channel)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    settings.block.spectrum.lines = 400;
    settings.block.spectrum.range = 1600.0f;
    settings.block.spectrum.numAvg = 1;
    settings.block.spectrum.channel = channel;
    settings.block.spectrum.unit = k6120::UNIT_MM_S;
    auto buffer = DataBuffer::CreateByType(settings.dataType, settings.baseDataType, settings);
    buffer->GetLiveSettings() = settings;
    buffer->GetDefinition().id = 1;
    return buffer;
}

// What the measuring test app saw, kept beyond its screen's life.
struct AppLog {
    // One entry for each call of StartMeasurement, holding its argument. False followed by true
    // therefore reads as: started by the user, then started again after the detection.
    std::vector<bool> starts;
    // One entry for each report of detected values, holding the finished flag. The size shows how
    // often the app was told, the value shows whether a detection run or question came before it.
    std::vector<bool> detectedValues;
    int ends = 0;
    int results = 0;
    bool engineStarted = false;
};

// A measuring app: one spectrum on channel 1; with `detect` it asks for the speed first.
class MeasuringApp : public ScreenModul {
public:
    MeasuringApp(AppLog& log, bool detect) : m_log(log), m_detect(detect), m_buffer(SpectrumBuffer(0)) {}

    std::wstring ClassName() const override { return L"MeasuringApp"; }
    void CreateContent() override { ScreenModul::CreateContent(); }
    std::wstring GetTitle() override { return L"Measuring"; }
    bool OnAfterKey() override { return true; }
    void SetupSoftKeys() override {}
    void SetupKeys() override
    {
        // The key bar is reached through static functions and shared by the screens, so the keys
        // of the screen before must be cleared before this one sets its own.
        widgets::FnKeyBar::ClearKeys();
        widgets::FnKeyBar::SetKey(widgets::FnKeyBar::ENTER, nullptr, true, nullptr, &Handlers().enter);
    }
    void Leave(int) override {}
    bool OnEnterKey() override
    {
        StartMeasurement(false);
        return true;
    }

    // Entered twice when a speed is needed. The first call starts the detection and returns; its
    // end calls again with true, which skips the detection and goes on to measure. Without the
    // flag the second call would detect again and never measure.
    void StartMeasurement(bool afterDetection) override
    {
        m_log.starts.push_back(afterDetection);
        if (!afterDetection && m_detect && StartDetection({m_buffer.get()}, true, false, false, {})) {
            return;
        }
        // The engine stays local until it is complete, so each early return below destroys it and
        // leaves the screen without a half-built one.
        auto engine = std::make_unique<AcqCore>();
        AcqCore::ErrorList errors;
        AcqCore::ErrorList extra;
        int code = 0;
        if (!engine->Init(errors, L"", nullptr)) {
            return;
        }
        PrepareModuleModes();
        if (!engine->AddMeas(m_buffer.get(), nullptr, code, errors, extra) || !engine->EndInitialisation(errors, false)) {
            return;
        }
        // Added before the start so that no result can come before the counter. Index 0 is enough
        // because a single measurement was added.
        engine->GetProcessors()[0]->AddResultCallback([this] { ++m_log.results; });
        m_log.engineStarted = engine->Start(errors);
        // From here on the screen owns the engine, also when the start failed; the log keeps that
        // outcome for the tests.
        SetEngine(std::move(engine));
    }
    void OnMeasurementEnd() override
    {
        ++m_log.ends;
        // The same end message serves both kinds of run. In a detection the engine is left to
        // EndDetection, which may already have put the measuring engine in its place when it
        // returns, so nothing may be stopped or deleted after it.
        if (IsDetecting()) {
            EndDetection();
            return;
        }
        if (AcqCore* engine = GetEngine()) {
            // The order matters: ask the modules to stop, wait for the engine to end, and only
            // then delete it, so that it is not destroyed while still running.
            engine->StopModules(false, false);
            engine->WaitEnded(MODUL_WAIT_MS);
        }
        DeleteEngine();
    }
    void OnDetectedValues(bool finished) override { m_log.detectedValues.push_back(finished); }
    DataBuffer& Buffer() { return *m_buffer; }

private:
    // A reference to the fixture's log, so the entries can still be read after the main window has
    // deleted the screen.
    AppLog& m_log;
    bool m_detect;
    std::unique_ptr<DataBuffer> m_buffer;
};

// A record that a slot plays, for the preview strip.
using km7apptest::PlayedRecord;

class ScreenModulTest : public testing::Test {
protected:
    ScreenModulTest() : driver({1225, 864}) {}

    // The open modal window of type T: the focus window or one of its parents.
    template <class T>
    T* OpenDialog()
    {
        for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
            if (auto* found = dynamic_cast<T*>(w)) {
                return found;
            }
        }
        return nullptr;
    }

    void SetUp() override
    {
        savedLayout = layoutGlobals;
        savedGlobals = globals;
        savedSkin = widgets::GetSkin();
        // The installed program's filter coefficients beside its file.
        std::filesystem::create_directories(dir / "bin");
        // The coefficients are linked from the source tree into the temporary program folder. The
        // link has to exist before the paths are set and the measurements look for them.
        std::filesystem::create_directory_symlink(std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "KM7coef",
                                                 dir / "bin" / "KM7coef");
        ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
        ASSERT_TRUE(instrumentConfig.Open(platform::Utf8ToWide((dir / "data" / "KM7.cfg").string())));
        ScreenLauncher::LastLauncherApp() = 0;
        // Notes the heading of each box and answers 1, so a test can count the questions and check
        // which one was asked without a window opening.
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring&, int) {
            shownBoxes.push_back(heading);
            return 1;
        });
        // The factory reads the detect flag when the screen is made, not here. A test has to set
        // the flag before it opens the app; later changes do not reach a screen that exists.
        registration = RegisterAppScreen(MODUL_APP, [this] { return std::make_unique<MeasuringApp>(log, detect); });
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();

        // The measuring front-end: one simulated device on the bus, channel 1 a 1024 Hz sine.
        SignalSourceHw::ResetConnectionTableForTest();
        instrumentConfig.multiplexer.port = -1;
        device = bus.Add("KM7", "SIM00001");
        simfrontend::ChannelSignal signal;
        signal.amplitude = 2.0e6;
        signal.frequency = 1024.0;
        signal.noise = 0.0;
        // Channels count from 0 on the device as well. The value stays in force until a test sets
        // another signal for the same channel.
        device->SetSignal(0, signal);
        GetInstrument().InitCnt(1, 1);
        GetInstrument().GetModule(0)->kind = SourceKind::Hardware;

        // The engine's end as the main window posts it, with an event for the test to wait on.
        auto post = AcqCore::EngineEndedHook().Get();
        ASSERT_TRUE(post);
        // The handler that the opened main window installed is fetched first and called from the
        // new one. It posts its message before the event is set, so a test that wakes on the event
        // finds the message already queued. In the other order the test could run the queue empty
        // too early and miss the end.
        endedHook = AcqCore::EngineEndedHook().Register([post, this] {
            post();
            ended.Set();
        });
    }
    void TearDown() override
    {
        // The idle handler goes before the dialog whose windows it looks at, and the dialog goes
        // before the end hook and the app's registration. The saved globals are written back last,
        // after the windows that use them are gone.
        driver.OnIdle({});
        dialog.reset();
        endedHook.Reset();
        registration.Reset();
        instrumentConfig.Open(L"");
        ResetPathsForTest();
        widgets::GetSkin() = savedSkin;
        globals = savedGlobals;
        layoutGlobals = savedLayout;
    }

    // Gives null when the main window shows some other screen. The pointer belongs to the dialog
    // and is valid only until another app is opened or the dialog is closed.
    MeasuringApp* OpenApp()
    {
        dialog->OpenApp(MODUL_APP, L"");
        driver.RunUntilIdle();
        return dynamic_cast<MeasuringApp*>(dialog->AppScreen());
    }
    // Waits for the engine thread's end and lets the main window hand it to the screen.
    void WaitForEnd()
    {
        ASSERT_TRUE(ended.Wait(MODUL_WAIT_MS)) << "the engine did not end";
        // Reset before the queue runs, because handling the end of a detection can start the next
        // engine. Resetting afterwards could wipe out the end of that second run and leave the
        // next wait to time out.
        ended.Reset();
        driver.RunUntilIdle();
    }

    km7test::TempDir dir;
    gui::test::Driver driver;
    simfrontend::SimulatedFrontEndBus bus;
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device;
    AppLog log;
    // Read by the factory on each opening of the app, so it must be set first.
    bool detect = false;
    utils::HookRegistration registration;
    utils::HookRegistration boxes;
    utils::HookRegistration endedHook;
    platform::Event ended{true, false};
    std::vector<std::wstring> shownBoxes;
    std::unique_ptr<CKM7Dlg> dialog;
    LayoutGlobals savedLayout;
    InstrumentGlobals savedGlobals;
    widgets::Skin savedSkin;
};

TEST_F(ScreenModulTest, MeasuresOnTheFrontEndAndEndsThroughTheMainWindow)
{
    MeasuringApp* app = OpenApp();
    ASSERT_NE(app, nullptr);
    app->StartMeasurement(false);
    driver.RunUntilIdle();
    // One start with false: no second call followed, so the run measured directly and did not pass
    // through a detection.
    ASSERT_EQ(log.starts, std::vector<bool>{false});
    ASSERT_TRUE(log.engineStarted);
    EXPECT_FALSE(app->IsDetecting());
    WaitForEnd();
    EXPECT_EQ(log.ends, 1);
    EXPECT_GE(log.results, 1);
    EXPECT_EQ(app->GetEngine(), nullptr);
    // 400 lines of the 1600 Hz range take blocks of 1024 samples at 4096 Hz (the module's
    // 32768 Hz divided by 8): 4 Hz a line, so the 1024 Hz sine peaks at line 256.
    std::lock_guard lock(app->Buffer().Mutex());
    const auto& values = static_cast<k6120::DataBufferSpec&>(app->Buffer()).Arrays().values;
    // Only the first 400 values are searched, the number of lines that the buffer was set up for;
    // whatever the array holds beyond them does not take part.
    const auto peak = std::max_element(values.begin(), values.begin() + 400);
    EXPECT_EQ(peak - values.begin(), 256);
}

// Two ways out when the user is asked for the speed: cancelling leaves one start and no engine,
// entering 25 leads to a second start. In both the app is told once, with finished set, that the
// detection is over.
TEST_F(ScreenModulTest, DetectionEndingWithoutSpeedLeavesTheScreenIdle)
{
    struct Case {
        const char* name;
        std::wstring entry;  // empty: the user cancels the choice of the speed
        std::vector<bool> starts;
    };
    const Case cases[] = {{"cancelled", L"", {false}}, {"entered", L"25", {false, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log lives in the fixture, so it is emptied for each case; otherwise the starts of
        // the first would be counted in the second.
        log = AppLog();
        detect = true;
        MeasuringApp* app = OpenApp();
        ASSERT_NE(app, nullptr);
        app->StartMeasurement(false);
        driver.RunUntilIdle();
        ASSERT_TRUE(app->IsDetecting());
        ASSERT_NE(app->GetEngine(), nullptr);
        EXPECT_TRUE(log.detectedValues.empty());

        // The detection spectrum holds no speed: the user chooses it among its peaks or enters it.
        std::vector<std::function<void()>> steps;
        if (c.entry.empty()) {
            steps = {[&] { driver.Press(gui::VK_ESCAPE); }};
        } else {
            steps = {[&] {
                         auto* choice = OpenDialog<widgets::DlgSelectSpeed>();
                         ASSERT_NE(choice, nullptr);
                         // The last item of the list is the one that leads to typing a speed,
                         // which is why the next step expects a text entry.
                         choice->List().SelectLast();
                         driver.Press(gui::VK_RETURN);
                     },
                     [&] {
                         ASSERT_NE(OpenDialog<widgets::CTextEditDlg>(), nullptr);
                         driver.Type(c.entry);
                         driver.Press(gui::VK_RETURN);
                     }};
        }
        std::size_t step = 0;
        // Each idle call performs one step, and the step index moves on before the step runs. A
        // key press may open the next dialog and bring the handler in again from there; it must
        // then find the following step.
        driver.OnIdle([&] {
            if (step >= steps.size()) {
                return false;
            }
            steps[step++]();
            return true;
        });
        // The dialogs open while this call works off the queue, so the steps have to be in place
        // before it.
        WaitForEnd();
        driver.OnIdle({});
        // Proves that every dialog came up: a question that was skipped would leave a step unused.
        EXPECT_EQ(step, steps.size());
        EXPECT_FALSE(app->IsDetecting());
        EXPECT_EQ(log.detectedValues, std::vector<bool>{true});
        EXPECT_EQ(log.starts, c.starts);
        if (c.entry.empty()) {
            EXPECT_FALSE(app->GetDetectedSpeed().valid);
            EXPECT_EQ(app->GetEngine(), nullptr);
        } else {
            EXPECT_TRUE(app->GetDetectedSpeed().valid);
            // A speed that was typed in is valid but not marked as detected; code that tells the
            // two apart has to read both flags.
            EXPECT_FALSE(app->GetDetectedSpeed().detected);
            EXPECT_DOUBLE_EQ(app->GetDetectedSpeed().value.GetValue(), 25.0);
            ASSERT_NE(app->GetEngine(), nullptr);
            // The entered speed started the measuring run, so a second end has to be awaited
            // before the engine is gone.
            WaitForEnd();
            EXPECT_EQ(app->GetEngine(), nullptr);
        }
        // Opening app 0 takes the place of the measuring screen, so the next case starts from a
        // screen made anew with the emptied log.
        dialog->OpenApp(0, L"");
        driver.RunUntilIdle();
    }
}

TEST_F(ScreenModulTest, DetectionSpectrumOffersTheRunningSpeedOfTheFrontEnd)
{
    // The machine runs at 25 Hz: the front-end's channel 1 carries that line alone.
    simfrontend::ChannelSignal signal;
    // Replaces the fixture's 1024 Hz signal on the same channel. It must happen before the start,
    // so that the detection sees the 25 Hz line from its first block.
    signal.amplitude = 2.0e6;
    signal.frequency = 25.0;
    signal.noise = 0.0;
    device->SetSignal(0, signal);
    detect = true;
    MeasuringApp* app = OpenApp();
    ASSERT_NE(app, nullptr);
    app->StartMeasurement(false);
    driver.RunUntilIdle();
    ASSERT_TRUE(app->IsDetecting());

    std::vector<double> offered;
    bool chosen = false;
    driver.OnIdle([&] {
        if (chosen) {
            return false;
        }
        // Set before anything else so that the handler acts once, whatever the dialog does with
        // the keys.
        chosen = true;
        auto* choice = OpenDialog<widgets::DlgSelectSpeed>();
        EXPECT_NE(choice, nullptr);
        // An assertion cannot leave a lambda that returns a value, so the missing dialog is
        // handled by hand: Escape closes whatever is open and the test goes on to fail instead of
        // hanging.
        if (choice == nullptr) {
            driver.Press(gui::VK_ESCAPE);
            return true;
        }
        for (int i = 0; i < choice->ItemCount(); ++i) {
            choice->SetChosenIndex(i);
            // Walking through the items reads the value behind each one. An item without a value
            // is noted as 0.0, so the list keeps one entry for each item and the index still
            // matches.
            offered.push_back(choice->GetChosenValue().value_or(0.0));
        }
        // The walk above moved the choice, so the first item is selected again before Return
        // confirms it.
        choice->List().Select(0, true);
        driver.Press(gui::VK_RETURN);
        return true;
    });
    WaitForEnd();
    driver.OnIdle({});
    ASSERT_TRUE(chosen);
    // The strongest peak comes first, within a tenth of the 1 Hz line spacing.
    ASSERT_FALSE(offered.empty());
    EXPECT_NEAR(offered[0], 25.0, 0.1);
    EXPECT_TRUE(app->GetDetectedSpeed().valid);
    EXPECT_NEAR(app->GetDetectedSpeed().value.GetValue(), 25.0, 0.1);
    EXPECT_EQ(app->GetDetectedSpeed().value.GetUnit(), k6120::UNIT_HZ);
    EXPECT_EQ(log.starts, (std::vector<bool>{false, true}));
    ASSERT_NE(app->GetEngine(), nullptr);
    // The measuring run that follows the choice is still going; waiting for it keeps the engine
    // from running on into TearDown.
    WaitForEnd();
}

// The detection's end asks for the speed in a dialog; the engine's end delivered again while it
// is open (the main window's message arrives in the dialog's loop) is dropped: one question,
// one detected value, one measuring run after it.
TEST_F(ScreenModulTest, AnEndDeliveredAgainWhileTheDetectionAsksIsDropped)
{
    simfrontend::ChannelSignal signal;
    signal.amplitude = 2.0e6;
    signal.frequency = 25.0;
    signal.noise = 0.0;
    device->SetSignal(0, signal);
    detect = true;
    MeasuringApp* app = OpenApp();
    ASSERT_NE(app, nullptr);
    app->StartMeasurement(false);
    driver.RunUntilIdle();
    ASSERT_TRUE(app->IsDetecting());

    // Each dialog is noted once by its address, so the count gives the number of different
    // questions and not the number of idle calls.
    std::vector<widgets::DlgSelectSpeed*> questions;
    bool deliveredAgain = false;
    driver.OnIdle([&] {
        auto* choice = OpenDialog<widgets::DlgSelectSpeed>();
        if (choice == nullptr) {
            return false;
        }
        if (std::find(questions.begin(), questions.end(), choice) == questions.end()) {
            questions.push_back(choice);
        }
        // The first idle call with the dialog open only posts the message and leaves the question
        // unanswered. The message is then handled in the dialog's own loop, with the detection
        // still in progress, which is the situation under test.
        if (!deliveredAgain) {
            deliveredAgain = true;
            dialog->Post(WM_MEASUREMENT_END);
            return true;
        }
        if (questions.size() > 1) {
            // A second question inside the first: the end ran twice.
            driver.Press(gui::VK_ESCAPE);
            return true;
        }
        choice->List().Select(0, true);
        driver.Press(gui::VK_RETURN);
        return true;
    });
    WaitForEnd();
    driver.OnIdle({});
    ASSERT_TRUE(deliveredAgain);
    EXPECT_EQ(questions.size(), 1u);
    // Two ends reach the screen: the detection's own and the posted one. The screen passes both on
    // to EndDetection, so the dropping happens there and shows in the single question and the
    // single detected value.
    EXPECT_EQ(log.ends, 2) << "the end delivered again did not reach the screen";
    EXPECT_EQ(log.detectedValues, std::vector<bool>{true});
    EXPECT_EQ(log.starts, (std::vector<bool>{false, true}));
    EXPECT_NEAR(app->GetDetectedSpeed().value.GetValue(), 25.0, 0.1);
    ASSERT_NE(app->GetEngine(), nullptr);
    // The end of the measuring run is a separate one and must still be handled in full: it deletes
    // the engine.
    WaitForEnd();
    EXPECT_EQ(app->GetEngine(), nullptr);
}

TEST_F(ScreenModulTest, MeasurementsWithoutSpeedNeedNoDetection)
{
    MeasuringApp* app = OpenApp();
    ASSERT_NE(app, nullptr);
    // The second argument says whether a speed is needed. Without that need the call returns
    // false, meaning that the caller may measure at once, and it still reports to the app, with
    // finished false. Here the app's own start is not involved, so no run follows.
    EXPECT_FALSE(app->StartDetection({&app->Buffer()}, false, false, false, {}));
    EXPECT_EQ(log.detectedValues, std::vector<bool>{false});
    EXPECT_EQ(app->GetEngine(), nullptr);
    EXPECT_FALSE(app->IsDetecting());
    // A speed the app already has counts as known.
    EXPECT_FALSE(app->StartDetection({&app->Buffer()}, true, false, false, k6120::ValueWithUnit(12.5, k6120::UNIT_HZ)));
    // The value handed in as the last argument, 12.5 Hz, has become the app's speed without any
    // question or engine.
    EXPECT_TRUE(app->GetDetectedSpeed().valid);
    EXPECT_EQ(app->GetEngine(), nullptr);
}

// Here the third argument makes StartDetection ask for the speed itself, inside the call. It
// returns true when the caller must not measure, which after a cancel means that nothing is
// running at all: the true result alone does not say that a detection was started.
TEST_F(ScreenModulTest, CancelledSpeedEntryKeepsTheAppFromMeasuring)
{
    MeasuringApp* app = OpenApp();
    ASSERT_NE(app, nullptr);
    struct Case {
        const char* name;
        std::wstring entry;  // empty: cancelled
        bool mustWait;
    };
    const Case cases[] = {{"cancelled", L"", true}, {"entered", L"1500", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool answered = false;
        // Installed before the call, since the text entry opens and closes within it. One answer
        // is given, then the handler reports that it has nothing left to do.
        driver.OnIdle([&] {
            if (answered) {
                return false;
            }
            answered = true;
            EXPECT_NE(OpenDialog<widgets::CTextEditDlg>(), nullptr);
            if (!c.entry.empty()) {
                driver.Type(c.entry);
            }
            driver.Press(c.entry.empty() ? gui::VK_ESCAPE : gui::VK_RETURN);
            return true;
        });
        // The speed is asked, not detected: no detection run either way.
        EXPECT_EQ(app->StartDetection({&app->Buffer()}, true, true, false, {}), c.mustWait);
        driver.OnIdle({});
        EXPECT_TRUE(answered);
        EXPECT_FALSE(app->IsDetecting());
        EXPECT_EQ(app->GetEngine(), nullptr);
        // The cancelled case runs first and leaves no valid speed; the entered one then sets it on
        // the same screen.
        EXPECT_EQ(app->GetDetectedSpeed().valid, !c.mustWait);
    }
}

TEST_F(ScreenModulTest, NoticeKeysContinueOrStop)
{
    using widgets::FnKeyBar;
    MeasuringApp* app = OpenApp();
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(FnKeyBar::IsActive());
    // With no notice open, both calls return false and change nothing, so callers can use them
    // without asking first.
    EXPECT_FALSE(app->ShowNotifyKeys());
    EXPECT_FALSE(app->CloseNotifyWnd());
    AcqCoreGuiUtils::Open({}, false, false);
    app->ShowProgressNotice(L"Waiting for the trigger");
    ASSERT_TRUE(AcqCoreGuiUtils::Get()->HasProgress());
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Continue);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(1), texts::Buttons.StopMeas);
    // While the notice is up only continue and stop may act. These keys, the arrows and tab among
    // them, must be off so that they do not reach the screen below.
    for (int key : {2, 9, FnKeyBar::UP, FnKeyBar::TAB, FnKeyBar::BACK}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(key));
    }
    // Enter continues: the notice closes, nothing stops.
    ASSERT_EQ(FnKeyBar::GetHandlerAt(FnKeyBar::ENTER), FnKeyBar::GetHandlerAt(0));
    // Enter shares its handler with the first soft key, so invoking it tests both.
    FnKeyBar::GetHandlerAt(FnKeyBar::ENTER)->Invoke();
    EXPECT_FALSE(AcqCoreGuiUtils::Get()->HasProgress());
    // The notice is already closed, so this has nothing to stop and says so by returning false.
    EXPECT_FALSE(app->CloseNotifyAndStop());
    AcqCoreGuiUtils::Close();
}

// A module state that reads as changed each time.
class InitialisingSource : public ModuleProgressSource {
public:
    // Reporting a change on each read makes every timer call refresh the notice, so one call is
    // enough for the test. State 0 is shown under the title for initialising.
    ModuleProgressState Read() override
    {
        ModuleProgressState s;
        s.changed = true;
        s.state = 0;
        return s;
    }
};

TEST_F(ScreenModulTest, MeasuringProgressShowsOverTheScreenDrivenByItsTimer)
{
    MeasuringApp* app = OpenApp();
    ASSERT_NE(app, nullptr);
    widgets::CMyStatusBar* bar = app->GetMainBar();
    ASSERT_NE(bar, nullptr);
    AcqCoreGuiUtils::Open({std::make_shared<InitialisingSource>()}, false, false);
    AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get();
    ASSERT_NE(progress, nullptr);
    progress->StartTimer(false);
    // Called directly, so that the test does not depend on when the timer would fire; starting the
    // timer is checked separately further down.
    progress->OnTimer();
    driver.RunUntilIdle();

    // The module's window is up over the screen, the status line in the header's right text.
    widgets::InfoWnd* shown = nullptr;
    // The notice is a child of the main window and not of the screen, so the search goes through
    // the dialog's children and takes the visible one.
    for (gui::Window* child = dialog->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (auto* info = dynamic_cast<widgets::InfoWnd*>(child); info != nullptr && info->IsVisible()) {
            shown = info;
        }
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Contents().title, texts::DeviceMsg.Init);
    EXPECT_FALSE(progress->GetStatusLine().empty());
    EXPECT_EQ(bar->GetItemText(bar->LastItemIndex(), widgets::CMyStatusBar::TEXT_RIGHT), progress->GetStatusLine());
    // The progress timer runs on the screen.
    EXPECT_TRUE(app->KillTimer(SCREEN_PROGRESS_TIMER));

    // Closing must also clear the status line from the header, or the text would stay there with
    // no measurement behind it.
    AcqCoreGuiUtils::Close();
    driver.RunUntilIdle();
    EXPECT_TRUE(bar->GetItemText(bar->LastItemIndex(), widgets::CMyStatusBar::TEXT_RIGHT).empty());
}

TEST_F(ScreenModulTest, CountDownSitsInTheLastHeaderItemForLongMeasurements)
{
    MeasuringApp* app = OpenApp();
    ASSERT_NE(app, nullptr);
    widgets::CMyStatusBar* bar = app->GetMainBar();
    ASSERT_NE(bar, nullptr);
    gui::Rect item;
    bar->GetItemRect(bar->LastItemIndex(), item);
    // The count-down shows only for measurements longer than this many seconds: 10 lies above 4
    // and gets a bar, 2 lies below and gets none.
    globals.minimalMeasCountDownGlobal = 4;
    struct Case {
        double seconds;
        bool shown;
    };
    for (const Case c : {Case{10.0, true}, Case{2.0, false}}) {
        SCOPED_TRACE(c.seconds);
        MeasCountDown::SetForTest(c.seconds, 0);
        app->ShowMeasCountDown();
        // The second case also shows that a bar left from the first is removed: the same screen
        // goes from 10 seconds to 2 and must end up without one.
        ASSERT_EQ(app->GetProgressBar() != nullptr, c.shown);
        if (c.shown) {
            // The bar covers the left quarter of the last header item at its full height.
            EXPECT_EQ(app->GetProgressBar()->NormalRect(),
                      (gui::Rect{item.left, item.top, item.left + item.Width() / 4, item.bottom}));
            EXPECT_EQ(static_cast<widgets::MeasCountDownWnd*>(app->GetProgressBar())->TotalSeconds(), 10);
        }
    }
    // No bar exists at this point, so this also covers deleting when there is nothing to delete.
    app->DeleteProgressBar();
    EXPECT_EQ(app->GetProgressBar(), nullptr);
    // The count-down is static state outside the fixture, so it has to be cleared here.
    MeasCountDown::Reset();
}

TEST_F(ScreenModulTest, SpaceCannotPauseAHardwareModule)
{
    MeasuringApp* app = OpenApp();
    ASSERT_NE(app, nullptr);
    auto engine = std::make_unique<AcqCore>();
    AcqCore::ErrorList errors;
    AcqCore::ErrorList extra;
    int code = 0;
    ASSERT_TRUE(engine->Init(errors, L"", nullptr));
    // The engine is neither finished nor started; the refusal to pause comes from the module being
    // hardware, as the fixture set it, and needs no running measurement.
    ASSERT_TRUE(engine->AddMeas(&app->Buffer(), nullptr, code, errors, extra));
    app->SetEngine(std::move(engine));
    EXPECT_FALSE(app->OnSpaceKey());
    EXPECT_FALSE(app->GetEngine()->IsPaused());
    app->DeleteEngine();
}

// Before a run starts, a played record that is not at its start goes on where the global setting
// says, or where the user answers when it asks ("Record Analysis Start"); a start the app repeats
// by itself asks nothing and plays on.
TEST_F(ScreenModulTest, TheInstrumentModeIsTheRecordsStartFromTheSettingOrTheAnswer)
{
    // Ten blocks, played on past its start.
    class Record : public PlayedRecord {
    public:
        std::uint64_t GetBlockCount() const override { return 10; }
        bool IsAtStart() const override { return false; }
        void SetPlaybackStart(int mode) override { start = mode; }
        // Minus one is none of the expected modes, so it shows that the record was never told
        // where to start.
        int start = -1;
    };
    MeasuringApp* app = OpenApp();
    ASSERT_NE(app, nullptr);
    auto engine = std::make_unique<AcqCore>();
    AcqCore::ErrorList errors;
    ASSERT_TRUE(engine->Init(errors, L"", nullptr));
    app->SetEngine(std::move(engine));
    ModuleSlot* slot = GetInstrument().GetModule(0);
    auto owned = std::make_unique<Record>();
    // The slot takes over the record; this plain pointer is for reading its start and is valid
    // until the slot's record is reset below.
    Record* record = owned.get();
    slot->kind = SourceKind::Record;
    slot->record = std::move(owned);
    const struct Case {
        const char* name;
        int setting;
        bool restart;
        int expected;
        std::size_t asked;
    } cases[] = {
        {"setting: from the beginning", 1, false, 1, 0},
        {"setting: the same part again", 2, false, 2, 0},
        // The fixture's boxes answer 1, none of the three choices: the record continues.
        {"asked", 3, false, 0, 1},
        {"a restart asks nothing", 3, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globals.recPlayStart = c.setting;
        // Both are cleared for each case, as one record and one list serve them all; a mode left
        // from the case before could otherwise pass for the new one.
        record->start = -1;
        shownBoxes.clear();
        app->ConfirmInstrumentMode(c.restart);
        ASSERT_EQ(shownBoxes.size(), c.asked);
        if (c.asked > 0) {
            EXPECT_EQ(shownBoxes[0], L"Record Analysis Start");
        }
        // A mode is expected in every case, also for the restart: there the record is told 0
        // without a question although the setting says to ask.
        EXPECT_EQ(record->start, c.expected);
    }
    // The slot goes back to the hardware state that the fixture gave it, since the instrument is
    // shared beyond this test.
    slot->record.reset();
    slot->kind = SourceKind::Hardware;
    app->DeleteEngine();
}

TEST_F(ScreenModulTest, PlaceGraphAddsThePreviewStripWhileARecordPlays)
{
    MeasuringApp* app = OpenApp();
    ASSERT_NE(app, nullptr);
    gui::Window graph;
    ASSERT_TRUE(graph.Create(app, {0, 0, 10, 10}, gui::WS_CHILD | gui::WS_VISIBLE, 3));
    const gui::Rect work = app->GetWorkRect();

    // No record: the graph takes the work rectangle when given an empty one.
    app->PlaceGraph(&graph, {});
    // An empty rectangle stands for the whole work area, so the graph leaves its 10 by 10 size.
    EXPECT_EQ(graph.NormalRect(), work);
    EXPECT_EQ(app->GetRecPreview(), nullptr);

    previewtest::FakeReader reader(2, 100, 1024, 32768.0);
    // The reader is declared before the registration, so the hook that points to it is released
    // first when the test ends.
    auto find = widgets::FindPlayedRecordHook().Register([&reader] { return &reader; });
    GetInstrument().GetModule(0)->record = std::make_unique<PlayedRecord>();
    app->PlaceGraph(&graph, {});
    ASSERT_NE(app->GetRecPreview(), nullptr);
    EXPECT_EQ(app->GetPreviewLayer(), app->GetRecPreview());
    const gui::Rect strip = app->GetRecPreview()->NormalRect();
    EXPECT_EQ(strip.top, work.top);
    EXPECT_EQ(strip.Height(), widgets::GetUiScaledValue());
    // The graph gives up just the height of the strip: its top moves to the strip's bottom edge,
    // while the other three sides stay on the work area.
    EXPECT_EQ(graph.NormalRect(), (gui::Rect{work.left, strip.bottom, work.right, work.bottom}));
    // The strip is placed but starts out not showing the preview; that is switched on by SetMode
    // below.
    EXPECT_FALSE(app->IsRecPreviewShown());
    app->GetRecPreview()->SetMode(true, true);
    // Placed again, the preview keeps being shown.
    app->PlaceGraph(&graph, {});
    EXPECT_TRUE(app->IsRecPreviewShown());

    // Back to the front-end: the strip goes.
    GetInstrument().GetModule(0)->record.reset();
    app->PlaceGraph(&graph, {});
    EXPECT_EQ(app->GetRecPreview(), nullptr);
    EXPECT_EQ(graph.NormalRect(), work);
    // The graph is a local window and dies with the test, while the screen lives on until
    // TearDown. The screen is therefore left without a graph to hold on to.
    app->PlaceGraph(nullptr, {});
}

// A graph window shows the preview above its own graphs: the screen adds no second strip.
TEST_F(ScreenModulTest, AGraphWindowBringsItsOwnPreview)
{
    MeasuringApp* app = OpenApp();
    ASSERT_NE(app, nullptr);
    const gui::Rect work = app->GetWorkRect();
    k6120::CGraphWnd graphWnd(app, nullptr, nullptr, {0, 0, 10, 10});
    previewtest::FakeReader reader(2, 100, 1024, 32768.0);
    auto find = widgets::FindPlayedRecordHook().Register([&reader] { return &reader; });
    GetInstrument().GetModule(0)->record = std::make_unique<PlayedRecord>();
    app->PlaceGraph(&graphWnd, {});
    // The hook and the record are the same as for a plain window, so the missing strip comes from
    // the kind of window that is placed.
    EXPECT_EQ(app->GetRecPreview(), nullptr);
    EXPECT_EQ(graphWnd.NormalRect(), work);
    ASSERT_NE(graphWnd.GetLayer(), nullptr);
    // The window's inner layer must follow the new size; moving the outer window alone would leave
    // the graphs at the 10 pixels they were created with.
    EXPECT_EQ(graphWnd.GetLayer()->NormalRect().Width(), work.Width());
    GetInstrument().GetModule(0)->record.reset();
    app->PlaceGraph(nullptr, {});
}

}  // namespace
