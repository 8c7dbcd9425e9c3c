/*
 * Integer arithmetic on rectangles and points: centring, scaling content to fit, squaring,
 * halving, overlap tests and even spreading. Placements work out a left/top corner and a size and
 * let FromOrigin add them up, so right minus left is exactly the width. Halves are integer
 * divisions that drop the fraction, which decides where an odd pixel goes. No state is kept
 * between calls; results are returned or written into the reference arguments.
 */
#include "utils/Geometry.hpp"

#include <algorithm>
#include <cstdlib>

namespace utils {

namespace {

Rect FromOrigin(int left, int top, int width, int height)
{
    return Rect{left, top, left + width, top + height};
}

// One direction of InnerSquare/OuterSquare: start = (start + end)/2 − side/2, end = start + side.
void CenterSpan(int& start, int& end, int side)
{
    start = (start + end) / 2 - side / 2;
    // Built on the start just moved, so the span is exactly `side` long despite the truncated
    // halves: 0..11 with side 5 becomes 3..8.
    end = start + side;
}

// The inner square shrinks the longer direction, the outer one grows the shorter. For 0,0,10,4 the
// inner square is 3,0,7,4 and the outer 0,-3,10,7.
Rect SquareOf(const Rect& rect, bool inner)
{
    const int w = rect.Width();
    const int h = rect.Height();
    Rect result = rect;
    if (w == h) {
        return result;
    }
    const int side = inner ? std::min(w, h) : std::max(w, h);
    // Only the direction that is not already the side length changes.
    if ((w > h) == inner) {
        CenterSpan(result.left, result.right, side);
    } else {
        CenterSpan(result.top, result.bottom, side);
    }
    return result;
}

}  // namespace

Rect CenteredRect(Point center, Size size)
{
    return FromOrigin(center.x - size.cx / 2, center.y - size.cy / 2, size.cx, size.cy);
}

Rect CenterSizeInRect(const Rect& rect, Size size)
{
    return FromOrigin((rect.left + rect.right) / 2 - size.cx / 2, (rect.top + rect.bottom) / 2 - size.cy / 2,
                      size.cx, size.cy);
}

Rect LeftAnchoredRect(Point point, Size size)
{
    return FromOrigin(point.x, point.y - size.cy / 2, size.cx, size.cy);
}

void MoveCenterTo(Rect& rect, Point center)
{
    // The new rect is complete before the assignment, so width and height still come from the old
    // one.
    rect = FromOrigin(center.x - rect.Width() / 2, center.y - rect.Height() / 2, rect.Width(), rect.Height());
}

Rect PlaceInRect(int contentWidth, int contentHeight, const Rect& rect, bool stretch, bool corner)
{
    const int w = rect.Width();
    const int h = rect.Height();
    int placedWidth = contentWidth;
    int placedHeight = contentHeight;
    // Strictly smaller in both directions; content that equals the rect in one direction takes the
    // scaling path, which keeps its size if the other direction fits.
    const bool fits = contentWidth < w && contentHeight < h;
    // A picture without a size has nothing to scale (and would divide by zero).
    if ((stretch || !fits) && contentWidth != 0 && contentHeight != 0) {
        placedWidth = w;
        // Full width is tried first, and height takes over if that is too tall: 100x200 in 100x80
        // gives height 200, so it becomes 40x80. The product is formed in 64 bits before the
        // division.
        placedHeight = static_cast<int>(static_cast<long long>(contentHeight) * w / contentWidth);
        if (placedHeight > h) {
            placedHeight = h;
            placedWidth = static_cast<int>(static_cast<long long>(contentWidth) * h / contentHeight);
        }
    } else if (contentWidth == 0 || contentHeight == 0) {
        placedWidth = 0;
        placedHeight = 0;
    }
    if (corner) {
        return Rect{rect.right - placedWidth, rect.bottom - placedHeight, rect.right, rect.bottom};
    }
    return FromOrigin((rect.left + rect.right) / 2 - placedWidth / 2, (rect.top + rect.bottom) / 2 - placedHeight / 2,
                      placedWidth, placedHeight);
}

void PlaceInRect(int contentWidth, int contentHeight, const Rect& rect, Rect& out, bool stretch, bool corner)
{
    out = PlaceInRect(contentWidth, contentHeight, rect, stretch, corner);
}

Rect InnerSquare(const Rect& rect)
{
    return SquareOf(rect, true);
}

Rect OuterSquare(const Rect& rect)
{
    return SquareOf(rect, false);
}

// Ends at the same middle where LowerHalf starts, so the two leave no gap; of a height of 5 from
// 0, this half gets 2 and the lower 3.
Rect UpperHalf(const Rect& rect)
{
    Rect result = rect;
    result.bottom = (rect.top + rect.bottom) / 2;
    return result;
}

Rect LowerHalf(const Rect& rect)
{
    Rect result = rect;
    result.top = (rect.top + rect.bottom) / 2;
    return result;
}

// `height` is not clamped: beyond the rect's own height, the second part has its top below its
// bottom.
std::pair<Rect, Rect> SplitTop(const Rect& rect, int height)
{
    return {Rect{rect.left, rect.top, rect.right, rect.top + height},
            Rect{rect.left, rect.top + height, rect.right, rect.bottom}};
}

int CenterX(const Rect& rect)
{
    // Rounds from the left edge, unlike CenterPoint, so the two can differ by one at negative
    // coordinates: -3..0 gives -2 here and -1 there.
    return rect.left + (rect.right - rect.left) / 2;
}

int CenterY(const Rect& rect)
{
    return rect.top + (rect.bottom - rect.top) / 2;
}

Point CenterPoint(const Rect& rect)
{
    return Point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

Point RightCenter(const Rect& rect)
{
    return Point{rect.right, (rect.top + rect.bottom) / 2};
}

bool RectInside(const Rect& inner, const Rect& outer)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

bool RectsOverlap(int aLeft, int aTop, int aRight, int aBottom, int bLeft, int bTop, int bRight, int bBottom)
{
    // Sum of the half-extents against the distance of the centres, doubled to stay in integers
    // (64 bits so that screen-far coordinates cannot overflow).
    const auto axis = [](long long a0, long long a1, long long b0, long long b1) {
        // Touching edges count as overlap: 0..10 and 10..20 give 20 >= 20. The absolute extents
        // also accept swapped edges.
        return std::llabs(a1 - a0) + std::llabs(b1 - b0) >= std::llabs((a0 + a1) - (b0 + b1));
    };
    return axis(aLeft, aRight, bLeft, bRight) && axis(aTop, aBottom, bTop, bBottom);
}

bool RectsOverlap(const Rect& a, const Rect& b)
{
    return RectsOverlap(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom);
}

bool OverlapsAny(const Rect& rect, std::span<const Rect> list)
{
    return std::any_of(list.begin(), list.end(), [&rect](const Rect& other) { return RectsOverlap(rect, other); });
}

Rect BoundingRect(std::span<const Point> points)
{
    if (points.empty()) {
        return Rect{};
    }
    // Seeded with the first point rather than zeros, which would pull the origin into the bounds.
    Rect result{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const Point& p : points) {
        result.left = std::min(result.left, p.x);
        result.top = std::min(result.top, p.y);
        result.right = std::max(result.right, p.x);
        result.bottom = std::max(result.bottom, p.y);
    }
    return result;
}

bool PointsDiffer(Point p, Point q, int tolerance)
{
    // The tolerance applies per axis, and a distance equal to it still counts as the same point.
    return std::abs(q.x - p.x) > tolerance || std::abs(q.y - p.y) > tolerance;
}

// Both points are equal afterwards; the distance only decides whether q's value survives (within 5
// on both axes) or p's.
void SnapPoints(Point& p, Point& q)
{
    if (std::abs(q.x - p.x) <= 5 && std::abs(q.y - p.y) <= 5) {
        p = q;
    } else {
        q = p;
    }
}

std::vector<Rect> SpreadRects(int left, int top, int right, int width, int height, int count)
{
    std::vector<Rect> rects;
    if (count < 1) {
        return rects;
    }
    // One page marker has no spacing; the original divided by zero here.
    const int step = count >= 2 ? (right - left - width) / (count - 1) : 0;
    for (int i = 0; i < count; ++i) {
        // The truncated step can leave the last rect short of `right`: 0..100 with width 20 and
        // count 4 steps by 26 and ends at 98.
        rects.push_back(FromOrigin(left + i * step, top, width, height));
    }
    return rects;
}

}  // namespace utils
