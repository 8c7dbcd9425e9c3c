// The main window's imports from the instrument disc at start and the online projects.
#include "calculators/BearingDatabase.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "online/OnlineScript.hpp"
#include "platform/FileReplace.hpp"
#include "platform/FileSystemOps.hpp"
#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "projects/Project.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/DiscMaintenance.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The program keeps paths as wide strings, while the file system calls here work on UTF-8 text, so
// wide paths cross over in this function.
fs::path ToPath(const std::wstring& path) { return fs::path(platform::WideToUtf8(path)); }

// A path that is missing or cannot be examined gives false instead of an exception. A folder of
// that name is not a file either, so the imports pass over it.
bool IsFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A size that cannot be read counts as not empty. The imports may take an empty file as an order
// to delete the installed one, and a read error must not trigger that.
bool IsEmptyFile(const fs::path& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return !ec && size == 0;
}

void RemoveLogged(const fs::path& path)
{
    std::error_code ec;
    // remove returns false without an error when nothing was there, so only real failures are
    // logged. ImportFromDisc relies on this when it removes a destination that may not exist.
    if (!fs::remove(path, ec) && ec) {
        appLog.WriteFormatted(0, L"Import: %s not deleted (%hs)", platform::Utf8ToWide(path.string()), ec.message());
    }
}

// Names of the folder's regular files ending in the extension (case-insensitive), sorted.
std::vector<std::wstring> FilesWithExtension(const fs::path& folder, const std::wstring& extension)
{
    std::vector<std::wstring> names;
    std::error_code ec;
    auto lower = [](std::wstring text) {
        std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
        return text;
    };
    const std::wstring wanted = lower(extension);
    // A folder that cannot be opened yields no names. An error part way through ends the loop and
    // keeps the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) {
            continue;
        }
        const std::wstring name = platform::Utf8ToWide(it->path().filename().string());
        // The name must be longer than the extension. For ".col", "Blue.COL" has 8 characters
        // against 4 and its lowered tail matches, while a file named just ".col" fails the length
        // test.
        if (name.size() > wanted.size() && lower(name.substr(name.size() - wanted.size())) == wanted) {
            names.push_back(name);
        }
    }
    // Directory order is unspecified; sorting fixes the order in which files are imported and
    // listed in the result box.
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring SystemText(const std::error_code& ec) { return platform::Utf8ToWide(ec.message()); }

}  // namespace

// Without a disc nothing happens at all: the remote-script flag keeps its value and no flash
// commands run. With one, the commands come last, after the imports have taken their files off the
// disc.
void CKM7Dlg::RunStartupFiles(const std::wstring& disc)
{
    if (disc.empty()) {
        return;
    }
    const ProgramPaths& paths = GetPaths();
    // The flag is assigned, not just raised, so a disc without the file clears a value set
    // earlier.
    RemoteScriptOnDisc() = IsFile(ToPath(utils::JoinPath(disc, L"remote.sh")));
    ImportBearingDatabase(disc);
    ImportFile(disc, L"icons.json", paths.dataFolder, false);
    // The last argument decides what an empty disc file means: for the two templates it deletes
    // the installed one, while an empty icons.json goes through the ordinary copy.
    ImportFile(disc, L"bal1_templ.rtf", paths.templateFolder, true);
    ImportFile(disc, L"bal2_templ.rtf", paths.templateFolder, true);
    // With clearTarget false, files already installed under other names stay beside the imported
    // ones.
    ImportFromDisc(disc, L".col", paths.colorsFolder, true, false);
    ImportFromDisc(disc, L".model", GetModelsPath(), true, false);
    ImportFromDisc(disc, L".lin", GetSensorsPath(), true, false);
    ImportFile(disc, L"sensors.json", GetSensorsPath(), false);
    ImportFile(disc, L"meas_templates", paths.templateFolder, false);
    ImportFile(disc, L"calibration.txt", paths.dataFolder, false);
    k6120::ExecuteFlashCommands(k6120::STARTUP_COMMAND_PATTERN);
}

