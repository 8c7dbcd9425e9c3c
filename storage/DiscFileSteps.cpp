/*
 * Small steps that test and create disc paths and answer integer codes, 0 for success, which
 * DiscErrorText turns into the current interface text.
 */
#include "storage/DiscFileSteps.hpp"

#include "text/TextCatalogue.hpp"

#include <filesystem>
#include <fstream>

namespace k6120 {

bool DiscPathExists(const std::wstring& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

int CreateDirRecursive(const std::wstring& folder)
{
    if (folder.empty() || folder.back() == L'.' || folder.back() == L' ') {
        return 12;
    }
    std::error_code ec;
    // An existing path is answered with 9, not 0, so a caller that only needs the folder must test
    // for it first.
    if (std::filesystem::exists(folder, ec)) {
        return 9;
    }
    std::filesystem::create_directories(folder, ec);
    return ec ? 24 : 0;
}

int TryCreateFile(const std::wstring& folder, const std::wstring& name)
{
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    // An existing file counts as success and keeps its content; opening it below would truncate
    // it.
    if (DiscPathExists(path.wstring())) {
        return 0;
    }
    std::ofstream out(path, std::ios::binary);
    return out ? 0 : 26;
}

std::wstring DiscErrorText(int code)
{
    const auto& entries = texts::InterfaceError.Entries();
    if (code < 0 || static_cast<std::size_t>(code) >= entries.size()) {
        return texts::InterfaceError.Unknown;
    }
    return *entries[static_cast<std::size_t>(code)].target;
}

}  // namespace k6120
