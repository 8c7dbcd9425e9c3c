/*
 * Reads the program path from the /proc/self/exe link and sets the character-type locale, each
 * with a second choice when the first one fails.
 */
#include "platform/Process.hpp"

#include <clocale>
#include <system_error>

namespace platform {

std::filesystem::path ProgramFilePath()
{
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::filesystem::current_path(ec) / "vibdesk";
    }
    return p;
}

void InitProcessLocale()
{
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        std::setlocale(LC_CTYPE, "C.utf8");
    }
}

}  // namespace platform
