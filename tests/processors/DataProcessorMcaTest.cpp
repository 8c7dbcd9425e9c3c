#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorDependent.hpp"
#include "processors/DataProcessorMca.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "tests/processors/FakeTiming.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

using k6120::DataBuffer;

namespace {

// The module's rate: the main spectrum (100 Hz, 800 lines) reads it divided by 4.
constexpr double MCA_FS = 1024.0;

template <class T>
void Set(bool (k6120::DataCellTypeParam::*setter)(const T*), k6120::DataCellTypeParam& settings, T value)
{
    (settings.*setter)(&value);
}

// A 50 Hz supply on a four-pole motor turning at 24.5 Hz: synchronous 25 Hz, slip 0.5 Hz,
// pole-pass 2 Hz, rotor sidebands at 48 and 52 Hz.
k6120::DataCellTypeParam Motor(bool threePhase)
{
    k6120::DataCellTypeParam s;
    s.dataType = k6120::DATA_TYPE_MCSA;
    s.baseDataType = s.dataType;
    s.LoadKindDefaults();
    s.block.mcsa.threePhase = threePhase;
    s.block.mcsa.polePairs = 2;
    s.block.mcsa.motorCount2 = 0;
    s.block.mcsa.motorValue1 = 50.0f;
    s.block.mcsa.motorValue2 = 24.5f;
    return s;
}

// Amplitude-modulated supply current: sidebands at fL ± fPP, each m / 2 of the line, and a third
// harmonic of the given share.
std::vector<double> Current(std::size_t count, double amplitude, double modulation, double third)
{
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / MCA_FS;
        const double envelope = 1.0 + modulation * std::cos(2.0 * std::numbers::pi * 2.0 * t);
        x[i] = amplitude * (envelope * std::sin(2.0 * std::numbers::pi * 50.0 * t) +
                            third * std::sin(2.0 * std::numbers::pi * 150.0 * t + 0.3));
    }
    return x;
}

std::array<std::uint8_t, 56> StoredBytes(k6120::DataBufferMca& buffer)
{
    std::array<std::uint8_t, 56> bytes{};
    const auto& words = buffer.Record().record;
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b) {
            bytes[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
        }
    }
    return bytes;
}

float FloatAt(const std::array<std::uint8_t, 56>& bytes, std::size_t offset)
{
    float value = 0.0f;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

class DataProcessorMcaTest : public ::testing::Test {
protected:
    // Current clamps on every channel of the module; the instrument is shared by the binary's
    // tests, so the sensors go back as they were.
    void SetUp() override
    {
        GetInstrument().InitCnt(1, 1);
        for (auto& sensor : GetInstrument().GetModule(0)->channels.acSensors) {
            savedUnits.push_back(sensor.unit);
            sensor.unit = k6120::UNIT_A;
        }
    }
    void TearDown() override
    {
        processor.reset();
        std::size_t i = 0;
        for (auto& sensor : GetInstrument().GetModule(0)->channels.acSensors) {
            sensor.unit = savedUnits[i++];
        }
    }

    // Binds the processor to a motor-current buffer whose channel spectra are 400 Hz wide with
    // 400 lines (one module block each), and prepares the reading.
    void Start(const k6120::DataCellTypeParam& settings)
    {
        processor.reset();
        router = std::make_unique<ChannelRouter>();
        processor = std::make_unique<DataProcessorMca>();
        buffer = DataBuffer::CreateByType(32, 1, settings);
        buffer->GetLiveSettings() = settings;
        buffer->GetDefinition().id = 7;
        mca = dynamic_cast<k6120::DataBufferMca*>(buffer.get());
        ASSERT_NE(mca, nullptr);
        for (std::size_t i = 0; i < 3; ++i) {
            k6120::DataCellTypeParam& channel = mca->GetChannelBuffer(i)->GetLiveSettings();
            Set<float>(&k6120::DataCellTypeParam::SetFmax, channel, 400.0f);
            Set<std::int32_t>(&k6120::DataCellTypeParam::SetLines, channel, 400);
        }
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        ASSERT_TRUE(processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr));
        ASSERT_TRUE(processor->Init(&timing, status, errors, false));
        router->Setup(MCA_FS, true);
        ASSERT_TRUE(processor->VisitInputs(&timing, *router));
    }

    // Feeds the samples in blocks of 256 as the engine module does; the stored blocks.
    int Feed(const std::vector<double>& x, bool allPhases = false)
    {
        const std::int32_t before = buffer->GetBlockCounter();
        const std::size_t block = 256;
        for (std::size_t start = 0; start < x.size(); start += block) {
            const auto count = static_cast<std::int32_t>(std::min(block, x.size() - start));
            const double* phase = x.data() + start;
            std::array<const double*, ChannelRouter::CHANNELS> channels{
                phase, allPhases ? phase : nullptr, allPhases ? phase : nullptr, nullptr};
            router->StartBlock(channels, nullptr, count, 0.0);
            processor->BeginReading(&timing);
            do {
                processor->ProcessSample();
            } while (router->Step());
            processor->AfterBlock();
            timing.time += 2'500'000;
        }
        return buffer->GetBlockCounter() - before;
    }

    std::unique_ptr<DataBuffer> buffer;
    k6120::DataBufferMca* mca = nullptr;
    std::unique_ptr<ChannelRouter> router;
    std::unique_ptr<DataProcessorMca> processor;
    proctest::FakeTiming timing;
    std::vector<k6120::Unit> savedUnits;
};

}  // namespace

