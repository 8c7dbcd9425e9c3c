#include "../apps/AnalyserWorkRoot.hpp"
#include "../apps/PlayedRecordFixture.hpp"
#include "apps/ScreenModulAnalyser.hpp"
#include "balancing/ScreenModulBalancer.hpp"
#include "dialogs/BalBasicDialog.hpp"
#include "dialogs/ModalParamDlg.hpp"
#include "balancing/BalancerRotorPicture.hpp"
#include "instrument/Instrument.hpp"
#include "platform/WideText.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "support/FakeRecPreviewReader.hpp"
#include "units/NoValue.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/LayerWnd.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/DlgImage.hpp"
#include "widgets/MyCellBox.hpp"
#include "widgets/MySelectDlg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include "TestPaths.hpp"

// The balancer app on a temporary work root: the project list and its commands, entering a
// project, and the settings questions.

namespace {

using namespace k6120;

constexpr std::uint64_t BALANCER_SCREEN_TIME = 0x01DC000000000000ull;

class BalancerScreenTest : public km7apptest::AnalyserWorkRootTest {
protected:
    struct Box {
        std::wstring heading;
        std::wstring message;
        int buttons = 0;
    };

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        folder = std::filesystem::path(platform::WideToUtf8(GetPaths().balancerFolder));
        std::filesystem::create_directories(folder);
        globals.useFlash = false;
        boxHook = ShellMessageBoxHook().Register([this](const std::wstring& h, const std::wstring& m, int buttons) {
            boxes.push_back({h, m, buttons});
            if (buttons == BOX_OK) {
                return BOX_OK;
            }
            if (!boxAnswers.empty()) {
                const int answer = boxAnswers.front();
                boxAnswers.pop_front();
                return answer;
            }
            return answerYes ? BOX_ANSWER_YES : static_cast<int>(widgets::MB_NO);
        });
        app = RegisterBalancerApp();
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        app = {};
        boxHook = {};
        CloseWorkRoot();
    }

    void Start(const std::wstring& argument = {})
    {
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        driver.OnIdle([this] { return AnswerDialogs(); });
        dialog->OpenApp(APP_BALANCER, argument);
        driver.RunUntilIdle();
        ASSERT_NE(Screen(), nullptr);
        boxes.clear();
    }
    ScreenModulBalancer* Screen() const
    {
        return dialog ? dynamic_cast<ScreenModulBalancer*>(dialog->AppScreen()) : nullptr;
    }
    widgets::MySelectDlg* List() const
    {
        widgets::MySelectDlg* list = Screen() ? Screen()->GetBaseList() : nullptr;
        return list != nullptr && list->IsLive() ? list : nullptr;
    }
    std::vector<std::wstring> Rows() const
    {
        std::vector<std::wstring> rows;
        if (const widgets::MySelectDlg* list = List()) {
            for (int i = 0; i < list->RowCount(); ++i) {
                rows.push_back(list->GetRow(i)->Label());
            }
        }
        return rows;
    }
    void Open(const std::wstring& name)
    {
        Screen()->OnBaseListChosen(static_cast<int>(widgets::MyCellBox::CODE_ACTIVATE),
                                   ScreenModulBalancer::PROJECT_LIST_ID, 0, name);
        driver.RunUntilIdle();
    }
    void Command(int id, std::vector<std::optional<std::wstring>> answers = {})
    {
        entries.assign(answers.begin(), answers.end());
        Screen()->OnMenu1Chosen(1, id, L"");
        driver.RunUntilIdle();
        EXPECT_TRUE(entries.empty()) << entries.size() << " entries were not asked";
    }
    // A project file with settings and, when given, an initial run with values.
    void MakeProject(const std::wstring& name, std::uint32_t mode, bool measured)
    {
        BalancerSettings s;
        s.balancingMode = mode;
        s.optionE = 3;
        ASSERT_EQ(CreateBalancerProject(GetPaths().balancerFolder, name, s), 0);
        if (!measured) {
            return;
        }
        ProjectBalancer p;
        ASSERT_EQ(p.Open(GetPaths().balancerFolder, name), 0);
        p.AddRun();
        for (int plane = 0; plane < p.GetPlaneCount(); ++plane) {
            p.SetRunValue(0, plane, BALANCER_SCREEN_TIME, true, 5.0, 30.0, 1500.0);
        }
        ASSERT_EQ(p.Save(), 0);
        p.Close();
    }

    std::unique_ptr<CKM7Dlg> dialog;
    utils::HookRegistration app;
    utils::HookRegistration boxHook;
    std::vector<Box> boxes;
    bool answerYes = true;
    // Answers of the boxes with other buttons than Yes/No, in turn.
    std::deque<int> boxAnswers;
    std::deque<std::optional<std::wstring>> entries;
    std::vector<std::wstring> asked;
    std::vector<std::wstring> askedHeadings;
    int basicDialogs = 0;
    std::vector<std::wstring> imageTexts;
    std::string imageShot;
    bool saveBasic = false;
    std::filesystem::path folder;
    // Whether any rotor picture of the run window played while a settings dialog was open.
    std::vector<bool> picturesPlayingInDialogs;

    bool PicturesPlaying() const
    {
        BalancerMeasWnd* window = Screen() ? Screen()->GetRunWindow() : nullptr;
        bool playing = false;
        for (int p = 0; window != nullptr && p < window->PlaneCount(); ++p) {
            const BalancerRotorPicture* picture = window->Plane(p).activePicture;
            playing = playing || (picture != nullptr && picture->IsPlaying());
        }
        return playing;
    }

private:
    static bool Running(const widgets::CTextEditDlg& entry) { return entry.IsInLoop(); }
    static bool Running(const BalBasicDialog& dialog) { return dialog.IsLive(); }
    static bool Running(const ModalParamDlg& dialog) { return dialog.IsLive(); }
    static bool Running(const widgets::CMsgDlg& box) { return box.IsLive(); }
    static bool Running(const widgets::DlgImage& dialog) { return dialog.IsLive(); }
    template <class W>
    static W* Running()
    {
        for (gui::Window* w = gui::Window::GetFocus(); w != nullptr; w = w->Parent()) {
            if (auto* found = dynamic_cast<W*>(w); found != nullptr && Running(*found)) {
                return found;
            }
        }
        return nullptr;
    }
    bool AnswerDialogs()
    {
        if (auto* entry = Running<widgets::CTextEditDlg>()) {
            asked.push_back(entry->EditField().Text());
            askedHeadings.push_back(entry->HeadingDisplay().Text());
            std::optional<std::wstring> answer;
            if (!entries.empty()) {
                answer = entries.front();
                entries.pop_front();
            }
            if (answer) {
                driver.Press(gui::VK_BACK);
                for (int i = 0; i < 40; ++i) {
                    driver.Press(gui::VK_BACK);
                }
                driver.Type(*answer);
                driver.Press(gui::VK_RETURN);
            } else {
                driver.Press(gui::VK_ESCAPE);
            }
            return true;
        }
        if (auto* image = Running<widgets::DlgImage>()) {
            imageTexts.push_back(image->TextRect().IsEmpty() ? std::wstring() : L"shown");
            if (!imageShot.empty()) {
                driver.RunUntilIdle();
                EXPECT_TRUE(driver.SavePng(imageShot));
            }
            driver.Press(gui::VK_ESCAPE);
            return true;
        }
        if (Running<BalBasicDialog>() != nullptr) {
            ++basicDialogs;
            picturesPlayingInDialogs.push_back(PicturesPlaying());
            driver.Press(saveBasic ? gui::VK_LEFT : gui::VK_ESCAPE);
            return true;
        }
        if (Running<ModalParamDlg>() != nullptr) {
            picturesPlayingInDialogs.push_back(PicturesPlaying());
            driver.Press(gui::VK_ESCAPE);
            return true;
        }
        // A box shown by an error itself (not through the shell's boxes).
        if (auto* box = Running<widgets::CMsgDlg>()) {
            boxes.push_back({box->HeadingText(), box->MessageText(), static_cast<int>(box->Flags())});
            driver.Press(gui::VK_RETURN);
            return true;
        }
        return false;
    }
};

