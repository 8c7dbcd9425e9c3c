/*
 * Drives the measuring screen through its keys and compares what it shows with what reaches the
 * project's record file. A test writes a project folder with MakeProject, opens it in the main
 * dialog with Open, then works through Select, Measure and the save key. That order matters: a run
 * starts on the selected direction, and a save needs an unsaved result. While the driver idles,
 * Answer closes message boxes and notes their text in boxes, which the tests read to tell a
 * refusal or warning from silence. Stored values are checked through a separate python reader or
 * by reading the record back through the project.
 */
#include "zdm/ScreenModulZDM.hpp"

#include "../apps/AnalyserWorkRoot.hpp"
#include "buffers/BufferFactory.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/Instrument.hpp"
#include "platform/Format.hpp"
#include "platform/gui/Ui.hpp"
#include "settings/DataType.hpp"
#include "shell/AppScreens.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/Python.hpp"
#include "support/Regex.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/GuiMetrics.hpp"
#include "zdm/Model.hpp"

#include "ZdmGeneratorSetup.hpp"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include "TestPaths.hpp"

// The ZDM app screen driven headless on the generator source: projects of four directions
// measured direction by direction, saved (one with the phase shift of 180°), read back from the
// record file by python; the reference direction's refusal; a failing save; the four views.

