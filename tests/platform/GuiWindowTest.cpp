#include "support/GuiDriver.hpp"

#include "platform/gui/Window.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace gui {
namespace {

using test::Driver;

// Records the messages it gets as "name:id" lines into a shared log.
class Recorder : public Window {
public:
    Recorder(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}

    LRESULT WindowProc(const Msg& msg) override
    {
        std::string what;
        switch (msg.id) {
        case WM_CREATE: what = "create"; break;
        case WM_DESTROY: what = "destroy"; break;
        case WM_NCDESTROY: what = "ncdestroy"; break;
        case WM_SIZE: what = "size"; break;
        case WM_MOVE: what = "move"; break;
        case WM_SHOWWINDOW: what = msg.wParam ? "show" : "hide"; break;
        case WM_PAINT: what = "paint"; break;
        case WM_ERASEBKGND: what = "erase"; break;
        case WM_TIMER: what = "timer" + std::to_string(msg.wParam); break;
        case WM_KEYDOWN: what = "keydown" + std::to_string(msg.wParam) + ((msg.lParam & (1 << 30)) ? "r" : ""); break;
        case WM_SYSKEYDOWN: what = "syskeydown" + std::to_string(msg.wParam); break;
        case WM_KEYUP: what = "keyup" + std::to_string(msg.wParam); break;
        case WM_CHAR: what = "char" + std::to_string(msg.wParam); break;
        case WM_SETFOCUS: what = "setfocus"; break;
        case WM_KILLFOCUS: what = "killfocus"; break;
        case WM_LBUTTONDOWN: what = "ldown"; break;
        case WM_LBUTTONUP: what = "lup"; break;
        case WM_LBUTTONDBLCLK: what = "ldbl"; break;
        case WM_MOUSEMOVE: what = "mousemove"; break;
        case WM_MOUSEWHEEL: what = "wheel"; break;
        case WM_CAPTURECHANGED: what = "capturechanged"; break;
        case WM_WINDOWPOSCHANGED: what = "poschanged"; break;
        case WM_ENABLE: what = msg.wParam ? "enable" : "disable"; break;
        default: what = "msg" + std::to_string(msg.id);
        }
        if (record) {
            m_log.push_back(m_name + ":" + what);
        }
        if (onMessage && onMessage(msg)) {
            return 0;
        }
        return Window::WindowProc(msg);
    }

    void OnPaint(PaintDc& dc) override
    {
        if (fill) {
            dc.FillSolid(ClientRect(), *fill);
        }
        paintRects.push_back(dc.PaintRect());
    }

    bool PreTranslateMessage(Msg& msg) override { return preTranslate && preTranslate(msg); }

    bool record = true;
    std::optional<COLORREF> fill;
    std::vector<Rect> paintRects;
    std::function<bool(const Msg&)> onMessage;
    std::function<bool(Msg&)> preTranslate;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

struct GuiWindowTest : ::testing::Test {
    Driver driver;
    std::vector<std::string> log;
    TopWindow top;

