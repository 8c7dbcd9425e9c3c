/*
 * Runs one screen that serves four measuring apps (analyser, route, run-up and octave) and steers
 * the user from a list of projects through a project's tree to the graphs of a point. The app
 * number picks a mode row, which fixes folder, captions and the way keys behave. List events move
 * the actual node held in m_data, open a measurement set there, and then show either the tree
 * again or a graph window in place of the lists. Navigation that replaces the set first settles
 * unsaved data, then drops the graph window, then closes the old set. The registration functions
 * hook the screen, its message boxes and its progress notices into the project code, which reaches
 * them through hooks.
 */
#include "apps/ScreenModulAnalyser.hpp"

#include "graphs/CGraphStatic.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/WindowGeometry.hpp"

#include "engine/AcqCore.hpp"
#include "apps/AnalyserGraphSource.hpp"
#include "apps/RouteGalery.hpp"
#include "apps/RoutePreviewWnd.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "calibration/TestRunner.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "graphs/GraphViewGlobals.hpp"
#include "storage/FileSystem.hpp"
#include "units/ValueTexts.hpp"
#include "jobs/MeasurementSet.hpp"
#include "projects/ScriptConverter.hpp"
#include "storage/FileErrorCode.hpp"
#include "units/CodeTexts.hpp"
#include "widgets/GuiLongProcessDlg.hpp"
#include "shell/AppScreens.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/DiscTransfers.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/MySelectDlg.hpp"

#include <algorithm>
#include <limits>

using k6120::AnalyzerData;
using k6120::MeasDefinition;
using k6120::ProjectAnalyser;

namespace {

// The mode of each app number: folder name and the three captions.
struct ModeRow {
    // Search key of the row. SetModeFromApp switches on this number and not on the one it was
    // given, so a fallback row brings its own mode along.
    int app;
    const wchar_t* folder;
    // The captions are pointers to the text catalogue's strings, not copies, so the static table
    // stays right when the strings are filled or changed after it was built.
    const std::wstring* listCaption;
    const std::wstring* levelCaption;
    const std::wstring* title;
};

// Compares the number with the rows one by one and returns null for an unknown one. The table is
// static, so a returned pointer stays valid after the call.
const ModeRow* FindModeRow(int app)
{
    static const ModeRow rows[] = {
        {ANALYSER_APP, L"KM7analyser", &texts::Analyzer.SetList, &texts::Menu.Set, &texts::Moduls.Analyzer},
        {ROUTE_APP, L"KM7route", &texts::Analyzer.RouteList, &texts::Menu.Route, &texts::Moduls.Route},
        {RUNUP_APP, L"KM7runup", &texts::Analyzer.SetList, &texts::Menu.Set, &texts::Moduls.Runup},
        {OCTAVE_APP, L"KM7octave", &texts::Analyzer.SetList, &texts::Menu.Set, &texts::Moduls.Octave},
    };
    for (const ModeRow& row : rows) {
        if (row.app == app) {
            return &row;
        }
    }
    return nullptr;
}

// The app folder of the mode among the program's folders.
std::wstring AppFolderPath(int app, const std::wstring& folderName)
{
    const ProgramPaths& paths = GetPaths();
    switch (app) {
    case ANALYSER_APP:
        return paths.analyserFolder;
    case ROUTE_APP:
        return paths.routeFolder;
    case RUNUP_APP:
        return paths.runupFolder;
    case OCTAVE_APP:
        return paths.octaveFolder;
    default:
        // Not reached with the four rows above; a fifth row without its own case would get a
        // folder under the data folder, named after the row.
        return JoinFolder(paths.dataFolder, folderName);
    }
}

// A stored axis setting of 0 selects the relative axis, so the test is for zero. Callers combine
// it with the run-up mode, since the setting has no effect in the other modes.
bool RunupTrendAxisRelative() { return instrumentConfig.runupGlobals.trendAxe == 0; }

// Puts a line break between lines and none at the end: "a" and "b" give "a\nb". Because the test
// looks at the text built so far, empty lines at the front leave no blank line.
std::wstring JoinLines(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines) {
        if (!text.empty()) {
            text += L'\n';
        }
        text += line;
    }
    return text;
}

// Null gives -1, the same value GetSelection uses for "nothing selected", so an id must be tested
// with >= 0 before use.
std::int32_t IdOf(const MeasDefinition* node) { return node ? static_cast<std::int32_t>(node->id) : -1; }

}  // namespace

// The hook is a local static, built on first use, so registering does not depend on the
// initialisation order of other source files. A handler returns 0 for success,
// OLD_PROJECT_CANCELLED for a user abort, or an error code that ConvertOldProject turns into text.
utils::Hook<int(const std::wstring& folder, const std::wstring& name)>& OldProjectConversion()
{
    static utils::Hook<int(const std::wstring& folder, const std::wstring& name)> hook;
    return hook;
}

// RegisterAnalyserApps does not install this handler. Until it is registered, ConvertOldProject
// finds an empty hook and reports that the project cannot be opened.
utils::HookRegistration RegisterOldProjectConversion()
{
    return OldProjectConversion().Register([](const std::wstring& folder, const std::wstring& name) -> int {
        widgets::GuiLongProcessDlg dialog;
        // The job keeps a pointer to the dialog and is declared after it, so it is destroyed
        // first. Keep this order.
        k6120::ScriptConverter job(folder, name, &dialog);
        dialog.SetText(texts::Messages.Converting, &job);
        dialog.DoModal();
        // The abort is tested before the error, so a conversion the user stopped counts as
        // cancelled even if stopping it also left an error behind. A cancelled conversion is not
        // reported to the user.
        if (dialog.IsUserAbort()) {
            return OLD_PROJECT_CANCELLED;
        }
        // Whatever error the dialog holds becomes the one conversion code; its details do not
        // travel further.
        return dialog.GetError() ? k6120::FileErrorCode::Conversion : 0;
    });
}

