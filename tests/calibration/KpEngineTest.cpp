/*
 * Checks the measuring chain that turns input samples into RMS and frequency readings in a chosen
 * output unit. Its parts come first: the relation of units, the sensitivity tables, the processing
 * of blocks and the filter chain. Then the whole engine runs, fed by hand or on a module slot with
 * a sine, generator or demo source. In the slot tests settings are applied before Start, the
 * readings are polled while the loop runs, and the loop is stopped before its results are judged.
 * Signals are chosen so that the expected readings follow from amplitude, sensitivity and unit
 * factor.
 */
#include "calibration/KpEngine.hpp"

#include "calibration/KpStatistics.hpp"
#include "instrument/Instrument.hpp"
#include "sources/BlockDecoder.hpp"
#include "sources/SyntheticSource.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "KpGeneratorWorkRoot.hpp"
#include "TestPaths.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace {

TEST(KpEngineTest, UnitsRelateThroughTheirBaseQuantity)
{
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool related;
        // Factor from unit a to unit b, apart from the integrations: 1 g is 9810 mm/s2, so g to
        // mm/s has k = 9810.
        double k;
        // Number of time integrations from a to b: 1 from acceleration to velocity, 2 from
        // acceleration to displacement, and -1 from displacement to velocity, which is a
        // differentiation.
        int d;
    };
    const Case cases[] = {
        {L"g", L"mm/s", true, 9810.0, 1},      {L"mV", L"mV", true, 1.0, 0},     {L"g", L"mV", false, 1.0, 0},
        {L"mil", L"mm/s", true, 0.0254, -1},   {L"V", L"mV", true, 1000.0, 0},   {L"\u00b5m", L"um", true, 1.0, 0},
        {L"xyz", L"xyz", true, 1.0, 0},        {L"xyz", L"g", false, 1.0, 0},    {L"m/s2", L"um", true, 1e6, 2},
    };
    for (const Case& c : cases) {
        // Start values that no case expects, so the checks also prove that both outputs are set
        // when the units are unrelated; they then become 1 and 0.
        double k = 0.0;
        int d = 9;
        SCOPED_TRACE(std::wstring(c.a) + L" " + c.b);
        EXPECT_EQ(KpUnitRelation(c.a, c.b, k, d), c.related);
        EXPECT_NEAR(k, c.k, 1e-12 * c.k);
        EXPECT_EQ(d, c.d);
    }
}

class KpSensitivityTest : public ::testing::Test {
protected:
    // Writes the text to one fixed file and returns its path. A second call replaces the content
    // under the same name.
    std::wstring Table(const std::string& text)
    {
        std::ofstream(dir / "sens.txt", std::ios::binary) << text;
        return km7test::WidePath(dir / "sens.txt");
    }
    km7test::TempDir dir;
};

TEST_F(KpSensitivityTest, TheTableGivesTheEntryNearestTheRequestLowerKeyOnTies)
{
    KpSensitivity s;
    ASSERT_TRUE(s.LoadTable(Table("10;1;98.5\n10;10;98.7\n1000;1;99.1\n 10 ; 10 ; 98.9 \n")));
    // The outer map is keyed by frequency, so four lines with the frequencies 10 and 1000 make two
    // entries. The last line also shows that blanks around the numbers are accepted.
    ASSERT_EQ(s.table.size(), 2U);
    EXPECT_EQ(s.table.at(10.0).at(10.0), 98.9) << "a repeated pair keeps the later value";
    KpSensor sensor;
    sensor.file = km7test::WidePath(dir / "sens.txt");
    sensor.unit = L"mV";
    s.Resolve(sensor, L"mV", 0.0, 0.0);
    EXPECT_TRUE(s.errorText.empty());
    EXPECT_TRUE(s.fromTable);
    EXPECT_EQ(s.tableFrequency, 10.0);
    EXPECT_EQ(s.tableAmplitude, 1.0);
    // A request for 0 Hz and amplitude 0 lands on the entry 10;1 with 98.5. The units are equal,
    // so the factor is just 1 / 98.5.
    EXPECT_DOUBLE_EQ(s.factor, 1.0 / 98.5);
    // Amplitudes 5 and 15 with 10 asked: equally near, the lower wins.
    ASSERT_TRUE(s.LoadTable(Table("100;5;1\n100;15;2\n")));
    s.loadedFile = sensor.file;
    s.Resolve(sensor, L"mV", 100.0, 10.0);
    EXPECT_EQ(s.tableAmplitude, 5.0);
    EXPECT_EQ(s.sensitivity, 1.0);
}

