#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "processors/DataProcessorTime.hpp"
#include "processors/DataProcessorWideband.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using k6120::DataBuffer;

// Processors may take the samples of a block ahead of the router's steps when those steps could
// only store samples. Whatever they take, every result must come at the step of the sample that
// completes it, and a restart in the middle of a run must leave the remaining steps to be
// handled one by one.
namespace {

constexpr double INPUT_RUN_FS = 2560.0;

class InputRunFakeTiming : public DataProcessorTiming {
public:
    void GetTiming(std::uint64_t& t, std::int32_t& bias) const override
    {
        t = 0;
        bias = 0;
    }
    double GetChannelSpeed(std::uint32_t) const override { return 0.0; }
    const ProcessorChannelStatus& GetChannelStatus() const override { return status; }
    double GetDcValue(std::uint32_t) const override { return 0.0; }
    ProcessorChannelStatus status;
};

k6120::DataCellTypeParam Settings(k6120::DataType kind)
{
    k6120::DataCellTypeParam s;
    s.dataType = kind;
    s.LoadKindDefaults();
    const k6120::Unit unit = GetInstrument().GetModule(0)->channels.acSensors[0].unit;
    if (kind == k6120::DATA_TYPE_SPEC) {
        s.block.spectrum.lines = 400;  // 1024 samples
        s.block.spectrum.numAvg = 3;
        s.block.spectrum.overlap = 0;
        s.block.spectrum.unit = unit;
    } else if (kind == k6120::DATA_TYPE_TIME) {
        s.block.time.numSamples = 1024;
        s.block.time.numAvg = 1;
        s.block.time.unit = unit;
    } else {
        s.block.wideband.detectType = 0;
        s.block.wideband.numSamples = 0;  // 4096 samples
        s.block.wideband.unit = unit;
    }
    return s;
}

struct Case {
    const char* name;
    std::int32_t bufferKind;
    k6120::DataType dataType;
    std::function<std::unique_ptr<DataProcessor>()> make;
    std::size_t length;            // samples per stored result
    std::vector<std::size_t> at;   // global indices of the samples completing each result
};

class InputRunTest : public ::testing::Test {
protected:
    void SetUp() override { GetInstrument().InitCnt(1, 1); }
};

}  // namespace

TEST_F(InputRunTest, EveryResultComesAtTheStepOfItsLastSample)
{
    const Case cases[] = {
        // Three averages of one reading.
        {"spectrum", 4, k6120::DATA_TYPE_SPEC, [] { return std::make_unique<DataProcessorSpec>(); }, 1024,
         {1023, 2047, 3071}},
        // One block per reading: the next reading begins with the next block (at 1200).
        {"waveform", 2, k6120::DATA_TYPE_TIME, [] { return std::make_unique<DataProcessorTime>(); }, 1024,
         {1023, 2223}},
        // One value per reading, the next one beginning at 4200.
        {"overall", 1, k6120::DATA_TYPE_WIDEBAND, [] { return std::make_unique<DataProcessorWideband>(); }, 4096,
         {4095, 8295}},
    };
    for (const Case& c : cases) {
        const k6120::DataCellTypeParam s = Settings(c.dataType);
        auto buffer = DataBuffer::CreateByType(c.bufferKind, 1, s);
        ASSERT_NE(buffer, nullptr) << c.name;
        buffer->GetLiveSettings() = s;
        auto processor = c.make();
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        ASSERT_TRUE(processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr)) << c.name;
        ChannelRouter router;
        router.Setup(INPUT_RUN_FS, true);
        InputRunFakeTiming timing;
        ASSERT_TRUE(processor->VisitInputs(&timing, router)) << c.name;

        // Blocks of 300 samples, which no result length divides.
        std::size_t sample = 0;
        std::vector<std::size_t> at;
        processor->AddResultCallback([&] { at.push_back(sample); });
        const std::size_t total = 3 * c.length + 77;
        std::vector<double> x(total);
        for (std::size_t i = 0; i < total; ++i) {
            x[i] = std::sin(0.01 * static_cast<double>(i)) + 0.1;
        }
        for (std::size_t start = 0; start < total; start += 300) {
            const auto count = static_cast<std::int32_t>(std::min<std::size_t>(300, total - start));
            std::array<const double*, ChannelRouter::CHANNELS> channels{x.data() + start, nullptr, nullptr, nullptr};
            router.StartBlock(channels, nullptr, count, 0.0);
            processor->BeginReading(&timing);
            do {
                sample = start + static_cast<std::size_t>(router.GetPosition());
                processor->ProcessSample();
            } while (router.Step());
            processor->AfterBlock();
        }
        EXPECT_EQ(at, c.at) << c.name;
    }
}

// A restart in the middle of a run (the reading of a compound ends, its children are marked
// complete): the samples after it start the next reading at the next begin, exactly as if they
// had been stepped one by one.
TEST_F(InputRunTest, ARestartDropsTheRunAhead)
{
    const k6120::DataCellTypeParam s = Settings(k6120::DATA_TYPE_WIDEBAND);
    auto buffer = DataBuffer::CreateByType(1, 1, s);
    buffer->GetLiveSettings() = s;
    DataProcessorWideband processor;
    int status = -1;
    DataProcessor::ErrorList errors;
    DataProcessor::ErrorList warnings;
    ASSERT_TRUE(processor.Bind(*buffer, nullptr, status, errors, warnings, nullptr));
    ChannelRouter router;
    router.Setup(INPUT_RUN_FS, true);
    InputRunFakeTiming timing;
    ASSERT_TRUE(processor.VisitInputs(&timing, router));

    std::vector<double> x(4096, 1.0);
    std::array<const double*, ChannelRouter::CHANNELS> channels{x.data(), nullptr, nullptr, nullptr};
    router.StartBlock(channels, nullptr, 300, 0.0);
    processor.BeginReading(&timing);
    processor.ProcessSample();  // takes the whole block ahead
    EXPECT_EQ(processor.GetAccumulator().n, 300u);
    router.Step();
    processor.MarkComplete();  // as a compound does to its children
    EXPECT_EQ(processor.GetAccumulator().n, 0u);
    processor.BeginReading(&timing);
    // The steps after the restart are handled again: the rest of the block starts the new value.
    do {
        processor.ProcessSample();
    } while (router.Step());
    EXPECT_EQ(processor.GetAccumulator().n, 299u);
}
