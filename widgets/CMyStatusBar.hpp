#pragma once

#include "widgets/CWndDoubleBuffer.hpp"
#include "utils/TextMeasure.hpp"

#include <string>
#include <vector>

// The header bar at the top of every screen: a column of one-line items, each with a left, a centre
// and a right text, an optional title centred over the whole bar, and a line along its bottom. A
// screen makes two: the main bar (both styles) and the second bar (new style only, carrying the
// screen title). The screen registers its two bars as the current ones, so that code which does not
// know the screen can still set the title. The bar stays hidden until a text is set. The texts a
// bar shows are single lines: line feeds become blanks. User-interface thread.
namespace widgets {

struct HeaderItem {
    gui::Rect rect;  // bar coordinates
    std::wstring left;
    std::wstring centre;
    std::wstring right;
};

class CMyStatusBar : public k6120::CWndDoubleBuffer {
public:
    // Text selectors of the item operations; any other value selects no text.
    static constexpr int TEXT_LEFT = 1, TEXT_RIGHT = 2, TEXT_CENTRE = 3;

    CMyStatusBar() = default;
    ~CMyStatusBar() override;

    // n items one under the other (item 0 in the first font's height, the others in the second's),
    // 3 pixels in from the left and 6 short of the width; hidden and disabled.
    bool Create(gui::Window* parent, const gui::Font* firstFont, const gui::Font* secondFont, int itemCount, int x,
                int y, int width);

    void SetItemText(const std::wstring& text, int index, int selector);
    // As SetItemText, then the left text is shortened until left and right fit the item together;
    // redrawn only when a text changed.
    void SetItemTextMarked(const std::wstring& text, int index, int selector);
    void AppendItemText(const std::wstring& text, int index, int selector);
    void SetRightText(const std::wstring& text);
    void SetBarTitle(const std::wstring& text);
    int ClearAll();
    void ClearItem(int index);
    std::wstring GetItemText(int index, int selector) const;
    // A negative or too large index leaves the rectangle untouched.
    void GetItemRect(int index, gui::Rect& rect) const;
    int LastItemIndex() const { return static_cast<int>(m_items.size()) - 1; }
    bool IsTooWide(const std::wstring& text, int item, const gui::Font& font) const;
    const std::wstring& GetTitle() const { return m_title; }

    void SetNewStyleOnly(bool on) { m_newStyleOnly = on; }
    void SetBottomLine(bool on) { m_bottomLine = on; }
    void SetFirstItemFont(bool on) { m_firstItemFont = on; }

    // The current header bars (set by the screen; either may be none).
    static void SetCurrentBars(CMyStatusBar* mainBar, CMyStatusBar* secondBar);
    static CMyStatusBar* CurrentMainBar();
    static CMyStatusBar* CurrentSecondBar();
    // The screen title on the current bars: the last item's left text of the main bar in the old
    // style, the title of the second bar in the new one.
    static void SetTitle(const std::wstring& text);
    static void HideSubBar();

    // Shortens the left text, a "/"-separated path, until the left text followed by the right one
    // is no wider than the width: segments ending at a "/" become "..." from the left, then the
    // text loses 6 characters at its end for a "..." (never below 7 characters).
    static void ShortenToFit(std::wstring& left, const std::wstring& right, gui::Dc& dc, int width);
    static void ShortenToFit(std::wstring& left, const std::wstring& right, const utils::MeasureText& measure,
                             int width);

protected:
    // The items keep the rectangles given at creation.
    void Layout(int width, int height) override;
    void OnPaint(gui::PaintDc& dc) override;

private:
    bool IsSilenced() const;
    // Step 4 of setting a text; false when the early-return rules say nothing changed.
    bool ApplyText(const std::wstring& text, int index, int selector, bool earlyReturns);
    void DrawBar(gui::Dc& dc);

    std::vector<HeaderItem> m_items;
    std::wstring m_title;
    const gui::Font* m_firstFont = nullptr;
    const gui::Font* m_secondFont = nullptr;
    bool m_newStyleOnly = false;
    bool m_bottomLine = true;
    bool m_firstItemFont = true;
};

}  // namespace widgets
