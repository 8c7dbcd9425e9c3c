#pragma once

#include "widgets/FnKeyBar.hpp"
#include "widgets/Ftion.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/PercentGrid.hpp"
#include "widgets/PercentLayout.hpp"
#include "widgets/SmartControls.hpp"
#include "widgets/ValueEntry.hpp"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The base window of every calculator page. A page places each control by four edges in percent
// of its client size (moved again on every resize), gives all its value displays one common font
// size (the largest at which every text fits) and chains the instrument's Esc key: the page may
// use Esc itself and otherwise hands it on to the handler that held it before the page was shown.
// User-interface thread.
namespace k6120 {

// How the parts of the pages look.
smart::Display::Colors TitleStyle();
smart::Display::Colors CaptionStyle();
// Centred horizontally, bottom-aligned ("or", column headers).
smart::Display::Colors CentredCaptionStyle();
smart::ValueEntryStyles EntryStyles();
smart::Display::Colors ChoiceStyle();

// A change listener running a callback of the page.
class ChangeCall : public smart::Entry::ChangeListener {
public:
    explicit ChangeCall(widgets::Ftion* callback = nullptr) : m_callback(callback) {}
    void Set(widgets::Ftion* callback) { m_callback = callback; }
    void OnChange(smart::Entry& entry) override
    {
        (void)entry;
        if (m_callback) {
            m_callback->Invoke();
        }
    }

private:
    widgets::Ftion* m_callback;
};

// Directions of the arrow keys on a form page.
enum class FocusDirection { UP, DOWN, LEFT, RIGHT };

// The rectangle the arrow key goes to from rects[from]: of those whose centre lies beyond from's
// edge in the direction, the nearest along it (centre to centre), a sideways gap counting four
// times (none while the two overlap sideways); -1 when there is none.
int NearestInDirection(const std::vector<gui::Rect>& rects, int from, FocusDirection direction);

class CalculatorLayer : public gui::Window {
public:
    CalculatorLayer();
    ~CalculatorLayer() override;

    std::wstring ClassName() const override { return L"CalculatorLayer"; }

    // Keeps the handler the key map holds for Esc and puts the page's own on Esc.
    virtual void AttachKeys();
    // The handler that held Esc before, when there was one.
    virtual void OnEscape();

    // Every value display of the page gets the font of the largest common size at which all
    // their texts fit.
    void RefitDisplays();
    // The common font index the last refit chose.
    int GetCommonFontIndex() const { return m_commonFontIndex; }

    widgets::PercentLayout& Layout() { return m_layout; }

    // The fields the keys reach on a form page: shown, editable, with something to choose, in the
    // order they were made. The arrow keys move the highlight among them and Enter opens the
    // highlighted one, as a click would; a page without such fields (the keypads) leaves the keys
    // alone.
    std::vector<smart::Display*> KeyFields();
    smart::Display* KeyFocus() const;
    void MoveKeyFocus(FocusDirection direction);
    void OpenKeyFocus();

protected:
    void OnSize(int cx, int cy) override;
    void OnPaint(gui::PaintDc& dc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;

    // Layout entry (flags ALL) for a control already created.
    void Place(gui::Window& control, const widgets::PercentRect& r);
    // A display with its text created and placed; bold: it takes its fonts from the bold set.
    bool MakeDisplay(smart::Display& display, const widgets::PercentRect& r, const smart::Display::Colors& style,
                     std::wstring text, bool bold = false);
    // A value entry with caption (an empty caption rectangle: none), number and unit field.
    template <class T>
    bool MakeValueEntry(smart::ValueEntry<T>& entry, const widgets::PercentRect* caption,
                        const widgets::PercentRect& number, const widgets::PercentRect* unitRect,
                        const k6120::Unit& unit, std::wstring name, smart::Entry::ChangeListener* changed,
                        widgets::Ftion* unitChanged);

    widgets::Ftion* m_savedEscape = nullptr;
    widgets::PercentLayout m_layout;
    widgets::FtionVoid<CalculatorLayer> m_escapeCallback{this, &CalculatorLayer::OnEscape};

private:
    void SetKeyFocus(smart::Display* field);
    void FocusUp() { MoveKeyFocus(FocusDirection::UP); }
    void FocusDown() { MoveKeyFocus(FocusDirection::DOWN); }
    void FocusLeft() { MoveKeyFocus(FocusDirection::LEFT); }
    void FocusRight() { MoveKeyFocus(FocusDirection::RIGHT); }

    widgets::FtionVoid<CalculatorLayer> m_upCallback{this, &CalculatorLayer::FocusUp, true};
    widgets::FtionVoid<CalculatorLayer> m_downCallback{this, &CalculatorLayer::FocusDown, true};
    widgets::FtionVoid<CalculatorLayer> m_leftCallback{this, &CalculatorLayer::FocusLeft, true};
    widgets::FtionVoid<CalculatorLayer> m_rightCallback{this, &CalculatorLayer::FocusRight, true};
    widgets::FtionVoid<CalculatorLayer> m_openCallback{this, &CalculatorLayer::OpenKeyFocus};
    gui::Handle m_keyFocus = 0;
    std::set<const smart::Display*> m_bold;
    int m_commonFontIndex = widgets::FontSet::COUNT - 1;
};

// The percent grid of the forms: columns between margins of 3% with the weights, 16 rows of
// 6.0625 between 0 and 97.
widgets::PercentGrid FormGrid(std::initializer_list<float> weights);

}  // namespace k6120
