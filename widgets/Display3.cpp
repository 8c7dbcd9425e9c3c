/*
 * Keeps three child windows side by side as one form row and asks the row's group for a new layout
 * when a text no longer fits its window. A text setter updates its window, measures the text in
 * that window's font and calls RelayoutIfNarrower, which goes through Relayout to
 * RowGroup::LayoutChain. Placing takes two steps: PlaceBelow fixes the row rectangle and collapses
 * the caption and value, then PlaceParts spreads the windows from that rectangle, so it has to
 * come second. The group is reached through a weak token, and without a group Relayout does
 * nothing.
 */
#include "widgets/Display3.hpp"

#include "widgets/GuiMetrics.hpp"
#include "widgets/RowGroup.hpp"

#include <algorithm>

namespace widgets {

namespace {

int TextWidth(const gui::Window& window, const std::wstring& text)
{
    return text.empty() ? 0 : window.GetFont().Extent(text).cx;
}

std::wstring UnitText(const std::wstring& unit) { return unit.empty() ? std::wstring() : L"[" + unit + L"]"; }

}  // namespace

Display3::~Display3()
{
    // Leaving the group comes first, while the three windows still exist. Group() is null when the
    // group went first, and then there is nothing to leave.
    if (RowGroup* group = Group()) {
        group->RemoveRow(this);
    }
    m_unit.DestroyWindow();
    m_value.DestroyWindow();
    m_caption.DestroyWindow();
}

bool Display3::Create(RowGroup* group, gui::Window* parent, const gui::Font* valueFont, const gui::Font* captionFont,
                      gui::COLORREF textColour, const gui::Brush* focusBrush, const gui::Brush* normalBrush,
                      const std::wstring& caption)
{
    // A failed step returns at once and keeps the windows made so far; the destructor takes them
    // down. The row joins its group only at the end, so a half-made row is never laid out.
    if (!m_caption.Create(caption, parent, captionFont, textColour, normalBrush, 0, 0, 0, 0, gui::SS_LEFTNOWORDWRAP,
                          true)) {
        return false;
    }
    // The label's own copy of the text follows the window text, so that a later change to any
    // text (the empty one included) reaches the window.
    m_caption.SetText(caption);
    if (!m_value.Create(parent, valueFont, textColour, focusBrush, normalBrush, gui::ES_RIGHT, 0, 0, 0, 0, 0, false,
                        true)) {
        return false;
    }
    m_value.SetClickToFocus(false);
    if (!m_unit.Create(L"", parent, &GetGuiMetrics().Font(GUI_FONT_SMALL), textColour, normalBrush, 0, 0, 0, 0,
                       gui::SS_LEFTNOWORDWRAP, true)) {
        return false;
    }
    if (group) {
        // The token is stored before AddRow, so Group() already answers if the group turns to the
        // row while adding it.
        m_group = group->m_token;
        group->AddRow(this);
    }
    return true;
}

RowGroup* Display3::Group() const
{
    const std::shared_ptr<RowGroup*> token = m_group.lock();
    return token ? *token : nullptr;
}

// ---- texts ----------------------------------------------------------------------------------------

void Display3::SetTexts(const std::wstring& caption, const std::wstring& value, const std::wstring& unit)
{
    SetCaption(caption);
    SetValue(value);
    SetUnit(unit);
}

void Display3::SetCaption(const std::wstring& text)
{
    if (text != m_caption.Text()) {
        m_caption.SetText(text);
    }
    // The width is checked even when the text stayed the same, so a row still collapsed by
    // PlaceBelow asks for its layout here.
    RelayoutIfNarrower(m_caption, CaptionTextWidth());
}

void Display3::SetValue(const std::wstring& text)
{
    m_value.SetTextIfChanged(text);
    RelayoutIfNarrower(m_value, NeededValueWidth());
}

void Display3::SetUnit(const std::wstring& text)
{
    // The window holds the bracketed form, so the comparison needs it too: "mm" is compared as
    // "[mm]".
    const std::wstring shown = UnitText(text);
    if (shown != m_unit.Text()) {
        m_unit.SetText(shown);
    }
    RelayoutIfNarrower(m_unit, UnitTextWidth());
}

void Display3::RelayoutIfNarrower(const gui::Window& part, int needed)
{
    // Only a part that is too narrow asks for a layout: a text 40 wide in a window of 50 leaves
    // the columns alone, so a shorter value does not move them.
    if (part.IsLive() && part.ClientRect().Width() < needed) {
        Relayout();
    }
}

void Display3::Clear() { SetTexts({}, {}, {}); }

std::wstring Display3::GetCaption(bool trimColon) const
{
    std::wstring caption = m_caption.Text();
    if (trimColon) {
        // Colons come off the end only: "Ratio 1:2::" gives "Ratio 1:2", and a caption of nothing
        // but colons gives an empty text.
        while (!caption.empty() && caption.back() == L':') {
            caption.pop_back();
        }
    }
    return caption;
}

std::wstring Display3::GetText(bool trimColon) const
{
    // Both spaces stay when value and unit are empty, so the caption then comes back with two
    // trailing spaces.
    return GetCaption(trimColon) + L" " + m_value.Text() + L" " + m_unit.Text();
}

// ---- state ----------------------------------------------------------------------------------------

void Display3::Enable(bool enable)
{
    m_caption.Enable(enable);
    m_value.Enable(enable);
    m_unit.Enable(enable);
}

void Display3::Show(bool show)
{
    m_caption.Show(show);
    m_value.Show(show);
    m_unit.Show(show);
}

void Display3::SetReadOnly(bool readOnly) { m_value.SetReadOnly(readOnly); }

void Display3::SetColours(gui::COLORREF textColour, const gui::Brush* brush)
{
    m_caption.SetColours(textColour, brush);
    // Focus and normal brush become the same, so the value's background no longer shows the focus
    // after this call.
    m_value.SetColours(textColour, brush, brush);
    m_unit.SetColours(textColour, brush);
}

// ---- geometry -------------------------------------------------------------------------------------

int Display3::PlaceBelow(int left, int right, int top, int height)
{
    // A right edge before the left one gives a row of zero width: left 100 and right 80 become 100
    // and 100.
    right = std::max(left, right);
    m_rect = {left, top, right, top + height};
    m_caption.Move({left, m_rect.top, left, m_rect.bottom});
    m_value.Move({left, m_rect.top, left, m_rect.bottom});
    m_unit.Move({left, m_rect.top, right, m_rect.bottom});
    return m_rect.bottom;
}

int Display3::PlaceAbove(int left, int right, int bottom, int height)
{
    PlaceBelow(left, right, bottom - height, height);
    return m_rect.top;
}

void Display3::MoveLeft(int x)
{
    if (x != m_rect.left) {
        // The right edge stays, so the row's width changes by the shift. The caption and value
        // collapse again and need a new PlaceParts.
        PlaceBelow(x, m_rect.right, m_rect.top, m_rect.Height());
    }
}

int Display3::CaptionTextWidth() const { return TextWidth(m_caption, m_caption.Text()); }

int Display3::UnitTextWidth() const { return TextWidth(m_unit, m_unit.Text()); }

int Display3::UnitRight() const { return m_unit.NormalRect().right; }

int Display3::ValueFontHeight() const { return GetFontHeight(m_value.GetFont()); }

int Display3::NeededValueWidth() const
{
    // One digit of room is kept beside the text. With "8" 10 wide, a text 30 wide needs 40, which
    // the minimum lifts to 60; a text 70 wide needs 80.
    const int digit = TextWidth(m_value, L"8");
    const int width = TextWidth(m_value, m_value.Text()) + digit;
    return m_sixDigitMinimum ? std::max(width, 6 * digit) : width;
}

void Display3::SetTextFont(const gui::Font& font)
{
    // The unit keeps its own font. Text widths change with the font, so it has to be set before
    // PlaceParts measures them.
    m_caption.SetFont(font, true);
    m_value.SetFont(font, true);
}

void Display3::PlaceParts(int captionValueWidth)
{
    // Both fonts are centred on the row's middle line. With left 10, top 0, bottom 40, font
    // heights 24 and 16, a caption 50 wide and captionValueWidth 120, the caption takes 10 to 60
    // and the value 60 to 130, both from y 8, and the unit starts at 130 from y 12. A
    // captionValueWidth below the caption's width leaves the value zero wide.
    const int centre = (m_rect.top + m_rect.bottom) / 2;
    const int h = ValueFontHeight() / 2;
    const int u = GetFontHeight(m_unit.GetFont()) / 2;
    const int left = m_rect.left;
    const int captionRight = left + CaptionTextWidth();
    const int valueRight = std::max(captionRight, left + captionValueWidth);
    m_caption.Move({left, centre - h, captionRight, m_rect.bottom});
    m_value.Move({captionRight, centre - h, valueRight, m_rect.bottom});
    m_unit.Move({valueRight, centre - u, valueRight + UnitTextWidth(), m_rect.bottom});
}

void Display3::Relayout()
{
    if (RowGroup* group = Group()) {
        group->LayoutChain();
    }
}

}  // namespace widgets
