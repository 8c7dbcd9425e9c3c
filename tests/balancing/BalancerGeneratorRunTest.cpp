#include "../apps/AnalyserWorkRoot.hpp"
#include "balancing/ScreenModulBalancer.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "instrument/Instrument.hpp"
#include "platform/WideText.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "sources/SignalSourceHw.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/MyCellBox.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// Runs measured end to end: the generator source gives per plane a 25 Hz sine of a chosen
// amplitude and phase, and the reference the revolutions are counted from: the tacho input (a
// 25 Hz square wave rising at phase 0, the module's tacho trigger), or, on a module without a
// tacho, a further channel (a rising crossing of a 25 Hz sine of phase 0, the module's level
// trigger). The balancer measures the initial, trial and correction runs with the engine, and the
// result view's masses and angles are compared with the influence-coefficient solution of the
// chosen vectors.

namespace {

using namespace k6120;
namespace fs = std::filesystem;
using C = std::complex<double>;

constexpr std::uint32_t WAIT_MS = 20'000;
constexpr double HZ = 25.0;

C Polar(double amplitude, double degrees) { return std::polar(amplitude, degrees * std::numbers::pi / 180.0); }
double Degrees(C z) { return std::arg(z) * 180.0 / std::numbers::pi; }
double AngleDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}
double RowValue(const widgets::Display3& row)
{
    const std::wstring text = row.ValueField().Text();
    return text.empty() ? std::nan("") : std::stod(text);
}
bool ShowsNumber(const widgets::Display3& row)
{
    const std::wstring text = row.ValueField().Text();
    wchar_t* end = nullptr;
    std::wcstod(text.c_str(), &end);
    return !text.empty() && end != text.c_str();
}

std::string GeneratorRunPythonWithNumpy()
{
    for (const std::string& candidate : {km7test::Python3(), std::string("/usr/bin/python3")}) {
        if (!candidate.empty() && std::system((candidate + " -c 'import numpy' 2>/dev/null").c_str()) == 0) {
            return candidate;
        }
    }
    return {};
}

// The correction weights that numpy solves from the chosen vectors (data/influence_solution.py,
// "amplitude@degrees" each, a later run's vibration last): one per plane.
std::vector<C> NumpyWeights(int planes, const std::vector<C>& vectors)
{
    const std::string python = GeneratorRunPythonWithNumpy();
    if (python.empty()) {
        ADD_FAILURE() << "no python with numpy";
        return {};
    }
    km7test::TempDir dir;
    std::string command = python + " '" + KM7_TEST_DATA_DIR + "/influence_solution.py' " + std::to_string(planes);
    for (const C v : vectors) {
        char piece[64];
        std::snprintf(piece, sizeof piece, " %.17g@%.17g", std::abs(v), Degrees(v));
        command += piece;
    }
    const fs::path out = dir / "weights.txt";
    command += " > '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out);
    std::vector<C> weights;
    double mass = 0.0, degrees = 0.0;
    while (in >> mass >> degrees) {
        weights.push_back(Polar(mass, degrees));
    }
    EXPECT_EQ(weights.size(), static_cast<std::size_t>(planes)) << command;
    weights.resize(static_cast<std::size_t>(planes));
    return weights;
}

class BalancerGeneratorRunTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        globals.useFlash = false;
        boxHook = ShellMessageBoxHook().Register([this](const std::wstring& h, const std::wstring& m, int buttons) {
            boxes.push_back(h + L" " + m);
            return buttons == BOX_OK ? BOX_OK : static_cast<int>(widgets::MB_NO);
        });
        app = RegisterBalancerApp();
        fs::create_directories(fs::path(platform::WideToUtf8(GetPaths().balancerFolder)));
        GetInstrument().InitCnt(1, 1);
        SignalSourceHw::ResetConnectionTableForTest();
        const ModuleSlot* slot = GetInstrument().GetModule(0);
        savedKind = slot->kind;
        savedFile = slot->fileName;
        savedTrigger = slot->channels.trigger;
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        // The module goes back as it was for the tests that follow.
        ModuleSlot* slot = GetInstrument().GetModule(0);
        slot->kind = savedKind;
        slot->fileName = savedFile;
        slot->channels.trigger = savedTrigger;
        endedHook.Reset();
        app = {};
        boxHook = {};
        CloseWorkRoot();
    }

    // A project measured by single readings (or as an online meter), with its (empty) initial run.
    void MakeProject(const std::wstring& name, std::uint32_t kind, std::uint32_t measuringMode = 1)
    {
        BalancerSettings s;
        s.balancingMode = kind;
        s.optionD = measuringMode;
        s.optionE = 3;
        ASSERT_EQ(CreateBalancerProject(GetPaths().balancerFolder, name, s), 0);
        ProjectBalancer project;
        ASSERT_EQ(project.Open(GetPaths().balancerFolder, name), 0);
        project.AddRun();
        ASSERT_EQ(project.Save(), 0);
        project.Close();
    }
    void Start(const std::wstring& name)
    {
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
        driver.OnIdle([this] { return AnswerEntries(); });
        dialog->OpenApp(APP_BALANCER, name);
        driver.RunUntilIdle();
        ASSERT_NE(Screen(), nullptr);
        ASSERT_EQ(Screen()->GetViewMode(), 0);
    }
    // The vibration of every plane in the generator file: AC1 and AC2 the planes; the reference
    // on the tacho input (tacho trigger) or, with `onTacho` false, on AC3 (level trigger).
    void Vibration(const std::vector<C>& planes)
    {
        const fs::path folder = km7test::PathOf(GetGeneratorPath());
        fs::create_directories(folder);
        std::ofstream file(folder / "rotor.json");
        file << "{";
        for (std::size_t p = 0; p < planes.size(); ++p) {
            file << "\"AC" << p + 1 << "\": {\"type\": \"sine\", \"ampl\": " << std::abs(planes[p])
                 << ", \"freq\": " << HZ << ", \"phase\": " << Degrees(planes[p]) << "}, ";
        }
        if (onTacho) {
            // 5 V against the tacho's 1 V threshold: the square wave's rising edge at phase 0.
            file << "\"TACHO\": {\"type\": \"square\", \"ampl\": 5000, \"freq\": " << HZ << ", \"phase\": 0}}";
        } else {
            file << "\"AC3\": {\"type\": \"sine\", \"ampl\": 100, \"freq\": " << HZ << ", \"phase\": 0}}";
        }
        file.close();
        ModuleSlot* slot = GetInstrument().GetModule(0);
        slot->kind = SourceKind::Generator;
        slot->fileName = L"rotor.json";
        slot->channels.trigger.trig = onTacho ? 4 : 3;
        slot->channels.trigger.tresholdChanel = 2;
        slot->channels.trigger.tresholdLevel = 0.0f;
    }
    // START on the run view, and the run measured to its end.
    void Measure()
    {
        ended.Reset();
        boxes.clear();
        Press(gui::VK_RETURN);
        ASSERT_TRUE(Screen()->IsBusy()) << (boxes.empty() ? std::string("no start") : platform::WideToUtf8(boxes[0]));
        ASSERT_TRUE(ended.Wait(WAIT_MS)) << "the run did not end";
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (Screen()->IsBusy()) {
            ASSERT_LT(std::chrono::steady_clock::now(), until);
            driver.Advance(125);
        }
        driver.RunUntilIdle();
    }
    bool StepUntil(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            driver.Advance(125);
        }
        return true;
    }
    C Stored(int plane) const
    {
        double amplitude = 0.0, phase = 0.0, speed = 0.0;
        Screen()->State().GetRunValue(plane, amplitude, phase, speed);
        EXPECT_TRUE(HasValue(amplitude) && HasValue(phase)) << "plane " << plane;
        EXPECT_NEAR(speed, HZ * 60.0, 0.5) << "the speed in RPM";
        return Polar(amplitude, phase);
    }
    bool AnswerEntries()
    {
        for (gui::Window* w = gui::Window::GetFocus(); w != nullptr; w = w->Parent()) {
            auto* entry = dynamic_cast<widgets::CTextEditDlg*>(w);
            if (entry == nullptr || !entry->IsInLoop()) {
                continue;
            }
            for (int i = 0; i < 40; ++i) {
                driver.Press(gui::VK_BACK);
            }
            if (entries.empty()) {
                driver.Press(gui::VK_ESCAPE);
            } else {
                driver.Type(entries.front());
                entries.pop_front();
                driver.Press(gui::VK_RETURN);
            }
            return true;
        }
        return false;
    }
    ScreenModulBalancer* Screen() const { return dynamic_cast<ScreenModulBalancer*>(dialog->AppScreen()); }
    void Press(int vk)
    {
        driver.Press(vk);
        driver.RunUntilIdle();
    }
    void ExpectCorrection(int plane, C expected)
    {
        BalancerMeasWnd::PlaneRows& rows = Screen()->GetRunWindow()->Plane(plane);
        EXPECT_NEAR(RowValue(rows.mass), std::abs(expected), 0.005 * std::abs(expected)) << "plane " << plane;
        EXPECT_LE(AngleDistance(RowValue(rows.angle), Degrees(expected)), 0.5)
            << "plane " << plane << ": " << RowValue(rows.angle) << " against " << Degrees(expected);
    }

    std::unique_ptr<CKM7Dlg> dialog;
    utils::HookRegistration app;
    utils::HookRegistration boxHook;
    std::vector<std::wstring> boxes;
    std::deque<std::wstring> entries;
    SourceKind savedKind{};
    std::wstring savedFile;
    TriggerParam savedTrigger;
    bool onTacho = false;

    void OnePlaneRuns();
    void TwoPlaneRuns();
};

