// The global menu of every screen (old-style list or new-style grid), its commands and the
// shortcut keys that run them.
#include "dialogs/CMeasSettingsDialog.hpp"
#include "dialogs/SettingsDialogOpeners.hpp"
#include "dialogs/SpeedCheckParamDlg.hpp"
#include "shell/AboutDlg.hpp"
#include "shell/CKM7App.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/Screen.hpp"
#include "shell/ScreenServices.hpp"
#include "shell/ShellBoxes.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "shell/ScreenNotes.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/SystemPowerManagement.hpp"
#include "widgets/MyDialogBrightness.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/MainMenuDialog.hpp"

#include <array>
#include <filesystem>

namespace {

bool MenusNewStyle() { return widgets::GetGuiMetrics().IsNewStyle(); }

// The program runs in a window of the desktop (not as the instrument's own screen).
bool WindowMode() { return globals.virtualUseWindow; }

// Either switch is enough: the program-wide flag or the configuration's own setting brings command
// 15 into both menu styles.
bool SpeedCheckEnabled() { return globals.enableSpeedCheck || instrumentConfig.speedCheck.use; }

bool HasBrightnessControl() { return utils::GetSystemPowerManagement().HasBrightness(); }

// The grid's order of the commands.
constexpr std::array<int, MENU_COMMAND_COUNT> GRID_ORDER{0,  1,  2,  5,  3,  4,  6,  7,  8,  9,  10,
                                                         11, 12, 13, 14, 15, 16, 30, 17, 18, 19, 28,
                                                         20, 21, 22, 23, 27, 24, 25, 26, 29, 31};

}  // namespace

bool& LogOffEnabled()
{
    // The caller gets a reference to one flag for the whole program and switches logging off on by
    // assigning to it. It starts as false, so command MENU_COMMAND_LOG_OFF stays out of the menu
    // until then.
    static bool enabled = false;
    return enabled;
}

utils::Hook<void(Screen& over)>& StethoscopeScreenHook()
{
    // A local static is built at the first call, so another source file may fill the hook during
    // its own start-up without depending on the order of initialisation.
    static utils::Hook<void(Screen& over)> hook;
    return hook;
}

utils::Hook<void()>& CalculatorDialogHook()
{
    static utils::Hook<void()> hook;
    return hook;
}

std::wstring MenuCommandName(int command)
{
    // Checked before the text lookup, so that a number outside 0 to MENU_COMMAND_COUNT - 1 gives a
    // visible placeholder.
    if (command < 0 || command >= MENU_COMMAND_COUNT) {
        return L"???";
    }
    if (command == MENU_COMMAND_POWER_OFF) {
        return WindowMode() ? texts::Menu.Exit : texts::MenuGlobals.PowerOff;
    }
    return k6120::GetShortcutActionTextOneLine(command);
}

// Decides whether a command is offered at all. BuildMainMenuItems and RunMenuCommand both ask it,
// so a command shown in the grid is judged again when it runs. The inGrid flag changes the answer
// for 5 and 28 alone: 5 is for callers outside the grid, 28 for the grid.
bool Screen::IsMenuItemEnabled(int command, bool inGrid)
{
    switch (command) {
    case 2:
    case 3: return !WindowMode();
    case 5: return !inGrid && HasBrightnessControl();
    case 7:
    case 8: return HasProfiles();
    case 12: return HasTriggerSettings();
    case 14: return HasGraphProperties();
    case 15: return SpeedCheckEnabled();
    // These numbers keep their place in GRID_ORDER but are refused in both menu styles.
    case 17:
    case 18:
    case 19:
    case 25: return false;
    case 20: return RemoteScriptOnDisc();
    case 22: return HasHelpFile();
    case 21: return CanUpdate();
    case 28: return inGrid && (globals.enableTouchscreen || WindowMode());
    case MENU_COMMAND_LOG_OFF: return LogOffEnabled() && !WindowMode();
    case 31: return HasTestSequence();
    // The range test also refuses -1, the value RunMainMenuGrid starts from before a cell is
    // selected.
    default: return command >= 0 && command < MENU_COMMAND_COUNT;
    }
}

