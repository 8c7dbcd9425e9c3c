#include "utils/LogCapture.hpp"

#include "engine/KM7Device.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "instrument/InstrumentStatus.hpp"
#include "processors/OnlineLinks.hpp"
#include "sources/BlockDecoder.hpp"
#include "support/TempDir.hpp"
#include "platform/Clock.hpp"
#include "platform/WideText.hpp"
#include "utils/UtilsError.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr std::uint32_t WAIT_MS = 60'000;
constexpr int SAMPLES = BLOCK_SAMPLES_PER_BLOCK;
// Raw counts of the constant test signal on every AC channel that is on.
constexpr double COUNTS = 100'000.0;

RecordInfo OneChannelHeader(std::uint32_t rate)
{
    RecordInfo h;
    h.sampleRate = rate;
    h.acOn = {1, 0, 0, 0};
    for (auto& s : h.sensors) {
        s.icp = true;
    }
    return h;
}

// Device blocks of a constant signal, numbered 0, 1, 2…; from block `icpFrom` on the trailer
// reports an ICP fault on channel 0.
std::vector<std::uint8_t> MakeBlock(const RecordInfo& header, int number, bool icpFault)
{
    const int channels = RecordFormat::GetChannelCount(header);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(RecordFormat::GetBlockSize(header)), 0);
    std::size_t at = 0;
    for (int g = 0; g < RECORD_GROUPS_PER_BLOCK; ++g) {
        for (int f = 0; f < BLOCK_FRAMES_PER_GROUP * channels; ++f, at += 3) {
            WriteSample(&block[at], COUNTS);
        }
        ++at;  // tacho byte
    }
    WriteTrailer(&block[at], static_cast<std::uint8_t>(number), icpFault ? 0x80 : 0, {0, 0, 0, 0});
    return block;
}

// A source that plays `blocks` device blocks per transfer and then ends.
class ScriptedSource : public SignalSource {
public:
    ScriptedSource(RecordInfo header, int blocks, int icpFrom, bool restarts)
        : m_info(header), m_blocks(blocks), m_icpFrom(icpFrom), m_restarts(restarts)
    {
        SetName(L"SCRIPT");
    }
    bool RestartAfterEnd() const override { return m_restarts; }
    bool Connect() override { return true; }
    bool Disconnect() override { return true; }
    bool SetSetup(const DeviceSetup&) override { return true; }
    bool Setup() override
    {
        GetHeader() = m_info;
        return true;
    }
    bool StartTransfer(int) override
    {
        ++transfers;
        m_next = 0;
        return true;
    }
    bool StopTransfer() override { return true; }
    bool GetBlock(const std::uint8_t*& block, std::uint32_t& length) override
    {
        if (m_next >= m_blocks) {
            return false;
        }
        m_block = MakeBlock(m_info, m_next, m_icpFrom >= 0 && m_next >= m_icpFrom);
        ++m_next;
        ++taken;
        block = m_block.data();
        length = static_cast<std::uint32_t>(m_block.size());
        return true;
    }
    std::atomic<int> transfers{0};
    std::atomic<int> taken{0};

protected:
    bool ReadBlock(std::uint8_t*, std::uint32_t) override { return false; }
    bool OnReadingStart() override { return false; }
    void OnReadingStop() override {}
    bool WaitWhenFull() override { return false; }

private:
    RecordInfo m_info;
    int m_blocks;
    int m_icpFrom;
    bool m_restarts;
    int m_next = 0;
    std::vector<std::uint8_t> m_block;
};

// Keeps channel 0 of every block the loop hands on, apart by skipped and measured.
class RecordingDevice : public KM7Device {
public:
    void OnSkipBlock() override { Keep(skipped); }
    void OnBlockComplete() override { Keep(measured); }
    std::vector<double> skipped;
    std::vector<double> measured;

private:
    void Keep(std::vector<double>& into)
    {
        const double* samples = GetReader().GetChannel(0);
        into.insert(into.end(), samples, samples + GetReader().GetSamplesPerChannel());
    }
};

class DeviceSettlingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KM7Device::SetTimingForTest(60'000, 1);
        globals.remeasuring = false;
        GetInstrument().InitCnt(1, 1);
        slot = GetInstrument().GetModule(0);
        slot->kind = SourceKind::Demo;
    }
    void TearDown() override
    {
        KM7Device::SetTimingForTest(60'000, 100);
        globals.stopIfIcpError = false;
        globals.remeasuring = true;
        globals.enableSorbit.clear();
        instrumentConfig.log.logDataHeads = false;
        KM7Device::SetMinimumSettlingSeconds(0);
        slot->extraSettleSeconds = 0;
        slot->kind = SourceKind::Hardware;
    }

    // Runs one device on a scripted source until its loop ends by itself.
    ScriptedSource* Run(KM7Device& device, int blocks, std::uint32_t settle, int icpFrom, bool restarts)
    {
        ScriptedSource* source = nullptr;
        auto kind = KM7Device::RegisterSourceKind(static_cast<int>(SourceKind::Demo), [&](ModuleSlot&) {
            auto made = std::make_unique<ScriptedSource>(OneChannelHeader(32768), blocks, icpFrom, restarts);
            source = made.get();
            return std::unique_ptr<SignalSource>(std::move(made));
        });
        int code = 0;
        KM7Device::ErrorList errors;
        EXPECT_TRUE(device.CreateSignalSource(slot, false, 0, false, code, errors));
        device.SetSettleBlocks(settle);
        EXPECT_TRUE(device.StartMeasLoop());
        EXPECT_TRUE(device.WaitLoopEnded(WAIT_MS));
        device.StopMeasLoop();
        return source;
    }

    km7test::LogCapture log;
    ModuleSlot* slot = nullptr;
};

}  // namespace

TEST_F(DeviceSettlingTest, SettlingBlocksFadeInAndOnlyTheyAreWeighted)
{
    RecordingDevice device;
    Run(device, 5, 2, -1, false);
    const std::size_t n = 2 * SAMPLES;
    ASSERT_EQ(device.skipped.size(), n);
    ASSERT_EQ(device.measured.size(), 3u * SAMPLES);
    const double value = device.measured[0];
    ASSERT_NE(value, 0.0);
    // The measured blocks carry the signal unweighted.
    for (std::size_t i = 0; i < device.measured.size(); ++i) {
        ASSERT_EQ(device.measured[i], value) << "measured sample " << i;
    }
    // The skipped ones rise from 0 over both blocks: w(k) = (1 − cos(2πk / (2N − 1))) / 2.
    EXPECT_EQ(device.skipped[0], 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        const double w = (1.0 - std::cos(2.0 * std::numbers::pi * double(k) / double(2 * n - 1))) * 0.5;
        ASSERT_NEAR(device.skipped[k], value * w, 1e-12 * std::abs(value)) << "skipped sample " << k;
    }
    EXPECT_NEAR(device.skipped[n - 1], value, 1e-6 * std::abs(value));
}

TEST_F(DeviceSettlingTest, AnIcpErrorEndsTheRunOnlyWhenTheSettingAsks)
{
    struct Case {
        const char* name;
        bool stop;
        int icpFrom;      // first block with the fault, -1 none
        bool restarts;    // the source would start over: only the stop ends the loop
        int transfers;
        std::size_t skipped;
        std::size_t measured;
    };
    // Six blocks, two of them settling.
    const Case cases[] = {
        {"setting off", false, 0, false, 1, 2, 4},
        {"fault while settling", true, 0, true, 1, 0, 0},
        {"fault while measuring", true, 4, true, 1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globals.stopIfIcpError = c.stop;
        RecordingDevice device;
        ScriptedSource* source = Run(device, 6, 2, c.icpFrom, c.restarts);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->transfers.load(), c.transfers);
        EXPECT_EQ(device.skipped.size(), c.skipped * SAMPLES);
        EXPECT_EQ(device.measured.size(), c.measured * SAMPLES);
        EXPECT_EQ(device.GetStatus()->AnyIcpError(), c.icpFrom >= 0);
    }
}

