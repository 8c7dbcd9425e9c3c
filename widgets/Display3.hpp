#pragma once

#include "platform/gui/Window.hpp"
#include "widgets/MyDisplay.hpp"
#include "widgets/MyStaticDisplay.hpp"

#include <memory>
#include <string>

// One row of a value form: a caption, an editable value and a unit in brackets, side by side. The
// row's group (RowGroup) decides the columns and the font size; until it has placed the row, the
// caption and value are zero wide and the unit takes the row. The row's owner keeps it alive; a
// row leaves its group when it is destroyed. User-interface thread.
namespace widgets {

class RowGroup;

class Display3 {
public:
    Display3() = default;
    virtual ~Display3();
    Display3(const Display3&) = delete;
    Display3& operator=(const Display3&) = delete;

    // The three windows on the parent with empty rectangles; the value field takes focusBrush
    // while focused and normalBrush otherwise. With a group the row joins its rows.
    bool Create(RowGroup* group, gui::Window* parent, const gui::Font* valueFont, const gui::Font* captionFont,
                gui::COLORREF textColour, const gui::Brush* focusBrush, const gui::Brush* normalBrush,
                const std::wstring& caption);

    // Each part changes only when it differs; a part now narrower than its text lays the group
    // chain out again. An empty unit shows nothing, else "[unit]".
    void SetTexts(const std::wstring& caption, const std::wstring& value, const std::wstring& unit);
    void SetCaption(const std::wstring& text);
    void SetValue(const std::wstring& text);
    void SetUnit(const std::wstring& text);
    void Clear();
    // "caption value unit"; with trimColon the caption's trailing colons are left off.
    std::wstring GetText(bool trimColon) const;
    std::wstring GetCaption(bool trimColon) const;

    void Enable(bool enable);
    void Show(bool show);
    void SetReadOnly(bool readOnly);
    // Caption, value (both brushes) and unit; a null brush makes the labels transparent.
    void SetColours(gui::COLORREF textColour, const gui::Brush* brush);

    // Set the row rectangle; return the bottom / the top.
    int PlaceBelow(int left, int right, int top, int height);
    int PlaceAbove(int left, int right, int bottom, int height);
    // The row again at the new left edge, when it differs.
    void MoveLeft(int x);
    void SetSixDigitMinimum(bool on) { m_sixDigitMinimum = on; }
    bool SixDigitMinimum() const { return m_sixDigitMinimum; }

    const gui::Rect& RowRect() const { return m_rect; }
    int Left() const { return m_rect.left; }
    int Top() const { return m_rect.top; }
    int Right() const { return m_rect.right; }
    int Bottom() const { return m_rect.bottom; }
    int Width() const { return m_rect.Width(); }
    int Height() const { return m_rect.Height(); }
    int CaptionTextWidth() const;
    int UnitTextWidth() const;
    int UnitRight() const;
    int ValueFontHeight() const;
    // The value text and one "8" in the value font; with the six-digit minimum at least six "8".
    int NeededValueWidth() const;

    // Lays out the row's group and every group chained after it.
    void Relayout();
    // The balancing forms' name for the chained layout.
    void Realign() { Relayout(); }

    // The row's group; null without one or once the group is gone.
    RowGroup* Group() const;
    MyStaticDisplay& CaptionLabel() { return m_caption; }
    MyDisplay& ValueField() { return m_value; }
    MyStaticDisplay& UnitLabel() { return m_unit; }
    const MyStaticDisplay& CaptionLabel() const { return m_caption; }
    const MyDisplay& ValueField() const { return m_value; }
    const MyStaticDisplay& UnitLabel() const { return m_unit; }

    // For the group: the caption and value take the font; the parts go to their columns for a
    // caption-plus-value width.
    void SetTextFont(const gui::Font& font);
    void PlaceParts(int captionValueWidth);

private:
    friend class RowGroup;
    void RelayoutIfNarrower(const gui::Window& part, int needed);

    MyStaticDisplay m_caption;
    MyDisplay m_value;
    MyStaticDisplay m_unit;
    gui::Rect m_rect;
    // Expires with the group, so a group that goes first leaves no dangling pointer.
    std::weak_ptr<RowGroup*> m_group;
    bool m_sixDigitMinimum = true;
};

}  // namespace widgets
