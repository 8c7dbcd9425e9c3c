/*
 * Checks the notice shown during a long operation, the guard that holds it and the two bars that
 * show progress. The guard disables the main window, puts up the notice if it has text and turns
 * steps into percents for the bar. With Close or the end of its scope it gives the main window its
 * earlier state back, and keys pressed in the meantime are dropped. The countdown bar reads shared
 * measuring times, which its test resets at the end.
 */
#include "widgets/CNotifyWnd.hpp"
#include "widgets/ProgresBar.hpp"

#include "KeyBarFixture.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace widgets;

namespace {

// Records the keys and timers that reach it.
class NotifyRecorder : public keytest::KeyRecorder {
public:
    int timers = 0;
    gui::LRESULT WindowProc(const gui::Msg& msg) override
    {
        if (msg.id == gui::WM_TIMER) {
            ++timers;
        }
        return KeyRecorder::WindowProc(msg);
    }
};

gui::InputEvent KeyEvent(gui::InputEvent::Kind kind, int vk)
{
    gui::InputEvent e;
    e.kind = kind;
    e.vk = vk;
    return e;
}

class NotifyWndTest : public keytest::MainWindowFixture {
protected:
    NotifyWndTest() : MainWindowFixture(2) {}

    const gui::Rect& Area() const { return GetGuiMetrics().contentArea; }
    int EditHeight() const { return GetGuiMetrics().editHeight; }
    int TextWidth(const std::wstring& text) const { return GetGuiMetrics().Font(GUI_FONT_DIALOG).Extent(text).cx; }
    // A text at least the width (pixels) in the notice font.
    std::wstring TextOfWidth(int width) const
    {
        std::wstring text = L"M";
        // Grows by one letter at a time, so the result passes the wanted width by about one M at
        // most.
        while (TextWidth(text) < width) {
            text += L'M';
        }
        return text;
    }
};

TEST_F(NotifyWndTest, StepsAreCountedIntoPercentsOverTheRange)
{
    struct Case {
        std::int32_t start;
        std::int32_t end;
        int steps;
        std::int32_t percent;
    };
    // A percent takes range / 100 steps, cut to a whole number and at least 1. For 0..1000 that is
    // 10, so 9 steps give 0 and 370 give 37; for 500..700 it is 2, and 5 steps give 2; for 0..50
    // it would be 0, so 1 is used and 7 steps give 7.
    const Case cases[] = {
        {0, 1000, 370, 37},
        {0, 1000, 9, 0},
        {0, 1000, 10, 1},
        {500, 700, 5, 2},
        // Below a range of 100 every step is a percent.
        {0, 50, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end) + " after " + std::to_string(c.steps));
        NotifyWndGuard guard(L"Copying", false, true, c.start, c.end);
        for (int i = 0; i < c.steps; ++i) {
            guard.Step();
        }
        EXPECT_EQ(guard.Percent(), c.percent);
        ASSERT_NE(guard.Notice(), nullptr);
        ASSERT_NE(guard.Notice()->Bar(), nullptr);
        if (c.percent > 0) {
            EXPECT_EQ(guard.Notice()->Bar()->BarText(), std::to_wstring(c.percent) + L"%");
        }
    }
}

TEST_F(NotifyWndTest, KeysOfTheOperationAreDroppedWhileQueuedTimersArrive)
{
    NotifyRecorder recorder;
    ASSERT_TRUE(recorder.Create(&main, {0, 0, 50, 50}, gui::WS_CHILD | gui::WS_VISIBLE));
    recorder.SetFocus();
    driver.RunUntilIdle();
    {
        NotifyWndGuard guard(L"Saving", false, false, 0, 100);
        // The operation runs without the loop: a key comes in and a timer falls due meanwhile.
        driver.ui().InjectInput(KeyEvent(gui::InputEvent::Kind::KeyDown, gui::VK_RETURN));
        driver.ui().InjectInput(KeyEvent(gui::InputEvent::Kind::KeyUp, gui::VK_RETURN));
        recorder.SetTimer(1, 100);
        // Moves the clock without running the loop, so the timer of 100 ms is due but still
        // undelivered when the guard ends.
        driver.clock().SetNow(driver.clock().Now() + 150);
    }
    // No loop runs between the end of the scope and these checks: the guard itself has to take out
    // the keys and deliver the timer.
    EXPECT_EQ(recorder.keys.size(), 0u);
    EXPECT_GE(recorder.timers, 1);
    recorder.KillTimer(1);

    // Without a guard the same key reaches the window.
    driver.ui().InjectInput(KeyEvent(gui::InputEvent::Kind::KeyDown, gui::VK_RETURN));
    driver.RunUntilIdle();
    EXPECT_EQ(recorder.Count(gui::WM_KEYDOWN), 1);
}

