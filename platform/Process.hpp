#pragma once

#include <filesystem>
#include <string>

// Facts about the running process and its start-up set-up.
namespace platform {

// Full path of the running program file (from /proc/self/exe).
std::filesystem::path ProgramFilePath();

// Sets LC_CTYPE to C.UTF-8 once; numbers stay in the "C" conventions (LC_NUMERIC untouched).
void InitProcessLocale();

}  // namespace platform