// Shows a message or question and returns the answer code. A box registered by the shell takes
// precedence and its answer is passed on unchanged; otherwise the widget dialogs are used. For a
// button set other than the two questions the answer is BOX_OK.
int AnalyserBox(const std::wstring& heading, const std::wstring& message, int buttons)
{
    if (const auto box = ShellMessageBoxHook().Get()) {
        return box(heading, message, buttons);
    }
    if (buttons == ANALYSER_BOX_YES_NO_CANCEL) {
        const unsigned answer = widgets::AskYesNoCancel(heading, message);
        // The three-way dialog reports No as its custom F4 button. It is mapped to MB_NO here so
        // that callers compare with one No code, whichever dialog asked.
        return static_cast<int>(answer == widgets::MB_CUSTOM_F4 ? widgets::MB_NO : answer);
    }
    if (buttons == BOX_YES_NO) {
        return static_cast<int>(widgets::AskYesNo(heading, message));
    }
    widgets::ShowMessageBox(heading, message);
    return BOX_OK;
}

// Connects the project code, the graph windows and the app list with this screen and hands the
// registrations to the caller.
std::vector<utils::HookRegistration> RegisterAnalyserApps()
{
    std::vector<utils::HookRegistration> handles;
    // The projects ask and report through the same boxes as the screen.
    handles.push_back(k6120::AskProjectQuestion().Register([](const std::wstring& heading, bool withCancel) {
        const int answer = AnalyserBox(heading, L"", withCancel ? ANALYSER_BOX_YES_NO_CANCEL : BOX_YES_NO);
        // An answer that is neither Yes nor No, such as a closed box, becomes Cancel only if the
        // question offered Cancel. Without that button it becomes No, so the project code never
        // gets an answer it did not offer.
        return answer == BOX_ANSWER_YES               ? AnalyzerData::ANSWER_YES
               : answer == static_cast<int>(widgets::MB_NO) ? AnalyzerData::ANSWER_NO
               : withCancel                             ? AnalyzerData::ANSWER_CANCEL
                                                        : AnalyzerData::ANSWER_NO;
    }));
    handles.push_back(k6120::ShowProjectError().Register(
        [](const std::wstring& heading, const std::wstring& message) { AnalyserBox(heading, message, BOX_OK); }));
    handles.push_back(k6120::ShowProjectNotice().Register(
        [](const std::wstring& text, std::int32_t rangeStart, std::int32_t rangeEnd) -> std::shared_ptr<void> {
            // The notice lives as long as the returned pointer. The pointer is void so that the
            // project code can hold the notice without knowing the widget type; make_shared still
            // destroys the right type.
            return std::make_shared<widgets::NotifyWndGuard>(text, false, true, rangeStart, rangeEnd);
        }));
    // The static graphs of a graph window ask whether trends are offered: the open analyser app's
    // data tells.
    handles.push_back(k6120::GraphWindowShowsTrends().Register([](gui::Window* graphWindow) {
        const auto* main = dynamic_cast<const CKM7Dlg*>(MainWindow());
        // Both casts may give null, with another main window or another app on screen; trends are
        // then not offered.
        auto* screen = main != nullptr ? dynamic_cast<ScreenModulAnalyser*>(main->AppScreen()) : nullptr;
        return graphWindow != nullptr && screen != nullptr && screen->GetData().ShowsTrends();
    }));
    for (int app : {ANALYSER_APP, ROUTE_APP, RUNUP_APP, OCTAVE_APP}) {
        // The app number is captured by value because the factory runs long after the loop
        // variable is gone.
        handles.push_back(RegisterAppScreen(app, [app]() -> std::unique_ptr<ScreenModul> {
            return std::make_unique<ScreenModulAnalyser>(app);
        }));
    }
    return handles;
}

// The stored name is converted with the code page kept in the same node, so two nodes of one
// project may use different code pages.
std::wstring NodeName(const MeasDefinition& node)
{
    const std::string name(node.Name());
    return k6120::GetStoredNameText(name.c_str(), static_cast<int>(node.codePage));
}

// ---- construction ------------------------------------------------------------------------------

ScreenModulAnalyser::ScreenModulAnalyser(int appNumber)
    : m_appNumber(appNumber), m_historyHandler(this, &ScreenModulAnalyser::OnHistoryKey)
{
    // Gives the templates a defined state until CreateContent calls ResetTemplates, which fills in
    // the defaults for each kind.
    for (MeasDefinition& node : m_templates) {
        node = MeasDefinition();
    }
    // The channel states belong to the shared instrument and not to this screen. They are cleared
    // here and again in the destructor, so a screen neither inherits nor leaves any behind.
    GetInstrument().ClearChannelStates();
}

ScreenModulAnalyser::~ScreenModulAnalyser()
{
    // The engine writes into the buffers of the project's data and tells the graphs: it ends
    // before either goes (the base would delete it only after this screen's members are gone).
    DeleteEngine();
    GetInstrument().ClearChannelStates();
    m_routeGallery.reset();
    m_routePreview.reset();
    if (m_testRunner) {
        // The runner was given a pointer to this screen, so it is finished and released while the
        // screen's members still exist.
        m_testRunner->Finish();
        m_testRunner.reset();
    }
    // The window is released before the graph source, so that it does not outlive the object
    // created to supply it.
    m_graphWnd.reset();
    m_graphSource.reset();
}

// Builds one template per item kind, where the array index is the kind: template 2 gets itemKind
// 2. Each starts from the default node and then gets the content its own kind needs. The fixed
// indexes below require at least four templates.
void ScreenModulAnalyser::ResetTemplates()
{
    const MeasDefinition& defaults = MeasDefinition::Default();
    for (std::size_t type = 0; type < m_templates.size(); ++type) {
        MeasDefinition& node = m_templates[type];
        node = defaults;
        node.content.itemKind = static_cast<std::uint32_t>(type);
    }
    const k6120::ItemContent& content = k6120::ItemContent::Default();
    m_templates[0].content.rootSize = 4;
    m_templates[1].content.machineSize = 8;
    m_templates[1].content.machineFlag = 0;
    m_templates[2].content.channels = content.channels;
    m_templates[3].content.settings = content.settings;
}

