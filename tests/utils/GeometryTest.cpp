/*
 * Checks integer rectangle arithmetic, with rectangles written as left, top, right, bottom. Most
 * expectations turn on where integer division drops the odd unit, whether touching edges count,
 * and what empty or zero-sized input gives. The helpers work on plain values; MoveCenterTo,
 * PlaceInRect and SnapPoints instead change the objects passed to them, so those tests look at
 * their arguments after the call.
 */
#include "utils/Geometry.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using utils::Point;
using utils::Rect;
using utils::Size;

TEST(GeometryTest, CenteringAndAnchoring)
{
    // Half of the odd width 5 is 2, so the left edge is 10 - 2 = 8 and the right edge 8 + 5 = 13.
    EXPECT_EQ(utils::CenteredRect({10, 10}, {5, 4}), (Rect{8, 8, 13, 12}));
    // The spare space is halved and rounded down: (11 - 4) / 2 = 3 and (7 - 4) / 2 = 1.
    EXPECT_EQ(utils::CenterSizeInRect({0, 0, 11, 7}, {4, 4}), (Rect{3, 1, 7, 5}));
    EXPECT_EQ(utils::LeftAnchoredRect({3, 10}, {6, 5}), (Rect{3, 8, 9, 13}));
    Rect moved{0, 0, 10, 6};
    utils::MoveCenterTo(moved, {100, 50});
    EXPECT_EQ(moved, (Rect{95, 47, 105, 53}));
    // The two centre formulas differ for negative odd spans.
    const Rect odd{-5, -5, 0, 0};
    EXPECT_EQ(utils::CenterX(odd), -3);  // -5 + 5/2
    EXPECT_EQ(utils::CenterPoint(odd), (Point{-2, -2}));  // -5/2
    EXPECT_EQ(utils::CenterY(Rect{0, 1, 0, 8}), 4);
    EXPECT_EQ(utils::RightCenter(Rect{0, 0, 10, 9}), (Point{10, 4}));
}

