/*
 * Checks how settings records pass between memory and length-prefixed little-endian blocks, and
 * how tolerance limits and single fields pass through JSON. Records are written and compared with
 * fixture bytes, or read from hand-built blocks to see which fields come from the block and which
 * hold their defaults. The blocks built here start with a 32-bit length that counts itself, so a
 * block with one word of payload has length 8. A block that ends early is a valid case for several
 * readers, while a count larger than the bytes present must not drive an allocation.
 */
#include "settings/AdaptiveTolerance.hpp"
#include "settings/BoundedRead.hpp"
#include "settings/JsonFields.hpp"
#include "settings/NestedRecords.hpp"
#include "settings/RecordSettings.hpp"

#include "settings/FixtureBlocks.hpp"
#include "storage/FileErrorCode.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace k6120;
using km7test::Bytes;
using km7test::FixtureBlock;
using km7test::ReadFromBytes;
using km7test::SameBytes;
using km7test::WriteToBytes;

namespace {

// Checks both directions against the same fixture: a default record must write exactly those
// bytes, and reading them must give a record equal to a default one. The fixture is then handed on
// for the truncation checks. R needs a default constructor, a size member and Equals.
template <class R>
void ExpectDefaultBlock(const char* fixture)
{
    SCOPED_TRACE(fixture);
    R record;
    EXPECT_TRUE(SameBytes(WriteToBytes(record), FixtureBlock(fixture)));
    R read;
    read.size = 0;  // not stored: the reader puts the default back
    ASSERT_TRUE(ReadFromBytes(read, FixtureBlock(fixture)));
    EXPECT_TRUE(read.Equals(R{}));
    km7test::ExpectTruncationsHandled<R>(FixtureBlock(fixture), fixture);
}

// Appends the bytes of each value as they lie in memory, so the host has to be little-endian. For
// 32-bit values {8, 3} gives 08 00 00 00 03 00 00 00.
template <class T>
Bytes LittleEndian(std::initializer_list<T> values)
{
    Bytes bytes;
    for (const T v : values) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    return bytes;
}

// A record with a block reader and stored size, for the record-vector helpers.
struct Element {
    // The default 7 differs from the 3 stored in the test blocks, which tells an element that was
    // never filled from one that was read.
    std::uint32_t value = 7;
    bool Read(Stream& stream)
    {
        StreamChunkReader reader;
        return reader.Begin(stream) && reader.ReadValue(value) && reader.End();
    }
    // Four bytes for the length word plus four for the value.
    std::uint32_t GetStoredSize() const { return 8; }
    bool Equals(const Element& other) const { return value == other.value; }
};

// Reads a record vector from a block holding `payload`.
bool ReadVectorBlock(const Bytes& payload, std::vector<Element>& elements, std::uint32_t announced = 0)
{
    // The length counts its own four bytes, so an empty payload gives 4. A nonzero `announced`
    // replaces it, which lets a test claim more bytes than the block holds.
    Bytes block = LittleEndian<std::uint32_t>({announced != 0 ? announced : static_cast<std::uint32_t>(payload.size() + 4)});
    block.insert(block.end(), payload.begin(), payload.end());
    StreamMem stream;
    stream.Attach(block.data(), static_cast<std::uint32_t>(block.size()));
    StreamChunkReader reader;
    // The helper gets the stream as well as the reader because an element's Read opens its own
    // nested block on the stream. The element blocks therefore lie inside the block opened here,
    // and End comes last.
    return reader.Begin(stream) && bounded::ReadRecordVector(reader, stream, elements) && reader.End();
}

}  // namespace

TEST(NestedRecordsTest, DefaultBlocksMatchIndependentLayout)
{
    ExpectDefaultBlock<AdaptiveTolerance>("adaptive_tolerance");
}

