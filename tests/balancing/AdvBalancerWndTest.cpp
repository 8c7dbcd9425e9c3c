#include "balancing/AdvBalancerWnd.hpp"
#include "balancing/AdvBalancerAlgorithm.hpp"
#include "dialogs/BalUnitsDialog.hpp"

#include "buffers/BlockHeader.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/BalancingRecords.hpp"

#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "storage/InstrumentDisc.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/DialogFixture.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using k6120::AdvBalancerModel;
using k6120::AdvBalancerSettings;
using k6120::AdvBalancerWnd;
using k6120::PointReading;

namespace {

namespace fs = std::filesystem;

std::string PythonWithNumpy()
{
    for (const std::string& candidate : {km7test::Python3(), std::string("/usr/bin/python3")}) {
        if (!candidate.empty() && std::system((candidate + " -c 'import numpy' 2>/dev/null").c_str()) == 0) {
            return candidate;
        }
    }
    return {};
}

AdvBalancerSettings WndLayout(std::uint32_t planes, std::uint32_t points)
{
    AdvBalancerSettings settings;
    settings.planes = planes;
    settings.points = points;
    settings.channels.clear();
    for (std::uint32_t i = 0; i < points; ++i) {
        settings.channels.push_back(static_cast<std::int32_t>(i % 8));
    }
    settings.removeTrial.assign(planes, 1);
    settings.keepTrialTemporarily.assign(planes, 0);
    settings.Normalize();
    return settings;
}

double Number(const std::wstring& text) { return std::wcstod(text.c_str(), nullptr); }

// The window of one project on a main window with the new-style key bar. Dialogs are answered
// while the loop is idle inside them: a number editor takes the next typed text (or Esc), a
// message box its answer key (No for questions, Enter otherwise).
class AdvBalancerWndTest : public dialogtest::DialogFixture {
protected:
    AdvBalancerWndTest() : DialogFixture(2) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        savedGlobals = globals;
        if (!widgets::GetGdiResourceSet().guiFontSet.IsCreated()) {
            widgets::GetGdiResourceSet().guiFontSet.Create(L"Arial", 400);
        }
        // A loop with nothing to do and nothing scheduled fails the test (a dialog nobody answers),
        // except while it waits for the solver's thread to post its end.
        driver.ui().SetStarvedHook([this](const std::string& text) {
            if (!waitingForSolver) {
                ADD_FAILURE() << text;
            }
        });
        driver.OnIdle([this] { return Answer(); });
        // A new project asks for its settings and then its units first; these tests keep the
        // settings they made. A dialog left unanswered would starve the loop, which fails the test.
        basicDialog = k6120::AdvBalancerBasicDialog().Register([this](AdvBalancerSettings&) {
            ++settingsAsked;
            return false;
        });
        unitsDialog = k6120::AdvBalancerUnitsDialog().Register([this](k6120::BalancerSettings&) {
            ++unitsAsked;
            return false;
        });
    }
    void TearDown() override
    {
        driver.OnIdle({});
        wnd.reset();
        k6120::SetAdvBalancerTestMode(false);
        // The units a test chose are the instrument's; the next test starts from the ones before.
        globals = savedGlobals;
        DialogFixture::TearDown();
    }

    void Open(const AdvBalancerSettings& settings, const std::wstring& name = L"job")
    {
        model = AdvBalancerModel(settings);
        ASSERT_EQ(model.SaveAs(km7test::WidePath(dir / "KM7advbalancer" / "job")), 0);
        wnd = std::make_unique<AdvBalancerWnd>(&main, name, &model);
        wnd->messageShown = [this](const std::wstring& h, const std::wstring& t) { shown.push_back(h + L"|" + t); };
        wnd->Move(widgets::GetGuiMetrics().contentArea);
        wnd->OnProjectOpened();
        wnd->SetFocus();
        driver.RunUntilIdle();
    }

