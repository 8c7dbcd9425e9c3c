#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "buffers/BufferKinds.hpp"
#include "engine/AcqCore.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenLauncher.hpp"
#include "shell/ShellBoxes.hpp"
#include "sources/SignalSourceHw.hpp"
#include "storage/InstrumentDisc.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/Ftion.hpp"
#include "widgets/MySelectDlg.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using k6120::ProjectAnalyser;

// Bounded waits: long enough for a loaded machine, never reached when all is well.
constexpr std::uint32_t ROUTE_WAIT_MS = 20'000;

// Counts of the simulated front-end: within range, and past the 24-bit samples' overload mark
// (a top byte of 126 or more).
constexpr double SOUND_AMPLITUDE = 2.0e6;
constexpr double OVERLOAD_AMPLITUDE = 8.5e6;

struct Box {
    std::wstring heading;
    std::wstring message;
};

// The route app on a route "R1" brought on the instrument disc (marked for import): machine
// "Pump" with the points "P1", "P2" and "P3", each with one spectrum on channel 1 of a simulated
// front-end. Graphs stay hidden while a point is read; "route save" is on.
class AnalyserRouteStoryTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message,
                                                      int buttons) {
            shown.push_back({heading, message});
            if (buttons == BOX_OK)
                return BOX_OK;
            return heading == L"Save data?" && saveAnswer ? BOX_ANSWER_YES : static_cast<int>(widgets::MB_NO);
        });
        apps = RegisterAnalyserApps();
        discRoute = fs::path(platform::WideToUtf8(k6120::GetDiscFallbackFolder())) / "KM7route";
        routeFolder = fs::path(platform::WideToUtf8(GetPaths().routeFolder));
        ASSERT_NO_FATAL_FAILURE(WriteRouteOnDisc());

        SignalSourceHw::ResetConnectionTableForTest();
        instrumentConfig.multiplexer.port = -1;
        device = bus.Add("KM7", "SIM00001");
        SetAmplitude(SOUND_AMPLITUDE);

        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        shown.clear();
        // The screen's own message boxes: noted and closed.
        driver.OnIdle([this] {
            widgets::CMsgDlg* box = FindIn<widgets::CMsgDlg>(dialog.get());
            if (box == nullptr || box == lastBox)
                return false;
            lastBox = box;
            shown.push_back({box->HeadingText(), box->MessageText()});
            box->EndModalLoop(static_cast<int>(boxAnswer));
            return true;
        });
        globals.routeGraphVisibility = false;
        globals.routeSave = true;
        globals.routeForward = false;
        globals.checkRouteSettings = false;
        globals.checkOffRouteSettings = false;
        GetInstrument().InitCnt(1, 1);
        GetInstrument().GetModule(0)->kind = SourceKind::Hardware;
        ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        endedHook.Reset();
        apps.clear();
        boxes = {};
        CloseWorkRoot();
    }

    void WriteRouteOnDisc()
    {
        km7apptest::ProjectBuilder route(ProjectAnalyser::LEVEL_ROOT, "R1");
        const std::int32_t pump = route.Add(1, "Pump");
        for (const char* point : {"P1", "P2", "P3"}) {
            const std::int32_t id = route.Add(pump, point);
            const std::int32_t spectrum = route.Add(id, "spectrum");
            k6120::MeasDefinition record(*route.Project().GetRecord(spectrum));
            k6120::DataCellTypeParam& settings = record.content.settings.definition;
            settings.dataType = k6120::DATA_TYPE_SPEC;
            settings.LoadKindDefaults();
            settings.block.spectrum.lines = 400;
            settings.block.spectrum.range = 1600.0f;
            settings.block.spectrum.numAvg = 1;
            settings.block.spectrum.channel = 0;
            settings.block.spectrum.unit = k6120::UNIT_MM_S;
            route.Project().UpdateRecord(record, true);
        }
        ASSERT_EQ(route.Save(discRoute, "R1"), 0);
        km7test::WriteAllText(discRoute / "R1" / "script.vondra", "");
    }
    void SetAmplitude(double counts)
    {
        simfrontend::ChannelSignal signal;
        signal.amplitude = counts;
        signal.frequency = 1024.0;
        signal.noise = 0.0;
        std::lock_guard lock(bus.Lock());
        device->SetSignal(0, signal);
    }

    template <class T>
    static T* FindIn(gui::Window* window)
    {
        T* found = nullptr;
        for (gui::Window* child : window->Children()) {
            if (auto* deeper = FindIn<T>(child))
                found = deeper;
            else if (auto* self = dynamic_cast<T*>(child); self != nullptr && self->IsLive())
                found = self;
        }
        return found;
    }
    ScreenModulAnalyser* Analyser() const { return dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen()); }
    widgets::MySelectDlg* MainList() const { return Analyser() ? Analyser()->GetMainList() : nullptr; }
    std::wstring SelectedRow() const
    {
        widgets::MySelectDlg* list = MainList();
        return list != nullptr ? list->GetSelectedTextCopy() : std::wstring();
    }
    // The route app (it imports as it opens), the route and its machine: the list of points.
    void OpenMachine()
    {
        dialog->OpenApp(2, L"");
        driver.RunUntilIdle();
        ASSERT_NE(Analyser(), nullptr) << "the route app did not open";
        ASSERT_GE(MainList()->FindByText(L"R1"), 0) << "the route was not imported";
        MainList()->SelectByText(L"R1");
        Press(gui::VK_RETURN);
        ASSERT_GE(MainList()->FindByText(L"Pump"), 0);
        MainList()->SelectByText(L"Pump");
        Press(gui::VK_RETURN);
        ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_TREE);
        ASSERT_EQ(SelectedRow(), L"P1");
    }
    // The reading started by the key runs to its end and the screen takes the end.
    void AwaitReading()
    {
        ASSERT_TRUE(Analyser()->IsBusy() || ended.Wait(0)) << "no reading started";
        ASSERT_TRUE(ended.Wait(ROUTE_WAIT_MS)) << "the reading did not end";
        ended.Reset();
        driver.RunUntilIdle();
        driver.Advance(300);
        ASSERT_FALSE(Analyser()->IsBusy());
    }
    // The boxes seen so far are forgotten; the next box is noted even at a former box's address.
    void ForgetBoxes()
    {
        shown.clear();
        lastBox = nullptr;
    }
    std::vector<std::wstring> Headings() const
    {
        std::vector<std::wstring> headings;
        for (const Box& box : shown)
            headings.push_back(box.heading);
        return headings;
    }
    std::vector<std::wstring> ErrorMessages() const
    {
        std::vector<std::wstring> messages;
        for (const Box& box : shown)
            messages.push_back(box.message);
        return messages;
    }
    // The point's reading is stored: its measurement is marked measured in the open route and
    // its block is in the route's data folder.
    bool HasData(const char* point)
    {
        const ProjectAnalyser* project = Analyser()->GetData().GetActualProject();
        if (project == nullptr)
            return false;
        for (const auto& node : project->GetRecords()) {
            if (node->Name() != point)
                continue;
            const auto id = static_cast<std::int32_t>(node->id);
            const auto measurements = project->FindChildren(id);
            return (project->SubtreeStatus(id) & 1) != 0 && measurements.size() == 1 &&
                   fs::exists(routeFolder / "R1" / "data" / DataFileName(measurements.front()->id));
        }
        return false;
    }
    // The route state of a point in the route's script on disc.
    std::uint8_t StoredState(const char* point)
    {
        ProjectAnalyser project;
        const int opened = project.Open(platform::Utf8ToWide(routeFolder.string()), L"R1", true);
        EXPECT_EQ(opened, 0);
        for (const auto& node : project.GetRecords())
            if (opened == 0 && node->Name() == point)
                return project.SubtreeStatus(static_cast<std::int32_t>(node->id));
        return 0xFF;
    }
    static std::string DataFileName(std::uint32_t id)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Data_%05u.bin", id);
        return name;
    }

    simfrontend::SimulatedFrontEndBus bus;
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device;
    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
    std::vector<Box> shown;
    bool saveAnswer = false;                // the answer to "Save data?"
    unsigned boxAnswer = widgets::MB_OK;   // the answer to the screen's own boxes
    widgets::CMsgDlg* lastBox = nullptr;
    fs::path discRoute;
    fs::path routeFolder;
};

