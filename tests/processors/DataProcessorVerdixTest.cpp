/*
 * Covers the Verdix grading in two parts. The first calls the evaluation functions directly:
 * limits by speed, severities, the split of energy into faults, shares and the stored byte layout.
 * The second feeds a generated acceleration signal to the processor until the buffer holds a block
 * and reads the record back; there Start comes first, then FeedUntilResult and Stored. The
 * instrument is shared, so the fixture returns the sensor unit and fixed speed it changes.
 */
#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorVerdix.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"

#include "FakeTiming.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

using k6120::DataBuffer;

namespace {

constexpr double VERDIX_FS = 65536.0;
constexpr double G_MM_S2 = 9806.65;

TEST(VerdixEvaluationTest, LimitsFollowTheSpeedTables)
{
    struct Case {
        const char* name;
        double rpm;
        int table;
        double multiplier;
        double expected;
    };
    // Table 0 holds velocity limits and table 1 acceleration limits. The first row includes its
    // upper end, so 400 still gets 0.15. The multiplier scales the finished limit: 2.5 at 3000
    // becomes 5.0.
    const Case cases[] = {
        {"velocity at 1480", 1480.0, 0, 1.0, 1480.0 * 0.001227 - 0.34},
        {"acceleration at 1480", 1480.0, 1, 1.0, 1480.0 * 0.000204 + 0.068},
        {"exactly 400 takes the first row", 400.0, 0, 1.0, 0.15},
        {"acceleration 400", 400.0, 1, 1.0, 0.15},
        {"velocity multiplier", 3000.0, 0, 2.0, 5.0},
        {"beyond every row the last", 40000.0, 1, 1.0, 1.5},
        {"standstill", 0.0, 0, 1.0, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(VerdixLimit(c.rpm, c.table, c.multiplier), c.expected, 1e-12);
    }
    EXPECT_NEAR(VerdixLimit(1480.0, 0, 1.0), 1.47596, 1e-9);
    EXPECT_NEAR(VerdixLimit(1480.0, 1, 1.0), 0.36992, 1e-9);
}

TEST(VerdixEvaluationTest, SeverityIs85AtTheLimitAndCappedAt255)
{
    VerdixRecord record;
    // A severity is value / (3 x limit) x 255, so a value at its limit gets a third of the range,
    // 85. The acceleration of 10 would come to about 2298 and is capped.
    record.velOverall = VerdixLimit(1480.0, 0, 1.0);
    record.accOverall = 10.0;
    record.unbalance = 4.5;
    VerdixEvaluate(record, 1480.0, 1.0, 1.0);
    EXPECT_EQ(record.velSeverity, 85);
    EXPECT_EQ(record.bearingSeverity, 255);
    // 4.5 / (3 x 1.47596) x 255 = 259: capped.
    EXPECT_EQ(record.unbalanceSeverity, 255);
    EXPECT_EQ(record.otherSeverity, 0);
    EXPECT_NEAR(record.velLimit, 1.47596, 1e-9);
    EXPECT_NEAR(record.accLimit, 0.36992, 1e-9);
}

// A zero multiplier (or a reset record regraded) has zero limits: nothing can be graded against
// them, and the severities say "not evaluated" instead of dividing by zero.
TEST(VerdixEvaluationTest, AZeroLimitGradesNothing)
{
    VerdixRecord record;
    record.velOverall = 3.0;
    record.accOverall = 1.0;
    record.unbalance = 2.0;
    record.misalignment = 1.0;
    record.looseness = 0.5;
    record.other = 0.25;
    VerdixEvaluate(record, 1480.0, 0.0, 0.0);
    EXPECT_EQ(record.velLimit, 0.0);
    const std::uint8_t severities[6] = {record.velSeverity,       record.bearingSeverity,     record.unbalanceSeverity,
                                        record.loosenessSeverity, record.misalignmentSeverity, record.otherSeverity};
    for (std::uint8_t s : severities) {
        EXPECT_EQ(s, 0);
    }

    VerdixRecord reset;
    reset.velOverall = 5.0;
    // Regrading takes no speed or multiplier: it works from the limits already in the record,
    // which are zero in a fresh one.
    VerdixRegrade(reset);
    EXPECT_EQ(reset.velSeverity, 0);

    struct Case {
        const char* name;
        double value, scale;
        std::uint8_t expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // What cannot be graded gives 0, and that includes infinity, which is not capped to 255.
    // Results are cut, not rounded: 0.0039 x 255 = 0.9945 gives 0.
    const Case cases[] = {
        {"zero scale", 1.0, 0.0, 0},       {"negative scale", 1.0, -1.0, 0}, {"nan scale", 1.0, nan, 0},
        {"infinite value", inf, 1.0, 0},   {"nan value", nan, 1.0, 0},       {"no value", DBL_MAX, 1.0, 0},
        {"negative value", -1.0, 1.0, 0},  {"one third", 1.0, 3.0, 85},      {"just below a step", 0.0039, 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VerdixSeverityByte(c.value, c.scale), c.expected);
    }
}

TEST(VerdixEvaluationTest, EnergySplitIntoFaultGroups)
{
    struct Case {
        const char* name;
        double e1, e2, e3to7, total;
        double unbalance, misalignment, looseness, other;
    };
    // The groups overlap, so they need not add up to the total. In the first case 1x is unbalance
    // (9), all harmonics together are looseness (9 + 1 + 0.5 = 10.5) and the rest is other (12 -
    // 10.5 = 1.5). When 2x exceeds 1x, both go to misalignment: 1 + 4 = 5. In the fourth case 5 is
    // more than 4/9 of 9 = 4, so 2x is misalignment while 1x stays unbalance. In the fifth the
    // rest would be negative, 5 - 9.1, and is held at 0.
    const Case cases[] = {
        {"1x with some harmonics", 9.0, 1.0, 0.5, 12.0, 9.0, 0.0, 10.5, 1.5},
        {"2x above 1x", 1.0, 4.0, 0.0, 5.0, 0.0, 5.0, 0.0, 0.0},
        {"pure 1x", 9.0, 0.0, 0.0, 9.0, 9.0, 0.0, 0.0, 0.0},
        {"2x over 4/9 of 1x", 9.0, 5.0, 0.0, 14.0, 9.0, 5.0, 14.0, 0.0},
        {"rest below the harmonics", 9.0, 0.1, 0.0, 5.0, 9.1, 0.0, 0.0, 0.0},
        {"nothing", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VerdixFaultEnergies f = VerdixSplitFaults(c.e1, c.e2, c.e3to7, c.total);
        EXPECT_DOUBLE_EQ(f.unbalance, c.unbalance);
        EXPECT_DOUBLE_EQ(f.misalignment, c.misalignment);
        EXPECT_DOUBLE_EQ(f.looseness, c.looseness);
        EXPECT_DOUBLE_EQ(f.other, c.other);
    }
}

TEST(VerdixEvaluationTest, SharesOfTheFourGroups)
{
    VerdixRecord record;
    // Shares go by the plain values, not by their squares: 2 / (2 + 1 + 1) = 50 %.
    record.unbalance = 2.0;
    record.misalignment = 1.0;
    record.looseness = 1.0;
    record.other = 0.0;
    const auto shares = VerdixShares(record);
    EXPECT_DOUBLE_EQ(shares[0], 50.0);
    EXPECT_DOUBLE_EQ(shares[1], 25.0);
    EXPECT_DOUBLE_EQ(shares[2], 25.0);
    EXPECT_NEAR(shares[3], 0.0, 1e-12);

    // Nothing to share: no division by a zero sum.
    const auto none = VerdixShares(VerdixRecord{});
    for (double s : none) {
        EXPECT_EQ(s, 0.0);
    }
}

TEST(VerdixEvaluationTest, RecordBytesFollowTheStoredLayout)
{
    VerdixRecord record;
    record.accOverall = 1.25;
    record.velOverall = 2.5;
    // Six different values, so that a swapped byte shows. Looseness comes before misalignment
    // here, but after it among the doubles that follow.
    record.velSeverity = 1;
    record.bearingSeverity = 2;
    record.unbalanceSeverity = 3;
    record.loosenessSeverity = 4;
    record.misalignmentSeverity = 5;
    record.otherSeverity = 6;
    record.velLimit = 7.0;
    record.accLimit = 8.0;
    record.unbalance = 9.0;
    record.misalignment = 10.0;
    record.looseness = 11.0;
    record.other = 12.0;
    const auto bytes = record.ToBytes();
    ASSERT_EQ(bytes.size(), 79u);
    // Read with memcpy because the doubles after the six bytes start at 22, which is not a
    // multiple of 8.
    const auto f64At = [&](std::size_t at) {
        double v = 0.0;
        std::memcpy(&v, &bytes[at], 8);
        return v;
    };
    // Two doubles fill bytes 0 to 15, the severities 16 to 21, and seven more doubles run from 22
    // to 77. Byte 78 is the last, which makes 79. The double at 70 holds DBL_MAX although the test
    // sets no field for it.
    const std::pair<std::size_t, double> doubles[] = {{0, 1.25}, {8, 2.5},   {22, 7.0},  {30, 8.0},
                                                      {38, 9.0}, {46, 10.0}, {54, 11.0}, {62, 12.0}, {70, DBL_MAX}};
    for (const auto& [at, value] : doubles) {
        EXPECT_EQ(f64At(at), value) << "offset " << at;
    }
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(bytes[16 + i], i + 1) << "severity byte " << 16 + i;
    }
    EXPECT_EQ(bytes[78], 0);

    VerdixRecord back;
    ASSERT_TRUE(back.FromBytes(bytes));
    // Comparing the bytes covers all stored fields at once.
    EXPECT_EQ(back.ToBytes(), bytes);
    EXPECT_FALSE(back.FromBytes(std::span<const std::uint8_t>(bytes.data(), 78)));
}

// ---- the processor on a synthetic vibration ------------------------------------------------------

class DataProcessorVerdixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetInstrument().InitCnt(1, 1);
        ModuleSlot* slot = GetInstrument().GetModule(0);
        m_sensorUnit = slot->channels.acSensors[0].unit;
        m_fixedSpeed = slot->runBlock.fixedSpeed;
        slot->channels.acSensors[0].unit = k6120::UNIT_G;
    }
    void TearDown() override
    {
        ModuleSlot* slot = GetInstrument().GetModule(0);
        slot->channels.acSensors[0].unit = m_sensorUnit;
        slot->runBlock.fixedSpeed = m_fixedSpeed;
    }

    // A Verdix measurement on channel 0 at a fixed running speed (Hz).
    bool Start(double speed, float velMultiplier = 1.0f)
    {
        GetInstrument().GetModule(0)->runBlock.fixedSpeed = static_cast<float>(speed);
        k6120::DataCellTypeParam s;
        s.dataType = k6120::DATA_TYPE_VERDIX;
        s.baseDataType = k6120::DATA_TYPE_VERDIX;
        s.LoadKindDefaults();
        s.block.verdix.velLimitsMultiplier = velMultiplier;
        buffer = DataBuffer::CreateByType(s.dataType, 5, s);
        if (!buffer) {
            return false;
        }
        buffer->GetLiveSettings() = s;
        processor = CreateDataProcessor(*buffer, false);
        if (!processor) {
            return false;
        }
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        if (!processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr)) {
            for (const auto& e : errors) {
                ADD_FAILURE() << "bind: " << std::string(e.begin(), e.end());
            }
            return false;
        }
        router.Setup(VERDIX_FS, true);
        return processor->VisitInputs(&timing, router);
    }

