/*
 * Drives the analyser through injected keys, menu commands and scripted dialog steps, then checks
 * what adding, editing and limiting measurements leaves in the open set, the tree list and the
 * template file. The fixture writes a small project and a generator file before the main dialog
 * opens, and the tests go in from there through OpenSet. A modal dialog holds up the test body, so
 * Script queues steps which the driver's idle callback runs one at a time; it must be called
 * before the key or command that opens the dialog. Message boxes are answered by a hook that
 * records their heading and text for later comparison.
 */
#include "apps/AnalyserCommands.hpp"
#include "apps/OverallValueDefs.hpp"
#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/KindBlockStore.hpp"
#include "dialogs/ParamsDlg.hpp"
#include "dialogs/ParamsNewDlg.hpp"
#include "expr/LimitsChecker.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "jobs/MeasurementSet.hpp"
#include "params/ParamJson.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectAlarms.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/MeasParamSet.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/MySelectDlg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using k6120::ProjectAnalyser;

constexpr std::uint32_t MEASUREMENTS_WAIT_MS = 30'000;
// Lies above the highest limit the first test types in (4.5), so the reading has to land in the
// topmost alarm range.
constexpr double VELOCITY_RMS = 10.0;
// Used twice, for the amplitude in the generator file and for the module that reads it; the two
// must agree or the measured velocity is no longer 10 mm/s.
constexpr float MEASUREMENTS_SENSITIVITY_MV = 10.0f;
// Serves both as the row id in the template list and as the position in the saved file, where the
// dump shows "ISO RMS" at index 1.
constexpr int ISO_RMS_ROW = 1;

