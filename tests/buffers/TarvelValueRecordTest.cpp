/*
 * Tests a fixed-size record of measured values: its 2244-byte form, its merge, finalising and
 * normalising steps, its JSON and text forms, and the node tree that packs records into payloads.
 * Records go from point buffers through their nodes, are merged upwards into parents, and leave as
 * one 2256-byte frame per node, children first; the payload readers turn these back into records.
 * "No value" is a finite sentinel inside a record but is sent as 0.0 in averages and live values,
 * so an expected number depends on whether NormalisedCopy has run. FilledRecord supplies the
 * shared input data, and SameBytes compares the byte forms.
 */
#include "buffers/BufferKinds.hpp"
#include "buffers/KindBlockStore.hpp"
#include "buffers/TarvelValueNode.hpp"
#include "buffers/TarvelValueRecord.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/Stream.hpp"
#include "support/TempDir.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include "TestPaths.hpp"

namespace {

using namespace k6120;

constexpr double INF = std::numeric_limits<double>::infinity();

// The stream writes into the attached vector, which is declared first so that it is destroyed
// after the stream. A failed write is recorded but does not end the test, so whatever bytes were
// produced are still returned.
std::vector<std::uint8_t> StreamBytes(const TarvelValueRecord& record)
{
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    EXPECT_TRUE(record.Write(stream));
    return bytes;
}

// WriteRaw fills the vector directly, so unlike StreamBytes this path has no success flag to
// check.
std::vector<std::uint8_t> RawBytes(const TarvelValueRecord& record)
{
    std::vector<std::uint8_t> bytes;
    record.WriteRaw(bytes);
    return bytes;
}

::testing::AssertionResult SameBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    // Sizes are compared first because the loop indexes b by the length of a. The reported offset
    // can be mapped to a field by hand: 786 lies 316 bytes into the block that starts at 470,
    // which is inside its severity.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return ::testing::AssertionFailure() << "first difference at offset " << i;
    return ::testing::AssertionSuccess();
}

// Sets just these three fields; the others, such as the size and the multiplier, keep what the
// TarvelSeverity constructor gives them.
TarvelSeverity Limits(double warning, double danger, double ref100)
{
    TarvelSeverity s;
    s.warning = warning;
    s.danger = danger;
    s.ref100 = ref100;
    return s;
}

// A record as a processor leaves it: every block used with measured values and limits.
TarvelValueRecord FilledRecord(std::int32_t pointId, double speed, double live)
{
    TarvelValueRecord r;
    r.speed.value = speed;
    // In 100 ns ticks since 1601 this is 2019-04-17 18:40:00 UTC, the same instant the JSON test
    // expects as text.
    r.speed.time = platform::FileTime{132000000000000000ULL};
    r.overall[0].value = 1.5;
    r.overall[2].flags = 0x80;
    r.SetPointId(pointId);
    r.SetSeverities(Limits(1.0, 2.0, 3.0), Limits(0.5, 1.0, 2.0));
    for (std::size_t b = 0; b < r.blocks.size(); ++b) {
        TarvelValueBlock& block = r.blocks[b];
        block.used = true;
        // Each block gets its own live value and, below, its own time: with live 4.0, block 0
        // holds 4.0 and block 1 holds 5.0. Tests rely on this to tell which block a value was
        // copied from.
        block.live.live = live + static_cast<double>(b);
        block.live.minimum = 0.25;
        block.live.maximum = live + 10.0;
        block.live.valid = true;
        block.live.flags = 0;
        block.live.time = platform::FileTime{132000000000000000ULL + b};
        // Only the first average is filled. The others keep their defaults, so a filled record
        // still carries averages without a value.
        block.avg[0].completed = true;
        block.avg[0].cnt = 12;
        block.avg[0].avg = 2.0;
        block.avg[0].minimum = 1.0;
        block.avg[0].maximum = 3.0;
        block.avg[0].numSamples = 12;
        block.fastChange.value = 1.25;
    }
    // A preset that is neither 0 nor 3, so tests that expect those results after Finalize can see
    // that the status was computed anew.
    r.overallStatus = 2;
    return r;
}

// ---- byte forms ---------------------------------------------------------------------------

static_assert(TarvelOverallValue::SerializedSize == 28 && TarvelValueItem::SerializedSize == 57 &&
              TarvelLiveValue::SerializedSize == 45 && TarvelFastChange::SerializedSize == 32 &&
              TarvelSeverity::SerializedSize == 40 && TarvelValueBlock::SerializedSize == 354 &&
              TarvelValueRecord::SerializedSize == 2244 && TARVEL_FRAME_SIZE == 2256);

