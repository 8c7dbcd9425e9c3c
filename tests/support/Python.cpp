#include "support/Python.hpp"

#include <cstdio>
#include <filesystem>

namespace km7test {

namespace {

// The interpreter that runs the checks: the first of "python3" on the path and the system's own
// that has numpy and scipy, so that a private python ahead on the path (without them) does not
// fail the checks on one machine and pass them on another.
std::string AskInterpreter(const char* name)
{
    std::string path;
    const std::string command =
        std::string(name) + " -c 'import sys, numpy, scipy; print(sys.executable)' 2>/dev/null";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe);
        path.assign(buffer, n);
        if (::pclose(pipe) != 0) {
            return {};
        }
    }
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
        path.pop_back();
    }
    if (path.empty() || path.find('\'') != std::string::npos || !std::filesystem::exists(path)) {
        // No own path to give: the plain name still runs it.
        return path.empty() ? std::string() : std::string(name);
    }
    return "'" + path + "'";
}

std::string AskInterpreter()
{
    for (const char* name : {"python3", "/usr/bin/python3"}) {
        if (std::string found = AskInterpreter(name); !found.empty()) {
            return found;
        }
    }
    // Neither has them: the checks that need them say so when they run.
    return "python3";
}

}  // namespace

const std::string& Python3()
{
    static const std::string command = AskInterpreter();
    return command;
}

}  // namespace km7test
