#include "widgets/PercentLayout.hpp"

#include <cmath>

namespace widgets {

int PercentToPixels(int size, float percent)
{
    const float pixels = static_cast<float>(size) * percent / 100.0f;
    return static_cast<int>(std::lround(pixels));
}

void PercentLayout::Set(gui::Window* control, float left, float top, float right, float bottom, int flags)
{
    if (!control) {
        return;
    }
    m_entries[control] = Item{{left, top, right, bottom, flags}, control->handle()};
}

void PercentLayout::Remove(gui::Window* control) { m_entries.erase(control); }

const PercentLayout::Entry* PercentLayout::Find(const gui::Window* control) const
{
    const auto it = m_entries.find(const_cast<gui::Window*>(control));
    return it == m_entries.end() ? nullptr : &it->second.entry;
}

void PercentLayout::Apply(const Entry& entry, gui::Window* control)
{
    if (entry.flags == 0 || !control || !control->IsLive()) {
        return;
    }
    const gui::Window* parent = control->Parent();
    const gui::Rect client = parent ? parent->ClientRect() : gui::Rect{};
    gui::Rect rect = control->NormalRect();
    if (entry.flags & LEFT) {
        rect.left = PercentToPixels(client.Width(), entry.left);
    }
    if (entry.flags & RIGHT) {
        rect.right = PercentToPixels(client.Width(), entry.right);
    }
    if (entry.flags & TOP) {
        rect.top = PercentToPixels(client.Height(), entry.top);
    }
    if (entry.flags & BOTTOM) {
        rect.bottom = PercentToPixels(client.Height(), entry.bottom);
    }
    control->Move(rect, true);
}

void PercentLayout::ApplyAll() const
{
    for (const auto& [control, item] : m_entries) {
        // A control destroyed since (or a new window at the same address) is left alone.
        if (item.handle != 0 && gui::Window::FromHandle(item.handle) == control) {
            Apply(item.entry, control);
        }
    }
}

}  // namespace widgets
