/*
 * Builds a small route on disk, opens the main window on it and checks what the screen shows and
 * does. A test calls WriteRoute first, which saves the project and fills the name-to-id map, then
 * OpenDialog, then OpenRoute or OpenMachine; later steps need the state the earlier ones leave.
 * The GUI loop moves only when the test drives it, while readings run on engine threads, so the
 * sequence tests hold the simulated device's blocks back and release them one reading at a time.
 * Message boxes are answered automatically and their headings kept. Results are read from the
 * windows' own accessors, from sampled pixels and from the log.
 */
#include "apps/RouteGalery.hpp"
#include "apps/RoutePreviewWnd.hpp"
#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "calibration/TestRunner.hpp"
#include "graphs/GraphViewGlobals.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenLauncher.hpp"
#include "shell/ShellBoxes.hpp"
#include "sources/SignalSourceHw.hpp"
#include "support/GuiDriver.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "units/ChannelTexts.hpp"
#include "units/ValueTexts.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/MySelectDlg.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// The companions of the route's tree list (the overall-value preview and the picture gallery)
// and the automatic test sequence that walks the route, on the main window with the simulated
// front-end.
namespace {

namespace fs = std::filesystem;
using k6120::ProjectAnalyser;

// Upper limit for the wait on a reading's end. It is real time spent waiting on engine threads,
// unlike the driver's Advance, which the test steps itself.
constexpr std::uint32_t COMPANIONS_WAIT_MS = 20'000;

struct Overall {
    // Not owned: the text must live until WriteRoute has run. Literals do, and the font test keeps
    // its generated names in a static vector.
    const char* name;
    bool measured;
    double value;
    std::uint32_t status;
    // WriteRoute stores it as the project value that the preview's percentage refers to: a value
    // of 2.5 against 2.0 gives (2.5 - 2.0) / 2.0 = +25%.
    double l;  // 0: none
};

// The helpers use ASSERT, which leaves only the helper itself. Calls to them are therefore wrapped
// in ASSERT_NO_FATAL_FAILURE, or the test would run on with a half-built route or a closed window.
class RouteCompanionsTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        // Shell boxes are answered with OK at once, so none can block the loop. The heading is
        // kept so that a test can report a box it did not expect.
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring&, int) {
            headings.push_back(heading);
            return BOX_OK;
        });
        apps = RegisterAnalyserApps();
        routeFolder = fs::path(platform::WideToUtf8(GetPaths().routeFolder));
        SignalSourceHw::ResetConnectionTableForTest();
        instrumentConfig.multiplexer.port = -1;
        device = bus.Add("KM7", "SIM00001");
        simfrontend::ChannelSignal signal;
        signal.amplitude = 2.0e6;
        // 1024 Hz lies inside the 1600 Hz range that WriteRoute gives the spectra.
        signal.frequency = 1024.0;
        signal.noise = 0.0;
        {
            // The engine's threads work beside the test, so the signal is changed under the bus
            // lock.
            std::lock_guard lock(bus.Lock());
            device->SetSignal(0, signal);
        }
        // These flags are process-wide and could still hold another test's values, so they are set
        // here before any window exists.
        globals.routeGraphVisibility = true;
        globals.routeSave = true;
        globals.routeForward = false;
        globals.checkRouteSettings = false;
        globals.checkOffRouteSettings = false;
        GetInstrument().InitCnt(1, 1);
        GetInstrument().GetModule(0)->kind = SourceKind::Hardware;
    }
    void TearDown() override
    {
        // The idle handler goes first: it searches from dialog.get(), and FindIn calls Children()
        // on that pointer without a null check.
        driver.OnIdle({});
        // The window closes while the app registrations and the box hook are still in place, so a
        // box raised during closing still gets its answer.
        dialog.reset();
        endedHook.Reset();
        apps.clear();
        boxes = {};
        // Cleared here and not at the end of the tests that set it, because a failed ASSERT leaves
        // those tests early and the flag would carry over into the next one.
        TestFunctionFlag() = false;
        CloseWorkRoot();
    }
    void OpenDialog()
    {
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        // Answers message dialogs that live inside the window tree, which the shell hook does not
        // see. When the loop is idle, a live box has its heading noted and its modal loop ended
        // with OK. A box can still be in the tree on the next idle call, so lastBox keeps it from
        // being noted and ended twice.
        driver.OnIdle([this] {
            widgets::CMsgDlg* box = FindIn<widgets::CMsgDlg>(dialog.get());
            if (box == nullptr || box == lastBox)
                return false;
            lastBox = box;
            headings.push_back(box->HeadingText());
            box->EndModalLoop(static_cast<int>(widgets::MB_OK));
            return true;
        });
        ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
    }

    // Route "R1": machines "Pump" (points P1, P2) and "Fan" (F1, F2), each point with one spectrum
    // on channel 1; P1 also carries overall values for the preview.
    void WriteRoute(const std::vector<Overall>& overall)
    {
        km7apptest::ProjectBuilder route(ProjectAnalyser::LEVEL_ROOT, "R1");
        for (const char* machineName : {"Pump", "Fan"}) {
            // The ids that Add returns are used as parents for the next level and kept in the map,
            // since picture folders are named by id.
            const std::int32_t machine = route.Add(1, machineName);
            ids[machineName] = machine;
            for (const char* pointName : {"1", "2"}) {
                // Points take the first letter of their machine: "Pump" gives P1 and P2, "Fan"
                // gives F1 and F2.
                const std::string name = std::string(machineName[0] == 'P' ? "P" : "F") + pointName;
                const std::int32_t point = route.Add(machine, name.c_str());
                ids[name] = point;
                const std::int32_t spectrum = route.Add(point, "spectrum");
                // The edits go into a separate record object, so they reach the project only
                // through UpdateRecord at the end of the step.
                k6120::MeasDefinition record(*route.Project().GetRecord(spectrum));
                k6120::DataCellTypeParam& settings = record.content.settings.definition;
                settings.dataType = k6120::DATA_TYPE_SPEC;
                // Order matters: the data type first, then the defaults for that kind, then the
                // single fields, which the defaults would otherwise overwrite.
                settings.LoadKindDefaults();
                settings.block.spectrum.lines = 400;
                settings.block.spectrum.range = 1600.0f;
                settings.block.spectrum.numAvg = 1;
                // Channels count from 0 here, so this is the channel 1 of the comment above and
                // the one SetUp feeds with a signal.
                settings.block.spectrum.channel = 0;
                settings.block.spectrum.unit = k6120::UNIT_MM_S;
                route.Project().UpdateRecord(record, true);
            }
        }
        for (const Overall& o : overall) {
            // All overall values hang under P1, which the loop above has already put in the map.
            // P2, F1 and F2 stay without any, and the tests use P2 as the empty case.
            const std::int32_t id = route.Add(ids["P1"], o.name);
            k6120::MeasDefinition record(*route.Project().GetRecord(id));
            k6120::DataCellTypeParam& settings = record.content.settings.definition;
            settings.dataType = k6120::DATA_TYPE_WIDEBAND;
            settings.LoadKindDefaults();
            settings.block.wideband.channel = 0;
            settings.block.wideband.unit = k6120::UNIT_MM_S;
            k6120::MeasSettings& values = record.content.settings;
            // An unmeasured entry gets no current value, which is how the "Envelope" row comes to
            // show its project value alone.
            if (o.measured) {
                values.currentValues.Set(1, {o.value, 0, 0, 0}, o.status);
                values.currentValues.state = 3;
            }
            // The exact comparison is fine because the tests pass literals. With 0 no
            // projectValues object is created here.
            if (o.l != 0.0) {
                values.projectValues = std::make_unique<k6120::TimedValues>();
                values.projectValues->Set(1, {o.l, 0, 0, 0}, 0);
                values.projectValues->state = 3;
            }
            route.Project().UpdateRecord(record, true);
        }
        ASSERT_EQ(route.Save(routeFolder, "R1"), 0);
    }

    // Searches the whole tree below the window, but not the window itself. A match deeper down
    // wins over its own ancestor, and a later sibling replaces an earlier one: with two live
    // matches side by side the second is returned. Null means no live match.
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
    // The front-end sends no blocks until the test lets the reading in progress have them: a
    // reading that a timer starts in the middle of driver.Advance cannot also end there unseen,
    // however fast or slow the engine's threads run beside the loop.
    void HoldReadings()
    {
        std::lock_guard lock(bus.Lock());
        // A budget of 0 stalls a reading that has already started, so IsBusy stays true until
        // ReleaseReading.
        device->SetBlockBudget(0);
    }
    // Pair it with HoldReadings once the reading has ended, or the next reading would run on the
    // blocks left over.
    void ReleaseReading() { bus.AllowBlocks(device, 1000); }
    // Null while another kind of screen is shown; dialog itself must exist. MainList passes that
    // null on.
    ScreenModulAnalyser* Analyser() const { return dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen()); }
    widgets::MySelectDlg* MainList() const { return Analyser() ? Analyser()->GetMainList() : nullptr; }
    // Empty when no node is current. Analyser() must not be null here.
    std::wstring ActualName() const
    {
        const k6120::MeasDefinition* node = Analyser()->GetData().GetActualNode();
        return node ? platform::Utf8ToWide(std::string(node->Name())) : std::wstring();
    }
    // The route app, the route "R1" open at its machines.
    void OpenRoute()
    {
        dialog->OpenApp(2, L"");
        driver.RunUntilIdle();
        ASSERT_NE(Analyser(), nullptr);
        // Checked before selecting, so a route that was not saved or not listed fails here and not
        // in some later step.
        ASSERT_GE(MainList()->FindByText(L"R1"), 0);
        MainList()->SelectByText(L"R1");
        Press(gui::VK_RETURN);
        ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_TREE);
        ASSERT_GE(MainList()->FindByText(L"Pump"), 0);
    }
    // Enter on a machine goes one level down in the same tree list, so the list id stays the same
    // and the entries are now the machine's points.
    void OpenMachine(const wchar_t* name)
    {
        ASSERT_NO_FATAL_FAILURE(OpenRoute());
        MainList()->SelectByText(name);
        Press(gui::VK_RETURN);
        ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_TREE);
    }
    RoutePreviewWnd* Preview() const { return FindIn<RoutePreviewWnd>(dialog.get()); }
    widgets::ImageWnd* Picture() const { return FindIn<widgets::ImageWnd>(dialog.get()); }
    fs::path ImagesOf(const std::string& item) const
    {
        // The folder carries the item's numeric id, not its name. WriteRoute must have run,
        // because at() throws for a name that is not in the map.
        return routeFolder / "R1" / "notices" / "images" / std::to_string(ids.at(item));
    }
    static void WritePicture(const fs::path& path, gui::COLORREF colour)
    {
        fs::create_directories(path.parent_path());
        // One solid colour, saved as lossless PNG, lets a test recognise a picture from a single
        // pixel.
        gui::Bitmap picture = gui::Bitmap::Create(64, 48);
        picture.Fill(colour);
        ASSERT_TRUE(picture.SavePng(path.string()));
    }
    std::string SavePicture(const std::string& name)
    {
        // Written to the build tree and not to the work root, so the picture can be looked at
        // after the run.
        const fs::path folder = fs::path(KM7_BINARY_DIR) / "tests" / "apps" / "pictures";
        fs::create_directories(folder);
        const std::string path = (folder / (name + ".png")).string();
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(driver.SavePng(path));
        return path;
    }

    // Declared before the device and the dialog, so it is destroyed after them.
    simfrontend::SimulatedFrontEndBus bus;
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device;
    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
    std::vector<std::wstring> headings;
    // Only compared, never dereferenced, since the box it points to may be gone.
    widgets::CMsgDlg* lastBox = nullptr;
    fs::path routeFolder;
    std::map<std::string, std::int32_t> ids;
};