TEST(NestedRecordsTest, RecorderRecordsMatchIndependentLayout)
{
    RecordSettings settings;
    settings.value1 = 0;  // always stored as 4, 4, 1
    EXPECT_TRUE(SameBytes(WriteToBytes(settings), FixtureBlock("record_settings")));
    // Writing corrects the record in memory too, not just the bytes: the 0 set above has become 4.
    EXPECT_EQ(settings.value1, 4U);
    RecordTrigger trigger;
    EXPECT_TRUE(SameBytes(WriteToBytes(trigger), FixtureBlock("record_trigger")));
    km7test::ExpectTruncationsHandled<RecordSettings>(FixtureBlock("record_settings"), "record_settings");
    km7test::ExpectTruncationsHandled<RecordTrigger>(FixtureBlock("record_trigger"), "record_trigger");

    RecordSettings changed;
    // These two fields are moved off their defaults so that the comparison with a fresh record
    // below has to fail. A reader that dropped them would be noticed.
    changed.dcEnabled[2] = 1;
    changed.reserved = 5;
    RecordSettings read;
    ASSERT_TRUE(ReadFromBytes(read, WriteToBytes(changed)));
    EXPECT_TRUE(EqualSignalSourceSettings(read, changed));
    EXPECT_FALSE(EqualSignalSourceSettings(read, RecordSettings{}));
    EXPECT_TRUE(read.AnyChannelSelected());
    RecordSettings none;
    // Clearing the AC switches alone leaves nothing selected, so a default record has no other
    // channel switched on.
    none.acEnabled = {};
    EXPECT_FALSE(none.AnyChannelSelected());
}

TEST(NestedRecordsTest, OrdersBlockClampsHalfOrder)
{
    // Length 6 covers the length word and two bytes. The first byte, 7, is the half-order flag and
    // any leftover value above 1 must come out as plain true; the second, 5, is the highest order.
    const Bytes block = {6, 0, 0, 0, 7, 5};
    OrdersParam orders;
    ASSERT_TRUE(ReadFromBytes(orders, block));
    EXPECT_TRUE(orders.halfOrder);
    EXPECT_EQ(orders.maxOrder, 5);
}

TEST(NestedRecordsTest, ShortUnitAndWindowBlocksKeepDefaults)
{
    // A unit block holding the id only, a window block holding the type only.
    Bytes unitBlock = LittleEndian<std::uint32_t>({8, UNIT_ID_HZ});
    // Starts from a different unit, so the Hz found afterwards can only come from the block.
    Unit unit = UNIT_G;
    StreamMem stream;
    stream.Attach(unitBlock.data(), static_cast<std::uint32_t>(unitBlock.size()));
    ASSERT_TRUE(ReadUnitBlock(stream, unit));
    EXPECT_EQ(unit.GetId(), UNIT_ID_HZ);
    // The block ends after the id, so the prefix has no stored value and must be the neutral one.
    EXPECT_EQ(unit.GetPrefix(), PREFIX_NONE);

    Bytes windowBlock = LittleEndian<std::uint32_t>({8, 2});
    WindowParam window;
    stream.Attach(windowBlock.data(), static_cast<std::uint32_t>(windowBlock.size()));
    ASSERT_TRUE(ReadWindowBlock(stream, window));
    EXPECT_EQ(window.GetType(), 2);
    // The length is reached through a pointer that may be null, so this has to stop the test
    // before the dereference below.
    ASSERT_NE(window.GetLength(), nullptr);
    EXPECT_EQ(*window.GetLength(), 100.0f);
}

TEST(NestedRecordsTest, AdaptiveToleranceFollowsTheSpeed)
{
    AdaptiveTolerance t;
    t.severityType = SEVERITY_BY_SPEED;
    // Update works out the limits once and then switches the type to absolute, so the results
    // stand as fixed numbers afterwards. Here danger is twice the warning limit: 0.66 and 1.32.
    t.Update(20.0, 40.0);
    EXPECT_NEAR(t.warning, 0.66, 1e-12);
    EXPECT_NEAR(t.danger, 1.32, 1e-12);
    EXPECT_NEAR(t.ref100, 1.32, 1e-12);
    EXPECT_EQ(t.severityType, SEVERITY_ABSOLUTE);

    AdaptiveTolerance high;
    high.severityType = SEVERITY_BY_SPEED;
    high.multiplier = 2.0;
    high.Update(100.0, 200.0);
    EXPECT_NEAR(high.warning, 2.2, 1e-12);

    AdaptiveTolerance fixed;
    // The severity type was left at its default here, so Update must not touch a single field
    // compared by Equals.
    fixed.Update(20.0, 40.0);
    EXPECT_TRUE(fixed.Equals(AdaptiveTolerance{}));

    AdaptiveTolerance live;
    live.severityType = SEVERITY_BY_SPEED;
    // Unlike Update, this keeps the by-speed type, so the limits can be worked out again when the
    // speed changes.
    live.UpdateForSpeed(5.0);
    EXPECT_NEAR(live.warning, 0.22, 1e-12);
    EXPECT_EQ(live.severityType, SEVERITY_BY_SPEED);
}

