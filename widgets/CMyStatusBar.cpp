/*
 * A bar of text rows, each with a left, centre and right text, and an optional title drawn across
 * the whole bar. The setters store the text, show the bar and ask for a repaint; painting draws
 * everything into the memory context of the double-buffered base class. A centre text excludes the
 * side texts of its row, and a side text removes the centre one. Two shared pointers name the
 * current main and second bar, through which the static functions reach them without owning them.
 */
#include "widgets/CMyStatusBar.hpp"

#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>

namespace widgets {

namespace {

CMyStatusBar* g_mainBar = nullptr;
CMyStatusBar* g_secondBar = nullptr;

// Rows are drawn as single lines, so a line feed is stored as a blank and GetItemText returns the
// blank.
void LineFeedsToBlanks(std::wstring& text) { std::replace(text.begin(), text.end(), L'\n', L' '); }

constexpr gui::UINT ITEM_FORMAT = gui::DT_SINGLELINE | gui::DT_VCENTER | gui::DT_NOPREFIX;

}  // namespace

CMyStatusBar::~CMyStatusBar()
{
    // Clears the shared pointers so that SetTitle and HideSubBar cannot reach a destroyed bar.
    if (g_mainBar == this) {
        g_mainBar = nullptr;
    }
    if (g_secondBar == this) {
        g_secondBar = nullptr;
    }
}

// Stacks the rows by font height. With width 300, three rows and font heights 20 and 16, the tops
// are 0, 20 and 36 and the bar is 53 high; the extra pixel holds the bottom line. The fonts are
// kept as pointers and must outlive their use here. The window starts hidden until something shows
// it.
bool CMyStatusBar::Create(gui::Window* parent, const gui::Font* firstFont, const gui::Font* secondFont, int itemCount,
                          int x, int y, int width)
{
    m_firstFont = firstFont;
    m_secondFont = secondFont;
    m_items.clear();
    int top = 0;
    for (int i = 0; i < itemCount; ++i) {
        const gui::Font* font = i == 0 ? firstFont : secondFont;
        const int height = font ? GetFontHeight(*font) : 0;
        m_items.push_back({{3, top, width - 6, top + height}, {}, {}, {}});
        top += height;
    }
    return CreateStyled(parent, gui::WS_CHILD | gui::WS_DISABLED | gui::WS_CLIPSIBLINGS,
                        {x, y, x + width, y + top + 1}, 0);
}

// The rows keep the rectangles from Create whatever size is passed.
void CMyStatusBar::Layout(int width, int height) { (void)width, (void)height; }

// A silenced bar ignores its text setters before they would show it, so they cannot bring it up in
// the old style.
bool CMyStatusBar::IsSilenced() const { return m_newStyleOnly && !keylook::IsNewStyle(); }

// A text exactly as wide as the row still fits; an invalid row counts as not too wide.
bool CMyStatusBar::IsTooWide(const std::wstring& text, int item, const gui::Font& font) const
{
    if (item < 0 || item > LastItemIndex()) {
        return false;
    }
    return font.Extent(text).cx > m_items[static_cast<std::size_t>(item)].rect.Width();
}

// The index must be valid; the callers check it. False means nothing changed, which happens only
// with earlyReturns. An equal text then leaves the other texts alone too: setting an empty right
// text where it is already empty keeps the centre text.
bool CMyStatusBar::ApplyText(const std::wstring& text, int index, int selector, bool earlyReturns)
{
    HeaderItem& item = m_items[static_cast<std::size_t>(index)];
    switch (selector) {
    case TEXT_RIGHT:
        if (earlyReturns && item.right == text) {
            return false;
        }
        item.right = text;
        item.centre.clear();
        LineFeedsToBlanks(item.right);
        return true;
    case TEXT_CENTRE: {
        // A text that falls through to the left place leaves the right text standing, unlike one
        // that stays centred.
        const gui::Font* font = m_firstItemFont && index == 0 ? m_firstFont : m_secondFont;
        if (!font || !IsTooWide(text, index, *font)) {
            if (earlyReturns && item.centre == text) {
                return false;
            }
            item.centre = text;
            item.left.clear();
            item.right.clear();
            LineFeedsToBlanks(item.centre);
            return true;
        }
        // Too wide for the centre: shown as the left text.
        [[fallthrough]];
    }
    case TEXT_LEFT:
        if (earlyReturns && item.left == text) {
            return false;
        }
        item.left = text;
        item.centre.clear();
        LineFeedsToBlanks(item.left);
        return true;
    default:
        return true;
    }
}

void CMyStatusBar::SetItemText(const std::wstring& text, int index, int selector)
{
    if (IsSilenced()) {
        return;
    }
    // The bar is shown even when the row is invalid or the text turns out unchanged.
    Show(true);
    if (index < 0 || index > LastItemIndex()) {
        return;
    }
    if (!ApplyText(text, index, selector, true)) {
        return;
    }
    // The title is drawn over the whole bar, so new text in the first row takes its place.
    if (index == 0) {
        m_title.clear();
    }
    Invalidate(true);
}

void CMyStatusBar::SetItemTextMarked(const std::wstring& text, int index, int selector)
{
    if (IsSilenced()) {
        return;
    }
    Show(true);
    if (index < 0 || index > LastItemIndex()) {
        return;
    }
    HeaderItem& item = m_items[static_cast<std::size_t>(index)];
    // The comparison has to come after shortening, since the stored left text may already be a
    // shortened one and would differ from the full text on every call.
    const HeaderItem before = item;
    ApplyText(text, index, selector, false);
    if (const gui::Font* font = index == 0 ? m_firstFont : m_secondFont) {
        auto dc = gui::ScreenDc();
        dc->Select(*font);
        // The left text gives way even when the call set the right one, and its full form is not
        // kept.
        ShortenToFit(item.left, item.right, *dc, item.rect.Width());
    }
    if (item.left == before.left && item.right == before.right && item.centre == before.centre) {
        return;
    }
    if (index == 0) {
        m_title.clear();
    }
    Invalidate(true);
}

std::wstring CMyStatusBar::GetItemText(int index, int selector) const
{
    if (index < 0 || index > LastItemIndex()) {
        return {};
    }
    const HeaderItem& item = m_items[static_cast<std::size_t>(index)];
    switch (selector) {
    case TEXT_LEFT: return item.left;
    case TEXT_RIGHT: return item.right;
    case TEXT_CENTRE: return item.centre;
    default: return {};
    }
}

void CMyStatusBar::AppendItemText(const std::wstring& text, int index, int selector)
{
    // Going through SetItemText applies the same width, silence and repaint rules to the joined
    // text.
    SetItemText(GetItemText(index, selector) + text, index, selector);
}

void CMyStatusBar::SetRightText(const std::wstring& text) { SetItemText(text, LastItemIndex(), TEXT_RIGHT); }

void CMyStatusBar::SetBarTitle(const std::wstring& text)
{
    if (IsSilenced()) {
        return;
    }
    Show(true);
    // On a bar with one row this can clear m_title, so it must come before the title is compared
    // and set.
    SetItemText(L"", LastItemIndex(), TEXT_RIGHT);
    if (m_title != text) {
        m_title = text;
        LineFeedsToBlanks(m_title);
        Invalidate(true);
    }
}

// Leaves the title and the visibility alone and returns the number of rows.
int CMyStatusBar::ClearAll()
{
    for (HeaderItem& item : m_items) {
        item.left.clear();
        item.centre.clear();
        item.right.clear();
    }
    Invalidate(true);
    return static_cast<int>(m_items.size());
}

void CMyStatusBar::ClearItem(int index)
{
    if (index < 0 || index > LastItemIndex()) {
        return;
    }
    HeaderItem& item = m_items[static_cast<std::size_t>(index)];
    item.left.clear();
    item.centre.clear();
    item.right.clear();
    Invalidate(true);
}

// An invalid index leaves rect untouched, so the caller should give it a value first.
void CMyStatusBar::GetItemRect(int index, gui::Rect& rect) const
{
    if (index >= 0 && index <= LastItemIndex()) {
        rect = m_items[static_cast<std::size_t>(index)].rect;
    }
}

void CMyStatusBar::SetCurrentBars(CMyStatusBar* mainBar, CMyStatusBar* secondBar)
{
    g_mainBar = mainBar;
    g_secondBar = secondBar;
}

CMyStatusBar* CMyStatusBar::CurrentMainBar() { return g_mainBar; }
CMyStatusBar* CMyStatusBar::CurrentSecondBar() { return g_secondBar; }

// The old style shows the title as left text in the main bar's last row, the new style as the
// second bar's own title. Without that bar the call does nothing.
void CMyStatusBar::SetTitle(const std::wstring& text)
{
    if (!keylook::IsNewStyle()) {
        if (g_mainBar) {
            g_mainBar->SetItemText(text, g_mainBar->LastItemIndex(), TEXT_LEFT);
        }
        return;
    }
    if (CMyStatusBar* bar = g_secondBar) {
        bar->Show(true);
        bar->SetItemText(L"", bar->LastItemIndex(), TEXT_RIGHT);
        if (bar->m_title != text) {
            bar->m_title = text;
            LineFeedsToBlanks(bar->m_title);
            bar->Invalidate(true);
        }
    }
}

void CMyStatusBar::HideSubBar()
{
    if (g_secondBar) {
        g_secondBar->Show(false);
    }
}

// Measures in the font selected in dc, so the caller selects the row's font first.
void CMyStatusBar::ShortenToFit(std::wstring& left, const std::wstring& right, gui::Dc& dc, int width)
{
    ShortenToFit(left, right, DcMeasure(dc), width);
}

// Takes one step, then measures again. "C:/data/a.txt" becomes ".../data/a.txt", then
// ".../.../a.txt". With no folder left, six characters at the end give way to "...": "abcdefghij"
// becomes "abcd...", then "a...". Below seven characters it stops, even if the text is still too
// wide.
void CMyStatusBar::ShortenToFit(std::wstring& left, const std::wstring& right, const utils::MeasureText& measure,
                                int width)
{
    static const std::wstring ELLIPSIS = L"...";
    while (measure(left + right).cx > width) {
        // The first segment ending at a "/" that is not "..." yet; the part behind the last "/"
        // never counts as one.
        bool replaced = false;
        std::size_t start = 0;
        // Searching from the second character keeps a leading "/" within the first segment:
        // "/data/run" becomes ".../run".
        std::size_t slash = left.size() > 1 ? left.find(L'/', 1) : std::wstring::npos;
        while (slash != std::wstring::npos) {
            if (left.compare(start, slash - start, ELLIPSIS) != 0) {
                left.replace(start, slash - start, ELLIPSIS);
                replaced = true;
                break;
            }
            start = slash + 1;
            slash = left.find(L'/', start);
        }
        if (!replaced) {
            if (left.size() < 7) {
                return;
            }
            left.erase(left.size() - 6);
            left += ELLIPSIS;
        }
    }
}

void CMyStatusBar::OnPaint(gui::PaintDc& dc)
{
    // The memory context must hold the new picture before the base class paints.
    DrawBar(MemoryDc());
    k6120::CWndDoubleBuffer::OnPaint(dc);
}

void CMyStatusBar::DrawBar(gui::Dc& dc)
{
    const GuiMetrics& metrics = GetGuiMetrics();
    const gui::Rect client = ClientRect();
    // Texts are drawn transparently, so the old picture has to be covered first.
    dc.FillRect(client, metrics.colours.screenBackgroundBrush);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        HeaderItem& item = m_items[i];
        const gui::Font previous = m_secondFont ? dc.Select(*m_secondFont) : dc.GetFont();
        dc.SetBkMode(gui::TRANSPARENT);
        gui::Rect rect = item.rect;
        dc.DrawText(item.right, rect, ITEM_FORMAT | gui::DT_RIGHT);
        // The right text keeps the second font even in the first row; only its centre and left
        // texts change font.
        if (m_firstItemFont && i == 0 && m_firstFont) {
            dc.Select(*m_firstFont);
        }
        rect = item.rect;
        dc.DrawText(item.centre, rect, ITEM_FORMAT | gui::DT_CENTER);
        rect = item.rect;
        dc.DrawText(item.left, rect, ITEM_FORMAT | gui::DT_LEFT);
        dc.Select(previous);
    }
    if (!m_title.empty()) {
        dc.Select(metrics.Font(GUI_FONT_DIALOG_BOLD));
        // The title colour stays the context's text colour for the items of later paints.
        dc.SetTextColor(metrics.colours.dialogFrame);
        dc.SetBkMode(gui::TRANSPARENT);
        gui::Rect rect = client;
        dc.DrawText(m_title, rect, ITEM_FORMAT | gui::DT_CENTER);
    }
    if (m_bottomLine) {
        const gui::Pen old = dc.Select(metrics.colours.statusLinePen);
        // In a bar 53 high this is y = 52, just below the last row.
        dc.MoveTo({0, client.Height() - 1});
        dc.LineTo({client.Width(), client.Height() - 1});
        dc.Select(old);
    }
}

}  // namespace widgets