TEST_F(KpSensitivityTest, DamagedTablesAndUnrelatedUnitsGiveThePartsTexts)
{
    struct Case {
        const char* name;
        std::string text;
        std::wstring error;
    };
    // Line numbers in the error count from 1. A blank line is an error, while the newline that
    // ends the last line does not start another one.
    const Case cases[] = {
        {"third line", "10;1;98.5\n20;1;98\nabc\n", L"Error format sensitivities (line 3)"},
        {"empty line", "10;1;98.5\n\n", L"Error format sensitivities (line 2)"},
        {"two numbers", "10;1\n", L"Error format sensitivities (line 1)"},
        {"empty file", "", L"Error no sensitivities"},
        {"not finite", "10;1;inf\n", L"Error format sensitivities (line 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KpSensitivity s;
        EXPECT_FALSE(s.LoadTable(Table(c.text)));
        EXPECT_EQ(s.errorText, c.error);
        // Nothing is kept from a damaged file, not even the good lines before the bad one.
        EXPECT_TRUE(s.table.empty());
    }
    KpSensitivity s;
    EXPECT_FALSE(s.LoadTable(km7test::WidePath(dir / "missing.txt")));
    // Searching backwards from position 0 tests for a prefix; what follows the line break in the
    // message is left open.
    EXPECT_EQ(s.errorText.rfind(L"Error open sensitivities\n", 0), 0U);

    KpSensor sensor;
    sensor.unit = L"g";
    sensor.sensitivity = 100.0;
    // No file is named, so the sensor's own sensitivity applies. The same object is used on
    // purpose: each Resolve has to replace the error text left by the call before it.
    s.Resolve(sensor, L"mV", 0.0, 0.0);
    EXPECT_EQ(s.errorText, L"Error unit relation");
    s.Resolve(sensor, L"mm/s", 0.0, 0.0);
    EXPECT_TRUE(s.errorText.empty());
    // Factor is k / sensitivity, here 9810 / 100 = 98.1, and the one integration is left to the
    // filters through orders.
    EXPECT_DOUBLE_EQ(s.factor, 9810.0 / 100.0);
    EXPECT_EQ(s.orders, 1);
}

// A sine of amplitude `a` at `f` Hz, in blocks of `n` samples.
std::vector<double> Sine(double a, double f, double rate, std::size_t start, int n)
{
    std::vector<double> block(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        block[static_cast<std::size_t>(i)] = a * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(start + i) / rate);
    }
    return block;
}

TEST(KpEngineTest, WithoutADeviceBlocksInMillivoltsMeasureAndOtherInputsAskForARestart)
{
    // 3 mV at 128 Hz sampled at 8192 Hz, in blocks of 1024; "mV" to "mV" at a sensitivity of 2.
    constexpr double RATE = 8192.0;
    std::int64_t at = 0;
    std::vector<double> block(1024);
    // Refills the one buffer on each call and lets the sample index run on, so the pointer is good
    // only until the next call.
    const auto next = [&] {
        for (double& v : block) {
            v = 3.0 * std::sin(2.0 * std::numbers::pi * 128.0 * static_cast<double>(at++) / RATE);
        }
        return block.data();
    };
    KpMeasSettings settings(KpNextStamp());
    settings.meas.proc.settlingLen = 2048;
    settings.meas.proc.measLen = 8192;
    settings.meas.proc.measCnt = 2;
    settings.meas.sensor.sensitivity = 2.0;
    settings.meas.sensor.unit = L"mV";
    settings.output.unit = L"mV";
    KpEngine engine;
    engine.ApplySettings(settings);
    engine.StartProcessing(RATE);
    ASSERT_TRUE(engine.IsErrorFree());
    KpMeasSettings seen;
    KpReadings readings;
    bool changed = false;
    bool fresh = false;
    // Two blocks settle, eight make a measurement.
    for (int b = 0; b < 18; ++b) {
        engine.ProcessMillivolts(next(), static_cast<int>(block.size()));
    }
    engine.Poll(seen, readings, changed, fresh);
    EXPECT_TRUE(changed) << "the poller had not seen the settings";
    ASSERT_TRUE(fresh);
    ASSERT_EQ(readings.lists[KP_LIST_RMS].size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        // 8192 samples hold 128 periods: the RMS of the sine exactly.
        EXPECT_NEAR(readings.lists[KP_LIST_RMS][i], 3.0 / std::sqrt(2.0) / 2.0, 1e-9) << i;
        EXPECT_NEAR(readings.lists[KP_LIST_FREQUENCY][i], 128.0, 0.1) << i;
    }

    // Another measuring length on the same input: set up again, the readings start over.
    KpMeasSettings longer = settings;
    // The copy would otherwise carry the stamp of the settings it was made from.
    longer.stamp = KpNextStamp();
    longer.meas.proc.measLen = 16384;
    engine.ApplySettings(longer);
    // New settings are taken up with the next block. Its 1024 samples do not even fill the
    // settling time of 2048, so the RMS list has to be empty again.
    engine.ProcessMillivolts(next(), static_cast<int>(block.size()));
    EXPECT_FALSE(engine.IsRestartRequested());
    EXPECT_EQ(engine.GetProcessing().measLen, 16384U);
    EXPECT_TRUE(engine.GetProcessing().GetReadings().lists[KP_LIST_RMS].empty());
    // Another channel needs the device set up again.
    KpMeasSettings other = longer;
    other.stamp = KpNextStamp();
    other.meas.board.channel = 1;
    engine.ApplySettings(other);
    engine.ProcessMillivolts(next(), static_cast<int>(block.size()));
    // Unlike the measuring length, the channel cannot be changed on the running input; the engine
    // raises a request and leaves the restart to its caller.
    EXPECT_TRUE(engine.IsRestartRequested());
}