// The measured vector is the chosen one turned by 180° (the sine against the rising crossing of
// the reference) in the project's amplitude unit: its amplitude follows the chosen one, its phase
// the chosen phase. Then a one-plane project through initial, trial and correction runs.
void BalancerGeneratorRunTest::OnePlaneRuns()
{
    MakeProject(L"Rotor", 4);
    const C v0 = Polar(80.0, 60.0), v1 = Polar(50.0, 100.0), v2 = Polar(15.0, 20.0);
    const C wt = Polar(10.0, 30.0);
    Vibration({v0});
    ASSERT_NO_FATAL_FAILURE(Start(L"Rotor"));
    ASSERT_NO_FATAL_FAILURE(Measure());
    const C m0 = Stored(0);
    EXPECT_LE(AngleDistance(Degrees(m0), Degrees(v0) + 180.0), 0.5) << Degrees(m0);
    const double scale = std::abs(m0) / std::abs(v0);
    EXPECT_GT(scale, 0.0);
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 1);

    // The trial run: the weight typed, the vibration with it measured.
    entries.assign({L"10", L"30"});
    Press(gui::VK_F1 + 2);
    ASSERT_TRUE(Screen()->State().Project().IsTrialWeightDefined(0));
    Vibration({v1});
    ASSERT_NO_FATAL_FAILURE(Measure());
    const C m1 = Stored(0);
    EXPECT_NEAR(std::abs(m1), scale * std::abs(v1), 0.005 * scale * std::abs(v1));
    EXPECT_LE(AngleDistance(Degrees(m1), Degrees(v1) + 180.0), 0.5) << Degrees(m1);
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->GetViewMode(), 1);
    const C h = (v1 - v0) / wt;
    ExpectCorrection(0, -v0 / h);
    ExpectCorrection(0, NumpyWeights(1, {v0, v1, wt}).at(0));

    // A correction run: the further correction from the same influence.
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 2);
    Vibration({v2});
    ASSERT_NO_FATAL_FAILURE(Measure());
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->GetViewMode(), 1);
    ExpectCorrection(0, -v2 / h);
    ExpectCorrection(0, NumpyWeights(1, {v0, v1, wt, v2}).at(0));
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + (onTacho ? "/balancer_measured_result_tacho.png"
                                                                       : "/balancer_measured_result.png")));
}

TEST_F(BalancerGeneratorRunTest, OnePlaneRunsMeasuredGiveTheInfluenceCoefficientCorrection)
{
    OnePlaneRuns();
}

TEST_F(BalancerGeneratorRunTest, OnePlaneRunsOnATachoGiveTheInfluenceCoefficientCorrection)
{
    onTacho = true;
    OnePlaneRuns();
}

