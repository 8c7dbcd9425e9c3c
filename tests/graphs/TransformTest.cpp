/*
 * Runs transform steps alone and chained, checking forward results, inverses and the handling of
 * missing values. DBL_MAX stands for "no value" and must pass through a step unchanged in both
 * directions. Apply and Unapply work on one step alone, while Forward and Inverse also run the
 * inner steps reached through the constructor's pointer. A chain is therefore built from the
 * inside out, each inner step outliving the outer one.
 */
#include "graphs/Transform.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

using namespace k6120;

TEST(TransformTest, KindsApplyAndUndoTheirStep)
{
    struct Case {
        const char* name;
        std::shared_ptr<Transform> t;
        double x;
        double forward;
        double inverseOfForward;
    };
    const Case cases[] = {
        {"identity", std::make_shared<TransformIdentity>(), 3.5, 3.5, 3.5},
        {"lin1 a·x+b", std::make_shared<TransformLin1>(nullptr, 2.0, 1.0), 3.0, 7.0, 3.0},
        {"lin2 (x+b)·a: Celsius to Fahrenheit", std::make_shared<TransformLin2>(nullptr, 1.8, 160.0 / 9.0), 0.0, 32.0,
         0.0},
        {"lin3 a·x+b", std::make_shared<TransformLin3>(nullptr, -0.5, 100.0), 40.0, 80.0, 40.0},
        {"log1 20 dB per decade", std::make_shared<TransformLog1>(nullptr, 20.0, 1.0), 10.0, 20.0, 10.0},
        {"log1 10 dB over reference 2", std::make_shared<TransformLog1>(nullptr, 10.0, 2.0), 200.0, 20.0, 200.0},
        {"phase wraps negative angles", std::make_shared<TransformPhase>(), -90.0, 270.0, 270.0},
        {"phase of -360", std::make_shared<TransformPhase>(), -360.0, 0.0, 0.0},
        {"phase keeps 400", std::make_shared<TransformPhase>(), 400.0, 400.0, 400.0},
        {"sqr", std::make_shared<TransformSqr>(), -3.0, 9.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.t->Forward(c.x), c.forward, 1e-12);
        // The round trip need not return x: the phase step turns -90 into 270 and leaves it there,
        // and the square of -3 comes back as the positive root 3.
        EXPECT_NEAR(c.t->Inverse(c.t->Forward(c.x)), c.inverseOfForward, 1e-12);
        EXPECT_EQ(c.t->Forward(DBL_MAX), DBL_MAX);
        EXPECT_EQ(c.t->Inverse(DBL_MAX), DBL_MAX);
    }
}

TEST(TransformTest, DecibelsOfNonPositiveValuesAreNoValue)
{
    const TransformLog1 db(nullptr, 20.0, 1.0);
    EXPECT_EQ(db.Apply(0.0), DBL_MAX);
    EXPECT_EQ(db.Apply(-1.0), DBL_MAX);
    EXPECT_DOUBLE_EQ(db.Unapply(40.0), 100.0);
    EXPECT_TRUE(db.IsInvertible());
    EXPECT_FALSE(TransformPhase().IsInvertible());
}

TEST(TransformTest, ChainRunsInnermostFirstAndUndoesOutermostFirst)
{
    // (x + 1)·2, squared, in dB over 1 with 10·log10: x = 4 → 10 → 100 → 20 dB.
    const TransformLin2 lin2(nullptr, 2.0, 1.0);
    const TransformSqr sqr(&lin2);
    const TransformLog1 db(&sqr, 10.0, 1.0);
    EXPECT_NEAR(db.Forward(4.0), 20.0, 1e-12);
    EXPECT_NEAR(db.Inverse(20.0), 4.0, 1e-12);
    // No value entering at the innermost step leaves the outermost unchanged, and a value the
    // decibel step rejects passes the outer pixel step as no value.
    const TransformLin3 pixel(&db, 3.0, 7.0);
    EXPECT_EQ(pixel.Forward(DBL_MAX), DBL_MAX);
    EXPECT_EQ(pixel.Forward(-1.0), DBL_MAX);  // (-1 + 1)·2 = 0 has no decibels
    EXPECT_EQ(pixel.Inverse(DBL_MAX), DBL_MAX);
    EXPECT_EQ(pixel.ForwardRounded(-1.0), 10000);
    // 4 gives 20 dB, and the pixel step makes 3·20 + 7 = 67 of it. In the line above, a missing
    // value rounds to the fixed pixel 10000 instead of converting DBL_MAX to int.
    EXPECT_EQ(pixel.ForwardRounded(4.0), 67);
}
