/*
 * Tests the battery indicator from the power files it reads to the picture, log lines and
 * questions it gives out. A fake sysfs tree in a temporary folder plays the kernel's part; the
 * fixture hands the checker a power source that reads this tree, so a test changes the files and
 * then calls the checker or lets time pass. Questions go to a recording function that returns a
 * preset answer instead of opening a dialog. The log, the battery levels and the skin are global
 * state, so the fixture sets them up anew for each test.
 */
#include "widgets/BatteryChecker.hpp"

#include "KeyBarFixture.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "widgets/Skin.hpp"
#include "support/TempDir.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include "TestPaths.hpp"

using namespace widgets;

namespace {

namespace fs = std::filesystem;

// A power-supply class with one battery and one mains supply, as the kernel shows them.
class FakeSysfs {
public:
    FakeSysfs() { SetMains(false); }

    void SetBattery(const std::string& capacity, const std::string& status)
    {
        Write("BAT0/type", "Battery");
        Write("BAT0/present", "1");
        Write("BAT0/capacity", capacity);
        Write("BAT0/status", status);
    }
    void SetMains(bool online)
    {
        Write("AC/type", "Mains");
        Write("AC/online", online ? "1" : "0");
    }
    // Leaves the charge alone, so an alarm that ends after this ends because of the mains and not
    // because of a higher percentage.
    void Plug() { SetMains(true); Write("BAT0/status", "Charging"); }
    fs::path Root() const { return m_dir.Path(); }

private:
    void Write(const std::string& name, const std::string& value)
    {
        const fs::path path = m_dir.Path() / "class/power_supply" / name;
        fs::create_directories(path.parent_path());
        // Opening the file replaces the old value, and the temporary stream is closed at the end
        // of the statement, so the next reading finds the complete new one.
        std::ofstream(path) << value << "\n";
    }
    km7test::TempDir m_dir;
};

TEST(PowerStatusTest, SysfsTreesGiveTheFourValues)
{
    struct Case {
        const char* name;
        const char* capacity;  // nullptr: no battery
        const char* status;
        bool mains;
        BatteryValues expected;
    };
    const Case cases[] = {
        {"desktop without any supply runs on mains", nullptr, "", false, {100, false, true, false}},
        {"discharging on battery", "42", "Discharging", false, {42, false, false, true}},
        {"charging on mains", "80", "Charging", true, {80, true, true, true}},
        {"full on mains", "100", "Full", true, {100, false, true, true}},
        {"unreadable charge reads 100", "", "Discharging", false, {100, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case, since supplies left by the case before would change the
        // result.
        km7test::TempDir dir;
        const fs::path supplies = dir.Path() / "class/power_supply";
        fs::create_directories(supplies);
        if (c.mains) {
            fs::create_directories(supplies / "AC");
            std::ofstream(supplies / "AC/type") << "Mains\n";
            std::ofstream(supplies / "AC/online") << "1\n";
        }
        if (c.capacity) {
            fs::create_directories(supplies / "BAT0");
            std::ofstream(supplies / "BAT0/type") << "Battery\n";
            // An empty capacity differs from a null one: the battery folder exists but has no
            // capacity file, and the charge is then taken as 100.
            if (*c.capacity) {
                std::ofstream(supplies / "BAT0/capacity") << c.capacity << "\n";
            }
            std::ofstream(supplies / "BAT0/status") << c.status << "\n";
        }
        const PowerStatus status = ReadPowerStatus(dir.Path());
        EXPECT_EQ(BatteryValuesOf(status), c.expected);
        EXPECT_EQ(status.batteryLifeTime, -1);
        EXPECT_EQ(status.batteryFullLifeTime, -1);
    }
}

TEST(PowerStatusTest, PictureEntryByCharge)
{
    // For the limits at 7, 8, 20 and 50 both sides are tested: 19 still gives picture 3 while 20
    // gives 4, so a limit moved by one fails here.
    const std::pair<int, int> cases[] = {{0, 1},  {6, 1},  {7, 2},  {8, 3},   {19, 3},
                                         {20, 4}, {49, 4}, {50, 5}, {75, 6}, {100, 6}};
    for (const auto& [percent, index] : cases) {
        EXPECT_EQ(BatteryPictureIndex(percent), index) << percent;
    }
}

class BatteryCheckerTest : public keytest::MainWindowFixture {
protected:
    BatteryCheckerTest() : MainWindowFixture(2) {}

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ResetAppLogForTest();
        appLog.SetLevel(1);
        appLog.Open(km7test::WidePath(m_logDir.Path() / "app.log"), 100000, 2);
        savedLevels = instrumentConfig.batteryLevels;
        // Default levels keep the tests independent of what the shared configuration holds;
        // TearDown puts the saved ones back.
        instrumentConfig.batteryLevels = Tools::BatteryLevels();
        GetSkin().skinFolder = km7test::WidePath(fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp");
        sysfs.SetBattery("50", "Discharging");
        // Reads the tree again at each call, so a change to the files counts from the next reading
        // on.
        checker.SetPowerSource([this] { return ReadPowerStatus(sysfs.Root()); });
        checker.SetMessageBoxRunner([this](const std::wstring& heading, unsigned flags) {
            asked.push_back({heading, flags});
            return answer;
        });
    }
    void TearDown() override
    {
        checker.DestroyWindow();
        instrumentConfig.batteryLevels = savedLevels;
        ResetAppLogForTest();
        MainWindowFixture::TearDown();
    }

    // Every line of the log files, in order of writing.
    int CountLogLines(const std::string& text)
    {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(m_logDir.Path())) {
            std::ifstream file(entry.path());
            std::string line;
            while (std::getline(file, line)) {
                // getline cuts only the line feed; a carriage return left behind would defeat the
                // comparison with the line's end below.
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                const auto at = line.find(text);
                // Counts a line only if the text reaches its very end, whatever stands before it.
                // A message that goes on after the text is not counted.
                count += at != std::string::npos && at + text.size() == line.size() ? 1 : 0;
            }
        }
        return count;
    }
    // Needs an index from the picture table: the -1 that DrawnIndex gives in diagnostics mode
    // would turn into a huge subscript. The narrowing keeps names intact as long as they are plain
    // ASCII.
    std::string FileOf(int index) const
    {
        std::string name;
        for (const wchar_t c : std::wstring(BatteryPictures()[static_cast<std::size_t>(index)].file)) {
            name += static_cast<char>(c);
        }
        return name;
    }

    FakeSysfs sysfs;
    BatteryChecker checker;
    std::vector<std::pair<std::wstring, unsigned>> asked;
    unsigned answer = MB_CONTINUE;
    Tools::BatteryLevels savedLevels;

private:
    km7test::TempDir m_logDir;
};

TEST_F(BatteryCheckerTest, ThresholdsDefaultToSixAndFour)
{
    ASSERT_TRUE(checker.Create(&main));
    EXPECT_EQ(checker.LowThreshold(), 6);
    EXPECT_EQ(checker.SecondThreshold(), 4);
    EXPECT_FALSE(BatteryPictures()[2].bitmap.IsNull()) << "the shipped skin has the pictures";
    EXPECT_EQ(checker.NormalRect().Width(), BatteryPictures()[0].bitmap.Width());
    EXPECT_EQ(checker.NormalRect().bottom, main.ClientRect().bottom - 3);
}

TEST_F(BatteryCheckerTest, SevenPercentShowsTheWarningPictureWithoutAlarm)
{
    // One above the low threshold of 6: the warning picture is shown, but no alarm starts or is
    // logged.
    sysfs.SetBattery("7", "Discharging");
    ASSERT_TRUE(checker.Create(&main));
    EXPECT_EQ(FileOf(checker.DrawnIndex()), "25!.bmp");
    EXPECT_FALSE(checker.AlarmOn());
    EXPECT_FALSE(checker.IsLow());
    EXPECT_EQ(CountLogLines("battery low"), 0);
}

TEST_F(BatteryCheckerTest, LowChargeBlinksUntilPluggedIn)
{
    // Equal to the low threshold, which is enough for the alarm.
    sysfs.SetBattery("6", "Discharging");
    ASSERT_TRUE(checker.Create(&main));
    EXPECT_TRUE(checker.AlarmOn());
    EXPECT_EQ(FileOf(checker.DrawnIndex()), "10.bmp");
    std::vector<std::string> drawn;
    for (int i = 0; i < 4; ++i) {
        // Each period swaps the picture, so four periods give two full cycles, while the log line
        // for the low battery is not repeated.
        driver.Advance(BatteryChecker::BLINK_MS);
        drawn.push_back(FileOf(checker.DrawnIndex()));
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"10!.bmp", "10.bmp", "10!.bmp", "10.bmp"}));
    EXPECT_EQ(CountLogLines("battery low"), 1);

