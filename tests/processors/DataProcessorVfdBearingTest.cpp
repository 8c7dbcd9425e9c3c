#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorVfdBearing.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

using k6120::DataBuffer;

namespace {

// Makes the hidden measurements and keeps them; the test posts their blocks by hand.
class HiddenModule : public DataProcessorTiming, public HiddenMeasurementMaker {
public:
    void GetTiming(std::uint64_t& t, std::int32_t& bias) const override
    {
        t = 133'000'000'000'000'000ULL;
        bias = 0;
    }
    double GetChannelSpeed(std::uint32_t) const override { return 0.0; }
    const ProcessorChannelStatus& GetChannelStatus() const override { return status; }
    double GetDcValue(std::uint32_t) const override { return 0.0; }
    DataBuffer* GetInternalBuffer(const k6120::DataCellTypeParam& settings, int& code, std::vector<std::wstring>& errors,
                                  std::shared_ptr<DataProcessor::InitConditions> conditions) override
    {
        if (settings.dataType == refuseKind) {
            return nullptr;
        }
        // Equal settings share one hidden measurement.
        for (const auto& b : buffers) {
            if (b->GetLiveSettings().dataType == settings.dataType && b->GetLiveSettings().IsSameDefinition(settings)) {
                return b.get();
            }
        }
        auto buffer = DataBuffer::CreateByType(settings.dataType, 1, settings);
        buffer->GetLiveSettings() = settings;
        auto processor = CreateDataProcessor(*buffer, false);
        std::vector<std::wstring> warnings;
        if (!processor || !processor->Bind(*buffer, nullptr, code, errors, warnings, std::move(conditions)) ||
            !processor->Init(this, code, errors, false)) {
            return nullptr;
        }
        buffers.push_back(std::move(buffer));
        processors.push_back(std::move(processor));
        return buffers.back().get();
    }
    DataProcessor* FindProcessorByBuffer(const DataBuffer* buffer) const override
    {
        for (const auto& p : processors) {
            if (p->GetBuffer() == buffer) {
                return p.get();
            }
        }
        return nullptr;
    }
    DataBuffer* BufferOfKind(std::int32_t kind) const
    {
        for (const auto& b : buffers) {
            if (b->GetLiveSettings().dataType == kind) {
                return b.get();
            }
        }
        return nullptr;
    }

    ProcessorChannelStatus status;
    std::int32_t refuseKind = -1;
    std::vector<std::unique_ptr<DataBuffer>> buffers;
    std::vector<std::unique_ptr<DataProcessor>> processors;
};

k6120::DataCellTypeParam Vfd(std::uint32_t averages)
{
    k6120::DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(53);
    s.baseDataType = s.dataType;
    s.LoadKindDefaults();
    s.block.vfdBearing.highpass = 0.0f;
    s.block.vfdBearing.lowpass = 25600.0f;
    s.block.vfdBearing.numAvg = averages;
    return s;
}

// A spectrum of a flat floor with one strong peak, posted as a finished block.
void PostSpectrum(DataBuffer& buffer, double floor, double peak)
{
    auto& spec = dynamic_cast<k6120::DataBufferSpec&>(buffer);
    const std::int32_t n = 25600;
    std::lock_guard guard(buffer.Mutex());
    spec.Resize(n);
    auto& values = spec.Arrays().values;
    std::fill(values.begin(), values.begin() + n, floor);
    values[1000] = peak;
    k6120::BlockHeader header = buffer.GetLiveHeader();
    header.lineCount = n;
    header.averages = 1;
    buffer.SetBlockHeader(header, true, true);
}

class DataProcessorVfdBearingTest : public ::testing::Test {
protected:
    void SetUp() override { GetInstrument().InitCnt(1, 1); }
};

}  // namespace

TEST(VfdBearingTest, MedianMaskFollowsTheLineSpacing)
{
    struct Case {
        double hz, spacing;
        int lines;
    };
    for (const Case c : {Case{0.5, 0.25, 2}, Case{500.0, 1.0, 500}, Case{0.1, 0.25, 0}, Case{1.0, 0.0, 0}}) {
        EXPECT_EQ(MedianHalfSizeLines(c.hz, c.spacing), c.lines) << c.hz << " " << c.spacing;
    }
}

