/*
 * Gives the calculator pages their shared look, percent layout and keyboard handling. Pages build
 * their controls through MakeDisplay and MakeValueEntry, which record percent rectangles in
 * m_layout; a resize applies these again and then refits the fonts. AttachKeys puts the page's
 * callbacks on the key bar: the arrows go through MoveKeyFocus to NearestInDirection, and Enter
 * clicks the field whose handle is in m_keyFocus. The set m_bold, filled while displays are made,
 * decides which font set the refit takes a display's font from.
 */
#include "calculators/CalculatorLayer.hpp"

#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <functional>

namespace k6120 {

namespace {

// Bit flags, joined with | into one alignment value, so a style can carry a horizontal and a
// vertical part.
constexpr int DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8;

// Entry 0 of the font set is just a starting font: RefitDisplays replaces it on displays without
// fixedFont.
smart::Display::Colors BaseStyle()
{
    const widgets::GuiColours& colours = widgets::GetGuiMetrics().colours;
    smart::Display::Colors c;
    c.textColor = colours.calculatorText;
    c.background = colours.calculatorPage;
    c.font = &widgets::GetGdiResourceSet().guiFontSet[0];
    return c;
}

}  // namespace

// The bold font set here lasts until the first refit. A title must also be made with bold = true
// in MakeDisplay, or RefitDisplays takes its font from the normal set.
smart::Display::Colors TitleStyle()
{
    smart::Display::Colors c = BaseStyle();
    c.font = &widgets::GetGuiMetrics().boldFontSet[0];
    c.alignment = DT_CENTER | DT_VCENTER;
    c.margin = 10;
    return c;
}

smart::Display::Colors CaptionStyle()
{
    smart::Display::Colors c = BaseStyle();
    c.alignment = DT_BOTTOM;
    c.margin = 10;
    return c;
}

smart::Display::Colors CentredCaptionStyle()
{
    smart::Display::Colors c = CaptionStyle();
    c.alignment = DT_CENTER | DT_BOTTOM;
    return c;
}

smart::Display::Colors ChoiceStyle()
{
    const widgets::GuiColours& colours = widgets::GetGuiMetrics().colours;
    smart::Display::Colors c = BaseStyle();
    c.alignment = DT_VCENTER;
    c.margin = 5;
    c.border = 5;
    c.borderColor = colours.calculatorFrame;
    c.clickable = 1;
    c.pressedBackground = colours.cellHighlight[0];
    return c;
}

// The number field starts from the choice style, so it has the same frame and pressed colour, but
// is aligned right. The unit field borrows that pressed colour, so both halves of an entry react
// alike.
smart::ValueEntryStyles EntryStyles()
{
    smart::ValueEntryStyles s;
    s.entry = ChoiceStyle();
    s.entry.alignment = DT_RIGHT | DT_VCENTER;
    s.unit = BaseStyle();
    s.unit.alignment = DT_VCENTER;
    s.unit.margin = 10;
    s.unit.clickable = 1;
    s.unit.pressedBackground = s.entry.pressedBackground;
    s.caption = CaptionStyle();
    return s;
}

widgets::PercentGrid FormGrid(std::initializer_list<float> weights)
{
    const std::vector<float> w(weights);
    return widgets::PercentGrid(widgets::MakeFloatStepsEx(100, 3, 3, w), widgets::MakeFloatSteps(100, 0, 3, 16));
}

// Works in doubled coordinates, so the edge is doubled and a gap weighs 8 instead of 4. Going down
// from a field at x 0..100, y 0..20, a field at x 0..100, y 60..80 costs 140 - 20 = 120. One at x
// 110..210, y 30..50 costs 60 + 8 * 10 = 140, so the farther field in the same column wins. On
// equal cost the lower index stays.
int NearestInDirection(const std::vector<gui::Rect>& rects, int from, FocusDirection direction)
{
    if (from < 0 || from >= static_cast<int>(rects.size())) {
        return -1;
    }
    const bool vertical = direction == FocusDirection::UP || direction == FocusDirection::DOWN;
    const int sign = direction == FocusDirection::DOWN || direction == FocusDirection::RIGHT ? 1 : -1;
    // Twice the centre, so that no half pixel is lost.
    auto along = [&](const gui::Rect& r) { return vertical ? r.top + r.bottom : r.left + r.right; };
    // Pixels between the two spans across the direction of travel. Overlapping spans make lo - hi
    // negative, which counts as 0.
    auto gap = [&](const gui::Rect& a, const gui::Rect& b) {
        const int lo = vertical ? std::max(a.left, b.left) : std::max(a.top, b.top);
        const int hi = vertical ? std::min(a.right, b.right) : std::min(a.bottom, b.bottom);
        return std::max(0, lo - hi);
    };
    const gui::Rect& here = rects[static_cast<std::size_t>(from)];
    const int edge = vertical ? (sign > 0 ? here.bottom : here.top) : (sign > 0 ? here.right : here.left);
    int best = -1;
    long bestCost = 0;
    for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
        const gui::Rect& r = rects[static_cast<std::size_t>(i)];
        // The centre must lie beyond the edge of the starting field, not just beyond its centre,
        // so a slightly shifted neighbour in the same row does not count as above or below.
        if (i == from || static_cast<long>(sign) * (along(r) - 2L * edge) <= 0) {
            continue;
        }
        const long ahead = static_cast<long>(sign) * (along(r) - along(here));
        // Sideways a field is far away: the arrow keeps to its row or column while it can.
        const long cost = ahead + 8L * gap(here, r);
        if (best < 0 || cost < bestCost) {
            best = i;
            bestCost = cost;
        }
    }
    return best;
}

