/*
 * Exercises sensor, DC sensor and tacho settings in their binary and JSON forms, together with the
 * values derived for Sorbit sources and the lists kept in files. Binary blocks are assembled by
 * hand in SensorBytes and passed through a memory stream by WriteToBytes and ReadFromBytes, so the
 * expected layout does not depend on the writer under test. Reading is expected to reset fields
 * that a short block does not reach, while JSON reading leaves a setting alone when its member is
 * missing or has the wrong type. A Sorbit sensor derives its effective values from source channel
 * and source sensitivity until ApplySorbitSource copies them into the ordinary fields.
 */
#include "settings/SensorSettings.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/Stream.hpp"
#include "support/TempDir.hpp"
#include "utils/FileUtils.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace k6120;

namespace {

// Little-endian bytes made without the record writers.
struct SensorBytes {
    std::vector<std::uint8_t> data;
    // Appends the value's memory as it is, so the type alone decides the field width. Callers name
    // the type where a literal would otherwise have the wrong size, such as Put<std::uint8_t>(1)
    // for one byte instead of four.
    template <class T>
    SensorBytes& Put(T value)
    {
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        data.insert(data.end(), raw, raw + sizeof(T));
        return *this;
    }
    // Adds the characters only, with no count and no terminator. The caller puts the 32-bit count
    // in front.
    SensorBytes& Text(std::string_view text)
    {
        data.insert(data.end(), text.begin(), text.end());
        return *this;
    }
    // A unit takes 36 bytes, its own size field included: 4 for the size, 4 for the id, 4 for the
    // prefix, 20 zeros and a closing 4-byte zero.
    SensorBytes& UnitChunk(std::uint32_t id, std::uint32_t prefix)
    {
        Put<std::uint32_t>(36).Put(id).Put(prefix);
        data.insert(data.end(), 20, 0);
        return Put<std::uint32_t>(0);
    }
};

// A failed write is recorded as a test failure but does not stop the caller, which then gets
// whatever bytes were stored.
std::vector<std::uint8_t> WriteToBytes(const SensorSettings& sensor)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(64);  // an attached vector needs storage before it can grow
    StreamMem stream;
    EXPECT_TRUE(stream.AttachVector(&bytes));
    EXPECT_TRUE(sensor.Write(stream)) << stream.error;
    return bytes;
}

// The bytes come in by value because the stream attaches to a vector it may change, so the
// caller's block stays as it was. The stream error is handed out after successful reads too, if
// the caller asks for it.
template <class R>
bool ReadFromBytes(std::vector<std::uint8_t> bytes, R& record, int* error = nullptr)
{
    StreamMem stream;
    EXPECT_TRUE(stream.AttachVector(&bytes));
    const bool ok = record.Read(stream);
    if (error != nullptr) {
        *error = stream.error;
    }
    return ok;
}

SensorSettings NamedSensor(std::string_view name)
{
    SensorSettings sensor;
    sensor.name.Set(name);
    return sensor;
}

}  // namespace

TEST(SensorSettingsTest, WiredBlockMatchesIndependentBytes)
{
    SensorSettings sensor = NamedSensor("acc");
    sensor.kind = 7;
    sensor.sensitivity = 10.5f;
    sensor.dcChannel = 2;
    sensor.output = SENSOR_OUTPUT_X;
    SensorBytes expected;
    // The size counts itself: 42 bytes of fixed fields, 3 for "acc" and 36 for the unit, 81 in
    // all. The 42 are 17 up to the angle, 1 for the DC channel, 4 for the name count and 20 behind
    // the name.
    expected.Put<std::uint32_t>(42 + 3 + 36).Put<std::uint32_t>(7).Put<std::uint8_t>(1).Put(10.5f).Put(SENSOR_NO_ANGLE);
    expected.UnitChunk(UNIT_ID_G, PREFIX_NONE).Put<std::uint8_t>(2).Put<std::uint32_t>(3).Text("acc");
    // After the name come output, source type, serial, channel and source sensitivity, five fields
    // of 4 bytes. The 3 is the stored value of SENSOR_OUTPUT_X.
    expected.Put<std::uint32_t>(3).Put<std::int32_t>(0).Put<std::uint32_t>(0).Put<std::uint32_t>(0).Put(1.0f);
    EXPECT_EQ(WriteToBytes(sensor), expected.data);
    EXPECT_EQ(sensor.GetBlockSize(), expected.data.size());

    SensorSettings back;
    ASSERT_TRUE(ReadFromBytes(expected.data, back));
    EXPECT_TRUE(back.Equals(sensor));
    // Equals does not look at kind, so it needs a check of its own.
    EXPECT_EQ(back.kind, 7u);
}

