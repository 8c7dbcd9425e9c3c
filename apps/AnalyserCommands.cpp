/*
 * Turns an AnalyserMenuContext into menu rows, key tables and the action behind a chosen main-menu
 * id. The menu and key builders share a pattern: they test the context's states in a fixed order,
 * and the first match decides what is appended or set. ResolveAnalyserCommand tests the lists in
 * the same order as BuildAnalyserMainMenu, so an id must be resolved against the context whose
 * menu offered it. Below the tables stand small helpers for measuring, and DeferredRunEnd, which
 * holds back the closing steps of a run while a dialog is open. It needs MarkRunStart at the start
 * of a run so that it can tell a dialog from the screen's own loops.
 */
#include "apps/AnalyserCommands.hpp"

#include "buffers/IntervalClock.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "units/NumberTextHelpers.hpp"

#include <algorithm>
#include <cmath>
#include <ios>
#include <limits>

namespace {

using Rows = std::vector<AnalyserMenuRow>;

// Two-line key labels read as one line in a menu row.
std::wstring OneLine(std::wstring text)
{
    // The text is taken by value, so the replacement changes a copy and the catalogue's label
    // keeps its line break for the keys that show it on two lines.
    std::replace(text.begin(), text.end(), L'\n', L' ');
    return text;
}

// Rows are appended, so the order of the Add calls is the order of the menu.
void Add(Rows& rows, int id, const std::wstring& text, bool enabled)
{
    rows.push_back({id, text, enabled});
}

// Any non-zero id counts, not just the three named list ids. The key builders rely on this, while
// the main menu compares with the named ids and otherwise falls through to the graph window's
// rows.
bool ListShown(const AnalyserMenuContext& c)
{
    return c.listId != 0 || c.secondListId != 0;
}

void AddSpeedRows(Rows& rows, const AnalyserMenuContext& c)
{
    // The enter row is offered whether or not a speed is set; the cancel row appears only once
    // there is one. Each row picks its wording from its own flag: what the point can use for
    // entering, what the stored value is for cancelling.
    Add(rows, CMD_ENTER_SPEED,
        c.linearSpeedUsable ? texts::MenuAnalyzer.EnterLinearSpeed : texts::MenuAnalyzer.EnterSpeed, true);
    if (c.speedEntered) {
        Add(rows, CMD_CANCEL_SPEED,
            c.speedIsVelocity ? texts::MenuAnalyzer.CancelLinearSpeed : texts::MenuAnalyzer.CancelSpeed, true);
    }
}

void AddProjectListRows(Rows& rows, const AnalyserMenuContext& c)
{
    const bool route = c.mode == AnalyserMode::Route;
    // Copy, rename and notices need rows but no marks, so marking even one row disables them.
    // Delete, clear and export stay usable with marks.
    const bool rowsNoMarks = c.listHasRows && !c.listHasMarks;
    // One locked project in the selection is enough to block export, just as it blocks delete and
    // clear.
    const bool exportEnabled = c.listHasRows && !c.selectionLocked;
    if (!route) {
        Add(rows, CMD_NEW_PROJECT, texts::MenuProject.New, true);
        Add(rows, CMD_COPY_PROJECT, texts::MenuProject.Copy, rowsNoMarks);
        Add(rows, CMD_RENAME_PROJECT, texts::MenuProject.Rename, rowsNoMarks && !c.selectedLocked);
    }
    Add(rows, CMD_DELETE_PROJECTS, texts::MenuProject.Delete, c.listHasRows && !c.selectionLocked);
    const bool clearEnabled = c.selectionHasData && !c.selectionLocked;
    Add(rows, CMD_CLEAR_PROJECTS, texts::MenuProject.ClearData, clearEnabled);
    if (route)
        Add(rows, CMD_CLEAR_CHECKS, texts::MenuAnalyzer.ClearChecks, clearEnabled);
    Add(rows, CMD_PROJECT_NOTICES, texts::MenuProject.Notices, rowsNoMarks && !c.selectedLocked);
    if (c.discInUse)
        Add(rows, CMD_EXPORT, texts::MenuProject.Export, exportEnabled);
    // Each of these two modes offers export to the other; Route and Octave get neither row.
    if (c.mode == AnalyserMode::Analyser)
        Add(rows, CMD_EXPORT_TO_RUNUP, texts::MenuAnalyzer.ExportToRunup, exportEnabled);
    else if (c.mode == AnalyserMode::Runup)
        Add(rows, CMD_EXPORT_TO_ANALYZER, texts::MenuAnalyzer.ExportToAnalyzer, exportEnabled);
    // A locked selection gets Unlock even when lockingOffered is false, so a project that is
    // already locked can be released where new locks are not offered. At most one of the two rows
    // appears.
    if (c.selectionLocked)
        Add(rows, CMD_UNLOCK, texts::MenuAnalyzer.Unlock, !c.listHasMarks);
    else if (c.lockingOffered)
        Add(rows, CMD_LOCK, texts::MenuAnalyzer.Lock, !c.listHasMarks);
    if (!c.acqcoreBuild)
        Add(rows, CMD_EXPORT_TO_ONLINE, texts::MenuAnalyzer.ExportToOnline, exportEnabled && !c.listHasMarks);
    // Sorting is offered only while it would change something: rows already in ascending order
    // leave the row out.
    if (!c.rowsAscending)
        Add(rows, CMD_SORT_ALPHABETICALLY, texts::MenuProject.SortAlphabetically, true);
}

void AddTreeListRows(Rows& rows, const AnalyserMenuContext& c)
{
    // The value -1 (no node) fails the tests for 0, 1, 2 and above 0 below. Outside Route it still
    // gets New, Copy, Rename and Delete, and in every mode Clear, but no notices, speed or view
    // rows.
    const int t = c.nodeType;
    const bool rowsNoMarks = c.listHasRows && !c.listHasMarks;
    if (c.mode != AnalyserMode::Route) {
        if (t == 2) {
            Add(rows, CMD_NEW_BASIC, texts::MenuMeas.NewBasic, true);
            Add(rows, CMD_NEW_ADVANCED, texts::MenuMeas.NewAdvanced, true);
        } else {
            Add(rows, CMD_TREE_NEW, texts::MenuProject.New, true);
        }
        Add(rows, CMD_COPY_ITEM, texts::MenuProject.Copy, rowsNoMarks);
        if (t == 2) {
            Add(rows, CMD_INFO, texts::MenuMeas.Info, c.listHasRows);
            Add(rows, CMD_EDIT, texts::MenuMeas.Edit, c.listHasRows);
        }
        Add(rows, CMD_RENAME_ITEM, texts::MenuProject.Rename, rowsNoMarks);
        // Delete accepts marked rows, unlike Copy and Rename above it, which need an unmarked
        // list.
        Add(rows, CMD_DELETE_ITEMS, texts::MenuProject.Delete, c.listHasRows);
    } else if (t == 2) {
        // In Route mode the tree cannot be changed from this menu: the new, copy, edit, rename and
        // delete rows are left out, and node type 2 keeps just Info.
        Add(rows, CMD_INFO, texts::MenuMeas.Info, c.listHasRows);
    }
    Add(rows, CMD_CLEAR_ITEMS, texts::MenuProject.ClearData, c.selectionHasStoredData);
    if (t == 0 || t == 1)
        Add(rows, CMD_TREE_NOTICES, texts::MenuProject.Notices, rowsNoMarks);
    if (t > 0) {
        AddSpeedRows(rows, c);
        Add(rows, CMD_VIEW_TREND, OneLine(texts::Buttons.ViewTrend), rowsNoMarks && c.selectedHasStoredData);
        Add(rows, CMD_VIEW_ACTUAL, OneLine(texts::Buttons.ViewActual), rowsNoMarks);
    }
    if (c.mode == AnalyserMode::Analyser && t == 1)
        Add(rows, CMD_EXPORT_SETS_TO_RUNUP, texts::MenuAnalyzer.ExportToRunup, c.listHasRows);
}

void AddGraphRows(Rows& rows, const AnalyserMenuContext& c)
{
    // Trend view has its own complete set of rows and returns early. Clear last data belongs to it
    // alone, and save data to the other view; ResolveAnalyserCommand enforces the same split.
    if (c.trendView) {
        Add(rows, CMD_GRAPH_NOTICES, texts::MenuProject.Notices, true);
        if (!c.oneMeasurementOpen)
            Add(rows, CMD_CLEAR_DATA, texts::MenuProject.ClearData, c.setHasStoredBlocks);
        Add(rows, CMD_CLEAR_LAST_DATA, texts::MenuProject.ClearLastData, c.setHasStoredBlocks);
        Add(rows, CMD_VIEW_ACTUAL, OneLine(texts::Buttons.ViewActual), true);
        if (c.mode == AnalyserMode::Runup)
            Add(rows, CMD_VIEW_TREND, OneLine(texts::Buttons.ViewTrend), true);
        return;
    }
    if (c.mode != AnalyserMode::Runup)
        Add(rows, CMD_SAVE_DATA, texts::MenuAnalyzer.SaveData, c.setUnsaved);
    Add(rows, CMD_GRAPH_NOTICES, texts::MenuProject.Notices, true);
    if (!c.oneMeasurementOpen)
        Add(rows, CMD_CLEAR_DATA, texts::MenuProject.ClearData, c.setHasStoredBlocks);
    // The speed rows come with the actual view and not with the trend view.
    AddSpeedRows(rows, c);
    Add(rows, CMD_VIEW_TREND, OneLine(texts::Buttons.ViewTrend), c.setHasHistory);
}

}  // namespace

