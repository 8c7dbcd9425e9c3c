// acqcore's playback of a paced source: one channel of each paced block to the speakers.
#include "engine/PacerAudioPlayback.hpp"

#include "RecordingSink.hpp"
#include "utils/LogCapture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t RATE = 8192;
constexpr std::uint32_t BLOCK = 1024;

// A generator-like source: four channels of constant blocks, a record entry chosen by the test.
struct FakeSource {
    std::array<std::vector<double>, 4> channels;
    double factor = 2.0;
    bool hasRecord = false;
    bool entryStatusOk = true;
    int entryChannel = 0;
    std::vector<int> opened;

    FakeSource()
    {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            channels[c].assign(BLOCK, 0.001 * static_cast<double>(c + 1));
        }
    }
    PacerAudioSource Make()
    {
        PacerAudioSource source;
        if (hasRecord) {
            source.currentEntryChannel = [this](int& channel) {
                channel = entryChannel;
                return entryStatusOk;
            };
        }
        source.sampleRate = [] { return RATE; };
        source.timeBaseFactor = [this] { return factor; };
        source.samplesPerBlock = [] { return BLOCK; };
        source.channelData = [this](int channel) -> const double* {
            opened.push_back(channel);
            return channels[static_cast<std::size_t>(channel)].data();
        };
        source.sensitivity = [](int) { return 100.0; };
        return source;
    }
};

class PacerAudioTest : public ::testing::Test {
protected:
    void PlaySink()
    {
        maker = AudioOutput::SinkMaker().Register(
            [this] { return std::make_unique<enginetest::RecordingSink>(record, false); });
    }
    std::unique_ptr<PacerAudioPlayback> playback;
    // The pacer's own steps of its block period, counted.
    std::vector<std::uint32_t> sleeps;
    RealTimePacer pacer{[this](std::uint32_t ms) {
        sleeps.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }};
    // The playback must not outlive the pacer's use of it.
    void TearDown() override { pacer.Start(PacedSource{}, nullptr, false); }
    std::shared_ptr<enginetest::SinkRecord> record = std::make_shared<enginetest::SinkRecord>();
    utils::HookRegistration maker;
    FakeSource fake;
};

// Without a record channel 0 plays, at the source's rate divided by its time-base factor.
TEST_F(PacerAudioTest, ChannelZeroPlaysAtTheRateOverTheTimeBaseFactor)
{
    PlaySink();
    playback = std::make_unique<PacerAudioPlayback>(fake.Make());
    pacer.Start(PacedSource{RATE, BLOCK}, playback.get(), true);
    for (int i = 0; i < 3; ++i) {
        pacer.WaitNextBlock();
    }
    EXPECT_TRUE(playback->HasOutput());
    EXPECT_EQ(playback->PlayedChannel(), 0);
    EXPECT_EQ(playback->OpenedRate(), RATE / 2);
    std::lock_guard guard(record->lock);
    EXPECT_EQ(record->opens, 1);
    EXPECT_EQ(record->rate, static_cast<int>(RATE / 2));
    EXPECT_EQ(record->channels, 1);
    EXPECT_FALSE(record->samples.empty());
}

// The record's current entry picks the channel while it reports status 0; another status keeps
// the channel played; a new channel opens a new output.
TEST_F(PacerAudioTest, TheRecordsCurrentEntryPicksTheChannel)
{
    PlaySink();
    fake.hasRecord = true;
    fake.entryChannel = 2;
    playback = std::make_unique<PacerAudioPlayback>(fake.Make());
    pacer.Start(PacedSource{RATE, BLOCK}, playback.get(), true);
    pacer.WaitNextBlock();
    EXPECT_EQ(playback->PlayedChannel(), 2);
    fake.entryChannel = 1;
    fake.entryStatusOk = false;
    pacer.WaitNextBlock();
    EXPECT_EQ(playback->PlayedChannel(), 2);
    fake.entryStatusOk = true;
    pacer.WaitNextBlock();
    EXPECT_EQ(playback->PlayedChannel(), 1);
    EXPECT_EQ(fake.opened, (std::vector<int>{2, 1}));
    std::lock_guard guard(record->lock);
    EXPECT_EQ(record->opens, 2);
}

// SDL's dummy driver is no sound device: one log line, no second try before the pacer starts
// anew, and the blocks are still paced by the pacer's own clock.
TEST_F(PacerAudioTest, WithoutASoundDeviceOneLineIsLoggedAndPacingGoesOn)
{
    const char* before = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = before != nullptr ? before : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    km7test::LogCapture log;
    playback = std::make_unique<PacerAudioPlayback>(fake.Make());
    // Without an output the pacer waits its block period (1024 samples at 8192 Hz: 125 ms).
    RealTimePacer& pacer125 = pacer;
    pacer125.Start(PacedSource{RATE, BLOCK}, playback.get(), true);
    pacer125.WaitNextBlock();
    pacer125.WaitNextBlock();
    EXPECT_TRUE(playback->OpeningFailed());
    EXPECT_FALSE(playback->HasOutput());
    EXPECT_EQ(playback->OpenedRate(), RATE / 2);
    EXPECT_EQ(log.Count("Paced playback: no sound output"), 1);
    EXPECT_EQ(fake.opened.size(), 1u);
    EXPECT_FALSE(sleeps.empty());
    // A new start tries again.
    pacer125.Start(PacedSource{RATE, BLOCK}, playback.get(), true);
    pacer125.WaitNextBlock();
    EXPECT_EQ(log.Count("Paced playback: no sound output"), 2);
    if (before != nullptr) {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
}

}  // namespace
