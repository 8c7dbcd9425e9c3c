/*
 * Checks the conversions between the key structures, which mirror the text of the configuration
 * file, and the k6120 records the instrument works with. The usual path is keys to record and
 * back, compared for equality, with some fields checked in between. Since the file does not store
 * every record field, several conversions take a base record that supplies the rest. For a
 * module's set-up the keys are applied onto an existing group instead, and its speed source and
 * diameter travel as JSON texts. Texts that can't be read must leave the present values alone.
 */
#include "instrument/ConfigRecordMapping.hpp"
#include "platform/WideText.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Tools::DcChannelKeys;
using Tools::SensorKeys;
using Tools::TachoKeys;

// Sets the fields that the round trip varies; any other field of the keys keeps its default.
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
    // The opposite direction is checked as well, because a record may hold fields without a key,
    // and these too must come out at their defaults when no base is given.
    EXPECT_TRUE(Tools::ToSensorSettings(SensorKeys{}).Equals(k6120::SensorSettings::Default()));
    EXPECT_TRUE(Tools::ToDcSensorSettings(DcChannelKeys{}).Equals(k6120::DcSensorSettings::Default()));
    EXPECT_TRUE(Tools::ToTachoSettings(TachoKeys{}).Equals(k6120::TachoSettings::Default()));
}

TEST(ConfigRecordMapping, SensorRoundTrip)
{
    // The names cover plain ASCII, two- and three-byte UTF-8 characters, and 127 bytes, the
    // longest name that is kept whole. 255 is the top of the one-byte gap channel.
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
        // Some fields are compared directly, since two conversions that mix up the same pair of
        // fields would cancel out and still pass the round trip.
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
    // kind, output and sourceApplied have no key. They can only survive the way through the keys
    // by being taken from the base passed to ToSensorSettings.
    base.kind = 9;
    base.output = k6120::SENSOR_OUTPUT_Y;
    base.sourceType = k6120::SENSOR_SOURCE_SORBIT;
    base.sourceSn = 77;
    base.sourceChannel = 1;
    // Marks the source as applied, which the next line makes sure of; without that the later
    // checks of the flag would prove nothing.
    base.ApplySorbitSource();
    ASSERT_TRUE(base.sourceApplied);

    SensorKeys keys = Tools::ToSensorKeys(base);
    // A change that has nothing to do with the source must not clear the applied flag.
    keys.name = "renamed";
    k6120::SensorSettings sensor = Tools::ToSensorSettings(keys, base);
    EXPECT_EQ(sensor.kind, 9u);
    EXPECT_EQ(sensor.output, k6120::SENSOR_OUTPUT_Y);
    EXPECT_TRUE(sensor.sourceApplied);  // same source: its effective values still hold

    // The serial number goes from 77 to 78 while the base still describes 77, so the flag may not
    // be carried over from it.
    keys.sourceSn = 78;
    sensor = Tools::ToSensorSettings(keys, base);
    EXPECT_FALSE(sensor.sourceApplied);  // another sensor: its values are not taken yet
}

TEST(ConfigRecordMapping, LongNameIsCutAtACharacterStart)
{
    // 126 ASCII bytes and a two-byte character: 128 bytes, one over the limit.
    SensorKeys keys;
    // A cut at the limit of 127 bytes would leave C3, the first half of the character, and so
    // broken UTF-8. The whole character is dropped instead and 126 bytes remain.
    keys.name = std::string(126, 'a') + "\xC3\xA9";
    const k6120::SensorSettings sensor = Tools::ToSensorSettings(keys);
    EXPECT_EQ(sensor.name.Get(), std::string(126, 'a'));

    // DC channels follow the same rule through their own conversion.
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
    // The output has no key, so each case must get it back from the base.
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
    // Not stored in the file either: the 4 must come from the base, whatever pulses per rotation
    // the keys give.
    base.legacyPulseCount = 4;
    for (const TachoKeys& keys : cases) {
        const k6120::TachoSettings tacho = Tools::ToTachoSettings(keys, base);
        EXPECT_EQ(tacho.trigTh, keys.trigThreshold);
        EXPECT_EQ(tacho.ppr, keys.pulsesPerRotation);
        EXPECT_EQ(tacho.legacyPulseCount, 4);
        EXPECT_EQ(Tools::ToTachoKeys(tacho), keys);
    }
}

// ---- module set-up ---------------------------------------------------------------------------

using Group = k6120::ChannelGroupSettings;

