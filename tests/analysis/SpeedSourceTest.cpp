#include "analysis/SpeedDetectionGroup.hpp"
#include "analysis/SpeedSource.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>
#include "TestPaths.hpp"

using namespace SignalAnalysis;

namespace {

// An AC-coupled tacho signal: a square wave of ±amplitude at the given frequency, starting at
// sample `offset`.
std::vector<double> PulseTrain(double frequency, double rate, int n, long long offset, double amplitude)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double phase = std::fmod((offset + i) * frequency / rate, 1.0);
        x[static_cast<std::size_t>(i)] = phase < 0.5 ? amplitude : -amplitude;
    }
    return x;
}

double Speed(SpeedSource& source, int n)
{
    std::vector<double> speeds(static_cast<std::size_t>(n));
    std::vector<std::uint8_t> pulses(static_cast<std::size_t>(n));
    bool valid = false;
    source.GetSamples(false, speeds.data(), pulses.data(), n, valid);
    EXPECT_TRUE(valid);
    return speeds.back();
}

}  // namespace

TEST(SpeedSourceTest, TypeNamesFollowTheKindNumbers)
{
    const auto& names = SpeedSourceTypeNames();
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(names.at(0), "common");
    EXPECT_EQ(names.at(6), "spectrum with line freq");
    EXPECT_EQ(names.at(8), "server");
}

// The program folder is resources/ of the source tree, so the 1000 Hz low-pass comes from the
// shipped "KM7coef" folder.
class AcSpeedWithCoefficients : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitPaths(m_work.Wide(), std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "vibdesk");
    }
    void TearDown() override { ResetPathsForTest(); }

private:
    km7test::TempDir m_work;
};

TEST_F(AcSpeedWithCoefficients, FindsTheSpeedOfATachoPulseTrainWithinATenthOfAPercent)
{
    k6120::ChannelGroupSettings settings;
    settings.tacho.minSpeedHz = 2.0;
    for (double rate : {65536.0, 32768.0}) {
        for (double frequency : {5.123, 37.3, 123.4}) {
            SCOPED_TRACE(rate);
            SCOPED_TRACE(frequency);
            AcSignalSpeedSource source(1);
            source.Setup(settings, rate);
            EXPECT_TRUE(source.HasLowPass());
            const int block = 4096;
            double speed = 0.0;
            for (int k = 0; k < 40; ++k) {
                const std::vector<double> x = PulseTrain(frequency, rate, block, static_cast<long long>(k) * block, 3.0);
                source.OnBlock(x.data(), block);
                speed = Speed(source, block);
            }
            EXPECT_NEAR(speed, frequency, frequency * 0.001);
        }
    }
}

TEST(SpeedSourceTest, AcSourceDropsToZeroAfterTheMinimumSpeedTimeOut)
{
    k6120::ChannelGroupSettings settings;
    settings.tacho.minSpeedHz = 2.0;
    AcSignalSpeedSource source(0);
    source.Setup(settings, 2048.0);
    EXPECT_FALSE(source.HasLowPass());  // 2048 / 1000 is not above 2.5
    std::vector<double> x = PulseTrain(10.0, 2048.0, 2048, 0, 1.0);
    source.OnBlock(x.data(), 2048);
    EXPECT_NEAR(Speed(source, 2048), 10.0, 0.01);
    // A stopped machine: the signal stays below the level (no rising crossing of 0) for 1024
    // samples plus the tail of the last period, past 2048 / 2 samples.
    const std::vector<double> silence(1024, -0.01);
    source.OnBlock(silence.data(), 1024);
    EXPECT_EQ(Speed(source, 1024), 0.0);
}

TEST(SpeedSourceTest, AcSourceWithMinimumSpeedZeroNeverTimesOut)
{
    k6120::ChannelGroupSettings settings;
    settings.tacho.minSpeedHz = 0.0;
    AcSignalSpeedSource source(0);
    source.Setup(settings, 1000.0);
    std::vector<double> x = PulseTrain(10.0, 1000.0, 1000, 0, 1.0);
    source.OnBlock(x.data(), 1000);
    const std::vector<double> silence(100000, -0.01);
    source.OnBlock(silence.data(), 100000);
    EXPECT_NEAR(Speed(source, 100000), 10.0, 0.01);
}

