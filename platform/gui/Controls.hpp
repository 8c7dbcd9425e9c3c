#pragma once

#include "platform/gui/Window.hpp"

#include <algorithm>
#include <optional>
#include <string>

// The two standard controls the screens use: "Static" (a text in a rectangle) and "Edit" (a text
// field, one line or several). Both ask CtlColor for their text colour and background; a control
// without background brush leaves its parent's pixels.
namespace gui {

class StaticControl : public Window {
public:
    std::wstring ClassName() const override { return L"Static"; }
    // Sets the text colour on the context; returns the background brush, or none for no background.
    virtual std::optional<Brush> CtlColor(Dc& dc);

protected:
    void OnPaint(PaintDc& dc) override;
};

class EditControl : public Window {
public:
    std::wstring ClassName() const override { return L"Edit"; }
    virtual std::optional<Brush> CtlColor(Dc& dc);
    LRESULT WindowProc(const Msg& msg) override;

    // Selection in characters; end -1 is the end of the text. The caret is at the end.
    void SetSel(int start, int end);
    std::pair<int, int> GetSel() const
    {
        const int n = static_cast<int>(Text().size());
        return {std::min(m_selStart, n), std::min(m_selEnd, n)};
    }
    void ReplaceSel(std::wstring_view text);
    void SetLimitText(int limit) { m_limit = limit; }
    void SetReadOnly(bool readOnly);
    bool GetModify() const { return m_modified; }
    void SetModify(bool modified) { m_modified = modified; }
    int LineCount() const;
    int FirstVisibleLine() const { return m_firstLine; }
    int ScrollX() const { return m_scrollX; }
    void ScrollCaret();
    bool CaretShown() const { return m_caretOn && HasFocus(); }

protected:
    void OnPaint(PaintDc& dc) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnLButtonDown(Point p) override;
    void OnSetFocus(Window* old) override;
    void OnKillFocus(Window* next) override;
    void OnTimer(UINT id) override;
    bool OnMouseWheel(int delta, Point screen) override;

private:
    bool Multiline() const { return (Style() & ES_MULTILINE) != 0; }
    // (line index, column) of a character position, and back.
    std::pair<int, int> LineCol(int pos) const;
    int PosOf(int line, int col) const;
    std::wstring LineText(int line) const;
    int VisibleLines() const;
    int LineX(const std::wstring& line) const;
    int HitColumn(const std::wstring& line, int x) const;
    void MoveCaret(int pos, bool extend);
    void RestartBlink();
    void ClampSelection();

    int m_selStart = 0;
    int m_selEnd = 0;
    int m_anchor = 0;
    int m_limit = 30000;
    bool m_modified = false;
    int m_firstLine = 0;
    int m_scrollX = 0;
    bool m_caretOn = false;
};

}  // namespace gui
