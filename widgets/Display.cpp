/*
 * Lays out small display objects inside a rectangle and draws them into a context the caller
 * supplies. The area has to be set first: SetRect derives the inner rectangle and the regions, and
 * the icon kinds build their icon, label, bar and zone rectangles on it. Each Draw here then saves
 * the context, draws the frame, narrows the clip to the inner rectangle and only then draws the
 * content. Plain texts and values that do not fit shrink through one shared font set, and
 * DisplayValue remembers the index it found for its next drawing.
 */
#include "widgets/Display.hpp"

#include "text/TextCatalogue.hpp"
#include "units/ValueTexts.hpp"
#include "utils/DrawHelpers.hpp"
#include "widgets/BmpCanvas.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>
#include <cmath>

namespace widgets {

namespace {

const FontSet& FontSet30() { return GetGdiResourceSet().guiFontSet; }

gui::COLORREF GraphTextColour() { return GetGuiMetrics().Colour(SchemeColour::TextSelected); }

// Height of the set's font 2: the line of an icon's label and condition texts.
int SmallSetTextHeight() { return GetFontHeight(GetFontClamped(FontSet30(), 2)); }

// Saves the context for one drawing and restores it when the drawing ends.
class DcState {
public:
    // The saved level lets the destructor undo fonts, colours and clipping on every exit, early
    // returns included. The object has to be declared before the first clip or select.
    explicit DcState(gui::Dc& dc) : m_dc(dc), m_level(dc.Save()) {}
    ~DcState() { m_dc.Restore(m_level); }
    // A copy would restore the same level a second time.
    DcState(const DcState&) = delete;
    DcState& operator=(const DcState&) = delete;

private:
    gui::Dc& m_dc;
    int m_level;
};

}  // namespace

// ---- Display --------------------------------------------------------------------------------------

void Display::SetRect(const gui::Rect& rect)
{
    m_outer = rect;
    // Framed, an outer rectangle of 0, 0, 100, 60 gives an inner one of 3, 3, 97, 57.
    m_inner = m_framed ? rect.Inflate(-DISPLAY_FRAME, -DISPLAY_FRAME) : rect;
    m_outerRegion = gui::Region::FromRect(m_outer);
    m_innerRegion = gui::Region::FromRect(m_inner);
    // Called last because an override may read the new rectangles. DisplayValue uses it to forget
    // its font index.
    OnAreaChanged();
}

void Display::SetFramed(bool framed)
{
    if (framed == m_framed) {
        return;
    }
    m_framed = framed;
    // Virtual, so an icon also rebuilds its parts from the changed inner rectangle.
    Relayout();
}

void Display::DrawFrame(gui::Dc& dc) const
{
    if (m_framed) {
        dc.FrameRegion(m_outerRegion, GetGuiMetrics().graphBrushes.graphNotSelected, DISPLAY_FRAME, DISPLAY_FRAME);
    }
}

// Intersecting can only narrow the clip already set. The frame lies outside the inner rectangle,
// so it has to be drawn before this call.
void Display::ClipToInner(gui::Dc& dc) const { dc.IntersectClip(m_inner); }

// ---- DisplayText ----------------------------------------------------------------------------------

DisplayText::DisplayText() : m_font(&GetGuiMetrics().Font(GUI_FONT_SMALL)), m_textColour(GraphTextColour()) {}

void DisplayText::SetFontAndColor(const gui::Font* font, gui::COLORREF colour)
{
    m_font = font;
    m_textColour = colour;
}

int DisplayText::GetPreferredHeight(int lines) const
{
    // The 12 is the 3-pixel frame plus the 3-pixel margin used in Draw, at top and bottom;
    // unframed, the 6 of the frame go. Two lines of 20 need 52 framed and 46 unframed.
    const int height = lines * (m_font ? GetFontHeight(*m_font) : 0) + 12;
    return m_framed ? height : height - 6;
}

void DisplayText::Draw(gui::Dc& dc, std::wstring_view text, bool fit) const
{
    DcState state(dc);
    DrawFrame(dc);
    ClipToInner(dc);
    if (m_font) {
        dc.Select(*m_font);
    }
    dc.SetTextColor(m_textColour);
    dc.SetBkMode(gui::TRANSPARENT);
    gui::Rect r = m_inner.Inflate(-3, -3);
    if (r.IsEmpty()) {
        return;
    }
    // This measures with the font selected above and may select a smaller one, so nothing may
    // select a font between here and DrawText.
    const std::wstring shown = PrepareFittedText(dc, text, r, fit, WrapFallback::ShrinkFromGraphFont);
    const gui::UINT format = fit ? gui::DT_SINGLELINE | gui::DT_VCENTER | gui::DT_LEFT | gui::DT_NOPREFIX
                                 : gui::DT_WORDBREAK | gui::DT_LEFT | gui::DT_NOPREFIX;
    dc.DrawText(shown, r, format);
}

std::wstring PrepareFittedText(gui::Dc& dc, std::wstring_view text, const gui::Rect& r, bool fit, WrapFallback fallback)
{
    if (fit) {
        const gui::Size s = DrawTextMeasure(dc, text);
        if (s.cx > r.Width() || s.cy > r.Height()) {
            const int index = FitFontIndex(FontSet30(), dc, r.Width(), r.Height(), text, FontSet::COUNT - 1);
            if (index < 0) {
                // No font of the set was selected, so the dash is drawn in the font the caller had
                // chosen.
                return L"-";
            }
            dc.Select(FontSet30()[index]);
        }
        return std::wstring(text);
    }
    // A copy, because WordWrapText writes its line breaks into the string it is given.
    std::wstring wrapped(text);
    const gui::Size s = WordWrapText(dc, wrapped, r.Width(), false);
    if (s.cx <= r.Width() && s.cy <= r.Height()) {
        return wrapped;
    }
    if (fallback == WrapFallback::SmallFont) {
        dc.Select(GetGuiMetrics().Font(GUI_FONT_SMALL));
    } else {
        // Shrink from the graph font: the largest font of the set not larger than it.
        const gui::Font& graph = GetGuiMetrics().Font(GUI_FONT_GRAPH);
        // The search runs down from the top of the set, and 0 remains when every font is taller
        // than the graph font. Signs are dropped because GDI writes character heights as negative
        // numbers. With set heights 12, 16 and 20 and a graph font of 18, the 16 is taken.
        int index = 0;
        for (int i = FontSet::COUNT - 1; i >= 0; --i) {
            if (std::abs(FontSet30()[i].Height()) <= std::abs(graph.Height())) {
                index = i;
                break;
            }
        }
        FitFontIndexWrapped(dc, FontSet30(), index, text, r.Width(), r.Height(), true);
        dc.Select(GetFontClamped(FontSet30(), index));
    }
    // Start again from the original text, since the breaks in the first result were made for the
    // widths of another font. The new size is not tested again.
    wrapped = std::wstring(text);
    WordWrapText(dc, wrapped, r.Width(), false);
    return wrapped;
}

// ---- DisplayValue ---------------------------------------------------------------------------------

DisplayValue::DisplayValue() : m_textColour(GraphTextColour()) {}

void DisplayValue::SetBlock(int index, std::wstring text, int fontOffset, bool baseline, std::wstring probe)
{
    // An index outside 0 to 5 is ignored. For VALUE_BLOCK, text and probe last only until the next
    // Draw, while font offset and baseline flag stay.
    if (index < 0 || index >= BLOCK_COUNT) {
        return;
    }
    DisplayValueBlock& b = m_blocks[static_cast<std::size_t>(index)];
    b.text = std::move(text);
    b.fontOffset = fontOffset;
    b.baseline = baseline;
    b.probe = std::move(probe);
}

// Finds the largest base index at which all blocks fit side by side, with 10 pixels to spare in
// each direction. The search starts from the index of the last drawing, so the size can shrink but
// not grow until the area changes; a shorter value therefore does not make the digits jump. If the
// row is 210 wide at index 12 and 188 at 11, an inner width of 200 leaves 190 and settles on 11.
void DisplayValue::Fit()
{
    const int innerWidth = m_inner.Width() - 10;
    const int innerHeight = m_inner.Height() - 10;
    int base = m_baseFont < 0 ? FontSet::COUNT - 1 : std::min(m_baseFont, FontSet::COUNT - 1);
    for (;;) {
        int total = 0;
        bool tooHigh = false;
        for (DisplayValueBlock& b : m_blocks) {
            b.font = GetFontClamped(FontSet30(), base + b.fontOffset);
            const gui::Size text = b.font.Extent(b.text);
            const gui::Size probe = b.font.Extent(b.probe);
            b.width = std::max(text.cx, probe.cx);
            b.height = b.font.Metrics().tmHeight;
            total += b.width;
            tooHigh = tooHigh || b.height > innerHeight;
        }
        // Index 0 ends the search even if the row is still too large.
        if ((!tooHigh && total <= innerWidth) || base == 0) {
            break;
        }
        --base;
    }
    m_baseFont = base;
}

// Needs the fonts, widths and heights from Fit. The blocks are put in a row from the left edge,
// then the whole row is moved to the middle.
void DisplayValue::Layout()
{
    const int middle = (m_inner.top + m_inner.bottom) / 2;
    int x = m_inner.left;
    const DisplayValueBlock& first = m_blocks[0];
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        DisplayValueBlock& b = m_blocks[i];
        int top = middle - b.height / 2;
        if (i > 0 && b.baseline) {
            // The first block's baseline: its top plus its font's ascent.
            top = first.rect.top + first.font.Metrics().tmAscent - b.font.Metrics().tmAscent;
        }
        b.rect = {x, top, x + b.width, top + b.height};
        x += b.width;
    }
    // Half of the space left over: a row of 140 in a width of 200 moves by 30. A row that is too
    // wide gets a negative shift and sticks out on both sides.
    const int shift = (m_inner.right - x) / 2;
    for (DisplayValueBlock& b : m_blocks) {
        b.rect = b.rect.Offset(shift, 0);
    }
}

