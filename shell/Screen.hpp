#pragma once

#include "platform/gui/Window.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "settings/SensorSettings.hpp"
#include "utils/Hook.hpp"
#include "widgets/Ftion.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/MyListBox.hpp"
#include "widgets/MySelectDlg.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace widgets {
class LayerWndRecPreview;
}
namespace k6120 {
class ProjectRecorder;
}
namespace k6120 {
class CGraph;
class CGraphWnd;
}

// The base window of every screen of vibdesk (the home screen and the measuring apps): a child of
// the main window over its display area, with up to three stacked lists (a pop-up menu list, a
// base and an overlay select list, the lists being children of the main window owned by the
// screen), the routing of the instrument keys in both interface styles, the key maps of its
// standard situations and leaving to the home screen. The program keeps a stack of the live
// screens; the newest is the current one. User-interface thread only.

// The instrument-key page of the new interface style: 0 the main page, 1..6 pages of F-key
// functions reached from it.
using KeyPage = int;
inline constexpr KeyPage KEY_PAGE_COUNT = 7;

// Messages of the main window that concern the screens.
inline constexpr gui::UINT WM_OPEN_APP = gui::WM_APP + 0x0A;     // (0, app number); 0 the home screen
inline constexpr gui::UINT WM_REFRESH_KEYS = gui::WM_APP + 0x1E; // set the instrument keys again
inline constexpr gui::UINT WM_KEY_PAGE = gui::WM_APP + 0x20;     // (page, 0)
inline constexpr gui::UINT WM_GO_HOME = gui::WM_APP + 0x24;
// Notifications of the lists to their owner: (code, control id).
inline constexpr gui::UINT WM_MENU_NOTIFY = gui::WM_APP + 5;
inline constexpr gui::UINT WM_LIST_NOTIFY = gui::WM_APP + 6;

// The audio output's state as the volume and mute keys show it; the audio output registers the
// functions. Unset, the volume keys stay disabled and mute does nothing.
struct ScreenAudio {
    // The output level, -50..100; false when there is no audio output.
    utils::Hook<bool(int& level)> getLevel;
    // Ignores levels outside -50..100.
    utils::Hook<void(int level)> setLevel;
    // Whether the last output buffer clipped.
    utils::Hook<bool()> isOverloaded;
    utils::Hook<bool()> isMuted;
    utils::Hook<void(bool mute)> setMuted;
};
ScreenAudio& GetScreenAudio();

// Whether the battery is too low to go on measuring: (ask) → true when it is low and a message
// (ask false) or the question Continue / Stop Meas (ask true, then true only for Stop Meas) was
// shown. The main window registers its battery indicator; unset, the battery never counts as low.
utils::Hook<bool(bool ask)>& BatteryLowCheck();

// The six list heights from the font heights (A value font, B font 5, D the graph value text), the
// margin m, the configured minimum static and dynamic heights and the space limit L (the room
// below the main header bar, times 3 / 2).
widgets::ScreenListMetrics ComputeScreenListMetrics(int a, int b, int d, int m, int minStatic, int minDynamic, int limit);

// The command objects of a machine-model or waveform-animation view in the view's own order, as
// the view's key map binds them, and whether its animation plays. The view implements it.
enum ModelViewCommand : int {
    MODEL_VIEW_ZOOM_IN, MODEL_VIEW_ZOOM_OUT, MODEL_VIEW_PAN_UP, MODEL_VIEW_PAN_DOWN, MODEL_VIEW_PAN_RIGHT,
    MODEL_VIEW_PAN_LEFT, MODEL_VIEW_TILT_UP, MODEL_VIEW_TILT_DOWN, MODEL_VIEW_TURN_LEFT, MODEL_VIEW_TURN_RIGHT,
    MODEL_VIEW_SCALE_UP, MODEL_VIEW_SCALE_DOWN, MODEL_VIEW_SPEED_UP, MODEL_VIEW_SPEED_DOWN, MODEL_VIEW_START,
    MODEL_VIEW_STOP, MODEL_VIEW_FIT, MODEL_VIEW_COMMAND_COUNT
};
class ModelViewCommands {
public:
    virtual ~ModelViewCommands() = default;
    // Null when the view has no such command (its key stays empty).
    virtual widgets::Ftion* GetCommand(ModelViewCommand command) = 0;
    virtual bool IsPlaying() const = 0;
};

