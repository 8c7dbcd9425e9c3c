/*
 * Checks the logic behind the balancer screens without opening a window: run names, flag texts,
 * instructions for the trial weight, menus, the effect of changed settings, limit messages and the
 * CSV report. Most tests fill a ProjectBalancer in memory, with settings first, then one AddRun,
 * then run values and trial weights, hand it to a free function and compare the returned texts or
 * flags. Expected texts are built from the same catalogue entries the program uses, so rewording a
 * text does not break them. The last test goes further: it writes real files and has a Python
 * script judge them.
 */
#include "balancing/BalancerScreenLogic.hpp"
#include "balancing/CheckDoubleLimit.hpp"
#include "platform/WideText.hpp"
#include "storage/Stream.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <fstream>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

// One fixed time serves for every stored run value. It is not the date in the CSV report, which
// the report test passes in separately as text.
constexpr std::uint64_t BALANCER_SCREEN_LOGIC_TIME = 0x01DC000000000000ull;

// Gives the tests a common starting point that differs only in the balancing mode. Fields not set
// here keep the defaults of BalancerSettings, and tests that need another value change the
// returned copy before SetSettings.
BalancerSettings LogicSettings(std::uint32_t mode)
{
    BalancerSettings s;
    s.balancingMode = mode;  // 4 one plane, 2 two planes
    s.trialMassUnit = UNIT_GRAM;
    s.speedUnit = UNIT_RPM;
    s.vibrationUnit = UNIT_MM_S;
    s.optionE = 3;
    return s;
}

// A one-plane project whose trial run changes the vibration vector by `changePercent` of the
// initial amplitude.
std::unique_ptr<ProjectBalancer> OnePlaneAfterTrial(double changePercent, std::uint8_t trialFlags = 0)
{
    BalancerSettings s = LogicSettings(4);
    // With 0 the trial weight is to be removed after the trial run, with 1 it stays on the rotor.
    // TrialInstructions relies on both values.
    s.switchC = trialFlags;
    auto project = std::make_unique<ProjectBalancer>();
    ProjectBalancer& p = *project;
    p.SetSettings(s);
    // One AddRun is enough: run 1 is written below without a second call.
    p.AddRun();
    // The arguments start with run index and plane index, both counted from 0; the last three
    // numbers are amplitude, phase and speed.
    p.SetRunValue(0, 0, BALANCER_SCREEN_LOGIC_TIME, true, 100.0, 0.0, 1500.0);
    p.SetTrialWeight(0, 10.0, 0.0);
    // The phase stays 0 as in the initial run, so the vector change is just the difference of the
    // amplitudes. For changePercent 0.25 that is 100.25 against 100, a change of 0.25 %. Another
    // phase here would make the change larger than the percentage asked for.
    p.SetRunValue(1, 0, BALANCER_SCREEN_LOGIC_TIME, true, 100.0 + changePercent, 0.0, 1500.0);
    return project;
}

TEST(BalancerScreenLogicTest, RunNames)
{
    const auto& b = texts::Balancer;
    struct Case {
        int run, planes;
        std::wstring name;
    };
    // One plane has a single trial run, which carries no number, so run 2 is already correction 1.
    // Two planes have trial runs 1 and 2, so corrections count from run 3 and run 5 becomes
    // correction 5 - 2 = 3.
    const Case cases[] = {{0, 1, b.InitialRunx},          {1, 1, b.TrialRunx},
                          {2, 1, b.CorrectionRunx + L" 1"}, {0, 2, b.InitialRunx},
                          {1, 2, b.TrialRunx + L" 1"},      {2, 2, b.TrialRunx + L" 2"},
                          {3, 2, b.CorrectionRunx + L" 1"}, {5, 2, b.CorrectionRunx + L" 3"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FormatBalancerRunName(c.run, c.planes), c.name) << c.run << " of " << c.planes;
    }
}