    bool Answer()
    {
        for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
            if (auto* box = dynamic_cast<widgets::CMsgDlg*>(w)) {
                int key = gui::VK_RETURN;
                for (const auto& [vk, flag] : box->KeyTable()) {
                    if (flag == widgets::MB_NO) {
                        key = vk;
                    }
                }
                boxes.push_back(box->HeadingText());
                Key(key)();
                return true;
            }
            if (auto* edit = dynamic_cast<widgets::CTextEditDlg*>(w)) {
                if (typed.empty()) {
                    editors.push_back(edit->HeadingDisplay().Text() + L"=<esc>");
                    Key(gui::VK_ESCAPE)();
                    return true;
                }
                const std::wstring text = typed.front();
                typed.pop_front();
                editors.push_back(edit->HeadingDisplay().Text() + L"=" + text);
                for (const wchar_t c : text) {
                    gui::InputEvent e;
                    e.kind = gui::InputEvent::Kind::KeyDown;
                    e.vk = c == L'.' ? 0xBE : c == L'-' ? 0xBD : static_cast<int>(std::towupper(c));
                    e.text = std::wstring(1, c);
                    driver.ui().InjectInput(e);
                    e.kind = gui::InputEvent::Kind::KeyUp;
                    e.text.clear();
                    driver.ui().InjectInput(e);
                }
                Key(gui::VK_RETURN)();
                return true;
            }
        }
        return false;
    }

    // The screen passes its keys to the project window; here the window has the focus.
    void Press(int vk)
    {
        wnd->SetFocus();
        Key(vk)();
        driver.RunUntilIdle();
    }

    // Handles messages until the window is no longer busy, at most 60 s.
    bool WaitUntilIdle()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        waitingForSolver = true;
        while (wnd->IsBusyFlag() && std::chrono::steady_clock::now() < deadline) {
            driver.ui().PumpOne(true);
        }
        waitingForSolver = false;
        driver.RunUntilIdle();
        return !wnd->IsBusyFlag();
    }

    km7test::TempDir dir;
    AdvBalancerModel model;
    std::unique_ptr<AdvBalancerWnd> wnd;
    std::deque<std::wstring> typed;
    std::vector<std::wstring> editors;
    std::vector<std::wstring> boxes;
    std::vector<std::wstring> shown;
    utils::HookRegistration basicDialog;
    utils::HookRegistration unitsDialog;
    InstrumentGlobals savedGlobals;
    int settingsAsked = 0;
    int unitsAsked = 0;
    bool waitingForSolver = false;
};

struct Job {
    double speed = 25;
    double amplitudes[3][3] = {{4.2, 2.5, 3.1}, {6.8, 3.0, 2.2}, {3.9, 5.6, 4.4}};
    double phases[3][3] = {{30, 120, -75}, {75, 150, -20}, {10, 170, -120}};
    double trialMass[2] = {12, 8};
    double trialAngle[2] = {45, 190};
};

// numpy's least-squares weights (mass, angle) for the job with both trial weights removed.
std::vector<std::pair<double, double>> NumpyWeights(const std::string& python, const Job& job, const fs::path& folder)
{
    std::ostringstream script;
    script.precision(17);
    script << "import numpy as np, cmath, math\n";
    script << "def c(m,a): return m*cmath.exp(1j*math.radians(a))\n";
    script << "r=[";
    for (const auto& run : {0, 1, 2}) {
        script << "[";
        for (int i = 0; i < 3; ++i) {
            script << "c(" << job.amplitudes[run][i] << "," << job.phases[run][i] << "),";
        }
        script << "],";
    }
    script << "]\nw=[c(" << job.trialMass[0] << "," << job.trialAngle[0] << "),c(" << job.trialMass[1] << ","
           << job.trialAngle[1] << ")]\n";
    script << "a=np.array([[(r[p+1][i]-r[0][i])/w[p] for p in range(2)] for i in range(3)])\n";
    script << "x=np.linalg.lstsq(a,-np.array(r[0]),rcond=None)[0]\n";
    script << "for v in x: print(abs(v), math.degrees(cmath.phase(v)))\n";
    const fs::path py = folder / "weights.py";
    std::ofstream(py) << script.str();
    const std::string command = python + " '" + py.string() + "' > '" + (folder / "weights.txt").string() + "'";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    std::ifstream in(folder / "weights.txt");
    std::vector<std::pair<double, double>> out;
    double m = 0, a = 0;
    while (in >> m >> a) {
        out.emplace_back(m, a);
    }
    return out;
}

std::wstring Text(double x)
{
    std::ostringstream s;
    s << x;
    const std::string t = s.str();
    return std::wstring(t.begin(), t.end());
}

}  // namespace

