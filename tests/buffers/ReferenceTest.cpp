/*
 * Checks reading and writing of stored references, both in a project file with an index and as
 * single point files. ReferenceIndex opens the project file and Find hands out a stream for one
 * point, from which ReadReference builds a spectrum or a single value. Settings come from the
 * record if it carries them and otherwise from the caller. Project files hold values as floats and
 * point files as doubles, so the reader has to be told which form it faces. Damaged input must
 * give no reference and leave no old values behind.
 */
#include "buffers/Reference.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

const std::filesystem::path DATA_DIR = KM7_TEST_DATA_DIR;

// LoadKindDefaults takes no argument, so the data type has to be set before the call for the
// defaults to fit it.
DataCellTypeParam SpectrumSettings()
{
    DataCellTypeParam settings;
    settings.dataType = DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    return settings;
}

// The stream belongs to the index, so the index must outlive the read. A point without an entry
// gives null here, just like a record that can't be read.
std::unique_ptr<Reference> ReadFromIndex(ReferenceIndex& index, std::uint32_t point)
{
    const DataCellTypeParam settings = SpectrumSettings();
    Stream* stream = index.Find(point);
    return stream == nullptr ? nullptr : ReadReference(*stream, true, true, &settings);
}

// The pointer must not be null, which is why the tests assert that first. A reference of another
// kind makes the cast throw std::bad_cast. The result refers into the object and lives no longer
// than it.
const std::vector<double>& ValuesOf(const std::unique_ptr<Reference>& reference)
{
    return dynamic_cast<const ReferenceSpectrum&>(*reference).GetValues();
}

}  // namespace

// references.bin is written by tests/buffers/data/make_references.py, without our writer.
TEST(ReferenceTest, LoadsIndependentlyWrittenProjectFile)
{
    ReferenceIndex index;
    ASSERT_TRUE(index.Open(km7test::WidePath(DATA_DIR / "references.bin")));
    EXPECT_EQ(index.GetEntries().size(), 3U);

    const auto seven = ReadFromIndex(index, 7);
    ASSERT_NE(seven, nullptr);
    const std::vector<double> expected = {0.1, 2.5, -1e-3};
    ASSERT_EQ(ValuesOf(seven).size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The file holds floats, whose rounding error is at most about 6e-8 of the value. 0.1 has
        // no exact float, so an exact comparison would fail.
        EXPECT_NEAR(ValuesOf(seven)[i], expected[i], std::abs(expected[i]) * 1e-7) << i;
    }
    EXPECT_EQ(seven->GetHeader().speed, 24.5);
    EXPECT_EQ(seven->GetHeader().timeStamp, 133500000000000000ULL);
    // No settings in the record: the buffer's are taken.
    EXPECT_EQ(seven->GetSettings().dataType, DATA_TYPE_SPEC);

    // Two entries for point 9: the later one (three lines) wins.
    const auto nine = ReadFromIndex(index, 9);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(ValuesOf(nine), (std::vector<double>{5.0, 6.0, 7.0}));

    // Line count 0: a reference with an empty array.
    const auto eleven = ReadFromIndex(index, 11);
    ASSERT_NE(eleven, nullptr);
    EXPECT_TRUE(ValuesOf(eleven).empty());

    EXPECT_EQ(index.Find(8), nullptr);
}

TEST(ReferenceTest, DamagedIndexEmptiesTheMap)
{
    km7test::TempDir dir;
    std::vector<unsigned char> bytes = km7test::ReadAllBytes(DATA_DIR / "references.bin");

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool opens;
        std::size_t entries;
    };
    // The index stands at the end of the file, so dropping 5 bytes cuts its last entry. The
    // entries before it are whole, yet none may remain.
    std::vector<unsigned char> cut(bytes.begin(), bytes.end() - 5);
    // The file starts with the index offset in 8 bytes, lowest byte first. An offset of 8 points
    // right behind that field, at the end of this file, which is a valid index without entries.
    std::vector<unsigned char> emptyIndex = {8, 0, 0, 0, 0, 0, 0, 0};
    std::vector<unsigned char> pastEnd = bytes;
    // Setting the two lowest bytes makes the offset at least 65535, beyond the end of the file.
    pastEnd[0] = 0xFF;
    pastEnd[1] = 0xFF;
    const Case cases[] = {
        {"entry cut short", cut, false, 0},
        {"8 bytes, index at 8", emptyIndex, true, 0},
        {"index offset past the end", pastEnd, false, 0},
        {"only 4 bytes", {8, 0, 0, 0}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::WriteAllBytes(dir / "references", c.bytes);
        ReferenceIndex index;
        EXPECT_EQ(index.Open(km7test::WidePath(dir / "references")), c.opens);
        EXPECT_EQ(index.GetEntries().size(), c.entries);
        EXPECT_EQ(index.Find(7), nullptr);
    }
}

