/*
 * Runs the user-interface thread's loop: backend events become queued messages, and each PumpOne
 * call handles one thing, in the order posted work, input, painting, key repeat, timers. Windows
 * are known by handle and looked up again before use, because a handler may destroy them. Painting
 * goes into one retained surface, whose changed rectangles are collected and handed to the backend
 * together. Modal loops are nested calls that pump until their entry in m_loops is marked done.
 * The clock may be real or fake; a fake one is moved forward to the next due time instead of
 * sleeping. Other threads may only post, so the mutex covers just the posted queue and the set of
 * live handles.
 */
#include "platform/gui/Ui.hpp"

#include "platform/Clock.hpp"
#include "platform/gui/FontSystem.hpp"
#include "platform/gui/Window.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

namespace gui {

namespace {

// Stays set while Stop destroys the remaining windows and is cleared only after that, so Ui::Get
// still works inside their handlers.
std::unique_ptr<Ui> g_ui;

// Timer ids from here up belong to the layer (caret blink, key repeat).
constexpr UINT kLayerTimerFirst = 0xF000;
// How far an idle loop on a fake clock may run ahead without input or posts before it gives up.
constexpr std::uint32_t kFakeIdleLimit = 10 * 60 * 1000;
// Real time an idle loop on a fake clock waits for a worker's post.
constexpr int kStarveWaitMs = 10000;
// Both limits are inclusive, and the distance is checked on each axis separately: a second press
// 500 ms later and 4 pixels off in x and in y still counts as a double click.
constexpr std::uint32_t kDoubleClickMs = 500;
constexpr int kDoubleClickPixels = 4;

// Real elapsed time, independent of the UI clock; WaitForWork needs it to tell how long a worker
// has really had while a fake clock leaps ahead.
std::int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Decides two things: Dispatch routes these messages by focus and offers them to
// PreTranslateMessage, and DrainDroppingInput throws them away even when they were posted.
bool IsInputMessage(UINT id)
{
    return (id >= WM_KEYFIRST && id <= WM_KEYLAST) || (id >= WM_MOUSEFIRST && id <= WM_MOUSELAST);
}

bool IsNavigationKey(int vk)
{
    // The range VK_PRIOR to VK_DOWN takes in Page Up, Page Down, End, Home and the four arrows.
    // These keys get the extended bit in KeyMessage.
    return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_DIVIDE || vk == VK_NUMLOCK;
}

// Modifiers and lock keys do not start a repeat, so pressing Shift while a letter is held leaves
// the letter repeating.
bool IsModifier(int vk) { return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_CAPITAL || vk == VK_NUMLOCK; }

// Due time comparison across the 32-bit wrap.
bool DueBy(std::uint32_t due, std::uint32_t now) { return static_cast<std::int32_t>(now - due) >= 0; }

}  // namespace

std::uint32_t RealClock::Now() const { return platform::GetTickCount(); }

Ui::Ui(std::unique_ptr<Backend> backend, std::unique_ptr<Clock> clock)
    : m_backend(std::move(backend)), m_clock(std::move(clock))
{
}

Ui::~Ui() = default;

// The old loop is stopped before the new one exists, so its windows are destroyed under the loop
// they registered with. The arguments are consumed, and the returned reference is valid until the
// next Start or Stop.
Ui& Ui::Start(std::unique_ptr<Backend> backend, std::unique_ptr<Clock> clock)
{
    Stop();
    g_ui.reset(new Ui(std::move(backend), std::move(clock)));
    return *g_ui;
}

void Ui::Stop()
{
    if (!g_ui) {
        return;
    }
    // Windows still live are ended while the loop exists; their objects stay with their owners.
    while (!g_ui->m_windows.empty()) {
        // The map is read afresh on each pass, since destroying a window changes it. Climbing to
        // the root ends a whole tree from its top. The loop finishes only because destroyed
        // windows unregister themselves.
        Window* w = g_ui->m_windows.begin()->second;
        while (w->Parent()) {
            w = w->Parent();
        }
        w->DestroyWindow();
    }
    g_ui.reset();
}

Ui* Ui::Get() { return g_ui.get(); }

bool Ui::HasSession() { return g_ui && g_ui->m_backend->HasSession(); }

// UI thread only. Handles count up from 1, so 0 can mean no window and a stale handle does not
// find a newer window. m_live repeats the keys of m_windows under the mutex, so that PostMessage
// can check a handle from another thread without touching the map.
Handle Ui::Register(Window* window)
{
    const Handle h = m_nextHandle++;
    m_windows[h] = window;
    std::lock_guard lock(m_mutex);
    m_live.insert(h);
    return h;
}

// Top, focus and capture are cleared along with the entry, so later input falls back to another
// target. Messages already queued for the handle stay queued and are dropped in Dispatch, when
// Find gives null.
void Ui::Unregister(Handle handle)
{
    m_windows.erase(handle);
    if (m_top == handle) {
        m_top = 0;
    }
    if (m_focus == handle) {
        m_focus = 0;
    }
    if (m_capture == handle) {
        m_capture = 0;
    }
    std::lock_guard lock(m_mutex);
    m_live.erase(handle);
}

Window* Ui::Find(Handle handle) const
{
    if (handle == 0) {
        return nullptr;
    }
    auto it = m_windows.find(handle);
    return it == m_windows.end() ? nullptr : it->second;
}

Window* Ui::Top() const { return Find(m_top); }
void Ui::SetTop(Window* top) { m_top = top ? top->handle() : 0; }

void Ui::ResizeScreen(Size size)
{
    // An unchanged size keeps the surface and its pixels. Otherwise a new surface of at least 1 by
    // 1 replaces it, the old dirty rectangles are forgotten and the whole new area is marked for
    // presenting.
    if (!m_screen.IsNull() && m_screen.Width() == size.cx && m_screen.Height() == size.cy) {
        return;
    }
    Bitmap screen = Bitmap::Create(std::max(1, size.cx), std::max(1, size.cy));
    m_screen = screen;
    m_dirty.clear();
    m_dirty.push_back({0, 0, screen.Width(), screen.Height()});
}

// The live check and the push share one lock, so a handle cannot be unregistered between them. The
// window may still die before the message is handled; Dispatch looks it up again. True therefore
// means queued, not delivered.
bool Ui::PostMessage(Handle target, UINT id, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_live.count(target)) {
            return false;
        }
        m_posted.push_back(Msg{target, id, wParam, lParam, 0, {}, {}});
    }
    // Wake comes after the lock is released, so the loop it rouses can take the mutex at once.
    m_backend->Wake();
    return true;
}

