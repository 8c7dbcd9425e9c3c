#include "widgets/MyListBox.hpp"

#include "text/TextCatalogue.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"

#include <algorithm>

namespace widgets {

namespace {

int CellIndent() { return GetGuiMetrics().list.markerWidth; }
int CellRightMargin() { return GetGuiMetrics().list.gap; }

}  // namespace

MyListBox::MyListBox() = default;

bool MyListBox::Create(const gui::Rect& rect, gui::Window* parent, gui::Window* owner, gui::UINT id)
{
    if (!CreateBox(parent, rect, id, keylook::IsNewStyle() ? 0 : gui::WS_BORDER)) {
        return false;
    }
    SetOwner(owner);
    SetBounds(rect.left, rect.right, rect.top, rect.bottom, rect.left, rect.right, rect.top, rect.bottom);
    return true;
}

void MyListBox::AddTextRow(const std::wstring& text, int rowId, bool enabled)
{
    AddCell(std::make_unique<MyTextCell>(text, rowId, enabled));
}

void MyListBox::AddTextRows(const std::vector<std::wstring>& texts, int rowId)
{
    for (const std::wstring& text : texts) {
        AddTextRow(text, rowId, true);
    }
}

void MyListBox::SelectFirstEnabled()
{
    for (int i = 0; i < GetCellCount(); ++i) {
        if (IsCellEnabled(i)) {
            Select(i, true);
            return;
        }
    }
}

void MyListBox::SetBounds(int minLeft, int maxRight, int minTop, int maxBottom, int preferredLeft, int rightAnchor,
                          int preferredTop, int bottomAnchor)
{
    m_bounds = {minLeft, maxRight, minTop, maxBottom, preferredLeft, rightAnchor, preferredTop, bottomAnchor};
}

void MyListBox::SetBoundsAndLayout(int minLeft, int maxRight, int minTop, int maxBottom, int preferredLeft,
                                   int rightAnchor, int preferredTop, int bottomAnchor)
{
    SetBounds(minLeft, maxRight, minTop, maxBottom, preferredLeft, rightAnchor, preferredTop, bottomAnchor);
    UpdateLayout(false);
}

gui::Rect MyListBox::Place(Bounds& b, int width, int height, bool newStyle, bool keepHeight)
{
    int top = b.preferredTop;
    if (top + height > b.maxBottom) {
        top = b.bottomAnchor - height;
        if (top < b.minTop) {
            top = b.maxBottom - height;
            if (top < b.minTop) {
                top = b.minTop;
                height = b.maxBottom - b.minTop;
            }
        }
    }
    if (newStyle && !keepHeight) {
        top = b.minTop;
        height = b.maxBottom - b.minTop;
    }
    b.preferredLeft = std::clamp(b.preferredLeft, b.minLeft, std::max(b.minLeft, b.maxRight));
    b.rightAnchor = std::clamp(b.rightAnchor, b.minLeft, std::max(b.minLeft, b.maxRight));
    int left = b.preferredLeft;
    if (left + width > b.maxRight) {
        left = b.rightAnchor - width;
        if (left < b.minLeft) {
            left = b.minLeft;
            if (width > b.maxRight - b.minLeft) {
                width = b.maxRight - b.minLeft;
            }
        }
    }
    return {left, top, left + width, top + height};
}

void MyListBox::UpdateLayout(bool keepHeight)
{
    const bool newStyle = keylook::IsNewStyle();
    // The column positions begin behind a strip on the left; a strip on the right comes on top.
    int width = ColumnPositions().empty() ? 0 : ColumnPositions().back();
    if (ColumnWidths().empty()) {
        width = std::max(GetGuiMetrics().Font(GUI_FONT_DIALOG).Extent(texts::Common.Empty).cx + CellIndent() +
                             CellRightMargin(),
                         m_minColumnWidth);
    }
    if (!IsStripOnLeft()) {
        width += StripWidth();
    }
    int height = GetRowCount() > 0 ? GetTotalHeight() : LineHeight();
    if (!newStyle) {
        width += 2;
        height += 2;
    }
    const gui::Rect rect = Place(m_bounds, width, height, newStyle, keepHeight);
    if (IsLive()) {
        Move(rect, true);
        MakeSelectionVisible();
    }
}

gui::Rect MyListBox::GetFreeArea() const
{
    return {NormalRect().right, m_bounds.minTop, m_bounds.maxRight, m_bounds.maxBottom};
}

}  // namespace widgets
