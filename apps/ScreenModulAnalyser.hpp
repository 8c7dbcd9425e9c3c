#pragma once

#include "apps/AnalyserCommands.hpp"
#include "engine/AcqCore.hpp"
#include "projects/AnalyzerData.hpp"
#include "settings/MeasDefinition.hpp"
#include "shell/ScreenModul.hpp"
#include "storage/FileSystem.hpp"
#include "utils/Hook.hpp"
#include "utils/ItemOrderFile.hpp"
#include "widgets/Ftion.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AcqCore;
class RecordFileList;
class RoutePreviewWnd;
class RouteGalery;
class TestRunner;
namespace k6120 {
class CGraphWnd;
class DataBuffer;
class IntervalClock;
}
class AnalyserGraphSource;
namespace widgets {
class MyListBox;
class MySelectDlg;
}

// The one screen behind the analyser, route, run-up and octave apps: the project list of the app
// folder, the tree of the open project one level at a time, and the graphs of the actual point.
// The app number given at construction fixes the mode, the folder and the captions for the life
// of the screen. The screen owns its AnalyzerData, graph window, test runner, route preview and
// gallery. User-interface thread only.

// The app numbers the screen serves.
inline constexpr int ANALYSER_APP = 1;
inline constexpr int ROUTE_APP = 2;
inline constexpr int RUNUP_APP = 3;
inline constexpr int OCTAVE_APP = 9;

// Control identifiers of the main list (project list, tree list) and of the second list.
inline constexpr int ANALYSER_LIST_PROJECTS = 2;
inline constexpr int ANALYSER_LIST_TREE = 3;
inline constexpr int ANALYSER_LIST_TRENDS = 4;
inline constexpr int ANALYSER_LIST_BASIC_MEASUREMENTS = 7;
inline constexpr int ANALYSER_LIST_RECORDS = 8;
inline constexpr int ANALYSER_LIST_RECORDS_TO_DISC = 9;

// Window timers of the screen.
inline constexpr unsigned ANALYSER_TIMER_MEASURING = 2;
inline constexpr unsigned ANALYSER_TIMER_TEST = 1111;

// The row marks of the lists.
inline constexpr const wchar_t* ANALYSER_MARK_ALL_MEASURED = L"\u2713";
inline constexpr const wchar_t* ANALYSER_MARK_SOME_MEASURED = L"\u2022";
inline constexpr const wchar_t* ANALYSER_MARK_ATTENTION = L"!";
inline constexpr const wchar_t* ANALYSER_MARK_DISC = L"\u2717";

// The list notification codes the screen handles.
inline constexpr int LIST_ENTER = 1;
inline constexpr int LIST_BACK = 2;
inline constexpr int LIST_LEFT = 3;
inline constexpr int LIST_RIGHT = 4;
inline constexpr int LIST_SELECTION = 8;

// The result code of opening a project folder of the old format.
inline constexpr int OLD_FORMAT_CODE = 4;

// Converts an old project folder in place: (app folder, project name) → 0, OLD_PROJECT_CANCELLED
// or a file error code. The program registers RegisterOldProjectConversion; unset, old projects
// cannot be converted (said to the user).
utils::Hook<int(const std::wstring& folder, const std::wstring& name)>& OldProjectConversion();
inline constexpr int OLD_PROJECT_CANCELLED = -1;
// The project script converter under the progress dialog, as the conversion of old projects.
[[nodiscard]] utils::HookRegistration RegisterOldProjectConversion();

// Checks a point's channel group against the instrument before its graphs are first shown:
// (point's group, AC channels, DC channels its measurements use) → true when the user cancelled.
// The screen framework registers it; unset, every point passes.
utils::Hook<bool(const k6120::ChannelGroupSettings& group, const std::vector<int>& acChannels,
                 const std::vector<int>& dcChannels)>&
PointSettingsCheck();

// The largest value of the buffer's main array over all its stored blocks, read through a clone;
// -infinity without blocks. Throws utils::UtilsError("Data not loaded") for a block that cannot
// be made current.
double MaxSpectrumValueOf(const k6120::DataBuffer& buffer);

// The continuous-saving folder switch of the measuring tick: the engine's modules are held while
// the data close their folder and open the next one (with `newFolder` a trend folder named after
// the clock's cut time), then the clock's due state is reset. Only when the clock is due; true
// when it switched.
bool SwitchContinuousSavingFolder(AcqCore& engine, k6120::AnalyzerData& data, k6120::IntervalClock& clock,
                                  bool newFolder);

