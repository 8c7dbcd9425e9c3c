#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessor.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/DataType.hpp"
#include "text/TextCatalogue.hpp"
#include "platform/WideText.hpp"
#include "units/Unit.hpp"

#include <gtest/gtest.h>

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
    PartialRecord(std::array<bool, 4> on, bool dc) : m_on(on), m_hasDc(dc)
    {
        for (std::size_t i = 0; i < m_ac.size(); ++i) {
            m_ac[i].unit = k6120::UNIT_UM;
            m_ac[i].angle = i % 2 == 0 ? 0.0f : 90.0f;
        }
    }
    std::uint64_t GetBlockCount() const override { return 10; }
    std::uint32_t GetModuleNumber() const override { return 0; }
    const std::wstring& GetFolder() const override { return m_name; }
    const std::wstring& GetName() const override { return m_name; }
    std::wstring GetFileName() const override { return m_name; }
    k6120::SensorSettings* GetAcChannel(std::uint32_t c) override { return &m_ac[c % 4]; }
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

DataCellTypeParam Kind(k6120::DataType kind, std::uint32_t averages)
{
    DataCellTypeParam s;
    s.dataType = kind;
    s.LoadKindDefaults();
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

class BindingChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetInstrument().InitCnt(1, 1);
        slot = GetInstrument().GetModule(0);
        for (std::size_t i = 0; i < 2; ++i) {
            auto& sensor = slot->channels.acSensors[i];
            sensor.unit = k6120::UNIT_UM;
            sensor.sensitivity = 8.0f;
            sensor.angle = i == 0 ? 0.0f : 90.0f;
        }
    }
    void TearDown() override
    {
        slot->kind = SourceKind::Hardware;
        slot->record.reset();
        slot->channels.trigger.trig = 0;
    }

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
        if (const k6120::Unit* unit = c.settings.GetUnitConst()) {
            slot->channels.acSensors[0].unit = *unit;
        }
        const bool bound = Bind(c.settings);
        EXPECT_EQ(bound, c.error.empty());
        if (c.error.empty()) {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : platform::WideToUtf8(errors[0]));
        } else {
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
    std::uint8_t input = 2;
    dcValue.SetChannel(&input);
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
        std::int32_t gapA;
        std::int32_t gapB;
        bool warned;
    };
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
            EXPECT_EQ(status, 4);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(L"is not available for sensor unit"), std::wstring::npos);
        }
    }
}