TEST(TarvelValueRecordTest, DefaultRecordIsTheTarvelBufferResetImage)
{
    const TarvelValueRecord record;
    const auto reset = TarvelRecordReset();
    // Both forms write every size field as the record's size, also over a severity never set
    // (held as zero bytes): they are the same bytes, and differ from the reset image only in the
    // six severity size fields.
    auto streamed = StreamBytes(record);
    EXPECT_TRUE(SameBytes(RawBytes(record), streamed));
    for (std::size_t b = 0; b < 6; ++b) {
        // The blocks start at 116, after the 4-byte record size and four overall items (speed and
        // three others) of 28 bytes each. A block takes 354 bytes and its severity the last 40 of
        // them, hence 314; for block 1 this gives 116 + 354 + 314 = 784.
        const std::size_t at = 116 + b * 354 + 314;
        EXPECT_EQ(streamed[at], 40u);
        EXPECT_EQ(record.blocks[b].severity.size, 0u);
        // Clearing one byte is enough, because the size is stored low byte first and 40 leaves the
        // other three bytes zero.
        streamed[at] = 0;
    }
    EXPECT_TRUE(SameBytes(streamed, std::vector<std::uint8_t>(reset.begin(), reset.end())));

    DataBufferTarvel buffer;
    EXPECT_EQ(buffer.GetTarvelRecord(), record);
}

TEST(TarvelValueRecordTest, FilledRecordStreamAndRawFormsAgreeAndReadBack)
{
    const TarvelValueRecord record = FilledRecord(9, 25.0, 4.0);
    const auto streamed = StreamBytes(record);
    ASSERT_EQ(streamed.size(), 2244u);
    EXPECT_TRUE(SameBytes(streamed, RawBytes(record)));
    // Offsets of the table: speed value, bearing block's used flag and point id, overall status.
    double speed = 0;
    // Bytes 0 to 3 hold the record's size and 4 to 7 the size of the speed item, so the value
    // begins at 8.
    std::memcpy(&speed, &streamed[8], 8);
    EXPECT_EQ(speed, 25.0);
    EXPECT_EQ(streamed[470 + 4], 1u);
    // 470 is 116 + 354, the start of the second block. The point id fills the last four bytes
    // before the severity, and its low byte alone can show a 9.
    EXPECT_EQ(streamed[470 + 310], 9u);
    // The status follows the last block: 116 + 6 * 354 = 2240, and its four bytes complete the
    // 2244.
    EXPECT_EQ(streamed[2240], 2u);

    TarvelValueRecord fromStream;
    StreamMem in;
    // streamed is const, so the stream is attached to a mutable copy, which has to stay alive
    // until Read has finished.
    auto copy = streamed;
    in.Attach(copy.data(), static_cast<std::uint32_t>(copy.size()));
    ASSERT_TRUE(fromStream.Read(in));
    EXPECT_EQ(fromStream, record);
    TarvelValueRecord fromRaw;
    ASSERT_TRUE(fromRaw.ReadRaw(streamed));
    EXPECT_EQ(fromRaw, record);
    // Severities need a check of their own: the JSON test at the end of its run finds two blocks
    // equal although one never received its severity.
    EXPECT_EQ(fromRaw.blocks[TARVEL_BEARING].severity, Limits(0.5, 1.0, 2.0));

    DataBufferTarvel buffer;
    buffer.SetTarvelRecord(record);
    EXPECT_EQ(buffer.GetTarvelRecord(), record);
}