// Fills the source while its concrete type is known, then returns it as the base type that a group
// owns. T has to be named by the caller, because it can't be deduced from a lambda; the generic
// lambdas below then receive a T&.
template <class T>
std::unique_ptr<k6120::SpeedSourceParam> Source(std::function<void(T&)> fill)
{
    auto source = std::make_unique<T>();
    fill(*source);
    return source;
}

// A group whose module-wide fields all differ from the defaults.
Group Changed(std::unique_ptr<k6120::SpeedSourceParam> source, double diameter, k6120::Unit unit)
{
    // Values away from the defaults make a field forgotten in either direction show up as a
    // difference. A new module-wide field that gets a key needs a value here too, or the round
    // trip won't notice when it is lost.
    Group g;
    g.trigger.trig = 2;
    g.trigger.trigMode = 3;
    g.trigger.pretrig = 25;
    g.trigger.tresholdLevel = 0.5f;
    g.trigger.tresholdChanel = 3;
    g.trigger.useAmplTacho = true;
    g.trigger.amplTachoHysteresis = 0.25f;
    g.trigger.runupMode = 1;
    g.trigger.runupSpeed = 2.5f;
    g.trigger.runupTime = 10.0f;
    g.trigger.runupMinSpeed = 5.0f;
    g.trigger.runupMaxSpeed = 150.0f;
    g.trigger.negAveraging = true;
    g.settlingProlongation = 7;
    // The group takes ownership. A null source is allowed and stands for a module without one.
    g.speedSource = std::move(source);
    g.saveStreamSpeed = false;
    g.routeTrigMode = 2;
    g.mpxInterval = 600;
    g.mpxWaitTrigTimeout = 45;
    g.waitTrigTimeout = 30;
    g.diameter.value = diameter;
    g.diameter.unit = unit;
    return g;
}

TEST(ConfigRecordMapping, ModuleSetupDefaultsAgree)
{
    const Tools::MeasSettingsKeys keys = Tools::ToMeasSettingsKeys(Group::Default());
    EXPECT_EQ(keys.speedSource, L"");  // no source: the empty text
    EXPECT_TRUE(keys.saveStreamSpeed);
    EXPECT_EQ(keys.mpxWaitTrigTimeoutSeconds, 10);
    EXPECT_EQ(keys.runupMaxSpeedHz, FLT_MAX);
    // Default keys are applied onto a group where everything was changed. It equals the default
    // only if each stored field is overwritten, and if the empty speed source text removes the
    // source that is there.
    Group g = Changed(Source<k6120::SpeedSourceValueParam>([](auto& s) { s.value = 3.0; }), 2.0, k6120::UNIT_MM);
    Tools::ApplyMeasSettingsKeys(keys, g);
    EXPECT_TRUE(g.Equals(Group::Default()));
}

// Every module-wide field survives the key image; the channels of the group are not touched.
TEST(ConfigRecordMapping, ModuleSetupRoundTrip)
{
    std::vector<Group> cases;
    cases.push_back(Changed(nullptr, 0.0, k6120::Unit()));
    cases.push_back(Changed(Source<k6120::SpeedSourceValueParam>([](auto& s) { s.value = 24.75; }), 0.35, k6120::UNIT_MM));
    cases.push_back(Changed(Source<k6120::SpeedSourceDcParam>([](auto& s) { s.channel = 3; }), 1.5, k6120::UNIT_KG));
    cases.push_back(Changed(Source<k6120::SpeedSourceTachoParam>([](auto& s) { s.board = 1; }), -2.0, k6120::UNIT_MM));
    // This source owns a second one for the line frequency, so the text must nest one source
    // inside the other. HUGE_VAL adds a diameter that JSON can't write as a number.
    cases.push_back(Changed(Source<k6120::SpeedSourceSpectrumWithLineFreqParam>([](auto& s) {
                                s.channel = 2;
                                s.minimumPeakRms = 0.125;
                                s.lineFreqCoef = 2.0;
                                s.lineFreqSpeedSource = std::make_unique<k6120::SpeedSourceServerParam>();
                            }),
                            HUGE_VAL, k6120::UNIT_MM));
    cases.push_back(Changed(Source<k6120::SpeedSourceSpectrumParam>([](auto&) {}), 1e-3, k6120::UNIT_MM));
    for (const Group& original : cases) {
        const Tools::MeasSettingsKeys keys = Tools::ToMeasSettingsKeys(original);
        SCOPED_TRACE(platform::WideToUtf8(keys.speedSource + L" " + keys.diameter));
        EXPECT_EQ(keys.speedSource.find(L'\n'), std::wstring::npos);  // one line of the file
        EXPECT_EQ(keys.diameter.find(L'\n'), std::wstring::npos);
        Group read;
        // Marks a channel of the target group; applying the module keys must leave the mark in
        // place.
        read.acSensors[1].sensitivity = 33.0f;
        Tools::ApplyMeasSettingsKeys(keys, read);
        EXPECT_EQ(read.acSensors[1].sensitivity, 33.0f);
        // The mark has done its work. The original has the default in this channel, so it is put
        // back before the groups are compared as a whole.
        read.acSensors[1] = k6120::SensorSettings::Default();
        EXPECT_TRUE(read.Equals(original));
        // Writing the group that was read gives the same texts again, so a load followed by a save
        // does not alter these keys.
        EXPECT_EQ(Tools::ToMeasSettingsKeys(read), keys);
    }
}