TEST(BalancerScreenLogicTest, FlagTextsInTheirOrderWithThePointInTwoPlanes)
{
    const auto& e = texts::BalancerError;
    ProjectBalancer one;
    one.SetSettings(LogicSettings(4));
    std::vector<std::wstring> lines;
    // No flag set is the only case here that returns true, and it must leave the list untouched.
    EXPECT_TRUE(AppendRunFlagTexts(one, 0, 0, 0, lines, false));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(AppendRunFlagTexts(one, 0, 0x80 | 0x10 | 0x01 | 0x40, 0, lines, false));
    EXPECT_EQ(lines, (std::vector<std::wstring>{e.UndefVals, e.SpeedError, e.UnstableOrUndefPhase, e.AmplitudeError}));

    ProjectBalancer two;
    two.SetSettings(LogicSettings(2));
    // AppendRunFlagTexts adds to the list it is given. Without this the four lines of the
    // one-plane project would still stand in front of the new ones.
    lines.clear();
    // Point index 1 becomes the letter B in front of each line; the one-plane lines above have no
    // such prefix. The result is false although the last argument is true, so that argument does
    // not turn flagged runs into accepted ones.
    EXPECT_FALSE(AppendRunFlagTexts(two, 0, 0x02 | 0x04 | 0x20, 1, lines, true));
    const std::wstring b = texts::Balancer.Point + L" B: ";
    EXPECT_EQ(lines, (std::vector<std::wstring>{b + e.Speed, b + e.TrialNotDefined, b + e.DynamicFactorError}));
}

TEST(BalancerScreenLogicTest, LowEffectLineCarriesTheVectorChange)
{
    const auto& e = texts::BalancerError;
    struct Case {
        double change;
        bool warning;
        std::wstring expected;
    };
    // A change below 1 % is shown with two decimals, a larger one without. The sentence that the
    // user cannot continue is added only when the text is not a mere warning.
    const Case cases[] = {
        {0.25, true, e.TrialLowEffect + L"\n(" + e.AmplChangeVector + L" = 0.25%)"},
        {12.0, true, e.TrialLowEffect + L"\n(" + e.AmplChangeVector + L" = 12%)"},
        {0.25, false, e.TrialLowEffect + L"\n(" + e.AmplChangeVector + L" = 0.25%)\n" + e.CannotContinue},
    };
    for (const Case& c : cases) {
        const auto p = OnePlaneAfterTrial(c.change);
        std::vector<std::wstring> lines;
        EXPECT_FALSE(AppendRunFlagTexts(*p, 1, 0x08, 0, lines, c.warning));
        // The whole message is one entry with line breaks inside it, not one entry per line.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.expected);
    }
    // The number of decimals is chosen from the value before rounding: 0.999 still counts as below
    // 1 and is rounded to 1.00, while exactly 1.0 takes the short form.
    EXPECT_EQ(FormatVectorChange(0.999), L"1.00");
    EXPECT_EQ(FormatVectorChange(1.0), L"1");
}