// ---- preview ------------------------------------------------------------------------------------

TEST_F(RouteCompanionsTest, PreviewListsTheSelectedPointsOverallValuesInAlignedRows)
{
    // Three cases: 2.5 against 2.0 is +25%; 4.0 against 5.0 is -20%, with status 0x1 shown as
    // overload; the third has a project value but no measurement.
    ASSERT_NO_FATAL_FAILURE(WriteRoute({{"RMS", true, 2.5, 0, 2.0},
                                        {"Peak", true, 4.0, 0x1, 5.0},
                                        {"Envelope", false, 0.0, 0, 1.0}}));
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    ASSERT_NO_FATAL_FAILURE(OpenMachine(L"Pump"));
    RoutePreviewWnd* preview = Preview();
    ASSERT_NE(preview, nullptr) << "no preview beside the machine's list";
    MainList()->SelectByText(L"P1");
    driver.RunUntilIdle();
    // Three blocks fit at the first size.
    EXPECT_EQ(preview->FontStep(), RoutePreviewWnd::FIRST_FONT_STEP);
    const std::wstring mm = k6120::Unit(k6120::UNIT_MM_S).ToText();
    const std::vector<RoutePreviewWnd::Row> rows = preview->Rows();
    // Three blocks of spacer, name and value rows; the spectrum has no overall value.
    ASSERT_EQ(rows.size(), 9u);
    // Block n starts at row 3n with its spacer, so its name is in row 3n + 1 and its value in 3n +
    // 2: "Peak" is in rows 4 and 5.
    EXPECT_EQ(rows[1].left, std::vector<std::wstring>{L"RMS"});
    EXPECT_EQ(rows[2].left, (std::vector<std::wstring>{k6120::FormatValue(2.5) + L" " + mm,
                                                       L"L" + k6120::FormatValueSigned(25.0, true) + L"%"}));
    EXPECT_EQ(rows[4].left, std::vector<std::wstring>{L"Peak"});
    EXPECT_EQ(rows[5].left, (std::vector<std::wstring>{k6120::FormatValue(4.0) + L" " + mm,
                                                       L"L" + k6120::FormatValueSigned(-20.0, true) + L"% overload"}));
    EXPECT_EQ(rows[7].left, std::vector<std::wstring>{L"Envelope"});
    // Without a measured value there is no percentage, and the project value is looked for in the
    // right-hand table.
    EXPECT_EQ(rows[8].right, std::vector<std::wstring>{L"L: " + k6120::FormatValue(1.0) + L" " + mm});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].top, rows[i].rightTop) << "the two tables' rows are not aligned";
        if (i > 0) {
            // Only the first block's spacer is of no height.
            if (i == 1) {
                EXPECT_EQ(rows[i].top, rows[i - 1].top);
            } else {
                EXPECT_GT(rows[i].top, rows[i - 1].top);
            }
        }
    }
    // Drawn: the names in the text colour inside the preview's window.
    const gui::Rect area = preview->WindowRect();
    const gui::Bitmap shot = driver.Snapshot(area);
    int text = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x)
            text += shot.Pixel(x, y) == RoutePreviewWnd::TEXT_COLOUR ? 1 : 0;
    EXPECT_GT(text, 30);
    // The preview stands beside the list, not over it.
    EXPECT_GE(area.left, MainList()->WindowRect().right);
    // Another point without overall values: no rows.
    MainList()->SelectByText(L"P2");
    driver.RunUntilIdle();
    EXPECT_TRUE(preview->Rows().empty());
    MainList()->SelectByText(L"P1");
    driver.RunUntilIdle();
    SavePicture("route_preview_gallery");
}

