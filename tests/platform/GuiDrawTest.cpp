#include "platform/gui/Dc.hpp"
#include "platform/gui/Graphics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <vector>

namespace gui {
namespace {

constexpr COLORREF kWhite = Rgb(255, 255, 255);
constexpr COLORREF kBlack = Rgb(0, 0, 0);
constexpr COLORREF kRed = Rgb(255, 0, 0);
constexpr COLORREF kBlue = Rgb(0, 0, 255);

Bitmap White(int w, int h)
{
    Bitmap b = Bitmap::Create(w, h);
    b.Fill(kWhite);
    return b;
}

// The smallest rectangle holding every pixel that is not the background.
Rect InkBox(const Bitmap& b, COLORREF background = kWhite)
{
    Rect box{b.Width(), b.Height(), 0, 0};
    bool any = false;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            if (b.Pixel(x, y) != background) {
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
                any = true;
            }
        }
    }
    return any ? box : Rect{};
}

int CountColour(const Bitmap& b, COLORREF colour)
{
    int n = 0;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            n += b.Pixel(x, y) == colour;
        }
    }
    return n;
}

TEST(GuiDcTest, PrimitivesCoverExactlyTheirPixels)
{
    struct Case {
        const char* name;
        std::function<void(Dc&)> draw;
        Rect ink;
        int redPixels;
    };
    const Case cases[] = {
        {"fill rect leaves right and bottom edge", [](Dc& dc) { dc.FillRect({2, 3, 7, 5}, Brush::Solid(kRed)); }, {2, 3, 7, 5}, 10},
        {"line to skips its last pixel",
         [](Dc& dc) {
             dc.Select(Pen::Solid(kRed));
             dc.MoveTo({1, 1});
             dc.LineTo({6, 1});
         },
         {1, 1, 6, 2}, 5},
        {"vertical line", [](Dc& dc) {
             dc.Select(Pen::Solid(kRed));
             dc.MoveTo({4, 2});
             dc.LineTo({4, 9});
         },
         {4, 2, 5, 9}, 7},
        {"diagonal line", [](Dc& dc) {
             dc.Select(Pen::Solid(kRed));
             dc.MoveTo({0, 0});
             dc.LineTo({5, 5});
         },
         {0, 0, 5, 5}, 5},
        {"rectangle outline inside its bounds", [](Dc& dc) {
             dc.Select(Pen::Solid(kRed));
             dc.Select(Brush::Hollow());
             dc.Rectangle({2, 2, 8, 6});
         },
         {2, 2, 8, 6}, 16},
        {"rectangle with a 2-pixel pen stays inside", [](Dc& dc) {
             dc.Select(Pen::Solid(kRed, 2));
             dc.Select(Brush::Hollow());
             dc.Rectangle({2, 2, 10, 10});
         },
         {2, 2, 10, 10}, 64 - 16},
        {"rectangle without pen is one pixel smaller", [](Dc& dc) {
             dc.Select(Pen::NullPen());
             dc.Select(Brush::Solid(kRed));
             dc.Rectangle({2, 2, 6, 6});
         },
         {2, 2, 5, 5}, 9},
        {"ellipse within its bounds", [](Dc& dc) {
             dc.Select(Pen::Solid(kRed));
             dc.Select(Brush::Solid(kRed));
             dc.Ellipse({2, 2, 12, 10});
         },
         {2, 2, 12, 10}, -1},
        {"frame rect", [](Dc& dc) { dc.FrameRect({1, 1, 5, 5}, Brush::Solid(kRed)); }, {1, 1, 5, 5}, 12},
        {"polygon triangle", [](Dc& dc) {
             dc.Select(Pen::Solid(kRed));
             dc.Select(Brush::Solid(kRed));
             const Point p[] = {{2, 2}, {10, 2}, {2, 10}};
             dc.Polygon(p);
         },
         {2, 2, 11, 11}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = White(16, 16);
        {
            MemoryDc dc(b);
            c.draw(dc);
        }
        EXPECT_EQ(InkBox(b), c.ink);
        if (c.redPixels >= 0) {
            EXPECT_EQ(CountColour(b, kRed), c.redPixels);
        }
    }
}

bool SamePixels(const Bitmap& a, const Bitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        return false;
    }
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            if (a.Pixel(x, y) != b.Pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

// Many rectangles in one fill cover exactly what they cover one by one, also where they overlap,
// and a staircase of columns covers exactly its outline polygon.
TEST(GuiDcTest, FillRectsMatchesSeparateFillsAndTheOutline)
{
    const std::vector<Rect> staircase = {{3, 5, 4, 9}, {4, 2, 5, 6}, {5, 6, 6, 15}, {6, 14, 7, 16}, {7, 1, 8, 15}};
    const std::vector<Rect> overlapping = {{2, 2, 10, 6}, {5, 4, 14, 12}, {0, 0, 0, 5}, {9, 9, 3, 3}, {1, 10, 6, 18}};
    for (const auto* rects : {&staircase, &overlapping}) {
        Bitmap one = White(20, 20);
        Bitmap each = White(20, 20);
        MemoryDc dcOne(one);
        MemoryDc dcEach(each);
        for (MemoryDc* dc : {&dcOne, &dcEach}) {
            dc->OffsetOrigin(1, 1);
            dc->IntersectClip({0, 0, 15, 14});
        }
        dcOne.FillRects(*rects, Brush::Solid(kRed));
        for (const Rect& r : *rects) {
            dcEach.FillRect(r, Brush::Solid(kRed));
        }
        EXPECT_TRUE(SamePixels(one, each));
        EXPECT_GT(CountColour(one, kRed), 0);
    }
    Bitmap outline = White(20, 20);
    MemoryDc dc(outline);
    std::vector<Point> points;
    for (const Rect& r : staircase) {
        points.push_back({r.left, r.top});
        points.push_back({r.right, r.top});
    }
    for (auto it = staircase.rbegin(); it != staircase.rend(); ++it) {
        points.push_back({it->right, it->bottom});
        points.push_back({it->left, it->bottom});
    }
    dc.FillRegion(Region::FromPolygon(points), Brush::Solid(kRed));
    Bitmap rects = White(20, 20);
    MemoryDc(rects).FillRects(staircase, Brush::Solid(kRed));
    EXPECT_TRUE(SamePixels(outline, rects));
    EXPECT_EQ(CountColour(rects, kRed), 4 + 4 + 9 + 2 + 14);
}

// A batch of lines covers exactly what MoveTo and LineTo cover line by line, for every pen kind:
// crossing, touching, diagonal, reversed, empty and clipped lines, on a blue ground so that an
// opaque pen's gaps and an XOR flip show.
TEST(GuiDcTest, StrokeLinesMatchesSeparateLines)
{
    const std::vector<LineSegment> lines = {
        {{2, 3}, {2, 27}},  {{0, 10}, {29, 10}}, {{1, 1}, {26, 21}}, {{25, 2}, {4, 24}},  {{8, 15}, {8, 15}},
        {{9, 4}, {9, 12}},  {{9, 12}, {9, 20}},  {{14, 2}, {14, 9}}, {{14, 6}, {14, 14}}, {{-5, 18}, {40, 18}},
        {{20, 25}, {29, 29}},
    };
    struct Case {
        const char* name;
        Pen pen;
        int bkMode;
        int rop;
    };
    const Case cases[] = {
        {"solid", Pen::Solid(kRed), TRANSPARENT, R2_COPYPEN},
        {"solid opaque", Pen::Solid(kRed), OPAQUE, R2_COPYPEN},
        {"dot", {PenStyle::Dot, 1, kRed, false}, TRANSPARENT, R2_COPYPEN},
        {"dash", {PenStyle::Dash, 1, kRed, false}, TRANSPARENT, R2_COPYPEN},
        {"dot opaque", {PenStyle::Dot, 1, kRed, false}, OPAQUE, R2_COPYPEN},
        {"wide round", Pen::Solid(kRed, 3), TRANSPARENT, R2_COPYPEN},
        {"wide flat", {PenStyle::Solid, 4, kRed, true}, TRANSPARENT, R2_COPYPEN},
        {"xor", Pen::Solid(kRed), TRANSPARENT, R2_XORPEN},
        {"wide xor", Pen::Solid(kRed, 3), TRANSPARENT, R2_XORPEN},
        {"null", Pen::NullPen(), TRANSPARENT, R2_COPYPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap batch = White(34, 34);
        Bitmap each = White(34, 34);
        MemoryDc dcBatch(batch);
        MemoryDc dcEach(each);
        for (MemoryDc* dc : {&dcBatch, &dcEach}) {
            dc->FillRect({0, 0, 34, 16}, Brush::Solid(kBlue));
            dc->OffsetOrigin(2, 1);
            dc->IntersectClip({0, 0, 28, 30});
            dc->Select(c.pen);
            dc->SetBkMode(c.bkMode);
            dc->SetBkColor(kBlack);
            dc->SetROP2(c.rop);
            dc->MoveTo({5, 5});
        }
        dcBatch.StrokeLines(lines);
        EXPECT_EQ(dcBatch.GetCurrentPosition(), (Point{5, 5}));
        for (const LineSegment& s : lines) {
            dcEach.MoveTo(s.from);
            dcEach.LineTo(s.to);
        }
        for (int y = 0; y < 34; ++y) {
            for (int x = 0; x < 34; ++x) {
                ASSERT_EQ(batch.Pixel(x, y), each.Pixel(x, y)) << "at " << x << "," << y;
            }
        }
        if (c.pen.style != PenStyle::Null) {
            EXPECT_GT(CountColour(batch, c.rop == R2_XORPEN ? (kWhite ^ kRed) : kRed), 20);
        }
    }
}

TEST(GuiDcTest, XorTwiceRestoresEveryPixel)
{
    Bitmap b = White(20, 20);
    MemoryDc dc(b);
    dc.FillRect({0, 0, 10, 20}, Brush::Solid(kBlue));
    const Bitmap before = b.Clone();
    dc.SetROP2(R2_XORPEN);
    dc.Select(Pen::Solid(kRed, 3));
    for (int i = 0; i < 2; ++i) {
        dc.MoveTo({1, 1});
        dc.LineTo({18, 15});
        dc.FillRect({4, 4, 14, 9}, Brush::Solid(Rgb(0x12, 0x34, 0x56)));
    }
    EXPECT_EQ(b.Pixel(3, 3), before.Pixel(3, 3));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(b.Pixel(x, y), before.Pixel(x, y)) << "at " << x << "," << y;
        }
    }
    // Once is the bitwise flip.
    dc.FillRect({15, 0, 16, 1}, Brush::Solid(kRed));
    EXPECT_EQ(b.Pixel(15, 0), kWhite ^ kRed);
}

TEST(GuiDcTest, PolylineTurningBackOnAColumnCoversItsWholeExtent)
{
    // Up and down one column, then on: as a chain of LineTo calls would draw it.
    const Point points[] = {{5, 10}, {5, 2}, {5, 18}, {5, 12}, {9, 12}};
    Bitmap a = White(20, 20), b = White(20, 20);
    MemoryDc polyline(a), lines(b);
    polyline.Polyline(points);
    lines.MoveTo(points[0]);
    for (std::size_t i = 1; i < std::size(points); ++i) {
        lines.LineTo(points[i]);
    }
    EXPECT_EQ(InkBox(a), (Rect{5, 2, 9, 19}));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << "at " << x << "," << y;
        }
    }
}

