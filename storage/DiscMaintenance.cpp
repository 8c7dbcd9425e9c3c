/*
 * Frees space on the instrument disc and runs the command files found in its root.
 * ClearFlashUpdates first trims the update folder by count, then, if the removable disc is short
 * of space, walks three project folders and asks about each damaged or stale project; one stop
 * flag carries Skip All from folder to folder. ExecuteFlashCommands takes each matching file
 * through two separate questions, run and delete. The pruning functions compare two folders by
 * name and delete from the first what the second lacks.
 */
#include "storage/DiscMaintenance.hpp"

#include "platform/Format.hpp"
#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "utils/Logger.hpp"
#include "utils/TextLists.hpp"

#include <ctime>
#include <filesystem>
#include <system_error>

namespace k6120 {
namespace {

// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t UNIX_EPOCH_TICKS = 116'444'736'000'000'000ULL;

std::int64_t Now()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// The last-write time in seconds since 1970; false when it cannot be read.
bool LastWriteSeconds(const std::wstring& path, std::int64_t& seconds)
{
    const platform::FileTime time = FileLastWriteTime(path);
    // Zero ticks stand for an unreadable time; converted, they would give a date in 1601 and make
    // the file look very old.
    if (time.ticks == 0) {
        return false;
    }
    seconds = FileTimeToUnixSeconds(time);
    return true;
}

void DeleteUpdateFiles(const DiscSettings& settings)
{
    const std::wstring folder = GetUpdateFolder();
    std::vector<std::wstring> names;
    ListUpdateFilesIn(folder, names);
    // Compared as unsigned: a negative setting keeps every file.
    const auto keep = static_cast<std::size_t>(static_cast<unsigned>(settings.maxUpdateFiles));
    if (names.size() <= keep) {
        return;
    }
    appLog.WriteFormatted(0, L"Clearing updates");
    // The names that sort last survive, whatever their write times: with five names and keep at 2,
    // indexes 0 to 2 are deleted. The return above keeps the unsigned subtraction from wrapping.
    for (std::size_t i = 0; i < names.size() - keep; ++i) {
        DeleteFileCounted(JoinPath(folder, names[i]), nullptr);  // a failure leaves the file for next time
    }
    appLog.WriteFormatted(0, L"Updates cleared");
}

void DeleteObsoleteProjects(const std::wstring& disc, const DiscSettings& settings)
{
    // Only a removable disc of the instrument is cleaned: never a fixed or network drive that
    // happens to carry a "KM" label, and never the fallback folder on this computer.
    const auto volume = FindFlashVolume();
    if (!volume || !volume->removable || std::filesystem::path(volume->mountPoint) != std::filesystem::path(platform::WideToUtf8(disc))) {
        appLog.WriteFormatted(0, L"Obsolete projects not cleared: %s is no removable disc", disc);
        return;
    }
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
    if (!GetDiskSpace(disc, freeBytes, totalBytes) || totalBytes == 0) {
        return;
    }
    // Truncated to whole percent: 3 GB free of 32 GB is 9.375, so 9, which is below a limit of 10
    // and goes on; 10.9 becomes 10 and stops here.
    const int percent = static_cast<int>(static_cast<double>(freeBytes) / static_cast<double>(totalBytes) * 100.0);
    if (percent >= settings.obsoleteProjectSpace) {
        return;
    }
    appLog.WriteFormatted(0, L"Clearing obsolete projects...");
    // Widened before multiplying: 30 days give 2,592,000 seconds, but from 24,856 days on the
    // product would overflow a signed 32-bit integer.
    const std::int64_t age = static_cast<std::int64_t>(settings.obsoleteProjectDays) * 24 * 3600;
    bool stop = false;
    DeleteOldProjectFolders(JoinPath(disc, DISC_ANALYSER_FOLDER), age, texts::Moduls.Analyzer, stop);
    if (!stop) {
        DeleteOldProjectFolders(JoinPath(disc, DISC_ROUTE_FOLDER), age, texts::Moduls.Route, stop);
    }
    if (!stop) {
        DeleteOldProjectFolders(JoinPath(disc, DISC_RUNUP_FOLDER), age, texts::Moduls.Runup, stop);
    }
}

bool IsPlainFile(const std::wstring& path)
{
    // symlink_status does not follow a link, so even a link to a regular file is refused; a
    // missing or unreadable path has another type and gives false as well.
    std::error_code ec;
    return std::filesystem::symlink_status(platform::WideToUtf8(path), ec).type() == std::filesystem::file_type::regular;
}

// Runs one command file after the user's consent; true when it was offered.
void OfferCommandFile(const std::wstring& disc, const std::wstring& name, const std::wstring& path)
{
    const DiscSettings settings = GetDiscSettings();
    if (!settings.allowDiscCommands) {
        appLog.WriteFormatted(0, L"\"%s\" not executed (command files from the disc are not allowed)", name);
        return;
    }
    // A link or a device could make the disc run something else than the file the user sees.
    if (!IsPlainFile(path)) {
        appLog.WriteFormatted(0, L"\"%s\" not executed (not a plain file)", name);
        return;
    }
    const unsigned answer =
        AskDiscQuestion(DiscQuestion{platform::FormatWide(L"Execute \"%s\"?", name), {}, MSG_YES | MSG_NO, {}});
    if (answer != MSG_YES) {
        appLog.WriteFormatted(0, L"\"%s\" not executed", name);
        return;
    }
    // Each path is one argument: no shell parses the names, blanks and quotes stay what they are.
    const DiscCommandResult result = RunDiscCommand(
        DiscCommand{{L"/bin/sh", path, disc, GetDiscDataFolder(), GetDiscBaseFolder()}, 0});
    // The script saw the disc root as $1, the data folder as $2 and the base folder as $3. A
    // command that could not be started is reported as -1.
    const std::wstring text = platform::FormatWide(L"\"%s\" returned %d", name, result.started ? result.exitCode : -1);
    appLog.WriteFormatted(0, L"%s", text);
    ShowDiscMessage(text);
}

// Asked even when the file was refused or declined, since ExecuteFlashCommands calls this after
// OfferCommandFile whatever the outcome.
void OfferCommandFileDeletion(const std::wstring& name, const std::wstring& path)
{
    const unsigned answer =
        AskDiscQuestion(DiscQuestion{platform::FormatWide(L"Delete \"%s\"?", name), {}, MSG_YES | MSG_NO, {}});
    if (answer != MSG_YES) {
        return;
    }
    appLog.WriteFormatted(0, L"Deleting \"%s\"", name);
    std::error_code ec;
    if (std::filesystem::remove(platform::WideToUtf8(path), ec) && !ec) {
        appLog.WriteFormatted(0, L"Successfully deleted");
        return;
    }
    // remove answers false without an error code when the file is already gone, for instance
    // because the script deleted itself; ENOENT then supplies the number and text.
    const int code = ec ? ec.value() : ENOENT;
    const std::wstring text = platform::ErrnoText(code);
    appLog.WriteFormatted(0, L"Error while deleting (%d: %s)", code, text);
    ShowDiscMessage(L"Error while deleting", text);
}

}  // namespace

// Ten million ticks make a second: UNIX_EPOCH_TICKS plus 25,000,000 gives 2. Both sides are signed
// before subtracting, so a time before 1970 comes out negative instead of wrapping.
std::int64_t FileTimeToUnixSeconds(platform::FileTime time)
{
    return (static_cast<std::int64_t>(time.ticks) - static_cast<std::int64_t>(UNIX_EPOCH_TICKS)) / 10'000'000;
}

std::wstring GetUpdateFolder()
{
    const DiscSettings settings = GetDiscSettings();
    return settings.updatePath.empty() ? WaitForFlashPath() : settings.updatePath;
}

void ListUpdateFiles(std::vector<std::wstring>& list)
{
    ListUpdateFilesIn(GetUpdateFolder(), list);
}

void ListUpdateFilesIn(const std::wstring& folder, std::vector<std::wstring>& list)
{
    if (folder.empty()) {
        return;
    }
    const std::wstring_view update = GetDiscSettings().headless ? UPDATE_EXTENSION_HEADLESS : UPDATE_EXTENSION;
    // The disc is a FAT volume that Windows writes too: "FW.UP3" and "USB.DRIVER" are packages as
    // much as their lower-case names, so the extensions are matched ignoring case.
    const auto hasExtension = [](const std::wstring& name, std::wstring_view extension) {
        // The length test demands a character before the dot and keeps the index from wrapping:
        // with a three-letter extension "a.up3" passes (5 > 4), ".up3" does not.
        return name.size() > extension.size() + 1 && name[name.size() - extension.size() - 1] == L'.' &&
               utils::CompareNoCase(std::wstring_view(name).substr(name.size() - extension.size()), extension) == 0;
    };
    std::vector<FindData> found;
    ListDir(found, folder, L"*");
    for (const FindData& entry : found) {
        // Driver files go into the same list, so they count towards maxUpdateFiles and can be
        // deleted as surplus.
        if (!entry.isDir && (hasExtension(entry.name, update) || hasExtension(entry.name, DRIVER_EXTENSION))) {
            list.push_back(entry.name);
        }
    }
    // Sorts the whole list, including names the caller had put in before; DeleteUpdateFiles relies
    // on this order to choose what to keep.
    utils::SortStrings(list);
}

void ClearFlashUpdates()
{
    const std::wstring disc = WaitForFlashPath();
    if (disc.empty()) {
        return;
    }
    const DiscSettings settings = GetDiscSettings();
    // Zero switches trimming off; passed on, it would keep no file at all.
    if (settings.maxUpdateFiles != 0) {
        DeleteUpdateFiles(settings);
    }
    DeleteObsoleteProjects(disc, settings);
}

void DeleteOldProjectFolders(const std::wstring& folder, std::int64_t ageSeconds, const std::wstring& appName,
                             bool& stop)
{
    const std::int64_t now = Now();
    std::vector<FindData> entries;
    ListDir(entries, folder, L"*");
    for (const FindData& entry : entries) {
        if (!entry.isDir) {
            continue;
        }
        const std::wstring path = JoinPath(folder, entry.name);
        // Damage alone is enough, whatever the folder's age or origin; the question then goes
        // without the notification text.
        const bool damaged = ExistsIn(path, ERROR_MARKER_NAME);
        std::int64_t written = 0;
        // The order matters: LastWriteSeconds fills `written` before the subtraction uses it, and
        // a failed read ends the test with false, so an undated project is kept.
        const bool staleExport = ExistsIn(path, EXPORT_MARKER) &&
                                 LastWriteSeconds(JoinPath(path, PROJECT_SCRIPT), written) &&
                                 now - written > ageSeconds;
        if (!damaged && !staleExport) {
            continue;
        }
        DiscQuestion question;
        question.heading = platform::FormatWide(ReplaceModelWord(texts::Messages.DeleteFromFlashQuestion),
                                                L"\"" + appName + L"/" + entry.name + L"\"");
        if (!damaged) {
            question.message = ReplaceModelWord(texts::Messages.DeleteFromFlashNotification);
        }
        question.buttons = MSG_YES | MSG_NO | MSG_CUSTOM;
        question.customLabel = texts::Buttons.SkipAll;
        const unsigned answer = AskDiscQuestion(question);
        // Folders confirmed earlier stay deleted; the flag makes DeleteObsoleteProjects pass over
        // the remaining app folders as well.
        if (answer == MSG_CUSTOM) {
            stop = true;
            return;
        }
        if (answer != MSG_YES) {
            continue;
        }
        appLog.WriteFormatted(0, L"Deleting %s...", path);
        DeleteDirSafe(path, nullptr);
        appLog.WriteFormatted(0, L"%s deleted", path);
    }
}

void ExecuteFlashCommands(std::wstring_view pattern)
{
    const std::wstring disc = FindFlashPath();
    if (disc.empty()) {
        appLog.WriteFormatted(0, L"Execute cmd flash no found");
        return;
    }
    std::vector<FindData> entries;
    ListDir(entries, disc, pattern);  // sorted by name
    for (const FindData& entry : entries) {
        const std::wstring path = JoinPath(disc, entry.name);
        // The list was taken before the first command ran, and an earlier script may have removed
        // a later file.
        if (!PathExists(path)) {
            continue;
        }
        appLog.WriteFormatted(0, L"\"%s\" found", entry.name);
        OfferCommandFile(disc, entry.name, path);
        OfferCommandFileDeletion(entry.name, path);
    }
}

void DeleteTmpRecordFolders(const std::wstring& folder)
{
    std::vector<FindData> entries;
    ListDir(entries, folder, L"*");
    for (const FindData& entry : entries) {
        const std::wstring path = JoinPath(folder, entry.name);
        if (!entry.isDir || !ExistsIn(path, L"tmp")) {
            continue;
        }
        appLog.WriteFormatted(0, L"Deleting tmp directory %s...", path);
        if (DeleteDir(path, nullptr) == 0) {
            appLog.WriteFormatted(0, L"Deleting tmp directory %s...OK", path);
        } else {
            appLog.WriteFormatted(0, L"Deleting tmp directory %s...ERROR (%s)", path,
                                  platform::ErrnoText(platform::LastErrno()));
        }
    }
}

void DeleteOldFiles(const std::wstring& folder, std::int64_t ageSeconds)
{
    const std::int64_t now = Now();
    std::vector<FindData> entries;
    ListDir(entries, folder, L"*");
    for (const FindData& entry : entries) {
        const std::wstring path = JoinPath(folder, entry.name);
        std::int64_t written = 0;
        // A file exactly `ageSeconds` old stays, and so does one whose time cannot be read.
        if (entry.isDir || !LastWriteSeconds(path, written) || now - written <= ageSeconds) {
            continue;
        }
        appLog.WriteFormatted(0, L"Deleting %s...", path);
        DelFileSafe(path, nullptr);
        appLog.WriteFormatted(0, L"%s deleted", path);
    }
}

bool IsOlderThan(const std::wstring& path, std::int64_t referenceTime, std::int64_t ageSeconds)
{
    std::int64_t written = 0;
    // With a reference of 1000 and a write at 400 the difference is 600: older than 500, but not
    // older than 600.
    return LastWriteSeconds(path, written) && referenceTime - written > ageSeconds;
}

void PruneFoldersNotIn(const std::wstring& a, const std::wstring& b)
{
    std::vector<FindData> inB;
    // A failed listing of B must end here: taken for an empty folder, it would condemn the
    // projects of A.
    if (ListProjectDirs(inB, b, {}, L"*") != 0) {
        return;
    }
    std::vector<FindData> inA;
    ListProjectDirs(inA, a, {}, L"*");
    for (const FindData& entry : inA) {
        // Each match is taken out of inB, which shortens later searches. With p1, p2 and p3 in A
        // and p2 in B, p1 and p3 go unless the import marker protects them.
        if (!RemoveEntryByName(entry, inB) && !ExistsIn(JoinPath(a, entry.name), IMPORT_MARKER)) {
            DeleteDirSafe(JoinPath(a, entry.name), nullptr);
        }
    }
}

void PruneFilesNotIn(const std::wstring& a, const std::wstring& b)
{
    std::vector<FindData> inB;
    if (ListDirCleaned(inB, b, L"*") != 0) {
        return;
    }
    std::vector<FindData> inA;
    ListDirCleaned(inA, a, L"*");
    for (const FindData& entry : inA) {
        if (!RemoveEntryByName(entry, inB)) {
            DelFileSafe(JoinPath(a, entry.name), nullptr);
        }
    }
}

bool RemoveEntryByName(const FindData& entry, std::vector<FindData>& list)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        // The comparison is exact, so "A1" and "a1" are different entries here. erase invalidates
        // the iterator, which is why the loop is left at once.
        if (it->name == entry.name) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace k6120
