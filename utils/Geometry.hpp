#pragma once

#include "platform/gui/GuiTypes.hpp"

#include <span>
#include <utility>
#include <vector>

// Integer geometry on the rectangles and points every window lays out. All divisions truncate
// toward zero, exactly as written; note the two centre formulas: CenterX/CenterY use
// left + (right − left)/2, CenterPoint uses (left + right)/2.
namespace utils {

// The window layer's geometry: one Point, Size and Rect for every layer.
using Point = gui::Point;
using Size = gui::Size;
using Rect = gui::Rect;

// left = x − w/2, top = y − h/2, then the size.
Rect CenteredRect(Point center, Size size);
// The size centred in the rectangle by (left + right)/2 − w/2.
Rect CenterSizeInRect(const Rect& rect, Size size);
// left = x, top = y − h/2.
Rect LeftAnchoredRect(Point point, Size size);
void MoveCenterTo(Rect& rect, Point center);
// Places content of w × h in the rectangle: kept as it is when it fits strictly and stretch is
// off, else scaled to fit keeping its aspect; centred, or at the bottom-right corner. A content
// size of zero places an empty rectangle at the centre (or corner).
Rect PlaceInRect(int contentWidth, int contentHeight, const Rect& rect, bool stretch, bool corner);
void PlaceInRect(int contentWidth, int contentHeight, const Rect& rect, Rect& out, bool stretch, bool corner);
// The largest square inside (side min(W, H)) and the smallest around (side max(W, H)), centred.
Rect InnerSquare(const Rect& rect);
Rect OuterSquare(const Rect& rect);
Rect UpperHalf(const Rect& rect);
Rect LowerHalf(const Rect& rect);
// (band of the given height at the top, the rest).
std::pair<Rect, Rect> SplitTop(const Rect& rect, int height);
int CenterX(const Rect& rect);
int CenterY(const Rect& rect);
Point CenterPoint(const Rect& rect);
Point RightCenter(const Rect& rect);
// Shared edges count as inside.
bool RectInside(const Rect& inner, const Rect& outer);
// Touching rectangles overlap; corners may be unordered.
bool RectsOverlap(const Rect& a, const Rect& b);
bool RectsOverlap(int aLeft, int aTop, int aRight, int aBottom, int bLeft, int bTop, int bRight, int bBottom);
bool OverlapsAny(const Rect& rect, std::span<const Rect> list);
// (min x, min y, max x, max y); all 0 for no points.
Rect BoundingRect(std::span<const Point> points);
bool PointsDiffer(Point p, Point q, int tolerance);
// Within 5 pixels in both directions p takes q's value, else q takes p's.
void SnapPoints(Point& p, Point& q);
// count rectangles of the size from (left, top), each next one (right − left − width)/(count − 1)
// further right; a count below 2 gives one rectangle at (left, top) (or none for count < 1).
std::vector<Rect> SpreadRects(int left, int top, int right, int width, int height, int count);

}  // namespace utils