TEST(GuiDcTest, VerticalGradientRunsFromTopToBottomColour)
{
    Bitmap b = White(4, 11);
    MemoryDc dc(b);
    dc.GradientFillV({0, 0, 4, 11}, Rgb(0, 0, 0), Rgb(200, 100, 0));
    EXPECT_EQ(b.Pixel(0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(b.Pixel(3, 10), Rgb(200, 100, 0));
    EXPECT_EQ(b.Pixel(2, 5), Rgb(100, 50, 0));
    for (int y = 1; y < 11; ++y) {
        EXPECT_GE(platform::GetRValue(b.Pixel(0, y)), platform::GetRValue(b.Pixel(0, y - 1)));
    }
}

TEST(GuiDcTest, ClipAndOriginLimitDrawing)
{
    Bitmap b = White(20, 20);
    MemoryDc dc(b);
    dc.OffsetOrigin(5, 5);
    dc.IntersectClip({0, 0, 4, 4});
    EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 4, 4}));
    dc.FillRect({-10, -10, 30, 30}, Brush::Solid(kRed));
    EXPECT_EQ(InkBox(b), (Rect{5, 5, 9, 9}));
    const int level = dc.Save();
    dc.IntersectClip({0, 0, 1, 1});
    dc.Restore(level);
    EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 4, 4}));
}