// The run over the stored records in progress (null when none runs), for the whole program.
std::unique_ptr<RecordFileList>& ActiveRecordFileList();

// The folder of a run's text export: data\"txt".
std::wstring TextExportFolder();

// Registers the analyser screen as the screen of apps 1, 2, 3 and 9; dropping the handles
// restores the screens registered before.
[[nodiscard]] std::vector<utils::HookRegistration> RegisterAnalyserApps();

// ---- names of the exports ----------------------------------------------------------------------
// "<kind>_<graph>_<yyyy_mm_dd_hh_mm_ss_mmm>": the name of a shown reading, the kind name without
// the characters a file name cannot hold.
std::wstring AnalyserReadingName(const std::wstring& kindName, int graphNumber, std::uint64_t fileTime);
// "<kind>_<graph, three digits>": the name of a graph's history, the kind name without the point
// either.
std::wstring AnalyserHistoryName(const std::wstring& kindName, int graphNumber);
// The WAV full scale of a typed text: the absolute value of a number that is not zero; false for
// zero or no number.
bool ParseWavFullScale(const std::wstring& text, double& fullScale);
// The base of exported record names: the node path with "_" for "/", with "_" and the letter of
// the record's input module when the instrument has more than one.
std::wstring RecordExportBase(const std::wstring& nodePath, std::uint32_t moduleCount, bool isRecord,
                              std::uint32_t channelGroup);

// The analyser's message boxes: through the shell's box hook when one is registered (tests),
// else the program's box. Buttons as the shell's flags; the pressed button's flag.
inline constexpr int ANALYSER_BOX_YES_NO_CANCEL = 0x0D;
int AnalyserBox(const std::wstring& heading, const std::wstring& message, int buttons);

// The name of a tree item as shown.
std::wstring NodeName(const k6120::MeasDefinition& node);

// The state mark of a route state (bit 1 all measured, 4 some measured, 2 a measurement marked).
std::wstring AnalyserStateMark(std::uint8_t routeState);
// The right-hand text of a project row: the level word and the lock word joined by ", ".
std::wstring AnalyserJoinRightText(const std::wstring& text, const std::wstring& lockWord);
// The project names in list order: folder names sorted by byte order, then the saved order
// (names it lists that still exist first, in its order; the others after, alphabetically).
std::vector<std::wstring> AnalyserProjectOrder(std::vector<std::wstring> folders, const std::vector<std::wstring>& saved,
                                               bool hasSaved);
// The number of distinct channels (below `channelCount`) the measurements use.
int AnalyserDistinctChannels(const std::vector<int>& channels, int channelCount);

// ---- names and dialogs of the editing operations ----------------------------------------------------
// The first "<base>%02d" from 01 up that `taken` does not report.
std::wstring AnalyserNumberedName(const std::wstring& base, const std::function<bool(const std::wstring&)>& taken);
// The base of a copy's name: the name cut before its first "_copy", then "_copy".
std::wstring AnalyserCopyBase(const std::wstring& name);
// Two names that one FAT folder (the instrument disc) cannot hold side by side: equal ignoring case.
bool SameFatName(std::wstring_view a, std::wstring_view b);
// The check of a typed project or item name (storage/FileSystem.hpp).
using k6120::CheckAnalyserName;
// The lock code of Lock and Unlock: a setting ("project lock code" of [globals]) that keeps
// projects from being changed by mistake; it is no protection against a user who knows it.
bool IsProjectLockCode(const std::wstring& typed);
// The measurement dialog of a new or copied measurement: true when confirmed, with the settings
// edited. The measurement editing registers it; unset, the settings are taken as they are.
utils::Hook<bool(k6120::MeasSettings& settings)>& ItemMeasurementDialog();
// The notes dialog of a project item: (project folder, item identifier, title) → true when the
// notes changed. Unset: the screens' notes of the item (EditNotesOfItem).
utils::Hook<bool(const std::wstring& folder, std::uint32_t item, const std::wstring& title)>& ItemNotesDialog();

class ScreenModulAnalyser : public ScreenModul {
public:
    // The mode flags; exactly one is set from the app number.
    struct Mode {
        std::uint8_t analyser = 0;
        std::uint8_t route = 0;
        std::uint8_t runup = 0;
        std::uint8_t octave = 0;
    };

