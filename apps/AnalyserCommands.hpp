#pragma once

#include "platform/gui/Ui.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the analyser screen offers in each of its states, as pure tables: the rows it adds to the
// main and measurement menus with their enabled states, the soft keys of the old interface, the
// key bar of the new one, and which operation a chosen main-menu row runs. The screen fills an
// AnalyserMenuContext from its lists, its data and its engine each time the base asks; nothing is
// cached. No window is needed, so every row and key can be checked against a context.

enum class AnalyserMode { Analyser, Route, Runup, Octave };

// List control ids the screen shows (the main list and the second list).
inline constexpr int ANALYSER_PROJECT_LIST = 2;
inline constexpr int ANALYSER_TREE_LIST = 3;
inline constexpr int ANALYSER_TREND_LIST = 4;

struct AnalyserMenuContext {
    AnalyserMode mode = AnalyserMode::Analyser;
    bool acqcoreBuild = false;
    // The instrument disc is in use (always in vibdesk; acqcore only with "use flash" on).
    bool discInUse = true;

    // Lists: the main list's control id (0 none) and the second list's (0 none), the menu list.
    int listId = 0;
    int secondListId = 0;
    bool menuOpen = false;
    // Of the shown list (the second list when one is shown): rows, and whether any row is marked.
    bool listHasRows = false;
    bool listHasMarks = false;

    // Project list.
    bool selectionLocked = false;       // a project of the selection holds "lock"
    bool selectedLocked = false;        // the selected row's project holds "lock"
    bool selectionHasData = false;      // a project of the selection holds measured data
    bool lockingOffered = false;        // the hardware variant offers locking
    bool rowsAscending = true;          // the rows are in ascending order

    // Tree.
    bool projectOpen = false;
    bool treeProject = true;            // false: a one-point project
    int nodeType = -1;                  // the actual node's type 0..3, -1 none
    bool selectionHasStoredData = false;
    bool selectedHasStoredData = false;

    // Graph window and result set.
    bool graphWindow = false;
    bool trendView = false;
    bool oneMeasurementOpen = false;
    bool setUnsaved = false;
    bool setHasStoredBlocks = false;
    bool setHasHistory = false;
    bool activeGraph = false;
    bool activeHasLimits = false;
    bool activeIsRecord = false;
    bool recordExportPathOk = false;
    bool activeCanUff = false;
    bool activeCanWav = false;
    bool activeCanCsv = false;
    bool anyCanCsv = false;
    bool showsActualValues = false;     // the graph window has an active graph showing actual values

    // Speed of the actual point.
    bool linearSpeedUsable = false;
    bool speedEntered = false;          // the point's speed value is above 0
    bool speedIsVelocity = false;

    // Measuring.
    bool measuring = false;
    bool manualTrigger = false;

    // Keys: the list's own soft key 5 (old interface), the user shortcut on F9 (new interface),
    // whether the base's key page is the first one.
    std::wstring listKey5Label;
    bool listKey5Enabled = false;
    bool listKey5Present = false;
    std::wstring shortcutF9Text;
    bool shortcutF9Assigned = false;
    bool firstKeyPage = true;
};

struct AnalyserMenuRow {
    int id = 0;
    std::wstring text;
    bool enabled = true;

    bool operator==(const AnalyserMenuRow&) const = default;
};

// Main-menu command ids.
enum AnalyserCommandId : int {
    CMD_NEW_PROJECT = 1,
    CMD_COPY_PROJECT = 5,
    CMD_RENAME_PROJECT = 6,
    CMD_DELETE_PROJECTS = 7,
    CMD_CLEAR_PROJECTS = 8,
    CMD_CLEAR_CHECKS = 9,
    CMD_PROJECT_NOTICES = 10,
    CMD_EXPORT = 11,
    CMD_EXPORT_TO_ANALYZER = 14,
    CMD_EXPORT_TO_RUNUP = 15,  // project list; the same number is New in the tree list
    CMD_TREE_NEW = 15,
    CMD_NEW_BASIC = 16,
    CMD_NEW_ADVANCED = 17,
    CMD_INFO = 18,
    CMD_EDIT = 19,
    CMD_COPY_ITEM = 20,
    CMD_RENAME_ITEM = 21,
    CMD_DELETE_ITEMS = 22,
    CMD_CLEAR_ITEMS = 23,
    CMD_TREE_NOTICES = 25,
    CMD_EXPORT_SETS_TO_RUNUP = 26,
    CMD_VIEW_TREND = 27,
    CMD_VIEW_ACTUAL = 28,
    CMD_SAVE_DATA = 29,
    CMD_CLEAR_DATA = 30,
    CMD_CLEAR_LAST_DATA = 31,
    CMD_GRAPH_NOTICES = 32,
    CMD_ENTER_SPEED = 33,
    CMD_CANCEL_SPEED = 34,
    CMD_DELETE_TREND = 38,
    CMD_EXPORT_TREND = 39,
    CMD_EXPORT_TO_ONLINE = 48,
    CMD_LOCK = 49,
    CMD_UNLOCK = 50,
    CMD_SORT_ALPHABETICALLY = 54,
};

