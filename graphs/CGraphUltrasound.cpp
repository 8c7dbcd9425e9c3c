/*
 * Paints a level bar and a shock factor bar, one above the other, each with a value line and a
 * tick scale. Setting the limits or laying out the panel rebuilds the ticks and the shock
 * transform, because both depend on the bar rectangles and the level range. Drawing only reads
 * this prepared geometry and the stored reading: it turns each value into text, then into a fill
 * pixel, and paints fill, frame and ticks in that order. A fault in the reading replaces both
 * values and leaves both bars empty.
 */
#include "graphs/CGraphUltrasound.hpp"

#include "graphs/CGraphValues.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace k6120 {

namespace {

const gui::Font& LargeFont() { return widgets::GetGuiMetrics().Font(widgets::GUI_FONT_LARGE_VALUE); }
const gui::Font& GraphFont() { return widgets::GetGuiMetrics().Font(widgets::GUI_FONT_GRAPH); }

// The returned function holds the font by reference, so the font must outlive it; pass one of the
// shared metrics fonts, not a temporary.
TextMeasure MeasureIn(const gui::Font& font)
{
    return [&font](std::wstring_view text) { return font.Extent(text); };
}

}  // namespace

CGraphUltrasound::CGraphUltrasound() = default;
CGraphUltrasound::~CGraphUltrasound() = default;

// Copies the whole reading, histories included, and requests no redraw itself.
void CGraphUltrasound::SetReading(const UltrasoundReading& reading) { m_reading = reading; }

// A default reading has level and factor 0, so both values show "-" over empty bars and any fault
// text goes.
void CGraphUltrasound::ResetReading() { m_reading = UltrasoundReading{}; }

// May run before the first layout: the bars are still empty then, and Layout builds the scales
// again with the real rectangles.
void CGraphUltrasound::SetScales(double lowestDb, double highestDb)
{
    m_lowDb = lowestDb;
    m_highDb = highestDb;
    BuildScales();
}

int CGraphUltrasound::GetPreferredHeight() const
{
    return 10 * widgets::GetFontHeight(LargeFont()) + 3 * widgets::GetFontHeight(GraphFont());
}

// Everything hangs off the middle line in units of the large font height c. The bars are 2c high
// and take the middle half of the width: a width of 800 gives 200 to 600. The 2c gap between them
// holds the level bar's tick labels and, in its lower half, the shock value. The rectangles must
// be set before BuildScales reads them.
void CGraphUltrasound::Layout(int width, int height)
{
    const int c = widgets::GetFontHeight(LargeFont());
    const int m = height / 2;
    const int left = width / 2 - width / 4;
    const int right = left + width / 2;
    m_levelBar = {left, m - 3 * c, right, m - c};
    m_levelText = {0, 0, width, m - 3 * c};
    m_shockText = {0, m + c, width, m + 2 * c};
    m_shockBar = {left, m + 2 * c, right, m + 4 * c};
    BuildScales();
    Redraw();
}

void CGraphUltrasound::BuildScales()
{
    // Uses the same end pixels as LevelPixel, so that ticks and fill agree; change both together.
    m_levelTicks.MakeLinear(MeasureIn(GraphFont()), m_levelBar.left, m_levelBar.right - 1, m_lowDb, m_highDb,
                            TicksPlain);
    // 20 log10 of 1 to 1000 spans 60 dB. On a bar from 200 to 600 the slope is 399 / 60 = 6.65
    // pixels per dB, so a factor of 10 (20 dB) lands at 333.
    const double span = 20.0 * std::log10(SHOCK_HIGH) - 20.0 * std::log10(SHOCK_LOW);
    const double slope = (m_shockBar.right - 1 - m_shockBar.left) / span;
    // The offset puts SHOCK_LOW on the bar's left edge. The transform keeps a pointer to
    // m_shockLog and must exist before MakeLog, which is handed it by reference.
    m_shockPixel = std::make_unique<TransformLin1>(&m_shockLog, slope, m_shockBar.left - slope * 20.0 * std::log10(SHOCK_LOW));
    m_shockTicks.MakeLog(MeasureIn(GraphFont()), m_shockBar.left, m_shockBar.right - 1, SHOCK_LOW, SHOCK_HIGH,
                         *m_shockPixel);
}

// Linear and not clamped; the caller limits the result to the bar. Limits in falling order work
// too, since both differences change sign. Equal limits would divide by zero and give 0 instead.
double CGraphUltrasound::LevelPixel(double db) const
{
    if (m_highDb == m_lowDb) {
        return 0.0;
    }
    return m_levelBar.left + (db - m_lowDb) * (m_levelBar.right - 1 - m_levelBar.left) / (m_highDb - m_lowDb);
}

