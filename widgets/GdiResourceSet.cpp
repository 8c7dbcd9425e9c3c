/*
 * Creates fonts, colour brushes and pens, and measures, fits and draws text with them. Point sizes
 * become pixel heights at a fixed 96 pixels per inch, and one shared resource set supplies the
 * face name and the font set used by the interface helpers. The fitting functions measure text
 * with one font after another, going down from larger to smaller, until it fits the given width
 * and height. A FontSet must have been created before its fonts are used for fitting.
 */
#include "widgets/GdiResourceSet.hpp"

#include "widgets/TextShaping.hpp"

#include <algorithm>
#include <cmath>

namespace widgets {

namespace {

constexpr int PIXELS_PER_INCH = 96;

// MulDiv: a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c)
{
    // The product is formed in double, so a large a * b cannot overflow int before the division.
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

gui::Size Measure(gui::Dc& dc, std::wstring_view text)
{
    // DT_CALCRECT draws nothing and only grows the rectangle to the text, so starting from an
    // empty one makes its width and height the text size.
    gui::Rect r{};
    dc.DrawText(text, r, gui::DT_CALCRECT | gui::DT_NOPREFIX);
    return {r.Width(), r.Height()};
}

gui::Dc& MeasuringDc()
{
    // One device context is kept for measuring without a window; a 1 by 1 bitmap is enough because
    // nothing is drawn on it.
    static gui::MemoryDc dc(gui::Bitmap::Create(1, 1));
    return dc;
}

}  // namespace

void ColorSet::SetColor(gui::COLORREF value)
{
    colour = value;
    brush = gui::Brush::Solid(value);
    pen = gui::Pen::Solid(value, 1);
    // The contrast values derive from the colour, so all six members must change together here.
    contrast = ContrastColor(value, 70);
    contrastBrush = gui::Brush::Solid(contrast);
    contrastPen = gui::Pen::Solid(contrast, 1);
}

// Moves a component by d towards the other half of the range: with d = 70, 128 becomes 198 and 129
// becomes 59. The mask keeps the result in one byte.
int ContrastComponent(int c, int d) { return (c <= 128 ? c + d : c - d) & 0xFF; }

gui::COLORREF ContrastColor(gui::COLORREF colour, int d)
{
    return gui::Rgb(static_cast<std::uint8_t>(ContrastComponent(platform::GetRValue(colour), d)),
                    static_cast<std::uint8_t>(ContrastComponent(platform::GetGValue(colour), d)),
                    static_cast<std::uint8_t>(ContrastComponent(platform::GetBValue(colour), d)));
}

// Sizes in tenths of a point: steps of 1 point from 8 (index 0) to 19 (index 11), then steps of 5
// points from 20 (index 12). They rise with the index, which the fitting loops rely on.
int FontSet::SizeTenths(int index)
{
    return index < 12 ? 80 + 10 * index : 200 + 50 * (index - 12);
}

void FontSet::Create(const std::wstring& face, int weight)
{
    Clear();
    for (int i = 0; i < COUNT; ++i) {
        // The divisor 720 is 72 points per inch times ten. Index 0 gives 80 * 96 / 720 = 10.67, so
        // height -11; a negative height asks for character height rather than cell height.
        m_fonts[static_cast<std::size_t>(i)] = gui::Font(face, -MulDiv(SizeTenths(i), PIXELS_PER_INCH, 720), weight);
    }
    m_created = true;
}

void FontSet::Clear()
{
    for (auto it = m_fonts.rbegin(); it != m_fonts.rend(); ++it) {
        *it = gui::Font();
    }
    m_created = false;
}

GdiResourceSet& GetGdiResourceSet()
{
    static GdiResourceSet set;
    return set;
}

void CreatePointFont(gui::Font& font, const std::wstring& face, int points, bool bold)
{
    font = gui::Font(face, -MulDiv(points, PIXELS_PER_INCH, 72), bold ? gui::FW_BOLD : gui::FW_NORMAL);
}

void CreatePixelFont(gui::Font& font, const std::wstring& face, int height, bool bold)
{
    // The height goes through unchanged, so the caller's sign chooses between cell height
    // (positive) and character height (negative).
    font = gui::Font(face, height, bold ? gui::FW_BOLD : gui::FW_NORMAL);
}

void CreateUiPointFont(gui::Font& font, int points, bool bold)
{
    CreatePointFont(font, GetGdiResourceSet().faceName, points, bold);
}

void CreateUiPixelFont(gui::Font& font, int height, bool bold)
{
    CreatePixelFont(font, GetGdiResourceSet().faceName, height, bold);
}

void CreateUiBoldFont(int tenths, gui::Font& font)
{
    font = gui::Font(GetGdiResourceSet().faceName, -MulDiv(tenths, PIXELS_PER_INCH, 720), gui::FW_BOLD);
}

void CreateUiNormalFont(int tenths, gui::Font& font)
{
    font = gui::Font(GetGdiResourceSet().faceName, -MulDiv(tenths, PIXELS_PER_INCH, 720), gui::FW_NORMAL);
}

void FitPointFont(gui::Font& font, std::wstring_view text, gui::Size size, const std::wstring& face, int points,
                  bool bold)
{
    for (int n = points;; --n) {
        CreatePointFont(font, face, n, bold);
        // The 1-point font is the last resort and is kept without measuring, so the text may still
        // be too large for the size.
        if (n < 2) {
            return;
        }
        const gui::Size s = DrawTextMeasureWithFont(font, text);
        if (s.cx <= size.cx && s.cy <= size.cy) {
            return;
        }
    }
}

gui::Size DrawTextMeasure(gui::Dc& dc, std::wstring_view text) { return Measure(dc, text); }

gui::Size DrawTextMeasureWithFont(const gui::Font& font, std::wstring_view text)
{
    gui::Dc& dc = MeasuringDc();
    const gui::Font old = dc.Select(font);
    const gui::Size s = Measure(dc, text);
    // The context is shared by later calls, so the previous font goes back in.
    dc.Select(old);
    return s;
}

int GetTextHeight(const gui::Dc& dc) { return dc.GetTextMetrics().tmHeight; }

int GetFontHeight(const gui::Font& font) { return font.Metrics().tmHeight; }

int MaxTextWidth(gui::Dc& dc, const std::wstring* texts, int count)
{
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        widest = std::max(widest, Measure(dc, texts[i]).cx);
    }
    return widest;
}

const gui::Font& GetFontClamped(const FontSet& set, int index)
{
    return set[std::clamp(index, 0, FontSet::COUNT - 1)];
}

// Leaves the last font tried selected in the dc: the fitting one on success, the smallest when -1
// is returned after a search. A negative start returns -1 and selects nothing.
int FitFontIndexKeep(const FontSet& set, gui::Dc& dc, int width, int height, std::wstring_view text, int start)
{
    for (int i = std::min(start, FontSet::COUNT - 1); i >= 0; --i) {
        dc.Select(set[i]);
        const gui::Size s = Measure(dc, text);
        if (width >= s.cx && height >= s.cy) {
            return i;
        }
    }
    return -1;
}

int FitFontIndex(const FontSet& set, gui::Dc& dc, int width, int height, std::wstring_view text, int start)
{
    const gui::Font old = dc.GetFont();
    const int index = FitFontIndexKeep(set, dc, width, height, text, start);
    dc.Select(old);
    return index;
}

const gui::Font& SelectFittingFont(const FontSet& set, gui::Dc& dc, int width, int height, std::wstring_view text,
                                   bool& found)
{
    const int index = FitFontIndex(set, dc, width, height, text, FontSet::COUNT - 1);
    found = index >= 0;
    // When nothing fits, the smallest font is returned and found is false.
    return set[std::max(index, 0)];
}

void FitFontIndexWrapped(gui::Dc& dc, const FontSet& set, int& index, std::wstring_view text, int width, int height,
                         bool wrap)
{
    if (!wrap) {
        // Without wrapping, index becomes -1 when no size fits, while the wrapping branch ends at
        // 0.
        index = FitFontIndex(set, dc, width, height, text, index);
        return;
    }
    const gui::Font old = dc.GetFont();
    for (;;) {
        dc.Select(GetFontClamped(set, index));
        // Each size wraps a fresh copy, so line breaks from a larger font cannot carry over.
        std::wstring copy(text);
        const gui::Size s = WordWrapText(dc, copy, width, false);
        if (s.cx <= width && s.cy <= height) {
            break;
        }
        --index;
        // Index 0 is accepted without being measured, which also ends the loop.
        if (index < 1) {
            index = 0;
            break;
        }
    }
    dc.Select(old);
}

void DrawTextFit(gui::Dc& dc, std::wstring_view text, const gui::Rect& rect, const gui::Font& font, gui::UINT format)
{
    dc.SetBkMode(gui::TRANSPARENT);
    const gui::Font old = dc.Select(font);
    const gui::Size s = Measure(dc, text);
    if (s.cx > rect.Width() || s.cy > rect.Height()) {
        const FontSet& set = GetGdiResourceSet().guiFontSet;
        // The search restarts from the largest font of the shared set, whatever size the given
        // font had.
        const int index = FitFontIndex(set, dc, rect.Width(), rect.Height(), text, FontSet::COUNT - 1);
        dc.Select(set[std::max(index, 0)]);
    }
    gui::Rect r = rect;
    dc.DrawText(text, r, format | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    dc.Select(old);
}

void DrawTextFitIndex(gui::Dc& dc, std::wstring_view text, const gui::Rect& rect, int index, gui::UINT format)
{
    DrawTextFit(dc, text, rect, GetFontClamped(GetGdiResourceSet().guiFontSet, index), format);
}

// Anchor 0 puts the left or top edge at the point, 1 the centre, 2 the right or bottom edge. Text
// 40 wide at x = 100 starts at 100, 80 or 60.
void DrawTextAnchored(gui::Dc& dc, std::wstring_view text, int x, int y, int verticalAnchor, int horizontalAnchor)
{
    const gui::Size s = Measure(dc, text);
    gui::UINT format = gui::DT_NOPREFIX;
    if (horizontalAnchor == 1) {
        x -= s.cx / 2;
        format |= gui::DT_CENTER;
    } else if (horizontalAnchor == 2) {
        x -= s.cx;
        format |= gui::DT_RIGHT;
    }
    if (verticalAnchor == 1) {
        y -= s.cy / 2;
    } else if (verticalAnchor == 2) {
        y -= s.cy;
    }
    gui::Rect r{x, y, x + s.cx, y + s.cy};
    dc.DrawText(text, r, format);
}

void DrawTextInRect(gui::Dc& dc, std::wstring_view text, gui::Rect rect, int flags)
{
    gui::UINT format = gui::DT_WORDBREAK | gui::DT_NOPREFIX;
    if (flags & 1) {
        format |= gui::DT_CENTER;
    } else if (flags & 2) {
        format |= gui::DT_RIGHT;
    }
    if (flags & (4 | 8)) {
        const int textHeight = Measure(dc, text).cy;
        const int shift = (flags & 4) ? rect.Height() / 2 - textHeight / 2 : rect.Height() - textHeight / 2;
        rect = rect.Offset(0, shift);
    }
    dc.DrawText(text, rect, format);
}

}  // namespace widgets
