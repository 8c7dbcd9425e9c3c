#pragma once

#include "storage/FileSystem.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The crash-safe file steps on top of the primitives; each answers a file error code (0 =
// success). An interrupted step leaves a marker that the next listing or step resolves:
//  - "error.km7" in a folder that is being filled or deleted (listers delete such folders);
//  - ".err" after the name of a file that is being deleted (listers delete such files);
//  - ".tmp" and ".bck" while one file is replaced (RecoverReplace resolves them).
// ".backup" belongs to the analyser project's own saving and is not touched here.
namespace k6120 {

class ILongProcessListener;

inline constexpr std::wstring_view ERROR_MARKER_NAME = L"error.km7";
inline constexpr std::wstring_view DELETING_SUFFIX = L".err";
inline constexpr std::wstring_view REPLACE_TMP_SUFFIX = L".tmp";
inline constexpr std::wstring_view REPLACE_BCK_SUFFIX = L".bck";
// A copy needs more than its size plus this many bytes free on the destination volume.
inline constexpr std::uint64_t FREE_SPACE_MARGIN = 100'000'000ULL;
// Files above this size are refused by copies with the size limit (FAT volumes end at 4 GiB).
inline constexpr std::uint64_t FILE_SIZE_LIMIT = 3'999'999'999ULL;

// ---- folders ----
int CreateDirRecursive(const std::wstring& folder);
bool EnsureDir(const std::wstring& folder);
int EnsureDirCode(const std::wstring& folder);
int PrepDir(const std::wstring& folder, FsError* record);
int CopyDirContent(const std::wstring& source, const std::wstring& destination, ILongProcessListener* listener,
                   FsError* record);
int ClearDir(const std::wstring& folder, const std::wstring& keep, FsError* record, ILongProcessListener* listener);
int DeleteDir(const std::wstring& folder, ILongProcessListener* listener);
int DeleteDirSafe(const std::wstring& folder, ILongProcessListener* listener);
int DeleteDirIfEmpty(const std::wstring& folder);
// Puts the complete folder `complete` in the place of the existing `destination` and deletes
// the old content. Where the volume can swap two names in one step the destination always holds
// the old or the new content; elsewhere the old folder waits as "<destination>.bck" while the
// new one takes its name, and RecoverDirReplace puts it back after an interruption.
int ReplaceDir(const std::wstring& complete, const std::wstring& destination);
// Resolves what an interrupted folder replacement left: "<destination>.bck" comes back when the
// destination is missing and is deleted otherwise; a "<destination>.err" sibling (a new copy
// cut short, or the old content after the swap) is deleted.
void RecoverDirReplace(const std::wstring& destination);
// Whether ReplaceDir swaps in one step where the volume can (on by default; tests switch it off
// to run the other way).
void UseDirExchange(bool on);
// Completes a folder copy: removes the marker; 0 when the folder exists, 19 when it does not.
int ValidateDir(const std::wstring& folder);

// ---- files ----
int TryCreateFile(const std::wstring& folder, std::wstring_view name);
int CreateNewFile(const std::wstring& path);
// Copies the file into "<destination>.err" (9 when that exists), synced; ValidateFile then puts
// it in the destination's place in one rename, so an existing destination stays whole until the
// new content is complete.
int CopyFileSafe(const std::wstring& source, const std::wstring& destination, ILongProcessListener* listener,
                 FsError* record);
int CopyFileCounted(const std::wstring& source, const std::wstring& destination, ILongProcessListener* listener,
                    FsError* record);
int CopyFileProgress(const std::wstring& source, const std::wstring& destination, bool failIfExists,
                     ILongProcessListener* listener, FsError* record);
int DelFileSafe(const std::wstring& path, ILongProcessListener* listener);
int DeleteFileCounted(const std::wstring& path, ILongProcessListener* listener);
int DeletePath(const std::wstring& path, ILongProcessListener* listener);
int DeletePathPlain(const std::wstring& path, ILongProcessListener* listener);
int DeleteFileInDir(const std::wstring& folder, std::wstring_view name);
int AddSuffixRename(const std::wstring& path, std::wstring& newPath, std::wstring_view suffix);
int RemoveSuffixRename(const std::wstring& path, std::wstring_view suffix);
// Completes a file copy: "<destination>.err" replaces the destination (nothing to do without it).
int ValidateFile(const std::wstring& destination);
// Replaces the destination by a synced copy of the source through ".tmp" and ".bck". After a
// kill at any moment, RecoverReplace (run again by the next replacement) leaves the old or the
// new content under the name, never a partial file.
int ReplaceFileSafe(const std::wstring& source, const std::wstring& destination, ILongProcessListener* listener);
void RecoverReplace(const std::wstring& path);

// ---- checks ----
bool CheckFreeSpace(const std::wstring& source, const std::wstring& destination);
bool CheckFreeSpaceFor(std::uint64_t bytes, const std::wstring& destination);
bool CheckFileSizeLimit(const std::wstring& path);

// ---- listers ----
// They append the entries of folder/pattern ("*", "?" wildcards; "*.*" matches every name)
// sorted by name. A folder that cannot be listed empties the vector and answers 14. Failures of
// the cleaning deletions are ignored; the entry leaves the list all the same.
int ListDir(std::vector<FindData>& list, const std::wstring& folder, std::wstring_view pattern);
// Keeps the sub-folders that are complete projects: drops files, deletes marked sub-folders,
// drops (without deleting) sub-folders lacking the required file (none required when empty).
int ListProjectDirs(std::vector<FindData>& list, const std::wstring& folder, std::wstring_view requiredFile,
                    std::wstring_view pattern);
// Deletes every sub-folder and every ".err" file; keeps the other files.
int ListDirCleaned(std::vector<FindData>& list, const std::wstring& folder, std::wstring_view pattern);
// Deletes marked sub-folders and ".err" files; keeps all other files and folders.
int ListEntriesCleaned(std::vector<FindData>& list, const std::wstring& folder, std::wstring_view pattern);

// Wildcard match of a name ("*" any run, "?" one character), case-sensitive.
bool MatchesPattern(std::wstring_view name, std::wstring_view pattern);

}  // namespace k6120