// Block chunks cut short or grown by a later version.
TEST(TarvelValueRecordTest, BlockChunksOfOtherLengthsRead)
{
    TarvelValueBlock source;
    source.used = true;
    source.pointId = 77;
    source.severity = Limits(5.0, 6.0, 7.0);
    std::vector<std::uint8_t> full;
    {
        StreamMem out;
        out.AttachVector(&full);
        ASSERT_TRUE(source.Write(out));
    }
    // Builds a chunk of the wanted length from a complete block and patches the length fields to
    // match. The capture is by reference, so full has to be completely written before the first
    // call.
    const auto withLength = [&](std::uint32_t blockLength, std::uint32_t severityLength) {
        std::vector<std::uint8_t> bytes = full;
        // Growing pads with zeros, so the 400-byte case ends in 46 zero bytes. Never going below
        // 314 here keeps the fixed part whole while the lengths are patched.
        bytes.resize(std::max<std::size_t>(blockLength, 314));
        std::memcpy(bytes.data(), &blockLength, 4);
        // A chunk of exactly 314 bytes has no room for a severity, so its length may only be
        // written when the chunk is longer.
        if (blockLength > 314)
            std::memcpy(bytes.data() + 314, &severityLength, 4);
        bytes.resize(blockLength);
        bytes.push_back(0xAB);  // what follows the chunk
        return bytes;
    };
    struct Case {
        const char* name;
        std::uint32_t blockLength;
        std::uint32_t severityLength;
        TarvelSeverity expected;
    };
    // 314 ends right before the severity, 322 leaves its first 8 bytes, and 400 is the full 354
    // plus 46. A severity that is absent reads as all zero, while one that is present but cut
    // short keeps the constructor defaults for the fields it lacks.
    const Case cases[] = {
        {"ends after the point id", 314, 0, TarvelSeverity::Zero()},
        {"severity holds its type only", 322, 8, TarvelSeverity{}},
        {"46 bytes more than known", 400, 40, Limits(5.0, 6.0, 7.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = withLength(c.blockLength, c.severityLength);
        StreamMem in;
        in.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        TarvelValueBlock block;
        ASSERT_TRUE(block.Read(in));
        EXPECT_TRUE(block.used);
        EXPECT_EQ(block.pointId, 77);
        EXPECT_EQ(block.severity, c.expected);
        EXPECT_EQ(block.severity.multiplier, c.expected.multiplier);
        // The reader has to stop at the length the chunk declares: it skips the 46 surplus bytes
        // of the longest case, and the 0xAB behind the chunk is left for whoever reads next.
        EXPECT_EQ(in.Position(), static_cast<std::int64_t>(c.blockLength));
    }
}

// ---- record operations -------------------------------------------------------------------

TEST(TarvelValueRecordTest, MergeFollowsTheSpeedAgreementAndTheLargerValues)
{
    struct Case {
        const char* name;
        double speedA, speedB, expectedSpeed;
    };
    const Case cases[] = {
        {"equal speeds stay", 25.0, 25.0, 25.0},
        {"different speeds give no value", 25.0, 24.9, NoValue()},
        {"NaN counts as different", std::nan(""), std::nan(""), NoValue()},
    };
    // NoValue() is a finite number, which is why the NaN case can be checked with EXPECT_EQ. A
    // speed left as NaN would compare unequal even to itself and fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarvelValueRecord a = FilledRecord(1, c.speedA, 5.0);
        a.Merge(FilledRecord(2, c.speedB, 3.0));
        EXPECT_EQ(a.speed.value, c.expectedSpeed);
    }

    // Each block covers one rule: the machine block has the larger live value in acc, the bearing
    // block in other, looseness is unused in acc, and TARVEL_OTHER is unused in other.
    TarvelValueRecord acc = FilledRecord(1, 25.0, 5.0);
    acc.blocks[TARVEL_MACHINE].live.flags = 0x1;
    acc.overall[1].value = 7.0;
    acc.overallStatus = 1;
    TarvelValueRecord other = FilledRecord(2, 25.0, 3.0);
    other.blocks[TARVEL_MACHINE].live.flags = 0x4;
    other.blocks[TARVEL_BEARING].live.live = 9.0;
    other.blocks[TARVEL_OTHER].used = false;
    other.overall[0].value = 4.0;
    other.overall[0].flags = 0x10;
    other.overallStatus = 3;
    acc.blocks[TARVEL_LOOSENESS].used = false;
    acc.Merge(other);
    // A used block with live 3 does not replace live 5; the live flags are ORed.
    EXPECT_EQ(acc.blocks[TARVEL_MACHINE].live.live, 5.0);
    // The point id shows which side supplied the block, so together with the live value it proves
    // that acc's block stayed while its flags still took in 0x4.
    EXPECT_EQ(acc.blocks[TARVEL_MACHINE].pointId, 1);
    EXPECT_EQ(acc.blocks[TARVEL_MACHINE].live.flags, 0x5u);
    // Larger live wins; a block that is not used takes the used one; an unused one never wins.
    EXPECT_EQ(acc.blocks[TARVEL_BEARING].live.live, 9.0);
    EXPECT_EQ(acc.blocks[TARVEL_BEARING].pointId, 2);
    EXPECT_EQ(acc.blocks[TARVEL_LOOSENESS].pointId, 2);
    EXPECT_TRUE(acc.blocks[TARVEL_LOOSENESS].used);
    EXPECT_EQ(acc.blocks[TARVEL_OTHER].pointId, 1);
    // Overall values: the larger value is copied whole, flags ORed; no value never wins.
    EXPECT_EQ(acc.overall[0].value, 4.0);
    EXPECT_EQ(acc.overall[0].pointId, 2);
    EXPECT_EQ(acc.overall[0].flags, 0x2010u);
    // acc has 7.0 here while other was never given a value. No value is held as DBL_MAX, so a bare
    // larger-than comparison would let it replace the 7.0.
    EXPECT_EQ(acc.overall[1].value, 7.0);
    EXPECT_EQ(acc.overall[1].pointId, 1);
    // Of 1 and 3 the higher status is kept.
    EXPECT_EQ(acc.overallStatus, 3);
}

TEST(TarvelValueRecordTest, FinalizeGivesPercentagesAndStatuses)
{
    // Limits 1.5 and 3.0 with ref100 3.0: 50 % and 100 %.
    struct Case {
        const char* name;
        double avg;
        std::uint32_t numSamples;
        double expectedAvg;
        std::int32_t expectedStatus;
    };
    const Case cases[] = {
        {"below warning", 0.3, 5, 10.0, 1},
        {"exactly at warning", 1.5, 5, 50.0, 2},
        {"exactly at danger", 3.0, 5, 100.0, 3},
        {"no value", NoValue(), 5, NoValue(), 0},
        {"no samples keeps the value", 3.0, 0, 3.0, 0},
    };
    // A percentage is value / ref100 * 100: 0.3 / 3.0 gives 10 and 1.5 / 3.0 gives 50. Both limits
    // are inclusive, so 50 is already status 2 and 100 already status 3. Without a value or
    // without samples the number is not scaled and the status becomes 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarvelValueBlock block;
        block.used = true;
        block.severity = Limits(1.5, 3.0, 3.0);
        block.avg[2].avg = c.avg;
        block.avg[2].numSamples = c.numSamples;
        // 7 is none of the expected results, so a status that Finalize failed to write would show
        // up.
        block.avg[2].semaphoreStatus = 7;
        block.live.live = c.avg;
        EXPECT_TRUE(block.Finalize());
        EXPECT_DOUBLE_EQ(block.avg[2].avg, c.expectedAvg);
        EXPECT_EQ(block.avg[2].semaphoreStatus, c.expectedStatus);
        // The limits are converted to percent in place while ref100 keeps its original unit. A
        // severity therefore means something different before and after Finalize, and code that
        // reads the limits has to know which side it is on.
        EXPECT_DOUBLE_EQ(block.severity.warning, 50.0);
        EXPECT_DOUBLE_EQ(block.severity.danger, 100.0);
        EXPECT_EQ(block.severity.ref100, 3.0);
    }
}

