#pragma once

#include "engine/MeasCountDown.hpp"
#include "widgets/CWndDoubleBuffer.hpp"

#include <cstdint>
#include <string>

// The percent bar of notices and screens: a white framed box filled from the left with the
// owner's brush, a text centred over it. MeasCountDownWnd is the same bar counting the measuring
// seconds of MeasCountDown. User-interface thread.
namespace widgets {

class ProgresBar : public k6120::CWndDoubleBuffer {
public:
    ProgresBar() = default;

    // A visible child at the rectangle (parent client coordinates), on top, drawn at once; the
    // fill brush stays the caller's and must outlive the bar.
    bool Create(gui::Window* parent, int left, int top, int right, int bottom, const gui::Brush* fill);
    // Filled width = percent × frame width / 100 (integer arithmetic).
    void SetValue(int percent, std::wstring text);

    const gui::Rect& FrameRect() const { return m_frameRect; }
    const gui::Rect& BarRect() const { return m_barRect; }
    const std::wstring& BarText() const { return m_text; }

protected:
    void Draw(gui::Dc& dc) override;
    // Draws into the memory context and copies it to the screen without waiting for the loop:
    // the bar moves while the user-interface thread is busy with the work it counts.
    void DrawNow();

    gui::Rect m_frameRect;
    gui::Rect m_barRect;
    std::wstring m_text;

private:
    gui::Font m_font;
    gui::Pen m_pen = gui::Pen::Solid(gui::Rgb(0, 0, 0));
    gui::Brush m_whiteBrush = gui::Brush::Solid(gui::Rgb(255, 255, 255));
    const gui::Brush* m_fill = nullptr;
};

class MeasCountDownWnd : public ProgresBar {
public:
    // Total = the engine count-down's measuring time rounded to whole seconds, at least 1; text
    // "0s/<total>s", empty bar.
    void Start();
    // From the measuring screens' timers: shows the count-down's elapsed seconds when they changed.
    void OnTimer();

    std::int32_t TotalSeconds() const { return m_total; }
    std::int32_t ElapsedSeconds() const { return m_elapsed; }

private:
    void ShowSeconds();

    std::int32_t m_total = 1;
    std::int32_t m_elapsed = 0;
};

}  // namespace widgets
