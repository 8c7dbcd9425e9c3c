/*
 * Paints small text panels and runs the set of windows that shows measuring progress. Contents
 * enter through ShowModules, which creates panels as needed, hands each its texts and lets Stack
 * place the visible ones from the bottom upwards. A timed panel goes from HideAfter through
 * OnTimer to OnModuleHidden, which records what expired so that ShowModules can skip it when it
 * comes again. Calls that create or place windows first check MainAlive, since the panels are
 * children of the main window.
 */
#include "widgets/InfoWnd.hpp"

#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>

namespace widgets {

namespace {

gui::Window* MainWindow()
{
    gui::Ui* ui = gui::Ui::Get();
    return ui ? ui->Top() : nullptr;
}

}  // namespace

// ---- InfoWnd -------------------------------------------------------------------------------------

bool InfoWnd::Create(const gui::Rect& rect)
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
    SetPos(gui::ZPos::Top, {}, gui::SWP_NOMOVE | gui::SWP_NOSIZE | gui::SWP_NOREDRAW);
    return true;
}

void InfoWnd::Destroy()
{
    if (IsLive()) {
        DestroyWindow();
    }
    m_timeoutArmed = false;
}

void InfoWnd::CancelTimeout()
{
    if (IsLive()) {
        KillTimer(TIMEOUT_TIMER);
    }
    m_timeoutArmed = false;
}

void InfoWnd::SetTitle(std::wstring text)
{
    m_title = std::move(text);
}

void InfoWnd::SetLine1(std::wstring text)
{
    CancelTimeout();
    m_line1 = std::move(text);
}

void InfoWnd::SetLine2(std::wstring text)
{
    CancelTimeout();
    m_line2 = std::move(text);
}

void InfoWnd::SetFooter(std::wstring text)
{
    CancelTimeout();
    m_footer = std::move(text);
}

void InfoWnd::StartTimeout(int milliseconds, std::function<void()> callback)
{
    if (milliseconds < 1) {
        // The old callback stays stored, but OnTimer cannot run it while the armed flag is off.
        CancelTimeout();
        return;
    }
    m_timeoutArmed = true;
    m_timeoutCallback = std::move(callback);
    SetTimer(TIMEOUT_TIMER, static_cast<gui::UINT>(milliseconds));
}

const gui::Font& InfoWnd::TextFont() const
{
    return m_textFont ? *m_textFont : GetGuiMetrics().Font(GUI_FONT_DIALOG);
}

const gui::Font& InfoWnd::TitleFont() const
{
    return m_titleFont ? *m_titleFont : GetGuiMetrics().Font(GUI_FONT_SMALL);
}

// Follows the bands of Draw. With a 16 pixel text font and a 12 pixel title font the panel is 48
// high; with all four texts set, the title and both lines fill those 48 and the footer gets 12
// more, so 60.
int InfoWnd::PanelHeight() const
{
    int height = 3 * GetFontHeight(TextFont());
    if (!m_title.empty() && !m_line1.empty() && !m_line2.empty() && !m_footer.empty()) {
        height += GetFontHeight(TitleFont());
    }
    return height;
}

void InfoWnd::PlaceAt(int right, int bottom)
{
    const int height = PanelHeight();
    const gui::Rect now = NormalRect();
    if (now.bottom != bottom || now.right != right || now.Height() != height) {
        Move({right - now.Width(), bottom - height, right, bottom}, true);
    }
}

bool InfoWnd::SetContents(const ModuleWindowText& text)
{
    // Equal contents must return before the setters: SetLine1 cancels a pending timeout, so a
    // repeat would otherwise stop the panel from hiding. For the same reason HideAfter has to
    // follow SetContents.
    if (text == m_contents) {
        return false;
    }
    m_contents = text;
    SetTitle(text.caption);
    SetLine1(text.title);
    SetLine2(text.text);
    SetFooter(text.top);
    Redraw();
    return true;
}

void InfoWnd::HideAfter(std::uint32_t ms, std::function<void()> onHidden)
{
    StartTimeout(static_cast<int>(ms), [this, onHidden = std::move(onHidden)] {
        // Cleared before onHidden runs, because Stack reads this flag to leave the panel out and
        // close the gap.
        m_contents.shown = false;
        Show(false);
        if (onHidden) {
            onHidden();
        }
    });
}

