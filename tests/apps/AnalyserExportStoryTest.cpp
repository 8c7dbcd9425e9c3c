/*
 * Drives the analyser's exports through the user interface. Keys and menu commands open a project,
 * a run on a generator tone fills the graphs where data is needed, and scripted steps answer the
 * modal dialogs while the command that opened them has not yet returned. The steps run from the
 * driver's idle handler, so a script must be set before its command and dropped after it. Results
 * are judged by the files on the disc, by Python readers where Python is present, and by the
 * headings, messages and proposed names the fixture recorded. The last test checks name building
 * and number parsing without any dialog.
 */
#include "apps/AnalyserCommands.hpp"
#include "apps/ScreenModulAnalyser.hpp"

#include "AnalyserFixtures.hpp"
#include "AnalyserWorkRoot.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/Axe.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "jobs/MeasurementSet.hpp"
#include "jobs/ProcessorsDlg.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/InstrumentDisc.hpp"
#include "support/Python.hpp"
#include "support/Regex.hpp"
#include "text/TextCatalogue.hpp"
#include "units/KindTexts.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/GuiLongProcessDlg.hpp"
#include "widgets/MySelectDlg.hpp"

#include <json/json.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using k6120::ProjectAnalyser;

constexpr std::uint32_t WAIT_MS = 30'000;
constexpr float SENSITIVITY_MV = 10.0f;

// The single quotes keep a path with spaces, such as one ending in "pump spectrum.csv", together
// as one shell argument. The path must not hold a single quote itself.
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// What a command printed on its standard output; its exit status in `status`.
std::string Output(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    // A pipe that cannot be opened gives -1, which callers see as a failure because they accept
    // only 0.
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char chunk[4096];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        out.append(chunk, n);
    // pclose gives the wait status, not the bare exit code: on Linux a script that exits with 1
    // shows up as 256. Compare it with 0 only.
    status = pclose(pipe);
    return out;
}

// A file that cannot be opened gives an empty string and no error, which one test uses to show
// that nothing was written.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tests the condition before each wait of 1 ms and gives up after 30,000 waits, so a condition
// that already holds costs no time. It does not run the driver, so only work done on another
// thread can make the condition come true here.
bool WaitUntil(const std::function<bool()>& condition)
{
    // Nothing sets this event; it only serves as a timed sleep.
    platform::Event never;
    for (std::uint32_t waited = 0; !condition(); ++waited) {
        if (waited >= WAIT_MS)
            return false;
        never.Wait(1);
    }
    return true;
}