namespace {

namespace fs = std::filesystem;

// Upper limit in milliseconds for the wait on one run; a run that ends sooner is not held up by
// it.
constexpr std::uint32_t SCREEN_WAIT_MS = 60'000;
// Frequency that MakeProject writes into the definition of projects that are not frequency
// responses.
constexpr double SIGNAL_HZ = 100.0;
// The keys of the function-key bar: F5 and F6 while the graph has the keys, F8 always.
constexpr int KEY_180 = gui::VK_F1 + 4;
constexpr int KEY_SAVE = gui::VK_F1 + 5;
constexpr int KEY_VIEW = gui::VK_F1 + 7;

using zdmtest::FourDirectionModel;

// The values of a result as the binder shows it: every array, in order.
std::vector<std::vector<double>> ShownValues(const zdm::Binder& binder)
{
    std::vector<std::vector<double>> arrays;
    for (int a = 0; a < binder.ArrayCount(); ++a) {
        const double* v = binder.Values(a);
        // Copies the numbers out of the binder, so a snapshot taken before a save can still be
        // compared after the binder has changed.
        arrays.emplace_back(v, v + binder.ValueCount());
    }
    return arrays;
}

// Leaves out values that are not finite or have a magnitude of 1e300 or more, which stand for
// missing results here: {1.5, 1e300, 2.0} gives 3.5. The python reader in ReadRecordFile applies
// the same limit, and the two sums are comparable only while both do.
double Sum(const std::vector<double>& values)
{
    double s = 0.0;
    for (double v : values) {
        if (std::isfinite(v) && std::abs(v) < 1e300) {
            s += v;
        }
    }
    return s;
}

// Holds one main dialog with one open project per test. Its helpers use fatal assertions, which
// return only from the helper itself, so callers wrap them in ASSERT_NO_FATAL_FAILURE to stop the
// test as well.
class ZdmScreenTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        // The work root comes first because the projects folder on the next line is derived from
        // its data folder.
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        root = fs::path(platform::WideToUtf8(GetPaths().dataFolder)) / "KM7zdm";
        zdmtest::UseQuarterTurnGenerator();
        app = RegisterZdmApp();
        // The main window's own notices at its start are not this screen's.
        shellBoxes = ShellMessageBoxHook().Register([](const std::wstring&, const std::wstring&, int) { return BOX_OK; });
    }
    // Takes things down in the reverse of their use: the idle callback goes first because it
    // captures this fixture, then the dialog with its screen, then the registrations the dialog
    // worked with, and the work root last.
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        app = {};
        shellBoxes = {};
        endedHook = {};
        CloseWorkRoot();
    }

    // A project of the kind with the four-direction model.
    void MakeProject(const std::string& name, k6120::DataType kind)
    {
        // This project object lives only inside the helper, so the screen later opens the folder
        // from disk with a project of its own.
        zdm::ZdmProject p;
        p.Create(platform::Utf8ToWide((root / name).string()));
        k6120::MeasSettings settings = p.GetMeasDefinition().content.settings;
        // A new project's definition is kept as created for a frequency response; for another kind
        // the definition is switched and the signal frequency set before the settings go back into
        // the project.
        if (kind != k6120::DATA_TYPE_FRESP) {
            settings.definition.SetKind(kind, 0, true);
            settings.definition.block.aps.frequency = SIGNAL_HZ;
            p.SetMeasSettings(settings);
        }
        // Written after Create, since the stream does not make the project folder itself. The
        // temporary stream closes at the end of the statement, so the model is completely on disk
        // before a test opens the project.
        std::ofstream(root / name / "mesh") << Json::writeString(Json::StreamWriterBuilder(), zdm::WriteModel(FourDirectionModel()));
    }

    // Brings up the main dialog and opens the named project in it. The folder must already have
    // been written by MakeProject.
    void Open(const std::string& name)
    {
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
        driver.RunUntilIdle();
        // Set before OpenApp so that a box raised while the project opens is answered and noted;
        // if opening fails, the assertion below prints that text.
        driver.OnIdle([this] { return Answer(); });
        dialog->OpenApp(ScreenModulZDM::APP_ZDM, platform::Utf8ToWide(name));
        driver.RunUntilIdle();
        ASSERT_NE(Screen(), nullptr);
        ASSERT_TRUE(Screen()->IsProjectOpen()) << platform::WideToUtf8(Boxes());
        // Boxes from opening are dropped, so a test that counts boxes sees only those its own
        // steps raise.
        boxes.clear();
    }
    // Null before the dialog exists and also when the dialog shows a different app screen, so Open
    // checks it once before the helpers use it unchecked.
    ScreenModulZDM* Screen() const { return dialog ? dynamic_cast<ScreenModulZDM*>(dialog->AppScreen()) : nullptr; }

    // Every message box is answered with its first key (Run Meas when it has one) and noted.
    bool Answer()
    {
        for (gui::Handle handle : gui::Ui::Get()->OpenModalWindows()) {
            gui::Window* w = gui::Window::FromHandle(handle);
            if (auto* box = dynamic_cast<widgets::CMsgDlg*>(w)) {
                // Noted as heading, a bar, then message. Tests match on this form, so a box
                // without message text ends in the bar.
                boxes.push_back(box->HeadingText() + L"|" + box->MessageText());
                // Return is the fallback for a box whose key table is empty.
                int key = gui::VK_RETURN;
                if (!box->KeyTable().empty()) {
                    key = box->KeyTable().begin()->first;
                }
                // A warning before a run is answered by running.
                for (const auto& [vk, flag] : box->KeyTable()) {
                    if (flag == widgets::MB_RUN_MEAS) {
                        key = vk;
                    }
                }
                box->SetFocus();
                driver.Press(key);
                // Handles one box per call: the key press may close the box and change the set of
                // open windows, so the walk does not go on after it.
                return true;
            }
        }
        return false;
    }
    std::wstring Boxes() const
    {
        std::wstring all;
        for (const auto& b : boxes) {
            all += b + L"\n";
        }
        return all;
    }

    // Enter on the selected direction and the run to its end.
    void Measure()
    {
        // Reset before the key press. Done afterwards, it could wipe out the signal of a run that
        // had already ended, and the wait would then time out.
        ended.Reset();
        Press(gui::VK_RETURN);
        ASSERT_TRUE(Screen()->IsBusy()) << platform::WideToUtf8(Boxes());
        ASSERT_TRUE(ended.Wait(SCREEN_WAIT_MS)) << "the engine did not end";
        // The engine's end and the screen's are two events: the screen stops being busy only after
        // its message loop has handled the end. The loop therefore alternates idling with waits of
        // at most 100 ms, about ten seconds in total, and the assertion after it decides.
        for (int i = 0; i < 100 && Screen()->IsBusy(); ++i) {
            driver.RunUntilIdle();
            if (Screen()->IsBusy()) {
                ended.Reset();
                ended.Wait(100);
            }
        }
        ASSERT_FALSE(Screen()->IsBusy());
        ASSERT_TRUE(Screen()->HasUnsavedResult());
    }

    // Goes through the screen's own calls instead of keys, so it works whichever view has the
    // keys. The final check catches a selection that did not take effect.
    void Select(std::int32_t direction)
    {
        Screen()->SelectAndRemember(direction);
        Screen()->ShowDirectionRecord(-1);
        driver.RunUntilIdle();
        ASSERT_EQ(Screen()->GetModelView()->GetSelectedDirection(), direction);
    }

    // Per direction the sums of the stored arrays, as python reads the record file.
    std::map<int, std::vector<double>> ReadRecordFile(const std::string& name)
    {
        // Keyed by direction. A direction that occurs more than once in the file keeps its last
        // record, and the map stays empty when python cannot be run.
        std::map<int, std::vector<double>> found;
        if (km7test::Python3().empty()) {
            return found;
        }
        const fs::path script = root / "read.py";
        // The script steps over a 131-byte header, then up to three optional blocks flagged at
        // offsets 29 to 31, then the values. A block's length word counts itself, because p moves
        // on by that number alone. The header gives the value bytes at 57, the direction at 82 and
        // the values per array at 53: 1600 bytes with 100 per array are 200 doubles, so two sums
        // are printed. repr keeps every digit for the comparison.
        std::ofstream(script) << "import struct, sys\n"
                                 "b = open(sys.argv[1], 'rb').read()\n"
                                 "p = 0\n"
                                 "while p + 131 <= len(b):\n"
                                 "    h = b[p:p + 131]\n"
                                 "    size = struct.unpack_from('<I', h, 57)[0]\n"
                                 "    d = struct.unpack_from('<I', h, 82)[0]\n"
                                 "    n = struct.unpack_from('<I', h, 53)[0]\n"
                                 "    p += 131\n"
                                 "    if h[29] == 1:\n"
                                 "        p += struct.unpack_from('<I', b, p)[0]\n"
                                 "    for i in (0, 1):\n"
                                 "        if h[30 + i] == 1:\n"
                                 "            p += struct.unpack_from('<I', b, p)[0]\n"
                                 "    vals = struct.unpack_from('<%dd' % (size // 8), b, p)\n"
                                 "    p += size\n"
                                 "    sums = []\n"
                                 "    for a in range(size // 8 // n):\n"
                                 "        sums.append(sum(v for v in vals[a * n:(a + 1) * n] if abs(v) < 1e300))\n"
                                 "    print(d, ' '.join(repr(s) for s in sums))\n";
        // Error output is merged into the normal output, so a python traceback reaches the parser
        // below and shows up in the test's failure text.
        const std::string command = km7test::Python3() + " '" + script.string() + "' '" +
                                    (root / name / "data" / "Data_00002.bin").string() + "' 2>&1";
        std::string out;
        // If the command cannot be started, out stays empty, no direction is found and the
        // caller's count check fails.
        if (std::FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            while (std::fgets(buffer, sizeof(buffer), p) != nullptr) {
                out += buffer;
            }
            ::pclose(p);
        }
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            int d = 0;
            fields >> d;
            std::vector<double> sums;
            for (double s = 0.0; fields >> s;) {
                sums.push_back(s);
            }
            // A line without numbers after the direction, such as one from a traceback, fails here
            // with its text.
            EXPECT_FALSE(sums.empty()) << line;
            found[d] = sums;
        }
        return found;
    }

    // Measures and saves the directions, the one with "180°" on; checks what python reads back.
    void MeasureAndSaveAll(const std::string& name, const std::vector<std::int32_t>& directions, std::int32_t flipped)
    {
        // Sums taken from the screen before each save, kept per direction until the whole file is
        // read back at the end.
        std::map<int, std::vector<double>> shown;
        std::map<int, bool> phaseMeasured;
        for (std::int32_t d : directions) {
            SCOPED_TRACE(d);
            ASSERT_NO_FATAL_FAILURE(Select(d));
            ASSERT_NO_FATAL_FAILURE(Measure());
            EXPECT_EQ(Screen()->GetView(), 3) << "the graph alone while measuring from view 0";
            const auto values = ShownValues(*Screen()->GetBinder());
            for (const auto& a : values) {
                shown[d].push_back(Sum(a));
            }
            // Two arrays mean amplitude and phase. A first phase value of 1e300 or more marks the
            // phase as missing, and the comparison below then expects no flip.
            phaseMeasured[d] = values.size() == 2 && std::abs(values[1][0]) < 1e300;
            if (d == flipped) {
                // F5 switches "180°" while the graph has the keys.
                Press(KEY_180);
                ASSERT_TRUE(Screen()->IsPhaseShift180());
                EXPECT_EQ(Screen()->HintLine(), texts::ZDM.PhaseShift180);
            }
            Press(KEY_SAVE);
            EXPECT_FALSE(Screen()->HasUnsavedResult()) << platform::WideToUtf8(Boxes());
            EXPECT_FALSE(Screen()->IsPhaseShift180());
            EXPECT_EQ(Screen()->GetView(), 0) << "saving gives the model view the keys again";
            // A second save stores nothing more (the key itself now belongs to the model view).
            const auto records = Screen()->GetProject().GetRecords().size();
            // Called directly because the save key would no longer reach the graph; an unchanged
            // record count shows that nothing was added.
            Screen()->SaveResult();
            EXPECT_EQ(Screen()->GetProject().GetRecords().size(), records);
        }
        EXPECT_TRUE(boxes.empty()) << platform::WideToUtf8(Boxes());
        std::set<std::uint32_t> expected(directions.begin(), directions.end());
        // An amplitude and phase project reports -1 here and adds nothing; the frequency-response
        // project reports 1, so measuring 2, 3 and 4 must leave records for 1 to 4.
        if (Screen()->ReferenceDirection() > 0) {
            // A frequency response stores the averaged reference under its own direction.
            expected.insert(static_cast<std::uint32_t>(Screen()->ReferenceDirection()));
        }
        EXPECT_EQ(Screen()->GetProject().MeasuredDirections(), expected);

        if (km7test::Python3().empty()) {
            // The skip returns from this helper only. The calling test is marked as skipped but
            // still runs its remaining steps.
            GTEST_SKIP() << "python3 cannot be run";
        }
        const std::map<int, std::vector<double>> stored = ReadRecordFile(name);
        for (std::int32_t d : directions) {
            SCOPED_TRACE(d);
            // Fatal, because the at() calls that follow would throw for a direction absent from
            // the file.
            ASSERT_EQ(stored.count(d), 1u);
            ASSERT_EQ(stored.at(d).size(), shown[d].size());
            if (shown[d].size() == 2) {
                // Amplitude and phase (degrees): the flipped phase lies 180° from the shown one. The
                // generator gives no phase reference: a missing phase (summed as 0) stays missing.
                EXPECT_NEAR(stored.at(d)[0], shown[d][0], 1e-9);
                if (!phaseMeasured[d]) {
                    EXPECT_EQ(stored.at(d)[1], 0.0);
                    continue;
                }
                // The remainder makes the result independent of how the angle is wrapped: a shown
                // 30 stored as -150 or as 210 gives 180 either way.
                const double diff = std::fmod(std::abs(stored.at(d)[1] - shown[d][1]), 360.0);
                EXPECT_NEAR(diff, d == flipped ? 180.0 : 0.0, 1e-6);
            } else {
                // Real and imaginary parts negated, the coherence kept.
                const double sign = d == flipped ? -1.0 : 1.0;
                // Negating every value negates the sum, so sums are enough to see the flip. The
                // tolerance grows with the size: a sum of 1000 may differ by about 0.001.
                EXPECT_NEAR(stored.at(d)[0], sign * shown[d][0], 1e-6 * (1.0 + std::abs(shown[d][0])));
                EXPECT_NEAR(stored.at(d)[1], sign * shown[d][1], 1e-6 * (1.0 + std::abs(shown[d][1])));
                EXPECT_NEAR(stored.at(d)[2], shown[d][2], 1e-6 * (1.0 + std::abs(shown[d][2])));
            }
        }
    }

    // Needs a direction that already has a saved record, since the line is built from its result.
    void CheckResultLine(std::int32_t d)
    {
        ASSERT_NO_FATAL_FAILURE(Select(d));
        const std::string line = platform::WideToUtf8(Screen()->ResultLine());
        // A line such as "3: A = 1.25 mV, P = -45.0°, f = 100 Hz" fits. The phase must carry a
        // sign and exactly one decimal, and the amplitude's unit may not contain a comma.
        const std::string form =
            std::to_string(d) + ": A = [-+0-9.eE]+ ?[^,]*, P = [-+][0-9]+\\.[0-9]\u00B0, f = [0-9.]+ .+";
        EXPECT_TRUE(km7test::RegexMatch(line, form)) << line;
        // The header bar carries the same line.
        if (widgets::CMyStatusBar* bar = Screen()->GetMainBar()) {
            EXPECT_EQ(platform::WideToUtf8(bar->GetItemText(1, 1)), line);
        }
    }

    // Folder that holds the test projects, one subfolder per project name.
    fs::path root;
    utils::HookRegistration app;
    // Registered when the fixture is constructed, ahead of SetUp, so the buffer factory is in
    // place before any project or screen is made.
    utils::HookRegistration fresp = k6120::MakeFrespBuffer.Register(&k6120::MakeDataBufferFresp);
    utils::HookRegistration shellBoxes;
    std::unique_ptr<CKM7Dlg> dialog;
    // Texts of the answered boxes in order of appearance; tests clear it before a step whose boxes
    // they count.
    std::vector<std::wstring> boxes;
};