// Derives the whole mode from the app number: one flag in m_mode, the matching app in m_data, the
// folder and the captions. It must run before anything that uses the folder path or the captions.
void ScreenModulAnalyser::SetModeFromApp()
{
    const ModeRow* row = FindModeRow(m_appNumber);
    if (row == nullptr) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser: app %d is not an analyser app; the analyser mode instead",
                              m_appNumber);
        // An unknown app number runs as the analyser. This lookup always finds its row, so row is
        // not null from here on.
        row = FindModeRow(ANALYSER_APP);
    }
    // Clears the flags of an earlier call, so that exactly one mode is set by the switch.
    m_mode = Mode();
    switch (row->app) {
    case ROUTE_APP:
        m_mode.route = 1;
        break;
    case RUNUP_APP:
        m_mode.runup = 1;
        break;
    case OCTAVE_APP:
        m_mode.octave = 1;
        break;
    default:
        m_mode.analyser = 1;
        break;
    }
    m_data.SetApp(m_mode.route ? k6120::AnalyzerData::App::Route
                  : m_mode.runup ? k6120::AnalyzerData::App::Runup
                  : m_mode.octave ? k6120::AnalyzerData::App::Octave
                                  : k6120::AnalyzerData::App::Analyser);
    m_appFolderName = row->folder;
    m_appFolderPath = AppFolderPath(row->app, m_appFolderName);
    m_listCaption = row->listCaption;
    m_levelCaption = row->levelCaption;
    m_appTitle = row->title;
    // The graphs' trend axis counts from the start only in run-up mode with a relative axis.
    RelativeTimeFlag() = m_mode.runup && RunupTrendAxisRelative() ? 1 : 0;
}

// Tells whether projects are exchanged with the instrument's disc. The same answer decides the
// import when the screen opens and the export or marking when a project closes, so both ends
// agree.
bool ScreenModulAnalyser::UsesInstrumentDisc() { return !GetInstrument().IsAcqcoreBuild() || globals.useFlash; }

// The order matters: the mode supplies the folder for the import, and the import comes before the
// project list so that the list can show what was just brought in.
void ScreenModulAnalyser::CreateContent()
{
    ScreenModul::CreateContent();
    ResetTemplates();
    SetModeFromApp();
    if (UsesInstrumentDisc()) {
        appLog.WriteFormatted(0, L"importing from flash...");
        k6120::ImportFromFlash(m_appFolderName, m_appFolderPath);
        appLog.WriteFormatted(0, L"imported");
    }
    SetFocus();
    // A project named by the argument is opened directly. If there is none or it does not open,
    // the user gets the project list.
    if (!Argument().empty() && OpenProject(Argument())) {
        ShowSet();
    } else if (!GetMainList()) {
        // An old project named by the argument left the list (with it selected) already.
        appLog.WriteFormatted(0, L"creating project list...");
        ShowProjectList();
        appLog.WriteFormatted(0, L"created");
    }
    UpdateKeyBar();
    UpdateStatusLine();
}

// ---- small answers ------------------------------------------------------------------------------

std::wstring ScreenModulAnalyser::GetTitle()
{
    if (!IsProjectOpen() || m_data.GetActualNode() == nullptr) {
        return {};
    }
    return NodeName(*m_data.GetActualNode());
}

// An existing engine means a measurement is under way. While this holds, OnTreeListEvent uses the
// keys for trigger and stop instead of for moving.
bool ScreenModulAnalyser::IsBusy() { return EngineExists(); }

bool ScreenModulAnalyser::IsProjectOpen() const
{
    const ProjectAnalyser* project = m_data.GetActualProject();
    return project != nullptr && project->IsOpen();
}

// Returns 0 when there is no list or its window is no longer live, so callers can compare with a
// list number without testing the pointer.
int ScreenModulAnalyser::GetMainListId() const
{
    const widgets::MySelectDlg* list = GetBaseList();
    return list && list->IsLive() ? static_cast<int>(list->Id()) : 0;
}

int ScreenModulAnalyser::GetSecondListId() const
{
    const widgets::MySelectDlg* list = GetOverlayList();
    return list && list->IsLive() ? static_cast<int>(list->Id()) : 0;
}

// Yields the base list only while it is live; a null result covers both a missing and a closed
// list.
widgets::MySelectDlg* ScreenModulAnalyser::GetMainList() const { return GetMainListId() != 0 ? GetBaseList() : nullptr; }

// True only if the selected id also has a record in the open project. GetSelection alone proves
// merely that an id is not negative.
bool ScreenModulAnalyser::HasSelectedMeasurement()
{
    MeasDefinition* node = nullptr;
    std::int32_t id = -1;
    bool pointFlag = false;
    return GetSelection(node, id, pointFlag) && node != nullptr && m_data.GetActualProject() != nullptr &&
           m_data.GetActualProject()->GetRecord(id) != nullptr;
}

// Needs all of these at once: a graph window, the actual-value view instead of trends, a point as
// the actual node, and an open set.
bool ScreenModulAnalyser::ShowsOpenPointGraphs()
{
    const MeasDefinition* actual = m_data.GetActualNode();
    return m_graphWnd && !IsTrendView() && actual != nullptr &&
           actual->content.itemKind == ProjectAnalyser::LEVEL_POINT && m_data.GetActualSet() != nullptr;
}

void* ScreenModulAnalyser::GetGraphToolbar() { return m_graphWnd.get(); }

bool ScreenModulAnalyser::OnAfterKey()
{
    UpdateHeader();
    return true;
}