// The analyser on the set "S1" of "Plant" (a velocity spectrum and a time waveform on channel 1)
// measured once on a 25 Hz generator tone; then the user exports the shown graphs onto the disc.
class AnalyserExportStoryTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        // Set anew for each test, because these globals outlive the fixture and one test changes
        // the WAV encoding.
        globals.askSaveData = false;
        globals.unitsType = 0;
        globals.csvExtension = L"csv";
        globals.csvTrendFiles = false;
        globals.wavEncoding = 0;
        // Notes each box and answers it at once. The lambda reads the answers when the box opens,
        // so a test chooses them by setting allOrOne or yesNo before the command.
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message,
                                                      int buttons) {
            headings.push_back(heading);
            messages.push_back(message);
            if (buttons == BOX_OK)
                return BOX_OK;
            // Only this exact set of buttons is the question whether to export all or one; each
            // other box with more than an OK button gets yesNo.
            if (buttons == static_cast<int>(widgets::MB_EXPORT_ALL | widgets::MB_EXPORT_ONE | widgets::MB_CANCEL))
                return static_cast<int>(allOrOne);
            return static_cast<int>(yesNo);
        });
        apps = RegisterAnalyserApps();
        WriteProject();
        WriteGeneratorFile();
        // Exports to the disc land in this fallback folder, so the tests can look at them as plain
        // files.
        disc = fs::path(platform::WideToUtf8(k6120::GetDiscFallbackFolder()));
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false, {}});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();

        ASSERT_NO_FATAL_FAILURE(UseGeneratorModule(SENSITIVITY_MV));
        ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
    }
    void TearDown() override
    {
        // Drops the script first, since its handler captures the fixture and could otherwise still
        // run steps while the dialog is being destroyed.
        driver.OnIdle({});
        dialog.reset();
        endedHook.Reset();
        apps.clear();
        boxes = {};
        CloseWorkRoot();
    }

    // Builds "Plant" with "Line A" and its sets "S1" and "S2", a one-point project "Single" beside
    // it, and the record files that belong to "S2". The tests select these by name, so a rename
    // here has to be followed there.
    void WriteProject()
    {
        km7apptest::ProjectBuilder plant(ProjectAnalyser::LEVEL_ROOT, "Plant");
        const std::int32_t line = plant.Add(1, "Line A");
        const std::int32_t set = plant.Add(line, "S1");
        const auto add = [&](const char* name, std::int32_t kind) {
            const std::int32_t id = plant.Add(set, name);
            // The changes are made on a copy of the record and reach the project only through
            // UpdateRecord at the end.
            k6120::MeasDefinition record(*plant.Project().GetRecord(id));
            k6120::DataCellTypeParam& settings = record.content.settings.definition;
            // The order matters: LoadKindDefaults takes no argument and has to find the kind
            // already set, and channel and unit come after it so that the defaults cannot
            // overwrite them.
            settings.dataType = static_cast<k6120::DataType>(kind);
            settings.LoadKindDefaults();
            if (kind == k6120::DATA_TYPE_SPEC) {
                // Channels count from 0 here, while the CSV heading calls this one "ch:1".
                settings.block.spectrum.channel = 0;
                settings.block.spectrum.unit = k6120::UNIT_MM_S;
            } else {
                settings.block.time.channel = 0;
                settings.block.time.unit = k6120::UNIT_MM_S;
            }
            plant.Project().UpdateRecord(record, true);
        };
        add("spectrum", k6120::DATA_TYPE_SPEC);
        add("waveform", k6120::DATA_TYPE_TIME);
        // A second set with a record measurement and two records of it.
        const std::int32_t recordSet = plant.Add(line, "S2");
        // The id is kept because the folder of the records is named after it.
        recordId = plant.Add(recordSet, "recording");
        k6120::MeasDefinition record(*plant.Project().GetRecord(recordId));
        record.content.settings.definition.dataType = k6120::DATA_TYPE_RECORD;
        record.content.settings.definition.LoadKindDefaults();
        plant.Project().UpdateRecord(record, true);
        const fs::path folder = fs::path(platform::WideToUtf8(GetPaths().analyserFolder));
        ASSERT_EQ(plant.Save(folder, "Plant"), 0);
        // A project of one point, as the run-up app takes them.
        km7apptest::ProjectBuilder single(ProjectAnalyser::LEVEL_POINT, "Single");
        single.AddMeasurements(1, {{"overall", 0}});
        ASSERT_EQ(single.Save(folder, "Single"), 0);
        char records[32];
        // The id is padded to five digits, so an id of 7 gives "Records_00007".
        std::snprintf(records, sizeof records, "Records_%05d", recordId);
        recordsFolder = folder / "Plant" / "records" / records;
        for (const char* name : {"rec1", "rec2"}) {
            fs::create_directories(recordsFolder / name);
            // name[3] is the digit of the record's name: rec1 gets 1000 times '1' and rec2 1000
            // times '2'. A copied file thus tells which record it came from.
            km7test::WriteAllText(recordsFolder / name / "data.bin", std::string(1000, name[3]));
        }
    }
    void WriteGeneratorFile()
    {
        const fs::path folder(platform::WideToUtf8(GetGeneratorPath()));
        fs::create_directories(folder);
        // A sine with an RMS value of 10 has a peak of 10 times the square root of 2, about 14.14;
        // at 10 mV per unit the generator has to give about 141.4 mV.
        const double peakMv = 10.0 * std::sqrt(2.0) * SENSITIVITY_MV;
        km7test::WriteAllText(folder / "sine25.json", "{\"AC1\": {\"type\": \"sine\", \"ampl\": " +
                                                          std::to_string(peakMv) + ", \"freq\": 25.0, \"phase\": 0}}");
    }

    // Looked up afresh at each call, because the screen changes with the app; null while another
    // app's screen is shown.
    ScreenModulAnalyser* Analyser() const { return dynamic_cast<ScreenModulAnalyser*>(dialog->AppScreen()); }
    widgets::MySelectDlg* MainList() const { return Analyser() ? Analyser()->GetMainList() : nullptr; }
    // The set's graphs, measured once.
    void OpenAndMeasure()
    {
        // The first Return brings the analyser onto the screen. After "Plant" is selected, one
        // Return opens the project and the next leads to the list that holds S1.
        Press(gui::VK_RETURN);
        ASSERT_NE(Analyser(), nullptr);
        MainList()->SelectByText(L"Plant");
        Press(gui::VK_RETURN);
        Press(gui::VK_RETURN);
        MainList()->SelectByText(L"S1");
        // Right shows the graphs of the selected set, and the Return after it starts the run.
        Press(gui::VK_RIGHT);
        ASSERT_TRUE(Analyser()->HasGraphWnd());
        ASSERT_EQ(Analyser()->GetGraphWnd()->GraphCount(), 2);
        Press(gui::VK_RETURN);
        // A short run may be over before this line is reached, so a run that has ended counts as
        // started too.
        ASSERT_TRUE(Analyser()->IsBusy() || ended.Wait(0)) << "the engine did not start";
        ASSERT_TRUE(ended.Wait(WAIT_MS)) << "the run did not end";
        // The end of the engine's run is not yet the end of the screen's work: the driver handles
        // what is pending and moves its time on before the screen is expected to be idle.
        driver.RunUntilIdle();
        driver.Advance(300);
        ASSERT_FALSE(Analyser()->IsBusy());
        for (const auto& buffer : Analyser()->GetData().GetActualSet()->GetBuffers())
            ASSERT_TRUE(buffer->IsFilled());
        // The program's notes at its start are no part of the exports.
        headings.clear();
        messages.clear();
    }
    // Returns the first buffer of the kind in the actual set, or null. The set owns it, so after a
    // measurement has been deleted the buffer must be looked up again.
    k6120::DataBuffer* Buffer(std::int32_t kind) const
    {
        for (const auto& buffer : Analyser()->GetData().GetActualSet()->GetBuffers())
            if (buffer->GetLiveSettings().dataType == kind)
                return buffer.get();
        return nullptr;
    }
    // Makes the graph of the kind the active one (of the actual or the history set).
    void Activate(std::int32_t kind)
    {
        k6120::CGraphWnd* graphs = Analyser()->GetGraphWnd();
        // Gives -1 when no graph is active, which matches none of the kinds asked for, so the
        // search goes on.
        const auto activeKind = [graphs] {
            const k6120::DataBuffer* active = graphs->GetActiveBuffer();
            return active != nullptr ? static_cast<std::int32_t>(active->GetLiveSettings().dataType) : -1;
        };
        // Selects the graphs in turn until the active one has the wanted kind. If it is active
        // already nothing is selected, and if no graph has it the assertion below fails.
        for (int i = 0; i < graphs->GraphCount() && activeKind() != kind; ++i)
            graphs->SelectGraph(i);
        driver.RunUntilIdle();
        ASSERT_EQ(activeKind(), kind);
    }

    // ---- scripted steps inside the modal dialogs -------------------------------------------------
    void Script(std::vector<std::function<void()>> steps)
    {
        // Starts again at the first step and clears the count of misses. That count is shared by
        // all steps of a script, so 100 failed looks for a dialog are the limit for the script and
        // not for each step.
        script = std::move(steps);
        step = 0;
        waits = 0;
        // The handler runs one step per call and returns false once none is left, so a command's
        // dialogs are answered from inside their own loops.
        driver.OnIdle([this] {
            if (step >= script.size())
                return false;
            // The step number moves on before the call, so a handler entered again from within a
            // step finds the next one. A step that comes too early takes this back with --step and
            // is tried again.
            script[step++]();
            return true;
        });
    }
    // True for an empty script as well, which suits a command that is expected to ask for nothing.
    bool ScriptDone() const { return step >= script.size(); }
    // Searches below the main dialog and gives null while no such dialog is open, which the steps
    // take as a sign to try again.
    template <class T>
    T* Open() const
    {
        return FindIn<T>(dialog.get());
    }
    // Searches depth first. A match further down wins over the child that contains it, and a later
    // child replaces an earlier one, so with nested dialogs the innermost is found. Windows that
    // are no longer live are passed over, and the starting window itself is not tested.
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
    // The text entry open: notes its text and heading, puts `text` in (none: keeps it) and confirms.
    std::function<void()> Enter(std::optional<std::wstring> text = std::nullopt)
    {
        // The text is captured by value, because the step runs long after Enter has returned.
        return [this, text] {
            widgets::CTextEditDlg* entry = Open<widgets::CTextEditDlg>();
            // The dialog may not be open yet when the step's turn comes; the step then puts itself
            // back and waits for the next idle call.
            if (entry == nullptr && ++waits < 100) {
                --step;
                return;
            }
            ASSERT_NE(entry, nullptr) << "no text entry open";
            // Taken before the field is overwritten. This is how the tests see default names and
            // the refused text that an entry offers again.
            proposed.push_back(entry->EditField().Text());
            if (text)
                entry->EditField().SetText(*text);
            Key(gui::VK_RETURN);
        };
    }
    // The job dialog open: its job ends and the dialog's next tick closes it.
    std::function<void()> AwaitJob()
    {
        return [this] {
            ProcessorsDlg* jobDialog = Open<ProcessorsDlg>();
            if (jobDialog == nullptr && ++waits < 100) {
                --step;
                return;
            }
            ASSERT_NE(jobDialog, nullptr) << "no job dialog open";
            // Counted so that a test can tell an export that ran from one the user turned down.
            ++jobs;
            Processor* job = jobDialog->GetProcessor();
            // A pending question ends the wait as well. A job that asks something then fails at
            // once with the question's text instead of using up the 30 seconds.
            ASSERT_TRUE(WaitUntil([job] { return !job->IsRunning() || job->IsQuestionPending(); }));
            ASSERT_FALSE(job->IsQuestionPending()) << "the job asks: " << platform::WideToUtf8(job->GetQuestionHeading())
                                                   << " " << platform::WideToUtf8(job->GetQuestionMessage());
            driver.Advance(200);
        };
    }
    // Only injects the two events and does not run the driver, since it is called from steps that
    // already run inside the driver's loop.
    void Key(int vk)
    {
        gui::InputEvent e;
        e.kind = gui::InputEvent::Kind::KeyDown;
        e.vk = vk;
        driver.ui().InjectInput(e);
        e.kind = gui::InputEvent::Kind::KeyUp;
        driver.ui().InjectInput(e);
    }
    // The script is set before the menu call because the dialogs run inside that call. When it
    // returns, each step must have been used; a step left over means that an expected dialog did
    // not come.
    void Command(int row, std::vector<std::function<void()>> steps)
    {
        Script(std::move(steps));
        Analyser()->OnMenu3Chosen(0, row, {});
        EXPECT_TRUE(ScriptDone()) << "step " << step << " of " << script.size();
        // Removes the handler before the driver runs again, or leftover steps of a failed script
        // would act on the screen.
        driver.OnIdle({});
        driver.RunUntilIdle();
    }
    // Lists one level, folders included. A missing folder gives an empty list, and sorting is
    // needed because the directory order is unspecified.
    static std::vector<fs::path> FilesIn(const fs::path& folder)
    {
        std::vector<fs::path> files;
        if (fs::is_directory(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    // Takes out the characters that file names may not hold, so that "a/b" becomes "ab"; the names
    // the app proposes are compared with this form.
    static std::wstring KindName(std::int32_t kind)
    {
        std::wstring name = k6120::GetMeasurementKindName(kind);
        std::erase_if(name, [](wchar_t c) { return std::wstring_view(L"\\/|?*<>:\"").find(c) != std::wstring_view::npos; });
        return name;
    }
    static std::string RegexQuoted(const std::string& text) { return km7test::RegexEscaped(text); }
    // The peak of |x| over the buffer's waveform.
    static double PeakOf(const k6120::DataBuffer& buffer)
    {
        // Both limits are read under the buffer's lock so that they belong to the same state.
        std::lock_guard lock(buffer.Mutex());
        // The larger size of the two counts: limits of -14.2 and 13.9 give 14.2.
        return std::max(std::fabs(buffer.GetRangeMin()), std::fabs(buffer.GetRangeMax()));
    }
    // Reads the WAV through the layout reader of the jobs' tests.
    Json::Value ReadWav(const fs::path& file)
    {
        int status = 0;
        // Standard error is not merged into the output here, because the output is parsed as JSON
        // and a warning would spoil it.
        const std::string out = Output(km7test::Python3() + " " +
                                           Quoted(fs::path(KM7_SOURCE_DIR) / "tests" / "jobs" / "data" / "wav_reader.py") +
                                           " " + Quoted(file),
                                       status);
        EXPECT_EQ(status, 0) << out;
        Json::Value doc;
        std::istringstream in(out);
        std::string errors;
        EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &doc, &errors)) << errors;
        return doc;
    }
    // Exports the waveform as WAV with the proposed name and full scale; the file written.
    fs::path ExportWavWithProposals(double& proposedFullScale)
    {
        // Both entries are confirmed unchanged, the name first and the full scale second. The list
        // of proposed texts must be empty before the call, as its places 0 and 1 are read
        // afterwards.
        Command(MEAS_EXPORT_WAV, {Enter(), Enter(), AwaitJob()});
        // If an entry did not come, the path is empty and the full scale stays untouched, so the
        // caller has to check the path first.
        if (proposed.size() < 2)
            return {};
        proposedFullScale = std::stod(platform::WideToUtf8(proposed[1]));
        return disc / "wav" / platform::WideToUtf8(proposed[0]);
    }

    // The long-process dialog open: its job returns and the dialog ends.
    std::function<void()> AwaitCopy()
    {
        return [this] {
            widgets::GuiLongProcessDlg* copy = Open<widgets::GuiLongProcessDlg>();
            if (copy == nullptr && ++waits < 100) {
                --step;
                return;
            }
            ASSERT_NE(copy, nullptr) << "no copy dialog open";
            ++jobs;
            driver.Advance(100);  // the dialog starts its worker
            // The job runs on a worker, so this wait can do without the driver; the driver has to
            // run again afterwards for the dialog to see the end.
            ASSERT_TRUE(WaitUntil([copy] { return copy->JobReturned(); })) << "the copy did not end";
            driver.RunUntilIdle();
            driver.Advance(600);  // and ends after its end pause
        };
    }

    std::int32_t recordId = -1;
    fs::path recordsFolder;
    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<utils::HookRegistration> apps;
    utils::HookRegistration boxes;
    std::vector<std::wstring> headings;
    std::vector<std::wstring> messages;
    // The texts found in the entries, in the order they opened. It grows over several commands
    // until a test clears it.
    std::vector<std::wstring> proposed;
    unsigned allOrOne = widgets::MB_EXPORT_ONE;
    // The answer to each question other than all or one; Yes unless a test sets it otherwise.
    int yesNo = BOX_ANSWER_YES;
    std::vector<std::function<void()>> script;
    std::size_t step = 0;
    int waits = 0;
    // Counts job and copy dialogs over the whole test; Script does not reset it.
    int jobs = 0;
    fs::path disc;
};

