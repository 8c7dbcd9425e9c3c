/*
 * Runs the two listening devices, AcqCoreStethoscope and AcqCoreValue, through their measuring
 * loop on a synthetic source and checks what is played, at which rate, how the run is paced and
 * which levels are reported. A test registers its source, and where needed its sink, before Init,
 * since Init makes the source from the registered kind. After Start the source writes blocks of
 * known levels, and the end-of-loop hook sets loopEnded, which most tests await before they look
 * at results. Played samples land in a shared record that outlives the device and is read under
 * its lock. Pacing is measured on a fake clock that advances by the slept time, so those tests
 * take no real time.
 */
#include "engine/AcqCoreStethoscope.hpp"
#include "engine/AcqCoreValue.hpp"
#include "RecordingSink.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Clock.hpp"
#include "platform/Event.hpp"
#include "sources/BlockDecoder.hpp"
#include "sources/SyntheticSource.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// An upper bound for a loop that hangs; a wait returns as soon as the event is set.
constexpr std::uint32_t LISTENING_WAIT_MS = 60'000;
// Counted per channel: a block played on two channels gives 16384 PCM values.
constexpr std::size_t BLOCK_SAMPLES = 8192;
// Blocks of 8192 samples at 32768 Hz: a quarter second each.
constexpr platform::Tick BLOCK_MS = 250;

// A file-like source whose block k carries ±levels[k] × (channel + 1) in the sensor's unit on
// every AC channel that is on (the sign alternating sample by sample), and then ends. With no
// levels left it ends; with `endless` it repeats the last level until stopped.
class LevelSource : public SyntheticSource {
public:
    // An endless source needs at least one level, since the last one is what it repeats.
    LevelSource(std::vector<double> levels, bool endless) : m_levels(std::move(levels)), m_endless(endless) {}
    // The reading thread calls this class's ReadBlock and uses its members, so it has to end here;
    // the base destructor runs after those members are gone.
    ~LevelSource() override { StopReading(); }

    std::wstring GetKindText() const override { return L"LEVELS"; }
    bool Connect() override { return true; }
    // Keeps a copy of the request for the tests to inspect, then lets the base class handle it.
    bool SetSetup(const DeviceSetup& setup) override
    {
        {
            // The lock covers the list alone and is released before the base class runs.
            std::lock_guard guard(m_lock);
            m_requests.push_back(setup);
        }
        return SyntheticSource::SetSetup(setup);
    }
    // The order matters: SetupHeader fills the header, then the factor goes in, and the decoder is
    // set up last from the finished header, so that samples are encoded to match the header the
    // device gets.
    bool Setup() override
    {
        SetupHeader();
        GetHeader().calibration[4] = timeBase;
        m_decoder.Setup(GetHeader(), false, false, false);
        return true;
    }
    // The time-base factor its header reports (0: as the synthetic sources, none).
    float timeBase = 0.0f;
    // A new transfer begins at the first level again. The old reading thread is stopped first
    // because ReadBlock uses the trailer and the block index on that thread; the ring starts once
    // both are reset.
    bool StartTransfer(int) override
    {
        StopReading();
        m_trailer.Reset();
        m_next = 0;
        return StartRing();
    }
    // Returns a copy, so the caller can go through it without holding the lock while the device
    // may still send a set-up.
    std::vector<DeviceSetup> Requests()
    {
        std::lock_guard guard(m_lock);
        return m_requests;
    }
    // Counted on the reading thread and polled by the test, hence atomic.
    std::atomic<int> blocksWritten{0};

protected:
    bool OnReadingStart() override { return true; }
    // Fills one block with one level. With levels {0.5, 1.0} the first two calls write 0.5 and
    // 1.0; the third finds m_next at 2 and reports the end of data, or, when endless, uses min(2,
    // 1) = 1 and writes 1.0 again.
    bool ReadBlock(std::uint8_t* block, std::uint32_t length) override
    {
        if (m_next >= m_levels.size() && !m_endless) {
            SetEndOfData();
            return false;
        }
        const double level = m_levels[std::min(m_next, m_levels.size() - 1)];
        std::array<int, 4> channels{};
        const int count = ActiveChannels(channels);
        // Counts sample groups, not channels: all channels of a group share one sign, plus for
        // even groups and minus for odd ones.
        std::size_t sample = 0;
        const bool written = WriteSampleGroups(block, length, count, m_trailer, [&](std::uint8_t* out) {
            const double sign = sample++ % 2 == 0 ? 1.0 : -1.0;
            for (int i = 0; i < count; ++i) {
                const int c = channels[static_cast<std::size_t>(i)];
                // Active channels are packed without gaps, three bytes each: i is the place in the
                // group, c the channel number. With channel 2 alone switched on, its sample of 3 ×
                // level goes to offset 0.
                m_decoder.EncodeSample(sign * level * (c + 1), c, out + 3 * i);
            }
            return false;
        });
        ++m_next;
        ++blocksWritten;
        return written;
    }

private:
    std::vector<double> m_levels;
    bool m_endless;
    std::size_t m_next = 0;
    BlockTrailer m_trailer;
    BlockDecoder m_decoder;
    std::mutex m_lock;
    std::vector<DeviceSetup> m_requests;
};