// The analyser on the set "S1" of "Plant" (a velocity spectrum and a time waveform) measured on
// a 25 Hz generator tone of 10 mm/s RMS; the user adds and edits measurements of the set.
class AnalyserMeasurementsStoryTest : public km7apptest::AnalyserWorkRootTest {
protected:
    // The hook and the files come before the dialog is opened, so a box raised during opening is
    // already answered and the project is there to be listed.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        // Called at both ends of a test, because one test inserts a template and the row counts
        // expected here start from the fifteen built-in ones.
        ResetBasicMeasurementsForTest();
        globals.askSaveData = false;
        // Metric units are the starting point; the unit conversion test switches to 1 before it
        // adds its measurement, which then comes out in ips.
        globals.unitsType = 0;
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message,
                                                      int buttons) {
            headings.push_back(heading);
            messages.push_back(message);
            if (buttons == BOX_OK)
                return BOX_OK;
            // Only the question about deleting a template gets Yes. Any other box with a choice
            // gets No, so a new test that needs a different answer must add its heading here.
            return heading == texts::Messages.DeleteBasicMeasurement ? BOX_ANSWER_YES : static_cast<int>(widgets::MB_NO);
        });
        apps = RegisterAnalyserApps();
        WriteProject();
        WriteGeneratorFile();
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false, {}});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();

        ASSERT_NO_FATAL_FAILURE(UseGeneratorModule(MEASUREMENTS_SENSITIVITY_MV));
        ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
    }
    // The idle callback and the box hook both capture this fixture. The callback is dropped first,
    // so no scripted step can run while the dialog is torn down, and the box hook stays until the
    // dialog is gone.
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        endedHook.Reset();
        apps.clear();
        boxes = {};
        ResetBasicMeasurementsForTest();
        CloseWorkRoot();
    }

    // Builds Plant, Line A, S1 and the spectrum from the top down, since each Add needs the
    // identifier its parent's Add returned. Line A is the only child of the top item, which
    // OpenSet relies on.
    void WriteProject()
    {
        km7apptest::ProjectBuilder plant(ProjectAnalyser::LEVEL_ROOT, "Plant");
        const std::int32_t line = plant.Add(1, "Line A");
        const std::int32_t set = plant.Add(line, "S1");
        const std::int32_t spectrum = plant.Add(set, "spectrum");
        // The project's record is copied, changed and handed back through UpdateRecord, not edited
        // in place.
        k6120::MeasDefinition record(*plant.Project().GetRecord(spectrum));
        k6120::DataCellTypeParam& settings = record.content.settings.definition;
        settings.dataType = k6120::DATA_TYPE_SPEC;
        // Comes after the data type, which decides whose defaults are loaded, and before channel
        // and unit, which the defaults could otherwise overwrite.
        settings.LoadKindDefaults();
        settings.block.spectrum.channel = 0;
        settings.block.spectrum.unit = k6120::UNIT_MM_S;
        plant.Project().UpdateRecord(record, true);
        ASSERT_EQ(plant.Save(fs::path(platform::WideToUtf8(GetPaths().analyserFolder)), "Plant"), 0);
    }
    void WriteGeneratorFile()
    {
        const fs::path folder(platform::WideToUtf8(GetGeneratorPath()));
        fs::create_directories(folder);
        // The file wants a peak amplitude, and a sine's peak is its RMS times the square root of
        // 2: 10 mm/s * 1.41421 * 10 mV per mm/s gives about 141.42 mV.
        const double peakMv = VELOCITY_RMS * std::sqrt(2.0) * MEASUREMENTS_SENSITIVITY_MV;
        km7test::WriteAllText(folder / "sine25.json", "{\"AC1\": {\"type\": \"sine\", \"ampl\": " +
                                                          std::to_string(peakMv) + ", \"freq\": 25.0, \"phase\": 0}}");
    }

    ScreenModulAnalyser* Analyser() const { return dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen()); }
    widgets::MySelectDlg* MainList() const { return Analyser() ? Analyser()->GetMainList() : nullptr; }
    // The first Return opens the analyser from the home screen, the second opens Plant and the
    // third goes down into Line A, whose list holds S1. Right then opens the graphs of S1.
    void OpenSet()
    {
        Press(gui::VK_RETURN);
        ASSERT_NE(Analyser(), nullptr);
        MainList()->SelectByText(L"Plant");
        Press(gui::VK_RETURN);
        Press(gui::VK_RETURN);
        MainList()->SelectByText(L"S1");
        Press(gui::VK_RIGHT);
        ASSERT_TRUE(Analyser()->HasGraphWnd());
    }

    // ---- scripted steps inside the modal dialogs -------------------------------------------------
    // Each step runs when the loop of the dialog then open is idle.
    void Script(std::vector<std::function<void()>> steps)
    {
        // Replaces any earlier script and starts at its first step; the steps are kept in the
        // fixture because they run long after this call has returned.
        script = std::move(steps);
        step = 0;
        driver.OnIdle([this] {
            if (step >= script.size())
                return false;
            // The index moves on before the step runs. That lets a step ask for its own repetition
            // by counting the index back, as WaitFor does.
            script[step++]();
            return true;
        });
    }
    // Checked once the modal call has returned. A step still waiting then would run in the next
    // dialog instead, so the tests also clear the idle callback afterwards.
    bool ScriptDone() const { return step >= script.size(); }
    // Holds the script until a window of type T is open (a bounded number of idle turns).
    template <class T>
    std::function<void()> WaitFor()
    {
        // With no window yet, the step at index 0 runs with the index already at 1 and sets it
        // back to 0, so it is tried again on the next idle turn. Once the turns are used up the
        // script goes on without the window, and the steps that follow show the failure.
        return [this] {
            if (Open<T>() == nullptr && ++waits < 100)
                --step;
        };
    }
    // Gives back a step for Script and presses nothing itself; the key is sent when the step's
    // turn comes.
    std::function<void()> Key(int vk)
    {
        return [this, vk] { Inject(vk, {}); };
    }
    std::function<void()> Typed(std::wstring text)
    {
        return [this, text] {
            // Digits, capitals and the space have virtual-key codes equal to their character
            // codes, so only the point needs its own. "4.5" becomes the keys 0x34, 0xBE and 0x35,
            // each carrying its character as text.
            for (const wchar_t c : text)
                Inject(c == L'.' ? 0xBE : static_cast<int>(std::towupper(c)), std::wstring(1, c));
        };
    }
    // Sends a key down and the matching key up. The text goes with the key down alone and is
    // cleared before the key up, so a character is entered once.
    void Inject(int vk, std::wstring text)
    {
        gui::InputEvent e;
        e.kind = gui::InputEvent::Kind::KeyDown;
        e.vk = vk;
        e.text = std::move(text);
        driver.ui().InjectInput(e);
        e.kind = gui::InputEvent::Kind::KeyUp;
        e.text.clear();
        driver.ui().InjectInput(e);
    }
    // The last-made live window of type T under the main window.
    template <class T>
    T* Open() const
    {
        return FindIn<T>(dialog.get());
    }
    template <class T>
    static T* FindIn(gui::Window* window)
    {
        // Later children overwrite earlier finds, and a match below a child is preferred to the
        // child itself, so with nested or stacked dialogs the result is the innermost of the last
        // branch. Windows that are no longer live are passed over; null means none is open.
        T* found = nullptr;
        for (gui::Window* child : window->Children()) {
            if (auto* deeper = FindIn<T>(child))
                found = deeper;
            else if (auto* self = dynamic_cast<T*>(child); self != nullptr && self->IsLive())
                found = self;
        }
        return found;
    }
    // Confirms the measurement dialog, optionally for every channel.
    std::function<void()> SaveMeasurementDialog(bool allChannels = false)
    {
        return [this, allChannels] {
            MeasParamsDlg* dlg = Open<MeasParamsDlg>();
            ASSERT_NE(dlg, nullptr) << "no measurement dialog";
            if (allChannels) {
                // The pointer is null when the dialog has no all-channels choice to offer, so it
                // is checked before the flag behind it is set.
                ASSERT_NE(dlg->GetChannelList()->allChannels, nullptr) << "the dialog does not offer all channels";
                *dlg->GetChannelList()->allChannels = true;
            }
            // Left is the key that leaves this dialog with its settings accepted; the limits
            // dialog is saved with the same key.
            Inject(gui::VK_LEFT, {});
        };
    }
    // The limits dialog's "add limit" row, with its text entry opened.
    std::function<void()> OpenAddLimit()
    {
        return [this] {
            ParamsDlg* dlg = Open<ParamsDlg>();
            ASSERT_NE(dlg, nullptr) << "no limits dialog";
            // The label is taken from the same key texts the dialog uses, so the search does not
            // depend on the wording. The cell may hold more than the label, which is why the whole
            // cell text is then used for the selection.
            const std::wstring label = k6120::Ex::GetKeyText("add_limit");
            for (int i = 0; i < dlg->GetCellCount(); ++i) {
                std::wstring text;
                dlg->GetCellText(i, text);
                if (text.find(label) != std::wstring::npos) {
                    dlg->SelectByText(text);
                    Inject(gui::VK_RIGHT, {});
                    return;
                }
            }
            FAIL() << "no add-limit row";
        };
    }

    k6120::MeasurementSet* Set() const { return Analyser()->GetData().GetActualSet(); }
    // The pointers are borrowed from the set, which owns the buffers; they must not be kept once
    // the set is closed.
    std::vector<k6120::DataBuffer*> BuffersOfKind(std::int32_t kind) const
    {
        std::vector<k6120::DataBuffer*> found;
        for (const auto& buffer : Set()->GetBuffers())
            if (buffer->GetDefinition().content.settings.definition.dataType == kind)
                found.push_back(buffer.get());
        return found;
    }
    // New Basic from the graph view's measurement menu, the template row chosen with Enter.
    k6120::DataBuffer* AddBasic(int row)
    {
        // Returns the buffer the set gained, or null when the template list did not open or no
        // buffer was added. Needs the graphs to be open, since it goes through their measurement
        // menu.
        Analyser()->OnMenu3Chosen(0, MEAS_NEW_BASIC, {});
        driver.RunUntilIdle();
        widgets::MySelectDlg* list = Analyser()->GetOverlayList();
        EXPECT_EQ(Analyser()->GetSecondListId(), ANALYSER_LIST_BASIC_MEASUREMENTS);
        if (list == nullptr)
            return nullptr;
        EXPECT_EQ(list->RowCount(), static_cast<int>(GetOverallValueDefs().Count()));
        list->SelectById(row);
        // Set up before Return is pressed, because that key opens the measurement dialog and does
        // not come back until the script has confirmed it.
        Script({SaveMeasurementDialog()});
        // The addresses held before the addition are how the new buffer is recognised, so this
        // depends on the existing buffers staying where they are when one is added.
        std::set<const k6120::DataBuffer*> before;
        for (const auto& buffer : Set()->GetBuffers())
            before.insert(buffer.get());
        Press(gui::VK_RETURN);
        EXPECT_TRUE(ScriptDone());
        driver.OnIdle({});
        EXPECT_EQ(Set()->GetBuffers().size(), before.size() + 1);
        for (const auto& buffer : Set()->GetBuffers())
            if (!before.contains(buffer.get()))
                return buffer.get();
        return nullptr;
    }
    // Makes the graph of the buffer the active one (the measurement menu works on it).
    void Activate(const k6120::DataBuffer* buffer)
    {
        k6120::CGraphWnd* graphs = Analyser()->GetGraphWnd();
        // Steps through the graphs until the active buffer is the wanted one. The condition is
        // tested before each step, so a graph that is already active is left alone; the check
        // after the loop catches a buffer that no graph shows.
        for (int i = 0; i < graphs->GraphCount() && graphs->GetActiveBuffer() != buffer; ++i)
            graphs->SelectGraph(i);
        driver.RunUntilIdle();
        ASSERT_EQ(graphs->GetActiveBuffer(), buffer) << graphs->GraphCount() << " graphs for " << Set()->GetBuffers().size() << " buffers";
    }
    // Leaves the graphs for the tree list of S1's measurements with the measurement selected.
    // (The graph window has no graph of an overall value to choose it by.)
    void SelectInPointTree(std::int32_t measurement)
    {
        Press(gui::VK_ESCAPE);
        ASSERT_FALSE(Analyser()->HasGraphWnd());
        ASSERT_NE(MainList(), nullptr);
        const k6120::MeasDefinition* node = Analyser()->GetData().GetActualNode();
        // Leaving the graphs may end on the point itself or on the level above it. S1 is entered
        // only in the second case, as its name is not in its own list.
        if (node == nullptr || node->content.itemKind != ProjectAnalyser::LEVEL_POINT) {
            MainList()->SelectByText(L"S1");
            ASSERT_TRUE(Analyser()->EnterNode(MainList()->GetSelectedId()));
        }
        Analyser()->ShowTree();
        driver.RunUntilIdle();
        ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_TREE);
        MainList()->SelectById(measurement);
        ASSERT_EQ(MainList()->GetSelectedId(), measurement);
    }
    Json::Value StoredLimits(std::int32_t id) const { return Analyser()->GetData().GetLimits(id); }
    // Writes the limits straight into the project data, without the dialog, so a test can start
    // from a unit the dialog would not have chosen. Values {2, 4.5} are stored as the array
    // "lim_vals": [2.0, 4.5], in the given order.
    void StoreUserLimits(std::int32_t id, const k6120::Unit& unit, std::vector<double> values)
    {
        Json::Value doc(Json::objectValue);
        doc["type"] = "user";
        doc["lim_unit"] = k6120::Ex::ParamTemplate<k6120::Unit>::ToJson(unit);
        for (double v : values)
            doc["lim_vals"].append(v);
        Analyser()->GetData().SetLimits(id, doc, k6120::DefaultAlarms());
    }
    // Opens the limits dialog and saves at once. Nothing is typed, so any difference in the stored
    // limits afterwards was made by the dialog itself.
    void EditLimitsAndSave()
    {
        Script({Key(gui::VK_LEFT)});
        Analyser()->EditLimits();
        EXPECT_TRUE(ScriptDone());
        driver.OnIdle({});
    }

    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    // The hook's lambda holds this fixture, so the registration must be given up before the
    // fixture goes; TearDown does so by assigning an empty one.
    utils::HookRegistration boxes;
    std::vector<std::wstring> headings;
    // Filled together with headings, so the same index in both belongs to one box. A test that
    // compares either one clears it just before the action it looks at.
    std::vector<std::wstring> messages;
    std::vector<std::function<void()>> script;
    std::size_t step = 0;
    // Not set back by Script, so all the WaitFor steps of one test share the same hundred turns.
    int waits = 0;
};

