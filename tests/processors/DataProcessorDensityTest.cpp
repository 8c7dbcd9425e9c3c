#include "FakeTiming.hpp"
#include "ProgramPathsEnvironment.hpp"
#include "processors/DataProcessorDensity.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "units/NoValue.hpp"
#include "utils/ProgramPaths.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <vector>
#include "TestPaths.hpp"

using k6120::DataBuffer;
using k6120::DataCellTypeParam;

namespace {

using DensityFakeTiming = proctest::FakeTiming;

// What the fake measured kind hands out: one value per reading, in order, and the status word
// its readings end with.
struct ValueScript {
    std::vector<double> values;
    std::size_t next = 0;
    std::uint32_t status = 0;
};

// A measured kind whose every step completes one reading with the script's next value.
class ScriptedValueProcessor : public DataProcessor {
public:
    explicit ScriptedValueProcessor(std::shared_ptr<ValueScript> script) : m_script(std::move(script)) {}
    bool Attach(DataBuffer& buffer, int&, ErrorList&, ErrorList&) override
    {
        m_static = dynamic_cast<k6120::DataBufferStatic*>(&buffer);
        return m_static != nullptr;
    }
    bool Prepare(ChannelRouter&) override { return true; }
    void RestartAveraging() override {}
    void FreeWorkArrays() override {}
    void ProcessSample() override
    {
        if (m_readingComplete != 0 || m_script->next >= m_script->values.size()) {
            return;
        }
        std::lock_guard guard(m_buffer->Mutex());
        m_static->Value() = m_script->values[m_script->next++];
        m_header.status = static_cast<std::int32_t>(m_script->status);
        m_header.averages = 1;
        m_readingComplete = 1;
        StoreResult(true, true);
    }

private:
    std::shared_ptr<ValueScript> m_script;
    k6120::DataBufferStatic* m_static = nullptr;
};

DataCellTypeParam DensitySettings(std::uint32_t seconds, std::uint32_t base, std::uint32_t classes)
{
    DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(34);
    s.baseDataType = static_cast<k6120::DataType>(1);
    s.LoadKindDefaults();
    s.block.wideband.unit = GetInstrument().GetModule(0)->channels.acSensors[0].unit;
    s.density.duration = seconds;
    s.density.densityInterval = base;
    s.density.bandsPerInterval = classes;
    return s;
}

class DataProcessorDensityTest : public ::testing::Test {
protected:
    void SetUp() override { GetInstrument().InitCnt(1, 1); }
    void TearDown() override { instrumentConfig.log.logDensity = false; }

    // Binds a density over the scripted kind; `seconds` of averaging time.
    void Start(const DataCellTypeParam& settings)
    {
        buffer = DataBuffer::CreateByType(34, 1, settings);
        ASSERT_NE(buffer, nullptr);
        buffer->GetLiveSettings() = settings;
        processor = CreateDataProcessor(*buffer, false);
        density = dynamic_cast<DataProcessorDensity*>(processor.get());
        ASSERT_NE(density, nullptr);
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        ASSERT_TRUE(processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr));
        ASSERT_NE(dynamic_cast<ScriptedValueProcessor*>(density->GetInner()), nullptr);
        router.Setup(1000.0, true);
        ASSERT_TRUE(processor->VisitInputs(&timing, router));
    }
    // Blocks of 100 steps, 0.1 s each, until the script is used up (or `blocks` were fed); the
    // stored blocks counted.
    int Run(int blocks = 1 << 30)
    {
        const std::int32_t before = buffer->GetBlockCounter();
        const std::vector<double> silence(100, 0.0);
        for (int b = 0; b < blocks && script->next < script->values.size(); ++b) {
            router.StartBlock({silence.data(), nullptr, nullptr, nullptr}, nullptr, 100, 0.0);
            processor->BeginReading(&timing);
            do {
                processor->ProcessSample();
            } while (router.Step());
            processor->AfterBlock();
            timing.time += 1'000'000;
        }
        return buffer->GetBlockCounter() - before;
    }
    const k6120::DensityHistogram& Stored() { return dynamic_cast<k6120::DataBufferDensity&>(*buffer).Distribution(); }

    std::shared_ptr<ValueScript> script = std::make_shared<ValueScript>();
    utils::HookRegistration kind = RegisterProcessorKind(
        "DataProcessorWideband", [s = script] { return std::make_unique<ScriptedValueProcessor>(s); });
    std::unique_ptr<DataBuffer> buffer;
    std::unique_ptr<DataProcessor> processor;
    DataProcessorDensity* density = nullptr;
    ChannelRouter router;
    DensityFakeTiming timing;
};