// Forty blocks overflow the preview at every size, which forces the search for a font down to its
// last step.
TEST_F(RouteCompanionsTest, PreviewFontsShrinkStepByStepDownToStepZero)
{
    std::vector<Overall> many;
    static std::vector<std::string> names;
    names.clear();
    // All names are stored before the next loop takes their c_str(). Growing the vector in between
    // could move the strings and leave dangling pointers.
    for (int i = 0; i < 40; ++i)
        names.push_back("Overall value " + std::to_string(i));
    for (const std::string& n : names)
        many.push_back({n.c_str(), true, 1.0 + 0.1 * static_cast<double>(many.size()), 0, 1.0});
    ASSERT_NO_FATAL_FAILURE(WriteRoute(many));
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    ASSERT_NO_FATAL_FAILURE(OpenMachine(L"Pump"));
    // The list opens on P1: 40 blocks do not fit at any size, so every step was tried once, down
    // to step 0 and no further.
    ASSERT_NE(Preview(), nullptr);
    ASSERT_EQ(MainList()->GetSelectedTextCopy(), L"P1");
    EXPECT_EQ(Preview()->FontStep(), 0);
    // The steps from FIRST_FONT_STEP down to 0, both included, make one layout more than the first
    // step's number.
    EXPECT_EQ(Preview()->Layouts(), RoutePreviewWnd::FIRST_FONT_STEP + 1);
    EXPECT_EQ(Preview()->Rows().size(), 120u);
    // The step only ever shrinks: a short list later keeps the small fonts, laid out once.
    MainList()->SelectByText(L"P2");
    driver.RunUntilIdle();
    EXPECT_EQ(Preview()->FontStep(), 0);
    EXPECT_EQ(Preview()->Layouts(), 1);
}

