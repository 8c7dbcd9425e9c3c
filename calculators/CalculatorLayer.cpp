#include "calculators/CalculatorLayer.hpp"

#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <functional>

namespace k6120 {

namespace {

constexpr int DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8;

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

CalculatorLayer::CalculatorLayer() = default;

CalculatorLayer::~CalculatorLayer()
{
    widgets::FnKeyBar::ForgetHandler(&m_escapeCallback);
}

void CalculatorLayer::AttachKeys()
{
    m_savedEscape = widgets::FnKeyBar::GetHandler(gui::VK_ESCAPE);
    widgets::FnKeyBar::SetKey(widgets::FnKeyBar::ESC, nullptr, true, nullptr, &m_escapeCallback);
}

void CalculatorLayer::OnEscape()
{
    if (m_savedEscape) {
        m_savedEscape->Invoke();
    }
}

void CalculatorLayer::OnSize(int cx, int cy)
{
    gui::Window::OnSize(cx, cy);
    m_layout.ApplyAll();
    RefitDisplays();
}

bool CalculatorLayer::OnEraseBkgnd(gui::Dc& dc)
{
    (void)dc;
    return true;
}

void CalculatorLayer::OnPaint(gui::PaintDc& dc)
{
    dc.FillRect(ClientRect(), gui::Brush::Solid(widgets::GetGuiMetrics().colours.calculatorPage));
}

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

void CalculatorLayer::Place(gui::Window& control, const widgets::PercentRect& r)
{
    m_layout.Set(&control, r.left, r.top, r.right, r.bottom, widgets::PercentLayout::ALL);
    widgets::PercentLayout::Apply(*m_layout.Find(&control), &control);
}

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