// The test sequence is offered only at the top of an open project, that is with the root or no
// node as the actual one, and only while the test flag is on.
bool ScreenModulAnalyser::HasTestSequence()
{
    if (!TestFunctionFlag() || !IsProjectOpen()) {
        return false;
    }
    const MeasDefinition* node = m_data.GetActualNode();
    return node == nullptr || node->content.itemKind == ProjectAnalyser::LEVEL_ROOT;
}

void ScreenModulAnalyser::StartTestSequence()
{
    if (m_testRunner) {
        // The assignment below builds the new runner before it destroys the old one, so the old
        // one has to be finished first.
        m_testRunner->Finish();
    }
    m_testRunner = std::make_unique<TestRunner>(this);
    // Starts the screen's test timer and takes the first step.
    m_testRunner->Start();
}

// A project is locked when its folder holds a file named "lock". One locked project locks the
// whole selection: with A and B marked and the file only in B, the answer is true. Outside the
// project list nothing is locked.
bool ScreenModulAnalyser::IsSelectionLocked()
{
    const widgets::MySelectDlg* list = GetMainList();
    if (list == nullptr || GetMainListId() != ANALYSER_LIST_PROJECTS) {
        return false;
    }
    std::vector<std::wstring> names;
    int first = 0;
    list->GetMarkedTexts(names, first);
    // Marked rows take precedence; the row under the cursor counts only when none is marked.
    if (names.empty() && list->GetSelectedIndex() >= 0) {
        names.push_back(list->GetSelectedTextCopy());
    }
    return std::any_of(names.begin(), names.end(), [this](const std::wstring& name) {
        return k6120::IsFile(JoinFolder(JoinFolder(m_appFolderPath, name), L"lock"));
    });
}

bool ScreenModulAnalyser::IsMultiRecord()
{
    if (m_mode.runup) {
        return true;
    }
    // A route point asks for it by its route trigger mode; the analyser and octave sets are read
    // once (their data is saved after the run, never continuously).
    return m_mode.route && m_data.IsMultiRecordPoint();
}

// The view mode is a shared value that outlives the window, so it counts only while a window
// exists. 1 stands for trends, 0 for the actual values.
bool ScreenModulAnalyser::IsTrendView() { return m_graphWnd != nullptr && GraphViewMode() == 1; }

bool ScreenModulAnalyser::IsOneMeasurementOpen()
{
    const k6120::MeasurementSet* set = m_data.GetActualSet();
    return set != nullptr && set->IsSingleMeasurement();
}

// Requires the tree list with at least one row and a point as the actual node, because only then
// are the rows measurements.
bool ScreenModulAnalyser::CanEditMeasurement()
{
    const widgets::MySelectDlg* list = GetMainList();
    const MeasDefinition* node = m_data.GetActualNode();
    return list != nullptr && GetMainListId() == ANALYSER_LIST_TREE && list->RowCount() > 0 && node != nullptr &&
           node->content.itemKind == ProjectAnalyser::LEVEL_POINT;
}

// Gathers the messages into a single box; an empty list shows nothing, so callers need no test of
// their own.
void ScreenModulAnalyser::ShowErrors(const std::vector<std::wstring>& errors)
{
    if (!errors.empty()) {
        AnalyserBox(texts::Messages.Error, JoinLines(errors), BOX_OK);
    }
}

// ---- leaving ------------------------------------------------------------------------------------

bool ScreenModulAnalyser::CanLeave() { return CloseProject(globals.exportQuestion, true, false); }

// With reason 0 the user is still asked about unsaved data, but without a Cancel button. With
// another reason nothing is asked and modified readings are saved. Neither case asks about the
// export; a changed project is marked for the disc instead.
void ScreenModulAnalyser::Leave(int reason)
{
    // The base asks to skip the confirmation when the program closes.
    CloseProject(false, false, reason != 0);
}

// With an open project, Back leads to the project list and the key counts as handled even if the
// user cancels the closing. The base handles Back only when no project is open.
bool ScreenModulAnalyser::OnBack()
{
    if (IsProjectOpen()) {
        CloseAndList();
        return true;
    }
    return ScreenModul::OnBack();
}

// False means the user cancelled, and the caller must return before it closes or replaces
// anything. Run-up mode does not ask and goes on at once.
bool ScreenModulAnalyser::ConfirmUnsaved(bool cancelAllowed)
{
    if (m_mode.runup) {
        return true;
    }
    return m_data.ConfirmUnsavedSet(cancelAllowed);
}

// ---- opening and closing ------------------------------------------------------------------------

bool ScreenModulAnalyser::OpenProject(const std::wstring& name)
{
    int code = 0;
    std::vector<std::wstring> errors;
    bool opened = false;
    {
        // The block ends the notice before a question or an error box appears.
        widgets::NotifyWndGuard notice(texts::Messages.Loading, false, true);
        opened = m_data.OpenActualProject(m_appFolderPath, name, code, errors);
        notice.SetPercent(100);
    }
    if (opened) {
        appLog.WriteFormatted(0, L"project \"%s\" opened", name);
        return true;
    }
    // Only the old-format code leads to the conversion question; other failures go straight to the
    // error box at the end.
    if (code == OLD_FORMAT_CODE) {
        if (AnalyserBox(texts::Messages.Convert, L"", BOX_YES_NO) != BOX_ANSWER_YES) {
            return false;
        }
        if (!ConvertOldProject(name)) {
            // A cancelled or failed conversion returns to the list with the project selected.
            // CreateContent relies on this when it tests for an existing list, so that the list is
            // not built twice.
            ShowProjectList();
            SelectMainRowByText(name);
            return false;
        }
        // The converted project opens once; should it still read as old, it is not converted again.
        errors.clear();
        code = 0;
        {
            widgets::NotifyWndGuard notice(texts::Messages.Loading, false, true);
            opened = m_data.OpenActualProject(m_appFolderPath, name, code, errors);
            notice.SetPercent(100);
        }
        if (opened) {
            appLog.WriteFormatted(0, L"project \"%s\" converted and opened", name);
            return true;
        }
        // The project was converted but still does not open: the list comes back and control falls
        // through to the error box.
        ShowProjectList();
        SelectMainRowByText(name);
    }
    AnalyserBox(utils::Format(L"%s (%s)", texts::Messages.CannotOpen, name), JoinLines(errors), BOX_OK);
    return false;
}