k6120::Unit UnitOf(const k6120::DataBuffer& buffer)
{
    const k6120::Unit* unit = buffer.GetDefinition().content.settings.definition.GetUnitConst();
    // A definition without a unit gives a default Unit, so callers can compare the result without
    // checking for null.
    return unit != nullptr ? *unit : k6120::Unit();
}

std::vector<double> LimitValues(const Json::Value& doc)
{
    std::vector<double> values;
    for (const Json::Value& v : doc["lim_vals"])
        values.push_back(v.asDouble());
    return values;
}

// Follows one limit from typing to display: the dialog stores it, the limit checker picks the
// alarm level for 10 mm/s, and the finished run must paint that level's colour.
TEST_F(AnalyserMeasurementsStoryTest, NewBasicIsoRmsWithUserLimitsShowsItsValueInItsAlarmColour)
{
    OpenSet();
    headings.clear();

    // New Basic, "ISO RMS": an overall value in mm/s, RMS, 10 to 1000 Hz, added without a name
    // question.
    k6120::DataBuffer* iso = AddBasic(ISO_RMS_ROW);
    ASSERT_NE(iso, nullptr);
    EXPECT_TRUE(headings.empty());
    const k6120::DataCellTypeParam definition = iso->GetDefinition().content.settings.definition;
    EXPECT_EQ(definition.dataType, k6120::DATA_TYPE_WIDEBAND);
    EXPECT_EQ(definition.subtype, 2);
    EXPECT_EQ(definition.block.wideband.highpass, 10.0f);
    EXPECT_EQ(definition.block.wideband.lowpass, 1000.0f);
    EXPECT_EQ(UnitOf(*iso), k6120::UNIT_MM_S);
    EXPECT_EQ(UnitOf(*iso).GetPrefix(), k6120::UNIT_MM_S.GetPrefix());
    EXPECT_EQ(BuffersOfKind(k6120::DATA_TYPE_WIDEBAND).size(), 1u);
    const auto id = static_cast<std::int32_t>(iso->GetDefinition().id);
    ASSERT_NO_FATAL_FAILURE(Activate(iso));

    // Limits of the shown measurement: the user type, then 2 and 4.5 typed into "add limit".
    Script({[this] {
                ParamsDlg* dlg = Open<ParamsDlg>();
                ASSERT_NE(dlg, nullptr);
                // A measurement without limits has no type yet, so the dialog starts with the list
                // of types already open.
                ASSERT_TRUE(dlg->IsChoiceListOpen());
                // The types are offered in name order; "user" is the last.
                dlg->GetChoiceList()->SelectLast();
                Inject(gui::VK_RETURN, {});
            },
            OpenAddLimit(), Typed(L"2"), Key(gui::VK_RETURN), OpenAddLimit(), Typed(L"4.5"), Key(gui::VK_RETURN),
            Key(gui::VK_LEFT)});
    Analyser()->OnMenu3Chosen(0, MEAS_LIMITS, {});
    EXPECT_TRUE(ScriptDone());
    driver.OnIdle({});
    const Json::Value limits = StoredLimits(id);
    EXPECT_EQ(limits["type"].asString(), "user");
    EXPECT_EQ(LimitValues(limits), (std::vector<double>{2.0, 4.5}));
    k6120::Unit limitUnit;
    k6120::Ex::ParamTemplate<k6120::Unit>::FromJson(limits["lim_unit"], limitUnit);
    EXPECT_EQ(limitUnit, k6120::UNIT_MM_S);

    // The alarm level above 4.5 mm/s, as the limit checkers read the stored limits.
    Json::Value checked(Json::objectValue);
    // The stored limits name their alarms by identifier only, so the checker gets the project's
    // alarm definitions in the same document to look them up.
    checked["0"] = limits;
    checked["alarms"] = Analyser()->GetData().GetAlarms();
    AlarmDefinitionCache cache;
    const auto checker = LimitsChecker::CreateFromJson(
        checked, 0, LimitsMeasurement::ForOverallValue(k6120::UNIT_MM_S, 0, 10.0, 1000.0), nullptr, cache);
    const AlarmRange range = checker->Evaluate(VELOCITY_RMS, 0.0);
    ASSERT_NE(range.definition, nullptr);
    // Two limits make three ranges: below 2, from 2 to 4.5, and above 4.5. The reading of 10 falls
    // in the last, so the expected alarm is the identifier at index 2.
    ASSERT_EQ(limits["alarm_ids"].size(), 3u);
    const Json::Value top = k6120::Ex::ParamAlarm(checked["alarms"]).GetAlarm(limits["alarm_ids"][2].asUInt());
    EXPECT_EQ(platform::WideToUtf8(range.definition->name), top["name"].asString());
    const gui::COLORREF alarmColour = range.definition->colour;

    // A run on the generator: 10 mm/s RMS, shown in the colour of that level.
    const gui::Rect graphs = Analyser()->GetGraphWnd()->WindowRect();
    // Counts pixels that match the alarm colour exactly; blended edges of the text do not count.
    const auto colouredPixels = [&] {
        const gui::Bitmap shot = driver.Snapshot(graphs);
        int count = 0;
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x)
                count += shot.Pixel(x, y) == alarmColour ? 1 : 0;
        return count;
    };
    // The colour may already occur somewhere in the window, so the count before the run is the
    // baseline and only an increase shows that the value was painted in it.
    const int before = colouredPixels();
    Press(gui::VK_RETURN);
    // A short run may be over before this line is reached, so an engine that has already ended
    // counts as started too.
    ASSERT_TRUE(Analyser()->IsBusy() || ended.Wait(0)) << "the engine did not start";
    ASSERT_TRUE(ended.Wait(MEASUREMENTS_WAIT_MS)) << "the run did not end";
    driver.RunUntilIdle();
    driver.Advance(300);
    // Looked up again instead of using the pointer from before the run. It is the only overall
    // value in the set, so the first one found is the right one.
    iso = BuffersOfKind(k6120::DATA_TYPE_WIDEBAND).front();
    ASSERT_TRUE(iso->IsFilled());
    {
        // The store is read under the buffer's mutex, and the lock is released before the window
        // is drawn again below.
        std::lock_guard lock(iso->Mutex());
        auto* kind = dynamic_cast<k6120::DataBufferKind*>(iso);
        ASSERT_NE(kind, nullptr);
        auto* store = dynamic_cast<k6120::ValueKindStore*>(&kind->Store());
        ASSERT_NE(store, nullptr);
        ASSERT_FALSE(store->values.empty());
        // Two percent of 10 allows readings from 9.8 to 10.2 mm/s.
        EXPECT_NEAR(store->values[0], VELOCITY_RMS, VELOCITY_RMS * 0.02) << "mm/s RMS";
    }
    const int after = colouredPixels();
    EXPECT_GT(after, before) << "the value's alarm level is not shown in its colour";
    if (after <= before)
        driver.SavePng((dir / "alarm_colour_actual.png").string());
}

