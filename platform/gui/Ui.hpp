#pragma once

#include "platform/gui/Bitmap.hpp"
#include "platform/gui/GuiTypes.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <variant>
#include <vector>

// The user-interface thread's loop: one per process, on the thread that starts it. It owns the
// queue of posted messages (any thread may post), the input queue, timers, the retained screen
// surface every window paints into, and the nested modal loops. A backend (SDL window or
// headless) brings input and shows the surface; a clock drives timers, key repeat and double clicks.
namespace gui {

class Window;
using Handle = std::uint32_t;

struct Msg {
    Handle target = 0;
    UINT id = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::uint32_t time = 0;
    Point pt;
    // The text typed with a key (empty for keys that type nothing).
    std::wstring chars;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t Now() const = 0;
    // Only a fake clock can be moved; it reports whether it did.
    virtual bool SetNow(std::uint32_t) { return false; }
};

class RealClock : public Clock {
public:
    std::uint32_t Now() const override;
};

class FakeClock : public Clock {
public:
    explicit FakeClock(std::uint32_t start = 1000) : m_now(start) {}
    std::uint32_t Now() const override { return m_now; }
    bool SetNow(std::uint32_t now) override
    {
        m_now = now;
        return true;
    }

private:
    std::uint32_t m_now;
};

// Input as a backend delivers it, already mapped to virtual keys; points in surface pixels.
struct InputEvent {
    enum class Kind { KeyDown, KeyUp, MouseDown, MouseUp, MouseMove, Wheel, Close, Expose, EndSession };
    Kind kind = Kind::KeyDown;
    int vk = 0;
    int scancode = 0;
    bool osRepeat = false;
    // (The empty initialisers let an event be written with its leading fields only.)
    std::wstring text{};
    Point pt{};
    int wheelNotches = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Opens (or moves) the one top-level window with the client rectangle in screen pixels.
    virtual bool OpenTop(const Rect& client, bool framed, const std::wstring& title) = 0;
    virtual void MoveTop(const Rect& client) = 0;
    virtual void Present(const Bitmap& screen, const std::vector<Rect>& rects) = 0;
    // Non-blocking.
    virtual bool Poll(InputEvent& out) = 0;
    // Blocks until input arrives, Wake is called or the time (ms) passes.
    virtual void Wait(int ms) = 0;
    // Any thread.
    virtual void Wake() = 0;
    virtual Size ScreenSize() const = 0;
    virtual Rect VirtualScreen() const { return {0, 0, ScreenSize().cx, ScreenSize().cy}; }
    // Extra width and height that the window manager's frame adds.
    virtual Size FrameSize() const { return {}; }
    virtual void SetTitle(const std::wstring&) {}
    virtual void Raise() {}
    virtual void ShowCursor(bool) {}
    virtual bool HasSession() const { return true; }
};

class Ui {
public:
    // Starts the loop on the calling thread; a second start replaces the first (tests).
    static Ui& Start(std::unique_ptr<Backend> backend, std::unique_ptr<Clock> clock);
    // Ends the loop; live windows are destroyed first.
    static void Stop();
    static Ui* Get();
    // The loop without session (acqcore): modal loops return 2 at once.
    static bool HasSession();

    // Any thread. A dead handle drops the message and gives false.
    bool PostMessage(Handle target, UINT id, WPARAM wParam, LPARAM lParam);
    void PostTask(std::function<void()> task);

    // UI thread: handles one thing (posted, input, paint pass, timer); with wait, sleeps until there
    // is something. False when nothing was done.
    bool PumpOne(bool wait);
    // How many PumpOne calls are running on the stack: 1 while a message of the outermost loop is
    // handled, more while a handler pumps again (a modal loop it opened, SleepUi).
    int PumpDepth() const { return m_pumpDepth; }
    // Handles everything waiting except keyboard and mouse input, which is dropped; never waits.
    void DrainDroppingInput();
    // Whether a message of this id for the window still waits, in the input queue or among the
    // posted messages: windows drop a mouse move or wheel step while a newer one is queued.
    bool IsMessageWaiting(Handle target, UINT id) const;
    bool IsKeyDown(int vk) const { return m_keysDown.count(vk) != 0; }
    bool IsKeyToggled(int vk) const { return vk == VK_CAPITAL && m_capsToggled; }
    std::uint32_t Now() const { return m_clock->Now(); }
    // Handles messages for the time (ms) on the UI clock.
    void SleepUi(std::uint32_t ms);
    Size ScreenSize() const { return m_backend->ScreenSize(); }
    Rect VirtualScreen() const { return m_backend->VirtualScreen(); }
    Backend& GetBackend() { return *m_backend; }
    Clock& GetClock() { return *m_clock; }