TEST_F(BalancerScreenTest, NewProjectIsListedEnteredThroughTheBasicSettingsAndNamedInTheHeader)
{
    MakeProject(L"Pump", 4, true);
    Start();
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->title, texts::MenuProject.ProjectList);
    EXPECT_EQ(Rows(), std::vector<std::wstring>{L"Pump"});
    // The list reaches the global menu on F11 like every app's list.
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(9), texts::MenuGlobals.MENU);
    EXPECT_TRUE(widgets::FnKeyBar::IsKeyEnabledAt(9));
    EXPECT_NE(widgets::FnKeyBar::GetHandlerAt(9), nullptr);

    const std::wstring proposal = texts::Moduls.Balancer + L"01";
    Command(BAL_CMD_NEW, {proposal});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], proposal);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / platform::WideToUtf8(proposal)));
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{proposal, L"Pump"}));
    EXPECT_EQ(List()->GetSelectedTextCopy(), proposal);
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_project_list.png"));

    // A new project has no runs: the basic settings come first; cancelled, the run view opens.
    Press(gui::VK_RETURN);
    EXPECT_EQ(basicDialogs, 1);
    ASSERT_TRUE(Screen()->IsProjectOpen());
    EXPECT_EQ(Screen()->GetTitle(), proposal);
    EXPECT_EQ(Screen()->GetViewMode(), 0);
    EXPECT_EQ(Screen()->GetRunHeading(), texts::Balancer.InitialRunx);

    // Back to the list with the project selected.
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(Screen()->IsProjectOpen());
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->GetSelectedTextCopy(), proposal);
}

TEST_F(BalancerScreenTest, NamesAreCheckedAndCopyAndRenameKeepTheRest)
{
    MakeProject(L"Fan", 4, true);
    Start();
    List()->SelectByText(L"Fan");
    // A name that exists is refused and asked again; then the copy is made without runs.
    Command(BAL_CMD_COPY, {L"Fan", L"Fan b"});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], L"Fan_copy01");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Fan", L"Fan b"}));
    ProjectBalancer copy;
    ASSERT_EQ(copy.Open(GetPaths().balancerFolder, L"Fan b"), 0);
    EXPECT_EQ(copy.GetRunCount(), 0);
    copy.Close();

    asked.clear();
    boxes.clear();
    List()->SelectByText(L"Fan b");
    Command(BAL_CMD_RENAME, {L"Fan"});  // exists: the error, then cancel
    EXPECT_EQ(boxes.size(), 1u);
    asked.clear();
    List()->SelectByText(L"Fan b");
    Command(BAL_CMD_RENAME, {L"Blower"});
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Blower", L"Fan"}));
    EXPECT_EQ(List()->GetSelectedTextCopy(), L"Blower");
}

TEST_F(BalancerScreenTest, DeleteAsksByCountAndClearKeepsTheProject)
{
    MakeProject(L"A", 4, true);
    MakeProject(L"B", 4, true);
    MakeProject(L"C", 4, false);
    Start();
    List()->SelectByText(L"A");
    answerYes = true;
    Command(BAL_CMD_CLEAR);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].heading, texts::Messages.Clear + L" A?");
    ProjectBalancer a;
    ASSERT_EQ(a.Open(GetPaths().balancerFolder, L"A"), 0);
    EXPECT_FALSE(a.HasAnyRunData());
    a.Close();

    boxes.clear();
    answerYes = false;
    List()->SelectByText(L"B");
    Command(BAL_CMD_DELETE);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].heading, texts::Messages.Delete + L" B?");
    EXPECT_EQ(Rows().size(), 3u);
    answerYes = true;
    boxes.clear();
    Command(BAL_CMD_DELETE);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"A", L"C"}));
    EXPECT_EQ(List()->GetSelectedTextCopy(), L"C");  // the same index, clamped to the last row
}

TEST_F(BalancerScreenTest, DeletingTwoMarkedProjectsAsksWithTheirCount)
{
    MakeProject(L"A", 4, false);
    MakeProject(L"B", 4, false);
    MakeProject(L"C", 4, false);
    Start();
    ASSERT_EQ(List()->RowCount(), 3);
    List()->SelectByText(L"B");
    List()->GetCell(0)->SetMarked(true);
    List()->GetCell(2)->SetMarked(true);
    answerYes = false;
    Command(BAL_CMD_DELETE);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].heading, L"Delete (2 items)?");
    EXPECT_EQ(Rows().size(), 3u) << "No deletes nothing";
    answerYes = true;
    boxes.clear();
    List()->GetCell(0)->SetMarked(true);
    List()->GetCell(2)->SetMarked(true);
    Command(BAL_CMD_DELETE);
    EXPECT_EQ(Rows(), std::vector<std::wstring>{L"B"}) << "the marked rows, not the selected one";
}

// The instrument disc keeps its projects under the old name when it cannot rename them: the
// work folder goes back to the old name too, and the name is asked again.
TEST_F(BalancerScreenTest, ARenameTheDiscRefusesIsUndoneLocally)
{
    MakeProject(L"Fan", 4, true);
    Start();
    const std::filesystem::path disc =
        std::filesystem::path(platform::WideToUtf8(GetPaths().discFolder)) / "KM7balancer";
    std::filesystem::create_directories(disc);
    std::ofstream(disc / "Fan") << "old";
    std::ofstream(disc / "Blower") << "taken";  // the new name is taken on the disc
    List()->SelectByText(L"Fan");
    Command(BAL_CMD_RENAME, {L"Blower", std::nullopt});
    ASSERT_EQ(asked.size(), 2u) << "the entry opens again after the failure";
    EXPECT_EQ(asked[1], L"Blower");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "Fan"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Blower"));
    EXPECT_EQ(Rows(), std::vector<std::wstring>{L"Fan"});
    ProjectBalancer kept;
    EXPECT_EQ(kept.Open(GetPaths().balancerFolder, L"Fan"), 0) << "the project is whole under its old name";
    EXPECT_TRUE(std::filesystem::is_regular_file(disc / "Fan"));
}

TEST_F(BalancerScreenTest, ChangingThePlanesOfMeasuredRunsAsksFirst)
{
    MakeProject(L"Shaft", 4, true);
    Start(L"Shaft");
    ASSERT_TRUE(Screen()->IsProjectOpen());
    EXPECT_EQ(Screen()->GetViewMode(), 0);
    BalancerSettings twoPlanes = Screen()->State().Project().GetSettings();
    twoPlanes.balancingMode = 2;
    const std::vector<BalancerPlane> planes = {{1, 0}, {1, 1}};

    answerYes = false;
    boxes.clear();
    EXPECT_FALSE(Screen()->ApplySettings(twoPlanes, &planes));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].heading, texts::Balancer.DeleteAll);
    EXPECT_EQ(Screen()->State().GetPlaneCount(), 1);
    EXPECT_TRUE(Screen()->State().Project().RunHasData(0));

    answerYes = true;
    EXPECT_TRUE(Screen()->ApplySettings(twoPlanes, &planes));
    EXPECT_EQ(Screen()->State().GetPlaneCount(), 2);
    EXPECT_FALSE(Screen()->State().Project().HasAnyRunData());
    EXPECT_EQ(Screen()->GetViewMode(), 0);
    EXPECT_EQ(Screen()->GetRunHeading(), texts::Balancer.InitialRunx);

    // Stored: opened again, the project has two planes.
    Press(gui::VK_ESCAPE);
    ProjectBalancer reopened;
    ASSERT_EQ(reopened.Open(GetPaths().balancerFolder, L"Shaft"), 0);
    EXPECT_EQ(reopened.GetPlaneCount(), 2);
}

// The values a run view shows in a row (a number or empty).
double RowValue(const widgets::Display3& row)
{
    const std::wstring text = row.ValueField().Text();
    return text.empty() ? std::nan("") : std::stod(text);
}