// Compares the menu's state before and after one run. The context describes the moment it was
// taken, so it is fetched again after each change of the active graph.
TEST_F(AnalyserExportStoryTest, TheExportRowsOfTheMeasurementMenuFollowTheShownData)
{
    Press(gui::VK_RETURN);
    MainList()->SelectByText(L"Plant");
    Press(gui::VK_RETURN);
    Press(gui::VK_RETURN);
    MainList()->SelectByText(L"S1");
    Press(gui::VK_RIGHT);
    ASSERT_TRUE(Analyser()->HasGraphWnd());
    // Nothing measured yet: nothing to export, and the commands do nothing.
    AnalyserMenuContext before = Analyser()->MenuContext();
    EXPECT_FALSE(before.activeCanCsv || before.activeCanUff || before.activeCanWav || before.anyCanCsv);
    // No script is set, so the command has to return without opening a dialog; the missing folder
    // shows that nothing was written.
    Analyser()->OnMenu3Chosen(0, MEAS_EXPORT_CSV, {});
    EXPECT_FALSE(fs::exists(disc / "csv"));

    driver.OnIdle({});
    Press(gui::VK_RETURN);
    ASSERT_TRUE(ended.Wait(WAIT_MS)) << "the run did not end";
    driver.RunUntilIdle();
    driver.Advance(300);
    ASSERT_NO_FATAL_FAILURE(Activate(k6120::DATA_TYPE_SPEC));
    AnalyserMenuContext spectrum = Analyser()->MenuContext();
    EXPECT_TRUE(spectrum.activeCanCsv);
    EXPECT_TRUE(spectrum.activeCanUff);
    // WAV needs samples over time, so the row follows the active graph and not merely the presence
    // of data.
    EXPECT_FALSE(spectrum.activeCanWav) << "a spectrum is no waveform";
    EXPECT_TRUE(spectrum.anyCanCsv);
    ASSERT_NO_FATAL_FAILURE(Activate(k6120::DATA_TYPE_TIME));
    EXPECT_TRUE(Analyser()->MenuContext().activeCanWav);
    for (const AnalyserMenuRow& row : BuildAnalyserMeasMenu(Analyser()->MenuContext())) {
        if (row.id == MEAS_EXPORT_CSV || row.id == MEAS_EXPORT_WAV || row.id == MEAS_EXPORT_CSV_ALL) {
            EXPECT_TRUE(row.enabled) << platform::WideToUtf8(row.text);
        }
    }
}

