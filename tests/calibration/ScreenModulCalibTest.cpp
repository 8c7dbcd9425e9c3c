/*
 * Runs the calibration app inside the real main window, with the generator as signal source and a
 * simulated station on the link. Smaller tests first check the report lines, the spectrum and
 * order analysis and the field texts without a window. The fixture answers message boxes and the
 * settings dialog through hooks and moves the window clock itself, so a run goes from key press or
 * station request through engine and window to the report file. The last tests follow the export
 * notice and the key test, both of which run loops of their own.
 */
#include "calibration/ScreenModulCalib.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "calibration/KeyboardTest.hpp"

#include "KpGeneratorWorkRoot.hpp"
#include "TestPaths.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/GuiDriver.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "tools/simfrontend/SimulatedStation.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/ProgresBar.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The main window without the machine's own steps (keep-awake, disc, hardware probe, power poll).
CKM7Dlg::Options WindowOptions()
{
    CKM7Dlg::Options options;
    options.machineSteps = false;
    return options;
}

namespace fs = std::filesystem;

// Fills the RMS and frequency lists; the view list and the tick stay at their defaults.
KpReadings Readings(std::vector<double> rms, std::vector<double> frequencies)
{
    KpReadings readings;
    readings.lists[KP_LIST_RMS] = std::move(rms);
    readings.lists[KP_LIST_FREQUENCY] = std::move(frequencies);
    return readings;
}

