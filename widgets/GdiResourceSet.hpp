#pragma once

#include "platform/gui/Dc.hpp"

#include <array>
#include <string>
#include <string_view>

// The drawing objects every window shares (pens, brushes, fonts and colours of the current colour
// scheme), the 30-size font set of the interface face, and the helpers that create fonts, measure
// texts and fit a text into a box by choosing a smaller font of the set. The colour-scheme setup
// fills the set at start and when the interface style or skin changes. User-interface thread.
namespace widgets {

// One colour with its brush and 1-pixel solid pen, and the same for its contrast colour.
struct ColorSet {
    gui::COLORREF colour = 0;
    gui::Brush brush;
    gui::Pen pen;
    gui::COLORREF contrast = 0;
    gui::Brush contrastBrush;
    gui::Pen contrastPen;

    // Contrast: each component c becomes c + 70 when c <= 128, else c - 70.
    void SetColor(gui::COLORREF value);
};

// Each component c becomes c + d when c <= 128, else c - d, kept to 8 bits.
int ContrastComponent(int c, int d);
gui::COLORREF ContrastColor(gui::COLORREF colour, int d);

// 30 fonts of one face, index 0 smallest: 8..19 pt in steps of 1, then 20..105 pt in steps of 5.
class FontSet {
public:
    static constexpr int COUNT = 30;
    // The size of font i in tenths of a point.
    static int SizeTenths(int index);

    void Create(const std::wstring& face, int weight);
    void Clear();
    bool IsCreated() const { return m_created; }
    const gui::Font& operator[](int index) const { return m_fonts[static_cast<std::size_t>(index)]; }

private:
    std::array<gui::Font, COUNT> m_fonts{};
    bool m_created = false;
};

struct FontEntry {
    gui::Font font;
    int first = 0;
    int second = 0;
};

struct BrushPen {
    gui::Brush brush;
    gui::Pen pen;
};

struct GdiResourceSet {
    // Scheme values.
    std::wstring faceName = L"Arial";  // "Arial" in the old interface style, "Calibri" in the new
    gui::COLORREF pictureViewTextColour = gui::Rgb(0, 0, 0);
    std::array<gui::Pen, 16> pens{};
    // [0] the picture-view background.
    std::array<gui::Brush, 8> brushes{};
    gui::COLORREF textColour = gui::Rgb(0, 0, 0);
    gui::COLORREF pageDotColour = gui::Rgb(255, 255, 255);
    // [0] screen background, [1] static-text background, [5] home-screen background.
    std::array<gui::Brush, 24> fillBrushes{};
    std::array<std::array<gui::Brush, 3>, 3> brushGroups{};
    gui::Brush groupBrush;
    std::array<gui::Brush, 20> listBrushes{};
    gui::Brush listBrush;
    std::array<gui::Pen, 12> linePens{};
    gui::Pen linePen;
    // [3] value font, [4] label font, [8] small information font, [12] home-screen icon labels.
    std::array<gui::Font, 16> fonts{};
    std::array<FontEntry, 8> fontEntries{};
    std::array<BrushPen, 4> brushPens{};
    std::array<ColorSet, 4> colorSets{};
    FontSet guiFontSet;
};

// The set of the running program.
GdiResourceSet& GetGdiResourceSet();

// Font creation at 96 pixels per inch; weight 700 when bold, else 400.
void CreatePointFont(gui::Font& font, const std::wstring& face, int points, bool bold);
void CreatePixelFont(gui::Font& font, const std::wstring& face, int height, bool bold);
void CreateUiPointFont(gui::Font& font, int points, bool bold);
void CreateUiPixelFont(gui::Font& font, int height, bool bold);
void CreateUiBoldFont(int tenths, gui::Font& font);
void CreateUiNormalFont(int tenths, gui::Font& font);
// From `points` down: the first size at which the text fits; the 1-point font when none does.
void FitPointFont(gui::Font& font, std::wstring_view text, gui::Size size, const std::wstring& face, int points,
                  bool bold);

// Measuring as DrawText lays out (several lines at line breaks), in the selected font.
gui::Size DrawTextMeasure(gui::Dc& dc, std::wstring_view text);
gui::Size DrawTextMeasureWithFont(const gui::Font& font, std::wstring_view text);
int GetTextHeight(const gui::Dc& dc);
int GetFontHeight(const gui::Font& font);
int MaxTextWidth(gui::Dc& dc, const std::wstring* texts, int count);

// Font i of the set; below 0 the first, above 29 the last.
const gui::Font& GetFontClamped(const FontSet& set, int index);
// From `start` down to 0, the first font in which the text fits width x height; -1 when none does.
// The context's font is selected again.
int FitFontIndex(const FontSet& set, gui::Dc& dc, int width, int height, std::wstring_view text, int start);
// The same, leaving the last tried font selected.
int FitFontIndexKeep(const FontSet& set, gui::Dc& dc, int width, int height, std::wstring_view text, int start);
// The fitting font from 29 down, or font 0 when none fits (found false).
const gui::Font& SelectFittingFont(const FontSet& set, gui::Dc& dc, int width, int height, std::wstring_view text,
                                   bool& found);
// With wrap: the largest font from `index` down whose word-wrapped text fits; index 0 when none
// above it does (0 itself is not tried).
void FitFontIndexWrapped(gui::Dc& dc, const FontSet& set, int& index, std::wstring_view text, int width, int height,
                         bool wrap);

// One line in the font, or in the largest font of the interface set that fits the rectangle.
void DrawTextFit(gui::Dc& dc, std::wstring_view text, const gui::Rect& rect, const gui::Font& font, gui::UINT format);
void DrawTextFitIndex(gui::Dc& dc, std::wstring_view text, const gui::Rect& rect, int index, gui::UINT format);
// Anchors: 0 left/top, 1 centre, 2 right/bottom.
void DrawTextAnchored(gui::Dc& dc, std::wstring_view text, int x, int y, int verticalAnchor, int horizontalAnchor);
// Flags: 1 centred, 2 right; 4 vertically centred, 8 moved down by its height minus half the text.
void DrawTextInRect(gui::Dc& dc, std::wstring_view text, gui::Rect rect, int flags);

}  // namespace widgets
