#include "utils/ProfileTable.hpp"

#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "utils/FileUtils.hpp"
#include "utils/IniFile.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace {

// A profile file with what single-key readers treat specially: case, white space, quotes,
// comments, repeated sections and keys, keys before any header, a header without "]".
const char* const TRICKY =
    "orphan=before any header\n"
    "[ Queue ]\r\n"
    "  Use Queue = 2  \r\n"
    "use queue=second line of the key\n"
    "; commented=1\n"
    "quoted=\"a b\"\n"
    "single='x'\n"
    "half=\"open\n"
    "=empty key\n"
    "inner=a=b\n"
    "[queue]\n"
    "later=in a repeated section\n"
    "[Regulator\n"
    "min=5\n"
    "[]\n"
    "nameless=1\n"
    "[\xc4\x8c" "erpadlo]\n"
    "\xc5\xa0" "um=non-ASCII letters keep their case\n"
    "[Long]\n"
    "long=";

struct Lookup {
    const wchar_t* section;
    const wchar_t* key;
};

const Lookup LOOKUPS[] = {
    {L"Queue", L"use queue"},  {L"QUEUE", L"USE QUEUE"}, {L" queue ", L" use queue "}, {L"Queue", L"quoted"},
    {L"Queue", L"single"},     {L"Queue", L"half"},      {L"Queue", L""},             {L"Queue", L"inner"},
    {L"Queue", L"commented"},  {L"Queue", L"later"},     {L"Queue", L"orphan"},       {L"", L"orphan"},
    {L"Regulator", L"min"},    {L"", L"nameless"},       {L"Long", L"long"},          {L"Missing", L"x"},
    {L"\u010cerpadlo", L"\u0160um"}, {L"\u010cERPADLO", L"\u0160UM"}, {L"\u010derpadlo", L"\u0160um"},
    {L"\u010cerpadlo", L"\u0161um"},
};

}  // namespace

// The table gives for every section and key what the single-key reader gives for the same file.
TEST(ProfileTableTest, ReadsEveryKeyAsTheSingleKeyReaderDoes)
{
    km7test::TempDir dir;
    const auto path = dir / "online.cfg";
    km7test::WriteAllText(path, std::string(TRICKY) + std::string(1500, 'v') + "\n");
    const std::wstring file = km7test::WidePath(path);
    const ProfileTable table(file);
    ASSERT_TRUE(table.IsRead());
    for (const Lookup& l : LOOKUPS) {
        SCOPED_TRACE(testing::Message() << "[" << l.section << "] " << l.key);
        EXPECT_EQ(table.Read(l.section, l.key, L"default"), ReadProfileString(l.section, l.key, L"default", file));
    }
    // The expectations themselves, for the keys that matter most.
    EXPECT_EQ(table.Read(L"queue", L"USE QUEUE", L""), L"2");
    EXPECT_EQ(table.Read(L"Queue", L"quoted", L""), L"a b");
    EXPECT_EQ(table.Read(L"Queue", L"later", L"none"), L"none");
    EXPECT_EQ(table.Read(L"Regulator", L"min", L""), L"5");
    EXPECT_EQ(table.Read(L"\u010cERPADLO", L"\u0160UM", L""), L"non-ASCII letters keep their case");
    EXPECT_EQ(table.Read(L"\u010derpadlo", L"\u0160um", L"none"), L"none");
    EXPECT_EQ(table.Read(L"\u010cerpadlo", L"\u0161um", L"none"), L"none");
    EXPECT_EQ(table.Read(L"Long", L"long", L"").size(), 1023u);
    EXPECT_EQ(table.Read(L"Missing", L"x", std::wstring(2000, L'd')).size(), 1023u);

    const ProfileTable missing(km7test::WidePath(dir / "none.cfg"));
    EXPECT_FALSE(missing.IsRead());
    EXPECT_EQ(missing.Read(L"Queue", L"use queue", L"default"), L"default");
}