// With base 2 and 5 classes per step class k holds 2^(k/5) <= |v| < 2^((k+1)/5); a magnitude
// below 1e-32 is a zero; a reading without a value counts nowhere.
TEST_F(DataProcessorDensityTest, ValuesFallIntoTheirClasses)
{
    script->values = {1.0, 1.5, -1.0, 1e-40, 0.25, k6120::NoValue(), -3.0};
    Start(DensitySettings(100, 2, 5));
    Run();
    const k6120::DensityHistogram& h = density->GetHistogram();
    EXPECT_EQ(h.base, 2);
    EXPECT_EQ(h.bandsPerInterval, 5);
    EXPECT_EQ(h.zeroCount, 1);
    EXPECT_EQ(h.positive, (k6120::DensityBinCounts{{-10, 1}, {0, 1}, {2, 1}}));
    // log2(3) × 5 = 7.92
    EXPECT_EQ(h.negative, (k6120::DensityBinCounts{{0, 1}, {7, 1}}));
    EXPECT_EQ(Stored(), h);
    EXPECT_EQ(buffer->GetCurrentHeader().averages, 6);
    EXPECT_FALSE(processor->IsComplete());
}

// A base that gives the classes no width (1) or no classes per step fall back to base 2 and 5
// classes, instead of dividing by zero.
TEST_F(DataProcessorDensityTest, BaseWithoutWidthFallsBackToTheDefaults)
{
    const std::uint32_t cases[][2] = {{1, 5}, {0, 0}, {10, 0}};
    for (const auto& c : cases) {
        script->values = {1.5};
        script->next = 0;
        Start(DensitySettings(100, c[0], c[1]));
        Run();
        const k6120::DensityHistogram& h = density->GetHistogram();
        EXPECT_GE(h.base, 2) << c[0];
        EXPECT_GT(h.bandsPerInterval, 0) << c[1];
        EXPECT_EQ(h.TotalCount(), 1);
    }
}

// The magnitudes of a sine's samples follow the arcsine law: P(|v| < a) = (2 / pi) asin(a / A).
// Each class of the histogram holds that share of the samples, half on each side.
TEST_F(DataProcessorDensityTest, SineSamplesFollowTheArcsineLaw)
{
    const double amplitude = 3.0;
    const std::size_t n = 20000;
    for (std::size_t i = 0; i < n; ++i) {
        // An irrational step of phase: the phases fill the period evenly.
        script->values.push_back(amplitude * std::sin(2.0 * std::numbers::pi * std::numbers::sqrt2 * 0.01 * i));
    }
    Start(DensitySettings(100000, 2, 5));
    Run();
    const k6120::DensityHistogram& h = density->GetHistogram();
    EXPECT_EQ(h.TotalCount(), static_cast<std::int64_t>(n));
    const double width = std::log10(std::pow(2.0, 1.0 / 5.0));
    for (const auto* side : {&h.positive, &h.negative}) {
        for (int k = -15; k <= 8; ++k) {
            const double lo = std::min(std::pow(10.0, k * width), amplitude);
            const double hi = std::min(std::pow(10.0, (k + 1) * width), amplitude);
            const double expected = 0.5 * n * 2.0 / std::numbers::pi * (std::asin(hi / amplitude) - std::asin(lo / amplitude));
            const auto it = side->find(k);
            const double counted = it == side->end() ? 0.0 : it->second;
            EXPECT_NEAR(counted, expected, 0.01 * n * 0.5 + 2.0) << "class " << k;
        }
    }
}

// Gaussian noise: |v| is half-normal, so a class from a to b holds erf(b / s√2) − erf(a / s√2) of
// the values. Each class within five binomial standard deviations.
TEST_F(DataProcessorDensityTest, GaussianNoiseFollowsTheHalfNormalLaw)
{
    const double sigma = 0.5;
    const std::size_t n = 20000;
    std::mt19937 gen(5);
    std::normal_distribution<double> normal(0.0, sigma);
    for (std::size_t i = 0; i < n; ++i) {
        script->values.push_back(normal(gen));
    }
    Start(DensitySettings(100000, 10, 10));
    Run();
    const k6120::DensityHistogram& h = density->GetHistogram();
    EXPECT_EQ(h.base, 10);
    for (int k = -30; k <= 10; ++k) {
        const double lo = std::pow(10.0, k / 10.0);
        const double hi = std::pow(10.0, (k + 1) / 10.0);
        const double p = std::erf(hi / (sigma * std::numbers::sqrt2)) - std::erf(lo / (sigma * std::numbers::sqrt2));
        const double expected = n * p;
        double counted = 0.0;
        for (const auto* side : {&h.positive, &h.negative}) {
            const auto it = side->find(k);
            counted += it == side->end() ? 0.0 : it->second;
        }
        EXPECT_NEAR(counted, expected, 5.0 * std::sqrt(expected * (1.0 - p)) + 1.0) << "class " << k;
    }
}

// The density reading ends when its averaging time is over: the stored histogram is the
// complete one, and the next reading counts afresh.
TEST_F(DataProcessorDensityTest, AveragingTimeEndsTheReading)
{
    // 1 s of averaging at 100 values per 0.1 s block: the eleventh block begins 1 s after the
    // first, and its first value completes the reading.
    script->values.assign(2000, 2.0);
    Start(DensitySettings(1, 2, 5));
    Run(10);
    EXPECT_FALSE(processor->IsComplete());
    Run(1);
    EXPECT_TRUE(processor->IsComplete());
    EXPECT_EQ(processor->GetReadingsDone(), 1u);
    EXPECT_EQ(buffer->GetCurrentHeader().elapsedSeconds, 1);
    EXPECT_EQ(buffer->GetCurrentHeader().averages, 1001);
    EXPECT_EQ(Stored().TotalCount(), 1001);
    EXPECT_EQ(Stored().positive.size(), 1u);
    // The next reading counts afresh.
    Run(1);
    EXPECT_FALSE(processor->IsComplete());
    EXPECT_EQ(density->GetHistogram().TotalCount(), 100);
}

