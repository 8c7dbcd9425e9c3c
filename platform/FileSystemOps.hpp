#pragma once

#include "platform/Clock.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The file-system calls under the storage layer's primitives: each answers 0 or the errno of
// the failing call, so the caller can record and map it. Paths are UTF-8.
namespace platform {

struct PathInfo {
    bool exists = false;
    bool isDir = false;
    std::uint64_t size = 0;
    FileTime lastWrite;
};

// stat of the path (links followed); a path that cannot be read counts as missing.
PathInfo QueryPath(const std::string& path);

// When the file was made: its birth time where the file system keeps one, else the time of its
// last status change; 0 ticks when the path cannot be read.
FileTime QueryBirthTime(const std::string& path);

// One entry of a folder. A symbolic link is reported as a file, never as a folder, so walks
// that delete never follow a link out of the tree.
struct FolderEntry {
    std::string name;
    bool isDir = false;
    std::uint64_t size = 0;
    FileTime lastWrite;
};

// Every entry but "." and "..", sorted by name (byte order of the UTF-8 names).
int ListFolder(const std::string& path, std::vector<FolderEntry>& out);

int MakeFolder(const std::string& path);
int RemoveFolder(const std::string& path);
int RemoveFile(const std::string& path);
// rename(2): atomic, replaces an existing file, fails across file systems (EXDEV).
int RenamePath(const std::string& from, const std::string& to);
// renameat2 with RENAME_EXCHANGE: the two existing paths swap their content in one step. EINVAL
// or ENOSYS (and others) where the file system or the kernel cannot (FAT volumes).
int ExchangePaths(const std::string& first, const std::string& second);
// Creates an empty file; EEXIST when something of that name exists.
int CreateNewEmptyFile(const std::string& path);
// The run-time existence test (access F_OK).
bool PathAccessible(const std::string& path);

// Bytes available to this user and total bytes of the volume holding the path.
int VolumeSpace(const std::string& path, std::uint64_t& freeForUser, std::uint64_t& total);

// Told the bytes copied so far after every chunk; answering false cancels the copy (ECANCELED).
using CopyProgress = std::function<bool(std::uint64_t bytesCopied)>;

// Copies one file's bytes and last-write time. With failIfExists an existing destination gives
// EEXIST. With syncData the copy is fsynced before it counts as done. On failure or cancel a
// regular destination file is removed (like the platform copy it replaces).
int CopyFileData(const std::string& from, const std::string& to, bool failIfExists, bool syncData,
                 const CopyProgress& progress);

}  // namespace platform
