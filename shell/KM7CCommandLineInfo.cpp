/*
 * Turns the start arguments into three paths and a numeric identifier kept in public fields.
 * ParseCommandLine strips the switch character and hands each argument to ParseParam, which tries
 * the known prefixes through MatchSwitch. LogArguments reads the same fields, so it belongs after
 * the parsing.
 */
#include "shell/KM7CCommandLineInfo.hpp"

#include "platform/NumberParse.hpp"
#include "utils/Logger.hpp"

void KM7CCommandLineInfo::ParseCommandLine(const std::vector<std::wstring>& arguments)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& a = arguments[i];
        // The test for an empty argument comes first because a[0] has no character to look at
        // there. Just one leading character is removed: "/workdir:/data" reaches ParseParam as
        // "workdir:/data".
        const bool isSwitch = !a.empty() && (a[0] == L'/' || a[0] == L'-');
        ParseParam(isSwitch ? a.substr(1) : a, isSwitch, i + 1 == arguments.size());
    }
}

bool KM7CCommandLineInfo::MatchSwitch(const std::wstring& argument, const std::wstring& switchText,
                                      std::wstring& destination)
{
    const size_t n = switchText.size();
    // The match is case-sensitive and anchored at the start. Without a match the destination keeps
    // its value, so ParseParam can try several switches in a row; "proj:" with nothing behind it
    // does match and empties the path.
    if (argument.compare(0, n, switchText) != 0) {
        return false;
    }
    destination = argument.size() > n ? argument.substr(n) : std::wstring();
    return true;
}

void KM7CCommandLineInfo::ParseParam(const std::wstring& argument, bool isSwitch, bool /*isLast*/)
{
    if (!isSwitch) {
        return;
    }
    if (MatchSwitch(argument, L"workdir:", m_pathWorkdir) || MatchSwitch(argument, L"record:", m_pathRecord) ||
        MatchSwitch(argument, L"proj:", m_pathProject)) {
        return;
    }
    std::wstring idText;
    if (MatchSwitch(argument, L"id:", idText)) {
        // "%u": an unsigned decimal number; text without one keeps the identifier.
        size_t used = 0;
        bool outOfRange = false;
        if (auto v = platform::ParseInt64Prefix(std::wstring_view(idText), &used, &outOfRange)) {
            m_id = static_cast<std::uint32_t>(*v);
        }
    }
}

void KM7CCommandLineInfo::LogArguments(const std::wstring& wholeCommandLine) const
{
    if (!wholeCommandLine.empty() && appLog.IsEnabled(0)) {
        appLog.WriteFormatted(0, L"args = %s", wholeCommandLine);
    }
    if (!m_pathWorkdir.empty()) {
        appLog.WriteFormatted(0, L"pathWorkdir = %s", m_pathWorkdir);
    }
    if (!m_pathRecord.empty()) {
        appLog.WriteFormatted(0, L"pathRecord = %s", m_pathRecord);
    }
    if (!m_pathProject.empty()) {
        appLog.WriteFormatted(0, L"pathProject = %s", m_pathProject);
        appLog.WriteFormatted(0, L"id = %u", m_id);
    }
}
