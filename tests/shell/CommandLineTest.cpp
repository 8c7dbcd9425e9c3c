/*
 * Checks that switches starting with a slash or a dash fill the fields of KM7CCommandLineInfo, and
 * how MatchSwitch treats its output on a match and on a mismatch.
 */
#include "shell/KM7CCommandLineInfo.hpp"

#include <gtest/gtest.h>

TEST(CommandLineTest, SwitchesTable)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        std::wstring workdir;
        std::wstring record;
        std::wstring project;
        // 0xFFFFFFFF is expected both without an id switch and for a value that is no number, as
        // in -id:abc.
        std::uint32_t id;
    };
    const std::vector<Case> cases = {
        {"slash workdir", {L"/workdir:/data/km7"}, L"/data/km7", L"", L"", 0xFFFFFFFFu},
        {"capitals set nothing", {L"/WORKDIR:/x"}, L"", L"", L"", 0xFFFFFFFFu},
        {"dash proj empty", {L"-proj:"}, L"", L"", L"", 0xFFFFFFFFu},
        {"id letters", {L"-id:abc"}, L"", L"", L"", 0xFFFFFFFFu},
        {"id number", {L"-id:12"}, L"", L"", L"", 12u},
        {"bare argument ignored", {L"workdir:/x", L"file.txt"}, L"", L"", L"", 0xFFFFFFFFu},
        {"later wins", {L"/record:/a", L"-record:/b"}, L"", L"/b", L"", 0xFFFFFFFFu},
        {"all", {L"/workdir:w", L"/record:r", L"/proj:p", L"/id:4294967295"}, L"w", L"r", L"p", 4294967295u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KM7CCommandLineInfo info;
        info.ParseCommandLine(c.args);
        EXPECT_EQ(info.m_pathWorkdir, c.workdir);
        EXPECT_EQ(info.m_pathRecord, c.record);
        EXPECT_EQ(info.m_pathProject, c.project);
        EXPECT_EQ(info.m_id, c.id);
    }
}

TEST(CommandLineTest, MatchSwitchComparesThePrefixOnly)
{
    std::wstring dest = L"old";
    // The text is shorter than the prefix, so dest keeps "old"; the exact match below has nothing
    // after the prefix and empties dest.
    EXPECT_FALSE(KM7CCommandLineInfo::MatchSwitch(L"work", L"workdir:", dest));
    EXPECT_EQ(dest, L"old");
    EXPECT_TRUE(KM7CCommandLineInfo::MatchSwitch(L"workdir:", L"workdir:", dest));
    EXPECT_EQ(dest, L"");
}