TEST(DeviceSettlingTimeTest, MinimumExtraSecondsFiltersAndDecoderSettleWholeBlocks)
{
    constexpr std::int64_t S = 10'000'000;
    struct Case {
        const char* name;
        std::int64_t block;
        std::uint32_t blocks;
        double filter;
        std::uint32_t minimum;
        std::uint32_t extra;
        std::uint32_t reader;
        std::uint32_t wantBlocks;
        std::int64_t wantTime;
    };
    const Case cases[] = {
        {"the device's own blocks", S / 4, 2, 0.0, 0, 0, 0, 2, S / 2},
        {"a minimum of 3 s", S / 4, 2, 0.0, 3, 0, 0, 12, 3 * S},
        {"and 1 extra second", S / 4, 2, 0.0, 3, 1, 0, 16, 4 * S},
        {"extra seconds alone", S / 4, 2, 0.0, 0, 1, 0, 6, 3 * S / 2},
        {"a minimum shorter than the blocks", S / 4, 20, 0.0, 3, 0, 0, 20, 5 * S},
        {"a minimum cut to whole blocks", 4 * S / 10, 0, 0.0, 3, 0, 0, 7, 28 * S / 10},
        {"the decoder's time is shown exactly", 4 * S / 10, 2, 0.0, 0, 0, 3, 7, 3 * S},
        {"the decoder's shorter time is ignored", S / 4, 2, 0.0, 3, 0, 1, 12, 3 * S},
        {"a filter rounds up to whole blocks", S / 4, 0, 1.1, 0, 0, 0, 5, 5 * S / 4},
        {"no block duration yet", 0, 2, 1.0, 3, 1, 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KM7Device::Settling s = KM7Device::ComputeSettling(c.block, c.blocks, c.filter, c.minimum, c.extra, c.reader);
        EXPECT_EQ(s.blocks, c.wantBlocks);
        EXPECT_EQ(s.time, c.wantTime);
    }
}

// The loop drops the blocks of the process-wide minimum and of the slot's extra seconds.
TEST_F(DeviceSettlingTest, TheMinimumAndTheSlotsExtraSecondsAreSettled)
{
    struct Case {
        const char* name;
        std::uint32_t minimum;
        std::uint32_t extra;
        std::size_t skipped;  // blocks of 0.25 s
    };
    const Case cases[] = {
        {"none", 0, 0, 1},
        {"one second at least", 1, 0, 4},
        {"and one more", 1, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KM7Device::SetMinimumSettlingSeconds(c.minimum);
        slot->extraSettleSeconds = c.extra;
        RecordingDevice device;
        Run(device, 10, 1, -1, false);
        EXPECT_EQ(device.skipped.size(), c.skipped * SAMPLES);
        EXPECT_EQ(device.measured.size(), (10 - c.skipped) * SAMPLES);
    }
}

TEST_F(DeviceSettlingTest, RemeasuringStartsAnEndedCycleAgainUntilStopped)
{
    globals.remeasuring = true;
    ScriptedSource* source = nullptr;
    auto kind = KM7Device::RegisterSourceKind(static_cast<int>(SourceKind::Demo), [&](ModuleSlot&) {
        auto made = std::make_unique<ScriptedSource>(OneChannelHeader(32768), 2, -1, false);
        source = made.get();
        return std::unique_ptr<SignalSource>(std::move(made));
    });
    RecordingDevice device;
    int code = 0;
    KM7Device::ErrorList errors;
    ASSERT_TRUE(device.CreateSignalSource(slot, false, 0, false, code, errors));
    ASSERT_TRUE(device.StartMeasLoop());
    // The source's blocks run out each time; the loop reconnects and starts the transfer again.
    EXPECT_TRUE(log.WaitForCount("MeasLoop BEGIN", 3));
    EXPECT_TRUE(device.IsAlive());
    device.StopMeasLoop();
    EXPECT_FALSE(device.IsAlive());
    EXPECT_GE(source->transfers.load(), 2);
    EXPECT_EQ(log.Count("MeasLoop END"), 1);
}

TEST_F(DeviceSettlingTest, GoodHeadsAreLoggedOnlyWhenTheLogAsks)
{
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        instrumentConfig.log.logDataHeads = on;
        const int before = log.Count(": HEAD OK  4b 4d 37 ");
        RecordingDevice device;
        Run(device, 3, 1, -1, false);
        // One line per device block: the text, a blank, then the 16 head bytes.
        EXPECT_EQ(log.Count(": HEAD OK  4b 4d 37 ") - before, on ? 3 : 0);
    }
}

TEST_F(DeviceSettlingTest, AWirelessSlotWithoutASensorNumberNamesWhatIsMissing)
{
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        globals.enableSorbit = enabled ? InstrumentGlobals::SORBIT_ENABLING_CODE : L"";
        KM7Device device;
        int code = 0;
        KM7Device::ErrorList errors;
        EXPECT_FALSE(device.CreateSignalSource(slot, true, 0, false, code, errors));
        // The wireless sensors on: the serial number is undefined; off: the sensor is unsupported.
        EXPECT_EQ(code, enabled ? 10 : 11);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], enabled ? L"Undefined sensor serial number" : L"Unsupported sensor type");
    }
}