TEST(TarvelValueRecordTest, FastChangeIsTheAverageRatioCappedAt1000)
{
    struct Case {
        const char* name;
        double avg1, avg2;
        std::uint32_t avg2Samples;
        double expected;
        std::int32_t status;
    };
    // ref100 100: percentages equal the values; warning 5 %.
    const Case cases[] = {
        {"capped", 6.0, 0.004, 3, 1000.0, 3},
        {"between the limits", 6.0, 2.0, 3, 3.0, 2},
        {"below the fast-change warning", 6.0, 4.0, 3, 1.5, 0},
        {"avg1 not above warning", 5.0, 1.0, 3, 0.0, 0},
        {"avg2 without samples", 6.0, 1.0, 0, 0.0, 0},
        {"avg2 without value", 6.0, NoValue(), 3, 0.0, 0},
    };
    // The value is avg1 / avg2: 6.0 / 0.004 would be 1500 and is cut to 1000, 6.0 / 2.0 gives 3,
    // and 6.0 / 4.0 gives 1.5. The quotient is formed only if avg1 lies strictly above the
    // warning, so 5.0 against a warning of 5 gives 0, and avg2 must have both samples and a value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarvelValueBlock block;
        block.severity = Limits(5.0, 10.0, 100.0);
        block.avg[0].avg = c.avg1;
        block.avg[0].numSamples = 3;
        block.avg[1].avg = c.avg2;
        block.avg[1].numSamples = c.avg2Samples;
        block.Finalize();
        EXPECT_DOUBLE_EQ(block.fastChange.value, c.expected);
        EXPECT_EQ(block.fastChange.status, c.status);
    }
}