TEST(KpProcessingTest, SettlesThenGivesExactlyMMeasurementsOfRmsAndFrequency)
{
    KpProc proc;
    proc.settlingLen = 8192;
    proc.measLen = 16384;
    proc.measCnt = 5;
    KpProcessing p;
    const double rate = 32768.0;
    const double scale = 0.25;
    p.Setup(proc, KpFilters{}, rate, scale, 0, 1.0, 1.0);
    std::size_t at = 0;
    // Blocks of 4096: two settle and four make a measurement, so five are complete after 22. The
    // other 18 show that the lists stay at five entries while measuring goes on.
    for (int b = 0; b < 40; ++b) {
        const auto block = Sine(2.0, 100.0, rate, at, 4096);
        at += block.size();
        p.AddBlock(block.data(), 4096);
        if (b == 1) {
            EXPECT_TRUE(p.GetReadings().lists[KP_LIST_RMS].empty()) << "still settling";
            // The view already fills during settling, when there are no readings yet: two blocks
            // of 4096 samples.
            EXPECT_EQ(p.GetReadings().lists[KP_LIST_VIEW].size(), 8192U);
        }
    }
    const auto& rms = p.GetReadings().lists[KP_LIST_RMS];
    const auto& frequency = p.GetReadings().lists[KP_LIST_FREQUENCY];
    ASSERT_EQ(rms.size(), 5U);
    ASSERT_EQ(frequency.size(), 5U);
    for (std::size_t i = 0; i < rms.size(); ++i) {
        // 16384 samples hold 50 periods: the RMS of the sine exactly.
        EXPECT_NEAR(rms[i], 2.0 / std::sqrt(2.0) * scale, 1e-9);
        EXPECT_NEAR(frequency[i], 100.0, 0.1) << i;
    }
    EXPECT_EQ(p.GetReadings().lists[KP_LIST_VIEW].size(), 16384U);
}

TEST(KpProcessingTest, ABlockPastTheLengthCountsWholeAndOneMeasurementIsRenewed)
{
    KpProc proc;
    proc.settlingLen = 0;
    proc.measLen = 1000;
    proc.measCnt = 1;
    KpProcessing p;
    p.Setup(proc, KpFilters{}, 1000.0, 1.0, 0, 1.0, 1.0);
    // 1500 samples of 1 then 1500 of 3: each measurement covers its whole block.
    std::vector<double> ones(1500, 1.0);
    std::vector<double> threes(1500, 3.0);
    // The length of 1000 is reached inside the block, but the block is not split: all 1500 samples
    // form the measurement, and nothing is carried over to the next.
    p.AddBlock(ones.data(), 1500);
    ASSERT_EQ(p.GetReadings().lists[KP_LIST_RMS].size(), 1U);
    EXPECT_EQ(p.GetReadings().lists[KP_LIST_VIEW].size(), 1500U);
    p.AddBlock(threes.data(), 1500);
    ASSERT_EQ(p.GetReadings().lists[KP_LIST_RMS].size(), 1U);
    // Exactly 3 is possible only if no samples of value 1 are left in the second measurement. With
    // a count of one, its result takes the place of the first.
    EXPECT_EQ(p.GetReadings().lists[KP_LIST_RMS][0], 3.0);
    // No crossing at all: the frequency stays 0.
    EXPECT_EQ(p.GetReadings().lists[KP_LIST_FREQUENCY][0], 0.0);
}