    sysfs.Plug();
    // Update is not called here: one blink period is enough for the checker to see the mains and
    // end the alarm itself.
    driver.Advance(BatteryChecker::BLINK_MS);
    EXPECT_FALSE(checker.AlarmOn());
    EXPECT_FALSE(checker.BlinkPhase());
    const int paints = checker.PaintCount();
    driver.Advance(5 * BatteryChecker::BLINK_MS);
    EXPECT_EQ(checker.PaintCount(), paints) << "the blink timer is stopped";
    EXPECT_EQ(CountLogLines("battery low"), 1);
}

TEST_F(BatteryCheckerTest, UnknownChargeShowsTheFullPicture)
{
    ASSERT_TRUE(checker.Create(&main));
    PowerStatus status;
    status.acLineStatus = 0;
    status.batteryFlag = 0;
    // A percentage of 255 is taken as 100, so a record without a known charge raises no alarm.
    status.batteryLifePercent = 255;
    checker.Apply(status);
    EXPECT_EQ(checker.Values().percent, 100);
    EXPECT_EQ(FileOf(checker.DrawnIndex()), "100.bmp");
    EXPECT_FALSE(checker.AlarmOn());
}

TEST_F(BatteryCheckerTest, EqualUpdatesWriteOneLine)
{
    ASSERT_TRUE(checker.Create(&main));
    checker.Update();
    checker.Update();
    // Creation and two updates are three readings, but equal values are logged once; the change
    // from 50 to 49 below is enough for a new line.
    EXPECT_EQ(CountLogLines("battery: 50%, charging: no, plugged: no, battery: yes"), 1);
    sysfs.SetBattery("49", "Discharging");
    checker.Update();
    EXPECT_EQ(CountLogLines("battery: 49%, charging: no, plugged: no, battery: yes"), 1);
}

