/*
 * Checks loading and saving of a definitions file against real files in a temporary folder, with a
 * small record codec standing in for a real list format. The fixture ties a list, Decode, Encode
 * and a message hook into one io object. Tests put files next to defs.dat, call load or save, and
 * then compare the list in memory, the headings shown and the bytes left on disk. The companion
 * names .backup, .damaged and .tmp show which recovery or save path was taken.
 */
#include "utils/DefinitionsFile.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A list of 32-bit records, 4 bytes each, little-endian; a cut record is a damaged file.
using List = std::vector<std::uint32_t>;

// Appends each whole record as it goes and notices a cut one only at the end, so a failing call
// has already changed the list. Ten bytes give two records, stop at i = 8 and return 2; an empty
// input returns 0.
int Decode(List& list, std::span<const std::uint8_t> bytes)
{
    size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4) {
        // The top byte is widened to unsigned before the shift, because a value of 128 or more
        // shifted by 24 would reach the sign bit of an int.
        list.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | static_cast<std::uint32_t>(bytes[i + 3]) << 24);
    }
    return i == bytes.size() ? 0 : 2;  // fewer bytes left than a record needs
}

// Writes the low byte first, the order Decode reads: 7 becomes 7, 0, 0, 0.
int Encode(const List& list, std::vector<std::uint8_t>& bytes)
{
    for (std::uint32_t v : list) {
        for (int b = 0; b < 4; ++b) {
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
        }
    }
    return 0;
}

std::vector<unsigned char> Records(std::initializer_list<std::uint32_t> values)
{
    std::vector<std::uint8_t> bytes;
    Encode(List(values), bytes);
    return {bytes.begin(), bytes.end()};
}

class DefinitionsFileTest : public ::testing::Test {
protected:
    DefinitionsFileTest() : m_io(MakeDefinitionsFileIo<List>(m_list, Decode, Encode)), m_path(km7test::WidePath(m_dir / "defs.dat"))
    {
        // Only the heading is kept, so the tests compare which messages came and in what order,
        // not their second text.
        m_io.showMessage = [this](const std::wstring& heading, const std::wstring&) { m_shown.push_back(heading); };
    }
    std::filesystem::path File(const char* suffix = "") const { return m_dir / (std::string("defs.dat") + suffix); }

    // Must stay declared before m_path, which is built from it; members are initialised in the
    // order of declaration.
    km7test::TempDir m_dir;
    List m_list;
    DefinitionsFileIo m_io;
    std::wstring m_path;
    std::vector<std::wstring> m_shown;
};

}  // namespace

TEST_F(DefinitionsFileTest, NothingToLoadLeavesTheListEmptyAndSaysNothing)
{
    EXPECT_FALSE(LoadDefinitionsFile(m_io, m_path, L"Basic measurements", true));
    EXPECT_TRUE(m_list.empty());
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(DefinitionsFileTest, DamagedFileKeepsNoPartOfItsListAndRecoversTheBackup)
{
    const auto damaged = Records({1, 2, 3});
    auto cut = damaged;
    // Ten of the twelve bytes remain: Decode has already appended 1 and 2 when it reports the
    // damage, and neither may show up in the loaded list.
    cut.resize(10);
    km7test::WriteAllBytes(File(), cut);
    km7test::WriteAllBytes(File(".backup"), Records({7, 8}));

    EXPECT_TRUE(LoadDefinitionsFile(m_io, m_path, L"Basic measurements", true));
    EXPECT_EQ(m_list, (List{7, 8}));
    EXPECT_EQ(m_shown, (std::vector<std::wstring>{L"Error while loading\nBasic measurements", L"Loading backup"}));
    EXPECT_EQ(km7test::ReadAllBytes(File()), Records({7, 8}));
    EXPECT_EQ(km7test::ReadAllBytes(File(".damaged")), cut);
    EXPECT_FALSE(std::filesystem::exists(File(".backup")));
}

TEST_F(DefinitionsFileTest, DamagedBackupReplacesNothing)
{
    km7test::WriteAllBytes(File(), {1, 2, 3, 4, 5});
    km7test::WriteAllBytes(File(".backup"), {9, 9});
    // A list that was filled before the call must survive when both the file and its backup are
    // damaged.
    m_list = {42};

    EXPECT_FALSE(LoadDefinitionsFile(m_io, m_path, L"Basic measurements", true));
    EXPECT_EQ(m_list, (List{42}));
    EXPECT_EQ(m_shown, (std::vector<std::wstring>{L"Error while loading\nBasic measurements", L"Loading backup",
                                                  L"Error while loading backup\nBasic measurements"}));
    EXPECT_EQ(km7test::ReadAllBytes(File()), (std::vector<unsigned char>{1, 2, 3, 4, 5}));
    EXPECT_EQ(km7test::ReadAllBytes(File(".backup")), (std::vector<unsigned char>{9, 9}));
}

TEST_F(DefinitionsFileTest, MissingFileIsRecoveredFromTheBackup)
{
    km7test::WriteAllBytes(File(".backup"), Records({5}));
    EXPECT_TRUE(LoadDefinitionsFile(m_io, m_path, L"Basic measurements", true));
    EXPECT_EQ(m_list, (List{5}));
    EXPECT_EQ(m_shown, (std::vector<std::wstring>{L"Loading backup"}));
    EXPECT_EQ(km7test::ReadAllBytes(File()), Records({5}));
}

TEST_F(DefinitionsFileTest, SavesThroughTheTemporaryFileAndLeavesNothingBehind)
{
    // A longer leftover of an earlier crash must not show through.
    km7test::WriteAllBytes(File(".tmp"), Records({9, 9, 9, 9, 9}));
    m_list = {1, 2};
    ASSERT_TRUE(SaveDefinitionsFile(m_io, m_path, L"Basic measurements", true));
    EXPECT_EQ(km7test::ReadAllBytes(File()), Records({1, 2}));

    // The second save meets an existing defs.dat, so it covers replacing a file as well as
    // creating one.
    m_list = {3};
    ASSERT_TRUE(SaveDefinitionsFile(m_io, m_path, L"Basic measurements", true));
    EXPECT_EQ(km7test::ReadAllBytes(File()), Records({3}));
    EXPECT_FALSE(std::filesystem::exists(File(".tmp")));
    EXPECT_FALSE(std::filesystem::exists(File(".backup")));
    EXPECT_TRUE(m_shown.empty());

    // Emptied first, so that the 3 can only have come from the disc.
    m_list.clear();
    ASSERT_TRUE(LoadDefinitionsFile(m_io, m_path, L"Basic measurements", true));
    EXPECT_EQ(m_list, (List{3}));
}

TEST_F(DefinitionsFileTest, FailedSaveIsShownAndKeepsTheOldFile)
{
    km7test::WriteAllBytes(File(), Records({1}));
    std::filesystem::create_directory(File(".tmp"));  // the temporary name cannot be written
    m_list = {2};
    EXPECT_FALSE(SaveDefinitionsFile(m_io, m_path, L"Basic measurements", true));
    EXPECT_EQ(m_shown, (std::vector<std::wstring>{L"Error while saving\nBasic measurements"}));
    EXPECT_EQ(km7test::ReadAllBytes(File()), Records({1}));
}