// Limits kept in another unit: converted when the units convert, else kept with a warning.
TEST_F(AnalyserMeasurementsStoryTest, LimitsAreShownInTheMeasurementsUnitWhereTheyConvert)
{
    // Has to be set before the template is added, because the unit of the new measurement follows
    // this setting at that moment.
    globals.unitsType = 1;
    OpenSet();
    k6120::DataBuffer* iso = AddBasic(ISO_RMS_ROW);
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(UnitOf(*iso), k6120::UNIT_IPS) << "imperial instruments measure velocity in ips";
    const auto id = static_cast<std::int32_t>(iso->GetDefinition().id);
    ASSERT_NO_FATAL_FAILURE(SelectInPointTree(id));

    // The measurement is in ips but these limits are in mm/s, which makes the dialog convert them
    // when it opens.
    StoreUserLimits(id, k6120::UNIT_MM_S, {2.0, 4.5});
    headings.clear();
    EditLimitsAndSave();
    EXPECT_TRUE(headings.empty());
    Json::Value limits = StoredLimits(id);
    k6120::Unit unit;
    k6120::Ex::ParamTemplate<k6120::Unit>::FromJson(limits["lim_unit"], unit);
    EXPECT_EQ(unit, k6120::UNIT_IPS);
    const std::vector<double> converted = LimitValues(limits);
    ASSERT_EQ(converted.size(), 2u);
    // An inch is 25.4 mm, so 2 mm/s becomes about 0.0787 in/s and 4.5 mm/s about 0.1772 in/s.
    EXPECT_NEAR(converted[0], 2.0 / 25.4, 1e-6);
    EXPECT_NEAR(converted[1], 4.5 / 25.4, 1e-6);

    // Limits in g do not convert to in/s: kept as they are, in g, and the user is told.
    StoreUserLimits(id, k6120::UNIT_G, {1.0, 2.0});
    EditLimitsAndSave();
    // The headings were empty after the convertible limits, so this single entry comes from the
    // limits in g.
    ASSERT_EQ(headings.size(), 1u);
    EXPECT_EQ(headings[0], texts::Messages.Warning);
    limits = StoredLimits(id);
    k6120::Ex::ParamTemplate<k6120::Unit>::FromJson(limits["lim_unit"], unit);
    EXPECT_EQ(unit, k6120::UNIT_G);
    EXPECT_EQ(LimitValues(limits), (std::vector<double>{1.0, 2.0}));
}