std::vector<AnalyserMenuRow> BuildAnalyserMainMenu(const AnalyserMenuContext& c)
{
    Rows rows;
    // The trend list is tested first because it is a second list that can be shown beside a main
    // list. While it is up, listHasRows describes the trend list and not the list under listId.
    if (c.secondListId == ANALYSER_TREND_LIST) {
        Add(rows, CMD_DELETE_TREND, texts::Buttons.Delete, c.listHasRows);
        Add(rows, CMD_EXPORT_TREND, texts::MenuProject.Export, c.listHasRows);
    } else if (c.listId == ANALYSER_PROJECT_LIST) {
        AddProjectListRows(rows, c);
    } else if (c.listId == ANALYSER_TREE_LIST) {
        AddTreeListRows(rows, c);
    } else if (c.graphWindow) {
        AddGraphRows(rows, c);
    }
    return rows;
}

std::vector<AnalyserMenuRow> BuildAnalyserMeasMenu(const AnalyserMenuContext& c)
{
    Rows rows;
    // Without a graph window the menu stays empty, whatever list is shown.
    if (!c.graphWindow)
        return rows;
    // Rows that act on a graph are still added when none is active, but disabled, so the menu
    // keeps its layout. Limits additionally needs the active graph to have limits.
    const bool active = c.activeGraph;
    const bool limits = active && c.activeHasLimits;
    if (c.trendView) {
        Add(rows, MEAS_INFO, texts::MenuMeas.Info, active);
        Add(rows, MEAS_LIMITS, texts::Limits.Limits, limits);
    } else if (c.oneMeasurementOpen) {
        Add(rows, MEAS_INFO, texts::MenuMeas.Info, active);
        if (c.mode != AnalyserMode::Route)
            Add(rows, MEAS_EDIT, texts::MenuMeas.Edit, active);
        Add(rows, MEAS_LIMITS, texts::Limits.Limits, limits);
    } else if (c.mode == AnalyserMode::Route) {
        Add(rows, MEAS_INFO, texts::MenuMeas.Info, active);
        Add(rows, MEAS_LIMITS, texts::Limits.Limits, limits);
    } else {
        // Octave has a single New row, which reuses the id of the advanced kind; the other modes
        // reaching this branch offer basic and advanced separately.
        if (c.mode == AnalyserMode::Octave) {
            Add(rows, MEAS_NEW_ADVANCED, texts::MenuProject.New, true);
        } else {
            Add(rows, MEAS_NEW_BASIC, texts::MenuMeas.NewBasic, true);
            Add(rows, MEAS_NEW_ADVANCED, texts::MenuMeas.NewAdvanced, true);
        }
        Add(rows, MEAS_COPY, texts::MenuMeas.Copy, active);
        Add(rows, MEAS_INFO, texts::MenuMeas.Info, active);
        Add(rows, MEAS_EDIT, texts::MenuMeas.Edit, active);
        Add(rows, MEAS_LIMITS, texts::Limits.Limits, limits);
        Add(rows, MEAS_DELETE, texts::MenuMeas.Delete, active);
    }
    // A record swaps the file formats for its own two exports, so the two groups never appear
    // together.
    if (c.activeIsRecord) {
        const bool ok = active && c.recordExportPathOk;
        Add(rows, MEAS_EXPORT_RECORDS, texts::MenuMeas.ExportToRecords, ok);
        Add(rows, MEAS_EXPORT_DISC, ReplaceModelWord(texts::MenuMeas.ExportToKM7_DISC), ok);
    } else {
        Add(rows, MEAS_EXPORT_UFF, texts::MenuMeas.ExportToUff, active && c.activeCanUff);
        Add(rows, MEAS_EXPORT_WAV, texts::MenuMeas.ExportToWav, active && c.activeCanWav);
        Add(rows, MEAS_EXPORT_CSV, texts::MenuMeas.ExportToCsv, active && c.activeCanCsv);
        // This asks whether any graph can be written as CSV, so it can be enabled while the row
        // above is not. An active graph is needed all the same.
        Add(rows, MEAS_EXPORT_CSV_ALL, texts::MenuMeas.ExportToCsvAll, active && c.anyCanCsv);
    }
    return rows;
}

