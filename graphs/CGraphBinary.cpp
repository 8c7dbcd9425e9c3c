/*
 * Shows one state text in place of a plot, so the layout and curve steps stay empty and Recompute
 * just refreshes the speed and status texts, or clears them without a filled buffer.
 */
#include "graphs/CGraphBinary.hpp"

#include "buffers/DataBuffer.hpp"
#include "graphs/GraphLegendTable.hpp"
#include "units/NoValue.hpp"

namespace k6120 {

bool CGraphBinary::HasProperties() { return false; }

void CGraphBinary::LayoutPlot(int, int, int, int, int) {}

void CGraphBinary::Recompute()
{
    if (buffer != nullptr && buffer->IsFilled()) {
        BuildSpeedText();
        BuildStatusMessage();
    } else {
        averagingText.clear();
        speedText.clear();
        statusMessage.clear();
    }
}

void CGraphBinary::BuildCurves() {}

void CGraphBinary::UpdateStateText() { BinaryStateText(); }

void CGraphBinary::DrawCurves()
{
    // Taken anew at each draw, so the text is set before DrawValueDisplay reads it.
    UpdateStateText();
    GraphLegendTable table(legend);
    textArea.DrawValueDisplay(MemoryDc(), stateText, L"", &table, NoValue(), NoValue(), false, false);
    DrawStatusLineTop(textArea);
}

}  // namespace k6120
