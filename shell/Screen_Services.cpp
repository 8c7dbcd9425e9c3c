// The services behind the global menu commands of every screen: the update file list with its
// update batch and driver packages, the print screen, the language switch, the help page and the
// remote-control batch of the disc.
#include "shell/CKM7Dlg.hpp"
#include "shell/Language.hpp"
#include "shell/PrintScreen.hpp"
#include "shell/Screen.hpp"
#include "shell/ScreenServices.hpp"
#include "shell/ShellBoxes.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "jobs/SaveImageHelper.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/Dc.hpp"
#include "platform/gui/Ui.hpp"
#include "storage/DiscMaintenance.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/SystemServices.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/HtmlDlg.hpp"
#include "widgets/KeyBarLook.hpp"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both helpers go through UTF-8, so a path with non-ASCII letters comes back from WideOf as the
// text that ServicesPathOf was given.
fs::path ServicesPathOf(const std::wstring& path) { return fs::path(platform::WideToUtf8(path)); }
std::wstring WideOf(const fs::path& path) { return platform::Utf8ToWide(path.string()); }

// False for a folder, an empty file and a path that cannot be examined. The last test is needed
// because file_size returns the largest unsigned value on failure, which would pass as greater
// than zero.
bool IsFilledFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error) && fs::file_size(path, error) > 0 && !error;
}

// The cached answer of HasHelpFile, shared by reference with ResetHelpFileForTest. An empty
// optional means the disk has not been looked at yet, which differs from a stored false.
std::optional<bool>& HelpFolderFound()
{
    static std::optional<bool> found;
    return found;
}

std::wstring HelpFolder() { return GetHelpPath(layoutGlobals.interfaceStyle); }

}  // namespace

// Compares only what follows the last dot, in any letter case: "probe.DRIVER" is a driver package,
// while "probe.driver.zip" and a name without a dot are not.
bool IsDriverPackage(const std::wstring& fileName)
{
    const std::size_t dot = fileName.find_last_of(L'.');
    if (dot == std::wstring::npos) {
        return false;
    }
    std::wstring extension = fileName.substr(dot);
    for (wchar_t& c : extension) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return extension == L".driver";
}

// The folder comes from KM7.ini in the parent folder; an absent or empty entry falls back to the
// parent folder itself.
std::wstring GetUpdateBatchFolder()
{
    const ProgramPaths& paths = GetPaths();
    const std::wstring configured =
        ReadIniString(L"PATHS", L"update batch folder", JoinFolder(paths.parentFolder, L"KM7.ini"));
    return configured.empty() ? paths.parentFolder : configured;
}

// Works in two steps: a missing or empty batch in the program folder is first replaced from the
// spare folder, then the batch is copied to the folder of GetUpdateBatchFolder. Only a failure of
// the second copy returns false and fills errorText.
bool PrepareUpdateBatch(std::wstring& errorText)
{
    const ProgramPaths& paths = GetPaths();
    const fs::path batch = ServicesPathOf(JoinFolder(paths.programFolder, UPDATE_BATCH_NAME));
    std::error_code error;
    if (!IsFilledFile(batch)) {
        appLog.WriteFormatted(0, L"Update batch %s is missing or empty", WideOf(batch));
        const fs::path spare = ServicesPathOf(JoinFolder(JoinFolder(paths.parentFolder, UPDATE_BATCH_SPARE_FOLDER), UPDATE_BATCH_NAME));
        appLog.WriteFormatted(0, L"Alternative update: %s %s", WideOf(spare), WideOf(batch));
        // A failed restore is logged but does not end the method: if the batch is still missing,
        // the copy below fails as well and supplies the reason for the caller.
        if (!fs::copy_file(spare, batch, fs::copy_options::overwrite_existing, error) || error) {
            appLog.WriteFormatted(0, L"Alternative update error %d: %s", error.value(),
                                  platform::Utf8ToWide(error.message()));
        }
    }
    // The code is shared with the restore above; it is reset so that the reason reported below
    // belongs to this copy alone.
    error.clear();
    const fs::path target = ServicesPathOf(GetUpdateBatchFolder()) / batch.filename();
    if (!fs::copy_file(batch, target, fs::copy_options::overwrite_existing, error) || error) {
        // A copy can report false without setting a code; the general I/O error then stands in, so
        // errorText does not carry a success message.
        errorText = platform::Utf8ToWide((error ? error : std::make_error_code(std::errc::io_error)).message());
        appLog.WriteFormatted(0, L"Update batch not copied to %s: %s", WideOf(target), errorText);
        return false;
    }
    appLog.WriteFormatted(0, L"Update batch copied to %s", WideOf(target));
    return true;
}

