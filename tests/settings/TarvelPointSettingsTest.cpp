/*
 * Checks how a measuring point and its spectrum settings are read from JSON and written back.
 * TarvelPointSettings::ReadJson starts from the defaults, so earlier values of the point vanish,
 * while SpectrumSpec::ReadJson called on its own leaves the second channel, second window or
 * centre frequency it finds no member for. That difference decides which tests may reuse an
 * object.
 */
#include "settings/DataCellTypeParam.hpp"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace k6120;

Json::Value TarvelPointParse(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
}

TEST(TarvelPointJson, EmptyObjectGivesTheDefaultImageOverEarlierValues)
{
    TarvelPointSettings point;
    // Set away from the defaults first: a reader that only filled in the members it finds would
    // leave the 17.
    point.machineId = 17;
    point.velSpec.lines = 3;
    point.accTh = 9.0f;
    point.ReadJson(Json::Value(Json::objectValue));
    EXPECT_TRUE(point.Equals(TarvelPointSettings{}));
    EXPECT_EQ(point.machineId, 0u);
    EXPECT_EQ(point.velSpec.highpass, 10.0f);
    EXPECT_EQ(point.velSpec.range, 1600.0f);
    EXPECT_EQ(point.velSpec.lines, 1600);
    EXPECT_TRUE(point.velSpec.unit == UNIT_MM_S);
    EXPECT_EQ(point.accSpec.highpass, 500.0f);
    EXPECT_EQ(point.accSpec.range, 25600.0f);
    EXPECT_EQ(point.accSpec.lines, 6400);
    EXPECT_TRUE(point.accSpec.unit == UNIT_G);
}

TEST(TarvelPointJson, ChannelForms)
{
    // Numbers out of the channel range are refused, not cut to 8 bits: 300 gives 0 and not 44, and
    // -1 gives 0 and not 255. "channel1" and "channel2" win over "channel", whose array form fills
    // both.
    struct Case {
        const char* json;
        int channel;
        int channel2;
    } cases[] = {
        {R"({"channel": [2, 3]})", 2, 3},
        {R"({"channel": [2]})", 2, 1},
        {R"({"channel": []})", 0, 1},
        {R"({"channel": 4})", 4, 1},
        {R"({"channel": [2, 3], "channel2": 5})", 2, 5},
        {R"({"channel": 4, "channel1": 6})", 6, 1},
        {R"({"channel": 256})", 0, 1},
        {R"({"channel": [300, 7]})", 0, 7},
        {R"({"channel": -1, "channel2": 1.5})", 0, 1},
    };
    for (const Case& c : cases) {
        // A new spec for each case, since a second channel missing from the JSON keeps the value
        // it had.
        SpectrumSpec spec;
        spec.ReadJson(TarvelPointParse(c.json));
        EXPECT_EQ(spec.channel, c.channel) << c.json;
        EXPECT_EQ(spec.channel2, c.channel2) << c.json;
    }
}

TEST(TarvelPointJson, WindowsThresholdsAndTheFsAnswer)
{
    SpectrumSpec spec;
    // numAvgLegacy has no member in this JSON, yet reading sets it back to 1.
    spec.numAvgLegacy = 9;
    // The result tells whether the object had an "fs" member. The second window of the array has
    // type 1, but "window2" with type 2 takes precedence.
    const bool hasFs = spec.ReadJson(TarvelPointParse(R"({"window": [{"type": 3}, {"type": 1}], "window2": {"type": 2},
        "lines": 400, "avgnum": 8, "fcenter": 100.5, "truezoom": true, "full": 1})"));
    EXPECT_FALSE(hasFs);
    EXPECT_EQ(spec.window.GetType(), 3);
    EXPECT_EQ(spec.window2.GetType(), 2);
    EXPECT_EQ(spec.lines, 400);
    EXPECT_EQ(spec.numAvg, 8u);
    EXPECT_EQ(spec.centerFreq, 100.5f);
    EXPECT_TRUE(spec.zoomSpectrum);
    EXPECT_TRUE(spec.fullSpectrum);
    EXPECT_EQ(spec.numAvgLegacy, 1);
    EXPECT_TRUE(spec.ReadJson(TarvelPointParse(R"({"fs": 2048})")));
    EXPECT_EQ(spec.fs, 2048.0f);

    TarvelPointSettings point;
    // The string "Infinity" is understood, "inf" is not and gives 0. The id -3 lands in an
    // unsigned field as 4294967293, hence the cast in the check.
    point.ReadJson(TarvelPointParse(R"({"vel_th": "Infinity", "acc_th": "inf", "machine_id": -3,
        "vel_spec": {"fmax": 800}, "machine_severity": {"type": 1, "warning": 4.5}})"));
    EXPECT_TRUE(std::isinf(point.velTh) && point.velTh > 0);
    EXPECT_EQ(point.accTh, 0.0f);
    EXPECT_EQ(static_cast<std::int32_t>(point.machineId), -3);
    EXPECT_EQ(point.velSpec.range, 800.0f);
    EXPECT_EQ(point.machineSeverity.severityType, SEVERITY_BY_SPEED);
    EXPECT_EQ(point.machineSeverity.warning, 4.5);
}

TEST(TarvelPointJson, WrittenFormRoundTripsAndOmitsUnusedMembers)
{
    TarvelPointSettings point;
    point.machineId = 11;
    point.machinePartId = 12;
    point.channel = 5;
    point.direction = 2;
    point.bearingType = 3;
    point.machineType = 4;
    point.bearingSeverity.danger = 7.25;
    point.velSpec.fullSpectrum = true;
    point.velSpec.channel2 = 9;
    point.velSpec.window2.SetType(2);
    point.accSpec.zoomSpectrum = true;
    point.accSpec.centerFreq = 3000.0f;
    point.accSpec.fs = 65536.0f;
    point.diagnosticType = 6;
    point.velTh = 2.5f;
    // JSON has no number for infinity, so it is written as the string "-Infinity" and must come
    // back from that.
    point.accTh = -std::numeric_limits<float>::infinity();

    Json::Value object(Json::objectValue);
    point.WriteJson(object);
    // Only vel_spec is full and only acc_spec is zoomed, so the second channel and the centre
    // frequency are each seen once as needed and once as left out.
    EXPECT_TRUE(object["vel_spec"].isMember("channel1"));
    EXPECT_FALSE(object["vel_spec"].isMember("channel"));
    EXPECT_FALSE(object["vel_spec"].isMember("fcenter"));
    EXPECT_TRUE(object["acc_spec"].isMember("fcenter"));
    EXPECT_FALSE(object["acc_spec"].isMember("channel2"));
    EXPECT_EQ(object["acc_th"].asString(), "-Infinity");

    TarvelPointSettings back;
    back.ReadJson(object);
    EXPECT_TRUE(back.Equals(point));

    // Without full spectrum only the first channel and window are written: the reader's second
    // channel and window stay as they were; without zoom the centre frequency stays too.
    SpectrumSpec plain;
    plain.channel = 3;
    Json::Value written(Json::objectValue);
    plain.WriteJson(written);
    SpectrumSpec reader;
    reader.channel2 = 7;
    reader.window2.SetType(4);
    reader.centerFreq = 123.0f;
    reader.ReadJson(written);
    EXPECT_EQ(reader.channel, 3);
    EXPECT_EQ(reader.channel2, 7);
    EXPECT_EQ(reader.window2.GetType(), 4);
    EXPECT_EQ(reader.centerFreq, 123.0f);
}

}  // namespace
