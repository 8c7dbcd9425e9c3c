/*
 * Runs a screen that shows either a list of project folders or the window of one open project;
 * m_window decides which, and GetProjectList returns null as soon as a window exists. The list
 * commands ask for a name or a confirmation, pass the work to the project data methods, and those
 * that change projects rebuild the list. Choosing a row builds a window linked back to the screen
 * by callbacks; closing saves through that window before destroying it. A measurement gives the
 * screen an engine fed with the window's buffers, and OnMeasEnd winds it up once it has stopped or
 * failed to start.
 */
#include "balancing/ScreenModulProject2.hpp"

#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "storage/DiscTransfers.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "units/DateText.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/MySelectDlg.hpp"

#include <algorithm>
#include <exception>

using widgets::BtnKeyboard;
using widgets::FnKeyBar;

namespace {

// Builds other than the acqcore one use the disc unconditionally; an acqcore build does so when
// globals.useFlash is set. CreateContent asks this before importing projects.
bool Project2UsesInstrumentDisc() { return !GetInstrument().IsAcqcoreBuild() || globals.useFlash; }

// The local date and time of a folder's last write.
std::wstring FolderDateText(const platform::FileTime& lastWrite)
{
    platform::FileTime time = lastWrite;
    // Zero ticks count as no date at all, so the row shows the current time instead of the start
    // of the file time scale.
    if (time.ticks == 0) {
        time = platform::GetSystemTimeAsFileTime();
    }
    // The shift to local time has to come before the split into fields, because day, month and
    // year can change with it as well as the hour.
    const platform::SystemTime local = platform::FileTimeToSystemTime(platform::FileTimeToLocalFileTime(time));
    return k6120::FormatDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);
}

// What an error of a project command shows: the error wrapped in the command's text (the English
// text goes to the log). A user abort is caught before and shown unchanged.
void ShowWrapped(const utils::UtilsError& error, const std::wstring& text, const wchar_t* logText)
{
    utils::UtilsError(text, logText, error).Show();
}

}  // namespace

ScreenModulProject2::ScreenModulProject2() = default;

ScreenModulProject2::~ScreenModulProject2()
{
    // SetupKeys gives the key bar the addresses of these two member handlers. They are withdrawn
    // here, before the members are destroyed, so the bar keeps no pointer into a dead screen.
    for (const widgets::Ftion* key : {static_cast<const widgets::Ftion*>(&m_escapeKey), static_cast<const widgets::Ftion*>(&m_enterKey)}) {
        FnKeyBar::ForgetHandler(key);
    }
    DestroyProjectWindow();
}

// ---------------------------------------------------------------------------------------------
// Folders and the list

std::wstring ScreenModulProject2::GetProjectsFolder() const
{
    return utils::JoinPath(GetPaths().dataFolder, GetAppFolderName());
}

// Null means "not in list mode": no base list, a base list with another id, or a project window
// open. The list commands, the menus and UpdateTitle rely on that one test, so its conditions must
// stay together.
widgets::MySelectDlg* ScreenModulProject2::GetProjectList() const
{
    widgets::MySelectDlg* list = GetBaseList();
    return list != nullptr && static_cast<int>(list->Id()) == PROJECT_LIST_ID && !m_window ? list : nullptr;
}

// Without a project list the result is empty, which callers treat as nothing marked. The index
// that GetMarkedTexts also delivers is dropped here; AskMarked is the variant that keeps it.
std::vector<std::wstring> ScreenModulProject2::GetMarkedNames() const
{
    std::vector<std::wstring> names;
    int first = 0;
    if (const widgets::MySelectDlg* list = GetProjectList()) {
        list->GetMarkedTexts(names, first);
    }
    return names;
}

void ScreenModulProject2::ShowProjectList()
{
    // Closes an open project first, saving it, and removes the record preview. GetProjectList
    // returns null while m_window is set, so the list could not be used by the commands otherwise.
    Leave(0);
    widgets::NotifyWndGuard notice(texts::Messages.Loading);
    // The title is read before CloseAll and written back after it, so the heading outlasts the
    // closing of the child windows. CloseProject does the same.
    const std::wstring title = GetScreenTitle();
    CloseAll();
    SetScreenTitle(title);
    // On failure the method returns without a list, which is why callers test GetProjectList again
    // before they select a row.
    if (!ShowBaseList(PROJECT_LIST_ID) || GetBaseList() == nullptr || !GetBaseList()->IsLive()) {
        appLog.WriteFormatted(0, L"ScreenModulProject2::ShowProjectList: no list window");
        return;
    }
    widgets::MySelectDlg* list = GetBaseList();
    // The list lies over the screen's own window (both are children of the main window).
    list->BringToTop();
    list->title = texts::MenuProject.ProjectList;
    list->SetMultiSelect(true);
    list->enterAllowed = true;
    list->enterLabel = texts::Buttons.Ok;
    list->escAllowed = true;
    list->escLabel = texts::Menu.MainScreen;
    list->f8Label = texts::Menu.Project;
    list->rightAllowed = true;

    std::vector<k6120::FindData> found;
    k6120::ListProjectDirs(found, GetProjectsFolder(), L"", L"*");
    // Names are compared character by character, without regard to numbers or language: "Pump10"
    // comes before "Pump2", and "Zeta" before "alpha".
    std::sort(found.begin(), found.end(),
              [](const k6120::FindData& a, const k6120::FindData& b) { return a.name < b.name; });
    for (const k6120::FindData& entry : found) {
        if (!ProjectExists(entry.name)) {
            continue;
        }
        list->AddRow(entry.name, {}, 0, 0, {}, 0, {}, {}, 0, true, FolderDateText(entry.lastWrite));
    }
    list->SelectFirstEnabled();
    RefreshTopList();
    CloseMenu(true);
    UpdateHeader();
    UpdateTitle();
    UpdateKeyBar();
}

