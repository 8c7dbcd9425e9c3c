/*
 * Checks how the program's folders and files are derived from the path of its executable, an
 * optional work root given by the caller, and a KM7.ini in the parent of the program folder.
 * InitPaths fills process-wide state that GetPaths and the other path getters then read, so it has
 * to run first, and each test ends by resetting that state. The log naming, version file and ini
 * reading tests pass their paths explicitly and work without InitPaths.
 */
#include "utils/ProgramPaths.hpp"

#include "platform/WideText.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::wstring W(const std::filesystem::path& p) { return platform::Utf8ToWide(p.string()); }

class ProgramPathsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Only the bin folder is made; "data" is left out so that finding it later proves
        // InitPaths created it. The executable itself is never written, only its path is used.
        std::filesystem::create_directories(m_dir / "app" / "bin");
        m_program = m_dir / "app" / "bin" / "vibdesk";
    }
    void TearDown() override { ResetPathsForTest(); }

    km7test::TempDir m_dir;
    std::filesystem::path m_program;
};

}  // namespace

TEST_F(ProgramPathsTest, DefaultWorkRootIsTheParentFolder)
{
    ASSERT_TRUE(InitPaths(L"", m_program));
    const ProgramPaths& p = GetPaths();
    EXPECT_EQ(p.programFolder, W(m_dir / "app" / "bin"));
    EXPECT_EQ(p.workRoot, W(m_dir / "app"));
    EXPECT_EQ(p.dataFolder, W(m_dir / "app" / "data"));
    EXPECT_EQ(p.configFile, W(m_dir / "app" / "data" / "KM7.cfg"));
    EXPECT_EQ(p.languageFolder, W(m_dir / "app" / "bin" / "KM7lang"));
    EXPECT_EQ(p.discFolder, W(m_dir / "app" / "KM9_DISC"));
    EXPECT_EQ(p.bearingDatabase, W(m_dir / "app" / "data" / "Dtb" / "bdx01.km7"));
    EXPECT_EQ(p.lubricationPictures.size(), 11u);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "app" / "data"));
    EXPECT_EQ(GetHelpPath(2), W(m_dir / "app" / "bin" / "help2"));
    EXPECT_EQ(GetHelpPath(1), W(m_dir / "app" / "bin" / "help"));
    EXPECT_EQ(GetRegulatorsCfgPath(L"a"), W(m_dir / "app" / "data" / "regulators_a.cfg"));
    EXPECT_EQ(Tools::PathFromUtf8("s\xc3\xa9"), W(m_dir / "app" / "data" / "Sensors" / "s\xc3\xa9.lin"));
}

TEST_F(ProgramPathsTest, IniWorkdirAndSwitchPrecedence)
{
    const auto iniRoot = m_dir / "fromini";
    {
        // KM7.ini as Windows writes it: UTF-16LE with a mark.
        const std::wstring text = L"[PATHS]\r\nworkdir=" + W(iniRoot) + L"\r\n";
        const auto bytes = platform::WideToUtf16LeBytes(text, true);
        // The stream is a temporary, so it is closed and its bytes are on file before InitPaths
        // reads them.
        std::ofstream(m_dir / "app" / "KM7.ini", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(InitPaths(L"", m_program));
    EXPECT_EQ(GetPaths().workRoot, W(iniRoot));
    EXPECT_TRUE(std::filesystem::is_directory(iniRoot / "data"));

    const auto switchRoot = m_dir / "fromswitch";
    // KM7.ini is still in place here, so this shows the argument winning over the ini value, and a
    // second InitPaths replacing the first result.
    ASSERT_TRUE(InitPaths(W(switchRoot), m_program));
    EXPECT_EQ(GetPaths().workRoot, W(switchRoot));
}

TEST_F(ProgramPathsTest, EmptyIniValueBehavesLikeMissingKey)
{
    km7test::WriteAllText(m_dir / "app" / "KM7.ini", "[PATHS]\nworkdir=\n");
    ASSERT_TRUE(InitPaths(L"", m_program));
    EXPECT_EQ(GetPaths().workRoot, W(m_dir / "app"));
}

TEST_F(ProgramPathsTest, UncreatableWorkRootIsReported)
{
    // A regular file as the parent makes creating the folder fail, whatever rights the user
    // running the test has.
    km7test::WriteAllText(m_dir / "afile", "x");
    EXPECT_FALSE(InitPaths(W(m_dir / "afile" / "sub"), m_program));
}

TEST_F(ProgramPathsTest, LogBaseNameIsOneAboveTheNewestRun)
{
    const auto logs = m_dir / "logs";
    std::filesystem::create_directories(logs);
    km7test::WriteAllText(logs / "0000000041_2024_05_01_08_30_00_(1).log", "");
    km7test::WriteAllText(logs / "0000000007_2024_01_01_00_00_00_(2).log", "");
    km7test::WriteAllText(logs / "999_x.log", "");  // first "_" too early: not a run
    // The third field is the weekday and the fourth the day: 3 is Wednesday, 1 the first of May.
    const platform::SystemTime start{2024, 5, 3, 1, 8, 30, 0, 0};
    EXPECT_EQ(MakeLogBaseName(W(logs), start), L"0000000042_2024_05_01_08_30_00");
    // A folder that does not exist counts as having no runs, so numbering starts at 1.
    EXPECT_EQ(MakeLogBaseName(W(m_dir / "none"), start), L"0000000001_2024_05_01_08_30_00");
}

TEST_F(ProgramPathsTest, VersionFileHoldsTwo)
{
    WriteVersionFile(W(m_dir.Path()));
    EXPECT_EQ(km7test::ReadAllBytes(m_dir / "km7ver"), std::vector<unsigned char>{'2'});
    WriteVersionFile(W(m_dir / "missing" / "folder"));  // skipped silently
}

TEST_F(ProgramPathsTest, ReadIniStringMatchesSectionsAndKeysWithoutCase)
{
    km7test::WriteAllText(m_dir / "x.ini", "[other]\nkey=no\n[Paths]\n Key = yes \n");
    EXPECT_EQ(ReadIniString(L"PATHS", L"key", W(m_dir / "x.ini")), L"yes");
    EXPECT_EQ(ReadIniString(L"PATHS", L"missing", W(m_dir / "x.ini"), L"fb"), L"fb");
    EXPECT_EQ(ReadIniString(L"PATHS", L"key", W(m_dir / "none.ini"), L"fb"), L"fb");
}
