/*
 * Keeps linked graphs on the same stretch of their x axis and runs the edit of one graph's
 * properties. LinkGraph admits graphs whose data types fit together; NotifyLinkedGraphs then
 * pushes this graph's line window, x-axis setting and cursor settings into the linked buffers and
 * rebuilds those graphs, provided globals.alignGraphs is set. ShowProperties collects its input
 * under the buffer lock, calls the installed hook with that lock released, writes the result back
 * under the lock and ends by notifying the links.
 */
#include "graphs/CGraph.hpp"

#include "graphs/CGraphOctave.hpp"
#include "graphs/CGraphWnd.hpp"

#include "buffers/DataBuffer.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/TextEncodings.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <mutex>

namespace k6120 {

namespace {

// Types whose view settings the properties dialog never changes (overall values, speeds, sound
// levels, phase shift, DC, single readings).
bool IsFixedViewType(std::int32_t type)
{
    switch (type) {
    case 1: case 6: case 10: case 12: case 15: case 16: case 17: case 20: case 21: case 24: case 26: case 27:
    case 33: case 50: case 51: case 53:
        return true;
    default:
        return false;
    }
}

// Gives null both for a missing renderer and for one that is not a SignalWindowDynamic, since
// dynamic_cast passes null through. The axis is not copied, so the pointer must not outlive the
// renderer.
const Axe* AbscissaOf(SignalWindow* renderer)
{
    const auto* dynamic = dynamic_cast<const SignalWindowDynamic*>(renderer);
    return dynamic ? &dynamic->XAxis() : nullptr;
}

}  // namespace

utils::Hook<EditGraphPropertiesFn>& EditGraphProperties()
{
    static utils::Hook<EditGraphPropertiesFn> hook;
    return hook;
}

// Family 0 means that a type links to no other type. Types 2 and 47 share family 1 and fit
// together; 2 and 4 do not.
int GraphLinkFamily(std::int32_t type)
{
    switch (type) {
    case 2: case 3: case 7: case 8: case 14: case 47: return 1;
    case 4: case 5: case 11: case 13: case 48: case 49: case 54: return 2;
    default: return 0;
    }
}

// ---- links ----------------------------------------------------------------------------------------

void CGraph::LinkGraph(CGraph* other)
{
    // A graph never follows itself, and a graph linked twice would be aligned twice.
    if (!other || other == this || !buffer || !other->buffer ||
        std::find(linkedGraphs.begin(), linkedGraphs.end(), other) != linkedGraphs.end()) {
        return;
    }
    // Two different types need the same non-zero family: 3 and 8 link, whereas 1 and 6 both give 0
    // and are refused. Equal types skip the family test and depend on IsCompatibleWith.
    const std::int32_t mine = buffer->GetCurrentSettings().dataType;
    const std::int32_t theirs = other->buffer->GetCurrentSettings().dataType;
    const bool linkable = mine != theirs ? GraphLinkFamily(mine) != 0 && GraphLinkFamily(mine) == GraphLinkFamily(theirs)
                                         : IsCompatibleWith(other);
    if (linkable) {
        // The link runs one way, and the bare pointer is dereferenced on later notifications, so
        // the other graph must stay alive until the link is dropped.
        linkedGraphs.push_back(other);
    }
}

void CGraph::ClearLinks() { linkedGraphs.clear(); }

// The return value counts the stored links, including skipped or failed ones, and is the same when
// alignment is off.
int CGraph::NotifyLinkedGraphs()
{
    const int count = static_cast<int>(linkedGraphs.size());
    if (!globals.alignGraphs || !buffer) {
        return count;
    }
    for (CGraph* linked : linkedGraphs) {
        if (!linked || !linked->buffer) {
            continue;
        }
        // The try block sits inside the loop, so a std::exception from one graph is logged and the
        // remaining graphs are still aligned.
        try {
            // This graph's buffer first, then the linked one; the locks are re-entrant, so two
            // graphs of one buffer take the same lock twice.
            std::lock_guard own(buffer->Mutex());
            std::lock_guard theirs(linked->buffer->Mutex());
            AlignLines(linked->buffer->GetViewState(), buffer->GetViewState());
            const GraphSettings& source = buffer->GetMeasSettings().extended;
            // Starting from a copy of the linked buffer's own settings keeps the fields that are
            // not overwritten below.
            GraphSettings settings = linked->buffer->GetMeasSettings().extended;
            settings.axisX = source.axisX;
            settings.primaryCursor = source.primaryCursor;
            settings.spectrumCursor = source.spectrumCursor;
            settings.timeCursor = source.timeCursor;
            linked->buffer->SetExtraSettings(settings);
            // AlignLines is not given the linked graph's cursor limits; this call applies them
            // before the curves are built.
            linked->NormaliseLineWindow();
            linked->BuildCurves();
            linked->Recompute();
            linked->RedrawShown();
        } catch (const std::exception& e) {
            appLog.WriteFormatted(0, L"CGraph::NotifyLinkedGraphs: %s", Utf8ToCString(e.what()));
        }
    }
    return count;
}

void CGraph::StopAutoCursorOfLinked()
{
    if (!globals.alignGraphs) {
        return;
    }
    for (CGraph* linked : linkedGraphs) {
        if (linked && linked->buffer) {
            std::lock_guard lock(linked->buffer->Mutex());
            linked->StopAutoCursor(false);
        }
    }
}

// ---- properties -----------------------------------------------------------------------------------

bool CGraph::ShowProperties()
{
    if (!HasProperties() || !buffer) {
        return false;
    }
    std::int32_t* cursor = GetCursorPtr();
    std::int32_t* bandCursor = GetBandCursorPtr();
    GraphPropertiesInput input;
    {
        // This lock ends with the block, so it is not held while the dialog is open.
        std::lock_guard lock(buffer->Mutex());
        const LineWindow& w = buffer->GetViewState();
        const DataCellTypeParam& settings = buffer->GetCurrentSettings();
        input.buffer = buffer;
        input.hasExtraProperty = HasExtraProperty();
        input.hasCursor = cursor != nullptr;
        input.cursorLine = cursor ? *cursor : 0;
        input.lineMin = GetLineMin();
        input.lineMax = GetLineMax();
        input.delta = w.spacing;
        input.lineSpan = w.max - w.min;
        input.xLabel = GetXLabel();
        input.cursorAxis = AbscissaOf(GetPropertiesRenderer());
        input.extraValue = GetExtraValuePtr();
        input.extraIndex = GetExtraIndexPtr();
        input.hasBandCursor = bandCursor != nullptr;
        input.bandCursorLine = bandCursor ? *bandCursor : 0;
        input.bandMax = GetBandMax();
        input.bandMin = GetBandMin();
        input.bandLabel = GetBandLabel();
        input.bandAxis = AbscissaOf(GetBandRenderer());
        input.historyMode = GetGraphHistoryState().historyMode;
        input.mayChangeView = !IsFixedViewType(settings.dataType) && !settings.IsBinaryInputKind();
        input.layerShown = layer != 0 && GetParentGraphWnd() != nullptr;
        input.autoCursor = IsAutoCursor();
        auto* window = dynamic_cast<CGraphWnd*>(GetParentGraphWnd());
        input.trendAvailable = window != nullptr && window->HasTrendData();
        if (const auto* octave = dynamic_cast<const CGraphOctave*>(this)) {
            // The smaller of the two counts bounds the copy, so the iterators stay in range: 31
            // bands with 27 centres yield 27 frequencies. Names are bounded once more and can be
            // fewer than the frequencies.
            const int bands = std::min<int>(octave->BandCount(), static_cast<int>(octave->bandCentres.size()));
            input.bandFrequencies.assign(octave->bandCentres.begin(), octave->bandCentres.begin() + bands);
            input.bandNames.assign(octave->LabelTexts().begin(),
                                   octave->LabelTexts().begin() +
                                       std::min<int>(bands, static_cast<int>(octave->LabelTexts().size())));
        }
        input.settings = buffer->GetMeasSettings().extended;
    }
    const auto edit = EditGraphProperties().Get();
    if (!edit) {
        appLog.WriteFormatted(0, L"CGraph::ShowProperties: no properties dialog");
        return false;
    }
    GraphPropertiesResult result;
    try {
        if (!edit(input, result)) {
            return false;
        }
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"CGraph::ShowProperties: %s", Utf8ToCString(e.what()));
        return false;
    }
    {
        std::lock_guard lock(buffer->Mutex());
        if (cursor && result.cursorChanged) {
            StopAutoCursor(true);
            *cursor = result.cursorLine;
        }
        buffer->GetViewState().spacing = result.delta;
        // Has to follow the cursor write: it pulls the new line into the cursor limits and moves
        // the window when that line lies outside it.
        ClampCursor();
        if (bandCursor) {
            *bandCursor = result.bandCursorLine;
            FollowBandCursor();
        }
        buffer->SetExtraSettings(result.settings);
        BuildCurves();
        limitsChecked = false;
        Recompute();
        // A graph that is not shown leaves the buffer's changed mark alone, because the mark is
        // cleared only after a redraw.
        if (shown) {
            Redraw();
            buffer->SetChanged(false);
        }
    }
    NotifyLinkedGraphs();
    return true;
}

}  // namespace k6120
