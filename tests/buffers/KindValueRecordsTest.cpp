/*
 * Exercises data buffers through their factory: a test builds settings for one data type, asks for
 * a buffer, puts values into its typed store, and then hands it a block header. That header call
 * makes the buffer take the stored values as a sample, so the store has to be filled first.
 * Results are read back from the live value record, or from a second buffer that opens the same
 * folder and builds a history record. Other tests cover value ranges, the density extra record and
 * text report, and the motor current evaluation with its sub-buffers. The trend origin is shared
 * state, which the fixture resets around its tests.
 */
#include "buffers/BufferFactory.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DensityReport.hpp"
#include "buffers/KindQueries.hpp"
#include "buffers/TrendOrigin.hpp"
#include "buffers/ValueTrend.hpp"
#include "support/TempDir.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

using namespace k6120;

namespace {

constexpr std::uint32_t VALUE_RECORDS_POINT = 23;
constexpr std::uint64_t VALUE_RECORDS_T0 = 133500000000000000ULL;
// Block times count in 100 ns ticks, so 10,000,000 of them make one second; a block at T0 plus
// this value reads as 1.0 in a record whose origin is T0.
constexpr std::uint64_t VALUE_RECORDS_SECOND = 10000000ULL;

// Builds settings for one data type on a wideband base. The type is assigned before the defaults
// are loaded, and the cast from the plain integer is unchecked, so callers must pass a valid type
// number.
DataCellTypeParam ValueRecordsSettingsOf(std::int32_t type)
{
    DataCellTypeParam settings;
    settings.dataType = static_cast<DataType>(type);
    settings.baseDataType = DATA_TYPE_WIDEBAND;
    settings.LoadKindDefaults();
    return settings;
}

// Makes a one-line header for the shared point at the given time. Init runs before the assignments
// so that they have the last word. Tests that store blocks with another line count must overwrite
// lineCount themselves.
BlockHeader HeaderAt(std::uint64_t time)
{
    BlockHeader header;
    header.Init();
    header.pointId = VALUE_RECORDS_POINT;
    header.timeStamp = time;
    header.lineCount = 1;
    return header;
}

// Pins the shared trend origin to T0, so seconds in live records are predictable. It is reset
// before the test to drop leftovers and again afterwards so that later tests do not inherit it.
class KindValueRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TrendOrigin::Reset();
        TrendOrigin::Set(platform::FileTime{VALUE_RECORDS_T0});
    }
    void TearDown() override { TrendOrigin::Reset(); }
};

}  // namespace

// Checks the number of values a type puts in a sample. HasValueRecord returns that count rather
// than a plain yes or no, and it must agree with ValueRecordSize and with the type-based lookup. A
// count of 0 means the type has no value record.
TEST_F(KindValueRecordsTest, ValueCountsPerKind)
{
    struct Case {
        std::int32_t type;
        std::uint32_t values;
    } cases[] = {
        {DATA_TYPE_WIDEBAND, 1}, {DATA_TYPE_APS, 4}, {DATA_TYPE_COMPLEX_SMAX, 4}, {DATA_TYPE_CENTER_LINE, 4},
        {DATA_TYPE_PHASE_SHIFT, 5}, {DATA_TYPE_ULTRASOUND, 2}, {DATA_TYPE_ORDERS, 44}, {DATA_TYPE_FILTERED_ORBIT, 88},
        {DATA_TYPE_SPEC, 0}, {DATA_TYPE_TIME, 0}, {DATA_TYPE_DENSITY, 0},
    };
    for (const Case& c : cases) {
        auto buffer = MakeDataBuffer(ValueRecordsSettingsOf(c.type), VALUE_RECORDS_POINT);
        ASSERT_NE(buffer, nullptr) << c.type;
        EXPECT_EQ(buffer->HasValueRecord(), c.values) << c.type;
        EXPECT_EQ(buffer->ValueRecordSize(), c.values) << c.type;
        EXPECT_EQ(static_cast<std::int32_t>(buffer->HasValueRecord()), ValueRecordSizeOfType(c.type)) << c.type;
        // Called for the types with 0 values too: the request must then leave the live record null
        // instead of creating an empty one.
        buffer->CreateValueRecord(10, 20, 0);
        EXPECT_EQ(buffer->GetLiveValueRecord() != nullptr, c.values > 0) << c.type;
    }
}