TEST_F(ZdmScreenTest, AmplitudeAndPhaseProjectMeasuresAndSavesEveryDirection)
{
    MakeProject("aps", k6120::DATA_TYPE_APS);
    ASSERT_NO_FATAL_FAILURE(Open("aps"));
    EXPECT_EQ(Screen()->ReferenceDirection(), -1);
    // With no reference direction, direction 1 is measured like the others; direction 3 is the one
    // saved flipped.
    MeasureAndSaveAll("aps", {1, 2, 3, 4}, 3);
}

TEST_F(ZdmScreenTest, FrequencyResponseProjectRefusesTheReferenceAndSavesTheOthers)
{
    MakeProject("fresp", k6120::DATA_TYPE_FRESP);
    ASSERT_NO_FATAL_FAILURE(Open("fresp"));
    ASSERT_EQ(Screen()->ReferenceDirection(), 1);
    ASSERT_NO_FATAL_FAILURE(Select(1));
    k6120::CGraph* graph = Screen()->GetGraphWindow() ? Screen()->GetGraphWindow()->GetActiveGraph() : nullptr;
    ASSERT_NE(graph, nullptr);
    EXPECT_FALSE(graph->headerShown) << "the reference direction shows no record information line";
    EXPECT_EQ(graph->headerRect.Height(), 0) << "and the plot takes its place";
    ASSERT_NO_FATAL_FAILURE(Select(2));
    EXPECT_TRUE(graph->headerShown);
    EXPECT_GT(graph->headerRect.Height(), 0);
    ASSERT_NO_FATAL_FAILURE(Select(1));
    // Return on the reference direction must raise the notice and start nothing, so Measure, which
    // insists on a busy screen, cannot be used here.
    Press(gui::VK_RETURN);
    EXPECT_FALSE(Screen()->IsBusy());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], texts::ZDM.RefDirNtf + L"|");
    boxes.clear();
    MeasureAndSaveAll("fresp", {2, 3, 4}, 4);
    CheckResultLine(3);
}