// A zero, negative or non-finite 100 % reference gives no percentages instead of NaN danger.
TEST(TarvelValueRecordTest, FinalizeWithoutUsableReferenceGivesNoValues)
{
    for (double ref100 : {0.0, -1.0, INF, std::nan("")}) {
        SCOPED_TRACE(ref100);
        TarvelValueRecord record = FilledRecord(4, 25.0, 2.0);
        // Both sets receive the bad reference, because the bearing block takes its limits from the
        // second one and would otherwise still be finalised normally.
        record.SetSeverities(Limits(1.0, 2.0, ref100), Limits(1.0, 2.0, ref100));
        bool reported = false;
        // Failure is signalled twice, by the return value and by the flag passed in, which starts
        // as false so that the call itself has to set it.
        EXPECT_FALSE(record.Finalize(reported));
        EXPECT_TRUE(reported);
        const TarvelValueBlock& block = record.blocks[TARVEL_MACHINE];
        // The average was 2.0 before the call. It is replaced by no value rather than left in its
        // measured unit, where it could be taken for 2 percent.
        EXPECT_EQ(block.avg[0].avg, NoValue());
        EXPECT_EQ(block.avg[0].semaphoreStatus, 0);
        EXPECT_EQ(block.live.live, NoValue());
        EXPECT_EQ(block.live.status, 0);
        EXPECT_EQ(block.fastChange.status, 0);
        EXPECT_EQ(record.overallStatus, 0);
        // Sent as no value.
        EXPECT_EQ(record.NormalisedCopy().blocks[TARVEL_MACHINE].avg[0].avg, 0.0);
    }
}

TEST(TarvelValueRecordTest, FinalizeSharesTheLastUsedOfUnbalanceLoosenessMisalignment)
{
    TarvelValueRecord record = FilledRecord(4, 25.0, 1.0);
    // With looseness unused, misalignment is the last used block of the three and becomes the
    // source of the shared data.
    record.blocks[TARVEL_LOOSENESS].used = false;
    record.blocks[TARVEL_MISALIGNMENT].live.flags = 0x40;
    record.blocks[TARVEL_MISALIGNMENT].severity = Limits(0.2, 0.4, 1.0);
    record.blocks[TARVEL_MACHINE].live.live = 2.5;  // 83 %: above the 66 % danger
    ASSERT_TRUE(record.Finalize());
    const TarvelValueBlock& loose = record.blocks[TARVEL_LOOSENESS];
    const TarvelValueBlock& mis = record.blocks[TARVEL_MISALIGNMENT];
    // FilledRecord gives every block a different time, so equal times can only come from copying.
    // The flags 0x40 and the limits were set on misalignment alone and prove the same for those
    // fields.
    EXPECT_EQ(loose.live.time, mis.live.time);
    EXPECT_EQ(loose.live.flags, 0x40u);
    EXPECT_EQ(loose.severity, mis.severity);
    // Unbalance is itself in use, so it keeps its own measurement and is not overwritten.
    EXPECT_NE(record.blocks[TARVEL_UNBALANCE].live.time, mis.live.time);
    // The overall values take the machine's live time; the status is the highest live status.
    EXPECT_EQ(record.speed.time, record.blocks[TARVEL_MACHINE].live.time);
    EXPECT_EQ(record.overall[2].time, record.blocks[TARVEL_MACHINE].live.time);
    EXPECT_EQ(record.blocks[TARVEL_MACHINE].live.status, 3);
    EXPECT_EQ(record.overallStatus, 3);
}

// In the sent form 0.0 means no value, so a zero that was really measured has to travel as
// TARVEL_SENT_ZERO or the receiver could not tell the two apart.
TEST(TarvelValueRecordTest, NormalisedCopySendsZeroAsNoValue)
{
    struct Case {
        const char* name;
        double live;
        bool valid;
        std::uint32_t flags;
        double sent;
    };
    const Case cases[] = {
        {"measured zero", 0.0, true, 0, TARVEL_SENT_ZERO},
        {"measured value", 2.0, true, 0x80, 2.0},
        {"stopped", 0.0, true, TARVEL_FLAG_STOPPED, 0.0},
        {"not started", 2.0, true, TARVEL_FLAG_NOT_STARTED, 0.0},
        {"not valid", 2.0, false, 0, 0.0},
        {"no value", NoValue(), true, 0, 0.0},
    };
    // Flags and validity take precedence over the number: a stopped block with 0.0 is sent as 0.0
    // and not as a measured zero, and a block not started loses its 2.0. Other flag bits do not
    // suppress a value, as the case with 0x80 shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarvelValueRecord record;
        record.blocks[TARVEL_OTHER].live.live = c.live;
        record.blocks[TARVEL_OTHER].live.valid = c.valid;
        record.blocks[TARVEL_OTHER].live.flags = c.flags;
        // The second average gets a genuine zero while the first keeps its defaults, so one copy
        // shows both outcomes: the sent zero and the plain 0.0.
        record.blocks[TARVEL_OTHER].avg[1].avg = 0.0;
        record.blocks[TARVEL_OTHER].avg[1].minimum = 0.0;
        const TarvelValueRecord sent = record.NormalisedCopy();
        EXPECT_EQ(sent.blocks[TARVEL_OTHER].live.live, c.sent);
        EXPECT_EQ(sent.blocks[TARVEL_OTHER].avg[0].avg, 0.0);
        EXPECT_EQ(sent.blocks[TARVEL_OTHER].avg[0].minimum, 0.0);
        EXPECT_EQ(sent.blocks[TARVEL_OTHER].avg[1].avg, TARVEL_SENT_ZERO);
        // Overall values travel unchanged.
        EXPECT_EQ(sent.speed.value, DBL_MAX);
    }
}