TEST(KpReportTest, TheLineHoldsTheMedianFrequencyAndTheRmsValuesOrEveryFrequency)
{
    // View 0 writes the median frequency and then the RMS values: (80 + 80.2) / 2 = 80.1. View 1
    // writes every frequency and no RMS. Without readings the median is 0, so view 0 still gives
    // "0;" while view 1 gives an empty line.
    struct Case {
        const char* name;
        KpReadings readings;
        std::int32_t view;
        std::string line;
    } cases[] = {
        {"view 0", Readings({0.5, 0.51}, {80.0, 80.2}), 0, "80.1;0.5;0.51;"},
        {"view 1", Readings({0.5, 0.51}, {80.0, 80.2}), 1, "80;80.2;"},
        {"no readings, view 0", Readings({}, {}), 0, "0;"},
        {"no readings, view 1", Readings({}, {}), 1, ""},
        {"six significant digits", Readings({1234.5678}, {159.154943}), 0, "159.155;1234.57;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KpReportLine(c.readings, c.view), c.line) << c.name;
    }
}

TEST(KpReportTest, LinesAreAppendedWithCrLfAndPythonReadsThemAsSemicolonCsv)
{
    km7test::TempDir dir;
    const fs::path report = dir / "report.csv";
    // The second call must add to the file made by the first; both lines are checked together
    // below.
    ASSERT_TRUE(KpAppendReport(platform::Utf8ToWide(report.string()), Readings({0.5, 0.51}, {80.0, 80.2}), 0));
    ASSERT_TRUE(KpAppendReport(platform::Utf8ToWide(report.string()), Readings({0.25}, {50.0}), 0));
    std::ifstream in(report, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "80.1;0.5;0.51;\r\n50;0.25;\r\n");
    // Each line ends in ';', so python finds an empty last field. With newline='' the CR LF pairs
    // reach the csv reader unchanged.
    const std::string script = "import csv,sys\n"
                               "rows=list(csv.reader(open(sys.argv[1],newline=''),delimiter=';'))\n"
                               "assert rows==[['80.1','0.5','0.51',''],['50','0.25','']], rows\n";
    const fs::path check = dir / "check.py";
    std::ofstream(check) << script;
    // The result is 0 only if python ran and its assertion held.
    EXPECT_EQ(std::system((km7test::Python3() + " " + check.string() + " " + report.string()).c_str()), 0);
    // A folder that does not exist cannot take the report.
    EXPECT_FALSE(KpAppendReport(platform::Utf8ToWide((dir / "none" / "r.csv").string()), Readings({1.0}, {1.0}), 0));
    // An empty path is refused as well, by the return value.
    EXPECT_FALSE(KpAppendReport(L"", Readings({1.0}, {1.0}), 0));
}

// The window's spectrum and orders of a measurement's samples: 3 mV at 100 Hz and its second
// order at 1 mV (on lines of 1 Hz), a tone of 0.5 mV at 352 Hz between the orders.
TEST(KpWndAnalysisTest, TheSpectrumAndTheOrdersOfTheSamples)
{
    // 32768 samples at 32768 per second are exactly one second. The lines are then 1 Hz apart, an
    // index equals its frequency, and each tone fits in a whole number of periods.
    const double rate = 32768.0;
    std::vector<double> samples(32768);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        samples[i] = 3.0 * std::sin(2.0 * M_PI * 100.0 * t) + 1.0 * std::sin(2.0 * M_PI * 200.0 * t + 0.5) +
                     0.5 * std::sin(2.0 * M_PI * 352.0 * t);
    }
    const KpDisplayAnalysis a = KpAnalyseView(samples, rate, 100.0, 1600);
    ASSERT_EQ(a.spectrum.size(), 1600U);
    // The spectrum holds RMS values and the orders hold peak values: the same 3 mV tone reads
    // 2.1213 here and 3.0 in the orders below.
    EXPECT_NEAR(a.spectrum[100], 3.0 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(a.spectrum[200], 1.0 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(a.spectrum[352], 0.5 / std::sqrt(2.0), 1e-6);
    EXPECT_LT(a.spectrum[700], 1e-6);
    EXPECT_NEAR(a.orderAmplitudes[1], 3.0, 1e-6);
    EXPECT_NEAR(a.orderAmplitudes[2], 1.0, 1e-6);
    // Phases are in degrees and relative to a cosine. A sine with 0.5 rad is a cosine with 0.5 -
    // π/2 rad, which is about -61.35°.
    EXPECT_NEAR(a.orderPhases[2], (0.5 - M_PI / 2.0) * 180.0 / M_PI, 1e-4);
    // Order 3 lies at 300 Hz, where there is no signal; the tone at 352 Hz must not spill into it.
    EXPECT_LT(a.orderAmplitudes[3], 1e-6);
    EXPECT_EQ(a.orderPhases[3], 0.0) << "no phase of an empty order";
    // Without a frequency there are no orders; too few samples give nothing.
    EXPECT_EQ(KpAnalyseView(samples, rate, 0.0, 1600).orderAmplitudes[1], 0.0);
    // Eight samples are too few, and the result is an empty spectrum rather than one of zeros.
    EXPECT_TRUE(KpAnalyseView(std::vector<double>(8, 1.0), rate, 100.0, 1600).spectrum.empty());
}

TEST(KpWndTextTest, FieldsShowMediansAndDeviationsAndADashWhenNoneDeviates)
{
    // The median frequency is 50.25 and the largest deviation 0.25, which is 0.25 / 50.25 * 100 =
    // 0.497512 percent. The two RMS values are equal, so their deviation fields show a dash.
    const auto shown = KpFieldValues(Readings({0.7, 0.7}, {50.0, 50.5}), true);
    EXPECT_EQ(shown[0], L"2");
    EXPECT_EQ(shown[1], L"-");
    EXPECT_EQ(shown[2], L"50.250000");
    EXPECT_EQ(shown[3], L"0.250000");
    EXPECT_EQ(shown[4], L"0.497512");
    EXPECT_EQ(shown[5], L"0.700000");
    EXPECT_EQ(shown[6], L"-");
    EXPECT_EQ(shown[7], L"-");
    // Without RMS values every field stays empty, even though a frequency is there.
    for (const std::wstring& field : KpFieldValues(Readings({}, {50.0}), false)) {
        EXPECT_EQ(field, L"");
    }
    // Of twelve values the strip starts with the third, so the oldest ones are dropped. The flag
    // chooses between the RMS values and the frequencies.
    std::vector<double> many;
    for (int i = 1; i <= 12; ++i) {
        many.push_back(i);
    }
    EXPECT_EQ(KpStripText(Readings(many, {}), false).rfind(L"3.000000; 4.000000; ", 0), 0u);
    EXPECT_EQ(KpStripText(Readings({0.5}, {80.0, 80.25}), true), L"80.000000; 80.250000; ");
}

// The main window with the calibration app on the generator source; the settings dialog and the
// message boxes are answered by the test.
class ScreenModulCalibTest : public ::testing::Test {
protected:
    ScreenModulCalibTest() : driver({1225, 864}) {}

    // The globals are saved before the window can change them. The hooks and the app must be
    // registered before the app is opened, because opening it already calls for the settings
    // dialog.
    void SetUp() override
    {
        savedLayout = layoutGlobals;
        savedGlobals = globals;
        savedSkin = widgets::GetSkin();
        // Each box is kept as "heading|message" for the tests to compare and is answered with Yes,
        // so no box waits for a person.
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            shown.push_back(heading + L"|" + message);
            return BOX_ANSWER_YES;
        });
        // Counts the openings and leaves the settings as they are.
        settingsDialog = ScreenModulCalib::SettingsDialogHook().Register([this](KpMeasSettings&) {
            ++settingsOpened;
            return false;
        });
        app = RegisterCalibrationApp();
        dialog = std::make_unique<CKM7Dlg>(WindowOptions());
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        dialog->OpenApp(APP_CALIBRATION, L"");
        driver.RunUntilIdle();
        ASSERT_NE(Screen(), nullptr);
        // The opening put the hardware back: the generator measures.
        GetInstrument().InitCnt(1, 1);
        GetInstrument().GetModule(0)->kind = SourceKind::Generator;
        GetInstrument().GetModule(0)->fileName = L"kp.json";
        // The report lies in its own temporary folder, apart from the work root.
        report = reportDir / "report.csv";
        KpMeasSettings& settings = Screen()->Settings();
        // The generator's sine is on AC 3, which is channel 2 counted from zero. Three short
        // measurements are enough for the tests.
        settings.meas.board.channel = 2;
        settings.meas.proc.settlingLen = 8192;
        settings.meas.proc.measLen = 32768;
        settings.meas.proc.measCnt = 3;
        settings.meas.sensor.unit = L"mV";
        settings.output.unit = L"mV";
        settings.km7.exportCsv = true;
        settings.km7.csvPath = platform::Utf8ToWide(report.string());
        // The start-up notices of the main window.
        shown.clear();
    }
    void TearDown() override
    {
        // The idle callback may refer to locals of the test that has just ended, so it goes first.
        // The window is closed while the hooks still answer for it, and the globals are put back
        // after everything that uses them.
        driver.OnIdle({});
        dialog.reset();
        app.Reset();
        settingsDialog.Reset();
        boxes.Reset();
        station.Stop();
        widgets::GetSkin() = savedSkin;
        globals = savedGlobals;
        layoutGlobals = savedLayout;
    }

    // Null when no app is open or when the open one is not the calibration.
    ScreenModulCalib* Screen() const { return dynamic_cast<ScreenModulCalib*>(dialog->AppScreen()); }

    // Moves the window clock in 125 ms steps until the condition holds (bounded in real time).
    bool RunUntil(const std::function<bool()>& condition)
    {
        // The limit goes by real time, not by the window clock, so a condition that is not met
        // ends in false after 60 s and not in an endless loop.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            driver.Advance(125);
        }
        return true;
    }

    // Returns nothing because the ASSERT macros need a void function. A failure here leaves only
    // this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to end the test too.
    void Connect()
    {
        ASSERT_TRUE(station.Start());
        Screen()->SetConnection({station.GetPath(), 115200});
        driver.Press(gui::VK_F10);
        // The key press itself moves the state to CONNECTING; the link is up only after the window
        // clock has run on.
        EXPECT_EQ(Screen()->GetConnectState(), ScreenModulCalib::CONNECTING);
        ASSERT_TRUE(RunUntil([this] { return Screen()->GetConnectState() == ScreenModulCalib::CONNECTED; }));
        EXPECT_TRUE(Screen()->IsBusy()) << "connected, the engine waits for the station";
    }

    // A missing report reads as an empty string, the same as an emptied one.
    std::string ReadReport() const
    {
        std::ifstream in(report, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // The work root stands first, so its paths are set before the members below are made and are
    // reset after those are gone.
    kptest::GeneratorWorkRoot root;
    gui::test::Driver driver;
    simfrontend::SimulatedStation station;
    km7test::TempDir reportDir;
    fs::path report;
    std::vector<std::wstring> shown;
    int settingsOpened = 0;
    utils::HookRegistration boxes;
    utils::HookRegistration settingsDialog;
    utils::HookRegistration app;
    std::unique_ptr<CKM7Dlg> dialog;
    LayoutGlobals savedLayout;
    InstrumentGlobals savedGlobals;
    widgets::Skin savedSkin;
};

TEST_F(ScreenModulCalibTest, OpeningShowsTheSettingsAndTheEmptyReadingsWindow)
{
    EXPECT_EQ(settingsOpened, 1);
    ASSERT_NE(Screen()->GetView(), nullptr);
    EXPECT_EQ(Screen()->GetView()->GetFieldLabel(5), L"RMS:");
    EXPECT_EQ(Screen()->GetView()->GetFieldValue(5), L"");
    EXPECT_EQ(Screen()->GetConnectState(), ScreenModulCalib::IDLE);
    EXPECT_FALSE(ScreenModulCalib::AnyIcpOn()) << "the app switches the sensor supplies off";
    // The function keys have consecutive codes, so F1 + 6 is F7, which opens the settings again.
    driver.Press(gui::VK_F1 + 6);
    EXPECT_EQ(settingsOpened, 2);
}

TEST_F(ScreenModulCalibTest, ReopeningOffersToEmptyTheOldReportNamingIt)
{
    // The old report has to exist before the app is opened again, since the offer to delete it
    // comes at opening.
    std::ofstream(report, std::ios::binary) << "80.1;0.5;0.51;\r\n";
    // Leaving saves calib.cfg with the report path; opening again finds the old report.
    dialog->OpenApp(APP_CALIBRATION, L"");
    driver.RunUntilIdle();
    ASSERT_NE(Screen(), nullptr);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), L"Calibration|Delete old data?\n" + platform::Utf8ToWide(report.string()));
    EXPECT_TRUE(ReadReport().empty()) << "answered Yes: the report was emptied";
    EXPECT_EQ(Screen()->GetSettings().km7.csvPath, platform::Utf8ToWide(report.string()));
}