// A strong peak on a flat floor: the median spectrum keeps the floor, and the bearing value is the
// RMS of the floor, not of the peak. Averaging count 1: every new pair of spectra completes.
TEST_F(DataProcessorVfdBearingTest, ValueIsTheRmsOfTheFloorWithoutPeaks)
{
    auto buffer = DataBuffer::CreateByType(53, 1, Vfd(1));
    ASSERT_NE(buffer, nullptr);
    buffer->GetLiveSettings() = Vfd(1);
    auto processor = CreateDataProcessor(*buffer, false);
    ASSERT_NE(dynamic_cast<DataProcessorVfdBearing*>(processor.get()), nullptr);
    HiddenModule module;
    int status = 0;
    DataProcessor::ErrorList errors;
    DataProcessor::ErrorList warnings;
    ASSERT_TRUE(processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr));
    ASSERT_TRUE(processor->Init(&module, status, errors, false));
    DataBuffer* spectrum = module.BufferOfKind(4);
    DataBuffer* median = module.BufferOfKind(54);
    ASSERT_NE(spectrum, nullptr);
    ASSERT_NE(median, nullptr);
    auto* medianProcessor = dynamic_cast<DataProcessorVfdBearingSpec*>(module.FindProcessorByBuffer(median));
    ASSERT_NE(medianProcessor, nullptr);
    EXPECT_EQ(medianProcessor->GetHalfSize(), 500);

    const double factor = VfdSpectrumSettings(0, 0.0f, 25600.0f, k6120::UNIT_G).GetWindowBandwidthFactor();
    for (int reading = 0; reading < 2; ++reading) {
        SCOPED_TRACE(reading);
        PostSpectrum(*spectrum, 0.01, 5.0);
        medianProcessor->AfterBlock();
        const auto& medianValues = dynamic_cast<k6120::DataBufferSpec&>(*median).Arrays().values;
        EXPECT_DOUBLE_EQ(medianValues[1000], 0.01);
        processor->AfterBlock();
        const double value = dynamic_cast<k6120::DataBufferStatic&>(*buffer).Value();
        EXPECT_NEAR(value, std::sqrt(25600 * 1e-4 / factor), 1e-9);
        EXPECT_EQ(buffer->GetBlockCounter(), reading + 1);
    }
}

TEST_F(DataProcessorVfdBearingTest, MissingSpectrumRefusesTheMeasurement)
{
    for (std::int32_t refused : {4, 54}) {
        auto buffer = DataBuffer::CreateByType(53, 1, Vfd(1));
        buffer->GetLiveSettings() = Vfd(1);
        DataProcessorVfdBearing processor;
        HiddenModule module;
        module.refuseKind = refused;
        int status = 0;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        ASSERT_TRUE(processor.Bind(*buffer, nullptr, status, errors, warnings, nullptr));
        EXPECT_FALSE(processor.Init(&module, status, errors, false)) << refused;
    }
}

// With dumping on, every complete median spectrum is written to the point's dump file, one
// fixed-width line per line of the spectrum; the peak of the source is not in it.
TEST_F(DataProcessorVfdBearingTest, MedianSpectrumIsDumpedWhenComplete)
{
    auto buffer = DataBuffer::CreateByType(53, 1, Vfd(1));
    buffer->GetLiveSettings() = Vfd(1);
    auto processor = CreateDataProcessor(*buffer, false);
    HiddenModule module;
    int status = 0;
    DataProcessor::ErrorList errors;
    DataProcessor::ErrorList warnings;
    ASSERT_TRUE(processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr));
    ASSERT_TRUE(processor->Init(&module, status, errors, false));
    DataBuffer* median = module.BufferOfKind(54);
    ASSERT_NE(median, nullptr);
    DataProcessor* medianProcessor = module.FindProcessorByBuffer(median);
    ASSERT_NE(medianProcessor, nullptr);
    km7test::TempDir dir;
    ASSERT_TRUE(medianProcessor->OpenDumpFile(dir.Path().string()));

    PostSpectrum(*module.BufferOfKind(4), 0.01, 5.0);
    medianProcessor->AfterBlock();
    // The file is named after the hidden measurement's point id.
    const auto name = [&] {
        char text[16];
        std::snprintf(text, sizeof text, "%05u.txt", median->GetPointId());
        return std::string(text);
    }();
    std::ifstream in(dir.Path() / name);
    ASSERT_TRUE(in.is_open()) << name;
    std::string line;
    std::size_t count = 0;
    double largest = 0.0;
    while (std::getline(in, line)) {
        EXPECT_EQ(line.size(), 32u);
        largest = std::max(largest, std::stod(line));
        ++count;
    }
    EXPECT_EQ(count, 25600u);
    EXPECT_DOUBLE_EQ(largest, 0.01);
}