AnalyserAction ResolveAnalyserCommand(const AnalyserMenuContext& c, int id)
{
    using A = AnalyserAction;
    // The speed ids are handled before the lists because both the tree list and the graph window
    // offer them. Entering needs an open project; cancelling has no such condition.
    if (id == CMD_ENTER_SPEED)
        return c.projectOpen ? A::EnterSpeed : A::None;
    if (id == CMD_CANCEL_SPEED)
        return A::CancelSpeed;
    // Each list branch ends in a default that returns None, so an id is never passed on to the
    // list or window behind it. This keeps reused numbers apart: 15 gives ExportMarkedToRunup with
    // listId 2 but AddItem with listId 3. A new row in a builder needs its case in the matching
    // switch, or choosing it does nothing.
    if (c.secondListId == ANALYSER_TREND_LIST) {
        switch (id) {
        case CMD_DELETE_TREND: return A::DeleteTrendEntries;
        case CMD_EXPORT_TREND: return A::CopyMarkedListItemsToDisc;
        default: return A::None;
        }
    }
    if (c.listId == ANALYSER_PROJECT_LIST) {
        switch (id) {
        case CMD_NEW_PROJECT: return A::NewProject;
        case CMD_COPY_PROJECT: return A::CopyProject;
        case CMD_RENAME_PROJECT: return A::RenameProject;
        case CMD_DELETE_PROJECTS: return A::DeleteProjects;
        case CMD_CLEAR_PROJECTS: return A::ClearProjects;
        case CMD_CLEAR_CHECKS: return A::ClearProjectChecks;
        case CMD_PROJECT_NOTICES: return A::EditProjectNotes;
        case CMD_EXPORT_TO_ONLINE: return A::WriteMeasuringScript;
        case CMD_LOCK: return A::LockProjects;
        case CMD_UNLOCK: return A::UnlockProjects;
        case CMD_EXPORT: return A::CopyMarkedProjectsToDisc;
        case CMD_EXPORT_TO_ANALYZER: return A::ExportMarkedToAnalyzer;
        case CMD_EXPORT_TO_RUNUP: return A::ExportMarkedToRunup;
        case CMD_SORT_ALPHABETICALLY: return A::SortAlphabetically;
        default: return A::None;
        }
    }
    if (c.listId == ANALYSER_TREE_LIST) {
        switch (id) {
        case CMD_TREE_NEW: return A::AddItem;
        case CMD_COPY_ITEM: return A::CopyItem;
        case CMD_RENAME_ITEM: return A::RenameItem;
        case CMD_DELETE_ITEMS: return A::DeleteItems;
        case CMD_CLEAR_ITEMS: return A::ClearItems;
        case CMD_NEW_BASIC: return A::ShowBasicMeasurementList;
        case CMD_NEW_ADVANCED: return A::NewMeasurement;
        case CMD_INFO: return A::ShowMeasurementInfo;
        case CMD_EDIT: return A::EditTargetMeasurement;
        case CMD_TREE_NOTICES: return A::TreeNotices;
        case CMD_EXPORT_SETS_TO_RUNUP: return A::ExportMarkedSetsToRunup;
        case CMD_VIEW_TREND: return A::ViewTrend;
        case CMD_VIEW_ACTUAL: return A::ViewActualFromTree;
        default: return A::None;
        }
    }
    if (!c.graphWindow)
        return A::None;
    switch (id) {
    case CMD_VIEW_TREND: return A::ViewTrend;
    case CMD_VIEW_ACTUAL: return A::ShowGraphs;
    case CMD_CLEAR_DATA: return A::ClearShownMeasurement;
    case CMD_GRAPH_NOTICES: return A::GraphNotices;
    // An id from the other view gives None here, so a row chosen just before the view changed does
    // not run in the wrong one.
    case CMD_CLEAR_LAST_DATA: return c.trendView ? A::ClearLastData : A::None;
    case CMD_SAVE_DATA: return c.trendView ? A::None : A::SaveData;
    default: return A::None;
    }
}

