/*
 * Checks the snapshot that OnlineData takes of a measurement buffer and the binary records it
 * builds from it. A test creates the snapshot on a buffer, fills the buffer with a recognisable
 * reading, calls Update and then looks at the held header or the records. The drop rule, the float
 * conversion and the state before any data are checked directly. Whole records are written to
 * files next to an expectation built from the buffer, and a Python script compares them.
 */
#include "online/OnlineData.hpp"
#include "OnlineTestBuffers.hpp"

#include "buffers/DataBuffer.hpp"
#include "buffers/DataBufferOld.hpp"
#include "platform/WideText.hpp"
#include "settings/DataNames.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

// Shows up again as the snapshot's point id and, padded to three digits, as the 042_ that starts
// its name.
constexpr std::uint32_t POINT = 42;

std::unique_ptr<DataBuffer> MakeBuffer(DataType type, std::uint32_t id = POINT)
{
    return MakeMeasurementBuffer(type, id);
}

// A reading of n lines whose arrays hold recognisable values (some beyond float range).
void Measure(DataBuffer& buffer, std::int32_t n, std::uint32_t status, std::int32_t averages)
{
    BlockHeader header = buffer.GetLiveHeader();
    header.lineCount = n;
    header.status = status;
    header.averages = averages;
    header.timeStamp = 0x01D9'0000'0000'0000ULL;
    buffer.GetLiveHeader().lineCount = n;
    buffer.Resize(n);
    // The arrays hold extra entries after the n lines, and these are filled as well so that
    // records can be compared to their end.
    const std::int32_t entries = n + buffer.GetExtraEntryCount();
    int k = 0;
    for (double* array : buffer.GetArrays()) {
        for (std::int32_t i = 0; array != nullptr && i < entries; ++i) {
            // Each value tells its array and place: entry 0 of array 0 is about 0.433, and entry 0
            // of array 2 about 2000.433. Null arrays are skipped but still counted, so the offset
            // matches the array's position.
            array[i] = 0.1 * (i + 1) + 1000.0 * k + 1.0 / 3.0;
        }
        ++k;
    }
    for (std::uint8_t* bytes : buffer.GetByteArrays()) {
        for (std::int32_t i = 0; bytes != nullptr && i < entries; ++i) {
            // The pattern wraps past 255: entry 36 gives 253 and entry 37 gives 4.
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
    }
    // A reading without averages is taken as not counted (a counted one gets at least 1).
    ASSERT_TRUE(buffer.SetBlockHeader(header, true, averages > 0));
    // Confirms that the buffer kept the average count as given, since the drop rule depends on a
    // count of 0 staying 0.
    ASSERT_EQ(buffer.GetLiveHeader().averages, averages);
}

// Copies the bytes because a field may sit at an unaligned offset, such as 191 below. The caller
// must make sure that four bytes are there.
std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The expectation the reader script compares with: counts, status, the doubles, the bytes.
std::vector<std::uint8_t> Expectation(const DataBuffer& buffer, std::uint32_t status)
{
    const std::uint32_t n =
        static_cast<std::uint32_t>(buffer.GetLiveHeader().lineCount + buffer.GetExtraEntryCount());
    const std::vector<double*> arrays = buffer.GetArrays();
    const auto& bytes = buffer.GetByteArrays();
    std::vector<std::uint8_t> out(16);
    // The 16-byte head holds the number of arrays, entries per array, number of byte arrays and
    // the status, in that order.
    const std::uint32_t head[4] = {static_cast<std::uint32_t>(arrays.size()), n,
                                   static_cast<std::uint32_t>(bytes.size()), status};
    std::memcpy(out.data(), head, 16);
    for (const double* array : arrays) {
        for (std::uint32_t i = 0; i < n; ++i) {
            // A null array is written as zeros, so every array takes n times 8 bytes and the
            // reader can find its place from the head alone.
            const double v = array != nullptr ? array[i] : 0.0;
            const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
            out.insert(out.end(), p, p + 8);
        }
    }
    for (const std::uint8_t* b : bytes) {
        for (std::uint32_t i = 0; i < n; ++i) {
            out.push_back(b != nullptr ? b[i] : 0);
        }
    }
    return out;
}

TEST(OnlineDataTest, ConstructionFailures)
{
    // Caught by hand rather than with a throw macro, because the message is checked too.
    try {
        OnlineData data(nullptr);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "OnlineData: null buf");
    }
}

TEST(OnlineDataTest, FreshSnapshotSaysNoData)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC);
    ASSERT_TRUE(buffer);
    OnlineData data(buffer.get());
    EXPECT_EQ(data.GetHeader().pointId, POINT);
    EXPECT_EQ(data.GetHeader().status, OnlineData::STATUS_NO_DATA);
    EXPECT_EQ(data.GetHeader().dataBytes, 0);
    EXPECT_EQ(data.GetNameText().substr(0, 4), "042_");
    // The parameter block starts with its own length, and that length includes the four bytes of
    // the length word.
    EXPECT_EQ(U32At(data.GetParamBytes(), 0), data.GetParamBytes().size());

    // The two bytes already there show that the record is appended and nothing is cleared. They
    // account for the leading 2 in the size and in the offset, which comes to 2 + 128 + 61 = 191.
    std::vector<std::uint8_t> actual{9, 9};
    ASSERT_TRUE(data.AppendActualRecord(actual));
    EXPECT_EQ(actual.size(), 2 + 128 + 131 + data.GetParamBytes().size());
    EXPECT_EQ(U32At(actual, 2 + 128 + 61), OnlineData::STATUS_NO_DATA);
}

