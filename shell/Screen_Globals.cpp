/*
 * Shows the modal settings dialogs for date and time, run-up and the graph template. A cancelled
 * dialog changes nothing here. Accepted run-up and graph settings are copied into the global
 * object first and then saved, so a failed save is logged and reported while the new values stay
 * in use.
 */
#include "dialogs/CDateTimeDialog.hpp"
#include "dialogs/ParamsNewDlg.hpp"
#include "dialogs/RunupGlobalsDlg.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "shell/Screen.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/ClockBar.hpp"

namespace {

// The clock bar of the main window the screen stands in; null when there is none.
widgets::ClockBar* FindClockBar(gui::Window* screen)
{
    gui::Window* main = screen != nullptr ? screen->Parent() : nullptr;
    if (main == nullptr) {
        return nullptr;
    }
    // The first child of that type wins; the cast gives null for other kinds of window.
    for (gui::Window* child : main->Children()) {
        if (auto* bar = dynamic_cast<widgets::ClockBar*>(child)) {
            return bar;
        }
    }
    return nullptr;
}

}  // namespace

void Screen::OpenDateTimeSettings()
{
    bool saved = false;
    {
        CDateTimeDialog dialog;
        dialog.SetSettings(globals);
        saved = dialog.DoModal();
        if (saved) {
            // Runs only after an accepted close, and inside the block, because the dialog is
            // destroyed at its end.
            dialog.SetTime();
        }
    }
    if (!saved) {
        return;
    }
    // Refreshed before saving, so the bar is brought up to date even when the save fails.
    if (widgets::ClockBar* bar = FindClockBar(this)) {
        bar->Refresh();
    }
    if (!instrumentConfig.SaveGlobals()) {
        appLog.WriteFormatted(0, L"Screen::OpenDateTimeSettings: the date format could not be saved");
        ShowOkBox(texts::Messages.Error, texts::Profiles.SettingsNotSaved);
    }
}

void Screen::OpenRunupGlobalsSettings()
{
    Tools::RunupGlobals settings;
    bool saved = false;
    {
        RunupGlobalsDlg dialog;
        dialog.SetSettings(instrumentConfig.runupGlobals);
        saved = dialog.DoModal();
        // Copied out while the dialog still exists; a cancel leaves the copy unused.
        settings = dialog.GetSettings();
    }
    if (!saved) {
        return;
    }
    instrumentConfig.runupGlobals = settings;
    if (!instrumentConfig.SaveRunupGlobals()) {
        appLog.WriteFormatted(0, L"Screen::OpenRunupGlobalsSettings: the run-up settings could not be saved");
        ShowOkBox(texts::Messages.Error, texts::Profiles.SettingsNotSaved);
    }
    // Also runs after a failed save, since the new values are already in force.
    OnGlobalsChanged();
}

void Screen::OpenGraphTemplateSettings()
{
    InstrumentGlobalGraphProperties settings;
    bool saved = false;
    {
        ParamsNewDlgTemplate<InstrumentGlobalGraphProperties> dialog;
        dialog.SetSettings(globalGraphProperties);
        saved = dialog.DoModal();
        settings = dialog.GetSettings();
    }
    if (!saved) {
        return;
    }
    globalGraphProperties = settings;
    if (!instrumentConfig.SaveSpecSettings()) {
        // The template stays in use for this run; the user learns it will not survive a restart.
        appLog.WriteFormatted(0, L"Screen::OpenGraphTemplateSettings: the graph template could not be saved");
        ShowOkBox(texts::Messages.Error, texts::Profiles.SettingsNotSaved);
    }
    OnGraphTemplateChanged();
}