double AngleDistance(double a, double b)
{
    double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// One plane, trial weight removed: the correction is W = -V0 * Wt / (V1 - V0) against the
// initial state, and after a correction run the further correction -V2 * Wt / (V1 - V0).
TEST_F(BalancerScreenTest, OnePlaneRunsTypedInGiveTheInfluenceCoefficientCorrection)
{
    using C = std::complex<double>;
    MakeProject(L"Rotor", 4, false);
    Start(L"Rotor");
    ASSERT_EQ(basicDialogs, 1);
    ASSERT_NE(Screen()->GetRunWindow(), nullptr);
    const auto polar = [](double a, double deg) { return std::polar(a, deg * std::acos(-1.0) / 180.0); };
    const C v0 = polar(8.0, 60.0), v1 = polar(5.0, 100.0), v2 = polar(1.5, 20.0);
    const C wt = polar(10.0, 30.0);

    entries.assign({L"8", L"60", L"1500"});
    Press(gui::VK_F1 + 4);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(Screen()->State().Project().IsRunComplete(0));
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 1);
    EXPECT_EQ(Screen()->GetRunHeading(), texts::Balancer.TrialRunx);

    // Measuring a trial run without its weight leads to the weight's entry.
    entries.assign({L"10", L"30"});
    boxes.clear();
    Press(gui::VK_RETURN);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].heading, texts::BalancerError.TrialNotDefined);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(Screen()->State().Project().IsTrialWeightDefined(0));

    entries.assign({L"5", L"100", L"1500"});
    boxes.clear();
    Press(gui::VK_F1 + 4);
    EXPECT_TRUE(entries.empty());
    // The removal instruction waits for the result view.
    EXPECT_TRUE(Screen()->IsTrialInstructionPending());
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->GetViewMode(), 1);
    EXPECT_FALSE(Screen()->IsTrialInstructionPending());
    bool removal = false;
    for (const Box& box : boxes) {
        removal = removal || box.heading == texts::BalancerBasicDlg.RemoveTrialInfo1;
    }
    EXPECT_TRUE(removal);

    const C h = (v1 - v0) / wt;
    const C w1 = -v0 / h;
    BalancerMeasWnd::PlaneRows& rows = Screen()->GetRunWindow()->Plane(0);
    EXPECT_NEAR(RowValue(rows.mass), std::abs(w1), 0.005 * std::abs(w1));
    EXPECT_LE(AngleDistance(RowValue(rows.angle), std::arg(w1) * 180.0 / std::acos(-1.0)), 0.5)
        << RowValue(rows.angle);

    // A correction run: the further correction from the same influence.
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 2);
    EXPECT_EQ(Screen()->GetRunHeading(), texts::Balancer.CorrectionRunx + L" 1");
    entries.assign({L"1.5", L"20", L"1500"});
    Press(gui::VK_F1 + 4);
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->GetViewMode(), 1);
    const C w2 = -v2 / h;
    EXPECT_NEAR(RowValue(rows.mass), std::abs(w2), 0.005 * std::abs(w2));
    EXPECT_LE(AngleDistance(RowValue(rows.angle), std::arg(w2) * 180.0 / std::acos(-1.0)), 0.5)
        << RowValue(rows.angle);
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_result_view.png"));
    // Up goes back to the run view of the same run, which shows the typed values.
    Press(gui::VK_UP);
    EXPECT_EQ(Screen()->GetViewMode(), 0);
    EXPECT_EQ(RowValue(rows.amplitude), 1.5);
    EXPECT_EQ(RowValue(rows.phase), 20.0);
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_run_view.png"));
}

// Two planes, both trial weights removed: with the influence matrix A (column k: the change of the
// two points per unit of trial weight k) the corrections solve A·W = -V0.
TEST_F(BalancerScreenTest, TwoPlaneRunsTypedInGiveTheTwoByTwoSolution)
{
    using C = std::complex<double>;
    MakeProject(L"Fan", 2, false);
    Start(L"Fan");
    ASSERT_NE(Screen()->GetRunWindow(), nullptr);
    ASSERT_EQ(Screen()->GetRunWindow()->PlaneCount(), 2);
    const auto polar = [](double a, double deg) { return std::polar(a, deg * std::acos(-1.0) / 180.0); };
    const auto deg = [](C z) { return std::arg(z) * 180.0 / std::acos(-1.0); };
    const C v0a = polar(8.5, 60.0), v0b = polar(6.5, 205.0);
    const C v1a = polar(6.0, 125.0), v1b = polar(4.5, 230.0);
    const C v2a = polar(6.0, 35.0), v2b = polar(10.5, 160.0);
    const C t1 = polar(10.0, 270.0), t2 = polar(12.0, 180.0);

    entries.assign({L"8.5", L"60", L"3000", L"6.5", L"205", L"3000"});
    Press(gui::VK_F1 + 4);
    EXPECT_TRUE(entries.empty());
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 1);
    EXPECT_EQ(Screen()->GetRunHeading(), texts::Balancer.TrialRunx + L" 1");
    entries.assign({L"10", L"270"});
    Press(gui::VK_F1 + 2);  // F3: the trial weight
    EXPECT_TRUE(entries.empty());
    // After trial run 1 the user is asked whether plane 1's weight stays during trial run 2: no.
    answerYes = false;
    boxes.clear();
    entries.assign({L"6", L"125", L"3000", L"4.5", L"230", L"3000"});
    Press(gui::VK_F1 + 4);
    EXPECT_TRUE(entries.empty());
    bool asked = false;
    for (const Box& box : boxes) {
        asked = asked || box.buttons == BOX_YES_NO;
    }
    EXPECT_TRUE(asked);
    answerYes = true;
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 2);
    entries.assign({L"12", L"180"});
    Press(gui::VK_F1 + 2);
    entries.assign({L"6", L"35", L"3000", L"10.5", L"160", L"3000"});
    Press(gui::VK_F1 + 4);
    EXPECT_TRUE(entries.empty());
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->GetViewMode(), 1);

    const C a11 = (v1a - v0a) / t1, a21 = (v1b - v0b) / t1, a12 = (v2a - v0a) / t2, a22 = (v2b - v0b) / t2;
    const C det = a11 * a22 - a12 * a21;
    const C w1 = -(a22 * v0a - a12 * v0b) / det;
    const C w2 = -(a11 * v0b - a21 * v0a) / det;
    for (int plane = 0; plane < 2; ++plane) {
        const C w = plane == 0 ? w1 : w2;
        BalancerMeasWnd::PlaneRows& rows = Screen()->GetRunWindow()->Plane(plane);
        EXPECT_NEAR(RowValue(rows.mass), std::abs(w), 0.005 * std::abs(w)) << plane;
        EXPECT_LE(AngleDistance(RowValue(rows.angle), deg(w)), 0.5) << plane << ": " << RowValue(rows.angle);
    }
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_two_plane_result.png"));
}

TEST_F(BalancerScreenTest, TypedValuesOutsideTheLimitsAreAskedAgain)
{
    MakeProject(L"Rotor", 4, false);
    Start(L"Rotor");
    boxes.clear();
    // A negative amplitude and a text are refused; the entry opens again until it passes.
    entries.assign({L"-2", L"x", L"3", L"400", L"40", L"0", L"1500"});
    Press(gui::VK_F1 + 4);
    EXPECT_TRUE(entries.empty());
    ASSERT_GE(boxes.size(), 4u);
    const std::wstring name = texts::Balancer.Ampl;
    EXPECT_NE(boxes[0].message.find(texts::Messages.MustBeGreater), std::wstring::npos) << platform::WideToUtf8(boxes[0].message);
    EXPECT_NE(boxes[1].heading.find(texts::Messages.InvalidValue), std::wstring::npos);
    EXPECT_NE(boxes[2].message.find(texts::Messages.MustBeLessOrEq), std::wstring::npos);
    EXPECT_NE(boxes[3].message.find(texts::Messages.MustBeGreater), std::wstring::npos);
    double a = 0, p = 0, s = 0;
    ASSERT_TRUE(Screen()->State().GetRunValue(0, a, p, s));
    EXPECT_EQ(a, 3.0);
    EXPECT_EQ(p, 40.0);
    EXPECT_NEAR(s, 1500.0, 1e-9);
}

TEST_F(BalancerScreenTest, AComponentOutsideOneToNIsAskedAgain)
{
    MakeProject(L"Wheel", 4, true);
    {
        ProjectBalancer p;
        ASSERT_EQ(p.Open(GetPaths().balancerFolder, L"Wheel"), 0);
        BalancerSettings s = p.GetSettings();
        s.bladesPlane1 = 6;
        p.SetSettings(s);
        ASSERT_EQ(p.Save(), 0);
    }
    Start(L"Wheel");
    ASSERT_TRUE(Screen()->IsProjectOpen());
    asked.clear();
    entries.assign({L"0", L"7", L"2", L"5"});
    Screen()->EnterComponentSplit(0);
    driver.RunUntilIdle();
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_TRUE(Screen()->State().Project().HasSplitComponents(0, 0));
    // Cancelled on the first entry: nothing changes.
    entries.clear();
    Screen()->EnterSplitAngles(0);
    driver.RunUntilIdle();
    EXPECT_FALSE(Screen()->State().Project().HasSplitPositions(0, 0));
}

TEST(BalancerNameTest, ControlCharactersAndTrailingDotsOrBlanksAreRefused)
{
    for (const wchar_t* bad : {L"a\x01b", L"tab\tname", L"name.", L"name ", L"a/b", L"a:b", L""}) {
        EXPECT_NE(CheckAnalyserName(bad, 200), 0) << platform::WideToUtf8(bad);
    }
    EXPECT_EQ(CheckAnalyserName(L"Fan 2", 200), 0);
}

TEST_F(BalancerScreenTest, AStartArgumentWithoutAProjectLeavesTheList)
{
    MakeProject(L"Fan", 4, false);
    Start(L"Nothing");
    EXPECT_FALSE(Screen()->IsProjectOpen());
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(Rows(), std::vector<std::wstring>{L"Fan"});
}