// The program folder is resources/ of the source tree, so the shipped coefficient files are used.
class KpFilterChainTest : public ::testing::Test {
protected:
    // The work folder is a temporary one and the program folder points into the source tree. Both
    // are global, hence the reset in TearDown.
    void SetUp() override { InitPaths(m_work.Wide(), std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "vibdesk"); }
    void TearDown() override { ResetPathsForTest(); }

private:
    km7test::TempDir m_work;
};

TEST(KpProcessingTest, SetUpForShortBlocksItMeasuresAsForTheDevicesWithoutAllocating)
{
    // Settling and length that blocks of 128 overshoot; the Hann fade and the filters in use.
    KpProc proc;
    proc.settlingLen = 300;
    proc.measLen = 1000;
    proc.measCnt = 3;
    // The same settings go to both objects, so that only the reserved block size can make a
    // difference.
    proc.useSettlingHann = 1;
    KpFilters filters;
    filters.useDcCanceler = true;
    constexpr std::size_t ROOM = 128;
    const double rate = 8192.0;
    KpProcessing shortBlocks;
    KpProcessing deviceBlocks;
    // The last argument is the largest block to expect. Without it the buffers get their default
    // room, and the readings must not depend on which is used.
    shortBlocks.Setup(proc, filters, rate, 0.5, 0, 1.0, 1.0, ROOM);
    deviceBlocks.Setup(proc, filters, rate, 0.5, 0, 1.0, 1.0);
    // A reference, so the data pointers compared in the loop are the current ones after each
    // block.
    const auto& lists = shortBlocks.GetReadings().lists;
    // The buffers set up; a swap may exchange them, nothing may replace them.
    const std::vector<const double*> setUp = {shortBlocks.block.data(), shortBlocks.period.data(),
                                              lists[KP_LIST_VIEW].data(), lists[KP_LIST_RMS].data(),
                                              lists[KP_LIST_FREQUENCY].data()};
    // Checks for membership instead of comparing each buffer with its own old address, since
    // exchanged buffers are allowed. A vector that had to grow would show an address outside the
    // set.
    const auto isSetUp = [&](const double* p) { return std::find(setUp.begin(), setUp.end(), p) != setUp.end(); };
    std::size_t at = 0;
    // Settling of 300 takes 3 blocks (384 samples) and a length of 1000 takes 8 (1024). Forty
    // blocks thus give four full measurements, one more than the list holds, so the renewal of
    // readings is covered too.
    for (int b = 0; b < 40; ++b) {
        const auto block = Sine(2.0, 100.0, rate, at, static_cast<int>(ROOM));
        at += block.size();
        shortBlocks.AddBlock(block.data(), static_cast<int>(ROOM));
        deviceBlocks.AddBlock(block.data(), static_cast<int>(ROOM));
        EXPECT_TRUE(isSetUp(shortBlocks.block.data()) && isSetUp(shortBlocks.period.data()) &&
                    isSetUp(lists[KP_LIST_VIEW].data()) && isSetUp(lists[KP_LIST_RMS].data()) &&
                    isSetUp(lists[KP_LIST_FREQUENCY].data()))
            << "a buffer was replaced at block " << b;
    }
    ASSERT_EQ(lists[KP_LIST_RMS].size(), 3U);
    for (int list = 0; list < KP_READING_LISTS; ++list) {
        const auto i = static_cast<std::size_t>(list);
        // Exact equality is right here: both objects do the same arithmetic on the same samples.
        EXPECT_EQ(lists[i], deviceBlocks.GetReadings().lists[i]) << list;
    }
    // 1000 + 2 * 128 = 1256 values at most.
    EXPECT_LE(shortBlocks.period.capacity(), proc.measLen + 2 * ROOM) << "sized to the blocks, not the device's";
}