// The record store refuses the save (a plain file where the data folder belongs): the result on
// screen stays as measured, unsaved, with "180°" still on for the next try.
TEST_F(ZdmScreenTest, AFailedSaveLeavesTheResultUnflippedAndThePhaseShiftOn)
{
    MakeProject("broken", k6120::DATA_TYPE_APS);
    ASSERT_NO_FATAL_FAILURE(Open("broken"));
    // Put in place after the project has opened, so that the save is the step that meets it.
    std::ofstream(root / "broken" / "data") << "not a folder";
    ASSERT_NO_FATAL_FAILURE(Select(1));
    ASSERT_NO_FATAL_FAILURE(Measure());
    // A phase to flip: the generator gives none of its own.
    Screen()->GetBinder()->MutableValues(1)[0] = 30.0;
    // Taken after the phase was set to 30, so it serves both to show that the failed save changed
    // nothing and as the base for the flipped value at the end.
    const auto before = ShownValues(*Screen()->GetBinder());
    Press(KEY_180);
    ASSERT_TRUE(Screen()->IsPhaseShift180());
    Press(KEY_SAVE);
    EXPECT_EQ(boxes.size(), 1u) << "the failure is shown";
    EXPECT_EQ(ShownValues(*Screen()->GetBinder()), before);
    EXPECT_TRUE(Screen()->IsPhaseShift180());
    EXPECT_TRUE(Screen()->HasUnsavedResult());
    EXPECT_TRUE(Screen()->GetProject().MeasuredDirections().empty());

    // With the folder back the retry stores the result flipped once.
    fs::remove(root / "broken" / "data");
    boxes.clear();
    Press(KEY_SAVE);
    EXPECT_TRUE(boxes.empty()) << platform::WideToUtf8(Boxes());
    EXPECT_FALSE(Screen()->HasUnsavedResult());
    zdm::RecordOrda stored(1);
    stored.definition = Screen()->GetProject().GetMeasDefinition().content.settings.definition;
    try {
        Screen()->GetProject().ReadRecord(1, stored);
    } catch (const zdm::Exception& e) {
        FAIL() << "code " << e.code << " line " << e.line;
    }
    // Catches a leftover flip from the failed attempt: one flip of 30 differs by 180, while two
    // would come back to a difference of 0.
    EXPECT_NEAR(std::fmod(std::abs(stored.arrays[1][0] - before[1][0]), 360.0), 180.0, 1e-6);
}