// A Sorbit sensor whose source has not been applied stores two units: an invalid one in the usual
// place and the real one as a second chunk.
TEST(SensorSettingsTest, UnappliedSorbitSensorStoresInvalidFirstUnit)
{
    SensorSettings sensor;
    sensor.sourceType = SENSOR_SOURCE_SORBIT;
    sensor.sourceSn = 1234;
    sensor.sourceChannel = 3;
    sensor.unit = Unit(UNIT_ID_PASCAL, PREFIX_NONE);
    std::vector<std::uint8_t> bytes = WriteToBytes(sensor);
    // 42 fixed bytes, an empty name and two unit chunks of 36 bytes each.
    ASSERT_EQ(bytes.size(), 42u + 72u);
    std::uint32_t firstId = 0;
    // The first unit chunk starts at offset 17, behind size, kind, icp, sensitivity and angle.
    // Another 4 bytes skip the chunk's own size, which leads to the id.
    std::memcpy(&firstId, bytes.data() + 17 + 4, 4);
    EXPECT_EQ(firstId, 0xFFFFFFFFu);

    SensorSettings back;
    ASSERT_TRUE(ReadFromBytes(bytes, back));
    EXPECT_TRUE(back.Equals(sensor));  // the second unit replaced the invalid one
    EXPECT_FALSE(back.sourceApplied);

    // Applying the source settles the unit, pascal for channel 3, so the first chunk now carries a
    // valid id.
    sensor.ApplySorbitSource();
    bytes = WriteToBytes(sensor);
    std::memcpy(&firstId, bytes.data() + 17 + 4, 4);
    EXPECT_EQ(firstId, static_cast<std::uint32_t>(UNIT_ID_PASCAL));
}

TEST(SensorSettingsTest, ShortOrDamagedBlocksReadAsFarAsTheyReach)
{
    // Items 1-5 only: the later fields keep their defaults.
    SensorBytes shortBlock;
    // 4 + 4 + 1 + 4 + 4 = 17, so the block ends exactly behind the angle and no field is cut in
    // half.
    shortBlock.Put<std::uint32_t>(17).Put<std::uint32_t>(0).Put<std::uint8_t>(7).Put(50.0f).Put(45.0f);
    // The old name must be gone after the read, which shows that fields beyond the block's end are
    // reset and not merely skipped.
    SensorSettings sensor = NamedSensor("old");
    ASSERT_TRUE(ReadFromBytes(shortBlock.data, sensor));
    EXPECT_TRUE(sensor.icp);  // 7 reads as 1
    EXPECT_EQ(sensor.sensitivity, 50.0f);
    EXPECT_EQ(sensor.angle, 45.0f);
    EXPECT_EQ(sensor.unit, Unit(UNIT_ID_G, PREFIX_NONE));
    EXPECT_EQ(sensor.dcChannel, 255);
    EXPECT_TRUE(sensor.name.Get().empty());
    EXPECT_EQ(sensor.sourceSensitivity, 1.0f);

    // A whole block cut at every byte: never a read outside it; a cut inside a field fails 20.
    SensorSettings full = NamedSensor("cut");
    // An unapplied Sorbit source gives the longest layout, so the cuts also pass through the
    // second unit chunk.
    full.sourceType = SENSOR_SOURCE_SORBIT;
    const std::vector<std::uint8_t> bytes = WriteToBytes(full);
    // Starting at 4 keeps the size field whole. It still states the full length, so the data ends
    // earlier than the block claims.
    for (std::size_t cut = 4; cut < bytes.size(); ++cut) {
        std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        SensorSettings back;
        int error = 0;
        // Both outcomes are allowed, because a cut between two fields may still read. A failure,
        // however, must leave an error code.
        if (!ReadFromBytes(part, back, &error)) {
            EXPECT_NE(error, 0) << "cut " << cut;
        }
    }
}

