/*
 * Checks what the base class of the processors demands before it binds to a buffer: channels that
 * exist in one module, sensors whose units, positions and trigger suit the measurement, and a
 * usable tacho. The fixture sets up a small instrument, a test changes its sensors or puts a
 * record in the slot, and Bind then builds a buffer for the settings and returns the status,
 * errors and warnings. A processor kind that accepts everything leaves the decision to the base.
 * The last tests follow a bound processor on into its header and its buffer.
 */
#include "analysis/ChannelRouter.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessor.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/DataType.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "units/UnitLabelTexts.hpp"
#include "text/TextCatalogue.hpp"
#include "platform/WideText.hpp"
#include "units/Unit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using k6120::DataBuffer;
using k6120::DataCellTypeParam;

namespace {

// A kind that accepts every buffer: only the base's checks decide.
class PlainProcessor : public DataProcessor {
public:
    bool Attach(DataBuffer&, int&, ErrorList&, ErrorList&) override { return true; }
    bool Prepare(ChannelRouter&) override { return true; }
    void RestartAveraging() override {}
    void FreeWorkArrays() override {}
    void ProcessSample() override {}
};

// A record holding the AC channels flagged on and, with `dc`, its DC channels; it was measured
// with proximity probes at 0° and 90°.
class PartialRecord : public ModuleRecordFile {
public:
    // The angles repeat in pairs: channels 0 and 2 stand at 0°, channels 1 and 3 at the second
    // angle.
    PartialRecord(std::array<bool, 4> on, bool dc, float secondAngle = 90.0f) : m_on(on), m_hasDc(dc)
    {
        for (std::size_t i = 0; i < m_ac.size(); ++i) {
            m_ac[i].unit = k6120::UNIT_UM;
            m_ac[i].angle = i % 2 == 0 ? 0.0f : secondAngle;
        }
    }
    std::uint64_t GetBlockCount() const override { return 10; }
    std::uint32_t GetModuleNumber() const override { return 0; }
    const std::wstring& GetFolder() const override { return m_name; }
    const std::wstring& GetName() const override { return m_name; }
    std::wstring GetFileName() const override { return m_name; }
    // The sensor is handed out even for a channel that is off, so a caller learns only from
    // IsAcChannelOn that it was not recorded.
    k6120::SensorSettings* GetAcChannel(std::uint32_t c) override { return &m_ac[c % 4]; }
    // A record without DC channels answers null for each of them, which is how the binding can
    // tell.
    k6120::DcSensorSettings* GetDcChannel(std::uint32_t c) override { return m_hasDc ? &m_dc[c % 4] : nullptr; }
    k6120::TachoSettings* GetTacho() override { return &m_tacho; }
    bool IsAcChannelOn(std::uint32_t c) const override { return c < 4 && m_on[c]; }
    bool IsAtStart() const override { return true; }
    bool HasFlag() const override { return false; }

private:
    std::array<bool, 4> m_on;
    bool m_hasDc;
    std::wstring m_name = L"rec";
    std::array<k6120::SensorSettings, 4> m_ac{};
    std::array<k6120::DcSensorSettings, 4> m_dc{};
    k6120::TachoSettings m_tacho{};
};

// Builds settings with the kind's own defaults. The kind has to be set before they are loaded.
DataCellTypeParam Kind(k6120::DataType kind, std::uint32_t averages)
{
    DataCellTypeParam s;
    s.dataType = kind;
    s.LoadKindDefaults();
    // A kind without a number of averages answers null here, and the argument then has no effect.
    if (s.GetNumAvgConst() != nullptr) {
        s.SetNumAvg(&averages);
    }
    return s;
}

// Two-probe orbit in µm on AC channels 0 and 1 (probes at 0° and 90°).
DataCellTypeParam ProbeOrbit()
{
    DataCellTypeParam s = Kind(k6120::DATA_TYPE_ORBIT, 1);
    const k6120::Unit um = k6120::UNIT_UM;
    s.SetUnit(&um);
    std::uint8_t first = 0;
    std::uint8_t second = 1;
    s.SetChannel(&first);
    s.SetChannel2(&second);
    return s;
}

std::wstring KindText(k6120::DataType kind) { return std::wstring(k6120::GetDataTypeName(kind)); }

// Gives each test an instrument of one module whose first two AC sensors are probes in µm at 0°
// and 90°, the simplest set-up that an orbit accepts. The instrument is global, so it is reset
// before and after each test. The processor is declared after the buffer and is thus destroyed
// before it.
class BindingChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetInstrumentForTest();
        GetInstrument().InitCnt(1, 1);
        // Fetched after InitCnt, as the slot belongs to the modules made there. A test that builds
        // the instrument again must fetch its modules anew.
        slot = GetInstrument().GetModule(0);
        for (std::size_t i = 0; i < 2; ++i) {
            auto& sensor = slot->channels.acSensors[i];
            sensor.unit = k6120::UNIT_UM;
            sensor.sensitivity = 8.0f;
            sensor.angle = i == 0 ? 0.0f : 90.0f;
        }
    }
    // Some tests build an instrument of two modules; this leaves a single fresh one for whatever
    // runs next.
    void TearDown() override
    {
        ResetInstrumentForTest();
        GetInstrument().InitCnt(1, 1);
    }

    // Makes a new buffer of the settings' kind and binds the one processor to it. The lists are
    // emptied and the status is set to -1 first, so that nothing from an earlier case can pass for
    // a result of this one.
    bool Bind(const DataCellTypeParam& settings)
    {
        buffer = DataBuffer::CreateByType(settings.dataType, 1, settings);
        EXPECT_NE(buffer, nullptr);
        buffer->GetLiveSettings() = settings;
        errors.clear();
        warnings.clear();
        status = -1;
        return processor.Bind(*buffer, nullptr, status, errors, warnings, nullptr);
    }

    ModuleSlot* slot = nullptr;
    std::unique_ptr<DataBuffer> buffer;
    PlainProcessor processor;
    int status = -1;
    DataProcessor::ErrorList errors;
    DataProcessor::ErrorList warnings;
};

}  // namespace