TEST_F(KpFilterChainTest, FilterStagesFollowTheSettingsAndTheUnitOrders)
{
    KpFilterChain chain;
    KpFilters filters;
    chain.Setup(filters, 0, 32768, 1.0, 1.0);
    EXPECT_FALSE(chain.HasIntegrator());
    // One integration asks for a 1 Hz high-pass even without hp.
    chain.Setup(filters, 1, 32768, 1.0, 1.0);
    EXPECT_TRUE(chain.HasIntegrator());
    // "mil" to "mm/s": no integration; only an explicit hp makes the stage (a high-pass).
    chain.Setup(filters, -1, 32768, 1.0, 1.0);
    // The integrator of the previous setup has to be gone: Setup on a used chain starts over
    // instead of adding stages.
    EXPECT_FALSE(chain.HasIntegrator());
    filters.hp = 10.0;
    filters.lp = 20000.0;  // 32768 / 20000 is below 2.5: no low-pass
    filters.useDcCanceler = true;
    filters.useFir = true;
    filters.useEnvelope = true;
    chain.Setup(filters, -1, 32768, 1.0, 1.0);
    EXPECT_TRUE(chain.HasIntegrator());
    EXPECT_FALSE(chain.HasLowPass());
    EXPECT_TRUE(chain.HasDcCanceler());
    EXPECT_TRUE(chain.HasFir());
    EXPECT_TRUE(chain.HasEnvelope());
    filters.lp = 1000.0;
    chain.Setup(filters, -1, 32768, 1.0, 1.0);
    // 32768 / 1000 is about 32.8, well above 2.5, so this time the low-pass is made.
    EXPECT_TRUE(chain.HasLowPass());
    // All stages are switched on by now. A constant input has no reference value here; the check
    // is that no stage turns it into NaN or infinity.
    std::vector<double> samples(512, 1.0);
    chain.Apply(samples.data(), 512);
    for (double v : samples) {
        ASSERT_TRUE(std::isfinite(v));
    }
}

// ---- the engine on a module slot ----------------------------------------------------------------

// Channel c carries a sine of amplitude (c + 1) at 100 Hz in its sensor's unit.
class SineSource : public SyntheticSource {
public:
    // Ends the reading while the members of this class still exist, because ReadBlock uses them
    // and they are destroyed before the base class gets its turn.
    ~SineSource() override { StopReading(); }
    std::wstring GetKindText() const override { return L"SINE"; }
    bool Connect() override { return true; }
    bool Setup() override
    {
        // The header has to be filled first, as the decoder takes its setup from it.
        SetupHeader();
        m_decoder.Setup(GetHeader(), false, false, false);
        return true;
    }
    bool StartTransfer(int) override
    {
        // A transfer still running is ended before the trailer is reset, so that the two do not
        // touch it at once.
        StopReading();
        m_trailer.Reset();
        return StartRing();
    }

protected:
    bool OnReadingStart() override { return true; }
    bool ReadBlock(std::uint8_t* block, std::uint32_t length) override
    {
        std::array<int, 4> channels{};
        const int count = ActiveChannels(channels);
        const double rate = GetHeader().sampleRate;
        return WriteSampleGroups(block, length, count, m_trailer, [&](std::uint8_t* out) {
            // The index advances once per group, so all channels of a group share one phase. It is
            // not reset by StartTransfer, and the sine runs on after a restart.
            const double x = std::sin(2.0 * std::numbers::pi * 100.0 * static_cast<double>(m_sample++) / rate);
            for (int i = 0; i < count; ++i) {
                const int c = channels[static_cast<std::size_t>(i)];
                // Samples are 3 bytes each and packed by position i among the active channels,
                // while amplitude and encoding go by the real channel c. With only channel 2
                // active, its sample sits at offset 0 and has amplitude 3.
                m_decoder.EncodeSample(x * (c + 1), c, out + 3 * i);
            }
            return false;
        });
    }

private:
    std::uint64_t m_sample = 0;
    BlockTrailer m_trailer;
    BlockDecoder m_decoder;
};

class KpEngineRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KM7Device::SetTimingForTest(60'000, 1);
        GetInstrument().InitCnt(1, 1);
        ModuleSlot* slot = GetInstrument().GetModule(0);
        slot->kind = SourceKind::Demo;
        // One unit is 1000 mV at the input. The ICP supply starts switched on, so that a board
        // setting of off shows as a change.
        for (auto& sensor : slot->channels.acSensors) {
            sensor.sensitivity = 1000.0f;
            sensor.icp = true;
        }
        // Puts the sine source in place of the Demo kind for as long as the registration is held.
        sources = KM7Device::RegisterSourceKind(static_cast<int>(SourceKind::Demo),
                                                [](ModuleSlot&) { return std::unique_ptr<SignalSource>(new SineSource); });
    }
    // The timing is global to the device class and is put back for the tests that follow.
    void TearDown() override { KM7Device::SetTimingForTest(60'000, 100); }

    // Polls until the readings hold `count` values or the engine stops.
    KpReadings WaitFor(KpEngine& engine, std::size_t count)
    {
        KpMeasSettings seen;
        KpReadings readings;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            bool changed = false;
            bool fresh = false;
            engine.Poll(seen, readings, changed, fresh);
            if (readings.lists[KP_LIST_RMS].size() >= count || !engine.IsErrorFree()) {
                break;
            }
            engine.WaitLoopEnded(5);
        }
        return readings;
    }

    utils::HookRegistration sources;
};

TEST_F(KpEngineRunTest, MeasuresItsChannelScaledIntoTheOutputUnit)
{
    KpMeasSettings settings(KpNextStamp());
    settings.meas.board.channel = 2;
    settings.meas.board.icp = false;
    settings.meas.sensor.sensitivity = 4.0;
    settings.meas.proc.settlingLen = 8192;
    settings.meas.proc.measLen = 16384;
    settings.meas.proc.measCnt = 5;
    KpEngine engine;
    engine.ApplySettings(settings);
    ASSERT_TRUE(engine.Start());
    const KpReadings readings = WaitFor(engine, 5);
    engine.Stop();
    engine.StopMeasLoop();
    ASSERT_TRUE(engine.IsErrorFree()) << std::string(engine.GetErrorText().begin(), engine.GetErrorText().end());
    EXPECT_EQ(engine.GetChannelInModule(), 2);
    ASSERT_EQ(readings.lists[KP_LIST_RMS].size(), 5U);
    for (std::size_t i = 0; i < 5; ++i) {
        // Channel 2 carries 3 units of its slot sensor (1000 mV each) at the input: 3000 mV;
        // "mV" to "mV" scales by 1 / sensitivity.
        EXPECT_NEAR(readings.lists[KP_LIST_RMS][i], 3000.0 / std::sqrt(2.0) / 4.0, 1e-3 * 3000.0) << i;
        EXPECT_NEAR(readings.lists[KP_LIST_FREQUENCY][i], 100.0, 0.1) << i;
    }
    // The ICP supply follows the board setting on the measured channel only.
    const auto& sensors = GetInstrument().GetModule(0)->channels.acSensors;
    // The fixture had switched the supply on for all sensors; after the run it is off on channel 0
    // as well as on the measured channel 2.
    EXPECT_FALSE(sensors[0].icp);
    EXPECT_FALSE(sensors[2].icp);
}

TEST_F(KpEngineRunTest, AChannelBeyondTheModulesIsReportedAndTheFirstErrorKept)
{
    KpMeasSettings settings(KpNextStamp());
    // The module's channels are 0 to 3, so 4 would belong to a second module, which this
    // instrument does not have.
    settings.meas.board.channel = 4;
    KpEngine engine;
    engine.ApplySettings(settings);
    // Start itself succeeds. The module is looked up in the loop, which then ends on its own, so
    // the test waits for that end before it reads the error.
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.WaitLoopEnded(60'000));
    EXPECT_FALSE(engine.IsErrorFree());
    EXPECT_EQ(engine.GetErrorText(), L"error get modul");
    engine.SetError(L"second");
    // A later error must not hide the first, which names the cause.
    EXPECT_EQ(engine.GetErrorText(), L"error get modul");
}

TEST_F(KpEngineRunTest, UnrelatedUnitsStopTheEngineWithTheirText)
{
    KpMeasSettings settings(KpNextStamp());
    settings.meas.sensor.unit = L"g";
    settings.output.unit = L"mV";
    KpEngine engine;
    engine.ApplySettings(settings);
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.WaitLoopEnded(60'000));
    EXPECT_EQ(engine.GetErrorText(), L"Error unit relation");
}

TEST_F(KpEngineRunTest, AnotherChannelWhileMeasuringAsksForARestartNotASetup)
{
    KpMeasSettings settings(KpNextStamp());
    settings.meas.proc.settlingLen = 0;
    settings.meas.proc.measLen = 8192;
    settings.meas.proc.measCnt = 1;
    KpEngine engine;
    engine.ApplySettings(settings);
    ASSERT_TRUE(engine.Start());
    // Waits for a reading so that the change of channel meets a loop that is really measuring, not
    // one still starting up.
    ASSERT_EQ(WaitFor(engine, 1).lists[KP_LIST_RMS].size(), 1U);
    KpMeasSettings other = settings;
    other.stamp = KpNextStamp();
    other.meas.board.channel = 1;
    engine.ApplySettings(other);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!engine.IsRestartRequested() && std::chrono::steady_clock::now() < until) {
        engine.WaitLoopEnded(5);
    }
    EXPECT_TRUE(engine.IsRestartRequested());
    // The request does not end the loop; it still has to be stopped here.
    engine.Stop();
    engine.StopMeasLoop();
}

}  // namespace

