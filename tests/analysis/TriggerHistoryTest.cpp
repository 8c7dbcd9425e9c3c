/*
 * Checks the ring buffers that keep the latest values and the median filter that removes spikes
 * from a spectrum. A ring first drops some values, then fills, then overwrites its oldest entry;
 * CopyTo hands the content over oldest first, up to the target's capacity. The filter's results
 * are compared with medians worked by hand and with those of a plain reference loop.
 */
#include "analysis/MedianFilter.hpp"
#include "analysis/TriggerHistory.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace SignalAnalysis;

namespace {

// The capacity must be set before CopyTo; count then tells how many values were copied.
std::vector<double> Copied(const TriggerHistory& ring, int capacity)
{
    TriggerHistoryTarget target;
    target.capacity = capacity;
    ring.CopyTo(target);
    return std::vector<double>(target.values.begin(), target.values.begin() + target.count);
}

}  // namespace

TEST(TriggerHistoryTest, DropsTheFirstValuesThenFillsAndWraps)
{
    // The ring drops 2 values and holds 2 + 3 = 5, so 1 to 6 leave one slot free.
    TriggerHistory ring(2, 3);
    for (int v = 1; v <= 6; ++v)
        ring.Add(v);
    EXPECT_FALSE(ring.IsFull());
    EXPECT_EQ(Copied(ring, 5), (std::vector<double>{3, 4, 5, 6}));
    ring.Add(7);
    EXPECT_TRUE(ring.IsFull());
    EXPECT_EQ(Copied(ring, 5), (std::vector<double>{3, 4, 5, 6, 7}));
    ring.Add(8);
    ring.Add(9);
    // Holds 8, 9, 5, 6, 7 with write position 2.
    EXPECT_EQ(Copied(ring, 5), (std::vector<double>{5, 6, 7, 8, 9}));
    // A target smaller than the ring gets the oldest values, not the newest.
    EXPECT_EQ(Copied(ring, 3), (std::vector<double>{5, 6, 7}));
    TriggerHistoryTarget big;
    big.capacity = 8;
    ring.CopyTo(big);
    EXPECT_EQ(big.count, 5);
    // This flag speaks of the target, not the ring: 5 values leave room in a capacity of 8.
    EXPECT_FALSE(big.full);
}

TEST(TriggerHistoryTest, RestartWhileFillingDropsFiveTimesTheSkip)
{
    TriggerHistory ring(2, 3);
    for (int v = 1; v <= 4; ++v)
        ring.Add(v);
    bool request = false;
    EXPECT_FALSE(ring.Restart(request));
    request = true;
    // While the ring is filling, the request is taken and cleared, and 5 * 2 = 10 values are
    // dropped anew: 1 to 10 leave it empty, 11 to 15 fill it.
    EXPECT_FALSE(ring.Restart(request));
    EXPECT_FALSE(request);
    for (int v = 1; v <= 10; ++v)
        ring.Add(v);
    EXPECT_TRUE(Copied(ring, 5).empty());
    for (int v = 11; v <= 15; ++v)
        ring.Add(v);
    EXPECT_TRUE(ring.IsFull());
    request = true;
    // A full ring returns true, leaves the request set and keeps its values.
    EXPECT_TRUE(ring.Restart(request));
    EXPECT_TRUE(request);
    EXPECT_EQ(Copied(ring, 5), (std::vector<double>{11, 12, 13, 14, 15}));
}

TEST(TriggerHistoryTest, EmptyRingIsFullAndCopiesNothing)
{
    TriggerHistory ring(0, 0);
    EXPECT_TRUE(ring.IsFull());
    // There is no slot to write to, so Add must leave the ring as it is.
    ring.Add(1.0);
    EXPECT_TRUE(Copied(ring, 4).empty());
    TriggerHistoryPair pair(0, 0);
    EXPECT_TRUE(pair.IsFull());
}

TEST(TriggerHistoryTest, PairDropsTwiceTheSkipAndCopiesBothValues)
{
    TriggerHistoryPair ring(1, 2);
    // The ring holds 1 + 2 = 3 pairs. With 2 * 1 values dropped, 3, 4 and 5 fill it and 6 replaces
    // 3.
    for (int v = 1; v <= 6; ++v)
        ring.Add(v, -v);
    EXPECT_TRUE(ring.IsFull());
    TriggerHistoryPairTarget target;
    target.capacity = 3;
    ring.CopyTo(target);
    ASSERT_EQ(target.count, 3);
    EXPECT_TRUE(target.full);
    EXPECT_EQ(target.first, (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(target.second, (std::vector<double>{-4, -5, -6}));
}

TEST(MedianFilterTest, CentredMaskRemovesSpikesWithoutShifting)
{
    const std::vector<double> in = {1, 1, 9, 1, 1, 5, 5, 5, 0, 5};
    std::vector<double> out(in.size());
    MedianFilter filter(1, 123);
    EXPECT_EQ(filter.GetMaskLength(), 3);
    filter.Apply(in.data(), out.data(), static_cast<int>(in.size()));
    // The spike 9 lies in {1, 9, 1} and becomes 1, while the step stays in place: {1, 1, 5} gives
    // 1 and {1, 5, 5} gives 5.
    EXPECT_EQ(out, (std::vector<double>{1, 1, 1, 1, 1, 5, 5, 5, 5, 5}));
    std::vector<double> inPlace = in;
    // In place, the medians must still come from the input values, not from lines already
    // overwritten.
    filter.Apply(inPlace.data(), inPlace.data(), static_cast<int>(inPlace.size()));
    EXPECT_EQ(inPlace, out);
    MedianFilter none(0);
    none.Apply(in.data(), out.data(), static_cast<int>(in.size()));
    EXPECT_EQ(out, in);
}

// The sliding window gives the plain loop's medians: odd lengths, masks wider than the spectrum,
// runs of equal values (a flat floor), in place as well.
TEST(MedianFilterTest, SlidingWindowGivesTheReferenceMedians)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> level(0, 40);
    for (const int length : {1, 2, 7, 1023}) {
        // Half width 600 makes a mask of 1201 lines, wider than the longest spectrum of 1023.
        for (const int half : {0, 1, 3, 50, 600}) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", half width " << half);
            std::vector<double> in(static_cast<std::size_t>(length));
            for (double& v : in) {
                // Few distinct values, so masks hold many equal ones.
                v = level(rng) < 20 ? 1.0 : level(rng) * 0.25;
            }
            std::vector<double> expected(in.size());
            MedianFilterReference(in.data(), expected.data(), length, half);
            MedianFilter filter(half);
            std::vector<double> out(in.size());
            filter.Apply(in.data(), out.data(), length);
            std::vector<double> inPlace = in;
            filter.Apply(inPlace.data(), inPlace.data(), length);
            for (std::size_t i = 0; i < in.size(); ++i) {
                // Exact comparison is possible because the inputs are multiples of 0.25, which a
                // double holds without rounding.
                ASSERT_EQ(out[i], expected[i]) << "line " << i;
                ASSERT_EQ(inPlace[i], expected[i]) << "line " << i << " in place";
            }
        }
    }
}