CalculatorLayer::CalculatorLayer() = default;

// The key bar was given the addresses of these members, so they are withdrawn before the members
// are destroyed.
CalculatorLayer::~CalculatorLayer()
{
    const widgets::Ftion* const callbacks[] = {&m_escapeCallback, &m_upCallback,    &m_downCallback,
                                               &m_leftCallback,   &m_rightCallback, &m_openCallback};
    for (const widgets::Ftion* f : callbacks) {
        widgets::FnKeyBar::ForgetHandler(f);
    }
}

void CalculatorLayer::AttachKeys()
{
    using widgets::FnKeyBar;
    // Read before SetKey: afterwards the key would hold the page's own callback, and OnEscape
    // would invoke itself.
    m_savedEscape = FnKeyBar::GetHandler(gui::VK_ESCAPE);
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_escapeCallback);
    const std::vector<smart::Display*> fields = KeyFields();
    if (fields.empty()) {
        return;
    }
    if (!KeyFocus()) {
        SetKeyFocus(fields.front());
    }
    FnKeyBar::SetKey(FnKeyBar::UP, nullptr, true, nullptr, &m_upCallback);
    FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, true, nullptr, &m_downCallback);
    FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, true, nullptr, &m_leftCallback);
    FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, true, nullptr, &m_rightCallback);
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, true, nullptr, &m_openCallback);
}

// Looks at direct children, whereas RefitDisplays walks the whole window tree: a display nested in
// another control gets the common font but cannot be reached with the arrows.
std::vector<smart::Display*> CalculatorLayer::KeyFields()
{
    std::vector<smart::Display*> fields;
    for (gui::Window* child : Children()) {
        auto* display = dynamic_cast<smart::Display*>(child);
        // Its own visibility: the page's dialog may not show yet.
        if (!display || !display->GetClickHandler() || (display->Style() & gui::WS_VISIBLE) == 0 ||
            display->ClientRect().IsEmpty()) {
            continue;
        }
        // A unit field with no other unit to choose does nothing when opened.
        if (const auto* unit = dynamic_cast<const smart::UnitEntry*>(display); unit && !unit->HasList()) {
            continue;
        }
        fields.push_back(display);
    }
    return fields;
}

smart::Display* CalculatorLayer::KeyFocus() const
{
    return m_keyFocus != 0 ? dynamic_cast<smart::Display*>(gui::Window::FromHandle(m_keyFocus)) : nullptr;
}

// The old highlight goes off before the handle changes, since KeyFocus finds the old field through
// that handle. A null field leaves the page without a highlight.
void CalculatorLayer::SetKeyFocus(smart::Display* field)
{
    if (smart::Display* old = KeyFocus(); old && old != field) {
        old->SetHighlight(false);
    }
    m_keyFocus = field ? field->handle() : 0;
    if (field) {
        field->SetHighlight(true);
    }
}

// A highlighted field that has dropped out of KeyFields, for instance because it was hidden, sends
// the focus back to the first field. With nothing further in the direction the highlight stays
// where it is.
void CalculatorLayer::MoveKeyFocus(FocusDirection direction)
{
    const std::vector<smart::Display*> fields = KeyFields();
    const auto here = std::find(fields.begin(), fields.end(), KeyFocus());
    if (here == fields.end()) {
        SetKeyFocus(fields.empty() ? nullptr : fields.front());
        return;
    }
    std::vector<gui::Rect> rects;
    for (const smart::Display* f : fields) {
        rects.push_back(f->NormalRect());
    }
    const int next = NearestInDirection(rects, static_cast<int>(here - fields.begin()), direction);
    if (next >= 0) {
        SetKeyFocus(fields[static_cast<std::size_t>(next)]);
    }
}

void CalculatorLayer::OpenKeyFocus()
{
    if (smart::Display* field = KeyFocus()) {
        field->Click();
    }
}

void CalculatorLayer::OnEscape()
{
    if (m_savedEscape) {
        m_savedEscape->Invoke();
    }
}

// The order matters: the refit measures texts against the control sizes that ApplyAll has just
// set.
void CalculatorLayer::OnSize(int cx, int cy)
{
    gui::Window::OnSize(cx, cy);
    m_layout.ApplyAll();
    RefitDisplays();
}

