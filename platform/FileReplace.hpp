#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

// Crash-safe replacement of a whole file: the new content goes to "path.tmp" and is synced,
// the old file is kept as "path.backup", then the temporary file is renamed into place and the
// folder synced. A kill at any moment leaves the old or the new content under one of the names.
namespace platform {

// Writes `bytes` as the new content of `path`. On failure the old file is untouched and the
// error says why.
std::error_code ReplaceFileContents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                    bool keepBackup = true);
std::error_code ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes,
                                    bool keepBackup = true);

// Moves an already written and synced temporary file into place, keeping the old one as backup.
std::error_code CommitReplace(const std::filesystem::path& tmpPath, const std::filesystem::path& path,
                              bool keepBackup = true);

// fsync of a file or folder by name.
std::error_code SyncPath(const std::filesystem::path& path);

// The names used by the replace.
std::filesystem::path TmpPathOf(const std::filesystem::path& path);
std::filesystem::path BackupPathOf(const std::filesystem::path& path);

}  // namespace platform
