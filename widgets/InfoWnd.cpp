#include "widgets/InfoWnd.hpp"

#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>

namespace widgets {

namespace {

constexpr gui::UINT HIDE_TIMER = 1;

gui::Window* MainWindow()
{
    gui::Ui* ui = gui::Ui::Get();
    return ui ? ui->Top() : nullptr;
}

}  // namespace

// ---- InfoWnd -------------------------------------------------------------------------------------

bool InfoWnd::CreateInfo(const gui::Rect& rect)
{
    gui::Window* main = MainWindow();
    if (!main) {
        return false;
    }
    if (!CreateStyled(main, gui::WS_CHILD | gui::WS_CLIPSIBLINGS, rect, 0)) {
        return false;
    }
    // Information only: clicks and keys go to the screen below.
    Enable(false);
    return true;
}

bool InfoWnd::SetContents(const ModuleWindowText& text)
{
    if (text == m_contents) {
        return false;
    }
    m_contents = text;
    KillTimer(HIDE_TIMER);
    Redraw();
    return true;
}

void InfoWnd::HideAfter(std::uint32_t ms, std::function<void()> onHidden)
{
    m_onHidden = std::move(onHidden);
    SetTimer(HIDE_TIMER, ms);
}

void InfoWnd::OnTimer(gui::UINT id)
{
    if (id != HIDE_TIMER) {
        return;
    }
    KillTimer(HIDE_TIMER);
    m_contents.shown = false;
    Show(false);
    if (auto onHidden = std::move(m_onHidden)) {
        onHidden();
    }
}

void InfoWnd::Layout(int width, int height)
{
    (void)width, (void)height;
    Redraw();
}

void InfoWnd::Draw(gui::Dc& dc)
{
    const GuiMetrics& metrics = GetGuiMetrics();
    const gui::Rect client = ClientRectangle();
    dc.Select(metrics.colours.faceBrush);
    dc.Rectangle(client);
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    const int line = client.Height() / 3;
    // Three lines: caption and top field, the title, the text.
    const gui::Rect first{client.left + 4, client.top, client.right - 4, client.top + line};
    const gui::Rect second{client.left + 4, client.top + line, client.right - 4, client.top + 2 * line};
    const gui::Rect third{client.left + 4, client.top + 2 * line, client.right - 4, client.bottom};
    dc.Select(metrics.Font(GUI_FONT_SMALL));
    gui::Rect r = first;
    dc.DrawText(m_contents.caption, r, gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    r = first;
    dc.DrawText(m_contents.top, r, gui::DT_RIGHT | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    dc.Select(metrics.Font(GUI_FONT_DIALOG));
    r = second;
    dc.DrawText(m_contents.title, r, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    dc.Select(metrics.Font(GUI_FONT_SMALL));
    r = third;
    dc.DrawText(m_contents.text, r, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    dc.SetBkMode(oldMode);
}

// ---- WindowProgressDisplay -----------------------------------------------------------------------

WindowProgressDisplay::WindowProgressDisplay(ProgressDisplayLinks links) : m_links(std::move(links))
{
    if (gui::Window* main = MainWindow()) {
        m_main = main->handle();
    }
}

bool WindowProgressDisplay::MainAlive() const
{
    return m_main != 0 && gui::Window::FromHandle(m_main) != nullptr;
}

WindowProgressDisplay::~WindowProgressDisplay()
{
    *m_alive = false;
}

gui::Size WindowProgressDisplay::WindowSize() const
{
    const GuiMetrics& metrics = GetGuiMetrics();
    const gui::Font& font = metrics.Font(GUI_FONT_DIALOG);
    const gui::Font& small = metrics.Font(GUI_FONT_SMALL);
    // Wide enough for the longest title a module shows, and the longest text line.
    int width = 0;
    for (const std::wstring& text :
         {texts::DeviceMsg.Init, std::wstring(L"Negative Averaging Initialization"),
          std::wstring(L"Waiting for time or speed retrig"), std::wstring(L"Waiting for amplitude trigger"),
          std::wstring(L"Wifi adapter not found")}) {
        width = std::max(width, static_cast<int>(font.Extent(text).cx));
    }
    width = std::max(width, static_cast<int>(small.Extent(L"Please don't hit").cx));
    width += small.Extent(L"W").cy;
    const gui::Rect& area = metrics.contentArea;
    width = std::min(width, area.Width());
    return {width, 3 * static_cast<int>(font.Extent(L"W").cy)};
}

void WindowProgressDisplay::SetTimer(std::uint32_t ms)
{
    if (m_links.setTimer) {
        m_links.setTimer(ms);
    }
}

void WindowProgressDisplay::ShowModules(const std::vector<ModuleWindowText>& windows)
{
    if (!MainAlive()) {
        return;
    }
    const gui::Size size = WindowSize();
    while (m_modules.size() < windows.size()) {
        auto window = std::make_unique<InfoWnd>();
        if (!window->CreateInfo({0, 0, size.cx, size.cy})) {
            appLog.WriteFormatted(0, L"WindowProgressDisplay::ShowModules: no main window");
            return;
        }
        m_modules.push_back(std::move(window));
    }
    m_expired.resize(m_modules.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (m_expired[i] && *m_expired[i] == windows[i]) {
            continue;
        }
        m_expired[i].reset();
        InfoWnd& window = *m_modules[i];
        // A timed window keeps its first deadline while the same contents come again.
        if (window.SetContents(windows[i]) && windows[i].shown && windows[i].hideAfterMs > 0) {
            window.HideAfter(windows[i].hideAfterMs, [this, i, alive = std::weak_ptr<bool>(m_alive)] {
                if (const auto flag = alive.lock(); flag && *flag) {
                    OnModuleHidden(i);
                }
            });
        }
    }
    Stack();
}

void WindowProgressDisplay::OnModuleHidden(std::size_t i)
{
    if (i < m_modules.size()) {
        ModuleWindowText last = m_modules[i]->Contents();
        last.shown = true;
        m_expired.resize(m_modules.size());
        m_expired[i] = last;
    }
    Stack();
}

void WindowProgressDisplay::Stack()
{
    if (!MainAlive()) {
        return;
    }
    const gui::Rect& area = GetGuiMetrics().contentArea;
    const gui::Size size = WindowSize();
    int bottom = area.bottom;
    if (m_progress && m_progress->IsLive()) {
        bottom = m_progress->NormalRect().top;
    }
    // The last module lowest, the first on top of the stack.
    for (std::size_t n = m_modules.size(); n-- > 0;) {
        InfoWnd& window = *m_modules[n];
        if (!window.Contents().shown) {
            window.Show(false);
            continue;
        }
        window.Move({area.right - size.cx, bottom - size.cy, area.right, bottom}, false);
        window.BringToTop();
        window.Show(true);
        bottom -= size.cy;
    }
    if (m_multiplexer) {
        m_multiplexer->Move({area.right - size.cx, bottom - size.cy, area.right, bottom}, false);
        m_multiplexer->BringToTop();
    }
}

void WindowProgressDisplay::SetProgress(std::optional<std::uint32_t> percent)
{
    if (!MainAlive()) {
        m_progress.reset();
        return;
    }
    if (!percent) {
        if (m_progress) {
            m_progress.reset();
            Stack();
        }
        return;
    }
    if (!m_progress) {
        m_progress = std::make_unique<CNotifyWnd>(texts::DeviceMsg.ReadingFromInput, true, true);
        Stack();
    }
    m_progress->SetPercent(static_cast<int>(std::min<std::uint32_t>(*percent, 100)));
}

void WindowProgressDisplay::SetStatusLine(const std::wstring& text)
{
    if (m_links.setStatusLine) {
        m_links.setStatusLine(text);
    }
}

void WindowProgressDisplay::SetIcpNotice(bool shown)
{
    if (!MainAlive()) {
        return;
    }
    if (!shown) {
        m_icpNotice.reset();
    } else if (!m_icpNotice) {
        m_icpNotice = std::make_unique<CNotifyWnd>(texts::Error.Icp, false, false);
    }
}

void WindowProgressDisplay::SetMessageNotice(std::optional<std::wstring> text)
{
    if (!MainAlive()) {
        return;
    }
    if (!text) {
        m_messageNotice.reset();
    } else if (!m_messageNotice || m_messageNotice->NoticeText() != *text) {
        m_messageNotice.reset();
        m_messageNotice = std::make_unique<CNotifyWnd>(*text, false, false);
    }
}

void WindowProgressDisplay::SetMultiplexerNotice(bool shown)
{
    if (!MainAlive()) {
        return;
    }
    if (!shown) {
        m_multiplexer.reset();
        return;
    }
    if (m_multiplexer) {
        return;
    }
    const gui::Size size = WindowSize();
    auto window = std::make_unique<InfoWnd>();
    if (!window->CreateInfo({0, 0, size.cx, size.cy})) {
        return;
    }
    ModuleWindowText text;
    text.shown = true;
    text.title = L"Opening mpx";
    window->SetContents(text);
    window->Show(true);
    m_multiplexer = std::move(window);
    Stack();
}

void WindowProgressDisplay::ShowMessage(const std::wstring& heading, const std::wstring& text)
{
    if (!MainAlive()) {
        // No window left to show it over: the log keeps it.
        appLog.WriteFormatted(0, L"WindowProgressDisplay::ShowMessage: %s%s%s", heading, heading.empty() ? L"" : L": ", text);
        return;
    }
    CMsgDlg box(heading, MB_OK | MB_CANCEL, 0, text);
    box.DoModal();
}

}  // namespace widgets