    // The layer repeats a held key after the delay, then at the interval (ms).
    void SetKeyRepeat(std::uint32_t delay, std::uint32_t interval);
    // Called when the loop has nothing to do before it waits (tests step through dialogs with it);
    // true when it did something.
    void SetIdleHook(std::function<bool()> hook) { m_idleHook = std::move(hook); }
    // Called when a loop on a fake clock would wait forever; the open modal loops then end with -1.
    void SetStarvedHook(std::function<void(const std::string&)> hook) { m_starvedHook = std::move(hook); }
    // Queues input as if the backend had delivered it (tests, the SDL backend's own events).
    void InjectInput(const InputEvent& event);

    // The retained screen surface (the top window's client area).
    Bitmap& Screen() { return m_screen; }
    int PresentCount() const { return m_presentCount; }
    // The next time a timer or the key repeat is due, or false.
    bool NextDue(std::uint32_t& due) const;

    // Used by Window.
    Handle Register(Window* window);
    void Unregister(Handle handle);
    Window* Find(Handle handle) const;
    Window* Top() const;
    void SetTop(Window* top);
    void ResizeScreen(Size size);
    UINT SetTimer(Handle window, UINT id, UINT ms);
    bool KillTimer(Handle window, UINT id);
    void KillTimers(Handle window);
    void AddDirty(const Rect& surfaceRect);
    void PresentDirty();
    void PaintAll();
    bool NeedsPaint() const { return m_paintPending; }
    void MarkPaintPending() { m_paintPending = true; }
    Handle Focus() const { return m_focus; }
    void SetFocusHandle(Handle h) { m_focus = h; }
    Handle Capture() const { return m_capture; }
    void SetCaptureHandle(Handle h) { m_capture = h; }
    LRESULT RunModalLoop(Handle window);
    void EndModalLoop(Handle window, LRESULT result);
    bool InModalLoop(Handle window) const;
    std::vector<Handle> OpenModalWindows() const;
    void Dispatch(Msg& msg);

    ~Ui();

private:
    Ui(std::unique_ptr<Backend> backend, std::unique_ptr<Clock> clock);
    struct Timer {
        UINT period = 0;
        std::uint32_t due = 0;
    };
    struct ModalLoop {
        Handle window = 0;
        bool done = false;
        LRESULT result = 0;
    };
    using Posted = std::variant<Msg, std::function<void()>>;

    void PollBackend();
    void HandleEvent(const InputEvent& event);
    bool FireDueTimer();
    bool FireRepeat();
    void KeyMessage(int vk, int scancode, bool down, bool repeat, const std::wstring& text);
    void MouseMessage(const InputEvent& event);
    Window* HitTest(Point surface) const;
    void QueueChars(const Msg& keyDown);
    bool WaitForWork();
    void Starved();

    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<Clock> m_clock;

    mutable std::mutex m_mutex;  // guards m_posted and m_live
    std::deque<Posted> m_posted;
    std::set<Handle> m_live;

    std::deque<Msg> m_input;
    std::map<Handle, Window*> m_windows;
    Handle m_nextHandle = 1;
    Handle m_top = 0;
    Handle m_focus = 0;
    Handle m_capture = 0;
    std::map<std::pair<Handle, UINT>, Timer> m_timers;
    std::vector<ModalLoop> m_loops;
    int m_pumpDepth = 0;
    Bitmap m_screen;
    std::vector<Rect> m_dirty;
    bool m_paintPending = false;
    int m_presentCount = 0;

    std::set<int> m_keysDown;
    bool m_capsToggled = false;
    int m_repeatVk = 0;
    int m_repeatScancode = 0;
    std::wstring m_repeatText;
    std::uint32_t m_repeatDue = 0;
    std::uint32_t m_repeatDelay = 500;
    std::uint32_t m_repeatInterval = 33;

    Handle m_lastClickWindow = 0;
    std::uint32_t m_lastClickTime = 0;
    Point m_lastClickPt;
    bool m_lastWasDouble = false;

    std::function<bool()> m_idleHook;
    std::function<void(const std::string&)> m_starvedHook;
    std::uint32_t m_fakeIdleSpent = 0;
    // When the fake clock began to run ahead with nothing else to do (steady clock, ms).
    std::int64_t m_fakeIdleSinceMs = 0;
};

}  // namespace gui