    explicit ScreenModulAnalyser(int appNumber);
    ~ScreenModulAnalyser() override;
    std::wstring ClassName() const override { return L"ScreenModulAnalyser"; }

    // ---- virtual operations of the screen bases ----------------------------------------------------
    void CreateContent() override;
    bool CanLeave() override;
    void Leave(int reason) override;
    // The actual node's name while a project is open.
    std::wstring GetTitle() override;
    bool IsBusy() override;
    bool OffersStartNext() override { return false; }
    bool HasSelectedMeasurement();
    // The graph window shows the actual values of the open measuring point's result set.
    bool ShowsOpenPointGraphs();
    void SetupKeys() override;
    void SetupSoftKeys() override;
    // The graph window's toolbar while one exists, else null.
    void* GetGraphToolbar();
    bool OnAfterKey() override;
    void UpdateStatusLine();
    void FillMenu1(widgets::MyListBox& menu) override;
    void FillMainMenu(widgets::MyListBox& menu) override;
    void FillMenu3(widgets::MyListBox& menu) override;
    bool OnBack() override;
    bool OnNextTool();
    bool OnNextAxis();
    bool OnBKey() override;
    void RunMenuCommand(int menuId, int rowId, const std::wstring& rowText) override;
    void OnMenu1Chosen(int menuId, int rowId, const std::wstring& rowText) override;
    void OnMenu3Chosen(int menuId, int rowId, const std::wstring& rowText) override;
    void OnBaseListChosen(int code, int listId, int rowId, const std::wstring& rowText) override;
    void OnOverlayListChosen(int code, int listId, int rowId, const std::wstring& rowText) override;
    // The four refresh hooks: redraw, after the global settings, after the global graph
    // properties, re-layout.
    void RedrawGraphs();
    void OnGlobalsChanged() override;
    void OnGraphTemplateChanged() override;
    void RelayoutGraphs();
    bool HasTestSequence() override;
    bool IsTestRunning() const { return m_testRunner != nullptr; }
    void StartTestSequence() override;
    TestRunner* GetTestRunner() const { return m_testRunner.get(); }
    // The steps of the automatic test sequence (ScreenModulAnalyser_Test.cpp), called by its runner:
    // one level up; one acting step (open the selected item, start or note a reading); one moving
    // step to the next point, machine or, after the last, the first machine again.
    void LeaveLevel();
    void TestAction();
    void NextPoint();
    // Measuring (restart: the base or a multi-record run starts again).
    void StartMeasurement(bool restart) override;
    void RequestStop() override;
    void OnMeasurementEnd() override;
    void OnNewReading() override;
    void PrepareModuleModes() override;
    void OnDetectedValues(bool fromStep) override;
    // Keys when no list or dialog takes them.
    bool OnEnterKey() override;
    bool OnEscapeKey() override;
    bool OnF2Key() override;
    bool OnF3Key() override;
    bool OnArrowKey(int code) override;
    bool OnRightKey() override;
    // The START key of the route lists (new style).
    bool OnStartKey();

    // ---- projects --------------------------------------------------------------------------------
    bool OpenProject(const std::wstring& name);
    bool CloseProject(bool exportQuestion, bool cancelAllowed, bool skipConfirmation);
    // Back from an open project: closes it and lists the projects again with it selected.
    bool CloseAndList();
    void ShowSet();
    void ShowGraphs(bool& cancelled);
    // The graph window's text while the set holds no measurement (none when it has graphs).
    void ShowEmptySetText();
    void EnsureGraphWnd();
    bool OpenPoint(std::int32_t point);
    bool OpenPointAt(std::int32_t point, std::int32_t measurement);
    bool EnterNode(std::int32_t id);
    bool GoUp();
    bool GetSelection(k6120::MeasDefinition*& node, std::int32_t& id, bool& pointFlag);
    // The largest spectrum value of the active graph over all stored blocks; -infinity without
    // blocks. Throws utils::UtilsError("Data not loaded") when a block cannot be made current.
    double MaxSpectrumValue();
    void ShowErrors(const std::vector<std::wstring>& errors);
    // A start that failed after the engine was built: its errors and its record processors' own
    // failures in one box; the end of the run then tells them no second time.
    void ShowStartErrors(std::vector<std::wstring> errors);
    bool IsSelectionLocked();
    bool IsMultiRecord();
    bool IsTrendView();
    bool IsOneMeasurementOpen();
    bool CanEditMeasurement();

