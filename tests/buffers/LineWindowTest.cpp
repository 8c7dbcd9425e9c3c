/*
 * Checks how a zoomed range of spectrum lines and its cursor survive a new axis. Lines run from 0
 * to max, with last inclusive, and a change of step rescales the indices by old step over new step
 * so that they stay at the same x. Reset opens the whole axis, Setup keeps the x range that was
 * shown, and AlignTo takes over the range of a second window. Clamp, FollowCursor and CenterCursor
 * work within the axis the window already has.
 */
#include "buffers/LineWindow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace k6120;

namespace {

LineWindow Window(std::int32_t first, std::int32_t last, std::int32_t max, std::int32_t cursor)
{
    LineWindow w;
    w.first = first;
    w.last = last;
    w.min = 0;
    w.max = max;
    w.count = max + 1;
    w.step = 1.0;
    w.cursor = cursor;
    return w;
}

void ExpectWindow(const LineWindow& w, std::int32_t first, std::int32_t last, std::int32_t cursor)
{
    EXPECT_EQ(w.first, first);
    EXPECT_EQ(w.last, last);
    EXPECT_EQ(w.cursor, cursor);
}

TEST(LineWindowTest, ResetOfAFreshWindow)
{
    LineWindow w;
    w.Reset(801, 1.25, 0.0);
    ExpectWindow(w, 0, 800, 0);
    EXPECT_EQ(w.max, 800);
    EXPECT_EQ(w.count, 801);
    EXPECT_EQ(w.spacing, 0);  // the old step of a fresh window is 0
    EXPECT_EQ(w.step, 1.25);
}

TEST(LineWindowTest, ResetRebasesCursorAndSpacing)
{
    LineWindow w;
    w.Reset(1000, 1.0, 0.0);
    w.cursor = 301;
    w.spacing = 10;
    w.Reset(2000, 0.5, 0.0);
    ExpectWindow(w, 0, 1999, 602);
    EXPECT_EQ(w.spacing, 20);
}

TEST(LineWindowTest, SetupKeepsAFullWindowFull)
{
    LineWindow w;
    w.Reset(100, 1.0, 0.0);
    w.Setup(400, 0.25, 0.0);
    ExpectWindow(w, 0, 399, 0);
}

TEST(LineWindowTest, SetupOfAZoomedWindowKeepsItsXRange)
{
    LineWindow w;
    w.Reset(1000, 1.0, 0.0);
    w.first = 100;
    w.last = 199;
    w.cursor = 150;
    w.spacing = 7;
    // Both end lines are mapped themselves, so 199 * 1.0 / 0.5 makes last 398, not 399.
    w.Setup(2000, 0.5, 0.0);
    ExpectWindow(w, 200, 398, 300);
    EXPECT_EQ(w.spacing, 14);
}

TEST(LineWindowTest, SetupWithZeroCountEndsEmpty)
{
    LineWindow w;
    w.Reset(100, 1.0, 0.0);
    w.first = 10;
    w.last = 20;
    w.Setup(0, 1.0, 0.0);
    EXPECT_EQ(w.max, -1);
    EXPECT_EQ(w.cursor, 0);
    LineWindow fresh;
    fresh.Setup(0, 1.0, 0.0);
    ExpectWindow(fresh, 0, -1, 0);
}

TEST(LineWindowTest, StepOfZeroKeepsLinesAndGivesNoDivisionByZero)
{
    LineWindow w;
    w.Reset(100, 1.0, 0.0);
    w.first = 10;
    w.last = 20;
    w.cursor = 15;
    w.spacing = 4;
    // A new step of 0 offers no ratio to rescale by, so every index stays as it was.
    w.Setup(100, 0.0, 0.0);
    ExpectWindow(w, 10, 20, 15);
    EXPECT_EQ(w.spacing, 4);
    w.Reset(100, std::numeric_limits<double>::quiet_NaN(), 0.0);
    EXPECT_EQ(w.cursor, 15);
    LineWindow other;
    other.Reset(100, 1.0, 0.0);
    other.cursor = 50;
    LineWindow zero;
    zero.Reset(100, 0.0, 0.0);
    zero.AlignTo(other);  // nothing to map onto
    EXPECT_EQ(zero.cursor, 0);
}

TEST(LineWindowTest, ClampMovesTheWindowIntoRange)
{
    struct Case {
        const char* name;
        std::int32_t first, last, cursor;
        std::int32_t expectFirst, expectLast, expectCursor;
    };
    // A window past one end is shifted with its width kept, so -10..40 becomes 0..50. The cursor
    // is limited to the axis and not to the window: in the last case it stays at 50, outside
    // 10..20.
    const Case cases[] = {
        {"below", -10, 40, 5, 0, 50, 5},
        {"above", 90, 140, 120, 50, 100, 100},
        {"wider than all", -10, 140, -3, 0, 100, 0},
        {"inside", 10, 20, 50, 10, 20, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineWindow w = Window(c.first, c.last, 100, c.cursor);
        w.Clamp();
        ExpectWindow(w, c.expectFirst, c.expectLast, c.expectCursor);
    }
}

TEST(LineWindowTest, FollowCursorAndCenterCursor)
{
    struct Case {
        const char* name;
        std::int32_t first, last, max, cursor;
        std::int32_t expectFirst, expectLast;
    };
    // A window that has lost the cursor is centred on it at its old width, then pushed back if it
    // passes max: near the end, last stops at 180 and first follows to 81.
    const Case cases[] = {
        {"cursor after", 0, 99, 1000, 150, 100, 199},
        {"cursor before", 500, 599, 1000, 300, 251, 350},
        {"cursor after near the end", 0, 99, 180, 150, 81, 180},
        {"cursor inside", 0, 99, 1000, 50, 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineWindow w = Window(c.first, c.last, c.max, c.cursor);
        w.FollowCursor();
        ExpectWindow(w, c.expectFirst, c.expectLast, c.cursor);
    }
    LineWindow w = Window(100, 199, 1000, 10);
    // The middle of 100..199 is (100 + 199) / 2, rounded down to 149.
    w.CenterCursor();
    EXPECT_EQ(w.cursor, 149);
    w.CenterCursor();
    EXPECT_EQ(w.cursor, 149);
}

TEST(LineWindowTest, AlignToMapsAWindowOfTheSameRange)
{
    LineWindow a;
    a.Reset(201, 0.5, 0.0);  // 0 .. 100 Hz
    LineWindow b;
    b.Reset(101, 1.0, 0.0);  // 0 .. 100 Hz
    b.first = 10;
    b.last = 20;
    b.cursor = 15;
    b.spacing = 3;
    a.AlignTo(b);
    ExpectWindow(a, 20, 40, 30);
    EXPECT_EQ(a.spacing, 6);

    // Axes that end far apart keep the window; the cursor is still mapped and limited.
    LineWindow c;
    c.Reset(11, 1.0, 0.0);
    // This axis ends at 10 and the other at 100, so first and last stay. Cursor 15 maps to 15 and
    // is cut to max.
    c.AlignTo(b);
    ExpectWindow(c, 0, 10, 10);
}

}  // namespace