bool HasHelpFile()
{
    // The folder is looked up on the first call only. Later calls return the stored answer until
    // ResetHelpFileForTest clears it, so a help folder that appears meanwhile is not noticed.
    std::optional<bool>& found = HelpFolderFound();
    if (!found) {
        std::error_code error;
        found = fs::is_directory(ServicesPathOf(HelpFolder()), error);
    }
    return *found;
}

void ResetHelpFileForTest() { HelpFolderFound().reset(); }

// Tries the page of the given language, then the English one, then falls back to the subfolder
// whose name sorts last: with only CZE and DEU folders lacking a match, the DEU path is returned.
// The result is empty when there is no subfolder to fall back to.
std::wstring FindHelpPage(const std::wstring& language)
{
    const fs::path folder = ServicesPathOf(HelpFolder());
    std::error_code error;
    for (const std::wstring& name : {language, std::wstring(L"ENG")}) {
        const fs::path page = folder / ServicesPathOf(name) / "help.htm";
        if (fs::exists(page, error)) {
            return WideOf(page);
        }
    }
    std::vector<fs::path> languages;
    // A folder that cannot be opened gives the end iterator and so an empty list. The separate
    // typeError lets one unreadable entry be skipped without ending the loop, which stops on
    // error.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            languages.push_back(it->path());
        }
    }
    if (languages.empty()) {
        return {};
    }
    // Directory iteration has no defined order; sorting makes the fallback the same on each call.
    std::sort(languages.begin(), languages.end());
    return WideOf(languages.back() / "help.htm");
}

// ---- update and driver packages ---------------------------------------------------------------

void Screen::ChooseUpdateFile()
{
    // The files are listed before anything is closed, so with nothing to offer the menu and the
    // lists stay as they were behind the message.
    std::vector<std::wstring> files;
    k6120::ListUpdateFiles(files);
    if (files.empty()) {
        ShowOkBox(texts::Messages.NoUpdateFiles, L"");
        return;
    }
    m_title.clear();
    CloseMenu(false);
    CloseOverlayList(false);
    CloseBaseList(false);
    // The number 1 is the list id that OnBaseListChosen and InstallDriver insist on; changing it
    // here alone would make them ignore the choice.
    ShowBaseList(1);
    widgets::MySelectDlg* list = GetBaseList();
    if (!list) {
        return;
    }
    list->BringToTop();
    list->title = texts::Launcher.SelectUpdate;
    list->enterAllowed = true;
    list->enterLabel = texts::Buttons.Ok;
    list->escAllowed = true;
    list->escLabel = texts::Buttons.Cancel;
    // The row text is the bare file name, and OnBaseListChosen decides by its extension whether
    // the choice is a driver package or an update.
    for (const std::wstring& file : files) {
        list->AddTextRow(file, 1, true);
    }
    list->SelectFirstEnabled();
    RefreshTopList();
    UpdateHeader();
    ActivateTopChild();
}

void Screen::OnBaseListChosen(int code, int listId, int rowId, const std::wstring& rowText)
{
    (void)rowId;
    // Driver packages branch off before the id check because InstallDriver makes the same check
    // and closes the list itself.
    if (IsDriverPackage(rowText)) {
        InstallDriver(code, listId, rowText);
        return;
    }
    if (listId != 1) {
        return;
    }
    // The list closes whatever the code was; only the activate and right-edge codes go on to the
    // update, so any other code merely dismisses it.
    CloseBaseList(true);
    if (code != widgets::MyCellBox::CODE_ACTIVATE && code != widgets::MyCellBox::CODE_RIGHT_EDGE) {
        return;
    }
    std::wstring errorText;
    if (!PrepareUpdateBatch(errorText)) {
        ShowOkBox(platform::FormatWide(texts::Messages.FileCouldNotBeCopied, std::wstring(UPDATE_BATCH_NAME)), errorText);
        return;
    }
    // The main window gets its message only after the batch is in place, and not for a row without
    // text.
    if (!rowText.empty()) {
        if (gui::Window* main = Parent()) {
            main->Post(WM_OPEN_APP, 0, 0);
        }
    }
}