// The kept tables answer as a fresh document would, and follow every change of the file's bytes,
// even one that keeps its size and time.
TEST(ProfileTableTest, KeptTablesFollowTheFile)
{
    km7test::TempDir dir;
    const auto path = dir / "KM7.cfg";
    const std::wstring file = km7test::WidePath(path);
    EXPECT_EQ(ReadIniValue(file, L"BOARD", L"port", L"none"), L"none");

    km7test::WriteAllText(path, "[BOARD]\nport=1\nPort=2\n[BOARD]\nport=3\n");
    EXPECT_EQ(ReadIniValue(file, L"BOARD", L"port", L"none"), IniFile(file).GetValue(L"BOARD", L"port", L"none"));
    EXPECT_EQ(ReadIniValue(file, L"BOARD", L"port", L""), L"3");
    EXPECT_EQ(ReadIniValue(file, L"board", L"port", L"none"), L"none");

    const auto written = std::filesystem::last_write_time(path);
    km7test::WriteAllText(path, "[BOARD]\nport=1\nPort=2\n[BOARD]\nport=4\n");
    std::filesystem::last_write_time(path, written);
    EXPECT_EQ(ReadIniValue(file, L"BOARD", L"port", L""), L"4");

    std::filesystem::remove(path);
    EXPECT_EQ(ReadIniValue(file, L"BOARD", L"port", L"gone"), L"gone");

    // A write through the configuration document is seen at once.
    {
        IniFile ini(file);
        ini.SetValue(L"BOARD", L"port", L"7");
    }
    EXPECT_EQ(ReadIniValue(file, L"BOARD", L"port", L""), L"7");
    ForgetIniTables();
    EXPECT_EQ(ReadIniValue(file, L"BOARD", L"port", L""), L"7");
}

// A table of a file shares the parse of an earlier one only while the file holds the same bytes:
// a change that keeps its size and time is seen, a missing file gives the empty table.
TEST(ProfileTableTest, TablesOfAFileFollowItsBytes)
{
    km7test::TempDir dir;
    const auto path = dir / "online.cfg";
    const std::wstring file = km7test::WidePath(path);
    km7test::WriteAllText(path, "[Server]\nservice 1=100\n");
    const ProfileTable first(file);
    EXPECT_EQ(ProfileTable(file).Read(L"server", L"SERVICE 1", L""), L"100");

    const auto written = std::filesystem::last_write_time(path);
    km7test::WriteAllText(path, "[Server]\nservice 1=200\n");
    std::filesystem::last_write_time(path, written);
    EXPECT_EQ(ProfileTable(file).Read(L"Server", L"service 1", L""), L"200");
    // An earlier table keeps what it read.
    EXPECT_EQ(first.Read(L"Server", L"service 1", L""), L"100");

    std::filesystem::remove(path);
    const ProfileTable gone(file);
    EXPECT_FALSE(gone.IsRead());
    EXPECT_EQ(gone.Read(L"Server", L"service 1", L"none"), L"none");

    km7test::WriteAllText(path, "[Server]\nservice 1=300\n");
    ForgetIniTables();
    EXPECT_EQ(ProfileTable(file).Read(L"Server", L"service 1", L""), L"300");
    EXPECT_EQ(ProfileTable::FromText(L"[Server]\nservice 1=400\n").Read(L"Server", L"service 1", L""), L"400");
}

// What reads as a file and what does not is what the general file reader says, for a regular
// file, an empty one, a folder, a device and a missing path; a read of each gives its bytes' keys.
TEST(ProfileTableTest, FilesReadAsTheGeneralReaderReadsThem)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "plain.cfg", "[S]\nk=plain\n");
    km7test::WriteAllText(dir / "empty.cfg", "");
    std::filesystem::create_directories(dir / "folder.cfg");
    const std::wstring paths[] = {km7test::WidePath(dir / "plain.cfg"), km7test::WidePath(dir / "empty.cfg"),
                                  km7test::WidePath(dir / "folder.cfg"), L"/dev/null",
                                  km7test::WidePath(dir / "missing.cfg")};
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(platform::WideToUtf8(path));
        std::vector<std::uint8_t> bytes;
        const bool read = utils::ReadWholeFile(path, bytes, 1u << 20);
        EXPECT_EQ(ProfileTable(path).IsRead(), read);
        const std::wstring expected = read && !bytes.empty() ? L"plain" : L"none";
        EXPECT_EQ(ProfileTable(path).Read(L"S", L"k", L"none"), expected);
        EXPECT_EQ(ReadIniValue(path, L"S", L"k", L"none"), expected);
        EXPECT_EQ(IniFile(path).GetValue(L"S", L"k", L"none"), expected);
    }
    ForgetIniTables();
}