// Returns true only after a successful conversion. It reports its own failures, so OpenProject
// adds no second box; a cancelled conversion is silent because the user chose it.
bool ScreenModulAnalyser::ConvertOldProject(const std::wstring& name)
{
    const auto convert = OldProjectConversion().Get();
    if (!convert) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser: no converter of old projects, \"%s\" stays as it is", name);
        AnalyserBox(texts::Messages.Error, texts::Messages.CannotOpen + L" " + name, BOX_OK);
        return false;
    }
    const int result = convert(m_appFolderPath, name);
    if (result == OLD_PROJECT_CANCELLED) {
        return false;
    }
    if (result != 0) {
        // The old project stays as it was; the user learns why it does not open.
        appLog.WriteFormatted(0, L"ScreenModulAnalyser: converting \"%s\" failed (%d)", name, result);
        AnalyserBox(utils::Format(L"%s (%s)", texts::Messages.CannotOpen, name), k6120::GetInterfaceErrorText(result),
                    BOX_OK);
        return false;
    }
    return true;
}

// Closes the engine, the set, the views and the project, in that order, and returns false only
// when the user cancels. It also works with no project open; then just the views are cleared.
bool ScreenModulAnalyser::CloseProject(bool exportQuestion, bool cancelAllowed, bool skipConfirmation)
{
    // The engine ends before the question, so the readings do not change while the user decides. A
    // cancelled closing therefore keeps the project open, but the measurement stays ended.
    DropEngine();
    if (!skipConfirmation && !ConfirmUnsaved(cancelAllowed)) {
        return false;
    }
    if (skipConfirmation && !m_mode.runup && m_data.IsActualSetModified()) {
        // The program ends (the window closed, a termination signal) with "Save data?" open or
        // not yet asked: nobody chose to discard the readings, so they are kept as Yes would keep
        // them. A save that fails leaves the stored set as it was and says so in the log.
        const std::wstring title = GetTitle();
        if (m_data.SaveActualSet(false)) {
            appLog.WriteFormatted(0, L"ScreenModulAnalyser::CloseProject: the program ends, the unsaved readings of %s are saved",
                                  title);
        } else {
            appLog.WriteFormatted(0, L"ScreenModulAnalyser::CloseProject: the program ends, saving the readings of %s failed",
                                  title);
        }
    }
    // Graphs and lists go before the project closes, because they show its data.
    DeleteGraphWnd();
    CloseChildrenKeepTitle();
    if (IsProjectOpen()) {
        // Both names come from the open project, so they are copied before it closes; the log and
        // the export need them afterwards.
        const std::wstring nodeName = GetTitle();
        const std::wstring projectName = m_data.GetActualProjectName();
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::CloseProject begin (%s)", nodeName);
        m_data.CloseActualProject();
        // The change flag is read after the project has closed, so CloseActualProject must leave
        // it readable. A changed project is either offered for export now or marked for later.
        if (UsesInstrumentDisc() && m_data.IsDiscChanged()) {
            if (exportQuestion) {
                ExportToDiscQuestion(projectName);
            } else {
                MarkProjectForDisc(projectName);
            }
        }
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::CloseProject end (%s)", nodeName);
    }
    // Puts back the start value, so that the state OnGalleryClosed remembered does not carry over
    // to the next project.
    m_galleryState = 1;
    return true;
}

// The name is copied before closing, since the closed project no longer supplies it, and is then
// used to select the project's row in the list.
bool ScreenModulAnalyser::CloseAndList()
{
    const std::wstring name = m_data.GetActualProjectName();
    if (!CloseProject(globals.exportQuestion, true, false)) {
        return false;
    }
    ShowProjectList();
    SelectMainRowByText(name);
    return true;
}

// Shows the view that suits the open project: the tree, or the graphs at once when the project's
// root is itself a point and there is no tree to walk through.
void ScreenModulAnalyser::ShowSet()
{
    if (!ConfirmUnsaved(true)) {
        return;
    }
    DeleteGraphWnd();
    CloseChildrenKeepTitle();
    const ProjectAnalyser* project = m_data.GetActualProject();
    if (project == nullptr) {
        return;
    }
    if (project->RootLevel() != static_cast<std::int32_t>(ProjectAnalyser::LEVEL_POINT)) {
        ShowTree();
        return;
    }
    if (OpenPoint(IdOf(project->GetRoot()))) {
        bool cancelled = false;
        ShowGraphs(cancelled);
    }
}

void ScreenModulAnalyser::CloseChildrenKeepTitle()
{
    // The title is read before CloseAll and set again after it, so replacing one view by another
    // leaves the title as it was.
    const std::wstring title = GetScreenTitle();
    CloseAll();
    SetScreenTitle(title);
}

// ---- node moves ---------------------------------------------------------------------------------

bool ScreenModulAnalyser::OpenPoint(std::int32_t point)
{
    // The question comes first: a cancel leaves graphs, set and node untouched.
    if (!ConfirmUnsaved(true)) {
        return false;
    }
    DeleteGraphWnd();
    // Makes ShowGraphs check the point's settings for the newly opened set.
    m_infoShown = 0;
    // The old set closes before the new one opens, so after a failed opening no set is open, while
    // the actual node still is the previous one.
    m_data.CloseActualSet();
    if (!m_data.OpenPointSet(point)) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::OpenPoint: point %d not opened", point);
        return false;
    }
    if (ProjectAnalyser* project = m_data.GetActualProject()) {
        // The node moves only after its set has opened, which keeps the node and the set in step.
        m_data.SetActualNode(project->GetRecord(point));
    }
    return true;
}