// ---- keys ---------------------------------------------------------------------------------------

namespace {

// Sets the key to be off, which overrides what the base or graph window had there. A default
// AnalyserKey has set = false and would leave that key in place.
AnalyserKey Off()
{
    return {true, false, {}, false, AnalyserKeyAction::None};
}

// The label and action are filled in even when enabled is false, so a disabled key still carries
// its action.
AnalyserKey Key(const std::wstring& label, bool enabled, AnalyserKeyAction action)
{
    return {true, true, label, enabled, action};
}

}  // namespace

AnalyserSoftKeys BuildAnalyserSoftKeys(const AnalyserMenuContext& c)
{
    using K = AnalyserKeyAction;
    AnalyserSoftKeys out;
    auto& k = out.keys;
    // Measuring is tested before everything else, so an open menu or list does not change the keys
    // of a run.
    if (c.measuring) {
        k[SOFT_KEY_ENTER] = c.manualTrigger ? Key(texts::Buttons.Trigger, true, K::Trigger) : Off();
        k[SOFT_KEY_ESC] = Key(texts::Buttons.Stop, true, K::Stop);
        if (c.graphWindow) {
            out.graphPages = true;
        } else {
            out.clearDisplays = true;
            // Positions 2 and 12 are missing because Stop and Trigger were put there above. With 5
            // to 9 switched off below, all 15 positions are then set.
            for (const int i : {0, 1, 3, 4, 10, 11, 13, 14})
                k[static_cast<std::size_t>(i)] = Off();
        }
        for (std::size_t i = 5; i <= 9; ++i)
            k[i] = Off();
        return out;
    }
    // A list takes precedence over the graph window for key 5, and a list without a key of its own
    // switches it off rather than showing Set.
    if (ListShown(c))
        k[5] = c.listKey5Present ? Key(c.listKey5Label, c.listKey5Enabled, K::ListKey5) : Off();
    else if (c.graphWindow)
        k[5] = Key(texts::Menu.Set, true, K::OpenMainMenu);
    else
        k[5] = Off();
    k[6] = Key(texts::Menu.Sensors, true, K::OpenSensorsMenu);
    k[7] = Key(texts::Menu.Meas, c.graphWindow && !ListShown(c), K::OpenMeasMenu);
    k[8] = Key(texts::Menu.Global, true, K::OpenGlobalMenu);
    k[9] = c.projectOpen ? Key(texts::Menu.CloseProject, true, K::CloseProject)
                         : Key(texts::Menu.MainScreen, true, K::MainScreen);
    // Keys 5 to 9 are already set for all of these states; the branches decide the remaining
    // positions. With a menu or list open those stay unset and a flag asks the base to supply
    // them.
    if (c.menuOpen) {
        out.baseListKeys = true;
    } else if (ListShown(c)) {
        out.baseMenuKeys = true;
    } else if (c.graphWindow) {
        k[SOFT_KEY_ENTER] = Key(texts::Buttons.Start, c.showsActualValues, K::Start);
        if (c.trendView)
            k[SOFT_KEY_ESC] = Key(texts::Buttons.ViewActual, true, K::ViewActual);
        else if (c.treeProject)
            k[SOFT_KEY_ESC] = Key(texts::Buttons.Back, true, K::Back);
        else
            k[SOFT_KEY_ESC] = Key(texts::Menu.CloseProject, true, K::CloseProject);
        out.graphPages = true;
    } else {
        out.clearDisplays = true;
        for (const int i : {0, 1, 2, 3, 4, 10, 11, 12, 13, 14})
            k[static_cast<std::size_t>(i)] = Off();
    }
    return out;
}