TEST(SpeedSourceTest, AcHysteresisFollowsLargeAmplitudeChangesOnly)
{
    k6120::ChannelGroupSettings settings;
    settings.acSensors[0].sensitivity = 100.0f;
    AcSignalSpeedSource source(0);
    source.Setup(settings, 2048.0);
    std::vector<double> x = PulseTrain(10.0, 2048.0, 512, 0, 1.0);
    source.OnBlock(x.data(), 512);
    EXPECT_DOUBLE_EQ(source.GetHysteresis(), 0.5);
    x = PulseTrain(10.0, 2048.0, 512, 512, 4.0);  // 0.5 lies within 0.1..0.9 of 4
    source.OnBlock(x.data(), 512);
    EXPECT_DOUBLE_EQ(source.GetHysteresis(), 0.5);
    x = PulseTrain(10.0, 2048.0, 512, 1024, 10.0);
    source.OnBlock(x.data(), 512);
    EXPECT_DOUBLE_EQ(source.GetHysteresis(), 5.0);
    x = PulseTrain(10.0, 2048.0, 512, 1536, 0.001);  // half is below the minimum level 1/100
    source.OnBlock(x.data(), 512);
    EXPECT_DOUBLE_EQ(source.GetHysteresis(), 0.01);
}

TEST(SpeedSourceTest, ChannelOutsideTheModuleIsRefused)
{
    EXPECT_THROW(AcSignalSpeedSource(4), utils::UtilsError);
    EXPECT_THROW(DcSpeedSource(7), utils::UtilsError);
    EXPECT_NO_THROW(DcSpeedSource(3));
}

