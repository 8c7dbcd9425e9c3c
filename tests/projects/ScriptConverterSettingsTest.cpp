#include "projects/ScriptConverter.hpp"

#include "settings/DataType.hpp"
#include "storage/Stream.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

// The settings of old measurements: each old type's values land in the fields of the current
// kind block. The old blocks are put together here byte by byte at the old offsets.

using namespace k6120;

namespace {

// An old measurement block (800 bytes, the first 179 used) of the given type.
struct OldMeas {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(800, 0);

    explicit OldMeas(std::int32_t type)
    {
        bytes[0] = 1;
        I(2, type);
    }
    OldMeas& B(std::size_t at, std::uint8_t v)
    {
        bytes[at] = v;
        return *this;
    }
    OldMeas& I(std::size_t at, std::int32_t v)
    {
        std::memcpy(bytes.data() + at, &v, 4);
        return *this;
    }
    OldMeas& F(std::size_t at, float v)
    {
        std::memcpy(bytes.data() + at, &v, 4);
        return *this;
    }
    std::span<const std::uint8_t> Span() const { return bytes; }
};

struct Case {
    const char* name;
    OldMeas old;
    std::function<void(const DataCellTypeParam&)> check;
};

// A window of the given type whose shift and length the conversion must reset.
bool IsPlainWindow(const WindowParam& w, std::int32_t type)
{
    if (w.GetType() != type) {
        return false;
    }
    return w.GetShift() == nullptr || (*w.GetShift() == 0.0f && *w.GetLength() > 0.0f);
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    cases.push_back({"1 overall", OldMeas(1).I(15, 5).F(27, 2.5f).F(31, 5000.0f).B(35, 3).I(36, 8192).B(6, 7),
                     [](const DataCellTypeParam& d) {
                         const WidebandParam& p = d.block.wideband;
                         EXPECT_EQ(p.detectType, 3);  // old 5 through table A
                         EXPECT_FLOAT_EQ(p.highpass, 2.5f);
                         EXPECT_FLOAT_EQ(p.lowpass, 5000.0f);
                         EXPECT_EQ(p.channel, 3);
                         EXPECT_EQ(p.numSamples, 8192);
                         EXPECT_EQ(p.numAvg, 7u);
                     }});
    cases.push_back({"2 time", OldMeas(2).F(27, 1.0f).F(31, 2000.0f).B(35, 2).I(36, 2048).B(6, 3),
                     [](const DataCellTypeParam& d) {
                         const TimeParam& p = d.block.time;
                         EXPECT_FLOAT_EQ(p.highpass, 1.0f);
                         EXPECT_FLOAT_EQ(p.lowpass, 2000.0f);
                         EXPECT_EQ(p.channel, 2);
                         EXPECT_EQ(p.numSamples, 2048);
                         EXPECT_EQ(p.numAvg, 3u);
                     }});
    cases.push_back({"3 orbit", OldMeas(3).F(27, 99.0f).F(31, 400.0f).B(35, 2).B(36, 3).I(37, 1024).B(6, 2),
                     [](const DataCellTypeParam& d) {
                         const OrbitParam& p = d.block.orbit;
                         EXPECT_FLOAT_EQ(p.highpass, OrbitParam{}.highpass);  // 27 is not an orbit value
                         EXPECT_FLOAT_EQ(p.lowpass, 400.0f);
                         EXPECT_EQ(p.channel, 2);
                         EXPECT_EQ(p.channel2, 3);
                         EXPECT_EQ(p.numSamples, 1024);
                         EXPECT_EQ(p.numAvg, 2u);
                     }});
    cases.push_back({"4 spectrum", OldMeas(4).F(27, 5.0f).F(31, 800.0f).B(35, 1).I(36, 3200).B(6, 8).B(48, 50).I(49, 2),
                     [](const DataCellTypeParam& d) {
                         const SpectrumSpec& p = d.block.spectrum;
                         EXPECT_FLOAT_EQ(p.highpass, 5.0f);
                         EXPECT_FLOAT_EQ(p.range, 800.0f);
                         EXPECT_EQ(p.channel, 1);
                         EXPECT_EQ(p.lines, 3200);
                         EXPECT_EQ(p.numAvg, 8u);
                         EXPECT_EQ(p.overlap, 50);
                         EXPECT_TRUE(IsPlainWindow(p.window, 2));
                     }});
    cases.push_back({"6 speed", OldMeas(6).B(6, 4).B(35, 1), [](const DataCellTypeParam& d) {
                         EXPECT_EQ(d.block.speed.channel, 1);
                         EXPECT_EQ(d.block.speed.numAvg, 4u);
                     }});
    cases.push_back({"7 Tolvek time", OldMeas(7).F(27, 1000.0f).F(31, 2048.0f).B(35, 3).I(36, 16384),
                     [](const DataCellTypeParam& d) {
                         const TolvekTimeParam& p = d.block.tolvekTime;
                         EXPECT_FLOAT_EQ(p.highpass, 1000.0f);
                         EXPECT_FLOAT_EQ(p.fs, 2048.0f);
                         EXPECT_EQ(p.channel, 3);
                         EXPECT_EQ(p.numSamples, 16384);
                     }});
    cases.push_back({"9 orders", OldMeas(9).B(27, 2).B(28, 20).B(41, 1).B(6, 5), [](const DataCellTypeParam& d) {
                         const OrdersKindParam& p = d.block.orders;
                         EXPECT_EQ(p.channel, 2);
                         EXPECT_EQ(p.orders.maxOrder, 20);
                         EXPECT_TRUE(p.orders.halfOrder);
                         EXPECT_EQ(p.numAvg, 5u);
                     }});
    cases.push_back({"10 amplitude and phase", OldMeas(10).B(27, 3).B(6, 6), [](const DataCellTypeParam& d) {
                         EXPECT_EQ(d.block.aps.channel, 3);
                         EXPECT_EQ(d.block.aps.numAvg, 6u);
                     }});
    cases.push_back({"11 frequency response",
                     OldMeas(11).B(27, 2).B(28, 0).F(29, 400.0f).I(33, 400).B(6, 9).B(37, 75).I(38, 2).I(42, 1).I(46, 3),
                     [](const DataCellTypeParam& d) {
                         const FrespParam& p = d.block.fresp;
                         EXPECT_EQ(p.channel, 2);
                         EXPECT_EQ(p.channel2, 0);
                         EXPECT_FLOAT_EQ(p.range, 400.0f);
                         EXPECT_EQ(p.lines, 400);
                         EXPECT_EQ(p.numAvg, 9u);
                         EXPECT_EQ(p.overlap, 75);
                         EXPECT_EQ(p.frespResult, 2);
                         EXPECT_TRUE(IsPlainWindow(p.window, 1));
                         EXPECT_TRUE(IsPlainWindow(p.window2, 3));
                     }});
    cases.push_back({"12 demodulation overall",
                     OldMeas(12).I(15, 2).F(27, 1000.0f).F(31, 10000.0f).B(35, 1).I(36, 4096).B(6, 2),
                     [](const DataCellTypeParam& d) {
                         const DemodWidebandParam& p = d.block.demodWideband;
                         EXPECT_EQ(p.detectType, 1);
                         EXPECT_FLOAT_EQ(p.highpass, 1000.0f);
                         EXPECT_FLOAT_EQ(p.lowpass, 10000.0f);
                         EXPECT_EQ(p.channel, 1);
                         EXPECT_EQ(p.numSamples, 4096);
                         EXPECT_EQ(p.numAvg, 2u);
                     }});
    cases.push_back({"13 demodulation spectrum",
                     OldMeas(13).F(27, 800.0f).F(31, 12000.0f).F(35, 2.0f).F(39, 400.0f).B(43, 3).B(6, 4).I(44, 800).I(57, 7),
                     [](const DataCellTypeParam& d) {
                         const DemodSpecParam& p = d.block.demodSpec;
                         EXPECT_FLOAT_EQ(p.highpass, 800.0f);
                         EXPECT_FLOAT_EQ(p.lowpass, 12000.0f);
                         EXPECT_FLOAT_EQ(p.fminEnv, 2.0f);
                         EXPECT_FLOAT_EQ(p.range, 400.0f);
                         EXPECT_EQ(p.channel, 3);
                         EXPECT_EQ(p.numAvg, 4u);
                         EXPECT_EQ(p.lines, 800);
                         EXPECT_TRUE(IsPlainWindow(p.window, 0));  // unknown window code
                     }});
    cases.push_back({"14 demodulation time", OldMeas(14).F(27, 600.0f).F(31, 6000.0f).B(35, 2).I(36, 512),
                     [](const DataCellTypeParam& d) {
                         const DemodTimeParam& p = d.block.demodTime;
                         EXPECT_FLOAT_EQ(p.highpass, 600.0f);
                         EXPECT_FLOAT_EQ(p.lowpass, 6000.0f);
                         EXPECT_EQ(p.channel, 2);
                         EXPECT_EQ(p.numSamples, 512);
                     }});
    cases.push_back({"15 DC", OldMeas(15).B(27, 3).B(6, 10), [](const DataCellTypeParam& d) {
                         EXPECT_EQ(d.block.dc.channel, 3);
                         EXPECT_EQ(d.block.dc.numAvg, 10u);
                     }});
    cases.push_back({"16 centre line", OldMeas(16).B(27, 1).B(28, 2).B(6, 3), [](const DataCellTypeParam& d) {
                         EXPECT_EQ(d.block.centerLine.channel, 1);
                         EXPECT_EQ(d.block.centerLine.channel2, 2);
                         EXPECT_EQ(d.block.centerLine.numAvg, 3u);
                     }});
    return cases;
}

}  // namespace