// ---- gallery ------------------------------------------------------------------------------------

TEST_F(RouteCompanionsTest, GalleryShowsTheSelectedPointsPicturesAndSwipesPage)
{
    ASSERT_NO_FATAL_FAILURE(WriteRoute({{"RMS", true, 2.5, 0, 2.0}}));
    const gui::COLORREF colours[] = {gui::Rgb(200, 30, 30), gui::Rgb(30, 200, 30), gui::Rgb(30, 30, 200)};
    // Listed by name, whatever order the files were made in.
    WritePicture(ImagesOf("P1") / "c.png", colours[2]);
    WritePicture(ImagesOf("P1") / "a.png", colours[0]);
    WritePicture(ImagesOf("P1") / "b.png", colours[1]);
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    ASSERT_NO_FATAL_FAILURE(OpenMachine(L"Pump"));
    MainList()->SelectByText(L"P1");
    driver.RunUntilIdle();
    widgets::ImageWnd* picture = Picture();
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->IsVisible());
    // Takes a one-pixel snapshot at the centre of the picture window, which is enough because each
    // test picture is a single colour. The rectangle is read anew on every call.
    auto shownColour = [&] {
        const gui::Rect r = picture->WindowRect();
        return driver.Snapshot({(r.left + r.right) / 2, (r.top + r.bottom) / 2, (r.left + r.right) / 2 + 1,
                                (r.top + r.bottom) / 2 + 1})
            .Pixel(0, 0);
    };
    // Compares the last five characters, as the folder in front depends on the work root and the
    // point's id.
    EXPECT_EQ(platform::WideToUtf8(picture->GetPath()).substr(platform::WideToUtf8(picture->GetPath()).size() - 5),
              "a.png");
    EXPECT_EQ(shownColour(), colours[0]);
    // The picture window lies in the lower half beside the list.
    const gui::Rect list = MainList()->WindowRect();
    const gui::Rect window = picture->WindowRect();
    EXPECT_GE(window.top, (list.top + list.bottom) / 2 - 2);
    SavePicture("route_gallery");

    const gui::Rect r = picture->WindowRect();
    const gui::Point middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // A negative dx drags to the left and pages forward, a positive one pages back. 40 pixels are
    // enough to page, 5 are not.
    auto swipe = [&](int dx) {
        driver.Drag(middle, {middle.x + dx, middle.y});
        driver.RunUntilIdle();
    };
    swipe(-40);  // to the left: the next picture
    EXPECT_EQ(shownColour(), colours[1]);
    swipe(-40);
    EXPECT_EQ(shownColour(), colours[2]);
    swipe(-40);  // Next on the last does nothing
    EXPECT_EQ(shownColour(), colours[2]);
    swipe(40);
    EXPECT_EQ(shownColour(), colours[1]);
    swipe(5);  // too short to page
    EXPECT_EQ(shownColour(), colours[1]);

    // A point without pictures shows those of the fallback item (the machine: none): hidden.
    MainList()->SelectByText(L"P2");
    driver.RunUntilIdle();
    EXPECT_FALSE(picture->IsVisible());
    // The machine's own pictures stand in for a point without any.
    WritePicture(ImagesOf("Pump") / "machine.png", gui::Rgb(90, 90, 10));
    MainList()->SelectByText(L"P1");
    driver.RunUntilIdle();
    MainList()->SelectByText(L"P2");
    driver.RunUntilIdle();
    EXPECT_TRUE(picture->IsVisible());
    EXPECT_EQ(shownColour(), gui::Rgb(90, 90, 10));
}

