#pragma once

#include "platform/gui/Dc.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace widgets {
class BmpCanvas;
}

// Value displays: small drawing objects (not windows) that a graph places on its own surface and
// draws into its memory context: text, a value in blocks, icons with labels, level bars, condition
// texts, ISO zone marks and a three-phasor diagram. Each owns an outer rectangle and, when framed,
// an inner one 3 pixels inside it. Also the grid that cuts an area into cells and the pie diagram.
// The graph owns its displays; pictures and fonts are borrowed. User-interface thread.
namespace widgets {

// Width of the frame drawn around a framed display.
inline constexpr int DISPLAY_FRAME = 3;

// What a word-wrapped text that is still too wide or too high is wrapped again in.
enum class WrapFallback { SmallFont, ShrinkFromGraphFont };

// The one rule by which value displays and panels put a text into a rectangle, starting from the
// context's font: with fit, one line, and when it does not fit, the largest font of the 30-font set
// that does ("-" when none does); without, word-wrapped at line feeds, blanks and underscores, and
// wrapped again after the fallback when still too wide or high. Selects the chosen font and returns
// the text to draw.
std::wstring PrepareFittedText(gui::Dc& dc, std::wstring_view text, const gui::Rect& rect, bool fit,
                               WrapFallback fallback);

class Display {
public:
    Display() = default;
    virtual ~Display() = default;
    // After the area changed (outer and inner rectangles are already set).
    virtual void OnAreaChanged() {}

    void SetRect(const gui::Rect& rect);
    // A change sets the area up again with the same outer rectangle. Displays start framed.
    void SetFramed(bool framed);
    bool IsFramed() const { return m_framed; }
    const gui::Rect& OuterRect() const { return m_outer; }
    const gui::Rect& InnerRect() const { return m_inner; }
    const gui::Region& OuterRegion() const { return m_outerRegion; }
    const gui::Region& InnerRegion() const { return m_innerRegion; }

protected:
    // Sets the area up again for the kind (icons lay out their parts).
    virtual void Relayout() { SetRect(m_outer); }
    // The frame (when framed) in the brush of "graph not selected".
    void DrawFrame(gui::Dc& dc) const;
    void ClipToInner(gui::Dc& dc) const;

    gui::Rect m_outer;
    gui::Rect m_inner;
    gui::Region m_outerRegion;
    gui::Region m_innerRegion;
    bool m_framed = true;
};

class DisplayText : public Display {
public:
    DisplayText();
    void SetFont(const gui::Font* font) { m_font = font; }
    void SetFontAndColor(const gui::Font* font, gui::COLORREF colour);
    void SetTextColor(gui::COLORREF colour) { m_textColour = colour; }
    // lines x the font's character height + 12, less 6 when not framed.
    int GetPreferredHeight(int lines) const;
    // With fit: one line, in the largest font of the 30-font set that fits when the own font does
    // not, "-" when none does. Without: word-wrapped, shrunk from the graph font when too high.
    void Draw(gui::Dc& dc, std::wstring_view text, bool fit) const;

private:
    const gui::Font* m_font = nullptr;
    gui::COLORREF m_textColour = 0;
};

// One text block of a value display.
struct DisplayValueBlock {
    std::wstring text;
    // The block reserves the width of this text too ("-888.88" for numbers).
    std::wstring probe;
    // Added to the display's base index into the 30-font set.
    int fontOffset = 0;
    // Aligned on the first block's baseline.
    bool baseline = false;
    // DrawText flags; 37 = centred both ways, single line.
    gui::UINT format = 37;
    // Filled by the layout.
    gui::Font font;
    int width = 0;
    int height = 0;
    gui::Rect rect;
};

class DisplayValue : public Display {
public:
    static constexpr int BLOCK_COUNT = 6;
    // The block that gets the value text at each drawing.
    static constexpr int VALUE_BLOCK = 3;
    static constexpr const wchar_t* VALUE_PROBE = L"-888.88";

    DisplayValue();
    void OnAreaChanged() override { m_baseFont = -1; }
    void SetBlock(int index, std::wstring text, int fontOffset = 0, bool baseline = false, std::wstring probe = {});
    DisplayValueBlock& Block(int index) { return m_blocks[static_cast<std::size_t>(index)]; }
    const DisplayValueBlock& Block(int index) const { return m_blocks[static_cast<std::size_t>(index)]; }
    void SetTextColor(gui::COLORREF colour) { m_textColour = colour; }
    // The base font index found by the last drawing; -1 before.
    int BaseFontIndex() const { return m_baseFont; }
    void Draw(gui::Dc& dc, double value);

private:
    void Fit();
    void Layout();

    std::array<DisplayValueBlock, BLOCK_COUNT> m_blocks{};
    gui::COLORREF m_textColour = 0;
    int m_baseFont = -1;
};

class DisplayIcon : public Display {
public:
    DisplayIcon();
    // Outer rectangle, then the icon square at the inner top left and the label beside it.
    virtual void SetArea(const gui::Rect& rect);
    void SetPicture(const BmpCanvas* picture);
    void SetTextColor(gui::COLORREF colour) { m_textColour = colour; }
    const gui::Rect& IconRect() const { return m_iconRect; }
    const gui::Rect& LabelRect() const { return m_labelRect; }
    // Frame, picture scaled into the icon square, label right-aligned and shrunk to fit.
    void Draw(gui::Dc& dc, std::wstring_view label) const;

protected:
    void Relayout() override { SetArea(m_outer); }
    // The icon's side: the smaller of the picture's sides and half the inner width; 0 without picture.
    int IconSide() const;
    void DrawPicture(gui::Dc& dc) const;
    void DrawFitted(gui::Dc& dc, std::wstring_view text, const gui::Rect& rect, gui::UINT align) const;