TEST_F(BalancerScreenTest, CsvReportGoesToTheReportFolder)
{
    MakeProject(L"Fan", 4, true);
    Start(L"Fan");
    km7test::TempDir reports;
    boxes.clear();
    EXPECT_TRUE(Screen()->WriteCsvReport(reports.Wide()));
    EXPECT_TRUE(std::filesystem::exists(reports / "Fan.csv"));
    EXPECT_FALSE(std::filesystem::exists(reports / "Fan.csv.part"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].heading.find(texts::MenuBalancer.BalancingReport), std::wstring::npos);

    // A folder that cannot be made: not saved, said so.
    boxes.clear();
    EXPECT_FALSE(Screen()->WriteCsvReport(reports.Wide() + L"/Fan.csv/sub"));
    ASSERT_EQ(boxes.size(), 1u);
}

TEST_F(BalancerScreenTest, VectorAndTotalMassPicturesAreDrawnInAnImageDialog)
{
    MakeProject(L"Fan", 4, true);
    Start(L"Fan");
    for (const bool total : {false, true}) {
        SCOPED_TRACE(total);
        gui::MemoryDc dc(gui::Bitmap::Create(600, 400));
        Screen()->DrawPicture(dc, {0, 0, 600, 400}, total);
        int drawn = 0;
        for (int y = 0; y < 400; y += 2) {
            for (int x = 0; x < 600; x += 2) {
                drawn += dc.Target().Pixel(x, y) != gui::Rgb(255, 255, 255) ? 1 : 0;
            }
        }
        EXPECT_GT(drawn, 300);
    }
    imageShot = std::string(KM7_BINARY_DIR) + "/balancer_vectors_dialog.png";
    Command(BAL_CMD_VECTORS);
    imageShot.clear();
    Command(BAL_CMD_TOTAL_MASS);
    EXPECT_EQ(imageTexts.size(), 2u) << "each command opened its dialog, Esc closed it";
}

TEST_F(BalancerScreenTest, RtfReportGoesToTheReportFolderWhenATemplateIsThere)
{
    MakeProject(L"Fan", 4, true);
    Start(L"Fan");
    km7test::TempDir reports;
    // No template in the data folder and none beside the program of the test: not saved, said so.
    const std::filesystem::path templates = platform::WideToUtf8(GetPaths().templateFolder);
    boxes.clear();
    if (!std::filesystem::exists(std::filesystem::path(platform::WideToUtf8(GetPaths().programTemplateFolder)) /
                                 "bal1_templ.rtf")) {
        EXPECT_FALSE(Screen()->WriteRtfReport(reports.Wide()));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].heading.find(texts::MenuBalancer.BalancingReport), std::wstring::npos);
        EXPECT_FALSE(std::filesystem::exists(reports / "Fan.rtf"));
    }
    // A template that cannot be read: the user reads why, then that the report was not saved.
    std::filesystem::create_directories(templates / "bal1_templ.rtf");
    boxes.clear();
    EXPECT_FALSE(Screen()->WriteRtfReport(reports.Wide()));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].heading,
              texts::Messages.ErrReadFile + L" (" + JoinFolder(GetPaths().templateFolder, L"bal1_templ.rtf") + L")");
    EXPECT_NE(boxes[1].heading.find(texts::MenuBalancer.BalancingReport), std::wstring::npos);
    EXPECT_FALSE(std::filesystem::exists(reports / "Fan.rtf"));
    std::filesystem::remove(templates / "bal1_templ.rtf");
    std::filesystem::copy_file(std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "KM7template" / "bal1_templ.rtf",
                               templates / "bal1_templ.rtf", std::filesystem::copy_options::overwrite_existing);
    boxes.clear();
    EXPECT_TRUE(Screen()->WriteRtfReport(reports.Wide()));
    EXPECT_TRUE(std::filesystem::is_regular_file(reports / "Fan.rtf"));
    ASSERT_EQ(boxes.size(), 1u);
}

// A run is judged when its values are stored: error bits show "Balancing Error" and the values
// stay; warning bits alone show "Balancing Warning" with Continue and Cancel, and Cancel clears
// the run. Moving on to the result judges errors only.
TEST_F(BalancerScreenTest, CheckRunShowsErrorsAndLetsAWarnedRunBeDiscarded)
{
    const auto& e = texts::BalancerError;
    MakeProject(L"Rotor", 4, false);
    Start(L"Rotor");
    ASSERT_NE(Screen()->GetRunWindow(), nullptr);
    entries.assign({L"8", L"60", L"1500"});
    Press(gui::VK_F1 + 4);
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 1);
    entries.assign({L"10", L"30"});
    Press(gui::VK_F1 + 2);
    ASSERT_TRUE(Screen()->State().Project().IsTrialWeightDefined(0));
    const ProjectBalancer& project = Screen()->State().Project();
    double amplitude = 0.0, phase = 0.0, speed = 0.0;

    // The trial weight moved the vector by 0.02 of 8: 0.25 %, too little to go on with.
    boxes.clear();
    entries.assign({L"8.02", L"60", L"1500"});
    Press(gui::VK_F1 + 4);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].heading, texts::Balancer.Error);
    EXPECT_EQ(boxes[0].message, e.TrialLowEffect + L"\n(" + e.AmplChangeVector + L" = 0.25%)\n" + e.CannotContinue);
    EXPECT_EQ(boxes[0].buttons, BOX_OK);
    ASSERT_TRUE(project.GetRunValue(1, 0, amplitude, phase, speed));
    EXPECT_EQ(amplitude, 8.02) << "the values stay";

    // 9 at 62 degrees against 8 at 60: 13 %, a warning. Continue keeps the run.
    const std::wstring warning = e.TrialLowEffect + L"\n(" + e.AmplChangeVector + L" = 13%)";
    const int continueOrCancel = static_cast<int>(widgets::MB_CONTINUE | widgets::MB_CANCEL);
    boxes.clear();
    boxAnswers.assign({static_cast<int>(widgets::MB_CONTINUE)});
    entries.assign({L"9", L"62", L"1500"});
    Press(gui::VK_F1 + 4);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].heading, texts::Balancer.Warning);
    EXPECT_EQ(boxes[0].message, warning);
    EXPECT_EQ(boxes[0].buttons, continueOrCancel);
    EXPECT_TRUE(project.IsRunComplete(1));
    boxes.clear();
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->GetViewMode(), 1);
    for (const Box& box : boxes) {
        EXPECT_NE(box.heading, texts::Balancer.Warning) << "moving on judges errors only";
    }

    // Cancel clears the run's values (its trial weight stays), in the file too.
    Press(gui::VK_UP);
    ASSERT_EQ(Screen()->GetViewMode(), 0);
    boxes.clear();
    boxAnswers.assign({static_cast<int>(widgets::MB_CANCEL)});
    entries.assign({L"9", L"62", L"1500"});
    Press(gui::VK_F1 + 4);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].heading, texts::Balancer.Warning);
    EXPECT_FALSE(project.RunHasData(1));
    EXPECT_TRUE(project.IsTrialWeightDefined(0));
    EXPECT_EQ(Screen()->GetRunWindow()->Plane(0).amplitude.ValueField().Text(), L"-") << "the row shows no value";
    ProjectBalancer saved;
    ASSERT_EQ(saved.Open(GetPaths().balancerFolder, L"Rotor"), 0);
    EXPECT_FALSE(saved.RunHasData(1));
}

// After trial run 1 of two planes whose plane-1 weight is to be removed the user is asked whether
// it stays during trial run 2. The answer is the project's (in its file at once), and no
// instruction box follows the question.
TEST_F(BalancerScreenTest, TheKeepTrialWeightAnswerIsStoredAndNoBoxFollows)
{
    struct Case {
        const wchar_t* name;
        bool yes;
    };
    const Case cases[] = {{L"Kept", true}, {L"Removed", false}};
    for (const Case& c : cases) {
        MakeProject(c.name, 2, true);
    }
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.name));
        Open(c.name);
        ASSERT_TRUE(Screen()->IsProjectOpen());
        Press(gui::VK_DOWN);
        ASSERT_EQ(Screen()->State().GetCurrentRun(), 1);
        entries.assign({L"10", L"270"});
        Press(gui::VK_F1 + 2);
        answerYes = c.yes;
        boxes.clear();
        entries.assign({L"3", L"100", L"1500", L"4", L"80", L"1500"});
        Press(gui::VK_F1 + 4);
        EXPECT_TRUE(entries.empty());
        ASSERT_EQ(boxes.size(), 1u) << "the question alone";
        EXPECT_EQ(boxes[0].buttons, BOX_YES_NO);
        EXPECT_NE(boxes[0].heading.find(L"plane 1"), std::wstring::npos) << platform::WideToUtf8(boxes[0].heading);
        EXPECT_FALSE(Screen()->IsTrialInstructionPending());
        EXPECT_EQ(ProjectBalancer::KeepFirstOf(Screen()->State().Project().GetSettings()), c.yes);
        ProjectBalancer saved;
        ASSERT_EQ(saved.Open(GetPaths().balancerFolder, c.name), 0);
        EXPECT_EQ(ProjectBalancer::KeepFirstOf(saved.GetSettings()), c.yes);
    }
}