void Ui::PostTask(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(std::move(task));
    }
    m_backend->Wake();
}

// Key state, Caps Lock and the repeat change during this call; the resulting messages wait in the
// queue until the loop is pumped.
void Ui::InjectInput(const InputEvent& event) { HandleEvent(event); }

UINT Ui::SetTimer(Handle window, UINT id, UINT ms)
{
    // Replacing a timer restarts its period.
    m_timers[{window, id}] = Timer{std::max<UINT>(ms, 1), m_clock->Now() + std::max<UINT>(ms, 1)};
    return id == 0 ? 1 : id;
}

// True only if the timer existed. A handler may kill its own timer, because FireDueTimer no longer
// uses the entry once it dispatches.
bool Ui::KillTimer(Handle window, UINT id) { return m_timers.erase({window, id}) != 0; }

void Ui::KillTimers(Handle window)
{
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        it = it->first.first == window ? m_timers.erase(it) : std::next(it);
    }
}

void Ui::SetKeyRepeat(std::uint32_t delay, std::uint32_t interval)
{
    m_repeatDelay = delay;
    // An interval of 0 would make the repeat due again at the same clock reading, and a fake clock
    // would never get past it.
    m_repeatInterval = std::max<std::uint32_t>(interval, 1);
}

bool Ui::NextDue(std::uint32_t& due) const
{
    bool any = false;
    const std::uint32_t now = m_clock->Now();
    auto consider = [&](std::uint32_t d) {
        // Compares signed distances from now, which holds across the 32-bit wrap: with now
        // 0xFFFFFFF0, a due time of 0x00000010 is 32 ms ahead. An overdue time gives a negative
        // distance and so comes before the future ones.
        if (!any || static_cast<std::int32_t>(d - now) < static_cast<std::int32_t>(due - now)) {
            due = d;
        }
        any = true;
    };
    for (const auto& [key, timer] : m_timers) {
        consider(timer.due);
    }
    if (m_repeatVk) {
        consider(m_repeatDue);
    }
    return any;
}

