/*
 * Drives the real main window with key presses against a simulated front-end and checks what comes
 * out: page order, message boxes, bytes in the calibration memory, key faces and pixels. Two small
 * tests at the top call page functions directly and need no window. For the rest, a fixture builds
 * paths, configuration, box hook, device and window in that order, and a test then opens the app,
 * presses keys and steps the driver until the page is idle. Message boxes are answered by the hook
 * and collected as text, so a test reads the dialogue afterwards and clears the list between
 * phases.
 */
#include "apps/ScreenModulTests.hpp"
#include "ScreenPictures.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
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
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

// The main window without the machine's own steps (keep-awake, disc, hardware probe, power poll).
CKM7Dlg::Options WindowOptions()
{
    CKM7Dlg::Options options;
    options.machineSteps = false;
    return options;
}

namespace fs = std::filesystem;

TEST(IcpSequenceTest, RunsGoFromNoneThroughEachChannelToAll)
{
    // Starts with all supplies off, and each result is fed back in as the next input, so a wrong
    // step also spoils the ones after it. The last expected row repeats the one before to show
    // that all-on leads to all-on again, not back to none.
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
    // The battery word goes through word / 65536 * 8.55: 57000 gives 7.436, shown as 7.44 V. The
    // second temperature word must come out as an I2C error with its raw value in lower-case hex,
    // not as a temperature.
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
        // Layout, globals and skin are shared by the whole process and the tests change them, so
        // copies are kept here for TearDown to put back. They are taken before anything below can
        // alter them.
        savedLayout = layoutGlobals;
        savedGlobals = globals;
        savedSkin = widgets::GetSkin();
        fs::create_directories(dir / "bin");
        // The coefficients are linked from the source tree into the temporary bin directory, next
        // to the program path handed to InitPaths below.
        fs::create_directory_symlink(fs::path(KM7_SOURCE_DIR) / "resources" / "KM7coef", dir / "bin" / "KM7coef");
        ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
        ASSERT_TRUE(instrumentConfig.Open(platform::Utf8ToWide((dir / "data" / "KM7.cfg").string())));
        // Stands in for the message boxes: notes heading and message joined by a bar, then answers
        // at once. A box with only OK gets OK, one that offers Yes gets Yes, and others get OK.
        // Questions about writing are therefore agreed to, and the calibration runs go through to
        // the memory.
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
        // Read here and not in the constructor, so a derived fixture can still switch the device
        // off in its own constructor. Without the device the pointer stays null, and tests on that
        // fixture must not use it.
        if (plugDevice) {
            device = bus.Add("KM7", "SIM00001");
            simfrontend::ChannelSignal signal;
            signal.amplitude = 1.0e6;
            signal.frequency = 1024.0;
            // The four channels get the same tone without noise, so the averages of a run do not
            // depend on chance.
            signal.noise = 0.0;
            for (int c = 0; c < 4; ++c) {
                device->SetSignal(c, signal);
            }
        }
        // The window comes last, once the paths, configuration, box hook, app registration and
        // simulated device it may use are in place.
        dialog = std::make_unique<CKM7Dlg>(WindowOptions());
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        // An idle handler left over from a test may refer to that test's local variables, so it is
        // dropped before anything else runs.
        driver.OnIdle({});
        // The window is destroyed while the app registration, the box hook and the changed globals
        // are still in force; only then are these taken back, roughly in the reverse order of
        // SetUp.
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
        // Must be set before the app opens: it decides whether the screen has three pages or six.
        globals.extendedTests = extended;
        dialog->OpenApp(APP_TESTS, L"");
        driver.RunUntilIdle();
        GetInstrument().InitCnt(1, 1);
        GetInstrument().GetModule(0)->kind = SourceKind::Hardware;
        // Drops the boxes that appeared during opening, so that a test can count and index its own
        // from zero.
        asked.clear();
        // Gives null when another kind of screen is up, which is why the callers assert the
        // pointer before using it.
        return dynamic_cast<ScreenModulTests*>(dialog->AppScreen());
    }
    std::wstring HeaderItem(int index)
    {
        // Needs an open app screen; only a missing status bar is caught, and it reads as empty
        // text.
        widgets::CMyStatusBar* bar = dialog->AppScreen()->GetMainBar();
        return bar != nullptr ? bar->GetItemText(index, widgets::CMyStatusBar::TEXT_LEFT) : L"";
    }
    bool RunUntilIdle(ScreenModulTests& tests)
    {
        // The limit is taken from the steady clock and not from a number of steps, so a page that
        // never ends its run fails the test after 60 seconds and does not hang it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (tests.IsBusy()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            driver.Advance(125);
        }
        // One more step after the busy flag has dropped, so work left for the next turn is done
        // before the caller looks at the results.
        driver.Advance(125);
        return true;
    }

    // Opens the main window anew in an interface style (1 old, 2 new).
    void Reopen(int style)
    {
        // The old window goes first, so there is never more than one and the new one is built with
        // the style already set. Screen and page pointers taken from the old window must be
        // fetched again through Open.
        dialog.reset();
        instrumentConfig.layout.facelift = style;
        dialog = std::make_unique<CKM7Dlg>(WindowOptions());
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
    }
    // The notice the main window shows, empty without one.
    std::wstring Notice()
    {
        // Looks only at direct children of the main window and takes the first notice it finds.
        for (const gui::Window* child : dialog->Children()) {
            if (const auto* notice = dynamic_cast<const widgets::CNotifyWnd*>(child)) {
                return notice->NoticeText();
            }
        }
        return L"";
    }
    // Every calibration write records the notice standing while the device takes the block.
    void WatchWrites()
    {
        // The callback runs from within the device's write, so it sees the notice as it stands at
        // that moment. A notice put up too late or taken down too early would be recorded as empty
        // text. Needs a plugged device.
        device->SetCalibrationWritten([this] {
            noticesDuringWrites.push_back(Notice());
            // Only the first write of a test is photographed; later ones just add their notice
            // text.
            if (!noticeShot) {
                noticeShot = true;
                driver.ui().PaintAll();
                const fs::path pictures = fs::path(KM7_BINARY_DIR) / "tests" / "apps" / "pictures";
                fs::create_directories(pictures);
                EXPECT_TRUE(driver.SavePng((pictures / "tests-writing-notice.png").string()));
            }
        });
    }
    // Runs until the status page has `count` sets of values (bounded).
    bool WaitForValues(TestScreenStat& page, std::uint32_t count)
    {
        // Returns true as soon as the count is reached or passed, since several sets may arrive
        // within one step, and false after 60 seconds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (page.GetValues().count < count) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            driver.Advance(125);
        }
        return true;
    }
    // PREV and NEXT: F5 and F6 in the old style, F7 and F8 (after the page's five keys) in the new.
    void PressPrev() { driver.Press(gui::VK_F1 + (widgets::keylook::IsNewStyle() ? 6 : 4)); }
    // The style is looked up at each press, so the same helper keeps working after Reopen has
    // changed it.
    void PressNext() { driver.Press(gui::VK_F1 + (widgets::keylook::IsNewStyle() ? 7 : 5)); }
    void Shoot(const std::string& name)
    {
        const fs::path pictures = fs::path(KM7_BINARY_DIR) / "tests" / "apps" / "pictures";
        fs::create_directories(pictures);
        // The whole window is marked for painting and the driver run until idle first, so the
        // picture holds the current state and not a half-painted one.
        dialog->Invalidate(true);
        driver.RunUntilIdle();
        EXPECT_TRUE(driver.SavePng((pictures / name).string()));
    }
    // Bytes of the memory other than the fields the pages write and the check byte.
    static std::vector<std::uint8_t> UntouchedBytes(const CalibrationBlock& block)
    {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < block.size(); ++i) {
            // The fields left out are 16 bytes of AC constants (four floats), the DC constants
            // through the end of the four 16-bit offsets as one stretch, and the 4-byte battery
            // constant. The remaining bytes keep their order, so two results can be compared
            // directly to prove that a write left its surroundings alone.
            const bool field = (i >= calibblock::AC_CONSTANTS && i < calibblock::AC_CONSTANTS + 16) ||
                               (i >= calibblock::DC_CONSTANTS && i < calibblock::DC_OFFSETS + 8) ||
                               (i >= calibblock::BATTERY_CONSTANT && i < calibblock::BATTERY_CONSTANT + 4) ||
                               i == calibblock::CHECK_BYTE;
            if (!field) {
                bytes.push_back(block[i]);
            }
        }
        return bytes;
    }
    static bool Sealed(const CalibrationBlock& block)
    {
        // The last byte must be the XOR of all bytes before it: 0x12 and 0x34, for example, need
        // 0x26. A page that changes a constant without renewing this byte fails here.
        std::uint8_t check = 0;
        for (std::size_t i = 0; i + 1 < block.size(); ++i) {
            check ^= block[i];
        }
        return block.back() == check;
    }

    // False: no front-end on the bus (the instrument is not connected).
    bool plugDevice = true;
    std::vector<std::wstring> noticesDuringWrites;
    bool noticeShot = false;
    // Members are destroyed in reverse order, so the window, device and driver below are gone
    // before the temporary directory they may have files in.
    km7test::TempDir dir;
    gui::test::Driver driver;
    simfrontend::SimulatedFrontEndBus bus;
    // Stays null when plugDevice is false.
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device;
    utils::HookRegistration boxes;
    utils::HookRegistration app;
    // One entry per box, as heading, bar, message; a box without a message ends in the bar.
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
    // The header counts from one while page indexes count from zero.
    EXPECT_EQ(HeaderItem(0), L"Test 1 / 3");
    PressPrev();  // on the first page
    EXPECT_EQ(tests->GetCurrentPage(), 0u);
    // From page 0 the presses lead to 1, 2, 2 and 2: NEXT stays on the last page and does not wrap
    // round to the first.
    for (int i = 0; i < 4; ++i) {
        PressNext();  // twice more than there are pages
    }
    EXPECT_EQ(tests->GetCurrentPage(), 2u);
    EXPECT_EQ(HeaderItem(0), L"Test 3 / 3");
    EXPECT_EQ(HeaderItem(1), L"Calibration DC");
}