TEST_F(NotifyWndTest, MainWindowIsDisabledMeanwhileAndGetsItsStateBack)
{
    for (const bool enabledBefore : {true, false}) {
        SCOPED_TRACE(enabledBefore);
        main.Enable(enabledBefore);
        // An empty text gives no notice, yet the main window is disabled all the same.
        for (const std::wstring text : {L"Loading", L""}) {
            {
                NotifyWndGuard guard(text, false, true, 0, 100);
                EXPECT_FALSE(main.IsEnabled());
                EXPECT_EQ(guard.Notice() != nullptr, !text.empty());
                guard.Close();
                EXPECT_EQ(main.IsEnabled(), enabledBefore);
                EXPECT_EQ(guard.Notice(), nullptr);
                // Closed early: the end changes nothing more.
                main.Enable(true);
            }
            // Catches a second restore when enabledBefore is false: it would switch the window off
            // again after the Enable(true) above.
            EXPECT_TRUE(main.IsEnabled());
            main.Enable(enabledBefore);
        }
    }
    main.Enable(true);
}

TEST_F(NotifyWndTest, WithoutNoticeNothingIsCounted)
{
    NotifyWndGuard guard(L"", false, true, 0, 1000);
    // With a notice, 50 steps of 0..1000 would make 5 percent.
    for (int i = 0; i < 50; ++i) {
        guard.Step();
    }
    guard.SetPercent(40);
    EXPECT_EQ(guard.Percent(), 0);
    EXPECT_EQ(guard.Notice(), nullptr);
}