TEST(ScriptConverterSettings, EachOldTypeFillsItsKindBlock)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        MeasSettings settings = MeasSettings::Default();
        ASSERT_TRUE(ScriptConverter::ConvertMeasurement(c.old.Span(), settings));
        std::int32_t type = 0;
        std::memcpy(&type, c.old.bytes.data() + 2, 4);
        EXPECT_EQ(settings.definition.dataType, type);
        c.check(settings.definition);
    }
}

TEST(ScriptConverterSettings, UnitSubtypeAndUnusableValues)
{
    struct UnitCase {
        const char* name;
        std::int32_t code;
        std::int32_t subtype;
    };
    const UnitCase codes[] = {{"plain", 0, 0}, {"predefined", 15, 15}, {"manual entry", 1000, 1000},
                              {"16 dropped", 16, 0}, {"negative dropped", -1, 0}};
    for (const UnitCase& c : codes) {
        SCOPED_TRACE(c.name);
        OldMeas old(1);
        old.I(155, c.code).I(7, UNIT_ID_USER).I(11, 4);
        std::memcpy(old.bytes.data() + 159, "mm/s pk", 7);
        MeasSettings settings = MeasSettings::Default();
        ASSERT_TRUE(ScriptConverter::ConvertMeasurement(old.Span(), settings));
        EXPECT_EQ(settings.definition.subtype, c.subtype);
        EXPECT_EQ(settings.definition.block.wideband.unit.GetId(), UNIT_ID_USER);
        EXPECT_EQ(settings.definition.block.wideband.unit.GetUserBytes(), "mm/s pk");
    }

    // A NaN frequency and a zero average count keep the defaults; the other values still come over.
    OldMeas bad(4);
    bad.F(27, std::numeric_limits<float>::quiet_NaN()).F(31, std::numeric_limits<float>::infinity()).I(36, 400).B(6, 0);
    MeasSettings settings = MeasSettings::Default();
    ASSERT_TRUE(ScriptConverter::ConvertMeasurement(bad.Span(), settings));
    EXPECT_FLOAT_EQ(settings.definition.block.spectrum.highpass, SpectrumSpec{}.highpass);
    EXPECT_FLOAT_EQ(settings.definition.block.spectrum.range, SpectrumSpec{}.range);
    EXPECT_EQ(settings.definition.block.spectrum.numAvg, 1u);
    EXPECT_EQ(settings.definition.block.spectrum.lines, 400);
}