TEST(TarvelValueRecordTest, MarksAndIdsReachEveryPart)
{
    TarvelValueRecord record;
    record.SetPointId(31);
    record.SetSeverities(Limits(1.0, 2.0, 3.0), Limits(4.0, 5.0, 6.0));
    record.MarkStopped();
    for (std::size_t b = 0; b < record.blocks.size(); ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(record.blocks[b].pointId, 31);
        EXPECT_EQ(record.blocks[b].live.flags, TARVEL_FLAG_STOPPED);
        // The bearing block takes its limits from the second argument of SetSeverities, the other
        // blocks from the first.
        EXPECT_EQ(record.blocks[b].severity.warning, b == TARVEL_BEARING ? 4.0 : 1.0);
    }
    EXPECT_EQ(record.speed.pointId, 31);
    EXPECT_EQ(record.overall[2].flags, TARVEL_FLAG_STOPPED);
    // Marking again replaces the earlier flag: the checks below expect the new flag alone, not
    // both combined.
    record.MarkNotStarted();
    EXPECT_EQ(record.speed.flags, TARVEL_FLAG_NOT_STARTED);
    EXPECT_EQ(record.blocks[TARVEL_OTHER].live.flags, TARVEL_FLAG_NOT_STARTED);
}

// ---- JSON and text -----------------------------------------------------------------------

TEST(TarvelValueRecordTest, JsonReadersTakeUsableMembersOnly)
{
    Json::Value json;
    // The members probe the conversions: a number for a bool, infinity and NaN as strings, a count
    // of 2^32 that is one too large for 32 bits, a negative low half of a time, and a whole number
    // written as a real.
    std::istringstream text(R"({"completed": 1, "avg": "Infinity", "cnt": 4294967296, "minimum": "NaN",
                                "begin": {"low": -1, "high": 7}, "num_samples": 2.0})");
    Json::CharReaderBuilder builder;
    // Lets jsoncpp accept bare Infinity tokens. The writer below gets the matching option, without
    // which the stored text would not carry the block's -INF in that form.
    builder["allowSpecialFloats"] = true;
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(builder, text, &json, &errors)) << errors;
    TarvelValueItem item;
    item.ReadJson(json);
    EXPECT_TRUE(item.completed);
    EXPECT_EQ(item.avg, INF);
    EXPECT_EQ(item.cnt, 0u);            // beyond 32 bits: kept
    EXPECT_EQ(item.minimum, INF);       // the default, "NaN" is no number here
    // The low half -1 is taken as its 32 bits 0xFFFFFFFF and must not be sign-extended, or it
    // would overwrite the 7 in the high half.
    EXPECT_EQ(item.begin.ticks, (7ULL << 32) | 0xFFFFFFFFULL);
    EXPECT_EQ(item.numSamples, 2u);     // integral real
    EXPECT_EQ(item.maximum, -INF);

    TarvelValueBlock block;
    block.used = true;
    block.pointId = 12;
    block.avg[3].avg = 2.5;
    block.avg[3].begin = platform::FileTime{132000000000000000ULL};
    block.live.live = -INF;
    block.fastChange.value = 3.0;
    block.severity = Limits(1.0, 2.0, 3.0);
    Json::Value written;
    block.WriteJson(written);
    // Through text and back, as a trend file would store it.
    Json::StreamWriterBuilder writer;
    writer["useSpecialFloats"] = true;
    std::istringstream stored(Json::writeString(writer, written));
    Json::Value reread;
    ASSERT_TRUE(Json::parseFromStream(builder, stored, &reread, &errors)) << errors;
    // JSON counts the averages from 1, so avg[3] is found under avg4. The time also carries
    // readable text, here for the ticks set above.
    EXPECT_EQ(reread["avg4"]["begin"]["text"].asString(), "2019-04-17 18:40:00");
    TarvelValueBlock read;
    ASSERT_TRUE(read.ReadJson(reread));
    EXPECT_EQ(read, block);
    EXPECT_EQ(read.severity, block.severity);

    reread.removeMember("severity");
    TarvelValueBlock partial;
    // A missing severity makes the call return false, yet the other members have been read. The
    // equality below holds without the severity, so block equality cannot vouch for it and
    // severities are compared separately.
    EXPECT_FALSE(partial.ReadJson(reread));
    EXPECT_EQ(partial, block);
}

