#pragma once

#include "platform/gui/Window.hpp"
#include "widgets/MyStaticDisplay.hpp"

#include <array>

// The panel that explains the ISO machine groups while the group is being chosen: for groups
// 1 to 4 a bold title and its description, word-wrapped to three quarters of the content width,
// in the bottom-right corner of the content area. Built hidden and disabled; its owner shows and
// hides it and keeps its choice list above GetTop. User-interface thread.
namespace widgets {

class HelperWindow : public gui::Window {
public:
    static constexpr int LABEL_COUNT = 5;
    static constexpr int GROUP_COUNT = 4;

    HelperWindow() = default;
    ~HelperWindow() override;

    // Measures the texts and creates the panel under the main window with its labels; false when
    // the panel cannot be made. A second call builds it anew.
    bool Build();
    // Top of the panel in its parent's client coordinates.
    int GetTop() const { return NormalRect().top; }

    const MyStaticDisplay& Title(int index) const { return m_titles[static_cast<std::size_t>(index)]; }
    const MyStaticDisplay& Description(int index) const { return m_descriptions[static_cast<std::size_t>(index)]; }

protected:
    void OnPaint(gui::PaintDc& dc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;

private:
    std::array<MyStaticDisplay, LABEL_COUNT> m_titles;
    std::array<MyStaticDisplay, LABEL_COUNT> m_descriptions;
};

}  // namespace widgets