namespace {

void SetMenuKeys(AnalyserKeyBar& out, const AnalyserMenuContext& c)
{
    using K = AnalyserKeyAction;
    auto& k = out.keys;
    if (c.measuring) {
        // With a list shown, F8 is left alone during a run because the list owns that key.
        if (!ListShown(c))
            k[KEYBAR_F8] = Off();
        k[KEYBAR_F9] = Off();
        k[KEYBAR_F10] = Off();
        k[KEYBAR_F11] = Off();
        return;
    }
    k[KEYBAR_F8] = Key(texts::Menu.Set, c.graphWindow, K::OpenMainMenu);
    k[KEYBAR_F9] = Key(c.shortcutF9Text, c.shortcutF9Assigned, K::Shortcut);
    k[KEYBAR_F10] = Key(texts::Menu.Meas, c.graphWindow, K::OpenMeasMenu);
    k[KEYBAR_F11] = Key(texts::MenuGlobals.MENU, true, K::OpenGlobalMenu);
}

}  // namespace

AnalyserKeyBar BuildAnalyserKeyBar(const AnalyserMenuContext& c)
{
    using K = AnalyserKeyAction;
    AnalyserKeyBar out;
    if (c.menuOpen) {
        out.baseFunctionKeys = true;
        return out;
    }
    if (ListShown(c)) {
        // The list's keys, with the menu keys beside them; F8 is the list's own ("Set").
        out.baseMenuKeys = true;
        SetMenuKeys(out, c);
        // SetMenuKeys may have filled F8 with the main menu's Set; resetting it to an unset key
        // lets the list's own F8 stand. This must come after the call.
        out.keys[KEYBAR_F8] = {};
        return out;
    }
    out.historyKey = c.graphWindow && !c.trendView && c.setHasHistory;
    if (c.graphWindow) {
        // On later key pages F8 to F11 stay unset, so the base's graph keys can use those
        // positions.
        if (c.firstKeyPage)
            SetMenuKeys(out, c);
        out.baseGraphKeys = true;
        return out;
    }
    SetMenuKeys(out, c);
    // Switches off F2 to F7 (positions 0 to 5) and stops before F8, which SetMenuKeys has just
    // filled.
    for (int i = KEYBAR_F2; i < KEYBAR_F8; ++i)
        out.keys[static_cast<std::size_t>(i)] = Off();
    // Enter and Esc carry an action although shown is false, unlike the result of Off(). Enter is
    // enabled only while a run takes manual triggers.
    out.keys[KEYBAR_ENTER] = {true, false, {}, c.measuring && c.manualTrigger, K::Enter};
    out.keys[KEYBAR_ESC] = {true, false, {}, true, K::Back};
    out.clearArrows = true;
    return out;
}