// A two-plane, three-point job typed by keys: speed and readings of the initial run, trial
// weights and readings of both trial runs; the solver runs on its thread and the result page
// shows numpy's least-squares weights.
TEST_F(AdvBalancerWndTest, JobEnteredByKeysShowsTheSolversWeights)
{
    const std::string python = PythonWithNumpy();
    if (python.empty()) {
        GTEST_SKIP() << "no python with numpy";
    }
    const Job job;
    Open(WndLayout(2, 3));
    EXPECT_EQ(wnd->GetPageTitle(), L"Initial Run");
    ASSERT_NE(wnd->SpeedEntry(), nullptr);
    ASSERT_EQ(wnd->AmplitudeEntries().size(), 3u);

    // Initial run: one Tab starts the whole sequence speed, A amplitude, A phase, B ...
    typed.push_back(Text(job.speed));
    for (int i = 0; i < 3; ++i) {
        typed.push_back(Text(job.amplitudes[0][i]));
        typed.push_back(Text(job.phases[0][i]));
    }
    Press(gui::VK_TAB);
    EXPECT_TRUE(typed.empty());
    ASSERT_EQ(editors.size(), 7u);
    EXPECT_EQ(editors[0], L"Speed [Hz]=25");
    EXPECT_EQ(editors[1], L"Point A - Amplitude [mm/s]=4.2");
    EXPECT_EQ(editors[6], L"Point C - Phase [°]=-75");
    EXPECT_DOUBLE_EQ(model.GetReading(0, 1).phase, 120.0);
    EXPECT_DOUBLE_EQ(model.GetReading(0, 2).speed, 25.0);
    EXPECT_FALSE(wnd->IsBusyFlag());
    EXPECT_EQ(model.GetErrorFlags(), 0u);
    EXPECT_EQ(model.GetWarningFlags(), 0u);

    for (std::uint32_t run = 1; run <= 2; ++run) {
        Press(gui::VK_DOWN);
        ASSERT_EQ(wnd->GetRun(), run);
        EXPECT_EQ(wnd->GetPageTitle(), L"Trial Run " + std::to_wstring(run));
        ASSERT_NE(wnd->TrialMassEntry(), nullptr);
        EXPECT_EQ(wnd->SpeedEntry(), nullptr);
        // F10: mass, then the angle at once.
        typed = {Text(job.trialMass[run - 1]), Text(job.trialAngle[run - 1])};
        Press(gui::VK_F10);
        EXPECT_TRUE(typed.empty());
        for (int i = 0; i < 3; ++i) {
            typed.push_back(Text(job.amplitudes[run][i]));
            typed.push_back(Text(job.phases[run][i]));
        }
        Press(gui::VK_TAB);
        EXPECT_TRUE(typed.empty());
    }
    // An angle of 190 is kept as -170.
    EXPECT_DOUBLE_EQ(model.GetTrialWeight(1).angle, -170.0);
    // The first trial run asked whether to keep its weight (answered No).
    EXPECT_NE(std::find(boxes.begin(), boxes.end(),
                        platform::FormatWide(texts::BalancerBasicDlg.KeepTrialQuestion2, 1)),
              boxes.end());

    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(model.GetSolutionCount(2), 2u);
    Press(gui::VK_DOWN);
    ASSERT_TRUE(wnd->IsResultPage());
    EXPECT_EQ(wnd->GetPageTitle(), texts::Balancer.Result);
    // Leaving the last trial run: remove the weight of plane 2.
    EXPECT_EQ(boxes.back(), platform::FormatWide(texts::BalancerBasicDlg.RemoveTrialInfo2, 2));

    const auto expected = NumpyWeights(python, job, dir.Path());
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(wnd->MassResultEntries().size(), 2u);
    for (std::size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const std::wstring mass = wnd->MassResultEntries()[0][p]->GetText();
        const std::wstring angle = wnd->AngleResultEntries()[0][p]->GetText();
        EXPECT_NEAR(Number(mass), expected[p].first, 0.01 * expected[p].first + 0.01) << platform::WideToUtf8(mass);
        EXPECT_NEAR(Number(angle), expected[p].second, 0.051) << platform::WideToUtf8(angle);
    }
    // Three points, two planes: residuals of both solutions.
    EXPECT_EQ(wnd->ResidualEntries().size(), 2u);
    EXPECT_TRUE(driver.SavePng((fs::path(KM7_BINARY_DIR) / "adv_balancer_result_page_2x3.png").string()));

    // Up goes back to the run page of the same run; the project was saved with the results.
    Press(gui::VK_UP);
    EXPECT_FALSE(wnd->IsResultPage());
    AdvBalancerModel saved;
    ASSERT_EQ(saved.Load(model.GetFolder()), 0);
    EXPECT_EQ(saved.GetSolutionCount(2), 2u);
}