// Works like OpenPoint but opens the set at a given measurement. The actual node becomes the
// point, not the measurement.
bool ScreenModulAnalyser::OpenPointAt(std::int32_t point, std::int32_t measurement)
{
    if (!ConfirmUnsaved(true)) {
        return false;
    }
    DeleteGraphWnd();
    m_infoShown = 0;
    m_data.CloseActualSet();
    if (!m_data.OpenMeasurementSet(point, measurement)) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::OpenPointAt: measurement %d of %d not opened", measurement,
                              point);
        return false;
    }
    if (ProjectAnalyser* project = m_data.GetActualProject()) {
        m_data.SetActualNode(project->GetRecord(point));
    }
    return true;
}

// Success is judged by comparing the actual node before and after. If it did not change, the
// result is false and the caller does not rebuild the tree; the set is closed by then in either
// case.
bool ScreenModulAnalyser::EnterNode(std::int32_t id)
{
    if (!ConfirmUnsaved(true)) {
        return false;
    }
    DeleteGraphWnd();
    m_data.CloseActualSet();
    const MeasDefinition* before = m_data.GetActualNode();
    return m_data.EnterChild(id) != before;
}

// Mirrors EnterNode: false means a cancel or that there was no move, and callers then leave the
// list as it is.
bool ScreenModulAnalyser::GoUp()
{
    if (!ConfirmUnsaved(true)) {
        return false;
    }
    DeleteGraphWnd();
    m_data.CloseActualSet();
    const MeasDefinition* before = m_data.GetActualNode();
    return m_data.GoUp() != before;
}

// Finds what the user has selected, either from the graph window or from the tree list, and
// returns true only for an id of 0 or more. For example, with row 15 chosen in the list of point
// 12, node is point 12, id is 15 and pointFlag is false.
bool ScreenModulAnalyser::GetSelection(MeasDefinition*& node, std::int32_t& id, bool& pointFlag)
{
    node = nullptr;
    id = -1;
    pointFlag = false;
    MeasDefinition* actual = m_data.GetActualNode();
    ProjectAnalyser* project = m_data.GetActualProject();
    if (actual == nullptr || project == nullptr) {
        return false;
    }
    node = project->GetParent(IdOf(actual));
    if (actual->content.itemKind == ProjectAnalyser::LEVEL_POINT && m_graphWnd) {
        // With the graphs of a point open, the measurement comes from the graph window. pointFlag
        // tells the caller that the id has this source.
        id = GraphWndCurrentMeasurement();
        pointFlag = true;
    } else if (const widgets::MySelectDlg* list = GetMainList();
               list != nullptr && GetMainListId() == ANALYSER_LIST_TREE && list->GetSelectedIndex() >= 0) {
        id = list->GetSelectedId();
        // The tree lists the measurements of a point: the point is the selection's node.
        if (actual->content.itemKind == ProjectAnalyser::LEVEL_POINT) {
            node = actual;
        }
    }
    return id >= 0;
}

// ---- graphs ---------------------------------------------------------------------------------------

void ScreenModulAnalyser::ShowGraphs(bool& cancelled)
{
    // Set before the first return, so the caller's variable is defined even when the set is not
    // loaded.
    cancelled = false;
    if (!CheckSetLoaded()) {
        return;
    }
    // The graphs take the place of the lists.
    CloseChildrenKeepTitle();
    CreateGraphWnd();
    // The history graphs are released before the history project closes. OpenTrendEntry and
    // OnHistoryKey keep the same order when they replace the history.
    ReleaseHistoryGraphs();
    m_data.CloseHistoryProject();
    // The mode is shared and may still say trends, so it is reset before the window is filled with
    // actual values.
    GraphViewMode() = 0;
    FillGraphWnd();
    UpdateKeyBar();
    SetGraphViewKeys();
    // The status line names the actual view again (also when a history view was left).
    UpdateStatusLine();
    if (!m_infoShown) {
        CheckPointSettings(cancelled);
    }
}

// Sets or clears the text of a page without graphs. Clearing matters too: once a graph exists, or
// in route mode, an earlier hint must not stay.
void ScreenModulAnalyser::ShowEmptySetText()
{
    if (!m_graphWnd) {
        return;
    }
    if (m_graphWnd->GraphCount() > 0 || m_mode.route) {
        m_graphWnd->SetEmptyText({});
        return;
    }
    // A new set (run-up, octave, a new point) holds no measurement yet: the page says so and names
    // the menu row that adds one, instead of a bare grey page without START.
    const std::wstring& row = m_mode.octave ? texts::MenuProject.New : texts::MenuMeas.NewBasic;
    m_graphWnd->SetEmptyText(texts::Common.Empty + L"\n\n" + texts::Menu.Meas + L" > " + row);
}

void ScreenModulAnalyser::EnsureGraphWnd()
{
    // Remembered before CreateGraphWnd, because afterwards a new window can no longer be told from
    // one that was already open.
    const bool created = !m_graphWnd;
    if (created) {
        // The graphs take the place of the lists (the tree the history was opened from).
        CloseChildrenKeepTitle();
    }
    CreateGraphWnd();
    if (m_graphWnd && m_data.GetHistorySet() != nullptr) {
        // An open history is shown: every graph shows its stored block at the trend time, the
        // newest reading first.
        const std::uint32_t active = m_graphWnd->GetActiveId();
        // The active graph and the maximised state are passed on, so changing to trends keeps the
        // user's view.
        m_graphWnd->BuildTrendGraphs(active, m_graphWnd->IsMaximised());
        GraphViewMode() = 1;
    } else if (created || IsTrendView()) {
        // No history could be opened: the actual values of the set.
        GraphViewMode() = 0;
        FillGraphWnd();
    } else {
        // The window already shows actual values, so a refresh is enough and the graphs are not
        // built again.
        RefreshGraphWnd();
    }
    UpdateKeyBar();
    SetGraphViewKeys();
    UpdateStatusLine();
}

