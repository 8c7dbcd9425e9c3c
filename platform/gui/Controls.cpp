#include "platform/gui/Controls.hpp"

#include <algorithm>

namespace gui {

namespace {

// The layer's own timer for the caret blink.
constexpr UINT kCaretTimer = 0xF001;
constexpr UINT kCaretBlinkMs = 530;
// Width of the thin vertical scroll bar; a click on it pages.
constexpr int kScrollBarWidth = 6;
constexpr int kMargin = 2;
constexpr COLORREF kSelectionBack = Rgb(0, 120, 215);
constexpr COLORREF kSelectionText = Rgb(255, 255, 255);

UINT AlignFormat(std::uint32_t style)
{
    switch (style & 3) {
    case 1: return DT_CENTER;
    case 2: return DT_RIGHT;
    default: return DT_LEFT;
    }
}

}  // namespace

std::optional<Brush> StaticControl::CtlColor(Dc& dc)
{
    dc.SetTextColor(Rgb(0, 0, 0));
    return std::nullopt;
}

void StaticControl::OnPaint(PaintDc& dc)
{
    dc.Select(GetFont());
    const std::optional<Brush> brush = CtlColor(dc);
    if (brush) {
        dc.FillRect(ClientRect(), *brush);
    }
    dc.SetBkMode(TRANSPARENT);
    Rect r = ClientRect();
    const std::uint32_t type = Style() & 0x1F;
    UINT format = DT_NOPREFIX;
    if (type == SS_LEFTNOWORDWRAP) {
        format |= DT_LEFT;
    } else {
        format |= AlignFormat(type) | DT_WORDBREAK;
    }
    dc.DrawText(Text(), r, format);
}

std::optional<Brush> EditControl::CtlColor(Dc& dc)
{
    dc.SetTextColor(Rgb(0, 0, 0));
    return Brush::Solid(Rgb(255, 255, 255));
}

int EditControl::LineCount() const
{
    return Multiline() ? static_cast<int>(std::count(Text().begin(), Text().end(), L'\n')) + 1 : 1;
}

std::pair<int, int> EditControl::LineCol(int pos) const
{
    if (!Multiline()) {
        return {0, pos};
    }
    int line = 0, start = 0;
    for (int i = 0; i < pos && i < static_cast<int>(Text().size()); ++i) {
        if (Text()[i] == L'\n') {
            ++line;
            start = i + 1;
        }
    }
    return {line, pos - start};
}

int EditControl::PosOf(int line, int col) const
{
    int start = 0;
    for (int l = 0; l < line; ++l) {
        const auto nl = Text().find(L'\n', static_cast<std::size_t>(start));
        if (nl == std::wstring::npos) {
            break;
        }
        start = static_cast<int>(nl) + 1;
    }
    return start + std::clamp(col, 0, static_cast<int>(LineText(line).size()));
}

std::wstring EditControl::LineText(int line) const
{
    if (!Multiline()) {
        return Text();
    }
    std::size_t start = 0;
    for (int l = 0; l < line; ++l) {
        const auto nl = Text().find(L'\n', start);
        if (nl == std::wstring::npos) {
            return {};
        }
        start = nl + 1;
    }
    const auto end = Text().find(L'\n', start);
    std::wstring s = Text().substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (!s.empty() && s.back() == L'\r') {
        s.pop_back();
    }
    return s;
}

int EditControl::VisibleLines() const
{
    const int h = GetFont().Metrics().tmHeight;
    return std::max(1, (ClientRect().Height() - 2 * kMargin) / std::max(1, h));
}

int EditControl::LineX(const std::wstring& line) const
{
    const int width = ClientRect().Width() - 2 * kMargin - ((Style() & WS_VSCROLL) ? kScrollBarWidth : 0);
    const int w = GetFont().Extent(line).cx;
    switch (AlignFormat(Style())) {
    case DT_CENTER: return kMargin + (width - w) / 2;
    case DT_RIGHT: return kMargin + width - w;
    default: return kMargin - m_scrollX;
    }
}

int EditControl::HitColumn(const std::wstring& line, int x) const
{
    const int x0 = LineX(line);
    for (int c = 0; c < static_cast<int>(line.size()); ++c) {
        const int left = GetFont().Extent(std::wstring_view(line).substr(0, static_cast<std::size_t>(c))).cx;
        const int right = GetFont().Extent(std::wstring_view(line).substr(0, static_cast<std::size_t>(c) + 1)).cx;
        if (x < x0 + (left + right) / 2) {
            return c;
        }
    }
    return static_cast<int>(line.size());
}

void EditControl::SetSel(int start, int end)
{
    const int n = static_cast<int>(Text().size());
    if (start < 0) {
        // A start of -1 removes the selection, keeping the caret.
        m_selStart = m_selEnd = m_anchor = std::clamp(m_selEnd, 0, n);
    } else {
        m_anchor = m_selStart = std::clamp(start, 0, n);
        m_selEnd = end < 0 ? n : std::clamp(end, 0, n);
    }
    Invalidate(true);
}

void EditControl::ClampSelection()
{
    // The text may have been set shorter (SetText keeps the selection): what lies past its end
    // moves to the end.
    const int n = static_cast<int>(Text().size());
    m_selStart = std::clamp(m_selStart, 0, n);
    m_selEnd = std::clamp(m_selEnd, 0, n);
    m_anchor = std::clamp(m_anchor, 0, n);
}

void EditControl::ReplaceSel(std::wstring_view text)
{
    ClampSelection();
    const int a = std::min(m_selStart, m_selEnd), b = std::max(m_selStart, m_selEnd);
    std::wstring inserted(text);
    if (!Multiline()) {
        inserted.erase(std::remove(inserted.begin(), inserted.end(), L'\n'), inserted.end());
        inserted.erase(std::remove(inserted.begin(), inserted.end(), L'\r'), inserted.end());
    }
    const int room = m_limit - (static_cast<int>(Text().size()) - (b - a));
    if (room < static_cast<int>(inserted.size())) {
        inserted.resize(static_cast<std::size_t>(std::max(0, room)));
    }
    std::wstring t = Text();
    t.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), inserted);
    SetText(std::move(t));
    m_selStart = m_selEnd = m_anchor = a + static_cast<int>(inserted.size());
    m_modified = true;
    ScrollCaret();
    Invalidate(true);
}