namespace {

// Keeps the block time of every block the loop hands on.
class TimingDevice : public KM7Device {
public:
    void OnSkipBlock() override { times.push_back(GetBlockTime()); }
    void OnBlockComplete() override { times.push_back(GetBlockTime()); }
    std::vector<std::uint64_t> times;
};

std::uint64_t LocalNow()
{
    return platform::FileTimeToLocalFileTime(platform::GetSystemTimeAsFileTime()).ticks;
}

// The online program's three differences, switched on for one test.
class OnlineProgramSwitches {
public:
    OnlineProgramSwitches()
    {
        KM7Device::SetWirelessSourcesAvailable(false);
        KM7Device::SetBlockTimeFromClock(true);
        KM7Device::SetIcpStopAvailable(false);
    }
    ~OnlineProgramSwitches()
    {
        KM7Device::SetWirelessSourcesAvailable(true);
        KM7Device::SetBlockTimeFromClock(false);
        KM7Device::SetIcpStopAvailable(true);
    }
};

}  // namespace

TEST_F(DeviceSettlingTest, WithoutWirelessSourcesAWirelessSlotFailsWithSourceOrSensorTypeError)
{
    OnlineProgramSwitches online;
    // Even with the wireless sensors enabled: a named sensor cannot be reached (9), a missing
    // one is an unsupported sensor (11).
    globals.enableSorbit = InstrumentGlobals::SORBIT_ENABLING_CODE;
    for (const std::uint32_t sensor : {0u, 7u}) {
        SCOPED_TRACE(sensor);
        KM7Device device;
        int code = 0;
        KM7Device::ErrorList errors;
        EXPECT_FALSE(device.CreateSignalSource(slot, true, sensor, false, code, errors));
        EXPECT_EQ(code, sensor != 0 ? 9 : 11);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], sensor != 0 ? L"Signal source error" : L"Unsupported sensor type");
        EXPECT_EQ(device.GetSource(), nullptr);
    }
    // The same slot without a wireless sensor still gets its source.
    KM7Device device;
    int code = 0;
    KM7Device::ErrorList errors;
    EXPECT_TRUE(device.CreateSignalSource(slot, false, 0, false, code, errors));
}

TEST_F(DeviceSettlingTest, WithoutTheIcpStopAFaultyChannelIsMeasuredOn)
{
    OnlineProgramSwitches online;
    globals.stopIfIcpError = true;
    RecordingDevice device;
    ScriptedSource* source = Run(device, 6, 2, 0, false);
    ASSERT_NE(source, nullptr);
    // All six blocks: two settling, four measured, although every block reports the fault.
    EXPECT_EQ(device.skipped.size(), 2u * SAMPLES);
    EXPECT_EQ(device.measured.size(), 4u * SAMPLES);
    EXPECT_TRUE(device.GetStatus()->AnyIcpError());
}

