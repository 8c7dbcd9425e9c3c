/*
 * Answers the key bars' questions about fonts, colours and key rectangles from the current GUI
 * metrics. Nothing is cached here, so each call reads the metrics afresh.
 */
#include "widgets/KeyBarLook.hpp"

#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>

namespace widgets::keylook {

namespace {

// Space for the icon beside an old-style side key's label (pixels).
constexpr int OLD_ICON_MARGIN = 20;

}  // namespace

bool IsNewStyle() { return GetGuiMetrics().IsNewStyle(); }

const gui::Font& KeyFont() { return GetGuiMetrics().Font(GUI_FONT_KEY); }
const gui::Font& SmallKeyFont() { return GetGuiMetrics().Font(GUI_FONT_SMALL_KEY); }
const gui::Font& LargeKeyFont() { return GetGuiMetrics().Font(GUI_FONT_LARGE_KEY); }

gui::Brush PanelBrush() { return GetGuiMetrics().colours.keyBarPanelBrush; }
gui::COLORREF LabelColour() { return GetGuiMetrics().colours.keyBar[1]; }
gui::Brush KeyBackgroundBrush() { return GetGuiMetrics().colours.keyBackgroundBrush; }
gui::COLORREF KeyTextColour() { return GetGuiMetrics().colours.keyBar[3]; }

// A pen width of 0 still gives a 1 pixel separator; a width of 3 stays 3.
int SeparatorWidth() { return std::max(1, GetGuiMetrics().colours.keySeparatorPen.width); }

gui::Rect ContentArea(const gui::Rect& client)
{
    (void)client;
    return GetGuiMetrics().contentArea;
}

gui::Rect OldKeyRect(int column, int index)
{
    // Checked before the cast to an unsigned index, where -1 would become a huge value and read
    // outside the key arrays.
    if (index < 0 || index >= GUI_OLD_KEY_COUNT) {
        return {-1, -1, -1, -1};
    }
    const OldKeyLayout& keys = GetGuiMetrics().oldKeys;
    const auto i = static_cast<std::size_t>(index);
    switch (column) {
    case 0: return keys.leftKeys[i];
    case 1: return keys.rightKeys[i];
    // Columns other than 0 and 1 all land here, so 2 is not checked for.
    default: return keys.bottomKeys[i];
    }
}

int IconMargin() { return OLD_ICON_MARGIN; }

}  // namespace widgets::keylook