// While the solver runs every edit shows "Wait" and changes nothing; its end clears busy.
TEST_F(AdvBalancerWndTest, EditsWhileBusyShowWaitAndChangeNothing)
{
    Open(WndLayout(2, 3));
    for (std::uint32_t r = 0; r < 3; ++r) {
        for (std::uint32_t i = 0; i < 3; ++i) {
            model.SetReading(r, i, PointReading{0, 2.0 + r + i, 40.0 * (r + 1) + 25.0 * i, 25.0});
        }
    }
    model.SetTrialWeight(1, 10.0, 30.0);
    model.SetTrialWeight(2, 10.0, 100.0);
    wnd->ShowPage(2, false);
    const auto amplitudes = [&] {
        std::vector<double> out;
        for (const auto& run : model.Readings()) {
            for (const PointReading& r : run) {
                out.push_back(r.amplitude);
                out.push_back(r.phase);
            }
        }
        return out;
    };
    const auto before = amplitudes();
    wnd->CalculateRun(2);
    ASSERT_TRUE(wnd->IsBusyFlag());
    typed = {L"99", L"99"};
    // Straight into the window's key handling, before the end message can be handled.
    EXPECT_TRUE(wnd->HandleScreenKey(gui::VK_TAB));
    ASSERT_NE(wnd->WaitNotice(), nullptr);
    EXPECT_EQ(wnd->WaitNotice()->NoticeText(), L"Wait");
    EXPECT_TRUE(wnd->HandleScreenKey(gui::VK_F10));
    EXPECT_FALSE(wnd->ConfirmDeleteNextRuns());
    wnd->ApplyEnteredValues();
    wnd->OnChannelChanged(0);
    EXPECT_EQ(typed.size(), 2u);  // no editor opened
    EXPECT_TRUE(editors.empty());
    EXPECT_EQ(amplitudes(), before);
    EXPECT_EQ(model.GetChannel(0), 0);

    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(wnd->WaitNotice(), nullptr);  // gone with the rebuild
    EXPECT_EQ(model.GetSolutionCount(2), 2u);
    EXPECT_FALSE(wnd->IsBusy());
}

// Key R fills random values only in the test mode and never over measured runs.
TEST_F(AdvBalancerWndTest, RandomValuesOnlyInTestModeAndNeverOverMeasuredRuns)
{
    Open(WndLayout(2, 3));
    Press('R');
    EXPECT_FALSE(model.HasRuns());

    model.SetReading(0, 0, PointReading{0, 3.0, 10.0, 25.0});
    k6120::SetAdvBalancerTestMode(true);
    Press('R');
    EXPECT_EQ(model.GetRunCount(), 1u);
    EXPECT_DOUBLE_EQ(model.GetReading(0, 0).amplitude, 3.0);
    EXPECT_FALSE(model.HasReadings(1));

    model.ClearRuns();
    Press('R');
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(model.GetRunCount(), 3u);
    for (std::uint32_t r = 0; r < 3; ++r) {
        for (std::uint32_t i = 0; i < 3; ++i) {
            const PointReading reading = model.GetReading(r, i);
            EXPECT_GE(reading.amplitude, 1.0);
            EXPECT_LE(reading.amplitude, 10.0);
            EXPECT_DOUBLE_EQ(reading.speed, 50.0);
        }
    }
    EXPECT_DOUBLE_EQ(model.GetTrialWeight(0).magnitude, 100.0);
}

// Pages: titles, the order of run and result pages, a phase of 190 stored as -170 and -180 as 180.
TEST_F(AdvBalancerWndTest, PagesRunInTheirOrderAndPhasesAreKeptInRange)
{
    Open(WndLayout(2, 3));
    typed = {L"25", L"1", L"190", L"2", L"-180", L"3", L"0"};
    Press(gui::VK_TAB);
    EXPECT_DOUBLE_EQ(model.GetReading(0, 0).phase, -170.0);
    EXPECT_DOUBLE_EQ(model.GetReading(0, 1).phase, 180.0);
    EXPECT_EQ(wnd->PhaseEntries()[0]->GetText(), L"-170.0");

    // Cancelling B's amplitude keeps A and stores B's entries as they stand.
    typed = {L"25", L"5", L"45"};
    Press(gui::VK_TAB);
    EXPECT_DOUBLE_EQ(model.GetReading(0, 0).amplitude, 5.0);
    EXPECT_DOUBLE_EQ(model.GetReading(0, 0).phase, 45.0);
    EXPECT_DOUBLE_EQ(model.GetReading(0, 1).amplitude, 2.0);

    // Nothing below run 0; no next page from an incomplete run.
    Press(gui::VK_UP);
    EXPECT_EQ(wnd->GetRun(), 0u);
    Press(gui::VK_DOWN);
    EXPECT_EQ(wnd->GetRun(), 1u);
    EXPECT_EQ(wnd->GetPageTitle(), L"Trial Run 1");
    Press(gui::VK_DOWN);
    EXPECT_EQ(wnd->GetRun(), 1u);
    // Up on trial run 1 shows the run page of run 0 (no result pages below the last trial run).
    Press(gui::VK_UP);
    EXPECT_EQ(wnd->GetRun(), 0u);
    EXPECT_FALSE(wnd->IsResultPage());
}

