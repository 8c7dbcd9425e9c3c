/*
 * Climbs from the folder to its nearest existing ancestor and tests write access there; a path
 * without one gives false.
 */
#include "platform/Files.hpp"

#include <unistd.h>

namespace platform {

bool IsWritableFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::path p = folder;
    while (!p.empty() && !std::filesystem::exists(p, ec)) {
        if (p == p.parent_path()) {
            return false;
        }
        p = p.parent_path();
    }
    return !p.empty() && ::access(p.c_str(), W_OK) == 0;
}

}  // namespace platform