TEST_F(DeviceSettlingTest, BlockTimesAdvanceByTheBlockDurationOrComeFromTheClock)
{
    for (const bool fromClock : {false, true}) {
        SCOPED_TRACE(fromClock);
        std::unique_ptr<OnlineProgramSwitches> online;
        if (fromClock) {
            online = std::make_unique<OnlineProgramSwitches>();
        }
        TimingDevice device;
        const std::uint64_t before = LocalNow();
        Run(device, 6, 2, -1, false);
        const std::uint64_t after = LocalNow();
        ASSERT_EQ(device.times.size(), 6u);
        const auto duration = static_cast<std::uint64_t>(device.GetBlockDuration());
        ASSERT_GT(duration, 0u);
        for (std::size_t i = 0; i < device.times.size(); ++i) {
            SCOPED_TRACE(i);
            if (fromClock) {
                // Each block carries the local time at which it was taken.
                EXPECT_GE(device.times[i], before);
                EXPECT_LE(device.times[i], after);
                if (i > 0) {
                    EXPECT_GE(device.times[i], device.times[i - 1]);
                }
            } else if (i > 0) {
                // Whatever the clock did, the stamps are exactly one block apart.
                EXPECT_EQ(device.times[i] - device.times[i - 1], duration);
            }
        }
    }
}

namespace {

// The reader's view of a source: its header, and whether it warms up with DC blockers.
class WarmingSource : public ScriptedSource {
public:
    WarmingSource(RecordInfo header, bool warmUp) : ScriptedSource(header, 0, -1, false), m_warmUp(warmUp) {}
    bool NeedsSettling() const override { return m_warmUp; }
    bool NeedsDcBlocker(int) const override { return true; }

private:
    bool m_warmUp;
};

// Decodes `blocks` constant blocks through a set-up reader; channel 0's samples.
std::vector<double> ReadThrough(DeviceDataReader& reader, const RecordInfo& header, int blocks)
{
    std::vector<double> out;
    reader.BeginTransfer();
    for (int b = 0; b < blocks; ++b) {
        const std::vector<std::uint8_t> block = MakeBlock(header, b, false);
        const std::uint8_t* data = block.data();
        auto count = static_cast<std::uint32_t>(block.size());
        while (count > 0 && reader.Append(data, count)) {
            if (reader.Decode()) {
                const double* samples = reader.GetChannel(0);
                out.insert(out.end(), samples, samples + reader.GetSamplesPerChannel());
            }
        }
    }
    return out;
}

}  // namespace

TEST(DeviceDataReaderTest, DcBlockerHasItsCornerAtOneTenthHertz)
{
    ModuleSlot slot;
    for (const std::uint32_t rate : {32768u, 65536u, 196608u}) {
        SCOPED_TRACE(rate);
        const RecordInfo header = OneChannelHeader(rate);
        WarmingSource source(header, true);
        source.Configure(&slot);
        source.Setup();
        ModuleSetup setup;
        DeviceDataReader reader;
        reader.Setup(source, setup, nullptr);
        EXPECT_EQ(reader.GetDcBlockerCount(), 4u);
        EXPECT_EQ(reader.SettleSeconds(), 2u);
        const std::vector<double> y = ReadThrough(reader, header, 3);
        ASSERT_EQ(y.size(), 3u * SAMPLES);
        // A step of d from rest leaves d·aⁿ, a = exp(−2π·0.1 Hz / fs): the offset decays away.
        const double d = y[0];
        ASSERT_GT(std::abs(d), 0.0);
        const double a = std::exp(-2.0 * std::numbers::pi * 0.1 / rate);
        for (std::size_t k = 0; k < y.size(); k += 997) {
            ASSERT_NEAR(y[k], d * std::pow(a, double(k)), 1e-9 * std::abs(d)) << "sample " << k;
        }
        ASSERT_LT(y.back(), d);
    }
}

