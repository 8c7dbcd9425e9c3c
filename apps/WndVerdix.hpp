#pragma once

#include "apps/VerdixSetup.hpp"
#include "graphs/CGraphDisplay.hpp"
#include "graphs/CGraphSpectrum.hpp"
#include "graphs/CGraphStaticOrda.hpp"
#include "graphs/CGraphVerdix.hpp"
#include "widgets/CWndDoubleBuffer.hpp"

// The timer redraw of a graph whose buffer a running measurement fills: under the buffer's lock,
// a buffer with new data resets the graph's view, and a graph with a window recomputes, redraws
// and clears the flag; without new data, a long measurement whose countdown moved redraws only
// the graph's header. Used by the windows of the smaller measuring apps.
void RefreshGraphIfNew(k6120::CGraph& graph);

// The Verdix result window: the Verdix result graph, the order strip (only with a tacho speed),
// the velocity spectrum and a framed text panel with the diagnosis. It takes no input; the screen
// drives its refreshes. User-interface thread only.
class WndVerdix : public k6120::CWndDoubleBuffer {
public:
    explicit WndVerdix(VerdixSetup* setup);
    ~WndVerdix() override;

    // After Create: the four parts on the setup's buffer; false when one could not be made.
    bool CreateChildren();
    // After the buffer was replaced or measured.
    void Refresh();
    // On the screen's timer while measuring.
    void OnTimerRefresh();
    // The spectrum shows 0 Hz up to the range the measured speed asks for.
    void UpdateSpectrumRange();

    k6120::CGraphVerdix& VerdixGraph() { return m_verdixGraph; }
    k6120::CGraphSpectrum& SpectrumGraph() { return m_spectrumGraph; }
    k6120::CGraphStaticOrda& OrderGraph() { return m_orderGraph; }
    k6120::CGraphDisplay& TextPanel() { return m_textPanel; }
    const VerdixResult& Result() const { return m_result; }

    void Layout(int width, int height) override;
    void Draw(gui::Dc& dc) override;

private:
    void TakeResult();

    VerdixSetup* m_setup;
    k6120::CGraphSpectrum m_spectrumGraph;
    k6120::CGraphStaticOrda m_orderGraph;
    k6120::CGraphVerdix m_verdixGraph;
    k6120::CGraphDisplay m_textPanel;
    VerdixResult m_result;
    bool m_children = false;
};
