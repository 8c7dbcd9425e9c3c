#include "buffers/BufferKinds.hpp"
#include "engine/MeasCountDown.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "processors/DataProcessor.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "tests/processors/FakeTiming.hpp"

#include <gtest/gtest.h>

#include <memory>

using k6120::DataBuffer;

namespace {

// A processor whose averages and collected samples the test sets.
class CountedProcessor : public DataProcessor {
public:
    bool Attach(DataBuffer&, int&, ErrorList&, ErrorList&) override { return true; }
    bool Prepare(ChannelRouter&) override { return true; }
    void RestartAveraging() override {}
    void FreeWorkArrays() override {}
    std::uint32_t ProgressCount() const override { return samples; }
    void Show(std::uint32_t averages, std::uint32_t collected)
    {
        GetHeader().averages = static_cast<std::int32_t>(averages);
        samples = collected;
    }
    std::uint32_t samples = 0;
};

// 400 lines of 1600 Hz: blocks of 1024 samples at 4096 Hz, 0.25 s each, without overlap; the
// reading takes `averages` blocks.
struct Measured {
    std::unique_ptr<DataBuffer> buffer;
    CountedProcessor processor;
};

std::unique_ptr<Measured> MakeMeasured(std::uint32_t averages, const DataProcessorTiming& timing)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    settings.block.spectrum.lines = 400;
    settings.block.spectrum.range = 1600.0f;
    settings.block.spectrum.overlap = 0;
    settings.block.spectrum.numAvg = averages;
    settings.block.spectrum.unit = GetInstrument().GetModule(0)->channels.acSensors[0].unit;
    auto m = std::make_unique<Measured>();
    m->buffer = DataBuffer::CreateByType(settings.dataType, settings.baseDataType, settings);
    m->buffer->GetLiveSettings() = settings;
    m->buffer->GetDefinition().id = averages;
    int status = -1;
    DataProcessor::ErrorList errors;
    DataProcessor::ErrorList warnings;
    if (!m->processor.Bind(*m->buffer, nullptr, status, errors, warnings, nullptr) ||
        !m->processor.Init(&timing, status, errors, false)) {
        return nullptr;
    }
    return m;
}

class MeasCountDownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetInstrument().InitCnt(1, 1);
        GetInstrument().GetModule(0)->channels.trigger.trig = 0;
        globals.minimalMeasCountDownGraph = 4;
        globals.minimalMeasCountDownGlobal = 4;
        MeasCountDown::Reset();
    }
    void TearDown() override
    {
        MeasCountDown::Reset();
        globals.minimalMeasCountDownGraph = 4;
        globals.minimalMeasCountDownGlobal = 4;
    }

    proctest::FakeTiming module;
};

}  // namespace

TEST_F(MeasCountDownTest, BuffersReportTheReadingTimeOfTheirBlocks)
{
    auto ten = MakeMeasured(40, module);
    ASSERT_NE(ten, nullptr);
    EXPECT_DOUBLE_EQ(MeasCountDown::MeasuringTimeOf(ten->processor), 10.0);
    EXPECT_DOUBLE_EQ(MeasCountDown::ReadingStepOf(ten->processor), 0.25);
    ten->processor.Show(0, 512);
    EXPECT_DOUBLE_EQ(ten->processor.GetReadingTime(), 0.125);
}

