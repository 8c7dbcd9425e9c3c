#include "engine/Speakers.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// The mixer lines of the fake sound cards, by card index; a card whose calls fail answers -5.
struct FakeLine {
    std::wstring name = L"card";
    bool muted = false;
    long volume = 0;
    long minimum = 0;
    long maximum = 100;
    bool failing = false;
};

class FakeMixer : public platform::SpeakerMixer {
public:
    explicit FakeMixer(FakeLine& line) : m_line(line) {}
    std::wstring Name() const override { return m_line.name; }
    int GetMute(bool& muted) override
    {
        if (m_line.failing) {
            return -5;
        }
        muted = m_line.muted;
        return 0;
    }
    int SetMute(bool muted) override
    {
        if (m_line.failing) {
            return -5;
        }
        m_line.muted = muted;
        return 0;
    }
    int GetVolume(long& value, long& minimum, long& maximum) override
    {
        if (m_line.failing) {
            return -5;
        }
        value = m_line.volume;
        minimum = m_line.minimum;
        maximum = m_line.maximum;
        return 0;
    }
    int SetVolume(long value) override
    {
        if (m_line.failing) {
            return -5;
        }
        m_line.volume = value;
        return 0;
    }
    int SetWaveVolume(double part) override
    {
        m_line.volume = static_cast<long>(part * 1000.0 + 0.5);
        return 0;
    }

private:
    FakeLine& m_line;
};

class SpeakersTest : public testing::Test {
protected:
    void SetUp() override
    {
        maker = SpeakerMixerMaker().Register([this](int index, int& error) -> std::unique_ptr<platform::SpeakerMixer> {
            const auto found = cards.find(index);
            if (found == cards.end()) {
                error = -19;
                return nullptr;
            }
            return std::make_unique<FakeMixer>(found->second);
        });
    }

    std::map<int, FakeLine> cards;
    utils::HookRegistration maker;
};

TEST_F(SpeakersTest, MuteIsReadAndWrittenOnTheFirstCard)
{
    cards[0];
    EXPECT_EQ(SetSpeakersMute(true), 0);
    EXPECT_TRUE(cards[0].muted);
    EXPECT_TRUE(IsSpeakersMuted());
    bool muted = false;
    EXPECT_EQ(GetSpeakersMute(muted), 0);
    EXPECT_TRUE(muted);
    EXPECT_EQ(UnmuteSpeakers(), 0);
    EXPECT_FALSE(cards[0].muted);
    EXPECT_EQ(SetSpeakersMasterVolume(42), 0);
    EXPECT_EQ(cards[0].volume, 42);
    EXPECT_EQ(SetWaveOutVolume(0xFFFF0000u | 0x8000u), 0);
    EXPECT_EQ(cards[0].volume, 500);
}

// No card, or a line whose calls fail: the speakers stay as they were and the flag unchanged.
TEST_F(SpeakersTest, AFailingMixerLeavesEverythingUnchanged)
{
    bool muted = true;
    EXPECT_NE(GetSpeakersMute(muted), 0);
    EXPECT_TRUE(muted);
    EXPECT_FALSE(IsSpeakersMuted());
    EXPECT_NE(SetSpeakersMute(true), 0);
    EXPECT_NE(SetSpeakersMasterVolume(1), 0);

    cards[0].failing = true;
    cards[0].muted = true;
    muted = false;
    EXPECT_NE(GetSpeakersMute(muted), 0);
    EXPECT_FALSE(muted);
    EXPECT_FALSE(IsSpeakersMuted());
    EXPECT_NE(SetSpeakersMute(false), 0);
    EXPECT_TRUE(cards[0].muted);
}

// A tenth of the range up on every named card; past the maximum the minimum.
TEST_F(SpeakersTest, StepSpeakersVolumeWrapsAtTheMaximum)
{
    struct Case {
        long volume, minimum, maximum, expected;
    };
    for (const Case& c : {Case{0, 0, 100, 10}, Case{95, 0, 100, 0}, Case{100, 0, 100, 0}, Case{90, 0, 100, 100},
                          Case{-20, -40, 0, -16}, Case{0, 0, 9, 0}}) {
        cards.clear();
        cards[0] = FakeLine{L"card", false, c.volume, c.minimum, c.maximum, false};
        cards[1] = FakeLine{L"", false, 5, 0, 100, false};
        EXPECT_EQ(StepSpeakersVolume(), 0);
        EXPECT_EQ(cards[0].volume, c.expected) << c.volume << " in " << c.minimum << ".." << c.maximum;
        // A card without a name is left alone.
        EXPECT_EQ(cards[1].volume, 5);
    }
}

TEST(WavExportRangeTest, TheRangeRowText)
{
    struct Case {
        std::int32_t mode;
        double volts;
        std::wstring text;
    };
    for (const Case& c : {Case{0, 2.5, L"2.5"}, Case{0, 0.0, L"auto"}, Case{0, -1.0, L"auto"}, Case{1, 2.5, L"max"},
                          Case{2, 2.5, L"auto"}}) {
        WavExportRange range{c.mode, c.volts};
        EXPECT_EQ(range.GetText(), c.text) << c.mode << " " << c.volts;
    }
}

}  // namespace
