#include "support/Python.hpp"

#include <cstdio>
#include <filesystem>

namespace km7test {

namespace {

std::string AskInterpreter()
{
    std::string path;
    if (FILE* pipe = ::popen("python3 -c 'import sys; print(sys.executable)' 2>/dev/null", "r")) {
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
        return path.empty() ? std::string() : std::string("python3");
    }
    return "'" + path + "'";
}

}  // namespace

const std::string& Python3()
{
    static const std::string command = AskInterpreter();
    return command;
}

}  // namespace km7test