TEST_F(TestsAppTest, ExtendedTestsAddTheStatusPagesAroundTheSequence)
{
    ScreenModulTests* tests = Open(true);
    ASSERT_NE(tests, nullptr);
    // Pages 0, 1 and 5 are checked by type below; the three between them are covered by the count
    // alone.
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
    // The loop may also end on the time limit without failing by itself; the check after it tells
    // the two apart. Two sets are asked for, so a page that handles just one answer does not pass.
    while (page->GetValues().count < 2 && std::chrono::steady_clock::now() < until) {
        driver.Advance(125);
    }
    EXPECT_GE(page->GetValues().count, 2u);
    driver.Press(gui::VK_RETURN);
    EXPECT_TRUE(RunUntilIdle(*tests));
}

// A stop asked through the progress object (the notice's stop key, a full disc) ends the page's run.
TEST_F(TestsAppTest, TheProgressStopRequestEndsThePagesRun)
{
    ScreenModulTests* tests = Open(false);
    ASSERT_NE(tests, nullptr);
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(tests->IsBusy());
    AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get();
    if (progress == nullptr) {
        GTEST_SKIP() << "the first page opens no progress object";
    }
    progress->RequestStop();
    // No second Enter is sent, so the end of the run cannot come from the key.
    EXPECT_TRUE(RunUntilIdle(*tests));
    EXPECT_FALSE(tests->IsBusy());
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
        // The text of the last box is added to the failure message, since an unexpected box is a
        // likely reason for a run that did not start. The empty case is caught first because
        // back() on an empty vector is undefined.
        ASSERT_TRUE(tests->IsBusy()) << platform::WideToUtf8(asked.empty() ? L"" : asked.back());
        driver.Advance(500);
        driver.Press(gui::VK_RETURN);
        ASSERT_TRUE(RunUntilIdle(*tests));
        // Compared after the stop: one start moves the sequence by exactly one step, and stopping
        // leaves it where it is.
        EXPECT_EQ(icp->icp, next);
    }
    EXPECT_EQ(GetInstrument().GetAcChannel(2)->icp, true) << "the page's supplies went to the channels";
    // Channel 0 was on in the first run, so this shows that a later run also switches supplies
    // off.
    EXPECT_EQ(GetInstrument().GetAcChannel(0)->icp, false);
}

