#include "instrument/ConfigRecordMapping.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace {

using Tools::DcChannelKeys;
using Tools::SensorKeys;
using Tools::TachoKeys;

SensorKeys Sensor(bool icp, float sensitivity, float angle, std::uint8_t gap, std::string name, k6120::Unit unit,
                  int sourceType, int sn, int channel, float sourceSensitivity)
{
    SensorKeys keys;
    keys.icp = icp;
    keys.sensitivity = sensitivity;
    keys.angle = angle;
    keys.gapChannel = gap;
    keys.name = std::move(name);
    keys.unit = unit;
    keys.sourceType = sourceType;
    keys.sourceSn = sn;
    keys.sourceChannel = channel;
    keys.sourceSensitivity = sourceSensitivity;
    return keys;
}

// The factory defaults of the keys and of the records must describe the same channel, or a
// channel never saved would change on its first save.
TEST(ConfigRecordMapping, DefaultsAgree)
{
    EXPECT_EQ(Tools::ToSensorKeys(k6120::SensorSettings::Default()), SensorKeys{});
    EXPECT_EQ(Tools::ToDcChannelKeys(k6120::DcSensorSettings::Default()), DcChannelKeys{});
    EXPECT_EQ(Tools::ToTachoKeys(k6120::TachoSettings::Default()), TachoKeys{});
    EXPECT_TRUE(Tools::ToSensorSettings(SensorKeys{}).Equals(k6120::SensorSettings::Default()));
    EXPECT_TRUE(Tools::ToDcSensorSettings(DcChannelKeys{}).Equals(k6120::DcSensorSettings::Default()));
    EXPECT_TRUE(Tools::ToTachoSettings(TachoKeys{}).Equals(k6120::TachoSettings::Default()));
}

TEST(ConfigRecordMapping, SensorRoundTrip)
{
    const std::vector<SensorKeys> cases = {
        SensorKeys{},
        Sensor(false, 10.2f, 45.0f, 3, "Motor DE", k6120::UNIT_MM_S, 0, 0, 0, 1.0f),
        Sensor(true, 0.001f, 0.0f, 0, "\xC3\xA9tage 2 \xE2\x82\xAC", k6120::UNIT_MV, 0, 0, 0, 1.0f),
        Sensor(false, 100.0f, FLT_MAX, 255, "wireless", k6120::UNIT_G, 1, 1234567, 2, 0.75f),
        // The serial number is a signed key and an unsigned field: the top bit survives.
        Sensor(true, 5.0f, -90.0f, 7, std::string(127, 'n'), k6120::UNIT_G, 1, -2, -1, 2.5f),
    };
    for (const SensorKeys& keys : cases) {
        SCOPED_TRACE(keys.name);
        const k6120::SensorSettings sensor = Tools::ToSensorSettings(keys);
        EXPECT_EQ(sensor.icp, keys.icp);
        EXPECT_EQ(sensor.dcChannel, keys.gapChannel);
        EXPECT_EQ(sensor.name.Get(), keys.name);
        EXPECT_EQ(sensor.sourceType, keys.sourceType);
        EXPECT_EQ(Tools::ToSensorKeys(sensor), keys);
    }
}

TEST(ConfigRecordMapping, SensorKeepsFieldsTheFileDoesNotStore)
{
    k6120::SensorSettings base;
    base.kind = 9;
    base.output = k6120::SENSOR_OUTPUT_Y;
    base.sourceType = k6120::SENSOR_SOURCE_SORBIT;
    base.sourceSn = 77;
    base.sourceChannel = 1;
    base.ApplySorbitSource();
    ASSERT_TRUE(base.sourceApplied);

    SensorKeys keys = Tools::ToSensorKeys(base);
    keys.name = "renamed";
    k6120::SensorSettings sensor = Tools::ToSensorSettings(keys, base);
    EXPECT_EQ(sensor.kind, 9u);
    EXPECT_EQ(sensor.output, k6120::SENSOR_OUTPUT_Y);
    EXPECT_TRUE(sensor.sourceApplied);  // same source: its effective values still hold

    keys.sourceSn = 78;
    sensor = Tools::ToSensorSettings(keys, base);
    EXPECT_FALSE(sensor.sourceApplied);  // another sensor: its values are not taken yet
}

TEST(ConfigRecordMapping, LongNameIsCutAtACharacterStart)
{
    // 126 ASCII bytes and a two-byte character: 128 bytes, one over the limit.
    SensorKeys keys;
    keys.name = std::string(126, 'a') + "\xC3\xA9";
    const k6120::SensorSettings sensor = Tools::ToSensorSettings(keys);
    EXPECT_EQ(sensor.name.Get(), std::string(126, 'a'));

    DcChannelKeys dc;
    dc.name = keys.name;
    EXPECT_EQ(Tools::ToDcSensorSettings(dc).name.Get(), std::string(126, 'a'));
}

TEST(ConfigRecordMapping, DcChannelRoundTrip)
{
    const std::vector<DcChannelKeys> cases = {
        DcChannelKeys{},
        DcChannelKeys{2.5f, -12.0f, 30.0f, "Pressure", k6120::UNIT_MM_S},
        DcChannelKeys{0.004f, 4000.0f, FLT_MAX, "", k6120::UNIT_G},
    };
    k6120::DcSensorSettings base;
    base.output = k6120::SENSOR_OUTPUT_B;
    for (const DcChannelKeys& keys : cases) {
        SCOPED_TRACE(keys.name);
        const k6120::DcSensorSettings sensor = Tools::ToDcSensorSettings(keys, base);
        EXPECT_EQ(sensor.sensitivity, keys.dcSensitivity);
        EXPECT_EQ(sensor.offset, keys.dcOffset);
        EXPECT_EQ(sensor.output, k6120::SENSOR_OUTPUT_B);
        EXPECT_EQ(Tools::ToDcChannelKeys(sensor), keys);
    }
}

TEST(ConfigRecordMapping, TachoRoundTrip)
{
    const std::vector<TachoKeys> cases = {
        TachoKeys{},
        TachoKeys{2.5f, 1, 60.0, 0.1},
        TachoKeys{-0.5f, 0, 0.25, 100.0},
    };
    k6120::TachoSettings base;
    base.legacyPulseCount = 4;
    for (const TachoKeys& keys : cases) {
        const k6120::TachoSettings tacho = Tools::ToTachoSettings(keys, base);
        EXPECT_EQ(tacho.trigTh, keys.trigThreshold);
        EXPECT_EQ(tacho.ppr, keys.pulsesPerRotation);
        EXPECT_EQ(tacho.legacyPulseCount, 4);
        EXPECT_EQ(Tools::ToTachoKeys(tacho), keys);
    }
}

}  // namespace