TEST_F(BindingChecksTest, TheTriggerMustSuitTheAveraging)
{
    struct Case {
        const char* name;
        DataCellTypeParam settings;
        std::uint32_t trigger;  // the module's trigger kind: 0 none, 1 external
        std::wstring error;     // empty: bound
    };
    DataCellTypeParam apsFixed = Kind(k6120::DATA_TYPE_APS, 1);
    const double fixed = 50.0;
    // The fixed frequency is what allows this APS together with an external trigger; the tracked
    // one in the table has none and is refused.
    apsFixed.SetFrequency(&fixed);
    const std::wstring time = KindText(k6120::DATA_TYPE_TIME);
    const std::wstring orders = KindText(k6120::DATA_TYPE_ORDERS);
    const std::wstring aps = KindText(k6120::DATA_TYPE_APS);
    const Case cases[] = {
        {"averaged waveform, no trigger", Kind(k6120::DATA_TYPE_TIME, 4), 0,
         L"measurement (" + time + L") can be averaged only with trigger"},
        {"averaged waveform, external trigger", Kind(k6120::DATA_TYPE_TIME, 4), 1, L""},
        {"single waveform, no trigger", Kind(k6120::DATA_TYPE_TIME, 1), 0, L""},
        {"orders, external trigger", Kind(k6120::DATA_TYPE_ORDERS, 1), 1,
         L"measurement (" + orders + L") is not allowed with external trigger"},
        {"orders, no trigger", Kind(k6120::DATA_TYPE_ORDERS, 1), 0, L""},
        {"tracked APS, external trigger", Kind(k6120::DATA_TYPE_APS, 1), 1,
         L"measurement (" + aps + L") is not allowed with external trigger"},
        {"APS at a fixed frequency, external trigger", apsFixed, 1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slot->channels.trigger.trig = c.trigger;
        // Gives the sensor the unit that is to be measured, so that the unit check passes and only
        // the trigger can decide.
        if (const k6120::Unit* unit = c.settings.GetUnitConst()) {
            slot->channels.acSensors[0].unit = *unit;
        }
        const bool bound = Bind(c.settings);
        EXPECT_EQ(bound, c.error.empty());
        if (c.error.empty()) {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : platform::WideToUtf8(errors[0]));
        } else {
            // Status 6 stands for a trigger that does not suit. The failed binding must also leave
            // the processor without a buffer.
            EXPECT_EQ(status, 6);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], c.error);
            EXPECT_EQ(processor.GetBuffer(), nullptr);
        }
    }
}

