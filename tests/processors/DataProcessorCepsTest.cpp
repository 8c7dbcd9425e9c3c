#include "FakeTiming.hpp"
#include "processors/DataProcessorCeps.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "processors/ProcessorFactory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using k6120::DataBuffer;
using k6120::DataCellTypeParam;

namespace {

constexpr double CEPS_FS = 4096.0;

using FakeTiming = proctest::FakeTiming;

// A machine's harmonic series: a fundamental and its harmonics of falling amplitude.
std::vector<double> Harmonics(std::size_t count, double f, int harmonics)
{
    std::vector<double> x(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        for (int h = 1; h <= harmonics; ++h) {
            x[i] += std::sin(2.0 * std::numbers::pi * f * h * static_cast<double>(i) / CEPS_FS + 0.3 * h) / h;
        }
    }
    return x;
}

DataCellTypeParam CepstrumSettings(std::uint32_t averages, std::uint8_t overlap)
{
    DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(22);
    s.LoadKindDefaults();
    s.block.cepstrum.range = 1600.0f;  // 4096 samples per second
    s.block.cepstrum.lines = 1600;     // N = 4096
    s.block.cepstrum.highpass = 0.0f;
    s.block.cepstrum.numAvg = averages;
    s.block.cepstrum.overlap = overlap;
    s.block.cepstrum.unit = GetInstrument().GetModule(0)->channels.acSensors[0].unit;
    return s;
}

class DataProcessorCepsTest : public ::testing::Test {
protected:
    void SetUp() override { GetInstrument().InitCnt(1, 1); }

    // Binds and prepares the processor on a router of the module's rate.
    void Start(const DataCellTypeParam& settings)
    {
        buffer = DataBuffer::CreateByType(22, 1, settings);
        ASSERT_NE(buffer, nullptr);
        buffer->GetLiveSettings() = settings;
        processor = CreateDataProcessor(*buffer, false);
        ceps = dynamic_cast<DataProcessorCeps*>(processor.get());
        ASSERT_NE(ceps, nullptr);
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        ASSERT_TRUE(processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr));
        router.Setup(CEPS_FS, true);
        ASSERT_TRUE(processor->VisitInputs(&timing, router));
    }
    // Feeds blocks of 512 samples; the stored results counted.
    int Feed(const std::vector<double>& x)
    {
        const std::int32_t before = buffer->GetBlockCounter();
        for (std::size_t start = 0; start < x.size(); start += 512) {
            const auto count = static_cast<std::int32_t>(std::min<std::size_t>(512, x.size() - start));
            router.StartBlock({x.data() + start, nullptr, nullptr, nullptr}, nullptr, count, 0.0);
            processor->BeginReading(&timing);
            do {
                processor->ProcessSample();
            } while (router.Step());
            processor->AfterBlock();
            timing.time += 1'000'000;
        }
        return buffer->GetBlockCounter() - before;
    }

    std::unique_ptr<DataBuffer> buffer;
    std::unique_ptr<DataProcessor> processor;
    DataProcessorCeps* ceps = nullptr;
    ChannelRouter router;
    FakeTiming timing;
};

// The cepstrum of a harmonic series peaks at the quefrency of its spacing: 50 Hz harmonics at
// 4096 samples per second peak at 1 / 50 s = 81.92 samples (rahmonics at its multiples).
TEST_F(DataProcessorCepsTest, HarmonicSeriesPeaksAtItsPeriod)
{
    Start(CepstrumSettings(2, 0));
    ASSERT_EQ(ceps->GetBlockLength(), 4096u);
    EXPECT_EQ(Feed(Harmonics(2 * 4096, 50.0, 20)), 2);
    EXPECT_EQ(buffer->GetCurrentHeader().averages, 2);
    auto& values = dynamic_cast<k6120::DataBufferCeps&>(*buffer).Arrays().arrays[0];
    // Away from the low quefrencies of the spectrum's envelope.
    const auto peak = std::max_element(values.begin() + 40, values.begin() + 140);
    EXPECT_NEAR(static_cast<double>(peak - values.begin()), CEPS_FS / 50.0, 1.0);
    EXPECT_GT(*peak, 5.0 * values[120]);
}

// With 50 % overlap each stored block already holds the second half of the one before: two
// averages take 1.5 blocks of samples instead of 2.
TEST_F(DataProcessorCepsTest, OverlapKeepsHalfTheBlock)
{
    Start(CepstrumSettings(2, 50));
    EXPECT_EQ(ceps->GetOverlap(), 2048u);
    EXPECT_EQ(Feed(Harmonics(4096 + 2048, 50.0, 20)), 2);
    EXPECT_EQ(buffer->GetCurrentHeader().averages, 2);
}

}  // namespace