// One command of the global menu: its number, whether it can run and whether it is offered at all.
struct MenuItemState {
    int command = 0;
    bool enabled = true;
    bool available = true;
};
// The global menu commands.
inline constexpr int MENU_COMMAND_COUNT = 32;
inline constexpr int MENU_COMMAND_POWER_OFF = 26;
inline constexpr int MENU_COMMAND_LOG_OFF = 29;
// The command's name ("???" outside 0..31); 26 is "Exit" while the program runs in a window.
std::wstring MenuCommandName(int command);

// The global menu offers Log Off (set by the program where the instrument has a log-on; off at
// start).
bool& LogOffEnabled();

// Whether a measurement of the effective kind has a spectral window among its settings.
bool HasSpectralWindowSetting(std::int32_t effectiveKind);

class Screen : public gui::Window {
public:
    Screen();
    ~Screen() override;
    std::wstring ClassName() const override { return L"Screen"; }

    // ---- life cycle ------------------------------------------------------------------------------
    // Prepares the key bars and creates the window over the parent's display area (control id 1).
    bool Create(gui::Window* parent);
    // Runs the screen in its own modal loop over the current one; leaving ends the loop.
    gui::LRESULT RunModal(gui::Window* mainWindow);
    bool IsModal() const { return m_modal; }

    // ---- virtual operations and their defaults ----------------------------------------------------
    virtual void OnOpened() {}
    virtual void CreateContent() = 0;
    virtual bool CanLeave() { return true; }
    virtual void Leave(int reason) = 0;
    virtual std::wstring GetTitle() = 0;
    virtual bool IsBusy() { return false; }
    virtual bool OffersStartNext() { return false; }
    virtual bool IsStartNextEnabled() { return false; }
    virtual bool IsStartHidden() { return false; }
    // New style: the key page becomes the argument and the main window refreshes the keys.
    virtual void OnSelectKeyPage(int page);
    virtual int GetHeaderItemCount() { return 2; }
    virtual bool CanSelectSignalSource() { return true; }
    virtual bool HasTriggerSettings() { return true; }
    // The trigger settings and the speed check of the global menu; after a save the module
    // slots (or the speed check settings) and the configuration file take the result.
    virtual bool OpenTriggerSettings();
    virtual bool OpenSpeedCheck();
    virtual bool HasGraphProperties() { return true; }
    virtual bool HasProfiles() { return true; }
    virtual void SetupKeys() = 0;
    virtual void SetupSoftKeys() = 0;
    // The record preview layer while one is shown (not owned), else null.
    virtual widgets::LayerWndRecPreview* GetPreviewLayer() = 0;
    // After every routed key and list notification; its result is the key's.
    virtual bool OnAfterKey() = 0;
    virtual void FillMenu1(widgets::MyListBox& menu) { (void)menu; }
    // The sensors menu: the instrument's AC, DC and tacho inputs, the "All" rows and the settling
    // prolongation (row id = index * 256 + kind).
    virtual void FillSensorsMenu(widgets::MyListBox& menu);
    virtual void FillMenu3(widgets::MyListBox& menu) { (void)menu; }
    // The global menu as a list (old style): the rows of the commands this screen offers.
    virtual void FillMainMenu(widgets::MyListBox& menu);
    virtual bool OpenMenu1();
    virtual bool OpenSensorsMenu();
    virtual bool OpenMenu3();
    virtual bool OpenMainMenu();
    virtual bool OnBack();
    virtual bool OnEnterKey() { return false; }
    virtual bool OnEscapeKey() { return false; }
    virtual bool OnTabKey() { return false; }
    virtual bool OnF2Key() { return false; }
    virtual bool OnF3Key() { return false; }
    virtual bool OnF10Key() { return false; }
    virtual bool OnListKey0() { return false; }
    virtual bool OnListKeyReserved() { return false; }
    virtual bool OnListKey3() { return false; }
    virtual bool OnBaseListKey1() { return false; }
    virtual bool OnBaseListKey2() { return false; }
    virtual bool OnBaseListProperties() { return false; }
    virtual bool OnOverlayListKey1() { return false; }
    // Deletes the selected profile of the profiles list (after a question); false for other lists.
    virtual bool OnOverlayListKey2();
    // The header of the selected record or WAV file of the signal-source list; false for others.
    virtual bool OnOverlayListProperties();
    virtual bool OnArrowKey(int code) { (void)code; return false; }
    virtual bool OnSpaceKey() { return false; }
    virtual bool OnLeftKey() { return OnArrowKey(gui::VK_LEFT); }
    virtual bool OnRightKey() { return OnArrowKey(gui::VK_RIGHT); }
    virtual bool OnUpKey() { return OnArrowKey(gui::VK_UP); }
    virtual bool OnDownKey() { return OnArrowKey(gui::VK_DOWN); }
    virtual bool LeaveToHome();
    virtual bool GoHome();
    virtual bool CanGoHome() { return false; }
    virtual bool OnBKey() { return false; }
    virtual void OnMenu1Chosen(int menuId, int rowId, const std::wstring& rowText) { (void)menuId, (void)rowId, (void)rowText; }
    virtual void OnSensorsMenuChosen(int menuId, int rowId, const std::wstring& rowText);
    virtual void OnMenu3Chosen(int menuId, int rowId, const std::wstring& rowText) { (void)menuId, (void)rowId, (void)rowText; }
    // Runs a global menu command (row id = command number); a disabled command does nothing.
    virtual void RunMenuCommand(int menuId, int rowId, const std::wstring& rowText);
    virtual bool UsesSystemPrintScreen() { return false; }
    // A picture of the screen window in the disc's "images" (the name asked), or the capture of
    // the desktop's print screen when the screen uses it.
    virtual void PrintScreen();
    virtual void BeforePrintScreen() {}
    virtual void AfterPrintScreen() {}
    // The base screen's own base list is the update file list (id 1): a ".driver" package is
    // installed, any other file has the update batch prepared.
    virtual void OnBaseListChosen(int code, int listId, int rowId, const std::wstring& rowText);
    // The overlay lists of the global menu: the signal sources (5) and the profiles (6).
    virtual void OnOverlayListChosen(int code, int listId, int rowId, const std::wstring& rowText);
    virtual void OnSensorsChanged() {}
    virtual void OnGlobalsChanged() {}
    virtual void OnGraphTemplateChanged() {}
    virtual void OnSourceChanged() {}
    virtual bool CanUpdate() { return false; }
    virtual void RunShortcut0() { RunShortcut(0); }
    virtual void RunShortcut1() { RunShortcut(1); }
    virtual void RunShortcut2() { RunShortcut(2); }
    virtual void RunShortcut3() { RunShortcut(3); }
    virtual void RunShortcut4() { RunShortcut(4); }
    virtual void RunShortcut5() { RunShortcut(5); }
    virtual void RunShortcut6() { RunShortcut(6); }
    virtual void RunShortcut7() { RunShortcut(7); }
    virtual void RunShortcut8() { RunShortcut(8); }
    virtual bool HasTestSequence() { return false; }
    virtual bool SuppressesUsedSensorsMessage() { return false; }
    virtual void StartTestSequence() {}