TEST(ScriptConverterSettings, UnknownTypeOrShortBlockLeavesTheSettings)
{
    MeasSettings settings = MeasSettings::Default();
    const DataCellTypeParam before = settings.definition;
    EXPECT_FALSE(ScriptConverter::ConvertMeasurement(OldMeas(5).Span(), settings));
    EXPECT_FALSE(ScriptConverter::ConvertMeasurement(OldMeas(17).Span(), settings));
    EXPECT_FALSE(ScriptConverter::ConvertMeasurement(OldMeas(4).Span().first(178), settings));
    EXPECT_EQ(std::memcmp(&settings.definition, &before, sizeof before), 0);
}

TEST(ScriptConverterSettings, WindowCodes)
{
    const std::pair<std::int32_t, std::int32_t> table[] = {{1, 1}, {2, 2}, {3, 3}, {0, 0}, {4, 0}, {-2, 0}};
    for (const auto& [old, type] : table) {
        SCOPED_TRACE(old);
        WindowParam window;
        window.SetType(3);
        *window.GetShift() = 12.0f;
        *window.GetLength() = 0.0f;
        ConvertCodeW(old, window);
        EXPECT_TRUE(IsPlainWindow(window, type));
    }
}

// The settings survive the whole conversion: written into the new script and read back.
TEST(ScriptConverterSettings, ConvertedProjectKeepsTheSpectrumSettings)
{
    km7test::TempDir dir;
    std::filesystem::create_directories(dir / "Plant");
    std::vector<std::uint8_t> script(8, 0);
    const std::int32_t version = 4;
    std::memcpy(script.data(), &version, 4);
    const auto addRecord = [&](std::int32_t id, std::int32_t parent, std::int32_t node, const OldMeas* meas) {
        std::vector<std::uint8_t> r(1024, 0);
        std::memcpy(r.data(), &id, 4);
        std::memcpy(r.data() + 4, "Node", 4);
        std::memcpy(r.data() + 54, &parent, 4);
        std::memcpy(r.data() + 58, &node, 4);
        if (meas != nullptr) {
            std::copy(meas->bytes.begin(), meas->bytes.end(), r.begin() + 74);
        }
        script.insert(script.end(), r.begin(), r.end());
    };
    OldMeas spectrum(4);
    spectrum.F(27, 5.0f).F(31, 800.0f).B(35, 2).I(36, 3200).B(6, 8).B(48, 50).I(49, 1).I(7, UNIT_ID_G).I(11, 4);
    addRecord(1, 1, 0, nullptr);
    addRecord(2, 1, 1, nullptr);
    addRecord(3, 2, 2, nullptr);
    addRecord(4, 3, 3, &spectrum);
    km7test::WriteAllBytes(dir / "Plant" / "script", script);

    ScriptConverter converter(dir.Wide(), L"Plant", nullptr);
    ASSERT_EQ(converter.Run(), 0);

    StreamFileBuffered in;
    ASSERT_TRUE(in.OpenRead(km7test::WidePath(dir / "Plant" / "script")));
    std::int32_t header[2] = {};
    ASSERT_TRUE(in.Read(header, 8));
    MeasDefinition entry;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(entry.Read(in)) << i;
    }
    ASSERT_EQ(entry.content.itemKind, ItemContent::MEASUREMENT);
    const DataCellTypeParam& d = entry.content.settings.definition;
    ASSERT_EQ(d.dataType, DATA_TYPE_SPEC);
    EXPECT_FLOAT_EQ(d.block.spectrum.highpass, 5.0f);
    EXPECT_FLOAT_EQ(d.block.spectrum.range, 800.0f);
    EXPECT_EQ(d.block.spectrum.channel, 2);
    EXPECT_EQ(d.block.spectrum.lines, 3200);
    EXPECT_EQ(d.block.spectrum.numAvg, 8u);
    EXPECT_EQ(d.block.spectrum.overlap, 50);
    EXPECT_EQ(d.block.spectrum.window.GetType(), 1);
    EXPECT_TRUE(d.block.spectrum.unit.Is(UNIT_ID_G, 4));
}