void Ui::AddDirty(const Rect& surfaceRect)
{
    // Clipping to the surface keeps the backend from being given pixels that do not exist; a
    // rectangle wholly outside vanishes.
    const Rect r = Intersect(surfaceRect, {0, 0, m_screen.Width(), m_screen.Height()});
    if (!r.IsEmpty()) {
        m_dirty.push_back(r);
    }
}

void Ui::PresentDirty()
{
    if (m_dirty.empty() || m_screen.IsNull()) {
        return;
    }
    std::vector<Rect> rects;
    // The list is emptied before the backend is called, so a rectangle added during Present is
    // kept for the next frame instead of being lost.
    rects.swap(m_dirty);
    ++m_presentCount;
    m_backend->Present(m_screen, rects);
}

void Ui::PaintAll()
{
    // Cleared before any handler runs, so a window that asks for painting during this pass gets
    // another pass.
    m_paintPending = false;
    Window* top = Top();
    // Handles rather than pointers, because a WM_PAINT handler may destroy windows that come later
    // in the order; each is looked up again before its turn.
    std::vector<Handle> order;
    // Parents before children, the bottom sibling first; windows without a parent other than the
    // top window paint after it.
    std::vector<Window*> roots;
    if (top) {
        roots.push_back(top);
    }
    for (const auto& [h, w] : m_windows) {
        if (!w->Parent() && w != top) {
            roots.push_back(w);
        }
    }
    for (Window* root : roots) {
        std::vector<Window*> stack{root};
        while (!stack.empty()) {
            Window* w = stack.back();
            stack.pop_back();
            order.push_back(w->handle());
            // Pushed top first so that the bottom child comes off the stack first.
            for (Window* c : w->Children()) {
                stack.push_back(c);
            }
        }
    }
    for (Handle h : order) {
        Window* w = Find(h);
        if (!w || w->UpdateRect().IsEmpty()) {
            continue;
        }
        if (!w->IsVisible()) {
            // A hidden window drops its update area without being asked to paint.
            w->Validate();
            continue;
        }
        Msg paint{h, WM_PAINT, 0, 0, m_clock->Now(), {}, {}};
        w->WindowProc(paint);
        // A handler that did not paint must not bring the same message back forever.
        if (Window* again = Find(h)) {
            again->Validate();
        }
    }
    // One present after all windows have painted, so the backend receives the pass as a single
    // frame.
    PresentDirty();
}

void Ui::PollBackend()
{
    InputEvent event;
    while (m_backend->Poll(event)) {
        HandleEvent(event);
    }
}

void Ui::KeyMessage(int vk, int scancode, bool down, bool repeat, const std::wstring& text)
{
    // HandleEvent updates m_keysDown before calling here, so pressing Alt itself sets bit 29,
    // while releasing it does not. The test for VK_MENU below keeps that release a system key
    // message.
    const bool alt = m_keysDown.count(VK_MENU) != 0;
    const bool sys = vk == VK_F10 || vk == VK_MENU || alt;
    // lParam: count 1, scan code in bits 16-23, bit 24 extended (navigation), bit 29 Alt, bit 30
    // key down before, bit 31 released.
    LPARAM l = 1 | ((scancode & 0xff) << 16);
    if (IsNavigationKey(vk)) {
        l |= 1 << 24;
    }
    if (alt) {
        l |= 1 << 29;
    }
    if (!down || repeat) {
        l |= 1 << 30;
    }
    if (!down) {
        l |= static_cast<LPARAM>(1u << 31);
    }
    // Target 0 means not yet decided: Dispatch picks the focus window when the message is handled,
    // so a key typed ahead follows a focus change made by an earlier message.
    Msg msg{0, down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP),
            static_cast<WPARAM>(vk), l, m_clock->Now(), {}, down ? text : std::wstring()};
    m_input.push_back(msg);
}