TEST(NestedRecordsTest, AdaptiveToleranceJsonKeepsMissingKeysAndNaNEquality)
{
    AdaptiveTolerance t;
    // JSON has no number for infinity or NaN. The infinite limit is stored as the text "Infinity",
    // and the reader has to turn such text back into a double.
    t.warning = std::numeric_limits<double>::infinity();
    t.danger = std::numeric_limits<double>::quiet_NaN();
    Json::Value json(Json::objectValue);
    t.WriteJson(json);
    EXPECT_EQ(json["warning"].asString(), "Infinity");
    AdaptiveTolerance read;
    ASSERT_TRUE(read.ReadJson(json));
    EXPECT_TRUE(read.Equals(t));  // two NaN limits count as equal

    Json::Value partial(Json::objectValue);
    // Only one key is present. Reading changes that field, leaves the warning limit at its default
    // 1.0 and still succeeds; a value that is not an object, like the 3 below, is refused.
    partial["ref100"] = 9.0;
    AdaptiveTolerance kept;
    ASSERT_TRUE(kept.ReadJson(partial));
    EXPECT_EQ(kept.ref100, 9.0);
    EXPECT_EQ(kept.warning, 1.0);
    EXPECT_FALSE(kept.ReadJson(Json::Value(3)));
}

TEST(NestedRecordsTest, JsonFieldsRejectValuesOutsideTheirRange)
{
    Json::Value o(Json::objectValue);
    // The values sit on the edges of the target types: 255 and 256 around the byte limit, -1 below
    // the unsigned range, and 4294967296 one above the largest 32-bit unsigned number. A real
    // number passes if it is whole, so 3.0 is accepted and 3.5 is not.
    o["b256"] = 256;
    o["b255"] = 255;
    o["neg"] = -1;
    o["real"] = 3.0;
    o["frac"] = 3.5;
    o["big"] = Json::UInt64(4294967296ULL);
    o["inf"] = "-Infinity";
    o["text"] = "x";
    o["flag"] = 2;
    struct Case {
        const char* key;
        bool byteOk;
        bool unsignedOk;
        bool intOk;
    };
    const Case cases[] = {
        {"b256", false, true, true}, {"b255", true, true, true},  {"neg", false, false, true},
        {"real", true, true, true},  {"frac", false, false, false}, {"big", false, false, false},
        {"text", false, false, false}, {"missing", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Preset to 42 so that a refused value can be seen to leave the target alone. Cutting 256
        // down to a byte would give 0.
        std::uint8_t byte = 42;
        std::uint32_t word = 42;
        std::int32_t integer = 42;
        EXPECT_EQ(GetIfPresent(o, c.key, byte), c.byteOk);
        EXPECT_EQ(GetIfPresent(o, c.key, word), c.unsignedOk);
        EXPECT_EQ(GetIfPresent(o, c.key, integer), c.intOk);
        if (!c.byteOk) {
            EXPECT_EQ(byte, 42);  // never the low 8 bits of a larger value
        }
    }
    float f = 0.0f;
    // Text is accepted for a float when it names an infinity; other text, such as "x", is refused.
    EXPECT_TRUE(GetIfPresent(o, "inf", f));
    EXPECT_TRUE(std::isinf(f) && f < 0);
    EXPECT_FALSE(GetIfPresent(o, "text", f));
    bool flag = false;
    EXPECT_TRUE(GetIfPresent(o, "flag", flag));
    EXPECT_TRUE(flag);
    std::int32_t kind = 5;
    // An enum value of -1 is ignored and the old 5 stays. This matches the writer, which stores
    // enums as unsigned numbers, as the last check of this test shows.
    GetEnumIfPresent(o, "neg", kind);
    EXPECT_EQ(kind, 5);

    Json::Value out(Json::objectValue);
    SetJson(out, "f", std::numeric_limits<float>::infinity());
    SetJson(out, "b", std::uint8_t{200});
    SetEnumJson(out, "e", 3);
    float back = 0.0f;
    EXPECT_TRUE(GetIfPresent(out, "f", back));
    EXPECT_TRUE(std::isinf(back));
    EXPECT_EQ(out["b"].asUInt(), 200U);
    EXPECT_TRUE(out["e"].isUInt());
}

TEST(NestedRecordsTest, SettingsRecordBlock)
{
    SettingsRecord record;
    record.dataSize = 5;
    record.leadWord = 9;
    EXPECT_TRUE(SameBytes(WriteToBytes(record), FixtureBlock("settings_record")));
    // Writing puts the data size back to 200 in the record itself, whatever it held before; here
    // it was 5.
    EXPECT_EQ(record.dataSize, 200U);
    km7test::ExpectTruncationsHandled<SettingsRecord>(FixtureBlock("settings_record"), "settings_record");

    const Bytes idOnly = LittleEndian<std::int32_t>({8, 77});
    SettingsRecord read;
    // Set to a nonzero value first, so the 0 expected below proves that the reader resets fields
    // the short block does not contain instead of keeping old ones.
    read.word1 = 5;
    ASSERT_TRUE(ReadFromBytes(read, idOnly));
    EXPECT_EQ(read.id, 77);
    EXPECT_EQ(read.word1, 0U);
    EXPECT_EQ(read.dataSize, 200U);

    SettingsRecord a;
    SettingsRecord b;
    // The lead word takes no part in the comparison, so records that differ only there are equal.
    b.leadWord = 3;
    EXPECT_TRUE(EqualSettings(a, b));
    a.dataSize = 4;
    b.dataSize = 4;
    b.data[10] = 1;  // beyond dataSize
    EXPECT_TRUE(EqualSettings(a, b));
    // Index 3 is the last byte within a data size of 4, so this difference counts, while the one
    // at index 10 did not.
    b.data[3] = 1;
    EXPECT_FALSE(EqualSettings(a, b));
    a.leadWord = 1;
    // Reset brings the data size from 4 back to 200 but leaves the lead word as it was.
    a.Reset();
    EXPECT_EQ(a.leadWord, 1U);
    EXPECT_EQ(a.dataSize, 200U);
}

TEST(NestedRecordsTest, BoundedReadsOfBytesAndBooleans)
{
    // Length 8, then four payload bytes. The flag takes the 2 and reads as true, the raw byte
    // takes the 7, and two bytes remain for an array of four.
    Bytes block = {8, 0, 0, 0, 2, 7, 255, 0};
    StreamMem stream;
    stream.Attach(block.data(), static_cast<std::uint32_t>(block.size()));
    StreamChunkReader reader;
    ASSERT_TRUE(reader.Begin(stream));
    bool flag = false;
    std::uint8_t raw = 0;
    std::array<std::uint8_t, 4> rest{9, 9, 9, 9};
    ASSERT_TRUE(bounded::ReadU8(reader, flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(bounded::ReadBytes(reader, raw));
    EXPECT_EQ(raw, 7);
    ASSERT_TRUE(bounded::ReadByteArray(reader, rest.data(), rest.size()));
    EXPECT_EQ(rest, (std::array<std::uint8_t, 4>{255, 0, 9, 9}));  // past the end: kept
    EXPECT_TRUE(reader.End());
}

TEST(NestedRecordsTest, RecordVectorCounts)
{
    struct Case {
        const char* name;
        Bytes payload;
        bool ok;
        std::size_t count;
    };
    const Bytes element = LittleEndian<std::uint32_t>({8, 3});
    // Announces two elements but carries one: the count word 2 is followed by a single 8-byte
    // element block.
    Bytes countTwo = LittleEndian<std::uint32_t>({2});
    countTwo.insert(countTwo.end(), element.begin(), element.end());
    const Case cases[] = {
        {"empty block: no elements", {}, true, 0},
        // The element past the end is appended with its defaults.
        {"count 2, block ends after the first", countTwo, true, 2},
        // The 8 bytes left can hold at most two (empty) element blocks.
        {"count far beyond the block", LittleEndian<std::uint32_t>({0xFFFFFFF0U, 8, 3}), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with two elements so that the empty block has to clear the vector, not merely
        // leave it alone.
        std::vector<Element> elements(2);
        EXPECT_EQ(ReadVectorBlock(c.payload, elements), c.ok);
        EXPECT_EQ(elements.size(), c.count);
        if (c.count == 2) {
            EXPECT_EQ(elements[0].value, 3U);
            EXPECT_EQ(elements[1].value, 7U);
        }
    }
    // A damaged length word claiming 4 GB: the 5 bytes the stream still holds bound the count,
    // so a huge count reserves nothing.
    {
        std::vector<Element> elements(2);
        EXPECT_FALSE(ReadVectorBlock(LittleEndian<std::uint32_t>({0xFFFFFFFFU}), elements, 0xFFFFFFF0U));
        EXPECT_TRUE(elements.empty());
        EXPECT_LT(elements.capacity(), 1024U);
        // Nine bytes in all, of which Begin consumes the four of the length word. Five remain, far
        // fewer than the length claims.
        Bytes damaged = LittleEndian<std::uint32_t>({0xFFFFFFF0U, 0x7FFFFFFFU});
        damaged.push_back(9);
        StreamMem stream;
        stream.Attach(damaged.data(), static_cast<std::uint32_t>(damaged.size()));
        StreamChunkReader reader;
        ASSERT_TRUE(reader.Begin(stream));
        EXPECT_EQ(bounded::RemainingBytes(reader, stream), 5);
    }
    const std::vector<Element> a(2);
    std::vector<Element> b(2);
    // Four bytes for the count plus two elements of 8 bytes each.
    EXPECT_EQ(bounded::StoredVectorSize(a), 20U);
    EXPECT_TRUE(bounded::EqualRecordVectors(a, b));
    b[1].value = 1;
    EXPECT_FALSE(bounded::EqualRecordVectors(a, b));
    // Null pointers are equal for length 0 and unequal for length 1; neither case may read through
    // them.
    EXPECT_TRUE(bounded::EqualByteArrays(nullptr, nullptr, 0));
    EXPECT_FALSE(bounded::EqualByteArrays(nullptr, nullptr, 1));
}

TEST(NestedRecordsTest, OverLongTextIsSkippedNotReadAsTheNextField)
{
    // Block: text of 4 code units "ABCD", then a u32 field 0x11223344.
    Bytes block = LittleEndian<std::uint32_t>({4 + 4 + 8 + 4, 8});
    for (const char c : std::string("ABCD")) {
        block.push_back(static_cast<std::uint8_t>(c));
        block.push_back(0);
    }
    const Bytes field = LittleEndian<std::uint32_t>({0x11223344});
    block.insert(block.end(), field.begin(), field.end());
    StreamMem stream;
    stream.Attach(block.data(), static_cast<std::uint32_t>(block.size()));
    StreamChunkReader reader;
    ASSERT_TRUE(reader.Begin(stream));
    std::u16string text;
    // The limit of 2 counts code units. It shortens the result but not the distance moved: all 8
    // text bytes are passed over. Stopping after "AB" would make the next field read "CD" as
    // 0x00440043.
    ASSERT_TRUE(bounded::ReadBoundedText(reader, stream, text, 2));
    EXPECT_EQ(text, u"AB");
    std::uint32_t next = 0;
    ASSERT_TRUE(reader.ReadValue(next));
    EXPECT_EQ(next, 0x11223344U);

    // A byte count beyond the block fails before anything is allocated.
    Bytes damaged = LittleEndian<std::uint32_t>({12, 0x7FFFFFFF, 0});
    stream.Attach(damaged.data(), static_cast<std::uint32_t>(damaged.size()));
    StreamChunkReader second;
    ASSERT_TRUE(second.Begin(stream));
    EXPECT_FALSE(bounded::ReadBoundedText(second, stream, text, 64));
    // The cause of the failure is left in the stream's error, not just in the return value.
    EXPECT_EQ(stream.error, FileErrorCode::StructSizeError);

    // No zero byte in the array, so the given size alone ends the view. In the second array the
    // zero at index 1 ends it and the bytes behind it are ignored.
    const std::uint8_t full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(bounded::FixedTextView(full, 4), "abcd");
    const std::uint8_t shortText[4] = {'a', 0, 'c', 'd'};
    EXPECT_EQ(bounded::FixedTextView(shortText, 4), "a");
}