TEST_F(KindValueRecordsTest, SmaxStoresTheSinePartFirstApsTheCosinePart)
{
    for (const std::int32_t type : {DATA_TYPE_APS, DATA_TYPE_COMPLEX_SMAX}) {
        auto buffer = MakeDataBuffer(ValueRecordsSettingsOf(type), VALUE_RECORDS_POINT);
        // The reference cast throws if the factory returns another class, so this also checks that
        // both types share the same buffer class.
        auto& aps = dynamic_cast<DataBufferAps&>(*buffer);
        buffer->CreateValueRecord(10, 20, 0);
        // Amplitude 2 at 90 degrees separates the two parts clearly: 2 x sin(90) = 2 and 2 x
        // cos(90) = 0. Swapped indexes would therefore fail both checks below.
        aps.Amplitude() = 2.0;
        aps.Phase() = 90.0;
        ASSERT_TRUE(buffer->SetBlockHeader(HeaderAt(VALUE_RECORDS_T0 + VALUE_RECORDS_SECOND), true, true));
        const ValueTrend& record = *buffer->GetLiveValueRecord();
        ASSERT_EQ(record.GetSampleCount(), 1U);
        // Indexes 2 and 3 trade places between the two types: the SMAX type has sine at 2 and
        // cosine at 3, the APS type the reverse.
        const double sinePart = type == DATA_TYPE_COMPLEX_SMAX ? record.GetValues(2)[0] : record.GetValues(3)[0];
        const double cosinePart = type == DATA_TYPE_COMPLEX_SMAX ? record.GetValues(3)[0] : record.GetValues(2)[0];
        EXPECT_DOUBLE_EQ(sinePart, 2.0) << type;
        // A tolerance is needed because 90 degrees in radians is rounded, which leaves a cosine of
        // about 1e-16 instead of an exact zero.
        EXPECT_NEAR(cosinePart, 0.0, 1e-12) << type;
        EXPECT_DOUBLE_EQ(record.GetSeconds()[0], 1.0);
    }
}