// Measurement-menu command ids.
enum AnalyserMeasCommandId : int {
    MEAS_NEW_ADVANCED = 1,
    MEAS_NEW_BASIC = 2,
    MEAS_COPY = 3,
    MEAS_EDIT = 4,
    MEAS_DELETE = 5,
    MEAS_INFO = 6,
    MEAS_EXPORT_UFF = 7,
    MEAS_EXPORT_WAV = 8,
    MEAS_EXPORT_CSV = 9,
    MEAS_EXPORT_CSV_ALL = 10,
    MEAS_EXPORT_RECORDS = 14,
    MEAS_EXPORT_DISC = 15,
    MEAS_LIMITS = 17,
};

std::vector<AnalyserMenuRow> BuildAnalyserMainMenu(const AnalyserMenuContext& ctx);
// The disc export row names the instrument's model ("KM7" replaced as the texts say).
std::vector<AnalyserMenuRow> BuildAnalyserMeasMenu(const AnalyserMenuContext& ctx);

// What a chosen main-menu row runs in the context it was chosen in.
enum class AnalyserAction {
    None,
    EnterSpeed,
    CancelSpeed,
    DeleteTrendEntries,
    CopyMarkedListItemsToDisc,
    NewProject,
    CopyProject,
    RenameProject,
    DeleteProjects,
    ClearProjects,
    ClearProjectChecks,
    EditProjectNotes,
    WriteMeasuringScript,
    LockProjects,
    UnlockProjects,
    CopyMarkedProjectsToDisc,
    ExportMarkedToAnalyzer,
    ExportMarkedToRunup,
    SortAlphabetically,
    AddItem,
    CopyItem,
    RenameItem,
    DeleteItems,
    ClearItems,
    ShowBasicMeasurementList,
    NewMeasurement,
    ShowMeasurementInfo,
    EditTargetMeasurement,
    TreeNotices,
    ExportMarkedSetsToRunup,
    ViewTrend,
    ViewActualFromTree,
    ShowGraphs,
    SaveData,
    ClearShownMeasurement,
    ClearLastData,
    GraphNotices,
};

// The first matching case wins: the speed rows, the trend list, the project list, the tree list,
// the graph window in trend view, in actual view. A row the context does not know gives None.
AnalyserAction ResolveAnalyserCommand(const AnalyserMenuContext& ctx, int id);

// ---- keys ---------------------------------------------------------------------------------------

// What a key runs when pressed.
enum class AnalyserKeyAction {
    None,
    Trigger,        // the manual trigger of the running engine
    Stop,           // stops the run
    Start,
    Back,           // the screen's back operation
    Enter,          // the screen's enter operation
    ViewActual,
    CloseProject,
    MainScreen,
    OpenMainMenu,   // "Set"
    OpenSensorsMenu,
    OpenMeasMenu,
    OpenGlobalMenu,
    ListKey5,       // the shown list's own key 5
    Shortcut,       // the user shortcut of the key
};

struct AnalyserKey {
    bool set = false;    // false: the key is left as the base or graph window set it
    bool shown = false;  // false with set: the key is off
    std::wstring label;
    bool enabled = false;
    AnalyserKeyAction action = AnalyserKeyAction::None;

    bool operator==(const AnalyserKey&) const = default;
};

inline constexpr int SOFT_KEY_COUNT = 15;
inline constexpr int SOFT_KEY_ESC = 2;
inline constexpr int SOFT_KEY_ENTER = 12;