TEST_F(AnalyserExportStoryTest, TheCsvOfTheShownReadingIsWrittenUnderTheTypedName)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndMeasure());
    ASSERT_NO_FATAL_FAILURE(Activate(k6120::DATA_TYPE_SPEC));
    // An invalid name is refused and asked again with the typed text.
    Command(MEAS_EXPORT_CSV, {Enter(L"bad:name"), Enter(L"pump spectrum"), AwaitJob()});
    ASSERT_EQ(proposed.size(), 2u);
    // The proposed name is the kind, a one-digit number and the time of the reading down to the
    // millisecond, as in "_1_2024_05_01_10_20_30_123" after the kind. The five groups of two
    // digits run from month to second.
    const std::string reading = "^" + RegexQuoted(platform::WideToUtf8(KindName(k6120::DATA_TYPE_SPEC))) +
                                R"(_\d_\d{4}(_\d{2}){5}_\d{3}$)";
    EXPECT_TRUE(km7test::RegexMatch(platform::WideToUtf8(proposed[0]), reading)) << platform::WideToUtf8(proposed[0]);
    // The second entry opened with the refused text, so the user can correct it instead of typing
    // it anew.
    EXPECT_EQ(proposed[1], L"bad:name");
    EXPECT_EQ(std::count(headings.begin(), headings.end(), texts::Messages.InvalidName), 1);
    EXPECT_EQ(jobs, 1);

    const fs::path file = disc / "csv" / "pump spectrum.csv";
    ASSERT_TRUE(fs::exists(file));
    if (km7test::Python3().empty())
        GTEST_SKIP() << "no python";
    // The reader drops a byte order mark, splits at semicolons and skips two heading rows. More
    // than ten values in the second column and one above 1.0 show that real data was written and
    // not only a frame.
    const std::string check = "import csv,sys\n"
                              "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline=''),delimiter=';'))\n"
                              "assert len(rows)>10, len(rows)\n"
                              "assert any(c.startswith('ch:1') for c in rows[0]), rows[0]\n"
                              "vals=[float(r[1]) for r in rows[2:] if len(r)>2 and r[1]]\n"
                              "assert len(vals)>10 and max(vals)>1.0, vals[:5]\n";
    const fs::path script = dir / "check.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python opens it.
    std::ofstream(script) << check;
    int status = 0;
    // Standard error is merged in here, so a failed check shows Python's own message.
    const std::string out = Output(km7test::Python3() + " " + Quoted(script) + " " + Quoted(file) + " 2>&1", status);
    EXPECT_EQ(status, 0) << out;
}