std::vector<MenuItemState> Screen::BuildMainMenuItems(bool inGrid)
{
    std::vector<MenuItemState> items;
    items.reserve(GRID_ORDER.size());
    for (const int command : GRID_ORDER) {
        // Two separate states: availability comes from IsMenuItemEnabled, while the last value can
        // be false for command 11 alone, which stays available but disabled when the screen cannot
        // select a source.
        items.push_back({command, IsMenuItemEnabled(command, inGrid), command != 11 || CanSelectSignalSource()});
    }
    return items;
}

// Each row's id is its command number. The conditions repeat those of IsMenuItemEnabled, so change
// both together: a row offered here but refused there would be dropped by RunMenuCommand without a
// message.
void Screen::FillMainMenu(widgets::MyListBox& menu)
{
    if (HasTriggerSettings()) {
        menu.AddTextRow(MenuCommandName(12), 12, true);
    }
    for (const int command : {1, 6, 13}) {
        menu.AddTextRow(MenuCommandName(command), command, true);
    }
    if (HasGraphProperties()) {
        menu.AddTextRow(MenuCommandName(14), 14, true);
    }
    menu.AddTextRow(MenuCommandName(9), 9, true);
    if (SpeedCheckEnabled()) {
        menu.AddTextRow(MenuCommandName(15), 15, true);
    }
    if (HasProfiles()) {
        menu.AddTextRow(MenuCommandName(8), 8, true);
        menu.AddTextRow(MenuCommandName(7), 7, true);
    }
    menu.AddTextRow(MenuCommandName(24), 24, true);
    if (HasHelpFile()) {
        menu.AddTextRow(MenuCommandName(22), 22, true);
    }
    menu.AddTextRow(MenuCommandName(23), 23, true);
    if (!WindowMode()) {
        menu.AddTextRow(MenuCommandName(2), 2, true);
    }
    // The label carries the name of the present source, so the row is added even when the source
    // cannot be changed; it is then only disabled.
    menu.AddTextRow(utils::Format(L"%s = %s", texts::SignalSource.SignalSource, GetInstrument().GetSourceName()), 11,
                    CanSelectSignalSource());
}

void Screen::RunMainMenuGrid()
{
    CloseMenu(false);
    std::vector<widgets::MenuItem> items;
    for (const MenuItemState& item : BuildMainMenuItems(true)) {
        items.push_back({item.command, item.available, item.enabled});
    }
    m_title = texts::MenuGlobals.MENU;
    if (widgets::CMyStatusBar* bar = GetSecondBar()) {
        bar->SetBarTitle(m_title);
    }
    // Declared outside the block below, so that the answer outlives the dialog.
    int result = 2;
    int command = -1;
    {
        // Gone before the screen takes the keys back.
        widgets::MainMenuDialog dialog(items);
        result = dialog.DoModal();
        command = dialog.GetSelectedId();
    }
    m_title.clear();
    // Result 1 means that a command was chosen; with another result only the clean-up below runs.
    // The title was cleared first because RunMenuCommand sets its own.
    if (result == 1) {
        RunMenuCommand(0, command, {});
    }
    // Needed even after RunMenuCommand, which can return before it reaches its own call, and when
    // no command ran.
    widgets::CMyStatusBar::HideSubBar();
    // The keys go to the screen (or its list) again, as before the menu.
    if (IsLive()) {
        // The command may have ended this screen, so the focus is handed back only while it is
        // live.
        ActivateTopChild();
    }
    UpdateKeyBar();
    OnAfterKey();
}