TEST(BalancerScreenLogicTest, TrialInstructions)
{
    const auto& d = texts::BalancerBasicDlg;
    // One plane: remove, or keep when the trial weight stays.
    EXPECT_EQ(BuildTrialInstruction(*OnePlaneAfterTrial(30.0), 1).lines, std::vector<std::wstring>{d.RemoveTrialInfo1});
    EXPECT_EQ(BuildTrialInstruction(*OnePlaneAfterTrial(30.0, 1), 1).lines, std::vector<std::wstring>{d.KeepTrialInfo1});
    // Not after the initial run.
    EXPECT_TRUE(BuildTrialInstruction(*OnePlaneAfterTrial(30.0), 0).lines.empty());

    // Two planes: after trial run 1 with plane 1's weight to be removed the user is asked.
    ProjectBalancer p;
    p.SetSettings(LogicSettings(2));
    p.AddRun();
    p.SetRunValue(0, 0, BALANCER_SCREEN_LOGIC_TIME, true, 8.5, 60.0, 3000.0);
    p.SetRunValue(0, 1, BALANCER_SCREEN_LOGIC_TIME, true, 6.5, 205.0, 3000.0);
    p.SetTrialWeight(0, 10.0, 270.0);
    p.SetTrialWeight(1, 12.0, 180.0);
    p.SetRunValue(1, 0, BALANCER_SCREEN_LOGIC_TIME, true, 6.0, 125.0, 3000.0);
    p.SetRunValue(1, 1, BALANCER_SCREEN_LOGIC_TIME, true, 4.5, 230.0, 3000.0);
    // Run 2 has no values yet at this point. The answer comes back as a question with no
    // instruction lines, so a caller has to look at ask before it shows anything.
    const TrialInstruction ask = BuildTrialInstruction(p, 1);
    EXPECT_TRUE(ask.ask);
    EXPECT_TRUE(ask.lines.empty());
    // The question must name both numbers, and a %d left in it would mean that a placeholder of
    // the catalogue text was not filled in.
    EXPECT_NE(ask.question.find(L'1'), std::wstring::npos);
    EXPECT_NE(ask.question.find(L'2'), std::wstring::npos);
    EXPECT_EQ(ask.question.find(L"%d"), std::wstring::npos);
    p.SetRunValue(2, 0, BALANCER_SCREEN_LOGIC_TIME, true, 6.0, 35.0, 3000.0);
    p.SetRunValue(2, 1, BALANCER_SCREEN_LOGIC_TIME, true, 10.5, 160.0, 3000.0);
    // After the second trial run nothing is left to ask, so there is one plain instruction, and it
    // names plane 2.
    const TrialInstruction last = BuildTrialInstruction(p, 2);
    EXPECT_FALSE(last.ask);
    ASSERT_EQ(last.lines.size(), 1u);
    EXPECT_NE(last.lines[0].find(L'2'), std::wstring::npos);
    EXPECT_EQ(last.lines[0].find(L"%d"), std::wstring::npos);
}

TEST(BalancerScreenLogicTest, MenusFollowTheListAndTheView)
{
    // Reduces a menu to id and enabled state, so that order and availability are compared in one
    // step while the row texts are checked separately.
    const auto ids = [](const std::vector<BalancerMenuRow>& rows) {
        std::vector<std::pair<int, bool>> out;
        for (const BalancerMenuRow& row : rows) {
            out.emplace_back(row.id, row.enabled);
        }
        return out;
    };
    // Both calls must give the same six ids in the same order. A command that cannot be used is
    // disabled, not left out.
    EXPECT_EQ(ids(BuildProjectListMenu(0, false, false)),
              (std::vector<std::pair<int, bool>>{{1, true}, {5, false}, {6, false}, {7, false}, {8, false}, {11, false}}));
    EXPECT_EQ(ids(BuildProjectListMenu(3, true, true)),
              (std::vector<std::pair<int, bool>>{{1, true}, {5, true}, {6, true}, {7, true}, {8, true}, {11, true}}));

    ProjectBalancer one;
    one.SetSettings(LogicSettings(4));
    EXPECT_EQ(BuildOpenProjectMenu(one, 0, false).size(), 4u);
    const std::vector<BalancerMenuRow> oneResult = BuildOpenProjectMenu(one, 1, true);
    // ASSERT instead of EXPECT, since the lines below index up to row 4 and must not run on a
    // shorter list.
    ASSERT_EQ(oneResult.size(), 5u);
    EXPECT_EQ(oneResult[1].text, texts::MenuBalancer.BalancingReport + L" (csv)");
    EXPECT_EQ(oneResult[4].id, 40);
    EXPECT_EQ(oneResult[4].text, texts::Balancer.SplitCorrectionWeight);

    BalancerSettings s = LogicSettings(2);
    // Only plane 2 gets components, so the two planes must get different rows: plane 1 offers
    // splitting the weight, plane 2 changing the components. The plane number is added to the text
    // only with two planes.
    s.bladesPlane2 = 6;  // plane 2 with components
    ProjectBalancer two;
    two.SetSettings(s);
    const std::vector<BalancerMenuRow> twoResult = BuildOpenProjectMenu(two, 2, true);
    ASSERT_EQ(twoResult.size(), 6u);
    EXPECT_EQ(twoResult[4].text, texts::Balancer.SplitCorrectionWeight + L" (" + texts::Balancer.Plane + L" 1)");
    EXPECT_EQ(twoResult[5].id, 43);
    EXPECT_EQ(twoResult[5].text, texts::Balancer.ChangeComponents + L" (" + texts::Balancer.Plane + L" 2)");
}

