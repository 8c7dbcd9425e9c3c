#pragma once

#include "widgets/CWndDoubleBuffer.hpp"
#include "platform/gui/Ui.hpp"
#include "widgets/ProgresBar.hpp"

#include <cstdint>
#include <memory>
#include <string>

// The notice of a long operation on the user-interface thread: a small framed window over the
// main window with a text, an optional second line and an optional percent bar. NotifyWndGuard
// shows one around the operation, keeps the main window disabled meanwhile, counts work steps
// into percents, and at its end throws away the keys and clicks that came in during the
// operation (other queued messages, timers among them, are still handled). User-interface thread.
namespace widgets {

class CNotifyWnd : public k6120::CWndDoubleBuffer {
public:
    // Creates and shows the notice in the main window's screen area: at its bottom right corner,
    // or centred. An empty text sizes the notice for "Device Initialisation".
    CNotifyWnd(std::wstring text, bool bottomRight, bool withPercent);

    // Bar text "<p>%"; nothing without a bar.
    void SetPercent(int percent);
    // Redrawn only when the text changes.
    void SetSubText(const std::wstring& text);

    const std::wstring& NoticeText() const { return m_text; }
    const std::wstring& SubText() const { return m_subText; }
    ProgresBar* Bar() { return m_bar.get(); }

protected:
    void Layout(int width, int height) override;
    void Draw(gui::Dc& dc) override;

private:
    void DrawNow();

    std::wstring m_text;
    std::wstring m_subText;
    std::unique_ptr<ProgresBar> m_bar;
};

class NotifyWndGuard {
public:
    // An empty text shows no notice; the main window is disabled all the same. Steps per percent
    // = (rangeEnd − rangeStart) / 100.
    explicit NotifyWndGuard(const std::wstring& text, bool bottomRight = false, bool withPercent = false,
                            std::int32_t rangeStart = 0, std::int32_t rangeEnd = 100);
    ~NotifyWndGuard();
    NotifyWndGuard(const NotifyWndGuard&) = delete;
    NotifyWndGuard& operator=(const NotifyWndGuard&) = delete;

    // Removes the notice and gives the main window back its enabled state; the destructor then
    // only drains the queue.
    void Close();
    void SetPercent(int percent);
    // One unit of work; every steps-per-percent units (every unit below a range of 100) the
    // percent goes up by one. Nothing is counted without a notice.
    void Step();

    std::int32_t Percent() const { return m_percent; }
    CNotifyWnd* Notice() { return m_notice.get(); }

private:
    bool m_shown = false;
    std::unique_ptr<CNotifyWnd> m_notice;
    gui::Handle m_main = 0;
    bool m_mainWasEnabled = true;
    std::int32_t m_percent = 0;
    std::int32_t m_steps = 0;
    std::int32_t m_stepsPerPercent = 0;
};

}  // namespace widgets
