// The analyser screen's keys and menus: the context the tables of AnalyserCommands read, the soft
// keys and key bar applied from them, the main and measurement menu rows, the dispatch of a
// chosen main-menu row, and what follows when a point was entered from the tree.
#include "apps/AnalyserCommands.hpp"
#include "apps/ScreenModulAnalyser.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/MySelectDlg.hpp"

#include <algorithm>

using k6120::MeasDefinition;
using k6120::ProjectAnalyser;
using widgets::BtnKeyboard;
using widgets::FnKeyBar;

namespace {

// The F9 key's index in the shortcut table of the configuration.
constexpr std::size_t F9_SHORTCUT = 7;

// Compares neighbouring rows with the plain wide-string order, by character code and without
// regard to language or case: "B" followed by "a" counts as ascending, "a" followed by "B" does
// not. Equal neighbours pass, and an empty or one-row list gives true.
bool RowsAscending(const widgets::MySelectDlg& list)
{
    std::wstring previous;
    for (int i = 0; i < list.RowCount(); ++i) {
        std::wstring text;
        list.GetCellText(i, text);
        if (i > 0 && text < previous)
            return false;
        previous = std::move(text);
    }
    return true;
}

// The flags are tested in a fixed order and the first one set wins, so a mode with both route and
// octave set counts as Route. With none of the three set the result is Analyser.
AnalyserMode ModeOf(const ScreenModulAnalyser::Mode& m)
{
    if (m.route)
        return AnalyserMode::Route;
    if (m.runup)
        return AnalyserMode::Runup;
    if (m.octave)
        return AnalyserMode::Octave;
    return AnalyserMode::Analyser;
}

// The marked rows' texts, or the selected row's when none is marked.
std::vector<std::wstring> SelectionTexts(const widgets::MySelectDlg& list)
{
    std::vector<std::wstring> names;
    int first = 0;
    list.GetMarkedTexts(names, first);
    if (names.empty() && list.GetSelectedIndex() >= 0)
        names.push_back(list.GetSelectedTextCopy());
    return names;
}

// The same rule as SelectionTexts, for row ids: marks win over the selected row. With no marks and
// no selection the result is empty, which makes the any_of tests in MenuContext false.
std::vector<int> SelectionIds(const widgets::MySelectDlg& list)
{
    std::vector<int> ids;
    int first = 0;
    list.GetMarkedIds(ids, first);
    if (ids.empty() && list.GetSelectedIndex() >= 0)
        ids.push_back(list.GetSelectedId());
    return ids;
}

}  // namespace