TEST(SpeedSourceTest, SampleWiseSourceRepeatsItsLastSpeedAndPulse)
{
    TachoSpeedSource source;
    std::vector<double> speeds(4, -1.0);
    std::vector<std::uint8_t> pulses(4, 9);
    bool valid = true;
    source.GetSamples(true, speeds.data(), pulses.data(), 4, valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(speeds, std::vector<double>(4, 0.0));
    const double in[] = {10, 11};
    const std::uint8_t flags[] = {0, 1};
    source.OnBlock(in, flags, 2);
    source.GetSamples(true, speeds.data(), pulses.data(), 4, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(speeds, (std::vector<double>{10, 11, 11, 11}));
    EXPECT_EQ(pulses, (std::vector<std::uint8_t>{0, 1, 1, 1}));
    source.GetSamples(false, speeds.data(), pulses.data(), 4, valid);
    EXPECT_EQ(pulses, std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(source.GetValue(1), 11.0);
    EXPECT_EQ(source.GetValue(2), 0.0);
    source.Reset();
    EXPECT_FALSE(source.IsValid());
}

TEST(SpeedSourceTest, DcSourceConvertsAndHoldsZeroBelowTheMinimum)
{
    k6120::ChannelGroupSettings settings;
    settings.tacho.minSpeedHz = 5.0;
    settings.dcSensors[2].unit = k6120::UNIT_HZ;
    settings.dcSensors[2].sensitivity = 1.0f;
    settings.dcSensors[2].offset = 100.0f;
    DcSpeedSource source(2);
    source.Setup(settings, 65536.0);
    EXPECT_FALSE(source.IsValid());
    source.OnBlock(125.0);
    EXPECT_TRUE(source.IsValid());
    EXPECT_DOUBLE_EQ(source.GetValue(0), 25.0);
    source.OnBlock(103.0);
    EXPECT_TRUE(source.IsValid());
    EXPECT_EQ(source.GetValue(0), 0.0);
    source.Reset();
    EXPECT_FALSE(source.IsValid());
}

TEST(SpeedSourceTest, ValueSourceIsValidOnceSet)
{
    ValueSpeedSource unset;
    EXPECT_FALSE(unset.IsValid());
    ValueSpeedSource fixed(12.5);
    double speeds[3];
    std::uint8_t pulses[3] = {7, 7, 7};
    bool valid = false;
    fixed.GetSamples(true, speeds, pulses, 3, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(speeds[2], 12.5);
    EXPECT_EQ(pulses[0], 0);
}

namespace {

class FakeSpectrumProcessor : public SpectrumProcessorLink {
public:
    void AddResultCallback(ResultCallback c) override { callback = std::move(c); }
    void SetSpectrumListener(SignalAnalysis::DataProcessorSpecListener* l) override { listener = l; }
    double GetSpectrumOffset() const override { return 0.0; }
    double GetSpectrumStep() const override { return 0.5; }
    std::uint64_t GetResultTime() const override { return time; }

    ResultCallback callback;
    SignalAnalysis::DataProcessorSpecListener* listener = nullptr;
    std::uint64_t time = 1;
};

}  // namespace

TEST(SpeedSourceTest, SpectrumSourceTakesThePeakInItsIntervalOrTheNominal)
{
    FakeSpectrumProcessor processor;
    std::vector<double> spectrum(100, 0.0);
    spectrum[49] = 1;
    spectrum[50] = 4;
    spectrum[51] = 2;  // peak between lines 50 and 51: position 50 + (4 - 4) / 6 = 50 → 25 Hz
    auto base = std::make_shared<ValueSpeedSource>(30.0);
    auto interval = std::make_shared<SpeedIntervalSpeedSource>(base, 1.0);  // (28.5, 30) at 5 %
    SpectrumSpeedSource source(&processor, std::make_shared<SpeedIntervalValues>(20.0, 30.0), 1.0);
    ASSERT_EQ(processor.listener, &source);
    processor.listener->Setup(spectrum.data(), 100);
    processor.listener->OnSpectrum();
    EXPECT_TRUE(source.IsValid());
    EXPECT_NEAR(source.GetValue(0), 25.0, 1e-9);
    EXPECT_TRUE(source.IsSpectrumBased());

    processor.callback(1, true);  // the spectrum already used: nothing happens
    EXPECT_TRUE(source.IsValid());
    processor.callback(2, false);
    EXPECT_TRUE(source.IsValid());
    processor.callback(2, true);
    EXPECT_FALSE(source.IsValid());

    SpectrumSpeedSource lineFreq(&processor, interval, 1.0);
    processor.listener->Setup(spectrum.data(), 100);
    processor.listener->OnSpectrum();
    EXPECT_DOUBLE_EQ(lineFreq.GetValue(0), 30.0 - 0.15);  // no peak in (28.5, 30): the nominal
}

TEST(SpeedSourceTest, IntervalOfAStoppedBaseIsEmpty)
{
    auto base = std::make_shared<ValueSpeedSource>(0.0);
    SpeedIntervalSpeedSource interval(base, 2.0);
    EXPECT_EQ(interval.GetRange(), (std::pair<double, double>{0.0, 0.0}));
    EXPECT_EQ(interval.GetNominal(), 0.0);
    base->SetValue(50.0);
    const auto [lower, upper] = interval.GetRange();
    EXPECT_DOUBLE_EQ(upper, 100.0);
    EXPECT_DOUBLE_EQ(lower, 100.0 - globals.speedDetectionTolerancePercent);
}

namespace {

class FakeMember : public SpeedGroupMember {
public:
    void LockMember() override { lock.lock(); }
    void UnlockMember() override { lock.unlock(); }
    bool HasResult() const override { return hasResult; }
    double GetNominalSpeed() const override { return nominal; }
    bool IsSpeedDetectionOn() const override { return detection; }
    bool DataStatusHasFault(bool) const override { return false; }
    const double* GetSpectrum(int& count, double& step) const override
    {
        count = static_cast<int>(spectrum.size());
        step = 1.0;
        return spectrum.empty() ? nullptr : spectrum.data();
    }
    double GetSpeedRatio() const override { return ratio; }
    double GetGroupThreshold() const override { return threshold; }
    int GetThresholdCheck() const override { return check; }
    int GetResultStatus() const override { return status; }
    bool ResultStatusHasFault() const override { return false; }

    std::mutex lock;
    bool hasResult = true;
    double nominal = 25.0;
    bool detection = true;
    std::vector<double> spectrum;
    double ratio = 1.0;
    double threshold = 1.0;
    int check = 1;
    int status = TRESHOLD_STATE_ALL_ABOVE;
};

std::vector<double> PeakAt(int line, double height)
{
    std::vector<double> s(64, 0.0);
    s[static_cast<std::size_t>(line - 1)] = height / 2;
    s[static_cast<std::size_t>(line)] = height;
    s[static_cast<std::size_t>(line + 1)] = height / 2;
    return s;
}

}  // namespace

TEST(SpeedDetectionGroupTest, StrongestPeakDecidesAndFallsBackToNominal)
{
    FakeMember weak, strong, stopped;
    weak.spectrum = PeakAt(24, 1.0);
    strong.spectrum = PeakAt(52, 3.0);
    strong.nominal = 50.0;
    strong.ratio = 2.0;  // its speed is twice the machine's
    stopped.nominal = 0.0;
    SpeedDetectionGroup group(7, false);
    group.Add(&weak);
    group.Add(&strong);
    group.Add(&stopped);
    EXPECT_EQ(group.GetMachineId(), 7);
    const double expected = (52 - 1 + (2 * 3.0 - 1.5) / 4.5) / 2.0;  // between lines 51 and 52
    EXPECT_NEAR(group.GetSpeed(), expected, 1e-9);

    strong.spectrum = PeakAt(30, 3.0);  // cached until invalidated, then outside 50 ± 2
    EXPECT_NEAR(group.GetSpeed(), expected, 1e-9);
    group.Invalidate();
    weak.spectrum.assign(64, 0.0);
    // Without a peak the first member's nominal speed stands, as the machine's: the strong member's
    // 50 Hz is its own speed, twice the machine's.
    const double first = std::min(&weak, &strong) == &weak ? weak.nominal : strong.nominal / 2.0;
    EXPECT_EQ(group.GetSpeed(), first);

    SpeedDetectionGroup alone(1, true);
    alone.Add(&stopped);
    EXPECT_EQ(alone.GetSpeed(), 0.0);
}

// A member's nominal speed is its own: running at twice the machine's speed, its fallback gives
// the machine half of it, so that the member's speed (the group's times 2) is its nominal again.
TEST(SpeedDetectionGroupTest, AFallbackNominalSpeedIsTurnedIntoTheMachinesSpeed)
{
    struct Case {
        const char* name;
        bool detection;
        int peakLine;
    };
    const Case cases[] = {{"no peak near the nominal speed", true, 30}, {"detection off", false, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMember fast;
        fast.nominal = 50.0;
        fast.ratio = 2.0;
        fast.detection = c.detection;
        fast.spectrum = PeakAt(c.peakLine, 3.0);
        SpeedDetectionGroup group(1, true);
        group.Add(&fast);
        EXPECT_EQ(group.GetSpeed(), 25.0);
    }
}

TEST(SpeedDetectionGroupTest, EqualPeakEnergiesKeepTheFirstMemberInSetOrder)
{
    FakeMember a, b;
    a.spectrum = PeakAt(25, 2.0);
    b.spectrum = PeakAt(25, 2.0);
    b.ratio = 0.5;  // the same peak means twice the machine speed for b
    SpeedDetectionGroup group(3, true);
    group.Add(&b);
    group.Add(&a);
    const double peak = 25 + (2 * 1.0 - 2.0) / 3.0;  // equal neighbours: between lines 25 and 26
    const double expected = std::less<FakeMember*>()(&a, &b) ? peak : peak / 0.5;
    EXPECT_NEAR(group.GetSpeed(), expected, 1e-9);
}

TEST(TresholdGroupTest, CombinesMemberStatesAndSwitchesOffForGood)
{
    FakeMember a, b, unvalued;
    unvalued.threshold = DBL_MAX;
    unvalued.hasResult = false;
    TresholdGroup group(1, false);
    group.Add(&a);
    group.Add(&b);
    group.Add(&unvalued);
    EXPECT_EQ(group.GetState(), TRESHOLD_STATE_ALL_ABOVE);
    b.hasResult = false;
    group.Invalidate();
    EXPECT_EQ(group.GetState(), TRESHOLD_STATE_NO_RESULT);
    b.hasResult = true;
    b.check = 0;
    group.Invalidate();
    EXPECT_EQ(group.GetState(), TRESHOLD_STATE_FAULT);
    b.check = 1;
    b.status = 0;
    group.Invalidate();
    EXPECT_EQ(group.GetState(), 0);

    FakeMember off;
    off.threshold = 0.0;
    group.Add(&off);
    EXPECT_TRUE(group.IsDisabled());
    group.Add(&a);
    group.Invalidate();
    EXPECT_EQ(group.GetState(), 0);
}
