/*
 * Checks the stored forms of units, values with units and measurement windows, as binary chunks
 * and as JSON. Fixture bytes are read into objects and the objects are written again, so the
 * layout is compared byte for byte in both directions. A chunk begins with a 4-byte length that
 * counts itself; fields beyond the end of a short chunk take their defaults, and surplus bytes are
 * skipped. JSON behaves differently: missing members leave the object's current values in place,
 * so its starting state matters.
 */
#include "storage/Stream.hpp"
#include "units/MeasWindow.hpp"
#include "units/Unit.hpp"
#include "units/ValueWithUnit.hpp"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

// Fixtures made by data/make_fixtures.py with Python's struct module from the record layouts.
std::vector<std::uint8_t> Fixture(const char* name)
{
    // Binary mode keeps line-ending translation from changing bytes on platforms that do it.
    std::ifstream file(std::string(KM7_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

template <class T>
std::vector<std::uint8_t> Written(const T& record)
{
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    // The stream writes into the local vector through this pointer, so it is detached before the
    // vector is returned.
    stream.AttachVector(&bytes);
    EXPECT_TRUE(record.Write(stream));
    stream.Detach();
    return bytes;
}

// A memory stream over its own copy of the bytes.
class MemoryIn : public StreamMem {
public:
    explicit MemoryIn(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes))
    {
        // The base class is constructed before m_bytes, so attaching has to wait for the
        // constructor body. The stream then reads from the member, which lives as long as the
        // object.
        Attach(m_bytes.data(), static_cast<std::uint32_t>(m_bytes.size()));
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // Empty indentation puts the JSON on one line. JsonCpp keeps object members sorted by name, so
    // the expected strings list them alphabetically.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

Json::Value Parse(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
    return value;
}

}  // namespace

TEST(UnitStoredFormTest, ChunksMatchHandBuiltFixturesAndReadBack)
{
    // The two user units cover both storage forms: bytes tagged as UTF-8 and bytes in the ANSI
    // page.
    Unit utf8User;
    utf8User.SetUserText(std::string("\u00B0C/h"), CODE_PAGE_UTF8);
    Unit ansiUser;
    ansiUser.SetUser(L"\u00B5m/s");
    struct Case {
        const char* fixture;
        Unit unit;
        std::wstring text;
    };
    const Case cases[] = {
        {"unit_mm_s.bin", UNIT_MM_S, L"mm/s"},
        {"unit_user_utf8.bin", utf8User, L"\u00B0C/h"},
        {"unit_user_ansi.bin", ansiUser, L"\u00B5m/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto bytes = Fixture(c.fixture);
        EXPECT_EQ(Written(c.unit), bytes);
        MemoryIn in(bytes);
        // Begins as a different unit from those in the table, so fields that Read failed to set
        // would show in the comparison.
        Unit read(UNIT_ID_G, 2);
        ASSERT_TRUE(read.Read(in));
        EXPECT_EQ(read, c.unit);
        EXPECT_EQ(read.ToText(), c.text);
        // The chunk is 36 bytes including its length field, and the reader must end exactly behind
        // it.
        EXPECT_EQ(in.Position(), 36);
        EXPECT_EQ(Written(read), bytes) << "byte-exact round trip";
    }
}

TEST(UnitStoredFormTest, ShortChunkKeepsDefaultsAndLongChunkIsSkipped)
{
    MemoryIn shortIn(Fixture("unit_short12.bin"));
    Unit unit;
    // Gives the unit a text and code page that the 12-byte chunk does not carry. Read has to reset
    // them to defaults instead of keeping the old values.
    unit.SetUserText("old", 1250);
    ASSERT_TRUE(unit.Read(shortIn));
    EXPECT_EQ(unit, UNIT_UM);
    EXPECT_EQ(unit.GetUserBytes(), "");
    EXPECT_EQ(unit.GetCodePage(), 0);
    std::uint32_t marker = 0;
    // The marker follows the chunk directly, so reading it intact proves that the stream stopped
    // at the chunk's end.
    ASSERT_TRUE(shortIn.Read(&marker, 4));
    EXPECT_EQ(marker, 0xA5A5A5A5u);

    MemoryIn longIn(Fixture("unit_long44.bin"));
    ASSERT_TRUE(unit.Read(longIn));
    EXPECT_EQ(unit, Unit(UNIT_ID_NEWTON, PREFIX_KILO));
    // The chunk is longer than the known fields. The marker is found only if the surplus was
    // skipped by the stored length.
    ASSERT_TRUE(longIn.Read(&marker, 4));
    EXPECT_EQ(marker, 0x5A5A5A5Au);
}

TEST(UnitStoredFormTest, DamagedChunksGiveTheChunkError)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // The lengths are little-endian. The first claims 256 bytes where 8 exist, the second claims 2
    // although the length field alone takes 4, the third has 2 of its 4 bytes, and the last claims
    // 6, which leaves 2 bytes for a 4-byte field.
    const Case cases[] = {
        {"length beyond the data", {0x00, 0x01, 0x00, 0x00, 5, 0, 0, 0}},
        {"length below its own size", {0x02, 0x00, 0x00, 0x00, 5, 0, 0, 0}},
        {"length field cut", {0x24, 0x00}},
        {"field crosses the chunk end", {0x06, 0x00, 0x00, 0x00, 5, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryIn in(c.bytes);
        Unit unit;
        EXPECT_FALSE(unit.Read(in));
        EXPECT_EQ(in.error, 20);
    }
}

TEST(UnitStoredFormTest, TwentyTextBytesWithoutTerminatorStayInsideTheField)
{
    auto bytes = Fixture("unit_user_ansi.bin");
    // Bytes 12 to 31 are the text field. Filling all 20 leaves no terminator, so the reader has to
    // stop at the field size and not run on into the bytes behind it.
    for (int i = 12; i < 32; ++i) {
        bytes[static_cast<std::size_t>(i)] = 'a';
    }
    MemoryIn in(bytes);
    Unit unit;
    ASSERT_TRUE(unit.Read(in));
    EXPECT_EQ(unit.GetUserBytes(), std::string(20, 'a'));
    EXPECT_EQ(unit.ToText(), std::wstring(20, L'a'));
    EXPECT_EQ(Written(unit), bytes);
}

TEST(UnitStoredFormTest, RawRecordCarriesTheSizeFirst)
{
    Unit unit(UNIT_ID_METER_PER_SECOND, PREFIX_MILLI);
    const auto record = unit.ToRecordBytes();
    auto chunk = Fixture("unit_mm_s.bin");
    // The raw record is the chunk with the size member (36) in place of the chunk length.
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin(), record.end()), chunk);
    EXPECT_EQ(Unit::FromRecordBytes(record), unit);
}

TEST(UnitStoredFormTest, JsonForm)
{
    Json::Value out(Json::objectValue);
    UNIT_MM_S.WriteJson(out);
    EXPECT_EQ(Compact(out), R"({"id":5,"prefix":5,"user":""})");

    Unit read;
    read.ReadJson(Parse(R"({"id":5,"prefix":5,"user":""})"));
    EXPECT_EQ(read, UNIT_MM_S);
    EXPECT_EQ(read.GetCodePage(), CODE_PAGE_UTF8);

    // An ANSI user text is written as UTF-8.
    Unit ansi;
    ansi.SetUser(L"\u00B5m/s");
    Json::Value user(Json::objectValue);
    ansi.WriteJson(user);
    EXPECT_EQ(user["user"].asString(), "\u00B5m/s");

    // Members that are missing or of another type leave the fields as they were.
    Unit kept = UNIT_IPS;
    // The id is a string and the prefix is not a whole number, so neither is converted and both
    // fields keep their values.
    kept.ReadJson(Parse(R"({"id":"7","prefix":2.5})"));
    EXPECT_EQ(kept, UNIT_IPS);
    EXPECT_FALSE(kept.ReadJson(Json::Value(3)));

    // A long UTF-8 "user" is cut to whole characters within 19 bytes.
    Unit cut;
    // The text has 12 + 3 × 3 = 21 bytes. Two euro signs bring it to 18, and a third would pass
    // 19, so it is dropped whole.
    cut.ReadJson(Parse("{\"id\":1,\"user\":\"" + std::string(12, 'x') + "\u20AC\u20AC\u20AC\"}"));
    EXPECT_EQ(cut.GetUserBytes().size(), 18u);
    EXPECT_EQ(cut.ToText(), std::wstring(12, L'x') + L"\u20AC\u20AC");
}

TEST(UnitStoredFormTest, ValueWithUnitChunkAndJson)
{
    const ValueWithUnit value(9.80665, UNIT_G);
    const auto bytes = Fixture("value_with_unit.bin");
    EXPECT_EQ(Written(value), bytes);
    MemoryIn in(bytes);
    ValueWithUnit read;
    ASSERT_TRUE(read.Read(in));
    EXPECT_EQ(read, value);

    // A 12-byte chunk holds the value only.
    std::vector<std::uint8_t> shortChunk(bytes.begin(), bytes.begin() + 12);
    shortChunk[0] = 12;
    MemoryIn shortIn(shortChunk);
    ASSERT_TRUE(read.Read(shortIn));
    EXPECT_EQ(read.GetValue(), 9.80665);
    // The object held UNIT_G from the previous read, so this shows that a chunk without a unit
    // resets it.
    EXPECT_EQ(read.GetUnit(), UNIT_NONE);

    Json::Value out(Json::objectValue);
    // JSON has no number for infinity, so the value is written as a string and has to be
    // recognised again on reading.
    ValueWithUnit(-INFINITY, UNIT_MM_S).WriteJson(out);
    EXPECT_EQ(Compact(out), R"({"unit":{"id":5,"prefix":5,"user":""},"value":"-Infinity"})");
    ValueWithUnit back;
    back.ReadJson(out);
    EXPECT_EQ(back, ValueWithUnit(-INFINITY, UNIT_MM_S));
    back.ReadJson(Parse(R"({"value":2.5})"));
    // The unit is missing from this JSON, so mm/s from the read before it stays.
    EXPECT_EQ(back, ValueWithUnit(2.5, UNIT_MM_S));
}

TEST(UnitStoredFormTest, MeasWindowChunkAndJson)
{
    MeasWindow window;
    // The type is set first because a fresh window returns null for its shift, as checked below,
    // and these pointers are dereferenced.
    window.SetType(2);
    *window.GetShift() = -15.5f;
    *window.GetLength() = 250.0f;
    const auto bytes = Fixture("meas_window.bin");
    auto written = Written(window);
    written[8] = 7;  // the reserved field of the fixture
    EXPECT_EQ(written, bytes);

    MemoryIn in(bytes);
    MeasWindow read;
    ASSERT_TRUE(read.Read(in));
    EXPECT_EQ(read, window);
    EXPECT_EQ(read.GetReserved(), 7);
    EXPECT_EQ(Written(read), bytes);

    // A 12-byte chunk: type and reserved, shift and length keep 0 and 100.
    std::vector<std::uint8_t> shortChunk(bytes.begin(), bytes.begin() + 12);
    shortChunk[0] = 12;
    MemoryIn shortIn(shortChunk);
    // The object still holds -15.5 and 250 from the full chunk, so getting 0 and 100 proves that
    // the defaults are restored.
    ASSERT_TRUE(read.Read(shortIn));
    EXPECT_EQ(read.GetType(), 2);
    EXPECT_EQ(*read.GetShift(), 0.0f);
    EXPECT_EQ(*read.GetLength(), 100.0f);

    MeasWindow plain;
    EXPECT_EQ(plain.GetShift(), nullptr);
    Json::Value out(Json::objectValue);
    window.WriteJson(out);
    EXPECT_EQ(Compact(out), R"({"length_ms":250.0,"shift_ms":-15.5,"type":2})");
    // Type 3 makes the shift and length available. The shift is not in the JSON and shows its
    // default of 0.
    plain.ReadJson(Parse(R"({"type":3,"length_ms":80})"));
    EXPECT_EQ(plain.GetType(), 3);
    EXPECT_EQ(*plain.GetLength(), 80.0f);
    EXPECT_EQ(*plain.GetShift(), 0.0f);
}