// The grid and the shortcut keys both run their commands here. The order is fixed: refuse, close
// the menu, show the command's name, run it, then clear the title and hide the bar. A refused
// command leaves the menu and the title as they are.
void Screen::RunMenuCommand(int menuId, int command, const std::wstring& rowText)
{
    (void)menuId, (void)rowText;
    // IsMenuItemEnabled accepts 11 whatever the screen allows, so the source selection needs its
    // own test.
    if (command == 11 && !CanSelectSignalSource()) {
        return;
    }
    // A shortcut can hold a command that is not available at the moment, hence the test at run
    // time. Command 28 is refused with inGrid false, so it is asked a second time as a grid
    // command: with a touchscreen the first answer is false, the second true, and it runs.
    if (!IsMenuItemEnabled(command, false) && !(command == 28 && IsMenuItemEnabled(command, true))) {
        return;
    }
    m_title.clear();
    CloseMenu(true);
    // The command's name heads the screen while it runs (the second bar goes again at the end).
    m_title = MenuCommandName(command);
    if (widgets::CMyStatusBar* bar = GetSecondBar()) {
        bar->SetBarTitle(m_title);
    }
    switch (command) {
    case 1: {
        const SettingsDialogResult result = OpenGlobalSettingsDialog();
        ApplySettingsDialogResult(result.saved, result.rebuildScreen, result.redrawScreen, result.closing);
        break;
    }
    case 2: {
        const SettingsDialogResult result = OpenDisplayDialog();
        ApplySettingsDialogResult(result.saved, result.rebuildScreen, result.redrawScreen, result.closing);
        break;
    }
    case 3:
        OpenKeyboardDialog();
        break;
    case 4: {
        const SettingsDialogResult result = OpenLanguageDialog();
        ApplySettingsDialogResult(result.saved, result.rebuildScreen, result.redrawScreen, result.closing);
        break;
    }
    case 5: {
        widgets::MyDialogBrightness dialog;
        dialog.DoModal();
        break;
    }
    case 6: {
        const SettingsDialogResult result = OpenAppearanceDialog();
        // A redraw counts as saved here, so OnGlobalsChanged runs even when the dialog reports
        // only a changed look.
        ApplySettingsDialogResult(result.saved || result.redrawScreen, result.rebuildScreen, result.redrawScreen,
                                  result.closing);
        break;
    }
    case 7:
        OpenProfilesList();
        break;
    case 8: {
        const std::filesystem::path folder(platform::WideToUtf8(GetPaths().templateFolder));
        std::error_code ec;
        // create_directories returns false when the folder already exists, for instance because it
        // was made in between, so is_directory is asked again before this counts as a failure. An
        // empty folder name fails at once.
        if (GetPaths().templateFolder.empty() ||
            (!std::filesystem::is_directory(folder, ec) && !std::filesystem::create_directories(folder, ec) &&
             !std::filesystem::is_directory(folder, ec))) {
            ShowOkBox(L"Error", L"Could not create KM7Template directory");
            break;
        }
        EditNoticesFile(GetPaths().userNoticesFile, MenuCommandName(8));
        break;
    }
    case 10:
        // -1 names no particular key; RunShortcut passes the index of the key that was pressed.
        EditShortcuts(-1);
        break;
    case 11:
        OpenSignalSourceList();
        break;
    case 12:
        OpenTriggerSettings();
        break;
    case 15:
        OpenSpeedCheck();
        break;
    case 16:
        OpenSensorsMenu();
        break;
    case 20:
        RunRemoteControl();
        break;
    case 21:
        // With a low battery the file choice is not opened.
        if (CanUpdate() && !CheckBatteryLow(false)) {
            ChooseUpdateFile();
        }
        break;
    case 22:
        ShowHelp();
        break;
    case 24: {
        AboutDlg dialog;
        dialog.DoModal();
        break;
    }
    case 23:
        // The bar with the command's name has to go, and the screen be updated, before the picture
        // is taken.
        widgets::CMyStatusBar::HideSubBar();
        Update();
        PrintScreen();
        break;
    case MENU_COMMAND_POWER_OFF:
        appLog.WriteFormatted(0, L"power off item selected");
        // This only posts the close message, so the clean-up after the switch still runs.
        PowerOff(false);
        break;
    case MENU_COMMAND_LOG_OFF:
        appLog.WriteFormatted(0, L"log off item selected");
        PowerOff(true);
        break;
    case 9:
        OpenDateTimeSettings();
        break;
    case 13:
        OpenRunupGlobalsSettings();
        break;
    case 14:
        OpenGraphTemplateSettings();
        break;
    case 27:
        ExportAllToFlash();
        break;
    case 28:
        // The hook is read once into a local, and that same copy is tested and called. An empty
        // hook leaves just a log line.
        if (const auto calculator = CalculatorDialogHook().Get()) {
            calculator();
        } else {
            appLog.WriteFormatted(0, L"Screen::RunMenuCommand: no calculator in this program");
        }
        break;
    case 30:
        if (const auto stethoscope = StethoscopeScreenHook().Get()) {
            appLog.WriteFormatted(0, L"opening stethoscope over %s", ClassName());
            stethoscope(*this);
            appLog.WriteFormatted(0, L"stethoscope closed");
        } else {
            appLog.WriteFormatted(0, L"Screen::RunMenuCommand: no stethoscope in this program");
        }
        break;
    case 31:
        if (HasTestSequence()) {
            StartTestSequence();
        }
        break;
    // Of these only 0 gets this far and does nothing; the others were refused by IsMenuItemEnabled
    // before the switch.
    case 0:
    case 17:
    case 18:
    case 19:
    case 25:
        break;
    default:
        // An enabled command without a case of its own ends here, and the user is told so.
        appLog.WriteFormatted(0, L"Screen::RunMenuCommand: %s is not available", MenuCommandName(command));
        ShowOkBox(MenuCommandName(command), texts::Error.NotAvailable);
        break;
    }
    m_title.clear();
    widgets::CMyStatusBar::HideSubBar();
}