TEST_F(BindingChecksTest, ARecordWithoutTheChannelsNamesEachMissingOne)
{
    struct Case {
        const char* name;
        DataCellTypeParam settings;
        std::array<bool, 4> on;
        bool dc;
        std::vector<std::wstring> errors;
    };
    DataCellTypeParam dcValue = Kind(k6120::DATA_TYPE_DC, 1);
    // Channels count from 0 in the settings and from 1 in messages: input 2 is "dc channel 3".
    std::uint8_t input = 2;
    dcValue.SetChannel(&input);
    // Each missing channel gets its own message, in the order A, B. The last case has no DC
    // channels either and still binds, as an orbit does not require them.
    const Case cases[] = {
        {"both orbit channels missing", ProbeOrbit(), {false, false, true, true}, true,
         {L"Record does not contain ac channel 1", L"Record does not contain ac channel 2"}},
        {"second orbit channel missing", ProbeOrbit(), {true, false, false, false}, true,
         {L"Record does not contain ac channel 2"}},
        {"no DC channels in the record", dcValue, {true, true, true, true}, false,
         {L"Record does not contain dc channel 3"}},
        {"all there", ProbeOrbit(), {true, true, false, false}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The kind and the record go together: the slot counts as playing a record, and its
        // channels are then looked up there.
        slot->kind = SourceKind::Record;
        slot->record = std::make_unique<PartialRecord>(c.on, c.dc);
        EXPECT_EQ(Bind(c.settings), c.errors.empty());
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(status, c.errors.empty() ? 0 : 3);
    }
}

TEST_F(BindingChecksTest, GapChannelsComeFromMatchingDcInputsOrAreDroppedWithAWarning)
{
    struct Case {
        const char* name;
        std::uint8_t dcOfSecond;     // DC input named by the second probe (255: none)
        float dcSensitivity;         // of the second probe's DC input
        // The gap channels are indexes of DC inputs; -1 means that the probe has none.
        std::int32_t gapA;
        std::int32_t gapB;
        bool warned;
    };
    // A probe that names no DC input loses only its own gap, without a warning. Inputs that do not
    // match, here 8 against 7 mV/µm, cost both probes their gaps and give a warning, but the orbit
    // itself still binds.
    const Case cases[] = {
        {"both probes paired", 3, 8.0f, 2, 3, false},
        {"second probe names no DC input", 255, 8.0f, 2, -1, false},
        {"second DC input of another sensitivity", 3, 7.0f, -1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& sensors = slot->channels.acSensors;
        auto& dcs = slot->channels.dcSensors;
        sensors[0].dcChannel = 2;
        sensors[1].dcChannel = c.dcOfSecond;
        // Copies unit and position from the probes and sets equal offsets, so that the two inputs
        // can differ only in the sensitivity set below.
        for (std::size_t i = 0; i < 2; ++i) {
            dcs[2 + i].unit = k6120::UNIT_UM;
            dcs[2 + i].angle = sensors[i].angle;
            dcs[2 + i].offset = 0.0f;
        }
        dcs[2].sensitivity = 8.0f;
        dcs[3].sensitivity = c.dcSensitivity;
        ASSERT_TRUE(Bind(ProbeOrbit()));
        EXPECT_EQ(processor.GetGapChannelA(), c.gapA);
        EXPECT_EQ(processor.GetGapChannelB(), c.gapB);
        if (c.gapA >= 0) {
            // mV of the input into µm: 1 / (8 mV/µm).
            EXPECT_DOUBLE_EQ(processor.GetGapGainA(), 1.0 / 8.0);
        }
        if (c.warned) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], L"DC gap channel not set correctly.\nDifferent units, sensitivities or positions defined.");
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
}

TEST_F(BindingChecksTest, ADerivationBindsOnlyForKindsThatDerive)
{
    struct Case {
        const char* name;
        k6120::DataType kind;
        k6120::Unit measured;
        k6120::Unit sensor;
        bool bound;
        std::int32_t order;  // integrations, negative for derivations
    };
    // Going from velocity to acceleration takes one derivation, order -1, which the APS offers and
    // the waveform does not. The other way takes one integration, order +1, which the waveform
    // offers as well.
    const Case cases[] = {
        {"velocity sensor, acceleration waveform", k6120::DATA_TYPE_TIME, k6120::UNIT_G, k6120::UNIT_MM_S, false, 0},
        {"velocity sensor, acceleration APS", k6120::DATA_TYPE_APS, k6120::UNIT_G, k6120::UNIT_MM_S, true, -1},
        {"acceleration sensor, velocity waveform", k6120::DATA_TYPE_TIME, k6120::UNIT_MM_S, k6120::UNIT_G, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slot->channels.acSensors[0].unit = c.sensor;
        DataCellTypeParam settings = Kind(c.kind, 1);
        settings.SetUnit(&c.measured);
        EXPECT_EQ(Bind(settings), c.bound) << (errors.empty() ? "" : platform::WideToUtf8(errors[0]));
        if (c.bound) {
            ASSERT_EQ(processor.GetAcChannels().size(), 1u);
            EXPECT_EQ(processor.GetAcOrder(0), c.order);
        } else {
            // Status 4 stands for a unit that cannot be had from the sensor. The check looks only
            // for the part of the message that does not depend on the kind and the units.
            EXPECT_EQ(status, 4);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(L"is not available for sensor unit"), std::wstring::npos);
        }
    }
}

TEST_F(BindingChecksTest, AnIntegrationNeedsALowFrequencyLimitAboveZero)
{
    struct Case {
        const char* name;
        k6120::DataType kind;
        // An integration divides by the frequency, so a lower limit of 0 Hz has no finite result.
        float fmin;          // the kind's low frequency limit (ignored by kinds without one)
        k6120::Unit sensor;  // measured in mm/s
        std::wstring error;  // empty: bound
    };
    const std::wstring none;
    // The limit matters only if there is something to integrate: the velocity sensor at 0 Hz
    // binds, and so do orders, whatever their limit. Not a number must be refused too, although it
    // compares as neither above nor below zero.
    const Case cases[] = {
        {"acceleration spectrum at 0 Hz", k6120::DATA_TYPE_SPEC, 0.0f, k6120::UNIT_G,
         L"integration is not valid for Fmin 0 Hz"},
        {"acceleration waveform at 0 Hz", k6120::DATA_TYPE_TIME, 0.0f, k6120::UNIT_G,
         L"integration is not valid for Fmin 0 Hz"},
        {"not a number", k6120::DATA_TYPE_SPEC, std::numeric_limits<float>::quiet_NaN(), k6120::UNIT_G, L"*"},
        {"acceleration spectrum at 2 Hz", k6120::DATA_TYPE_SPEC, 2.0f, k6120::UNIT_G, none},
        {"velocity sensor at 0 Hz: nothing to integrate", k6120::DATA_TYPE_SPEC, 0.0f, k6120::UNIT_MM_S, none},
        {"orders integrate per order", k6120::DATA_TYPE_ORDERS, 0.0f, k6120::UNIT_G, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slot->channels.acSensors[0].unit = c.sensor;
        DataCellTypeParam settings = Kind(c.kind, 1);
        settings.SetUnit(&k6120::UNIT_MM_S);
        // Comes after Kind has loaded the defaults, which would otherwise replace the limit under
        // test.
        settings.SetFmin(&c.fmin);
        const bool bound = Bind(settings);
        EXPECT_EQ(bound, c.error.empty()) << (errors.empty() ? "" : platform::WideToUtf8(errors[0]));
        if (bound) {
            // From g to mm/s takes one integration; a sensor already in mm/s takes none.
            EXPECT_EQ(processor.GetAcOrder(0), c.sensor == k6120::UNIT_G ? 1 : 0);
            continue;
        }
        EXPECT_EQ(status, 4);
        EXPECT_EQ(processor.GetBuffer(), nullptr);
        ASSERT_EQ(errors.size(), 1u);
        // The star marks a case whose message is compared only up to the number, as the way
        // not-a-number is printed is left open.
        if (c.error != L"*") {
            EXPECT_EQ(errors[0], c.error);
        } else {
            EXPECT_EQ(errors[0].rfind(L"integration is not valid for Fmin ", 0), 0u);
        }
    }
}

TEST_F(BindingChecksTest, UnitFindingsNameTheKindTheUnitsAndTheChannel)
{
    // Only the second sensor is changed and only the second channel is measured, so a message
    // about the first sensor would be noticed.
    slot->channels.acSensors[1].unit = k6120::UNIT_MM_S;
    DataCellTypeParam settings = Kind(k6120::DATA_TYPE_TIME, 1);
    settings.SetUnit(&k6120::UNIT_G);
    std::uint8_t second = 1;
    settings.SetChannel(&second);
    EXPECT_FALSE(Bind(settings));
    EXPECT_EQ(status, 4);
    // The message names the measured unit first and then the sensor's own, with the channel
    // counted from 1.
    const std::wstring expected = KindText(k6120::DATA_TYPE_TIME) + L" in " + k6120::UNIT_G.ToText() +
                                  L" is not available for sensor unit (" + k6120::UNIT_MM_S.ToText() + L"-ch2)";
    EXPECT_EQ(errors, std::vector<std::wstring>{expected});
}

TEST_F(BindingChecksTest, AWiredSensorCanBeReadAsItsVoltage)
{
    struct Case {
        const char* name;
        std::int32_t sourceType;  // 0 wired, 1 wireless
        bool bound;
        double gain;  // mV per g of the sensor
    };
    // Measured in mV, the gain is the sensitivity itself and not its reciprocal: 1 g gives 100 mV.
    // A wireless sensor has no such voltage, and the same request ends with status 4.
    const Case cases[] = {
        {"wired accelerometer of 100 mV/g", k6120::SENSOR_SOURCE_WIRED, true, 100.0},
        {"wireless sensor: no voltage", k6120::SENSOR_SOURCE_SORBIT, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& sensor = slot->channels.acSensors[0];
        sensor.unit = k6120::UNIT_G;
        sensor.sensitivity = 100.0f;
        sensor.sourceType = c.sourceType;
        DataCellTypeParam settings = Kind(k6120::DATA_TYPE_TIME, 1);
        settings.SetUnit(&k6120::UNIT_MV);
        EXPECT_EQ(Bind(settings), c.bound);
        if (c.bound) {
            EXPECT_DOUBLE_EQ(processor.GetAcGain(0), c.gain);
            EXPECT_EQ(processor.GetAcOrder(0), 0);
        } else {
            EXPECT_EQ(status, 4);
        }
    }
}

TEST_F(BindingChecksTest, PulsesPerRotationMustBeAWholeNumber)
{
    struct Case {
        const char* name;
        double ownPpr;     // the slot's own tacho
        double recordPpr;  // < 0: the slot plays no record
        bool bound;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The check asks for a whole number above zero, so 0, 2.5, infinity and not a number all fail.
    // In the last two cases the slot and its record disagree, and the record's value decides both
    // times.
    const Case cases[] = {
        {"one pulse", 1.0, -1.0, true},
        {"sixty pulses", 60.0, -1.0, true},
        {"two and a half", 2.5, -1.0, false},
        {"none", 0.0, -1.0, false},
        {"not a number", nan, -1.0, false},
        {"infinite", std::numeric_limits<double>::infinity(), -1.0, false},
        {"the record's tacho counts, not the slot's", 1.0, 1.5, false},
        {"a whole count in the record", 0.5, 2.0, true},
    };
    const std::wstring expected =
        L"measurement (" + KindText(k6120::DATA_TYPE_SPEC) + L") is not allowed with pulses per rotation invalid value";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slot->channels.tacho.ppr = c.ownPpr;
        slot->kind = c.recordPpr < 0.0 ? SourceKind::Hardware : SourceKind::Record;
        // Removes the record of the case before, so that a hardware slot is checked without one.
        slot->record.reset();
        if (c.recordPpr >= 0.0) {
            auto record = std::make_unique<PartialRecord>(std::array<bool, 4>{true, true, true, true}, true);
            record->GetTacho()->ppr = c.recordPpr;
            slot->record = std::move(record);
        }
        DataCellTypeParam settings = Kind(k6120::DATA_TYPE_SPEC, 1);
        // The same unit as the sensors of the slot and of the record, so that status 4 can come
        // only from the pulses.
        settings.SetUnit(&k6120::UNIT_UM);
        EXPECT_EQ(Bind(settings), c.bound);
        EXPECT_EQ(Instrument::HasInvalidTachoPpr(*slot), !c.bound);
        // With one module the whole instrument must give the same answer as its only slot.
        EXPECT_EQ(GetInstrument().HasInvalidTachoPpr(), !c.bound);
        if (!c.bound) {
            EXPECT_EQ(status, 4);
            EXPECT_EQ(errors, std::vector<std::wstring>{expected});
        }
    }
}

TEST_F(BindingChecksTest, TwoProbeKindsNeedTheirProbesApart)
{
    struct Case {
        const char* name;
        k6120::DataType kind;
        float angleA;
        float angleB;
        std::wstring error;  // empty: bound
    };
    const std::wstring undefined = L"Positions of sensors are not defined.";
    // The sine of the angle between the probes decides: 90° gives 1 and 45° about 0.707, which are
    // accepted, while 20° gives about 0.342 and 190° about 0.174 in size, which are refused.
    // Probes nearly opposite each other are thus as useless as probes side by side. An angle of
    // 400° is not brought back to 40° but counts as no position.
    const Case cases[] = {
        {"Smax probes 90° apart", k6120::DATA_TYPE_SMAX, 0.0f, 90.0f, L""},
        {"Smax probes 20° apart", k6120::DATA_TYPE_SMAX, 0.0f, 20.0f,
         L"Positions of sensors A = 0\u00B0 and B = 20\u00B0 do not enable orbit graph."},
        {"Smax probes nearly opposite", k6120::DATA_TYPE_SMAX, 10.0f, 200.0f,
         L"Positions of sensors A = 10\u00B0 and B = 200\u00B0 do not enable orbit graph."},
        {"orbit probes 45° apart (sine 0.707)", k6120::DATA_TYPE_ORBIT, 0.0f, 45.0f, L""},
        {"orbit probe without position", k6120::DATA_TYPE_ORBIT, 0.0f, k6120::SENSOR_NO_ANGLE, undefined},
        {"angle beyond a turn", k6120::DATA_TYPE_SMAX, 0.0f, 400.0f, undefined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slot->channels.acSensors[0].angle = c.angleA;
        slot->channels.acSensors[1].angle = c.angleB;
        DataCellTypeParam settings = Kind(c.kind, 1);
        // The unit is the sensors' own, so the unit check passes and the positions are what is
        // judged.
        settings.SetUnit(&k6120::UNIT_UM);
        std::uint8_t first = 0;
        std::uint8_t second = 1;
        settings.SetChannel(&first);
        settings.SetChannel2(&second);
        const bool bound = Bind(settings);
        EXPECT_EQ(bound, c.error.empty()) << (errors.empty() ? "" : platform::WideToUtf8(errors[0]));
        if (!c.error.empty()) {
            // Status 5 stands for the positions of the sensors, whether they are undefined or too
            // close to one line.
            EXPECT_EQ(status, 5);
            EXPECT_EQ(errors, std::vector<std::wstring>{c.error});
        }
    }
}

TEST_F(BindingChecksTest, GapsTakeTheAnglesOfTheirDcInputs)
{
    struct Case {
        const char* name;
        float angleA;
        float angleB;
        bool bound;
    };
    // 90° and 0° are accepted in either order of A and B; 30° and 40° lie only 10° apart, with a
    // sine of about 0.174.
    const Case cases[] = {
        {"inputs 90° apart", 90.0f, 0.0f, true},
        {"inputs on one side", 30.0f, 40.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& inputs = slot->channels.dcSensors;
        for (std::size_t i = 0; i < 2; ++i) {
            inputs[i].unit = k6120::UNIT_UM;
            inputs[i].sensitivity = 8.0f;
        }
        inputs[0].angle = c.angleA;
        inputs[1].angle = c.angleB;
        // The AC sensors' angles do not count for a DC kind.
        slot->channels.acSensors[0].angle = 0.0f;
        slot->channels.acSensors[1].angle = 0.0f;
        // No channels are set here, so the kind's defaults have to lead to the first two DC inputs
        // prepared above. If the AC angles counted, both cases would fail, as those are equal.
        DataCellTypeParam settings = Kind(k6120::DATA_TYPE_CENTER_LINE, 1);
        EXPECT_EQ(Bind(settings), c.bound);
        EXPECT_EQ(status, c.bound ? 0 : 5);
    }
}

TEST_F(BindingChecksTest, TheSpeedKindReadsTheTachoOfItsOwnModule)
{
    // Two measuring devices of one module each: a tacho input per module.
    ResetInstrumentForTest();
    // From here on the slot kept by the fixture is out of date; the test asks the instrument for
    // its modules.
    GetInstrument().InitCnt(2, 2);
    struct Case {
        const char* name;
        std::uint8_t input;  // the speed input: one per module
        k6120::Unit unit;
        int status;
        std::wstring error;
    };
    const std::wstring speed = KindText(k6120::DATA_TYPE_SPEED);
    // The speed input is the index of the module, so with two modules the input 2 is one too many.
    // That gives status 3 for the channel, whereas a unit that is no speed gives status 4.
    const Case cases[] = {
        {"second module in rpm", 1, k6120::UNIT_RPM, 0, L""},
        {"first module in Hz", 0, k6120::UNIT_HZ, 0, L""},
        {"a speed in mm/s", 1, k6120::UNIT_MM_S, 4, speed + L" in " + k6120::UNIT_MM_S.ToText() + L" is not available"},
        {"no such module", 2, k6120::UNIT_RPM, 3, L"incorrect channels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataCellTypeParam settings = Kind(k6120::DATA_TYPE_SPEED, 1);
        settings.SetChannel(&c.input);
        settings.SetUnit(&c.unit);
        EXPECT_EQ(Bind(settings), c.status == 0);
        EXPECT_EQ(status, c.status);
        if (c.status == 0) {
            // The slot must be the one the input names; staying with the first module would fail
            // in the first case.
            EXPECT_EQ(processor.GetModuleSlot(), GetInstrument().GetModule(c.input));
            // The speed comes from the tacho, so no AC channel is taken up.
            EXPECT_TRUE(processor.GetAcChannels().empty());
            EXPECT_TRUE(errors.empty());
        } else {
            EXPECT_EQ(errors, std::vector<std::wstring>{c.error});
        }
    }
}

TEST_F(BindingChecksTest, TheHeaderCarriesTheModuleDiameterInMetres)
{
    struct Case {
        const char* name;
        double value;
        k6120::Unit unit;
        float metres;
    };
    // The header value is in metres: 50 mm is 0.05 and 2 in is 2 × 0.0254 = 0.0508. A unit that is
    // no length gives 0 and does not stop the binding.
    const Case cases[] = {
        {"50 mm", 50.0, k6120::UNIT_MM, 0.05f},
        {"2 in", 2.0, k6120::UNIT_IN, 0.0508f},
        {"not a length", 3.0, k6120::UNIT_G, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slot->channels.diameter.value = c.value;
        slot->channels.diameter.unit = c.unit;
        ASSERT_TRUE(Bind(ProbeOrbit()));
        EXPECT_NEAR(processor.GetHeader().lengthValue, c.metres, 1e-6);
    }
}

TEST(DcConversionTest, CurrentInputsAreDividedByTheInputResistance)
{
    struct Case {
        const char* name;
        bool inMa;
        double resistance;  // ohm
        k6120::Unit channel;
        k6120::Unit measured;
        double gain;
        double offset;
    };
    // A pressure transmitter of 2 mA per bar (or 2 mV per bar), zero at 4.
    const Case cases[] = {
        {"voltage input", false, 250.0, k6120::UNIT_BAR, k6120::UNIT_BAR, 1.0 / 2.0, -4.0 / 2.0},
        {"current input across 250 ohm", true, 250.0, k6120::UNIT_BAR, k6120::UNIT_BAR, 1.0 / 2.0 / 250.0, -4.0 / 2.0},
        {"current input without a resistance", true, 0.0, k6120::UNIT_BAR, k6120::UNIT_BAR, 1.0 / 2.0, -4.0 / 2.0},
        {"current input read in mA", true, 250.0, k6120::UNIT_BAR, k6120::UNIT_MA, 1.0 / 250.0, 0.0},
        {"current input read as its voltage", true, 250.0, k6120::UNIT_BAR, k6120::UNIT_V, 0.001, 0.0},
    };
    // The configuration is global; it is kept here and put back after the last case, as other
    // tests read it too.
    const Tools::InstrumentSettings saved = instrumentConfig.instrument;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Registered anew for each case and before the conversion is computed, which asks whether
        // the input carries a current.
        const auto registration = k6120::IsDcInputInMa.Register([&c] { return c.inMa; });
        instrumentConfig.instrument.dcInputResistorOhm = c.resistance;
        k6120::DcSensorSettings input;
        input.unit = c.channel;
        input.sensitivity = 2.0f;
        input.offset = 4.0f;
        double gain = 0.0;
        double offset = 0.0;
        // The result is gain × mV + offset. At 2 per bar with zero at 4 the voltage input gives mV
        // / 2 - 2. Across 250 ohm the current is mV / 250, so 1000 mV are 4 mA, and 1000 / 500 - 2
        // is 0 bar: the resistance changes the gain but not the offset. A resistance of 0 is not
        // divided by. Read in mA or V, the sensitivity and the zero play no part.
        ASSERT_TRUE(DataProcessor::ComputeDcConversion(c.measured, input, gain, offset));
        // The tolerance of the gain goes with its size, as the gains run down to 0.001; the offset
        // can be 0 and needs a fixed one.
        EXPECT_NEAR(gain, c.gain, 1e-12 * std::fabs(c.gain));
        EXPECT_NEAR(offset, c.offset, 1e-12);
    }
    instrumentConfig.instrument = saved;
}

TEST_F(BindingChecksTest, ChannelsMustExistAndLieInTheMeasurementsModule)
{
    // Two measuring devices of one module each: AC channels 1-4 and 5-8.
    ResetInstrumentForTest();
    GetInstrument().InitCnt(2, 2);
    // Both modules get the same usable probes, so that the channel numbers alone decide.
    for (std::size_t m = 0; m < 2; ++m) {
        for (auto& sensor : GetInstrument().GetModule(m)->channels.acSensors) {
            sensor.unit = k6120::UNIT_UM;
            sensor.angle = 0.0f;
        }
        GetInstrument().GetModule(m)->channels.acSensors[1].angle = 90.0f;
    }
    struct Case {
        const char* name;
        std::uint8_t first;
        std::uint8_t second;
        int status;
        std::vector<std::wstring> errors;
    };
    // The two channels are not treated alike. The first one picks the module, so a first channel
    // outside the instrument gives status 3 with the general message. A second channel outside the
    // instrument gives status 2 and is named, counted from 1: channel 9 is "AC channel 10". One
    // that exists but lies in another module gives status 3 again.
    const Case cases[] = {
        {"both in the first module", 0, 1, 0, {}},
        {"both in the second module", 4, 5, 0, {}},
        {"second beyond the instrument", 0, 9, 2, {L"AC channel 10 does not exist (the instrument has 8)."}},
        {"one in each module", 0, 6, 3, {L"incorrect channels"}},
        {"first beyond the instrument", 8, 1, 3, {L"incorrect channels"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataCellTypeParam settings = ProbeOrbit();
        settings.SetChannel(&c.first);
        settings.SetChannel2(&c.second);
        EXPECT_EQ(Bind(settings), c.status == 0);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(errors, c.errors);
        if (c.status == 0) {
            // Settings count the channels through the whole instrument, the processor within its
            // module: channel 5 is channel 1 of module 1, as 5 / 4 is 1 with 1 left over.
            EXPECT_EQ(processor.GetModuleSlot(), GetInstrument().GetModule(c.first / 4));
            EXPECT_EQ(processor.GetAcChannels(), (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.first % 4),
                                                                            static_cast<std::uint8_t>(c.second % 4)}));
        }
    }
}

TEST_F(BindingChecksTest, ARecordsOwnSensorsGoIntoTheBuffer)
{
    struct Case {
        const char* name;
        float secondAngle;  // of the record's second probe; the first is at 0°
        bool order;         // B lies counter-clockwise of A
    };
    // The order follows the turn from A to B by the shorter way: +90° is counter-clockwise, and
    // 270° is the same position as -90°, hence clockwise.
    const Case cases[] = {
        {"B at 90°", 90.0f, true},
        {"B at -90°", -90.0f, false},
        {"B at 270° is -90°", 270.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The slot itself is set for accelerometers without positions.
        for (auto& sensor : slot->channels.acSensors) {
            sensor.unit = k6120::UNIT_G;
            sensor.angle = k6120::SENSOR_NO_ANGLE;
        }
        slot->kind = SourceKind::Record;
        slot->record = std::make_unique<PartialRecord>(std::array<bool, 4>{true, true, false, false}, true, c.secondAngle);
        // With the slot's own sensors this would fail, as they are in g and have no positions;
        // passing shows that the record's sensors are used.
        ASSERT_TRUE(Bind(ProbeOrbit())) << (errors.empty() ? "" : platform::WideToUtf8(errors[0]));
        EXPECT_EQ(processor.GetAcOrder(0), 0);
        ChannelRouter router;
        // The buffer's sensors are read only after this call, which follows the binding.
        ASSERT_TRUE(processor.VisitInputs(nullptr, router));
        EXPECT_EQ(buffer->GetSensor(0).unit, k6120::UNIT_UM);
        // The angle arrives as the record gives it: 270° stays 270° here, and only the order
        // treats it as -90°.
        EXPECT_EQ(buffer->GetSensor(1).angle, c.secondAngle);
        EXPECT_EQ(processor.GetSensorOrder(), c.order);
    }
}

TEST_F(BindingChecksTest, ReadingsTakeTheSpeedTheStartGaveTheModules)
{
    struct Case {
        const char* name;
        double hz;
        bool valid;
        bool verdixOnly;
        k6120::DataType kind;
        double expected;
    };
    // A speed that is not valid or not finite leaves the fixed speed of 7. An estimate meant for
    // the Verdix kind is different: another kind gets 0 and not the fixed speed.
    const Case cases[] = {
        {"a point's speed", 25.0, true, false, k6120::DATA_TYPE_ORBIT, 25.0},
        {"no speed keeps the fixed one", 25.0, false, false, k6120::DATA_TYPE_ORBIT, 7.0},
        {"a Verdix estimate is not another kind's", 25.0, true, true, k6120::DATA_TYPE_ORBIT, 0.0},
        {"a Verdix estimate is the Verdix kind's", 25.0, true, true, k6120::DATA_TYPE_VERDIX, 25.0},
        {"a non-finite speed is no speed", std::numeric_limits<double>::infinity(), true, false,
         k6120::DATA_TYPE_ORBIT, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fallback differs from both the given speed and 0, so each of the three outcomes can
        // be told apart.
        slot->runBlock.fixedSpeed = 7.0f;
        GetInstrument().SetModulesSpeed(c.hz, c.valid, c.verdixOnly);
        DataCellTypeParam settings = c.kind == k6120::DATA_TYPE_ORBIT ? ProbeOrbit() : Kind(c.kind, 1);
        buffer = DataBuffer::CreateByType(settings.dataType, 1, settings);
        ASSERT_NE(buffer, nullptr);
        buffer->GetLiveSettings() = settings;
        // A new processor for each case, so that a speed left in the header by the case before
        // cannot pass for this one's.
        PlainProcessor fresh;
        ASSERT_TRUE(fresh.Bind(*buffer, nullptr, status, errors, warnings, nullptr))
            << (errors.empty() ? std::string() : platform::WideToUtf8(errors.front()));
        // The speed is checked after a reading has begun, as the binding alone is not what is
        // under test here.
        fresh.BeginReading(nullptr);
        EXPECT_DOUBLE_EQ(fresh.GetHeader().speed, c.expected);
    }
}
