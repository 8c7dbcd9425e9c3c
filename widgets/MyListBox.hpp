#pragma once

#include "widgets/MyCellBox.hpp"

#include <string>
#include <vector>

// The one-column list of menus, choice lists and settings rows, built on the cell grid: its rows
// are cells, and the list sizes and places itself inside bounds given by its owner (it opens below
// or above an anchor, and takes the whole height in the new interface style). User-interface
// thread.
namespace widgets {

// The one-column list: rows placed inside bounds given by its owner.
class MyListBox : public MyCellBox {
public:
    MyListBox();

    // Creates the list at the rectangle under the parent (bordered in the old style), with its owner
    // and the rectangle as placement bounds.
    bool Create(const gui::Rect& rect, gui::Window* parent, gui::Window* owner, gui::UINT id);
    void AddTextRow(const std::wstring& text, int rowId = 0, bool enabled = true);
    void AddTextRows(const std::vector<std::wstring>& texts, int rowId);
    void SelectFirstEnabled();

    void SetBounds(int minLeft, int maxRight, int minTop, int maxBottom, int preferredLeft, int rightAnchor,
                   int preferredTop, int bottomAnchor);
    void SetBoundsAndLayout(int minLeft, int maxRight, int minTop, int maxBottom, int preferredLeft,
                            int rightAnchor, int preferredTop, int bottomAnchor);
    // Sizes and places the window inside the bounds.
    void UpdateLayout(bool keepHeight);
    gui::Rect GetFreeArea() const;
    // New style: two column widths from the widest texts, each at least a quarter of the width.
    virtual void UpdateColumns() {}
    void OnLayout() override { UpdateColumns(); }

    // The rectangle UpdateLayout chooses, without a window (pure placement rule).
    struct Bounds {
        int minLeft = 0, maxRight = 0, minTop = 0, maxBottom = 0;
        int preferredLeft = 0, rightAnchor = 0, preferredTop = 0, bottomAnchor = 0;
    };
    static gui::Rect Place(Bounds& bounds, int width, int height, bool newStyle, bool keepHeight);
    const Bounds& GetBounds() const { return m_bounds; }

private:
    Bounds m_bounds;
};

}  // namespace widgets
