#include "platform/gui/ChangedAreas.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gui {
namespace {

// A picture of W x H pixels in rows of STRIDE pixels (wider than the picture, as surfaces are).
constexpr int W = 300;
constexpr int H = 200;
constexpr int STRIDE = 320;

struct Picture {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(static_cast<std::size_t>(STRIDE) * H, 0x00102030u);
    std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * STRIDE + x]; }
};

// Every differing pixel of `area` lies in exactly one rectangle, and the rectangles lie in `area`.
testing::AssertionResult CoversExactlyOnce(Picture& now, Picture& shown, const Rect& area, const std::vector<Rect>& rects)
{
    for (const Rect& r : rects) {
        if (r.IsEmpty() || !(Intersect(r, area) == r)) {
            return testing::AssertionFailure() << "rectangle " << r.left << "," << r.top << "-" << r.right << "," << r.bottom
                                               << " is empty or outside the area";
        }
    }
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            int holders = 0;
            for (const Rect& r : rects) {
                holders += r.Contains({x, y}) ? 1 : 0;
            }
            const bool differs = ((now.At(x, y) ^ shown.At(x, y)) & 0x00FFFFFFu) != 0;
            if (holders > 1 || (differs && holders == 0)) {
                return testing::AssertionFailure() << "pixel " << x << "," << y << (differs ? " (changed)" : "") << " is in "
                                                   << holders << " rectangles";
            }
        }
    }
    return testing::AssertionSuccess();
}

long long Pixels(const std::vector<Rect>& rects)
{
    long long n = 0;
    for (const Rect& r : rects) {
        n += static_cast<long long>(r.Width()) * r.Height();
    }
    return n;
}

TEST(GuiChangedAreasTest, OnlyWhatDiffersIsCoveredAndLittleElse)
{
    const Rect all{0, 0, W, H};
    struct Case {
        const char* name;
        void (*change)(Picture&);
        Rect area;
        std::size_t maxRects;
        long long maxPixels;
    };
    const Case cases[] = {
        {"nothing changed", [](Picture&) {}, all, 0, 0},
        {"one pixel", [](Picture& p) { p.At(150, 100) = 0x00FFFFFFu; }, all, 1, 1},
        {"only the unused top byte", [](Picture& p) { p.At(10, 10) |= 0xFF000000u; }, all, 0, 0},
        {"a cursor column moved: two columns over the height",
         [](Picture& p) {
             for (int y = 20; y < 180; ++y) {
                 p.At(97, y) = 0x00FFFFFFu;
                 p.At(102, y) = 0x00FFFFFFu;
             }
         },
         all, 2, 2 * 6 * 160},
        {"a line across the width joins over the columns",
         [](Picture& p) {
             for (int x = 0; x < W; ++x) {
                 p.At(x, 50) = 0x00FF0000u;
             }
         },
         all, 1, W},
        {"a cross: column and line kept apart",
         [](Picture& p) {
             for (int y = 0; y < H; ++y) {
                 p.At(130, y) = 0x0000FF00u;
             }
             for (int x = 0; x < W; ++x) {
                 p.At(x, 120) = 0x0000FF00u;
             }
         },
         all, 6, 2 * H + 2 * W},
        {"a readout block far from the column",
         [](Picture& p) {
             for (int y = 5; y < 17; ++y) {
                 for (int x = 240; x < 290; ++x) {
                     p.At(x, y) = 0x00FFFF00u;
                 }
                 p.At(20, y) = 0;
             }
         },
         all, 3, 12 * 50 + 12 * 10},
        {"changes outside the area are not looked at",
         [](Picture& p) {
             p.At(5, 5) = 0x00FFFFFFu;
             p.At(299, 199) = 0x00FFFFFFu;
         },
         {10, 10, 290, 190}, 0, 0},
        {"the area's last column and row",
         [](Picture& p) { p.At(W - 1, H - 1) = 0x00FFFFFFu; }, all, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture shown;
        Picture now = shown;
        c.change(now);
        const std::vector<Rect> rects = ChangedAreas(now.pixels.data(), STRIDE, shown.pixels.data(), STRIDE, c.area);
        EXPECT_TRUE(CoversExactlyOnce(now, shown, c.area, rects));
        EXPECT_LE(rects.size(), c.maxRects);
        EXPECT_LE(Pixels(rects), c.maxPixels);
    }
}

// Changes scattered over the picture: still every one covered once, whatever the pattern.
TEST(GuiChangedAreasTest, ScatteredChangesAreAllCovered)
{
    Picture shown;
    Picture now = shown;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int x = static_cast<int>((seed >> 8) % W);
        const int y = static_cast<int>((seed >> 20) % H);
        now.At(x, y) ^= 0x00010101u;
    }
    const Rect area{3, 7, W - 1, H - 2};
    const std::vector<Rect> rects = ChangedAreas(now.pixels.data(), STRIDE, shown.pixels.data(), STRIDE, area);
    EXPECT_TRUE(CoversExactlyOnce(now, shown, area, rects));
    EXPECT_LT(Pixels(rects), static_cast<long long>(area.Width()) * area.Height());
}

}  // namespace
}  // namespace gui