// The stored records' sensors against the instrument's: another unit blocks the measurement,
// another sensitivity only warns (the warning's first key, Run Meas, goes on).
TEST_F(ZdmScreenTest, AChangedSensorUnitBlocksTheMeasurementAndASensitivityOnlyWarns)
{
    MakeProject("sensors", k6120::DATA_TYPE_APS);
    ASSERT_NO_FATAL_FAILURE(Open("sensors"));
    ASSERT_NO_FATAL_FAILURE(Select(1));
    ASSERT_NO_FATAL_FAILURE(Measure());
    // A record has to be stored first, because the sensors compared later are those the project
    // took over with it.
    Press(KEY_SAVE);
    ASSERT_EQ(Screen()->GetProject().MeasuredDirections().size(), 1u);
    ASSERT_FALSE(Screen()->GetProject().GetSensors().empty());

    // A reference into the instrument's live settings, so assignments below act on the next run at
    // once; the copy after it is used to undo them.
    k6120::SensorSettings& sensor = GetInstrument().GetModule(0)->channels.acSensors[0];
    const k6120::SensorSettings saved = sensor;
    sensor.unit = k6120::Unit{k6120::UNIT_ID_VOLT, k6120::PREFIX_MILLI};
    ASSERT_NO_FATAL_FAILURE(Select(2));
    boxes.clear();
    Press(gui::VK_RETURN);
    EXPECT_FALSE(Screen()->IsBusy());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].substr(0, texts::Messages.Error.size() + 1), texts::Messages.Error + L"|");

    // The unit goes back first, leaving the sensitivity as the sole difference, here a factor of
    // two.
    sensor = saved;
    sensor.sensitivity = saved.sensitivity * 2.0f;
    boxes.clear();
    // Measure can succeed despite the warning because Answer prefers the Run Meas key when a box
    // offers one.
    ASSERT_NO_FATAL_FAILURE(Measure());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].substr(0, texts::Messages.Warning.size() + 1), texts::Messages.Warning + L"|");
    sensor = saved;
}

