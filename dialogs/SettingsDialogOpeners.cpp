#include "dialogs/SettingsDialogOpeners.hpp"

#include "dialogs/CAppearanceDlg.hpp"
#include "dialogs/CGlobalSettingsDialog.hpp"
#include "dialogs/DisplayDlg.hpp"
#include "dialogs/KeyboardDlg.hpp"
#include "dialogs/LanguageDlg.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "shell/CKM7App.hpp"
#include "shell/Language.hpp"
#include "shell/WindowGeometry.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/ClockBar.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>

namespace {

widgets::ClockBar* FindClockBar(gui::Window* parent)
{
    if (parent == nullptr) {
        return nullptr;
    }
    for (gui::Window* child : parent->Children()) {
        if (auto* clock = dynamic_cast<widgets::ClockBar*>(child)) {
            return clock;
        }
        if (widgets::ClockBar* inner = FindClockBar(child)) {
            return inner;
        }
    }
    return nullptr;
}

void RedrawMainWindow()
{
    if (gui::Window* main = MainWindow()) {
        main->Invalidate(true);
    }
}

}  // namespace

// ---- steps ---------------------------------------------------------------------------------------

void ReloadColours()
{
    widgets::ApplyColorScheme();
    RedrawMainWindow();
}

bool AskRestartNow()
{
    const unsigned answer = widgets::AskYesNo(texts::MenuGlobals.Appearance, texts::Common.RestartNow);
    if (answer != widgets::MB_YES) {
        return false;
    }
    GetAppRequests().restart = true;
    if (gui::Window* main = MainWindow()) {
        main->Post(gui::WM_CLOSE, 0, 0);
    }
    return true;
}

bool SaveGlobalsConfiguration()
{
    const bool general = instrumentConfig.SaveGlobals();
    const bool display = instrumentConfig.SaveDisplayGlobals();
    if (!general || !display) {
        appLog.WriteFormatted(0, L"SaveGlobalsConfiguration: the configuration file was not written");
    }
    return general && display;
}

void RefreshClock()
{
    if (widgets::ClockBar* clock = FindClockBar(MainWindow())) {
        clock->Refresh();
    }
}

void SwitchKeyboardBacklight(bool on)
{
    appLog.WriteFormatted(0, L"SwitchKeyboardBacklight: no keyboard backlight here (%s asked)", on ? L"on" : L"off");
}

// ---- openers -------------------------------------------------------------------------------------

SettingsDialogResult OpenGlobalSettingsDialog()
{
    SettingsDialogResult result;
    CGlobalSettingsDialog dlg;
    dlg.SetGlobals(globals);
    if (!dlg.DoModal(false)) {
        return result;
    }
    result.saved = true;
    const InstrumentGlobals before = globals;
    globals = dlg.GetGlobals();
    if (globals.language != before.language) {
        LoadLanguage(false);
        result.rebuildScreen = true;
    }
    if (globals.dateFormat != before.dateFormat) {
        RefreshClock();
    }
    SaveGlobalsConfiguration();
    result.redrawScreen = true;
    return result;
}

SettingsDialogResult OpenAppearanceDialog()
{
    SettingsDialogResult result;
    CAppearanceDlg dlg;
    dlg.SetGlobals(globals);
    const InstrumentGlobals before = globals;
    if (!dlg.DoModal(false)) {
        // A deleted scheme in use was reset to black at once: show it and keep it.
        if (dlg.GlobalSchemeDeleted()) {
            ReloadColours();
            SaveGlobalsConfiguration();
            result.redrawScreen = true;
        }
        return result;
    }
    result.saved = true;
    int style = 2;
    bool rightButtons = false;
    globals = dlg.GetGlobals(style, rightButtons);
    if (dlg.GlobalSchemeDeleted() || globals.colorScheme != before.colorScheme ||
        globals.colorSchemeName != before.colorSchemeName) {
        ReloadColours();
    }
    if (globals.buttonTextColor != before.buttonTextColor) {
        result.rebuildScreen = true;
    }
    const int styleInUse = layoutGlobals.interfaceStyle < 0 ? 2 : layoutGlobals.interfaceStyle;
    if (style == styleInUse && rightButtons == layoutGlobals.useRightButtons) {
        SaveGlobalsConfiguration();
        result.redrawScreen = true;
        return result;
    }
    // For the next start only: the style in use stays.
    instrumentConfig.layout.facelift = style;
    instrumentConfig.layout.useRightButtons = rightButtons;
    instrumentConfig.SaveUiStyle();
    SaveGlobalsConfiguration();
    result.closing = AskRestartNow();
    result.redrawScreen = !result.closing;
    return result;
}

SettingsDialogResult OpenDisplayDialog()
{
    SettingsDialogResult result;
    DisplayDlg dlg;
    dlg.SetGlobals(globals);
    if (!dlg.DoModal(false)) {
        return result;
    }
    result.saved = true;
    globals = dlg.GetGlobals();
    SaveGlobalsConfiguration();
    result.redrawScreen = true;
    return result;
}

SettingsDialogResult OpenKeyboardDialog()
{
    SettingsDialogResult result;
    KeyboardDlg dlg;
    dlg.SetGlobals(globals);
    if (!dlg.DoModal(false)) {
        return result;
    }
    result.saved = true;
    const bool before = globals.keyboardBacklight;
    globals = dlg.GetGlobals();
    if (globals.keyboardBacklight != before) {
        SaveGlobalsConfiguration();
        SwitchKeyboardBacklight(globals.keyboardBacklight);
    }
    return result;
}

SettingsDialogResult OpenLanguageDialog()
{
    SettingsDialogResult result;
    LanguageDlg dlg;
    dlg.SetGlobals(globals);
    if (!dlg.DoModal(false)) {
        return result;
    }
    result.saved = true;
    const std::wstring before = globals.language;
    globals = dlg.GetGlobals();
    if (globals.language != before) {
        LoadLanguage(false);
        SaveGlobalsConfiguration();
        result.rebuildScreen = true;
        result.redrawScreen = true;
    }
    return result;
}

SettingsDialogResult OpenShortcutsDialog(std::int32_t onlyIndex, std::span<const OfferedAction> offered)
{
    SettingsDialogResult result;
    ShortcutsDlg dlg;
    dlg.offeredActions.assign(offered.begin(), offered.end());
    dlg.actions.assign(globals.shortcuts.begin(), globals.shortcuts.end());
    dlg.onlyIndex = onlyIndex;
    if (!dlg.DoModal(false)) {
        return result;
    }
    result.saved = true;
    std::copy_n(dlg.actions.begin(), std::min(dlg.actions.size(), globals.shortcuts.size()), globals.shortcuts.begin());
    if (!instrumentConfig.SaveShortcuts()) {
        appLog.WriteFormatted(0, L"OpenShortcutsDialog: the shortcuts were not written");
        widgets::ShowMessageBox(texts::Messages.Error, texts::Profiles.SettingsNotSaved);
    }
    result.rebuildScreen = true;
    return result;
}
