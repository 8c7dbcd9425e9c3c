#pragma once

#include "platform/Clock.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The file-system layer every subsystem copies, moves, deletes and measures files and folders
// through. The primitives (lower-case names) answer bool and describe a failure in an optional
// FsError; the long ones report to an optional listener and stop when it is cancelled. The
// helpers below them do not fail: they answer false, 0 or an empty text.
// Paths are wide texts; "/" is the separator, "\" is accepted when splitting paths that come
// from files written on a Windows instrument.
namespace k6120 {

class ILongProcessListener;

// The failure record of a primitive, filled once at the innermost failing call.
struct FsError {
    // errno of the failing call (EEXIST from create_dir_inoexist for a non-folder in the way,
    // ECANCELED for a copy cancelled through the listener).
    std::uint32_t code = 0;
    std::string function;  // e.g. "k6120::copy_file"
    std::int32_t line = 0; // tells the failing place apart
    std::string source = "K6120_Filesystem";
    std::wstring path;     // the path, or "source -> destination"
};

// One folder entry as the listers and the iterator give it.
struct FindData {
    std::wstring name;
    bool isDir = false;
    std::uint64_t size = 0;
    platform::FileTime lastWrite;
};

// ---- primitives ----
bool space(FsError* error, const std::wstring& folder, std::uint64_t& freeBytes);
bool copy_file(FsError* error, const std::wstring& source, const std::wstring& destination, bool failIfExists,
               ILongProcessListener* listener);
bool move_file(FsError* error, const std::wstring& source, const std::wstring& destination);
bool delete_file(FsError* error, const std::wstring& path);
bool create_dir(FsError* error, const std::wstring& path);
bool create_dir_inoexist(FsError* error, const std::wstring& path);
bool copy_dir(FsError* error, const std::wstring& source, const std::wstring& destination, bool create,
              ILongProcessListener* listener);
bool delete_dir(FsError* error, const std::wstring& path, ILongProcessListener* listener);
bool clear_dir(FsError* error, const std::wstring& path, ILongProcessListener* listener);
bool clear_dir(FsError* error, const std::wstring& path, const std::wstring& keep, ILongProcessListener* listener);
bool sum_dir_size(FsError* error, const std::wstring& path, std::uint64_t& total);

// A copy of one file that is fsynced before it counts as done (for replacements that must
// survive a power loss); otherwise as copy_file.
bool copy_file_synced(FsError* error, const std::wstring& source, const std::wstring& destination, bool failIfExists,
                      ILongProcessListener* listener);

// ---- paths and names ----
std::wstring JoinPath(std::wstring_view folder, std::wstring_view name);
std::wstring JoinPath3(std::wstring_view a, std::wstring_view b, std::wstring_view c);
std::wstring JoinPath4(std::wstring_view a, std::wstring_view b, std::wstring_view c, std::wstring_view d);
void JoinPathTo(std::wstring_view folder, std::wstring_view name, std::wstring& out);
void AppendPath(std::wstring& text, std::wstring_view name);
void AppendPath2(std::wstring& text, std::wstring_view a, std::wstring_view b);
bool IsDotEntry(std::wstring_view name);
bool IsDotDotEntry(std::wstring_view name);
std::wstring ParentDir(std::wstring_view path);
std::wstring FileNameOf(std::wstring_view path);
std::wstring FileStemOf(std::wstring_view path);
std::wstring SetSuffix(std::wstring_view name, std::wstring_view suffix);
std::wstring MakeCopyName(std::wstring_view name);
std::wstring MakeUniqueName(std::wstring_view folder, std::wstring_view base);
bool HasSuffix(std::wstring_view path, std::wstring_view suffix);
bool IsValidFileName(std::wstring_view name);
// Two names that one FAT folder (the instrument disc) cannot hold side by side: equal ignoring
// case as FAT compares letters (Latin, Greek and Cyrillic by table, whatever the locale).
bool SameFatName(std::wstring_view a, std::wstring_view b);
bool IsValidPlainName(std::wstring_view name);
// A typed name that may become a folder or file name on the disc and in the work folder: valid
// (IsValidFileName), no control character, no trailing point or blank (FAT drops them), at most
// `maxBytes` bytes of UTF-8 → 0; else 12 (invalid name).
int CheckAnalyserName(std::wstring_view name, std::size_t maxBytes);
bool IsBlank(std::wstring_view text, std::size_t n);
bool FirstNonBlankIs(std::wstring_view text, std::size_t n, wchar_t character);

// ---- existence, kind, size ----
bool PathExists(const std::wstring& path);
bool ExistsIn(std::wstring_view folder, std::wstring_view name);
bool IsFile(const std::wstring& path);
bool IsDir(const std::wstring& path);
bool IsDirEntry(const FindData& entry);
bool IsDirEmpty(const std::wstring& folder);
std::uint64_t FileSize(const std::wstring& path);
std::uint64_t EntryFileSize(const FindData& entry);
std::uint64_t EntrySize(std::wstring_view folder, const FindData& entry);
void SumDirSize(const std::wstring& path, std::uint64_t& total);
bool GetDiskSpace(const std::wstring& path, std::uint64_t& freeBytes, std::uint64_t& totalBytes);
// The last-write time (UTC) of a path; zero when it cannot be read.
platform::FileTime FileLastWriteTime(const std::wstring& path);

// ---- text files ("r" and "w" stdio streams) ----
std::FILE* OpenTextRead(const std::wstring& path);
std::FILE* OpenTextWrite(const std::wstring& path);
void CloseFile(std::FILE* file);

}  // namespace k6120