// Before the scales are first built there is no transform, and the bar's left edge stands for an
// empty bar.
int CGraphUltrasound::ShockPixel(double factor) const
{
    if (!m_shockPixel) {
        return m_shockBar.left;
    }
    return std::clamp(m_shockPixel->ForwardRounded(factor), m_shockBar.left, m_shockBar.right);
}

std::wstring CGraphUltrasound::LevelText(double level, double reference, double* db)
{
    // The negated comparisons also catch NaN. On this path db stays untouched, so callers must
    // initialise it.
    if (level == 0.0 || !(reference > 0.0) || !(level > 0.0) || !std::isfinite(level)) {
        return L"-";
    }
    // Only the top is capped. A level of 0.1 over 0.001 gives 40; a level under its reference
    // gives a negative value.
    const double value = std::min(20.0 * std::log10(level / reference), LEVEL_LIMIT_DB);
    if (db != nullptr) {
        *db = value;
    }
    return platform::FormatWide(L"%.0f", value);
}

std::wstring CGraphUltrasound::ShockText(double factor, double* shown)
{
    if (factor == 0.0 || std::isnan(factor)) {
        return L"-";
    }
    // An infinite factor becomes 1000, and one of 0.5 or below zero reads "1.0".
    const double value = std::clamp(factor, SHOCK_LOW, SHOCK_HIGH);
    if (shown != nullptr) {
        *shown = value;
    }
    // The switch at 9.95 avoids "10.0": 9.97 already prints as "10".
    return platform::FormatWide(value < 9.95 ? L"%.1f" : L"%.0f", value);
}

