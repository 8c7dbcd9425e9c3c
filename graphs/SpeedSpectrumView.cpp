/*
 * Hands the widgets' hook a factory that builds the graph behind a plain window pointer; the
 * registration goes back to the caller.
 */
#include "graphs/SpeedSpectrumView.hpp"

#include "graphs/CGraphSpectrum.hpp"
#include "widgets/DlgSelect.hpp"

#include <memory>

namespace k6120 {

namespace {

std::unique_ptr<gui::Window> MakeSpeedSpectrumView(gui::Window& parent, DataBuffer& buffer, const gui::Rect& rect)
{
    auto graph = std::make_unique<CGraphSpectrum>();
    if (!graph->Create(&parent, &buffer)) {
        // The graph made here is destroyed on this return, so the caller gets either null or a
        // graph that went through every step below.
        return nullptr;
    }
    graph->Init();
    // Only the curve matters here: no header texts, no cursor.
    graph->titlePrefixShown = false;
    graph->channelNameShown = false;
    graph->averagingShown = false;
    graph->speedShown = false;
    graph->cursorShown = false;
    graph->ShowAt(rect, 0);
    graph->Refresh();
    return graph;
}

}  // namespace

utils::HookRegistration RegisterSpeedSpectrumView()
{
    return widgets::SpeedSpectrumView().Register(MakeSpeedSpectrumView);
}

}  // namespace k6120