    // ---- lists and navigation ----------------------------------------------------------------------
    void ShowProjectList();
    void ShowTree();
    bool GetLevelInfo(int type, k6120::MeasDefinition*& templ, const std::wstring*& word, const std::wstring*& prompt);
    void ShowTrendList();
    void ShowRecordList(int id);
    void CheckPointSettings(bool& cancelled);
    void ShowRouteGallery();
    void MarkProjectForDisc(const std::wstring& name);
    bool CheckSetLoaded();
    std::string NoticeTextOfShownReading();
    void UpdateRouteDiscMark(const std::wstring& name);
    void SortProjectsAlphabetically();
    // The project list's main list window while one is shown (either list identifier), else null.
    widgets::MySelectDlg* GetMainList() const;

    // ---- measuring run -----------------------------------------------------------------------------
    void OnMeasuringTick();
    void EndRun(bool normal);
    void SaveAfterRun();
    void ReportReadingErrors();
    // Prepares the text export of a run: the folder emptied and, with the "txt export" switch on,
    // made again and filled by the engine; false (a message shown) when that failed.
    bool ExportTxt();
    // Measures the point once per stored record of the list, each record installed as the signal
    // source in turn and its readings saved after it; "Multirecord done" at the end.
    void StartRecordFileRun(std::unique_ptr<RecordFileList> records);
    k6120::DataBuffer* AddMeasurementToPoint(const k6120::MeasSettings& settings, bool askName,
                                             const std::wstring& defaultName, int context);
    void AddOverallValueMeasurement(int index);
    void EnterSpeed();
    void CancelSpeed();

    // ---- editing measurements and the basic measurement templates --------------------------------
    // Runs the measurement dialog on the settings; true when confirmed (the settings replaced,
    // the all-channels flag given back when asked for).
    bool EditMeasurement(k6120::MeasSettings& settings, std::uint8_t* outAllChannels);
    void EditTargetMeasurement();
    void ShowMeasurementInfo();
    void EditLimits();
    void NewMeasurement();
    void CopyShownMeasurement();
    // To the graph window when one is open, else under the actual point of the tree list.
    k6120::DataBuffer* AddMeasurement(const k6120::MeasSettings& settings, const std::wstring& name);
    void ShowBasicMeasurementList(int selection);
    void InsertBasicMeasurement();
    void DeleteBasicMeasurement();
    void ViewBasicMeasurement(int index);
    bool OnListKey0() override;
    bool OnOverlayListKey1() override;
    bool OnOverlayListKey2() override;

    // ---- keys and menus ----------------------------------------------------------------------------
    void FollowPoint(bool startAllowed);
    // What the menus and keys depend on, read from the lists, the data and the engine.
    AnalyserMenuContext MenuContext();
    // Runs a row of the main menu ("Set") in the context it was chosen in.
    void RunAnalyserCommand(int id);
    // View Actual from the tree: opens the selected point or measurement and shows its graphs.
    void ViewActualFromTree();
    void OnHistoryKey();
    void ViewTrend();
    // Copies a changed project onto the instrument disc after the user's Yes; No marks it.
    void ExportToDiscQuestion(const std::wstring& name);
    // Hands a record of the record lists to the record export (0 records, 1 instrument disc).
    void ExportRecord(const std::wstring& record, int target);

    // ---- exports -------------------------------------------------------------------------------
    void ExportCsv();
    void ExportCsvAll();
    void ExportUff();
    void ExportWav();
    // Records of the active graph's measurement into the recorder's records or onto the disc.
    void ExportRecords(bool toDisc, const std::vector<std::wstring>& names);
    void ExportMarkedRecords(bool toDisc);
    // The records folder of the active graph's measurement; empty without one.
    std::wstring RecordFolderOfActiveGraph();
    void CopyProjectToDisc(const std::wstring& name);
    void CopyMarkedProjectsToDisc();
    void ExportMarkedToAnalyzer();
    void ExportMarkedToRunup();
    void ExportMarkedSetsToRunup();
    void CopyMarkedListItemsToDisc();
    // Command 5 of the measurement menu: deletes the active measurement after the user's Yes;
    // refused for a measurement made in the PC database.
    void DeleteActiveMeasurement();
    void OnGalleryClosed();
    void OnPreviewClosed();

