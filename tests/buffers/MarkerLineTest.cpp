/*
 * Checks the marker lines drawn over a spectrum and the angle pair of two probes. A line keeps its
 * nominal position beside the current one, so a shifted line can go back. The list holds lines in
 * order of adding and names pairs by index, so an index stays meaningful only until Clear.
 */
#include "buffers/MarkerLine.hpp"
#include "buffers/ProbeAngles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace k6120;

namespace {

TEST(MarkerLineTest, SetPositionZeroRestoresTheNominalPosition)
{
    MarkerLine line(50.0, 1.0, 1, L"", 1);
    EXPECT_EQ(line.nominal, 50.0);
    line.SetPosition(49.8);
    EXPECT_EQ(line.position, 49.8);
    EXPECT_EQ(line.nominal, 50.0);
    line.SetPosition(0.0);
    EXPECT_EQ(line.position, 50.0);
}

TEST(MarkerLineTest, LabelsComeFromTheTableOrTheLine)
{
    const wchar_t* expected[] = {L"own", L"fL", L"fL-fPP", L"fL+fPP", L"fRBPF-3*fL", L"fRBPF-fL", L"fRBPF",
        L"fRBPF+fL", L"fRBPF+3*fL"};
    // Kind 0 and kinds outside the table, such as 12, fall back to the line's own text.
    for (std::int32_t kind = 0; kind < MARKER_LINE_KIND_COUNT; ++kind)
        EXPECT_EQ(MarkerLine(1.0, 1.0, kind, L"own", 0).Label(), expected[kind]) << kind;
    EXPECT_EQ(MarkerLine(1.0, 1.0, 12, L"own", 0).Label(), L"own");
    // The low bit decides here: 0x101 shows the value, 0x100 does not.
    EXPECT_TRUE(MarkerLine(1.0, 1.0, 0, L"", 0x101).ShowsValue());
    EXPECT_FALSE(MarkerLine(1.0, 1.0, 0, L"", 0x100).ShowsValue());
}

TEST(MarkerLineTest, AddPairRecordsTheTwoNewestLines)
{
    MarkerLineList list;
    EXPECT_TRUE(list.IsShown());
    for (int i = 0; i < 3; ++i)
        list.Add(MarkerLine(10.0 * i, 1.0, 0, L"x", 0));
    list.AddPair(MarkerLine(40.0, 1.0, 5, L"", 0), MarkerLine(60.0, 1.0, 7, L"", 0));
    ASSERT_EQ(list.Pairs().size(), 1U);
    // Three single lines take indices 0 to 2, so the pair gets 3 and 4.
    EXPECT_EQ(list.Pairs()[0], std::make_pair(3, 4));
    list.SetShown(false);
    list.Clear();
    EXPECT_TRUE(list.Lines().empty());
    EXPECT_TRUE(list.Pairs().empty());
    EXPECT_FALSE(list.IsShown());
}

TEST(ProbeAnglesTest, UsablePairsAndBadAngles)
{
    ProbeAngles angles;
    angles.Set(0.0f, 90.0f);
    EXPECT_NEAR(angles.sinAB, -1.0, 1e-15);
    EXPECT_TRUE(angles.IsUsable());
    angles.Set(45.0f, 45.0f);
    EXPECT_EQ(angles.sinAB, 0.0);
    EXPECT_FALSE(angles.IsUsable());
    angles.Set(0.0f, 90.0f);
    // A bad angle leaves both stored angles alone but zeroes the sine, which makes the pair
    // unusable.
    angles.Set(std::numeric_limits<float>::quiet_NaN(), 10.0f);
    EXPECT_EQ(angles.angleA, 0.0);
    EXPECT_EQ(angles.angleB, 90.0);
    EXPECT_EQ(angles.sinAB, 0.0);
}

}  // namespace
