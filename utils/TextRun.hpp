#pragma once

#include "utils/Geometry.hpp"
#include "utils/TextMeasure.hpp"

#include <optional>
#include <string>
#include <vector>

// One line of text pieces, each in its own step of the size-graded font table (eight fonts,
// smallest first), drawn side by side: captions of graph overlays whose size is chosen to fit.
// ApplyFontSize must run before measuring or laying out, and again when the base size changes.
class TextRun {
public:
    static constexpr int FONT_COUNT = 8;

    struct Piece {
        std::wstring text;
        int step = 0;                   // relative to the base size
        std::optional<int> fontNumber;  // none until ApplyFontSize
    };

    void Add(const std::wstring& text, int step);
    // Every piece gets the font number clamp(step + base, 0, 7).
    void ApplyFontSize(int base);
    // Sum of the pieces' widths, the largest piece height.
    utils::Size GetSize(const utils::MeasureTextInFont& measure) const;
    // Where each piece is drawn (DT_SINGLELINE | DT_VCENTER): from the rectangle's left edge,
    // moved right by each piece's width.
    std::vector<utils::Rect> Layout(const utils::Rect& rect, const utils::MeasureTextInFont& measure) const;

    std::size_t GetCount() const { return m_pieces.size(); }
    const Piece& GetPiece(std::size_t index) const { return m_pieces.at(index); }

private:
    std::vector<Piece> m_pieces;
};