TEST_F(TestsAppTest, AcCalibrationWritesReferenceOverMeasuredIntoTheMemory)
{
    ScreenModulTests* tests = Open(false);
    ASSERT_NE(tests, nullptr);
    PressNext();
    auto* ac = dynamic_cast<TestScreenCalibAc*>(tests->GetPage(1));
    ASSERT_NE(ac, nullptr);
    // A memory with other constants: the page asks to write the defaults first.
    calibblock::SetAcConstant(device->Calibration(), 0, 1.5f);
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(tests->IsBusy()) << platform::WideToUtf8(asked.empty() ? L"" : asked.back());
    ASSERT_GE(asked.size(), 3u);
    // rfind with position 0 tests for a beginning. The rest of the message lists the constants and
    // is left open here.
    EXPECT_EQ(asked[0].rfind(L"AC calibration constants are not default!!!\nWrite defaults?|", 0), 0u);
    EXPECT_EQ(asked[1], L"Writing successful|");
    EXPECT_EQ(asked[2], L"SET 100 mV !!!|");
    EXPECT_EQ(calibblock::GetAcConstant(device->Calibration(), 0), 1.0f);
    asked.clear();
    // No second Enter here: the page ends the run itself and then asks about writing.
    ASSERT_TRUE(RunUntilIdle(*tests));
    ASSERT_GE(asked.size(), 2u) << "the run ends after its averages";
    EXPECT_EQ(asked[0].rfind(L"Write ac calibration constants?|AC 1: ", 0), 0u) << platform::WideToUtf8(asked[0]);
    EXPECT_EQ(asked[1], L"Writing successful|");
    EXPECT_EQ(ac->mode, 1);
    for (int c = 0; c < 4; ++c) {
        const float constant = calibblock::GetAcConstant(device->Calibration(), c);
        // The exact value is not fixed, only that it is positive, which also rules out NaN, and
        // that it is no longer the default of 1.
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

TEST_F(TestsAppTest, DcCalibrationWritesOffsetsThenGainsAndKeepsTheRestOfTheMemory)
{
    ScreenModulTests* tests = Open(false);
    ASSERT_NE(tests, nullptr);
    PressNext();
    PressNext();
    auto* dc = dynamic_cast<TestScreenCalibDc*>(tests->GetPage(2));
    ASSERT_NE(dc, nullptr);
    ASSERT_EQ(dc->mode, 0);
    // Channel 1 sees a DC level, channel 2 sees none; the memory holds other constants than 1.
    device->SetDcWords({0x1000, 0, 0x0800, 0});
    // Taken before the first write, so the comparison at the end covers the defaults, the offsets
    // and the gains together.
    const std::vector<std::uint8_t> before = UntouchedBytes(device->Calibration());
    WatchWrites();

    // Offsets: the defaults are written first (with the notice up), then the inputs are shorted.
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(tests->IsBusy()) << platform::WideToUtf8(asked.empty() ? L"" : asked.back());
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].rfind(L"DC calibration constants are not default!!!\nWrite defaults?|DC 1: cal = ", 0), 0u)
        << platform::WideToUtf8(asked[0]);
    EXPECT_EQ(asked[1], L"Writing successful|");
    EXPECT_EQ(asked[2], L"SHORT ALL DC CHANNELS !!!|");
    // One entry means one write: the defaults go out as a single block and not channel by channel.
    ASSERT_EQ(noticesDuringWrites, std::vector<std::wstring>{L"Writing"});
    EXPECT_EQ(Notice(), L"") << "the notice is gone once the block is written";
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(calibblock::GetDcConstant(device->Calibration(), c), 1.0f);
        EXPECT_EQ(calibblock::GetDcOffsetSteps(device->Calibration(), c), 0);
    }
    asked.clear();
    ASSERT_TRUE(RunUntilIdle(*tests));
    ASSERT_EQ(asked.size(), 2u) << "the run ends after its averages";
    EXPECT_EQ(asked[0].rfind(L"Write dc offsets?|DC 1: ", 0), 0u) << platform::WideToUtf8(asked[0]);
    EXPECT_EQ(asked[1], L"Writing successful|");
    EXPECT_EQ(dc->mode, 1);
    const std::int16_t offset1 = calibblock::GetDcOffsetSteps(device->Calibration(), 0);
    EXPECT_NE(offset1, 0);
    EXPECT_EQ(calibblock::GetDcOffsetSteps(device->Calibration(), 1), 0);
    EXPECT_NE(calibblock::GetDcOffsetSteps(device->Calibration(), 2), 0);
    // Offsets are whole steps, so doubling the smaller one can miss the larger by a step or so: 50
    // and 101 give 100 against 101. The tolerance of 2 allows for that.
    EXPECT_NEAR(calibblock::GetDcOffsetSteps(device->Calibration(), 2) * 2.0, offset1, 2.0) << "half the level";

    // Gains against 24 V: channel 2 measures nothing, so no constant can be made and nothing is
    // written; with every channel at a level the constants are reference / measured.
    device->SetDcWords({0x1000, 0x1000, 0x0800, 0x1000});
    asked.clear();
    // Cleared along with the boxes, so that the count below belongs to the gains alone.
    noticesDuringWrites.clear();
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(tests->IsBusy());
    // Just the request for the reference voltage: the gains are still the defaults of 1 written
    // earlier, and no question about them comes up.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], L"SET 24 V !!!|");
    asked.clear();
    ASSERT_TRUE(RunUntilIdle(*tests));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].rfind(L"Write dc calibration constants?|DC 1: ", 0), 0u) << platform::WideToUtf8(asked[0]);
    EXPECT_EQ(asked[1], L"Writing successful|");
    EXPECT_EQ(noticesDuringWrites, std::vector<std::wstring>{L"Writing"});
    EXPECT_EQ(dc->mode, 2);
    const float gain1 = calibblock::GetDcConstant(device->Calibration(), 0);
    const float gain3 = calibblock::GetDcConstant(device->Calibration(), 2);
    EXPECT_GT(gain1, 0.0f);
    // A gain is reference / measured, so 0x0800 against 0x1000 on the same 24 V gives a ratio of
    // 2.
    EXPECT_NEAR(gain3 / gain1, 2.0, 0.01) << "half the level needs twice the gain";
    EXPECT_EQ(calibblock::GetDcOffsetSteps(device->Calibration(), 0), offset1) << "the offsets stay";
    EXPECT_EQ(UntouchedBytes(device->Calibration()), before);
    EXPECT_TRUE(Sealed(device->Calibration()));

    // Meas only measures: nothing asked, nothing written.
    asked.clear();
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(tests->IsBusy());
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(RunUntilIdle(*tests));
    EXPECT_TRUE(asked.empty());
    // The list was not cleared after the gains run; the one entry is from that write, and Meas has
    // added none.
    EXPECT_EQ(noticesDuringWrites.size(), 1u);
}