void EditControl::SetReadOnly(bool readOnly) { ModifyStyle(readOnly ? 0 : ES_READONLY, readOnly ? ES_READONLY : 0); }

void EditControl::ScrollCaret()
{
    const auto [line, col] = LineCol(m_selEnd);
    if (Multiline()) {
        if (line < m_firstLine) {
            m_firstLine = line;
        } else if (line >= m_firstLine + VisibleLines()) {
            m_firstLine = line - VisibleLines() + 1;
        }
    }
    if (AlignFormat(Style()) == DT_LEFT) {
        const std::wstring text = LineText(line);
        const int caretX = GetFont().Extent(std::wstring_view(text).substr(0, static_cast<std::size_t>(col))).cx;
        const int width = ClientRect().Width() - 2 * kMargin - ((Style() & WS_VSCROLL) ? kScrollBarWidth : 0);
        if (caretX - m_scrollX > width) {
            m_scrollX = caretX - width + width / 4;
        } else if (caretX < m_scrollX) {
            m_scrollX = std::max(0, caretX - width / 4);
        }
    }
}

void EditControl::MoveCaret(int pos, bool extend)
{
    pos = std::clamp(pos, 0, static_cast<int>(Text().size()));
    if (!extend) {
        m_anchor = pos;
    }
    m_selStart = m_anchor;
    m_selEnd = pos;
    ScrollCaret();
    RestartBlink();
    Invalidate(true);
}

void EditControl::RestartBlink()
{
    if (HasFocus()) {
        m_caretOn = true;
        SetTimer(kCaretTimer, kCaretBlinkMs);
    }
}

