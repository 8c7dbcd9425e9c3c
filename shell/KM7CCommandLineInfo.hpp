#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The command line of both programs: "workdir:", "record:", "proj:" and "id:" switches written
// after "/" or "-". Other arguments are ignored.
class KM7CCommandLineInfo {
public:
    // Walks the arguments (without the program name) as the framework does: a leading "/" or
    // "-" marks a switch and is removed before ParseParam sees it.
    void ParseCommandLine(const std::vector<std::wstring>& arguments);
    void ParseParam(const std::wstring& argument, bool isSwitch, bool isLast);
    static bool MatchSwitch(const std::wstring& argument, const std::wstring& switchText, std::wstring& destination);
    void LogArguments(const std::wstring& wholeCommandLine) const;

    std::wstring m_pathWorkdir;
    std::wstring m_pathRecord;
    std::wstring m_pathProject;
    std::uint32_t m_id = 0xFFFFFFFFu;
};
