#pragma once

#include "platform/gui/Bitmap.hpp"
#include "platform/gui/Dc.hpp"
#include "platform/gui/Window.hpp"
#include "units/Unit.hpp"
#include "widgets/DlgSelect.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Owner-drawn controls for forms built in code: a value display, entries that open an editor when
// clicked, a button and an image box; inner sizes are percentages of the window's smaller side.
// Fonts, bitmaps, lists, listeners and handlers are not owned. User-interface thread.
namespace smart {

class Display : public gui::Window {
public:
    // Told when the display was clicked (the button went up over it).
    class Entry {
    public:
        virtual ~Entry() = default;
        virtual void OnClick(Display& display) = 0;
    };

    // How a display looks; copied into the display when it is created.
    struct Colors {
        std::uint8_t reserved = 0;
        // Word-wrapped lines instead of one line.
        std::uint8_t wrap = 0;
        // DT_LEFT 0, DT_CENTER 1, DT_RIGHT 2, plus DT_VCENTER 4 or DT_BOTTOM 8.
        std::int32_t alignment = 0;
        gui::COLORREF textColor = 0;
        const gui::Font* font = nullptr;
        // Percent of the smaller client side; a border of 0 draws none.
        float margin = 0;
        float border = 0;
        gui::COLORREF borderColor = 0;
        gui::COLORREF background = 0xFFFFFF;
        // Shows the pressed background while the button is held on it.
        std::uint8_t clickable = 0;
        gui::COLORREF pressedBackground = 0;
        // Keeps its font when a form fits a common font.
        std::uint8_t fixedFont = 0;
    };

    Display() = default;
    ~Display() override;

    // A visible child (clip-siblings, clip-children) with control id 1.
    bool Create(gui::Window* parent, const gui::Rect& rect, const Colors& colors, std::wstring text);

    // The client rectangle less margin and border on every side.
    virtual gui::Rect GetContentRect() const;
    int BorderWidth() const;
    // p percent of the smaller client side, rounded half away from zero.
    int PercentToPixels(float p) const;

    const Colors& GetColors() const { return m_colors; }
    const std::wstring& GetText() const { return m_text; }
    void SetValueText(std::wstring text, bool redraw = true);
    // The font (not owned) drawn from now on.
    void SetDisplayFont(const gui::Font* font, bool redraw = true);

    // Shown with the pressed background while set (the control the keys act on).
    void SetHighlight(bool on);
    bool IsHighlighted() const { return m_highlight; }

    void SetClickHandler(Entry* handler) { m_handler = handler; }
    Entry* GetClickHandler() const { return m_handler; }
    // Runs the click handler as a click would, then redraws.
    void Click();

    // The largest font of the set in which the sample fits the content rectangle.
    void SetFittingFont(const widgets::FontSet& set, std::wstring_view sample);
    // Lowers index to a font of the set in which this display's text fits its content rectangle;
    // nothing for an empty text or a fixed font. A form calls it for each of its displays, then
    // gives them all the font of the final index.
    void FitCommonFont(gui::Dc& dc, const widgets::FontSet& set, int& index) const;

protected:
    // Drawn over the text (a chevron); nothing here.
    virtual void DrawExtra(gui::Dc& dc) { (void)dc; }

    void OnPaint(gui::PaintDc& dc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;
    void OnLButtonDown(gui::Point p) override;
    void OnLButtonUp(gui::Point p) override;
    void OnCaptureChanged() override;

    // Where the text ends on the line it is drawn in (one-line text, in the display's font).
    int TextEndX(gui::Dc& dc, const gui::Rect& content) const;

private:
    void DrawTextLines(gui::Dc& dc, const gui::Rect& inside, const gui::Rect& content);

    std::wstring m_text;
    Colors m_colors;
    Entry* m_handler = nullptr;
    bool m_highlight = false;
};

// A display that opens an editor when clicked.
class Entry : public Display, public Display::Entry {
public:
    // Told after an edit accepted a new value.
    class ChangeListener {
    public:
        virtual ~ChangeListener() = default;
        virtual void OnChange(smart::Entry& entry) = 0;
    };

    // The entry is its own click handler: a new entry is editable.
    Entry();
    ~Entry() override;

    void SetLabel(std::wstring label) { m_label = std::move(label); }
    const std::wstring& GetLabel() const { return m_label; }
    void SetChangeListener(ChangeListener* listener) { m_listener = listener; }
    void SetCanEdit(std::function<bool()> canEdit) { m_canEdit = std::move(canEdit); }
    void SetAfterEdit(std::function<void()> afterEdit) { m_afterEdit = std::move(afterEdit); }
    void SetEditable(bool editable) { SetClickHandler(editable ? this : nullptr); }

    // Edits into the entry itself.
    virtual bool Edit() { return Edit(*this); }
    // Runs the editor of the entry's kind; on acceptance writes the value's text into the display
    // and answers true.
    virtual bool Edit(Display& display) = 0;

    // Can-edit check, edit, then the change listener and the after-edit callback.
    void OnClick(Display& display) override;

private:
    std::wstring m_label;
    ChangeListener* m_listener = nullptr;
    std::function<bool()> m_canEdit;
    std::function<void()> m_afterEdit;
};

// Free text typed on the numeric keypad (commas become points), at most 32 characters.
class TextEntry : public Entry {
public:
    bool Edit(Display& display) override;
};

// A push button: every click counts as an accepted edit.
class Button : public Entry {
public:
    bool Edit(Display& display) override { (void)display; return true; }
};

// The edit is done by an object of the owner's.
class CustomEntry : public Entry {
public:
    class Check {
    public:
        virtual ~Check() = default;
        // True when a value was accepted.
        virtual bool Edit(CustomEntry& entry, Display& display) = 0;
    };

