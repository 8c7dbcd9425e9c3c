/*
 * Turns calls such as Type, Click and Drag into input events for the user-interface loop and pumps
 * that loop until nothing waits. Time moves only through Advance, which steps the fake clock from
 * one due timer to the next. Find and Snapshot then read windows and pixels. A report from the
 * starvation hook is stored and also fails the running test.
 */
#include "support/GuiDriver.hpp"

#include "platform/gui/Dc.hpp"

#include <gtest/gtest.h>

namespace gui::test {

namespace {

int VkOfChar(wchar_t c)
{
    if (c >= L'a' && c <= L'z') {
        // Virtual-key codes of letters equal the upper-case characters, so both cases share a key;
        // the case survives only in the event's text.
        return c - L'a' + 'A';
    }
    if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) {
        return c;
    }
    switch (c) {
    case L' ': return VK_SPACE;
    case L'\r':
    case L'\n': return VK_RETURN;
    case L'\b': return VK_BACK;
    case L'\t': return VK_TAB;
    case L'.': return VK_OEM_PERIOD;
    case L',': return VK_OEM_COMMA;
    case L'-': return VK_OEM_MINUS;
    default: return VK_OEM_2;
    }
}

Window* FindIn(Window* w, std::wstring_view className, std::wstring_view text)
{
    if (!w) {
        return nullptr;
    }
    // An empty name or text matches anything, so two empty filters return the starting window. The
    // parent is tested before its children, in order, and the first match wins.
    if ((className.empty() || w->ClassName() == className) && (text.empty() || w->Text() == text)) {
        return w;
    }
    for (Window* c : w->Children()) {
        if (Window* found = FindIn(c, className, text)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

Driver::Driver(Size screen)
{
    auto backend = std::make_unique<HeadlessBackend>(screen);
    // Taken before ownership moves to the Ui; the raw pointer is good only until Ui::Stop.
    m_backend = backend.get();
    m_ui = &Ui::Start(std::move(backend), std::make_unique<FakeClock>());
    m_ui->SetStarvedHook([this](const std::string& text) {
        m_starved.push_back(text);
        ADD_FAILURE() << text;
    });
}

Driver::~Driver() { Ui::Stop(); }

void Driver::KeyDown(int vk, std::wstring text)
{
    InputEvent e;
    e.kind = InputEvent::Kind::KeyDown;
    e.vk = vk;
    e.text = std::move(text);
    m_ui->InjectInput(e);
    RunUntilIdle();
}

void Driver::KeyUp(int vk)
{
    InputEvent e;
    e.kind = InputEvent::Kind::KeyUp;
    e.vk = vk;
    m_ui->InjectInput(e);
    RunUntilIdle();
}

void Driver::Press(int vk, std::uint32_t holdMs, std::wstring text)
{
    KeyDown(vk, std::move(text));
    if (holdMs) {
        Advance(holdMs);
    }
    KeyUp(vk);
}

void Driver::Type(std::wstring_view text)
{
    for (wchar_t c : text) {
        // These characters are sent as bare keys; others also carry themselves as text, which
        // keeps characters that share the fallback key distinct.
        const bool control = c == L'\r' || c == L'\n' || c == L'\b' || c == L'\t';
        Press(VkOfChar(c), 0, control ? std::wstring() : std::wstring(1, c));
    }
}

void Driver::Click(Point surface)
{
    InputEvent e;
    e.kind = InputEvent::Kind::MouseDown;
    e.pt = surface;
    m_ui->InjectInput(e);
    e.kind = InputEvent::Kind::MouseUp;
    // Down and up are both queued before the loop runs, so a handler that starts a nested loop on
    // the press still finds the release.
    m_ui->InjectInput(e);
    RunUntilIdle();
}

void Driver::DoubleClick(Point surface)
{
    Click(surface);
    Click(surface);
}

void Driver::Drag(Point from, Point to)
{
    InputEvent e;
    e.kind = InputEvent::Kind::MouseDown;
    e.pt = from;
    m_ui->InjectInput(e);
    e.kind = InputEvent::Kind::MouseMove;
    e.pt = to;
    m_ui->InjectInput(e);
    e.kind = InputEvent::Kind::MouseUp;
    m_ui->InjectInput(e);
    RunUntilIdle();
}

void Driver::Wheel(Point surface, int notches)
{
    InputEvent e;
    e.kind = InputEvent::Kind::Wheel;
    e.pt = surface;
    e.wheelNotches = notches;
    m_ui->InjectInput(e);
    RunUntilIdle();
}

void Driver::RunUntilIdle()
{
    while (m_ui->PumpOne(false)) {
    }
}

void Driver::Advance(std::uint32_t ms)
{
    const std::uint32_t end = clock().Now() + ms;
    RunUntilIdle();
    for (;;) {
        std::uint32_t due = 0;
        // The signed difference keeps the order right when the 32-bit clock wraps: due 5 against
        // end 0xFFFFFFF0 gives +21, so it is later.
        if (!m_ui->NextDue(due) || static_cast<std::int32_t>(due - end) > 0) {
            break;
        }
        // An overdue timer runs at the current time; the clock is not set back for it.
        if (static_cast<std::int32_t>(due - clock().Now()) > 0) {
            clock().SetNow(due);
        }
        RunUntilIdle();
    }
    clock().SetNow(end);
    RunUntilIdle();
}

void Driver::OnIdle(std::function<bool()> step) { m_ui->SetIdleHook(std::move(step)); }

Window* Driver::Find(std::wstring_view className, std::wstring_view text) const
{
    return FindIn(m_ui->Top(), className, text);
}

Bitmap Driver::Snapshot(const Rect& rect) const
{
    Bitmap out = Bitmap::Create(rect.Width(), rect.Height());
    MemoryDc dc(out);
    dc.BitBlt({0, 0, rect.Width(), rect.Height()}, m_ui->Screen(), {rect.left, rect.top});
    return out;
}

int DifferingPixels(const Bitmap& a, const Bitmap& b)
{
    int count = 0;
    // Only the common area is compared, so pictures of different size can still give 0; check the
    // sizes separately.
    for (int y = 0; y < a.Height() && y < b.Height(); ++y)
        for (int x = 0; x < a.Width() && x < b.Width(); ++x)
            count += a.Pixel(x, y) != b.Pixel(x, y) ? 1 : 0;
    return count;
}

}  // namespace gui::test