// Keeping the trial weight on invalidates trial run 1; with the correction run after it measured
// the user is asked "Delete runs after trial run?". No keeps the project as it was, with no box
// after the question; Yes drops the later runs and goes back to the trial run's result, where
// the instruction for the weight follows.
TEST_F(BalancerScreenTest, DeleteRunsAfterTheTrialRunIsAskedAndNoKeepsEverything)
{
    BalancerSettings s;
    s.balancingMode = 4;
    s.optionE = 3;
    ASSERT_EQ(CreateBalancerProject(GetPaths().balancerFolder, L"Rotor", s), 0);
    {
        ProjectBalancer p;
        ASSERT_EQ(p.Open(GetPaths().balancerFolder, L"Rotor"), 0);
        p.AddRun();
        p.SetRunValue(0, 0, BALANCER_SCREEN_TIME, true, 8.0, 60.0, 1500.0);
        p.SetTrialWeight(0, 10.0, 30.0);
        p.SetRunValue(1, 0, BALANCER_SCREEN_TIME, true, 5.0, 100.0, 1500.0);
        p.SetRunValue(2, 0, BALANCER_SCREEN_TIME, true, 1.5, 20.0, 1500.0);
        ASSERT_EQ(p.Save(), 0);
    }
    Start(L"Rotor");
    ASSERT_TRUE(Screen()->State().Project().RunHasData(2));
    Press(gui::VK_DOWN);  // trial run
    Press(gui::VK_DOWN);  // its result
    Press(gui::VK_DOWN);  // the correction run
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 2);
    ASSERT_EQ(Screen()->GetViewMode(), 0);
    BalancerSettings keep = Screen()->State().Project().GetSettings();
    keep.switchC = 1;

    answerYes = false;
    boxes.clear();
    EXPECT_FALSE(Screen()->ApplySettings(keep, nullptr));
    ASSERT_EQ(boxes.size(), 1u) << "no box after No";
    EXPECT_EQ(boxes[0].heading, texts::Balancer.DeleteRunsAfterTrialRunQuestion);
    EXPECT_EQ(boxes[0].buttons, BOX_YES_NO);
    const ProjectBalancer& project = Screen()->State().Project();
    EXPECT_EQ(ProjectBalancer::TrialFlagsOf(project.GetSettings()), 0);
    EXPECT_TRUE(project.RunHasData(2));
    EXPECT_EQ(Screen()->State().GetCurrentRun(), 2);
    EXPECT_FALSE(Screen()->IsTrialInstructionPending());

    answerYes = true;
    boxes.clear();
    EXPECT_TRUE(Screen()->ApplySettings(keep, nullptr));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].heading, texts::Balancer.DeleteRunsAfterTrialRunQuestion);
    EXPECT_EQ(boxes[1].heading, texts::BalancerBasicDlg.KeepTrialInfo1);
    EXPECT_EQ(ProjectBalancer::TrialFlagsOf(project.GetSettings()), 1);
    EXPECT_FALSE(project.RunHasData(2)) << "the correction run is gone";
    EXPECT_TRUE(project.RunHasData(1));
    EXPECT_EQ(Screen()->State().GetCurrentRun(), 1);
    EXPECT_EQ(Screen()->GetViewMode(), 1);
    EXPECT_FALSE(Screen()->IsTrialInstructionPending());
}

}  // namespace

namespace {

// An old project file of version 0: the 155-byte settings record (one-plane kind 0) and one
// 128-byte run record.
void WriteOldProject(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> bytes(4 + 155 + 128, 0);
    bytes[4 + 123] = 0;  // no blades
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// An old-format project is converted when the user agrees, but not opened: the list shows it
// selected, the old file kept beside it; opened again, it is a project of the current format.
TEST_F(BalancerScreenTest, AnOldProjectIsConvertedButNotOpened)
{
    WriteOldProject(folder / "Old");
    Start();
    ASSERT_NE(List(), nullptr);
    ASSERT_EQ(Rows(), std::vector<std::wstring>{L"Old"});
    // No: nothing changes.
    answerYes = false;
    Press(gui::VK_RETURN);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].heading, texts::Messages.Convert);
    EXPECT_FALSE(Screen()->IsProjectOpen());
    EXPECT_EQ(Rows(), std::vector<std::wstring>{L"Old"});
    {
        ProjectBalancer p;
        EXPECT_NE(p.Open(GetPaths().balancerFolder, L"Old"), 0);
    }

    answerYes = true;
    boxes.clear();
    Press(gui::VK_RETURN);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].heading, texts::Messages.Convert);
    for (const Box& box : boxes) {
        EXPECT_NE(box.heading, texts::Messages.CannotOpen);
    }
    EXPECT_FALSE(Screen()->IsProjectOpen());
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->GetSelectedTextCopy(), L"Old");
    EXPECT_TRUE(std::filesystem::exists(folder / "Old_back01"));
    {
        ProjectBalancer p;
        ASSERT_EQ(p.Open(GetPaths().balancerFolder, L"Old"), 0);
        EXPECT_EQ(p.GetPlaneCount(), 1);
    }
    // Opened now without a question.
    boxes.clear();
    Press(gui::VK_RETURN);
    EXPECT_TRUE(Screen()->IsProjectOpen());
    EXPECT_EQ(Screen()->GetTitle(), L"Old");
}

namespace {

std::wstring SoftKeyLabel(int index)
{
    const widgets::KeyFace& face = widgets::BtnKeyboard::Main().Face(index, 0);
    return face.labelRef != nullptr ? *face.labelRef : face.label;
}

bool SoftKeyEnabled(int index) { return widgets::BtnKeyboard::Main().Face(index, 0).enabled != 0; }

}  // namespace

// The classic interface style: the same actions on the soft keys, every one labelled, Esc back to
// the list. The keys follow the run: on the initial run no trial weight and no dynamic factor.
TEST_F(BalancerScreenTest, ClassicSoftKeysFollowTheRunAndEscGoesBack)
{
    using widgets::BtnKeyboard;
    // The main window takes its style from the configuration when it opens.
    struct Restore {
        int style = widgets::GetGuiMetrics().interfaceStyle;
        int facelift = instrumentConfig.layout.facelift;
        ~Restore()
        {
            widgets::GetGuiMetrics().interfaceStyle = style;
            instrumentConfig.layout.facelift = facelift;
        }
    } restore;
    instrumentConfig.layout.facelift = 1;
    MakeProject(L"Rotor", 4, true);
    Start();
    ASSERT_NE(List(), nullptr);
    ASSERT_EQ(widgets::GetGuiMetrics().interfaceStyle, 1);
    EXPECT_EQ(SoftKeyLabel(9), texts::Menu.MainScreen);
    EXPECT_EQ(SoftKeyLabel(5), texts::Moduls.Balancer);
    EXPECT_FALSE(SoftKeyEnabled(7)) << "no settings without a project";
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_classic_list.png"));

    Press(gui::VK_RETURN);
    ASSERT_TRUE(Screen()->IsProjectOpen());
    ASSERT_EQ(Screen()->GetViewMode(), 0);
    struct Key {
        int index;
        const std::wstring* label;
        bool enabled;
    };
    const Key initial[] = {
        {BtnKeyboard::SHIFT_KEY, &texts::Buttons.EditTrial, false},
        {BtnKeyboard::TAB_KEY, &texts::Buttons.EnterDF, false},
        {BtnKeyboard::CANCEL_KEY, &texts::Menu.CloseProject, true},
        {BtnKeyboard::F2_KEY, &texts::Buttons.Edit, true},
        {5, &texts::Moduls.Balancer, true},
        {6, &texts::Menu.Sensors, true},
        {7, &texts::Menu.BalancerSettings, true},
        {8, &texts::Menu.Global, true},
        {9, &texts::Menu.CloseProject, true},
        {BtnKeyboard::OK_KEY, &texts::Buttons.Start, true},
    };
    for (const Key& key : initial) {
        SCOPED_TRACE(key.index);
        EXPECT_EQ(SoftKeyLabel(key.index), *key.label);
        EXPECT_EQ(SoftKeyEnabled(key.index), key.enabled);
    }
    EXPECT_TRUE(SoftKeyEnabled(BtnKeyboard::DOWN_KEY)) << "the initial run is complete";
    EXPECT_FALSE(SoftKeyEnabled(BtnKeyboard::UP_KEY));
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_classic_run_view.png"));

    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 1);
    EXPECT_TRUE(SoftKeyEnabled(BtnKeyboard::SHIFT_KEY));
    EXPECT_TRUE(SoftKeyEnabled(BtnKeyboard::TAB_KEY));
    EXPECT_TRUE(SoftKeyEnabled(BtnKeyboard::UP_KEY));
    EXPECT_FALSE(SoftKeyEnabled(BtnKeyboard::DOWN_KEY)) << "the trial run has no values yet";
    // The soft key of the trial weight (F10) asks for it.
    entries.assign({L"10", L"30"});
    Press(gui::VK_F10);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(Screen()->State().Project().IsTrialWeightDefined(0));

    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(Screen()->IsProjectOpen());
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->GetSelectedTextCopy(), L"Rotor");
    EXPECT_EQ(SoftKeyLabel(9), texts::Menu.MainScreen);
}