TEST_F(ScreenModulCalibTest, AStationDrivesTheAppThroughSettingsStartPollsAndStop)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(station.Request("v;"), "1:3;");
    EXPECT_EQ(station.Request("V;"), "?;");
    EXPECT_EQ(station.Request("s:meas.board.channel=2,meas.proc.settlingLen=8192,meas.proc.measLen=32768,"
                              "meas.proc.measCnt=3,meas.sensor.sensitivity=1,meas.sensor.unit=mV,output.unit=mV;"),
              "1;");
    EXPECT_EQ(station.Request("X;"), "1;");
    std::string answer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Each round also moves the window clock, so the window's own work goes on between the polls.
    while (std::chrono::steady_clock::now() < until && answer.rfind("1:3 ", 0) != 0) {
        answer = station.Request("g;");
        driver.Advance(125);
    }
    ASSERT_EQ(answer.rfind("1:3 ", 0), 0u) << answer;
    // Cuts off the "1:" and the ';'. What remains starts with the count 3 and the first RMS value,
    // which is all that is read here.
    std::istringstream values(answer.substr(2, answer.size() - 3));
    int count = 0;
    double rms = 0.0;
    values >> count >> rms;
    EXPECT_NEAR(rms, kptest::GeneratorWorkRoot::AMPLITUDE_MV / std::sqrt(2.0), 2e-3) << answer;
    // A stop from the station ends the run as well as the link: the app goes back to IDLE, and no
    // message box may appear.
    EXPECT_EQ(station.Request("x;"), "1;");
    ASSERT_TRUE(RunUntil([this] { return !Screen()->IsBusy(); }));
    EXPECT_EQ(Screen()->GetConnectState(), ScreenModulCalib::IDLE);
    EXPECT_TRUE(shown.empty()) << platform::WideToUtf8(shown.front());
    // The window shows the station's readings and the report took them.
    ASSERT_NE(Screen()->GetView(), nullptr);
    EXPECT_EQ(Screen()->GetView()->GetFieldValue(0), L"3");
    const std::string line = ReadReport();
    ASSERT_FALSE(line.empty());
    std::istringstream fields(line);
    std::string frequency;
    // The line holds the median frequency and three RMS values, each followed by ';', which makes
    // four semicolons.
    std::getline(fields, frequency, ';');
    EXPECT_NEAR(std::stod(frequency), kptest::GeneratorWorkRoot::FREQUENCY_HZ, 0.5) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 4) << line;
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
}