TEST(TarvelValueRecordTest, ItemTextOfAnUncompletedAverage)
{
    TarvelValueItem item;
    item.cnt = 12;
    item.avg = 3.5;
    std::ostringstream out;
    item.WriteText(out);
    // A zero time prints as the 1601 start of FILETIME. The count is padded to 4 characters and
    // the average to 10; the comparison stops after the average, at character 71.
    EXPECT_EQ(out.str().substr(0, 71), "uncompleted, 1601-01-01 00:00:00, 1601-01-01 00:00:00,   12,        3.5");
}

// ---- tree and payload --------------------------------------------------------------------

class TarvelTreeTest : public ::testing::Test {
protected:
    // Builds root 1 with machine 7, which owns points 101 and 102, and machine 8, which owns
    // nothing. The speeds 25.0 and 24.9 differ on purpose, so merging them leaves machine 7
    // without a speed.
    TarvelTreeTest()
    {
        m_first.GetDefinition().id = 101;
        m_second.GetDefinition().id = 102;
        m_first.SetTarvelRecord(FilledRecord(101, 25.0, 3.0));
        m_second.SetTarvelRecord(FilledRecord(102, 24.9, 5.0));
        m_machine = std::make_shared<TarvelValueParentNode>(7);
        m_machine->AddChild(std::make_shared<TarvelValuePointNode>(&m_first));
        m_machine->AddChild(std::make_shared<TarvelValuePointNode>(&m_second));
        m_root = std::make_shared<TarvelValueParentNode>(1);
        m_root->AddChild(m_machine);
        m_root->AddChild(std::make_shared<TarvelValueParentNode>(8));  // machine without points
    }

    std::vector<std::uint8_t> Serialized()
    {
        std::vector<std::uint8_t> bytes;
        StreamMem stream;
        stream.AttachVector(&bytes);
        m_root->Serialize(stream);
        EXPECT_EQ(stream.error, 0);
        return bytes;
    }

    // The point nodes are given the addresses of these buffers. Members are destroyed in reverse
    // order, so declaring the buffers first lets them outlive the tree.
    DataBufferTarvel m_first;
    DataBufferTarvel m_second;
    std::shared_ptr<TarvelValueParentNode> m_machine;
    std::shared_ptr<TarvelValueParentNode> m_root;
};

// A frame is a 4-byte mark, a 4-byte id, the 2244-byte record and a 4-byte end mark. The id of
// frame k is therefore at k * 2256 + 4.
std::int32_t FrameId(const std::vector<std::uint8_t>& bytes, std::size_t k)
{
    std::int32_t id = 0;
    std::memcpy(&id, &bytes[k * TARVEL_FRAME_SIZE + 4], 4);
    return id;
}

TEST_F(TarvelTreeTest, WalksWritePostOrderFramesInBothForms)
{
    const auto streamed = Serialized();
    std::vector<std::uint8_t> copied;
    // The tree has already been walked once by Serialized. Equal bytes from this second walk also
    // show that merging starts afresh and does not build on the previous result.
    const TarvelValueRecord& rootRecord = m_root->Copy(copied);
    ASSERT_EQ(streamed.size(), 5 * 2256u);
    // The childless machine writes its default record, whose severities were never set: the
    // two forms are still the same bytes.
    EXPECT_TRUE(SameBytes(copied, streamed));
    EXPECT_EQ(std::string(streamed.begin(), streamed.begin() + 4), "kvlo");
    EXPECT_EQ(std::string(streamed.begin() + 2252, streamed.begin() + 2256), "olvk");
    EXPECT_EQ(std::string(streamed.end() - 4, streamed.end()), "olvk");
    // Children precede their parent: both points come before machine 7, then the empty machine 8,
    // and the root comes last.
    const std::int32_t order[] = {101, 102, 7, 8, 1};
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_EQ(FrameId(streamed, k), order[k]) << "frame " << k;
    // The machine merges its points: no common speed, the larger live values.
    EXPECT_EQ(m_machine->record.speed.value, NoValue());
    EXPECT_EQ(m_machine->record.blocks[TARVEL_MACHINE].live.live, 5.0);
    EXPECT_EQ(rootRecord.blocks[TARVEL_MACHINE].live.live, 5.0);
    // The empty machine sends its defaults normalised.
    TarvelValueRecord empty;
    // Frame 3, counted from 0, belongs to machine 8. The extra 8 bytes skip its mark and id.
    ASSERT_TRUE(empty.ReadRaw(std::span(copied).subspan(3 * 2256 + 8, 2244)));
    EXPECT_EQ(empty, TarvelValueRecord().NormalisedCopy());
    EXPECT_EQ(empty.blocks[TARVEL_MACHINE].avg[0].avg, 0.0);
}