    void SetUp() override { ASSERT_TRUE(top.CreateTop({100, 50, 500, 350}, WS_VISIBLE | WS_CLIPCHILDREN, L"test")); }

    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

using Lines = std::vector<std::string>;

TEST_F(GuiWindowTest, CreateShowMoveDestroyInOrder)
{
    Recorder parent(log, "p"), child(log, "c");
    ASSERT_TRUE(parent.Create(&top, {0, 0, 100, 100}, WS_CHILD | WS_VISIBLE, 1));
    ASSERT_TRUE(child.Create(&parent, {10, 10, 50, 50}, WS_CHILD, 2));
    EXPECT_EQ(Take(), (Lines{"p:create", "p:size", "p:move", "p:show", "c:create", "c:size", "c:move"}));
    child.Show(true);
    child.Move({20, 10, 80, 50});
    EXPECT_EQ(Take(), (Lines{"c:show", "c:poschanged", "c:move", "c:size"}));
    driver.RunUntilIdle();
    EXPECT_EQ(Take(), (Lines{"p:paint", "p:erase", "c:paint", "c:erase"}));
    parent.DestroyWindow();
    EXPECT_EQ(Take(), (Lines{"p:destroy", "c:destroy", "c:ncdestroy", "p:ncdestroy"}));
    EXPECT_FALSE(child.IsLive());
    EXPECT_FALSE(top.FirstChild());
}

TEST_F(GuiWindowTest, PaintIsClippedByHigherSiblingsAndChildren)
{
    Recorder low(log, "low"), high(log, "high");
    low.record = high.record = false;
    low.fill = Rgb(255, 0, 0);
    high.fill = Rgb(0, 0, 255);
    ASSERT_TRUE(low.Create(&top, {0, 0, 100, 100}, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 1));
    ASSERT_TRUE(high.Create(&top, {50, 50, 150, 150}, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 2));
    // A new child goes to the bottom: bring "high" above "low".
    high.BringToTop();
    driver.RunUntilIdle();
    Bitmap& screen = driver.ui().Screen();
    EXPECT_EQ(screen.Pixel(75, 75), Rgb(0, 0, 255));
    EXPECT_EQ(screen.Pixel(25, 25), Rgb(255, 0, 0));
    EXPECT_EQ(screen.Pixel(200, 200), Rgb(0, 0, 0));
    // Repainting the lower one leaves the overlap to the higher one.
    low.Invalidate();
    driver.RunUntilIdle();
    EXPECT_EQ(screen.Pixel(75, 75), Rgb(0, 0, 255));
    EXPECT_EQ(low.paintRects.back(), (Rect{0, 0, 100, 100}));
    // A partial invalidation paints only its part.
    high.paintRects.clear();
    high.InvalidateRect({10, 10, 20, 20});
    driver.RunUntilIdle();
    ASSERT_EQ(high.paintRects.size(), 1u);
    EXPECT_EQ(high.paintRects[0], (Rect{10, 10, 20, 20}));
    // Hidden, the lower one shows through again.
    high.Show(false);
    driver.RunUntilIdle();
    EXPECT_EQ(screen.Pixel(75, 75), Rgb(255, 0, 0));
    EXPECT_EQ(screen.Pixel(120, 120), Rgb(0, 0, 0));
    EXPECT_GT(driver.ui().PresentCount(), 0);
}

// A form built inside a hidden window (a dialog filled before it shows): when the window shows,
// the controls of a clipping child paint too, also those that were moved while hidden; and when
// the window paints again over them.
TEST_F(GuiWindowTest, ShowingOrPaintingAWindowPaintsEveryWindowUnderIt)
{
    Recorder dialog(log, "dialog"), page(log, "page"), field(log, "field");
    dialog.record = page.record = field.record = false;
    dialog.fill = Rgb(255, 0, 0);
    page.fill = Rgb(0, 255, 0);
    field.fill = Rgb(0, 0, 255);
    ASSERT_TRUE(dialog.Create(&top, {0, 0, 200, 200}, WS_CHILD | WS_CLIPSIBLINGS, 1));
    ASSERT_TRUE(page.Create(&dialog, {}, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 2));
    ASSERT_TRUE(field.Create(&page, {}, WS_CHILD | WS_VISIBLE, 3));
    page.Move({10, 10, 190, 190}, true);
    field.Move({20, 20, 60, 40}, true);
    driver.RunUntilIdle();
    EXPECT_TRUE(field.paintRects.empty());
    dialog.Show(true);
    driver.RunUntilIdle();
    ASSERT_EQ(field.paintRects.size(), 1u);
    EXPECT_EQ(field.paintRects[0], (Rect{0, 0, 40, 20}));
    Bitmap& screen = driver.ui().Screen();
    EXPECT_EQ(screen.Pixel(40, 30), Rgb(0, 0, 255));
    EXPECT_EQ(screen.Pixel(100, 100), Rgb(0, 255, 0));
    EXPECT_EQ(screen.Pixel(5, 5), Rgb(255, 0, 0));
    // Shown once more while visible: nothing to do.
    dialog.Show(true);
    driver.RunUntilIdle();
    EXPECT_EQ(field.paintRects.size(), 1u);
    // The dialog does not clip its children: painting it covers the page and the page's field,
    // so both paint again after it although the page clips its own.
    dialog.Invalidate(true);
    driver.RunUntilIdle();
    EXPECT_EQ(field.paintRects.size(), 2u);
    EXPECT_EQ(screen.Pixel(40, 30), Rgb(0, 0, 255));
    EXPECT_EQ(screen.Pixel(100, 100), Rgb(0, 255, 0));
}

TEST_F(GuiWindowTest, AClosedWindowsAreaIsDrawnAgainOverAChildPaintedEarly)
{
    // The layout of the main window: a screen (a child drawing its own picture) and a menu over
    // it, both children of a parent that paints its background without clipping its children.
    Recorder parent(log, "parent"), screenWnd(log, "screen"), menu(log, "menu");
    parent.record = screenWnd.record = menu.record = false;
    parent.fill = Rgb(128, 128, 128);
    screenWnd.fill = Rgb(0, 128, 0);
    menu.fill = Rgb(255, 255, 255);
    ASSERT_TRUE(parent.Create(&top, {0, 0, 300, 300}, WS_CHILD | WS_VISIBLE, 1));
    ASSERT_TRUE(screenWnd.Create(&parent, {0, 0, 300, 300}, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 2));
    ASSERT_TRUE(menu.Create(&parent, {50, 50, 150, 150}, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 3));
    menu.BringToTop();
    driver.RunUntilIdle();
    Bitmap& screen = driver.ui().Screen();
    ASSERT_EQ(screen.Pixel(100, 100), Rgb(255, 255, 255));
    // The menu closes and the screen draws itself at once (as a screen does when it takes the
    // focus back), before the parent's pending paint of the closed area.
    menu.DestroyWindow();
    screenWnd.Invalidate();
    screenWnd.Update();
    driver.RunUntilIdle();
    EXPECT_EQ(screen.Pixel(100, 100), Rgb(0, 128, 0));
    EXPECT_EQ(screen.Pixel(60, 140), Rgb(0, 128, 0));
    EXPECT_EQ(screen.Pixel(250, 250), Rgb(0, 128, 0));
}

TEST_F(GuiWindowTest, TimersFireByIdAndPeriodWithoutPilingUp)
{
    Recorder w(log, "w");
    ASSERT_TRUE(w.Create(&top, {0, 0, 10, 10}, WS_CHILD, 1));
    Take();
    w.SetTimer(5, 100);
    w.SetTimer(123, 250);
    driver.Advance(99);
    EXPECT_TRUE(Take().empty());
    driver.Advance(1);
    EXPECT_EQ(Take(), (Lines{"w:timer5"}));
    driver.Advance(150);
    EXPECT_EQ(Take(), (Lines{"w:timer5", "w:timer123"}));
    // Setting an existing timer again restarts it.
    w.SetTimer(5, 1000);
    driver.Advance(999);
    EXPECT_EQ(Take(), (Lines{"w:timer123", "w:timer123", "w:timer123"}));
    EXPECT_TRUE(w.KillTimer(123));
    EXPECT_FALSE(w.KillTimer(123));
    // A late loop gets one message per timer, not the missed ones.
    driver.clock().SetNow(driver.clock().Now() + 5000);
    driver.RunUntilIdle();
    EXPECT_EQ(Take(), (Lines{"w:timer5"}));
    w.DestroyWindow();
    Take();
    driver.Advance(5000);
    EXPECT_TRUE(Take().empty());
}

TEST_F(GuiWindowTest, FocusFollowsEnableRules)
{
    Recorder a(log, "a"), b(log, "b"), panel(log, "panel");
    ASSERT_TRUE(panel.Create(&top, {0, 0, 200, 200}, WS_CHILD | WS_VISIBLE, 1));
    ASSERT_TRUE(a.Create(&panel, {0, 0, 10, 10}, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 2));
    ASSERT_TRUE(b.Create(&panel, {0, 20, 10, 30}, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 3));
    Take();
    EXPECT_TRUE(a.SetFocus());
    EXPECT_TRUE(b.SetFocus());
    EXPECT_EQ(Take(), (Lines{"a:setfocus", "a:killfocus", "b:setfocus"}));
    EXPECT_EQ(panel.NextTabItem(&a), &b);
    EXPECT_EQ(panel.NextTabItem(&b), &a);
    EXPECT_EQ(panel.NextTabItem(&a, true), &b);
    // No focus moves under a disabled parent; the child that has it keeps it.
    panel.Enable(false);
    EXPECT_EQ(Window::GetFocus(), &b);
    EXPECT_FALSE(a.SetFocus());
    panel.Enable(true);
    EXPECT_TRUE(a.SetFocus());
    // Disabling the focus window itself takes the focus away.
    a.Enable(false);
    EXPECT_EQ(Window::GetFocus(), nullptr);
    a.Enable(true);
    EXPECT_TRUE(a.SetFocus());
    b.Enable(false);
    EXPECT_EQ(panel.NextTabItem(&a), &a);
    // Destroying the focus window leaves no dangling focus.
    a.DestroyWindow();
    EXPECT_EQ(Window::GetFocus(), nullptr);
}

TEST_F(GuiWindowTest, KeysGoToFocusThroughPreTranslateAndPairWithChars)
{
    Recorder parent(log, "p"), edit(log, "e");
    ASSERT_TRUE(parent.Create(&top, {0, 0, 100, 100}, WS_CHILD | WS_VISIBLE, 1));
    ASSERT_TRUE(edit.Create(&parent, {0, 0, 50, 20}, WS_CHILD | WS_VISIBLE, 2));
    std::vector<std::string> chain;
    parent.preTranslate = [&](Msg& m) {
        chain.push_back("p");
        return m.id == WM_KEYDOWN && m.wParam == VK_F13;
    };
    edit.preTranslate = [&](Msg&) {
        chain.push_back("e");
        return false;
    };
    edit.SetFocus();
    driver.RunUntilIdle();
    Take();
    driver.Press('A', 0, L"a");
    EXPECT_EQ(Take(), (Lines{"e:keydown65", "e:char97", "e:keyup65"}));
    EXPECT_EQ(chain, (Lines{"e", "p", "e", "p", "e", "p"}));
    // Consumed by the parent's PreTranslateMessage: the window never sees it, no character.
    driver.Press(VK_F13);
    EXPECT_EQ(Take(), (Lines{"e:keyup" + std::to_string(VK_F13)}));
    // Keys that type control characters, and posted letter codes without text.
    driver.Press(VK_RETURN);
    driver.Press(VK_BACK);
    driver.Press('7');
    EXPECT_EQ(Take(), (Lines{"e:keydown13", "e:char13", "e:keyup13", "e:keydown8", "e:char8", "e:keyup8",
                             "e:keydown55", "e:char55", "e:keyup55"}));
    // F10 is a system key.
    driver.Press(VK_F10);
    EXPECT_EQ(Take().front(), "e:syskeydown121");
    EXPECT_TRUE(driver.ui().IsKeyDown(VK_F10) == false);
}

TEST_F(GuiWindowTest, HeldKeyRepeatsOnTheLayersClock)
{
    Recorder w(log, "w");
    ASSERT_TRUE(w.Create(&top, {0, 0, 10, 10}, WS_CHILD | WS_VISIBLE, 1));
    w.SetFocus();
    driver.RunUntilIdle();
    driver.ui().SetKeyRepeat(500, 33);
    Take();
    driver.KeyDown(VK_DOWN);
    EXPECT_TRUE(driver.ui().IsKeyDown(VK_DOWN));
    // The system's own repeats are ignored.
    InputEvent osRepeat;
    osRepeat.kind = InputEvent::Kind::KeyDown;
    osRepeat.vk = VK_DOWN;
    osRepeat.osRepeat = true;
    driver.ui().InjectInput(osRepeat);
    driver.Advance(499);
    EXPECT_EQ(Take(), (Lines{"w:keydown40"}));
    driver.Advance(1 + 33 * 3);
    driver.KeyUp(VK_DOWN);
    EXPECT_EQ(Take(), (Lines{"w:keydown40r", "w:keydown40r", "w:keydown40r", "w:keydown40r", "w:keyup40"}));
    driver.Advance(1000);
    EXPECT_TRUE(Take().empty());
}

TEST_F(GuiWindowTest, MouseHitsTopmostEnabledChildAndCaptureOverrides)
{
    Recorder a(log, "a"), b(log, "b");
    ASSERT_TRUE(a.Create(&top, {0, 0, 100, 100}, WS_CHILD | WS_VISIBLE, 1));
    ASSERT_TRUE(b.Create(&top, {50, 50, 150, 150}, WS_CHILD | WS_VISIBLE, 2));
    b.BringToTop();
    driver.RunUntilIdle();
    a.record = b.record = true;
    Take();
    driver.Click({60, 60});
    EXPECT_EQ(Take(), (Lines{"b:ldown", "b:lup"}));
    driver.Click({60, 60});
    EXPECT_EQ(Take(), (Lines{"b:ldbl", "b:lup"}));
    driver.Advance(600);
    b.Enable(false);
    driver.RunUntilIdle();
    Take();
    driver.Click({60, 60});
    EXPECT_EQ(Take(), (Lines{"a:ldown", "a:lup"}));
    b.Enable(true);
    a.SetCapture();
    driver.RunUntilIdle();
    Take();
    driver.Advance(600);
    driver.Click({140, 140});
    EXPECT_EQ(Take(), (Lines{"a:ldown", "a:lup"}));
    b.SetCapture();
    EXPECT_EQ(Take(), (Lines{"a:capturechanged"}));
    Window::ReleaseCapture();
    EXPECT_EQ(Take(), (Lines{"b:capturechanged"}));
    // The wheel goes to the focus window and on to its parent when not handled.
    a.SetFocus();
    Take();
    driver.Wheel({10, 10}, -1);
    EXPECT_EQ(Take(), (Lines{"a:wheel"}));
}

TEST_F(GuiWindowTest, WaitingMessagesAndPendingUpdateCanBeAsked)
{
    Recorder a(log, "a"), b(log, "b");
    ASSERT_TRUE(a.Create(&top, {0, 0, 100, 100}, WS_CHILD | WS_VISIBLE, 1));
    ASSERT_TRUE(b.Create(&top, {100, 0, 200, 100}, WS_CHILD | WS_VISIBLE, 2));
    driver.RunUntilIdle();
    EXPECT_FALSE(a.IsUpdatePending());
    a.InvalidateRect({10, 10, 20, 20}, false);
    EXPECT_TRUE(a.IsUpdatePending());
    EXPECT_FALSE(b.IsUpdatePending());
    driver.RunUntilIdle();
    EXPECT_FALSE(a.IsUpdatePending());

    Ui& ui = driver.ui();
    InputEvent move;
    move.kind = InputEvent::Kind::MouseMove;
    move.pt = {150, 50};
    ui.InjectInput(move);
    EXPECT_TRUE(ui.IsMessageWaiting(b.handle(), WM_MOUSEMOVE));
    EXPECT_FALSE(ui.IsMessageWaiting(a.handle(), WM_MOUSEMOVE));
    EXPECT_FALSE(ui.IsMessageWaiting(b.handle(), WM_MOUSEWHEEL));
    ASSERT_TRUE(a.Post(WM_APP + 7));
    EXPECT_TRUE(ui.IsMessageWaiting(a.handle(), WM_APP + 7));
    driver.RunUntilIdle();
    EXPECT_FALSE(ui.IsMessageWaiting(b.handle(), WM_MOUSEMOVE));
    EXPECT_FALSE(ui.IsMessageWaiting(a.handle(), WM_APP + 7));
}

TEST_F(GuiWindowTest, ModalLoopsNestAndEndInOrder)
{
    Recorder outer(log, "outer"), inner(log, "inner");
    ASSERT_TRUE(outer.Create(&top, {0, 0, 100, 100}, WS_CHILD | WS_VISIBLE, 1));
    std::vector<std::string> results;
    outer.onMessage = [&](const Msg& m) {
        if (m.id == WM_APP + 1) {
            EXPECT_TRUE(inner.Create(&top, {0, 0, 50, 50}, WS_CHILD | WS_VISIBLE, 2));
            inner.SetFocus();
            results.push_back("inner=" + std::to_string(inner.RunModalLoop()));
            EXPECT_TRUE(outer.InModalLoop());
            return true;
        }
        if (m.id == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
            outer.EndModalLoop(7);
        }
        return false;
    };
    inner.onMessage = [&](const Msg& m) {
        if (m.id == WM_KEYDOWN && m.wParam == VK_RETURN) {
            inner.EndModalLoop(1);
        }
        return false;
    };
    // Scripted keys: one per idle step.
    std::vector<std::function<void()>> script = {
        [&] { outer.Post(WM_APP + 1); },
        [&] { driver.ui().InjectInput({InputEvent::Kind::KeyDown, VK_RETURN}); },
        [&] { outer.SetFocus(); },
        [&] { driver.ui().InjectInput({InputEvent::Kind::KeyDown, VK_ESCAPE}); },
    };
    std::size_t step = 0;
    driver.OnIdle([&] {
        if (step >= script.size()) {
            return false;
        }
        script[step++]();
        return true;
    });
    outer.SetFocus();
    results.push_back("outer=" + std::to_string(outer.RunModalLoop()));
    EXPECT_EQ(results, (Lines{"inner=1", "outer=7"}));
    EXPECT_FALSE(outer.InModalLoop());
    EXPECT_TRUE(driver.StarvedReports().empty());
}

// A modal loop waits for a worker that posts late (a loaded machine), with nothing scheduled or
// with a clock's timer ticking meanwhile: neither the wake left by a message it has already
// handled nor the fake clock running ahead over the ticks may make it give up as starved.
TEST_F(GuiWindowTest, ModalLoopWaitsForALateWorker)
{
    for (const bool ticking : {false, true}) {
        SCOPED_TRACE(ticking ? "a timer ticking every second" : "nothing scheduled");
        Recorder w(log, "w");
        w.record = false;
        ASSERT_TRUE(w.Create(&top, {0, 0, 100, 100}, WS_CHILD | WS_VISIBLE, 1));
        if (ticking) {
            w.SetTimer(1, 1000);
        }
        std::thread worker;
        w.onMessage = [&](const Msg& m) {
            if (m.id == WM_APP + 1) {
                // Handled from the queue, so its post's wake is still pending when the loop next waits.
                worker = std::thread([&w] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a slow job, not a synchronisation
                    w.Post(WM_APP + 2);
                });
                return true;
            }
            if (m.id == WM_APP + 2) {
                w.EndModalLoop(5);
                return true;
            }
            return false;
        };
        ASSERT_TRUE(w.Post(WM_APP + 1));
        EXPECT_EQ(w.RunModalLoop(), 5);
        worker.join();
        EXPECT_TRUE(driver.StarvedReports().empty());
    }
}

TEST_F(GuiWindowTest, ModalLoopEndsWithTwoWhenItsWindowDiesOrCloses)
{
    Recorder dlg(log, "dlg");
    ASSERT_TRUE(dlg.Create(&top, {0, 0, 100, 100}, WS_CHILD | WS_VISIBLE, 1));
    driver.OnIdle([&] {
        if (!dlg.IsLive()) {
            return false;
        }
        dlg.Post(WM_CLOSE);
        return true;
    });
    EXPECT_EQ(dlg.RunModalLoop(), 2);
    EXPECT_TRUE(dlg.IsLive());
    bool destroyed = false;
    driver.OnIdle([&] {
        if (destroyed) {
            return false;
        }
        destroyed = true;
        dlg.DestroyWindow();
        return true;
    });
    EXPECT_EQ(dlg.RunModalLoop(), 2);
}

TEST_F(GuiWindowTest, PostsFromWorkersArriveInOrderAndDeadHandlesAreDropped)
{
    Recorder w(log, "w");
    ASSERT_TRUE(w.Create(&top, {0, 0, 10, 10}, WS_CHILD, 1));
    std::vector<WPARAM> got;
    w.onMessage = [&](const Msg& m) {
        if (m.id == WM_APP + 0x14) {
            got.push_back(m.wParam);
            if (got.size() == 100) {
                w.EndModalLoop(0);
            }
        }
        return false;
    };
    const Handle h = w.handle();
    Ui& ui = driver.ui();
    std::thread worker([&ui, h] {
        for (WPARAM i = 0; i < 100; ++i) {
            ui.PostMessage(h, WM_APP + 0x14, i, 0);
        }
    });
    EXPECT_EQ(w.RunModalLoop(), 0);
    worker.join();
    ASSERT_EQ(got.size(), 100u);
    for (WPARAM i = 0; i < 100; ++i) {
        EXPECT_EQ(got[i], i);
    }
    std::atomic<bool> taskRan{false};
    std::thread([&ui, &taskRan] { ui.PostTask([&taskRan] { taskRan = true; }); }).join();
    driver.RunUntilIdle();
    EXPECT_TRUE(taskRan);
    w.DestroyWindow();
    EXPECT_FALSE(ui.PostMessage(h, WM_APP + 1, 0, 0));
}

TEST_F(GuiWindowTest, DrainDropsInputButHandlesPostsPaintAndTimers)
{
    Recorder w(log, "w");
    ASSERT_TRUE(w.Create(&top, {0, 0, 10, 10}, WS_CHILD | WS_VISIBLE, 1));
    w.SetFocus();
    driver.RunUntilIdle();
    w.SetTimer(1, 10);
    driver.clock().SetNow(driver.clock().Now() + 10);
    Take();
    driver.ui().InjectInput({InputEvent::Kind::KeyDown, 'X'});
    w.Post(WM_APP + 3);
    w.Post(WM_KEYDOWN, VK_F1);
    w.Invalidate(false);
    driver.ui().DrainDroppingInput();
    EXPECT_EQ(Take(), (Lines{"w:msg" + std::to_string(WM_APP + 3), "w:paint", "w:timer1"}));
    driver.RunUntilIdle();
    EXPECT_TRUE(Take().empty());
}

TEST_F(GuiWindowTest, CloseFromTheWindowManagerRespectsTheCloseCommand)
{
    top.EnableCloseCommand(false);
    driver.ui().InjectInput({InputEvent::Kind::Close});
    driver.RunUntilIdle();
    EXPECT_TRUE(top.IsLive());
    EXPECT_FALSE(top.EnableCloseCommand(true));
    driver.ui().InjectInput({InputEvent::Kind::Close});
    driver.RunUntilIdle();
    EXPECT_FALSE(top.IsLive());
}

// A top window that hears the system's close command whatever the state of its close command.
class ClosingTop : public TopWindow {
public:
    LRESULT WindowProc(const Msg& msg) override
    {
        if (msg.id == WM_SYSCOMMAND) {
            requests.push_back(static_cast<UINT>(msg.wParam));
        }
        return TopWindow::WindowProc(msg);
    }
    std::vector<UINT> requests;
};

// The window manager's close is never lost on the way: it reaches the top window as the close
// command while that is off too, and only the default handling drops it then.
TEST(GuiTopWindowTest, TheWindowManagersCloseReachesTheTopWindowWhileItsCommandIsOff)
{
    Driver driver;
    ClosingTop top;
    ASSERT_TRUE(top.CreateTop({100, 50, 500, 350}, WS_VISIBLE, L"test"));
    top.EnableCloseCommand(false);
    driver.ui().InjectInput({InputEvent::Kind::Close});
    driver.RunUntilIdle();
    EXPECT_EQ(top.requests, std::vector<UINT>{SC_CLOSE});
    EXPECT_TRUE(top.IsLive());
    top.EnableCloseCommand(true);
    driver.ui().InjectInput({InputEvent::Kind::Close});
    driver.RunUntilIdle();
    EXPECT_EQ(top.requests.size(), 2u);
    EXPECT_FALSE(top.IsLive());
}

// A handler can tell whether the loop that called it is the outermost one.
TEST_F(GuiWindowTest, ThePumpDepthCountsTheLoopsOnTheStack)
{
    Recorder outer(log, "outer"), inner(log, "inner");
    ASSERT_TRUE(outer.Create(&top, {0, 0, 100, 100}, WS_CHILD | WS_VISIBLE, 1));
    ASSERT_TRUE(inner.Create(&top, {0, 0, 50, 50}, WS_CHILD | WS_VISIBLE, 2));
    std::vector<int> depths;
    outer.onMessage = [&](const Msg& m) {
        if (m.id == WM_APP + 1) {
            depths.push_back(driver.ui().PumpDepth());
            inner.Post(WM_APP + 2);
            inner.RunModalLoop();
            return true;
        }
        return false;
    };
    inner.onMessage = [&](const Msg& m) {
        if (m.id == WM_APP + 2) {
            depths.push_back(driver.ui().PumpDepth());
            inner.EndModalLoop(1);
            return true;
        }
        return false;
    };
    outer.Post(WM_APP + 1);
    driver.RunUntilIdle();
    EXPECT_EQ(depths, (std::vector<int>{1, 2}));
    EXPECT_EQ(driver.ui().PumpDepth(), 0);
}

TEST_F(GuiWindowTest, GeometryConvertsBetweenClientAndScreen)
{
    Recorder a(log, "a"), b(log, "b");
    ASSERT_TRUE(a.Create(&top, {10, 20, 110, 120}, WS_CHILD | WS_VISIBLE, 1));
    ASSERT_TRUE(b.Create(&a, {5, 5, 15, 15}, WS_CHILD | WS_VISIBLE, 7));
    EXPECT_EQ(b.WindowRect(), (Rect{115, 75, 125, 85}));
    EXPECT_EQ(b.ClientToScreen(Point{1, 2}), (Point{116, 77}));
    EXPECT_EQ(b.ScreenToClient(Point{116, 77}), (Point{1, 2}));
    EXPECT_EQ(b.NormalRect(), (Rect{5, 5, 15, 15}));
    EXPECT_EQ(a.ChildById(7), &b);
    b.SetPos(ZPos::NoChange, {1, 1, 0, 0}, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(b.NormalRect(), (Rect{1, 1, 11, 11}));
    // The top window's move reaches the backend and the screen surface.
    top.MoveTop({0, 0, 320, 200});
    EXPECT_EQ(driver.backend().Client(), (Rect{0, 0, 320, 200}));
    EXPECT_EQ(driver.ui().Screen().Width(), 320);
}

TEST(GuiUiTest, WithoutSessionModalLoopsReturnAtOnce)
{
    Ui::Start(std::make_unique<HeadlessBackend>(Size{100, 100}, false), std::make_unique<FakeClock>());
    {
        Window w;
        ASSERT_TRUE(w.Create(nullptr, {0, 0, 10, 10}, 0));
        EXPECT_EQ(w.RunModalLoop(), 2);
    }
    Ui::Stop();
}

}  // namespace
}  // namespace gui