TEST_F(NotifyWndTest, NoticeIsSizedToItsTextWithinTheScreenArea)
{
    const int areaWidth = Area().Width();
    const std::wstring medium = TextOfWidth(areaWidth / 2);
    struct Case {
        const char* name;
        std::wstring text;
        int width;
    };
    // For an area 1000 wide the least width is 200, a text of 500 gives 625, and one of 1200 would
    // give 1500 but stops at 1000.
    const Case cases[] = {
        {"short: a fifth of the area", L"a", areaWidth / 5},
        {"medium: 5/4 of the text", medium, TextWidth(medium) * 5 / 4},
        {"too wide: the area", TextOfWidth(areaWidth + 200), areaWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNotifyWnd notice(c.text, false, false);
        ASSERT_TRUE(notice.IsLive());
        EXPECT_EQ(notice.NormalRect().Width(), c.width);
        EXPECT_EQ(notice.NormalRect().Height(), 3 * EditHeight());
        EXPECT_FALSE(notice.IsEnabled());
    }
}

TEST_F(NotifyWndTest, NoticeStandsCentredOrInTheBottomRightCorner)
{
    const gui::Rect& area = Area();
    const int h = EditHeight();
    {
        CNotifyWnd notice(L"Exporting", true, true);
        const gui::Rect r = notice.NormalRect();
        EXPECT_EQ(r.right, area.right);
        EXPECT_EQ(r.bottom, area.bottom);
        // One edit height more than a notice without a bar.
        EXPECT_EQ(r.Height(), 4 * h);
        ASSERT_NE(notice.Bar(), nullptr);
        // With h = 40 the bar runs from 85 to 115 in a notice 160 high, 10 pixels in from both
        // sides.
        EXPECT_EQ(notice.Bar()->NormalRect(), (gui::Rect{10, 2 * h + 5, r.Width() - 10, 2 * h + 5 + 3 * h / 4}));
    }
    {
        CNotifyWnd notice(L"Exporting", false, false);
        const gui::Rect r = notice.NormalRect();
        EXPECT_EQ(r.left, area.left + (area.Width() - r.Width()) / 2);
        EXPECT_EQ(r.top, area.top + (area.Height() - r.Height()) / 2);
        EXPECT_EQ(notice.Bar(), nullptr);
        notice.SetPercent(50);  // no bar: nothing happens
    }
}

TEST_F(NotifyWndTest, NoticeDrawsItsSecondLineOnlyWhenSet)
{
    CNotifyWnd notice(L"Copying", false, false);
    // Needs a copy, because setting the second line redraws the picture.
    const gui::Bitmap before = notice.Picture().Clone();
    notice.SetSubText(L"file 3 of 7");
    EXPECT_EQ(notice.SubText(), L"file 3 of 7");
    const gui::Rect r = notice.ClientRectangle();
    bool changed = false;
    // The second line belongs in the lower half, so just that part is compared.
    for (int y = r.Height() / 2; y < r.Height() && !changed; ++y) {
        for (int x = 0; x < r.Width() && !changed; ++x) {
            changed = before.Pixel(x, y) != notice.Picture().Pixel(x, y);
        }
    }
    EXPECT_TRUE(changed);
}

// The percent bar is a child window over the notice: the text stands above it, not under it.
TEST_F(NotifyWndTest, TextOfANoticeWithABarStandsAboveTheBar)
{
    CNotifyWnd notice(L"Export to csv", false, true);
    ASSERT_NE(notice.Bar(), nullptr);
    const int barTop = notice.Bar()->NormalRect().top;
    const gui::Rect r = notice.ClientRectangle();
    const gui::Bitmap& picture = notice.Picture();
    // Taken near the top edge, above the text and inside the outermost pixels; it counts as
    // background for the search below.
    const gui::COLORREF face = picture.Pixel(r.Width() / 2, 2);
    // Start values that any drawn pixel replaces; if none is found, textBottom stays -1 and the
    // ASSERT below stops the test.
    int textTop = r.Height();
    int textBottom = -1;
    // The outermost pixels are left out, as a border there would count as text.
    for (int y = 1; y + 1 < r.Height(); ++y) {
        for (int x = 1; x + 1 < r.Width(); ++x) {
            if (picture.Pixel(x, y) != face) {
                textTop = std::min(textTop, y);
                textBottom = std::max(textBottom, y);
            }
        }
    }
    ASSERT_GE(textBottom, 0) << "the text is drawn";
    EXPECT_LT(textBottom, barTop) << "no text line under the bar";
    EXPECT_GE(textTop, EditHeight() / 2);
}

TEST_F(NotifyWndTest, BarFillsItsShareOfTheFrame)
{
    const gui::Brush fill = gui::Brush::Solid(gui::Rgb(0, 0, 255));
    ProgresBar bar;
    ASSERT_TRUE(bar.Create(&main, 20, 20, 221, 40, &fill));
    EXPECT_EQ(bar.FrameRect(), (gui::Rect{0, 0, 201, 20}));
    // At 0 the bar is empty but still starts inside the frame line of 1 pixel.
    EXPECT_EQ(bar.BarRect(), (gui::Rect{1, 1, 1, 20}));
    bar.SetValue(50, L"");
    // 201 * 50 / 100, cut to a whole pixel.
    EXPECT_EQ(bar.BarRect().right, 100);
    EXPECT_EQ(bar.Picture().Pixel(50, 10), gui::Rgb(0, 0, 255));
    EXPECT_EQ(bar.Picture().Pixel(150, 10), gui::Rgb(255, 255, 255));
    bar.SetValue(100, L"done");
    EXPECT_EQ(bar.BarRect().right, 201);
    EXPECT_EQ(bar.BarText(), L"done");
}

TEST_F(NotifyWndTest, CountDownShowsTheMeasuringSeconds)
{
    const gui::Brush fill = gui::Brush::Solid(gui::Rgb(0, 255, 0));
    MeasCountDownWnd bar;
    ASSERT_TRUE(bar.Create(&main, 0, 0, 300, 20, &fill));
    struct Case {
        double total;
        std::int32_t shownTotal;
    };
    // Totals below 1 show 1, which keeps elapsed / total defined; 9.5 shows 10, and 1e12 stops at
    // the largest signed 32-bit value.
    for (const Case c : {Case{0.4, 1}, Case{0.0, 1}, Case{-3.0, 1}, Case{9.5, 10}, Case{1e12, 2147483647}}) {
        SCOPED_TRACE(c.total);
        MeasCountDown::SetForTest(c.total, 0);
        bar.Start();
        EXPECT_EQ(bar.TotalSeconds(), c.shownTotal);
        EXPECT_EQ(bar.BarText(), L"0s/" + std::to_wstring(c.shownTotal) + L"s");
    }

    MeasCountDown::SetForTest(10.0, 0);
    bar.Start();
    MeasCountDown::SetForTest(10.0, 3);
    // Called directly, so the test need not wait for a timer. The bar then reaches 300 * 3 / 10 =
    // 90.
    bar.OnTimer();
    EXPECT_EQ(bar.BarText(), L"3s/10s");
    EXPECT_EQ(bar.BarRect().right, 90);
    // Past the expected time the bar stays inside its frame.
    MeasCountDown::SetForTest(10.0, 14);
    bar.OnTimer();
    EXPECT_EQ(bar.BarText(), L"14s/10s");
    EXPECT_EQ(bar.BarRect().right, 300);
    // The measuring times are shared state, so later tests must not find these values.
    MeasCountDown::Reset();
}

}  // namespace