TEST_F(AnalyserRouteStoryTest, EachEnterReadsTheSelectedPointSavesItAndSelectsTheNext)
{
    ASSERT_NO_FATAL_FAILURE(OpenMachine());
    // Imported: the disc's import mark is gone on both sides.
    EXPECT_TRUE(fs::exists(routeFolder / "R1" / "script"));
    EXPECT_FALSE(fs::exists(routeFolder / "R1" / "script.vondra"));
    EXPECT_FALSE(fs::exists(discRoute / "R1" / "script.vondra"));

    Press(gui::VK_RETURN);
    ASSERT_NO_FATAL_FAILURE(AwaitReading());
    for (const Box& box : shown)
        ADD_FAILURE() << "unexpected box: " << platform::WideToUtf8(box.heading) << ": "
                      << platform::WideToUtf8(box.message);
    EXPECT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_TREE);
    EXPECT_EQ(SelectedRow(), L"P2");
    EXPECT_FALSE(Analyser()->GetData().IsActualSetModified());
    EXPECT_TRUE(HasData("P1")) << "the reading of P1 was not saved";
    EXPECT_FALSE(HasData("P2"));
    // The mark is in the script on disc at once (a crash now would keep it).
    EXPECT_EQ(StoredState("P1"), 1);

    // The front-end overloads: the next point's reading reports it and is saved all the same.
    SetAmplitude(OVERLOAD_AMPLITUDE);
    Press(gui::VK_RETURN);
    ASSERT_NO_FATAL_FAILURE(AwaitReading());
    EXPECT_EQ(ErrorMessages(), std::vector<std::wstring>{L"overload"});
    EXPECT_EQ(SelectedRow(), L"P3");
    EXPECT_TRUE(HasData("P2"));

    // Leaving the route keeps what was measured: P1 and P2 are measured in its script (P2 with
    // the overload as its alarm), P3 not.
    Press(gui::VK_ESCAPE);
    Press(gui::VK_ESCAPE);
    ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_PROJECTS);
    EXPECT_EQ(StoredState("P1"), 1);
    EXPECT_EQ(StoredState("P2"), 3);
    EXPECT_EQ(StoredState("P3"), 0);
}