// "speed source" in the form of older files: a kind number, kind 2 with its DC channel.
TEST(ConfigRecordMapping, LegacySpeedSourceTexts)
{
    struct Case {
        std::wstring text;
        int dcChannel;
        bool hasSource;
        std::uint32_t type;
    };
    // An unknown kind depends on the form: a number such as 12 or -1 becomes the common source,
    // while an unknown JSON type gives no source at all. Both count as read, and so does the empty
    // text, which also means no source.
    const std::vector<Case> cases = {
        {L"2", 3, true, k6120::SPEED_SOURCE_DC},
        {L"  7", 0, true, k6120::SPEED_SOURCE_TACHO},
        {L"3 Hz", 0, true, k6120::SPEED_SOURCE_VALUE},  // text after the number is ignored
        {L"0", 0, true, k6120::SPEED_SOURCE_COMMON},
        {L"12", 0, true, k6120::SPEED_SOURCE_COMMON},   // no such kind
        {L"-1", 0, true, k6120::SPEED_SOURCE_COMMON},
        {L"", 0, false, 0},
        {L"{\"type\":\"dc\",\"channel\":5}", 0, true, k6120::SPEED_SOURCE_DC},
        {L"{\"type\":\"no such kind\"}", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.text));
        // Starts with a source in place, so a null pointer afterwards shows that the reader
        // removed it. The returned true only says that the text was understood, not that there is
        // a source.
        std::unique_ptr<k6120::SpeedSourceParam> source = std::make_unique<k6120::SpeedSourceNoSpeedParam>();
        ASSERT_TRUE(Tools::ReadSpeedSourceText(c.text, c.dcChannel, source));
        ASSERT_EQ(source != nullptr, c.hasSource);
        if (source) {
            // The type in the table matters only where a source is expected; the rows without one
            // carry a 0 that is never compared.
            EXPECT_EQ(source->GetType(), c.type);
        }
    }
    std::unique_ptr<k6120::SpeedSourceParam> dc;
    ASSERT_TRUE(Tools::ReadSpeedSourceText(L"2", 3, dc));
    EXPECT_EQ(static_cast<k6120::SpeedSourceDcParam&>(*dc).channel, 3u);
    // The JSON form brings its own channel: 5 wins over the 3 passed in, which serves only the
    // legacy number.
    ASSERT_TRUE(Tools::ReadSpeedSourceText(L"{\"type\":\"dc\",\"channel\":5}", 3, dc));
    EXPECT_EQ(static_cast<k6120::SpeedSourceDcParam&>(*dc).channel, 5u);
}

// A damaged text keeps what the module had: nothing stored before is lost.
TEST(ConfigRecordMapping, UnreadableTextsKeepThePresentValues)
{
    // The last: nested deeper than the JSON parser's limit, which makes it throw.
    for (const std::wstring& text : std::vector<std::wstring>{L"{\"type\":", L"99999999999", L"[1,2]", L"\"dc\"", std::wstring(1001, L'[')}) {
        SCOPED_TRACE(platform::WideToUtf8(text));
        std::unique_ptr<k6120::SpeedSourceParam> source = std::make_unique<k6120::SpeedSourceTachoParam>();
        // The first text breaks off early, and the next three are valid JSON but not objects; the
        // long number is too large for a legacy kind as well. False must go with an untouched
        // source, so the tacho set above has to be there still.
        EXPECT_FALSE(Tools::ReadSpeedSourceText(text, 0, source));
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->GetType(), k6120::SPEED_SOURCE_TACHO);
    }
    Group g = Changed(Source<k6120::SpeedSourceTachoParam>([](auto& s) { s.board = 2; }), 0.5, k6120::UNIT_MM);
    const Group before = g;
    Tools::MeasSettingsKeys keys = Tools::ToMeasSettingsKeys(g);
    // The other keys were made from g itself, so applying them changes nothing, and a difference
    // could only come from these two texts.
    keys.speedSource = L"{broken";
    keys.diameter = L"0.5 mm";
    Tools::ApplyMeasSettingsKeys(keys, g);
    EXPECT_TRUE(g.Equals(before));
}

