/*
 * Keeps the local date and time as two ready-made texts, draws them into the memory context and
 * then calls PaintNow. Create picks font, colour and alignment by the key style, makes the first
 * texts and starts the timer; each tick compares the clock with m_shown and remakes only the text
 * that differs. Refresh remakes both texts without comparing, but keeps the font, colour and
 * alignment that Create chose.
 */
#include "widgets/ClockBar.hpp"

#include "units/DateText.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"

#include <algorithm>

namespace widgets {

namespace {

std::wstring TimeTextOf(const platform::SystemTime& t) { return k6120::FormatHourMinute(t.wHour, t.wMinute); }
std::wstring DateTextOf(const platform::SystemTime& t) { return k6120::FormatDate(t.wYear, t.wMonth, t.wDay); }

// Create keeps the address of this font, so the metrics' font must stay in place while the bar
// draws.
const gui::Font& BarFont()
{
    return GetGuiMetrics().Font(keylook::IsNewStyle() ? GUI_FONT_KEY : GUI_FONT_GRAPH_BOLD);
}

}  // namespace

gui::Rect ClockBar::PlaceRect(const gui::Rect& client)
{
    if (keylook::IsNewStyle()) {
        return GetGuiMetrics().clockRect;
    }
    const gui::Rect lowestLeft = keylook::OldKeyRect(0, GUI_OLD_KEY_COUNT - 1);
    const gui::Rect firstBottom = keylook::OldKeyRect(2, 0);
    const int top = std::max(lowestLeft.bottom, firstBottom.top);
    const int lineHeight = GetFontHeight(BarFont());
    // The bottom edge lies one line height below the middle between top and the client's bottom:
    // top 400, client bottom 480 and lines of 20 give 20 + 440 = 460.
    return {client.left, top, lowestLeft.right - 10, lineHeight + (top + client.bottom) / 2};
}

bool ClockBar::Create(gui::Window* parent)
{
    const bool newStyle = keylook::IsNewStyle();
    m_font = &BarFont();
    m_textColour = keylook::LabelColour();
    m_format = gui::DT_SINGLELINE | gui::DT_VCENTER | (newStyle ? gui::DT_CENTER : gui::DT_RIGHT);
    m_lineHeight = GetFontHeight(*m_font);
    const gui::Rect client = parent ? parent->ClientRect() : gui::Rect{};
    if (!k6120::CWndDoubleBuffer::Create(parent, PlaceRect(client), 0)) {
        return false;
    }
    m_shown = platform::GetLocalTime();
    m_timeText = TimeTextOf(m_shown);
    m_dateText = DateTextOf(m_shown);
    Paint();
    SetTimer(TICK_TIMER, TICK_MS);
    return true;
}

void ClockBar::Refresh()
{
    m_shown = platform::GetLocalTime();
    m_timeText = TimeTextOf(m_shown);
    m_dateText = DateTextOf(m_shown);
    Paint();
}

void ClockBar::OnTimer(gui::UINT id)
{
    if (id != TICK_TIMER) {
        return;
    }
    const platform::SystemTime now = platform::GetLocalTime();
    bool changed = false;
    if (now.wDay != m_shown.wDay || now.wMonth != m_shown.wMonth || now.wYear != m_shown.wYear) {
        m_dateText = DateTextOf(now);
        changed = true;
    }
    // Seconds are not compared: a tick at 10:59:58 changes nothing, one at 11:00:03 remakes the
    // time.
    if (now.wHour != m_shown.wHour || now.wMinute != m_shown.wMinute) {
        m_timeText = TimeTextOf(now);
        changed = true;
    }
    if (!changed) {
        return;
    }
    m_shown = now;
    Paint();
}

void ClockBar::Draw(gui::Dc& dc)
{
    gui::Rect rect = ClientRect();
    dc.FillRect(rect, keylook::PanelBrush());
    // Until Create has set the font, only the background is drawn.
    if (!m_font) {
        return;
    }
    dc.Select(*m_font);
    dc.SetBkMode(gui::TRANSPARENT);
    dc.SetTextColor(m_textColour);
    dc.DrawText(m_dateText, rect, m_format);
    // The time one line above the date.
    rect.bottom -= m_lineHeight;
    dc.DrawText(m_timeText, rect, m_format);
}

void ClockBar::Paint()
{
    // Counted before the picture test, so calls that draw nothing count too.
    ++m_paintCount;
    if (Picture().IsNull()) {
        return;
    }
    Draw(MemoryDc());
    PaintNow();
}

}  // namespace widgets