// Without "route save" the reading is not dropped when the list comes back: the user is asked
// and the answer is followed.
TEST_F(AnalyserRouteStoryTest, WithoutRouteSaveTheUserDecidesWhetherTheReadingIsKept)
{
    ASSERT_NO_FATAL_FAILURE(OpenMachine());
    globals.routeSave = false;
    globals.askSaveData = true;

    Press(gui::VK_RETURN);
    ASSERT_NO_FATAL_FAILURE(AwaitReading());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].heading, L"Save data?");
    EXPECT_EQ(SelectedRow(), L"P2");
    EXPECT_FALSE(HasData("P1"));

    ForgetBoxes();
    saveAnswer = true;
    Press(gui::VK_RETURN);
    ASSERT_NO_FATAL_FAILURE(AwaitReading());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].heading, L"Save data?");
    EXPECT_EQ(SelectedRow(), L"P3");
    EXPECT_TRUE(HasData("P2"));
}

// With the graphs shown while reading, "route forward" closes them once the point is read and
// saved: the tree list is back for the next reading.
TEST_F(AnalyserRouteStoryTest, RouteForwardLeavesTheGraphsOfASavedReading)
{
    ASSERT_NO_FATAL_FAILURE(OpenMachine());
    globals.routeGraphVisibility = true;
    globals.routeForward = true;

    Press(gui::VK_RETURN);
    ASSERT_TRUE(Analyser()->HasGraphWnd());
    ASSERT_NO_FATAL_FAILURE(AwaitReading());
    for (const Box& box : shown)
        ADD_FAILURE() << "unexpected box: " << platform::WideToUtf8(box.heading);
    EXPECT_FALSE(Analyser()->HasGraphWnd());
    EXPECT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_TREE);
    EXPECT_TRUE(HasData("P1"));
}