// Takes a fresh snapshot of the screen's state for the tables. The soft keys, the key bar, both
// menus and the command dispatch each call it anew, so nothing is cached between them. With the
// project list open it looks on the disc for the lock file, so a call is not free.
AnalyserMenuContext ScreenModulAnalyser::MenuContext()
{
    AnalyserMenuContext c;
    c.mode = ModeOf(m_mode);
    c.acqcoreBuild = GetInstrument().IsAcqcoreBuild();
    c.discInUse = UsesInstrumentDisc();
    c.listId = GetMainListId();
    c.secondListId = GetSecondListId();
    c.menuOpen = GetMenuList() != nullptr;
    c.projectOpen = IsProjectOpen();
    c.graphWindow = HasGraphWnd();
    c.trendView = IsTrendView();
    c.measuring = IsBusy();
    c.manualTrigger = GetEngine() != nullptr && GetEngine()->HasManualTrigger();
    c.oneMeasurementOpen = IsOneMeasurementOpen();

    // An open overlay list takes the place of the main list for the row, mark and menu-key fields.
    // The project and tree fields further down still read the main list, even under an overlay.
    const widgets::MySelectDlg* shown = c.secondListId != 0 ? GetOverlayList() : GetMainList();
    if (shown != nullptr) {
        c.listHasRows = shown->RowCount() > 0;
        c.listHasMarks = shown->HasMarked();
        // The list's menu key: its "Set" label, else its first custom key.
        const std::wstring& key5 = shown->f8Label.empty() ? shown->customKey1Label : shown->f8Label;
        c.listKey5Present = !key5.empty();
        c.listKey5Label = key5;
        c.listKey5Enabled = c.listKey5Present;
    }

    // These fields are filled for the project list alone; with any other main list they keep their
    // initial values.
    const widgets::MySelectDlg* main = GetMainList();
    if (main != nullptr && c.listId == ANALYSER_LIST_PROJECTS) {
        c.selectionLocked = IsSelectionLocked();
        if (main->GetSelectedIndex() >= 0) {
            const std::wstring folder = JoinFolder(m_appFolderPath, main->GetSelectedTextCopy());
            // A file named "lock" in the project's folder is what marks it as locked. This looks
            // at the selected row only, whatever rows are marked.
            c.selectedLocked = k6120::IsFile(JoinFolder(folder, L"lock"));
        }
        const auto names = SelectionTexts(*main);
        // One project with data among the marked ones is enough, and the search ends at the first
        // one found.
        c.selectionHasData = std::any_of(names.begin(), names.end(), [this](const std::wstring& name) {
            return k6120::ProjectHasData(m_appFolderPath, name);
        });
        c.lockingOffered = GetInstrument().IsLockAvailable();
        c.rowsAscending = RowsAscending(*main);
    }

    if (const MeasDefinition* node = m_data.GetActualNode(); node != nullptr && c.projectOpen)
        c.nodeType = static_cast<int>(node->content.itemKind);
    // A project whose top item is not the set shows the set's name: a tree project.
    c.treeProject = m_data.ShowsSetName();
    // Row ids are looked up in the open project's tree, so this needs both the tree list and an
    // open project.
    if (main != nullptr && c.listId == ANALYSER_LIST_TREE && c.projectOpen) {
        const ProjectAnalyser* project = m_data.GetActualProject();
        const auto ids = SelectionIds(*main);
        c.selectionHasStoredData = std::any_of(ids.begin(), ids.end(), [project](int id) {
            return project->SubtreeHasData(id, true);
        });
        // The field above covers the marked rows, this one just the selected row. With rows 3 and
        // 5 marked, row 3 selected and data under row 5 alone, the first is true and this one
        // false.
        c.selectedHasStoredData = main->GetSelectedIndex() >= 0 && project->SubtreeHasData(main->GetSelectedId(), true);
    }

    if (const k6120::MeasurementSet* set = m_data.GetActualSet()) {
        c.setUnsaved = m_data.IsActualSetModified();
        c.setHasStoredBlocks = m_data.SetHasStoredData(false);
        c.setHasHistory = m_data.SetHasStoredData(true);
        (void)set;
    }
    c.activeGraph = ActiveGraphBuffer() != nullptr;
    // A trend view shows stored readings, so an active graph there does not count as showing
    // actual values.
    c.showsActualValues = c.activeGraph && !c.trendView;
    FillExportContext(c);

    if (c.projectOpen) {
        k6120::SpeedInfo& speed = m_data.GetSpeedInfo();
        c.linearSpeedUsable = speed.CanTakeLineSpeed();
        const k6120::ValueWithUnit& value = speed.GetSpeed();
        // A speed counts as entered only with a unit and a value above zero: 0 with a unit is
        // treated like no speed at all. The velocity flag below builds on this and is false
        // whenever no speed is entered.
        c.speedEntered = value.HasUnit() && value.GetValue() > 0.0;
        c.speedIsVelocity = c.speedEntered && value.GetUnit().IsVelocity();
    }

    // Action 0 stands for a key without a shortcut. KeyHandler takes its handler from the same
    // index, so the label and what the key does stay in step.
    const int action = globals.shortcuts[F9_SHORTCUT];
    c.shortcutF9Assigned = action != 0;
    c.shortcutF9Text = k6120::GetShortcutActionText(action);
    c.firstKeyPage = GetKeyPage() == 0;
    return c;
}

// ---- keys ---------------------------------------------------------------------------------------

void ScreenModulAnalyser::SetupSoftKeys()
{
    // The base's keys go on first and the table's keys over them. A table key that is not set is
    // skipped and keeps what the base put there, so the two steps must not change places.
    const AnalyserSoftKeys keys = BuildAnalyserSoftKeys(MenuContext());
    if (keys.baseListKeys)
        SetMenuListSoftKeys();
    else if (keys.baseMenuKeys)
        SetSelectListSoftKeys();
    if (keys.clearDisplays)
        widgets::ShowSharedDisplaysText(false);
    BtnKeyboard& bar = BtnKeyboard::Main();
    for (int i = 0; i < SOFT_KEY_COUNT; ++i) {
        const AnalyserKey& key = keys.keys[static_cast<std::size_t>(i)];
        if (!key.set)
            continue;
        // A key that is set but not shown is blanked and disabled, which also removes a label the
        // base may have given it.
        if (key.shown)
            bar.SetKeyLabel(i, nullptr, key.label, key.enabled, 0);
        else
            bar.SetKey(i, nullptr, nullptr, false, 0);
    }
    if (keys.graphPages)
        RelayoutGraphs();
}