// Sliding blocks: F3 enters the angle of every block in turn; a cancel keeps what was typed
// before it. Measuring without all angles asks for them first.
TEST_F(BalancerScreenTest, SlidingBlockAnglesAreEnteredBlockByBlock)
{
    BalancerSettings s;
    s.balancingMode = 4;
    s.optionE = 3;
    s.switchD = BALANCER_MODE_SLIDING;
    s.optionG = 3;
    ASSERT_EQ(CreateBalancerProject(GetPaths().balancerFolder, L"Slide", s), 0);
    {
        ProjectBalancer p;
        ASSERT_EQ(p.Open(GetPaths().balancerFolder, L"Slide"), 0);
        p.AddRun();
        ASSERT_EQ(p.Save(), 0);
    }
    Start(L"Slide");
    ASSERT_EQ(Screen()->GetViewMode(), 0);
    ASSERT_TRUE(Screen()->State().Project().IsSliding());

    // START without the angles: the message, then the entries (two typed, the third cancelled).
    entries.assign({L"0", L"120", std::nullopt});
    Press(gui::VK_RETURN);
    EXPECT_FALSE(Screen()->IsBusy());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].heading, texts::Balancer.EnterSlidingBlocksAngles);
    EXPECT_TRUE(entries.empty());
    std::vector<double> angles = Screen()->State().Project().GetSlidingBlocks(0, 0);
    ASSERT_EQ(angles.size(), 3u);
    EXPECT_EQ(angles[0], 0.0);
    EXPECT_EQ(angles[1], 120.0);
    EXPECT_FALSE(HasValue(angles[2]));
    EXPECT_FALSE(Screen()->State().Project().AreSlidingBlocksComplete(0, 0));

    // F3: all three; an angle outside ±360 is asked again.
    asked.clear();
    entries.assign({L"10", L"130", L"400", L"250"});
    Press(gui::VK_F1 + 2);
    EXPECT_TRUE(entries.empty());
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0], L"+0.0") << "the entry starts from the row's text";
    EXPECT_EQ(askedHeadings[0], texts::Balancer.SlidingBlock + L" 1 [\u00B0\u1D42\u1D3F]") << "one plane: no point";
    angles = Screen()->State().Project().GetSlidingBlocks(0, 0);
    EXPECT_EQ(angles, (std::vector<double>{10.0, 130.0, -110.0})) << "angles are kept within -180..180";
    EXPECT_TRUE(Screen()->State().Project().AreSlidingBlocksComplete(0, 0));
    // The rows show the stored angles; the fourth row is not used.
    BalancerPlanePanel& panel = Screen()->GetRunWindow()->Plane(0);
    const wchar_t* shown[] = {L"+10.0", L"+130.0", L"-110.0"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(panel.slidingRows[i].ValueField().Text(), shown[i]) << i;
        EXPECT_TRUE(panel.slidingRows[i].ValueField().IsVisible()) << i;
    }
    EXPECT_FALSE(panel.slidingRows[3].ValueField().IsVisible());
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_sliding_blocks.png"));
    // A first cancel changes nothing.
    entries.clear();
    Press(gui::VK_F1 + 2);
    EXPECT_EQ(Screen()->State().Project().GetSlidingBlocks(0, 0), (std::vector<double>{10.0, 130.0, -110.0}));
    EXPECT_EQ(panel.slidingRows[2].ValueField().Text(), L"-110.0");
}

// The dynamic factor (Tab, F4) of a trial run is typed in the project's unit and amplitude type
// (here µm peak-peak): stored, it reads back the same through the project's conversion; a cancel
// of the first entry stores nothing.
TEST_F(BalancerScreenTest, TheDynamicFactorOfATrialRunIsStoredInTheProjectsUnit)
{
    BalancerSettings s;
    s.balancingMode = 4;
    s.optionE = 2;
    s.vibrationUnit = UNIT_UM;
    ASSERT_EQ(CreateBalancerProject(GetPaths().balancerFolder, L"Df", s), 0);
    Start(L"Df");
    ASSERT_EQ(Screen()->GetViewMode(), 0);
    entries.assign({L"40", L"60", L"1500"});
    Press(gui::VK_F1 + 4);
    ASSERT_TRUE(Screen()->State().Project().IsRunComplete(0));
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 1);

    entries.clear();
    Press(gui::VK_F1 + 3);
    double amplitude = 0.0, phase = 0.0;
    EXPECT_FALSE(Screen()->State().Project().GetInfluence(0, 0, amplitude, phase));

    askedHeadings.clear();
    entries.assign({L"0", L"25", L"45"});  // 0 is refused: greater than 0
    Press(gui::VK_F1 + 3);
    EXPECT_TRUE(entries.empty());
    ASSERT_TRUE(Screen()->State().Project().GetInfluenceConverted(0, 0, 1500.0, amplitude, phase));
    EXPECT_NEAR(amplitude, 25.0, 1e-6);
    EXPECT_NEAR(phase, 45.0, 1e-6);
    double stored = 0.0;
    ASSERT_TRUE(Screen()->State().Project().GetInfluence(0, 0, stored, phase));
    // 25 µm peak-peak at 25 Hz is 25/2/√2 µm RMS × 2π·25 /1000 mm/s.
    EXPECT_NEAR(stored, 25.0 / 2.0 / std::sqrt(2.0) * 2.0 * std::acos(-1.0) * 25.0 / 1000.0, 1e-6);
    EXPECT_TRUE(Screen()->State().Project().HasInfluence(1));
    // The entries went through the plane's rows, which show the factor in the project's unit.
    ASSERT_GE(askedHeadings.size(), 3u);
    EXPECT_EQ(askedHeadings[0], texts::Balancer.DFA) << "one plane: no number, no unit, no heading";
    EXPECT_EQ(askedHeadings[2], texts::Balancer.DFP + L" [\u00B0\u1D42\u1D3F]");
    BalancerPlanePanel& panel = Screen()->GetRunWindow()->Plane(0);
    EXPECT_NEAR(std::stod(panel.dfaRow.ValueField().Text()), 25.0, 1e-9);
    EXPECT_EQ(panel.dfpRow.ValueField().Text(), L"+45.0");
    EXPECT_TRUE(panel.dfaRow.ValueField().IsVisible());
}

namespace {

// A record that the module plays: the run window gets the preview strip above it.
using km7apptest::PlayedRecord;

}  // namespace

// While a record plays, the preview strip lies above the runs: F2 says "Record", F3 switches the
// strip on and off, and while it is on the arrows move through the record, not the runs.
TEST_F(BalancerScreenTest, ThePreviewStripOfAPlayedRecordTakesTheArrowsWhileShown)
{
    MakeProject(L"Rotor", 4, true);
    Start();
    GetInstrument().InitCnt(1, 1);
    ASSERT_NE(GetInstrument().GetModule(0), nullptr);
    previewtest::FakeReader reader(2, 100, 1024, 32768.0);
    auto find = widgets::FindPlayedRecordHook().Register([&reader] { return &reader; });
    GetInstrument().GetModule(0)->record = std::make_unique<PlayedRecord>();
    struct Stop {
        ~Stop()
        {
            if (ModuleSlot* slot = GetInstrument().GetModule(0)) {
                slot->record.reset();
            }
        }
    } stop;
    Press(gui::VK_RETURN);
    ASSERT_NE(Screen()->GetRunWindow(), nullptr);
    ASSERT_NE(Screen()->GetRecPreview(), nullptr);
    const gui::Rect strip = Screen()->GetRecPreview()->NormalRect();
    EXPECT_EQ(Screen()->GetRunWindow()->NormalRect().top, strip.bottom) << "the runs below the strip";
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(0), texts::SignalSource.Record);

    EXPECT_FALSE(Screen()->IsRecPreviewShown());
    Screen()->OnF3Key();
    EXPECT_TRUE(Screen()->IsRecPreviewShown());
    const int channel = reader.GetCurrentRow();
    EXPECT_FALSE(Screen()->OnArrowKey(gui::VK_DOWN));
    EXPECT_NE(reader.GetCurrentRow(), channel) << "Down: the next channel of the record";
    EXPECT_EQ(Screen()->State().GetCurrentRun(), 0) << "the runs stay";
    Screen()->OnF3Key();
    EXPECT_FALSE(Screen()->IsRecPreviewShown());
    EXPECT_TRUE(Screen()->OnArrowKey(gui::VK_DOWN));
    EXPECT_EQ(Screen()->State().GetCurrentRun(), 1);
    driver.RunUntilIdle();
    EXPECT_EQ(Screen()->GetRunHeading(), texts::Balancer.TrialRunx);
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_preview_strip.png"));
}