// The state it changes is global (timing, play speed, tick source, audio level), so TearDown puts
// it back for the tests that follow.
class ListeningDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The second argument is the step of the settling wait before a run: 1 ms here, 100 ms
        // again in TearDown.
        KM7Device::SetTimingForTest(60'000, 1);
        // Two modules, so that channel numbers 4 to 7 reach a second slot.
        GetInstrument().InitCnt(2, 2);
        for (std::size_t m = 0; m < 2; ++m) {
            ModuleSlot* slot = GetInstrument().GetModule(m);
            slot->kind = SourceKind::Demo;
            for (auto& sensor : slot->channels.acSensors) {
                // 1000 mV per unit: a level in units is the same level in volts.
                sensor.sensitivity = 1000.0f;
                sensor.unit = k6120::Unit(k6120::UNIT_ID_G, k6120::PREFIX_NONE);
            }
        }
        realTime = globals.recPlaySpeed;
        // The notice is counted before the event is set, so a test woken by loopEnded already sees
        // the count.
        ended = DeviceLoopEndedHook().Register([this](std::uintptr_t w, std::intptr_t l) {
            EXPECT_EQ(w, 0u);
            EXPECT_EQ(l, 1);
            ++endNotices;
            loopEnded.Set();
        });
    }
    void TearDown() override
    {
        KM7Device::SetTimingForTest(60'000, 100);
        globals.recPlaySpeed = realTime;
        // The tick source may hold a lambda that points to this fixture, so it must be replaced
        // before the fixture is destroyed.
        platform::SetTickSourceForTest({});
        GetAudioLevel().Set(0);
    }

    // Every slot's source is a new LevelSource; the last one made is `source`.
    utils::HookRegistration UseLevels(std::vector<double> levels, bool endless = false)
    {
        // The levels are copied into the maker, but timeBase is read when a source is made, so a
        // test sets it before Init. The device owns the source; the plain pointer kept here is
        // valid only while that device lives.
        return KM7Device::RegisterSourceKind(static_cast<int>(SourceKind::Demo), [=, this](ModuleSlot&) {
            auto made = std::make_unique<LevelSource>(levels, endless);
            made->timeBase = timeBase;
            source = made.get();
            return std::unique_ptr<SignalSource>(std::move(made));
        });
    }
    utils::HookRegistration UseSink(bool refuse = false)
    {
        // Every sink made here writes to the same record, so a reopened output adds its samples to
        // those of the one before. With `refuse` the sink fails to open.
        return AudioOutput::SinkMaker().Register(
            [this, refuse] { return std::make_unique<enginetest::RecordingSink>(sink, refuse); });
    }
    // A tick that moves only when a pacer sleeps.
    RealTimePacer::SleepFunction FakeClock()
    {
        // Elapsed ticks equal the sum of the sleeps asked for: a block of 250 ms slept in 10 ms
        // steps gives 25 sleeps and moves the tick by 250.
        platform::SetTickSourceForTest([this] { return tick.load(); });
        return [this](std::uint32_t ms) {
            tick += ms;
            ++sleeps;
        };
    }

    // Shared with the sinks, so it can still be read after the device and its sink are destroyed.
    std::shared_ptr<enginetest::SinkRecord> sink = std::make_shared<enginetest::SinkRecord>();
    LevelSource* source = nullptr;
    platform::Event loopEnded{true, false};
    std::atomic<int> endNotices{0};
    std::atomic<platform::Tick> tick{1000};
    std::atomic<int> sleeps{0};
    int realTime = 1;
    float timeBase = 0.0f;
    utils::HookRegistration ended;
};