    // ---- editing projects and the tree ----------------------------------------------------------
    void NewProject(int type);
    void CopyProject();
    void RenameProject();
    void DeleteProjects();
    void ClearProjects();
    void ClearProjectChecks();
    void LockProjects();
    void UnlockProjects();
    void EditProjectNotes();
    void WriteMeasuringScript();
    void AddItem();
    void CopyItem();
    void RenameItem();
    void DeleteItems();
    void ClearItems();
    // Asks once for the marked rows of the tree list, then applies the operation to each until one fails.
    void ApplyToSelectedItems(const std::wstring& heading, const std::wstring& question, const std::wstring& failure,
                              const std::function<bool(int, std::vector<std::wstring>&)>& operation);
    void ClearShownMeasurement();
    void DeleteTrendEntries();
    // Commands 25, 32 and 31 (ScreenModulAnalyser_Notices.cpp): the notes of the selected tree
    // item, the notes of the shown point, the newest stored reading deleted in the trend view.
    void EditTreeNotices();
    void EditGraphNotices();
    void ClearLastData();
    // The notes of the open project's item; true when they changed.
    bool EditItemNotes(std::uint32_t id, const std::wstring& title);
    // Asks the name of a child of the actual item until it is new there; false on Cancel.
    bool AskChildName(std::wstring& name, const std::wstring& prompt, const std::wstring& proposal);

    // ---- state ------------------------------------------------------------------------------------
    int GetAppNumber() const { return m_appNumber; }
    const Mode& GetMode() const { return m_mode; }
    k6120::AnalyzerData& GetData() { return m_data; }
    const std::wstring& GetAppFolderPath() const { return m_appFolderPath; }
    const std::wstring& GetAppFolderName() const { return m_appFolderName; }
    bool IsProjectOpen() const;
    // The control identifier of the main list shown, 0 without one.
    int GetMainListId() const;
    int GetSecondListId() const;
    bool HasGraphWnd() const { return m_graphWnd != nullptr; }
    k6120::CGraphWnd* GetGraphWnd() const { return m_graphWnd.get(); }
    std::uint8_t GetGalleryState() const { return m_galleryState; }
    bool IsInfoShown() const { return m_infoShown != 0; }
    bool IsMeasureEmptyOnly() const { return m_measureEmptyOnly != 0; }
    void SetMeasureEmptyOnly(bool on) { m_measureEmptyOnly = on ? 1 : 0; }
    // Whether the instrument disc is in use: always in vibdesk, in acqcore while "use flash" is on.
    static bool UsesInstrumentDisc();

protected:
    void OnTimer(gui::UINT id) override;

private:
    // Confirms unsaved data of the actual point, never in run-up mode; false when cancelled.
    bool ConfirmUnsaved(bool cancelAllowed);
    void SetModeFromApp();
    void ResetTemplates();
    void CloseChildrenKeepTitle();
    bool OnTreeListEvent(int code, int rowId);
    // True when the project was converted; a failure was shown to the user.
    bool ConvertOldProject(const std::wstring& name);
    void OpenTrendEntry(std::size_t index);
    void ManualTriggerOrCloseNotice();
    bool EngineExists() const;
    void DropEngine();
    // Waits with the window repainted (the pause before a history set loads).
    void Pause(unsigned milliseconds);
    // The identifier of the measurement of the graph window's active graph; -1 without one.
    std::int32_t GraphWndCurrentMeasurement() const;
    const k6120::DataBuffer* ActiveGraphBuffer() const;
    void OnProjectListEvent(int code, const std::wstring& rowText);
    void SelectMainRowById(std::int32_t id);
    void SelectMainRowByText(const std::wstring& text);
    std::wstring ProjectRightText(const std::wstring& name, bool locked);
    std::wstring NoticeMark(const std::wstring& projectFolder, std::uint32_t itemId) const;
    // "(N)": the first letter of the notices word in brackets.
    static std::wstring NoticeMarkText();
    bool CloseNotifyWindow();
    void ToggleOneGraphView();
    // The time of the reading the graph window shows (FILETIME ticks); 0 without one.
    std::uint64_t ShownReadingTime() const;
    std::wstring TreeRowLabel(const k6120::MeasDefinition& child) const;
    std::wstring TreeRowRightText(const k6120::MeasDefinition& child) const;
    std::wstring SortFilePath() const;
    // The app's folder on the instrument disc; empty without a disc.
    std::wstring DiscAppFolder() const;
    // The graph window behind a few calls: made over the work area for the actual node.
    void CreateGraphWnd();
    void SetGraphViewKeys();
    void DeleteGraphWnd();
    void FillGraphWnd();
    void RefreshGraphWnd();
    // Before the history set is replaced or closed: the trend view's graphs draw its buffers.
    void ReleaseHistoryGraphs();
    bool GraphWndKey(int code, int repeat);
    // The key bar's handler of a key action (AnalyserKeyAction); null for none.
    widgets::Ftion* KeyHandler(int action);
    // The result set's enabled measurements.
    std::vector<k6120::DataBuffer*> MeasurementsToRead() const;
    // Asks for one manual value until a number is entered; false when cancelled.
    bool AskManualValue(k6120::DataBuffer& buffer, const std::wstring& title);
    // Asks every manual value; true when nothing else is left to measure.
    bool AskManualValues();
    bool AskStartQuestions(bool& manualOnly);
    // Where record measurements of this start write and after which node they are named.
    void SetRecordTargets();
    // The base's speed step with the point's speed; true when it took the start over.
    bool StartSpeedStepOfPoint();
    bool BuildEngine();
    // The point's speed and the speed step's second value into every module.
    void SetModulesSpeedFromPoint();
    bool AddAndStartEngine(bool restart);
    // The steps of the end of a run that close or replace windows.
    void FinishEndRun(bool normal);
    // The measurement an editing operation works on: the graph window's active one, else the
    // selected measurement of a point's tree list.
    struct MeasurementTarget {
        std::int32_t id = -1;
        const k6120::MeasDefinition* record = nullptr;
        k6120::DataBuffer* buffer = nullptr;
    };
    bool GetTargetMeasurement(MeasurementTarget& target);
    bool RunMeasurementDialog(k6120::MeasSettings& settings, const std::wstring& title, bool viewMode,
                              std::uint8_t* outAllChannels);
    // Editing helpers: the text entry (false on Cancel), a project name checked against the app
    // folder, the move of a project folder here and on the disc, the lock file of the marked
    // projects, the row at a position of the main list.
    bool AskText(const std::wstring& heading, std::wstring& text, int limit, int entryMode);
    // Export helpers: the name entry until a valid name is typed (plain: no point either; the
    // caret before the last point), false on Cancel; the active graph's buffer and number; the
    // default name of its shown reading; the export flags of the menu context.
    bool AskExportName(const std::wstring& heading, std::wstring& name, bool plain, bool caretAtDot);
    k6120::DataBuffer* ActiveExportBuffer();
    int ActiveGraphNumber();
    std::wstring ActiveReadingName();
    void FillExportContext(AnalyserMenuContext& c);
    void ExportMarkedProjects(const std::wstring& destination, const std::wstring& title);
    int CheckNewProjectName(const std::wstring& name, const std::wstring& current) const;
    int MoveProject(const std::wstring& oldName, const std::wstring& newName);
    void ChangeProjectLocks(bool lock);
    void SelectMainRowAt(int index);

