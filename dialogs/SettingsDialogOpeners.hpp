#pragma once

#include "dialogs/ShortcutsDlg.hpp"

#include <cstdint>
#include <span>

// What the global menu runs for its settings commands: each opener shows its dialog over the
// global settings, takes the result back and does the steps that follow (colours reloaded,
// texts reloaded, the restart question, the clock refreshed, the configuration saved). The
// steps are plain functions too, so a menu or a shortcut can call them without a screen. What
// needs the screen itself (rebuild, redraw) is reported back. User-interface thread.

struct SettingsDialogResult {
    bool saved = false;          // the dialog was closed with Save
    bool rebuildScreen = false;  // texts or key labels changed: the screen builds its children again
    bool redrawScreen = false;   // colours or values shown changed
    bool closing = false;        // the main window is closing (restart)
};

// ---- steps -----------------------------------------------------------------------------------
// The colours of the global colour scheme read again (a missing user scheme falls back to black).
void ReloadColours();
// "Changes will take effect after the application restarts. Restart now?"; Yes marks the run for
// a restart and closes the main window. True for Yes.
bool AskRestartNow();
// The settings of [globals] written to the configuration file; false when that failed.
bool SaveGlobalsConfiguration();
// The clock of the main window reads its date format again.
void RefreshClock();
// The keyboard backlight switched (no keyboard light on this platform: logged only).
void SwitchKeyboardBacklight(bool on);

// ---- openers ---------------------------------------------------------------------------------
SettingsDialogResult OpenGlobalSettingsDialog();
SettingsDialogResult OpenAppearanceDialog();
SettingsDialogResult OpenDisplayDialog();
SettingsDialogResult OpenKeyboardDialog();
SettingsDialogResult OpenLanguageDialog();
// onlyIndex -1 edits every key, else the one key; `offered` in the order the list shows them.
SettingsDialogResult OpenShortcutsDialog(std::int32_t onlyIndex, std::span<const OfferedAction> offered);
