// What a processor takes from its buffer and its run: the readings one measuring takes, the
// overall value its monitoring values report, and the name its online cell is made with.
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessor.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using k6120::DataBuffer;

namespace {

// A kind whose every sample is one complete reading.
class OneSampleReadings : public DataProcessor {
public:
    bool Attach(DataBuffer&, int&, ErrorList&, ErrorList&) override { return true; }
    bool Prepare(ChannelRouter&) override { return true; }
    void RestartAveraging() override {}
    void FreeWorkArrays() override {}
    std::uint32_t OverallValueCount() const override { return 1; }
    void ProcessSample() override
    {
        if (IsComplete()) {
            return;
        }
        GetHeader().averages += 1;
        std::lock_guard guard(GetBuffer()->Mutex());
        m_readingComplete = 1;
        StoreResult(true, false);
    }
};

class FixedTiming : public DataProcessorTiming {
public:
    void GetTiming(std::uint64_t& t, std::int32_t& bias) const override
    {
        t = 133'000'000'000'000'000ULL;
        bias = 0;
    }
    double GetChannelSpeed(std::uint32_t) const override { return 0.0; }
    const ProcessorChannelStatus& GetChannelStatus() const override { return status; }
    double GetDcValue(std::uint32_t) const override { return 0.0; }
    ProcessorChannelStatus status;
};

// Remembers the name of every cell asked for.
class NamingInterface : public IOnlineInterface {
public:
    std::shared_ptr<IOnlineCell> CreateCell(DataBuffer&, IOnlineCellCmdListener&, const std::wstring& name) override
    {
        names.push_back(name);
        return nullptr;
    }
    void StartServers() override {}
    std::vector<std::wstring> names;
};

std::unique_ptr<DataBuffer> SpectrumBuffer(std::uint32_t id)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    settings.block.spectrum.lines = 400;
    settings.block.spectrum.unit = GetInstrument().GetModule(0)->channels.acSensors[0].unit;
    auto buffer = DataBuffer::CreateByType(4, 1, settings);
    buffer->GetLiveSettings() = settings;
    buffer->GetDefinition().id = id;
    return buffer;
}

bool Bind(DataProcessor& processor, DataBuffer& buffer, std::shared_ptr<DataProcessor::InitConditions> names = nullptr)
{
    int status = -1;
    DataProcessor::ErrorList errors;
    DataProcessor::ErrorList warnings;
    return processor.Bind(buffer, nullptr, status, errors, warnings, std::move(names));
}

class ProcessorRunFieldsTest : public ::testing::Test {
protected:
    void SetUp() override { GetInstrument().InitCnt(1, 1); }
};

}  // namespace

TEST_F(ProcessorRunFieldsTest, TheSettingsReadingCountDecidesWhenMeasuringIsDone)
{
    struct Case {
        const char* name;
        std::uint32_t count;
        std::uint32_t required;
        std::uint32_t readings;
    };
    const Case cases[] = {
        {"default one reading", 1, 0, 1},
        {"zero is one reading", 0, 0, 1},
        {"three readings", 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = SpectrumBuffer(7);
        buffer->GetMeasSettings().auxCount = c.count;
        OneSampleReadings processor;
        ASSERT_TRUE(Bind(processor, *buffer));
        EXPECT_EQ(processor.GetRequiredReadings(), c.required);

        // Block by block as the engine module drives it: the reading reopens until the count.
        FixedTiming timing;
        processor.BeginReading(&timing);
        std::uint32_t blocks = 0;
        bool done = false;
        while (!done && blocks < 10) {
            processor.ProcessSample();
            processor.AfterBlock();
            ++blocks;
            done = processor.IsReadingComplete();
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(blocks, c.readings);
        EXPECT_EQ(processor.GetReadingsDone(), c.readings);
        EXPECT_EQ(buffer->GetBlockCounter(), static_cast<std::int32_t>(c.readings));
    }
}

TEST_F(ProcessorRunFieldsTest, OverallKindOfTheBufferCountsOnlyWithItsMonitoringValuesOn)
{
    struct Case {
        const char* name;
        std::uint32_t kind;
        bool on;
        bool online;
        double overall;
    };
    // Peak of {3, 4} with kind 1; else the given band value.
    const Case cases[] = {
        {"peak with threshold", 1, true, false, 4.0},
        {"peak with online cell", 1, true, true, 4.0},
        {"kind 1 but values off", 1, false, false, 2.5},
        {"other kind", 2, true, false, 2.5},
    };
    const double values[] = {3.0, 4.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = SpectrumBuffer(7);
        if (!c.online) {
            buffer->GetMeasSettings().thresholdValue = 1.0;
        }
        buffer->SetOverallKind(c.kind, c.on);
        OneSampleReadings processor;
        ASSERT_TRUE(Bind(processor, *buffer));
        NamingInterface online;
        processor.EndInitialisation(c.online ? &online : nullptr);
        EXPECT_EQ(processor.ComputeSpectrumOverall(values, 2, 2.5), c.overall);
        EXPECT_EQ(buffer->GetThresholdValues().size(), 1u);
    }

    // Without a threshold and an online function the end of initialisation leaves it alone.
    auto buffer = SpectrumBuffer(7);
    buffer->SetOverallKind(1, true);
    OneSampleReadings processor;
    ASSERT_TRUE(Bind(processor, *buffer));
    processor.EndInitialisation(nullptr);
    EXPECT_EQ(processor.ComputeSpectrumOverall(values, 2, 2.5), 2.5);
}

TEST_F(ProcessorRunFieldsTest, OnlineCellIsNamedAfterItsPoint)
{
    auto names = std::make_shared<CellNameTable::NameMap>(CellNameTable::NameMap{{7, L"Pump"}, {8, L"Fan"}, {9, L""}});
    struct Case {
        const char* name;
        std::uint32_t id;
        std::wstring runName;
        bool withMap;
        std::wstring cell;
    };
    const Case cases[] = {
        {"first point", 7, L"line 3", true, L"Pump"},
        {"second point", 8, L"line 3", true, L"Fan"},
        {"point without a name", 9, L"line 3", true, L"line 3"},
        {"point not in the table", 10, L"line 3", true, L"line 3"},
        {"no table", 8, L"line 3", false, L"line 3"},
        {"nothing named", 8, L"", false, L"8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = SpectrumBuffer(c.id);
        OneSampleReadings processor;
        auto table = std::make_shared<DataProcessor::InitConditions>(
            DataProcessor::InitConditions{c.runName, c.withMap ? names : nullptr});
        ASSERT_TRUE(Bind(processor, *buffer, table));
        NamingInterface online;
        processor.EndInitialisation(&online);
        ASSERT_EQ(online.names.size(), 1u);
        EXPECT_EQ(online.names[0], c.cell);
    }

    // Without init conditions the cell takes the point id.
    auto buffer = SpectrumBuffer(11);
    OneSampleReadings processor;
    ASSERT_TRUE(Bind(processor, *buffer));
    NamingInterface online;
    processor.EndInitialisation(&online);
    ASSERT_EQ(online.names.size(), 1u);
    EXPECT_EQ(online.names[0], L"11");
}