// An older folder of the same name makes the command ask before it writes. The test answers No and
// then Yes, and the older file tells whether the folder was left alone or replaced as a whole.
TEST_F(AnalyserExportStoryTest, CsvOfAllGraphsWritesOneFilePerGraphAfterAskingToReplace)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndMeasure());
    fs::create_directories(disc / "csv" / "plant run");
    km7test::WriteAllText(disc / "csv" / "plant run" / "older.csv", "x");

    // No: the older folder stays and nothing is written.
    yesNo = static_cast<int>(widgets::MB_NO);
    // One step only: after No, a job dialog must not follow the name entry.
    Command(MEAS_EXPORT_CSV_ALL, {Enter(L"plant run")});
    EXPECT_EQ(proposed.front(), L"S1") << "the default name is the shown set's";
    EXPECT_TRUE(fs::exists(disc / "csv" / "plant run" / "older.csv"));
    EXPECT_EQ(jobs, 0);

    yesNo = BOX_ANSWER_YES;
    Command(MEAS_EXPORT_CSV_ALL, {Enter(L"plant run"), AwaitJob()});
    const std::vector<fs::path> files = FilesIn(disc / "csv" / "plant run");
    ASSERT_EQ(files.size(), 2u);
    const std::string prefix = platform::WideToUtf8(Instrument::GetComputerName()) + "_1_";
    // rfind with position 0 tests whether the name starts with the prefix. The list is sorted, so
    // the file ending in 001 comes first.
    EXPECT_EQ(files[0].filename().string().rfind(prefix, 0), 0u) << files[0];
    EXPECT_TRUE(files[0].filename().string().ends_with("_001.csv")) << files[0];
    EXPECT_TRUE(files[1].filename().string().ends_with("_002.csv")) << files[1];
    EXPECT_FALSE(fs::exists(disc / "csv" / "plant run" / "older.csv"));
}

// Accepts the proposed name, so the file is looked up under the very text that the entry showed.
TEST_F(AnalyserExportStoryTest, TheUffOfTheShownSpectrumHoldsOneDataset58)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndMeasure());
    ASSERT_NO_FATAL_FAILURE(Activate(k6120::DATA_TYPE_SPEC));
    Command(MEAS_EXPORT_UFF, {Enter(), AwaitJob()});
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_TRUE(proposed[0].ends_with(L".uff"));
    const fs::path file = disc / "uff" / platform::WideToUtf8(proposed[0]);
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(FilesIn(disc / "uff").size(), 1u) << "a spectrum gives one file";
    if (km7test::Python3().empty())
        GTEST_SKIP() << "no python";
    const fs::path expected = dir / "expected.json";
    std::ofstream(expected) << "{}";
    const std::string command = km7test::Python3() + " " +
                                Quoted(fs::path(KM7_SOURCE_DIR) / "tests" / "jobs" / "data" / "uff58_reader.py") + " " +
                                Quoted(file) + " " + Quoted(expected);
    // Only a reader that ran and exited with 0 gives 0 here, so a reader that cannot be started
    // fails the test too.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    // A waveform is carried too.
    ASSERT_NO_FATAL_FAILURE(Activate(k6120::DATA_TYPE_TIME));
    EXPECT_TRUE(Analyser()->MenuContext().activeCanUff);
}