TEST_F(ScreenModulCalibTest, APollBeforeAnySettingsEndsTheLinkWithTheThreadError)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    // On connecting, the app gave the engine its own settings, which the station has not sent. The
    // poll gets "0;", and the thread's error then reaches the user as a message box.
    EXPECT_EQ(station.Request("g;"), "0;");
    ASSERT_TRUE(RunUntil([this] { return !Screen()->IsBusy(); }));
    EXPECT_EQ(Screen()->GetConnectState(), ScreenModulCalib::IDLE);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), L"KpThread error|Unexpected cfg");
}

TEST_F(ScreenModulCalibTest, BytesWithoutAnEndEndTheLinkAndTheRun)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The link fails as in the test of the thread alone; here the app must also stop being busy
    // and show the error.
    ASSERT_TRUE(station.Send(std::string(2048, 'g')));
    ASSERT_TRUE(RunUntil([this] { return !Screen()->IsBusy(); }));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), L"KpThread error|Error read");
}

TEST_F(ScreenModulCalibTest, EnterMeasuresWithoutAStationUntilEnterStopsIt)
{
    // Enter works as a switch: the first press starts measuring and the next one stops it.
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(Screen()->IsBusy());
    // Connecting is not offered while measuring alone.
    driver.Press(gui::VK_F10);
    EXPECT_EQ(Screen()->GetConnectState(), ScreenModulCalib::IDLE);
    // Field 0 holds the number of readings, so "3" means that the measurements asked for are
    // complete.
    ASSERT_TRUE(RunUntil([this] { return Screen()->GetView()->GetFieldValue(0) == L"3"; }));
    EXPECT_TRUE(Screen()->IsBusy()) << "the loop runs on after its measurements";
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(RunUntil([this] { return !Screen()->IsBusy(); }));
    EXPECT_TRUE(shown.empty());
    const std::wstring rms = Screen()->GetView()->GetFieldValue(5);
    EXPECT_NEAR(std::stod(rms), kptest::GeneratorWorkRoot::AMPLITUDE_MV / std::sqrt(2.0), 2e-3);
    const std::string lines = ReadReport();
    // One run gives one line, however long the loop went on after its measurements.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    // The spectrum and orders graphs show the measured tone (3 mV at 159 Hz), not empty axes.
    k6120::DataBuffer* spectrum = Screen()->GetView()->GetSpectrumBuffer();
    ASSERT_NE(spectrum, nullptr);
    // 1600 lines at a step of 1 Hz, so the index of a line is its frequency in Hz.
    ASSERT_EQ(spectrum->GetLineCount(), 1600);
    EXPECT_NEAR(spectrum->GetLineStep(), 1.0, 1e-9);
    const double* lines159 = spectrum->GetMainArray();
    EXPECT_NEAR(*std::max_element(lines159, lines159 + 1600), kptest::GeneratorWorkRoot::AMPLITUDE_MV / std::sqrt(2.0), 0.05);
    EXPECT_EQ(std::max_element(lines159, lines159 + 1600) - lines159, 159);
    auto* orders = dynamic_cast<k6120::DataBufferOrda*>(Screen()->GetView()->GetOrdersBuffer());
    ASSERT_NE(orders, nullptr);
    // Index 1 is the first order. It holds the peak value of 3 mV, where the spectrum above holds
    // the RMS.
    EXPECT_NEAR(orders->Arrays().amplitudes[1], kptest::GeneratorWorkRoot::AMPLITUDE_MV, 0.1);
    const fs::path pictures = fs::path(KM7_BINARY_DIR) / "tests" / "calibration" / "pictures";
    fs::create_directories(pictures);
    // Redraws the whole window and lets the drawing finish before the picture is taken.
    dialog->Invalidate(true);
    driver.RunUntilIdle();
    EXPECT_TRUE(driver.SavePng((pictures / "calibration-app.png").string()));
}