    // ---- global menu commands and shortcut keys ---------------------------------------------------
    // Whether a global command can run here; in the grid (new style) or in the old-style list.
    bool IsMenuItemEnabled(int command, bool inGrid);
    // The 32 commands in the grid's order with their states.
    std::vector<MenuItemState> BuildMainMenuItems(bool inGrid);
    // Shortcut key 0..8: its command through RunMenuCommand; an unassigned key has nothing to run.
    void RunShortcut(int key);
    bool IsShortcutActive(int key);
    // The name of the key's command, "." when unassigned.
    std::wstring GetShortcutText(int key);
    // Ends the program (after a question on the instrument): the log line, the log-off request and
    // WM_CLOSE to the main window.
    void PowerOff(bool logOff);
    // New style: the global menu as a grid dialog; the chosen command runs.
    void RunMainMenuGrid();

    // The battery check before a measurement or an update (see BatteryLowCheck).
    bool CheckBatteryLow(bool ask);

    // ---- services of the global menu: update, driver package, language, help, remote control ----
    // The update files of the update folder as the base list (id 1); a message when there is none.
    void ChooseUpdateFile();
    // A driver package chosen in the update list: nothing can be installed from it here, so it
    // ends on the failure path; the package stays, the work folder goes.
    void InstallDriver(int code, int listId, const std::wstring& fileName);
    void DriverInstallFailed(const std::wstring& savedDirectory, const std::wstring& workFolder);
    // Loads the configured language (or the first that loads) and relabels the keys and the
    // main window.
    void ApplyLanguage();
    // The disc's "remote.sh" with /bin/sh from the disc root, only where disc commands are allowed.
    void RunRemoteControl();
    // The help page of the language (else English, else the last language folder) in the help
    // dialog; nothing without a page.
    void ShowHelp();

