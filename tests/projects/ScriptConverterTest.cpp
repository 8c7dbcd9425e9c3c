/*
 * Runs the converter on a small project folder built on disk from hand-made old-format bytes, then
 * checks what the folder holds afterwards. OldRecord and OldScript build the input, the fixture
 * stores it with side files in a temporary directory, and ReadScript parses the converted script
 * for comparison. Success, cancellation and failure differ mainly in where the old script must be
 * found: in the backup folder after a success, still in the project folder after the other two.
 * One test calls the code tables and ConvertRecord directly.
 */
#include "projects/ScriptConverter.hpp"

#include "buffers/DataBufferHistory.hpp"
#include "settings/DataType.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/Stream.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace k6120;

namespace {

// One old 1024-byte record: id, name, parent, node type and, for measurements, the type.
std::vector<unsigned char> OldRecord(std::int32_t id, const char* name, std::int32_t parent, std::int32_t node,
                                     std::int32_t measType = 0)
{
    // The buffer starts zeroed, so the name needs no copied terminator. A name must stay shorter
    // than 50 bytes: it begins at offset 4, and the parent id, copied next, begins at 54.
    std::vector<unsigned char> r(1024, 0);
    std::memcpy(r.data(), &id, 4);
    std::memcpy(r.data() + 4, name, std::strlen(name));
    std::memcpy(r.data() + 54, &parent, 4);
    std::memcpy(r.data() + 58, &node, 4);
    if (node == 3) {
        r[74] = 1;
        std::memcpy(r.data() + 74 + 2, &measType, 4);
    }
    if (node == 2) {
        const float sensitivity = 52.5f;
        std::memcpy(r.data() + 74 + 142, &sensitivity, 4);
        r[74 + 4] = 1;  // ICP on sensor 1
    }
    return r;
}

// Builds an 8-byte header, with the version in its first four bytes, followed by six records: 8 +
// 6 * 1024 = 6152 bytes. Further records can simply be appended.
std::vector<unsigned char> OldScript(std::int32_t version)
{
    std::vector<unsigned char> s(8, 0);
    std::memcpy(s.data(), &version, 4);
    // The ids form the chain 1, 2, 3 with 4 and 5 both under 3; the root names itself as parent.
    // The record with id 0 sits between used ones, so a converter that stopped at the first empty
    // slot would lose the rest.
    for (const auto& r : {OldRecord(1, "Plant", 1, 0), OldRecord(0, "", 0, 0), OldRecord(2, "Pump", 1, 1),
                          OldRecord(3, "Bearing", 2, 2), OldRecord(4, "Spectrum", 3, 3, 4),
                          OldRecord(5, "Type5", 3, 3, 5)}) {
        s.insert(s.end(), r.begin(), r.end());
    }
    return s;
}

// The entries of a current script: (id, name, kind).
std::vector<std::tuple<std::uint32_t, std::string, std::uint32_t>> ReadScript(const std::filesystem::path& path)
{
    std::vector<std::tuple<std::uint32_t, std::string, std::uint32_t>> entries;
    StreamFileBuffered in;
    if (!in.OpenRead(km7test::WidePath(path))) {
        return entries;
    }
    std::int32_t header[2] = {};
    if (!in.Read(header, 8) || header[0] != 5) {
        return entries;
    }
    while (in.Position() < in.Size()) {
        MeasDefinition entry;
        // A failed read leaves a marker entry that no expected tuple matches, and the loop ends
        // there, because a position that no longer advances would keep it running forever.
        if (!entry.Read(in)) {
            entries.emplace_back(0, "read failed", 99);
            break;
        }
        entries.emplace_back(entry.id, std::string(entry.Name()), entry.content.itemKind);
    }
    return entries;
}

struct Listener : ILongProcessListener {};

class ScriptConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir / "Plant" / "notices");
        km7test::WriteAllBytes(m_dir / "Plant" / "script", OldScript(4));
        km7test::WriteAllText(m_dir / "Plant" / "notices" / "first.txt", "bearing noise");
        km7test::WriteAllText(m_dir / "Plant" / "references", "reference set");
        // Takes the name Plant_tmp01 in advance, which is why the tests look for leftovers under
        // Plant_tmp02.
        std::filesystem::create_directories(m_dir / "Plant_tmp01");
    }

    km7test::TempDir m_dir;
};

}  // namespace

TEST_F(ScriptConverterTest, ConvertsTheTreeAndKeepsEverythingBesideIt)
{
    Listener listener;
    ScriptConverter converter(m_dir.Wide(), L"Plant", &listener);
    ASSERT_EQ(converter.Run(), 0);

    const auto entries = ReadScript(m_dir / "Plant" / "script");
    ASSERT_EQ(entries.size(), 5u);  // the unused slot is skipped
    EXPECT_EQ(entries[0], std::make_tuple(1u, std::string("Plant"), 0u));
    EXPECT_EQ(entries[2], std::make_tuple(3u, std::string("Bearing"), 2u));
    EXPECT_EQ(entries[3], std::make_tuple(4u, std::string("Spectrum"), 3u));
    // The unknown type 5 keeps its place in the tree with default settings.
    EXPECT_EQ(entries[4], std::make_tuple(5u, std::string("Type5"), 3u));

    // Notes and references are not lost, and the old project is kept aside.
    EXPECT_EQ(km7test::ReadAllBytes(m_dir / "Plant" / "notices" / "first.txt").size(), 13u);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Plant" / "references"));
    EXPECT_EQ(km7test::ReadAllBytes(m_dir / "Plant_back01" / "script"), OldScript(4));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Plant_tmp02"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Plant" / "error.km7"));
    EXPECT_GT(listener.DoneBytes(), 5u * 1024u);
}