// F2 starts and a second F2 stops; the window's close button while measuring stops the run and
// then ends the program: the report of the run is written once and the settings are saved.
TEST_F(ScreenModulCalibTest, TheCloseButtonWhileMeasuringStopsTheRunAndEndsTheProgram)
{
    driver.Press(gui::VK_F1 + 1);  // F2: START
    ASSERT_TRUE(Screen()->IsBusy());
    // The label follows the state: it reads Stop while measuring and Start again once the run has
    // ended.
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(0), texts::Buttons.Stop);
    driver.Press(gui::VK_F1 + 1);  // F2: STOP
    ASSERT_TRUE(RunUntil([this] { return !Screen()->IsBusy(); }));
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    // Even a run that is stopped straight away adds its line to the report.
    const std::string first = ReadReport();
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1) << first;

    // The readings of the first run are still there when the second one starts. Waiting for
    // another tick and a filled RMS list makes sure that the values belong to the second run.
    const std::uint32_t firstTick = Screen()->GetReadings().tick;
    driver.Press(gui::VK_F1 + 1);
    ASSERT_TRUE(Screen()->IsBusy());
    ASSERT_TRUE(RunUntil([&] {
        const KpReadings& now = Screen()->GetReadings();
        return now.tick != firstTick && !now.lists[KP_LIST_RMS].empty();
    }));
    // The lambda is called on the spot; it just builds the close event.
    driver.ui().InjectInput([] {
        gui::InputEvent close;
        close.kind = gui::InputEvent::Kind::Close;
        return close;
    }());
    ASSERT_TRUE(RunUntil([this] { return dialog->CleanupDone(); })) << "the close waited for nothing";
    const std::string lines = ReadReport();
    // One line from each run. A third would mean that the close wrote the report a second time.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    EXPECT_TRUE(shown.empty()) << platform::WideToUtf8(shown.front());
    EXPECT_TRUE(fs::exists(fs::path(platform::WideToUtf8(GetCalibCfgPath()))));
}