// With two points on one channel the batch is A alone; Shift moves it to B, and the mark follows.
TEST_F(AdvBalancerWndTest, ShiftMovesTheBatchAndTheMark)
{
    AdvBalancerSettings settings = WndLayout(1, 3);
    settings.channels = {0, 0, -1};
    Open(settings);
    EXPECT_EQ(wnd->BatchFirst(), 0u);
    EXPECT_EQ(wnd->BatchEnd(), 1u);
    EXPECT_EQ(wnd->PointLabels()[0]->GetText(), L"A*");
    EXPECT_EQ(wnd->PointLabels()[1]->GetText(), L"B");
    Press(gui::VK_F1 + 1);
    EXPECT_EQ(wnd->PointLabels()[0]->GetText(), L"A");
    EXPECT_EQ(wnd->PointLabels()[1]->GetText(), L"B*");
    EXPECT_EQ(wnd->PointLabels()[2]->GetText(), L"C");  // channel off: never marked
    EXPECT_EQ(wnd->ChannelEntries()[2]->GetText(), L"off");
}

// The protocol: strict UTF-8, "\n" only, in its line order; nothing without its folder.
TEST_F(AdvBalancerWndTest, ProtocolFileIsUtf8InItsLineOrder)
{
    const fs::path disc = dir.Path() / "disc";
    fs::create_directories(disc);
    k6120::DiscEnvironment env;
    env.volumes = platform::VolumeSources{dir.Path() / "mounts", dir.Path() / "bylabel", dir.Path() / "sys"};
    env.fallbackFolder = km7test::WidePath(disc);
    k6120::DiscEnvironmentRegistration registration(std::move(env));

    AdvBalancerSettings settings = WndLayout(2, 3);
    settings.removeTrial = {1, 0};
    Open(settings, L"Rotor\u00e9 1");
    for (std::uint32_t r = 0; r < 3; ++r) {
        for (std::uint32_t i = 0; i < 3; ++i) {
            model.SetReading(r, i, PointReading{0, 2.0 + r + i, 40.0 * (r + 1) + 25.0 * i, 25.0});
        }
    }
    model.SetTrialWeight(1, 10.0, 30.0);
    model.SetTrialWeight(2, 10.0, 100.0);

    wnd->ExportReport();
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(fs::exists(disc / "KM7balancer_protocol"));

    fs::create_directories(disc / "KM7balancer_protocol");
    wnd->CalculateRun(2);
    ASSERT_TRUE(WaitUntilIdle());
    wnd->ExportReport();
    const fs::path file = disc / "KM7balancer_protocol" / fs::u8path("Rotor\xc3\xa9 1.txt");
    ASSERT_TRUE(fs::exists(file));
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_EQ(platform::WideToUtf8(platform::Utf8ToWide(bytes)), bytes);
    std::vector<std::string> lines;
    std::istringstream split(bytes);
    for (std::string line; std::getline(split, line);) {
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 30u);
    EXPECT_EQ(lines[0], "Name: Rotor\xc3\xa9 1");
    EXPECT_EQ(lines[1].rfind("Date, time: ", 0), 0u);
    EXPECT_EQ(lines[1].find(' ', 12), std::string::npos);
    EXPECT_EQ(lines[2], "Planes: 2");
    EXPECT_EQ(lines[3], "Points: 3");
    EXPECT_EQ(lines[4].rfind("Balancing Speed: ", 0), 0u);
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "Remove Trial Weight");
    EXPECT_EQ(lines[7], "Plane 1: yes");
    EXPECT_EQ(lines[8], "Plane 2: no");
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(lines[10], "Initial Run");
    EXPECT_EQ(lines[11].rfind("Point A: ", 0), 0u);
    EXPECT_NE(lines[11].find(" mm/s, "), std::string::npos);
    EXPECT_EQ(lines[14], "");
    EXPECT_EQ(lines[15], "Trial Run 1");
    EXPECT_EQ(lines[20], "Trial Run 2");
    EXPECT_EQ(lines[24], "");
    EXPECT_EQ(lines[25], "Correction Weight 1");
    EXPECT_EQ(lines[26], "L2");
    EXPECT_EQ(lines[27].rfind("Plane 1: ", 0), 0u);
    EXPECT_NE(lines[27].find(" g, "), std::string::npos);
    EXPECT_EQ(lines[29], "Linf");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), platform::FormatWide(texts::BalancerProtocol.Saved, texts::MenuBalancer.BalancingReport) + L"|");
}