void Ui::HandleEvent(const InputEvent& event)
{
    // Any event from the backend or a test counts as activity and restarts the measure of how far
    // a fake clock has run idle.
    m_fakeIdleSpent = 0;
    switch (event.kind) {
    case InputEvent::Kind::KeyDown: {
        if (event.osRepeat) {
            // The layer makes its own repeat, the same on every backend.
            return;
        }
        const bool wasDown = m_keysDown.count(event.vk) != 0;
        m_keysDown.insert(event.vk);
        // Caps Lock flips only on the first press; a further key-down without a release between
        // leaves it alone.
        if (event.vk == VK_CAPITAL && !wasDown) {
            m_capsToggled = !m_capsToggled;
        }
        KeyMessage(event.vk, event.scancode, true, wasDown, event.text);
        // The newest key takes over the repeat. Releasing it stops the repeat, even if an older
        // key is still held.
        if (!IsModifier(event.vk)) {
            m_repeatVk = event.vk;
            m_repeatScancode = event.scancode;
            m_repeatText = event.text;
            m_repeatDue = m_clock->Now() + m_repeatDelay;
        }
        return;
    }
    case InputEvent::Kind::KeyUp:
        m_keysDown.erase(event.vk);
        if (m_repeatVk == event.vk) {
            m_repeatVk = 0;
        }
        KeyMessage(event.vk, event.scancode, false, false, {});
        return;
    case InputEvent::Kind::Close:
        // As the system menu's Close: the top window turns it into WM_CLOSE while its close command
        // is on; a window that wants to hear of it while the command is off sees it all the same.
        if (Window* top = Top()) {
            PostMessage(top->handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return;
    case InputEvent::Kind::EndSession:
        if (Window* top = Top()) {
            PostMessage(top->handle(), WM_ENDSESSION, 1, 0);
        }
        return;
    case InputEvent::Kind::Expose:
        // The retained surface still holds the picture, so an exposed window is shown again
        // without asking any window to paint.
        m_dirty.push_back({0, 0, m_screen.Width(), m_screen.Height()});
        PresentDirty();
        return;
    default: MouseMessage(event); return;
    }
}

Window* Ui::HitTest(Point p) const
{
    // Walks down from the top window, taking the first visible, enabled child under the point at
    // each level; children are ordered topmost first. A disabled or hidden child is passed over,
    // so the click goes to what lies beneath it or to the parent. Null when the point is outside
    // the top window.
    Window* w = Top();
    if (!w || !w->SurfaceRect().Contains(p)) {
        return nullptr;
    }
    for (;;) {
        Window* hit = nullptr;
        for (Window* c : w->Children()) {
            if ((c->Style() & WS_VISIBLE) && c->IsEnabled() && c->SurfaceRect().Contains(p)) {
                hit = c;
                break;
            }
        }
        if (!hit) {
            return w;
        }
        w = hit;
    }
}

void Ui::MouseMessage(const InputEvent& event)
{
    // Capture comes before position, so a drag keeps reaching its window after the pointer leaves
    // it. The wheel ignores both and goes to the focus window, or to the top window without one.
    Window* target = Find(m_capture);
    if (!target) {
        target = HitTest(event.pt);
    }
    if (event.kind == InputEvent::Kind::Wheel) {
        target = Find(m_focus) ? Find(m_focus) : Top();
    }
    if (!target) {
        return;
    }
    const Rect s = target->SurfaceRect();
    const Point client{event.pt.x - s.left, event.pt.y - s.top};
    // Each coordinate keeps its low 16 bits, x in the low word and y in the high word. With
    // capture they can be negative: x = -3 is stored as 0xFFFD, and the receiver must read it as
    // signed.
    const LPARAM l = static_cast<LPARAM>((static_cast<std::uint32_t>(client.x) & 0xffff) | ((static_cast<std::uint32_t>(client.y) & 0xffff) << 16));
    Msg msg{target->handle(), WM_MOUSEMOVE, 0, l, m_clock->Now(), event.pt, {}};
    switch (event.kind) {
    case InputEvent::Kind::MouseDown: {
        const std::uint32_t now = m_clock->Now();
        // A press right after a double click is a plain one: presses at 0, 200 and 400 ms give
        // down, double, down. The unsigned time difference survives the clock's wrap.
        const bool dbl = !m_lastWasDouble && m_lastClickWindow == target->handle() && now - m_lastClickTime <= kDoubleClickMs &&
                         std::abs(event.pt.x - m_lastClickPt.x) <= kDoubleClickPixels &&
                         std::abs(event.pt.y - m_lastClickPt.y) <= kDoubleClickPixels;
        msg.id = dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        msg.wParam = 1;
        m_lastWasDouble = dbl;
        m_lastClickWindow = target->handle();
        m_lastClickTime = now;
        m_lastClickPt = event.pt;
        // Key 1 stands for the left button in m_keysDown, so IsKeyDown(1) reports it and mouse
        // moves can carry the button flag.
        m_keysDown.insert(1);
        break;
    }
    case InputEvent::Kind::MouseUp:
        msg.id = WM_LBUTTONUP;
        m_keysDown.erase(1);
        break;
    case InputEvent::Kind::Wheel: {
        msg.id = WM_MOUSEWHEEL;
        // The step sits in the high word, 120 per notch: one notch back is -120, stored as 0xFF88,
        // so wParam becomes 0xFF880000.
        msg.wParam = static_cast<WPARAM>(static_cast<std::uint16_t>(event.wheelNotches * 120)) << 16;
        const Rect w = target->WindowRect();
        // Unlike the other mouse messages, the wheel carries screen coordinates: the offset within
        // the target is added to its window rectangle's corner.
        const Point screen{event.pt.x - s.left + w.left, event.pt.y - s.top + w.top};
        msg.lParam = static_cast<LPARAM>((static_cast<std::uint32_t>(screen.x) & 0xffff) | ((static_cast<std::uint32_t>(screen.y) & 0xffff) << 16));
        break;
    }
    default:
        msg.wParam = m_keysDown.count(1) ? 1 : 0;
        break;
    }
    m_input.push_back(msg);
}

// Turns a key press into WM_CHAR messages. Text delivered with the key wins; the table below
// serves events without text, such as injected ones. Keys outside it type nothing.
void Ui::QueueChars(const Msg& keyDown)
{
    std::wstring chars = keyDown.chars;
    const int vk = static_cast<int>(keyDown.wParam);
    if (chars.empty()) {
        switch (vk) {
        case VK_BACK: chars = L"\b"; break;
        case VK_TAB: chars = L"\t"; break;
        case VK_RETURN: chars = L"\r"; break;
        case VK_ESCAPE: chars = L"\x1b"; break;
        case VK_SPACE: chars = L" "; break;
        default:
            if (vk >= 'A' && vk <= 'Z') {
                // Shift and Caps Lock cancel each other: with both on, the letter is lower case.
                const bool upper = (m_keysDown.count(VK_SHIFT) != 0) != m_capsToggled;
                chars = std::wstring(1, static_cast<wchar_t>(upper ? vk : vk - 'A' + 'a'));
            } else if (vk >= '0' && vk <= '9') {
                chars = std::wstring(1, static_cast<wchar_t>(vk));
            }
        }
    }
    // The characters come next, before anything else queued.
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
        // Pushed in reverse so that the text comes off the front in order: for "ab", b goes in
        // first and then a before it.
        Msg c{keyDown.target, WM_CHAR, static_cast<WPARAM>(*it), keyDown.lParam, keyDown.time, keyDown.pt, {}};
        m_input.push_front(c);
    }
}

void Ui::Dispatch(Msg& msg)
{
    if (IsInputMessage(msg.id)) {
        if (msg.target == 0) {
            msg.target = m_focus ? m_focus : m_top;
        }
        Window* top = Top();
        // A disabled top window blocks keyboard and mouse input for the whole tree, while timers
        // and other posted messages still get through.
        if (!Find(msg.target) || (top && !top->IsEnabled())) {
            return;
        }
        // PreTranslateMessage from the target up to the top window.
        std::vector<Handle> chain;
        // The chain is collected as handles first, since a PreTranslateMessage call may destroy
        // windows further up.
        for (Window* w = Find(msg.target); w; w = w->Parent()) {
            chain.push_back(w->handle());
        }
        for (Handle h : chain) {
            Window* w = Find(h);
            if (w && w->PreTranslateMessage(msg)) {
                return;
            }
        }
        // Reached only if no window consumed the key, so a handled shortcut types no character.
        // System keys, such as those with Alt held, produce none either.
        if (msg.id == WM_KEYDOWN) {
            QueueChars(msg);
        }
    }
    if (Window* w = Find(msg.target)) {
        w->WindowProc(msg);
    }
}

// Fires at most one timer per call, the longest overdue first, so posted work and input get their
// turn between timers.
bool Ui::FireDueTimer()
{
    const std::uint32_t now = m_clock->Now();
    auto best = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (DueBy(it->second.due, now) &&
            (best == m_timers.end() || static_cast<std::int32_t>(it->second.due - best->second.due) < 0)) {
            best = it;
        }
    }
    if (best == m_timers.end()) {
        return false;
    }
    // Copied, and the due time is set before dispatching, because the handler may kill or replace
    // this timer and leave the iterator invalid.
    const auto [handle, id] = best->first;
    // The next period counts from now: a late timer does not fire twice to catch up.
    best->second.due = now + best->second.period;
    Msg msg{handle, WM_TIMER, id, 0, now, {}, {}};
    Dispatch(msg);
    return true;
}

