#include "../apps/AnalyserWorkRoot.hpp"
#include "balancing/ScreenModulBalancer.hpp"
#include "instrument/Instrument.hpp"
#include "platform/WideText.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "units/NoValue.hpp"
#include "widgets/CMsgDlg.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

// The balancer measures a run with the engine: a simulated front-end gives a tacho at 25 Hz and
// a 25 Hz sine on channel 1; one reading is taken and stored as the initial run.

namespace {

using namespace k6120;

constexpr std::uint32_t BALANCER_MEASURING_WAIT_MS = 20'000;

class BalancerMeasuringTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        globals.useFlash = false;
        boxHook = ShellMessageBoxHook().Register([this](const std::wstring& h, const std::wstring& m, int buttons) {
            headings.push_back(h + L" " + m);
            return buttons == BOX_OK ? BOX_OK : static_cast<int>(widgets::MB_NO);
        });
        app = RegisterBalancerApp();
        BalancerSettings s;
        s.balancingMode = 4;
        s.optionD = 1;  // single reading
        s.optionE = 3;
        std::filesystem::create_directories(std::filesystem::path(platform::WideToUtf8(GetPaths().balancerFolder)));
        ASSERT_EQ(CreateBalancerProject(GetPaths().balancerFolder, L"Rotor", s), 0);
        // With its (empty) initial run: entering it goes straight to the run view.
        ProjectBalancer project;
        ASSERT_EQ(project.Open(GetPaths().balancerFolder, L"Rotor"), 0);
        project.AddRun();
        ASSERT_EQ(project.Save(), 0);
        project.Close();

        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        SignalSourceHw::ResetConnectionTableForTest();
        instrumentConfig.multiplexer.port = -1;
        device = bus.Add("KM7", "SIM00001");
        simfrontend::ChannelSignal signal;
        signal.amplitude = 2.0e6;
        signal.frequency = 25.0;
        signal.noise = 0.0;
        device->SetSignal(0, signal);
        device->SetTachoSpeed(25.0);
        GetInstrument().InitCnt(1, 1);
        GetInstrument().GetModule(0)->kind = SourceKind::Hardware;
        ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        endedHook.Reset();
        app = {};
        boxHook = {};
        CloseWorkRoot();
    }
    ScreenModulBalancer* Screen() const { return dynamic_cast<ScreenModulBalancer*>(dialog->AppScreen()); }
    bool StepUntil(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(BALANCER_MEASURING_WAIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            driver.Advance(125);
        }
        return true;
    }

    simfrontend::SimulatedFrontEndBus bus;
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device;
    std::unique_ptr<CKM7Dlg> dialog;
    utils::HookRegistration app;
    utils::HookRegistration boxHook;
    std::vector<std::wstring> headings;
};

// The simulated front-end's tacho is not routed to the module here, so the reading has no speed:
// the run ends, the buffer's error is shown and the run keeps the no-value marker (not a value
// computed without a speed).
TEST_F(BalancerMeasuringTest, StartRunsTheEngineAndAReadingWithoutSpeedStoresNoValue)
{
    dialog->OpenApp(APP_BALANCER, L"Rotor");
    driver.RunUntilIdle();
    ScreenModulBalancer* screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->IsProjectOpen());
    ASSERT_EQ(screen->GetViewMode(), 0);
    headings.clear();
    screen->StartRunMeasurement();
    driver.RunUntilIdle();
    ASSERT_TRUE(screen->IsBusy()) << (headings.empty() ? std::string("the engine did not start")
                                                       : platform::WideToUtf8(headings.front()));
    // A second start while measuring does nothing.
    screen->StartRunMeasurement();
    EXPECT_TRUE(screen->IsBusy());
    ASSERT_TRUE(ended.Wait(BALANCER_MEASURING_WAIT_MS)) << "the run did not end";
    ASSERT_TRUE(StepUntil([&] { return !screen->IsBusy(); }));
    ASSERT_FALSE(headings.empty());
    EXPECT_NE(headings.front(), L" ");
    double amplitude = 0.0, phase = 0.0, speed = 0.0;
    screen->State().GetRunValue(0, amplitude, phase, speed);
    EXPECT_FALSE(HasValue(amplitude));
    EXPECT_FALSE(HasValue(speed));
    EXPECT_TRUE(screen->State().IsModified());
    EXPECT_TRUE(screen->State().Buffers().empty());
    EXPECT_EQ(screen->GetViewMode(), 0);
}

}  // namespace