TEST_F(BatteryCheckerTest, CheckLowAsksOnlyWithTheAlarmOn)
{
    ASSERT_TRUE(checker.Create(&main));
    EXPECT_FALSE(checker.CheckLow(true));
    EXPECT_TRUE(asked.empty());

    // No Update follows, so CheckLow has to fetch the new charge itself before it decides.
    sysfs.SetBattery("5", "Discharging");
    answer = MB_CONTINUE;
    EXPECT_FALSE(checker.CheckLow(true));
    answer = MB_STOP_MEAS;
    EXPECT_TRUE(checker.CheckLow(true));
    // Called with true, CheckLow offers two buttons and returns true for stopping and false for
    // going on. Called with false, it offers OK alone and returns true.
    answer = MB_OK;
    EXPECT_TRUE(checker.CheckLow(false));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].first, L"Battery Low");
    EXPECT_EQ(asked[0].second, MB_CONTINUE | MB_STOP_MEAS);
    EXPECT_EQ(asked[2].second, MB_OK);
}

TEST_F(BatteryCheckerTest, PowerDiagnosticsShowTheRawRecord)
{
    checker.SetPowerDiagnostics(true);
    sysfs.SetBattery("42", "Charging");
    sysfs.SetMains(true);
    ASSERT_TRUE(checker.Create(&main, {10, 700, 200, 790}));
    const auto lines = checker.DiagnosticLines();
    // The bytes are hexadecimal: the third, 2a, is 2 * 16 + 10 = 42, the charge set above. The
    // short form further down drops the fourth.
    EXPECT_EQ(lines[0], L"01, 08, 2a, 00");
    EXPECT_EQ(lines[1], L"-1s, -1s");
    EXPECT_EQ(checker.NormalRect().top, 700);
    EXPECT_EQ(checker.DrawnIndex(), -1);
    checker.SetShortDiagnostics(true);
    EXPECT_EQ(checker.DiagnosticLines()[0], L"01, 08, 2a");
}

// Records what is posted to the main window.
class MainRecorder : public gui::Window {
public:
    std::vector<gui::UINT> posted;
    gui::LRESULT WindowProc(const gui::Msg& msg) override
    {
        // Keeps application messages only; ordinary window traffic would spoil the exact
        // comparison of the list.
        if (msg.id >= gui::WM_APP) {
            posted.push_back(msg.id);
        }
        return gui::Window::WindowProc(msg);
    }
};

TEST_F(BatteryCheckerTest, DoubleClickAsksForPrintScreenWhenSetUp)
{
    for (const int setting : {0, 1, 2}) {
        SCOPED_TRACE(setting);
        MainRecorder recorder;
        ASSERT_TRUE(recorder.Create(&main, main.ClientRect(), gui::WS_CHILD | gui::WS_VISIBLE));
        // The fixture's checker is not used because the indicator's parent has to be the recorder.
        BatteryChecker indicator;
        indicator.SetPowerSource([this] { return ReadPowerStatus(sysfs.Root()); });
        indicator.SetPrintScreenSetting(setting);
        ASSERT_TRUE(indicator.Create(&recorder));
        driver.RunUntilIdle();
        driver.Advance(1000);
        driver.DoubleClick(Middle(indicator));
        // The whole list is compared, so setting 0 must post nothing and settings 1 and 2 exactly
        // one message.
        EXPECT_EQ(recorder.posted, setting > 0 ? std::vector<gui::UINT>{BatteryChecker::WM_PRINT_SCREEN}
                                               : std::vector<gui::UINT>{});
        indicator.DestroyWindow();
        recorder.DestroyWindow();
    }
}