// ---- measuring helpers --------------------------------------------------------------------------

bool ParseManualValue(const std::wstring& text, double& value)
{
    try {
        const double v = k6120::ParseDouble(text);
        // A value the measurement can store: not-a-number and infinity are no readings.
        if (!std::isfinite(v))
            return false;
        // Written only after the checks, so the caller's variable keeps its old value when the
        // result is false.
        value = v;
        return true;
    } catch (const std::ios_base::failure&) {
        return false;
    }
}

MultiRecordClock ComputeMultiRecordClock(std::int32_t memoryMegabytes, std::int32_t timeUnit, std::int32_t length)
{
    MultiRecordClock out;
    // Widened to 64 bits before the shift: the upper limit of 10000 megabytes is 10,485,760,000
    // bytes, more than 32 bits hold. Zero and negative settings count as 1, giving 1,048,576
    // bytes.
    const std::int64_t megabytes = std::clamp<std::int64_t>(memoryMegabytes, 1, 10000);
    out.byteLimit = static_cast<std::uint64_t>(megabytes) << 20;
    std::int64_t unitTicks = 0;
    switch (timeUnit) {
    case 0: unitTicks = k6120::IntervalClock::TICKS_PER_DAY; break;
    case 1: unitTicks = k6120::IntervalClock::TICKS_PER_HOUR; break;
    case 2: unitTicks = k6120::IntervalClock::TICKS_PER_MINUTE; break;
    default: break;
    }
    // The byte limit is already set at this point, so a run without a usable period is still cut
    // by size.
    if (length <= 0 || unitTicks == 0)
        return out;
    // A length beyond what 64 bits hold in ticks is as good as no cut at all.
    const std::int64_t maxLength = std::numeric_limits<std::int64_t>::max() / unitTicks;
    // Comparing before multiplying avoids signed overflow. With unit 1, a length of 2 gives
    // 72,000,000,000 ticks. In days the cap is reached above 10,675,199, which a 32-bit length can
    // exceed.
    out.period = length > maxLength ? std::numeric_limits<std::int64_t>::max() : length * unitTicks;
    return out;
}