TEST(DeviceDataReaderTest, DcBlockerOnlyWhileWarmingUpAndOnAcCoupledChannels)
{
    struct Case {
        const char* name;
        bool warmUp;
        bool icp;  // the slot's channel is AC coupled with the supply on
        std::uint32_t blockers;
        bool blocked;
    };
    const Case cases[] = {
        {"no warm-up", false, true, 0, false},
        {"warm-up, AC coupled", true, true, 4, true},
        {"warm-up, DC coupled", true, false, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleSlot slot;
        slot.channels.acSensors[0].icp = c.icp;
        const RecordInfo header = OneChannelHeader(32768);
        WarmingSource source(header, c.warmUp);
        source.Configure(&slot);
        source.Setup();
        ModuleSetup setup;
        DeviceDataReader reader;
        reader.Setup(source, setup, nullptr);
        EXPECT_EQ(reader.GetDcBlockerCount(), c.blockers);
        EXPECT_EQ(reader.SettleSeconds(), c.blockers > 0 ? 2u : 0u);
        const std::vector<double> y = ReadThrough(reader, header, 1);
        ASSERT_EQ(y.size(), std::size_t(SAMPLES));
        EXPECT_EQ(y.back() < y.front(), c.blocked);
    }
}

// A channel whose correction filter cannot be made measures unfiltered: the set-up goes on and
// its notice names the channel, the file and why. A filter that is made settles for 3 s.
TEST(DeviceDataReaderTest, AChannelFilterThatCannotBeMadeLeavesTheChannelUnfilteredWithANotice)
{
    km7test::LogCapture log;
    km7test::TempDir dir;
    const std::wstring damaged = dir.Wide() + L"/kanál.txt";
    std::ofstream(platform::WideToUtf8(damaged)) << "not a filter\n";
    // One block for 32768 Hz: five pass-through sections, input scale 1, output scale 0.5.
    const std::wstring good = dir.Wide() + L"/half.txt";
    {
        std::ofstream out(platform::WideToUtf8(good));
        out << "32768\n";
        for (int k = 0; k < 5; ++k) {
            out << "1 0 0 1 0 0\n";
        }
        out << "x\n1\n0.5\n";
    }
    const std::wstring missing = dir.Wide() + L"/missing.txt";
    struct Case {
        const char* name;
        std::wstring file;
        bool filtered;
        std::wstring details;
    };
    const Case cases[] = {
        {"no file named", L"", false, L""},
        {"named file missing", missing, false, L"AC 1: " + missing + L": File not found"},
        {"file without a filter", damaged, false, L"AC 1: " + damaged + L": No filter for 32768 Hz"},
        {"a filter for the rate", good, true, L""},
    };
    double plain = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordInfo header = OneChannelHeader(32768);
        header.coefficientFiles[0] = c.file;
        // A channel that is off takes no filter and tells nothing.
        header.coefficientFiles[1] = missing;
        WarmingSource source(header, false);
        source.Setup();
        ModuleSetup setup;
        DeviceDataReader reader;
        reader.Setup(source, setup, nullptr);
        EXPECT_EQ(reader.HasChannelFilter(0), c.filtered);
        EXPECT_FALSE(reader.HasChannelFilter(1));
        const ModuleNotice& notice = reader.GetFilterNotice();
        EXPECT_EQ(notice.details, c.details);
        EXPECT_EQ(notice.title, c.details.empty() ? L"" : L"Error while initializing iir filter");
        EXPECT_EQ(notice.text, c.details.empty() ? L"" : L"AC 1 unfiltered");
        EXPECT_EQ(reader.SettleSeconds(), c.filtered ? 3u : 0u);
        // The constant signal as decoded, or halved by the filter.
        const std::vector<double> y = ReadThrough(reader, header, 1);
        ASSERT_EQ(y.size(), std::size_t(SAMPLES));
        if (plain == 0.0) {
            plain = y[0];
            ASSERT_NE(plain, 0.0);
        }
        const double expected = c.filtered ? 0.5 * plain : plain;
        EXPECT_DOUBLE_EQ(y.front(), expected);
        EXPECT_DOUBLE_EQ(y.back(), expected);
    }
    EXPECT_EQ(log.Count("Err initializing iir: AC 1: "), 2u);
}