TEST(BalancerScreenLogicTest, SettingsChangesThatDiscardRuns)
{
    // The pointer has to live as long as the reference p taken from it. Each change below starts
    // from a fresh copy of the project's settings, so one altered field alone explains each
    // result.
    const auto owned = OnePlaneAfterTrial(30.0);
    const ProjectBalancer& p = *owned;
    BalancerSettings planes = p.GetSettings();
    planes.balancingMode = 2;
    // Going from one plane to two leaves no run usable, and since runs hold data the user must be
    // asked before they are deleted.
    const SettingsChangeEffect all = ExamineSettingsChange(p, planes);
    EXPECT_TRUE(all.invalidatesAll);
    EXPECT_TRUE(all.askDeleteAll);

    BalancerSettings keep = p.GetSettings();
    keep.switchC = 1;  // the trial weight now stays: trial run 1 is invalidated
    const SettingsChangeEffect trial = ExamineSettingsChange(p, keep);
    EXPECT_FALSE(trial.invalidatesAll);
    // Index 1 is the trial run. The initial run was measured without a trial weight and stays
    // valid.
    EXPECT_EQ(trial.firstInvalidated, 1);
    EXPECT_TRUE(trial.invalidatedHasData);

    BalancerSettings units = p.GetSettings();
    units.vibrationUnit = UNIT_UM;
    const SettingsChangeEffect none = ExamineSettingsChange(p, units);
    EXPECT_FALSE(none.invalidatesAll);
    // -1 means that no run is invalidated: another display unit does not touch what was measured.
    EXPECT_EQ(none.firstInvalidated, -1);
}

TEST(BalancerScreenLogicTest, LimitMessages)
{
    const auto& m = texts::Messages;
    // A strong limit excludes the limit value itself, a weak one admits it. So 0 fails the strong
    // minimum 0 with "greater", and 0 against the weak minimum 1 fails with "greater or equal".
    const WeakMin<double> weakMin(1.0);
    const StrongMin<double> positive(0.0);
    const WeakMax<double> angle(360.0);
    const StrongMax<double> mass(1000000.0);
    EXPECT_EQ(LimitFailureMessage(5.0, weakMin, L"Mass g", false), L"");
    EXPECT_EQ(LimitFailureMessage(0.0, positive, L"Mass g", false), L"Mass g: " + m.MustBeGreater + L" " + FormatNumber(0.0, 3));
    // The last argument set to true writes the limit as a whole number, here 1; with false it goes
    // through FormatNumber with 3.
    EXPECT_EQ(LimitFailureMessage(0.0, weakMin, L"Component", true), L"Component: " + m.MustBeGreaterOrEq + L" 1");
    EXPECT_EQ(LimitFailureMessage(361.0, angle, L"Angle °", false), L"Angle °: " + m.MustBeLessOrEq + L" " + FormatNumber(360.0, 3));
    EXPECT_NE(LimitFailureMessage(2e6, mass, L"Mass g", false).find(m.MustBeLess), std::wstring::npos);
    // Comparisons with NaN are false, so a check that only looks for values beyond the limit would
    // let it pass. It has to be refused with a message.
    EXPECT_FALSE(LimitFailureMessage(std::nan(""), positive, L"x", false).empty());
}