    void SetCheck(Check* check) { m_check = check; }
    bool Edit(Display& display) override { return m_check != nullptr && m_check->Edit(*this, display); }

private:
    Check* m_check = nullptr;
};

// Reads the number at the start of the text in the "C" conventions, whatever the process
// locale. Throws std::ios_base::failure when the text does not start with a number.
double StringToDouble(std::wstring_view text);

// The heading, the limits and keypad of the dialog that numeric entries open, starting with the
// given text; on confirmation the text becomes the entered one. False on cancel.
bool EditNumberText(const std::wstring& label, std::wstring& text);

// The chevron of a drop-down entry, in the box from x of the given width around the line at centreY.
void DrawChevron(gui::Dc& dc, int x, int width, int centreY, gui::COLORREF colour);

// A choice from a list of values (not owned) in the selection dialog.
template <class T>
class SelectEntry : public Entry {
public:
    using Formatter = std::function<std::wstring(const T&)>;

    void SetList(const T* values, int count)
    {
        m_list = values;
        m_count = values != nullptr && count > 0 ? count : 0;
    }
    bool HasList() const { return m_list != nullptr && m_count > 0; }
    void SetFormatters(Formatter value, Formatter list)
    {
        m_valueFormatter = std::move(value);
        m_listFormatter = std::move(list);
    }
    void SetChevron(bool chevron) { m_chevron = chevron; }
    bool HasChevron() const { return m_chevron && HasList(); }

    // Chooses the value as the user would.
    void SetValue(const T& value, bool redraw = true)
    {
        m_value = value;
        m_chosen = true;
        if (m_valueFormatter) {
            SetValueText(m_valueFormatter(value), redraw);
        }
    }
    const T& GetValue() const { return m_value; }
    bool IsChosen() const { return m_chosen; }
    // Back to no choice, shown empty.
    void ClearValue(bool redraw = true)
    {
        m_value = T{};
        m_chosen = false;
        SetValueText(std::wstring(), redraw);
    }

    bool Edit(Display& display) override
    {
        if (!HasList()) {
            return false;
        }
        Formatter rowText = m_listFormatter ? m_listFormatter : m_valueFormatter;
        if (!rowText) {
            rowText = [](const T&) { return std::wstring(); };
        }
        widgets::DlgSelectValue<const T*, Formatter> dlg(m_list, m_list + m_count, rowText, false, GetLabel());
        // Without a value, or with one that is not in the list, the list's cursor starts on its
        // first row (a list without a selected row would not answer the arrow keys).
        if (m_chosen) {
            for (int i = 0; i < m_count; ++i) {
                if (m_list[i] == m_value) {
                    dlg.SetChosenIndex(i);
                    break;
                }
            }
        }
        if (dlg.DoModal() != 1) {
            return false;
        }
        const auto chosen = dlg.GetChosenValue();
        if (!chosen) {
            return false;
        }
        SetValue(*chosen);
        if (m_valueFormatter && &display != this) {
            display.SetValueText(m_valueFormatter(m_value), true);
        }
        return true;
    }

    // Leaves room for the chevron at the right.
    gui::Rect GetContentRect() const override
    {
        gui::Rect r = Display::GetContentRect();
        if (HasChevron()) {
            const int h = r.Height();
            r.right -= h / 2 + h / 4;
        }
        return r;
    }

protected:
    void DrawExtra(gui::Dc& dc) override
    {
        if (!HasChevron()) {
            return;
        }
        const gui::Rect content = GetContentRect();
        const int h = content.Height();
        DrawChevron(dc, TextEndX(dc, content) + h / 4, h / 2, (content.top + content.bottom) / 2,
                    GetColors().textColor);
    }

private:
    T m_value{};
    bool m_chosen = false;
    bool m_chevron = false;
    const T* m_list = nullptr;
    int m_count = 0;
    Formatter m_valueFormatter;
    Formatter m_listFormatter;
};

// A unit from a list, shown by its symbol, listed by name and symbol; the empty unit is blank.
class UnitEntry : public SelectEntry<k6120::Unit> {
public:
    UnitEntry();
};

// The value text of a unit, empty for the empty unit.
std::wstring UnitValueText(const k6120::Unit& unit);
// The list row of a unit ("name [symbol]"), empty for the empty unit.
std::wstring UnitListText(const k6120::Unit& unit);

extern template class SelectEntry<k6120::Unit>;

// A bitmap (not owned) placed in the window: flags ENLARGE (a small bitmap grows to fit) and
// CORNER (at the bottom right instead of centred).
class ImageBox : public gui::Window {
public:
    enum Placement : int { KEEP = 0, ENLARGE = 1, CORNER = 2 };

    ImageBox() = default;
    ~ImageBox() override;

    // A visible child (clip-siblings, clip-children) with control id 1.
    bool Create(gui::Window* parent, const gui::Rect& rect, const gui::Bitmap* bitmap, int placement);
    void SetBitmap(const gui::Bitmap* bitmap);
    // Where the bitmap is drawn; empty without one.
    gui::Rect ImageRect() const;

protected:
    void OnPaint(gui::PaintDc& dc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;

private:
    const gui::Bitmap* m_bitmap = nullptr;
    int m_placement = ENLARGE;
};

}  // namespace smart