// One row of the indicator at every picture and both blink phases, written for a person to look
// at (build/tests/widgets/pictures/battery_states.png).
TEST_F(BatteryCheckerTest, PicturesLeaveTheKeyColourOutAndBlinkVisibly)
{
    ASSERT_TRUE(checker.Create(&main));
    const gui::Size size{checker.NormalRect().Width(), checker.NormalRect().Height()};
    std::vector<gui::Bitmap> shots;
    for (const char* percent : {"100", "60", "30", "10", "7", "5"}) {
        sysfs.SetBattery(percent, "Discharging");
        checker.Update();
        driver.RunUntilIdle();
        shots.push_back(driver.Snapshot(checker.SurfaceRect()));
    }
    // The last shot was taken at 5 percent in the first blink phase; one period later the same
    // charge shows the other picture, which becomes shot 6.
    driver.Advance(BatteryChecker::BLINK_MS);
    ASSERT_EQ(FileOf(checker.DrawnIndex()), "10!.bmp");
    shots.push_back(driver.Snapshot(checker.SurfaceRect()));

    gui::Bitmap row = gui::Bitmap::Create(size.cx * static_cast<int>(shots.size()), size.cy);
    int keyed = 0;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        for (int y = 0; y < size.cy; ++y) {
            for (int x = 0; x < size.cx; ++x) {
                const gui::COLORREF c = shots[i].Pixel(x, y);
                // The key colour marks the parts of a picture that must not be drawn, so a single
                // such pixel on the screen means they were copied too.
                keyed += c == BatteryChecker::PICTURE_KEY ? 1 : 0;
                row.SetPixel(static_cast<int>(i) * size.cx + x, y, c);
            }
        }
    }
    EXPECT_EQ(keyed, 0);
    int differing = 0;
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            // Shots 5 and 6 have the same charge and differ only in the blink phase.
            differing += shots[5].Pixel(x, y) != shots[6].Pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(differing, 0) << "the two blink phases look different";
    const fs::path dir = fs::path(KM7_BINARY_DIR) / "tests" / "widgets" / "pictures";
    fs::create_directories(dir);
    EXPECT_TRUE(row.SavePng((dir / "battery_states.png").string()));
}

}  // namespace

// A skin folder of the work root that has no battery pictures (the user's own skin, or none yet):
// they come from the program's pictures, nothing is logged missing, and the indicator is drawn.
TEST_F(BatteryCheckerTest, PicturesTheSkinLacksComeFromTheProgramsPictures)
{
    km7test::TempDir skin;
    // SetUp assigns the skin folder anew for each test but not the fallback, which is therefore
    // saved here and put back at the end.
    const std::wstring savedFallback = GetSkin().fallbackFolder;
    GetSkin().skinFolder = km7test::WidePath(skin.Path());
    GetSkin().fallbackFolder = km7test::WidePath(fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp");
    ASSERT_TRUE(checker.Create(&main));
    for (const BatteryPicture& picture : BatteryPictures()) {
        EXPECT_FALSE(picture.bitmap.IsNull()) << platform::WideToUtf8(picture.file);
    }
    EXPECT_EQ(CountLogLines("battery picture missing: " + (skin.Path() / "battery2" / "10.bmp").string()), 0);
    driver.RunUntilIdle();
    const gui::Bitmap shown = driver.Snapshot(checker.SurfaceRect());
    // A flat background would give one colour; three or more show that something was drawn on it.
    std::map<gui::COLORREF, int> colours;
    for (int y = 0; y < shown.Height(); ++y) {
        for (int x = 0; x < shown.Width(); ++x) {
            ++colours[shown.Pixel(x, y)];
        }
    }
    EXPECT_GE(colours.size(), 3u) << "the picture is drawn";
    // Without the program's pictures either, the missing one is named.
    checker.DestroyWindow();
    GetSkin().fallbackFolder.clear();
    // Creating the window again loads the pictures again, now without a fallback. The log had no
    // such line before, so the one counted below comes from this call.
    ASSERT_TRUE(checker.Create(&main));
    EXPECT_TRUE(BatteryPictures()[1].bitmap.IsNull());
    EXPECT_EQ(CountLogLines("battery picture missing: " + (skin.Path() / "battery2" / "10.bmp").string()), 1);
    GetSkin().fallbackFolder = savedFallback;
}