bool Ui::FireRepeat()
{
    if (!m_repeatVk || !DueBy(m_repeatDue, m_clock->Now())) {
        return false;
    }
    // Counted from now, so a late loop sends one repeat rather than a burst. The message is only
    // queued here; the next PumpOne dispatches it, before another repeat can be made.
    m_repeatDue = m_clock->Now() + m_repeatInterval;
    KeyMessage(m_repeatVk, m_repeatScancode, true, true, m_repeatText);
    return true;
}

bool Ui::IsMessageWaiting(Handle target, UINT id) const
{
    // Key messages in this queue have target 0 until they are dispatched, so a search for a
    // window's handle does not find them.
    for (const Msg& m : m_input) {
        if (m.target == target && m.id == id) {
            return true;
        }
    }
    std::lock_guard lock(m_mutex);
    for (const Posted& p : m_posted) {
        if (const auto* m = std::get_if<Msg>(&p); m && m->target == target && m->id == id) {
            return true;
        }
    }
    return false;
}

// Each call restarts from the highest priority, so a timer fires only when nothing is posted,
// typed or waiting to be painted. With wait set the result is true even if only time passed;
// callers loop and check their own condition.
bool Ui::PumpOne(bool wait)
{
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
    } guard(m_pumpDepth);
    PollBackend();
    std::optional<Posted> posted;
    {
        // The item is taken out under the lock and run after it is released: a handler may post,
        // which locks the same mutex, or pump again.
        std::lock_guard lock(m_mutex);
        if (!m_posted.empty()) {
            posted = std::move(m_posted.front());
            m_posted.pop_front();
        }
    }
    if (posted) {
        m_fakeIdleSpent = 0;
        if (auto* msg = std::get_if<Msg>(&*posted)) {
            Dispatch(*msg);
        } else {
            std::get<std::function<void()>>(*posted)();
        }
        return true;
    }
    if (!m_input.empty()) {
        Msg msg = m_input.front();
        m_input.pop_front();
        Dispatch(msg);
        return true;
    }
    if (m_paintPending) {
        PaintAll();
        return true;
    }
    if (FireRepeat() || FireDueTimer()) {
        return true;
    }
    if (!wait) {
        return false;
    }
    // The hook runs only when a waiting call found nothing to do. If it returns true, the wait is
    // skipped so that its effects are handled at once.
    if (m_idleHook && m_idleHook()) {
        return true;
    }
    return WaitForWork();
}

