#pragma once

#include "widgets/GdiResourceSet.hpp"

#include <memory>
#include <vector>

// A group of value rows (Display3) laid out as columns: every row gets the same caption-plus-value
// width so the units line up, and the captions and values take smaller fonts of the interface
// font set, one step at a time, until every row fits (the font never grows again until Clear).
// Second rows share the columns without widening them. A group may start right of its left
// neighbours' units and be chained to the next group of the form for re-layout. The form owns its
// groups and rows; the group keeps pointers only. User-interface thread.
namespace widgets {

class Display3;

class RowGroup {
public:
    static constexpr int LARGEST_FONT_INDEX = FontSet::COUNT - 1;

    RowGroup();
    ~RowGroup();
    RowGroup(const RowGroup&) = delete;
    RowGroup& operator=(const RowGroup&) = delete;

    // Rows and second rows emptied, width 0, the largest font index again.
    void Clear();
    void AddRow(Display3* row);
    void AddSecondRow(Display3* row);
    void SetLeftNeighbours(std::vector<Display3*> rows);
    void SetNext(RowGroup* group);
    // Clamped to 0..29.
    void SetFontIndex(int index);
    void Layout();
    // Lays out this group and the groups chained after it (each once).
    void LayoutChain();
    // Drops the row from the rows, second rows and left neighbours.
    void RemoveRow(const Display3* row);

    // The balancing forms' names.
    void Chain(RowGroup* group) { SetNext(group); }
    void Anchor(std::vector<Display3*> rows) { SetLeftNeighbours(std::move(rows)); }

    const std::vector<Display3*>& Rows() const { return m_rows; }
    const std::vector<Display3*>& SecondRows() const { return m_secondRows; }
    const std::vector<Display3*>& LeftNeighbours() const { return m_leftNeighbours; }
    RowGroup* Next() const { return m_next; }
    int FontIndex() const { return m_fontIndex; }
    int CaptionValueWidth() const { return m_width; }

private:
    friend class Display3;
    // Every row passes (value font fits its height, row wide enough); the width is kept.
    bool Fits();
    void AlignToLeftNeighbours();

    std::vector<Display3*> m_rows;
    std::vector<Display3*> m_secondRows;
    std::vector<Display3*> m_leftNeighbours;
    RowGroup* m_next = nullptr;
    int m_fontIndex = LARGEST_FONT_INDEX;
    int m_width = 0;
    // Rows hold a weak reference to it.
    std::shared_ptr<RowGroup*> m_token;
};

// The balancing forms' name for a row group.
using DisplayColumnGroup = RowGroup;

}  // namespace widgets