TEST(ScriptConverterSettings, PointBlockFillsSensorsDcInputsTriggerAndDiameter)
{
    std::vector<std::uint8_t> record(1024, 0);
    const std::int32_t id = 3;
    const std::int32_t node = 2;
    std::memcpy(record.data(), &id, 4);
    std::memcpy(record.data() + 58, &node, 4);
    OldMeas block(0);  // the same byte writer; a point block has no type field
    block.I(2, 0);
    block.B(0, 0);
    // AC sensor 2: kind 7, ICP off, unit m/s² with prefix 4; sensitivity 10.2 mV per unit.
    block.I(42, 7).B(46, 0).I(51, UNIT_ID_METER_PER_SECOND2).I(55, 4).F(142 + 8, 10.2f);
    const double diameter = 0.125;
    std::memcpy(block.bytes.data() + 84, &diameter, 8);
    // Trigger: mode 1, source 3 (amplitude), pretrigger 256, level 0.5 on channel 2, run-up 4, 12.5, 30.
    block.I(92, 1).I(96, 3).I(100, 256).F(104, 0.5f).B(108, 2).I(109, 4).F(113, 12.5f).F(117, 30.0f);
    // DC input 1: 2.5 per mV, offset -4 mV, user unit "bar", output 2.
    const std::size_t dc = 158 + 48;
    block.F(dc, 2.5f).F(dc + 4, -4.0f).I(dc + 12, UNIT_ID_USER).I(dc + 16, 4).I(dc + 40, 2);
    std::memcpy(block.bytes.data() + dc + 20, "bar", 3);
    std::copy(block.bytes.begin(), block.bytes.end(), record.begin() + 74);

    MeasDefinition entry;
    ASSERT_TRUE(ScriptConverter::ConvertRecord(std::span<const std::uint8_t, 1024>(record.data(), 1024), entry));
    const ChannelGroupSettings& group = entry.content.channels;
    EXPECT_EQ(group.acSensors[2].kind, 7u);
    EXPECT_FALSE(group.acSensors[2].icp);
    EXPECT_TRUE(group.acSensors[2].unit.Is(UNIT_ID_METER_PER_SECOND2, 4));
    EXPECT_FLOAT_EQ(group.acSensors[2].sensitivity, 10.2f);
    EXPECT_DOUBLE_EQ(group.diameter.value, 0.125);
    EXPECT_TRUE(group.diameter.unit == ChannelGroupSettings::Default().diameter.unit);
    EXPECT_EQ(group.trigger.trigMode, 1u);
    EXPECT_EQ(group.trigger.trig, 3u);
    EXPECT_EQ(group.trigger.pretrig, 256u);
    EXPECT_FLOAT_EQ(group.trigger.tresholdLevel, 0.5f);
    EXPECT_EQ(group.trigger.tresholdChanel, 2);
    EXPECT_EQ(group.trigger.runupMode, 4u);
    EXPECT_FLOAT_EQ(group.trigger.runupSpeed, 12.5f);
    EXPECT_FLOAT_EQ(group.trigger.runupTime, 30.0f);
    EXPECT_FLOAT_EQ(group.dcSensors[1].sensitivity, 2.5f);
    EXPECT_FLOAT_EQ(group.dcSensors[1].offset, -4.0f);
    EXPECT_EQ(group.dcSensors[1].unit.GetId(), UNIT_ID_USER);
    EXPECT_EQ(group.dcSensors[1].unit.GetUserBytes(), "bar");
    EXPECT_EQ(group.dcSensors[1].output, 2u);
    // Entries left empty in the old block have no sensitivity: the defaults stay, no division by 0.
    EXPECT_FLOAT_EQ(group.dcSensors[0].sensitivity, DcSensorSettings::Default().sensitivity);
    EXPECT_FLOAT_EQ(group.acSensors[0].sensitivity, SensorSettings::Default().sensitivity);
}