namespace {

// The generator source of a work root: a sine tree on AC 3 of the slot's generator file.
class KpEngineGeneratorTest : public KpEngineRunTest {
protected:
    // Does not call the base SetUp, so the sine source is not registered and the instrument comes
    // from the work root. Only WaitFor is taken over from the base; TearDown skips the base in the
    // same way.
    void SetUp() override { root = std::make_unique<kptest::GeneratorWorkRoot>(); }
    void TearDown() override { root.reset(); }

    std::unique_ptr<kptest::GeneratorWorkRoot> root;
};

TEST_F(KpEngineGeneratorTest, ASineGivesItsRmsTimesTheScaleAndItsFrequency)
{
    KpMeasSettings settings(KpNextStamp());
    settings.meas.board.channel = 2;
    settings.meas.sensor.unit = L"g";
    settings.meas.sensor.sensitivity = 2.0;
    settings.output.unit = L"m/s2";
    settings.meas.proc.settlingLen = 8192;
    settings.meas.proc.measLen = 32768;
    settings.meas.proc.measCnt = 5;
    KpEngine engine;
    engine.ApplySettings(settings);
    ASSERT_TRUE(engine.Start());
    const KpReadings readings = WaitFor(engine, 5);
    engine.Stop();
    engine.StopMeasLoop();
    ASSERT_TRUE(engine.IsErrorFree()) << std::string(engine.GetErrorText().begin(), engine.GetErrorText().end());
    ASSERT_EQ(readings.lists[KP_LIST_RMS].size(), 5U);
    // The generator's amplitude is in millivolts at the input, whatever the slot's sensor says;
    // "g" to "m/s2": k = 9.81, scale = k / sensitivity.
    const double scale = 9.81 / 2.0;
    for (std::size_t i = 0; i < 5; ++i) {
        // 3 / sqrt(2) * 4.905 is about 10.41. The tolerance of 0.1 % leaves room for a measuring
        // window that does not hold whole periods.
        EXPECT_NEAR(readings.lists[KP_LIST_RMS][i], 3.0 / std::sqrt(2.0) * scale, 1e-3 * 3.0 * scale) << i;
        // The frequency is 1000 / (2 * pi), an angular frequency of 1000 per second.
        EXPECT_NEAR(readings.lists[KP_LIST_FREQUENCY][i], 159.15494309189535, 0.159) << i;
    }
}

}  // namespace