    // ---- sensors menu and channel settings (Screen_Sensors.cpp) ---------------------------------
    void OpenAcChannelDialog(std::uint32_t channel);
    void OpenAllAcDialog();
    void OpenAllBearingsDialog();
    void OpenAllIsoDialog();
    void OpenDcChannelDialog(std::uint32_t channel);
    void OpenAllDcDialog();
    void OpenTachoDialog(std::uint32_t module);
    void OpenAllTachoDialog();
    void OpenSettlingProlongation(const std::wstring& rowText);
    // An app with its own sensors puts channels 0..count-1 into the instrument while it runs;
    // RestoreAppChannels hands the app's (possibly edited) settings back into `out` and gives the
    // instrument its own again.
    void ApplyAppChannels(const k6120::SensorSettings* settings, int count);
    void RestoreAppChannels(k6120::SensorSettings* out, int count);
    // `setup`: one channel group per module slot; the used channels (global numbers) whose new
    // sensors differ from the instrument's are shown to the user and put into the instrument.
    void CheckAndApplyChannels(const std::vector<k6120::ChannelGroupSettings>& setup, std::vector<bool> usedAc,
                               std::vector<bool> usedDc);
    // Where a record plays from a position past its start: how the analysis starts (the question
    // unless `noQuestion`, after the configured choice).
    void ConfirmRecordStart(bool noQuestion);
    // 0 (and a message) when a tacho's pulses per rotation is invalid, else 1.
    int CheckTachoPulses();

    // ---- profiles, signal sources and shortcuts (Screen_Profiles.cpp) --------------------------
    void OpenProfilesList();
    void FillProfilesList();
    // Asks for a name and saves the settings as that profile; the name, or empty.
    std::wstring CreateProfile();
    // After the configuration changed as a whole (a profile or the factory settings loaded).
    void ApplyLoadedSettings();
    void OpenSignalSourceList();
    // The shortcuts dialog with the key preselected (-1: none).
    void EditShortcuts(int key);

    // ---- settings dialogs of the global menu (Screen_Globals.cpp) -------------------------------
    // Date and time: the dialog on a copy of the global settings; after a save the clock is set,
    // the clock bar redrawn and the settings written to the configuration.
    void OpenDateTimeSettings();
    // Run-up globals: the dialog on a copy of the run-up settings; after a save they are stored,
    // written to the configuration and the screen refreshes itself (OnGlobalsChanged).
    void OpenRunupGlobalsSettings();
    // Menu command 14: the graph template (globalGraphProperties) in its parameter dialog; on
    // Save it is stored, written to [SPEC SETTINGS] and OnGraphTemplateChanged runs.
    void OpenGraphTemplateSettings();

    // ---- child lists --------------------------------------------------------------------------
    // The first of menu list, overlay list, base list and the screen gets the focus; the others are
    // disabled (old style) or hidden (new style); the base list hides under an overlay list.
    void ActivateTopChild();
    void CloseAll();
    void CloseMenu(bool activate);
    void CloseBaseList(bool activate);
    void CloseOverlayList(bool activate);
    bool ShowBaseList(int id);
    bool ShowOverlayList(int id);
    std::unique_ptr<widgets::MySelectDlg> NewSelectList(int id);
    void RefreshTopList();
    void UpdateHeader();
    // Opens a menu list with the id and fills it; a second open of the same id closes it.
    bool OpenMenu(int id);
    // The key of menu 1..4 in the main window's coordinates; empty without key bar.
    gui::Rect MenuKeySpan(int id) const;
    widgets::MyListBox* GetMenuList() const { return m_menuList.get(); }
    widgets::MySelectDlg* GetBaseList() const { return m_baseList.get(); }
    widgets::MySelectDlg* GetOverlayList() const { return m_overlayList.get(); }
    // The overlay list, else the base list, else null.
    widgets::MySelectDlg* GetTopSelectList() const;
    // The client rectangle below the main header bar.
    gui::Rect GetWorkRect() const;
    widgets::CMyStatusBar* GetMainBar() const { return m_mainBar.get(); }
    widgets::CMyStatusBar* GetSecondBar() const { return m_secondBar.get(); }
    const std::wstring& GetScreenTitle() const { return m_title; }
    void SetScreenTitle(const std::wstring& title) { m_title = title; }