// Two planes on two channels measured together; both trial weights removed: A·W = -V0, and after
// a correction run with vibration V the further correction through the same influences, A·W = -V.
void BalancerGeneratorRunTest::TwoPlaneRuns()
{
    MakeProject(L"Fan", 2);
    const C v0a = Polar(85.0, 60.0), v0b = Polar(65.0, 205.0);
    const C v1a = Polar(60.0, 125.0), v1b = Polar(45.0, 230.0);
    const C v2a = Polar(60.0, 35.0), v2b = Polar(105.0, 160.0);
    const C v3a = Polar(20.0, 300.0), v3b = Polar(14.0, 40.0);
    const C t1 = Polar(10.0, 270.0), t2 = Polar(12.0, 180.0);
    Vibration({v0a, v0b});
    ASSERT_NO_FATAL_FAILURE(Start(L"Fan"));
    ASSERT_EQ(Screen()->State().GetSoloPlane(), -1) << "one channel per plane";
    ASSERT_NO_FATAL_FAILURE(Measure());
    EXPECT_LE(AngleDistance(Degrees(Stored(1)), Degrees(v0b) + 180.0), 0.5);
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 1);
    entries.assign({L"10", L"270"});
    Press(gui::VK_F1 + 2);
    Vibration({v1a, v1b});
    ASSERT_NO_FATAL_FAILURE(Measure());  // asked whether plane 1's weight stays: no
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 2);
    entries.assign({L"12", L"180"});
    Press(gui::VK_F1 + 2);
    Vibration({v2a, v2b});
    ASSERT_NO_FATAL_FAILURE(Measure());
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->GetViewMode(), 1);

    const C a11 = (v1a - v0a) / t1, a21 = (v1b - v0b) / t1, a12 = (v2a - v0a) / t2, a22 = (v2b - v0b) / t2;
    const C det = a11 * a22 - a12 * a21;
    ExpectCorrection(0, -(a22 * v0a - a12 * v0b) / det);
    ExpectCorrection(1, -(a11 * v0b - a21 * v0a) / det);
    const std::vector<C> numpy = NumpyWeights(2, {v0a, v0b, v1a, v1b, v2a, v2b, t1, t2});
    ExpectCorrection(0, numpy.at(0));
    ExpectCorrection(1, numpy.at(1));

    // A correction run, both planes in one measurement.
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 3);
    ASSERT_EQ(Screen()->GetViewMode(), 0);
    Vibration({v3a, v3b});
    ASSERT_NO_FATAL_FAILURE(Measure());
    EXPECT_LE(AngleDistance(Degrees(Stored(0)), Degrees(v3a) + 180.0), 0.5);
    EXPECT_LE(AngleDistance(Degrees(Stored(1)), Degrees(v3b) + 180.0), 0.5);
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 3);
    ASSERT_EQ(Screen()->GetViewMode(), 1);
    ExpectCorrection(0, -(a22 * v3a - a12 * v3b) / det);
    ExpectCorrection(1, -(a11 * v3b - a21 * v3a) / det);
    const std::vector<C> further = NumpyWeights(2, {v0a, v0b, v1a, v1b, v2a, v2b, t1, t2, v3a, v3b});
    ExpectCorrection(0, further.at(0));
    ExpectCorrection(1, further.at(1));
}

TEST_F(BalancerGeneratorRunTest, TwoPlaneRunsMeasuredGiveTheTwoByTwoSolution)
{
    TwoPlaneRuns();
}

TEST_F(BalancerGeneratorRunTest, TwoPlaneRunsOnATachoGiveTheTwoByTwoSolution)
{
    onTacho = true;
    TwoPlaneRuns();
}

// Measured as an online meter a run goes on until it is stopped: a stop asked through the
// progress display ends it at the timer's next step, and its last reading is stored.
TEST_F(BalancerGeneratorRunTest, AStopAskedThroughTheProgressDisplayEndsTheRun)
{
    MakeProject(L"Rotor", 4, 0);
    Vibration({Polar(80.0, 60.0)});
    ASSERT_NO_FATAL_FAILURE(Start(L"Rotor"));
    boxes.clear();
    Press(gui::VK_RETURN);
    ASSERT_TRUE(Screen()->IsBusy()) << (boxes.empty() ? std::string("no start") : platform::WideToUtf8(boxes[0]));
    EXPECT_FALSE(widgets::FnKeyBar::IsKeyEnabledAt(7)) << "no shortcut while measuring";
    const BalancerMeasWnd::PlaneRows& rows = Screen()->GetRunWindow()->Plane(0);
    ASSERT_TRUE(StepUntil([&] { return ShowsNumber(rows.amplitude); })) << "no live reading";
    ASSERT_TRUE(Screen()->IsBusy()) << "an online run does not end by itself";
    ASSERT_NE(AcqCoreGuiUtils::Get(), nullptr);
    AcqCoreGuiUtils::Get()->RequestStop();
    ASSERT_TRUE(StepUntil([&] { return !Screen()->IsBusy(); })) << "the stop request did not end the run";
    EXPECT_EQ(AcqCoreGuiUtils::Get(), nullptr);
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    Stored(0);
}

