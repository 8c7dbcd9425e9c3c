#include "widgets/ProgresBar.hpp"

#include "widgets/GdiResourceSet.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace widgets {

bool ProgresBar::Create(gui::Window* parent, int left, int top, int right, int bottom, const gui::Brush* fill)
{
    m_fill = fill;
    if (!CWndDoubleBuffer::Create(parent, {left, top, right, bottom}, 0)) {
        return false;
    }
    const int width = right - left;
    const int height = bottom - top;
    m_frameRect = {0, 0, width, height};
    m_barRect = {1, 1, 1, height};
    CreateUiPixelFont(m_font, height, false);
    BringToTop();
    DrawNow();
    return true;
}

void ProgresBar::SetValue(int percent, std::wstring text)
{
    m_text = std::move(text);
    m_barRect.right = static_cast<int>(static_cast<long long>(percent) * m_frameRect.Width() / 100);
    DrawNow();
}

void ProgresBar::DrawNow()
{
    Redraw();
    PaintNow();
}

void ProgresBar::Draw(gui::Dc& dc)
{
    dc.Select(m_pen);
    dc.Select(m_whiteBrush);
    dc.Rectangle(m_frameRect);
    if (m_fill && m_barRect.right > m_barRect.left) {
        dc.FillRect(m_barRect, *m_fill);
    }
    dc.Select(m_font);
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    gui::Rect textRect = m_frameRect;
    dc.DrawText(m_text, textRect, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    dc.SetBkMode(oldMode);
}

void MeasCountDownWnd::Start()
{
    const double total = MeasCountDown::GetDuration();
    // A total beyond 32 bits (or not a number) is shown as the largest count rather than wrapping.
    const double rounded = std::isfinite(total) ? std::round(total) : 1.0;
    const double limit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    m_total = static_cast<std::int32_t>(std::clamp(rounded, 1.0, limit));
    m_elapsed = 0;
    ShowSeconds();
}

void MeasCountDownWnd::OnTimer()
{
    const std::int32_t elapsed = MeasCountDown::GetElapsed();
    if (elapsed == m_elapsed) {
        return;
    }
    m_elapsed = elapsed;
    ShowSeconds();
}

void MeasCountDownWnd::ShowSeconds()
{
    m_text = std::to_wstring(m_elapsed) + L"s/" + std::to_wstring(m_total) + L"s";
    // A reading that runs past its expected time keeps the bar full, inside its frame.
    const long long shown = std::clamp<long long>(m_elapsed, 0, m_total);
    m_barRect.right = static_cast<int>(static_cast<long long>(m_frameRect.Width()) * shown / m_total);
    DrawNow();
}

}  // namespace widgets