// The run page of eight planes and 24 points, for a person to look at.
TEST_F(AdvBalancerWndTest, EightPlanesAndTwentyFourPointsFillTheRunPage)
{
    Open(WndLayout(8, 24));
    ASSERT_EQ(wnd->AmplitudeEntries().size(), 24u);
    for (std::uint32_t i = 0; i < 24; ++i) {
        model.SetReading(0, i, PointReading{0, 1.5 + i * 0.25, -170.0 + 14.5 * i, 24.75});
    }
    wnd->FillRunValues();
    driver.RunUntilIdle();
    // Every point's column lies inside the window and below the one of the block before.
    const gui::Rect c = wnd->ClientRect();
    for (std::size_t i = 0; i < 24; ++i) {
        const gui::Rect r = wnd->AmplitudeEntries()[i]->WindowRect();
        EXPECT_GT(r.Width(), 0);
        EXPECT_LE(r.right - wnd->WindowRect().left, c.right);
        if (i >= 8) {
            EXPECT_GT(r.top, wnd->AmplitudeEntries()[i - 8]->WindowRect().bottom);
        }
    }
    const fs::path png = fs::path(KM7_BINARY_DIR) / "adv_balancer_run_page_8x24.png";
    EXPECT_TRUE(driver.SavePng(png.string()));
}

// A new point count on a measured project asks "Delete all runs?"; No keeps everything. Without
// runs the settings are taken at once and the page follows them.
TEST_F(AdvBalancerWndTest, NewPointCountAsksBeforeRunsAreDeleted)
{
    Open(WndLayout(2, 3));
    model.SetReading(0, 0, PointReading{0, 3.0, 10.0, 25.0});
    AdvBalancerSettings changed = WndLayout(2, 4);
    EXPECT_FALSE(wnd->ApplySettings(changed));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), L"Delete all runs?");
    EXPECT_EQ(model.GetPoints(), 3u);
    EXPECT_TRUE(model.HasReadings(0));

    model.ClearRuns();
    boxes.clear();
    EXPECT_TRUE(wnd->ApplySettings(changed));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(model.GetPoints(), 4u);
    EXPECT_EQ(wnd->AmplitudeEntries().size(), 4u);
    AdvBalancerModel saved;
    ASSERT_EQ(saved.Load(model.GetFolder()), 0);
    EXPECT_EQ(saved.GetPoints(), 4u);
}

// While the project is measured the settings can still be refused by a busy solver.
TEST_F(AdvBalancerWndTest, SettingsAreRefusedWhileTheSolverRuns)
{
    Open(WndLayout(1, 2));
    for (std::uint32_t r = 0; r < 2; ++r) {
        for (std::uint32_t i = 0; i < 2; ++i) {
            model.SetReading(r, i, PointReading{0, 2.0 + r + i, 30.0 * (r + 1) + 25.0 * i, 25.0});
        }
    }
    model.SetTrialWeight(1, 10.0, 30.0);
    wnd->CalculateRun(1);
    ASSERT_TRUE(wnd->IsBusyFlag());
    EXPECT_FALSE(wnd->ApplySettings(WndLayout(1, 3)));
    EXPECT_NE(wnd->WaitNotice(), nullptr);
    EXPECT_EQ(model.GetPoints(), 2u);
    ASSERT_TRUE(WaitUntilIdle());
}

