/*
 * Provides the 256-colour graph palette and a level meter with a moving needle. Palette colours
 * are interpolated between a few key rows and kept with matching pens and brushes after the first
 * request. For the meter, SetReading stores a value, and each DrawMeter converts it to a scale
 * from -50 to 50, moves the needle one step towards it and paints face, needle and text. The
 * needle position therefore lives between draws, and its speed follows the redraw rate.
 */
#include "graphs/GraphPalette.hpp"

#include "units/ValueTexts.hpp"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace k6120 {

using namespace gui;

namespace {

// A fixed colour at one palette index. Rows must be in rising index order, from 0 to 255, for the
// search and the division in the interpolation to work.
struct KeyRow {
    int index;
    int r, g, b;
};

// Between neighbouring rows every channel is interpolated linearly (truncated).
constexpr KeyRow KEY_ROWS[] = {{0, 0, 0, 0},       {43, 0, 0, 150},     {85, 70, 0, 150},
                               {127, 168, 0, 150}, {128, 170, 1, 148},  {170, 243, 120, 0},
                               {212, 254, 199, 0}, {213, 255, 200, 2},  {255, 255, 255, 255}};

// Multiplies before dividing; the other order would lose the fraction and give a step instead of a
// ramp.
int Lerp(int a, int b, int num, int den) { return a + (b - a) * num / den; }

}  // namespace

COLORREF GraphPaletteColour(int index)
{
    index = std::clamp(index, 0, 255);
    for (std::size_t k = 1; k < std::size(KEY_ROWS); ++k) {
        const KeyRow& lo = KEY_ROWS[k - 1];
        const KeyRow& hi = KEY_ROWS[k];
        // The first row at or above the index closes the interval. Index 64 lies between 43 and
        // 85, so num is 21, den is 42 and red is 70 * 21 / 42 = 35.
        if (index <= hi.index) {
            const int num = index - lo.index, den = hi.index - lo.index;
            return Rgb(static_cast<std::uint8_t>(Lerp(lo.r, hi.r, num, den)),
                       static_cast<std::uint8_t>(Lerp(lo.g, hi.g, num, den)),
                       static_cast<std::uint8_t>(Lerp(lo.b, hi.b, num, den)));
        }
    }
    return Rgb(255, 255, 255);
}

const GraphPalette& BuildGraphPalette()
{
    // Built once, on the first call, and then shared by reference, so the pens and brushes are not
    // created again for each graph.
    static const GraphPalette palette = [] {
        GraphPalette p;
        for (int i = 0; i < 256; ++i) {
            const auto n = static_cast<std::size_t>(i);
            p.colours[n] = GraphPaletteColour(i);
            p.pens[n] = Pen::Solid(p.colours[n]);
            p.brushes[n] = Brush::Solid(p.colours[n]);
        }
        p.built = true;
        return p;
    }();
    return palette;
}

// Logarithmic scale with 16 units per factor of ten: 0.012 gives 16 * log10(1000) - 48 = 0, and
// 0.12 gives 16. Zero, negative and NaN inputs go to the lower stop, which also keeps them away
// from the logarithm.
double LevelMeterUnits(double volts)
{
    if (!(volts > 0)) {
        return -50.0;
    }
    return std::clamp(16.0 * std::log10(volts * 1000000.0 / 12.0) - 48.0, -50.0, 50.0);
}

void LevelMeter::Reset()
{
    m_needle = -50.0;
    m_target = -50.0;
    m_reading = {};
    m_hasReading = false;
}

void LevelMeter::SetNumber(int n, const std::wstring& channelWord)
{
    m_number = n;
    // Numbers count from 0 inside and from 1 on the face.
    m_label = channelWord + L" " + std::to_wstring(n + 1);
}

void LevelMeter::SetPosition(int x, int y)
{
    m_x = x;
    m_y = y;
}

void LevelMeter::SetReading(const LevelMeterReading* reading)
{
    // Null means no reading and also drops the needle to its lower stop at once, without the
    // gradual fall.
    if (!reading) {
        Reset();
        return;
    }
    m_reading = *reading;
    m_hasReading = true;
}

