/*
 * Lays out the controls of a project window and passes its keys to operations that a derived
 * window implements. A size change applies the percent layout and then settles one font index for
 * the value displays found anywhere in the window tree. A key goes through HandleScreenKey, and
 * what that refuses falls back to the base window.
 */
#include "balancing/Project2Wnd.hpp"

#include "balancing/ScreenModulProject2.hpp"
#include "platform/gui/Bitmap.hpp"
#include "platform/gui/Dc.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/SmartControls.hpp"

namespace k6120 {

namespace {

void CollectDisplays(gui::Window* window, std::vector<smart::Display*>& out)
{
    for (gui::Window* child : window->Children()) {
        if (auto* display = dynamic_cast<smart::Display*>(child)) {
            out.push_back(display);
        }
        CollectDisplays(child, out);
    }
}

}  // namespace

ScreenModulProject2* Project2Wnd::GetScreen() const { return dynamic_cast<ScreenModulProject2*>(Parent()); }

void Project2Wnd::Layout()
{
    m_layout.ApplyAll();
    const widgets::FontSet& set = widgets::GetGdiResourceSet().guiFontSet;
    // Without created fonts there is nothing to measure with, so the controls keep their present
    // fonts.
    if (!set.IsCreated()) {
        return;
    }
    std::vector<smart::Display*> displays;
    CollectDisplays(this, displays);
    gui::Dc dc(gui::Bitmap::Create(1, 1));
    int index = widgets::FontSet::COUNT - 1;
    for (smart::Display* display : displays) {
        display->FitCommonFont(dc, set, index);
    }
    // A second pass is needed because the index is common: it is settled only when the last
    // display has been measured. A display with a fixed font keeps it.
    for (smart::Display* display : displays) {
        if (display->GetColors().fixedFont == 0) {
            display->SetDisplayFont(&widgets::GetFontClamped(set, index));
        }
    }
}

void Project2Wnd::OnSize(int cx, int cy)
{
    (void)cx, (void)cy;
    Layout();
}

bool Project2Wnd::HandleScreenKey(int vk)
{
    switch (vk) {
    case gui::VK_UP:
    case gui::VK_DOWN:
        return OnKey(vk);
    case gui::VK_TAB:
        return OnEdit();
    case gui::VK_F10:
        return OnEditTrial();
    case gui::VK_F1 + 1:
        return OnShift();
    case gui::VK_F1 + 2:
        return OnF3();
    default:
        return OnOtherKey(vk);
    }
}

void Project2Wnd::OnKeyDown(gui::UINT vk, gui::UINT repeat, gui::UINT flags)
{
    if (!HandleScreenKey(static_cast<int>(vk))) {
        gui::Window::OnKeyDown(vk, repeat, flags);
    }
}

}  // namespace k6120