// Closing the project in the middle of a run takes the run's progress display, its engine and the
// timer that polls them along: the next screen must not inherit a display of a run that is gone.
TEST_F(BalancerGeneratorRunTest, ClosingDuringARunLeavesNoProgressEngineOrTimer)
{
    struct Case {
        const char* name;
        std::function<void(ScreenModulBalancer&)> close;
    };
    const Case cases[] = {
        {"back to the project list", [](ScreenModulBalancer& s) { s.OnBack(); }},
        {"leaving the app", [](ScreenModulBalancer& s) { s.Leave(0); }},
    };
    MakeProject(L"Rotor", 4, 0);
    Vibration({Polar(80.0, 60.0)});
    ASSERT_NO_FATAL_FAILURE(Start(L"Rotor"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!Screen()->IsProjectOpen()) {
            Screen()->OnBaseListChosen(static_cast<int>(widgets::MyCellBox::CODE_ACTIVATE), ScreenModulBalancer::PROJECT_LIST_ID, 0,
                                       L"Rotor");
            driver.RunUntilIdle();
        }
        ASSERT_EQ(Screen()->GetViewMode(), 0);
        Press(gui::VK_RETURN);
        ASSERT_TRUE(Screen()->IsBusy()) << "an online run goes on until it is stopped";
        ASSERT_NE(AcqCoreGuiUtils::Get(), nullptr);

        c.close(*Screen());
        EXPECT_FALSE(Screen()->IsProjectOpen());
        EXPECT_EQ(AcqCoreGuiUtils::Get(), nullptr) << "the progress display of the run";
        EXPECT_EQ(Screen()->GetEngine(), nullptr);
        EXPECT_FALSE(Screen()->KillTimer(ScreenModul::ENGINE_TIMER)) << "the engine's timer still ran";
        driver.Advance(500);
        EXPECT_FALSE(Screen()->IsBusy());
        EXPECT_EQ(AcqCoreGuiUtils::Get(), nullptr);
    }
}

// A notice of the run (here a message the progress display shows) takes the function keys for its
// two answers; the menus stay on F8-F11, closed while measuring. Continue closes the notice and
// the run goes on; "Stop Meas" stops it.
TEST_F(BalancerGeneratorRunTest, APendingNoticeGivesTheKeysToItsTwoAnswers)
{
    using widgets::FnKeyBar;
    MakeProject(L"Rotor", 4, 0);
    Vibration({Polar(80.0, 60.0)});
    ASSERT_NO_FATAL_FAILURE(Start(L"Rotor"));
    Press(gui::VK_RETURN);
    ASSERT_TRUE(Screen()->IsBusy());
    ASSERT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Stop);
    const auto expectNoticeKeys = [] {
        EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Continue);
        EXPECT_EQ(FnKeyBar::GetKeyLabel(1), texts::Buttons.StopMeas);
        EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(0));
        EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(1));
        EXPECT_EQ(FnKeyBar::GetHandlerAt(FnKeyBar::ENTER), FnKeyBar::GetHandlerAt(0)) << "Enter continues";
        for (int key : {2, 3, 4, FnKeyBar::UP, FnKeyBar::DOWN}) {
            SCOPED_TRACE(key);
            EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(key));
        }
        EXPECT_EQ(FnKeyBar::GetKeyLabel(6), texts::Moduls.Balancer);
        EXPECT_EQ(FnKeyBar::GetKeyLabel(8), texts::Menu.BalancerSettings);
        EXPECT_EQ(FnKeyBar::GetKeyLabel(9), texts::MenuGlobals.MENU);
        for (int key : {6, 7, 8, 9}) {
            SCOPED_TRACE(key);
            EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(key)) << "no menu while measuring";
        }
    };

    ASSERT_NE(AcqCoreGuiUtils::Get(), nullptr);
    AcqCoreGuiUtils::Get()->ShowNotice(L"Check the sensor");
    Screen()->UpdateKeyBar();
    expectNoticeKeys();
    driver.Advance(250);  // the run's timer steps keep the notice's keys
    expectNoticeKeys();
    Press(gui::VK_RETURN);
    EXPECT_FALSE(AcqCoreGuiUtils::Get()->HasProgress()) << "Enter closed the notice";
    EXPECT_TRUE(Screen()->IsBusy()) << "and the run goes on";
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Stop);

    AcqCoreGuiUtils::Get()->ShowNotice(L"Check the sensor");
    Screen()->UpdateKeyBar();
    expectNoticeKeys();
    Press(gui::VK_F1 + 2);  // F3, the notice's second key
    ASSERT_TRUE(StepUntil([&] { return !Screen()->IsBusy(); })) << "Stop Meas did not end the run";
    EXPECT_EQ(AcqCoreGuiUtils::Get(), nullptr);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
}

}  // namespace