TEST(ReferenceTest, WrittenProjectFileRoundTrips)
{
    km7test::TempDir dir;
    ReferenceSpectrum spectrum;
    spectrum.GetSettings() = SpectrumSettings();
    spectrum.GetHeader().timeStamp = 42;
    // Powers of two survive the way through float unchanged, so the values can be compared exactly
    // after reading.
    spectrum.SetValues({1.0, 0.5, 0.25, 1.0 / 1024.0});  // exact as floats
    ReferenceValue value;
    value.GetSettings().dataType = DATA_TYPE_WIDEBAND;
    value.GetSettings().LoadKindDefaults();
    value.SetValue(3.25);

    const auto path = km7test::WidePath(dir / "references");
    // The file takes pointers to the references, so both objects have to live until the call
    // returns. 0 means success.
    ASSERT_EQ(ReferenceIndex::WriteFile(path, {{3, &spectrum}, {4, &value}}), 0);

    ReferenceIndex index;
    ASSERT_TRUE(index.Open(path));
    Stream* stream = index.Find(3);
    ASSERT_NE(stream, nullptr);
    // The record carries its settings, so none are needed from a buffer.
    auto readSpectrum = ReadReference(*stream, true, true, nullptr);
    ASSERT_NE(readSpectrum, nullptr);
    EXPECT_EQ(ValuesOf(readSpectrum), spectrum.GetValues());
    EXPECT_EQ(readSpectrum->GetHeader().timeStamp, 42U);
    EXPECT_EQ(readSpectrum->GetSettings().dataType, DATA_TYPE_SPEC);

    stream = index.Find(4);
    ASSERT_NE(stream, nullptr);
    // The first flag chooses what is built, true for a spectrum and false for a single value. The
    // second is true for the float form of the project file.
    auto readValue = ReadReference(*stream, false, true, nullptr);
    ASSERT_NE(readValue, nullptr);
    EXPECT_EQ(dynamic_cast<const ReferenceValue&>(*readValue).GetValue(), 3.25);
}

TEST(ReferenceTest, PointFileHoldsDoubles)
{
    ReferenceSpectrum spectrum;
    spectrum.GetSettings() = SpectrumSettings();
    spectrum.SetValues({0.1, 1.0 / 3.0});
    std::vector<std::uint8_t> bytes;
    StreamMem out;
    out.AttachVector(&bytes);
    ASSERT_TRUE(spectrum.Write(out));
    // The stream is detached before the vector's data is handed to a second stream.
    out.Detach();

    StreamMem in;
    in.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // The second flag is false here because a point file stores doubles; 0.1 and 1/3 would lose
    // digits as floats.
    auto read = ReadReference(in, true, false, nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ValuesOf(read), spectrum.GetValues());  // exact: no float on the way
    // The number is padded to five digits, and a longer one is written in full rather than cut.
    EXPECT_EQ(ReferenceFileName(7), L"Ref_00007.bin");
    EXPECT_EQ(ReferenceFileName(123456), L"Ref_123456.bin");
}

TEST(ReferenceTest, BadRecordsGiveNoReference)
{
    // A bare header (no settings follow) with a line count far beyond the bytes that follow.
    BlockHeader header;
    // The largest positive 32-bit count, followed by only 16 bytes. The reader has to compare the
    // count with what is left in the stream.
    header.lineCount = 0x7FFFFFFF;
    const auto headerBytes = header.ToBytes();
    std::vector<std::uint8_t> huge(headerBytes.begin(), headerBytes.end());
    huge.resize(huge.size() + 16);

    // Channel 1 follows, but the settings are of a kind that is neither AC nor DC.
    BlockHeader channelHeader;
    channelHeader.channel1Follows = 1;
    const auto channelBytes = channelHeader.ToBytes();
    std::vector<std::uint8_t> channel(channelBytes.begin(), channelBytes.end());
    channel.resize(channel.size() + 64);

    DataCellTypeParam spectrum = SpectrumSettings();
    DataCellTypeParam image;
    image.dataType = DATA_TYPE_IMAGE;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const DataCellTypeParam* settings;
    };
    const Case cases[] = {
        {"line count beyond the data", huge, &spectrum},
        {"no settings anywhere", huge, nullptr},
        {"channel record of a kind without channels", channel, &image},
        {"short header", std::vector<std::uint8_t>(100), &spectrum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = c.bytes;
        StreamMem in;
        in.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        EXPECT_EQ(ReadReference(in, true, false, c.settings), nullptr);
        ReferenceSpectrum target;
        target.SetValues({1.0});
        // The first read has moved the stream, so without this the second would fail for being at
        // the wrong place and prove nothing.
        in.Rewind();
        EXPECT_FALSE(target.Read(in, c.settings));
        // The target held one value before, so a failed read has to clear it and not just return
        // false.
        EXPECT_FALSE(target.HasValues());
    }
}