void CGraphUltrasound::Draw(gui::Dc& dc)
{
    const widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    dc.FillRect(ClientRectangle(), m.graphBrushes.background);
    dc.SetBkMode(gui::TRANSPARENT);
    if (m_warning && HeadphoneDelayApplies()) {
        dc.Select(GraphFont());
        dc.SetTextColor(m.Colour(SchemeColour::TextError));
        gui::Rect r = ClientRectangle();
        dc.DrawText(texts::Ultrasound.Warning, r, gui::DT_CENTER | gui::DT_TOP | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    }
    if (!m_notice.empty()) {
        dc.Select(GraphFont());
        dc.SetTextColor(m.Colour(SchemeColour::TextError));
        gui::Rect r = ClientRectangle();
        // One line below the warning's place, whether or not the warning is shown, so the two
        // never overlap.
        r.top += widgets::GetFontHeight(GraphFont()) + 2;
        dc.DrawText(m_notice, r, gui::DT_CENTER | gui::DT_TOP | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    }
    dc.SetTextColor(widgets::GetGuiMetrics().Signal(1).colour);
    // An ICP error takes precedence when both faults are set.
    const std::wstring* error = m_reading.icpError  ? &texts::Error.Icp
                                : m_reading.overload ? &texts::Error.Overload
                                                     : nullptr;

    int levelFill = m_levelBar.left;
    // Cleared on every paint, so that a fault or a missing value leaves no mark from the previous
    // reading.
    m_levelMark = RangeMark::None;
    if (error != nullptr) {
        DrawError(dc, m_levelText, *error);
    } else {
        double db = 0.0;
        bool computed = false;
        const std::wstring text = LevelText(m_reading.level, m_reading.reference, &db);
        computed = text != L"-";
        DrawValue(dc, m_levelBar, texts::Ultrasound.Level + L": ", text, L"999", L" dB");
        if (computed) {
            const double x = LevelPixel(db);
            // Limited to the bar before the cast, so a level far beyond the range cannot overflow
            // the int.
            levelFill = x > m_levelBar.left ? static_cast<int>(std::min<double>(x, m_levelBar.right)) : m_levelBar.left;
            m_levelMark = LevelMarkOf(db, m_lowDb, m_highDb);
        }
    }
    DrawBar(dc, m_levelBar, m_levelTicks, levelFill);
    // Must follow DrawBar, whose fill would otherwise cover the arrow.
    DrawRangeMark(dc, m_levelBar, m_levelMark);

    int shockFill = m_shockBar.left;
    if (error != nullptr) {
        DrawError(dc, m_shockText, *error);
    } else {
        double shown = 0.0;
        const std::wstring text = ShockText(m_reading.shockFactor, &shown);
        DrawValue(dc, m_shockBar, texts::Ultrasound.ShockFactor + L": ", text, L"9999", L"");
        if (text != L"-") {
            shockFill = ShockPixel(shown);
        }
    }
    DrawBar(dc, m_shockBar, m_shockTicks, shockFill);
}

// Below and Above refer to the bar's start and end, not to the size of the value. With limits 100
// to 0, a level of 120 is Below, as the bar starts at 100. A level exactly on a limit gets no
// mark.
CGraphUltrasound::RangeMark CGraphUltrasound::LevelMarkOf(double db, double lowestDb, double highestDb)
{
    const double low = std::min(lowestDb, highestDb);
    const double high = std::max(lowestDb, highestDb);
    if (low == high || !std::isfinite(db)) {
        return RangeMark::None;
    }
    // The bar runs from the first limit to the second, whichever is larger.
    const bool rising = highestDb > lowestDb;
    if (db < low) {
        return rising ? RangeMark::Below : RangeMark::Above;
    }
    if (db > high) {
        return rising ? RangeMark::Above : RangeMark::Below;
    }
    return RangeMark::None;
}

void CGraphUltrasound::DrawRangeMark(gui::Dc& dc, const gui::Rect& bar, RangeMark mark) const
{
    if (mark == RangeMark::None || bar.IsEmpty()) {
        return;
    }
    // An arrow inside the bar's end that the level lies beyond: the bar shows no level left of
    // its range, so the arrow says that there is one.
    const widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    const int h = bar.bottom - bar.top;
    // For a bar 60 high the arrow is 40 wide and inset by 10; the minimums keep it visible on very
    // low bars.
    const int w = std::max(4, h * 2 / 3);
    const int middle = (bar.top + bar.bottom) / 2;
    const int inset = std::max(2, h / 6);
    std::array<gui::Point, 3> arrow;
    if (mark == RangeMark::Below) {
        const int tip = bar.left + inset;
        arrow = {gui::Point{tip, middle}, gui::Point{tip + w, bar.top + inset}, gui::Point{tip + w, bar.bottom - inset}};
    } else {
        const int tip = bar.right - 1 - inset;
        arrow = {gui::Point{tip, middle}, gui::Point{tip - w, bar.top + inset}, gui::Point{tip - w, bar.bottom - inset}};
    }
    // The text colour of the scheme: it stands out from the bar's empty inside and its fill.
    const gui::COLORREF colour = m.Colour(SchemeColour::TextSelected);
    dc.Select(gui::Pen::Solid(colour));
    dc.Select(gui::Brush::Solid(colour));
    dc.Polygon(arrow);
    dc.Select(gui::Brush::Hollow());
}

void CGraphUltrasound::DrawError(gui::Dc& dc, const gui::Rect& area, const std::wstring& text) const
{
    const widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    const gui::COLORREF old = dc.SetTextColor(m.Colour(SchemeColour::TextError));
    dc.Select(LargeFont());
    gui::Rect r = area;
    dc.DrawText(text, r, gui::DT_CENTER | gui::DT_BOTTOM | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    dc.SetTextColor(old);
}

void CGraphUltrasound::DrawValue(gui::Dc& dc, const gui::Rect& bar, const std::wstring& label, const std::wstring& value,
                                 const std::wstring& probe, const std::wstring& unit) const
{
    const gui::Font& font = LargeFont();
    dc.Select(font);
    const gui::UINT oldAlign = dc.SetTextAlign(gui::TA_LEFT | gui::TA_BOTTOM);
    int x = bar.left;
    dc.TextOut(x, bar.top, label);
    x += font.Extent(label).cx;
    // The probe reserves a fixed width and the value is right-aligned in it, so the unit stays put
    // while digits change. A value wider than the probe widens the field.
    const int field = std::max(font.Extent(value).cx, font.Extent(probe).cx);
    dc.TextOut(x + field - font.Extent(value).cx, bar.top, value);
    x += field;
    if (!unit.empty()) {
        dc.TextOut(x, bar.top, unit);
    }
    dc.SetTextAlign(oldAlign);
}

void CGraphUltrasound::DrawBar(gui::Dc& dc, const gui::Rect& bar, const AxeTicks& ticks, int fillTo) const
{
    if (bar.IsEmpty()) {
        return;
    }
    const widgets::ColorEntry& signal = widgets::GetGuiMetrics().Signal(1);
    if (fillTo > bar.left) {
        dc.FillRect({bar.left, bar.top, std::min(fillTo, bar.right), bar.bottom}, signal.brush);
    }
    dc.Select(signal.pen);
    // The hollow brush lets the frame go over the fill without erasing it.
    dc.Select(gui::Brush::Hollow());
    dc.Rectangle(bar);
    // Ticks and their labels along the bottom edge.
    const int tick = widgets::GetGuiMetrics().graphText.tickLength;
    dc.Select(GraphFont());
    const gui::UINT oldAlign = dc.SetTextAlign(gui::TA_LEFT | gui::TA_TOP);
    for (const Tick& t : ticks.Ticks()) {
        dc.MoveTo({t.pixel, bar.bottom});
        dc.LineTo({t.pixel, bar.bottom + tick});
        if (!t.text.empty()) {
            dc.TextOut(t.textPosition, bar.bottom + tick, t.text);
        }
    }
    dc.SetTextAlign(oldAlign);
}

}  // namespace k6120