// A speed measured in rpm by the old program, for a measurement the old block gives in Hz: the
// converted data are in Hz, since the new block keeps no unit of its own for the value.
TEST(ScriptConverterSettings, SpeedValuesAreGivenInTheMeasurementUnit)
{
    km7test::TempDir dir;
    std::filesystem::create_directories(dir / "Plant" / "data");
    std::vector<std::uint8_t> script(8, 0);
    const std::int32_t version = 4;
    std::memcpy(script.data(), &version, 4);
    for (const std::int32_t node : {0, 3}) {
        std::vector<std::uint8_t> r(1024, 0);
        const std::int32_t id = node == 0 ? 1 : 6;
        std::memcpy(r.data(), &id, 4);
        std::memcpy(r.data() + 58, &node, 4);
        if (node == 3) {
            OldMeas speed(6);
            speed.I(7, UNIT_ID_HZ).I(11, PREFIX_NONE).B(6, 1);
            std::copy(speed.bytes.begin(), speed.bytes.end(), r.begin() + 74);
        }
        script.insert(script.end(), r.begin(), r.end());
    }
    km7test::WriteAllBytes(dir / "Plant" / "script", script);
    std::vector<std::uint8_t> header(131, 0);
    const std::uint32_t id = 6;
    const double rpm = 1500.0;
    const std::int32_t unit[2] = {UNIT_ID_RPM, PREFIX_NONE};
    std::memcpy(header.data(), &id, 4);
    std::memcpy(header.data() + 41, &rpm, 8);
    std::memcpy(header.data() + 49, unit, 8);
    km7test::WriteAllBytes(dir / "Plant" / "data" / "Data_00006.bin", header);

    ScriptConverter converter(dir.Wide(), L"Plant", nullptr);
    ASSERT_EQ(converter.Run(), 0);
    const std::vector<unsigned char> data = km7test::ReadAllBytes(dir / "Plant" / "data" / "Data_00006.bin");
    // The block's 8 data bytes are the file's last ones.
    ASSERT_GE(data.size(), 8u);
    double value = 0.0;
    std::memcpy(&value, data.data() + data.size() - 8, 8);
    EXPECT_NEAR(value, 25.0, 1e-9);
}