TEST(GuiDcTest, PolygonClipKeepsDrawingInside)
{
    Bitmap b = White(20, 20);
    MemoryDc dc(b);
    const Region triangle = Region::FromPolygon({{0, 0}, {20, 0}, {0, 20}});
    dc.SetClipRegion(&triangle);
    dc.FillRect({0, 0, 20, 20}, Brush::Solid(kRed));
    EXPECT_EQ(b.Pixel(1, 1), kRed);
    EXPECT_EQ(b.Pixel(18, 18), kWhite);
}

TEST(GuiDcTest, BlitsCopyKeyAndBlend)
{
    Bitmap src = Bitmap::Create(4, 4);
    src.Fill(kRed);
    src.SetPixel(0, 0, Rgb(0x15, 0x7B, 0x96));
    Bitmap dst = White(10, 10);
    MemoryDc dc(dst);
    dc.BitBlt({1, 1, 5, 5}, src, {0, 0});
    EXPECT_EQ(dst.Pixel(1, 1), Rgb(0x15, 0x7B, 0x96));
    EXPECT_EQ(dst.Pixel(4, 4), kRed);
    EXPECT_EQ(dst.Pixel(5, 5), kWhite);

    dst.Fill(kWhite);
    dc.TransparentBlt({0, 0, 4, 4}, src, {0, 0, 4, 4}, Rgb(0x15, 0x7B, 0x96));
    EXPECT_EQ(dst.Pixel(0, 0), kWhite);
    EXPECT_EQ(dst.Pixel(1, 0), kRed);

    dst.Fill(kWhite);
    dc.AlphaBlend({0, 0, 4, 4}, src, {0, 0, 4, 4}, 128);
    const COLORREF mixed = dst.Pixel(2, 2);
    EXPECT_EQ(platform::GetRValue(mixed), 255);
    EXPECT_NEAR(platform::GetGValue(mixed), 127, 2);

    dst.Fill(kWhite);
    dc.StretchBlt({0, 0, 8, 8}, src, {0, 0, 4, 4});
    EXPECT_EQ(dst.Pixel(7, 7), kRed);
    EXPECT_EQ(dst.Pixel(8, 8), kWhite);
}