// All levels differ, so a lost, repeated or swapped block shows up in the comparison.
constexpr double LEVELS[] = {0.5, 1.0, 1.5, 2.0, 2.5};

// The cast cuts off the fraction, which is why the comparison allows a difference of 1.
std::int16_t Pcm(double volts) { return static_cast<std::int16_t>(volts * AudioOutput::VOLTS_TO_PCM); }

}  // namespace

// The speakers play at the source's rate over the time-base factor its blocks report.
TEST_F(ListeningDevicesTest, TheStethoscopePlaysAtTheRateOverTheTimeBaseFactor)
{
    // 32768 / 2 = 16384 and 32768 / 0.5 = 65536. A factor of 0 or NaN cannot divide the rate and
    // leaves it at 32768.
    const struct Case {
        const char* name;
        float factor;
        int rate;
    } cases[] = {{"no factor", 0.0f, 32768}, {"factor 2", 2.0f, 16384}, {"factor 0.5", 0.5f, 65536},
                 {"a factor that is none", std::numeric_limits<float>::quiet_NaN(), 32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timeBase = c.factor;
        auto levels = UseLevels({std::begin(LEVELS), std::end(LEVELS)});
        auto sinkMaker = UseSink();
        // An event still set from the case before would end the wait before this device has run.
        loopEnded.Reset();
        {
            AcqCoreStethoscope device(false);
            KM7Device::ErrorList errors;
            ASSERT_TRUE(device.Init(errors, {0}));
            ASSERT_TRUE(device.Start());
            ASSERT_TRUE(loopEnded.Wait(LISTENING_WAIT_MS));
        }
        std::lock_guard guard(sink->lock);
        EXPECT_EQ(sink->rate, c.rate);
    }
}

TEST_F(ListeningDevicesTest, TheStethoscopePlaysTheFirstTwoSelectedChannelsBlockByBlock)
{
    // Every played sample is compared, so the test shows the channel choice, their order in the
    // output and that no block is lost.
    auto levels = UseLevels({std::begin(LEVELS), std::end(LEVELS)});
    auto sinkMaker = UseSink();
    {
        AcqCoreStethoscope device(false);
        KM7Device::ErrorList errors;
        // Three channels selected: the first two are played, in the order chosen.
        ASSERT_TRUE(device.Init(errors, {1, 0, 2}));
        ASSERT_TRUE(device.Start());
        ASSERT_TRUE(loopEnded.Wait(LISTENING_WAIT_MS));
        EXPECT_EQ(device.GetPlayingChannels(), (std::vector<std::uint8_t>{1, 0}));

        std::array<ChannelReading, 4> values;
        // Read after the loop ended by itself, so the values are those of the last block: 2.5, 5.0
        // and 7.5. Channel 2 is measured although it is not played.
        device.GetChannelValues(values.data(), values.size());
        for (std::size_t c = 0; c < 3; ++c) {
            SCOPED_TRACE(c);
            EXPECT_NEAR(values[c].value, 2.5 * double(c + 1), 1e-3);
            EXPECT_DOUBLE_EQ(values[c].factor, 1.0);
            EXPECT_EQ(values[c].unit, L"g");
        }
    }
    std::lock_guard guard(sink->lock);
    EXPECT_EQ(sink->opens, 1);
    EXPECT_EQ(sink->channels, 2);
    EXPECT_EQ(sink->rate, 32768);
    // Five blocks of 8192 samples on two channels: 81920 values.
    ASSERT_EQ(sink->samples.size(), std::size(LEVELS) * BLOCK_SAMPLES * 2);
    for (std::size_t k = 0; k < std::size(LEVELS); ++k) {
        SCOPED_TRACE("block " + std::to_string(k));
        for (std::size_t i = 0; i < BLOCK_SAMPLES; ++i) {
            const double sign = i % 2 == 0 ? 1.0 : -1.0;
            // Interleaved: channel 1 (twice the level) first, then channel 0.
            const std::int16_t got1 = sink->samples[(k * BLOCK_SAMPLES + i) * 2];
            const std::int16_t got0 = sink->samples[(k * BLOCK_SAMPLES + i) * 2 + 1];
            if (std::abs(got1 - Pcm(sign * LEVELS[k] * 2)) > 1 || std::abs(got0 - Pcm(sign * LEVELS[k])) > 1) {
                ADD_FAILURE() << "sample " << i << ": " << got1 << ", " << got0;
                // One report per block is enough; a shifted block would otherwise fail on
                // thousands of samples.
                break;
            }
        }
    }
}

TEST_F(ListeningDevicesTest, WithoutASoundOutputAFileSourceIsPacedWhenRealTimeIsSet)
{
    struct Case {
        const char* name;
        bool sdlDummyDriver;  // else a sink that refuses to open
        int realTime;
        int sleeps;
    };
    // Each block waits its quarter second in 10 ms steps.
    const Case cases[] = {{"dummy driver, real time", true, 1, 5 * 25},
                          {"refused output, real time", false, 1, 5 * 25},
                          {"refused output, as fast as read", false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto levels = UseLevels({std::begin(LEVELS), std::end(LEVELS)});
        utils::HookRegistration sinkMaker;
        const char* before = std::getenv("SDL_AUDIODRIVER");
        // Copied because the pointer from getenv may no longer be valid once setenv has changed
        // the variable.
        const std::string saved = before != nullptr ? before : "";
        if (c.sdlDummyDriver) {
            // No sink maker is registered in this case, so the device opens its own SDL output.
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        } else {
            sinkMaker = UseSink(true);
        }
        globals.recPlaySpeed = c.realTime;
        sleeps = 0;
        loopEnded.Reset();
        // The fake tick runs on from case to case, so the time is taken as a difference: the first
        // case moves it from 1000 to 2250, where the second one starts.
        const platform::Tick start = tick.load();
        {
            AcqCoreStethoscope device(false, FakeClock());
            KM7Device::ErrorList errors;
            ASSERT_TRUE(device.Init(errors, {0}));
            ASSERT_TRUE(device.Start());
            ASSERT_TRUE(loopEnded.Wait(LISTENING_WAIT_MS));
            EXPECT_FALSE(device.IsPlaying());
            // Without a playing output there is no delay to report, which reads as -1.
            EXPECT_EQ(device.GetPlayerDelay(), -1);
        }
        if (before != nullptr) {
            setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
        EXPECT_EQ(sleeps.load(), c.sleeps);
        // 125 sleeps of 10 ms make 1250 ms, the length of five blocks.
        EXPECT_EQ(platform::TickElapsed(tick.load(), start), static_cast<platform::Tick>(c.sleeps * 10));
        std::lock_guard guard(sink->lock);
        EXPECT_TRUE(sink->samples.empty());
    }
}

TEST_F(ListeningDevicesTest, StopEndsTheLoopClearsTheLevelsAndReportsTheEndOnce)
{
    // An endless source, so the loop ends through Stop and not through the end of the data.
    auto levels = UseLevels({1.0}, true);
    auto sinkMaker = UseSink();
    {
        AcqCoreStethoscope device(false);
        KM7Device::ErrorList errors;
        ASSERT_TRUE(device.Init(errors, {0}));
        ASSERT_TRUE(device.Start());
        // Bounded: until a few blocks were played.
        for (int i = 0; i < 6000; ++i) {
            {
                std::lock_guard guard(sink->lock);
                // With one channel played this is three blocks, 24576 samples.
                if (sink->samples.size() >= 3 * BLOCK_SAMPLES) {
                    break;
                }
            }
            // Nobody sets this new event, so the wait is a plain pause of 10 ms; 6000 of them
            // bound the loop to about a minute.
            platform::Event().Wait(10);
        }
        device.Stop();
        ASSERT_TRUE(loopEnded.Wait(LISTENING_WAIT_MS));
        EXPECT_TRUE(device.WaitLoopEnded(LISTENING_WAIT_MS));
        EXPECT_FALSE(device.IsAlive());
        EXPECT_FALSE(source->IsThreadRunning());
        std::array<ChannelReading, 4> values;
        device.GetChannelValues(values.data(), values.size());
        // The source delivered a level of 1.0, so zeros here show that stopping cleared the
        // values.
        for (const ChannelReading& v : values) {
            EXPECT_EQ(v.value, 0.0);
        }
    }
    // Checked after the device is destroyed, so a second notice from the destructor would be
    // counted too.
    EXPECT_EQ(endNotices.load(), 1);
}

TEST_F(ListeningDevicesTest, OnlyChangedSettingsRebuildThePlayback)
{
    auto levels = UseLevels({1.0}, true);
    auto sinkMaker = UseSink();
    auto opens = [this] {
        std::lock_guard guard(sink->lock);
        return sink->opens;
    };
    // Bounded: until the output was opened `n` times and has played a block since.
    auto waitOpens = [&](int n) {
        // The record keeps the samples of earlier outputs, so their number alone proves nothing.
        // The count seen once the output was opened for the n-th time is the baseline, and more
        // samples than that mean the new output plays. An output opened more than n times makes
        // the wait fail.
        std::size_t played = 0;
        for (int i = 0; i < 6000; ++i) {
            {
                std::lock_guard guard(sink->lock);
                if (sink->opens == n && played == 0) {
                    played = sink->samples.size();
                } else if (sink->opens == n && sink->samples.size() > played) {
                    return true;
                }
            }
            platform::Event().Wait(10);
        }
        return false;
    };
    AcqCoreStethoscope device(false);
    KM7Device::ErrorList errors;
    ASSERT_TRUE(device.Init(errors, {0, 1}));
    ASSERT_TRUE(device.Start());
    ASSERT_TRUE(waitOpens(1));
    // Both calls repeat the settings in force, speed 1.0 and channels 0 and 1, and must not reopen
    // the output.
    device.SetPlaybackSpeed(1.0);
    device.SetSetup({0, 1});
    const int before = source->blocksWritten.load();
    // Several blocks later the same output still plays.
    for (int i = 0; i < 6000 && source->blocksWritten.load() < before + 4; ++i) {
        platform::Event().Wait(10);
    }
    EXPECT_EQ(opens(), 1);
    // From here on each call changes one setting, and each change opens the output exactly once
    // more.
    device.SetPlaybackSpeed(2.0);
    EXPECT_TRUE(waitOpens(2));
    device.SetSetup({1});
    EXPECT_TRUE(waitOpens(3));
    EXPECT_EQ(device.GetPlayingChannels(), (std::vector<std::uint8_t>{1}));
    device.Stop();
    EXPECT_TRUE(loopEnded.Wait(LISTENING_WAIT_MS));
}

// In ultrasound mode only the first selected channel is measured, at the rate the band needs,
// and its level is shown in Pa.
TEST_F(ListeningDevicesTest, TheUltrasoundListenerPlaysOneChannelAtTheHighRate)
{
    auto levels = UseLevels({0.5, 0.5, 0.5});
    auto sinkMaker = UseSink();
    GetInstrument().GetModule(0)->channels.acSensors[2].unit = k6120::Unit(k6120::UNIT_ID_PASCAL, k6120::PREFIX_NONE);
    UltrasoundResult result;
    {
        AcqCoreStethoscope device(true);
        KM7Device::ErrorList errors;
        ASSERT_TRUE(device.Init(errors, {6, 1}));
        // With four AC channels per module number 6 is channel 2 of its module (6 mod 4). The
        // second selected number, 1, leaves no mark in the set-up.
        EXPECT_EQ(device.GetModuleSetup().acUsed, (std::array<bool, 4>{false, false, true, false}));
        ASSERT_TRUE(device.Start());
        ASSERT_TRUE(loopEnded.Wait(LISTENING_WAIT_MS));
        device.GetResult(result);
    }
    EXPECT_DOUBLE_EQ(result.levelFactor, 0.001);
    std::lock_guard guard(sink->lock);
    // Six times the normal rate of 32768.
    EXPECT_EQ(sink->rate, 196608);
    EXPECT_EQ(sink->channels, 1);
    EXPECT_EQ(sink->samples.size(), 3 * BLOCK_SAMPLES);
}

TEST_F(ListeningDevicesTest, TheValueDeviceMeasuresItsChannelOfTheRightModule)
{
    // On channel 1 the levels double to 5.0, 1.0 and 2.0. The largest comes first and differs from
    // the last, so a held maximum can be told from the latest value.
    auto levels = UseLevels({2.5, 0.5, 1.0});
    globals.recPlaySpeed = 1;
    ChannelReading taken;
    ChannelReading next;
    ChannelReading overall;
    {
        AcqCoreValue device(FakeClock());
        KM7Device::ErrorList errors;
        // Four AC channels per module: number 5 is channel 1 of the second slot.
        ASSERT_TRUE(device.Init(5, errors));
        // 5 / 4 = 1 gives the second slot, and the remainder 1 gives the channel.
        EXPECT_EQ(device.GetModuleSlot(), GetInstrument().GetModule(1));
        ASSERT_TRUE(device.Start());
        ASSERT_TRUE(loopEnded.Wait(LISTENING_WAIT_MS));
        // The order counts: the first call returns the maximum so far, 5.0, and starts a new one,
        // so the second returns 2.0. The overall maximum is not touched by either and stays at
        // 5.0.
        device.TakeValue(taken);
        device.TakeValue(next);
        device.GetOverallMax(overall);
        // Fetched inside this scope because the source is destroyed with the device.
        const auto requests = source->Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().acOn, (std::array<std::uint8_t, 4>{0, 1, 0, 0}));
        // Paced in real time: three blocks of 250 ms.
        EXPECT_EQ(sleeps.load(), 3 * 25);
    }
    EXPECT_NEAR(taken.value, 2.5 * 2, 1e-3);
    EXPECT_EQ(taken.unit, L"g");
    // The next maximum starts from the last block's level.
    EXPECT_NEAR(next.value, 1.0 * 2, 1e-3);
    EXPECT_NEAR(overall.value, 2.5 * 2, 1e-3);
    EXPECT_EQ(overall.icpError, 0);
}

TEST_F(ListeningDevicesTest, DevicesWithoutASlotOrChannelRefuseToInit)
{
    auto levels = UseLevels({1.0});
    const std::wstring sourceError = L"Signal source error";
    {
        AcqCoreValue device;
        KM7Device::ErrorList errors;
        // Two modules of four channels end at number 7, so 8 is the first one without a slot.
        EXPECT_FALSE(device.Init(8, errors));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], sourceError);
    }
    {
        // Ultrasound listens to the first selected channel only: none selected, nothing to play.
        AcqCoreStethoscope device(true);
        KM7Device::ErrorList errors;
        EXPECT_FALSE(device.Init(errors, {}));
        EXPECT_EQ(errors.size(), 1u);
    }
    // With no module at all even channel 0 has no slot. SetUp makes two modules again for the next
    // test.
    GetInstrument().InitCnt(0, 0);
    {
        AcqCoreStethoscope device(false);
        KM7Device::ErrorList errors;
        EXPECT_FALSE(device.Init(errors, {0}));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], sourceError);
    }
}
