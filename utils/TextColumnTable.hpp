#pragma once

#include "utils/Geometry.hpp"
#include "utils/TextMeasure.hpp"

#include <cstdint>
#include <string>
#include <vector>

// A few rows of text in columns that hug the right edge of a rectangle (the overlay of labelled
// values of the machine-model animation), and the place of a suffix drawn right behind a centred
// text. The layout is computed here; the drawing layer draws each cell with DrawText, the
// column's alignment combined with DT_SINGLELINE. Nothing is clipped to the rectangle.
class TextColumnTable {
public:
    enum Alignment : std::int32_t { LEFT = 0, CENTER = 1, RIGHT = 2 };

    struct Cell {
        utils::Rect rect;
        std::wstring text;
        std::int32_t alignment = LEFT;
    };

    void SetAlignments(std::int32_t a, std::int32_t b, std::int32_t c);
    // Minimum widths in multiples of the width of "M".
    void SetMinWidths(std::int32_t a, std::int32_t b, std::int32_t c);
    void AddRow(const std::wstring& a, const std::wstring& b, const std::wstring& c);

    // Rows from rect.top down, each as high as "M"; columns from rect.right leftwards, each as
    // wide as its widest cell and at least its minimum width.
    std::vector<Cell> Layout(const utils::Rect& rect, const utils::MeasureText& measure) const;

private:
    std::vector<std::vector<std::wstring>> m_rows;
    std::vector<std::int32_t> m_alignments;
    std::vector<std::int32_t> m_minWidths;
};

namespace utils {

// Where DrawTextWithSuffix draws the suffix: from (left + right)/2 + 1 + textWidth/2 to the right
// edge, vertically the same as the rectangle.
Rect SuffixRect(const utils::Rect& rect, int textWidth);

}  // namespace utils