double ScreenModulAnalyser::MaxSpectrumValue()
{
    const k6120::DataBuffer* buffer = ActiveGraphBuffer();
    if (buffer == nullptr) {
        // Minus infinity stands for "no value", so a caller can take a maximum over the results
        // without a special case.
        return -std::numeric_limits<double>::infinity();
    }
    return MaxSpectrumValueOf(*buffer);
}

// Finds the largest value over all stored blocks: blocks with 1, 4 and 3, 2 give 4. It walks
// through a clone, because selecting a block changes what the main array holds and the buffer
// passed in must keep its own block. Without blocks the result stays minus infinity.
double MaxSpectrumValueOf(const k6120::DataBuffer& buffer)
{
    std::unique_ptr<k6120::DataBuffer> clone = buffer.Clone();
    double result = -std::numeric_limits<double>::infinity();
    if (!clone) {
        return result;
    }
    const std::size_t blocks = clone->GetHistory().Count();
    for (std::size_t index = 0; index < blocks; ++index) {
        if (!clone->SelectBlock(index)) {
            // A block that cannot be loaded ends the search with an exception, since the maximum
            // of the remaining blocks would look like a valid result.
            throw utils::UtilsError(L"Data not loaded", L"ScreenModulAnalyser::MaxSpectrumValue");
        }
        // Array and length are read again after each SelectBlock, because they belong to the block
        // just loaded. A null array counts as empty.
        const double* values = clone->GetMainArray();
        const std::int32_t count = clone->GetMainArrayLength();
        for (std::int32_t i = 0; values != nullptr && i < count; ++i) {
            // The running result has to be the first argument: a comparison with NaN is false, so
            // std::max then returns the result and NaN values are passed over.
            result = std::max(result, values[i]);
        }
    }
    return result;
}

void ScreenModulAnalyser::RedrawGraphs() { RefreshGraphWnd(); }

// Applies changed settings to what is visible: the trend axis flag first, because the redraw below
// may use it, then the graphs, then an open trend list.
void ScreenModulAnalyser::OnGlobalsChanged()
{
    RelativeTimeFlag() = m_mode.runup && RunupTrendAxisRelative() ? 1 : 0;
    RefreshGraphWnd();
    if (GetSecondListId() == ANALYSER_LIST_TRENDS && GetOverlayList()->RowCount() > 0) {
        const int selected = GetOverlayList()->GetSelectedIndex();
        ShowTrendList();
        // The list is fetched again because ShowTrendList may have replaced it. The selection is
        // clamped in case the new list is shorter than the old one.
        if (widgets::MySelectDlg* list = GetOverlayList(); list && selected >= 0) {
            list->SelectClamped(selected);
        }
    }
}

void ScreenModulAnalyser::OnGraphTemplateChanged() { RefreshGraphWnd(); }

void ScreenModulAnalyser::RelayoutGraphs()
{
    if (m_graphWnd) {
        // The window gets its new place first; the layout of the graphs is then worked out for
        // that size.
        PlaceGraphAndRedraw(m_graphWnd.get(), GetWorkRect());
        m_graphWnd->RebuildLayout();
    }
}

// False without a graph window tells the caller that the key was not used. OnNextAxis and OnBKey
// follow the same rule.
bool ScreenModulAnalyser::OnNextTool()
{
    if (!m_graphWnd) {
        return false;
    }
    m_graphWnd->SelectNextTool();
    m_graphWnd->Invalidate(true);
    return true;
}

bool ScreenModulAnalyser::OnNextAxis()
{
    if (!m_graphWnd) {
        return false;
    }
    m_graphWnd->NextToolOption();
    m_graphWnd->Invalidate(true);
    return true;
}

bool ScreenModulAnalyser::OnBKey()
{
    if (!m_graphWnd) {
        return false;
    }
    // The graph kinds keep their auxiliary records up to date as they draw.
    m_graphWnd->RefreshVisible();
    return true;
}

// ---- list events ----------------------------------------------------------------------------------

void ScreenModulAnalyser::OnBaseListChosen(int code, int listId, int rowId, const std::wstring& rowText)
{
    // The tree and the project list are handled here; the base class gets the events of the
    // remaining lists.
    if (listId == ANALYSER_LIST_TREE) {
        OnTreeListEvent(code, rowId);
        return;
    }
    if (listId == ANALYSER_LIST_PROJECTS) {
        OnProjectListEvent(code, rowText);
        return;
    }
    ScreenModul::OnBaseListChosen(code, listId, rowId, rowText);
}

// Turns list keys into moves in the tree. What a row id means depends on the actual node: below a
// point it is a measurement, below a machine a point, and higher up a child node to enter.
bool ScreenModulAnalyser::OnTreeListEvent(int code, int rowId)
{
    // During a measurement Enter triggers or closes the notice, Back asks for a stop, and other
    // keys are swallowed, so the node cannot change under the running engine.
    if (IsBusy()) {
        if (code == LIST_ENTER) {
            ManualTriggerOrCloseNotice();
        } else if (code == LIST_BACK) {
            RequestStop();
        }
        return true;
    }
    const MeasDefinition* node = m_data.GetActualNode();
    if (!IsProjectOpen() || node == nullptr || node->content.itemKind == ProjectAnalyser::LEVEL_MEASUREMENT) {
        CloseMenu(true);
        return true;
    }
    const std::uint32_t type = node->content.itemKind;
    // Kept because GoUp changes the actual node; the id is needed afterwards to select the node
    // just left.
    const std::int32_t actual = IdOf(node);
    switch (code) {
    case LIST_ENTER:
        if (type == ProjectAnalyser::LEVEL_POINT) {
            if (OpenPointAt(actual, rowId)) {
                FollowPoint(true);
            }
        } else if (type == ProjectAnalyser::LEVEL_MACHINE) {
            if (OpenPoint(rowId)) {
                FollowPoint(true);
            }
        } else if (EnterNode(rowId)) {
            ShowTree();
        }
        return true;
    case LIST_RIGHT: {
        bool opened = false;
        bool handled = false;
        // Right goes directly to the graphs, from a level that depends on the mode: the
        // measurements of a point in route mode, the points of a machine in the others. On other
        // levels it enters the node.
        if (m_mode.route && type == ProjectAnalyser::LEVEL_POINT) {
            handled = true;
            opened = OpenPointAt(actual, rowId);
        } else if (!m_mode.route && type == ProjectAnalyser::LEVEL_MACHINE) {
            handled = true;
            opened = OpenPoint(rowId);
        }
        // A recognised row that failed to open ends here without falling back to EnterNode, so the
        // key does not turn into a different move.
        if (handled) {
            if (opened) {
                CloseMenu(false);
                bool cancelled = false;
                ShowGraphs(cancelled);
            }
        } else if (EnterNode(rowId)) {
            ShowTree();
        }
        return true;
    }
    case LIST_BACK:
    case LIST_LEFT:
        // There is nothing above the root, so going back from there closes the project and shows
        // the project list.
        if (m_data.IsAtRootLevel()) {
            CloseAndList();
        } else if (GoUp()) {
            ShowTree();
            SelectMainRowById(actual);
        }
        return true;
    default:
        return false;
    }
}