// Checks how the arrays are flattened into one sample. The first index picks the quantity and the
// second the order: order 0 has amplitude 2 and phase 90, giving cosine 0 at index 2 and sine 2 at
// index 3. The amplitude of order 1 turns up at index 8, so order 0 takes indexes 0 to 7.
TEST_F(KindValueRecordsTest, ForbitOrderZeroAndOne)
{
    auto buffer = MakeDataBuffer(ValueRecordsSettingsOf(DATA_TYPE_FILTERED_ORBIT), VALUE_RECORDS_POINT);
    auto& forbit = dynamic_cast<DataBufferFOrbit&>(*buffer);
    buffer->CreateValueRecord(10, 20, 0);
    forbit.Arrays().arrays[0][0] = 2.0;
    forbit.Arrays().arrays[1][0] = 90.0;
    forbit.Arrays().arrays[2][0] = 3.0;
    forbit.Arrays().arrays[0][1] = 7.0;
    ASSERT_TRUE(buffer->SetBlockHeader(HeaderAt(VALUE_RECORDS_T0), true, true));
    const ValueTrend& record = *buffer->GetLiveValueRecord();
    EXPECT_NEAR(record.GetValues(2)[0], 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(record.GetValues(3)[0], 2.0);
    EXPECT_EQ(record.GetValues(4)[0], 3.0);
    EXPECT_EQ(record.GetValues(8)[0], 7.0);
}

// Writes three blocks one second apart with amplitudes 1, 2 and 3, then rebuilds the trend from
// the files with a fresh buffer. The writer sits in an inner scope so that it is destroyed before
// the reader opens the folder.
TEST_F(KindValueRecordsTest, HistoryRecordsFromStoredBlocks)
{
    km7test::TempDir dir;
    struct Case {
        std::int32_t type;
    } cases[] = {{DATA_TYPE_WIDEBAND}, {DATA_TYPE_PHASE_SHIFT}, {DATA_TYPE_ORDERS}, {DATA_TYPE_FILTERED_ORBIT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const auto folder = dir / std::to_string(c.type);
        std::filesystem::create_directories(folder);
        const DataCellTypeParam settings = ValueRecordsSettingsOf(c.type);
        {
            auto writer = MakeDataBuffer(settings, VALUE_RECORDS_POINT);
            ASSERT_TRUE(writer->OpenDataFile(km7test::WidePath(folder), km7test::WidePath(folder)));
            ASSERT_TRUE(writer->BeginDataFile(km7test::WidePath(folder)));
            for (int i = 0; i < 3; ++i) {
                auto& kind = dynamic_cast<DataBufferKind&>(*writer);
                // The store class decides which fields to fill, but the amplitude is 1 + i and the
                // phase 30 degrees in each branch, so the same expectations serve the different
                // layouts.
                if (auto* values = dynamic_cast<ValueKindStore*>(&kind.Store())) {
                    values->values = {1.0 + i, 30.0, 5.0, 0.0};
                } else if (auto* orda = dynamic_cast<OrdaStore*>(&kind.Store())) {
                    orda->amplitudes.fill(1.0 + i);
                    orda->phases.fill(30.0);
                } else if (auto* forbit = dynamic_cast<FOrbitStore*>(&kind.Store())) {
                    for (auto& array : forbit->arrays) {
                        array.fill(1.0 + i);
                    }
                    // Must follow the loop, which has just filled this phase array with the
                    // amplitude as well.
                    forbit->arrays[1].fill(30.0);
                }
                BlockHeader header = HeaderAt(VALUE_RECORDS_T0 + static_cast<std::uint64_t>(i) * VALUE_RECORDS_SECOND);
                // Replaces the single line set by HeaderAt with the count the buffer itself uses
                // for its type.
                header.lineCount = writer->GetLiveHeader().lineCount;
                ASSERT_TRUE(writer->SetBlockHeader(header, true, true));
            }
        }
        auto reader = MakeDataBuffer(settings, VALUE_RECORDS_POINT);
        ASSERT_TRUE(reader->OpenDataFile(km7test::WidePath(folder), km7test::WidePath(folder)));
        ASSERT_EQ(reader->GetHistory().Count(), 3U);
        // The origin passed here lies one second before the first block, so that block reads 1.0
        // seconds even though the fixture's origin is T0. The absolute block times are kept
        // separately and do not shift.
        reader->CreateHistoryValueRecord(VALUE_RECORDS_T0 - VALUE_RECORDS_SECOND);
        ASSERT_EQ(reader->GetHistoryValueCount(), 3U);
        const ValueTrend& record = *reader->GetHistoryValueRecord();
        EXPECT_EQ(reader->GetHistoryValueTimes()[2], VALUE_RECORDS_T0 + 2 * VALUE_RECORDS_SECOND);
        EXPECT_DOUBLE_EQ(record.GetSeconds()[0], 1.0);
        EXPECT_EQ(record.GetValues(0)[2], 3.0);
        EXPECT_EQ(record.GetMinimum(0), 1.0);
        if (c.type != DATA_TYPE_WIDEBAND) {
            // amplitude x cos(30 degrees) of the newest sample
            const std::int32_t cosIndex = c.type == DATA_TYPE_PHASE_SHIFT ? 3 : 2;
            EXPECT_NEAR(record.GetValues(cosIndex)[2], 3.0 * std::cos(30.0 * TREND_DEGREES_TO_RADIANS), 1e-12);
        }
        // Reading the history leaves the current block on the live one.
        EXPECT_TRUE(reader->ShowsLiveBlock());
    }
}

TEST(KindQueriesOfKinds, RangesAndDensity)
{
    for (const std::int32_t type : {DATA_TYPE_ORBIT, DATA_TYPE_TIME, DATA_TYPE_TOLVEK_TIME}) {
        auto buffer = MakeDataBuffer(ValueRecordsSettingsOf(type), VALUE_RECORDS_POINT);
        EXPECT_TRUE(buffer->HasValueRange()) << type;
    }
    auto spec = MakeDataBuffer(ValueRecordsSettingsOf(DATA_TYPE_SPEC), VALUE_RECORDS_POINT);
    // A type without a value range reports 0 for both limits, so callers need HasValueRange to
    // tell that apart from a real range.
    EXPECT_FALSE(spec->HasValueRange());
    EXPECT_EQ(spec->GetRangeMin(), 0.0);
    EXPECT_EQ(spec->GetRangeMax(), 0.0);
    EXPECT_EQ(spec->ExtraRecordSize(), 0U);

    auto buffer = MakeDataBuffer(ValueRecordsSettingsOf(DATA_TYPE_DENSITY), VALUE_RECORDS_POINT);
    auto& density = dynamic_cast<DataBufferDensity&>(*buffer);
    EXPECT_EQ(buffer->ExtraRecordSize(), 24U);
    // Two entries raise the size from 24 to 40 bytes, which is 8 bytes per entry on top of the
    // fixed part. The bytes written below must match the announced size.
    density.Distribution().positive = {{1, 5}, {2, 1}};
    density.Distribution().base = 2;
    density.Distribution().bandsPerInterval = 2;
    EXPECT_EQ(buffer->ExtraRecordSize(), 40U);
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    ASSERT_TRUE(stream.AttachVector(&bytes));
    EXPECT_TRUE(buffer->WriteExtraRecord(stream));
    EXPECT_EQ(bytes.size(), 40U);
    std::ostringstream report;
    buffer->WriteTextReport(report);
    EXPECT_EQ(report.str(), DensityReportText(density.Distribution(), buffer->GetCurrentHeader().elapsedSeconds));
    // With base 2 and 2 bands per interval, band 1 runs from 2^(1/2) = 1.41421 to 2^(2/2) = 2 and
    // holds the count 5.
    EXPECT_NE(report.str().find("1;1.41421;2;5;\r\n"), std::string::npos);
}

TEST(McaKindTest, EvaluationSetsTheSubBuffers)
{
    DataCellTypeParam settings = ValueRecordsSettingsOf(DATA_TYPE_MCSA);
    const std::uint16_t polePairs = 2;
    const std::uint16_t rotorBars = 28;
    settings.SetPolePairs(&polePairs);
    settings.SetMotorCount2(&rotorBars);
    auto buffer = MakeDataBuffer(settings, VALUE_RECORDS_POINT);
    auto& mca = dynamic_cast<DataBufferMca&>(*buffer);
    // With 2 pole pairs the synchronous speed is 50 / 2 = 25, so the slip is 25 - 24.5 = 0.5. Pole
    // pass is 0.5 x 4 poles = 2, and rotor bar pass is 28 x 24.5 = 686.
    mca.Evaluate(50.0, 24.5);

    const McaResults& r = mca.GetResults();
    EXPECT_FALSE(r.invalid);
    EXPECT_DOUBLE_EQ(r.polePass, 2.0);
    EXPECT_DOUBLE_EQ(r.rotorBarPass, 686.0);
    // This reference and the channel one below are used again after the second evaluation, so
    // Evaluate has to keep the sub-buffers in place and update them.
    DataBuffer& main = *mca.GetMainBuffer();
    EXPECT_EQ(*main.GetLiveSettings().GetFmaxConst(), 100.0f);
    EXPECT_EQ(*main.GetLiveSettings().GetLinesConst(), 800);
    EXPECT_EQ(main.MarkerLines(0).Lines().size(), 3U);
    EXPECT_EQ(main.FrequencyMarks(0).Marks().size(), 2U);
    EXPECT_DOUBLE_EQ(main.GetLineStep(), 0.125);
    EXPECT_EQ(main.GetViewState().first, 320);
    EXPECT_EQ(main.GetViewState().last, 480);
    DataBuffer& channel = *mca.GetChannelBuffer(0);
    EXPECT_EQ(channel.MarkerLines(1).Lines().size(), 5U);
    EXPECT_EQ(channel.MarkerLines(2).Lines().size(), 15U);
    EXPECT_EQ(*mca.GetSubBuffer(2)->GetLiveSettings().GetChannel2Const(), 0);

    // Pole pairs 0: invalid, no lines, no infinite frequencies.
    const std::uint16_t none = 0;
    // Changes the buffer's own live settings, since the buffer has already been built. The lines
    // set by the first evaluation must disappear, not merely stay unextended.
    mca.GetLiveSettings().SetPolePairs(&none);
    mca.Evaluate(50.0, 24.5);
    EXPECT_TRUE(mca.GetResults().invalid);
    EXPECT_TRUE(std::isfinite(mca.GetResults().synchronousSpeed));
    EXPECT_TRUE(main.MarkerLines(0).Lines().empty());
    EXPECT_TRUE(channel.MarkerLines(1).Lines().empty());
}

TEST(McaKindTest, LoadedBlocksAreEvaluatedOnceRegistered)
{
    km7test::TempDir dir;
    DataCellTypeParam settings = ValueRecordsSettingsOf(DATA_TYPE_MCSA);
    {
        auto writer = MakeDataBuffer(settings, VALUE_RECORDS_POINT);
        ASSERT_TRUE(writer->OpenDataFile(dir.Wide(), dir.Wide()));
        ASSERT_TRUE(writer->BeginDataFile(dir.Wide()));
        auto& mca = dynamic_cast<DataBufferMca&>(*writer);
        const float levels[3] = {1.5f, 4.25f, -2.0f};
        // The cast makes 28 a byte offset whatever the element type of the record. The largest of
        // the three levels, 4.25, is exact as a float, so it can be compared for equality here and
        // after reloading.
        std::memcpy(reinterpret_cast<std::uint8_t*>(mca.Record().record.data()) + 28, levels, sizeof levels);
        EXPECT_EQ(mca.GetMaxValue(), 4.25);
        BlockHeader header = HeaderAt(VALUE_RECORDS_T0);
        header.lineFrequency = 60.0f;
        header.speed = 29.0;
        ASSERT_TRUE(writer->SetBlockHeader(header, true, true));
    }
    auto reader = MakeDataBuffer(settings, VALUE_RECORDS_POINT);
    ASSERT_TRUE(reader->OpenDataFile(dir.Wide(), dir.Wide()));
    auto& mca = dynamic_cast<DataBufferMca&>(*reader);
    // Registered before SelectBlock, because loading the block is what triggers the evaluation.
    // The line frequency and speed then come from the stored header, with no direct call to
    // Evaluate.
    const utils::HookRegistration evaluation = RegisterMotorCurrentEvaluation();
    ASSERT_TRUE(reader->SelectBlock(0));
    EXPECT_EQ(mca.GetResults().lineFrequency, 60.0);
    EXPECT_EQ(mca.GetResults().speed, 29.0);
    EXPECT_EQ(mca.GetMaxValue(), 4.25);
}

// Stores one block in dB and one in linear form, and expects the history to hold both as linear
// values in the unit of the settings.
TEST_F(KindValueRecordsTest, SoundLevelHistoryHoldsLinearValues)
{
    km7test::TempDir dir;
    const DataCellTypeParam settings = ValueRecordsSettingsOf(DATA_TYPE_SOUND_LEVEL);
    const Unit unit = settings.GetUnitOrNone();
    const double reference = GetDbReference(unit);
    // A reference of 0 would turn the expected linear value into 0 and make the conversion check
    // meaningless.
    ASSERT_GT(reference, 0.0);
    {
        auto writer = MakeDataBuffer(settings, VALUE_RECORDS_POINT);
        ASSERT_TRUE(writer->OpenDataFile(dir.Wide(), dir.Wide()));
        ASSERT_TRUE(writer->BeginDataFile(dir.Wide()));
        auto& level = dynamic_cast<DataBufferStatic&>(*writer);
        for (int i = 0; i < 2; ++i) {
            level.Value() = i == 0 ? 94.0 : 0.5;  // a dB block, then a linear one
            BlockHeader header = HeaderAt(VALUE_RECORDS_T0 + static_cast<std::uint64_t>(i) * VALUE_RECORDS_SECOND);
            header.linearValues = i == 0 ? 0 : 1;
            ASSERT_TRUE(writer->SetBlockHeader(header, true, true));
        }
    }
    auto reader = MakeDataBuffer(settings, VALUE_RECORDS_POINT);
    ASSERT_TRUE(reader->OpenDataFile(dir.Wide(), dir.Wide()));
    reader->CreateHistoryValueRecord(VALUE_RECORDS_T0);
    ASSERT_EQ(reader->GetHistoryValueCount(), 2U);
    const ValueTrend& record = *reader->GetHistoryValueRecord();
    EXPECT_TRUE(record.GetUnit() == unit);
    // The dB block becomes 10^(94 / 20), about 50119, times the reference. The second block is
    // flagged as linear and must come through unchanged as 0.5.
    EXPECT_NEAR(record.GetValues(0)[0], std::pow(10.0, 94.0 / 20.0) * reference, 1e-9);
    EXPECT_EQ(record.GetValues(0)[1], 0.5);
}