TEST_F(AnalyserMeasurementsStoryTest, NewAdvancedForAllChannelsAddsOneMeasurementPerChannel)
{
    OpenSet();
    const int channels = GetInstrument().GetChannelCountForKind(k6120::MeasSettings::Default().definition);
    // With a single channel the all-channels choice would prove nothing, so the test insists on at
    // least two.
    ASSERT_GT(channels, 1);
    const std::size_t before = Set()->GetBuffers().size();
    Script({SaveMeasurementDialog(true)});
    Analyser()->OnMenu3Chosen(0, MEAS_NEW_ADVANCED, {});
    EXPECT_TRUE(ScriptDone());
    driver.OnIdle({});
    const auto added = BuffersOfKind(k6120::DATA_TYPE_WIDEBAND);
    ASSERT_EQ(Set()->GetBuffers().size(), before + static_cast<std::size_t>(channels));
    // The project was written with a spectrum only, so every overall value found now was added by
    // this dialog.
    ASSERT_EQ(added.size(), static_cast<std::size_t>(channels));
    std::vector<int> used;
    std::vector<std::string> names;
    for (const k6120::DataBuffer* buffer : added) {
        used.push_back(*buffer->GetDefinition().content.settings.definition.GetChannelConst());
        names.emplace_back(buffer->GetDefinition().Name());
    }
    // Sorted so that the check does not depend on the order in which the measurements were added;
    // every channel from 0 up must appear exactly once.
    std::sort(used.begin(), used.end());
    for (int ch = 0; ch < channels; ++ch) {
        EXPECT_EQ(used[static_cast<std::size_t>(ch)], ch);
        // Channels count from 0 but the names count from 1, so channel 0 gives "_1".
        EXPECT_NE(std::find(names.begin(), names.end(), "_" + std::to_string(ch + 1)), names.end());
    }
}

