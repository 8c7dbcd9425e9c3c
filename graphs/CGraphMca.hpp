#pragma once

#include "graphs/CGraph.hpp"
#include "widgets/Display.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>

// The motor-current panel: four condition icons, a table of the motor's frequencies and speeds,
// the phasor diagram of the phase currents, three current values and a diagnosis text. The panel
// lays itself out and draws from plain values; the graph reads them from its motor-current
// buffer. User-interface thread.
namespace k6120 {

// Warning and danger boundaries of a condition level.
inline constexpr int MCA_WARNING_LEVEL = 85;
inline constexpr int MCA_DANGER_LEVEL = 170;

// What the panel shows of one reading.
struct McaPanelValues {
    bool hasData = false;
    // Rotor, stator, eccentricity, power quality (0 = not evaluated).
    std::array<int, 4> levels{};
    std::array<double, 3> rms{};
    std::array<double, 3> angles{};
    std::array<double, 3> thd{};
    double lineFrequency = 0;
    double synchronousFrequency = 0;
    double speedFrequency = 0;
    double slipFrequency = 0;
};

// The 56-byte record as its 14 stored 32-bit words (bytes in file order, little-endian): levels at
// bytes 0..3, then floats: RMS 4, angles 16, harmonic ratios 28, line 40, synchronous 44, speed 48,
// slip 52 (Hz).
McaPanelValues DecodeMcaRecord(std::span<const std::uint32_t, 14> words);

// The warnings and dangers of the levels, one per line, or the good-condition text.
std::wstring McaDiagnosisText(const std::array<int, 4>& levels);

struct McaUnits {
    std::wstring frequency = L"Hz";
    double frequencyFactor = 1;
    std::wstring speed = L"RPM";
    double speedFactor = 60;
};
struct McaTableRow {
    std::wstring label;
    std::wstring value;
    std::wstring unit;
};
// The six rows: L, NS, NR, s, slip % and THD %.
std::array<McaTableRow, 6> McaTableRows(const McaPanelValues& v, const McaUnits& units);

// Phasor arcs from the three phase angles: phasor 2 at a from phasor 1, phasor 3 at a + b; c closes
// the circle. Each in [0, 360).
struct McaPhasorArcs {
    double a = 0;
    double b = 0;
    double c = 0;
};
McaPhasorArcs McaPhasorArcsOf(const std::array<double, 3>& angles);

class McaPanel {
public:
    McaPanel();
    // `classHeight` is the height of the smallest graph class; `newStyle` the interface style 2.
    void Layout(gui::Dc& dc, const gui::Rect& plot, int classHeight, int headerHeight, bool newStyle);
    void SetPhaseColours(const std::array<gui::COLORREF, 3>& colours, int phaseCount);
    void SetCurrentUnit(int phase, const std::wstring& unit);
    void Draw(gui::Dc& dc, const McaPanelValues& values, const McaUnits& units);

    bool ShowsText() const { return m_showText; }
    int PhaseCount() const { return m_phaseCount; }
    const std::array<widgets::DisplayIconBars, 4>& Icons() const { return m_icons; }
    const std::array<widgets::DisplayValue, 3>& Currents() const { return m_currents; }
    const widgets::DisplayPhasorDiagram& Phasors() const { return m_phasors; }
    bool PhasorsDrawn() const { return m_phasorsDrawn; }
    const widgets::DisplayText& Text() const { return m_text; }
    gui::Point TableOrigin() const { return {m_tableLeft, m_tableTop}; }
    gui::Size Cell() const { return {m_columnWidth, m_rowHeight}; }
    const std::wstring& LastText() const { return m_lastText; }

private:
    std::array<widgets::DisplayIconBars, 4> m_icons;
    widgets::DisplayPhasorDiagram m_phasors;
    std::array<widgets::DisplayValue, 3> m_currents;
    widgets::DisplayText m_text;
    int m_tableLeft = 0;
    int m_tableTop = 0;
    int m_columnWidth = 0;
    int m_rowHeight = 0;
    int m_spaceWidth = 0;
    int m_spaceHeight = 0;
    gui::Font m_labelFont;
    gui::Font m_valueFont;
    bool m_showText = false;
    int m_phaseCount = 3;
    bool m_phasorsDrawn = false;
    std::wstring m_lastText;
};

class CGraphMca : public CGraph {
public:
    CGraphMca();
    ~CGraphMca() override;

    bool HasProperties() override;
    void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) override;
    void ReadBuffer() override;
    void BuildCurves() override;
    void DrawCurves() override;
    void OnDrawNoData() override;

    // Header and legend tests of the graph window.
    bool ShowsHeader() const;
    bool ShowsLegend() const;
    // The height of the smallest graph class the layout uses (set by the graph window's owner).
    int classHeight = 60;
    McaPanel panel;
    McaPanelValues values;
    bool hasSpeed = false;
};

}  // namespace k6120
