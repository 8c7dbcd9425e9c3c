#include "balancing/CrossCheck.hpp"

#include "platform/WideText.hpp"
#include "platform/gui/Window.hpp"
#include "support/GuiDriver.hpp"
#include "support/Regex.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using k6120::CrossCheck;
using k6120::PolarValue;

namespace {

namespace fs = std::filesystem;

// A window of the outside program: a class name of its own.
class OtherWindow : public gui::Window {
public:
    explicit OtherWindow(std::wstring className) : m_class(std::move(className)) {}
    std::wstring ClassName() const override { return m_class; }

private:
    std::wstring m_class;
};

// The outside program: its main window lives in the test's window tree.
class FakeProgram : public k6120::OutsideProgram {
public:
    gui::Window* FindMainWindow(const std::wstring& title) override
    {
        return main && main->IsLive() && main->Text() == title ? main : nullptr;
    }
    gui::Window* main = nullptr;
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct CrossCheckTest : ::testing::Test {
    gui::test::Driver driver;
    gui::TopWindow top;
    km7test::TempDir dir;
    std::deque<OtherWindow> windows;
    FakeProgram program;

    void SetUp() override
    {
        ASSERT_TRUE(top.CreateTop({0, 0, 800, 600}, gui::WS_VISIBLE, L"top"));
        ASSERT_TRUE(InitPaths(dir.Wide()));
    }
    void TearDown() override { ResetPathsForTest(); }

    OtherWindow& Make(gui::Window* parent, const wchar_t* className, std::wstring text = {}, bool visible = true,
                      gui::Rect rect = {0, 0, 10, 10})
    {
        OtherWindow& w = windows.emplace_back(className);
        EXPECT_TRUE(w.Create(parent, rect, gui::WS_CHILD | (visible ? gui::WS_VISIBLE : 0u), 0, std::move(text)));
        return w;
    }
    OtherWindow& MakeMain() { return Make(&top, L"ThunderRT6FormDC", CrossCheck::MAIN_TITLE); }

    // The current form for 2 points and 1 plane. Its second page is visited first and gives the
    // initial run's four inputs (one invisible box is passed over) and the result boxes at
    // S-33, S-34 (the weight) and S-65, S-67 (the residuals); the first page gives the six
    // inputs of the trial run.
    struct NewForm {
        std::vector<gui::Window*> inputs;  // in typing order
        gui::Window* weightMagnitude = nullptr;
        gui::Window* weightAngle = nullptr;
        std::vector<gui::Window*> residuals;
    };
    NewForm MakeNewForm()
    {
        NewForm form;
        OtherWindow& main = MakeMain();
        program.main = &main;
        OtherWindow& frame = Make(&main, L"ThunderRT6Frame", L"frame");
        OtherWindow& tabForm = Make(&frame, L"ThunderRT6PictureBoxDC", L"N-Ebenen Auswuchten");
        Make(&tabForm, L"SSTabCtlWndClass", L"hidden page", false);
        OtherWindow& trialPage = Make(&tabForm, L"SSTabCtlWndClass", L"page 1");
        OtherWindow& initialPage = Make(&tabForm, L"SSTabCtlWndClass", L"page 2");
        Make(&initialPage, L"ThunderRT6CommandButton", L"Rechnen");
        std::vector<gui::Window*> page2;
        for (int i = 0; i < 70; ++i) {
            const bool visible = i >= 65 && i != 68;
            page2.push_back(&Make(&initialPage, L"ThunderRT6TextBox", {}, visible));
        }
        form.inputs = {page2[69], page2[67], page2[66], page2[65]};
        form.weightMagnitude = page2[37];
        form.weightAngle = page2[36];
        form.residuals = {page2[5], page2[3]};
        std::vector<gui::Window*> page1;
        for (int i = 0; i < 6; ++i) {
            page1.push_back(&Make(&trialPage, L"ThunderRT6TextBox"));
        }
        form.inputs.insert(form.inputs.end(), page1.rbegin(), page1.rend());
        return form;
    }

    // One calculation of the outside program: weight (2.5 at 90°) and residuals (1.0, 0.5).
    static void ShowResults(const NewForm& form)
    {
        form.weightMagnitude->SetText(L"2,5");
        form.weightAngle->SetText(L"90 deg");
        form.residuals[0]->SetText(L"1.00 mm/s");
        form.residuals[1]->SetText(L"x");
    }
};

std::vector<gui::Handle> HandlesOf(const std::vector<gui::Window*>& windows)
{
    std::vector<gui::Handle> out;
    for (const gui::Window* w : windows) {
        out.push_back(w->handle());
    }
    return out;
}

}  // namespace

TEST_F(CrossCheckTest, WithoutTheProgramNothingIsTypedComparedOrWritten)
{
    k6120::DesktopOutsideProgram desktop;
    CrossCheck check(2, 1, &desktop);
    EXPECT_TRUE(check.GetInputBoxes().empty());
    EXPECT_TRUE(check.GetWeightBoxes().empty());
    check.TypeValue(L"1.5");
    EXPECT_TRUE(check.GetCurrent().inputs.empty());
    const CrossCheck::Outcome outcome = check.Compare({PolarValue(1.0, 0.0)}, {PolarValue(1.0, 0.0)});
    EXPECT_FALSE(outcome.compared);
    EXPECT_EQ(check.GetTested(), 0);
    EXPECT_FALSE(fs::exists(km7test::PathOf(check.StatisticsFolder())));
    // The records made without a program of their own use the desktop's, or the one registered.
    const NewForm form = MakeNewForm();
    EXPECT_EQ(CrossCheck(2, 1).GetInputBoxes().size(), 0u);
    {
        const utils::HookRegistration registration = k6120::RegisterOutsideProgram(program);
        EXPECT_EQ(CrossCheck(2, 1).GetInputBoxes(), HandlesOf(form.inputs));
    }
    EXPECT_EQ(CrossCheck(2, 1).GetInputBoxes().size(), 0u);
}

TEST_F(CrossCheckTest, CurrentFormBoxesTypingAndComparison)
{
    const NewForm form = MakeNewForm();
    CrossCheck check(2, 1, &program);
    EXPECT_EQ(check.GetInputBoxes(), HandlesOf(form.inputs));
    EXPECT_EQ(check.GetWeightBoxes(), HandlesOf({form.weightMagnitude, form.weightAngle}));
    EXPECT_EQ(check.GetResidualBoxes(), HandlesOf(form.residuals));

    for (int i = 0; i < 11; ++i) {
        check.TypeValue(std::to_wstring(i) + L".5");
    }
    EXPECT_EQ(check.GetNextBox(), 10);
    EXPECT_EQ(check.GetCurrent().inputs.size(), 10u);  // the eleventh text found no box
    EXPECT_EQ(form.inputs[0]->Text(), L"0.5");
    EXPECT_EQ(form.inputs[9]->Text(), L"9.5");

    ShowResults(form);
    // The own weight has the other's size at the opposite angle; the own largest residual is 12 % larger.
    const CrossCheck::Outcome outcome = check.Compare({PolarValue(2.5, 270.0)}, {PolarValue(1.12, 10.0), PolarValue(0.2, 0.0)});
    EXPECT_TRUE(outcome.compared);
    EXPECT_TRUE(outcome.fileWritten);
    EXPECT_TRUE(outcome.error.empty());
    ASSERT_EQ(check.GetWorstCases().size(), 1u);
    const k6120::CrossCheckCase& c = check.GetWorstCases()[0];
    EXPECT_EQ(c.otherWeights, (std::vector<double>{2.5, 90.0}));
    EXPECT_EQ(c.ownWeights, (std::vector<double>{2.5, 270.0}));
    ASSERT_EQ(c.error1.size(), 1u);
    EXPECT_NEAR(c.error1[0], 200.0, 1e-9);
    EXPECT_NEAR(c.maxError2, 200.0, 1e-9);
    ASSERT_EQ(c.otherResiduals.size(), 2u);
    EXPECT_EQ(c.otherResiduals[0].magnitude, 1.0);
    EXPECT_EQ(c.otherResiduals[1].magnitude, 0.0);  // a text that is no number
    EXPECT_NEAR(c.residualError, 12.0, 1e-9);
    EXPECT_EQ(c.inputs.size(), 10u);
    // A new case starts at the first input box.
    EXPECT_EQ(check.GetNextBox(), 0);
    EXPECT_TRUE(check.GetCurrent().inputs.empty());

    // A solution list that does not fit the boxes is not compared.
    EXPECT_FALSE(check.Compare({}, {}).compared);
    EXPECT_FALSE(check.Compare({PolarValue(1, 0), PolarValue(1, 0)}, {}).compared);
    EXPECT_EQ(check.GetTested(), 1);
}

// Residual errors 12, 12 and 40: the worst cases come 40, the second 12, the first 12, and the
// statistics file has the lines of the format.
TEST_F(CrossCheckTest, StatisticsFileOfThreeComparisons)
{
    const NewForm form = MakeNewForm();
    CrossCheck check(2, 1, &program);
    ShowResults(form);
    const double own[] = {1.12, 1.12, 1.40};
    for (int k = 0; k < 3; ++k) {
        check.TypeValue(L"case" + std::to_wstring(k));
        ASSERT_TRUE(check.Compare({PolarValue(2.5, 90.0)}, {PolarValue(own[k], 0.0), PolarValue(0.1, 0.0)}).compared);
    }
    ASSERT_EQ(check.GetWorstCases().size(), 3u);
    EXPECT_EQ(check.GetWorstCases()[0].inputs, std::vector<std::string>{"case2"});
    EXPECT_EQ(check.GetWorstCases()[1].inputs, std::vector<std::string>{"case1"});
    EXPECT_EQ(check.GetWorstCases()[2].inputs, std::vector<std::string>{"case0"});

    const fs::path file = dir / "data" / "vtools" / "vtools_2x1.txt";
    ASSERT_EQ(km7test::PathOf(check.StatisticsPath()), file);
    const std::string text = ReadText(file);
    const std::string count = R"((?: {3}\d| {2}\d\d| \d{3}|\d{4}))";  // right-aligned in 4 characters
    const std::string number = R"([ \-\d]{2}\d\.\d\d)";  // fixed with 2 decimals in 6 characters
    const std::string list = "(" + number + ", )+";
    const std::string head =
        R"(tested: (\d+), residual error >0%: ()" + count + R"(), residual error >\+5%: ()" + count +
        R"(), residual error >\+10%: ()" + count + R"(), residual error >\+25%: ()" + count + R"()\r\n)" +
        R"(tested: \d+, residual error <0%: ()" + count + R"(), residual error <-5%: ()" + count +
        R"(), residual error <-10%: ()" + count + R"(), residual error <-25%: ()" + count + R"()\r\n)" +
        R"(tested: \d+, error1 >1%: (\d+), error1 >5%: (\d+), error1 >10%: (\d+)\r\n)" +
        R"(tested: \d+, error2 >1%: (\d+), error2 >5%: (\d+), error2 >10%: (\d+)\r\n)";
    const std::string oneCase = R"(\r\nresidual error \[%\]: ()" + number + R"()\r\ninput: ([^\r\n]*, )*\r\n)" +
                                "outputKelvo:  " + list + R"(\r\n)" + "outputVtool:  " + list + R"(\r\n)" +
                                "errorPercent1: " + list + R"(\r\n)" + "errorPercent2: " + list + R"(\r\n)";
    const std::vector<std::string> m = km7test::RegexMatchGroups(text, head + "(" + oneCase + "){3}");
    ASSERT_FALSE(m.empty()) << text;
    EXPECT_EQ(m[1], "3");
    EXPECT_EQ(m[2], "   3");
    EXPECT_EQ(m[5], "   1");
    EXPECT_EQ(m[6], "   0");
    ASSERT_FALSE(km7test::RegexSearchGroups(text, R"(residual error \[%\]:  40\.00\r\ninput: case2, \r\n)").empty());
    EXPECT_NE(text.find("outputKelvo:    2.50,  90.00,   1.40,   0.10, \r\noutputVtool:    2.50,  90.00,   1.00,   0.00, "),
              std::string::npos);
    const auto first12 = text.find("input: case1, ");
    EXPECT_NE(first12, std::string::npos);
    EXPECT_LT(first12, text.find("input: case0, "));
}

TEST_F(CrossCheckTest, ResidualErrorZeroCountsBelowAndTheListKeepsTheHundredWorst)
{
    const NewForm form = MakeNewForm();
    CrossCheck check(2, 1, &program);
    ShowResults(form);
    ASSERT_TRUE(check.Compare({PolarValue(2.5, 90.0)}, {PolarValue(1.0, 0.0), PolarValue(0.1, 0.0)}).compared);
    EXPECT_EQ(check.GetWorstCases()[0].residualError, 0.0);
    std::string text = check.FormatStatistics();
    EXPECT_NE(text.find("residual error >0%:    0,"), std::string::npos) << text;
    EXPECT_NE(text.find("residual error <0%:    1,"), std::string::npos) << text;

    // 99 more with errors 1 .. 99: the list is full, the zero case last.
    for (int k = 1; k < 100; ++k) {
        ASSERT_TRUE(check.Compare({PolarValue(2.5, 90.0)}, {PolarValue(1.0 + k / 100.0, 0.0)}).compared);
    }
    ASSERT_EQ(check.GetWorstCases().size(), 100u);
    EXPECT_EQ(check.GetWorstCases().back().residualError, 0.0);
    // A smaller error than every kept one is not kept; a larger one pushes the last one out.
    check.Compare({PolarValue(2.5, 90.0)}, {PolarValue(0.5, 0.0)});
    EXPECT_EQ(check.GetWorstCases().size(), 100u);
    EXPECT_EQ(check.GetWorstCases().back().residualError, 0.0);
    check.Compare({PolarValue(2.5, 90.0)}, {PolarValue(1.005, 0.0)});
    EXPECT_EQ(check.GetWorstCases().size(), 100u);
    EXPECT_NEAR(check.GetWorstCases().back().residualError, 0.5, 1e-9);
    EXPECT_NEAR(check.GetWorstCases().front().residualError, 99.0, 1e-9);
    EXPECT_EQ(check.GetTested(), 102);
}

// The statistics folder cannot be made: the comparison counts, the error comes back to the
// caller and no file is written.
TEST_F(CrossCheckTest, FolderErrorIsReturnedToTheCaller)
{
    const NewForm form = MakeNewForm();
    CrossCheck check(2, 1, &program);
    ShowResults(form);
    fs::path data = km7test::PathOf(GetPaths().dataFolder);
    if (data.filename().empty()) {
        data = data.parent_path();
    }
    fs::remove_all(data);
    km7test::WriteAllText(data, "not a folder");
    const CrossCheck::Outcome outcome = check.Compare({PolarValue(2.5, 90.0)}, {PolarValue(1.2, 0.0)});
    EXPECT_TRUE(outcome.compared);
    EXPECT_FALSE(outcome.fileWritten);
    EXPECT_NE(outcome.error.find(L"vtools"), std::wstring::npos) << platform::WideToUtf8(outcome.error);
    EXPECT_EQ(check.GetTested(), 1);
    EXPECT_EQ(check.GetWorstCases().size(), 1u);
}

TEST_F(CrossCheckTest, OlderFormBoxesInTypingOrder)
{
    OtherWindow& main = MakeMain();
    program.main = &main;
    OtherWindow& form = Make(&main, L"ThunderRT6PictureBoxDC", L"Auswuchten");
    Make(&form, L"ThunderRT6Frame", L"hidden", false);
    OtherWindow& inputs = Make(&form, L"ThunderRT6Frame", L"1", true, {0, 0, 400, 100});
    OtherWindow& residualFrame = Make(&form, L"ThunderRT6Frame", L"2", true, {0, 100, 400, 200});
    OtherWindow& weightFrame = Make(&form, L"ThunderRT6Frame", L"3", true, {0, 200, 400, 300});
    // Created out of screen order: the row of the trial run's readings, the initial run's row
    // with one hidden box, then the trial weight's two boxes above the trial readings.
    std::vector<gui::Window*> trialReadings, initial, trialWeight;
    for (int x = 0; x < 4; ++x) {
        trialReadings.push_back(&Make(&inputs, L"ThunderRT6TextBox", {}, true, {x * 20, 60, x * 20 + 15, 70}));
    }
    for (int x = 3; x >= 0; --x) {
        initial.insert(initial.begin(), &Make(&inputs, L"ThunderRT6TextBox", {}, true, {x * 20, 0, x * 20 + 15, 10}));
    }
    Make(&inputs, L"ThunderRT6TextBox", {}, false, {0, 0, 5, 5});
    for (int x = 0; x < 2; ++x) {
        trialWeight.push_back(&Make(&inputs, L"ThunderRT6TextBox", {}, true, {x * 20, 30, x * 20 + 15, 40}));
    }
    std::vector<gui::Window*> residuals, weights;
    for (int i = 0; i < 4; ++i) {
        residuals.push_back(&Make(&residualFrame, L"ThunderRT6TextBox"));
    }
    for (int i = 0; i < 2; ++i) {
        weights.push_back(&Make(&weightFrame, L"ThunderRT6TextBox"));
    }

    CrossCheck check(2, 1, &program);
    std::vector<gui::Window*> expected = initial;
    expected.insert(expected.end(), trialReadings.begin(), trialReadings.end());
    expected.insert(expected.end(), trialWeight.begin(), trialWeight.end());
    EXPECT_EQ(check.GetInputBoxes(), HandlesOf(expected));
    EXPECT_EQ(check.GetWeightBoxes(), HandlesOf(weights));
    EXPECT_EQ(check.GetResidualBoxes(), HandlesOf({residuals[0], residuals[2]}));

    // 2 planes and 3 points is no pair of the older form.
    CrossCheck unsupported(3, 2, &program);
    EXPECT_TRUE(unsupported.GetInputBoxes().empty());
    EXPECT_TRUE(unsupported.GetWeightBoxes().empty());
    EXPECT_TRUE(unsupported.GetResidualBoxes().empty());
}

TEST(CrossCheckBoxTextTest, LeadingNumberOfTheFirst31Characters)
{
    struct Case {
        const wchar_t* text;
        double value;
    };
    const Case cases[] = {
        {L"2,5", 2.5},     {L"90 deg", 90.0},   {L"-1.5e2 g", -150.0}, {L".5", 0.5},   {L"+3", 3.0},
        {L"1e", 1.0},      {L"1.2.3", 1.2},     {L"  7", 7.0},         {L"x1", 0.0},   {L"-", 0.0},
        {L"", 0.0},        {L".", 0.0},         {L"1,5e-1", 0.15},     {L"nan", 0.0},  {L"inf", 0.0},
        {L"0x10", 0.0},    {L"1e999", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(k6120::ReadBoxNumber(c.text), c.value) << platform::WideToUtf8(c.text);
    }
    // 40 digits: only 31 of them come back from the box.
    EXPECT_EQ(k6120::ReadBoxNumber(std::wstring(40, L'1')), std::stod(std::string(31, '1')));
}