// Follows the largest sample from the buffer into the file, first with the proposed full scale at
// 24 bits, then with a typed one at 16 bits.
TEST_F(AnalyserExportStoryTest, TheWavOfTheWaveformIsScaledToTheProposedFullScale)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndMeasure());
    ASSERT_NO_FATAL_FAILURE(Activate(k6120::DATA_TYPE_TIME));
    const k6120::DataBuffer* waveform = Buffer(k6120::DATA_TYPE_TIME);
    const double peak = PeakOf(*waveform);
    // Guards the later checks: with a silent signal the comparison of codes would prove nothing.
    ASSERT_GT(peak, 1.0);
    double fullScale = 0.0;
    const fs::path file = ExportWavWithProposals(fullScale);
    ASSERT_FALSE(file.empty());
    const std::string name = "^" + RegexQuoted(platform::WideToUtf8(KindName(k6120::DATA_TYPE_TIME))) +
                             R"(_2_\d{4}(_\d{2}){5}_\d{3}\.wav$)";
    EXPECT_TRUE(km7test::RegexMatch(file.filename().string(), name)) << file.filename();
    EXPECT_DOUBLE_EQ(fullScale, k6120::NiceCeil(peak));
    ASSERT_TRUE(fs::exists(file)) << file;
    if (km7test::Python3().empty())
        GTEST_SKIP() << "no python";
    const Json::Value wav = ReadWav(file);
    EXPECT_EQ(wav["rate"].asInt(), waveform->GetCurrentSettings().GetSampleRate());
    EXPECT_EQ(wav["bits"].asInt(), 24);
    int maxCode = 0;
    // The first channel's largest code counts, whatever its sign, just as PeakOf takes the larger
    // side of the waveform.
    for (const Json::Value& code : wav["codes"][0])
        maxCode = std::max(maxCode, std::abs(code.asInt()));
    // 8388607 is the largest 24-bit sample. A peak of 15 with a full scale of 20 would give 0.75
    // of it, about 6291455; one code of tolerance leaves room for rounding.
    EXPECT_NEAR(maxCode, peak / fullScale * 8388607.0, 1.0);

    // 16-bit samples with "wav encoding" 1; a full scale of 0 or no number is asked again, and a
    // negative one counts by its size.
    globals.wavEncoding = 1;
    // Cleared so that only the refusals of the second export are counted below.
    proposed.clear();
    headings.clear();
    // Twice the proposal, so that the result shows the typed value was used and not the proposed
    // one.
    const double twice = 2.0 * fullScale;
    Command(MEAS_EXPORT_WAV, {Enter(L"sixteen.wav"), Enter(L"0"), Enter(L"abc"),
                              Enter(L"-" + platform::Utf8ToWide(std::to_string(twice))), AwaitJob()});
    EXPECT_EQ(std::count(headings.begin(), headings.end(), texts::Messages.InvalidValue), 2);
    const fs::path sixteen = disc / "wav" / "sixteen.wav";
    ASSERT_TRUE(fs::exists(sixteen));
    const Json::Value wav16 = ReadWav(sixteen);
    EXPECT_EQ(wav16["bits"].asInt(), 16);
    maxCode = 0;
    for (const Json::Value& code : wav16["codes"][0])
        maxCode = std::max(maxCode, std::abs(code.asInt()));
    // 32767 is the largest 16-bit sample. With a peak of 15 and a typed full scale of -40, the
    // size 40 counts and the largest code is about 12288.
    EXPECT_NEAR(maxCode, peak / twice * 32767.0, 1.0);
}

// In the trend view the user exports every stored reading into a folder (a plain name) or the
// shown one into a file.
TEST_F(AnalyserExportStoryTest, InTheTrendViewUffAllWritesAFolderOfStoredReadings)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndMeasure());
    // Stores the reading just measured; the trend view has this one to export, which is why the
    // folder holds one file later.
    Analyser()->SaveAfterRun();
    driver.RunUntilIdle();
    Analyser()->ViewTrend();
    driver.RunUntilIdle();
    ASSERT_TRUE(Analyser()->IsTrendView());
    ASSERT_NO_FATAL_FAILURE(Activate(k6120::DATA_TYPE_SPEC));
    EXPECT_TRUE(Analyser()->MenuContext().activeCanUff);

    // All: a name with a point is refused; the default is the history name.
    allOrOne = widgets::MB_EXPORT_ALL;
    // With "all" the name stands for a folder, so "spectra.x" is refused and the plain "spectra"
    // taken.
    Command(MEAS_EXPORT_UFF, {Enter(L"spectra.x"), Enter(L"spectra"), AwaitJob()});
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_EQ(proposed[0], KindName(k6120::DATA_TYPE_SPEC) + L"_001");
    EXPECT_EQ(std::count(headings.begin(), headings.end(), texts::Messages.InvalidName), 1);
    EXPECT_EQ(FilesIn(disc / "uff" / "spectra").size(), 1u);

    // Again into the same folder: replaced only after the user's Yes.
    yesNo = static_cast<int>(widgets::MB_NO);
    jobs = 0;
    // No second step: after No the job must not start, and the folder keeps its one file.
    Command(MEAS_EXPORT_UFF, {Enter(L"spectra")});
    EXPECT_EQ(jobs, 0);
    EXPECT_EQ(FilesIn(disc / "uff" / "spectra").size(), 1u);

    // One: a name with a point names the file.
    proposed.clear();
    allOrOne = widgets::MB_EXPORT_ONE;
    Command(MEAS_EXPORT_UFF, {Enter(L"one.x"), AwaitJob()});
    EXPECT_TRUE(fs::is_regular_file(disc / "uff" / "one.x"));

    // Cancel: nothing asked after it.
    proposed.clear();
    allOrOne = widgets::MB_CANCEL;
    // An empty script, since an entry opened after Cancel would find nobody to answer it.
    Command(MEAS_EXPORT_UFF, {});
    EXPECT_TRUE(proposed.empty());
}

// Delete in the measurement menu asks first; a measurement from the PC database stays.
TEST_F(AnalyserExportStoryTest, DeleteRefusesMeasurementsOfThePcDatabase)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndMeasure());
    ASSERT_NO_FATAL_FAILURE(Activate(k6120::DATA_TYPE_TIME));
    // A cell id other than 0 marks the measurement as one of the PC database; setting it back to 0
    // below makes the same measurement deletable.
    Buffer(k6120::DATA_TYPE_TIME)->GetDefinition().cellId = 7;
    // Called without a script because only message boxes appear here, and the hook answers those.
    Analyser()->OnMenu3Chosen(0, MEAS_DELETE, {});
    driver.RunUntilIdle();
    // Exactly one box: the refusal comes instead of the question, not after it.
    ASSERT_EQ(headings.size(), 1u);
    EXPECT_EQ(headings[0], texts::Messages.CannotDeleteItem);
    EXPECT_EQ(messages[0], texts::Messages.CannotDeleteVondraItems);
    EXPECT_EQ(Analyser()->GetGraphWnd()->GraphCount(), 2);

    Buffer(k6120::DATA_TYPE_TIME)->GetDefinition().cellId = 0;
    headings.clear();
    yesNo = static_cast<int>(widgets::MB_NO);
    Analyser()->OnMenu3Chosen(0, MEAS_DELETE, {});
    driver.RunUntilIdle();
    ASSERT_EQ(headings.size(), 1u);
    EXPECT_EQ(headings[0], texts::Messages.DeleteMeas);
    EXPECT_EQ(Analyser()->GetGraphWnd()->GraphCount(), 2);

    yesNo = BOX_ANSWER_YES;
    Analyser()->OnMenu3Chosen(0, MEAS_DELETE, {});
    driver.RunUntilIdle();
    EXPECT_EQ(Analyser()->GetGraphWnd()->GraphCount(), 1);
    // The data has left the set along with its graph; the lookup is made anew because the earlier
    // pointer is no longer valid.
    EXPECT_EQ(Buffer(k6120::DATA_TYPE_TIME), nullptr);
}

