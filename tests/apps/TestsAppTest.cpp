#include "apps/ScreenModulTests.hpp"
#include "calibration/CalibrationBlock.hpp"
#include "calibration/TestScreen.hpp"
#include "calibration/TestScreenStat.hpp"

#include "TestPaths.hpp"
#include "engine/MeasureDelay.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "sources/SignalSourceHw.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(IcpSequenceTest, RunsGoFromNoneThroughEachChannelToAll)
{
    std::array<bool, 4> state{};
    const std::array<std::array<bool, 4>, 6> expected{{
        {true, false, false, false},
        {false, true, false, false},
        {false, false, true, false},
        {false, false, false, true},
        {true, true, true, true},
        {true, true, true, true},
    }};
    for (const auto& next : expected) {
        state = TestScreenIcp::NextSequenceState(state);
        EXPECT_EQ(state, next);
    }
}

TEST(StatPageTextTest, TemperaturesAndBatteryInTheirUnits)
{
    StatValues values;
    values.tempIn = 14657;
    values.tempOut = 0xE12C;
    values.battery = 57000;
    EXPECT_EQ(TestScreenTmprAndBat::Text(values), L"Tin: 20.0 \u00B0C\nTout: error I2C (0xe12c)\nVbat: 7.44 V");
}

// The main window with the Tests app on one simulated front-end; boxes answered from a queue.
class TestsAppTest : public ::testing::Test {
protected:
    TestsAppTest() : driver({1225, 864}) {}

    void SetUp() override
    {
        savedLayout = layoutGlobals;
        savedGlobals = globals;
        savedSkin = widgets::GetSkin();
        fs::create_directories(dir / "bin");
        fs::create_directory_symlink(fs::path(KM7_SOURCE_DIR) / "resources" / "KM7coef", dir / "bin" / "KM7coef");
        ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
        ASSERT_TRUE(instrumentConfig.Open(platform::Utf8ToWide((dir / "data" / "KM7.cfg").string())));
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int buttons) {
            asked.push_back(heading + L"|" + message);
            if (buttons == BOX_OK) {
                return BOX_OK;
            }
            return (buttons & static_cast<int>(widgets::MB_YES)) != 0 ? static_cast<int>(widgets::MB_YES)
                                                                     : static_cast<int>(widgets::MB_OK);
        });
        app = RegisterTestsApp();
        SignalSourceHw::ResetConnectionTableForTest();
        instrumentConfig.multiplexer.port = -1;
        device = bus.Add("KM7", "SIM00001");
        simfrontend::ChannelSignal signal;
        signal.amplitude = 1.0e6;
        signal.frequency = 1024.0;
        signal.noise = 0.0;
        for (int c = 0; c < 4; ++c) {
            device->SetSignal(c, signal);
        }
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        app.Reset();
        boxes.Reset();
        SetMeasureDelay(0);
        SignalSourceHw::ResetConnectionTableForTest();
        instrumentConfig.Open(L"");
        ResetPathsForTest();
        widgets::GetSkin() = savedSkin;
        globals = savedGlobals;
        layoutGlobals = savedLayout;
    }

    ScreenModulTests* Open(bool extended)
    {
        globals.extendedTests = extended;
        dialog->OpenApp(APP_TESTS, L"");
        driver.RunUntilIdle();
        GetInstrument().InitCnt(1, 1);
        GetInstrument().GetModule(0)->kind = SourceKind::Hardware;
        asked.clear();
        return dynamic_cast<ScreenModulTests*>(dialog->AppScreen());
    }
    std::wstring HeaderItem(int index)
    {
        widgets::CMyStatusBar* bar = dialog->AppScreen()->GetMainBar();
        return bar != nullptr ? bar->GetItemText(index, widgets::CMyStatusBar::TEXT_LEFT) : L"";
    }
    bool RunUntilIdle(ScreenModulTests& tests)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (tests.IsBusy()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            driver.Advance(125);
        }
        driver.Advance(125);
        return true;
    }

    km7test::TempDir dir;
    gui::test::Driver driver;
    simfrontend::SimulatedFrontEndBus bus;
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device;
    utils::HookRegistration boxes;
    utils::HookRegistration app;
    std::vector<std::wstring> asked;
    std::unique_ptr<CKM7Dlg> dialog;
    LayoutGlobals savedLayout;
    InstrumentGlobals savedGlobals;
    widgets::Skin savedSkin;
};

TEST_F(TestsAppTest, ThreePagesWithoutExtendedTestsAndPrevNextStopAtTheEnds)
{
    ScreenModulTests* tests = Open(false);
    ASSERT_NE(tests, nullptr);
    ASSERT_EQ(tests->GetPageCount(), 3u);
    EXPECT_NE(dynamic_cast<TestScreenIcp*>(tests->GetPage(0)), nullptr);
    EXPECT_NE(dynamic_cast<TestScreenCalibAc*>(tests->GetPage(1)), nullptr);
    EXPECT_NE(dynamic_cast<TestScreenCalibDc*>(tests->GetPage(2)), nullptr);
    EXPECT_EQ(HeaderItem(0), L"Test 1 / 3");
    driver.Press(gui::VK_F1 + 4);  // F5: PREV on the first page
    EXPECT_EQ(tests->GetCurrentPage(), 0u);
    for (int i = 0; i < 4; ++i) {
        driver.Press(gui::VK_F1 + 5);  // F6: NEXT, twice more than there are pages
    }
    EXPECT_EQ(tests->GetCurrentPage(), 2u);
    EXPECT_EQ(HeaderItem(0), L"Test 3 / 3");
    EXPECT_EQ(HeaderItem(1), L"Calibration DC");
}