    // Feeds an acceleration signal (g) until the Verdix buffer holds a block; the blocks fed.
    int FeedUntilResult(double seconds, double oneX, double amplitude, double twoXAmplitude, double bearingAmplitude = 0.0)
    {
        constexpr std::size_t BLOCK = 8192;
        std::vector<double> x(BLOCK);
        const std::size_t total = static_cast<std::size_t>(seconds * VERDIX_FS);
        int blocks = 0;
        for (std::size_t start = 0; start < total && buffer->GetBlockCounter() == 0; start += BLOCK) {
            for (std::size_t i = 0; i < BLOCK; ++i) {
                // Time counts on from block to block, so the sines stay continuous; jumps at the
                // borders would spread energy to other frequencies.
                const double t = static_cast<double>(start + i) / VERDIX_FS;
                x[i] = amplitude * std::sin(2.0 * std::numbers::pi * oneX * t) +
                       twoXAmplitude * std::sin(2.0 * std::numbers::pi * 2.0 * oneX * t + 0.5) +
                       bearingAmplitude * std::sin(2.0 * std::numbers::pi * 2000.0 * t);
            }
            std::array<const double*, ChannelRouter::CHANNELS> channels{x.data(), nullptr, nullptr, nullptr};
            router.StartBlock(channels, nullptr, static_cast<std::int32_t>(BLOCK), 0.0);
            processor->BeginReading(&timing);
            do {
                processor->ProcessSample();
            } while (router.Step());
            processor->AfterBlock();
            // 8192 / 65536 Hz = 0.125 s, which is 1'250'000 steps of 100 ns.
            timing.time += static_cast<std::uint64_t>(BLOCK * 10'000'000.0 / VERDIX_FS);
            ++blocks;
        }
        return blocks;
    }