// Looks for the report's notice on every tick of its own timer, which runs in whatever loop the
// window layer is in (also while the app waits with the notice up).
class NoticeWatch : public gui::Window {
public:
    NoticeWatch(gui::test::Driver& driver, fs::path report) : m_driver(driver), m_report(std::move(report)) {}

    void OnTimer(gui::UINT) override
    {
        // The notice is looked up anew on each tick and no pointer to it is kept, since it can be
        // gone by the next one.
        widgets::CNotifyWnd* notice = Find(m_driver.ui().Top());
        if (notice == nullptr) {
            return;
        }
        const std::uint32_t now = m_driver.clock().Now();
        // Everything is recorded at the first sighting; later ticks only move the last time on.
        // The difference between the two is how long the notice stood.
        if (!seen) {
            seen = true;
            first = now;
            text = notice->NoticeText();
            barText = notice->Bar() ? notice->Bar()->BarText() : L"";
            visible = notice->IsVisible();
            rect = notice->WindowRect();
            // Kept for comparison with the same place after the notice has gone.
            picture = m_driver.Snapshot(rect);
            // With an error code the file check does not throw out of the timer call.
            std::error_code error;
            reportBefore = fs::exists(m_report, error);
            const fs::path pictures = fs::path(KM7_BINARY_DIR) / "tests" / "calibration" / "pictures";
            fs::create_directories(pictures);
            m_driver.SavePng((pictures / "calibration-report-notice.png").string());
        }
        last = now;
    }

    bool seen = false;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::wstring text;
    std::wstring barText;
    bool visible = false;
    gui::Rect rect;
    gui::Bitmap picture;
    // Starts as true, so the check for a missing report can pass only if the notice was really
    // seen.
    bool reportBefore = true;

private:
    // Searches the window and then its children, depth first; null means that no notice is up.
    static widgets::CNotifyWnd* Find(gui::Window* window)
    {
        if (window == nullptr) {
            return nullptr;
        }
        if (auto* notice = dynamic_cast<widgets::CNotifyWnd*>(window)) {
            return notice;
        }
        for (gui::Window* child : window->Children()) {
            if (widgets::CNotifyWnd* notice = Find(child)) {
                return notice;
            }
        }
        return nullptr;
    }

    // A reference, so the driver must live longer than the watch.
    gui::test::Driver& m_driver;
    fs::path m_report;
};