// The field words go to the writer by position: their order is the writer's contract.
TEST(BalancerScreenLogicTest, CsvFieldWordsInTheirOrder)
{
    // The CSV test below passes the same list to the writer and repeats the words in its script. A
    // changed or added word has to be changed in both places.
    EXPECT_EQ(BalancerCsvFieldWords(),
              (std::vector<std::string>{"plane", "point", "name", "date and time", "planes", "balancing speed",
                                        "operating speed", "rotor mass", "correction radius", "quality grade",
                                        "permissible unbalance", "remove trial weight", "components", "df",
                                        "initial run", "trial weight", "trial run", "correction run",
                                        "correction weight", "initial unbalance and quality",
                                        "residual unbalance and quality", "in", "out"}));
}

// Read back with python's csv module: CR LF lines, the labels in their order. With a quality
// grade the unbalance lines are judged against it: the initial unbalance (G 5.2 mm/s: a 33.3 g
// correction at 100 mm on 100 kg at 25 Hz) is "out" of G 2.5, the residual one (G 1.0) "in", and
// every one of the 23 field words is written.
TEST(BalancerScreenLogicTest, CsvReportReadsWithPythonInCrLfLines)
{
    struct Case {
        const char* name;
        double grade;
    };
    // Grade 0 stands for no grade: the report then shows "-" for it and the unbalance lines end
    // without "in" or "out".
    const Case cases[] = {{"no grade", 0.0}, {"grade 2.5", 2.5}};
    km7test::TempDir dir;
    const std::string script = (dir / "check.py").string();
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before Python starts. Its arguments are the CSV path and 1 or 0 for a report with or
    // without a grade.
    std::ofstream(script) << R"(import csv, re, sys
path, graded = sys.argv[1], sys.argv[2] == '1'
data = open(path, 'rb').read()
assert data.endswith(b'\r\n'), 'last line'
assert data.count(b'\n') == data.count(b'\r\n'), 'bare LF'
assert data.startswith(b'\xef\xbb\xbf'), 'UTF-8 byte-order mark'
data.decode('utf-8')  # strict: every byte is UTF-8
rows = list(csv.reader(open(path, newline='', encoding='utf-8-sig'), delimiter=';'))
first = [r[0] for r in rows]
expected = ['name', 'date and time', 'planes', 'operating speed', 'balancing speed', 'rotor mass',
            'correction radius', 'plane 1', 'quality grade', 'permissible unbalance', 'remove trial weight',
            'plane 1', 'components', 'plane 1', 'df11', 'initial run', 'point A', 'trial weight 1', 'trial run 1',
            'point A', 'initial unbalance and quality', 'correction weight 1', 'plane 1', 'correction run 1',
            'point A', 'residual unbalance and quality', 'correction weight 2', 'plane 1']
assert first == expected, first
assert rows[1][1] == '2026-01-02 03:04:05', rows[1]
assert rows[0][1] == 'Lüfter Nord', rows[0]
assert float(rows[16][1]) == 100.0 and rows[16][3] == '0', rows[16]
assert rows[16][2].startswith('µm') and rows[16][4] in ('°ar', '°wr'), rows[16]
initial, residual = rows[20], rows[25]
if graded:
    assert rows[8] == ['quality grade', '2.5'], rows[8]
    assert float(rows[9][1]) > 0, rows[9]
    assert initial[-1] == 'out' and abs(float(initial[3]) - 5.236) < 0.01, initial
    assert residual[-1] == 'in' and abs(float(residual[3]) - 1.047) < 0.01, residual
else:
    assert rows[8] == ['quality grade', '-'], rows[8]
    assert initial[-1] not in ('in', 'out') and residual[-1] not in ('in', 'out'), (initial, residual)
# Each field word as the file first uses it; numbered labels ("plane 1", "df11", "point A")
# carry their word.
words = ['plane', 'point', 'name', 'date and time', 'planes', 'balancing speed', 'operating speed',
         'rotor mass', 'correction radius', 'quality grade', 'permissible unbalance', 'remove trial weight',
         'components', 'df', 'initial run', 'trial weight', 'trial run', 'correction run', 'correction weight',
         'initial unbalance and quality', 'residual unbalance and quality', 'in', 'out']
def word(field):
    if re.fullmatch(r'df\d\d', field):
        return 'df'
    m = re.fullmatch(r'(.+) (\d+|[A-Z])', field)
    base = m.group(1) if m else field
    return base if base in words else None
seen = []
for row in rows:
    for field in row:
        w = word(field)
        if w is not None and w not in seen:
            seen.append(w)
order = ['name', 'date and time', 'planes', 'operating speed', 'balancing speed', 'rotor mass',
         'correction radius', 'plane', 'quality grade', 'permissible unbalance', 'remove trial weight',
         'components', 'df', 'initial run', 'point', 'trial weight', 'trial run',
         'initial unbalance and quality', 'out', 'correction weight', 'correction run',
         'residual unbalance and quality', 'in']
if not graded:
    order = [w for w in order if w not in ('in', 'out')]
assert seen == order, seen
assert not graded or sorted(seen) == sorted(words), 'all 23 words'
)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BalancerSettings s = LogicSettings(4);
        s.rotorMass = 100.0;           // kg
        s.correctionRadius1 = 100.0;   // mm
        s.qualityGrade = c.grade;      // mm/s
        s.vibrationUnit = UNIT_UM;     // a unit symbol beyond ASCII
        ProjectBalancer p;
        p.SetSettings(s);
        // The name goes beyond ASCII on purpose: the script compares it after strict UTF-8
        // decoding.
        p.SetLocation(L"/nowhere", L"Lüfter Nord");
        p.AddRun();
        p.SetRunValue(0, 0, BALANCER_SCREEN_LOGIC_TIME, true, 100.0, 0.0, 1500.0);
        p.SetTrialWeight(0, 10.0, 0.0);
        // The trial weight of 10 g moves the vector by 30, so cancelling 100 takes 100 · 10 / 30 =
        // 33.3 g. At 100 mm on 100 kg this is an offset of 33.3 µm, and times 2π · 25 per second
        // it gives the 5.236 mm/s the script expects.
        p.SetRunValue(1, 0, BALANCER_SCREEN_LOGIC_TIME, true, 130.0, 0.0, 1500.0);
        // The amplitude is a fifth of the initial one, so the residual value is 5.236 / 5 = 1.047
        // mm/s, which lies within grade 2.5. The phase of 10 degrees turns the further correction
        // but does not change its size.
        p.SetRunValue(2, 0, BALANCER_SCREEN_LOGIC_TIME, true, 20.0, 10.0, 1500.0);
        const std::string name = c.grade > 0.0 ? "graded.csv" : "plain.csv";
        const std::string path = (dir / name).string();
        StreamFile file;
        ASSERT_TRUE(file.OpenCreate(dir.Wide() + L"/" + platform::Utf8ToWide(name)));
        ASSERT_TRUE(p.WriteCsvReport(file, FormatCsvDate(2026, 1, 2, 3, 4, 5), BalancerCsvFieldWords()));
        // The file must be closed before the script opens it, or the end of the report could still
        // be unwritten.
        ASSERT_TRUE(file.Close());
        const std::string command =
            km7test::Python3() + " " + script + " " + path + " " + (c.grade > 0.0 ? "1" : "0");
        // A failed assert in the script ends Python with a nonzero status, and Python prints the
        // offending row to the error output.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

}  // namespace
