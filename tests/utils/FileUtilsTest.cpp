/*
 * Checks the file helpers on real temporary folders: finishing interrupted copies, adding up
 * sizes, making and deleting folder trees, finding free names, reading text, building disc paths,
 * sorting found files and storing JSON lists. Many tests also place a symbolic link or a missing
 * path in the way, since those decide whether a helper stays inside its own tree. The disc root
 * provider is state shared by the whole program, so the test that sets it also resets it.
 */
#include "utils/FileUtils.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

TEST(FileUtilsTest, CompletesCopiedFoldersAndFiles)
{
    km7test::TempDir dir;
    const std::wstring folder = km7test::WidePath(dir / "copy");
    EXPECT_EQ(ValidateDir(folder), FILE_VALIDITY_ERROR);
    fs::create_directory(dir / "copy");
    // The marker inside the folder is removed by the check, which then reports success, and a
    // second check without the marker gives the same answer.
    km7test::WriteAllText(dir / "copy" / "error.km7", "");
    EXPECT_EQ(ValidateDir(folder), FILE_OK);
    EXPECT_FALSE(fs::exists(dir / "copy" / "error.km7"));
    EXPECT_EQ(ValidateDir(folder), FILE_OK);

    const std::wstring file = km7test::WidePath(dir / "data.bin");
    EXPECT_EQ(ValidateFile(file), FILE_OK);  // no marker file: nothing to do
    EXPECT_FALSE(fs::exists(dir / "data.bin"));
    km7test::WriteAllText(dir / "data.bin", "old");
    // The .err file holds the complete new content; the check puts it in place of the old file,
    // and the .err name is gone afterwards.
    km7test::WriteAllText(dir / "data.bin.err", "new");
    EXPECT_EQ(ValidateFile(file), FILE_OK);
    EXPECT_EQ(km7test::ReadAllBytes(dir / "data.bin"), (std::vector<unsigned char>{'n', 'e', 'w'}));
    EXPECT_FALSE(fs::exists(dir / "data.bin.err"));
}

TEST(FileUtilsTest, TotalsSizesOfFilesAndTrees)
{
    km7test::TempDir dir;
    fs::create_directories(dir / "t" / "a" / "b");
    km7test::WriteAllText(dir / "t" / "one", "1");
    km7test::WriteAllText(dir / "t" / "a" / "two", "22");
    km7test::WriteAllText(dir / "t" / "a" / "b" / "four", "4444");
    km7test::WriteAllText(dir / "empty", "");
    // The link points back to its own ancestor: following it would count files again or never end.
    fs::create_directory_symlink(dir / "t", dir / "t" / "a" / "loop");

    // Starts at 100 to show that sizes are added to the total and do not replace it. The tree adds
    // 1 + 2 + 4 = 7, giving 107, while the missing path and the empty file add nothing.
    std::uint64_t total = 100;
    AddPathSize(total, km7test::WidePath(dir / "missing"));
    AddPathSize(total, km7test::WidePath(dir / "empty"));
    EXPECT_EQ(total, 100u);
    AddPathSize(total, km7test::WidePath(dir / "t"));
    EXPECT_EQ(total, 107u);
}

// Programs starting side by side make the same folders: one that another made between the test
// and the making is the folder asked for, not an error.
TEST(FileUtilsTest, FoldersMadeAtTheSameTimeByOthersAreNoError)
{
    // Whether the threads collide depends on timing, so the attempt is repeated, each round in a
    // fresh folder where the whole path still has to be made.
    for (int round = 0; round < 20; ++round) {
        km7test::TempDir dir;
        const std::wstring deep = km7test::WidePath(dir / "p" / "q" / "regulator");
        std::atomic<int> failures{0};
        std::vector<std::thread> makers;
        for (int t = 0; t < 8; ++t) {
            makers.emplace_back([&] {
                // An exception leaving a thread function would end the whole program, so it is
                // counted here and checked after the join.
                try {
                    utils::CreateDirectoryPath(deep, true);
                } catch (...) {
                    ++failures;
                }
            });
        }
        for (std::thread& maker : makers) {
            maker.join();
        }
        ASSERT_EQ(failures.load(), 0) << "round " << round;
        EXPECT_TRUE(fs::is_directory(dir / "p" / "q" / "regulator"));
    }
}