void ScreenModulAnalyser::OnProjectListEvent(int code, const std::wstring& rowText)
{
    if (code == LIST_ENTER || code == LIST_RIGHT) {
        // An empty text means there is no row to open. OpenProject reports its own failures, so
        // nothing more is done here.
        if (!rowText.empty() && OpenProject(rowText)) {
            CloseMenu(false);
            ShowSet();
        }
    } else if (code == LIST_BACK) {
        OnBack();
    }
}

void ScreenModulAnalyser::OnOverlayListChosen(int code, int listId, int rowId, const std::wstring& rowText)
{
    const bool chosen = code == LIST_ENTER || code == LIST_RIGHT;
    switch (listId) {
    case ANALYSER_LIST_TRENDS:
        // A mere change of selection keeps the list open; the other codes close it, whether or not
        // a row was chosen.
        if (code == LIST_SELECTION) {
            return;
        }
        CloseOverlayList(true);
        if (chosen && rowId >= 0) {
            OpenTrendEntry(static_cast<std::size_t>(rowId));
        }
        // Cleared last, because OpenTrendEntry uses the row number as an index into these folders.
        m_data.ClearDataFolders();
        return;
    case ANALYSER_LIST_RECORDS:
    case ANALYSER_LIST_RECORDS_TO_DISC:
        if (code == LIST_SELECTION) {
            return;
        }
        if (chosen) {
            // The export runs before the list closes; the list number decides which of the two
            // targets is passed.
            ExportRecord(rowText, listId == ANALYSER_LIST_RECORDS ? 0 : 1);
        }
        CloseOverlayList(true);
        return;
    case ANALYSER_LIST_BASIC_MEASUREMENTS:
        if (code == LIST_SELECTION) {
            return;
        }
        // Old style: Right shows the template and keeps the list.
        if (code == LIST_RIGHT && !widgets::keylook::IsNewStyle()) {
            ViewBasicMeasurement(rowId);
            return;
        }
        CloseOverlayList(true);
        if (chosen) {
            AddOverallValueMeasurement(rowId);
        }
        return;
    default:
        ScreenModul::OnOverlayListChosen(code, listId, rowId, rowText);
    }
}

// Opens the history folder behind a row of the trend list. The index refers to the data folders as
// the list was built from them, so they must not be refreshed in between.
void ScreenModulAnalyser::OpenTrendEntry(std::size_t index)
{
    std::vector<std::wstring> errors;
    {
        widgets::NotifyWndGuard notice(texts::Messages.Loading, false, true);
        Invalidate(true);
        Pause(500);
        const std::wstring name = m_data.GetDataFolder(index);
        ReleaseHistoryGraphs();
        if (!m_data.OpenHistoryFolder(name)) {
            errors.push_back(texts::Messages.CannotOpen + L" " + name);
        }
    }
    ShowErrors(errors);
    // Runs after a failure too: without an open history set, EnsureGraphWnd shows the actual
    // values, so the user does not end on an empty screen.
    EnsureGraphWnd();
}

// ---- timer and callbacks ----------------------------------------------------------------------------

void ScreenModulAnalyser::OnTimer(gui::UINT id)
{
    if (id == ANALYSER_TIMER_TEST) {
        // A test tick that arrives after the runner is gone is dropped here and not taken for a
        // measuring tick.
        if (m_testRunner) {
            m_testRunner->OnTimer();
            UpdateStatusLine();
        }
        return;
    }
    OnMeasuringTick();
}

// In run-up mode the key opens the newest data folder without asking; the other modes go through
// ViewTrend.
void ScreenModulAnalyser::OnHistoryKey()
{
    if (!m_mode.runup) {
        ViewTrend();
        return;
    }
    std::vector<std::wstring> errors;
    {
        widgets::NotifyWndGuard notice(texts::Messages.Loading, false, true);
        // The folders are read again first, so that the newest one is picked from the present
        // state of the disc.
        m_data.RefreshDataFolders();
        Invalidate(true);
        Pause(500);
        const std::wstring newest = m_data.GetLastDataFolder();
        ReleaseHistoryGraphs();
        // No folder at all is not an error: the message is kept for a folder that exists but does
        // not open.
        if (!newest.empty() && !m_data.OpenHistoryFolder(newest)) {
            errors.push_back(texts::Messages.CannotOpen + L" " + newest);
        }
    }
    ShowErrors(errors);
    EnsureGraphWnd();
}

void ScreenModulAnalyser::OnGalleryClosed()
{
    if (m_routeGallery) {
        // The state is copied before the gallery is destroyed. It lasts until the project closes,
        // when CloseProject sets it back.
        m_galleryState = m_routeGallery->GetState();
        m_routeGallery.reset();
    }
}

void ScreenModulAnalyser::OnPreviewClosed() { m_routePreview.reset(); }