// The tacho input marks each pulse once, at its rising edge, also while the decoder takes the
// speed from the same input: as revolution marks whenever the input is on, and as trigger marks
// for the external trigger (kind 1) and the tacho trigger (kind 4). A pulse that is high at the
// start of the transfer, or that runs on into the next block, marks nothing more. Without the
// tacho input there are no revolution marks (the processors then count on the trigger marks).
TEST(DeviceDataReaderTest, TheTachosRisingEdgesMarkRevolutionsAndTheTachoTriggers)
{
    auto high = [](int k) { return k < 100 || (k >= 5000 && k < 5100) || (k >= 8100 && k < SAMPLES + 50); };
    struct Case {
        const char* name;
        int kind;
        bool tachoOn;
        std::vector<int> triggers;
        bool revolutions;
        int delay = 0;  // the filters' delay of the tacho input, in samples
    };
    const std::vector<int> edges{5000, 8100};
    // A tacho high at the start is no edge, also behind the delay line.
    const std::vector<int> delayed{5007, 8107};
    const Case cases[] = {
        {"external trigger", 1, false, edges, true},
        {"tacho trigger", 4, false, edges, true},
        {"free run, tacho on for the speed", 0, true, {}, true},
        {"free run, no tacho", 0, false, {}, false},
        {"external trigger through the filters' delay", 1, false, delayed, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordInfo header = OneChannelHeader(32768);
        header.tachoOn = c.tachoOn ? 1 : 0;
        header.tachoDelay = c.delay;
        std::vector<std::vector<std::uint8_t>> blocks;
        for (int b = 0; b < 2; ++b) {
            std::vector<std::uint8_t> block = MakeBlock(header, b, false);
            const int groupSize = BLOCK_FRAMES_PER_GROUP * RecordFormat::GetChannelCount(header) * 3 + 1;
            for (int g = 0; g < RECORD_GROUPS_PER_BLOCK; ++g) {
                std::uint8_t tacho = 0;
                for (int j = 0; j < BLOCK_FRAMES_PER_GROUP; ++j) {
                    if (high(b * SAMPLES + g * BLOCK_FRAMES_PER_GROUP + j)) {
                        tacho = static_cast<std::uint8_t>(tacho | (1 << j));
                    }
                }
                block[static_cast<std::size_t>(g * groupSize + groupSize - 1)] = tacho;
            }
            blocks.push_back(std::move(block));
        }
        ScriptedSource source(header, 0, -1, false);
        source.Setup();
        ModuleSetup setup;
        setup.triggerKind = c.kind;
        setup.triggerKind1 = c.kind == 1;
        setup.triggerKind4 = c.kind == 4;
        DeviceDataReader reader;
        reader.Setup(source, setup, nullptr);
        reader.BeginTransfer();
        std::vector<int> marks;
        std::vector<int> revolutions;
        int offset = 0;
        for (const auto& block : blocks) {
            const std::uint8_t* data = block.data();
            auto count = static_cast<std::uint32_t>(block.size());
            while (count > 0 && reader.Append(data, count)) {
                if (reader.Decode()) {
                    ASSERT_EQ(reader.GetRevolutionMarks() != nullptr, c.revolutions);
                    for (std::uint32_t k = 0; k < reader.GetSamplesPerChannel(); ++k) {
                        if (reader.GetMarkers()[k] != 0) {
                            marks.push_back(offset + static_cast<int>(k));
                        }
                        if (c.revolutions && reader.GetRevolutionMarks()[k] != 0) {
                            revolutions.push_back(offset + static_cast<int>(k));
                        }
                    }
                    offset += static_cast<int>(reader.GetSamplesPerChannel());
                }
            }
        }
        EXPECT_EQ(offset, 2 * SAMPLES);
        EXPECT_EQ(marks, c.triggers);
        EXPECT_EQ(revolutions, c.revolutions ? (c.delay != 0 ? delayed : edges) : std::vector<int>{});
    }
}