TEST_F(ZdmScreenTest, ViewKeyStepsThroughTheFourLayouts)
{
    MakeProject("views", k6120::DATA_TYPE_APS);
    ASSERT_NO_FATAL_FAILURE(Open("views"));
    ASSERT_EQ(Screen()->GetView(), 0);
    struct Case {
        int view;
        bool panel;
        bool graph;
        bool modelKeys;
    };
    // Views in key order: model panel alone, both with the keys on the model, both with the keys
    // on the graph, graph alone. Both middle views show the same windows and differ only in who
    // has the keys.
    const Case cases[] = {{0, true, false, true}, {1, true, true, true}, {2, true, true, false}, {3, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        ASSERT_EQ(Screen()->GetView(), c.view);
        EXPECT_EQ(Screen()->GetPanel()->IsVisible(), c.panel);
        EXPECT_EQ(Screen()->GetGraphWindow()->IsVisible(), c.graph);
        EXPECT_EQ(Screen()->IsModelViewActive(), c.modelKeys);
        if (c.panel) {
            // The panel's colour tells who has the keys: red while the model view has them, grey
            // in view 2 where the graph does.
            EXPECT_EQ(Screen()->GetPanel()->Colour(), c.view == 2 ? gui::Rgb(120, 120, 120) : gui::Rgb(255, 0, 0));
        }
        driver.RunUntilIdle();
        EXPECT_TRUE(driver.SavePng((fs::path(KM7_BINARY_DIR) / ("zdm_screen_view" + std::to_string(c.view) + ".png")).string()));
        // Pressed at the end of each pass, so the next case starts in the next view and the fourth
        // press wraps round to view 0.
        Press(KEY_VIEW);
    }
    EXPECT_EQ(Screen()->GetView(), 0) << "F5 from view 3 returns to view 0";
}

}  // namespace