TEST(ConfigRecordMapping, DiameterTextIsAValueWithItsUnit)
{
    const std::wstring text = Tools::DiameterText({1.5, k6120::UNIT_MM});
    // Only parts of the text are looked for, so the order of its members and the rest of the unit
    // are left open.
    EXPECT_NE(text.find(L"\"value\":1.5"), std::wstring::npos);
    EXPECT_NE(text.find(L"\"unit\":{"), std::wstring::npos);
    k6120::blocks::ValueWithUnitRecord diameter;
    ASSERT_TRUE(Tools::ReadDiameterText(text, diameter));
    EXPECT_EQ(diameter.value, 1.5);
    EXPECT_EQ(diameter.unit, k6120::UNIT_MM);
    // NaN and infinities are texts in JSON.
    const std::wstring nan = Tools::DiameterText({std::nan(""), k6120::UNIT_MM});
    EXPECT_NE(nan.find(L"\"NaN\""), std::wstring::npos);
    ASSERT_TRUE(Tools::ReadDiameterText(nan, diameter));
    // NaN is unequal even to itself, so a comparison by value would fail. The record still held
    // 1.5 from the read above, which shows that the second read replaced it.
    EXPECT_TRUE(std::isnan(diameter.value));
}

TEST(ConfigRecordMapping, MachineAndBearingRoundTrip)
{
    for (const Tools::MachineKeys keys : {Tools::MachineKeys{}, Tools::MachineKeys{3, 1}, Tools::MachineKeys{4, 0}}) {
        EXPECT_EQ(Tools::ToMachineKeys(Tools::ToMachineClass(keys)), keys);
    }
    // A default machine class must give default keys, just as for the channels; otherwise a
    // machine never set up would be saved with other values.
    EXPECT_EQ(Tools::ToMachineKeys(k6120::MachineClass{}), Tools::MachineKeys{});

    k6120::BearingSelection catalogue;
    k6120::BearingRecord record;
    record.kind = 1203;
    record.SetName(u"6205-2RS \u00e9");
    record.extra = 1;
    record.coefficients = {9, 7.94, 39.0, 0, 0.4, 2.3, 3.6, 5.4};
    catalogue.SetFromCatalogue(&record);
    catalogue.option = 1;
    // The same record is taken once from the catalogue and once by its coefficients. Together with
    // an empty selection these give the loop different kinds, which the source key has to carry.
    k6120::BearingSelection geometry;
    geometry.SetFromCoefficients(&record);
    for (const k6120::BearingSelection& selection : {k6120::BearingSelection{}, catalogue, geometry}) {
        const Tools::BearingKeys keys = Tools::ToBearingKeys(selection);
        EXPECT_EQ(keys.source, selection.kind);
        // The option is a number in the selection but a yes or no in the keys; 1 is the value that
        // means yes.
        EXPECT_EQ(keys.rotatingOuter, selection.option == 1);
        EXPECT_TRUE(Tools::ToBearingSelection(keys).Equals(selection));
    }
    const Tools::BearingKeys keys = Tools::ToBearingKeys(catalogue);
    // Fixed values pin down which record field feeds which key: kind goes to ident, extra to flags
    // and the last of the eight coefficients, 5.4, to bpfi. The round trip alone would not notice
    // two of them exchanged.
    EXPECT_EQ(keys.type, L"6205-2RS \u00e9");
    EXPECT_EQ(keys.ident, 1203);
    EXPECT_EQ(keys.flags, 1);
    EXPECT_EQ(keys.bpfi, 5.4);
    // The recently used list has its own key structure, made from a record and not from a
    // selection, so its way there and back is checked separately.
    EXPECT_TRUE(Tools::ToBearingRecord(Tools::ToRecentBearingKeys(record)).Compare(record));
}

}  // namespace