// Turns an action of the key table into the screen's own handler object. The caller gets a pointer
// into Handlers() and must not delete it; an action without a handler gives null.
widgets::Ftion* ScreenModulAnalyser::KeyHandler(int action)
{
    switch (static_cast<AnalyserKeyAction>(action)) {
    case AnalyserKeyAction::OpenMainMenu: return &Handlers().menu1;
    case AnalyserKeyAction::OpenSensorsMenu: return &Handlers().sensorsMenu;
    case AnalyserKeyAction::OpenMeasMenu: return &Handlers().menu3;
    case AnalyserKeyAction::OpenGlobalMenu: return &Handlers().mainMenu;
    case AnalyserKeyAction::Shortcut: return &Handlers().shortcuts[F9_SHORTCUT];
    case AnalyserKeyAction::Enter: return &Handlers().enter;
    case AnalyserKeyAction::Back: return &Handlers().escape;
    default: return nullptr;
    }
}

void ScreenModulAnalyser::SetupKeys()
{
    const AnalyserKeyBar bar = BuildAnalyserKeyBar(MenuContext());
    // The base's function keys replace the whole table: nothing below is applied, neither the
    // history key nor the graph keys nor the clearing of the arrows.
    if (bar.baseFunctionKeys) {
        SetMenuListKeys();
        return;
    }
    if (bar.baseMenuKeys)
        SetSelectListKeys(false);
    if (bar.historyKey)
        FnKeyBar::SetHandler('H', true, &m_historyHandler);
    for (int i = 0; i < KEYBAR_COUNT; ++i) {
        const AnalyserKey& key = bar.keys[static_cast<std::size_t>(i)];
        if (!key.set)
            continue;
        // The table keeps Esc and Enter in slots of its own, which are translated to the key bar's
        // indexes here; every other slot number is the key bar index itself.
        const int index = i == KEYBAR_ESC ? FnKeyBar::ESC : i == KEYBAR_ENTER ? FnKeyBar::ENTER : i;
        widgets::Ftion* handler = KeyHandler(static_cast<int>(key.action));
        // A key that is not shown can still work: it has no label but keeps its handler while
        // enabled, and loses it when disabled. A shown key gets its handler in both cases, with
        // the enabled flag passed along.
        if (key.shown)
            FnKeyBar::SetKeyText(index, key.label, key.enabled, nullptr, handler);
        else
            FnKeyBar::SetKey(index, nullptr, key.enabled, nullptr, key.enabled ? handler : nullptr);
    }
    if (bar.baseGraphKeys) {
        // The graph window's keys of the current page: START/STOP, the tool pages, the active
        // graph on Up and Down, the cursor on Left and Right; Esc leaves the graphs.
        SetGraphKeys(GetGraphWnd(), GetKeyPage());
    }
    // Done last, so that the arrows end up empty even when the base's keys or the graph keys above
    // have just used them.
    if (bar.clearArrows) {
        for (int index : {FnKeyBar::UP, FnKeyBar::LEFT, FnKeyBar::RIGHT, FnKeyBar::DOWN})
            FnKeyBar::SetKey(index, nullptr, false, nullptr, nullptr);
    }
}

// ---- menus --------------------------------------------------------------------------------------

void ScreenModulAnalyser::FillMenu1(widgets::MyListBox& menu)
{
    // The row ids given out here come back through OnMenu1Chosen to RunAnalyserCommand, so both
    // sides must agree on them.
    for (const AnalyserMenuRow& row : BuildAnalyserMainMenu(MenuContext()))
        menu.AddTextRow(row.text, row.id, row.enabled);
}

void ScreenModulAnalyser::FillMenu3(widgets::MyListBox& menu)
{
    // These ids belong to the measurement menu and are answered by OnMenu3Chosen, not by
    // RunAnalyserCommand.
    for (const AnalyserMenuRow& row : BuildAnalyserMeasMenu(MenuContext()))
        menu.AddTextRow(row.text, row.id, row.enabled);
}