TEST_F(RouteCompanionsTest, AClearShowFlagKeepsTheGalleryHidden)
{
    ASSERT_NO_FATAL_FAILURE(WriteRoute({}));
    WritePicture(ImagesOf("P1") / "a.png", gui::Rgb(200, 30, 30));
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    ASSERT_NO_FATAL_FAILURE(OpenMachine(L"Pump"));
    const std::wstring pictures = platform::Utf8ToWide((routeFolder / "R1" / "notices" / "images").string());
    // A separate gallery built by hand on the live main list, so it follows the same selection
    // changes as the screen.
    RouteGalery hidden(pictures, MainList(), 0, -1);
    for (const wchar_t* point : {L"P1", L"P2", L"P1"}) {
        MainList()->SelectByText(point);
        driver.RunUntilIdle();
        EXPECT_FALSE(hidden.Window().IsVisible());
    }
    // P1 is selected last, so its one picture is listed although the window stays hidden. With a
    // single entry, Next and Previous both leave the index at 0.
    EXPECT_EQ(hidden.PictureNames().size(), 1u);
    hidden.Next();
    hidden.Previous();
    EXPECT_EQ(hidden.CurrentIndex(), 0);
    EXPECT_FALSE(hidden.IsShown());
}

// ---- the automatic test ---------------------------------------------------------------------------