TEST_F(TestsAppTest, BatteryCalibrationStopsAtTheFirstValueAndWritesReferenceOverMeasured)
{
    ScreenModulTests* tests = Open(true);
    ASSERT_NE(tests, nullptr);
    // Five steps lead from page 0 to page 5, the last one, which exists only with the extended
    // tests.
    for (int i = 0; i < 5; ++i) {
        PressNext();
    }
    auto* bat = dynamic_cast<TestScreenCalibBat*>(tests->GetPage(5));
    ASSERT_NE(bat, nullptr);
    ASSERT_EQ(tests->GetCurrentPage(), 5u);
    device->SetBattery(57000);
    const std::vector<std::uint8_t> before = UntouchedBytes(device->Calibration());
    WatchWrites();
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(tests->IsBusy()) << platform::WideToUtf8(asked.empty() ? L"" : asked.back());
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].rfind(L"Battery calibration constants is not default!!!\nWrite default?|battery: cal = ", 0), 0u)
        << platform::WideToUtf8(asked[0]);
    EXPECT_EQ(asked[1], L"Writing successful|");
    EXPECT_EQ(asked[2], L"SET 7.4 V !!!|");
    EXPECT_EQ(calibblock::GetBatteryConstant(device->Calibration()), 1.0f);
    asked.clear();
    // No stop key is sent; the first battery value is enough to end the run.
    ASSERT_TRUE(RunUntilIdle(*tests)) << "the page ends its run after the first value";
    EXPECT_EQ(bat->ShownText(), L"Vbat: 7.44 V");
    ASSERT_EQ(asked.size(), 2u);
    // 57000 / 65536 * 8.55 is 7.43637 V, and the reference of 7.4 V divided by that gives
    // 0.995109.
    EXPECT_EQ(asked[0], L"Write battery calibration constant?|battery: 0.995109 \n");
    EXPECT_EQ(asked[1], L"Writing successful|");
    // Two writes, first the default and then the new constant. The outer brackets keep the macro
    // from splitting the list at its comma.
    EXPECT_EQ(noticesDuringWrites, (std::vector<std::wstring>{L"Writing", L"Writing"}));
    EXPECT_EQ(bat->mode, 1);
    EXPECT_FLOAT_EQ(calibblock::GetBatteryConstant(device->Calibration()),
                    static_cast<float>(7.4 / (57000.0 / 65536.0 * 8.55)));
    EXPECT_EQ(UntouchedBytes(device->Calibration()), before);
    EXPECT_TRUE(Sealed(device->Calibration()));
}