TEST_F(ScriptConverterTest, CancelLeavesOnlyTheOldProject)
{
    Listener listener;
    // Cancelling before Run makes the outcome independent of timing. Run returns 0 here just as
    // after a finished conversion, so a caller has to ask WasCancelled to tell them apart.
    listener.Cancel();
    ScriptConverter converter(m_dir.Wide(), L"Plant", &listener);
    EXPECT_EQ(converter.Run(), 0);
    EXPECT_TRUE(converter.WasCancelled());
    EXPECT_EQ(km7test::ReadAllBytes(m_dir / "Plant" / "script"), OldScript(4));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Plant_tmp02"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Plant_back01"));
}

TEST_F(ScriptConverterTest, AFailedConversionNeverReplacesTheProject)
{
    // Replaces the fixture's version 4 script by one marked version 2 with the same records, so
    // the version alone makes the run fail.
    km7test::WriteAllBytes(m_dir / "Plant" / "script", OldScript(2));
    ScriptConverter converter(m_dir.Wide(), L"Plant", nullptr);
    EXPECT_EQ(converter.Run(), FileErrorCode::Conversion);
    EXPECT_EQ(km7test::ReadAllBytes(m_dir / "Plant" / "script"), OldScript(2));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Plant_tmp02"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Plant_back01"));
}

TEST(ScriptConverterCodes, CodeTablesAndRecords)
{
    const std::pair<int, int> a[] = {{2, 1}, {3, 2}, {5, 3}, {6, 4}, {1, 0}, {7, 0}};
    for (const auto& [old, current] : a) {
        EXPECT_EQ(ConvertCodeA(old), current) << old;
    }
    // The mapping loses information: 0 and 9 both become 3, and 3 goes back to 1, so of these
    // codes just 2 and 3 survive a round trip.
    const std::pair<int, int> b[] = {{2, 1}, {3, 2}, {0, 3}, {9, 3}};
    for (const auto& [old, current] : b) {
        EXPECT_EQ(ConvertCodeB(old), current) << old;
        EXPECT_EQ(ConvertCodeBBack(current), old == 2 || old == 3 ? old : 1) << current;
    }
    MeasDefinition entry;
    const auto point = OldRecord(3, "Bearing", 2, 2);
    ASSERT_TRUE(ScriptConverter::ConvertRecord(std::span<const std::uint8_t, 1024>(point.data(), 1024), entry));
    EXPECT_FLOAT_EQ(entry.content.channels.acSensors[0].sensitivity, 52.5f);
    EXPECT_TRUE(entry.content.channels.acSensors[0].icp);
    // Node type 7 is refused, unlike the unknown measurement type 5, which is converted with
    // default settings.
    const auto unknownNode = OldRecord(9, "X", 1, 7);
    EXPECT_FALSE(ScriptConverter::ConvertRecord(std::span<const std::uint8_t, 1024>(unknownNode.data(), 1024), entry));
}

TEST_F(ScriptConverterTest, SpeedMeasurementDataAreConverted)
{
    // Old script with a speed measurement (type 6, id 6) and its data file of two blocks.
    auto script = OldScript(4);
    const auto speed = OldRecord(6, "Speed", 3, 3, 6);
    script.insert(script.end(), speed.begin(), speed.end());
    km7test::WriteAllBytes(m_dir / "Plant" / "script", script);
    std::filesystem::create_directories(m_dir / "Plant" / "data");
    std::vector<unsigned char> data;
    // Each block is a bare 131-byte header with the id at 0, the stamp at 4 and the speed at 41.
    // The stamp adds ten times the value to a fixed base, 255 for 25.5 and 265 for 26.5, so the
    // blocks stay distinguishable and in rising order.
    for (const double value : {25.5, 26.5}) {
        std::vector<unsigned char> header(131, 0);
        const std::uint32_t id = 6;
        const std::uint64_t stamp = 0x01DC000000000000ull + static_cast<std::uint64_t>(value * 10);
        std::memcpy(header.data(), &id, 4);
        std::memcpy(header.data() + 4, &stamp, 8);
        std::memcpy(header.data() + 41, &value, 8);
        data.insert(data.end(), header.begin(), header.end());
    }
    km7test::WriteAllBytes(m_dir / "Plant" / "data" / "Data_00006.bin", data);

    ScriptConverter converter(m_dir.Wide(), L"Plant", nullptr);
    ASSERT_EQ(converter.Run(), 0);
    DataCellTypeParam settings = DataCellTypeParam::Default();
    settings.dataType = DATA_TYPE_SPEED;
    settings.baseDataType = DATA_TYPE_SPEED;
    settings.LoadKindDefaults();
    StreamFile file;
    ASSERT_TRUE(file.OpenRead(km7test::WidePath(m_dir / "Plant" / "data" / "Data_00006.bin")));
    DataBufferHistory history;
    EXPECT_TRUE(history.Scan(file, settings, ChannelSetup{}, 6));
    ASSERT_EQ(history.Count(), 2u);
    EXPECT_DOUBLE_EQ(history.At(1).header.speed, 26.5);
    // The old block carried its speed inside the header; the converted one also has 8 data bytes,
    // the size of one double.
    EXPECT_EQ(history.At(1).header.dataBytes, 8);
    EXPECT_EQ(history.At(0).header.timeStamp, 0x01DC000000000000ull + 255u);
}