    // ---- keys -----------------------------------------------------------------------------------
    // One instrument key (a key-down with its message flags); the result of OnAfterKey.
    bool OnKey(int code, gui::LPARAM flags);
    // The old interface style's fixed routing; true when the key was handled or swallowed.
    bool OnKeyClassic(int code, gui::LPARAM flags);
    void UpdateKeyBar();
    void NextKeyPage();
    KeyPage GetKeyPage() const { return m_keyPage; }
    bool IsKeyPageAvailable(KeyPage page) const { return page >= 0 && page < KEY_PAGE_COUNT && m_pageAvailable[static_cast<std::size_t>(page)]; }
    bool HasKeyPages() const { return m_hasPages; }
    // Old style: 1 at an arrow's press, one more for every auto-repeat that acted (cursor speed-up).
    int GetArrowAcceleration() const { return m_arrowAcceleration; }

    void SetMenuListSoftKeys();
    void SetSelectListSoftKeys();
    void SetMenuListKeys();
    void SetSelectListKeys(bool clearRest);
    // New style, graph screens; `mode` is the graph tool page (0 main, 1 record preview, 2 zoom and
    // move, 3 control, 4 band ranges). The graph window's active graph is the one the keys act on.
    void SetGraphKeys(k6120::CGraphWnd* graphWnd, int mode);
    // The same for a screen with one graph and its own commands; the preview may be null.
    void SetSingleGraphKeys(k6120::CGraph* graph, widgets::LayerWndRecPreview* preview, int mode, bool spectralOnF4,
                            bool noSpectral);
    // Hands the arrows and F-keys to the record preview (switched on with keys) until a key map
    // without it is set.
    void SetPreviewKeys(widgets::LayerWndRecPreview* preview);
    // Machine-model and waveform-animation views: 0 main, 1 zoom/move/rotate, 2 speed and scale.
    void SetModelViewKeys(ModelViewCommands* view, int mode);
    // The volume keys' label: the speaker symbol with the level (+50) or the overload text.
    std::wstring GetVolumeLabel() const;
    bool IsVolumeAboveMin() const;
    bool IsVolumeBelowMax() const;
    void VolumeUp();
    void VolumeDown();
    void ToggleSpeakersMute();
    // The find dialog on the overlay list, else the base list; on OK the first row with the found
    // text is selected (else the first row). False when there is no list or the user cancelled.
    bool FindInList();
    // Old style F4: English and Czech in turn, only when the other language's file exists.
    void ToggleLanguage();
    // The instrument keys' page selectors, for the screens' key maps: page 0..6, next page, none.
    widgets::Ftion* PageSelector(KeyPage page);
    widgets::Ftion* NextPageHandler() { return &m_nextPageHandler; }
    widgets::Ftion* NoPageHandler() { return &m_noPageHandler; }

    // The handler objects a screen binds in its key maps.
    struct KeyHandlers {
        widgets::FtionBool<Screen> menu1, sensorsMenu, menu3, mainMenu;
        widgets::FtionBool<Screen> back, enter, escape, tab, f2, f3, f10;
        widgets::FtionBool<Screen> listKey0, listKeyReserved, listKey3, baseListKey1, baseListKey2, overlayListKey1,
            overlayListKey2, baseListProperties, overlayListProperties;
        widgets::FtionBool<Screen> space;
        widgets::FtionBool<Screen> left, right, up, down;
        widgets::FtionBool<Screen> leaveToHome, goHome;
        widgets::FtionBool<Screen> find;
        widgets::FtionVoid<Screen> volumeUp, volumeDown, mute;
        std::array<widgets::FtionVoid<Screen>, 9> shortcuts;
        explicit KeyHandlers(Screen* s);
    };
    KeyHandlers& Handlers() { return m_handlers; }

protected:
    int OnCreate() override;
    void OnNcDestroy() override;
    gui::LRESULT WindowProc(const gui::Msg& msg) override;
    // WM_APP+5 from the menu list.
    virtual gui::LRESULT OnMenuNotify(int code, int listId);
    // WM_APP+6 from a select list.
    gui::LRESULT OnListNotify(int code, int listId);

