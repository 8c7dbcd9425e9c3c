#pragma once

#include "graphs/CGraphMca.hpp"
#include "graphs/CGraphSpectrum.hpp"
#include "widgets/CWndDoubleBuffer.hpp"

namespace k6120 {
class DataBufferMca;
}

// The motor-current window: one of two spectra above the result panel. The main spectrum shows
// the rotor view; the first channel's spectrum shows the eccentricity view (rotor-bar lines) or
// the power-quality view (line harmonics). The buffer belongs to the screen. User-interface thread.
class WndMca : public k6120::CWndDoubleBuffer {
public:
    static constexpr int ECCENTRICITY_DB_RANGE = 140;
    static constexpr int POWER_QUALITY_DB_RANGE = 100;

    explicit WndMca(k6120::DataBufferMca* buffer);
    ~WndMca() override;

    // Creates the window with its three graphs; false when the window could not be made.
    bool CreateView(gui::Window* parent, const gui::Rect& rect, gui::UINT id);

    // Re-reads the buffer into all three graphs and redraws.
    void Refresh();
    // While measuring: the graphs whose buffer took a new block are read again.
    void OnTimerRefresh();

    void ShowRotorView();
    void ShowEccentricityView();
    void ShowPowerQualityView();

    k6120::CGraphSpectrum* GetShownSpectrum() const { return m_shownSpectrum; }
    bool IsRotorView() const { return m_shownSpectrum == &m_mainSpectrum; }
    bool IsEccentricityView() const;
    bool IsPowerQualityView() const;
    // The motor has rotor bars set: only then are there rotor-bar frequencies to look at.
    bool HasEccentricity() const;

    k6120::CGraphMca& ResultGraph() { return m_resultGraph; }
    k6120::CGraphSpectrum& MainSpectrum() { return m_mainSpectrum; }
    k6120::CGraphSpectrum& ChannelSpectrum() { return m_channelSpectrum; }
    // The height the result panel asks for.
    int ResultHeight() const;

    void Layout(int width, int height) override;
    void Draw(gui::Dc& dc) override;

private:
    // Shows the graph in place of the shown one, over the range from..to (Hz).
    void ShowSpectrum(k6120::CGraphSpectrum* graph, double from, double to);
    // The marker lists of the channel spectrum each view shows, and its dB range.
    void SetChannelView(bool eccentricity);

    k6120::DataBufferMca* m_buffer;
    k6120::CGraphMca m_resultGraph;
    k6120::CGraphSpectrum m_mainSpectrum;
    k6120::CGraphSpectrum m_channelSpectrum;
    k6120::CGraphSpectrum* m_shownSpectrum;
    bool m_created = false;
};
