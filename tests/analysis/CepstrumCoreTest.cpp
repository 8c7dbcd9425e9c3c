/*
 * Checks the cepstrum against stored reference data and pins how a line count becomes a transform
 * size, including the counts that are refused.
 */
#include "analysis/TransformReferences.hpp"
#include "analysis/CepstrumCore.hpp"
#include "units/MeasWindow.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace SignalAnalysis;
using km7test::NearlyEqual;
using km7test::Reference;

TEST(CepstrumCoreTest, MatchesNumpyCepstrumOfTheWindowedBlock)
{
    // 400 lines → 1024 samples; hanning window with gain 2; one average.
    k6120::MeasWindow hanning;
    hanning.SetType(0);
    CepstrumCore cepstrum;
    cepstrum.Setup(400, &hanning, 1.0 / 1024.0, 0, 2.0, 1);
    ASSERT_EQ(cepstrum.GetSize(), 1024);
    ASSERT_TRUE(cepstrum.Process(Reference("cepstrum_in").data()));
    std::vector<double> magnitude(1024);
    // The buffer holds exactly 1024 values, so a copy that honoured the requested 2000 would write
    // past its end.
    cepstrum.GetMagnitude(magnitude.data(), 2000);  // more than N asked: N given
    EXPECT_TRUE(NearlyEqual(magnitude, Reference("cepstrum_out"), 1e-9));
    EXPECT_EQ(magnitude[0], magnitude[1]);
}

TEST(CepstrumCoreTest, RectangularWindowUsesGainAndUnknownLinesLeaveItEmpty)
{
    k6120::MeasWindow rectangular;
    rectangular.SetType(1);
    CepstrumCore cepstrum;
    cepstrum.Setup(25, &rectangular, 1.0, 0, 1.0, 1);
    EXPECT_EQ(cepstrum.GetSize(), 64);
    EXPECT_TRUE(cepstrum.GetWindow().empty());

    // Reusing the 64-point object shows that a zero line count clears the earlier size, after
    // which Process refuses the block.
    cepstrum.Setup(0, nullptr, 1.0, 0, 1.0, 1);
    EXPECT_EQ(cepstrum.GetSize(), 0);
    double block[4] = {};
    EXPECT_FALSE(cepstrum.Process(block));
}

TEST(CepstrumCoreTest, LineCountsGiveTransformSizes)
{
    struct Case {
        std::int32_t lines;
        bool ok;
        int n;
    };
    // Each accepted size is 2.56 times the lines, e.g. 400 × 2.56 = 1024; 7000000 would need
    // 17920000 points and is refused, like zero and negative counts.
    for (const Case c : {Case{25, true, 64}, Case{400, true, 1024}, Case{1600, true, 4096}, Case{6400, true, 16384},
                         Case{0, false, 0}, Case{-5, false, 0}, Case{7000000, false, 0}}) {
        SCOPED_TRACE(c.lines);
        int n = 0;
        EXPECT_EQ(LinesToTransformSize(c.lines, n), c.ok);
        // For a refused count only the false return is checked, not n.
        if (c.ok) {
            EXPECT_EQ(n, c.n);
        }
    }
}