LRESULT EditControl::WindowProc(const Msg& msg)
{
    switch (msg.id) {
    case EM_SETSEL: SetSel(static_cast<int>(static_cast<std::intptr_t>(msg.wParam)), static_cast<int>(msg.lParam)); return 0;
    case EM_GETSEL: {
        const int a = std::min(m_selStart, m_selEnd), b = std::max(m_selStart, m_selEnd);
        return static_cast<LRESULT>((a & 0xffff) | ((b & 0xffff) << 16));
    }
    case EM_REPLACESEL:
        ReplaceSel(msg.lParam ? std::wstring_view(reinterpret_cast<const wchar_t*>(msg.lParam)) : std::wstring_view());
        return 0;
    case EM_SCROLLCARET: ScrollCaret(); Invalidate(true); return 0;
    case EM_LIMITTEXT: SetLimitText(msg.wParam == 0 ? 0x7FFFFFFE : static_cast<int>(msg.wParam)); return 0;
    case EM_SETREADONLY: SetReadOnly(msg.wParam != 0); return 1;
    case EM_GETMODIFY: return m_modified ? 1 : 0;
    case EM_SETMODIFY: m_modified = msg.wParam != 0; return 0;
    default: return Window::WindowProc(msg);
    }
}

void EditControl::OnChar(UINT ch, UINT repeat, UINT flags)
{
    ClampSelection();
    (void)repeat;
    (void)flags;
    if (Style() & ES_READONLY) {
        return;
    }
    if (ch == 8) {
        if (m_selStart == m_selEnd && m_selEnd > 0) {
            m_selStart = m_selEnd - 1;
        }
        ReplaceSel(L"");
        return;
    }
    if (ch == L'\r') {
        if (Multiline()) {
            ReplaceSel(L"\n");
        }
        return;
    }
    if (ch < 32 || ch == 127) {
        return;
    }
    const wchar_t c = static_cast<wchar_t>(ch);
    ReplaceSel(std::wstring_view(&c, 1));
}

void EditControl::OnKeyDown(UINT vk, UINT repeat, UINT flags)
{
    ClampSelection();
    (void)repeat;
    (void)flags;
    Ui* ui = Ui::Get();
    const bool shift = ui && ui->IsKeyDown(VK_SHIFT);
    const auto [line, col] = LineCol(m_selEnd);
    switch (static_cast<int>(vk)) {
    case VK_LEFT: MoveCaret(m_selEnd - 1, shift); break;
    case VK_RIGHT: MoveCaret(m_selEnd + 1, shift); break;
    case VK_HOME: MoveCaret(PosOf(line, 0), shift); break;
    case VK_END: MoveCaret(PosOf(line, static_cast<int>(LineText(line).size())), shift); break;
    case VK_UP:
        if (Multiline() && line > 0) {
            MoveCaret(PosOf(line - 1, col), shift);
        }
        break;
    case VK_DOWN:
        if (Multiline() && line + 1 < LineCount()) {
            MoveCaret(PosOf(line + 1, col), shift);
        }
        break;
    case VK_DELETE:
        if (!(Style() & ES_READONLY)) {
            if (m_selStart == m_selEnd) {
                m_selEnd = std::min(m_selEnd + 1, static_cast<int>(Text().size()));
            }
            ReplaceSel(L"");
        }
        break;
    default: break;
    }
}

void EditControl::OnLButtonDown(Point p)
{
    SetFocus();
    if ((Style() & WS_VSCROLL) && p.x >= ClientRect().Width() - kScrollBarWidth) {
        const int page = VisibleLines();
        const int maxFirst = std::max(0, LineCount() - page);
        m_firstLine = std::clamp(m_firstLine + (p.y < ClientRect().Height() / 2 ? -page : page), 0, maxFirst);
        Invalidate(true);
        return;
    }
    const int h = std::max(1, GetFont().Metrics().tmHeight);
    const int line = Multiline() ? std::clamp(m_firstLine + (p.y - kMargin) / h, 0, LineCount() - 1) : 0;
    MoveCaret(PosOf(line, HitColumn(LineText(line), p.x)), false);
}