// The global menu stays the base's.
void ScreenModulAnalyser::FillMainMenu(widgets::MyListBox& menu) { Screen::FillMainMenu(menu); }

void ScreenModulAnalyser::RunMenuCommand(int menuId, int rowId, const std::wstring& rowText)
{
    Screen::RunMenuCommand(menuId, rowId, rowText);
}

void ScreenModulAnalyser::OnMenu1Chosen(int menuId, int rowId, const std::wstring& rowText)
{
    (void)menuId, (void)rowText;
    RunAnalyserCommand(rowId);
}

void ScreenModulAnalyser::RunAnalyserCommand(int id)
{
    using A = AnalyserAction;
    // The context is taken again when the row is chosen, not kept from the filling of the menu.
    // The action depends on it as well as on the id, so the id alone does not tell what will run.
    const AnalyserAction action = ResolveAnalyserCommand(MenuContext(), id);
    switch (action) {
    // Nothing was done, so the key bar and status line are left as they are.
    case A::None: return;
    case A::EnterSpeed: EnterSpeed(); break;
    case A::CancelSpeed: CancelSpeed(); break;
    // Sorting moves rows to other indexes, so the selected row is remembered by its text. The text
    // is copied before the list is shown again and used afterwards to find the row at its new
    // place.
    case A::SortAlphabetically: {
        const widgets::MySelectDlg* list = GetMainList();
        const std::wstring selected = list ? list->GetSelectedTextCopy() : std::wstring();
        SortProjectsAlphabetically();
        ShowProjectList();
        SelectMainRowByText(selected);
        break;
    }
    case A::ViewTrend: ViewTrend(); break;
    case A::ViewActualFromTree: ViewActualFromTree(); break;
    case A::ShowGraphs: {
        bool cancelled = false;
        ShowGraphs(cancelled);
        break;
    }
    case A::SaveData: SaveAfterRun(); break;
    case A::ShowBasicMeasurementList: ShowBasicMeasurementList(0); break;
    case A::NewMeasurement: NewMeasurement(); break;
    case A::ShowMeasurementInfo: ShowMeasurementInfo(); break;
    case A::EditTargetMeasurement: EditTargetMeasurement(); break;
    // Editing of projects, the tree, the shown point and the trend entries.
    case A::NewProject: NewProject(static_cast<int>(ProjectAnalyser::LEVEL_POINT)); break;
    case A::CopyProject: CopyProject(); break;
    case A::RenameProject: RenameProject(); break;
    case A::DeleteProjects: DeleteProjects(); break;
    case A::ClearProjects: ClearProjects(); break;
    case A::ClearProjectChecks: ClearProjectChecks(); break;
    case A::LockProjects: LockProjects(); break;
    case A::UnlockProjects: UnlockProjects(); break;
    case A::EditProjectNotes: EditProjectNotes(); break;
    case A::WriteMeasuringScript: WriteMeasuringScript(); break;
    case A::AddItem: AddItem(); break;
    case A::CopyItem: CopyItem(); break;
    case A::RenameItem: RenameItem(); break;
    case A::DeleteItems: DeleteItems(); break;
    case A::ClearItems: ClearItems(); break;
    case A::ClearShownMeasurement: ClearShownMeasurement(); break;
    case A::DeleteTrendEntries: DeleteTrendEntries(); break;
    case A::TreeNotices: EditTreeNotices(); break;
    case A::GraphNotices: EditGraphNotices(); break;
    case A::ClearLastData: ClearLastData(); break;
    // Exports of projects, sets and trend entries.
    case A::CopyMarkedListItemsToDisc: CopyMarkedListItemsToDisc(); break;
    case A::CopyMarkedProjectsToDisc: CopyMarkedProjectsToDisc(); break;
    case A::ExportMarkedToAnalyzer: ExportMarkedToAnalyzer(); break;
    case A::ExportMarkedToRunup: ExportMarkedToRunup(); break;
    case A::ExportMarkedSetsToRunup: ExportMarkedSetsToRunup(); break;
    default:
        // The editing, export and note operations are not part of this screen yet.
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::RunAnalyserCommand: command %d not available", id);
        break;
    }
    // Every action except None comes through here, also one that was only logged as not available.
    // UpdateStatusLine itself does nothing while a measurement runs.
    UpdateKeyBar();
    UpdateStatusLine();
}