TEST_F(TestsAppTest, StatusPagesShowTheFrontEndsValues)
{
    ScreenModulTests* tests = Open(true);
    ASSERT_NE(tests, nullptr);
    device->SetTemperatures(14657, 0xE12C);
    device->SetBattery(57000);
    device->SetStatusPeriod(125829);
    auto* tmpr = dynamic_cast<TestScreenTmprAndBat*>(tests->GetPage(0));
    ASSERT_NE(tmpr, nullptr);
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(WaitForValues(*tmpr, 1));
    // The values have arrived, but the shown text is read only after a further step, which gives
    // the page time to take them over.
    driver.Advance(125);
    EXPECT_EQ(tmpr->ShownText(), L"Tin: 20.0 \u00B0C\nTout: error I2C (0xe12c)\nVbat: 7.44 V");
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(RunUntilIdle(*tests));

    // The strobo page in tacho mode shows the measured frequency.
    PressNext();
    auto* strobo = dynamic_cast<TestScreenStrobo*>(tests->GetPage(1));
    ASSERT_NE(strobo, nullptr);
    // The last line is the frequency times 60: 1 Hz is 60 RPM here, and 100 Hz becomes 6000 RPM in
    // tacho mode below.
    EXPECT_EQ(strobo->ShownText(), L"USER\n1 Hz\n60 RPM");
    driver.Press(gui::VK_ESCAPE);
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(WaitForValues(*strobo, 1));
    driver.Advance(125);
    EXPECT_EQ(strobo->ShownText(), L"TACHO\n100 Hz\n6000 RPM");
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(RunUntilIdle(*tests));
}

