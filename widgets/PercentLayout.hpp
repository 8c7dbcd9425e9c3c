#pragma once

#include "platform/gui/Window.hpp"

#include <map>

// Places child controls at edges given in percent of their parent's client area, so a page built
// in code follows the size of its window. One entry per control; ApplyAll from the page's size
// handler. A control whose window has gone is skipped. User-interface thread.
namespace widgets {

// size * percent / 100 in single precision, rounded half away from zero.
int PercentToPixels(int size, float percent);

class PercentLayout {
public:
    // Which edges an entry sets.
    static constexpr int TOP = 1, BOTTOM = 2, LEFT = 4, RIGHT = 8, ALL = 15;

    struct Entry {
        float left = 0;
        float top = 0;
        float right = 0;
        float bottom = 0;
        int flags = 0;
    };

    // Sets (or replaces) the entry of a live control (one set before it is made is never applied).
    void Set(gui::Window* control, float left, float top, float right, float bottom, int flags = ALL);
    void Remove(gui::Window* control);
    const Entry* Find(const gui::Window* control) const;
    int Count() const { return static_cast<int>(m_entries.size()); }

    // Moves the control (repainting it) to the edges the entry sets, from its parent's present
    // client size; other edges stay where they are. Nothing for flags 0, no control or a control
    // that is not live.
    static void Apply(const Entry& entry, gui::Window* control);
    // Every entry in map order.
    void ApplyAll() const;

private:
    struct Item {
        Entry entry;
        // The control's window when it was set; the control is used only while it is still that window.
        gui::Handle handle = 0;
    };
    std::map<gui::Window*, Item> m_entries;
};

}  // namespace widgets