TEST(GuiDcTest, MemoryDcSwitchesBitmapsKeepingItsTools)
{
    Bitmap first = White(4, 4), second = White(8, 8);
    MemoryDc dc(first);
    dc.Select(Brush::Solid(kRed));
    dc.Select(Pen::NullPen());
    const Bitmap old = dc.SelectBitmap(second);
    EXPECT_EQ(old.Surface(), first.Surface());
    dc.Rectangle({0, 0, 8, 8});
    EXPECT_EQ(second.Pixel(6, 6), kRed);
    EXPECT_EQ(first.Pixel(1, 1), kWhite);
    EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 8, 8}));
}

TEST(GuiDcTest, DashedPenWithOpaqueBackgroundFillsTheGaps)
{
    Bitmap b = White(60, 3);
    MemoryDc dc(b);
    dc.Select(Pen{PenStyle::Dash, 1, kRed, false});
    dc.SetBkColor(kBlue);
    dc.MoveTo({0, 1});
    dc.LineTo({48, 1});
    EXPECT_EQ(CountColour(b, kRed), 36);
    EXPECT_EQ(CountColour(b, kBlue), 12);
    dc.SetBkMode(TRANSPARENT);
    b.Fill(kWhite);
    dc.MoveTo({0, 1});
    dc.LineTo({48, 1});
    EXPECT_EQ(CountColour(b, kBlue), 0);
}

TEST(GuiDcTest, PieAndArcStayOnTheirSide)
{
    Bitmap b = White(40, 40);
    MemoryDc dc(b);
    dc.Select(Pen::Solid(kRed));
    dc.Select(Brush::Solid(kRed));
    // Counter-clockwise from the right-hand ray to the upward one: the upper-right quarter.
    dc.Pie({0, 0, 40, 40}, {40, 20}, {20, 0});
    const Rect ink = InkBox(b);
    EXPECT_GE(ink.left, 19);
    EXPECT_LE(ink.bottom, 22);
    b.Fill(kWhite);
    dc.SetArcDirection(AD_CLOCKWISE);
    dc.Arc({0, 0, 40, 40}, {40, 20}, {20, 0});
    // Clockwise the long way: through the bottom and the left.
    EXPECT_EQ(b.Pixel(20, 39), kRed);
    EXPECT_EQ(b.Pixel(0, 20), kRed);
    EXPECT_EQ(b.Pixel(34, 6), kWhite);
}