TEST_F(RouteCompanionsTest, TheAutomaticTestWalksTheRouteAndStartsAgain)
{
    appLog.ResetForTest();
    appLog.SetLevel(9);
    appLog.Open(km7test::WidePath(dir.Path() / "log" / "app.log"), 100000, 2);
    ASSERT_NO_FATAL_FAILURE(WriteRoute({}));
    const std::shared_ptr<Tools::Config> config = instrumentConfig.GetCurrentFile();
    ASSERT_TRUE(config);
    // Four different delays, so that a "wait n" event tells which setting caused it. They are
    // saved before the sequence starts.
    config->SetValue(L"TEST", L"delay after meas", L"2");
    config->SetValue(L"TEST", L"delay after point", L"3");
    config->SetValue(L"TEST", L"delay after machine", L"4");
    config->SetValue(L"TEST", L"delay after route", L"5");
    ASSERT_TRUE(config->Save());
    TestFunctionFlag() = true;
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    ASSERT_NO_FATAL_FAILURE(OpenRoute());
    // Boxes raised while opening do not count; whatever is in the list after the run came from the
    // sequence.
    headings.clear();
    ASSERT_TRUE(Analyser()->HasTestSequence());
    Analyser()->StartTestSequence();
    driver.RunUntilIdle();
    TestRunner* runner = Analyser()->GetTestRunner();
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(runner->DelayAfterRouteSetting(), 5u);

    // One tick a second; a reading in progress runs to its end before the next tick.
    std::vector<std::wstring> events;
    std::uint32_t lastDelay = 0;
    int idleTicks = 0;
    int measured = 0;
    HoldReadings();
    // Ends at the fifth reading, one more than the route has points, which proves the start over.
    // The 200 ticks stop a sequence that hangs.
    for (int tick = 0; tick < 200 && measured < 5; ++tick) {
        driver.Advance(1000);
        driver.RunUntilIdle();
        if (Analyser()->IsBusy()) {
            events.push_back(L"measure " + ActualName());
            ++measured;
            ReleaseReading();
            ASSERT_TRUE(ended.Wait(COMPANIONS_WAIT_MS)) << "the reading did not end";
            HoldReadings();
            ended.Reset();
            driver.RunUntilIdle();
            driver.Advance(300);
            driver.RunUntilIdle();
            ASSERT_FALSE(Analyser()->IsBusy());
            // Leaves before the delay is looked at, so the event list ends with the second
            // "measure P1".
            if (measured == 5) {
                break;
            }
        }
        const std::uint32_t delay = runner->Delay();
        // A new wait is seen as a step from 0 to a positive delay. After P1 the ticks show 2, 1, 0
        // and then 3, which gives "wait 2" and "wait 3". A jump from 1 straight to 3 would fail
        // the check below, as 3 + 1 is not 1.
        if (lastDelay == 0 && delay > 0) {
            events.push_back(L"wait " + std::to_wstring(delay));
            idleTicks = 0;
        } else if (delay > 0 || lastDelay > 0) {
            // A running delay loses one a tick.
            EXPECT_EQ(delay + 1, lastDelay) << "tick " << tick;
            ++idleTicks;
        }
        lastDelay = delay;
    }
    // The wait after a reading is followed by just one more: 3 between points, 4 instead of it
    // after the machine's last point, and 5 instead of both at the end of the route.
    const std::vector<std::wstring> expected = {
        L"measure P1", L"wait 2", L"wait 3", L"measure P2", L"wait 2", L"wait 4",
        L"measure F1", L"wait 2", L"wait 3", L"measure F2", L"wait 2", L"wait 5", L"measure P1"};
    EXPECT_EQ(events, expected);
    for (const std::wstring& heading : headings)
        ADD_FAILURE() << "unexpected box: " << platform::WideToUtf8(heading);

    // Stopped with the screen: the totals and "Test finished" go to the log.
    dialog.reset();
    // Read once the dialog is gone, so the closing lines are in the file. The loop must not be
    // driven from here on, as the idle handler still searches from the dialog until TearDown
    // removes it.
    const auto bytes = km7test::ReadAllBytes(km7test::PathOf(appLog.CurrentFile()));
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("Test started"), std::string::npos);
    EXPECT_NE(log.find("Test meas duration: "), std::string::npos);
    EXPECT_NE(log.find("Test finished"), std::string::npos);
    EXPECT_NE(log.find("Test total duration: "), std::string::npos);
    EXPECT_NE(log.find("Test battery level: "), std::string::npos);
    appLog.ResetForTest();
}