// The records of a record measurement go into the recorder's records under a name the user
// confirms (a taken name is asked again), or onto the disc.
TEST_F(AnalyserExportStoryTest, RecordsAreCopiedIntoTheRecorderAndOntoTheDisc)
{
    // Nothing is measured here, as the records are already on the disk; the steps of
    // OpenAndMeasure are repeated for S2 without the run.
    Press(gui::VK_RETURN);
    MainList()->SelectByText(L"Plant");
    Press(gui::VK_RETURN);
    Press(gui::VK_RETURN);
    MainList()->SelectByText(L"S2");
    Press(gui::VK_RIGHT);
    ASSERT_TRUE(Analyser()->HasGraphWnd());
    headings.clear();
    const AnalyserMenuContext context = Analyser()->MenuContext();
    EXPECT_TRUE(context.activeIsRecord);
    EXPECT_TRUE(context.recordExportPathOk);
    for (const AnalyserMenuRow& row : BuildAnalyserMeasMenu(context)) {
        if (row.id == MEAS_EXPORT_RECORDS || row.id == MEAS_EXPORT_DISC) {
            EXPECT_TRUE(row.enabled) << platform::WideToUtf8(row.text);
        }
    }

    const fs::path recorder(platform::WideToUtf8(GetPaths().recorderFolder));
    // Created empty, so a missing data.bin in it later shows that the refused name was not written
    // to.
    fs::create_directories(recorder / "taken");
    Analyser()->OnMenu3Chosen(0, MEAS_EXPORT_RECORDS, {});
    driver.RunUntilIdle();
    ASSERT_EQ(Analyser()->GetSecondListId(), ANALYSER_LIST_RECORDS);
    widgets::MySelectDlg* list = Analyser()->GetOverlayList();
    ASSERT_EQ(list->RowCount(), 2);
    list->SelectByText(L"rec2");
    // Set before Return, because choosing the row opens the name entry within that key press.
    Script({Enter(L"taken"), Enter(L"pump rec"), AwaitCopy()});
    Press(gui::VK_RETURN);
    EXPECT_TRUE(ScriptDone()) << "step " << step;
    driver.OnIdle({});
    driver.RunUntilIdle();
    ASSERT_EQ(proposed.size(), 2u);
    // The proposed name joins project, line, set and record with underscores, which keeps records
    // of the same name in different sets apart.
    EXPECT_EQ(proposed[0], L"Plant_Line A_S2_rec2");
    EXPECT_EQ(std::count(headings.begin(), headings.end(), k6120::FileErrorText(9)), 1);
    EXPECT_EQ(ReadFile(recorder / "taken" / "data.bin").size(), 0u) << "the taken folder was written";
    // The character '2' proves that the selected record was copied and not the first one of the
    // list.
    EXPECT_EQ(ReadFile(recorder / "pump rec" / "data.bin"), std::string(1000, '2'));

    // Onto the disc.
    proposed.clear();
    Analyser()->OnMenu3Chosen(0, MEAS_EXPORT_DISC, {});
    driver.RunUntilIdle();
    ASSERT_EQ(Analyser()->GetSecondListId(), ANALYSER_LIST_RECORDS_TO_DISC);
    Analyser()->GetOverlayList()->SelectByText(L"rec1");
    // The proposed name is kept this time, so the folder on the disc carries it.
    Script({Enter(), AwaitCopy()});
    Press(gui::VK_RETURN);
    EXPECT_TRUE(ScriptDone()) << "step " << step;
    driver.OnIdle({});
    driver.RunUntilIdle();
    EXPECT_EQ(ReadFile(disc / "KM7recorder" / "Plant_Line A_S2_rec1" / "data.bin"), std::string(1000, '1'));
}