    int m_appNumber;
    k6120::AnalyzerData m_data;
    std::unique_ptr<TestRunner> m_testRunner;
    std::unique_ptr<AnalyserGraphSource> m_graphSource;
    std::unique_ptr<k6120::CGraphWnd> m_graphWnd;
    std::unique_ptr<RoutePreviewWnd> m_routePreview;
    std::unique_ptr<RouteGalery> m_routeGallery;
    std::uint8_t m_galleryState = 1;
    std::array<k6120::MeasDefinition, 4> m_templates{};
    Mode m_mode;
    std::wstring m_appFolderPath;
    std::wstring m_appFolderName;
    const std::wstring* m_listCaption = nullptr;
    const std::wstring* m_levelCaption = nullptr;
    const std::wstring* m_appTitle = nullptr;
    std::uint8_t m_infoShown = 0;
    std::uint8_t m_measureEmptyOnly = 0;
    // The user's order of the project list, kept in the mode's file of the "Sort" folder.
    ItemOrderFile m_projectOrder;
    std::vector<std::wstring> m_projectOrderNames;
    std::wstring m_projectOrderPath;
    bool m_projectOrderAlphabetical = false;
    widgets::FtionVoid<ScreenModulAnalyser> m_historyHandler;
    // The steps of an ended run kept while a dialog is open over the screen.
    DeferredRunEnd m_runEnd;
    bool m_recordFailuresTold = false;
};