namespace {

// A python interpreter with numpy, or empty.
namespace fs = std::filesystem;

// Tries to import numpy with each candidate and takes the first that exits with 0. The output is
// discarded, so a missing module leaves no noise in the test log.
std::string PythonWithNumpy()
{
    for (const std::string& candidate : {km7test::Python3(), std::string("/usr/bin/python3")}) {
        if (!candidate.empty() && std::system((candidate + " -c 'import numpy' >/dev/null 2>&1").c_str()) == 0) {
            return candidate;
        }
    }
    return {};
}

// The built-in demo source with its shipped profiles: what the app measures when no source is
// configured. Its machine runs up from standstill over the first 5 s (the first profile point's
// ramp), so with the default settings (2 s of settling, five measurements of 1 s) the first three
// readings fall into the run-up, and the crossing level comes from a run-up block. A reference
// written in numpy makes the demo's signal from the same files, checks that the engine took it, and
// computes the readings the engine's processing must give for it.
TEST(KpEngineDemoTest, TheReadingsOnTheDemoAreThoseOfItsSignal)
{
    const std::string python = PythonWithNumpy();
    if (python.empty()) {
        GTEST_SKIP() << "no python3 with numpy";
    }
    km7test::TempDir work;
    KM7Device::SetTimingForTest(60'000, 1);
    const fs::path resources = fs::path(KM7_SOURCE_DIR) / "resources";
    InitPaths(work.Wide(), resources / "vibdesk");
    GetInstrument().InitCnt(1, 1);
    ModuleSlot* slot = GetInstrument().GetModule(0);
    slot->kind = SourceKind::Demo;
    slot->fileName = L"machine.txt";

    KpMeasSettings settings(KpNextStamp());
    KpEngine engine;
    std::mutex lock;
    std::vector<std::vector<double>> blocks;
    // The observer is called while the engine runs and the test thread goes on polling, hence the
    // lock. The samples are copied because the pointer is the engine's.
    engine.SetInputObserver([&](const double* samples, int n) {
        std::lock_guard guard(lock);
        blocks.emplace_back(samples, samples + n);
    });
    engine.ApplySettings(settings);
    ASSERT_TRUE(engine.Start());
    KpMeasSettings seen;
    KpReadings readings;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Ends at the configured number of readings or after 60 s; the size check further down tells
    // the two apart.
    while (std::chrono::steady_clock::now() < until && readings.lists[KP_LIST_RMS].size() < settings.meas.proc.measCnt) {
        bool changed = false;
        bool fresh = false;
        engine.Poll(seen, readings, changed, fresh);
        engine.WaitLoopEnded(5);
    }
    // Both calls come before the blocks are used below without the lock, since from here on the
    // observer adds nothing more.
    engine.Stop();
    engine.StopMeasLoop();
    // The global paths and timing are restored before the first check on the results, because a
    // failing ASSERT leaves the function at once.
    ResetPathsForTest();
    KM7Device::SetTimingForTest(60'000, 100);
    ASSERT_TRUE(engine.IsErrorFree());
    ASSERT_EQ(readings.lists[KP_LIST_RMS].size(), 5U);

    const fs::path input = fs::path(work.Path()) / "input.bin";
    {
        std::ofstream out(input, std::ios::binary);
        for (const std::vector<double>& block : blocks) {
            // Each block is stored as its length, a 32-bit integer, followed by its doubles. The
            // borders have to be kept because settling and measurements end only on whole blocks,
            // so the same samples cut differently would give other readings.
            const auto n = static_cast<std::int32_t>(block.size());
            out.write(reinterpret_cast<const char*>(&n), sizeof n);
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * sizeof(double)));
        }
    }
    const fs::path script = fs::path(KM7_SOURCE_DIR) / "tests" / "calibration" / "data" / "kp_demo_reference.py";
    const fs::path result = fs::path(work.Path()) / "reference.txt";
    // The reference gets the demo profiles, the recorded input, the rate and the same three
    // settings as the engine. Paths are quoted for the shell, and the results are redirected into
    // a file.
    const std::string command = python + " '" + script.string() + "' '" + (resources / "demo").string() + "' '" +
                                input.string() + "' 32768 " + std::to_string(settings.meas.proc.settlingLen) + " " +
                                std::to_string(settings.meas.proc.measLen) + " " +
                                std::to_string(settings.meas.proc.measCnt) + " > '" + result.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream lines(result);
    std::vector<double> rms;
    std::vector<double> frequencies;
    double r = 0.0;
    double f = 0.0;
    // One line per measurement, RMS then frequency. Reading stops at the first line that is not a
    // pair of numbers, which the count of five below would reveal.
    while (lines >> r >> f) {
        rms.push_back(r);
        frequencies.push_back(f);
    }
    ASSERT_EQ(rms.size(), 5U);
    for (std::size_t i = 0; i < 5; ++i) {
        // The tolerance is relative and leaves room only for rounding, so both sides have to use
        // the same blocks and the same method.
        EXPECT_NEAR(readings.lists[KP_LIST_RMS][i], rms[i], 1e-9 * rms[i]) << i;
        EXPECT_NEAR(readings.lists[KP_LIST_FREQUENCY][i], frequencies[i], 1e-9 * frequencies[i]) << i;
    }
    // The demo machine runs at speed from its first sample: every reading's RMS is that of the
    // three tones together, 7.1, 6.3 and 4.0 mV at their first profile points, about 10.3 mV.
    for (std::size_t i = 0; i < 5; ++i) {
        // sqrt(50.41 + 39.69 + 16) = 10.30. The limit of 0.3 applies to the first reading as much
        // as to the last, so one taken at a clearly lower amplitude would fail.
        EXPECT_NEAR(readings.lists[KP_LIST_RMS][i], std::sqrt(7.1 * 7.1 + 6.3 * 6.3 + 4.0 * 4.0), 0.3) << i;
    }
}

}  // namespace