TEST(GuiFontTest, PointFontsAreSizedAt96Dpi)
{
    const Font f = Font::Point(L"Arial", 100);
    EXPECT_EQ(f.Height(), -13);
    EXPECT_EQ(f.Family(), "Liberation Sans");
    EXPECT_GT(f.Metrics().tmHeight, 13);
    EXPECT_EQ(f.Metrics().tmHeight, f.Metrics().tmAscent + f.Metrics().tmDescent);
    // A cell-height font's cell matches the asked height within rounding.
    const Font cell(L"Arial", 20);
    EXPECT_NEAR(cell.Metrics().tmHeight, 20, 1);
    EXPECT_EQ(FamilyForFace(L"Calibri"), "Carlito");
    const Font bold = Font::Point(L"Arial", 100, true);
    EXPECT_GT(bold.Extent(L"Wide text").cx, f.Extent(L"Wide text").cx);
}

TEST(GuiFontTest, DrawTextMeasuresAndPlacesLines)
{
    Bitmap b = White(200, 100);
    MemoryDc dc(b);
    dc.Select(Font::Pixel(L"Arial", 16));
    const TextMetrics tm = dc.GetTextMetrics();
    const Size one = dc.TextExtent(L"Hello");
    EXPECT_GT(one.cx, 20);
    EXPECT_EQ(one.cy, tm.tmHeight);

    struct Case {
        const char* name;
        std::wstring text;
        UINT format;
        int width;  // -1: the one-line width of "Hello"
        int lines;
    };
    const Case cases[] = {
        {"single line", L"Hello", DT_SINGLELINE | DT_CALCRECT, -1, 1},
        {"prefix removed", L"&Hello", DT_SINGLELINE | DT_CALCRECT, -1, 1},
        {"two lines", L"Hello\nHello", DT_CALCRECT, -1, 2},
        {"word break", L"Hello Hello Hello", DT_WORDBREAK | DT_CALCRECT, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rect r{10, 10, 10 + one.cx + 5, 10};
        const int h = dc.DrawText(c.text, r, c.format);
        EXPECT_EQ(h, c.lines * tm.tmHeight);
        EXPECT_EQ(r.Height(), h);
        EXPECT_EQ(r.Width(), one.cx);
    }
    Rect r{10, 10, 10, 10};
    dc.DrawText(L"&&", r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(r.Width(), dc.TextExtent(L"&").cx);
}

TEST(GuiFontTest, AlignmentMovesTheInk)
{
    Bitmap b = White(200, 60);
    MemoryDc dc(b);
    dc.Select(Font::Pixel(L"Arial", 16));
    dc.SetBkMode(TRANSPARENT);
    Rect r{0, 0, 200, 60};
    dc.DrawText(L"Hi", r, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
    Rect ink = InkBox(b);
    EXPECT_GT(ink.left, 170);
    EXPECT_LE(ink.right, 200);
    EXPECT_GT(ink.top, 15);
    EXPECT_LT(ink.bottom, 45);

    b.Fill(kWhite);
    dc.SetTextAlign(TA_CENTER | TA_BASELINE);
    dc.TextOut(100, 30, L"Hi");
    ink = InkBox(b);
    EXPECT_LE(ink.bottom, 31);
    EXPECT_LT(ink.left, 100);
    EXPECT_GT(ink.right, 100);

    // Clipped to the rectangle unless told otherwise.
    b.Fill(kWhite);
    Rect small{0, 0, 5, 60};
    dc.DrawText(L"Hello", small, DT_SINGLELINE);
    EXPECT_LE(InkBox(b).right, 5);
    b.Fill(kWhite);
    dc.DrawText(L"Hello", small, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(InkBox(b).right, 5);
}

// Lines laid out once are reused; the reuse must follow the font and draw as the first time did.
TEST(GuiFontTest, RepeatedLinesDrawAsTheFirstTime)
{
    const auto draw = [](const Font& font, std::wstring_view text, Point origin = {0, 0}) {
        Bitmap b = White(160, 60);
        MemoryDc dc(b);
        dc.OffsetOrigin(origin.x, origin.y);
        dc.Select(font);
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(10, 8, text);
        return b;
    };
    const Font small = Font::Pixel(L"Arial", 16);
    const Font large = Font::Pixel(L"Arial", 30);
    const Font bold = Font::Pixel(L"Arial", 16, true);
    const Bitmap first = draw(small, L"1.25 mm/s");
    EXPECT_TRUE(SamePixels(draw(small, L"1.25 mm/s"), first));
    EXPECT_TRUE(SamePixels(draw(Font::Pixel(L"Arial", 16), L"1.25 mm/s"), first));
    EXPECT_FALSE(SamePixels(draw(large, L"1.25 mm/s"), first));
    EXPECT_FALSE(SamePixels(draw(bold, L"1.25 mm/s"), first));
    EXPECT_FALSE(SamePixels(draw(small, L"1.26 mm/s"), first));
    // A shifted origin moves the same ink.
    const Bitmap shifted = draw(small, L"1.25 mm/s", {7, 3});
    const Rect ink = InkBox(first);
    EXPECT_EQ(InkBox(shifted), ink.Offset(7, 3));
    EXPECT_EQ(CountColour(shifted, kBlack), CountColour(first, kBlack));
    EXPECT_GT(CountColour(first, kBlack), 0);
}

TEST(GuiFontTest, OpaqueTextFillsItsCell)
{
    Bitmap b = White(100, 40);
    MemoryDc dc(b);
    dc.Select(Font::Pixel(L"Arial", 16));
    dc.SetBkColor(kBlue);
    dc.TextOut(10, 5, L"ab");
    const Size s = dc.TextExtent(L"ab");
    EXPECT_EQ(InkBox(b), (Rect{10, 5, 10 + s.cx, 5 + s.cy}));
}

TEST(GuiGraphicsTest, AntiAliasedShapesCoverTheirArea)
{
    Bitmap b = White(40, 40);
    MemoryDc dc(b);
    Graphics g(dc);
    // A whole-pixel horizontal line of width 1 stays one crisp row.
    g.DrawLine(GPen{0xFF000000, 1}, {2, 10}, {30, 10});
    EXPECT_EQ(b.Pixel(15, 10), kBlack);
    EXPECT_EQ(b.Pixel(15, 9), kWhite);
    EXPECT_EQ(b.Pixel(15, 11), kWhite);

    // A filled circle of radius 10 covers about pi r^2 pixels.
    b.Fill(kWhite);
    g.FillEllipse(0xFFFF0000, {10, 10, 20, 20});
    double coverage = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            coverage += (255 - platform::GetGValue(b.Pixel(x, y))) / 255.0;
        }
    }
    EXPECT_NEAR(coverage, M_PI * 100, 6.0);

    // Half transparency mixes.
    b.Fill(kWhite);
    g.FillPolygon(0x80000000, std::vector<PointF>{{0, 0}, {20, 0}, {20, 20}, {0, 20}});
    EXPECT_NEAR(platform::GetRValue(b.Pixel(10, 10)), 127, 2);
}

TEST(GuiGraphicsTest, ArrowHeadsAndArcs)
{
    Bitmap b = White(60, 60);
    MemoryDc dc(b);
    Graphics g(dc);
    GPen pen{0xFF000000, 1};
    pen.endArrow = 8;
    g.DrawLine(pen, {5, 30}, {50, 30});
    // The head widens the line near its end only.
    EXPECT_LT(platform::GetRValue(b.Pixel(44, 28)), 200);
    EXPECT_EQ(b.Pixel(20, 27), kWhite);

    b.Fill(kWhite);
    // 0 to 90 degrees clockwise on the screen: from the right point down to the bottom point.
    g.DrawArc(GPen{0xFF000000, 2}, {10, 10, 40, 40}, 0, 90);
    EXPECT_LT(platform::GetRValue(b.Pixel(44, 44)), 128);
    EXPECT_EQ(b.Pixel(16, 16), kWhite);
    EXPECT_EQ(g.LastStatus(), GStatus::Ok);
    g.DrawArc(pen, {0, 0, 0, 0}, 0, 90);
    EXPECT_EQ(g.LastStatus(), GStatus::InvalidParameter);
}

TEST(GuiGraphicsTest, ImagesWithColourKeyAndAlpha)
{
    Bitmap img = Bitmap::Create(2, 1);
    img.SetPixel(0, 0, kRed);
    img.SetPixel(1, 0, Rgb(0, 255, 0));
    Bitmap b = White(4, 2);
    MemoryDc dc(b);
    Graphics g(dc);
    g.DrawImage(img, {0, 0, 4, 2}, Rgb(0, 255, 0));
    EXPECT_EQ(b.Pixel(0, 0), kRed);
    EXPECT_EQ(b.Pixel(3, 1), kWhite);
}

}  // namespace
}  // namespace gui
