#include "RecordingSink.hpp"

#include "engine/AudioOutput.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

class AudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        maker = AudioOutput::SinkMaker().Register([this] { return std::make_unique<enginetest::RecordingSink>(sink, false); });
    }
    void TearDown() override { GetAudioLevel().Set(0); }

    std::shared_ptr<enginetest::SinkRecord> sink = std::make_shared<enginetest::SinkRecord>();
    utils::HookRegistration maker;
};

}  // namespace

TEST(AudioOutputRate, BringsThePlaybackRateIntoWhatASoundCardTakes)
{
    struct Case {
        const char* name;
        std::uint32_t rate;
        double speed;
        bool paced;
        bool ok;
        std::uint32_t outputRate;
        std::int32_t halvings;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"fourfold paced", 65536, 4.0, true, true, 131072, 1},
        {"slow paced", 65536, 0.01, true, true, 1310, -1},
        {"live ignores speed", 65536, 4.0, false, true, 65536, 0},
        {"speed 0 counts as 1", 65536, 0.0, true, true, 65536, 0},
        {"ultrasound rate", 196608, 1.0, false, true, 196608, 0},
        // Would be doubled, or halved, for ever.
        {"rate 0", 0, 1.0, true, false, 0, 0},
        {"infinite speed", 65536, inf, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t rate = 0;
        std::int32_t halvings = 0;
        ASSERT_EQ(AudioOutput::ComputeOutputRate(c.rate, c.speed, c.paced, rate, halvings), c.ok);
        if (c.ok) {
            EXPECT_EQ(rate, c.outputRate);
            EXPECT_EQ(halvings, c.halvings);
        }
    }
}

TEST_F(AudioOutputTest, OpenRefusesMissingSamplesAndBlocksTheSpeedCannotHalve)
{
    std::vector<double> block(8191, 0.0);
    struct Case {
        const char* name;
        const double* first;
        double speed;
        std::int32_t step;
        const wchar_t* text;
    };
    const Case cases[] = {{"no arrays", nullptr, 1.0, 1, L"Invalid data pointer"},
                          {"odd block halved", block.data(), 4.0, 2, L"Unsupported playback speed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioOutput output;
        AudioError error;
        EXPECT_FALSE(output.Open(65536, c.speed, 8191, c.first, 1.0, nullptr, 1.0, true, error));
        EXPECT_EQ(error.step, c.step);
        EXPECT_EQ(error.GetStepText(), c.text);
        EXPECT_FALSE(output.IsOpen());
        // Nothing to feed, and no error for it.
        AudioError feedError;
        EXPECT_FALSE(output.Feed(feedError));
        EXPECT_EQ(feedError.step, 0);
    }
    EXPECT_EQ(sink->opens, 0);
}

TEST_F(AudioOutputTest, SamplesAreScaledByTheLevelTruncatedAndClippedAtFullScale)
{
    struct Case {
        const char* name;
        int level;
        double volts;
        std::int16_t pcm;
        bool overload;
    };
    const double fullScale = 13.5;
    const Case cases[] = {
        {"one volt", 0, 1.0, 2427, false},
        {"one volt a step up", 1, 1.0, 3398, false},
        {"one volt a step down", -1, 1.0, 1733, false},
        {"negative toward zero", 0, -1.0, -2427, false},
        {"exactly full scale", 0, fullScale, 32767, false},
        {"exactly negative full scale", 0, -fullScale, -32767, false},
        {"half a step over", 0, fullScale * 32767.5 / 32767.0, 32767, true},
        {"never -32768", 0, -2 * fullScale, -32767, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetAudioLevel().Set(c.level);
        std::vector<double> block(4, c.volts);
        AudioOutput output;
        AudioError error;
        ASSERT_TRUE(output.Open(8000, 1.0, 4, block.data(), 1.0, nullptr, 1.0, false, error));
        sink->samples.clear();
        ASSERT_TRUE(output.Feed(error));
        ASSERT_EQ(sink->samples.size(), 4u);
        EXPECT_EQ(sink->samples[0], c.pcm);
        EXPECT_EQ(GetAudioLevel().IsOverloaded(), c.overload);
    }
}

// 8000 samples per second in blocks of 800, one channel: 1600 bytes a block, the low mark two
// blocks (3200), the start threshold 3200 + one second (19200).
TEST_F(AudioOutputTest, ALiveSourceFillsASecondAheadPlaysAndRefillsAfterADrain)
{
    std::vector<double> block(800, 0.1);
    AudioOutput output;
    AudioError error;
    ASSERT_TRUE(output.Open(8000, 1.0, 800, block.data(), 1.0, nullptr, 1.0, false, error));
    EXPECT_EQ(output.GetLowMark(), 3200u);
    EXPECT_EQ(output.GetStartThreshold(), 19200u);
    EXPECT_EQ(output.GetState(), 0);
    std::vector<std::int32_t> states;
    for (int i = 0; i < 14; ++i) {
        ASSERT_TRUE(output.Feed(error));
        states.push_back(output.GetState());
    }
    // (queued + block) / threshold in percent while filling; 12 blocks queued start playback.
    const std::vector<std::int32_t> expected = {8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91, 100, -1, 0};
    EXPECT_EQ(states, expected);
    EXPECT_FALSE(sink->playing);
}

TEST_F(AudioOutputTest, APacedSourceStartsPlayingPastTheLowMarkAndWaitsNoLongerThanHalfASecond)
{
    std::vector<double> left(800, 0.1);
    std::vector<double> right(800, -0.1);
    AudioOutput output;
    AudioError error;
    ASSERT_TRUE(output.Open(8000, 1.0, 800, left.data(), 1.0, right.data(), 2.0, true, error));
    EXPECT_EQ(output.GetChannelCount(), 2u);
    // 3200 bytes a block: two blocks reach the low mark of 6400, the third starts playing.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(output.GetState(), 0);
        ASSERT_TRUE(output.Feed(error));
    }
    EXPECT_EQ(output.GetState(), 0);
    ASSERT_TRUE(output.Feed(error));
    EXPECT_EQ(output.GetState(), -1);
    EXPECT_TRUE(sink->playing);
    // A sound card that stopped taking data: the wait gives up after its 100 polls, and after a
    // stop it does not wait at all.
    sink->playing = false;
    sink->unplayed = 1'000'000;
    output.WaitPlayed();
    output.Stop();
    output.WaitPlayed();
    ASSERT_EQ(sink->samples.size(), 4u * 1600);
    EXPECT_EQ(sink->samples[0], 242);
    EXPECT_EQ(sink->samples[1], -485);
}
