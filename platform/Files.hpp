#pragma once

#include <filesystem>

// Small file-system questions that need the operating system beyond std::filesystem.
namespace platform {

// True when the folder, or its nearest existing ancestor, may be written by this process.
bool IsWritableFolder(const std::filesystem::path& folder);

}  // namespace platform
