#include "widgets/RowGroup.hpp"

#include "widgets/Display3.hpp"

#include <algorithm>

namespace widgets {

RowGroup::RowGroup() : m_token(std::make_shared<RowGroup*>(this)) {}

RowGroup::~RowGroup() = default;

void RowGroup::Clear()
{
    m_rows.clear();
    m_secondRows.clear();
    m_width = 0;
    m_fontIndex = LARGEST_FONT_INDEX;
}

void RowGroup::AddRow(Display3* row)
{
    if (row) {
        m_rows.push_back(row);
    }
}

void RowGroup::AddSecondRow(Display3* row)
{
    if (row) {
        m_secondRows.push_back(row);
    }
}

void RowGroup::SetLeftNeighbours(std::vector<Display3*> rows)
{
    std::erase(rows, nullptr);
    m_leftNeighbours = std::move(rows);
}

void RowGroup::SetNext(RowGroup* group) { m_next = group; }

void RowGroup::SetFontIndex(int index) { m_fontIndex = std::clamp(index, 0, LARGEST_FONT_INDEX); }

void RowGroup::RemoveRow(const Display3* row)
{
    std::erase(m_rows, row);
    std::erase(m_secondRows, row);
    std::erase(m_leftNeighbours, row);
}

void RowGroup::LayoutChain()
{
    // Each group once, so that a chain closed into a ring still ends.
    std::vector<const RowGroup*> done;
    for (RowGroup* group = this; group; group = group->m_next) {
        if (std::find(done.begin(), done.end(), group) != done.end()) {
            break;
        }
        done.push_back(group);
        group->Layout();
    }
}

void RowGroup::AlignToLeftNeighbours()
{
    int x = m_leftNeighbours.front()->UnitRight();
    for (const Display3* row : m_leftNeighbours) {
        x = std::max(x, row->UnitRight());
    }
    for (const std::vector<Display3*>* rows : {&m_rows, &m_secondRows}) {
        for (Display3* row : *rows) {
            row->MoveLeft(x);
        }
    }
}

bool RowGroup::Fits()
{
    // The width is taken over every row even when one fails, so that a group that cannot shrink
    // any further is still placed in columns wide enough for its texts.
    bool fits = true;
    m_width = 0;
    for (const Display3* row : m_rows) {
        // The value field is centred on the row and reaches its bottom: the height it gets there.
        const int fontHeight = row->ValueFontHeight();
        const int centre = (row->Top() + row->Bottom()) / 2;
        if (row->Bottom() - (centre - fontHeight / 2) < fontHeight) {
            fits = false;
        }
        m_width = std::max(m_width, row->CaptionTextWidth() + row->NeededValueWidth());
    }
    if (!fits) {
        return false;
    }
    for (const Display3* row : m_rows) {
        if (row->Width() < m_width + row->UnitTextWidth()) {
            return false;
        }
    }
    return true;
}

void RowGroup::Layout()
{
    if (m_rows.empty()) {
        return;
    }
    // Rows not placed yet have no room at all: fitting them would take the font down to the
    // smallest for good. The group waits until its rows have their rectangles.
    for (const Display3* row : m_rows) {
        if (row->Width() <= 0 || row->Height() <= 0) {
            return;
        }
    }
    if (!m_leftNeighbours.empty()) {
        AlignToLeftNeighbours();
    }
    const FontSet& fonts = GetGdiResourceSet().guiFontSet;
    while (!Fits() && m_fontIndex > 0) {
        --m_fontIndex;
        const gui::Font& font = GetFontClamped(fonts, m_fontIndex);
        for (Display3* row : m_rows) {
            row->SetTextFont(font);
        }
    }
    for (const std::vector<Display3*>* rows : {&m_rows, &m_secondRows}) {
        for (Display3* row : *rows) {
            row->PlaceParts(m_width);
        }
    }
}

}  // namespace widgets