TEST(GeometryTest, PlaceInRect)
{
    // A picture that fits keeps its size unless stretch is set; one that is too big shrinks in
    // either case, with its proportions kept. So 800 by 200 becomes 400 by 100 and is centred from
    // 150 to 250. A zero width gives an empty rectangle at the centre of the box.
    const Rect box{0, 0, 400, 400};
    const struct {
        const char* name;
        int w;
        int h;
        bool stretch;
        bool corner;
        Rect expected;
    } cases[] = {
        {"fits, kept", 100, 50, false, false, {150, 175, 250, 225}},
        {"stretched", 100, 50, true, false, {0, 100, 400, 300}},
        {"tall, height limits", 50, 100, true, false, {100, 0, 300, 400}},
        {"too big", 800, 200, false, false, {0, 150, 400, 250}},
        {"equal width is not smaller", 400, 10, false, false, {0, 195, 400, 205}},
        {"corner", 100, 50, false, true, {300, 350, 400, 400}},
        {"no size", 0, 50, true, false, {200, 200, 200, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rect out;
        utils::PlaceInRect(c.w, c.h, box, out, c.stretch, c.corner);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(GeometryTest, SquaresAndHalves)
{
    EXPECT_EQ(utils::InnerSquare({0, 0, 100, 40}), (Rect{30, 0, 70, 40}));
    EXPECT_EQ(utils::InnerSquare({0, 0, 40, 100}), (Rect{0, 30, 40, 70}));
    // The longer side sets the size, so the square reaches beyond the source: (40 - 100) / 2 =
    // -30.
    EXPECT_EQ(utils::OuterSquare({0, 0, 100, 40}), (Rect{0, -30, 100, 70}));
    EXPECT_EQ(utils::OuterSquare({0, 0, 40, 100}), (Rect{-30, 0, 70, 100}));
    EXPECT_EQ(utils::InnerSquare({1, 2, 11, 12}), (Rect{1, 2, 11, 12}));
    // Both halves share the edge at 9 / 2 = 4, so the odd row falls to the lower half.
    EXPECT_EQ(utils::UpperHalf({0, 0, 10, 9}), (Rect{0, 0, 10, 4}));
    EXPECT_EQ(utils::LowerHalf({0, 0, 10, 9}), (Rect{0, 4, 10, 9}));
    const auto [band, rest] = utils::SplitTop({0, 10, 50, 100}, 20);
    EXPECT_EQ(band, (Rect{0, 10, 50, 30}));
    EXPECT_EQ(rest, (Rect{0, 30, 50, 100}));
}

TEST(GeometryTest, InsideAndOverlap)
{
    EXPECT_TRUE(utils::RectInside({0, 0, 10, 10}, {0, 0, 10, 10}));
    EXPECT_FALSE(utils::RectInside({0, 0, 11, 10}, {0, 0, 10, 10}));
    EXPECT_TRUE(utils::RectsOverlap({0, 0, 10, 10}, {10, 10, 20, 20}));  // touching
    EXPECT_FALSE(utils::RectsOverlap({0, 0, 10, 10}, {11, 0, 20, 10}));
    EXPECT_TRUE(utils::RectsOverlap({10, 10, 0, 0}, {5, 5, 6, 6}));     // unordered corners
    // The edges lie about 4,000,000,000 apart, more than a 32-bit int holds, so overlap cannot be
    // decided by subtracting them.
    EXPECT_FALSE(utils::RectsOverlap(2000000000, 0, 2100000000, 1, -2100000000, 0, -2000000000, 1));
    const std::vector<Rect> list{{0, 0, 1, 1}, {50, 50, 60, 60}};
    EXPECT_TRUE(utils::OverlapsAny({55, 55, 70, 70}, list));
    EXPECT_FALSE(utils::OverlapsAny({20, 20, 30, 30}, list));
    EXPECT_FALSE(utils::OverlapsAny({20, 20, 30, 30}, {}));
}

TEST(GeometryTest, PointHelpers)
{
    const std::vector<Point> one{{3, 4}};
    // Right and bottom are the largest coordinates themselves, not one past them, so a single
    // point gives a rectangle of zero size.
    EXPECT_EQ(utils::BoundingRect(one), (Rect{3, 4, 3, 4}));
    const std::vector<Point> several{{3, 4}, {-1, 9}, {5, 0}};
    EXPECT_EQ(utils::BoundingRect(several), (Rect{-1, 0, 5, 9}));
    EXPECT_EQ(utils::BoundingRect({}), (Rect{}));
    // The tolerance is inclusive and applies to each axis separately: 2 and -2 pass with a limit
    // of 2, though the straight distance is about 2.8.
    EXPECT_FALSE(utils::PointsDiffer({0, 0}, {2, -2}, 2));
    EXPECT_TRUE(utils::PointsDiffer({0, 0}, {0, 3}, 2));

    Point p{0, 0};
    Point q{5, -5};
    // Which point moves depends on the pair: here p ends where q started, while in the next pair q
    // ends where p started.
    utils::SnapPoints(p, q);
    EXPECT_EQ(p, (Point{5, -5}));
    p = {0, 0};
    q = {6, 0};
    utils::SnapPoints(p, q);
    EXPECT_EQ(q, (Point{0, 0}));
    EXPECT_EQ(p, (Point{0, 0}));
}

TEST(GeometryTest, SpreadRects)
{
    // The first and last items touch the ends of the span: the step is (100 - 10) / 2 = 45, giving
    // left edges 0, 45 and 90.
    const std::vector<Rect> three = utils::SpreadRects(0, 5, 100, 10, 4, 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], (Rect{0, 5, 10, 9}));
    EXPECT_EQ(three[1].left, 45);
    EXPECT_EQ(three[2].left, 90);
    // A single item has no gaps to share out and stays at the left end.
    EXPECT_EQ(utils::SpreadRects(0, 0, 100, 10, 4, 1), (std::vector<Rect>{{0, 0, 10, 4}}));
    EXPECT_TRUE(utils::SpreadRects(0, 0, 100, 10, 4, 0).empty());
}

}  // namespace