bool IsFolderSwitchDue(bool speedStepRunning, bool clockEnabled, bool clockFired, bool engineExists)
{
    return !speedStepRunning && clockEnabled && clockFired && engineExists;
}

void AddReadingErrors(ReadingErrors& errors, std::uint32_t status, double blockSpeed)
{
    // Flags are only ever set here, so calls for several blocks add up and the caller starts a new
    // reading with a fresh ReadingErrors. For example, status 0x8082 with speed 0 sets stream,
    // overload and noSpeed. Blocks with different speeds can leave both lowSpeed and noSpeed set.
    if (status & 0x8000u)
        errors.stream = true;
    if (status & (0x1u | 0x2u | 0x10u))
        errors.overload = true;
    if (status & 0x100u)
        errors.highSpeed = true;
    if (status & 0x80u) {
        if (blockSpeed > 0.0)
            errors.lowSpeed = true;
        else
            errors.noSpeed = true;
    }
}

// ---- the end of a run under a dialog -------------------------------------------------------------

std::size_t OpenModalLoopCount()
{
    const gui::Ui* ui = gui::Ui::Get();
    // Without a Ui instance the count is 0, so no dialog is reported and steps run at once.
    return ui == nullptr ? 0 : ui->OpenModalWindows().size();
}

bool DeferredRunEnd::RunOrDefer(std::function<void()> steps)
{
    // Stored before polling, so both the immediate and the delayed case run through Poll. An empty
    // function leaves nothing pending and gives false.
    m_steps = std::move(steps);
    return Poll();
}

bool DeferredRunEnd::Poll()
{
    // The comparison is with the count taken by MarkRunStart: if 2 loops were open then, a message
    // box makes 3 and the steps wait until the count is back to 2. They do not start by
    // themselves, so Poll has to be called again.
    if (!m_steps || IsDialogOpen())
        return false;
    // Taken out first: the steps may start the next run, which may end again.
    auto steps = std::move(m_steps);
    // A moved-from std::function may still hold something, so it is emptied explicitly and
    // IsPending is false while the steps run. Doing this after the call would erase steps that a
    // nested RunOrDefer had just stored.
    m_steps = nullptr;
    steps();
    return true;
}