std::wstring LevelMeter::ValueText() const
{
    // An empty text tells DrawMeter to leave the place under the face blank.
    if (!m_hasReading || !std::isfinite(m_reading.value)) {
        return L"";
    }
    std::wstring text = FormatValue(m_reading.value);
    if (!m_reading.unit.empty() && m_reading.unit != L"-") {
        text += L" " + m_reading.unit;
    }
    return text;
}

// Moves the needle once per draw, up by at most 8 and down by at most 4, without passing its goal.
// From -50 to a steady level of 0 it takes seven draws: six reach -2, and the seventh stops at 0.
void LevelMeter::StepNeedle(double level)
{
    // Keeps the highest level seen while the needle is still rising, so a short peak is reached
    // even if the level has dropped again.
    if (level > m_target) {
        m_target = level;
    }
    if (m_target > m_needle) {
        m_needle += 8.0;
        if (m_needle >= m_target) {
            m_needle = m_target;
            // The peak is used up; with the target back at the bottom, the next level decides the
            // direction.
            m_target = -50.0;
        }
    } else {
        m_target = level;
        m_needle -= 4.0;
        if (m_needle <= level) {
            m_needle = level;
            m_target = -50.0;
        }
    }
}

void LevelMeter::DrawMeter(Dc& dc, const Bitmap& face, const GraphTheme& theme, const LevelMeterTexts& texts)
{
    const COLORREF oldText = dc.SetTextColor(theme.meterTextColour);
    const Font oldFont = dc.GetFont();
    const UINT oldAlign = dc.GetTextAlign();
    const int oldMode = dc.GetBkMode();
    const double volts = std::fabs(m_reading.factor) * m_reading.value;
    const int w = face.Width(), h = face.Height();
    const int cx = m_x + w / 2;
    dc.BitBlt({m_x, m_y, m_x + w, m_y + h}, face, {0, 0});

    // The clip keeps caption, label and needle 10 pixels inside the face. It is lifted by Restore
    // before the text under the face is drawn.
    dc.Save();
    dc.IntersectClip({m_x + 10, m_y + 10, m_x + w - 10, m_y + h - 10});
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
    dc.Select(theme.graphFont);
    dc.TextOut(cx, m_y + h - 15, texts.caption);
    const int captionHeight = theme.graphFont.Metrics().tmHeight;
    dc.Select(theme.textLineFont);
    dc.TextOut(cx, m_y + h - 15 - captionHeight, m_label);

    // This changes the needle position, so painting the meter twice moves it two steps.
    StepNeedle(LevelMeterUnits(volts));
    // -50 points 40 degrees left of vertical, +50 40 degrees right; the pivot is below the face.
    const double angle = (90.0 - m_needle) * M_PI / 180.0;
    const Point pivot{cx, m_y + h + 9};
    const int length = h * 9 / 10 + 10;
    const Pen oldPen = dc.Select(theme.needlePen);
    dc.MoveTo(pivot);
    dc.LineTo({pivot.x + static_cast<int>(std::cos(angle) * length), pivot.y + static_cast<int>(-std::sin(angle) * length)});
    dc.Select(oldPen);
    dc.Restore();

    // One text at most appears under the face: status1 goes before status2, and either one
    // replaces the value.
    const std::wstring* status = m_reading.status1 ? &texts.status1 : (m_reading.status2 ? &texts.status2 : nullptr);
    if (status) {
        dc.SetTextColor(theme.statusColour);
        dc.Select(theme.readoutFont);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextAlign(TA_CENTER | TA_TOP);
        dc.TextOut(cx, m_y + h + 5, *status);
    } else if (const std::wstring value = ValueText(); !value.empty()) {
        // The needle shows the level; the number under the face says what it is.
        dc.SetTextColor(theme.meterValueColour);
        dc.Select(theme.valueFonts[1]);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextAlign(TA_CENTER | TA_TOP);
        dc.TextOut(cx, m_y + h + 5, value);
    }
    // The caller's text colour, font, alignment and background mode are put back whichever text
    // was drawn.
    dc.SetTextColor(oldText);
    dc.Select(oldFont);
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
}

}  // namespace k6120