void DisplayValue::Draw(gui::Dc& dc, double value)
{
    DcState state(dc);
    DrawFrame(dc);
    ClipToInner(dc);
    DisplayValueBlock& v = m_blocks[VALUE_BLOCK];
    v.text = k6120::FormatValue(value);
    // Reserving the probe's width keeps the neighbouring blocks still while the number of digits
    // changes.
    v.probe = VALUE_PROBE;
    Fit();
    Layout();
    dc.SetTextColor(m_textColour);
    dc.SetBkMode(gui::TRANSPARENT);
    for (const DisplayValueBlock& b : m_blocks) {
        // An empty block draws nothing, but the width of its probe stays reserved in the row.
        if (b.text.empty()) {
            continue;
        }
        dc.Select(b.font);
        gui::Rect r = b.rect;
        dc.DrawText(b.text, r, b.format | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    }
}

// ---- DisplayIcon ----------------------------------------------------------------------------------

DisplayIcon::DisplayIcon() : m_textColour(GraphTextColour()) {}

void DisplayIcon::SetPicture(const BmpCanvas* picture)
{
    m_picture = picture;
    // The icon's side depends on the picture's size, so the parts are laid out again. The picture
    // is borrowed and must live as long as it is set here.
    SetArea(m_outer);
}

int DisplayIcon::IconSide() const
{
    if (!m_picture) {
        return 0;
    }
    const gui::Size s = m_picture->Size();
    // Half the inner width is left for the label: a 64 x 48 picture in an inner width of 60 gives
    // a side of 30. The lower limit covers areas narrower than the frame.
    return std::max(0, std::min({s.cx, s.cy, m_inner.Width() / 2}));
}

void DisplayIcon::SetArea(const gui::Rect& rect)
{
    // Has to come first, because IconSide reads the inner rectangle.
    SetRect(rect);
    const int side = IconSide();
    m_iconRect = {m_inner.left, m_inner.top, m_inner.left + side, m_inner.top + side};
    m_labelRect = {m_iconRect.right, m_inner.top, m_inner.right, m_inner.bottom};
}

void DisplayIcon::DrawPicture(gui::Dc& dc) const
{
    if (m_picture && !m_iconRect.IsEmpty()) {
        m_picture->DrawStretched(dc, m_iconRect);
    }
}

void DisplayIcon::DrawFitted(gui::Dc& dc, std::wstring_view text, const gui::Rect& rect, gui::UINT align) const
{
    if (text.empty() || rect.IsEmpty()) {
        return;
    }
    dc.SetTextColor(m_textColour);
    DrawTextFit(dc, text, rect, GetGuiMetrics().Font(GUI_FONT_GRAPH), align | gui::DT_VCENTER);
}

void DisplayIcon::Draw(gui::Dc& dc, std::wstring_view label) const
{
    DcState state(dc);
    DrawFrame(dc);
    ClipToInner(dc);
    DrawPicture(dc);
    DrawFitted(dc, label, m_labelRect, gui::DT_RIGHT);
}

// ---- DisplayIconBars ------------------------------------------------------------------------------

void DisplayIconBars::SetAreaWithBars(const gui::Rect& rect, bool barsBelow)
{
    // Kept so that a later SetArea, after a change of frame or picture, uses the same arrangement.
    m_barsBelow = barsBelow;
    // Called by its qualified name, as the virtual SetArea would lead back into this method
    // without end. The label rectangle it sets is replaced below.
    DisplayIcon::SetArea(rect);
    const int textHeight = SmallSetTextHeight();
    m_labelRect = {m_inner.left, m_iconRect.bottom, m_inner.right, std::min(m_inner.bottom, m_iconRect.bottom + textHeight)};
    if (barsBelow) {
        m_barRect = {m_inner.left, m_labelRect.bottom, m_inner.right, m_inner.bottom};
    } else {
        m_barRect = {m_iconRect.right + 3, m_inner.top, m_inner.right, m_iconRect.bottom};
    }
}

int DisplayIconBars::LitColumns(int level)
{
    if (level <= 0) {
        return 0;
    }
    // The 1 makes the weakest level light a column: level 1 gives 1, level 128 gives 1 + 10 = 11.
    // Level 255 would give 21, hence the limit.
    return std::min(COLUMNS, 1 + level * COLUMNS / 255);
}

std::array<gui::Rect, DisplayIconBars::COLUMNS> DisplayIconBars::Columns(const gui::Rect& bars)
{
    std::array<gui::Rect, COLUMNS> out{};
    const int width = std::max(0, bars.Width());
    const int height = std::max(0, bars.Height());
    int x = bars.left;
    int rise = 0;
    for (int i = 0; i < COLUMNS; ++i) {
        // Each column gives one pixel to the gap, and the first ones take the remainder. A width
        // of 107 makes 7 columns of 5 and 13 of 4, which with 20 gaps is 107 again. Below 20
        // pixels the quotient less one is -1, so the width is held at 0.
        const int w = std::max(0, width / COLUMNS - 1 + (i < width % COLUMNS ? 1 : 0));
        // The remainder goes to the first steps, so the last column reaches the full height: 50
        // pixels rise by 3 ten times and by 2 ten times.
        rise += height / COLUMNS + (i < height % COLUMNS ? 1 : 0);
        const int top = std::max(bars.top, bars.bottom - rise);
        out[static_cast<std::size_t>(i)] = {x, top, x + w, bars.bottom};
        // One-pixel gap after each column.
        x += w + 1;
    }
    return out;
}

void DisplayIconBars::Draw(gui::Dc& dc, int level, std::wstring_view label) const
{
    DcState state(dc);
    DrawFrame(dc);
    ClipToInner(dc);
    DrawPicture(dc);
    DrawFitted(dc, label, m_labelRect, gui::DT_RIGHT);
    // Only 0 shows the text; a negative level goes on and draws all columns unlit.
    if (level == 0) {
        DrawFitted(dc, texts::MeasDlg.undef, m_barRect, gui::DT_CENTER);
        return;
    }
    const GuiMetrics& metrics = GetGuiMetrics();
    const int lit = LitColumns(level);
    const auto columns = Columns(m_barRect);
    for (int i = 0; i < COLUMNS; ++i) {
        // The brush goes with the column's place, not with the level, so a lit column keeps its
        // colour as the level rises.
        const gui::Brush& brush = i < lit ? metrics.colours.levelBrushes[static_cast<std::size_t>(i)]
                                          : metrics.graphBrushes.backgroundShade;
        dc.FillRect(columns[static_cast<std::size_t>(i)], brush);
    }
}

// ---- DisplayIconCondition -------------------------------------------------------------------------

void DisplayIconCondition::SetArea(const gui::Rect& rect)
{
    DisplayIcon::SetArea(rect);
    const int h = SmallSetTextHeight();
    // Both lines keep their full height even past the inner bottom; the clip in Draw cuts what
    // sticks out.
    m_textRect = {m_inner.left, m_iconRect.bottom, m_inner.right, m_iconRect.bottom + h};
    m_secondTextRect = {m_inner.left, m_textRect.bottom, m_inner.right, m_textRect.bottom + h};
}

void DisplayIconCondition::Draw(gui::Dc& dc, std::wstring_view text, std::wstring_view second) const
{
    DcState state(dc);
    DrawFrame(dc);
    ClipToInner(dc);
    DrawPicture(dc);
    DrawFitted(dc, text, m_textRect, gui::DT_RIGHT);
    DrawFitted(dc, second, m_secondTextRect, gui::DT_LEFT);
}

// ---- DisplayIconIso -------------------------------------------------------------------------------

void DisplayIconIso::SetArea(const gui::Rect& rect)
{
    DisplayIcon::SetArea(rect);
    int h = GetGuiMetrics().graphFontHeight;
    // The mark is 2h high, so h may be at most half the inner height. With a font height of 24, an
    // inner height of 60 gives a 48-pixel square 6 below the top, and one of 40 gives a 40-pixel
    // square at the top.
    h = std::min(h, m_inner.Height() / 2);
    h = std::max(h, 0);
    const int left = m_iconRect.right + h;
    const int top = m_inner.top + (m_inner.Height() - 2 * h) / 2;
    m_zoneRect = {left, top, left + 2 * h, top + 2 * h};
    m_labelRect = {m_zoneRect.right, m_inner.top, m_inner.right, m_inner.bottom};
}

wchar_t DisplayIconIso::ZoneLetter(int zone)
{
    switch (zone) {
    case 2: return L'B';
    case 3: return L'C';
    case 4: return L'D';
    default: return L'A';
    }
}

void DisplayIconIso::Draw(gui::Dc& dc, std::wstring_view text, std::wstring_view second, int zone) const
{
    DcState state(dc);
    DrawFrame(dc);
    ClipToInner(dc);
    DrawPicture(dc);
    const GuiMetrics& metrics = GetGuiMetrics();
    dc.Select(metrics.Font(GUI_FONT_GRAPH));
    dc.SetTextColor(m_textColour);
    dc.SetBkMode(gui::TRANSPARENT);
    // At least 1, because the next line divides by it.
    const int lineHeight = std::max(1, dc.GetTextMetrics().tmHeight);
    const int lines = m_labelRect.Height() / lineHeight;
    const gui::UINT right = gui::DT_RIGHT | gui::DT_SINGLELINE | gui::DT_NOPREFIX;
    int top = m_labelRect.top;
    if (lines >= 3) {
        gui::Rect r{m_labelRect.left, top, m_labelRect.right, top + lineHeight};
        dc.DrawText(L"20816", r, right);
        top += lineHeight;
    }
    // With room for a single line the second text wins, and this one is drawn only if there is no
    // second.
    if (lines >= 2 || second.empty()) {
        gui::Rect r{m_labelRect.left, top, m_labelRect.right, top + lineHeight};
        dc.DrawText(text, r, right);
    }
    if (!second.empty()) {
        gui::Rect r = m_labelRect;
        // Aligned to the bottom, so it takes the last line however many lines are above it.
        dc.DrawText(second, r, right | gui::DT_BOTTOM);
    }
    if (zone == 0 || m_zoneRect.IsEmpty()) {
        return;
    }
    const auto& brushes = metrics.colours.conditionBrushes;
    // Zones A and B share the first brush and differ only by their letter.
    const gui::Brush& fill = zone == 3 ? brushes[1] : zone == 4 ? brushes[2] : brushes[0];
    // Without a pen the ellipse has no outline, only its fill.
    dc.Select(gui::Pen::NullPen());
    dc.Select(fill);
    dc.Ellipse(m_zoneRect);
    dc.Select(metrics.Font(GUI_FONT_PANEL));
    dc.SetTextColor(metrics.Colour(SchemeColour::SemaphoreNotice));
    const wchar_t letter[2] = {ZoneLetter(zone), 0};
    gui::Rect r = m_zoneRect;
    // DT_NOCLIP lets a letter taller than the circle show whole; the clip to the inner rectangle
    // still holds.
    dc.DrawText(letter, r, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX | gui::DT_NOCLIP);
}

}  // namespace widgets