bool Ui::WaitForWork()
{
    std::uint32_t due = 0;
    const bool hasDue = NextDue(due);
    const std::uint32_t now = m_clock->Now();
    // SetNow both moves a fake clock and tells the clocks apart; a real clock returns false and
    // falls through to the wait at the end. At 1000 with a timer due at 1500, the clock becomes
    // 1500, 500 ms are added to the idle total and the next PumpOne fires the timer.
    if (hasDue && m_clock->SetNow(DueBy(due, now) ? now : due)) {
        // A fake clock jumps to the next timer, unless it has run far ahead with nothing else to
        // do. Timers alone can take it there within a second while a worker the loop waits for is
        // still busy (a loaded machine): starved only once as much real time has passed as a
        // plain wait allows, and meanwhile the worker is given the processor.
        if (m_fakeIdleSpent == 0) {
            m_fakeIdleSinceMs = SteadyMs();
        }
        m_fakeIdleSpent += due - now;
        if (m_fakeIdleSpent > kFakeIdleLimit) {
            if (SteadyMs() - m_fakeIdleSinceMs >= kStarveWaitMs) {
                Starved();
            } else {
                m_backend->Wait(1);
            }
        }
        return true;
    }
    // Setting the clock to its present value changes nothing; it only asks whether the clock is
    // fake. With nothing scheduled there is no time to jump to, so only another thread or the
    // backend can bring work.
    if (!hasDue && m_clock->SetNow(now)) {
        // Starved only when the whole wait passed with nothing arriving: a wake left over from a
        // message already handled ends a wait at once, while a worker may still be on its way to
        // post (a loaded machine runs it late).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStarveWaitMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            m_backend->Wait(static_cast<int>(left.count()));
            PollBackend();
            bool nothing = false;
            {
                std::lock_guard lock(m_mutex);
                nothing = m_posted.empty();
            }
            if (!nothing || !m_input.empty() || m_paintPending) {
                return true;
            }
        }
        Starved();
        return true;
    }
    // On a real clock, sleeps until the next due time, or for a second if there is none. Input or
    // Wake ends the wait earlier, and the caller simply pumps again.
    const int ms = hasDue ? static_cast<int>(std::max<std::int32_t>(0, static_cast<std::int32_t>(due - now))) : 1000;
    m_backend->Wait(ms);
    return true;
}