// One plane: "Trial Weight" and "Trial Run" without numbers, and a kept weight is announced when
// the result page of the trial run is shown.
TEST_F(AdvBalancerWndTest, OnePlaneKeepsItsTrialWeightAndSaysSo)
{
    AdvBalancerSettings settings = WndLayout(1, 2);
    settings.removeTrial = {0};
    Open(settings);
    for (std::uint32_t r = 0; r < 2; ++r) {
        for (std::uint32_t i = 0; i < 2; ++i) {
            model.SetReading(r, i, PointReading{0, 2.0 + r + i, 30.0 * (r + 1) + 25.0 * i, 25.0});
        }
    }
    model.SetTrialWeight(1, 10.0, 30.0);
    wnd->ShowPage(1, false);
    EXPECT_EQ(wnd->GetPageTitle(), L"Trial Run");
    wnd->CalculateRun(1);
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(boxes.empty());  // not on the run page of the last trial run
    Press(gui::VK_DOWN);
    ASSERT_TRUE(wnd->IsResultPage());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), L"Keep trial weight!");
    // Down on the result page shows correction run 1; up comes back to the result page.
    Press(gui::VK_DOWN);
    EXPECT_EQ(wnd->GetRun(), 2u);
    EXPECT_EQ(wnd->GetPageTitle(), L"Correction Run 1");
    Press(gui::VK_UP);
    EXPECT_EQ(wnd->GetRun(), 1u);
    EXPECT_TRUE(wnd->IsResultPage());
}

// A project whose correction run is measured but not calculated is calculated when its window
// is made, once.
TEST_F(AdvBalancerWndTest, MeasuredButUncalculatedRunIsCalculatedOnCreation)
{
    AdvBalancerSettings settings = WndLayout(1, 2);
    AdvBalancerModel prepared(settings);
    for (std::uint32_t r = 0; r < 3; ++r) {
        for (std::uint32_t i = 0; i < 2; ++i) {
            prepared.SetReading(r, i, PointReading{0, 4.0 - r + i, 30.0 * (r + 1) + 25.0 * i, 25.0});
        }
    }
    prepared.SetTrialWeight(1, 10.0, 30.0);
    k6120::AdvBalancerAlgorithm solver(nullptr);
    solver.LoadModel(prepared, 1);
    solver.Compute();
    model = solver.GetModel();
    ASSERT_TRUE(model.AreCorrectionWeightsDefined(1));
    ASSERT_FALSE(model.AreCorrectionWeightsDefined(2));
    wnd = std::make_unique<AdvBalancerWnd>(&main, L"job", &model);
    EXPECT_TRUE(wnd->IsBusyFlag());
    EXPECT_EQ(wnd->Solver().GetTargetRun(), 2u);
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(model.AreCorrectionWeightsDefined(2));
}

namespace {

// Writes one reading into a measurement as the engine would: RMS amplitude, phase, speed in Hz.
void Feed(k6120::DataBuffer* buffer, double rms, double phase, double hz, int averages)
{
    auto* aps = dynamic_cast<k6120::DataBufferAps*>(buffer);
    ASSERT_NE(aps, nullptr);
    std::lock_guard lock(buffer->Mutex());
    aps->Amplitude() = rms;
    aps->Phase() = phase;
    k6120::BlockHeader header;
    header.speed = hz;
    header.status = 0;
    header.averages = averages;
    buffer->SetBlockHeader(header, true, true);
}

}  // namespace

// A measurement takes the points of the current batch whose channel is on; the measuring tick
// carries the readings into the run with the averages done; the end calculates and saves.
TEST_F(AdvBalancerWndTest, MeasuringFillsTheBatchOfTheShownRun)
{
    AdvBalancerSettings settings = WndLayout(1, 3);
    settings.channels = {2, 2, 5};
    settings.averages = 8;
    settings.revolutions = 16;
    Open(settings);
    ASSERT_EQ(wnd->BatchEnd(), 1u);
    std::vector<k6120::DataBuffer*> buffers = wnd->CreateMeasurements();
    ASSERT_EQ(buffers.size(), 1u);
    const k6120::ApsParam& aps = buffers[0]->GetLiveSettings().block.aps;
    EXPECT_EQ(aps.channel, 2);
    EXPECT_EQ(aps.numAvg, 8u);
    EXPECT_EQ(aps.resolution, 16u);
    EXPECT_TRUE(aps.unit == settings.vibrationUnit);

    // Nothing new: nothing taken.
    wnd->OnMeasTimer();
    EXPECT_FALSE(model.HasDefinedReading(0, 0, 1));
    Feed(buffers[0], 2.5, 30.0, 25.0, 3);
    wnd->OnMeasTimer();
    driver.RunUntilIdle();
    EXPECT_DOUBLE_EQ(model.GetReading(0, 0).amplitude, 2.5);
    EXPECT_DOUBLE_EQ(model.GetReading(0, 0).phase, 30.0);
    EXPECT_DOUBLE_EQ(model.GetReading(0, 0).speed, 25.0);
    EXPECT_EQ(wnd->ProgressLabel().GetText(), L"3/8");
    EXPECT_TRUE(wnd->ProgressLabel().IsVisible());
    EXPECT_EQ(wnd->AmplitudeEntries()[0]->GetText(), L"2.50");

    wnd->OnMeasStopped();
    driver.RunUntilIdle();
    EXPECT_TRUE(wnd->MeasurementBuffers().empty());
    EXPECT_FALSE(wnd->ProgressLabel().IsVisible());
    AdvBalancerModel saved;
    ASSERT_EQ(saved.Load(model.GetFolder()), 0);
    EXPECT_DOUBLE_EQ(saved.GetReading(0, 0).amplitude, 2.5);

    // The measured batch calculated, the next one is up: points B and C on their two channels.
    EXPECT_EQ(wnd->BatchFirst(), 1u);
    EXPECT_EQ(wnd->BatchEnd(), 3u);
    buffers = wnd->CreateMeasurements();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[1]->GetLiveSettings().block.aps.channel, 5);
    Feed(buffers[1], 1.25, -45.0, 25.0, 8);
    wnd->OnMeasTimer();
    EXPECT_DOUBLE_EQ(model.GetReading(0, 2).amplitude, 1.25);
    EXPECT_FALSE(model.HasDefinedReading(0, 1, 2));
    EXPECT_EQ(wnd->ProgressLabel().GetText(), L"8/8");
}