namespace {

// The classic interface style for one test: the main window takes it from the configuration.
struct ClassicStyle {
    int style = widgets::GetGuiMetrics().interfaceStyle;
    int facelift = instrumentConfig.layout.facelift;
    ClassicStyle() { instrumentConfig.layout.facelift = 1; }
    ~ClassicStyle()
    {
        widgets::GetGuiMetrics().interfaceStyle = style;
        instrumentConfig.layout.facelift = facelift;
    }
};

}  // namespace

// Two planes, classic keys: Tab asks for the dynamic factors point by point in the plane rows
// (DFA11, DFP11, then DFA12); a cancel after the first point keeps it, a cancel of the very first
// entry keeps what is stored. The rows show what was stored.
TEST_F(BalancerScreenTest, ClassicTabEntersTheDynamicFactorsOfTwoPointsThroughTheirRows)
{
    ClassicStyle classic;
    MakeProject(L"Fan", 2, true);
    Start(L"Fan");
    ASSERT_EQ(widgets::GetGuiMetrics().interfaceStyle, 1);
    ASSERT_NE(Screen()->GetRunWindow(), nullptr);
    Press(gui::VK_DOWN);
    ASSERT_EQ(Screen()->State().GetCurrentRun(), 1);
    BalancerMeasWnd& window = *Screen()->GetRunWindow();

    askedHeadings.clear();
    entries.assign({L"30", L"200", std::nullopt});  // 200° is kept within -180..180
    Press(gui::VK_TAB);
    EXPECT_TRUE(entries.empty());
    ASSERT_EQ(askedHeadings.size(), 3u);
    EXPECT_EQ(askedHeadings[0], texts::Balancer.DFA + L"11");
    EXPECT_EQ(askedHeadings[1], texts::Balancer.DFP + L"11 [\u00B0\u1D42\u1D3F]");
    EXPECT_EQ(askedHeadings[2], texts::Balancer.DFA + L"12");
    const ProjectBalancer& project = Screen()->State().Project();
    double amplitude = 0.0, phase = 0.0;
    EXPECT_TRUE(project.GetInfluence(0, 0, amplitude, phase));
    EXPECT_FALSE(project.GetInfluence(0, 1, amplitude, phase)) << "point B was not entered";
    // The window reads its rows back at the initial run's speed (1500 in the project's unit).
    ASSERT_TRUE(project.GetInfluenceConverted(0, 0, 1500.0, amplitude, phase));
    EXPECT_NEAR(amplitude, 30.0, 1e-6);
    EXPECT_NEAR(phase, -160.0, 1e-6);
    EXPECT_EQ(window.Plane(0).dfaRow.GetCaption(false), texts::Balancer.DFA + L"11:");
    EXPECT_NEAR(std::stod(window.Plane(0).dfaRow.ValueField().Text()), 30.0, 1e-9);
    EXPECT_EQ(window.Plane(0).dfpRow.ValueField().Text(), L"-160.0");
    EXPECT_EQ(window.Plane(1).dfaRow.ValueField().Text(), L"-");
    EXPECT_TRUE(window.Plane(1).dfpRow.ValueField().IsVisible());
    EXPECT_EQ(window.HeadingText(), L"Trial Weight in Plane 1");
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_dynamic_factors.png"));

    // Cancel on the very first entry: the stored factor stays, and so do the rows.
    entries.assign({std::nullopt});
    Press(gui::VK_TAB);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(project.GetInfluence(0, 0, amplitude, phase));
    EXPECT_EQ(window.Plane(0).dfpRow.ValueField().Text(), L"-160.0");

    // Both points: point A keeps its shown factor when only its rows are confirmed.
    entries.assign({L"30", L"-160", L"12.5", L"90"});
    Press(gui::VK_TAB);
    EXPECT_TRUE(entries.empty());
    ASSERT_TRUE(project.GetInfluenceConverted(0, 1, 1500.0, amplitude, phase));
    EXPECT_NEAR(amplitude, 12.5, 1e-6);
    EXPECT_NEAR(phase, 90.0, 1e-6);
    EXPECT_EQ(window.Plane(1).dfpRow.ValueField().Text(), L"+90.0");
    EXPECT_TRUE(project.IsRunComplete(1));
}

// Two planes with sliding blocks, classic keys: F10 asks for the blocks of point A, then of
// point B; a cancel ends only the point's entries. Each plane's rows show its angles.
TEST_F(BalancerScreenTest, ClassicF10EntersTheSlidingBlocksOfEachPointInItsRows)
{
    ClassicStyle classic;
    BalancerSettings s;
    s.balancingMode = 2;
    s.optionE = 3;
    s.switchD = BALANCER_MODE_SLIDING;
    s.optionG = 2;
    ASSERT_EQ(CreateBalancerProject(GetPaths().balancerFolder, L"Slide2", s), 0);
    {
        ProjectBalancer p;
        ASSERT_EQ(p.Open(GetPaths().balancerFolder, L"Slide2"), 0);
        p.AddRun();
        ASSERT_EQ(p.Save(), 0);
    }
    Start(L"Slide2");
    ASSERT_NE(Screen()->GetRunWindow(), nullptr);
    ASSERT_EQ(Screen()->GetRunWindow()->PlaneCount(), 2);

    askedHeadings.clear();
    entries.assign({L"20", std::nullopt, L"200", L"-30"});
    Press(gui::VK_F10);
    EXPECT_TRUE(entries.empty());
    ASSERT_EQ(askedHeadings.size(), 4u);
    const std::wstring block1 = texts::Balancer.SlidingBlock + L" 1 [\u00B0\u1D42\u1D3F]";
    EXPECT_EQ(askedHeadings[0], texts::Balancer.Point + L" A\n" + block1);
    EXPECT_EQ(askedHeadings[2], texts::Balancer.Point + L" B\n" + block1);
    const ProjectBalancer& project = Screen()->State().Project();
    const std::vector<double> a = project.GetSlidingBlocks(0, 0);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], 20.0);
    EXPECT_FALSE(HasValue(a[1])) << "the cancelled block stays without an angle";
    EXPECT_EQ(project.GetSlidingBlocks(0, 1), (std::vector<double>{-160.0, -30.0}));
    BalancerMeasWnd& window = *Screen()->GetRunWindow();
    EXPECT_EQ(window.Plane(0).slidingRows[0].ValueField().Text(), L"+20.0");
    EXPECT_EQ(window.Plane(0).slidingRows[1].ValueField().Text(), L"-");
    EXPECT_EQ(window.Plane(1).slidingRows[0].ValueField().Text(), L"-160.0");
    EXPECT_EQ(window.Plane(1).slidingRows[1].ValueField().Text(), L"-30.0");
    EXPECT_TRUE(window.Plane(1).slidingRows[1].ValueField().IsVisible());
    EXPECT_FALSE(window.Plane(1).slidingRows[2].ValueField().IsVisible());
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_sliding_two_planes.png"));
}

// A change of the global settings: the instrument's angles counting goes into a project without
// data, and the run window is built anew in the view it showed, with the new angle unit.
TEST_F(BalancerScreenTest, GlobalSettingsRebuildTheRunWindowInItsView)
{
    struct Restore {
        bool counting = globals.anglesCounting;
        ~Restore() { globals.anglesCounting = counting; }
    } restore;
    globals.anglesCounting = false;
    MakeProject(L"Rotor", 4, false);
    Start(L"Rotor");
    ASSERT_NE(Screen()->GetRunWindow(), nullptr);
    EXPECT_EQ(Screen()->GetRunWindow()->Plane(0).phaseRow.UnitLabel().GetStoredText(), L"[\u00B0\u1D42\u1D3F]");

    globals.anglesCounting = true;
    Screen()->GetRunWindow()->SetViewMode(1);
    Screen()->OnGlobalsChanged();
    driver.RunUntilIdle();
    EXPECT_TRUE(ProjectBalancer::AngleConventionOf(Screen()->State().Project().GetSettings()));
    ASSERT_NE(Screen()->GetRunWindow(), nullptr);
    EXPECT_EQ(Screen()->GetViewMode(), 1) << "the view is kept";
    EXPECT_TRUE(Screen()->GetRunWindow()->IsVisible());
    EXPECT_EQ(Screen()->GetRunWindow()->NormalRect().top, Screen()->GetWorkRect().top);
    EXPECT_TRUE(Screen()->GetRunWindow()->UnbalanceRow().ValueField().IsVisible());
    EXPECT_EQ(Screen()->GetRunHeading(), texts::Balancer.Result);

    Press(gui::VK_UP);  // back to the run view: its rows carry the new angle unit
    ASSERT_EQ(Screen()->GetViewMode(), 0);
    EXPECT_EQ(Screen()->GetRunWindow()->Plane(0).phaseRow.UnitLabel().GetStoredText(), L"[\u00B0\u1D2C\u1D3F]");
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_after_globals.png"));
}