    // Set by a key map that handed the keys to the record preview layer.
    bool m_previewKeys = false;
    widgets::LayerWndRecPreview* m_previewLayer = nullptr;

private:
    void SetKeyPage(KeyPage page);
    void SetKeyPage0() { SetKeyPage(0); }
    void SetKeyPage1() { SetKeyPage(1); }
    void SetKeyPage2() { SetKeyPage(2); }
    void SetKeyPage3() { SetKeyPage(3); }
    void SetKeyPage4() { SetKeyPage(4); }
    void SetKeyPage5() { SetKeyPage(5); }
    void SetKeyPage6() { SetKeyPage(6); }
    void NoKeyPage() {}
    void RecomputeKeyPages();
    bool IsSoftKeyDisabled(int code) const;
    bool LeaveChecked(bool resetPage);
    bool ClassicArrow(int code, gui::LPARAM flags);
    void DestroyList(std::unique_ptr<widgets::MyListBox>& list);
    void DestroySelectList(std::unique_ptr<widgets::MySelectDlg>& list);
    bool ToggleMarkingOfTop();
    bool ToggleSortOfTop();
    bool PageUpOfTop();
    bool PageDownOfTop();
    void MenuUp();
    void MenuDown();
    void MenuEnter();
    void MenuCancel();
    void ListUp();
    void ListDown();
    void ListLeft();
    void ListRight();
    void ListEnter();
    void ListEscape();
    void ListCancel();
    // Header bars: the main bar's bottom edge (0 without bars) and the second bar's.
    int CreateHeaderBars();
    int MainBarBottom() const;
    int SecondBarBottom() const;
    // Makes the screen's bars the current header bars (null: none).
    static void RegisterHeaderBars(Screen* screen);
    std::vector<const widgets::Ftion*> AllHandlers() const;

    void ApplySettingsDialogResult(bool saved, bool rebuild, bool redraw, bool closing);
    void RunAcDialogOverAll(int kind);

    bool m_modal = false;
    // The instrument's own settings of the channels an app replaced (ApplyAppChannels).
    std::vector<k6120::SensorSettings> m_savedAppChannels;
    std::array<bool, KEY_PAGE_COUNT> m_pageAvailable{};
    bool m_hasPages = false;
    int m_arrowRepeat = 0;
    int m_arrowAcceleration = 1;
    KeyPage m_keyPage = 0;
    std::wstring m_title;
    std::unique_ptr<widgets::MyListBox> m_menuList;
    std::unique_ptr<widgets::MySelectDlg> m_baseList;
    std::unique_ptr<widgets::MySelectDlg> m_overlayList;
    std::unique_ptr<widgets::CMyStatusBar> m_mainBar;
    std::unique_ptr<widgets::CMyStatusBar> m_secondBar;
    KeyHandlers m_handlers;
    std::array<widgets::FtionVoid<Screen>, KEY_PAGE_COUNT> m_pageHandlers;
    widgets::FtionVoid<Screen> m_nextPageHandler;
    widgets::FtionVoid<Screen> m_noPageHandler;
    // Handlers the list keys of the new style call.
    widgets::FtionVoid<Screen> m_menuUp, m_menuDown, m_menuEnter, m_menuCancel;
    widgets::FtionVoid<Screen> m_listUp, m_listDown, m_listLeft, m_listRight, m_listEnter, m_listEscape,
        m_listCancel;
    widgets::FtionBool<Screen> m_listMarking, m_listSort, m_listPageUp, m_listPageDown;
};

// Sends the channel settings of every instrument-hardware module whose channels changed to its
// front-end (with a "Saving..." notice); false when the hardware cannot be reached.
bool SetHwChannels();
// The header of a stored record, read only (its name as the title).
void ShowRecordProperties(k6120::ProjectRecorder& record);
// A stethoscope screen run modally over the given one, and the calculator: registered by the
// program; unset, the command is logged and does nothing.
utils::Hook<void(Screen& over)>& StethoscopeScreenHook();
utils::Hook<void()>& CalculatorDialogHook();
// Copies the projects of the data folder to the instrument disc under the progress view; false
// when it was cancelled or failed (the job shows why).
bool ExportAllToFlash();

// The current screen (the newest live one), or null.
Screen* GetCurrentScreen();
// The live screens in creation order; the back is the current one.
const std::deque<Screen*>& GetScreenStack();
// Bottom edge of the current screen's main header bar (0) and, new style, of its second bar (1),
// plus the top of the display area, in main-window coordinates.
int GetWorkAreaTop(int which);
