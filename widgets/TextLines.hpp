#pragma once

#include "platform/gui/Dc.hpp"

#include <string>
#include <vector>

// Single-line texts one under the other, each drawn centred in its own rectangle with the
// context's font and colours.
namespace widgets {

class TextLines {
public:
    struct Entry {
        gui::Rect rect;
        std::wstring text;
    };

    // n empty entries.
    void Resize(int n);
    int Count() const { return static_cast<int>(m_entries.size()); }
    Entry& operator[](int i) { return m_entries[static_cast<std::size_t>(i)]; }
    const Entry& operator[](int i) const { return m_entries[static_cast<std::size_t>(i)]; }
    // The block of lines of `lineHeight` pixels centred vertically in the rectangle.
    void Layout(const gui::Rect& rect, int lineHeight);
    void Draw(gui::Dc& dc) const;

private:
    std::vector<Entry> m_entries;
};

}  // namespace widgets