// Reports the background as erased because OnPaint fills the whole client area itself.
bool CalculatorLayer::OnEraseBkgnd(gui::Dc& dc)
{
    (void)dc;
    return true;
}

void CalculatorLayer::OnPaint(gui::PaintDc& dc)
{
    dc.FillRect(ClientRect(), gui::Brush::Solid(widgets::GetGuiMetrics().colours.calculatorPage));
}

// Starts at the largest index and hands the same index from display to display, so the tightest
// text decides for the page. One index serves both sets, which keeps bold and normal texts at the
// same step.
void CalculatorLayer::RefitDisplays()
{
    std::vector<smart::Display*> displays;
    std::function<void(gui::Window&)> walk = [&](gui::Window& parent) {
        for (gui::Window* child : parent.Children()) {
            if (auto* display = dynamic_cast<smart::Display*>(child)) {
                if (!display->GetColors().fixedFont) {
                    displays.push_back(display);
                }
            }
            // Goes on below displays and fixed-font displays too, as they may have children of
            // their own.
            walk(*child);
        }
    };
    walk(*this);
    const widgets::FontSet& normal = widgets::GetGdiResourceSet().guiFontSet;
    const widgets::FontSet& bold = widgets::GetGuiMetrics().boldFontSet;
    auto setOf = [&](const smart::Display& d) -> const widgets::FontSet& {
        return m_bold.count(&d) ? bold : normal;
    };
    int index = widgets::FontSet::COUNT - 1;
    std::unique_ptr<gui::Dc> dc = gui::ScreenDc();
    for (smart::Display* d : displays) {
        d->FitCommonFont(*dc, setOf(*d), index);
    }
    // Nothing fits a tiny page: the smallest font.
    index = std::max(index, 0);
    m_commonFontIndex = index;
    for (smart::Display* d : displays) {
        d->SetDisplayFont(&widgets::GetFontClamped(setOf(*d), index), true);
    }
}

// The layout entry serves later resizes; applying it at once gives the control its first real
// size, as the helpers here create controls with an empty rectangle. Find can be dereferenced
// because Set has just stored the entry.
void CalculatorLayer::Place(gui::Window& control, const widgets::PercentRect& r)
{
    m_layout.Set(&control, r.left, r.top, r.right, r.bottom, widgets::PercentLayout::ALL);
    widgets::PercentLayout::Apply(*m_layout.Find(&control), &control);
}

// The display's address is the key in m_bold, so the display must stay at that address as long as
// the page refits.
bool CalculatorLayer::MakeDisplay(smart::Display& display, const widgets::PercentRect& r,
                                  const smart::Display::Colors& style, std::wstring text, bool bold)
{
    if (!display.Create(this, {}, style, std::move(text))) {
        return false;
    }
    if (bold) {
        m_bold.insert(&display);
    }
    Place(display, r);
    return true;
}

// The caption and unit rectangles are optional. Without a caption rectangle no caption is created;
// without a unit rectangle the unit field still exists but is hidden.
template <class T>
bool CalculatorLayer::MakeValueEntry(smart::ValueEntry<T>& entry, const widgets::PercentRect* caption,
                                     const widgets::PercentRect& number, const widgets::PercentRect* unitRect,
                                     const k6120::Unit& unit, std::wstring name,
                                     smart::Entry::ChangeListener* changed, widgets::Ftion* unitChanged)
{
    const smart::ValueEntryStyles styles = EntryStyles();
    const bool made = caption ? entry.CreateWithCaption(this, {}, {}, {}, styles, unit, std::move(name), changed,
                                                         unitChanged)
                              : entry.Create(this, {}, {}, styles, unit, std::move(name), changed, unitChanged);
    if (!made) {
        return false;
    }
    if (caption) {
        Place(entry.Caption(), *caption);
    }
    Place(entry.Number(), number);
    if (unitRect) {
        Place(entry.UnitField(), *unitRect);
    } else {
        entry.UnitField().Show(false);
    }
    return true;
}

// The template's body is in this source file, so pages elsewhere can link only against the types
// instantiated here. An entry of another type needs its own line.
template bool CalculatorLayer::MakeValueEntry<double>(smart::ValueEntry<double>&, const widgets::PercentRect*,
                                                      const widgets::PercentRect&, const widgets::PercentRect*,
                                                      const k6120::Unit&, std::wstring,
                                                      smart::Entry::ChangeListener*, widgets::Ftion*);
template bool CalculatorLayer::MakeValueEntry<std::int32_t>(smart::ValueEntry<std::int32_t>&,
                                                            const widgets::PercentRect*, const widgets::PercentRect&,
                                                            const widgets::PercentRect*, const k6120::Unit&,
                                                            std::wstring, smart::Entry::ChangeListener*,
                                                            widgets::Ftion*);

}  // namespace k6120
