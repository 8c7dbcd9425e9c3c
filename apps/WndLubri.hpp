#pragma once

#include "graphs/CGraphDisplay.hpp"
#include "graphs/CGraphOil.hpp"
#include "graphs/CGraphSpectrum.hpp"
#include "widgets/CWndDoubleBuffer.hpp"

#include <string>

// The lubrication window: the value line, the oiler picture with its level meter, the state
// line ("Grease" with running dots, or "Greased") and the spectrum of the channel below. The
// screen feeds it the readings; the window decides the greasing state and animates the oiler.
// User-interface thread only.
class WndLubri : public k6120::CWndDoubleBuffer {
public:
    static constexpr gui::UINT ANIMATION_TIMER = 1;
    static constexpr gui::UINT YELLOW_PERIOD_MS = 600;
    static constexpr gui::UINT RED_PERIOD_MS = 200;

    enum State : int { STATE_NONE = 0, STATE_FROZEN = 1, STATE_GREASED = 2, STATE_GREASE = 3, STATE_GREASE_HARD = 4 };

    WndLubri();
    ~WndLubri() override;

    // `spectrum` (may be null) stays the screen's; the graph shows it.
    bool CreateChildren(const std::wstring& unitText, unsigned channel, k6120::DataBuffer* spectrum);
    // A new reading (valid or not) against the reference; frozen when the whole window is refreshed.
    void SetReading(bool valid, double current, double reference, bool frozen);

    // The greasing state of a reading (never STATE_FROZEN).
    static int GreasingState(bool valid, double current, double reference);
    // current / reference in percent; 0 without a valid reading or reference.
    // The reference as the window uses it: 0 for none, also for one that prints as 0 (the first
    // reading of a quiet channel), of which no percentage is shown.
    static double ShownReference(double reference);
    static double Percent(bool valid, double current, double reference);

    int GetState() const { return m_state; }
    int GetDots() const { return m_dots; }
    const std::wstring& GetStateText() const { return m_stateText; }
    const std::wstring& GetValueText() const { return m_valueText; }
    k6120::CGraphOil& GreaseGraph() { return m_greaseGraph; }
    k6120::CGraphSpectrum* GetSpectrumGraph() { return m_spectrumCreated ? &m_spectrumGraph : nullptr; }
    // The spectrum graph read again: always when forced, else only when its buffer holds a block
    // newer than the one shown.
    void RefreshSpectrum(bool force);

    void Layout(int width, int height) override;
    void Draw(gui::Dc& dc) override;
    void OnTimer(gui::UINT id) override;

private:
    void UpdateState(bool frozen);
    void ShowStateText();

    std::wstring m_unitText;
    std::wstring m_stateText;
    std::wstring m_valueText;
    k6120::CGraphDisplay m_valuePanel;
    k6120::CGraphOil m_greaseGraph;
    k6120::CGraphDisplay m_statePanel;
    k6120::CGraphSpectrum m_spectrumGraph;
    bool m_spectrumCreated = false;
    std::uint64_t m_spectrumTime = 0;
    bool m_valid = false;
    double m_current = 0.0;
    double m_reference = 0.0;
    int m_dots = 0;
    int m_state = STATE_NONE;
    bool m_children = false;
};