TEST(FileUtilsTest, CreatesDirectoryPathsAndDeletesTrees)
{
    km7test::TempDir dir;
    fs::create_directory(dir / "a");
    const std::wstring deep = km7test::WidePath(dir / "a" / "b" / "c");
    utils::CreateDirectoryPath(deep, false);
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
    // The second argument decides what an existing folder means: false makes it an error, true
    // accepts it.
    EXPECT_ANY_THROW(utils::CreateDirectoryPath(deep, false));
    EXPECT_NO_THROW(utils::CreateDirectoryPath(deep, true));

    utils::CreateDirectories(km7test::WidePath(dir / "x" / "y"));
    EXPECT_TRUE(fs::is_directory(dir / "x" / "y"));
    km7test::WriteAllText(dir / "file", "");
    // An ordinary file under the wanted name is an error, because no folder can be made there.
    EXPECT_ANY_THROW(utils::CreateDirectories(km7test::WidePath(dir / "file")));

    km7test::WriteAllText(dir / "a" / "b" / "c" / "f", "x");
    fs::create_directory(dir / "kept");
    km7test::WriteAllText(dir / "kept" / "precious", "x");
    fs::create_directory_symlink(dir / "kept", dir / "a" / "b" / "link");
    utils::DeletePath(km7test::WidePath(dir / "a"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_TRUE(fs::exists(dir / "kept" / "precious"));  // a link is removed, not followed
    EXPECT_NO_THROW(utils::DeletePath(km7test::WidePath(dir / "a")));

    // The target already exists, so this also shows that a move replaces it; the second move fails
    // because its source is gone.
    utils::MoveFile(km7test::WidePath(dir / "file"), km7test::WidePath(dir / "kept" / "precious"));
    EXPECT_FALSE(fs::exists(dir / "file"));
    EXPECT_ANY_THROW(utils::MoveFile(km7test::WidePath(dir / "file"), km7test::WidePath(dir / "other")));
}

TEST(FileUtilsTest, FindsAFreeName)
{
    km7test::TempDir dir;
    std::wstring name = L"img";
    // The name is changed in place and stays without its extension; a name that is still free is
    // left as it is.
    utils::GetUniquePath(dir.Wide(), name, L".png");
    EXPECT_EQ(name, L"img");
    km7test::WriteAllText(dir / "img.png", "");
    km7test::WriteAllText(dir / "img_(01).png", "");
    utils::GetUniquePath(dir.Wide(), name, L".png");
    EXPECT_EQ(name, L"img_(02)");
    fs::create_symlink(dir / "nowhere", dir / "img_(02).png");  // a dangling link takes the name too
    // Reset because the previous call left its own result in the variable.
    name = L"img";
    utils::GetUniquePath(dir.Wide(), name, L".png");
    EXPECT_EQ(name, L"img_(03)");
}

TEST(FileUtilsTest, RemovesOnlyEmptySubfolders)
{
    km7test::TempDir dir;
    fs::create_directories(dir / "empty");
    // The file has no bytes, but it is still an entry, so the folder does not count as empty.
    fs::create_directories(dir / "zero");
    km7test::WriteAllText(dir / "zero" / "f", "");
    // This folder is kept because it holds inner, and inner stays as well although it is empty:
    // only direct subfolders are considered.
    fs::create_directories(dir / "nested" / "inner");
    km7test::WriteAllText(dir / "top", "");
    utils::DeleteEmptySubfolders(dir.Wide());
    EXPECT_FALSE(fs::exists(dir / "empty"));
    EXPECT_TRUE(fs::exists(dir / "zero" / "f"));
    EXPECT_TRUE(fs::exists(dir / "nested" / "inner"));
    EXPECT_TRUE(fs::exists(dir / "top"));
}

TEST(FileUtilsTest, ReadsTextFilesInTextMode)
{
    km7test::TempDir dir;
    // Only a carriage return directly before a line feed is dropped; the lone one after b stays in
    // the text.
    km7test::WriteAllText(dir / "t.txt", "a\r\nb\rc\n\r\n");
    std::string text = "old";
    utils::ReadTextFile(km7test::WidePath(dir / "t.txt"), text);
    EXPECT_EQ(text, "a\nb\rc\n\n");
    EXPECT_ANY_THROW(utils::ReadTextFile(km7test::WidePath(dir / "none.txt"), text));
    // A failed read leaves the earlier text untouched.
    EXPECT_EQ(text, "a\nb\rc\n\n");
}

TEST(FileUtilsTest, MakesPathsOnTheInstrumentDisc)
{
    utils::SetDiscRootProvider([] { return std::wstring(L"/media/KM7_DISC"); });
    std::wstring path = L"Pictures/x.png";
    utils::MakeDiscPath(path);
    EXPECT_EQ(path, L"/media/KM7_DISC/Pictures/x.png");
    utils::SetDiscRootProvider([] { return std::wstring(); });
    // With an empty disc root no path can be made: the call throws and also clears the path, so
    // the caller cannot go on with the old one.
    EXPECT_ANY_THROW(utils::MakeDiscPath(path));
    EXPECT_TRUE(path.empty());
    // Puts the provider back to none, or later tests in the same program would still use this one.
    utils::SetDiscRootProvider({});
}

TEST(FileUtilsTest, SortsFoundFiles)
{
    std::vector<FindData> list(4);
    // The last two names tell the orderings apart: by code point U+FF21 comes before U+1F600, by
    // UTF-16 units it comes after.
    const wchar_t* names[] = {L"a.txt", L"Z.txt", L"\uFF21", L"\U0001F600"};
    for (int i = 0; i < 4; ++i) {
        list[static_cast<size_t>(i)].name = names[i];
        // Times fall as the index rises, from 10 for a.txt to 7 for the last name, so sorting by
        // time must reverse the order of creation.
        list[static_cast<size_t>(i)].lastWriteTime.ticks = static_cast<std::uint64_t>(10 - i);
    }
    SortFindData(list);
    // UTF-16 code units: a surrogate pair (D83D …) sorts before U+FF21.
    EXPECT_EQ(list[0].name, L"Z.txt");
    EXPECT_EQ(list[1].name, L"a.txt");
    EXPECT_EQ(list[2].name, L"\U0001F600");
    EXPECT_EQ(list[3].name, L"\uFF21");
    SortFindDataByTime(list);
    EXPECT_EQ(list[0].name, L"\U0001F600");
    EXPECT_EQ(list[3].name, L"a.txt");
}

namespace {

// A list in the shape the JSON helpers expect, with one read and one write method. A document
// without the key leaves the values alone, and an element that is not an integer becomes 0.
struct Numbers {
    std::vector<int> values;
    void ReadJson(const Json::Value& doc)
    {
        if (doc.isMember("sns")) {
            values.clear();
            for (const auto& v : doc["sns"]) {
                values.push_back(v.isInt() ? v.asInt() : 0);
            }
        }
    }
    void WriteJson(Json::Value& doc) const
    {
        // Set to an array first, so that an empty list is still written as an array and not left
        // out.
        doc["sns"] = Json::Value(Json::arrayValue);
        for (int v : values) {
            doc["sns"].append(v);
        }
    }
};

// Reading adds to the map without clearing it, and a repeated name keeps the last value, so the
// test reads into a fresh object.
struct Sensors {
    std::map<std::string, double> entries;
    void ReadJson(const Json::Value& doc)
    {
        for (const auto& e : doc["sensors"]) {
            entries[e["name"].asString()] = e["sensitivity"].asDouble();
        }
    }
    void WriteJson(Json::Value& doc) const
    {
        doc["sensors"] = Json::Value(Json::arrayValue);
        for (const auto& [name, s] : entries) {
            Json::Value e;
            e["name"] = name;
            e["sensitivity"] = s;
            doc["sensors"].append(e);
        }
    }
};

}  // namespace

TEST(FileUtilsTest, SorbitFilesRoundTripAndReportDamage)
{
    km7test::TempDir dir;
    const std::wstring folder = km7test::WidePath(dir / "Sensors");
    const std::wstring sorbit = folder + L"/sorbit.json";
    const std::wstring sensors = folder + L"/sensors.json";

    // Starts with a value in it, to show that reading a missing file empties the list.
    Numbers numbers{{5}};
    utils::ReadSorbitCommonParams(numbers, sorbit);  // no file: an empty list, no error
    EXPECT_TRUE(numbers.values.empty());

    // The folder does not exist yet; writing has to create it.
    utils::WriteSorbitCommonParams(Numbers{{3, 1, 2}}, sorbit, folder);
    utils::ReadSorbitCommonParams(numbers, sorbit);
    EXPECT_EQ(numbers.values, (std::vector<int>{3, 1, 2}));
    const auto bytes = km7test::ReadAllBytes(dir / "Sensors" / "sorbit.json");
    EXPECT_EQ(bytes.back(), '\n');

    Sensors list;
    // The first name holds a character outside ASCII as UTF-8 bytes, which must come back
    // unchanged.
    list.entries = {{"\xc4\x8didlo", 100.5}, {"b", -1}};
    utils::WriteSensorsList(list, sensors, folder);
    Sensors read;
    utils::ReadSensorsList(read, sensors);
    EXPECT_EQ(read.entries, list.entries);

    // A cut document, valid JSON whose root is not an object, and an empty file. The last counts
    // as damage, unlike a file that is missing.
    for (const char* damaged : {"{\"sns\": [1, 2", "[1, 2]", ""}) {
        SCOPED_TRACE(damaged);
        km7test::WriteAllText(dir / "Sensors" / "sorbit.json", damaged);
        EXPECT_ANY_THROW(utils::ReadSorbitCommonParams(numbers, sorbit));
    }
}