// The file keeps its name in the target folder. A file that is not on the disc is the usual case
// and returns without a log line or a box.
void CKM7Dlg::ImportFile(const std::wstring& disc, const std::wstring& name, const std::wstring& target,
                         bool emptyDeletes)
{
    if (disc.empty() || name.empty() || target.empty()) {
        return;
    }
    const std::wstring source = utils::JoinPath(disc, name);
    const fs::path sourcePath = ToPath(source);
    if (!IsFile(sourcePath)) {
        return;
    }
    appLog.WriteFormatted(0, L"Importing %s", source);
    const std::wstring destination = utils::JoinPath(target, name);
    // An empty bal1_templ.rtf on the disc removes the installed bal1_templ.rtf and is then removed
    // itself, so that the order is not repeated at the next start. The OK box appears even when
    // nothing was installed under that name.
    if (emptyDeletes && IsEmptyFile(sourcePath)) {
        if (IsFile(ToPath(destination))) {
            RemoveLogged(ToPath(destination));
        }
        RemoveLogged(sourcePath);
        ShowOkBox(L"Import OK", name);
        return;
    }
    std::error_code ec;
    fs::create_directories(ToPath(target), ec);
    if (k6120::ReplaceFileSafe(source, destination, nullptr) == 0) {
        RemoveLogged(sourcePath);
        ShowOkBox(L"Import OK", name);
    } else {
        ShowOkBox(L"Error", L"Could not copy file\n" + source + L"\nto\n" + destination);
    }
}