// The units dialog edits the balancer record; confirmed, the project takes its units and the
// instrument keeps them for the next projects.
TEST_F(AdvBalancerWndTest, UnitsFromTheUnitsDialogGoToTheProjectAndTheInstrument)
{
    Open(WndLayout(1, 2));
    // A new project asked for its settings and then its units.
    EXPECT_EQ(settingsAsked, 1);
    EXPECT_EQ(unitsAsked, 1);
    k6120::Unit chosen = k6120::UNIT_KG;
    bool confirm = true;
    int asked = 0;
    utils::HookRegistration units = k6120::AdvBalancerUnitsDialog().Register([&](k6120::BalancerSettings& record) {
        ++asked;
        record.trialMassUnit = chosen;
        return confirm;
    });
    wnd->OnSettingsCommand(12);
    driver.RunUntilIdle();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(model.GetSettings().massUnit == k6120::UNIT_KG);
    EXPECT_TRUE(globals.balancerUnits.mass == k6120::UNIT_KG);
    AdvBalancerModel saved;
    ASSERT_EQ(saved.Load(model.GetFolder()), 0);
    EXPECT_TRUE(saved.GetSettings().massUnit == k6120::UNIT_KG);

    // Cancelled: nothing changes.
    chosen = k6120::UNIT_GRAM;
    confirm = false;
    wnd->OnSettingsCommand(12);
    driver.RunUntilIdle();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(model.GetSettings().massUnit == k6120::UNIT_KG);
    EXPECT_TRUE(globals.balancerUnits.mass == k6120::UNIT_KG);
    // The basic settings go through their dialog too.
    settingsAsked = 0;
    wnd->OnSettingsCommand(11);
    EXPECT_EQ(settingsAsked, 1);
}

// Without a caller's dialog in its place the balancer's own units dialog opens, without the rotor
// rows; Esc leaves the project's units as they were.
TEST_F(AdvBalancerWndTest, TheUnitsCommandOpensTheBalancersUnitsDialogWithoutRotorRows)
{
    Open(WndLayout(1, 2));
    unitsDialog.Reset();
    const k6120::Unit massBefore = model.GetSettings().massUnit;
    std::vector<int> rowIds;
    bool seen = false;
    driver.OnIdle([&] {
        if (seen) {
            return false;
        }
        for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
            if (auto* dialog = dynamic_cast<BalUnitsDialog*>(w)) {
                seen = true;
                for (int i = 0; i < dialog->GetCellCount(); ++i) {
                    rowIds.push_back(dialog->GetRowId(i));
                }
                driver.Press(gui::VK_ESCAPE);
                return true;
            }
        }
        return false;
    });
    wnd->OnSettingsCommand(12);
    driver.OnIdle({});
    ASSERT_TRUE(seen);
    EXPECT_NE(std::find(rowIds.begin(), rowIds.end(), BalUnitsDialog::ROW_MASS), rowIds.end());
    EXPECT_EQ(std::find(rowIds.begin(), rowIds.end(), BalUnitsDialog::ROW_ROTOR_MASS), rowIds.end());
    EXPECT_EQ(std::find(rowIds.begin(), rowIds.end(), BalUnitsDialog::ROW_RADIUS), rowIds.end());
    EXPECT_TRUE(model.GetSettings().massUnit == massBefore);
}