    VerdixRecord Stored()
    {
        // The cast to a reference throws if the buffer is of another kind. The record is decoded
        // under the lock and returned by value, so the tests read it without holding the mutex.
        auto& verdix = dynamic_cast<k6120::DataBufferVerdix&>(*buffer);
        std::lock_guard guard(verdix.Mutex());
        VerdixRecord record;
        EXPECT_TRUE(record.FromBytes(verdix.Records().verdix));
        return record;
    }

    std::unique_ptr<DataBuffer> buffer;
    std::unique_ptr<DataProcessor> processor;
    proctest::FakeTiming timing;
    ChannelRouter router;
    k6120::Unit m_sensorUnit{};
    float m_fixedSpeed = 0.0f;
};

}  // namespace

TEST_F(DataProcessorVerdixTest, FactoryBuildsTheVerdixKindWithItsParts)
{
    ASSERT_TRUE(Start(25.0));
    auto* verdix = dynamic_cast<DataProcessorVerdix*>(processor.get());
    ASSERT_NE(verdix, nullptr);
    EXPECT_NE(verdix->GetSpecVelProcessor(), nullptr);
    EXPECT_TRUE(verdix->HasAccelerationProcessor());
    EXPECT_EQ(verdix->OverallValueCount(), 6u);
}

TEST_F(DataProcessorVerdixTest, PureRunningSpeedVibrationIsUnbalance)
{
    ASSERT_TRUE(Start(25.0));
    // 0.1 g at 25 Hz: 6.24 mm/s peak, 4.41 mm/s RMS.
    const double a = 0.1;
    FeedUntilResult(20.0, 25.0, a, 0.0);
    ASSERT_GT(buffer->GetBlockCounter(), 0) << "no Verdix result";
    const VerdixRecord r = Stored();
    // Integrating a sine divides its amplitude by 2πf: 980.665 / 157.08 = 6.24 mm/s.
    const double velocityPeak = a * G_MM_S2 / (2.0 * std::numbers::pi * 25.0);
    // The overall value is the RMS of the velocity (1 %); the acceleration part measures the
    // bearing band above 500 Hz, where this signal has nothing.
    EXPECT_NEAR(r.velOverall, velocityPeak / std::sqrt(2.0), 0.01 * velocityPeak);
    EXPECT_LT(r.accOverall, 1e-3);
    // All the energy sits at 1x: unbalance carries the overall value, nothing else.
    EXPECT_NEAR(r.unbalance, r.velOverall, 0.05 * r.velOverall);
    EXPECT_EQ(r.misalignment, 0.0);
    EXPECT_EQ(r.looseness, 0.0);
    EXPECT_LT(r.other, 0.2 * r.velOverall);
    // Graded at 1500 RPM.
    EXPECT_NEAR(r.velLimit, VerdixLimit(1500.0, 0, 1.0), 1e-9);
    EXPECT_NEAR(r.accLimit, VerdixLimit(1500.0, 1, 1.0), 1e-9);
    EXPECT_EQ(r.velSeverity, VerdixSeverityByte(r.velOverall, 3.0 * r.velLimit));
    EXPECT_GT(r.velSeverity, 85);
    // Bit 0x80 marks an unknown speed; the standstill test expects it set.
    EXPECT_EQ(buffer->GetLiveHeader().status & 0x80u, 0u);
}