// Opens the measurement behind the selected tree row and shows its graphs. How the row is read
// depends on the level of the actual node, the item whose children the tree lists.
void ScreenModulAnalyser::ViewActualFromTree()
{
    const widgets::MySelectDlg* list = GetMainList();
    const MeasDefinition* node = m_data.GetActualNode();
    if (list == nullptr || list->RowCount() == 0 || !IsProjectOpen() || node == nullptr)
        return;
    // The id is read while the list is still open, because CloseMenu below comes before the point
    // is opened.
    const std::int32_t selected = list->GetSelectedId();
    // Asked before anything is closed: if the user declines, the graphs, the list and the unsaved
    // reading stay as they were.
    if (!ConfirmUnsaved(true))
        return;
    DeleteGraphWnd();
    const auto kind = node->content.itemKind;
    // Inside a machine the rows are its points, so the selected id is the point to open.
    if (kind == ProjectAnalyser::LEVEL_MACHINE) {
        CloseMenu(false);
        if (!OpenPoint(selected))
            return;
    } else if (kind == ProjectAnalyser::LEVEL_POINT) {
        // Inside a point the actual node is the point itself and the row is one of its children,
        // so both ids are passed: which point, and where in it.
        CloseMenu(false);
        if (!OpenPointAt(static_cast<std::int32_t>(node->id), selected))
            return;
    } else {
        return;
    }
    bool cancelled = false;
    ShowGraphs(cancelled);
}

void ScreenModulAnalyser::ViewTrend()
{
    // Run-up mode picks from a list of stored runs instead of opening a history directly; the data
    // folders are read again first so that the list is current.
    if (m_mode.runup) {
        m_data.RefreshDataFolders();
        ShowTrendList();
        return;
    }
    {
        // The notice lives until the end of this block, so it is gone before CheckSetLoaded and
        // the graph window come up.
        widgets::NotifyWndGuard notice(texts::Messages.Loading, false, true);
        Pause(500);
        const widgets::MySelectDlg* list = GetMainList();
        const MeasDefinition* node = m_data.GetActualNode();
        if (GetMainListId() == ANALYSER_LIST_TREE && list != nullptr && list->RowCount() > 0 && IsProjectOpen() &&
            node != nullptr) {
            if (!ConfirmUnsaved(true))
                return;
            DeleteGraphWnd();
            const std::int32_t selected = list->GetSelectedId();
            CloseMenu(false);
            // The same split as in ViewActualFromTree: at a machine the row is the point,
            // otherwise the actual node is the point and the row a place in it.
            const bool opened = node->content.itemKind == ProjectAnalyser::LEVEL_MACHINE
                                    ? OpenPoint(selected)
                                    : OpenPointAt(static_cast<std::int32_t>(node->id), selected);
            // The history belongs to the set just opened, so a failed opening must not go on to
            // read one.
            if (opened)
                m_data.OpenHistoryOfSet();
        } else if (HasGraphWnd()) {
            // Without a usable tree row the set already on the graphs is used. The graphs let go
            // of the old history before it is opened anew; SaveAfterRun keeps the same order.
            ReleaseHistoryGraphs();
            m_data.OpenHistoryOfSet();
        }
    }
    if (CheckSetLoaded())
        EnsureGraphWnd();
}

// Carries on after a point was entered. Outside route mode it only shows the graphs and
// startAllowed has no effect; in route mode it can go straight on to measuring.
void ScreenModulAnalyser::FollowPoint(bool startAllowed)
{
    if (!m_mode.route) {
        CloseMenu(false);
        bool cancelled = false;
        ShowGraphs(cancelled);
        return;
    }
    bool cancelled = false;
    // With route graphs visible the graphs open first; without them just the point's settings are
    // checked and the list stays open.
    if (globals.routeGraphVisibility) {
        CloseMenu(false);
        ShowGraphs(cancelled);
    } else {
        CheckPointSettings(cancelled);
        if (cancelled) {
            // A point declined at its settings is closed again, so it does not remain the actual
            // set while the user is still in the list.
            m_data.CloseActualSet();
            return;
        }
    }
    // A cancel from ShowGraphs also prevents the start, though the set then stays open. Passing
    // false makes StartMeasurement go through its checks and questions, which a restart skips.
    if (!cancelled && startAllowed)
        StartMeasurement(false);
}
