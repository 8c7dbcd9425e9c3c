#include "platform/gui/ChangedAreas.hpp"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace gui {

namespace {

// The colour bytes of a 0x00RRGGBB pixel; the top byte is undefined in cairo's RGB24.
constexpr std::uint32_t RGB_MASK = 0x00FFFFFFu;

// The first and one past the last pixel of [from, to) in which the rows differ; false when none.
bool ChangedSpan(const std::uint32_t* a, const std::uint32_t* b, int from, int to, int& first, int& last)
{
    const auto bytes = static_cast<std::size_t>(to - from) * sizeof(std::uint32_t);
    if (std::memcmp(a + from, b + from, bytes) == 0) {
        return false;
    }
    int x = from;
    while (x < to && ((a[x] ^ b[x]) & RGB_MASK) == 0) {
        ++x;
    }
    if (x == to) {
        return false;
    }
    int end = to;
    while (((a[end - 1] ^ b[end - 1]) & RGB_MASK) == 0) {
        --end;
    }
    first = x;
    last = end;
    return true;
}

}  // namespace

std::vector<Rect> ChangedAreas(const std::uint32_t* now, std::size_t nowStride, const std::uint32_t* shown,
                               std::size_t shownStride, const Rect& area)
{
    std::vector<Rect> found;
    if (area.IsEmpty() || now == nullptr || shown == nullptr) {
        return found;
    }
    for (int left = area.left; left < area.right; left += CHANGED_AREAS_COLUMN_WIDTH) {
        const int right = std::min(left + CHANGED_AREAS_COLUMN_WIDTH, area.right);
        Rect open;
        bool isOpen = false;
        for (int y = area.top; y < area.bottom; ++y) {
            int first = 0;
            int last = 0;
            if (!ChangedSpan(now + static_cast<std::size_t>(y) * nowStride, shown + static_cast<std::size_t>(y) * shownStride,
                             left, right, first, last)) {
                continue;
            }
            const Rect row{first, y, last, y + 1};
            if (isOpen) {
                // Joined, the rectangle also sends the unchanged pixels beside the row's span, those
                // that its widening adds to the rows above and those of the rows skipped between.
                const Rect joined = Union(open, row);
                const long long besideRow = joined.Width() - row.Width();
                const long long widening = static_cast<long long>(joined.Width() - open.Width()) * open.Height();
                const long long skipped = static_cast<long long>(row.top - open.bottom) * joined.Width();
                if (besideRow <= CHANGED_AREAS_ROW_SLACK && widening <= CHANGED_AREAS_RECT_COST &&
                    skipped <= CHANGED_AREAS_RECT_COST) {
                    open = joined;
                    continue;
                }
                found.push_back(open);
            }
            open = row;
            isOpen = true;
        }
        if (isOpen) {
            found.push_back(open);
        }
    }
    // A change across columns (a horizontal line) comes out as one rectangle per column.
    std::sort(found.begin(), found.end(), [](const Rect& a, const Rect& b) {
        return std::tie(a.top, a.bottom, a.left) < std::tie(b.top, b.bottom, b.left);
    });
    std::vector<Rect> joined;
    for (const Rect& r : found) {
        if (!joined.empty() && joined.back().top == r.top && joined.back().bottom == r.bottom && joined.back().right == r.left) {
            joined.back().right = r.right;
        } else {
            joined.push_back(r);
        }
    }
    return joined;
}

}  // namespace gui