TEST_F(DataProcessorVerdixTest, DominantSecondHarmonicIsMisalignment)
{
    ASSERT_TRUE(Start(25.0));
    // Per g, a vibration at twice the frequency has half the velocity. So 0.2 g at 50 Hz against
    // 0.02 g at 25 Hz is 5 times the amplitude, 6.24 to 1.25 mm/s. That is the case of 2x above
    // 1x, where 1x is added to misalignment and nothing is left for unbalance.
    FeedUntilResult(20.0, 25.0, 0.02, 0.2);
    ASSERT_GT(buffer->GetBlockCounter(), 0);
    const VerdixRecord r = Stored();
    EXPECT_EQ(r.unbalance, 0.0);
    EXPECT_EQ(r.looseness, 0.0);
    EXPECT_GT(r.misalignment, 0.9 * r.velOverall);
}

TEST_F(DataProcessorVerdixTest, ZeroLimitMultiplierStoresUngradedResult)
{
    // Only the velocity limit gets the zero multiplier. The overall value is still measured and
    // stored; just its grading drops out.
    ASSERT_TRUE(Start(25.0, 0.0f));
    FeedUntilResult(20.0, 25.0, 0.1, 0.0);
    ASSERT_GT(buffer->GetBlockCounter(), 0);
    const VerdixRecord r = Stored();
    EXPECT_GT(r.velOverall, 0.0);
    EXPECT_EQ(r.velLimit, 0.0);
    EXPECT_EQ(r.velSeverity, 0);
    EXPECT_EQ(r.unbalanceSeverity, 0);
    // The acceleration limit has its own multiplier and still grades.
    EXPECT_GT(r.accLimit, 0.0);
}