void Screen::ApplySettingsDialogResult(bool saved, bool rebuild, bool redraw, bool closing)
{
    // When the program is closing or the screen is no longer live, none of the changes are applied
    // to it.
    if (closing || !IsLive()) {
        return;
    }
    // The language comes first, so that the redraw and the notification after it already work with
    // the new texts.
    if (rebuild) {
        ApplyLanguage();
    }
    if (redraw) {
        Invalidate(true);
    }
    if (saved) {
        if (MenusNewStyle()) {
            if (gui::Window* main = Parent()) {
                // Posted, so the main window refreshes its keys when it next handles its messages.
                // OnGlobalsChanged below runs in both menu styles.
                main->Post(WM_REFRESH_KEYS);
            }
        }
        OnGlobalsChanged();
    }
}

bool Screen::OpenTriggerSettings()
{
    // False therefore means either that this screen has no trigger settings or that nothing was
    // saved.
    if (!HasTriggerSettings()) {
        return false;
    }
    const bool saved = RunTriggerSettingsDialog();
    if (saved) {
        Update();
    }
    return saved;
}

bool Screen::OpenSpeedCheck()
{
    const bool saved = RunSpeedCheckDialog();
    if (saved) {
        Update();
    }
    return saved;
}

void Screen::RunShortcut(int key)
{
    // The key is an index into globals.shortcuts counted from 0; one outside the list is ignored.
    if (key < 0 || static_cast<std::size_t>(key) >= globals.shortcuts.size()) {
        return;
    }
    const int command = globals.shortcuts[static_cast<std::size_t>(key)];
    if (command == 0) {
        // A key without a command: the user assigns one now.
        m_title = texts::MenuGlobals.Shortcuts;
        if (widgets::CMyStatusBar* bar = GetSecondBar()) {
            bar->SetBarTitle(m_title);
        }
        // The newly assigned command is not run now; that takes another press of the key.
        EditShortcuts(key);
        m_title.clear();
        widgets::CMyStatusBar::HideSubBar();
        return;
    }
    RunMenuCommand(0, command, {});
}

bool Screen::IsShortcutActive(int key)
{
    if (key < 0 || static_cast<std::size_t>(key) >= globals.shortcuts.size()) {
        return false;
    }
    const int command = globals.shortcuts[static_cast<std::size_t>(key)];
    // A key holding 0 is not active, although RunShortcut still answers it by opening the
    // assignment.
    return command >= 1 && (command != 11 || CanSelectSignalSource());
}

std::wstring Screen::GetShortcutText(int key)
{
    if (key < 0 || static_cast<std::size_t>(key) >= globals.shortcuts.size()) {
        return L".";
    }
    const int command = globals.shortcuts[static_cast<std::size_t>(key)];
    // The dot stands for a key without a command as well as for an index outside the list.
    return command > 0 ? MenuCommandName(command) : std::wstring(L".");
}

void Screen::PowerOff(bool logOff)
{
    // The question is asked only when the program is the instrument's own screen; in a desktop
    // window it closes without asking.
    if (!WindowMode()) {
        if (!AskYesNo(logOff ? texts::Messages.LogOffQuestion : texts::Messages.PowerOffQuestion)) {
            return;
        }
    }
    // Written whatever the log level.
    appLog.WriteLine(logOff ? "User Exit (logoff = 1)" : "User Exit (logoff = 0)");
    // Set before the close message is posted, so the choice is in place when the message is
    // handled.
    GetAppRequests().logOff = logOff;
    if (gui::Window* main = Parent()) {
        main->Post(gui::WM_CLOSE);
    }
}
