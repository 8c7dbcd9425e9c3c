#pragma once

#include "graphs/GraphTheme.hpp"
#include "platform/gui/Bitmap.hpp"
#include "platform/gui/Dc.hpp"

#include <array>
#include <string>

// The colour-map palette (256 colours from black through blue, violet, orange and yellow to white,
// with a pen and a brush each) and the analogue level meter of the values window: a needle on a
// logarithmic voltage scale that rises 8 and falls 4 units per redraw.
namespace k6120 {

struct GraphPalette {
    std::array<gui::COLORREF, 256> colours{};
    std::array<gui::Pen, 256> pens{};
    std::array<gui::Brush, 256> brushes{};
    bool built = false;
};

// Builds the tables on first use; the colour-map drawing calls it each time.
const GraphPalette& BuildGraphPalette();
// The colour of an index (0..255) between the key rows, interpolated.
gui::COLORREF GraphPaletteColour(int index);

struct LevelMeterReading {
    double value = 0.0;
    double factor = 0.0;  // volts per unit of the value
    std::wstring unit;
    bool status1 = false;
    bool status2 = false;
};

// The texts the meter shows, from the text sections.
struct LevelMeterTexts {
    std::wstring caption;
    std::wstring channelWord;  // "%s %d" with the meter number + 1
    std::wstring status1;
    std::wstring status2;
};

// Meter units (-50..50) of a voltage: 16 a decade, 12 µV at -48 and 12 V at 48.
double LevelMeterUnits(double volts);

class LevelMeter {
public:
    LevelMeter() = default;

    void Reset();
    void SetNumber(int n, const std::wstring& channelWord);
    void SetPosition(int x, int y);
    // None resets the meter.
    void SetReading(const LevelMeterReading* reading);
    // One redraw: face, caption and label, the needle one step nearer its target, status text.
    // The caller has selected the readout font, the cursor pen and the meter brush.
    void DrawMeter(gui::Dc& dc, const gui::Bitmap& face, const GraphTheme& theme, const LevelMeterTexts& texts);

    // The reading as the meter prints it under its face ("0.512 g"); empty without a reading.
    std::wstring ValueText() const;
    double Needle() const { return m_needle; }
    double Target() const { return m_target; }
    const std::wstring& Label() const { return m_label; }
    int Number() const { return m_number; }

private:
    void StepNeedle(double level);

    double m_needle = -50.0;
    double m_target = -50.0;
    LevelMeterReading m_reading;
    bool m_hasReading = false;
    int m_x = 0;
    int m_y = 0;
    std::wstring m_label;
    int m_number = 0;
};

}  // namespace k6120