// A project of the list goes to the run-up app's folder; a marked trend entry of the open
// project onto the disc.
TEST_F(AnalyserExportStoryTest, ProjectsGoToTheRunupAppAndTrendEntriesOntoTheDisc)
{
    Press(gui::VK_RETURN);
    ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_PROJECTS);
    // "Single" has one point, the form of project the run-up app takes; "Plant" is a tree.
    MainList()->SelectByText(L"Single");
    // No entry step: this export keeps the project's name and goes straight to its job.
    Script({AwaitJob()});
    Analyser()->RunAnalyserCommand(CMD_EXPORT_TO_RUNUP);
    EXPECT_TRUE(ScriptDone());
    driver.OnIdle({});
    driver.RunUntilIdle();
    EXPECT_EQ(jobs, 1);
    const fs::path runup(platform::WideToUtf8(GetPaths().runupFolder));
    EXPECT_TRUE(fs::is_regular_file(runup / "Single" / "script"));
    MainList()->SelectByText(L"Plant");

    const fs::path project = fs::path(platform::WideToUtf8(GetPaths().analyserFolder)) / "Plant";
    fs::create_directories(project / "2024_05_01_10_20_30");
    fs::create_directories(project / "2024_05_02_10_20_30");
    // Two entries with different contents, so that the copy shows which one was exported and that
    // the other stayed behind.
    km7test::WriteAllText(project / "2024_05_01_10_20_30" / "Data_00004.bin", "trend");
    km7test::WriteAllText(project / "2024_05_02_10_20_30" / "Data_00004.bin", "other");
    Press(gui::VK_RETURN);
    ASSERT_TRUE(Analyser()->IsProjectOpen());
    // As View Trend of the run-up app does: the entries scanned, then listed.
    Analyser()->GetData().RefreshDataFolders();
    Analyser()->ShowTrendList();
    driver.RunUntilIdle();
    ASSERT_EQ(Analyser()->GetSecondListId(), ANALYSER_LIST_TRENDS);
    ASSERT_EQ(Analyser()->GetOverlayList()->RowCount(), 2);
    // The assertions below expect row id 0 to be the entry of the first of May.
    Analyser()->GetOverlayList()->SelectById(0);
    Analyser()->RunAnalyserCommand(CMD_EXPORT_TREND);
    driver.RunUntilIdle();
    const fs::path onDisc = disc / platform::WideToUtf8(Analyser()->GetAppFolderName()) / "Plant";
    EXPECT_EQ(ReadFile(onDisc / "2024_05_01_10_20_30" / "Data_00004.bin"), "trend");
    EXPECT_FALSE(fs::exists(onDisc / "2024_05_02_10_20_30")) << "an entry that was not chosen";
}

// A set of the tree list goes to the run-up app as a project of its own.
TEST_F(AnalyserExportStoryTest, ASetOfTheTreeGoesToTheRunupAppAsAProject)
{
    Press(gui::VK_RETURN);
    MainList()->SelectByText(L"Plant");
    Press(gui::VK_RETURN);
    Press(gui::VK_RETURN);
    ASSERT_EQ(Analyser()->GetMainListId(), ANALYSER_LIST_TREE);
    ASSERT_GE(MainList()->FindByText(L"S1"), 0);
    MainList()->SelectByText(L"S1");
    // The job starts without asking for a name, so the test has to read the new project's name
    // from the folder.
    Script({AwaitJob()});
    Analyser()->RunAnalyserCommand(CMD_EXPORT_SETS_TO_RUNUP);
    EXPECT_TRUE(ScriptDone());
    driver.OnIdle({});
    driver.RunUntilIdle();
    EXPECT_EQ(jobs, 1);
    const fs::path runup(platform::WideToUtf8(GetPaths().runupFolder));
    std::vector<std::string> projects;
    for (const fs::path& entry : FilesIn(runup))
        projects.push_back(entry.filename().string());
    // The run-up folder held nothing before, so the one entry found must be the exported set.
    ASSERT_EQ(projects.size(), 1u);
    ProjectAnalyser copy;
    ASSERT_EQ(copy.Open(platform::Utf8ToWide(runup.string()), platform::Utf8ToWide(projects[0]), true), 0);
    // Opens the copy as a project and gathers the names of all its records; the group nodes are
    // among them, so only the presence of the two measurements is checked.
    std::set<std::string> names;
    for (const auto& node : copy.GetRecords())
        names.insert(std::string(node->Name()));
    EXPECT_TRUE(names.contains("spectrum") && names.contains("waveform")) << projects[0];
}

TEST(AnalyserExportNames, DefaultNamesFullScaleAndRecordBase)
{
    // 2024-05-01 10:20:30.123 UTC as FILETIME ticks.
    constexpr std::uint64_t time = (1'714'558'830ULL + 11'644'473'600ULL) * 10'000'000ULL + 1'230'000ULL;
    // The time adds the seconds from 1601 to 1970 and counts in ticks of 100 ns, so 1,230,000
    // ticks are the 123 ms at the end. Slash, colon and quotes are dropped from the name and the
    // space stays.
    EXPECT_EQ(AnalyserReadingName(L"spec/trum: \"x\"", 1, time), L"spectrum x_1_2024_05_01_10_20_30_123");
    // The point goes too, which fits the rule that a folder name with a point is refused. The
    // number is padded to three digits, so 12 becomes "012".
    EXPECT_EQ(AnalyserHistoryName(L"a.b|c", 1), L"abc_001");
    EXPECT_EQ(AnalyserHistoryName(L"time", 12), L"time_012");

    // A sign is dropped and spaces around the number are allowed. Zero is refused because samples
    // are divided by the full scale, and so are an empty text, trailing letters as in "3x", and
    // infinity.
    const struct {
        const wchar_t* text;
        bool ok;
        double value;
    } cases[] = {{L"2.5", true, 2.5}, {L"-2", true, 2.0}, {L" 40 ", true, 40.0}, {L"0", false, 0},
                 {L"0.0", false, 0},  {L"", false, 0},     {L"abc", false, 0},  {L"3x", false, 0},
                 {L"inf", false, 0}};
    for (const auto& c : cases) {
        // Starts at -1, which none of the cases expects, so a call that reports success without
        // setting the value is caught.
        double value = -1.0;
        EXPECT_EQ(ParseWavFullScale(c.text, value), c.ok) << platform::WideToUtf8(c.text);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << platform::WideToUtf8(c.text);
        }
    }

    // Slashes become underscores. A second argument of 2 adds "_B" only when the third is true;
    // with 1, or with false as in the last case, the name stays without a letter.
    EXPECT_EQ(RecordExportBase(L"Plant/Line A/S1", 1, true, 1), L"Plant_Line A_S1");
    EXPECT_EQ(RecordExportBase(L"Plant/Line A/S1", 2, true, 1), L"Plant_Line A_S1_B");
    EXPECT_EQ(RecordExportBase(L"Plant/S1", 2, false, 1), L"Plant_S1");
}

}  // namespace