// Does nothing here. LeaveProject calls it with the project's name after the project has been
// closed and before the list is rebuilt, and shows the errors it throws.
void ScreenModulProject2::RefreshProjectData(const std::wstring& name) { (void)name; }

// Works through the window, which holds the changed data, so it must run before
// DestroyProjectWindow. With no window there is nothing to save and the call has no effect.
void ScreenModulProject2::SaveProjectData()
{
    if (m_window) {
        m_window->SaveProject();
    }
}

// Accepts every name, so ShowProjectList lists each folder found unless this answer is replaced by
// a stricter one.
bool ScreenModulProject2::ProjectExists(const std::wstring& name)
{
    (void)name;
    return true;
}

// Copy and rename act on the selected row, not on marks. Any mark therefore rules them out, so
// that it stays clear which project is meant.
bool ScreenModulProject2::CanUseSingleProject() const
{
    const widgets::MySelectDlg* list = GetProjectList();
    return list != nullptr && list->RowCount() > 0 && !list->HasMarked();
}

bool ScreenModulProject2::HasProjects() const
{
    const widgets::MySelectDlg* list = GetProjectList();
    return list != nullptr && list->RowCount() > 0;
}

// Stops at the first marked project with data, so ProjectHasData is not asked about the rest. With
// nothing marked the answer is false and the menu's clear entry is disabled.
bool ScreenModulProject2::AnyMarkedProjectHasData()
{
    for (const std::wstring& name : GetMarkedNames()) {
        if (ProjectHasData(name)) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The project menu

template <class Command>
bool ScreenModulProject2::RunNamedCommand(std::wstring& name, const std::wstring& errorText, const wchar_t* errorLog,
                                          Command&& command)
{
    // Repeats until the dialog is cancelled or the command returns. The name is both input and
    // output: it holds the proposal first and the typed text afterwards, so after an error the
    // dialog reopens with what the user typed, and on success the caller can select that row.
    for (;;) {
        widgets::CTextEditDlg dialog(texts::Messages.EnterNewName, name);
        dialog.SetLimitText(NAME_LIMIT);
        if (dialog.DoModal() != 1) {
            return false;
        }
        name = dialog.GetText();
        try {
            // A false result ends the command quietly, without an error box and without another
            // round. RenameProject uses this for an unchanged name.
            if (!command(name)) {
                return false;
            }
            return true;
        } catch (const utils::UtilsErrorUserAbort& abort) {
            // Even an abort leads back to the name dialog, as the loop goes on after each handler.
            abort.Show();
        } catch (const utils::UtilsError& error) {
            ShowWrapped(error, errorText, errorLog);
        } catch (const std::exception& e) {
            // A standard exception carries narrow text, so it is converted to wide text and placed
            // as the inner error under the command's own message.
            utils::UtilsError(errorText, errorLog, utils::UtilsError(platform::FormatWide(L"%hs", std::string(e.what())), L""))
                .Show();
        }
    }
}

void ScreenModulProject2::CreateProject()
{
    const std::wstring folder = GetProjectsFolder();
    // The folder is secured first, because both the numbered proposal and the new project are made
    // in it.
    if (!k6120::EnsureDirWithMessage(folder)) {
        return;
    }
    std::wstring name = MakeNumberedName(folder, GetNewProjectBaseName());
    if (RunNamedCommand(name, texts::Messages.ErrCreatingProject, L"Error while creating project",
                        [this](const std::wstring& typed) {
                            CreateProjectData(typed);
                            return true;
                        })) {
        // The list is read again from disc so that the new folder gets its sorted place; the row
        // is then found by its text, since its index is not known beforehand.
        ShowProjectList();
        if (widgets::MySelectDlg* list = GetProjectList()) {
            list->SelectByText(name);
        }
    }
}

void ScreenModulProject2::CopyProject()
{
    if (!CanUseSingleProject()) {
        return;
    }
    // CanUseSingleProject has just shown that the list exists and has a row, so the pointer needs
    // no further test. The name is held in its own string because the list is rebuilt later.
    const std::wstring source = GetProjectList()->GetSelectedTextCopy();
    std::wstring name = MakeNumberedName(GetProjectsFolder(), k6120::MakeCopyName(source));
    if (RunNamedCommand(name, texts::Messages.ErrCopyingProject, L"Error while copying project",
                        [this, &source](const std::wstring& typed) {
                            CopyProjectData(source, typed);
                            return true;
                        })) {
        ShowProjectList();
        if (widgets::MySelectDlg* list = GetProjectList()) {
            list->SelectByText(name);
        }
    }
}

void ScreenModulProject2::RenameProject()
{
    if (!CanUseSingleProject()) {
        return;
    }
    const std::wstring current = GetProjectList()->GetSelectedTextCopy();
    std::wstring name = current;
    if (RunNamedCommand(name, texts::Messages.ErrRenamingProject, L"Error while renaming project",
                        [this, &current](const std::wstring& typed) {
                            // Confirming the proposed name unchanged ends the command with no file
                            // work and no reload. The comparison is exact: turning "fan1" into
                            // "Fan1" counts as a rename and goes on to RenameProjectData.
                            if (typed == current) {
                                return false;
                            }
                            RenameProjectData(current, typed);
                            return true;
                        })) {
        ShowProjectList();
        if (widgets::MySelectDlg* list = GetProjectList()) {
            list->SelectByText(name);
        }
    }
}

// Fills names and firstIndex for the caller and returns true only after a Yes. An absent list or
// an empty selection returns false without asking, so callers can go straight to work on a
// non-empty set.
bool ScreenModulProject2::AskMarked(const std::wstring& one, const std::wstring& several,
                                    std::vector<std::wstring>& names, int& firstIndex)
{
    const widgets::MySelectDlg* list = GetProjectList();
    if (list == nullptr) {
        return false;
    }
    list->GetMarkedTexts(names, firstIndex);
    if (names.empty()) {
        return false;
    }
    // One project is asked about by name, several by their number. With "Delete" and one name
    // "Pump" the question reads "Delete Pump?"; with three names the second text is formatted with
    // 3.
    const std::wstring question = names.size() == 1 ? platform::FormatWide(L"%s %s?", one, names.front())
                                                    : platform::FormatWide(several, static_cast<int>(names.size()));
    return widgets::AskYesNo(question, L"") == widgets::MB_YES;
}

void ScreenModulProject2::DeleteProjects()
{
    std::vector<std::wstring> names;
    int first = 0;
    if (!AskMarked(texts::Messages.Delete, texts::Messages.DeleteItems, names, first)) {
        return;
    }
    k6120::DeleteOnFlash(GetAppFolderName(), GetProjectsFolder(), names);
    ShowProjectList();
    if (widgets::MySelectDlg* list = GetProjectList(); list != nullptr && list->RowCount() > 0) {
        // The index was taken before the deletion and may lie beyond the shorter list. With five
        // rows, deleting those at 3 and 4 leaves 0 to 2 while first is still 3, hence the clamped
        // selection; a negative index is raised to 0.
        list->SelectClamped(std::max(first, 0));
    }
}

void ScreenModulProject2::ClearProjects()
{
    std::vector<std::wstring> names;
    int first = 0;
    if (!AskMarked(texts::Messages.Clear, texts::Messages.ClearItems, names, first)) {
        return;
    }
    {
        // The inner block ends the "clearing" notice before ShowProjectList puts up its own
        // loading notice.
        widgets::NotifyWndGuard notice(texts::Messages.Clearing, false, false, 0, 100);
        for (const std::wstring& name : names) {
            // The errors are caught inside the loop, so a project that fails to clear is reported
            // and the remaining ones are still worked through.
            try {
                ClearProjectData(name);
            } catch (const utils::UtilsErrorUserAbort& abort) {
                abort.Show();
            } catch (const utils::UtilsError& error) {
                ShowWrapped(error, texts::Messages.ErrClearingProject, L"Error while clearing project");
            }
        }
    }
    ShowProjectList();
    if (widgets::MySelectDlg* list = GetProjectList(); list != nullptr && list->RowCount() > 0) {
        list->SelectClamped(std::max(first, 0));
    }
}

void ScreenModulProject2::ExportProjects()
{
    if (!HasProjects()) {
        return;
    }
    const std::vector<std::wstring> names = GetMarkedNames();
    // The export goes by the marked names; if none come back, it ends without a message. Nothing
    // local is changed, so there is no question and no reload of the list.
    if (!names.empty()) {
        k6120::CopyToFlash(GetAppFolderName(), GetProjectsFolder(), names);
    }
}

void ScreenModulProject2::ExportProject(const std::wstring& name)
{
    k6120::CopyToFlash(GetAppFolderName(), GetProjectsFolder(), {name});
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void ScreenModulProject2::LinkWindow(Project2Wnd& window)
{
    // The callbacks capture this screen, so the window must not outlive it; the destructor and
    // OnDestroy both destroy it. Start and escape go through the screen's key methods, so the
    // window's own controls follow the same rules as the keys.
    Project2Wnd::ScreenLinks links;
    links.refreshHeader = [this] { UpdateTitle(); };
    links.refreshKeys = [this] { UpdateKeyBar(); };
    links.isMeasuring = [this] { return IsMeasuring(); };
    links.startMeasurement = [this] { OnEnterKey(); };
    links.openMenu = [this] { OpenMenu1(); };
    links.openAppSettings = [this] { OpenMenu3(); };
    links.escape = [this] { OnEscapeKey(); };
    window.SetScreenLinks(std::move(links));
}

void ScreenModulProject2::DestroyProjectWindow()
{
    if (m_window) {
        // The pointer is moved out before the window is destroyed. Whatever calls back into the
        // screen during DestroyWindow already finds m_window empty, and a repeated call does
        // nothing.
        std::unique_ptr<Project2Wnd> window = std::move(m_window);
        if (window->IsLive()) {
            window->DestroyWindow();
        }
    }
}

// Returns false with no project open, even if one was open before. The old window is destroyed
// without being saved here, so a caller with an open project has to run CloseProject first.
bool ScreenModulProject2::OpenProject(const std::wstring& name)
{
    std::unique_ptr<Project2Wnd> window;
    try {
        window = CreateProjectWindow(name);
    } catch (const utils::UtilsErrorUserAbort& abort) {
        abort.Show();
        DestroyProjectWindow();
        window.reset();
    } catch (const utils::UtilsError& error) {
        ShowWrapped(error, texts::Messages.ErrOpeningProject, L"Error while opening project");
        DestroyProjectWindow();
        window.reset();
    }
    // After a successful creation this removes the previous window; after an error it was already
    // done and has no effect.
    DestroyProjectWindow();
    m_window = std::move(window);
    // Also catches a CreateProjectWindow that returned null without throwing, so the steps below
    // can rely on a window.
    if (!m_window) {
        appLog.WriteFormatted(0, L"error while opening project \"%s\"", name);
        return false;
    }
    LinkWindow(*m_window);
    LayoutProjectWindow();
    UpdateTitle();
    // Comes after linking, layout and title because it may open a dialog over the page, which
    // should by then be in place and able to reach the screen.
    m_window->OnProjectOpened();
    appLog.WriteFormatted(0, L"project \"%s\" opened", name);
    UpdateKeyBar();
    return true;
}

// Takes down the progress display, the timer and the engine before the window, since the engine
// works with buffers that came from the window. It also runs with no project open, and
// OnProjectClosed is called in that case too.
void ScreenModulProject2::CloseProject(int argument)
{
    DeleteProgressBar();
    AcqCoreGuiUtils::Close();
    KillTimer(ENGINE_TIMER);
    DeleteEngine();
    const std::wstring title = GetScreenTitle();
    CloseAll();
    SetScreenTitle(title);
    UpdateKeyBar();
    if (m_window) {
        // The project is saved while its window still exists: the window holds what was changed.
        SaveProjectData();
        DestroyProjectWindow();
        // LayoutProjectWindow may have handed the window to PlaceGraph, so the placement is reset
        // to no window.
        PlaceGraph(nullptr, {});
    }
    OnProjectClosed(argument);
}

void ScreenModulProject2::LeaveProject()
{
    // A busy window keeps the project open, and the caller is not told.
    if (!m_window || m_window->IsBusy()) {
        return;
    }
    // The name is read while the project is still open, because it is needed after the closing:
    // for refreshing the data and for selecting the project's row again.
    const std::wstring name = GetProjectPath();
    CloseProject(0);
    try {
        RefreshProjectData(name);
    } catch (const utils::UtilsErrorUserAbort& abort) {
        abort.Show();
    } catch (const utils::UtilsError& error) {
        error.Show();
    }
    ShowProjectList();
    if (widgets::MySelectDlg* list = GetProjectList()) {
        list->SelectByText(name);
    }
}

namespace {

// Marks the window and then, by recursion, all its descendants, so nested child windows are
// redrawn as well.
void InvalidateTree(gui::Window* window)
{
    window->Invalidate();
    for (gui::Window* child : window->Children()) {
        InvalidateTree(child);
    }
}

}  // namespace

void ScreenModulProject2::RepaintProjectWindow()
{
    if (m_window && m_window->IsLive()) {
        InvalidateTree(m_window.get());
    }
}

void ScreenModulProject2::LayoutProjectWindow()
{
    if (!m_window) {
        return;
    }
    // With a record preview the work area is shared and PlaceGraph decides where the window goes;
    // otherwise the window fills the whole work rectangle.
    if (HasRecordPreview()) {
        PlaceGraph(m_window.get(), {});
    } else {
        m_window->Move(GetWorkRect(), true);
    }
    RepaintProjectWindow();
}

void ScreenModulProject2::UpdateTitle()
{
    widgets::CMyStatusBar* bar = GetMainBar();
    // While the project list is shown the header belongs to it, so nothing is written. With
    // neither list nor window the texts below are empty and clear what a closed project left
    // behind.
    if (bar == nullptr || GetProjectList() != nullptr) {
        return;
    }
    const std::wstring header = m_window ? m_window->GetHeaderText() : std::wstring();
    const std::wstring page = m_window ? m_window->GetPageTitle() : std::wstring();
    const int items = GetHeaderItemCount();
    if (items >= 1) {
        bar->SetItemText(header, 0, widgets::CMyStatusBar::TEXT_LEFT);
    }
    // The second item needs both a header layout of at least two items and a bar that really has
    // index 1.
    if (items >= 2 && bar->LastItemIndex() >= 1) {
        bar->SetItemText(page, 1, widgets::CMyStatusBar::TEXT_LEFT);
    }
}

// ---------------------------------------------------------------------------------------------
// Measuring

void ScreenModulProject2::ShowErrorLines(const std::vector<std::wstring>& lines)
{
    widgets::ShowMessageLines(texts::Messages.Error, lines);
}

void ScreenModulProject2::StartProjectMeasurement()
{
    // The checks run from left to right and stop at the first refusal, so PrepareMeasurement is
    // reached only when a window is open, nothing is being measured and the battery and start
    // checks have passed.
    if (!m_window || IsMeasuring() || CheckBatteryLow(true) || !AcqCoreGuiUtils::CheckCanStart() ||
        !m_window->PrepareMeasurement()) {
        return;
    }
    UpdateTitle();
    appLog.WriteFormatted(0, L"Starting meas");
    auto engine = std::make_unique<AcqCore>();
    AcqCore::ErrorList errors;
    // The engine is still local at this point. If Init fails, it is destroyed on return and the
    // screen's state needs no tidying.
    if (!engine->Init(errors, GetProjectPath(), nullptr)) {
        ShowErrorLines(errors);
        return;
    }
    // From here the screen owns the engine, so every failure must lead to OnMeasEnd. The lambda
    // gathers the start steps for that reason: each one returns false, and a single place below
    // does the cleaning up.
    SetEngine(std::move(engine));
    const auto started = [this] {
        PrepareModuleModes();
        m_window->SetupInstrument();
        if (!CheckInstrumentIdle()) {
            return false;
        }
        AcqCore::ErrorList errors;
        for (k6120::DataBuffer* buffer : m_window->CreateMeasurements()) {
            AcqCore::ErrorList warnings;
            // Cleared for every buffer, so the box shows the lines of the current one and not
            // those of an earlier failure.
            errors.clear();
            int code = 0;
            const bool added = GetEngine()->AddMeas(buffer, nullptr, code, errors, warnings);
            if (added && warnings.empty()) {
                continue;
            }
            widgets::CMsgDlg box(added ? texts::Messages.Warning : texts::Messages.Error,
                                 widgets::MB_RUN_MEAS | widgets::MB_STOP_MEAS, 0, std::wstring());
            box.SetTextLines(added ? warnings : errors);
            // Anything but Stop goes on, even when the buffer was rejected. If the second of three
            // buffers fails and the user chooses to run, the third is still added and the
            // measurement starts without the second.
            if (box.DoModal() == static_cast<int>(widgets::MB_STOP_MEAS)) {
                return false;
            }
        }
        // Reached with nothing to do if, for example, all buffers were rejected and the user went
        // on each time.
        if (!GetEngine()->AnyModuleBusy()) {
            widgets::ShowMessageBox(texts::Messages.NoMeasurableGraph, L"");
            return false;
        }
        errors.clear();
        if (!GetEngine()->EndInitialisation(errors, false)) {
            ShowErrorLines(errors);
            return false;
        }
        ConfirmInstrumentMode(false);
        std::vector<std::shared_ptr<ModuleProgressSource>> states;
        for (const auto& status : GetEngine()->GetProcessorStates()) {
            states.push_back(MakeStatusProgressSource(status));
        }
        // The progress display is opened before the start so that its sources are in place when
        // the modules begin. If Start fails, OnMeasEnd closes it again.
        AcqCoreGuiUtils::Open(std::move(states), false, false);
        errors.clear();
        if (!GetEngine()->Start(errors)) {
            ShowErrorLines(errors);
            return false;
        }
        if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
            progress->StartTimer(false);
        }
        // A tick every 125 ms, eight a second, drives OnTimer, which refreshes the views and
        // notices the end of the measurement.
        SetTimer(ENGINE_TIMER, 125);
        return true;
    };
    // The second test covers an engine that was removed while the start steps ran, for instance
    // during one of their message boxes.
    if (!started() || GetEngine() == nullptr) {
        OnMeasEnd();
    }
    UpdateKeyBar();
}

void ScreenModulProject2::OnTimer(gui::UINT id)
{
    (void)id;
    // The window gets its tick first, while the engine still exists; the end check at the bottom
    // may delete the engine in this same call.
    if (m_window) {
        m_window->OnMeasTimer();
    }
    if (widgets::LayerWndRecPreview* preview = GetRecPreview()) {
        (void)preview;
        ReloadRecPreview();
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->OnTimer();
        // A full disc only asks the modules to stop. The tidying waits for the check below, in
        // this tick or a later one, to find the engine no longer running.
        if (progress->IsDiscFull() && GetEngine() != nullptr) {
            GetEngine()->StopModules(false, true);
        }
    }
    if (GetEngine() != nullptr && !GetEngine()->IsRunning()) {
        KillTimer(ENGINE_TIMER);
        OnMeasEnd();
    }
}

// Makes the same check as the end of OnTimer. Whichever comes first ends the measurement; the
// other then finds no engine and does nothing.
void ScreenModulProject2::OnMeasurementEnd()
{
    if (GetEngine() != nullptr && !GetEngine()->IsRunning()) {
        KillTimer(ENGINE_TIMER);
        OnMeasEnd();
    }
}

void ScreenModulProject2::OnMeasEnd()
{
    RunEndScope ending(*this);
    // The steps below can lead back into this method, so a nested call returns at once and the
    // ending is carried out a single time.
    if (!ending.IsFirst()) {
        return;
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->Finish();
        AcqCoreGuiUtils::Close();
    }
    KillTimer(ENGINE_TIMER);
    DeleteEngine();
    if (m_window) {
        // The window is told after the engine has gone, so its handler must not count on one. It
        // is also called after a start that failed, when no reading may have been taken.
        m_window->OnMeasStopped();
    }
    UpdateKeyBar();
    UpdateTitle();
    appLog.WriteFormatted(0, L"Meas stopped");
}

// Requests the stop and returns; the engine stays until OnTimer or OnMeasurementEnd sees that it
// is no longer running.
void ScreenModulProject2::StopMeas()
{
    if (AcqCore* engine = GetEngine()) {
        engine->StopModules(false, true);
    }
}

// ---------------------------------------------------------------------------------------------
// Screen operations

void ScreenModulProject2::CreateContent()
{
    ScreenModul::CreateContent();
    // The import precedes both ways of opening below, so a project that so far was only on the
    // disc can be opened or listed.
    if (Project2UsesInstrumentDisc()) {
        appLog.WriteFormatted(0, L"importing from flash...");
        k6120::ImportFromFlash(GetAppFolderName(), GetProjectsFolder());
        appLog.WriteFormatted(0, L"imported");
    }
    // A non-empty argument names the project to open directly. The list appears when there is no
    // argument or when that project fails to open.
    if (Argument().empty() || !OpenProject(Argument())) {
        ShowProjectList();
        SetFocus();
    }
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulProject2::OnOpened()
{
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulProject2::Leave(int reason)
{
    CloseProject(reason);
    DestroyRecPreview();
}

std::wstring ScreenModulProject2::GetTitle() { return GetProjectPath(); }

bool ScreenModulProject2::IsBusy() { return IsMeasuring(); }

bool ScreenModulProject2::OnAfterKey()
{
    // UpdateHeader serves the list or menu lying on top. The UpdateTitle that follows leaves the
    // header alone while the project list is shown.
    if (GetProjectList() != nullptr || GetMenuList() != nullptr) {
        UpdateHeader();
    }
    UpdateTitle();
    return true;
}

void ScreenModulProject2::FillMenu1(widgets::MyListBox& menu)
{
    // An open window supplies its own entries and ids. OnMenu1Chosen makes the same distinction,
    // so ids of the two menus may coincide without being confused.
    if (m_window) {
        for (const auto& [text, id] : m_window->AddMenuItems()) {
            menu.AddTextRow(text, id, true);
        }
        return;
    }
    if (GetProjectList() == nullptr) {
        return;
    }
    menu.AddTextRow(texts::MenuProject.New, MENU_NEW, true);
    menu.AddTextRow(texts::MenuProject.Copy, MENU_COPY, CanUseSingleProject());
    menu.AddTextRow(texts::MenuProject.Rename, MENU_RENAME, CanUseSingleProject());
    menu.AddTextRow(texts::MenuProject.Delete, MENU_DELETE, HasProjects());
    menu.AddTextRow(texts::MenuProject.ClearData, MENU_CLEAR, AnyMarkedProjectHasData());
    menu.AddTextRow(texts::MenuProject.Export, MENU_EXPORT, HasProjects());
}

void ScreenModulProject2::FillMenu3(widgets::MyListBox& menu)
{
    if (m_window) {
        for (const auto& [text, id] : m_window->AddSettingsItems()) {
            menu.AddTextRow(text, id, true);
        }
    }
}

bool ScreenModulProject2::OpenMenu1()
{
    // The window is asked first, and its true ends the matter even during a measurement. The block
    // on measuring applies to the screen's own menu.
    if (m_window && m_window->OnMenuSettings()) {
        return true;
    }
    if (IsMeasuring()) {
        return false;
    }
    return ScreenModul::OpenMenu1();
}

bool ScreenModulProject2::OpenMenu3()
{
    if (m_window && m_window->OnMenuSettings2()) {
        return true;
    }
    if (IsMeasuring() || !m_window) {
        return false;
    }
    return ScreenModul::OpenMenu3();
}

void ScreenModulProject2::OnMenu1Chosen(int menuId, int rowId, const std::wstring& rowText)
{
    (void)menuId, (void)rowText;
    if (m_window) {
        m_window->OnMenuCommand(rowId);
        return;
    }
    if (GetProjectList() == nullptr) {
        return;
    }
    switch (rowId) {
    case MENU_NEW: CreateProject(); break;
    case MENU_COPY: CopyProject(); break;
    case MENU_RENAME: RenameProject(); break;
    case MENU_DELETE: DeleteProjects(); break;
    case MENU_CLEAR: ClearProjects(); break;
    case MENU_EXPORT: ExportProjects(); break;
    default: break;
    }
}

void ScreenModulProject2::OnMenu3Chosen(int menuId, int rowId, const std::wstring& rowText)
{
    (void)menuId, (void)rowText;
    if (m_window) {
        m_window->OnSettingsCommand(rowId);
    }
}

void ScreenModulProject2::OnBaseListChosen(int code, int listId, int rowId, const std::wstring& rowText)
{
    // The project list exists only without a window, so any other base list, or one shown over an
    // open project, is left to the base class.
    if (listId != PROJECT_LIST_ID || m_window) {
        ScreenModul::OnBaseListChosen(code, listId, rowId, rowText);
        return;
    }
    if (code == widgets::MyCellBox::CODE_ACTIVATE || code == widgets::MyCellBox::CODE_RIGHT_EDGE) {
        if (rowText.empty()) {
            return;
        }
        CloseProject(0);
        // The list goes before the project opens: a new project's settings dialog opens over its
        // page, and the list's heading leaves the header.
        CloseBaseList(false);
        UpdateHeader();
        if (OpenProject(rowText)) {
            ActivateTopChild();
            UpdateTitle();
            RepaintProjectWindow();
        } else {
            ShowProjectList();
            if (widgets::MySelectDlg* list = GetProjectList()) {
                list->SelectByText(rowText);
            }
        }
    } else if (code == widgets::MyCellBox::CODE_CANCEL) {
        LeaveToHome();
    }
}

// With a project open the result is true even if LeaveProject refused because the window is busy,
// so the base class does not leave the screen instead.
bool ScreenModulProject2::OnBack()
{
    if (!m_window) {
        return ScreenModul::OnBack();
    }
    LeaveProject();
    return true;
}

// A notice on screen uses up the key press and nothing is started by it. Otherwise the result is
// false, whether or not a measurement was begun.
bool ScreenModulProject2::OnEnterKey()
{
    if (CloseNotifyWnd()) {
        return true;
    }
    if (m_window && !IsMeasuring()) {
        StartProjectMeasurement();
    }
    return false;
}

// Goes back one level per press: a running measurement is stopped first, then the window may step
// back within itself, then the project is left, and from the list the screen goes home.
bool ScreenModulProject2::OnEscapeKey()
{
    if (IsMeasuring()) {
        StopMeas();
    } else if (!m_window || !m_window->HandleBack()) {
        if (m_window) {
            LeaveProject();
        } else {
            LeaveToHome();
        }
    }
    return true;
}

bool ScreenModulProject2::OnTabKey() { return m_window ? m_window->OnEdit() : false; }
bool ScreenModulProject2::OnF2Key() { return m_window ? m_window->OnShift() : false; }
// With no window this returns true, unlike the neighbouring key methods, which return false.
bool ScreenModulProject2::OnF3Key() { return m_window ? m_window->OnF3() : true; }
bool ScreenModulProject2::OnF10Key() { return m_window ? m_window->OnEditTrial() : false; }

bool ScreenModulProject2::OnArrowKey(int code) { return m_window ? m_window->OnKey(code) : false; }

void ScreenModulProject2::OnGlobalsChanged()
{
    if (m_window) {
        m_window->OnGlobalsChanged();
    }
}

void ScreenModulProject2::OnSize(int cx, int cy)
{
    ScreenModul::OnSize(cx, cy);
    LayoutProjectWindow();
}

void ScreenModulProject2::OnDestroy()
{
    // The engine goes before the window whose buffers it was given. If CloseProject ran earlier,
    // both are already gone and nothing is saved twice.
    if (GetEngine() != nullptr) {
        KillTimer(ENGINE_TIMER);
        DeleteEngine();
    }
    if (m_window) {
        // Destroyed without leaving first: what the window holds is saved all the same.
        SaveProjectData();
    }
    DestroyProjectWindow();
    ScreenModul::OnDestroy();
}

// ---------------------------------------------------------------------------------------------
// Keys

void ScreenModulProject2::SetupProjectMenuKeys()
{
    const bool measuring = IsMeasuring();
    FnKeyBar::SetKeyText(6, m_window ? m_window->GetMenuKeyText() : GetAppMenuKeyText(), !measuring, nullptr,
                         &Handlers().menu1);
    FnKeyBar::SetKeyText(7, GetShortcutText(7), IsShortcutActive(7) && !measuring, nullptr, &Handlers().shortcuts[7]);
    FnKeyBar::SetKeyText(8, m_window ? m_window->GetSettingsKeyText() : std::wstring(), m_window && !measuring,
                         nullptr, &Handlers().menu3);
    FnKeyBar::SetKeyText(9, texts::MenuGlobals.MENU, !measuring, nullptr, &Handlers().mainMenu);
}

// Works down from whatever lies on top: a notice, a menu, a selection list, an empty screen and
// last the project window. The first that applies sets the keys and the rest is skipped.
void ScreenModulProject2::SetupKeys()
{
    if (ShowNotifyKeys()) {
        return;
    }
    if (GetMenuList() != nullptr) {
        SetMenuListKeys();
        SetupProjectMenuKeys();
        return;
    }
    if (GetTopSelectList() != nullptr) {
        SetSelectListKeys(false);
        SetupProjectMenuKeys();
        return;
    }
    if (!m_window) {
        FnKeyBar::ClearKeys();
        FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_escapeKey);
        return;
    }
    // The window lays out its keys first and the screen then overwrites the ones it owns. On a key
    // page other than 0 the window's layout is left as it is.
    m_window->SetupKeyMap();
    if (GetKeyPage() != 0) {
        return;
    }
    const bool measuring = IsMeasuring();
    if (measuring) {
        // Stop shares its handler with the Esc key set below, so both take the same path.
        FnKeyBar::SetKeyText(0, texts::Buttons.Stop, true, nullptr, &m_escapeKey);
    } else if (m_window->CanMeasure() && !IsStartHidden()) {
        FnKeyBar::SetKeyText(0, texts::Buttons.Start, true, nullptr, &m_enterKey);
    } else {
        // Blanked explicitly, so no earlier Start or Stop label stays on a key that has no
        // function now.
        FnKeyBar::SetKeyText(0, L"", false, nullptr, nullptr);
    }
    FnKeyBar::SetKeyText(7, GetShortcutText(7), IsShortcutActive(7) && !measuring, nullptr, &Handlers().shortcuts[7]);
    FnKeyBar::SetKeyText(9, texts::MenuGlobals.MENU, !measuring, nullptr, &Handlers().mainMenu);
    // While measuring Esc stops; Enter starts the next reading only when not measuring.
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_escapeKey);
}

void ScreenModulProject2::SetupSoftKeys()
{
    if (ShowNotifyKeys()) {
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Main();
    const bool measuring = IsMeasuring();
    if (measuring) {
        // The menu keys are switched off during a measurement; their labels are not rewritten
        // until it is over.
        for (int key = 5; key <= 9; ++key) {
            bar.SetKeyState(key, false, 0);
        }
    } else {
        // Key 5 names the open project's menu when nothing covers the window, the project menu
        // over the list, and is blank and disabled in the remaining cases.
        if (m_window && GetMenuList() == nullptr && GetTopSelectList() == nullptr) {
            bar.SetKeyLabel(5, nullptr, m_window->GetMenuKeyText(), true, 0);
        } else if (GetTopSelectList() != nullptr && m_window == nullptr) {
            bar.SetKeyLabel(5, nullptr, texts::Menu.Project, true, 0);
        } else {
            bar.SetKeyLabel(5, nullptr, L"", false, 0);
        }
        bar.SetKey(6, nullptr, &texts::Menu.Sensors, true, 0);
        bar.SetKeyLabel(7, nullptr, m_window ? m_window->GetSettingsKeyText() : std::wstring(), m_window != nullptr, 0);
        bar.SetKey(8, nullptr, &texts::Menu.Global, true, 0);
        bar.SetKey(9, nullptr, m_window ? &texts::Menu.CloseProject : &texts::Menu.MainScreen, true, 0);
    }
    if (GetMenuList() != nullptr) {
        SetMenuListSoftKeys();
        return;
    }
    if (GetTopSelectList() != nullptr) {
        SetSelectListSoftKeys();
        return;
    }
    if (!m_window) {
        return;
    }
    widgets::ShowSharedDisplaysText(false);
    m_window->SetupSoftKeys();
    // Set after the window's own soft keys, so these entries win. During a measurement Start is
    // disabled and the cancel key changes from Close to Stop.
    bar.SetKey(12, nullptr, &texts::Buttons.Start, !measuring && m_window->CanMeasure(), 0);
    bar.SetKey(BtnKeyboard::CANCEL_KEY, nullptr, measuring ? &texts::Buttons.Stop : &texts::Buttons.Close, true, 0);
    if (HasRecordPreview()) {
        // The key appears as soon as the screen has room for a record preview, but it can be
        // pressed only while a preview actually exists.
        bar.SetKey(4, nullptr, &texts::SignalSource.Record, GetRecPreview() != nullptr, 0);
    }
}