// Past the code check, each path ends in DriverInstallFailed: the package is copied to a work
// folder under an .exe name, the outcome is logged, and the folder is removed again.
void Screen::InstallDriver(int code, int listId, const std::wstring& fileName)
{
    if (listId != 1) {
        return;
    }
    CloseBaseList(true);
    if (code != widgets::MyCellBox::CODE_ACTIVATE && code != widgets::MyCellBox::CODE_RIGHT_EDGE) {
        return;
    }
    std::error_code error;
    // On failure current_path gives an empty path, and DriverInstallFailed then leaves the working
    // directory alone.
    const std::wstring savedDirectory = WideOf(fs::current_path(error));
    const std::wstring updateFolder = k6120::GetUpdateFolder();
    if (updateFolder.empty()) {
        // The empty work folder tells DriverInstallFailed that there is nothing to delete.
        DriverInstallFailed(savedDirectory, {});
        return;
    }
    const std::wstring workFolder = JoinFolder(updateFolder, DRIVER_WORK_FOLDER);
    {
        widgets::NotifyWndGuard notice(texts::Messages.InstallingDriver, false, true, 0, 100);
        notice.SetPercent(0);
        // Leftovers of an earlier attempt must go first: the copy below uses copy_options::none,
        // which treats an existing target as an error.
        fs::remove_all(ServicesPathOf(workFolder), error);
        const bool folderMade = k6120::EnsureDirWithMessage(workFolder);
        bool copied = false;
        if (folderMade && !fileName.empty()) {
            // Swaps the extension, so "probe.driver" becomes "probe.exe". OnBaseListChosen has
            // already made sure that the name contains a dot.
            const std::wstring program = fileName.substr(0, fileName.find_last_of(L'.')) + L".exe";
            error.clear();
            copied = fs::copy_file(ServicesPathOf(JoinFolder(updateFolder, fileName)), ServicesPathOf(JoinFolder(workFolder, program)),
                                   fs::copy_options::none, error) &&
                     !error;
        }
        notice.SetPercent(25);
        // The package holds an installer for the instrument's own system: nothing here can run it.
        appLog.WriteFormatted(0, L"Driver package %s: %s", fileName,
                              copied ? L"no installer can run on this system" : L"not copied to the work folder");
        // The notice is closed before DriverInstallFailed opens its message box.
        notice.Close();
    }
    DriverInstallFailed(savedDirectory, workFolder);
}

// Shows the failure, then undoes the attempt. An empty argument skips its step, and the working
// directory is restored before the work folder is deleted, so the process is not left standing in
// a removed folder.
void Screen::DriverInstallFailed(const std::wstring& savedDirectory, const std::wstring& workFolder)
{
    ShowOkBox(texts::Messages.InstallingDriverFailed, L"");
    std::error_code error;
    if (!savedDirectory.empty() && fs::current_path(error) != ServicesPathOf(savedDirectory)) {
        fs::current_path(ServicesPathOf(savedDirectory), error);
    }
    if (!workFolder.empty()) {
        fs::remove_all(ServicesPathOf(workFolder), error);
        if (error) {
            appLog.WriteFormatted(0, L"Driver work folder %s not deleted: %s", workFolder,
                                  platform::Utf8ToWide(error.message()));
        }
    }
}

// ---- print screen -----------------------------------------------------------------------------

void Screen::PrintScreen()
{
    // Runs for both ways of taking the picture. On the system way this method returns after the
    // start without calling AfterPrintScreen itself.
    BeforePrintScreen();
    if (UsesSystemPrintScreen()) {
        ::PrintScreen::Start(this, L"");
        return;
    }
    gui::Ui* ui = gui::Ui::Get();
    if (ui && IsLive()) {
        // The screen surface holds the top window's client area, current after a paint pass.
        ui->PaintAll();
        gui::Point origin{};
        if (gui::Window* top = ui->Top()) {
            origin = top->ClientToScreen(gui::Point{0, 0});
        }
        // Converts this window's area to coordinates of the screen surface. With the top window's
        // client origin at (100, 50) and this 640 x 400 window at (100, 90), the area starts at
        // (0, 40), and the copy below reads 640 x 400 pixels from there.
        const gui::Rect area = ClientToScreen(ClientRect()).Offset(-origin.x, -origin.y);
        gui::Bitmap image = gui::Bitmap::Create(area.Width(), area.Height());
        if (!image.IsNull()) {
            gui::MemoryDc dc(image);
            dc.BitBlt({0, 0, area.Width(), area.Height()}, ui->Screen(), {area.left, area.top});
        }
        // No exception from saving leaves this block, so AfterPrintScreen still runs after a
        // cancelled or failed save.
        try {
            utils::SaveImage(image, L".png");
        } catch (const utils::UtilsErrorUserAbort&) {
            // The user cancelled the name: nothing to report.
        } catch (const utils::UtilsError& saveError) {
            saveError.Show();
        } catch (...) {
            appLog.WriteFormatted(0, L"Screen::PrintScreen: the picture was not saved");
        }
    }
    AfterPrintScreen();
}