namespace {

// The two key styles differ on purpose: Up and Down step the points the other way round, and
// only the classic style switches "180°" with Esc while the graph has the keys.
TEST_F(ZdmScreenTest, KeyStylesSwapThePointKeysAndOnlyClassicEscSwitches180)
{
    MakeProject("keys", k6120::DATA_TYPE_APS);
    ASSERT_NO_FATAL_FAILURE(Open("keys"));
    // The style is a setting shared by the whole process, so it is kept here and put back at the
    // end.
    const int savedStyle = widgets::GetGuiMetrics().interfaceStyle;
    struct Case {
        const char* name;
        int style;
        int key;
        bool next;
    };
    // Style 2 is the new one and 1 the classic; next says whether the key should act like
    // NextVertex or PreviousVertex.
    const Case cases[] = {{"new up", 2, gui::VK_UP, true},      {"new down", 2, gui::VK_DOWN, false},
                          {"classic up", 1, gui::VK_UP, false}, {"classic down", 1, gui::VK_DOWN, true}};
    zdm::ZdmWindow* view = Screen()->GetModelView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        widgets::GetGuiMetrics().interfaceStyle = c.style;
        Screen()->UpdateKeyBar();
        ASSERT_TRUE(view->SetCurrentVertex("b"));
        // The expected point comes from the view's own step, then the view is set back to "b"
        // before the key is pressed. The test thus does not depend on the order of the points, and
        // the check against "b" rules out a step that goes nowhere.
        c.next ? view->NextVertex() : view->PreviousVertex();
        const std::string expected = view->GetCurrentVertex();
        ASSERT_NE(expected, "b");
        ASSERT_TRUE(view->SetCurrentVertex("b"));
        Screen()->UpdateKeyBar();
        Press(c.key);
        EXPECT_EQ(view->GetCurrentVertex(), expected);
    }
    // Undoes the stepping above, so the measurement that follows starts from the selected point.
    ASSERT_TRUE(view->SetCurrentVertex(view->GetSelectedVertex()));

    // Classic: Esc with a result on the graph switches "180°" and keeps the project.
    widgets::GetGuiMetrics().interfaceStyle = 1;
    Screen()->UpdateKeyBar();
    ASSERT_NO_FATAL_FAILURE(Measure());
    // The graph window labels its own keys: the tool key names the active tool.
    const widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    // A key face carries either a pointer to its text or the text itself, so the pointer is tried
    // first.
    const widgets::KeyFace& tool = bar.Face(0, 0);
    EXPECT_EQ(tool.labelRef ? *tool.labelRef : tool.label, Screen()->GetGraphWindow()->GetToolLabel());
    // Compares addresses, not wording: the key must refer to the catalogue entry itself.
    EXPECT_EQ(bar.Face(3, 0).labelRef, &texts::ZDM.ButtonSave) << "F2 stays Save";
    Press(gui::VK_ESCAPE);
    EXPECT_TRUE(Screen()->IsPhaseShift180());
    EXPECT_TRUE(Screen()->IsProjectOpen());
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(Screen()->IsPhaseShift180());

    // New style: "180°" is on F5; Esc leaves the project.
    widgets::GetGuiMetrics().interfaceStyle = 2;
    Screen()->UpdateKeyBar();
    Press(KEY_180);
    EXPECT_TRUE(Screen()->IsPhaseShift180());
    // The same key that toggled the shift twice above now closes the project, and the shift being
    // on does not hold it back.
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(Screen()->IsProjectOpen());
    widgets::GetGuiMetrics().interfaceStyle = savedStyle;
}

TEST(ZdmScreenPanStepTest, TenPixelsForFiveStepsThenTwentyMoreEveryFive)
{
    // The step is 10 plus 20 for every full five in n: 9 / 5 is 1 and gives 30, 10 / 5 is 2 and
    // gives 50. The pairs sit on both sides of each change.
    const std::pair<int, int> cases[] = {{0, 10}, {4, 10}, {5, 30}, {9, 30}, {10, 50}, {14, 50}, {15, 70}};
    for (const auto& [n, pixels] : cases) {
        EXPECT_EQ(ScreenModulZDM::PanStep(n), pixels) << n;
    }
}

}  // namespace