// A point read before asks before it is read again; Stop Meas keeps its reading, Continue reads it.
TEST_F(AnalyserRouteStoryTest, ReadingAMeasuredPointAgainAsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(OpenMachine());
    Press(gui::VK_RETURN);
    ASSERT_NO_FATAL_FAILURE(AwaitReading());
    ASSERT_EQ(SelectedRow(), L"P2");
    Press(gui::VK_UP);
    ASSERT_EQ(SelectedRow(), L"P1");
    const auto written = fs::file_size(routeFolder / "R1" / "data" / "Data_00004.bin");

    boxAnswer = widgets::MB_STOP_MEAS;
    Press(gui::VK_RETURN);
    ASSERT_EQ(Headings(), std::vector<std::wstring>{L"Meas point already contains data"});
    EXPECT_FALSE(Analyser()->IsBusy());
    EXPECT_FALSE(ended.Wait(0));
    EXPECT_EQ(SelectedRow(), L"P1");
    EXPECT_TRUE(HasData("P1"));

    ForgetBoxes();
    boxAnswer = widgets::MB_CONTINUE;
    Press(gui::VK_RETURN);
    ASSERT_NO_FATAL_FAILURE(AwaitReading());
    EXPECT_EQ(Headings(), std::vector<std::wstring>{L"Meas point already contains data"});
    EXPECT_EQ(SelectedRow(), L"P2");
    EXPECT_GT(fs::file_size(routeFolder / "R1" / "data" / "Data_00004.bin"), written) << "the new reading was not stored";
}

// The route list's START key (the key bar's first key) reads the selected point like Enter.
TEST_F(AnalyserRouteStoryTest, TheListStartKeyReadsTheSelectedPoint)
{
    ASSERT_NO_FATAL_FAILURE(OpenMachine());
    ASSERT_TRUE(widgets::FnKeyBar::IsKeyEnabledAt(0));
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(0), L"START");
    widgets::Ftion* start = widgets::FnKeyBar::GetHandlerAt(0);
    ASSERT_NE(start, nullptr);
    start->Invoke();
    driver.RunUntilIdle();
    ASSERT_NO_FATAL_FAILURE(AwaitReading());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(SelectedRow(), L"P2");
    EXPECT_TRUE(HasData("P1"));
}

// A walked route is marked for the disc in the project list; Export copies it there and the mark
// goes.
TEST_F(AnalyserRouteStoryTest, ExportCopiesAWalkedRouteToTheDiscAndClearsItsMark)
{
    globals.virtualUseWindow = false;
    globals.exportQuestion = false;
    ASSERT_NO_FATAL_FAILURE(OpenMachine());
    Press(gui::VK_RETURN);
    ASSERT_NO_FATAL_FAILURE(AwaitReading());
    Press(gui::VK_ESCAPE);
    Press(gui::VK_ESCAPE);
    ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_PROJECTS);
    const auto mark = [this] {
        const int row = MainList()->FindByText(L"R1");
        return row >= 0 ? MainList()->GetRowValueText(row) : std::wstring(L"<no row>");
    };
    EXPECT_EQ(mark(), ANALYSER_MARK_DISC) << "the walked route is not marked for the disc";
    EXPECT_TRUE(fs::exists(discRoute / "R1" / "script.km7"));

    MainList()->SelectByText(L"R1");
    Analyser()->RunAnalyserCommand(CMD_EXPORT);
    driver.RunUntilIdle();
    EXPECT_EQ(mark(), L"");
    EXPECT_FALSE(fs::exists(discRoute / "R1" / "script.km7"));
    EXPECT_EQ(StoredState("P1"), 1);
    // The copy on the disc holds the reading.
    ProjectAnalyser onDisc;
    ASSERT_EQ(onDisc.Open(platform::Utf8ToWide(discRoute.string()), L"R1", true), 0);
    bool measured = false;
    for (const auto& node : onDisc.GetRecords())
        if (node->Name() == "P1")
            measured = (onDisc.SubtreeStatus(static_cast<std::int32_t>(node->id)) & 1) != 0;
    EXPECT_TRUE(measured);
}

}  // namespace