void Ui::Starved()
{
    std::string names;
    for (Handle h : OpenModalWindows()) {
        if (Window* w = Find(h)) {
            // The class name comes by value: one copy for both iterators.
            const std::wstring className = w->ClassName();
            names += (names.empty() ? "" : ", ") + std::to_string(h) + " (" + std::string(className.begin(), className.end()) + ")";
        }
    }
    const std::string text = "UI starved: nothing to do and nothing scheduled; open modal windows: " + (names.empty() ? std::string("none") : names);
    GuiLog(text);
    m_fakeIdleSpent = 0;
    if (m_starvedHook) {
        m_starvedHook(text);
    }
    // All open loops are marked, not just the innermost, so the nested RunModalLoop calls unwind
    // one after another, each returning -1.
    for (ModalLoop& loop : m_loops) {
        if (!loop.done) {
            loop.done = true;
            loop.result = -1;
        }
    }
}

void Ui::DrainDroppingInput()
{
    // Polling first pulls in what the backend holds, so it is dropped too. HandleEvent still
    // records keys pressed and released, so IsKeyDown stays right although the messages are
    // discarded.
    PollBackend();
    m_input.clear();
    for (;;) {
        std::optional<Posted> posted;
        {
            std::lock_guard lock(m_mutex);
            while (!m_posted.empty()) {
                Posted p = std::move(m_posted.front());
                m_posted.pop_front();
                if (auto* msg = std::get_if<Msg>(&p); msg && IsInputMessage(msg->id)) {
                    continue;
                }
                posted = std::move(p);
                break;
            }
        }
        if (posted) {
            if (auto* msg = std::get_if<Msg>(&*posted)) {
                Dispatch(*msg);
            } else {
                std::get<std::function<void()>>(*posted)();
            }
            // The handler may have pumped or injected events, so input is cleared after each step
            // and not only at the start.
            m_input.clear();
            continue;
        }
        if (m_paintPending) {
            PaintAll();
            continue;
        }
        if (FireDueTimer()) {
            m_input.clear();
            continue;
        }
        break;
    }
    m_input.clear();
}