void InfoWnd::OnTimer(gui::UINT id)
{
    if (id != TIMEOUT_TIMER) {
        return;
    }
    // Window timers repeat, so killing it here makes it one-shot. The armed flag then drops a tick
    // that was already queued when the timeout was cancelled.
    KillTimer(TIMEOUT_TIMER);
    if (!m_timeoutArmed) {
        return;
    }
    // Disarm before the callback: a StartTimeout made inside it sets the flag again, and clearing
    // it afterwards would lose that new timeout.
    m_timeoutArmed = false;
    // A copy: the callback may start the timeout again with another callback.
    if (auto callback = m_timeoutCallback) {
        callback();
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
    m_drawn.clear();
    const gui::Pen oldPen = dc.Select(gui::Pen::Solid(gui::Rgb(0, 0, 0)));
    const gui::Brush oldBrush = dc.Select(metrics.colours.faceBrush);
    dc.Rectangle(client);
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    const gui::Font& textFont = TextFont();
    const int lineHeight = GetFontHeight(textFont);
    constexpr gui::UINT ONE_LINE = gui::DT_CENTER | gui::DT_TOP | gui::DT_SINGLELINE | gui::DT_NOPREFIX;
    int top = client.top;

    if (!m_title.empty()) {
        // Cut a copy: the stored title must stay whole for the next, maybe wider, drawing.
        dc.Select(TitleFont());
        std::wstring title = m_title;
        TruncateWithEllipsis(dc, title, client.Width() - 4);
        gui::Rect r = client;
        dc.DrawText(title, r, ONE_LINE);
        m_drawn.push_back({title, client, GetFontHeight(TitleFont())});
    }
    // The first band stays free for a title, or to centre a single line. With 16 pixel lines and
    // no title, two lines start at 0 and 16, while one line alone starts at 16; the footer band
    // starts at 32 in both cases.
    if (!m_title.empty() || m_line1.empty() || m_line2.empty()) {
        top += lineHeight;
    }
    for (const std::wstring* line : {&m_line1, &m_line2}) {
        if (line->empty()) {
            continue;
        }
        const gui::Font* font = &textFont;
        const gui::Size size = DrawTextMeasureWithFont(textFont, *line);
        const int spaceLeft = client.bottom - top;
        const FontSet& sized = GetGdiResourceSet().guiFontSet;
        // Without a created font set, an oversized line keeps the text font. Otherwise the
        // returned font is used whether or not a fitting one was found.
        if ((size.cx > client.Width() || size.cy > spaceLeft) && sized.IsCreated()) {
            bool found = false;
            font = &SelectFittingFont(sized, dc, client.Width(), spaceLeft, *line, found);
        }
        dc.Select(*font);
        gui::Rect r{client.left, top, client.right, client.bottom};
        dc.DrawText(*line, r, ONE_LINE);
        m_drawn.push_back({*line, {client.left, top, client.right, client.bottom}, GetFontHeight(*font)});
        // Advances by the normal line height even after a smaller font, so the bands below do not
        // shift.
        top += lineHeight;
    }
    if (!m_footer.empty()) {
        dc.Select(TitleFont());
        gui::Rect r{client.left, top, client.right, client.bottom};
        dc.DrawText(m_footer, r, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
        m_drawn.push_back({m_footer, {client.left, top, client.right, client.bottom}, GetFontHeight(TitleFont())});
    }
    dc.SetBkMode(oldMode);
    dc.Select(oldBrush);
    dc.Select(oldPen);
}

// ---- WindowProgressDisplay -----------------------------------------------------------------------

WindowProgressDisplay::WindowProgressDisplay(ProgressDisplayLinks links) : m_links(std::move(links))
{
    if (gui::Window* main = MainWindow()) {
        // Keeps the handle, not the pointer, so that MainAlive can look the window up after it may
        // have been destroyed.
        m_main = main->handle();
    }
}

bool WindowProgressDisplay::MainAlive() const
{
    return m_main != 0 && gui::Window::FromHandle(m_main) != nullptr;
}

// The callbacks ShowModules passes to HideAfter hold this flag weakly and test it before touching
// the display.
WindowProgressDisplay::~WindowProgressDisplay()
{
    *m_alive = false;
}

// One size for all panels: the widest sample text plus one small-font line height as margin,
// capped at the content area. A widest text of 230 and a small-font height of 14 give 244.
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

// Panels are added but not removed here, so an index keeps naming the same panel in m_expired and
// in the timeout callbacks.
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
        // Different contents end the suppression: if the expired ones return after that, they are
        // shown and timed afresh.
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
        // HideAfter cleared the flag before calling back. Setting it again makes the record equal
        // to the contents as they were sent, which is what ShowModules compares with.
        last.shown = true;
        m_expired.resize(m_modules.size());
        m_expired[i] = last;
    }
    Stack();
}

// Works upwards from the content area's bottom, or from the top of a live progress notice. With
// that top at 560 and panels 48 high, the last shown module takes 512 to 560, the one before it
// 464 to 512, and the multiplexer notice 416 to 464. Hidden modules take no space.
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
        // The new notice takes the lowest place, so the panels must move up above it.
        Stack();
    }
    // Limited while still unsigned: 4294967295 becomes 100, whereas converting first could give a
    // negative percentage.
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
        // Destroys the old notice first; assignment alone would build the new one while the old
        // still existed.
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
    // Must be stored before Stack, which places only the notice held in this member.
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