TEST_F(TarvelTreeTest, PythonStructReaderDecodesThePayload)
{
    if (std::system("/usr/bin/python3 --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 not available";
    // The whole tree, with the childless machine whose severities were never set: the reader
    // takes the stream form and checks that the raw form is the same bytes.
    std::vector<std::uint8_t> bytes;
    m_root->Copy(bytes);
    const std::vector<std::uint8_t> streamed = Serialized();
    km7test::TempDir dir;
    km7test::WriteAllBytes(dir / "stream.bin", std::vector<unsigned char>(streamed.begin(), streamed.end()));
    km7test::WriteAllBytes(dir / "raw.bin", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    const std::string command = std::string("/usr/bin/python3 ") + KM7_TEST_DATA_DIR + "/read_tarvel_payload.py " +
                                (dir / "stream.bin").string() + " --same-as " + (dir / "raw.bin").string() + " > " +
                                (dir / "out.txt").string();
    // The command runs through the shell, which also does the redirection, so a non-zero result
    // covers a reader that failed as well as one that could not start.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto out = km7test::ReadAllBytes(dir / "out.txt");
    std::istringstream lines(std::string(out.begin(), out.end()));
    std::size_t count = 0;
    lines >> count;
    ASSERT_EQ(count, 5u);
    // The points and their machine; the empty machine and the root follow.
    const std::int32_t ids[] = {101, 102, 7};
    // These are compared exactly after a trip through text, so the script has to print enough
    // digits to restore 24.9 and DBL_MAX.
    const double speeds[] = {25.0, 24.9, DBL_MAX};
    const double lives[] = {3.0, 5.0, 5.0};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        std::int32_t id = 0, status = 0;
        double speed = 0, live = 0, machineWarning = 0, bearingWarning = 0;
        lines >> id >> speed >> status >> live >> machineWarning >> bearingWarning;
        EXPECT_EQ(id, ids[k]);
        EXPECT_EQ(speed, speeds[k]);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(live, lives[k]);
        // The limits arrive as set by FilledRecord and not as percentages, since Finalize is not
        // called on this path.
        EXPECT_EQ(machineWarning, 1.0);
        EXPECT_EQ(bearingWarning, 0.5);
    }
}

TEST_F(TarvelTreeTest, PayloadReadersFillMappedRecordsAndSkipOthers)
{
    auto streamed = Serialized();
    std::vector<std::uint8_t> copied;
    m_root->Copy(copied);
    struct Form {
        const char* name;
        std::vector<std::uint8_t>* bytes;
        // Both readers share this signature, so one loop can run the same checks over the stream
        // form and the raw form.
        bool (*read)(Stream&, std::map<std::int32_t, TarvelValueRecord*>);
    };
    const Form forms[] = {{"stream", &streamed, ReadTarvelNodeRecords}, {"raw", &copied, ReadTarvelNodeRecordsRaw}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        TarvelValueRecord point, machine;
        StreamMem in;
        in.Attach(form.bytes->data(), static_cast<std::uint32_t>(form.bytes->size()));
        // The map selects frames by id. Id 1 is mapped to a null pointer and ids 101 and 8 are
        // absent, and in both situations the frame is passed over without failing the read.
        ASSERT_TRUE(form.read(in, {{102, &point}, {7, &machine}, {1, nullptr}}));
        EXPECT_EQ(point, FilledRecord(102, 24.9, 5.0).NormalisedCopy());
        EXPECT_EQ(machine, m_machine->record.NormalisedCopy());

        // A changed end mark fails with 30 after its frame was read.
        auto broken = *form.bytes;
        // Offset 2256 + 2255 is the last byte of the second frame, the final letter of its end
        // mark.
        broken[2256 + 2255] = 'x';
        StreamMem bad;
        bad.Attach(broken.data(), static_cast<std::uint32_t>(broken.size()));
        TarvelValueRecord second;
        EXPECT_FALSE(form.read(bad, {{102, &second}}));
        EXPECT_EQ(bad.error, FileErrorCode::CorruptedData);
        // The end mark is checked after the record has been delivered, so a caller that gets false
        // may already hold filled records. The position below confirms that both frames were
        // consumed in full.
        EXPECT_EQ(second, point);
        EXPECT_EQ(bad.Position(), 2 * 2256);

        // A payload cut inside a frame fails.
        StreamMem cut;
        // One whole frame and 100 bytes of the next. The map is empty, so the failure shows that
        // skipped frames still have to be complete.
        cut.Attach(form.bytes->data(), 2256 + 100);
        EXPECT_FALSE(form.read(cut, {}));
        EXPECT_NE(cut.error, 0);
    }
}

}  // namespace