TEST_F(DataProcessorVerdixTest, StandstillMarksUnknownSpeedAndSplitsNothing)
{
    // The running speed is given as 0 while the vibration still has 25 Hz. Without a speed there
    // is no 1x to look for, so all four groups stay 0, other included, and the limits come from
    // the first row, 0.15.
    ASSERT_TRUE(Start(0.0));
    FeedUntilResult(20.0, 25.0, 0.1, 0.0);
    ASSERT_GT(buffer->GetBlockCounter(), 0);
    const VerdixRecord r = Stored();
    EXPECT_NE(buffer->GetLiveHeader().status & 0x80u, 0u);
    EXPECT_EQ(r.unbalance, 0.0);
    EXPECT_EQ(r.misalignment, 0.0);
    EXPECT_EQ(r.looseness, 0.0);
    EXPECT_EQ(r.other, 0.0);
    EXPECT_NEAR(r.velLimit, 0.15, 1e-12);
    EXPECT_NEAR(r.accLimit, 0.15, 1e-12);
}

TEST_F(DataProcessorVerdixTest, BearingBandGivesTheAccelerationOverall)
{
    ASSERT_TRUE(Start(25.0));
    // The 25 Hz part lies below the 500 Hz edge, so the 2 kHz part alone makes up the expected
    // acceleration overall.
    FeedUntilResult(20.0, 25.0, 0.1, 0.0, 0.5);
    ASSERT_GT(buffer->GetBlockCounter(), 0);
    const VerdixRecord r = Stored();
    // 0.5 g at 2 kHz: 0.354 g RMS in the band above 500 Hz (2 %).
    EXPECT_NEAR(r.accOverall, 0.5 / std::sqrt(2.0), 0.02 * 0.5 / std::sqrt(2.0));
    EXPECT_EQ(r.bearingSeverity, VerdixSeverityByte(r.accOverall, 3.0 * r.accLimit));
    EXPECT_GT(r.bearingSeverity, 0);
}
