#pragma once

#include "platform/gui/Ui.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

// The loop without a display: the screen surface is only in memory, input comes from a queue that
// tests (or a program without a session) fill, Present only counts.
namespace gui {

class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(Size screen = {1280, 1024}, bool session = true) : m_screen(screen), m_session(session) {}

    bool OpenTop(const Rect& client, bool framed, const std::wstring& title) override;
    void MoveTop(const Rect& client) override { m_client = client; }
    void Present(const Bitmap& screen, const std::vector<Rect>& rects) override;
    bool Poll(InputEvent& out) override;
    void Wait(int ms) override;
    void Wake() override;
    Size ScreenSize() const override { return m_screen; }
    bool HasSession() const override { return m_session; }

    // Any thread.
    void Push(const InputEvent& event);
    int Presents() const { return m_presents; }
    // The pixels of all presented rectangles so far (overlaps counted twice): what a display
    // would have copied.
    long long PresentedPixels() const { return m_presentedPixels; }
    const Rect& Client() const { return m_client; }

private:
    Size m_screen;
    bool m_session;
    Rect m_client;
    int m_presents = 0;
    long long m_presentedPixels = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<InputEvent> m_events;
    bool m_woken = false;
};

}  // namespace gui