// An inner reading with a status bit ends the density reading with that status; its value is
// not counted.
TEST_F(DataProcessorDensityTest, InnerStatusEndsTheReading)
{
    script->values = {1.0, 1.0};
    script->status = 0x80;
    Start(DensitySettings(100, 2, 5));
    Run(1);
    EXPECT_EQ(density->GetHistogram().TotalCount(), 0);
    EXPECT_EQ(buffer->GetCurrentHeader().status & 0x80u, 0x80u);
    EXPECT_TRUE(processor->IsComplete());
}

// With "log density" on, a complete reading writes the buffer's text form to
// "<point id>density.csv" in the data folder.
TEST_F(DataProcessorDensityTest, CompleteReadingIsWrittenAsTextWhenLogged)
{
    km7test::TempDir temp;
    const std::filesystem::path work = std::filesystem::path(temp.Path()) / "Měření čerpadla";
    std::filesystem::create_directories(work);
    ASSERT_TRUE(InitPaths(platform::Utf8ToWide(work.string()),
                          std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "vibdesk"));
    instrumentConfig.log.logDensity = true;
    script->values.assign(1200, 2.0);
    Start(DensitySettings(1, 2, 5));
    Run(11);
    EXPECT_TRUE(processor->IsComplete());
    const std::filesystem::path file =
        std::filesystem::path(platform::WideToUtf8(GetPaths().dataFolder)) /
        (std::to_string(buffer->GetPointId()) + "density.csv");
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    InitSharedPaths();
    EXPECT_FALSE(text.empty()) << file;
}

TEST(DensityFactoryTest, UnknownMeasuredKindIsRefused)
{
    GetInstrument().InitCnt(1, 1);
    DataCellTypeParam s = DensitySettings(10, 2, 5);
    s.baseDataType = static_cast<k6120::DataType>(8);  // no processor kind
    auto buffer = DataBuffer::CreateByType(34, 1, s);
    ASSERT_NE(buffer, nullptr);
    buffer->GetLiveSettings() = s;
    auto processor = CreateDataProcessor(*buffer, false);
    ASSERT_NE(processor, nullptr);
    int status = -1;
    DataProcessor::ErrorList errors;
    DataProcessor::ErrorList warnings;
    EXPECT_FALSE(processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr));
    EXPECT_FALSE(errors.empty());
}

}  // namespace

namespace {

// With the real overall-value kind measured: every reading of a sine of amplitude 2 has the RMS
// sqrt(2), which lies in class 2 of base 2 with 5 classes (log2(sqrt 2) × 5 = 2.5).
TEST(DensityOfOverallValueTest, EveryReadingOfASineCountsInTheClassOfItsRms)
{
    GetInstrument().InitCnt(1, 1);
    DataCellTypeParam s = DensitySettings(100, 2, 5);
    s.block.wideband.detectType = 0;  // RMS
    s.block.wideband.numSamples = 0;  // blocks of 4096 samples
    s.block.wideband.highpass = 0.0f;
    s.block.wideband.lowpass = 0.0f;
    auto buffer = DataBuffer::CreateByType(34, 1, s);
    ASSERT_NE(buffer, nullptr);
    buffer->GetLiveSettings() = s;
    auto processor = CreateDataProcessor(*buffer, false);
    auto* density = dynamic_cast<DataProcessorDensity*>(processor.get());
    ASSERT_NE(density, nullptr);
    int status = -1;
    DataProcessor::ErrorList errors;
    DataProcessor::ErrorList warnings;
    ASSERT_TRUE(processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr));
    ChannelRouter router;
    DensityFakeTiming timing;
    const double fs = 8192.0;
    router.Setup(fs, true);
    ASSERT_TRUE(processor->VisitInputs(&timing, router));
    std::vector<double> x(10 * 4096);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = 2.0 * std::sin(2.0 * std::numbers::pi * 64.0 * static_cast<double>(i) / fs);
    }
    for (std::size_t start = 0; start < x.size(); start += 512) {
        router.StartBlock({x.data() + start, nullptr, nullptr, nullptr}, nullptr, 512, 0.0);
        processor->BeginReading(&timing);
        do {
            processor->ProcessSample();
        } while (router.Step());
        processor->AfterBlock();
        timing.time += 625'000;
    }
    const k6120::DensityHistogram& h = density->GetHistogram();
    EXPECT_GE(h.TotalCount(), 9);
    EXPECT_EQ(h.positive, (k6120::DensityBinCounts{{2, static_cast<std::int32_t>(h.TotalCount())}}));
    EXPECT_TRUE(h.negative.empty());
}

}  // namespace
