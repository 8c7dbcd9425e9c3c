/*
 * Copies, moves, deletes, lists and measures files and folders by passing UTF-8 forms of wide
 * paths to the platform layer. A primitive turns a non-zero platform code into an FsError through
 * Fail and returns false, and the recursive callers above it pass that false on without rewriting
 * the record. The folder walks share DirIterator, which takes the whole listing in its
 * constructor, so files can be deleted while the walk goes on. clear_dir and delete_dir call each
 * other to empty a tree from the bottom up. Byte counts and cancel requests travel through the
 * listener, which may be null.
 */
#include "storage/FileSystem.hpp"

#include "platform/FileSystemOps.hpp"
#include "platform/WideText.hpp"
#include "storage/DirIterator.hpp"
#include "storage/ILongProcessListener.hpp"

#include <cerrno>

namespace k6120 {

namespace {

// Places of failure, so that a record tells them apart.
constexpr int LINE_SPACE = 289;
constexpr int LINE_COPY_FILE = 458;
constexpr int LINE_MOVE_FILE = 474;
constexpr int LINE_DELETE_FILE = 489;
// Used by create_dir, create_dir_inoexist and copy_dir, so the number tells these apart only
// together with the function name.
constexpr int LINE_CREATE_DIR = 523;
constexpr int LINE_NOT_A_DIR = 541;
constexpr int LINE_COPY_DIR_WALK = 586;
constexpr int LINE_REMOVE_DIR = 609;
constexpr int LINE_CLEAR_DIR_WALK = 649;
// Both clear_dir overloads record the same function name, so this number and LINE_CLEAR_DIR_WALK
// separate their listing failures.
constexpr int LINE_CLEAR_DIR_KEEP_WALK = 690;
constexpr int LINE_SUM_DIR_WALK = 713;

std::string Utf8(const std::wstring& path) { return platform::WideToUtf8(path); }

// Returns false so that a caller can record and return in one statement. With a null error just
// errno is set.
bool Fail(FsError* error, int code, const char* function, int line, std::wstring path)
{
    if (error != nullptr) {
        // The record is filled before errno is set, since the string assignments may allocate and
        // change errno themselves.
        error->code = static_cast<std::uint32_t>(code);
        error->function = function;
        error->line = line;
        error->source = "K6120_Filesystem";
        error->path = std::move(path);
    }
    // Callers that map the thread's last error right after the failure see this call's code.
    errno = code;
    return false;
}

std::wstring TwoPaths(const std::wstring& a, const std::wstring& b) { return a + L" -> " + b; }

bool CopyFileWith(FsError* error, const std::wstring& source, const std::wstring& destination, bool failIfExists,
                  bool syncData, ILongProcessListener* listener)
{
    // Stays default-constructed without a listener. The callback keeps the bare listener pointer,
    // which must therefore stay valid until CopyFileData returns.
    platform::CopyProgress progress;
    if (listener != nullptr) {
        progress = [listener](std::uint64_t copied) {
            // Asked before reporting, so a cancelled copy sends no further byte count; the false
            // tells CopyFileData to stop.
            if (listener->IsCancelled()) {
                return false;
            }
            listener->SetCurrentFileBytes(copied);
            listener->OnProgress();
            return true;
        };
    }
    const int rc = platform::CopyFileData(Utf8(source), Utf8(destination), failIfExists, syncData, progress);
    if (rc != 0) {
        return Fail(error, rc, "k6120::copy_file", LINE_COPY_FILE, TwoPaths(source, destination));
    }
    return true;
}

}  // namespace

bool space(FsError* error, const std::wstring& folder, std::uint64_t& freeBytes)
{
    std::uint64_t total = 0;
    const int rc = platform::VolumeSpace(Utf8(folder), freeBytes, total);
    if (rc != 0) {
        return Fail(error, rc, "k6120::space", LINE_SPACE, folder);
    }
    return true;
}

bool copy_file(FsError* error, const std::wstring& source, const std::wstring& destination, bool failIfExists,
               ILongProcessListener* listener)
{
    return CopyFileWith(error, source, destination, failIfExists, false, listener);
}

bool copy_file_synced(FsError* error, const std::wstring& source, const std::wstring& destination, bool failIfExists,
                      ILongProcessListener* listener)
{
    return CopyFileWith(error, source, destination, failIfExists, true, listener);
}

bool move_file(FsError* error, const std::wstring& source, const std::wstring& destination)
{
    const int rc = platform::RenamePath(Utf8(source), Utf8(destination));
    if (rc != 0) {
        return Fail(error, rc, "k6120::move_file", LINE_MOVE_FILE, TwoPaths(source, destination));
    }
    return true;
}

bool delete_file(FsError* error, const std::wstring& path)
{
    const int rc = platform::RemoveFile(Utf8(path));
    if (rc != 0) {
        return Fail(error, rc, "k6120::delete_file", LINE_DELETE_FILE, path);
    }
    return true;
}

bool create_dir(FsError* error, const std::wstring& path)
{
    const int rc = platform::MakeFolder(Utf8(path));
    if (rc != 0) {
        return Fail(error, rc, "k6120::create_dir", LINE_CREATE_DIR, path);
    }
    return true;
}

bool create_dir_inoexist(FsError* error, const std::wstring& path)
{
    // The kind is asked first, because an existing folder is a success here while another kind of
    // entry under that name must fail.
    const platform::PathInfo info = platform::QueryPath(Utf8(path));
    if (info.exists) {
        if (info.isDir) {
            return true;
        }
        return Fail(error, EEXIST, "k6120::create_dir_inoexist", LINE_NOT_A_DIR, path);
    }
    const int rc = platform::MakeFolder(Utf8(path));
    if (rc != 0) {
        return Fail(error, rc, "k6120::create_dir_inoexist", LINE_CREATE_DIR, path);
    }
    return true;
}

// With create false the destination must already be there; subfolders are entered with create true
// and so are made on the way down. A failure stops the walk and leaves what was copied so far in
// place.
bool copy_dir(FsError* error, const std::wstring& source, const std::wstring& destination, bool create,
              ILongProcessListener* listener)
{
    if (create) {
        const int rc = platform::MakeFolder(Utf8(destination));
        if (rc != 0) {
            return Fail(error, rc, "k6120::copy_dir", LINE_CREATE_DIR, destination);
        }
    }
    DirIterator it(source);
    while (it.Next()) {
        // A cancel seen here, between entries, yields true. A cancel inside a file makes copy_file
        // answer false instead, so the result alone does not tell whether the copy was cancelled.
        if (listener != nullptr && listener->IsCancelled()) {
            // A cancelled walk is no error; the caller learns of the cancel from the listener.
            return true;
        }
        const std::wstring target = JoinPath(destination, it.Name());
        if (it.IsDir()) {
            if (!copy_dir(error, it.Path(), target, true, listener)) {
                return false;
            }
            continue;
        }
        if (!copy_file(error, it.Path(), target, true, listener)) {
            return false;
        }
        if (listener != nullptr) {
            // The running count is zeroed before the finished file is added, so a listener that
            // sums the two does not count the file twice: a first file of 500 bytes moves them
            // from 500 and 0 to 0 and 500.
            listener->SetCurrentFileBytes(0);
            listener->AddDoneBytes(FileSize(target));
            listener->OnProgress();
        }
    }
    // Next answers false both at the end and after a failed listing, so the two are told apart
    // after the loop.
    if (it.HasError()) {
        return Fail(error, it.SystemError(), "k6120::copy_dir", LINE_COPY_DIR_WALK, TwoPaths(source, destination));
    }
    return true;
}

// Empties the folder but keeps the folder itself. Subfolders go through delete_dir, which calls
// back here for their contents.
bool clear_dir(FsError* error, const std::wstring& path, ILongProcessListener* listener)
{
    DirIterator it(path);
    while (it.Next()) {
        if (listener != nullptr && listener->IsCancelled()) {
            return true;
        }
        if (it.IsDir()) {
            if (!delete_dir(error, it.Path(), listener)) {
                return false;
            }
            continue;
        }
        if (listener != nullptr) {
            // The size comes from the listing, so no query is needed. The bytes are counted even
            // when the delete below fails, but OnProgress follows a success only.
            listener->AddDoneBytes(it.Entry().size);
        }
        if (!delete_file(error, it.Path())) {
            return false;
        }
        if (listener != nullptr) {
            listener->OnProgress();
        }
    }
    if (it.HasError()) {
        return Fail(error, it.SystemError(), "k6120::clear_dir", LINE_CLEAR_DIR_WALK, path);
    }
    return true;
}

// The kept name is matched in this folder alone. Subfolders are emptied by the overload without
// keep, so with keep "log" the entry path/log stays but path/old/log goes.
bool clear_dir(FsError* error, const std::wstring& path, const std::wstring& keep, ILongProcessListener* listener)
{
    DirIterator it(path);
    while (it.Next()) {
        if (listener != nullptr && listener->IsCancelled()) {
            return true;
        }
        if (it.NameIs(keep)) {
            continue;
        }
        if (it.IsDir()) {
            if (!clear_dir(error, it.Path(), listener)) {
                return false;
            }
            const int rc = platform::RemoveFolder(Utf8(it.Path()));
            if (rc != 0) {
                return Fail(error, rc, "k6120::clear_dir", LINE_REMOVE_DIR, it.Path());
            }
            continue;
        }
        if (listener != nullptr) {
            listener->AddDoneBytes(it.Entry().size);
        }
        if (!delete_file(error, it.Path())) {
            return false;
        }
        if (listener != nullptr) {
            listener->OnProgress();
        }
    }
    if (it.HasError()) {
        return Fail(error, it.SystemError(), "k6120::clear_dir", LINE_CLEAR_DIR_KEEP_WALK, path);
    }
    return true;
}

// The contents go first, since a folder that still holds entries cannot be removed.
bool delete_dir(FsError* error, const std::wstring& path, ILongProcessListener* listener)
{
    if (!clear_dir(error, path, listener)) {
        return false;
    }
    // After a cancelled clear the folder is not empty and this removal fails, as it should.
    const int rc = platform::RemoveFolder(Utf8(path));
    if (rc != 0) {
        return Fail(error, rc, "k6120::delete_dir", LINE_REMOVE_DIR, path);
    }
    return true;
}

// Adds to total without resetting it, which lets the recursion share one counter: 100 on entry and
// files of 20 and 30 bytes give 150. The caller sets the start value, and after a failure total
// keeps what was added up to then.
bool sum_dir_size(FsError* error, const std::wstring& path, std::uint64_t& total)
{
    DirIterator it(path);
    while (it.Next()) {
        if (it.IsDir()) {
            if (!sum_dir_size(error, it.Path(), total)) {
                return false;
            }
        } else {
            total += it.Entry().size;
        }
    }
    if (it.HasError()) {
        return Fail(error, it.SystemError(), "k6120::sum_dir_size", LINE_SUM_DIR_WALK, path);
    }
    return true;
}

// ---- existence, kind, size ----

bool PathExists(const std::wstring& path) { return platform::PathAccessible(Utf8(path)); }

bool ExistsIn(std::wstring_view folder, std::wstring_view name) { return PathExists(JoinPath(folder, name)); }

bool IsFile(const std::wstring& path)
{
    const platform::PathInfo info = platform::QueryPath(Utf8(path));
    return info.exists && !info.isDir;
}

bool IsDir(const std::wstring& path)
{
    const platform::PathInfo info = platform::QueryPath(Utf8(path));
    return info.exists && info.isDir;
}

bool IsDirEntry(const FindData& entry) { return entry.isDir; }

// Asks for one entry at most. A folder that cannot be listed also answers true, as Next returns
// false there too.
bool IsDirEmpty(const std::wstring& folder)
{
    DirIterator it(folder);
    return !it.Next();
}

std::uint64_t FileSize(const std::wstring& path) { return platform::QueryPath(Utf8(path)).size; }

std::uint64_t EntryFileSize(const FindData& entry) { return entry.size; }

std::uint64_t EntrySize(std::wstring_view folder, const FindData& entry)
{
    if (!entry.isDir) {
        return entry.size;
    }
    // Errors are dropped with the null record, so a subfolder that cannot be listed ends the sum
    // early and the part counted so far is returned.
    std::uint64_t total = 0;
    sum_dir_size(nullptr, JoinPath(folder, entry.name), total);
    return total;
}

void SumDirSize(const std::wstring& path, std::uint64_t& total) { sum_dir_size(nullptr, path, total); }

bool GetDiskSpace(const std::wstring& path, std::uint64_t& freeBytes, std::uint64_t& totalBytes)
{
    std::wstring folder = path;
    // For a file the volume of its folder is asked. A bare name such as data.bin has no parent
    // part, so the current folder stands in.
    if (IsFile(path)) {
        folder = ParentDir(path);
        if (folder.empty()) {
            folder = L".";
        }
    }
    return platform::VolumeSpace(Utf8(folder), freeBytes, totalBytes) == 0;
}

platform::FileTime FileLastWriteTime(const std::wstring& path)
{
    return platform::QueryPath(Utf8(path)).lastWrite;
}

// ---- text files ----

std::FILE* OpenTextRead(const std::wstring& path) { return std::fopen(Utf8(path).c_str(), "r"); }

// Mode "w" empties an existing file at the open, before anything is written.
std::FILE* OpenTextWrite(const std::wstring& path) { return std::fopen(Utf8(path).c_str(), "w"); }

// Accepts null, so the result of a failed open can be handed over as it is; fclose itself must not
// get null.
void CloseFile(std::FILE* file)
{
    if (file != nullptr) {
        std::fclose(file);
    }
}

// ---- DirIterator ----

DirIterator::DirIterator(const std::wstring& folder) : m_folder(folder)
{
    // The folder is listed once, here, so entries added or removed later do not change the walk. A
    // failed listing makes the first Next answer false.
    std::vector<platform::FolderEntry> entries;
    m_systemError = platform::ListFolder(Utf8(folder), entries);
    m_error = m_systemError != 0;
    m_entries.reserve(entries.size());
    for (const platform::FolderEntry& e : entries) {
        m_entries.push_back(FindData{platform::Utf8ToWide(e.name), e.isDir, e.size, e.lastWrite});
    }
}

// m_next is the index after the current entry: 0 before the first call, 1 while the first entry is
// current. Entry, IsDir and IsFile therefore read m_next - 1 and check for 0. At the end of the
// list the last entry stays current.
bool DirIterator::Next()
{
    if (m_error || m_next >= m_entries.size()) {
        return false;
    }
    m_name = m_entries[m_next].name;
    m_path = JoinPath(m_folder, m_name);
    ++m_next;
    return true;
}

const FindData& DirIterator::Entry() const
{
    // Static, so that the returned reference stays valid when there is no current entry, before
    // the first Next or after Close.
    static const FindData NONE;
    return m_next == 0 ? NONE : m_entries[m_next - 1];
}

bool DirIterator::IsDir() const { return m_next > 0 && m_entries[m_next - 1].isDir; }

bool DirIterator::IsFile() const { return m_next > 0 && !m_entries[m_next - 1].isDir; }

// The index must be reset with the list, or Entry would read past the end of the emptied list. A
// later Next answers false, and the error state is left as it was.
void DirIterator::Close()
{
    m_entries.clear();
    m_next = 0;
}

}  // namespace k6120