// A record chosen as the signal source brings the preview strip: the run window moves below it,
// and back to the top of the work area when the record goes.
TEST_F(BalancerScreenTest, TheRunWindowIsPlacedAgainWhenTheSourceChanges)
{
    MakeProject(L"Rotor", 4, true);
    Start(L"Rotor");
    ASSERT_NE(Screen()->GetRunWindow(), nullptr);
    const int top = Screen()->GetWorkRect().top;
    EXPECT_EQ(Screen()->GetRunWindow()->NormalRect().top, top);
    EXPECT_EQ(Screen()->GetRecPreview(), nullptr);

    GetInstrument().InitCnt(1, 1);
    ASSERT_NE(GetInstrument().GetModule(0), nullptr);
    previewtest::FakeReader reader(2, 100, 1024, 32768.0);
    auto find = widgets::FindPlayedRecordHook().Register([&reader] { return &reader; });
    GetInstrument().GetModule(0)->record = std::make_unique<PlayedRecord>();
    struct Stop {
        ~Stop()
        {
            if (ModuleSlot* slot = GetInstrument().GetModule(0)) {
                slot->record.reset();
            }
        }
    } stop;
    Screen()->OnSourceChanged();
    driver.RunUntilIdle();
    ASSERT_NE(Screen()->GetRecPreview(), nullptr);
    EXPECT_EQ(Screen()->GetRunWindow()->NormalRect().top, Screen()->GetRecPreview()->NormalRect().bottom);
    EXPECT_GT(Screen()->GetRunWindow()->NormalRect().top, top);
    EXPECT_EQ(Screen()->GetRunWindow()->NormalRect().bottom, Screen()->GetWorkRect().bottom);
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(0), texts::SignalSource.Record);

    GetInstrument().GetModule(0)->record.reset();
    Screen()->OnSourceChanged();
    driver.RunUntilIdle();
    EXPECT_EQ(Screen()->GetRecPreview(), nullptr);
    EXPECT_EQ(Screen()->GetRunWindow()->NormalRect().top, top);
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
}

namespace {

// The rotor pictures of the program for one test (the work root has none).
struct ShippedRotorPictures {
    ShippedRotorPictures()
    {
        BalancerRotorPicture::Root() =
            km7test::WidePath(std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "Bmp" / "balancer");
    }
    ~ShippedRotorPictures() { BalancerRotorPicture::Root().clear(); }
};

// Two planes whose points share one measuring channel.
void ShareOneChannel(const std::wstring& folder, const std::wstring& name)
{
    ProjectBalancer p;
    ASSERT_EQ(p.Open(folder, name), 0);
    p.SetPlaneTable({{1, 0}, {1, 0}});
    ASSERT_EQ(p.Save(), 0);
    p.Close();
}

// The column of the measured plane plays its picture with its rows enabled; the other column is
// disabled and draws the greyed copy of its initial picture.
void ExpectMeasuredColumn(BalancerMeasWnd& window, const gui::test::Driver& driver, int measured)
{
    for (int plane = 0; plane < window.PlaneCount(); ++plane) {
        SCOPED_TRACE(plane);
        BalancerPlanePanel& column = window.Plane(plane);
        const bool on = plane == measured;
        ASSERT_NE(column.activePicture, nullptr);
        EXPECT_EQ(column.amplitudeRow.ValueField().IsEnabled(), on);
        EXPECT_EQ(column.runTitle.IsEnabled(), on);
        EXPECT_EQ(column.activePicture->IsEnabled(), on);
        EXPECT_EQ(column.activePicture->IsPlaying(), on);
        const BalancerRotorPicture& picture = *column.activePicture;
        ASSERT_TRUE(picture.HasDisabledPicture());
        const gui::Bitmap drawn = driver.Snapshot(picture.WindowRect());
        const int differing = gui::test::DifferingPixels(drawn, picture.DisabledPicture());
        if (on) {
            EXPECT_GT(differing, 100) << "the measured column shows its frames";
        } else {
            EXPECT_EQ(&picture, &column.initialPicture);
            EXPECT_EQ(differing, 0) << "the column not measured shows its initial picture greyed";
        }
    }
}

}  // namespace

// Two planes measured through one channel: Right and Left choose the plane on the run view and
// both columns are drawn again; in the result view the arrows leave the plane alone.
TEST_F(BalancerScreenTest, TwoPlanesThroughOneChannelGreyTheColumnNotMeasured)
{
    const ShippedRotorPictures pictures;
    MakeProject(L"Shaft", 2, true);
    ShareOneChannel(GetPaths().balancerFolder, L"Shaft");
    Start(L"Shaft");
    BalancerMeasWnd* window = Screen()->GetRunWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->PlaneCount(), 2);
    ASSERT_EQ(Screen()->State().GetSoloPlane(), 0);
    driver.RunUntilIdle();
    ExpectMeasuredColumn(*window, driver, 0);
    EXPECT_FALSE(widgets::FnKeyBar::IsKeyEnabled(gui::VK_LEFT));
    EXPECT_TRUE(widgets::FnKeyBar::IsKeyEnabled(gui::VK_RIGHT));

    Press(gui::VK_RIGHT);
    EXPECT_EQ(Screen()->State().GetSoloPlane(), 1);
    ExpectMeasuredColumn(*window, driver, 1);
    EXPECT_TRUE(widgets::FnKeyBar::IsKeyEnabled(gui::VK_LEFT));
    EXPECT_FALSE(widgets::FnKeyBar::IsKeyEnabled(gui::VK_RIGHT));
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/balancer_one_channel_plane2.png"));

    Press(gui::VK_LEFT);
    EXPECT_EQ(Screen()->State().GetSoloPlane(), 0);
    ExpectMeasuredColumn(*window, driver, 0);

    window->SetViewMode(1);
    window->Refresh();
    EXPECT_TRUE(Screen()->OnArrowKey(gui::VK_RIGHT));
    EXPECT_EQ(Screen()->State().GetSoloPlane(), 0) << "the result view keeps the plane";
}

// F9 is the user's shortcut key: its command's name, enabled while a command is set.
TEST_F(BalancerScreenTest, F9IsTheUsersShortcut)
{
    const auto saved = globals.shortcuts;
    struct Restore {
        decltype(globals.shortcuts) shortcuts;
        ~Restore() { globals.shortcuts = shortcuts; }
    } restore{saved};
    MakeProject(L"Rotor", 4, true);
    globals.shortcuts[7] = 14;
    Start(L"Rotor");
    ASSERT_EQ(Screen()->GetViewMode(), 0);
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(7), Screen()->GetShortcutText(7));
    EXPECT_NE(widgets::FnKeyBar::GetKeyLabel(7), L".");
    EXPECT_TRUE(widgets::FnKeyBar::IsKeyEnabledAt(7));
    EXPECT_NE(widgets::FnKeyBar::GetHandlerAt(7), nullptr);

    globals.shortcuts[7] = 0;
    Screen()->UpdateKeyBar();
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(7), L".");
    EXPECT_FALSE(widgets::FnKeyBar::IsKeyEnabledAt(7));
}

// The settings dialogs hold the rotor animations on their first frame while they are open; the
// run window plays them again afterwards.
TEST_F(BalancerScreenTest, SettingsDialogsHoldTheRotorPictures)
{
    const ShippedRotorPictures pictures;
    MakeProject(L"Shaft", 2, true);
    Start(L"Shaft");
    ASSERT_NE(Screen()->GetRunWindow(), nullptr);
    ASSERT_TRUE(PicturesPlaying());
    Screen()->OpenBasicSettings();
    driver.RunUntilIdle();
    EXPECT_TRUE(PicturesPlaying()) << "after the basic settings";
    Screen()->OpenUnitsSettings();
    driver.RunUntilIdle();
    EXPECT_TRUE(PicturesPlaying()) << "after the units settings";
    Screen()->OpenRotorSettings();
    driver.RunUntilIdle();
    EXPECT_TRUE(PicturesPlaying()) << "after the rotor settings";
    EXPECT_EQ(picturesPlayingInDialogs, (std::vector<bool>{false, false, false}));
}