TEST_F(TestsAppTest, TheStroboPageLabelsItsArrowsOnlyOutsideTachoMode)
{
    Reopen(1);
    ScreenModulTests* tests = Open(true);
    ASSERT_NE(tests, nullptr);
    PressNext();
    ASSERT_NE(dynamic_cast<TestScreenStrobo*>(tests->GetPage(1)), nullptr);
    const widgets::KeyImages& images = widgets::GetKeyImages();
    const widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    struct Arrow {
        int key;
        const widgets::BitmapDC* icon;
    };
    for (const Arrow& arrow : {Arrow{14, &images.up}, Arrow{11, &images.up}, Arrow{13, &images.down},
                               Arrow{10, &images.down}}) {
        // Compares addresses, so the key must carry the shared image itself; an equal copy would
        // not pass.
        EXPECT_EQ(bar.Face(arrow.key, 0).icon, arrow.icon) << arrow.key;
        EXPECT_EQ(bar.Face(arrow.key, 0).enabled, 1) << arrow.key;
    }
    ASSERT_NE(widgets::SharedLabel(4), nullptr);
    EXPECT_EQ(widgets::SharedLabel(4)->GetStoredText(), L"RPM");
    EXPECT_TRUE(widgets::SharedLabel(4)->IsTextShown());
    EXPECT_EQ(widgets::SharedLabel(1)->GetStoredText(), L"Hz");
    EXPECT_TRUE(widgets::SharedLabel(1)->IsTextShown());
    Shoot("tests-strobo-old.png");
    // Up adds one RPM, Left one Hz.
    auto* strobo = dynamic_cast<TestScreenStrobo*>(tests->GetPage(1));
    driver.Press(gui::VK_LEFT);
    driver.Press(gui::VK_UP);
    // Starts from 1 Hz: Left makes it 2 Hz, and Up adds one turn per minute, which is 1/60 Hz,
    // giving about 2.0167 Hz.
    EXPECT_FLOAT_EQ(strobo->request.frequency, 2.0f + 1.0f / 60.0f);

    driver.Press(gui::VK_ESCAPE);
    // In tacho mode the frequency is measured and not set, so the four arrow keys must be off.
    for (int key : {10, 11, 13, 14}) {
        EXPECT_EQ(bar.Face(key, 0).enabled, 0) << key;
    }
    EXPECT_FALSE(widgets::SharedLabel(4)->IsTextShown());
    EXPECT_FALSE(widgets::SharedLabel(1)->IsTextShown());
    // Another page leaves the labels blank.
    PressPrev();
    EXPECT_EQ(tests->GetCurrentPage(), 0u);
    EXPECT_FALSE(widgets::SharedLabel(4)->IsTextShown());

    // The new style has the icons on its arrow keys; Esc (TACHO) works from the instrument key.
    Reopen(2);
    // Reopen destroyed the window these pointers came from, so both the screen and, further down,
    // the strobo page are fetched anew. The new page starts outside tacho mode although the old
    // one was left in it.
    tests = Open(true);
    ASSERT_NE(tests, nullptr);
    PressNext();
    strobo = dynamic_cast<TestScreenStrobo*>(tests->GetPage(1));
    ASSERT_NE(strobo, nullptr);
    EXPECT_EQ(widgets::FnKeyBar::GetFace(widgets::FnKeyBar::UP).icon, &images.up);
    EXPECT_EQ(widgets::FnKeyBar::GetFace(widgets::FnKeyBar::RIGHT).icon, &images.down);
    EXPECT_TRUE(widgets::FnKeyBar::IsKeyEnabledAt(widgets::FnKeyBar::UP));
    Shoot("tests-strobo-new.png");
    driver.Press(gui::VK_ESCAPE);
    EXPECT_EQ(strobo->request.tacho, 1);
    EXPECT_FALSE(widgets::FnKeyBar::IsKeyEnabledAt(widgets::FnKeyBar::UP));
}