TEST(McaSeverityTest, ScaleByteClampsRoundsHalfUpAndKeepsAtLeastOne)
{
    struct Case {
        const char* name;
        double x;
        int expected;
    } cases[] = {
        {"negative", -3.0, 1},     {"zero", 0.0, 1},          {"below half", 0.4, 1},   {"half", 84.5, 85},
        {"just below", 84.49, 84}, {"top", 255.5, 255},       {"above", 255.6, 255},    {"infinite", INFINITY, 255},
        {"no number", NAN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(McaSeverityByte(c.x), c.expected);
    }
}

// The default level lines -50 and -40 dB: -50 dB → 85, -40 dB → 170, -30 dB → 255; without a
// sideband or a line amplitude the finding is 1.
TEST(McaSeverityTest, RotorSeverityFollowsTheLevelLines)
{
    struct Case {
        const char* name;
        double a;
        double s;
        int expected;
    } cases[] = {
        {"-50 dB", 1.0, std::pow(10.0, -50.0 / 20.0), 85},
        {"-40 dB", 2.0, 2.0 * std::pow(10.0, -40.0 / 20.0), 170},
        {"-30 dB", 1.0, std::pow(10.0, -30.0 / 20.0), 255},
        {"-60 dB", 1.0, 0.001, 1},
        {"no sideband", 1.0, 0.0, 1},
        {"no line", 0.0, 0.01, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(McaRotorSeverity(c.a, c.s, -50.0, -40.0), c.expected);
    }
    // Equal level lines give no slope: every ratio maps to the danger boundary.
    EXPECT_EQ(McaRotorSeverity(1.0, 0.01, -40.0, -40.0), 170);
}

// 10.0, 10.0 and 9.2 A: mean 9.7333, largest deviation 0.0580 (phase 3) → 123. A phase without
// current has no relative deviation: no value, never a division by zero.
TEST(McaSeverityTest, StatorSeverityOfUnbalancedAndMissingPhases)
{
    struct Case {
        const char* name;
        std::array<double, 3> rms;
        int expected;
    } cases[] = {
        {"balanced", {10.0, 10.0, 10.0}, 1},
        {"one low", {10.0, 10.0, 9.2}, 123},
        {"4 %", {1.0, 1.0, 1.0 / 1.06}, 85},
        {"zero phase", {10.0, 0.0, 10.0}, 0},
        {"all zero", {0.0, 0.0, 0.0}, 0},
        {"no value", {10.0, NAN, 10.0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(McaStatorSeverity(c.rms), c.expected);
    }
}

TEST(McaSeverityTest, PowerQualityAndEccentricityScales)
{
    EXPECT_EQ(McaPowerQualitySeverity(0.04), 85);
    EXPECT_EQ(McaPowerQualitySeverity(0.08), 170);
    EXPECT_EQ(McaPowerQualitySeverity(0.0), 1);
    EXPECT_EQ(McaPowerQualitySeverity(NAN), 0);
    EXPECT_EQ(McaEccentricitySeverity(std::pow(10.0, 15.0 / 20.0)), 85);
    EXPECT_EQ(McaEccentricitySeverity(std::pow(10.0, 30.0 / 20.0)), 170);
    EXPECT_EQ(McaEccentricitySeverity(0.0), 0);
    EXPECT_EQ(McaEccentricitySeverity(INFINITY), 0);
}

// The 56 bytes against a layout written out by hand: 10.0f is 00 00 20 41, 50.0f 00 00 48 42.
TEST(McaSeverityTest, RecordBytesFollowTheStoredLayout)
{
    McaRecord record;
    record.severities = {85, 0, 170, 255};
    record.rms = {10.0f, 0.0f, 0.0f};
    record.angles = {0.0f, 0.0f, -2.0f};
    record.harmonicRatios = {0.0f, 10.0f, 0.0f};
    record.lineFrequency = 50.0f;
    record.slipFrequency = -2.0f;
    const std::array<std::uint8_t, 56> bytes = record.ToBytes();
    std::array<std::uint8_t, 56> expected{};
    expected[0] = 85;
    expected[2] = 170;
    expected[3] = 255;
    const std::uint8_t ten[4] = {0x00, 0x00, 0x20, 0x41};
    const std::uint8_t minusTwo[4] = {0x00, 0x00, 0x00, 0xC0};
    const std::uint8_t fifty[4] = {0x00, 0x00, 0x48, 0x42};
    std::memcpy(&expected[4], ten, 4);
    std::memcpy(&expected[24], minusTwo, 4);
    std::memcpy(&expected[32], ten, 4);
    std::memcpy(&expected[40], fifty, 4);
    std::memcpy(&expected[52], minusTwo, 4);
    EXPECT_EQ(bytes, expected);
    const std::array<std::uint32_t, 14> words = record.ToWords();
    EXPECT_EQ(words[0], 0xFFAA0055u);
    EXPECT_EQ(words[1], 0x41200000u);
    EXPECT_EQ(words[10], 0x42480000u);
}

TEST_F(DataProcessorMcaTest, FactoryBuildsTheKind)
{
    auto made = DataBuffer::CreateByType(32, 1, Motor(true));
    made->GetLiveSettings() = Motor(true);
    EXPECT_NE(dynamic_cast<DataProcessorMca*>(CreateDataProcessor(*made, false).get()), nullptr);
}

// A single-phase current modulated at the pole-pass frequency: sidebands at 48 and 52 Hz of
// -44 dB against the line give the rotor 8.5 × -44 + 510 = 136; the third harmonic of 5 % gives
// power quality 2125 × 0.05 = 106; the phases not measured stay 0.
TEST_F(DataProcessorMcaTest, SidebandsOfAModulatedCurrentGradeTheRotor)
{
    Start(Motor(false));
    ASSERT_EQ(processor->GetPhaseCount(), 1u);
    // The main spectrum resolves a sixteenth of the pole-pass frequency.
    ASSERT_NEAR(mca->GetMainBuffer()->GetLineStep(), 0.125, 1e-12);
    const double modulation = 2.0 * std::pow(10.0, -44.0 / 20.0);
    // 8 s for the main spectrum (2048 samples at 256 Hz) and one block more.
    const int stored = Feed(Current(9 * 1024, 10.0, modulation, 0.05));
    ASSERT_EQ(stored, 1);

    const std::array<std::uint8_t, 56> bytes = StoredBytes(*mca);
    EXPECT_NEAR(bytes[0], 136, 1);  // rotor
    EXPECT_EQ(bytes[1], 0);         // stator: single phase
    EXPECT_EQ(bytes[2], 0);         // eccentricity: no rotor bars
    EXPECT_NEAR(bytes[3], 106, 1);  // power quality
    const double rms = 10.0 / std::sqrt(2.0) * std::sqrt(1.0 + 0.05 * 0.05 + 2.0 * 0.25 * modulation * modulation);
    EXPECT_NEAR(FloatAt(bytes, 4), rms, rms * 2e-3);
    EXPECT_NEAR(FloatAt(bytes, 28), 0.05, 2e-3);
    for (std::size_t offset : {8u, 12u, 16u, 20u, 24u, 32u, 36u}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(FloatAt(bytes, offset), 0.0f);
    }
    EXPECT_FLOAT_EQ(FloatAt(bytes, 40), 50.0f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, 44), 25.0f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, 48), 24.5f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, 52), 0.5f);
    const k6120::BlockHeader& header = mca->GetCurrentHeader();
    EXPECT_EQ(header.status & (0x80u | 0x100u | 0x1000u | 0x4000u | 0x800u), 0u);
    EXPECT_FLOAT_EQ(header.lineFrequency, 50.0f);
    EXPECT_DOUBLE_EQ(header.speed, 24.5);
    // The line tracker found the supply on the measured channel.
    ASSERT_NE(processor->GetTracker(), nullptr);
    EXPECT_NEAR(processor->GetTracker()->GetResult(), 50.0, 0.75);
    // The noise floor of the phase is drawn as three level lines 15 dB apart.
    const auto& levels = mca->GetChannelBuffer(0)->FrequencyMarks(1).Marks();
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_NEAR(levels[1].position - levels[0].position, 15.0, 1e-9);
}

// Without modulation there is no separate sideband: the rotor is evaluated and found sound (1).
TEST_F(DataProcessorMcaTest, PureSupplyGivesTheLowestRotorFinding)
{
    Start(Motor(false));
    ASSERT_EQ(Feed(Current(9 * 1024, 10.0, 0.0, 0.0)), 1);
    EXPECT_EQ(StoredBytes(*mca)[0], 1);
}

// A phase without current: every value is a number, no severity is infinite or NaN.
TEST_F(DataProcessorMcaTest, SilentPhaseGivesNoValueRatherThanNaN)
{
    Start(Motor(false));
    ASSERT_EQ(Feed(std::vector<double>(9 * 1024, 0.0)), 1);
    const std::array<std::uint8_t, 56> bytes = StoredBytes(*mca);
    EXPECT_EQ(bytes[0], 1);
    for (std::size_t offset = 4; offset < 56; offset += 4) {
        SCOPED_TRACE(offset);
        EXPECT_TRUE(std::isfinite(FloatAt(bytes, offset)));
    }
    EXPECT_EQ(FloatAt(bytes, 4), 0.0f);
    EXPECT_EQ(FloatAt(bytes, 28), 0.0f);
}

// Flags of the set-up: no speed, a line frequency below 1 Hz. Each leaves the findings that need
// it at 0 and marks the block.
TEST_F(DataProcessorMcaTest, SetUpFlagsLeaveTheirFindingsOut)
{
    struct Case {
        const char* name;
        float line;
        float speed;
        std::uint32_t bit;
        int rotor;
        int powerQuality;
    } cases[] = {
        {"no speed", 50.0f, -1.0f, 0x80, 0, 106},
        {"line 0.5 Hz", 0.5f, 24.5f, 0x1000, 0, 0},
        {"no slip", 50.0f, 25.0f, 0x100, 0, 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k6120::DataCellTypeParam settings = Motor(false);
        settings.block.mcsa.motorValue1 = c.line;
        settings.block.mcsa.motorValue2 = c.speed;
        Start(settings);
        // The spectrum without sidebands resolves 1 Hz: one second and a block more.
        ASSERT_GE(Feed(Current(9 * 1024, 10.0, 0.0, 0.05)), 1);
        const std::array<std::uint8_t, 56> bytes = StoredBytes(*mca);
        EXPECT_EQ(bytes[0], c.rotor);
        EXPECT_EQ(bytes[2], 0);
        EXPECT_NEAR(bytes[3], c.powerQuality, 1);
        EXPECT_NE(mca->GetCurrentHeader().status & c.bit, 0u);
    }
}

// A supply of 60 Hz where the motor is set up for 50 Hz: the line tracker finds the difference
// and the reading says so.
TEST_F(DataProcessorMcaTest, TrackedLineFrequencyOffTheSetUpMarksTheReading)
{
    Start(Motor(false));
    std::vector<double> x(9 * 1024);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = 10.0 * std::sin(2.0 * std::numbers::pi * 60.0 * static_cast<double>(i) / MCA_FS);
    }
    ASSERT_EQ(Feed(x), 1);
    EXPECT_NEAR(processor->GetTracker()->GetResult(), 60.0, 0.75);
    EXPECT_NE(mca->GetCurrentHeader().status & 0x4000u, 0u);
    EXPECT_EQ(mca->GetCurrentHeader().status & 0x800u, 0u);
}

// Ten rotor bars at 24.5 Hz put the rotor-bar-pass frequency at 245 Hz. A line there stands
// against the noise floor the phase's noise procedure found (its level line, in dB below the
// spectrum's largest line): eccentricity = 85 / 15 dB × (line against floor in dB).
TEST_F(DataProcessorMcaTest, RotorBarLineAboveTheNoiseFloorGradesTheEccentricity)
{
    k6120::DataCellTypeParam settings = Motor(false);
    settings.block.mcsa.motorCount2 = 10;
    Start(settings);
    std::vector<double> x = Current(9 * 1024, 10.0, 0.0, 0.0);
    std::uint64_t state = 12345;
    for (std::size_t i = 0; i < x.size(); ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double noise = 0.1 * (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5);
        x[i] += noise + 0.02 * std::sin(2.0 * std::numbers::pi * 245.0 * static_cast<double>(i) / MCA_FS);
    }
    ASSERT_EQ(Feed(x), 1);
    const std::array<std::uint8_t, 56> bytes = StoredBytes(*mca);

    // The floor the reading was judged against: level line 0 of the phase's spectrum is the floor
    // in dB below the spectrum's largest line, the 50 Hz line of 10 A peak.
    const auto& levels = mca->GetChannelBuffer(0)->FrequencyMarks(1).Marks();
    ASSERT_EQ(levels.size(), 3u);
    const auto& lines = dynamic_cast<k6120::DataBufferSpec&>(*mca->GetChannelBuffer(0)).Arrays().values;
    const double largest = *std::max_element(lines.begin(), lines.begin() + 401);
    ASSERT_NEAR(largest, 10.0 / std::sqrt(2.0), 0.05);
    const double floor = largest * std::pow(10.0, levels[0].position / 20.0);
    const double line = 0.02 / std::sqrt(2.0);
    const double expected = 85.0 / 15.0 * 20.0 * std::log10(line / floor);
    ASSERT_GT(expected, 85.0);
    ASSERT_LT(expected, 170.0);
    // The three lines round 245 Hz carry some noise of their own: half a dB (3 steps) of room.
    EXPECT_NEAR(bytes[2], expected, 3.0);
}

namespace {

// The engine module as a three-phase motor-current measurement needs it: it makes the hidden
// amplitude-and-phase measurements of the phase processors and drives them beside the visible
// processor.
class FakeModule : public proctest::FakeTiming, public HiddenMeasurementMaker {
public:
    DataBuffer* GetInternalBuffer(const k6120::DataCellTypeParam& settings, int& code, std::vector<std::wstring>& errors,
                                  std::shared_ptr<DataProcessor::InitConditions> conditions) override
    {
        auto buffer = DataBuffer::CreateByType(settings.dataType, 1, settings);
        buffer->GetLiveSettings() = settings;
        auto processor = CreateDataProcessor(*buffer, false);
        std::vector<std::wstring> warnings;
        if (!processor || !processor->Bind(*buffer, nullptr, code, errors, warnings, std::move(conditions))) {
            return nullptr;
        }
        buffers.push_back(std::move(buffer));
        hidden.push_back(std::move(processor));
        return buffers.back().get();
    }
    DataProcessor* FindProcessorByBuffer(const DataBuffer* buffer) const override
    {
        for (const auto& p : hidden) {
            if (p->GetBuffer() == buffer) {
                return p.get();
            }
        }
        return nullptr;
    }

    // The hidden measurements first, as the module sorts them before the processor that needs them.
    bool Prepare(DataProcessor& visible)
    {
        router.Setup(MCA_FS, true);
        for (const auto& p : hidden) {
            if (!p->VisitInputs(this, router)) {
                return false;
            }
        }
        return visible.VisitInputs(this, router);
    }

    int Feed(DataProcessor& visible, const std::array<std::vector<double>, 3>& phases)
    {
        DataBuffer& own = *visible.GetBuffer();
        const std::int32_t before = own.GetBlockCounter();
        const std::size_t block = 256;
        for (std::size_t start = 0; start < phases[0].size(); start += block) {
            const auto count = static_cast<std::int32_t>(std::min(block, phases[0].size() - start));
            std::array<const double*, ChannelRouter::CHANNELS> channels{
                phases[0].data() + start, phases[1].data() + start, phases[2].data() + start, nullptr};
            router.StartBlock(channels, nullptr, count, 0.0);
            for (const auto& p : hidden) {
                p->BeginReading(this);
            }
            visible.BeginReading(this);
            do {
                for (const auto& p : hidden) {
                    p->ProcessSample();
                }
                visible.ProcessSample();
            } while (router.Step());
            for (const auto& p : hidden) {
                p->AfterBlock();
            }
            visible.AfterBlock();
            time += 2'500'000;
        }
        return own.GetBlockCounter() - before;
    }

    ChannelRouter router;
    std::vector<std::unique_ptr<DataBuffer>> buffers;
    std::vector<std::unique_ptr<DataProcessor>> hidden;
};

}  // namespace

// Three phases 120° apart with RMS currents 10.0, 10.0 and 9.2 A: stator severity 123, each phase
// pair 120° apart, the currents in the record and as phasors among the monitoring values.
TEST_F(DataProcessorMcaTest, ThreePhasesGiveUnbalanceAndPhaseAngles)
{
    const k6120::DataCellTypeParam settings = Motor(true);
    buffer = DataBuffer::CreateByType(32, 1, settings);
    buffer->GetLiveSettings() = settings;
    mca = dynamic_cast<k6120::DataBufferMca*>(buffer.get());
    for (std::size_t i = 0; i < 3; ++i) {
        k6120::DataCellTypeParam& channel = mca->GetChannelBuffer(i)->GetLiveSettings();
        Set<float>(&k6120::DataCellTypeParam::SetFmax, channel, 400.0f);
        Set<std::int32_t>(&k6120::DataCellTypeParam::SetLines, channel, 400);
    }
    processor = std::make_unique<DataProcessorMca>();
    FakeModule module;
    int status = -1;
    DataProcessor::ErrorList errors;
    DataProcessor::ErrorList warnings;
    ASSERT_TRUE(processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr));
    ASSERT_EQ(processor->GetPhaseCount(), 3u);
    ASSERT_TRUE(processor->Init(&module, status, errors, false));
    ASSERT_EQ(module.hidden.size(), 6u);
    ASSERT_TRUE(module.Prepare(*processor));

    const std::array<double, 3> rms = {10.0, 10.0, 9.2};
    std::array<std::vector<double>, 3> phases;
    for (std::size_t p = 0; p < 3; ++p) {
        phases[p].resize(9 * 1024);
        for (std::size_t i = 0; i < phases[p].size(); ++i) {
            const double t = static_cast<double>(i) / MCA_FS;
            phases[p][i] = rms[p] * std::sqrt(2.0) *
                           std::sin(2.0 * std::numbers::pi * 50.0 * t - 2.0 * std::numbers::pi * static_cast<double>(p) / 3.0);
        }
    }
    ASSERT_GE(module.Feed(*processor, phases), 1);

    const std::array<std::uint8_t, 56> bytes = StoredBytes(*mca);
    EXPECT_NEAR(bytes[1], 123, 1);
    for (std::size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_NEAR(FloatAt(bytes, 4 + 4 * p), rms[p], rms[p] * 2e-3);
        EXPECT_NEAR(std::fabs(FloatAt(bytes, 16 + 4 * p)), 120.0, 1.0);
    }
    // Monitoring values: the phasors of the three currents, then the four severities.
    buffer->GetThresholdValues().assign(7, k6120::ThresholdValue{});
    processor->ComputeOverall();
    const auto& values = buffer->GetThresholdValues();
    EXPECT_NEAR(std::hypot(values[2].x, values[2].y), FloatAt(bytes, 12), 1e-3);
    EXPECT_EQ(values[4].x, bytes[1]);
    EXPECT_EQ(values[4].y, 0.0);
}

// A module that cannot make the amplitude-and-phase measurements: the phases take no part, the
// readings come without angles (the no-value mark) instead of never.
TEST_F(DataProcessorMcaTest, ThreePhasesWithoutPhaseMeasurementsStillGiveReadings)
{
    Start(Motor(true));
    std::vector<double> x = Current(9 * 1024, 10.0, 0.0, 0.0);
    ASSERT_EQ(Feed(x, true), 1);
    const std::array<std::uint8_t, 56> bytes = StoredBytes(*mca);
    for (std::size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(FloatAt(bytes, 16 + 4 * p), FLT_MAX);
        EXPECT_NEAR(FloatAt(bytes, 4 + 4 * p), 10.0 / std::sqrt(2.0), 0.02);
    }
    EXPECT_EQ(bytes[1], 1);  // balanced
}
