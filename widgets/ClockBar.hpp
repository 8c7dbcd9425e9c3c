#pragma once

#include "widgets/CWndDoubleBuffer.hpp"
#include "platform/Clock.hpp"

#include <string>

// The instrument's clock in the main window: the time above the date, in the key-bar colours,
// checked every 5 s and repainted only when the minute or the day changed. The battery indicator
// borrows its rectangle and font for its diagnostic lines. User-interface thread only.
namespace widgets {

class ClockBar : public k6120::CWndDoubleBuffer {
public:
    static constexpr gui::UINT TICK_TIMER = 1;
    static constexpr gui::UINT TICK_MS = 5000;

    ClockBar() = default;

    // Placed by the interface style (old: below the lowest left key, graph bold font, right-aligned;
    // new: the layout's clock rectangle, key font, centred), painted, and the timer started.
    bool Create(gui::Window* parent);
    // Reads the local time, makes both texts again (a new date or time format) and repaints.
    void Refresh();

    // Where the bar goes in the parent's client area, by the interface style.
    static gui::Rect PlaceRect(const gui::Rect& client);

    const std::wstring& DateText() const { return m_dateText; }
    const std::wstring& TimeText() const { return m_timeText; }
    const gui::Font& GetFont() const { return *m_font; }
    int LineHeight() const { return m_lineHeight; }
    int PaintCount() const { return m_paintCount; }

    std::wstring ClassName() const override { return L"ClockBar"; }

protected:
    void OnTimer(gui::UINT id) override;
    void Layout(int, int) override {}
    void Draw(gui::Dc& dc) override;

private:
    void Paint();

    const gui::Font* m_font = nullptr;
    gui::COLORREF m_textColour = 0;
    gui::UINT m_format = 0;
    int m_lineHeight = 0;
    platform::SystemTime m_shown;
    std::wstring m_dateText;
    std::wstring m_timeText;
    int m_paintCount = 0;
};

}  // namespace widgets
