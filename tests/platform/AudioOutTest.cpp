#include "platform/AudioOut.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(std::uint8_t first, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

}  // namespace

// The sound card's callback takes the bytes in the order written, across the end of the ring,
// and hears silence where the writer fell behind.
TEST(AudioRingTest, PullsInOrderAcrossTheWrapAndPadsWithSilence)
{
    platform::AudioRing ring;
    ring.Reset(10);
    ASSERT_TRUE(ring.Write(Bytes(1, 7).data(), 7));
    std::array<std::uint8_t, 5> out{};
    EXPECT_EQ(ring.Pull(out.data(), 5), 5u);
    EXPECT_EQ(out, (std::array<std::uint8_t, 5>{1, 2, 3, 4, 5}));
    // 2 left; 6 more wrap past the end of the 10 bytes.
    ASSERT_TRUE(ring.Write(Bytes(8, 6).data(), 6));
    EXPECT_EQ(ring.Queued(), 8u);
    std::array<std::uint8_t, 10> all{};
    all.fill(0xEE);
    EXPECT_EQ(ring.Pull(all.data(), 10), 8u);
    EXPECT_EQ(all, (std::array<std::uint8_t, 10>{6, 7, 8, 9, 10, 11, 12, 13, 0, 0}));
    EXPECT_EQ(ring.Queued(), 0u);
}

TEST(AudioRingTest, AWriteThatDoesNotFitIsRefusedWhole)
{
    platform::AudioRing ring;
    ring.Reset(8);
    ASSERT_TRUE(ring.Write(Bytes(1, 6).data(), 6));
    EXPECT_FALSE(ring.Write(Bytes(7, 3).data(), 3));
    EXPECT_EQ(ring.Queued(), 6u);
    ring.Clear();
    EXPECT_TRUE(ring.Write(Bytes(7, 8).data(), 8));
    platform::AudioRing empty;
    EXPECT_FALSE(empty.Write(Bytes(1, 1).data(), 1));
    std::array<std::uint8_t, 2> out{9, 9};
    EXPECT_EQ(empty.Pull(out.data(), 2), 0u);
    EXPECT_EQ(out, (std::array<std::uint8_t, 2>{0, 0}));
}

// SDL's dummy driver plays to nowhere: the output says so instead of opening.
TEST(AudioOutTest, TheDummyDriverCountsAsNoSoundDevice)
{
    const char* before = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = before != nullptr ? before : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::AudioOut out;
    const std::wstring reason = out.Open(32768, 2, 65536);
    if (before != nullptr) {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
    EXPECT_NE(reason.find(L"dummy"), std::wstring::npos);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(out.Write("ab", 2));
    EXPECT_EQ(out.Open(0, 2, 65536), L"invalid playback format");
}
