/*
 * Builds copy, delete, replace and list steps on the file primitives so that an interruption
 * leaves a state the next run can recognise. A guarded change first puts a marker on the disc,
 * either a file inside a folder or a suffix on a name, then changes content and clears the marker
 * last. Finished content gets its real name by a rename. The recovery functions and cleaning
 * listers read these names back and restore or delete what they find, so the order of marker,
 * sync, rename and delete matters. Failures of primitives arrive as an errno in FsError and leave
 * as file error codes.
 */
#include "storage/FileSteps.hpp"

#include "platform/FileReplace.hpp"
#include "platform/FileSystemOps.hpp"
#include "platform/WideText.hpp"
#include "storage/DirIterator.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/ILongProcessListener.hpp"
#include "storage/Stream.hpp"
#include "utils/Logger.hpp"

#include <atomic>
#include <cerrno>
#include <cwctype>

namespace k6120 {

namespace {

bool EndsWith(std::wstring_view text, std::wstring_view suffix)
{
    // The size test must come first: with a shorter text the unsigned subtraction would wrap and
    // substr would throw. For "a.err" and ".err" the tail starts at 5 - 4 = 1.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A name the system would store differently from what was asked (Windows drops a trailing
// blank or full stop) is refused before the disc is touched.
bool HasBadNameEnd(const std::wstring& path)
{
    // An empty path counts as a bad name, so callers answer 12 without a system call.
    if (path.empty()) {
        return true;
    }
    const wchar_t last = path.back();
    return last == L'.' || std::iswspace(static_cast<wint_t>(last)) != 0;
}

// The code of a failed primitive: from its record when the caller passed none of its own.
int MapRecord(const FsError& record, int defaultCode) { return MapSystemError(static_cast<int>(record.code), defaultCode); }

// A rename or a new name is a change to the parent folder, so it is the parent that has to be
// synced for the change to survive a power cut. An empty parent means a bare relative name, whose
// folder is ".".
void SyncFolderOf(const std::wstring& path)
{
    const std::wstring folder = ParentDir(path);
    platform::SyncPath(platform::WideToUtf8(folder.empty() ? std::wstring(L".") : folder));
}

// Moves a finished file from the per-file count to the done bytes: the current count goes to 0
// before the full size is added, so the two together do not hold the file twice. Call it only
// after the copy succeeded.
void CountCopied(ILongProcessListener* listener, const std::wstring& source)
{
    if (listener != nullptr) {
        listener->SetCurrentFileBytes(0);
        listener->AddDoneBytes(FileSize(source));
        listener->OnProgress();
    }
}

bool HoldsMarker(const std::wstring& folder) { return PathExists(JoinPath(folder, ERROR_MARKER_NAME)); }

}  // namespace

// ---- folders ----

int CreateDirRecursive(const std::wstring& folder)
{
    if (HasBadNameEnd(folder)) {
        return FileErrorCode::InvalidName;
    }
    // Tries the deepest folder first and climbs only when that fails. With only "a" present,
    // "a/b/c" fails with ENOENT, the recursion creates "a/b", and the second attempt creates "c".
    FsError record;
    if (create_dir(&record, folder)) {
        return FileErrorCode::NoError;
    }
    // Only ENOENT points to a missing parent. An existing folder ends here with 9, so callers that
    // accept one must test IsDir first, as EnsureDir does.
    if (record.code != ENOENT) {
        return MapRecord(record, FileErrorCode::Write);
    }
    const std::wstring parent = ParentDir(folder);
    // Nothing is left to climb to, which ends the recursion; the ENOENT maps to 11.
    if (parent.empty()) {
        return MapRecord(record, FileErrorCode::Write);
    }
    const int parentCode = CreateDirRecursive(parent);
    // The parent may have appeared since the first attempt, so 9 is no failure here; the second
    // attempt below decides.
    if (parentCode != FileErrorCode::NoError && parentCode != FileErrorCode::ItemExists) {
        return parentCode;
    }
    if (create_dir(&record, folder)) {
        return FileErrorCode::NoError;
    }
    return MapRecord(record, FileErrorCode::Write);
}

bool EnsureDir(const std::wstring& folder) { return IsDir(folder) || CreateDirRecursive(folder) == FileErrorCode::NoError; }

// Same test as EnsureDir, but keeps the code for callers that report the reason.
int EnsureDirCode(const std::wstring& folder) { return IsDir(folder) ? FileErrorCode::NoError : CreateDirRecursive(folder); }

// Leaves the folder empty except for the marker. The caller then fills it and finishes with
// ValidateDir; until that call the cleaning listers treat the folder as unfinished and delete it.
int PrepDir(const std::wstring& folder, FsError* record)
{
    if (!PathExists(folder)) {
        const int code = CreateDirRecursive(folder);
        if (code != FileErrorCode::NoError) {
            return code;
        }
        return TryCreateFile(folder, ERROR_MARKER_NAME);
    }
    // The marker goes in first: from now on the folder counts as incomplete until ValidateDir.
    const int code = TryCreateFile(folder, ERROR_MARKER_NAME);
    // Without a marker nothing is cleared, so the old content stays whole.
    if (code != FileErrorCode::NoError) {
        return code;
    }
    FsError own;
    // The local record stands in for a null one, so MapRecord below has an errno to read either
    // way.
    FsError& rec = record != nullptr ? *record : own;
    // The marker is named as the entry to keep; clearing it too would make a half-cleared folder
    // look complete.
    if (!clear_dir(&rec, folder, std::wstring(ERROR_MARKER_NAME), nullptr)) {
        return MapRecord(rec, FileErrorCode::Write);
    }
    return FileErrorCode::NoError;
}

// Sets no marker of its own. For a copy that must survive an interruption, call PrepDir before it
// and ValidateDir after it.
int CopyDirContent(const std::wstring& source, const std::wstring& destination, ILongProcessListener* listener,
                   FsError* record)
{
    FsError own;
    FsError& rec = record != nullptr ? *record : own;
    return copy_dir(&rec, source, destination, false, listener) ? FileErrorCode::NoError : MapRecord(rec, FileErrorCode::Write);
}

int ClearDir(const std::wstring& folder, const std::wstring& keep, FsError* record, ILongProcessListener* listener)
{
    FsError own;
    FsError& rec = record != nullptr ? *record : own;
    return clear_dir(&rec, folder, keep, listener) ? FileErrorCode::NoError : MapRecord(rec, FileErrorCode::Write);
}

// Deletes without a marker, so an interruption can leave a partly emptied folder that the listers
// cannot tell from a complete one. DeleteDirSafe is the guarded form.
int DeleteDir(const std::wstring& folder, ILongProcessListener* listener)
{
    FsError rec;
    return delete_dir(&rec, folder, listener) ? FileErrorCode::NoError : MapRecord(rec, FileErrorCode::Write);
}

int DeleteDirSafe(const std::wstring& folder, ILongProcessListener* listener)
{
    // A missing folder is success, so an interrupted deletion can simply be run again.
    if (!PathExists(folder)) {
        return FileErrorCode::NoError;
    }
    const int code = TryCreateFile(folder, ERROR_MARKER_NAME);
    if (code != FileErrorCode::NoError) {
        return code;
    }
    FsError rec;
    // The marker outlives the other content: clear_dir keeps it, and only delete_dir takes it away
    // together with the folder. If clearing fails, delete_dir is not called and the folder stays
    // marked for the next lister.
    if (!clear_dir(&rec, folder, std::wstring(ERROR_MARKER_NAME), listener) || !delete_dir(&rec, folder, listener)) {
        return MapRecord(rec, FileErrorCode::Write);
    }
    return FileErrorCode::NoError;
}

int DeleteDirIfEmpty(const std::wstring& folder)
{
    // A folder with content is left alone and still answers 0, so success does not mean that the
    // folder is gone.
    if (!IsDirEmpty(folder)) {
        return FileErrorCode::NoError;
    }
    return DeleteDir(folder, nullptr);
}

// Must be the last step, after all content is written: once the marker is gone the listers take
// the folder as complete.
int ValidateDir(const std::wstring& folder) { return DeleteFileInDir(folder, ERROR_MARKER_NAME); }

namespace {

// Atomic because the switch may be set while another thread replaces a folder. ReplaceDir reads it
// once per call.
std::atomic<bool> g_dirExchange{true};

}  // namespace

void UseDirExchange(bool on) { g_dirExchange = on; }

// Expects both folders to exist. Where an earlier replacement may have been cut short,
// RecoverDirReplace has to run first, because a ".bck" found here is treated as a leftover and
// deleted.
int ReplaceDir(const std::wstring& complete, const std::wstring& destination)
{
    // Any failure of the swap, including a volume that does not support it, falls through to the
    // two renames below.
    if (g_dirExchange.load() &&
        platform::ExchangePaths(platform::WideToUtf8(complete), platform::WideToUtf8(destination)) == 0) {
        // The swap must reach the disc before the old content is deleted; otherwise a power cut
        // could bring back the old name over an emptied folder.
        SyncFolderOf(destination);
        // `complete` now holds the old content; a failed deletion leaves a sibling that the
        // listings and the next replacement delete.
        if (const int code = DeletePath(complete, nullptr); code != FileErrorCode::NoError) {
            appLog.WriteFormatted(0, L"ReplaceDir: the old content in %s stays (%d)", complete, code);
        }
        return FileErrorCode::NoError;
    }
    const std::wstring bck = destination + std::wstring(REPLACE_BCK_SUFFIX);
    if (PathExists(bck)) {
        if (const int code = DeletePath(bck, nullptr); code != FileErrorCode::NoError) {
            return code;
        }
    }
    FsError rec;
    // From this rename until the next one the destination name does not exist and ".bck" is the
    // only holder of the old content.
    if (!move_file(&rec, destination, bck)) {
        return MapRecord(rec, FileErrorCode::Write);
    }
    SyncFolderOf(destination);
    if (!move_file(&rec, complete, destination)) {
        // The rollback passes no record, so `rec` still holds the reason of the failed rename for
        // the code returned below.
        move_file(nullptr, bck, destination);
        SyncFolderOf(destination);
        return MapRecord(rec, FileErrorCode::Write);
    }
    SyncFolderOf(destination);
    // The new folder is already in place, so a failed deletion is only logged and the answer stays
    // 0. RecoverDirReplace removes the leftover later.
    if (const int code = DeletePath(bck, nullptr); code != FileErrorCode::NoError) {
        appLog.WriteFormatted(0, L"ReplaceDir: the old content in %s stays (%d)", bck, code);
    }
    return FileErrorCode::NoError;
}

void RecoverDirReplace(const std::wstring& destination)
{
    const std::wstring bck = destination + std::wstring(REPLACE_BCK_SUFFIX);
    if (IsDir(bck)) {
        // The missing name tells the cases apart: without a destination, ".bck" is the only copy
        // of the old content; with one, the new folder has taken the name and ".bck" is spare.
        if (!PathExists(destination)) {
            // Interrupted between the two renames: the old folder comes back.
            if (move_file(nullptr, bck, destination)) {
                SyncFolderOf(destination);
                appLog.WriteFormatted(0, L"RecoverDirReplace: %s restored from its backup", destination);
            }
        } else {
            DeletePath(bck, nullptr);
        }
    }
    const std::wstring sibling = destination + std::wstring(DELETING_SUFFIX);
    // Only a folder is taken; a file of that name belongs to the single-file steps.
    if (IsDir(sibling)) {
        DeletePath(sibling, nullptr);
    }
}

// ---- files ----

int TryCreateFile(const std::wstring& folder, std::wstring_view name)
{
    const std::wstring path = JoinPath(folder, name);
    // An existing item is success and its content is not touched, so marking a folder twice does
    // no harm.
    if (PathExists(path)) {
        return FileErrorCode::NoError;
    }
    StreamFile file;
    if (!file.OpenWrite(path)) {
        return file.error;
    }
    // The marker must be on the disc before the folder's content starts to change.
    file.Commit();
    file.Close();
    // Syncing the file alone does not secure its name, which is an entry of the folder.
    platform::SyncPath(platform::WideToUtf8(folder.empty() ? std::wstring(L".") : folder));
    return FileErrorCode::NoError;
}

int CreateNewFile(const std::wstring& path)
{
    if (HasBadNameEnd(path) || FileNameOf(path).empty()) {
        return FileErrorCode::InvalidName;
    }
    const int rc = platform::CreateNewEmptyFile(platform::WideToUtf8(path));
    // The result is treated as an errno: EEXIST gives 9, ENOSPC 23, and one without a mapping 24.
    return rc == 0 ? FileErrorCode::NoError : MapSystemError(rc, FileErrorCode::Write);
}

int CopyFileProgress(const std::wstring& source, const std::wstring& destination, bool failIfExists,
                     ILongProcessListener* listener, FsError* record)
{
    FsError own;
    FsError& rec = record != nullptr ? *record : own;
    // A failed copy returns before CountCopied, so its size is not added to the done bytes.
    if (!copy_file(&rec, source, destination, failIfExists, listener)) {
        return MapRecord(rec, FileErrorCode::Write);
    }
    CountCopied(listener, source);
    return FileErrorCode::NoError;
}

// First half of a two-step copy: "a.dat" is written as "a.dat.err" and gets its name only from
// ValidateFile. A cleaning lister that runs between the two deletes the copy as unfinished.
int CopyFileSafe(const std::wstring& source, const std::wstring& destination, ILongProcessListener* listener,
                 FsError* record)
{
    FsError own;
    FsError& rec = record != nullptr ? *record : own;
    const std::wstring marked = destination + std::wstring(DELETING_SUFFIX);
    if (!copy_file_synced(&rec, source, marked, true, listener)) {
        return MapRecord(rec, FileErrorCode::Write);
    }
    CountCopied(listener, source);
    return FileErrorCode::NoError;
}

int CopyFileCounted(const std::wstring& source, const std::wstring& destination, ILongProcessListener* listener,
                    FsError* record)
{
    return CopyFileProgress(source, destination, true, listener, record);
}

int DelFileSafe(const std::wstring& path, ILongProcessListener* listener)
{
    if (!PathExists(path)) {
        return FileErrorCode::NoError;
    }
    std::wstring doomed = path;
    // A name that already carries the suffix is a deletion cut short earlier, so it is deleted
    // without another rename.
    if (!EndsWith(path, DELETING_SUFFIX)) {
        // Renamed first: an interruption leaves "name.err", which every cleaning lister removes,
        // and never a half-deleted file under its real name.
        if (AddSuffixRename(path, doomed, DELETING_SUFFIX) != FileErrorCode::NoError) {
            return FileErrorCode::Write;
        }
    }
    // Read before the deletion, because afterwards there is no file left to measure.
    const std::uint64_t size = FileSize(doomed);
    if (!delete_file(nullptr, doomed)) {
        return FileErrorCode::Write;
    }
    if (listener != nullptr) {
        listener->AddDoneBytes(size);
        listener->OnProgress();
    }
    return FileErrorCode::NoError;
}

int DeleteFileCounted(const std::wstring& path, ILongProcessListener* listener)
{
    const std::uint64_t size = FileSize(path);
    if (!delete_file(nullptr, path)) {
        return FileErrorCode::Write;
    }
    if (listener != nullptr) {
        listener->AddDoneBytes(size);
        listener->OnProgress();
    }
    return FileErrorCode::NoError;
}

// Chooses the guarded deletion for a folder or a file. A missing path is success, which lets the
// recovery functions repeat it freely.
int DeletePath(const std::wstring& path, ILongProcessListener* listener)
{
    if (!PathExists(path)) {
        return FileErrorCode::NoError;
    }
    return IsDir(path) ? DeleteDirSafe(path, listener) : DelFileSafe(path, listener);
}

// Unlike DeletePath it leaves no marker or suffix behind when interrupted.
int DeletePathPlain(const std::wstring& path, ILongProcessListener* listener)
{
    if (!PathExists(path)) {
        return FileErrorCode::NoError;
    }
    if (IsDir(path)) {
        return DeleteDir(path, listener);
    }
    return DeleteFileCounted(path, listener);
}

int DeleteFileInDir(const std::wstring& folder, std::wstring_view name)
{
    const std::wstring path = JoinPath(folder, name);
    if (PathExists(path) && !delete_file(nullptr, path)) {
        return FileErrorCode::Write;
    }
    // The folder is checked even when there was no file to delete; this is how ValidateDir answers
    // 19 for a missing folder.
    return IsDir(folder) ? FileErrorCode::NoError : FileErrorCode::ValidityError;
}

int AddSuffixRename(const std::wstring& path, std::wstring& newPath, std::wstring_view suffix)
{
    if (!PathExists(path) || EndsWith(path, suffix)) {
        // Nothing is renamed, yet `newPath` is still set, so the caller can go on with it in both
        // cases.
        newPath = path;
        return FileErrorCode::NoError;
    }
    newPath = path + std::wstring(suffix);
    // A leftover under the suffixed name is removed first. On a failure from here on `newPath`
    // already holds the new name although the file still has the old one.
    if (PathExists(newPath) && !delete_file(nullptr, newPath)) {
        return FileErrorCode::Write;
    }
    return move_file(nullptr, path, newPath) ? FileErrorCode::NoError : FileErrorCode::Write;
}

int RemoveSuffixRename(const std::wstring& path, std::wstring_view suffix)
{
    if (!PathExists(path) || !EndsWith(path, suffix)) {
        return FileErrorCode::NoError;
    }
    // For "a.dat.err" and ".err" the target is the first 9 - 4 = 5 characters, "a.dat".
    const std::wstring target = path.substr(0, path.size() - suffix.size());
    return move_file(nullptr, path, target) ? FileErrorCode::NoError : FileErrorCode::Write;
}

int ValidateFile(const std::wstring& destination)
{
    const std::wstring marked = destination + std::wstring(DELETING_SUFFIX);
    if (!PathExists(marked)) {
        return FileErrorCode::NoError;
    }
    // rename replaces an existing destination in one step: the old content until here, the new after.
    if (!move_file(nullptr, marked, destination)) {
        return FileErrorCode::Write;
    }
    SyncFolderOf(destination);
    return FileErrorCode::NoError;
}

// Decides by which names exist: with the real name present the helpers are spare, without it
// ".bck" is put back, and a ".tmp" alone is dropped. Running it again on a resolved path changes
// nothing.
void RecoverReplace(const std::wstring& path)
{
    const std::wstring tmp = path + std::wstring(REPLACE_TMP_SUFFIX);
    const std::wstring bck = path + std::wstring(REPLACE_BCK_SUFFIX);
    if (PathExists(path)) {
        // The replacement finished or never started.
        if (PathExists(tmp)) {
            delete_file(nullptr, tmp);
        }
        if (PathExists(bck)) {
            delete_file(nullptr, bck);
        }
        return;
    }
    if (PathExists(bck)) {
        // Interrupted after the old file was moved aside: the old file comes back.
        if (PathExists(tmp)) {
            delete_file(nullptr, tmp);
        }
        // If this rename fails, ".bck" stays and the next run tries again.
        if (move_file(nullptr, bck, path)) {
            SyncFolderOf(path);
            appLog.WriteFormatted(0, L"RecoverReplace: %s restored from its backup", path);
        }
        return;
    }
    if (PathExists(tmp)) {
        // A lone ".tmp" may be a copy cut short, so it never takes the name: the state before
        // the replacement (no file) stands.
        delete_file(nullptr, tmp);
        appLog.WriteFormatted(0, L"RecoverReplace: unfinished %s removed", tmp);
    }
}

int ReplaceFileSafe(const std::wstring& source, const std::wstring& destination, ILongProcessListener* listener)
{
    const std::wstring tmp = destination + std::wstring(REPLACE_TMP_SUFFIX);
    const std::wstring bck = destination + std::wstring(REPLACE_BCK_SUFFIX);
    // Clears old helper names, which would block the copy into ".tmp", and may bring the old file
    // back. It therefore has to run before the test for the destination below.
    RecoverReplace(destination);
    FsError rec;
    if (!PathExists(destination)) {
        // Even the first copy goes through ".tmp", so the name never holds a partial file.
        if (!copy_file_synced(&rec, source, tmp, true, listener)) {
            RecoverReplace(destination);
            return MapRecord(rec, FileErrorCode::Write);
        }
        CountCopied(listener, source);
        if (!move_file(&rec, tmp, destination)) {
            RecoverReplace(destination);
            return MapRecord(rec, FileErrorCode::Write);
        }
        SyncFolderOf(destination);
        return FileErrorCode::NoError;
    }
    if (!copy_file_synced(&rec, source, tmp, true, listener)) {
        // Removes the ".tmp" that the failed copy may have left; the destination has not been
        // touched yet.
        RecoverReplace(destination);
        return FileErrorCode::Write;
    }
    CountCopied(listener, source);
    int result = FileErrorCode::NoError;
    // The second rename runs only if the first succeeded. Between them the old content exists only
    // as ".bck".
    if (!move_file(&rec, destination, bck) || !move_file(&rec, tmp, destination)) {
        result = FileErrorCode::Write;
    } else {
        // The new name must be on the disc before ".bck" goes, or a power cut could lose both
        // contents.
        SyncFolderOf(destination);
        delete_file(nullptr, bck);
    }
    // Serves both outcomes: after success it removes a ".bck" that could not be deleted, after a
    // failed rename it restores the old file and drops ".tmp".
    RecoverReplace(destination);
    return result;
}

// ---- checks ----

bool CheckFreeSpaceFor(std::uint64_t bytes, const std::wstring& destination)
{
    std::wstring folder = destination;
    // Space is asked of a folder, so for an existing file its parent is used. The size of that
    // file is not credited, since the new copy is written beside it.
    if (IsFile(destination)) {
        folder = ParentDir(destination);
        if (folder.empty()) {
            folder = L".";
        }
    }
    std::uint64_t freeBytes = 0;
    if (!IsDir(folder) || !space(nullptr, folder, freeBytes)) {
        // A volume that cannot be asked (also a destination folder not made yet) does not stop
        // the copy; a real shortage is then reported by the copy itself.
        return true;
    }
    // The comparison is strict: 50,000,000 bytes need more than 150,000,000 free.
    return bytes + FREE_SPACE_MARGIN < freeBytes;
}

bool CheckFreeSpace(const std::wstring& source, const std::wstring& destination)
{
    std::uint64_t needed = 0;
    if (IsDir(source)) {
        SumDirSize(source, needed);
    } else {
        needed = FileSize(source);
    }
    // With no bytes to copy the margin is not demanded, so the check passes even on a full volume.
    if (needed == 0) {
        return true;
    }
    return CheckFreeSpaceFor(needed, destination);
}

bool CheckFileSizeLimit(const std::wstring& path)
{
    if (!PathExists(path)) {
        return true;
    }
    if (!IsDir(path)) {
        // The limit itself is allowed: 3,999,999,999 bytes pass and 4,000,000,000 do not.
        return FileSize(path) <= FILE_SIZE_LIMIT;
    }
    DirIterator it(path);
    while (it.Next()) {
        // Recurses into sub-folders and stops at the first file above the limit. Each file is
        // judged alone; the total size of the folder plays no part.
        if (!CheckFileSizeLimit(it.Path())) {
            return false;
        }
    }
    return true;
}

// ---- listers ----

bool MatchesPattern(std::wstring_view name, std::wstring_view pattern)
{
    // "*.*" needs its own case, because matched literally it would refuse names without a full
    // stop.
    if (pattern == L"*" || pattern == L"*.*") {
        return true;
    }
    // Iterative match with one backtrack point for the last "*".
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starP = std::wstring_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            // Remembers the "*" and lets it cover nothing at first; `starN` is the place in the
            // name where its run ends.
            starP = p++;
            starN = n;
        } else if (starP != std::wstring_view::npos) {
            // On a mismatch the last "*" takes one more character and matching restarts behind it.
            // For "*ab" and "aab", the second "a" fails against "b", so the run becomes "a" and
            // "ab" matches the rest. Earlier stars need no second try, since the last one can
            // cover any run.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // With the name used up, only stars may remain, as they can match nothing: "a*" matches "a",
    // "a?" does not.
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

int ListDir(std::vector<FindData>& list, const std::wstring& folder, std::wstring_view pattern)
{
    DirIterator it(folder);
    if (it.HasError()) {
        // Also discards entries the caller had in the list before; success only appends.
        list.clear();
        return FileErrorCode::DirNotCreated;
    }
    while (it.Next()) {
        if (MatchesPattern(it.Name(), pattern)) {
            list.push_back(it.Entry());
        }
    }
    return FileErrorCode::NoError;
}

namespace {

// Runs ListDir and then drops from the new entries those `drop` answers true for.
template <class Drop>
int ListAndFilter(std::vector<FindData>& list, const std::wstring& folder, std::wstring_view pattern, Drop drop)
{
    // Entries before this index came from the caller and are not shown to `drop`. The listing is
    // finished before `drop` runs, so its deletions do not disturb the iteration over the folder.
    const std::size_t first = list.size();
    const int code = ListDir(list, folder, pattern);
    if (code != FileErrorCode::NoError) {
        return code;
    }
    // Write position of the next kept entry. With `first` 2 and new entries A, B, C of which B is
    // dropped, A stays at 2, C moves to 3 and the list ends with size 4.
    std::size_t kept = first;
    for (std::size_t i = first; i < list.size(); ++i) {
        if (!drop(list[i], JoinPath(folder, list[i].name))) {
            // Avoids moving an entry onto itself.
            if (kept != i) {
                list[kept] = std::move(list[i]);
            }
            ++kept;
        }
    }
    list.resize(kept);
    return FileErrorCode::NoError;
}

void DeleteLeftover(const std::wstring& path, bool isDir)
{
    // A folder goes through the marker again, so that a second interruption stays recognisable. A
    // file already carries its suffix and is deleted directly. A failure is only logged.
    const int code = isDir ? DeleteDirSafe(path, nullptr) : (delete_file(nullptr, path) ? 0 : FileErrorCode::Write);
    appLog.WriteFormatted(0, L"Lister: unfinished %s deleted (%d)", path, code);
}

// What folder replacements cut short left in the folder: each "<name>.bck" folder is resolved
// (the old folder back when <name> is missing), each "<name>.err" folder deleted. Project and
// entry names hold no full stop, so these names are never the user's.
void RecoverReplacedDirs(const std::wstring& folder)
{
    // Names are collected first, because the renames and deletions below change the folder being
    // iterated.
    std::vector<std::wstring> leftovers;
    DirIterator it(folder);
    while (it.Next()) {
        if (it.IsDir() && (EndsWith(it.Name(), REPLACE_BCK_SUFFIX) || EndsWith(it.Name(), DELETING_SUFFIX))) {
            leftovers.push_back(it.Name());
        }
    }
    for (const std::wstring& name : leftovers) {
        if (EndsWith(name, REPLACE_BCK_SUFFIX)) {
            // "p1.bck" gives 6 - 4 = 2 characters, "p1", the destination that RecoverDirReplace
            // expects.
            RecoverDirReplace(JoinPath(folder, name.substr(0, name.size() - REPLACE_BCK_SUFFIX.size())));
        } else if (IsDir(JoinPath(folder, name))) {
            // RecoverDirReplace may already have deleted this ".err" folder along with its ".bck";
            // the IsDir test avoids logging a second deletion.
            DeleteLeftover(JoinPath(folder, name), true);
        }
    }
}

}  // namespace

int ListProjectDirs(std::vector<FindData>& list, const std::wstring& folder, std::wstring_view requiredFile,
                    std::wstring_view pattern)
{
    // Must precede the listing, so that a restored project appears in it and a resolved leftover
    // does not.
    RecoverReplacedDirs(folder);
    return ListAndFilter(list, folder, pattern, [&](const FindData& entry, const std::wstring& path) {
        if (!entry.isDir) {
            return true;
        }
        // Checked before the required file, because an unfinished folder may already contain that
        // file. A marked folder is deleted even if another step is still filling it, so do not
        // list while such a copy runs.
        if (HoldsMarker(path)) {
            DeleteLeftover(path, true);
            return true;
        }
        return !requiredFile.empty() && !ExistsIn(path, requiredFile);
    });
}

// Suits only folders meant to hold files. Cleaning covers just the names that match the pattern:
// with "*.dat" a leftover "a.dat.err" is neither listed nor deleted.
int ListDirCleaned(std::vector<FindData>& list, const std::wstring& folder, std::wstring_view pattern)
{
    return ListAndFilter(list, folder, pattern, [](const FindData& entry, const std::wstring& path) {
        if (entry.isDir) {
            delete_dir(nullptr, path, nullptr);
            return true;
        }
        if (EndsWith(entry.name, DELETING_SUFFIX)) {
            DeleteLeftover(path, false);
            return true;
        }
        return false;
    });
}

int ListEntriesCleaned(std::vector<FindData>& list, const std::wstring& folder, std::wstring_view pattern)
{
    // Runs without regard to the pattern, so interrupted folder replacements are resolved even
    // where the listing would not show them.
    RecoverReplacedDirs(folder);
    return ListAndFilter(list, folder, pattern, [](const FindData& entry, const std::wstring& path) {
        if (entry.isDir && HoldsMarker(path)) {
            DeleteLeftover(path, true);
            return true;
        }
        if (!entry.isDir && EndsWith(entry.name, DELETING_SUFFIX)) {
            DeleteLeftover(path, false);
            return true;
        }
        return false;
    });
}

}  // namespace k6120