// Every page in both key styles: the page keys, START and the way back are on visible faces.
TEST_F(TestsAppTest, EveryPageInBothKeyStylesShowsStartAndTheWayBack)
{
    for (const int style : {1, 2}) {
        SCOPED_TRACE(style);
        Reopen(style);
        ScreenModulTests* tests = Open(true);
        ASSERT_NE(tests, nullptr);
        for (std::size_t page = 0; page < tests->GetPageCount(); ++page) {
            SCOPED_TRACE(page);
            // The page is reached by the NEXT at the end of the previous round, so a press that
            // did not move on stops the test here. The press after the last page has no effect.
            ASSERT_EQ(tests->GetCurrentPage(), page);
            if (style == 2) {
                EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(widgets::FnKeyBar::ENTER), L"START");
                EXPECT_TRUE(widgets::FnKeyBar::IsKeyEnabledAt(widgets::FnKeyBar::ENTER));
                EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(7), L"Main\nScreen");
            } else {
                EXPECT_TRUE(widgets::BtnKeyboard::IsKeyEnabled(widgets::BtnKeyboard::Main(), gui::VK_RETURN));
            }
            // Names count from one: page 0 in the new style becomes tests-page1-new.png.
            Shoot("tests-page" + std::to_string(page + 1) + (style == 2 ? "-new.png" : "-old.png"));
            PressNext();
        }
    }
}

TEST_F(TestsAppTest, TheNewStylesStartFaceSaysStopWhileThePageRuns)
{
    Reopen(2);
    ScreenModulTests* tests = Open(true);
    ASSERT_NE(tests, nullptr);
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(tests->IsBusy());
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(widgets::FnKeyBar::ENTER), L"STOP");
    // Faces count from 0 at F2, so 6 is F8, the key that PressNext uses in the new style.
    EXPECT_FALSE(widgets::FnKeyBar::IsKeyEnabledAt(6)) << "NEXT is off while the page runs";
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(RunUntilIdle(*tests));
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(widgets::FnKeyBar::ENTER), L"START");
}

using km7apptest::CountColour;

// The Tests app with no instrument on USB.
class TestsAppNoInstrumentTest : public TestsAppTest {
protected:
    // Runs before SetUp, which reads the flag when it decides whether to add the device.
    TestsAppNoInstrumentTest() { plugDevice = false; }
};