// The list's Insert asks a name (an existing one is refused), then the measurement dialog; the
// new template is the sixteenth in the list and in the file, and Delete removes it again.
TEST_F(AnalyserMeasurementsStoryTest, ATemplateInsertedThroughTheListIsSavedAsTheSixteenth)
{
    OpenSet();
    Analyser()->OnMenu3Chosen(0, MEAS_NEW_BASIC, {});
    driver.RunUntilIdle();
    widgets::MySelectDlg* list = Analyser()->GetOverlayList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->RowCount(), 15);
    // The last of the fifteen rows, ids 0 to 14, is selected before the insertion, and the new
    // template is then expected behind it at index 15.
    list->SelectById(14);
    headings.clear();
    messages.clear();
    // The refused name brings the name entry up a second time, after its message box, so the
    // script waits for the entry window again before typing the next name.
    Script({WaitFor<widgets::CTextEditDlg>(), Typed(L"ISO RMS"), Key(gui::VK_RETURN),
            WaitFor<widgets::CTextEditDlg>(), Typed(L"PUMP 7"), Key(gui::VK_RETURN), SaveMeasurementDialog()});
    // F2 is Insert in this list, and F3 further down is Delete.
    Press(gui::VK_F1 + 1);
    EXPECT_TRUE(ScriptDone());
    driver.OnIdle({});
    EXPECT_EQ(messages, std::vector<std::wstring>{L"Item exists"});

    list = Analyser()->GetOverlayList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->RowCount(), 16);
    EXPECT_EQ(list->GetSelectedIndex(), 15);
    EXPECT_EQ(list->GetSelectedTextCopy(), L"PUMP 7");

    const fs::path file(platform::WideToUtf8(GetMeasTemplatesPath()));
    ASSERT_TRUE(fs::exists(file));
    // The script reads the file independently of the program's own loader. Without Python this
    // part is skipped, and the loading at the end of the test still covers the file.
    if (fs::exists("/usr/bin/python3")) {
        const fs::path dump = dir / "dump.txt";
        const std::string script = (fs::path(KM7_TEST_DATA_DIR) / "meas_templates.py").string();
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' dump '" + file.string() + "' > '" + dump.string() +
                               "'")
                                  .c_str()),
                  0);
        std::ifstream in(dump);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // One line per template, with tab-separated fields that begin with the index and the name,
        // so the sixteenth template is lines[15] and starts with "15".
        ASSERT_EQ(lines.size(), 16u);
        EXPECT_EQ(lines[1].substr(0, 10), "1\tISO RMS\t");
        EXPECT_EQ(lines[15].substr(0, 12), "15\tPUMP 7\t1\t");
    }

    // Delete asks, then the list and the file hold the fifteen again.
    Press(gui::VK_F1 + 2);
    // The box hook answers the delete question with Yes, so the row is already gone when the list
    // is fetched again.
    list = Analyser()->GetOverlayList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->RowCount(), 15);
    OverallValueDefs saved;
    const auto bytes = km7test::ReadAllBytes(file);
    // The stream is attached to this vector by address, so the vector has to stay alive until Load
    // has finished.
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    k6120::StreamMem stream;
    stream.AttachVector(&copy);
    ASSERT_TRUE(saved.Load(stream));
    EXPECT_EQ(saved.Count(), 15u);
}