bool EditControl::OnMouseWheel(int delta, Point screen)
{
    (void)screen;
    if (!Multiline()) {
        return false;
    }
    const int maxFirst = std::max(0, LineCount() - VisibleLines());
    m_firstLine = std::clamp(m_firstLine - delta / 120, 0, maxFirst);
    Invalidate(true);
    return true;
}

void EditControl::OnSetFocus(Window* old)
{
    (void)old;
    RestartBlink();
    Invalidate(true);
}

void EditControl::OnKillFocus(Window* next)
{
    (void)next;
    KillTimer(kCaretTimer);
    m_caretOn = false;
    Invalidate(true);
}

void EditControl::OnTimer(UINT id)
{
    if (id == kCaretTimer) {
        m_caretOn = !m_caretOn;
        Invalidate(false);
    }
}

void EditControl::OnPaint(PaintDc& dc)
{
    ClampSelection();
    dc.Select(GetFont());
    const std::optional<Brush> brush = CtlColor(dc);
    if (brush) {
        dc.FillRect(ClientRect(), *brush);
    }
    dc.SetBkMode(TRANSPARENT);
    const COLORREF textColour = dc.GetTextColor();
    const TextMetrics tm = GetFont().Metrics();
    const int selA = std::min(m_selStart, m_selEnd), selB = std::max(m_selStart, m_selEnd);
    const int lines = LineCount();
    int y = kMargin;
    if (!Multiline()) {
        y = (ClientRect().Height() - tm.tmHeight) / 2;
    }
    for (int l = Multiline() ? m_firstLine : 0; l < lines && y < ClientRect().Height(); ++l, y += tm.tmHeight) {
        const std::wstring text = LineText(l);
        const int x0 = LineX(text);
        const int lineStart = PosOf(l, 0);
        const int a = std::clamp(selA - lineStart, 0, static_cast<int>(text.size()));
        const int b = std::clamp(selB - lineStart, 0, static_cast<int>(text.size()));
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        if (a < b && HasFocus()) {
            // The selected part in the highlight's own text colour, readable on the highlight
            // whatever colour the entry's text has.
            const std::wstring_view all(text);
            const int xa = x0 + GetFont().Extent(all.substr(0, static_cast<std::size_t>(a))).cx;
            const int xb = x0 + GetFont().Extent(all.substr(0, static_cast<std::size_t>(b))).cx;
            dc.FillSolid({xa, y, xb, y + tm.tmHeight}, kSelectionBack);
            dc.SetTextColor(textColour);
            dc.TextOut(x0, y, std::wstring(all.substr(0, static_cast<std::size_t>(a))));
            dc.TextOut(xb, y, std::wstring(all.substr(static_cast<std::size_t>(b))));
            dc.SetTextColor(kSelectionText);
            dc.TextOut(xa, y, std::wstring(all.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a))));
            dc.SetTextColor(textColour);
        } else {
            dc.SetTextColor(textColour);
            dc.TextOut(x0, y, text);
        }
        const auto [caretLine, caretCol] = LineCol(m_selEnd);
        if (CaretShown() && caretLine == l) {
            const int cx = x0 + GetFont().Extent(std::wstring_view(text).substr(0, static_cast<std::size_t>(caretCol))).cx;
            dc.FillSolid({cx, y, cx + 1, y + tm.tmHeight}, textColour);
        }
    }
    if ((Style() & WS_VSCROLL) && lines > VisibleLines()) {
        const Rect c = ClientRect();
        const int track = c.Height();
        const int thumbH = std::max(8, track * VisibleLines() / lines);
        const int thumbY = (track - thumbH) * m_firstLine / std::max(1, lines - VisibleLines());
        dc.FillSolid({c.right - kScrollBarWidth, 0, c.right, c.bottom}, Rgb(220, 220, 220));
        dc.FillSolid({c.right - kScrollBarWidth + 1, thumbY, c.right - 1, thumbY + thumbH}, Rgb(120, 120, 120));
    }
}

}  // namespace gui