// New style: the page's keys stand on F2 to F6 in their order (AC 1 to AC 4 and ALL, Cals and Meas),
// PREV and NEXT after them; F2 switches AC 1. Enter on "Calibration AC" without an instrument: the
// box says why, heads with the error and stands above the four values, which stay readable.
TEST_F(TestsAppNoInstrumentTest, PageKeysFollowTheirOrderAndTheFlashErrorLeavesTheValuesReadable)
{
    using widgets::FnKeyBar;
    Reopen(2);
    ScreenModulTests* tests = Open(false);
    ASSERT_NE(tests, nullptr);
    // Open has marked the module as hardware; this takes that back to match a bus with no
    // instrument on it.
    GetInstrument().GetModule(0)->kind = SourceKind::Demo;
    const std::vector<std::wstring> page1 = {L"AC 1", L"AC 2", L"AC 3", L"AC 4", L"ALL", L"PREV", L"NEXT",
                                             L"Main\nScreen"};
    for (std::size_t i = 0; i < page1.size(); ++i) {
        // Index 0 is F2, so the way back at index 7 is on F9.
        EXPECT_EQ(FnKeyBar::GetKeyLabel(static_cast<int>(i)), page1[i]) << i;
    }
    EXPECT_TRUE(FnKeyBar::GetKeyLabel(8).empty()) << "no face left without its label";
    driver.Press(gui::VK_F1 + 1);  // F2
    // Square brackets mark the choice that is switched on; only the pressed channel gets them.
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), L"[AC 1]");
    EXPECT_EQ(FnKeyBar::GetKeyLabel(1), L"AC 2");
    PressNext();
    ASSERT_EQ(tests->GetCurrentPage(), 1u);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), L"[Cals]");
    EXPECT_EQ(FnKeyBar::GetKeyLabel(1), L"Meas");

    // The program's own box this time.
    boxes.Reset();
    const gui::Rect work = tests->ClientToScreen(tests->GetWorkRect());
    dialog->Invalidate(true);
    driver.RunUntilIdle();
    const gui::Bitmap before = driver.Snapshot(work);
    const gui::COLORREF text = widgets::GetGuiMetrics().colours.white;
    gui::Rect box;
    std::wstring heading, message;
    gui::Bitmap during;
    // The box holds up the key press until it is closed, so it can only be examined from inside
    // the idle handler. The focus lies in the box or one of its controls, and going up through the
    // parents finds the box. The handler must end it, or the press would not return.
    driver.OnIdle([&] {
        for (gui::Window* w = gui::Window::GetFocus(); w != nullptr; w = w->Parent()) {
            if (auto* dialogBox = dynamic_cast<widgets::CMsgDlg*>(w)) {
                box = dialogBox->ClientToScreen(dialogBox->ClientRect());
                heading = dialogBox->HeadingText();
                message = dialogBox->MessageText();
                // Painted before the snapshot, so that the picture really contains the box and
                // whatever it covers.
                driver.ui().PaintAll();
                during = driver.Snapshot(work);
                Shoot("tests-flash-error.png");
                dialogBox->EndDialog(static_cast<int>(widgets::MB_OK));
                return true;
            }
        }
        return false;
    });
    driver.Press(gui::VK_RETURN);
    // The handler refers to local variables of this test and is removed as soon as it has served.
    driver.OnIdle({});
    EXPECT_FALSE(tests->IsBusy());
    EXPECT_EQ(heading, L"Error while reading flash!");
    EXPECT_EQ(message, L"No instrument is connected on USB: the memory is the instrument's.");
    // Still empty if the handler never met a box; the test then stops before using the second
    // picture.
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_GE(box.top, work.top);
    // Every pixel of the values' text lies below the box and is drawn there as before.
    const int below = box.bottom - work.top;
    ASSERT_GT(below, 0);
    ASSERT_LT(below, before.Height());
    const int valuePixels = CountColour(before, text);
    // Makes sure the values were drawn at all; with no text on the page the comparisons below
    // would hold for nothing.
    ASSERT_GT(valuePixels, 1000);
    gui::Bitmap beforeBelow = gui::Bitmap::Create(before.Width(), before.Height() - below);
    gui::Bitmap duringBelow = gui::Bitmap::Create(during.Width(), during.Height() - below);
    {
        // Copies the strip under the box out of both pictures. The inner block ends both drawing
        // contexts before the bitmaps are compared.
        gui::MemoryDc a(beforeBelow);
        a.BitBlt({0, 0, beforeBelow.Width(), beforeBelow.Height()}, before, {0, below});
        gui::MemoryDc b(duringBelow);
        b.BitBlt({0, 0, duringBelow.Width(), duringBelow.Height()}, during, {0, below});
    }
    // The strip holds as many text pixels as the whole area did, so none of the text was in the
    // part the box reaches.
    EXPECT_EQ(CountColour(beforeBelow, text), valuePixels);
    EXPECT_EQ(gui::test::DifferingPixels(beforeBelow, duringBelow), 0);
}

}  // namespace