TEST_F(TestsAppTest, ExtendedTestsAddTheStatusPagesAroundTheSequence)
{
    ScreenModulTests* tests = Open(true);
    ASSERT_NE(tests, nullptr);
    ASSERT_EQ(tests->GetPageCount(), 6u);
    EXPECT_NE(dynamic_cast<TestScreenTmprAndBat*>(tests->GetPage(0)), nullptr);
    EXPECT_NE(dynamic_cast<TestScreenStrobo*>(tests->GetPage(1)), nullptr);
    EXPECT_NE(dynamic_cast<TestScreenCalibBat*>(tests->GetPage(5)), nullptr);
    EXPECT_EQ(HeaderItem(0), L"Test 1 / 6");
    // The status page runs on the front-end's status answers until Enter stops it.
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(tests->IsBusy());
    auto* page = dynamic_cast<TestScreenStat*>(tests->GetPage(0));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (page->GetValues().count < 2 && std::chrono::steady_clock::now() < until) {
        driver.Advance(125);
    }
    EXPECT_GE(page->GetValues().count, 2u);
    driver.Press(gui::VK_RETURN);
    EXPECT_TRUE(RunUntilIdle(*tests));
}

TEST_F(TestsAppTest, TheIcpPageRunsOnceForEachStepOfItsSequence)
{
    ScreenModulTests* tests = Open(false);
    ASSERT_NE(tests, nullptr);
    auto* icp = dynamic_cast<TestScreenIcp*>(tests->GetPage(0));
    const std::array<std::array<bool, 4>, 3> expected{{
        {true, false, false, false},
        {false, true, false, false},
        {false, false, true, false},
    }};
    for (const auto& next : expected) {
        driver.Press(gui::VK_RETURN);
        ASSERT_TRUE(tests->IsBusy()) << platform::WideToUtf8(asked.empty() ? L"" : asked.back());
        driver.Advance(500);
        driver.Press(gui::VK_RETURN);
        ASSERT_TRUE(RunUntilIdle(*tests));
        EXPECT_EQ(icp->icp, next);
    }
    EXPECT_EQ(GetInstrument().GetAcChannel(2)->icp, true) << "the page's supplies went to the channels";
    EXPECT_EQ(GetInstrument().GetAcChannel(0)->icp, false);
}

TEST_F(TestsAppTest, AcCalibrationWritesReferenceOverMeasuredIntoTheMemory)
{
    ScreenModulTests* tests = Open(false);
    ASSERT_NE(tests, nullptr);
    driver.Press(gui::VK_F1 + 5);
    auto* ac = dynamic_cast<TestScreenCalibAc*>(tests->GetPage(1));
    ASSERT_NE(ac, nullptr);
    // A memory with other constants: the page asks to write the defaults first.
    calibblock::SetAcConstant(device->Calibration(), 0, 1.5f);
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(tests->IsBusy()) << platform::WideToUtf8(asked.empty() ? L"" : asked.back());
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0].rfind(L"AC calibration constants are not default!!!\nWrite defaults?|", 0), 0u);
    EXPECT_EQ(asked[1], L"|Writing successful");
    EXPECT_EQ(asked[2], L"SET 100 mV !!!|");
    EXPECT_EQ(calibblock::GetAcConstant(device->Calibration(), 0), 1.0f);
    asked.clear();
    ASSERT_TRUE(RunUntilIdle(*tests));
    ASSERT_GE(asked.size(), 2u) << "the run ends after its averages";
    EXPECT_EQ(asked[0].rfind(L"Write ac calibration constants?|AC 1: ", 0), 0u) << platform::WideToUtf8(asked[0]);
    EXPECT_EQ(asked[1], L"|Writing successful");
    EXPECT_EQ(ac->mode, 1);
    for (int c = 0; c < 4; ++c) {
        const float constant = calibblock::GetAcConstant(device->Calibration(), c);
        EXPECT_GT(constant, 0.0f);
        EXPECT_NE(constant, 1.0f);
    }
    const auto& memory = device->Calibration();
    std::uint8_t check = 0;
    for (std::size_t i = 0; i + 1 < memory.size(); ++i) {
        check ^= memory[i];
    }
    EXPECT_EQ(memory.back(), check);
    const fs::path pictures = fs::path(KM7_BINARY_DIR) / "tests" / "apps" / "pictures";
    fs::create_directories(pictures);
    dialog->Invalidate(true);
    driver.RunUntilIdle();
    EXPECT_TRUE(driver.SavePng((pictures / "tests-ac-page.png").string()));
}

}  // namespace
