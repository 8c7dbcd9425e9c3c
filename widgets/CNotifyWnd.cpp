/*
 * Shows a small notice while a long operation runs on the user-interface thread, and keeps the
 * main window disabled meanwhile. The guard's constructor disables the main window and creates the
 * notice, Step and SetPercent pass progress on to its bar, and Close undoes both before the
 * destructor drains the queue. Since the operation holds the thread, the notice copies a changed
 * text to the screen at once and does not wait for a paint message.
 */
#include "widgets/CNotifyWnd.hpp"

#include "text/TextCatalogue.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>

namespace widgets {

namespace {

gui::Window* MainWindow()
{
    gui::Ui* ui = gui::Ui::Get();
    return ui ? ui->Top() : nullptr;
}

}  // namespace

CNotifyWnd::CNotifyWnd(std::wstring text, bool bottomRight, bool withPercent) : m_text(std::move(text))
{
    // Created with an empty rectangle; the real one follows with Move. Without a main window, or
    // after a failed creation, m_bar stays null, which SetPercent checks.
    gui::Window* main = MainWindow();
    if (!main || !CreateStyled(main, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS, {}, 0)) {
        return;
    }
    const GuiMetrics& metrics = GetGuiMetrics();
    const gui::Rect& area = metrics.contentArea;
    const int areaWidth = area.Width();
    const int areaHeight = area.Height();

    // Wide enough for the text with a quarter to spare, at least a fifth of the screen area.
    int width = areaWidth / 5;
    const std::wstring& sized = m_text.empty() ? texts::DeviceMsg.Init : m_text;
    const int textWidth = metrics.Font(GUI_FONT_DIALOG).Extent(sized).cx;
    // A text 200 pixels wide wants 250; in an area 800 wide the minimum is 160, so the notice gets
    // 250. The long long keeps the product from overflowing.
    const int wanted = static_cast<int>(static_cast<long long>(textWidth) * 5 / 4);
    if (wanted >= width) {
        width = wanted;
    }
    width = std::min(width, areaWidth);
    const int h = metrics.editHeight;
    const int height = (withPercent ? 4 : 3) * h;

    gui::Rect rect;
    if (bottomRight) {
        rect = {area.right - width, area.bottom - height, area.right, area.bottom};
    } else {
        const int left = area.left + (areaWidth - width) / 2;
        const int top = area.top + (areaHeight - height) / 2;
        rect = {left, top, left + width, top + height};
    }
    Move(rect, false);
    BringToTop();

    // With an edit height of 20 the notice is 80 high and the bar runs from 45 to 60. The bar must
    // exist before DrawNow, because Draw takes the lower edge of the text band from it.
    if (withPercent) {
        m_bar = std::make_unique<ProgresBar>();
        m_bar->Create(this, 10, 2 * h + 5, width - 10, 2 * h + 5 + 3 * h / 4, &metrics.colours.progressBrush);
    }
    // The notice takes no input.
    Enable(false);
    DrawNow();
}

void CNotifyWnd::SetPercent(int percent)
{
    if (m_bar) {
        m_bar->SetValue(percent, std::to_wstring(percent) + L"%");
    }
}

void CNotifyWnd::SetSubText(const std::wstring& text)
{
    if (text == m_subText) {
        return;
    }
    m_subText = text;
    DrawNow();
}

void CNotifyWnd::Layout(int width, int height) { (void)width, (void)height; }

void CNotifyWnd::DrawNow()
{
    Redraw();
    PaintNow();
}

void CNotifyWnd::Draw(gui::Dc& dc)
{
    const GuiMetrics& metrics = GetGuiMetrics();
    dc.Select(metrics.colours.faceBrush);
    dc.Select(metrics.Font(GUI_FONT_DIALOG));
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    const gui::Rect client = ClientRectangle();
    dc.Rectangle(client);
    gui::Rect textRect{client.left, client.top + metrics.editHeight, client.right, client.bottom};
    if (m_bar) {
        // The bar window lies over the middle of that band: the text goes in the band above it.
        textRect.bottom = m_bar->NormalRect().top;
    }
    dc.DrawText(m_text, textRect, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE);
    if (!m_subText.empty()) {
        dc.Select(metrics.Font(GUI_FONT_SMALL));
        gui::Rect subRect{client.left, client.top, client.right, client.bottom - 5};
        dc.DrawText(m_subText, subRect, gui::DT_CENTER | gui::DT_BOTTOM | gui::DT_SINGLELINE);
    }
    dc.SetBkMode(oldMode);
}

NotifyWndGuard::NotifyWndGuard(const std::wstring& text, bool bottomRight, bool withPercent, std::int32_t rangeStart,
                               std::int32_t rangeEnd)
{
    gui::Window* main = MainWindow();
    if (main) {
        m_main = main->handle();
        // Read before the window is disabled: Close gives back this state, so a guard inside
        // another one leaves the window disabled for the outer one.
        m_mainWasEnabled = main->IsEnabled();
        main->Enable(false);
    }
    if (!text.empty()) {
        m_notice = std::make_unique<CNotifyWnd>(text, bottomRight, withPercent);
    }
    m_shown = true;
    // A range from 0 to 1000 gives 10 steps per percent. The difference is taken in long long, as
    // two int32 ends can lie further apart than an int32 holds.
    m_stepsPerPercent =
        static_cast<std::int32_t>((static_cast<long long>(rangeEnd) - static_cast<long long>(rangeStart)) / 100);
    if (main) {
        main->Update();
    }
}

NotifyWndGuard::~NotifyWndGuard()
{
    Close();
    if (gui::Ui* ui = gui::Ui::Get()) {
        ui->DrainDroppingInput();
    }
}

void NotifyWndGuard::Close()
{
    m_notice.reset();
    // A second call, such as the destructor's after an explicit Close, must not touch the main
    // window's state again.
    if (!m_shown) {
        return;
    }
    // The main window may have gone during the operation: looked up again by its handle.
    if (gui::Window* main = gui::Window::FromHandle(m_main)) {
        main->Enable(m_mainWasEnabled);
    }
    m_shown = false;
}

void NotifyWndGuard::SetPercent(int percent)
{
    if (m_notice) {
        m_notice->SetPercent(percent);
    }
}

void NotifyWndGuard::Step()
{
    if (!m_notice) {
        return;
    }
    ++m_steps;
    if (m_steps >= m_stepsPerPercent) {
        ++m_percent;
        m_steps = 0;
        m_notice->SetPercent(m_percent);
    }
}

}  // namespace widgets
