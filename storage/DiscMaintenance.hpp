#pragma once

#include "storage/FileSystem.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Upkeep of the instrument disc: keeps the newest update files, offers to remove stale and
// damaged project folders when a removable disc runs short of space, runs the disc's command
// files (only when the user allowed it, each after a question) and removes unfinished record
// folders at exit. Every step is logged. Deleting on the disc never happens without a question.
namespace k6120 {

// Command files of the disc root, run with /bin/sh (the Windows instrument's ".bat"/".cmd").
inline constexpr std::wstring_view STARTUP_COMMAND_PATTERN = L"OnStartup*.sh";
inline constexpr std::wstring_view BUTTON_COMMAND_PATTERN = L"OnButton*.sh";
// A disc larger than this (5 × 2^32 bytes) used to be the only one whose projects were asked for.
inline constexpr std::uint64_t LARGE_DISC_BYTES = 21'474'836'480ULL;

void ClearFlashUpdates();
// The update path setting when not empty, else the disc (waiting for it).
std::wstring GetUpdateFolder();
void ListUpdateFiles(std::vector<std::wstring>& list);
// Appends the names of the update and driver files of the folder, sorted ignoring case.
void ListUpdateFilesIn(const std::wstring& folder, std::vector<std::wstring>& list);

// Offers the project folders of `folder` for deletion: those marked as damaged ("error.km7" of an
// interrupted copy) and exports made by this system ("script.km7") whose "script" was last
// written more than `ageSeconds` ago. Each is asked for (Yes, No, Skip All); Skip All sets
// `stop` and ends at once. Other folders are never touched.
void DeleteOldProjectFolders(const std::wstring& folder, std::int64_t ageSeconds, const std::wstring& appName,
                             bool& stop);

// Runs the disc root's command files matching the pattern (see STARTUP_COMMAND_PATTERN).
void ExecuteFlashCommands(std::wstring_view pattern);

// Deletes every record folder of `folder` that holds a "tmp" sub-folder (an unfinished record).
void DeleteTmpRecordFolders(const std::wstring& folder);

// Helpers of the family without a caller at present.
void DeleteOldFiles(const std::wstring& folder, std::int64_t ageSeconds);
// True when the path was last written more than `ageSeconds` before `referenceTime` (seconds
// since 1970); false when its time cannot be read.
bool IsOlderThan(const std::wstring& path, std::int64_t referenceTime, std::int64_t ageSeconds);
// Deletes the project folders of A that B lacks, unless they hold "script.vondra".
void PruneFoldersNotIn(const std::wstring& a, const std::wstring& b);
// Deletes the files of A that B lacks.
void PruneFilesNotIn(const std::wstring& a, const std::wstring& b);
// Removes the first entry of the list with exactly the entry's name; true when one was removed.
bool RemoveEntryByName(const FindData& entry, std::vector<FindData>& list);

// Seconds since 1970 of a file time (100 ns ticks since 1601).
std::int64_t FileTimeToUnixSeconds(platform::FileTime time);

}  // namespace k6120