// The old interface's soft-key bar: 15 positions and what the base and graph window add.
struct AnalyserSoftKeys {
    std::array<AnalyserKey, SOFT_KEY_COUNT> keys{};
    bool baseListKeys = false;   // the menu list's keys of the base
    bool baseMenuKeys = false;   // the level/tree list's menu keys of the base
    bool graphPages = false;     // the graph window lays out its pages afterwards
    bool clearDisplays = false;  // the shared displays text is cleared
};
AnalyserSoftKeys BuildAnalyserSoftKeys(const AnalyserMenuContext& ctx);

// The new interface's key bar: F2..F11 at 0..9, then Esc, Enter (arrows only cleared).
inline constexpr int KEYBAR_F2 = 0;
inline constexpr int KEYBAR_F8 = 6;
inline constexpr int KEYBAR_F9 = 7;
inline constexpr int KEYBAR_F10 = 8;
inline constexpr int KEYBAR_F11 = 9;
inline constexpr int KEYBAR_ESC = 10;
inline constexpr int KEYBAR_ENTER = 11;
inline constexpr int KEYBAR_COUNT = 12;

struct AnalyserKeyBar {
    std::array<AnalyserKey, KEYBAR_COUNT> keys{};
    bool baseFunctionKeys = false;  // menu list open
    bool baseMenuKeys = false;      // a level, tree or second list is shown
    bool historyKey = false;        // the PC key H runs the history handler
    bool baseGraphKeys = false;     // the base's graph keys of the current page
    bool clearArrows = false;
};
AnalyserKeyBar BuildAnalyserKeyBar(const AnalyserMenuContext& ctx);

// ---- measuring helpers --------------------------------------------------------------------------

// A typed manual value: the leading number of the text in the "C" conventions; false when the
// text holds no number (or one out of range), which asks again.
bool ParseManualValue(const std::wstring& text, double& value);

// The continuous-saving clock of a multi-record run from the run-up globals: the memory limit in
// bytes (megabytes, 0 counting as 1, at most 10000, times 2^20) and the period in 100-ns ticks
// (length times the unit: 0 days, 1 hours, 2 minutes). A length of 0 or below, or an unknown
// unit, gives period 0: the clock then never cuts by time.
struct MultiRecordClock {
    std::uint64_t byteLimit = 0;
    std::int64_t period = 0;
};
MultiRecordClock ComputeMultiRecordClock(std::int32_t memoryMegabytes, std::int32_t timeUnit, std::int32_t length);

// Whether the measuring tick switches the continuous-saving folder now.
bool IsFolderSwitchDue(bool speedStepRunning, bool clockEnabled, bool clockFired, bool engineExists);

// The reading problems of one finished measurement's block status word.
struct ReadingErrors {
    bool stream = false;
    bool overload = false;
    bool noSpeed = false;
    bool lowSpeed = false;
    bool highSpeed = false;
};
// Adds the bits of one status word (0x8000 stream; 0x1, 0x2, 0x10 overload; 0x100 high speed;
// 0x80 low speed when the block's speed is above 0, else no speed).
void AddReadingErrors(ReadingErrors& errors, std::uint32_t status, double blockSpeed);

// ---- the end of a run under a dialog -------------------------------------------------------------

// The number of modal loops open now (the screen's own, the home screen's below it, dialogs).
std::size_t OpenModalLoopCount();

// The steps of an ended run that close or replace windows (the graph window, the lists). The
// engine's end can arrive while a message box or the graph properties dialog runs its loop over
// the screen; those steps then wait here and run from Poll once that dialog is closed. A dialog
// is a modal loop beyond those that were open when the run started.
class DeferredRunEnd {
public:
    // At the start of a run: the loops open now are the screen's own and those below it.
    void MarkRunStart() { m_baseLoops = OpenModalLoopCount(); }
    // Runs the steps now (true) or keeps them until Poll finds the dialog closed (false). Steps
    // already kept are replaced: one run has one end.
    bool RunOrDefer(std::function<void()> steps);
    // Runs the kept steps when no dialog is open over the screen; true when they ran.
    bool Poll();
    bool IsPending() const { return static_cast<bool>(m_steps); }
    bool IsDialogOpen() const { return OpenModalLoopCount() > m_baseLoops; }
    void Drop() { m_steps = nullptr; }

private:
    std::function<void()> m_steps;
    std::size_t m_baseLoops = 0;
};