// The data-drop rule: raised status with no averages empties the data of all but the value,
// binary-input and exempt kinds; a reading without status or data is marked "no data".
TEST(OnlineDataTest, DataDropRule)
{
    struct Row {
        DataType type;
        std::uint32_t status;
        std::int32_t averages;
        bool keepsData;
        std::uint32_t heldStatus;
    };
    // The first three rows change one thing at a time: status 0x1 without averages drops the data,
    // three averages keep it, and so does a status of 0. In each row the status itself is held
    // unchanged, even when the data goes.
    const Row rows[] = {
        {DATA_TYPE_SPEC, 0x1, 0, false, 0x1},
        {DATA_TYPE_SPEC, 0x1, 3, true, 0x1},
        {DATA_TYPE_SPEC, 0x0, 0, true, 0x0},
        {DATA_TYPE_WIDEBAND, 0x1, 0, true, 0x1},
        {DATA_TYPE_TIME, 0x40000, 0, false, 0x40000},
    };
    for (const Row& row : rows) {
        auto buffer = MakeBuffer(row.type);
        ASSERT_TRUE(buffer) << row.type;
        // The snapshot is made before the reading, so the values checked below can have arrived
        // through Update alone.
        OnlineData data(buffer.get());
        Measure(*buffer, row.type == DATA_TYPE_WIDEBAND ? 1 : 16, row.status, row.averages);
        EXPECT_TRUE(data.Update());
        const BlockHeader& held = data.GetHeader();
        EXPECT_EQ(held.status, row.heldStatus) << row.type;
        if (row.keepsData) {
            EXPECT_GT(held.dataBytes, 0) << row.type;
            EXPECT_NE(held.lineCount, 0) << row.type;
        } else {
            EXPECT_EQ(held.dataBytes, 0) << row.type;
            EXPECT_EQ(held.lineCount, 0) << row.type;
        }
    }
}

TEST(OnlineDataTest, DoublesSaturateAsFloats)
{
    EXPECT_EQ(OnlineData::ToFloat(DBL_MAX), FLT_MAX);
    EXPECT_EQ(OnlineData::ToFloat(-DBL_MAX), -FLT_MAX);
    // 1e300 is far above the float limit of about 3.4e38 and is clamped instead of becoming
    // infinity. A NaN has no nearest limit and stays a NaN.
    EXPECT_EQ(OnlineData::ToFloat(1e300), FLT_MAX);
    EXPECT_EQ(OnlineData::ToFloat(static_cast<double>(FLT_MAX)), FLT_MAX);
    EXPECT_EQ(OnlineData::ToFloat(0.1), 0.1f);
    EXPECT_TRUE(std::isnan(OnlineData::ToFloat(std::nan(""))));
}

// Records of real buffers decoded by an independent reader (python struct and numpy).
TEST(OnlineDataTest, RecordsDecodeWithStructReader)
{
    const char* python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        GTEST_SKIP() << "no python";
    }
    km7test::TempDir dir;
    struct Case {
        DataType type;
        std::int32_t lines;
        std::uint32_t status;
        std::int32_t averages;
    };
    const Case cases[] = {
        {DATA_TYPE_SPEC, 16, 0x0, 1},
        {DATA_TYPE_SPEC, 16, 0x1, 0},  // dropped data: a 271-byte record
        {DATA_TYPE_TIME, 32, 0x20000, 1},
        {DATA_TYPE_WIDEBAND, 1, 0x0, 1},
        {DATA_TYPE_OCTAVE_SPECTRUM, 8, 0x0, 1},
    };
    int k = 0;
    for (const Case& c : cases) {
        auto buffer = MakeBuffer(c.type);
        ASSERT_TRUE(buffer) << c.type;
        OnlineData data(buffer.get());
        Measure(*buffer, c.lines, c.status, c.averages);
        data.Update();
        // The extra bit makes the passed status differ from the held one in most cases, which
        // shows that the queued record carries the argument. The time case has the bit already.
        const std::uint32_t status = data.GetHeader().status | 0x20000;
        std::vector<std::uint8_t> queued;
        ASSERT_TRUE(data.BuildQueuedRecord(status, queued));
        std::vector<std::uint8_t> actual;
        ASSERT_TRUE(data.AppendActualRecord(actual));
        if (c.status == 0x1) {
            EXPECT_EQ(queued.size(), 271U);
            // The length word at the start does not count itself: 267 + 4 = 271. The parameter
            // block counts its length the other way.
            EXPECT_EQ(U32At(queued, 0), 267U);
        }
        // The three files of a case share a stem, for example case0.queued, case0.actual and
        // case0.expect.
        const std::string stem = "case" + std::to_string(k++);
        WriteFile(dir / (stem + ".queued"), queued);
        WriteFile(dir / (stem + ".actual"), actual);
        WriteFile(dir / (stem + ".expect"), Expectation(*buffer, status));
    }
    const std::string command = std::string(python) + " '" + KM7_TEST_DATA_DIR + "/read_records.py' '" +
                                dir.Path().string() + "'";
    // The script runs once over the whole folder, and a result of 0 means that it exited without
    // an error.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
