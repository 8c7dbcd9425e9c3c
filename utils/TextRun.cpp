/*
 * Measures and places a row of text pieces through a measuring function given by the caller, using
 * the font number that ApplyFontSize stored in each piece.
 */
#include "utils/TextRun.hpp"

#include <algorithm>

void TextRun::Add(const std::wstring& text, int step)
{
    m_pieces.push_back(Piece{text, step, std::nullopt});
}

void TextRun::ApplyFontSize(int base)
{
    for (Piece& piece : m_pieces) {
        // Added in 64 bits, so extreme values cannot overflow before the clamp: step -3 with base
        // 1 gives -2, stored as font 0.
        const long long number = static_cast<long long>(piece.step) + base;
        piece.fontNumber = static_cast<int>(std::clamp<long long>(number, 0, FONT_COUNT - 1));
    }
}

utils::Size TextRun::GetSize(const utils::MeasureTextInFont& measure) const
{
    utils::Size total;
    for (const Piece& piece : m_pieces) {
        const utils::Size size = measure(piece.text, piece.fontNumber.value_or(0));
        total.cx += size.cx;
        total.cy = std::max(total.cy, size.cy);
    }
    return total;
}

std::vector<utils::Rect> TextRun::Layout(const utils::Rect& rect, const utils::MeasureTextInFont& measure) const
{
    std::vector<utils::Rect> rects;
    utils::Rect current = rect;
    for (const Piece& piece : m_pieces) {
        rects.push_back(current);
        // Only the left edge moves; each piece keeps the given top, right and bottom.
        current.left += measure(piece.text, piece.fontNumber.value_or(0)).cx;
    }
    return rects;
}