// Work is handled as it comes, and the clock is checked between items. Sleeping 100 ms from 1000
// with a timer due at 1040, a fake clock goes to 1040, the timer fires, and then it goes to 1100.
void Ui::SleepUi(std::uint32_t ms)
{
    const std::uint32_t end = m_clock->Now() + ms;
    while (!DueBy(end, m_clock->Now())) {
        if (PumpOne(false)) {
            continue;
        }
        std::uint32_t due = 0;
        const std::uint32_t now = m_clock->Now();
        // Never steps past the end, even when the next timer lies beyond it.
        if (!NextDue(due) || static_cast<std::int32_t>(due - end) > 0) {
            due = end;
        }
        if (!m_clock->SetNow(due)) {
            m_backend->Wait(static_cast<int>(std::max<std::int32_t>(0, static_cast<std::int32_t>(due - now))));
        }
    }
}

// Blocks its caller while still pumping messages, until EndModalLoop supplies a result. Returns 2
// if there is no session or the window is destroyed meanwhile, and -1 after Starved.
LRESULT Ui::RunModalLoop(Handle window)
{
    if (!m_backend->HasSession()) {
        GuiLog("Ui::RunModalLoop: no session, the modal loop ends at once with 2");
        return 2;
    }
    m_loops.push_back(ModalLoop{window, false, 0});
    // An index, not a reference: a handler may open another modal loop, and the push can move the
    // vector's elements. Inner loops remove their entries before control returns here, so the
    // index stays right.
    const std::size_t index = m_loops.size() - 1;
    for (;;) {
        if (m_loops[index].done) {
            break;
        }
        if (!Find(window)) {
            m_loops[index].done = true;
            m_loops[index].result = 2;
            break;
        }
        PumpOne(true);
    }
    const LRESULT result = m_loops[index].result;
    m_loops.erase(m_loops.begin() + static_cast<std::ptrdiff_t>(index));
    return result;
}

void Ui::EndModalLoop(Handle window, LRESULT result)
{
    // Searched from the innermost loop outwards, so if a window has several open, the latest ends
    // first. This only marks the entry; an outer loop returns only after the loops nested inside
    // it have returned.
    for (auto it = m_loops.rbegin(); it != m_loops.rend(); ++it) {
        if (it->window == window && !it->done) {
            it->done = true;
            it->result = result;
            break;
        }
    }
    m_backend->Wake();
}

bool Ui::InModalLoop(Handle window) const
{
    return std::any_of(m_loops.begin(), m_loops.end(), [&](const ModalLoop& l) { return l.window == window && !l.done; });
}

// Outermost loop first. Loops already marked done but not yet unwound are left out.
std::vector<Handle> Ui::OpenModalWindows() const
{
    std::vector<Handle> out;
    for (const ModalLoop& l : m_loops) {
        if (!l.done) {
            out.push_back(l.window);
        }
    }
    return out;
}

}  // namespace gui
