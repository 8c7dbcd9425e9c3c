#pragma once

#include "platform/gui/GuiTypes.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

// Where a new picture differs from the one on the screen, so that a frame sends the window system
// only what changed: a cursor that moves a line over a graph changes two columns and its readout,
// while the graph's window was drawn again whole.
namespace gui {

// Two pictures of 32-bit pixels (0x00RRGGBB; the top byte is ignored), each given by its first
// row and its row length in pixels, of the same size at least over `area`. The result covers
// every pixel of `area` that differs, in rectangles that do not overlap and lie inside `area`:
// rows are looked at in columns of COLUMN_WIDTH pixels; the changed span of a row joins the
// rectangle above it while that sends at most ROW_SLACK unchanged pixels beside the span and at
// most RECT_COST (what a rectangle of its own costs, in pixels) for widening the rectangle or for
// the unchanged rows between; rectangles of neighbouring columns with the same rows are joined.
// Empty when nothing differs.
std::vector<Rect> ChangedAreas(const std::uint32_t* now, std::size_t nowStride, const std::uint32_t* shown,
                               std::size_t shownStride, const Rect& area);

inline constexpr int CHANGED_AREAS_COLUMN_WIDTH = 64;
inline constexpr long long CHANGED_AREAS_ROW_SLACK = 16;
inline constexpr long long CHANGED_AREAS_RECT_COST = 256;

}  // namespace gui