TEST_F(MeasCountDownTest, KeepsTheLongestMeasurementAboveBothMinimums)
{
    auto three = MakeMeasured(12, module);   // 3 s
    auto ten = MakeMeasured(40, module);     // 10 s
    auto twenty = MakeMeasured(80, module);  // 20 s
    ASSERT_TRUE(three && ten && twenty);
    struct Case {
        const char* name;
        int graphMinimum;
        int globalMinimum;
        std::vector<DataProcessor*> offered;
        const DataProcessor* kept;
        double duration;
    };
    const Case cases[] = {
        {"below both minimums", 4, 4, {&three->processor}, nullptr, 0.0},
        {"one above", 4, 4, {&three->processor, &ten->processor}, &ten->processor, 10.0},
        {"longest wins in any order", 4, 4, {&twenty->processor, &ten->processor, &three->processor}, &twenty->processor, 20.0},
        {"below the global minimum", 2, 12, {&ten->processor}, nullptr, 0.0},
        {"below the graph minimum", 12, 2, {&ten->processor}, nullptr, 0.0},
        {"exactly the minimum", 10, 10, {&ten->processor}, &ten->processor, 10.0},
        {"null offered", 4, 4, {nullptr}, nullptr, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globals.minimalMeasCountDownGraph = c.graphMinimum;
        globals.minimalMeasCountDownGlobal = c.globalMinimum;
        MeasCountDown::Reset();
        for (DataProcessor* p : c.offered) {
            MeasCountDown::Offer(p);
        }
        EXPECT_EQ(MeasCountDown::GetProcessor(), c.kept);
        EXPECT_DOUBLE_EQ(MeasCountDown::GetDuration(), c.duration);
        MeasCountDown::TakeReferences();
        EXPECT_EQ(MeasCountDown::IsValid(), c.kept != nullptr);
        if (c.kept != nullptr) {
            EXPECT_TRUE(c.kept->IsProgressEnabled());
            EXPECT_DOUBLE_EQ(MeasCountDown::GetStep(), 0.25);
        }
    }
}

TEST_F(MeasCountDownTest, CountsSecondsOnceOneSecondIsReached)
{
    auto ten = MakeMeasured(40, module);
    ASSERT_NE(ten, nullptr);
    MeasCountDown::Offer(&ten->processor);
    MeasCountDown::TakeReferences();
    ASSERT_TRUE(MeasCountDown::IsValid());
    // Blocks of 0.25 s (1024 samples): position = averages × 0.25 + samples / 4096.
    struct Case {
        const char* name;
        std::uint32_t averages;
        std::uint32_t samples;
        double position;
        std::int32_t elapsed;
    };
    const Case cases[] = {
        {"nothing yet", 0, 0, 0.0, 0},
        {"half a second", 0, 2048, 0.5, 0},
        {"just below one second", 3, 1020, 0.99902343750, 0},
        {"one second", 4, 0, 1.0, 1},
        {"rounded half up", 9, 1024, 2.5, 3},
        {"rounded down", 9, 512, 2.375, 2},
        {"the whole reading", 39, 1024, 10.0, 10},
        // A new reading begins: below one second the whole time stays shown.
        {"next reading", 0, 1024, 0.25, 10},
        {"next reading counts", 5, 0, 1.25, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ten->processor.Show(c.averages, c.samples);
        MeasCountDown::Update(&module);
        EXPECT_DOUBLE_EQ(MeasCountDown::GetPosition(), c.position);
        EXPECT_EQ(MeasCountDown::GetElapsed(), c.elapsed);
    }

    // A new step starts over from 0 with the same processor.
    MeasCountDown::Rewind();
    EXPECT_EQ(MeasCountDown::GetElapsed(), 0);
    ten->processor.Show(0, 1024);
    MeasCountDown::Update(&module);
    EXPECT_EQ(MeasCountDown::GetElapsed(), 0);
    EXPECT_EQ(MeasCountDown::GetProcessor(), &ten->processor);
}

TEST_F(MeasCountDownTest, OnlyTheOwningModuleUpdatesAndADeletedProcessorIsForgotten)
{
    auto ten = MakeMeasured(40, module);
    ASSERT_NE(ten, nullptr);
    MeasCountDown::Offer(&ten->processor);
    MeasCountDown::TakeReferences();
    ten->processor.Show(20, 0);
    proctest::FakeTiming otherModule;
    MeasCountDown::Update(&otherModule);
    MeasCountDown::Update(nullptr);
    EXPECT_EQ(MeasCountDown::GetElapsed(), 0);
    MeasCountDown::Update(&module);
    EXPECT_EQ(MeasCountDown::GetElapsed(), 5);

    MeasCountDown::Release(&ten->processor);
    EXPECT_EQ(MeasCountDown::GetProcessor(), nullptr);
    EXPECT_FALSE(MeasCountDown::IsValid());
    // The shown seconds stay; nothing reads the processor any more.
    ten.reset();
    MeasCountDown::Update(&module);
    EXPECT_EQ(MeasCountDown::GetElapsed(), 5);
}