// Lets one reading end, switches the view before the next tick can note it, and checks that the
// sequence stands still until the view is switched back.
TEST_F(RouteCompanionsTest, WhileTheTrendViewIsOnTheSequenceDoesNotAct)
{
    ASSERT_NO_FATAL_FAILURE(WriteRoute({}));
    const std::shared_ptr<Tools::Config> config = instrumentConfig.GetCurrentFile();
    ASSERT_TRUE(config);
    config->SetValue(L"TEST", L"delay after meas", L"2");
    ASSERT_TRUE(config->Save());
    TestFunctionFlag() = true;
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    ASSERT_NO_FATAL_FAILURE(OpenRoute());
    Analyser()->StartTestSequence();
    driver.RunUntilIdle();
    TestRunner* runner = Analyser()->GetTestRunner();
    ASSERT_NE(runner, nullptr);
    bool read = false;
    // Held before the first tick, so the reading cannot start and end inside one Advance without
    // IsBusy being seen.
    HoldReadings();
    for (int tick = 0; tick < 10 && !read; ++tick) {
        driver.Advance(1000);
        driver.RunUntilIdle();
        if (Analyser()->IsBusy()) {
            ReleaseReading();
            ASSERT_TRUE(ended.Wait(COMPANIONS_WAIT_MS));
            HoldReadings();
            ended.Reset();
            driver.RunUntilIdle();
            read = true;
        }
    }
    ASSERT_TRUE(read) << "no reading started";
    ASSERT_TRUE(Analyser()->HasGraphWnd());
    // Set before time advances again, so the finished reading is still waiting to be noted by the
    // sequence.
    GraphViewMode() = 1;
    for (int tick = 0; tick < 3; ++tick) {
        driver.Advance(1000);
        driver.RunUntilIdle();
        // A failed EXPECT does not leave the test, so the view mode below is put back in any case.
        EXPECT_EQ(runner->Delay(), 0u);
        EXPECT_FALSE(runner->IsNextPending());
        EXPECT_FALSE(Analyser()->IsBusy());
    }
    // Back to the actual view: the reading is noted and its wait begins.
    GraphViewMode() = 0;
    driver.Advance(1000);
    driver.RunUntilIdle();
    // The full 2 is still there after this first tick, so the three ticks in the trend view took
    // nothing off the wait.
    EXPECT_EQ(runner->Delay(), 2u);
    EXPECT_TRUE(runner->IsNextPending());
    // The status line counts the wait down.
    ASSERT_NE(Analyser()->GetMainBar(), nullptr);
    const std::wstring status = Analyser()->GetMainBar()->GetItemText(1, widgets::CMyStatusBar::TEXT_LEFT);
    EXPECT_NE(status.find(L"test delay: 2s"), std::wstring::npos) << platform::WideToUtf8(status);
}

}  // namespace
