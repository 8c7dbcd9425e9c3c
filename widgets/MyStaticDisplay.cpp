/*
 * Draws a text label whose text, colours and visibility can change after creation. Setters store
 * the new state first and touch the window only while it is live, so later painting picks the
 * values up through CtlColor. The transparent flag mirrors an absent brush. A transparent label
 * paints no background, so changes to its text or colours also invalidate the parent's area
 * beneath it; otherwise the old glyphs would stay visible.
 */
#include "widgets/MyStaticDisplay.hpp"

namespace widgets {

bool MyStaticDisplay::Create(const std::wstring& text, gui::Window* parent, const gui::Font* font,
                             gui::COLORREF textColour, const gui::Brush* backgroundBrush, int x, int y, int width,
                             int height, std::uint32_t extraStyle, bool visible)
{
    // Colours and brush are set before the window exists, so its first paint already uses them.
    m_textColour = textColour;
    const std::optional<gui::Brush> brush = backgroundBrush ? std::optional<gui::Brush>(*backgroundBrush) : std::nullopt;
    if (brush != m_brush) {
        m_brush = brush;
        m_transparent = !brush.has_value();
    }
    std::uint32_t style = gui::WS_CHILD | gui::WS_CLIPSIBLINGS | extraStyle;
    if (visible) {
        style |= gui::WS_VISIBLE;
    }
    if (!gui::Window::Create(parent, {x, y, x + width, y + height}, style, 1, text)) {
        return false;
    }
    if (font) {
        SetFont(*font, true);
    }
    if (m_transparent) {
        RepaintParentArea();
    }
    return true;
}

void MyStaticDisplay::SetText(const std::wstring& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    // While the text is blanked only the stored copy changes; ShowText(true) puts it on the window
    // later.
    if (IsLive() && m_textShown) {
        gui::Window::SetText(m_text);
        if (m_transparent) {
            RepaintParentArea();
        }
    }
}

bool MyStaticDisplay::ShowText(bool show)
{
    const bool previous = m_textShown;
    if (show != previous) {
        m_textShown = show;
        if (IsLive()) {
            gui::Window::SetText(show ? m_text : std::wstring());
            if (m_transparent) {
                RepaintParentArea();
            }
        }
    }
    return previous;
}

// The returned top can serve as the bottom of the next label up: bottom 100 and height 20 give 80.
int MyStaticDisplay::PlaceAbove(int left, int right, int bottom, int height)
{
    const int top = bottom - height;
    Move({left, top, right, bottom});
    return top;
}

int MyStaticDisplay::PlaceBelow(int left, int right, int top, int height)
{
    Move({left, top, right, top + height});
    return top + height;
}

void MyStaticDisplay::SetColours(gui::COLORREF textColour, const gui::Brush* backgroundBrush)
{
    m_textColour = textColour;
    m_brush = backgroundBrush ? std::optional<gui::Brush>(*backgroundBrush) : std::nullopt;
    m_transparent = !m_brush.has_value();
    if (IsLive()) {
        Invalidate(true);
        if (m_transparent) {
            RepaintParentArea();
        }
    }
}

int MyStaticDisplay::GetTop() const { return NormalRect().top; }

int MyStaticDisplay::GetBottom() const { return NormalRect().bottom; }

std::optional<gui::Brush> MyStaticDisplay::CtlColor(gui::Dc& dc)
{
    dc.SetTextColor(m_textColour);
    dc.SetBkMode(gui::TRANSPARENT);
    // No brush tells the caller to leave the background unfilled.
    return m_transparent ? std::nullopt : m_brush;
}

void MyStaticDisplay::OnPaint(gui::PaintDc& dc)
{
    // Only the vertically centred style is drawn here; the base class paints the others.
    if ((Style() & SS_CENTERIMAGE) == 0) {
        gui::StaticControl::OnPaint(dc);
        return;
    }
    dc.Select(GetFont());
    if (const std::optional<gui::Brush> brush = CtlColor(dc)) {
        dc.FillRect(ClientRect(), *brush);
    }
    gui::Rect r = ClientRect();
    gui::UINT format = gui::DT_NOPREFIX | gui::DT_SINGLELINE | gui::DT_VCENTER;
    // The low two style bits hold the alignment; values other than centre and right draw
    // left-aligned.
    switch (Style() & 3) {
    case gui::SS_CENTER: format |= gui::DT_CENTER; break;
    case gui::SS_RIGHT: format |= gui::DT_RIGHT; break;
    default: break;
    }
    dc.DrawText(Text(), r, format);
}

void MyStaticDisplay::RepaintParentArea()
{
    if (gui::Window* parent = Parent()) {
        parent->InvalidateRect(NormalRect(), true);
    }
}

}  // namespace widgets