// The report goes out under the notice "Export to csv" at 100 %, which stands for a second of the
// window clock before the report is written and then goes.
TEST_F(ScreenModulCalibTest, TheReportIsWrittenUnderItsNoticeAfterASecond)
{
    NoticeWatch watch(driver, report);
    ASSERT_TRUE(watch.Create(dialog.get(), {0, 0, 1, 1}, gui::WS_CHILD, 77));
    // At a tick of 50 ms the first and last sightings can each miss up to one tick of the notice's
    // time, which is why 900 ms is enough for the full second below.
    watch.SetTimer(1, 50);
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(Screen()->IsBusy());
    ASSERT_TRUE(RunUntil([this] { return Screen()->GetView()->GetFieldValue(0) == L"3"; }));
    // The measurements are complete at this point, yet the report goes out only once the run is
    // stopped.
    EXPECT_FALSE(watch.seen) << "no notice while measuring";
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(RunUntil([this] { return !Screen()->IsBusy(); }));
    driver.RunUntilIdle();
    watch.KillTimer(1);

    ASSERT_TRUE(watch.seen);
    // Checked against the catalogue and against the literal, so a change of the catalogue's
    // wording shows too.
    EXPECT_EQ(watch.text, texts::Calib.ExportToCsv);
    EXPECT_EQ(watch.text, L"Export to csv");
    EXPECT_EQ(watch.barText, L"100%");
    EXPECT_TRUE(watch.visible);
    // Up for the second, and the report written only after it.
    EXPECT_GE(watch.last - watch.first, 900u);
    EXPECT_FALSE(watch.reportBefore);
    const std::string lines = ReadReport();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    // The notice was on the screen: its place looks different now that it is gone.
    dialog->Invalidate(true);
    driver.RunUntilIdle();
    // After the redraw the same rectangle must differ in more than 100 pixels, which proves that
    // the notice was drawn and not just created.
    EXPECT_GT(gui::test::DifferingPixels(watch.picture, driver.Snapshot(watch.rect)), 100);
    EXPECT_TRUE(shown.empty());
    // The watch is a local object inside the main window's tree, so its window is taken down
    // before it goes out of scope.
    watch.DestroyWindow();
}

}  // namespace

namespace {

// Sets the kind and the key code; the other fields of the event keep their defaults.
void Inject(gui::test::Driver& driver, gui::InputEvent::Kind kind, int vk)
{
    gui::InputEvent e;
    e.kind = kind;
    e.vk = vk;
    driver.ui().InjectInput(e);
}

// The key test over the main window: held keys are listed by their codes, released ones go.
TEST_F(ScreenModulCalibTest, TheKeyTestListsTheHeldKeysAndDropsReleasedOnes)
{
    using Kind = gui::InputEvent::Kind;
    KeyboardTest test;
    std::vector<std::wstring> texts;
    // Each step reads the list left by the step before and then sends the next keys, so the text
    // is taken after those keys were handled.
    std::vector<std::function<void()>> steps{
        [&] {
            for (int vk : {'A', 'B', 'C'}) {
                Inject(driver, Kind::KeyDown, vk);
            }
        },
        [&] {
            texts.push_back(test.TakeText());
            // The letters' codes start at A = 65, so releasing B takes 66 out of the list and
            // leaves 65 and 67.
            Inject(driver, Kind::KeyUp, 'B');
        },
        [&] {
            texts.push_back(test.TakeText());
            // With A and C still held this makes six keys, but the list holds five: 65 drops out
            // and 67 to 71 remain.
            for (int vk : {'D', 'E', 'F', 'G'}) {
                Inject(driver, Kind::KeyDown, vk);
            }
        },
        [&] {
            texts.push_back(test.TakeText());
            Inject(driver, Kind::KeyDown, 124);  // F13: the key manager's, not listed
        },
        [&] {
            texts.push_back(test.TakeText());
            Inject(driver, Kind::KeyDown, gui::VK_ESCAPE);
        },
    };
    std::size_t next = 0;
    // DoModal does not return until the dialog ends, so the steps run from the idle callback of
    // its loop, one per call, until none is left.
    driver.OnIdle([&] {
        if (next >= steps.size()) {
            return false;
        }
        steps[next++]();
        return true;
    });
    // The Escape of the last step closes the dialog with the result 2.
    EXPECT_EQ(test.DoModal(), 2);
    // The callback refers to locals of this test and must be removed before they go.
    driver.OnIdle({});
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], L"65\n66\n67");
    EXPECT_EQ(texts[1], L"65\n67");
    EXPECT_EQ(texts[2], L"67\n68\n69\n70\n71") << "the last five pressed";
    EXPECT_EQ(texts[3], texts[2]);
}

}  // namespace