// Successes are gathered into one box at the end, while each failed copy shows its own box and the
// loop goes on with the next file.
void CKM7Dlg::ImportFromDisc(const std::wstring& disc, const std::wstring& extension, const std::wstring& target,
                             bool emptyDeletes, bool clearTarget)
{
    if (disc.empty() || target.empty()) {
        return;
    }
    const std::vector<std::wstring> names = FilesWithExtension(ToPath(disc), extension);
    // Returning before clearTarget is looked at matters: a disc without matching files must not
    // empty the target folder.
    if (names.empty()) {
        return;
    }
    appLog.WriteFormatted(0, L"Importing %s files", extension);
    const fs::path targetPath = ToPath(target);
    std::error_code ec;
    fs::create_directories(targetPath, ec);
    if (ec) {
        appLog.WriteFormatted(0, L"Import: %s not created (%s)", target, SystemText(ec));
        return;
    }
    if (clearTarget) {
        for (fs::directory_iterator it(targetPath, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code removeError;
            fs::remove_all(it->path(), removeError);
            if (removeError) {
                // The removal error is carried into ec so that the check after the loop covers
                // both a failed listing and a failed removal. Either one stops the import before
                // any file is copied, and the disc files stay.
                ec = removeError;
                break;
            }
        }
        if (ec) {
            ShowOkBox(L"Error while importing file " + names.front(),
                      L"Destination directory could not be cleared.\n" + SystemText(ec));
            return;
        }
    }
    std::wstring imported;
    for (const std::wstring& name : names) {
        const std::wstring source = utils::JoinPath(disc, name);
        const std::wstring destination = utils::JoinPath(target, name);
        if (emptyDeletes && IsEmptyFile(ToPath(source))) {
            RemoveLogged(ToPath(destination));
        } else if (k6120::ReplaceFileSafe(source, destination, nullptr) != 0) {
            // The disc file stays: the import is tried again at the next start.
            ShowOkBox(L"Error while importing file " + name, L"Could not copy file\n" + source + L"\nto\n" + destination);
            continue;
        }
        imported += name + L"\n";
        RemoveLogged(ToPath(source));
    }
    if (!imported.empty()) {
        // Each name was added with a line break, so "a.col\nb.col\n" loses its last character
        // here. The test above is needed because pop_back on an empty string is undefined.
        imported.pop_back();
        ShowOkBox(L"Import OK", imported);
    }
}

// Both sources are handed the same target path, the table first and the catalogue second, so with
// both on the disc the catalogue is handled last. A success is not announced by a box here, only a
// failure is.
void CKM7Dlg::ImportBearingDatabase(const std::wstring& disc)
{
    const ProgramPaths& paths = GetPaths();
    if (disc.empty() || paths.databaseFolder.empty()) {
        return;
    }
    std::error_code ec;
    fs::create_directories(ToPath(paths.databaseFolder), ec);
    const std::wstring csv = utils::JoinPath(disc, L"BearTable.csv");
    if (IsFile(ToPath(csv))) {
        appLog.WriteFormatted(0, L"Importing Bearing Database");
        std::wstring message;
        if (k6120::BearDtbReader::ImportText(csv, paths.bearingDatabase, message)) {
            RemoveLogged(ToPath(csv));
        } else {
            ShowOkBox(L"Could not convert bearing database", message);
        }
    }
    const std::wstring catalogue = utils::JoinPath(disc, L"bdx01.km7");
    if (IsFile(ToPath(catalogue))) {
        appLog.WriteFormatted(0, L"Importing Bearing Database");
        k6120::BearingDatabase database;
        if (database.Install(catalogue, paths.bearingDatabase)) {
            RemoveLogged(ToPath(catalogue));
        } else {
            ShowOkBox(L"Bearing database error (" + std::to_wstring(database.error) + L")",
                      k6120::BearingDatabaseEnglishText(database.error));
        }
    }
}

void CKM7Dlg::ImportSkin(const std::wstring& disc)
{
    const std::wstring pictures = GetPaths().dataPicturesFolder;
    if (disc.empty() || pictures.empty()) {
        return;
    }
    fs::path match;
    std::error_code ec;
    std::vector<fs::path> matches;
    for (fs::directory_iterator it(ToPath(disc), ec), end; !ec && it != end; it.increment(ec)) {
        // This is a case-sensitive prefix test: "SKIN_blue" matches, "skin_blue" and "MYSKIN" do
        // not. Files and folders both count.
        if (it->path().filename().string().rfind("SKIN", 0) == 0) {
            matches.push_back(it->path());
        }
    }
    if (matches.empty()) {
        return;
    }
    std::sort(matches.begin(), matches.end());
    // Only the first match in sorted order is imported. With SKIN1 and SKIN2 on the disc, SKIN1 is
    // taken and removed, which leaves SKIN2 for a later import.
    match = matches.front();
    appLog.WriteFormatted(0, L"Importing skin %s", platform::Utf8ToWide(match.string()));
    fs::path target = ToPath(pictures);
    // A trailing separator has to go before the suffixes are added: "data/pictures/" would give
    // "data/pictures/.new" inside the folder, while "data/pictures" gives the sibling
    // "data/pictures.new".
    while (!target.empty() && !target.has_filename()) {
        target = target.parent_path();
    }
    fs::path staging = target;
    staging += ".new";
    fs::path old = target;
    old += ".old";
    // Leftovers of an interrupted import would mix with the new pictures, and a folder that is not
    // empty cannot be renamed over.
    fs::remove_all(staging, ec);
    fs::remove_all(old, ec);
    // The new pictures are complete in the staging folder before the old ones go.
    ec.clear();
    fs::create_directories(staging, ec);
    if (!ec) {
        // A folder's contents go straight into the staging folder. A single file is placed inside
        // it under its own name, so the pictures folder then holds just that file.
        if (fs::is_directory(match, ec)) {
            fs::copy(match, staging, fs::copy_options::recursive, ec);
        } else {
            fs::copy_file(match, staging / match.filename(), ec);
        }
    }
    if (ec) {
        appLog.WriteFormatted(0, L"Skin not imported (%s)", SystemText(ec));
        fs::remove_all(staging, ec);
        return;
    }
    std::error_code renameError;
    const bool hadOld = fs::exists(target, renameError);
    if (hadOld) {
        fs::rename(target, old, renameError);
    }
    if (!renameError) {
        fs::rename(staging, target, renameError);
        // The old pictures go back when the new ones could not take their place. The undo has its
        // own error code so that the log still gives the reason of the first failure.
        if (renameError && hadOld) {
            std::error_code undo;
            fs::rename(old, target, undo);
        }
    }
    if (renameError) {
        appLog.WriteFormatted(0, L"Skin not imported (%s)", SystemText(renameError));
        fs::remove_all(staging, ec);
        return;
    }
    fs::remove_all(old, ec);
    fs::remove_all(match, ec);
}

namespace {

// The app folder as a path without a trailing separator.
fs::path FolderPath(const std::wstring& folder)
{
    // Normalising keeps a trailing separator, which leaves the last name empty. OnlineStagingPath
    // needs that name and the true parent, so "/data/analyser/" becomes "/data/analyser".
    fs::path path = ToPath(folder).lexically_normal();
    if (!path.has_filename() && path.has_parent_path()) {
        path = path.parent_path();
    }
    return path;
}

// Where an online project is built before it replaces the one in the app folder: beside the app
// folder, so that no project list ever shows it, and on its file system, so that the swap is one
// rename. A name left by a crash is cleared before the next build.
fs::path OnlineStagingPath(const fs::path& appFolder, const std::wstring& projectName, const char* suffix)
{
    // For the app folder "/data/analyser", the project "Online_Pump" and ".new" this gives
    // "/data/.analyser.Online_Pump.new". The app folder's name in it keeps two apps under one
    // parent from sharing a staging folder.
    return appFolder.parent_path() /
           ("." + appFolder.filename().string() + "." + platform::WideToUtf8(projectName) + suffix);
}

// A crash between the two renames of the fallback swap leaves the old project aside: it goes back.
void RecoverOnlineSwap(const fs::path& target, const fs::path& staging, const fs::path& aside)
{
    std::error_code ec;
    // A missing target with the aside folder present marks the half-done swap. When both exist,
    // the new project had already arrived and the aside folder is only a leftover.
    if (!fs::exists(target, ec) && fs::is_directory(aside, ec)) {
        if (platform::RenamePath(aside.string(), target.string()) == 0) {
            appLog.WriteFormatted(0, L"SyncOnlineSet: %s restored", platform::Utf8ToWide(target.string()));
        }
    }
    // The staging folder may hold a half-built project or, after an exchange whose clean-up was
    // interrupted, the old one. Neither is wanted any more.
    fs::remove_all(staging, ec);
    fs::remove_all(aside, ec);
}

// Puts the complete staging project in the target's place; 0 or the system error (the target
// then as it was).
int SwapInProject(const fs::path& staging, const fs::path& target, const fs::path& aside)
{
    std::error_code ec;
    int error = 0;
    if (!fs::exists(target, ec)) {
        error = platform::RenamePath(staging.string(), target.string());
    } else if ((error = platform::ExchangePaths(staging.string(), target.string())) == 0) {
        fs::remove_all(staging, ec);  // the old project now
    } else if (error == EINVAL || error == ENOSYS) {
        // A file system without the exchange: the old project steps aside for the new one.
        error = platform::RenamePath(target.string(), aside.string());
        if (error == 0) {
            error = platform::RenamePath(staging.string(), target.string());
            if (error != 0) {
                // The error keeps the reason of the failed rename. Should this move back fail too,
                // the aside folder survives the caller's clean-up, and RecoverOnlineSwap tries
                // again at the next sync.
                platform::RenamePath(aside.string(), target.string());
            } else {
                fs::remove_all(aside, ec);
            }
        }
    }
    if (error == 0) {
        platform::SyncPath(target.parent_path());
    }
    return error;
}

// The project "name" in the staging folder's place: the set's root and its measurements.
int BuildOnlineProject(const k6120::OnlineScript& script, const fs::path& staging, const std::wstring& setName)
{
    using k6120::MeasDefinition;
    MeasDefinition root = MeasDefinition::Default();
    root.id = 0;
    root.SetName(platform::WideToUtf8(setName), 65001);
    // The project is created under its staging name, and the later swap gives it the final one.
    // For a set "Pump" the root is named "Pump" and the folder ends as "Online_Pump".
    const std::wstring stagingParent = platform::Utf8ToWide(staging.parent_path().string());
    const std::wstring stagingName = platform::Utf8ToWide(staging.filename().string());
    int result = k6120::CreateAnalyserProject(stagingParent, stagingName, root);
    if (result != k6120::FileErrorCode::NoError) {
        return result;
    }
    k6120::ProjectAnalyser project;
    result = project.Open(stagingParent, stagingName, true);
    if (result != k6120::FileErrorCode::NoError) {
        return result;
    }
    for (const auto& element : script.Script().definitions) {
        const MeasDefinition& definition = element.definition;
        // Only measurements with valid settings are taken over. Id 0 was given to the root above,
        // so a script definition carrying it is left out.
        if (definition.content.itemKind == k6120::ItemContent::MEASUREMENT && definition.content.settings.valid &&
            definition.id != 0) {
            project.AddRecord(&definition, 0);
        }
    }
    result = project.Save();
    // The project is closed whether or not the save succeeded, before the caller renames or
    // removes its folder.
    project.Close();
    return result;
}

}  // namespace

// The changed flag is only ever raised here, never reset, so one variable can collect the outcome
// of several calls.
void CKM7Dlg::SyncOnlineSet(const k6120::OnlineScript& script, const std::wstring& appFolder,
                            const std::wstring& appFolderName, bool isAnalyser, bool& changed, const std::wstring& disc)
{
    const std::u16string& name16 = script.Script().name;
    const std::wstring setName = platform::Utf16ToWide(name16);
    const std::wstring projectName = utils::Format(L"%s_%s", L"Online", setName);
    const std::wstring& question = isAnalyser ? texts::Messages.DownloadAndOverwriteInAnalyzer
                                              : texts::Messages.DownloadAndOverwriteInRunup;
    // The set's name comes from the script and becomes part of folder names that are renamed and
    // removed below. If it fails this check, recovery is skipped and a Yes leads only to the error
    // box.
    const bool safeName = k6120::IsSafeEntryName(projectName);
    const fs::path folder = FolderPath(appFolder);
    const fs::path target = folder / platform::WideToUtf8(projectName);
    const fs::path staging = OnlineStagingPath(folder, projectName, ".new");
    const fs::path aside = OnlineStagingPath(folder, projectName, ".old");
    if (safeName) {
        // What an interrupted sync left is settled first, whatever the answer.
        RecoverOnlineSwap(target, staging, aside);
    }
    // Only a Yes replaces the project: a box closed without an answer leaves it.
    if (!AskYesNo(utils::Format(question, projectName))) {
        return;
    }
    if (!safeName) {
        ShowOkBox(utils::Format(L"%s (%s)", texts::Messages.Error, projectName),
                  k6120::FileErrorText(k6120::FileErrorCode::InvalidName));
        return;
    }
    std::error_code ec;
    // This also makes the parent folder, in which the staging project is built.
    fs::create_directories(folder, ec);

    int result = BuildOnlineProject(script, staging, setName);
    if (result == k6120::FileErrorCode::NoError) {
        const int error = SwapInProject(staging, target, aside);
        if (error != 0) {
            appLog.WriteFormatted(0, L"SyncOnlineSet: %s not replaced (%s)", projectName, platform::ErrnoText(error));
            // The swap reports a system error, the box needs a file error code: the exact reason
            // goes to the log and the user sees a write error.
            result = k6120::FileErrorCode::Write;
        }
    }
    if (result != k6120::FileErrorCode::NoError) {
        fs::remove_all(staging, ec);
        appLog.WriteFormatted(0, L"SyncOnlineSet: %s not created (%d)", projectName, result);
        ShowOkBox(utils::Format(L"%s (%s)", texts::Messages.Error, projectName), k6120::FileErrorText(result));
        return;
    }
    changed = true;
    appLog.WriteFormatted(0, L"SyncOnlineSet: %s replaced", projectName);
    // Only the empty folder is made on the disc, for example "KM7analyser/Online_Pump". A failure
    // is ignored, as the project itself is already in place.
    if (!disc.empty()) {
        fs::create_directories(ToPath(utils::JoinPath(utils::JoinPath(disc, appFolderName), projectName)), ec);
    }
}

void CKM7Dlg::SyncOnlineProjects(const std::wstring& disc)
{
    const ProgramPaths& paths = GetPaths();
    const std::wstring dataFolder = paths.dataFolder;
    if (dataFolder.empty()) {
        return;
    }
    k6120::OnlineScript script(dataFolder, GetInstrument());
    std::vector<std::wstring> errors;
    // Load also fails when there is no script, which is normal and stays silent; the file test in
    // the else branch tells the two cases apart.
    if (script.Load(&errors, false)) {
        bool changed = false;
        SyncOnlineSet(script, paths.analyserFolder, L"KM7analyser", true, changed, disc);
        SyncOnlineSet(script, paths.runupFolder, L"KM7runup", false, changed, disc);
        // Both calls share the flag, so the module set-ups are applied once if at least one
        // project was replaced, and not at all after two refusals.
        if (changed) {
            script.ApplyModuleSetups();
        }
    } else if (IsFile(ToPath(utils::JoinPath(dataFolder, std::wstring(k6120::TARVEL_SCRIPT_FILE_NAME))))) {
        // A script that is there but cannot be read changes no project, and says why.
        std::wstring text;
        for (const std::wstring& line : errors) {
            text += (text.empty() ? L"" : L"\n") + line;
        }
        ShowOkBox(utils::Format(L"Cannot load script %s", std::wstring(k6120::TARVEL_SCRIPT_FILE_NAME)), text);
    }
    const std::wstring overrides = utils::JoinPath(dataFolder, L"scriptEx.cfg");
    // This runs whatever became of the script, but only while a configuration file is current. It
    // comes after the module set-ups, so the overrides are loaded last.
    if (IsFile(ToPath(overrides)) && instrumentConfig.GetCurrentFile()) {
        instrumentConfig.LoadFile(overrides, false);
    }
}