// ---- language ---------------------------------------------------------------------------------

void Screen::ApplyLanguage()
{
    // A failed load is only logged; the key bar and the window are refreshed all the same. Loading
    // comes first because the redrawing below shows the loaded texts.
    if (!LoadLanguage(true)) {
        appLog.WriteFormatted(0, L"Language %s not loaded", globals.language);
    }
    // In the new style the old keys are cleared before UpdateKeyBar sets them again; the classic
    // keyboard is redrawn after it instead.
    if (widgets::GetGuiMetrics().IsNewStyle()) {
        widgets::FnKeyBar::ClearKeys();
    }
    UpdateKeyBar();
    if (!widgets::GetGuiMetrics().IsNewStyle() && widgets::BtnKeyboard::Active().Buttons()) {
        // The keys hold references to the texts: drawing them again shows the new language.
        widgets::BtnKeyboard::Active().Redraw(false);
    }
    if (widgets::SharedLabel(1)) {
        widgets::SetSharedDisplaysFont(&widgets::keylook::SmallKeyFont());
    }
    if (gui::Window* main = Parent()) {
        main->Invalidate(true);
    }
}

void Screen::ToggleLanguage()
{
    // ENG switches to CZE, and any other language, not just CZE, switches to ENG.
    const std::wstring language = globals.language == L"ENG" ? L"CZE" : L"ENG";
    const std::wstring file = JoinFolder(GetPaths().languageFolder, language + L".txt");
    std::error_code error;
    // Checked before globals.language changes, so a missing file leaves the current language, the
    // screen and the saved settings untouched.
    if (GetPaths().languageFolder.empty() || !fs::is_regular_file(ServicesPathOf(file), error)) {
        appLog.WriteFormatted(0, L"Language %s not switched to: no file %s", language, file);
        return;
    }
    // The new language must be set before ApplyLanguage, which is not given a name, and it is
    // saved last, after the screen has been told of the change.
    globals.language = language;
    ApplyLanguage();
    OnGlobalsChanged();
    instrumentConfig.SaveGlobals();
}

// ---- help and remote control ------------------------------------------------------------------

void Screen::ShowHelp()
{
    const std::wstring page = FindHelpPage(globals.language);
    if (page.empty()) {
        appLog.WriteFormatted(0, L"Help: no page in %s", HelpFolder());
        return;
    }
    widgets::HtmlDlg dialog;
    dialog.SetAddress(page);
    dialog.DoModal();
}

void Screen::RunRemoteControl()
{
    // Three conditions are checked in turn: a disc is found, the script is a plain file on it, and
    // the settings allow disc commands. The first that fails is logged and ends the method before
    // a process is started.
    const std::wstring disc = k6120::FindFlashPath();
    if (disc.empty()) {
        appLog.WriteFormatted(0, L"Remote control: no disc");
        return;
    }
    const std::wstring script = JoinFolder(disc, REMOTE_CONTROL_FILE);
    std::error_code error;
    // symlink_status does not follow links, so a link named like the script is refused even if it
    // points to a regular file.
    if (fs::symlink_status(ServicesPathOf(script), error).type() != fs::file_type::regular) {
        appLog.WriteFormatted(0, L"Remote control: no plain file %s", script);
        return;
    }
    if (!k6120::GetDiscSettings().allowDiscCommands) {
        appLog.WriteFormatted(0, L"\"%s\" not executed (command files from the disc are not allowed)",
                              std::wstring(REMOTE_CONTROL_FILE));
        return;
    }
    // The script runs in the disc root; the fixed command line takes both paths as arguments, so
    // no name is ever parsed by a shell.
    const std::vector<std::wstring> argv{L"/bin/sh", L"-c", L"cd -- \"$1\" && exec /bin/sh \"$2\"", L"remote", disc,
                                         script};
    if (!utils::StartProcess(argv)) {
        appLog.WriteFormatted(0, L"Remote control: %s could not be started", script);
        return;
    }
    appLog.WriteFormatted(0, L"Remote control: %s started", script);
    // The pointer is switched on only once the script has been started; the earlier returns leave
    // it as it was.
    if (gui::Ui* ui = gui::Ui::Get()) {
        ui->GetBackend().ShowCursor(true);
    }
}
