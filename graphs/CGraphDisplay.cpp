/*
 * Paints a panel holding one text and joins three such panels into a row of label, value and unit.
 * Most of the panel's setters only store a value, and Draw reads them all afresh, so a new colour,
 * font or format appears with the next redraw. SetText, a layout change and the timer ask for that
 * redraw themselves. The row passes colours and fonts on to its panels and redraws all three when
 * a value is set.
 */
#include "graphs/CGraphDisplay.hpp"

#include "widgets/Display.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

namespace k6120 {

CGraphDisplay::CGraphDisplay()
    : m_textColour(widgets::GetGuiMetrics().Colour(SchemeColour::TextSelected)),
      m_font(widgets::GetGuiMetrics().Font(widgets::GUI_FONT_SMALL))
{
}

void CGraphDisplay::Layout(int width, int height)
{
    (void)width, (void)height;
    Redraw();
}

void CGraphDisplay::Draw(gui::Dc& dc)
{
    ++m_drawCount;
    const widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    const gui::Rect client = ClientRectangle();
    if (m_background) {
        dc.FillRect(client, gui::Brush::Solid(*m_background));
    } else {
        dc.FillRect(client, m.graphBrushes.background);
    }
    if (m_framed) {
        dc.FrameRegion(FrameRegion(), m.graphBrushes.graphNotSelected, FRAME_WIDTH, FRAME_WIDTH);
    }
    // Tested only after background and frame are painted, so a hidden panel keeps its place and
    // loses just the text.
    if (m_hidden) {
        return;
    }
    dc.SetTextColor(m_textColour);
    dc.SetBkMode(gui::TRANSPARENT);
    // The inset exceeds the frame width, which keeps the text clear of the frame: a framed client
    // 100 wide leaves 88 for it.
    gui::Rect r = m_framed ? client.Inflate(-TEXT_INSET, -TEXT_INSET) : client;
    const gui::Font old = dc.Select(m_font);
    const std::wstring shown = widgets::PrepareFittedText(dc, m_text, r, m_fitFont, widgets::WrapFallback::SmallFont);
    dc.DrawText(shown, r, m_format);
    dc.Select(old);
}

void CGraphDisplay::SetText(std::wstring_view text)
{
    m_text.assign(text);
    Redraw();
}

void CGraphDisplay::SetTextIfChanged(std::wstring_view text)
{
    // The comparison is with the stored text, so one put there by StoreText counts as current and
    // brings no redraw.
    if (text != m_text) {
        SetText(text);
    }
}

// Both insets are counted even for an unframed panel: two lines of a font 14 high need 40.
int CGraphDisplay::HeightForLines(int n) const { return n * widgets::GetFontHeight(m_font) + 2 * TEXT_INSET; }

void CGraphDisplay::OnTimer(gui::UINT id)
{
    (void)id;
    // A window timer repeats until killed; stopping it here makes the showing a single event.
    KillTimer(id);
    m_hidden = false;
    Redraw();
}

// ---- label, value, unit -------------------------------------------------------------------------

bool LabeledValueDisplay::Create(gui::Window* parent, std::wstring_view label, std::wstring_view unit)
{
    constexpr gui::UINT single = gui::DT_VCENTER | gui::DT_SINGLELINE;
    for (CGraphDisplay* d : {&m_label, &m_value, &m_unit}) {
        d->SetFramed(false);
        d->SetFormat(single | gui::DT_RIGHT);
    }
    m_value.SetFitFont(true);
    // Overrides the right alignment set in the loop, so that label and unit both sit against the
    // value between them.
    m_unit.SetFormat(single | gui::DT_LEFT);
    m_label.StoreText(label);
    m_unit.StoreText(L" " + std::wstring(unit));
    // Stops at the first panel that fails, leaving those after it uncreated.
    return m_label.Create(parent, {}, 0) && m_value.Create(parent, {}, 0) && m_unit.Create(parent, {}, 0);
}

void LabeledValueDisplay::Place(int x0, int x1, int x2, int x3, int top, int bottom)
{
    m_label.Move({x0, top, x1, bottom}, true);
    m_value.Move({x1, top, x2, bottom}, true);
    m_unit.Move({x2, top, x3, bottom}, true);
}

namespace {

gui::Size ExtentIn(gui::Dc& dc, const gui::Font& font, std::wstring_view text)
{
    const gui::Font old = dc.Select(font);
    const gui::Size s = widgets::DrawTextMeasure(dc, text);
    dc.Select(old);
    return s;
}

}  // namespace

gui::Size LabeledValueDisplay::LabelExtent(gui::Dc& dc) const { return ExtentIn(dc, m_label.Font(), m_label.Text()); }

gui::Size LabeledValueDisplay::UnitExtent(gui::Dc& dc) const { return ExtentIn(dc, m_unit.Font(), m_unit.Text()); }

gui::Size LabeledValueDisplay::ValueExtent(gui::Dc& dc, int n) const
{
    // A negative n counts as 0, since converting it to an unsigned length would ask for a huge
    // string; n = 3 measures "000.".
    return ExtentIn(dc, m_value.Font(), std::wstring(static_cast<std::size_t>(n > 0 ? n : 0), L'0') + L".");
}

void LabeledValueDisplay::SetValue(std::wstring_view text)
{
    // Label and unit keep their texts but are redrawn too, which makes an earlier SetColour or
    // SetFont visible on the whole row.
    m_label.Redraw();
    m_value.SetText(text);
    m_unit.Redraw();
}

void LabeledValueDisplay::SetColour(gui::COLORREF colour)
{
    for (CGraphDisplay* d : {&m_label, &m_value, &m_unit}) {
        d->SetTextColour(colour);
    }
}

void LabeledValueDisplay::SetFont(const gui::Font& font)
{
    for (CGraphDisplay* d : {&m_label, &m_value, &m_unit}) {
        d->SetFont(font);
    }
}

}  // namespace k6120