// The tree list of a point: New Basic adds under the point and selects the new row; Edit stores
// the dialog's settings; an item made in the PC database is refused.
TEST_F(AnalyserMeasurementsStoryTest, TheTreeListOfAPointAddsAndEditsMeasurements)
{
    OpenSet();
    // Taken while the graphs are still open; the next call leaves them and needs an identifier to
    // select in the tree.
    const auto spectrumId = static_cast<std::int32_t>(BuffersOfKind(k6120::DATA_TYPE_SPEC).front()->GetDefinition().id);
    ASSERT_NO_FATAL_FAILURE(SelectInPointTree(spectrumId));
    const int rows = MainList()->RowCount();

    Analyser()->RunAnalyserCommand(CMD_NEW_BASIC);
    driver.RunUntilIdle();
    ASSERT_EQ(Analyser()->GetSecondListId(), ANALYSER_LIST_BASIC_MEASUREMENTS);
    Analyser()->GetOverlayList()->SelectById(ISO_RMS_ROW);
    Script({SaveMeasurementDialog()});
    Press(gui::VK_RETURN);
    EXPECT_TRUE(ScriptDone());
    driver.OnIdle({});
    ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_TREE);
    ASSERT_EQ(MainList()->RowCount(), rows + 1);
    // The added item is found through the selection, which also proves that the list moved to the
    // new row.
    const k6120::MeasDefinition* added = Analyser()->GetData().GetChild(MainList()->GetSelectedId());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->content.settings.definition.dataType, k6120::DATA_TYPE_WIDEBAND);
    EXPECT_EQ(added->content.settings.definition.subtype, 2);
    // The identifier is kept instead of the record pointer, because the edits below update the
    // record and it is fetched anew each time.
    const auto addedId = static_cast<std::int32_t>(added->id);

    // Edit: the dialog's change is stored for the item.
    Script({[this] {
                MeasParamsDlg* dlg = Open<MeasParamsDlg>();
                ASSERT_NE(dlg, nullptr);
                // Changed in the dialog's own settings, not through keys; the step then confirms,
                // and the value must come back from the stored item.
                dlg->GetSettings().definition.block.wideband.numSamples = 8192;
                Inject(gui::VK_LEFT, {});
            }});
    Analyser()->RunAnalyserCommand(CMD_EDIT);
    EXPECT_TRUE(ScriptDone());
    driver.OnIdle({});
    ASSERT_NE(Analyser()->GetData().GetChild(addedId), nullptr);
    EXPECT_EQ(Analyser()->GetData().GetChild(addedId)->content.settings.definition.block.wideband.numSamples, 8192);
    EXPECT_EQ(MainList()->GetSelectedId(), addedId);

    // An item of the PC database: refused with its message, no dialog.
    k6120::MeasDefinition vondra(*Analyser()->GetData().GetChild(addedId));
    // The cell number is what marks the item as coming from the PC database; the rest of the
    // record stays as it was.
    vondra.cellId = 7;
    Analyser()->GetData().GetActualProject()->UpdateRecord(vondra, true);
    headings.clear();
    messages.clear();
    Analyser()->RunAnalyserCommand(CMD_EDIT);
    EXPECT_EQ(headings, std::vector<std::wstring>{texts::Messages.CannotEditItem});
    EXPECT_EQ(messages, std::vector<std::wstring>{texts::Messages.CannotEditVondraItems});
    EXPECT_EQ(Open<MeasParamsDlg>(), nullptr);

    // Its limits are shown read-only: nothing is stored whatever the dialog does.
    StoreUserLimits(addedId, k6120::UNIT_MM_S, {2.0, 4.5});
    // The whole stored document is kept for comparison, so a change to its type, unit, values or
    // alarms would show, not only one to the numbers.
    const Json::Value before = StoredLimits(addedId);
    headings.clear();
    bool readOnlyShown = false;
    Script({[this, &readOnlyShown] {
                // Noted inside the step, since the dialog is closed again by the time EditLimits
                // returns.
                readOnlyShown = Open<ParamsDlg>() != nullptr;
                Inject(gui::VK_RETURN, {});
            }});
    Analyser()->EditLimits();
    EXPECT_TRUE(ScriptDone());
    driver.OnIdle({});
    EXPECT_TRUE(readOnlyShown);
    EXPECT_EQ(headings, std::vector<std::wstring>{texts::Messages.CannotEditItem});
    EXPECT_EQ(StoredLimits(addedId), before);
}

}  // namespace