TEST(SensorSettingsTest, NameOfFullWidthAndOverlongStoredNames)
{
    // 128 bytes fill the stored name completely, so no room can be taken for a terminator.
    const std::string name128(128, 'n');
    SensorSettings sensor = NamedSensor(name128);
    sensor.output = SENSOR_OUTPUT_Z;
    SensorSettings back;
    ASSERT_TRUE(ReadFromBytes(WriteToBytes(sensor), back));
    EXPECT_EQ(back.name.Get(), name128);
    EXPECT_EQ(back.output, SENSOR_OUTPUT_Z);

    // A damaged count of 130: the first 128 bytes are the name, the rest is skipped.
    SensorBytes damaged;
    damaged.Put<std::uint32_t>(42 + 130 + 36).Put<std::uint32_t>(0).Put<std::uint8_t>(1).Put(1.0f).Put(0.0f);
    damaged.UnitChunk(UNIT_ID_G, PREFIX_NONE).Put<std::uint8_t>(0).Put<std::uint32_t>(130).Text(std::string(130, 'x'));
    // These fields come out right only if the reader steps over all 130 name bytes. Stopping after
    // 128 would shift the output and the source sensitivity by two bytes.
    damaged.Put<std::uint32_t>(4).Put<std::int32_t>(0).Put<std::uint32_t>(0).Put<std::uint32_t>(0).Put(2.0f);
    ASSERT_TRUE(ReadFromBytes(damaged.data, back));
    EXPECT_EQ(back.name.Get(), std::string(128, 'x'));
    EXPECT_EQ(back.output, SENSOR_OUTPUT_Y);
    EXPECT_EQ(back.sourceSensitivity, 2.0f);

    // A count beyond the block fails with 20 and reads nothing after it.
    SensorBytes beyond;
    // 17 + 36 + 1 + 4 = 58, so the block ends right behind the name count and has no byte left for
    // the name it announces.
    beyond.Put<std::uint32_t>(58).Put<std::uint32_t>(0).Put<std::uint8_t>(1).Put(1.0f).Put(0.0f);
    beyond.UnitChunk(UNIT_ID_G, PREFIX_NONE).Put<std::uint8_t>(0).Put<std::uint32_t>(0x7FFFFFFF);
    int error = 0;
    EXPECT_FALSE(ReadFromBytes(beyond.data, back, &error));
    EXPECT_EQ(error, FileErrorCode::StructSizeError);
}