    const BmpCanvas* m_picture = nullptr;
    gui::Rect m_iconRect;
    gui::Rect m_labelRect;
    gui::COLORREF m_textColour = 0;
};

class DisplayIconBars : public DisplayIcon {
public:
    static constexpr int COLUMNS = 20;

    void SetArea(const gui::Rect& rect) override { SetAreaWithBars(rect, m_barsBelow); }
    // The label goes below the icon; the bars beside the icon, or below the label.
    virtual void SetAreaWithBars(const gui::Rect& rect, bool barsBelow);
    const gui::Rect& BarRect() const { return m_barRect; }
    // Level 0 draws the text "undef" instead of bars; 1..255 light 1 + level x 20 / 255 columns.
    void Draw(gui::Dc& dc, int level, std::wstring_view label) const;

    // Lit columns of a level (0 for 0, at most 20).
    static int LitColumns(int level);
    // The 20 columns of the bar rectangle: a staircase rising from left to right.
    static std::array<gui::Rect, COLUMNS> Columns(const gui::Rect& bars);

private:
    bool m_barsBelow = false;
    gui::Rect m_barRect;
};

class DisplayIconCondition : public DisplayIcon {
public:
    void SetArea(const gui::Rect& rect) override;
    const gui::Rect& TextRect() const { return m_textRect; }
    const gui::Rect& SecondTextRect() const { return m_secondTextRect; }
    void Draw(gui::Dc& dc, std::wstring_view text, std::wstring_view second) const;

private:
    gui::Rect m_textRect;
    gui::Rect m_secondTextRect;
};

// Zone kinds of the ISO 20816 mark: 0 none, 2 B, 3 C, 4 D, any other A.
class DisplayIconIso : public DisplayIcon {
public:
    void SetArea(const gui::Rect& rect) override;
    const gui::Rect& ZoneRect() const { return m_zoneRect; }
    void Draw(gui::Dc& dc, std::wstring_view text, std::wstring_view second, int zone) const;
    static wchar_t ZoneLetter(int zone);

private:
    gui::Rect m_zoneRect;
};

// Three phasors I1, I2, I3 and the angles between them.
class DisplayPhasorDiagram : public Display {
public:
    // An angle at or above this is "none".
    static constexpr double NO_ANGLE = 3.4028235e38;

    DisplayPhasorDiagram();
    void SetPhasorColor(int index, gui::COLORREF colour);
    // The texts put before an angle value, chosen by the drawing's flag.
    void SetAngleTexts(std::wstring whenSet, std::wstring whenClear);
    // Phasor 0 at 0 degrees carries arc a, phasor 1 at a carries b, phasor 2 at a + b carries c;
    // angles grow counter-clockwise on the screen.
    void Draw(gui::Dc& dc, double a, double b, double c, bool flag);

    // Geometry of the last drawing.
    struct Geometry {
        gui::Point centre;
        int radius = 0;
        int margin = 0;
        std::array<bool, 3> shown{};
        std::array<double, 3> directions{};
    };
    const Geometry& LastGeometry() const { return m_geometry; }

private:
    const gui::Font* m_angleFont = nullptr;
    const gui::Font* m_nameFont = nullptr;
    std::array<gui::COLORREF, 3> m_colours{};
    std::wstring m_textSet;
    std::wstring m_textClear;
    Geometry m_geometry;
};

// Cuts an area into rows and columns of cells with gaps.
class DisplayGrid {
public:
    struct Span {
        int start = 0;
        int end = 0;
    };

    void SetArea(const gui::Rect& area) { m_area = area; }
    const gui::Rect& Area() const { return m_area; }
    // No rows or no columns lay out nothing (every cell is then the whole area).
    void Resize(int rows, int columns, int columnGap, int rowGap);
    gui::Rect GetCellRect(int row, int column) const;
    void Clear();
    int Rows() const { return static_cast<int>(m_rows.size()); }
    int Columns() const { return static_cast<int>(m_columns.size()); }

    // One dimension from s to e cut into n parts (n > 0).
    static std::vector<Span> Divide(int s, int e, int n, int gap);

private:
    gui::Rect m_area;
    std::vector<Span> m_columns;
    std::vector<Span> m_rows;
};

// Slices of a circle for shares, from the top counter-clockwise.
class DisplayPie {
public:
    // Slices under this (1.5 degrees) are not drawn.
    static constexpr double MIN_SLICE = 0.026179938779914945;

    void SetRect(const gui::Rect& rect);
    // An empty list or a sum that is not positive leaves no slices (and Draw draws nothing).
    void SetValues(std::span<const double> values);
    void SetBrushes(std::vector<gui::Brush> brushes) { m_brushes = std::move(brushes); }
    void Draw(gui::Dc& dc) const;

    const gui::Rect& DrawRect() const { return m_rect; }
    gui::Point Centre() const { return m_centre; }
    const std::vector<double>& Angles() const { return m_angles; }
    // The slices drawn: index and start angle (radians from the top, counter-clockwise), in order.
    struct Slice {
        int index = 0;
        double start = 0;
    };
    std::vector<Slice> VisibleSlices() const;

private:
    gui::Rect m_rect;
    gui::Point m_centre;
    std::vector<double> m_angles;
    std::vector<gui::Brush> m_brushes;
};

}  // namespace widgets