TEST(SensorSettingsTest, MatchesAndEquality)
{
    struct Case {
        const char* name;
        float s1, s2;
        bool match;
    };
    // At a sensitivity of 100 a difference of 10 either way still matches, both edges included:
    // 110 and 90 pass, 110.1 and 89.9 do not.
    const Case cases[] = {{"upper edge", 100, 110, true}, {"past upper", 100, 110.1f, false}, {"lower edge", 100, 90, true},
                          {"past lower", 100, 89.9f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SensorSettings a, b;
        a.sensitivity = c.s1;
        b.sensitivity = c.s2;
        EXPECT_EQ(a.Matches(b), c.match);
    }
    // Sensitivities agree here, so the different output alone prevents the match.
    SensorSettings a, b;
    b.output = SENSOR_OUTPUT_A;
    EXPECT_FALSE(a.Matches(b));
    b = a;
    // Kind and sourceApplied are left out of equality, so records differing only in these two
    // count as equal.
    b.kind = 9;
    b.sourceApplied = true;
    EXPECT_TRUE(a.Equals(b));
    // The source types must agree before anything else can match.
    b.sourceType = 5;
    EXPECT_FALSE(a.Matches(b));
    a.sourceType = 5;
    a.sensitivity = 1;
    EXPECT_TRUE(a.Matches(b));  // other source types always match

    SensorSettings keep;
    keep.sourceSn = 77;
    SensorSettings incoming = NamedSensor("x");
    // Takes over the incoming settings, here seen by the name, but keeps the serial number already
    // held.
    keep.AssignKeepSerial(incoming);
    EXPECT_EQ(keep.sourceSn, 77u);
    EXPECT_EQ(keep.name.Get(), "x");
}

TEST(SensorSettingsTest, SorbitDerivedValues)
{
    SensorSettings sensor;
    sensor.sourceType = SENSOR_SOURCE_SORBIT;
    // Stored angle and DC channel get values that the getters must ignore for a Sorbit source, as
    // the loop below expects.
    sensor.sourceSensitivity = 1.5f;
    sensor.angle = 30.0f;
    sensor.dcChannel = 1;
    // r is about 13584.4. Divided by 489 and times 9.80665 it gives about 272.4 for Z, and divided
    // by 154 about 865.0 for X and Y. The source sensitivity of 1.5 then scales these to roughly
    // 408.6 and 1297.6.
    const double r = 13800.0 * 8257536.0 / 8388607.0;
    const float axisZ = static_cast<float>(9.80665 * (r / 489.0));
    const float axisXY = static_cast<float>(9.80665 * (r / 154.0));
    struct Case {
        std::uint32_t channel;
        int unitId;
        float sensitivity;
        const wchar_t* axis;
    };
    // Channels 0, 1 and 2 are the axes Z, Y and X, in that order. The other channels ignore the
    // source sensitivity and report 1.0.
    const Case cases[] = {{0, UNIT_ID_G, 1.5f * axisZ, L"Z"},    {1, UNIT_ID_G, 1.5f * axisXY, L"Y"},
                          {2, UNIT_ID_G, 1.5f * axisXY, L"X"},   {3, UNIT_ID_PASCAL, 1.0f, L"???"},
                          {4, UNIT_ID_TESLA, 1.0f, L"???"},      {5, UNIT_ID_HZ, 1.0f, L"???"},
                          {7, UNIT_ID_NONE, 1.0f, L"???"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        sensor.sourceChannel = c.channel;
        EXPECT_EQ(sensor.GetUnit().GetId(), c.unitId);
        EXPECT_FLOAT_EQ(sensor.GetSensitivity(), c.sensitivity);
        EXPECT_EQ(sensor.GetAngle(), SENSOR_NO_ANGLE);
        EXPECT_EQ(sensor.GetDcChannel(), 255);
        EXPECT_FALSE(sensor.GetIcp());
        EXPECT_EQ(SorbitAxisLetter(c.channel), c.axis);
    }
    sensor.sourceChannel = 0;
    // The scale is the bare r / 489, without the factor 9.80665 and without the source
    // sensitivity.
    EXPECT_NEAR(sensor.GetSorbitScale(), r / 489.0, 1e-12);
    // Until this call only the getters gave the derived values. Now they overwrite the stored
    // fields, so the angle of 30 is lost.
    sensor.ApplySorbitSource();
    EXPECT_TRUE(sensor.sourceApplied);
    EXPECT_FLOAT_EQ(sensor.sensitivity, 1.5f * axisZ);
    EXPECT_EQ(sensor.angle, SENSOR_NO_ANGLE);

    // For a sensor without a Sorbit source, applying does nothing: the flag stays false and the
    // default sensitivity of 100 remains.
    SensorSettings wired;
    wired.ApplySorbitSource();
    EXPECT_FALSE(wired.sourceApplied);
    EXPECT_EQ(wired.GetSorbitChannel(), 0xFFFFFFFFu);
    EXPECT_EQ(wired.GetSensitivity(), 100.0f);
}

TEST(SensorSettingsTest, DescriptionsAndTexts)
{
    SensorSettings sensor = NamedSensor("Motor");
    EXPECT_EQ(sensor.GetText(), "Motor (100 mV / g)");
    // With the name empty, the text is built from the serial number and the axis letter, X for
    // channel 2.
    sensor.name.Set("");
    sensor.sourceType = SENSOR_SOURCE_SORBIT;
    sensor.sourceSn = 4711;
    sensor.sourceChannel = 2;
    EXPECT_EQ(sensor.GetText(), "wireless 4711 / X");

    DcSensorSettings dc;
    // A zero offset is left out of the description, while any sign is kept once there is one to
    // show.
    EXPECT_EQ(dc.GetDescription(), L"1 mV / mV");
    dc.offset = -2.5f;
    EXPECT_EQ(dc.GetDescription(), L"1 mV / mV, -2.5 mV");
    EXPECT_TRUE(IsValidAngle(-360.0f));
    EXPECT_FALSE(IsValidAngle(SENSOR_NO_ANGLE));
}

TEST(SensorSettingsTest, DcAndTachoBlocks)
{
    DcSensorSettings dc;
    dc.name.Set("gap");
    dc.offset = 3.0f;
    std::vector<std::uint8_t> bytes;
    {
        bytes.reserve(64);
        StreamMem stream;
        ASSERT_TRUE(stream.AttachVector(&bytes));
        ASSERT_TRUE(dc.Write(stream));
    }
    // 24 bytes of fixed fields, 3 for the name "gap" and 36 for the unit.
    EXPECT_EQ(bytes.size(), 24u + 3u + 36u);
    DcSensorSettings dcBack;
    ASSERT_TRUE(ReadFromBytes(bytes, dcBack));
    EXPECT_TRUE(dcBack.Equals(dc));

    struct Case {
        const char* name;
        double ppr;
        std::int32_t legacy;
        double expected;
    };
    // The legacy count takes effect when the stored ppr is 1.0, so 1.0 with a count of 4 reads as
    // 4.0. A ppr of 2.5 wins over the same count.
    const Case cases[] = {{"legacy count", 1.0, 4, 4.0}, {"real ppr", 2.5, 4, 2.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SensorBytes tacho;
        // 4 + 4 + 4 + 8 + 8 + 4 = 32 bytes, with the legacy count in front of the real ppr.
        tacho.Put<std::uint32_t>(32).Put(2.0f).Put(c.legacy).Put(c.ppr).Put(0.25).Put<std::int32_t>(1);
        TachoSettings back;
        ASSERT_TRUE(ReadFromBytes(tacho.data, back));
        EXPECT_EQ(back.ppr, c.expected);
        EXPECT_EQ(back.minSpeedHz, 0.25);
        EXPECT_EQ(back.trigEdge, 1);
    }
    TachoSettings tacho;
    tacho.ppr = 3.0;
    tacho.legacyPulseCount = 9;
    bytes.clear();
    {
        bytes.reserve(64);
        StreamMem stream;
        ASSERT_TRUE(stream.AttachVector(&bytes));
        ASSERT_TRUE(tacho.Write(stream));
    }
    EXPECT_EQ(bytes.size(), 32u);
    // Writing replaces the 9 with 1 in the object itself, so the object and its block agree in the
    // comparison below.
    EXPECT_EQ(tacho.legacyPulseCount, 1);
    TachoSettings back;
    ASSERT_TRUE(ReadFromBytes(bytes, back));
    EXPECT_TRUE(back.Equals(tacho));
    TachoSettings nanA, nanB;
    // Two NaN values have to count as equal, which a plain == would deny.
    nanA.ppr = nanB.ppr = std::nan("");
    EXPECT_TRUE(nanA.Equals(nanB));
}

TEST(SensorSettingsTest, JsonRoundTripAndPartialRead)
{
    // The two escaped bytes are one UTF-8 character, so the name also proves that text beyond
    // ASCII survives.
    SensorSettings sensor = NamedSensor("Lager \xC3\xA4");
    sensor.icp = false;
    sensor.sensitivity = 10.0f;
    sensor.unit = Unit(UNIT_ID_METER_PER_SECOND2, PREFIX_NONE);
    sensor.sourceType = SENSOR_SOURCE_SORBIT;
    sensor.sourceSn = 99;
    sensor.sourceChannel = 1;
    sensor.sourceSensitivity = 0.5f;
    Json::Value json(Json::objectValue);
    sensor.WriteJson(json);
    EXPECT_EQ(json.size(), 8u);
    SensorSettings back;
    back.ReadJson(json);
    EXPECT_TRUE(back.Equals(sensor));

    SensorSettings partial;
    Json::Value some(Json::objectValue);
    // JSON has no number for infinity, so it travels as text and has to be turned back into a
    // float.
    some["sensitivity"] = "Infinity";
    some["icp"] = "yes";  // wrong type: left as it was
    // A name of 200 bytes is cut to SENSOR_JSON_NAME_MAX instead of being refused.
    some["name"] = std::string(200, 'a');
    partial.ReadJson(some);
    EXPECT_TRUE(std::isinf(partial.sensitivity));
    EXPECT_TRUE(partial.icp);
    EXPECT_EQ(partial.name.Get().size(), SENSOR_JSON_NAME_MAX);

    TachoSettings tacho;
    tacho.ppr = 2.0;
    Json::Value tachoJson(Json::objectValue);
    tacho.WriteJson(tachoJson);
    TachoSettings tachoBack;
    tachoBack.ReadJson(tachoJson);
    EXPECT_TRUE(tachoBack.Equals(tacho));
}

TEST(SensorSettingsTest, SensorListKeepsLastOfANameAndSortsByName)
{
    Json::Value doc(Json::objectValue);
    Json::Value sensors(Json::arrayValue);
    auto entry = [](const char* name, float sensitivity) {
        Json::Value v(Json::objectValue);
        v["name"] = name;
        v["sensitivity"] = sensitivity;
        return v;
    };
    // Four items give two entries: the nameless one is dropped, and the second "b" with 3 replaces
    // the first with 1.
    sensors.append(entry("b", 1));
    sensors.append(entry("", 5));
    sensors.append(entry("a", 2));
    sensors.append(entry("b", 3));
    doc["sensors"] = sensors;
    SensorList list;
    list.ReadJson(doc);
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Get("b").sensitivity, 3.0f);

    Json::Value out(Json::objectValue);
    list.WriteJson(out);
    ASSERT_EQ(out["sensors"].size(), 2u);
    EXPECT_EQ(out["sensors"][0]["name"].asString(), "a");
    EXPECT_EQ(out["sensors"][1]["name"].asString(), "b");
    // The input had no offset, yet the written entry carries one.
    EXPECT_TRUE(out["sensors"][0].isMember("offset"));

    SensorDescription d = SensorDescription::From(NamedSensor("n"));
    EXPECT_EQ(d.offset, 0.0f);
    SensorSettings s;
    s.AssignFrom(d);
    EXPECT_EQ(s.name.Get(), "n");
}

TEST(SensorSettingsTest, SorbitFilesRoundTrip)
{
    km7test::TempDir dir;
    SensorList list;
    // Get adds an entry when the name is new and returns a reference to it, which is how this
    // empty list is filled.
    list.Get("Pump").sensitivity = 12.0f;
    list.Get("Fan").sourceType = SENSOR_SOURCE_SORBIT;
    const std::wstring sensorsPath = km7test::WidePath(dir / "sensors.json");
    utils::WriteSensorsList(list, sensorsPath, dir.Wide());
    SensorList back;
    utils::ReadSensorsList(back, sensorsPath);
    ASSERT_EQ(back.Entries().size(), 2u);
    EXPECT_EQ(back.Get("Pump"), list.Get("Pump"));
    EXPECT_EQ(back.Get("Fan"), list.Get("Fan"));

    SorbitCommonParams common;
    // The serials are out of order and must come back in the same order. 4000000000 exceeds the
    // signed 32-bit maximum of 2147483647, so they have to be handled as unsigned.
    common.serials = {5, 1, 4000000000u};
    const std::wstring commonPath = km7test::WidePath(dir / "sorbit.json");
    utils::WriteSorbitCommonParams(common, commonPath, dir.Wide());
    SorbitCommonParams commonBack;
    utils::ReadSorbitCommonParams(commonBack, commonPath);
    EXPECT_EQ(commonBack.serials, common.serials);

    Json::Value bad(Json::objectValue);
    // An item that is not a number becomes 0 and keeps its place, so the list still has two
    // serials.
    bad["sns"].append("x");
    bad["sns"].append(7);
    commonBack.ReadJson(bad);
    EXPECT_EQ(commonBack.serials, (std::vector<std::uint32_t>{0, 7}));
    Json::Value missing(Json::objectValue);
    // Without the "sns" member the previous list of two stays.
    commonBack.ReadJson(missing);
    EXPECT_EQ(commonBack.serials.size(), 2u);
}
