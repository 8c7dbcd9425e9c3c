/*
 * Turns a motor-current record into plain values and draws them as one panel of icons, table,
 * phasor diagram, current displays and diagnosis text. ReadBuffer decodes the record and sets the
 * phase colours, BuildCurves passes on the current units, and DrawCurves hands the values to the
 * panel. LayoutPlot has to run before drawing, because the panel draws with the rectangles, fonts
 * and cell sizes that its layout stored. Floats that are not finite become NoValue on decoding,
 * which the frequency and speed rows print as "-".
 */
#include "graphs/CGraphMca.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/McaEvaluation.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/Unit.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UserUnits.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

namespace k6120 {

namespace {

// Pixels kept free between the icons and the plot's sides, the header and the current displays.
constexpr int kMcaGap = 5;
// Label and value share one table cell, so the probe holds both; its measured size gives the
// column width and row height.
constexpr const wchar_t* kTableProbe = L"NR: 888.88";
// Rows of the value table: L, NS, NR, s, the slip in percent and thd.
constexpr int TABLE_ROWS = 6;
// Includes a unit, so that the chosen font leaves room for the whole row and not just for label
// and value.
constexpr const wchar_t* kFontProbe = L"NR: 888.88 RPM";
constexpr gui::COLORREF kDisabledGrey = gui::Rgb(160, 160, 160);

// Puts the bits together from the lowest byte up, so the result does not depend on the byte order
// of the machine. The bytes 00 00 80 3F give 0x3F800000, which is 1.0. The caller must keep offset
// + 4 within the span.
float FloatAt(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    std::uint32_t bits = 0;
    for (std::size_t b = 0; b < 4; ++b) {
        bits |= static_cast<std::uint32_t>(bytes[offset + b]) << (8 * b);
    }
    float value = 0;
    // Copying the bits avoids reading an integer through a float pointer, which the language does
    // not allow.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Replaces NaN and infinities by NoValue, so that the code behind it has one marker to test.
double Finite(float value) { return std::isfinite(value) ? value : NoValue(); }

// "%.0f" for a unit with a factor other than 1, else "%.2f".
std::wstring UnitValueText(double value, double factor)
{
    // The product is tested, not just the value, so a factor that overflows the number also gives
    // "-".
    if (IsNoValue(value) || !std::isfinite(value * factor)) {
        return L"-";
    }
    wchar_t text[64];
    // With the factor 60, 24.5 Hz prints as "1470"; with the factor 1, 50 Hz prints as "50.00".
    std::swprintf(text, 64, factor != 1 ? L"%.0f" : L"%.2f", value * factor);
    return text;
}

// For quantities where zero or less means there is nothing to show, such as the slip. NaN fails
// the comparison too and gives "-".
std::wstring PositiveText(double value, double factor)
{
    return value > 0 && std::isfinite(value) ? UnitValueText(value, factor) : L"-";
}

std::wstring PercentText(double value)
{
    // Written as a negated comparison so that NaN takes this branch along with zero and negative
    // values.
    if (!(value > 0) || !std::isfinite(value)) {
        return L"-";
    }
    wchar_t text[64];
    std::swprintf(text, 64, L"%.*f", 2, value);
    return text;
}

}  // namespace

// ---- values -------------------------------------------------------------------------------------------

McaPanelValues DecodeMcaRecord(std::span<const std::uint32_t, 14> words)
{
    // The words are spread into bytes in file order first, so the byte offsets of the record hold
    // on any machine. A first word of 0x00005AC8 gives the levels 200, 90, 0 and 0.
    std::array<std::uint8_t, MCA_RECORD_SIZE> bytes{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b) {
            bytes[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
        }
    }
    McaPanelValues v;
    v.hasData = true;
    for (std::size_t i = 0; i < 4; ++i) {
        // The bytes are unsigned, so a level lies in 0 to 255.
        v.levels[i] = bytes[i];
    }
    // The three phases of a quantity lie next to each other: RMS at 4, 8 and 12, angles at 16, 20
    // and 24, harmonic ratios at 28, 32 and 36.
    for (std::size_t i = 0; i < 3; ++i) {
        v.rms[i] = Finite(FloatAt(bytes, 4 + 4 * i));
        v.angles[i] = Finite(FloatAt(bytes, 16 + 4 * i));
        v.thd[i] = Finite(FloatAt(bytes, 28 + 4 * i));
    }
    v.lineFrequency = Finite(FloatAt(bytes, 40));
    v.synchronousFrequency = Finite(FloatAt(bytes, 44));
    v.speedFrequency = Finite(FloatAt(bytes, 48));
    v.slipFrequency = Finite(FloatAt(bytes, 52));
    return v;
}

std::wstring McaDiagnosisText(const std::array<int, 4>& levels)
{
    const texts::MCASection& t = texts::MCA;
    // Both tables must keep the order of the levels, since one index picks the level and its text.
    const std::wstring* warnings[] = {&t.RotorWarning, &t.StatorWarning, &t.EccentricityWarning, &t.PowerQualityWarning};
    const std::wstring* dangers[] = {&t.RotorDanger, &t.StatorDanger, &t.EccentricityDanger, &t.PowerQualityDanger};
    std::wstring text;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Danger is tested first because such a level also passes the warning boundary. The levels
        // 200, 90, 10 and 0 give the rotor danger and the stator warning, and no line for the
        // other two.
        const std::wstring* line = levels[i] >= MCA_DANGER_LEVEL    ? dangers[i]
                                   : levels[i] >= MCA_WARNING_LEVEL ? warnings[i]
                                                                    : nullptr;
        if (line != nullptr) {
            // The break goes before each further line, so the text does not end with an empty one.
            if (!text.empty()) {
                text += L"\n";
            }
            text += *line;
        }
    }
    // Reached without a line when all levels are below the warning boundary, which includes 0 for
    // not evaluated.
    return text.empty() ? t.MotorOk : text;
}

std::array<McaTableRow, 6> McaTableRows(const McaPanelValues& v, const McaUnits& u)
{
    // The worst phase counts. Starting from 0 means that without a usable phase the row shows "-".
    double thd = 0;
    for (double h : v.thd) {
        if (std::isfinite(h) && !IsNoValue(h)) {
            thd = std::max(thd, h);
        }
    }
    // Both must be positive, which also rules out a division by zero. A slip of 0.5 Hz at 25 Hz
    // synchronous gives 2 percent; the fallback 0 prints as "-".
    const double slipPercent = v.synchronousFrequency > 0 && v.slipFrequency > 0
                                   ? v.slipFrequency * 100 / v.synchronousFrequency
                                   : 0;
    // Speeds and slip are held in Hz and only scaled here: 25 Hz times 60 reads 1500 RPM. The
    // harmonic value is a ratio, so 0.035 becomes 3.50 percent. The row count must match
    // TABLE_ROWS and the loop in Draw.
    return {{
        {L"L:", UnitValueText(v.lineFrequency, u.frequencyFactor), u.frequency},
        {L"NS:", UnitValueText(v.synchronousFrequency, u.speedFactor), u.speed},
        {L"NR:", UnitValueText(v.speedFrequency, u.speedFactor), u.speed},
        {L"s:", PositiveText(v.slipFrequency, u.speedFactor), u.speed},
        {L"", PercentText(slipPercent), L"%"},
        {L"thd:", PercentText(thd * 100), L"%"},
    }};
}

McaPhasorArcs McaPhasorArcsOf(const std::array<double, 3>& angles)
{
    // std::fmod keeps the sign of its first argument, so a negative rest needs a full turn added:
    // -120 becomes 240.
    const auto wrap = [](double d) {
        d = std::fmod(d, 360.0);
        return d < 0 ? d + 360.0 : d;
    };
    McaPhasorArcs arcs;
    arcs.a = wrap(angles[1] - angles[0]);
    arcs.b = wrap(angles[2] - angles[1]);
    // Derived from the other two arcs, so the three add up to whole turns. Angles of 0, 120 and
    // 240 give 120 three times; 0, 240 and 120 give 240 three times, where 360 - 480 = -120 wraps
    // to 240.
    arcs.c = wrap(360.0 - arcs.a - arcs.b);
    return arcs;
}

// ---- panel ----------------------------------------------------------------------------------------------

McaPanel::McaPanel()
{
    const widgets::GdiResourceSet& res = widgets::GetGdiResourceSet();
    m_text.SetFontAndColor(&widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG), res.textColour);
    for (int i = 0; i < 3; ++i) {
        widgets::DisplayValue& d = m_currents[static_cast<std::size_t>(i)];
        // Blocks 0 to 2 form the fixed label, the letter with its phase number and the RMS text.
        // The unit goes into block 4 later, through SetCurrentUnit.
        d.SetBlock(0, L"I");
        d.SetBlock(1, std::to_wstring(i + 1), -3, true);
        d.SetBlock(2, L" " + texts::MeasDlg.DetectRMS, -3, true);
    }
}

// The phase count is kept as well, since Draw shows the phasor diagram for three phases only and
// blanks the currents beyond the count.
void McaPanel::SetPhaseColours(const std::array<gui::COLORREF, 3>& colours, int phaseCount)
{
    m_phaseCount = phaseCount;
    for (int i = 0; i < 3; ++i) {
        // Phases beyond the count turn grey, and their entries in `colours` are not read.
        const gui::COLORREF c = i < phaseCount ? colours[static_cast<std::size_t>(i)] : kDisabledGrey;
        m_phasors.SetPhasorColor(i, c);
        m_currents[static_cast<std::size_t>(i)].SetTextColor(c);
    }
}

void McaPanel::SetCurrentUnit(int phase, const std::wstring& unit)
{
    // A phase outside 0 to 2 is ignored.
    if (phase >= 0 && phase < 3) {
        m_currents[static_cast<std::size_t>(phase)].SetBlock(4, L" " + unit, -2, true);
    }
}

void McaPanel::Layout(gui::Dc& dc, const gui::Rect& plot, int classHeight, int headerHeight, bool newStyle)
{
    // Space is given out from the bottom up: diagnosis text, current displays, then icons, table
    // and phasor diagram in what remains. `bottom` moves up as parts are placed, so the order of
    // the steps matters.
    const int left = plot.left, right = plot.right, top = plot.top;
    int bottom = plot.bottom;
    const int textLine = widgets::GetFontHeight(widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG));
    // Four text lines plus 3 class heights, or 3.5 in the other style. With lines of 16 and a
    // class height of 60 that is 244 or 274 pixels; a lower plot goes without the text.
    const int needed = 4 * textLine + (newStyle ? classHeight * 3 : classHeight * 7 / 2);
    m_showText = plot.Height() >= needed;
    if (m_showText) {
        // Four lines are enough for the longest diagnosis, one line per level.
        const int textHeight = m_text.GetPreferredHeight(4);
        m_text.SetRect({left, bottom - textHeight, right, bottom});
        bottom -= textHeight;
    }
    widgets::DisplayGrid grid;
    grid.SetArea({left, bottom - classHeight, right, bottom});
    grid.Resize(1, 3, 0, 0);
    for (int i = 0; i < 3; ++i) {
        m_currents[static_cast<std::size_t>(i)].SetRect(grid.GetCellRect(0, i));
    }
    const int currentTop = bottom - classHeight;

    const gui::Rect third = grid.GetCellRect(0, 2);
    // An icon takes four fifths of the width of a current display, which leaves the middle free
    // for table and phasors.
    const int w = third.Width() * 4 / 5;
    const int areaTop = top + headerHeight + kMcaGap;
    const int areaBottom = currentTop - kMcaGap;
    // Half the free height less 10 keeps the upper and lower icons apart. A free height of 200
    // gives 90, which a class height of 60 cuts to 60; a very low plot gives 0 instead of a
    // negative height.
    const int iconHeight = std::max(0, std::min((areaBottom - areaTop) / 2 - 10, classHeight));
    // Rotor top left, stator bottom left, eccentricity bottom right, power quality top right; the
    // level bars under the title, since the icons carry no picture of their own here.
    const gui::Rect iconRects[] = {{left + kMcaGap, areaTop, left + w + kMcaGap, areaTop + iconHeight},
                                   {left + kMcaGap, areaBottom - iconHeight, left + w + kMcaGap, areaBottom},
                                   {right - w - kMcaGap, areaBottom - iconHeight, right - kMcaGap, areaBottom},
                                   {right - w - kMcaGap, areaTop, right - kMcaGap, areaTop + iconHeight}};
    // The rectangles are in the order of the levels, and Draw relies on the same order for its
    // titles.
    for (std::size_t i = 0; i < 4; ++i) {
        m_icons[i].SetAreaWithBars(iconRects[i], true);
    }

    // The largest font in which the widest row fits a third of the room between the icons and a
    // sixth of the free height: the table has six rows (with a fifth its last row, "thd:", was
    // cut off by the current displays).
    const int between = (right - w - kMcaGap) - (left + w + kMcaGap);
    const widgets::FontSet& fonts = widgets::GetGdiResourceSet().guiFontSet;
    const int index = std::max(0, widgets::FitFontIndex(fonts, dc, between / 3, (areaBottom - areaTop) / TABLE_ROWS,
                                                          kFontProbe, 29));
    // Labels and values use the same index in the normal and the bold set. The cell is measured
    // with the bold value font.
    m_labelFont = widgets::GetFontClamped(fonts, index);
    m_valueFont = widgets::GetFontClamped(widgets::GetGuiMetrics().boldFontSet, index);
    const gui::Size space = widgets::DrawTextMeasureWithFont(m_valueFont, L" ");
    m_spaceWidth = space.cx;
    m_spaceHeight = space.cy;
    const gui::Size cell = widgets::DrawTextMeasureWithFont(m_valueFont, kTableProbe);
    m_columnWidth = cell.cx;
    m_rowHeight = cell.cy;
    m_tableLeft = left + w + kMcaGap + 6 * m_spaceWidth;
    m_tableTop = areaTop;

    // The phasor diagram starts where the widest expected unit ends. Its right edge is never left
    // of its left edge, so a narrow plot gives an empty area, which LayoutPlot tests for.
    const int tableRight =
        m_tableLeft + m_columnWidth + m_spaceWidth + widgets::DrawTextMeasureWithFont(m_valueFont, L"RPM").cx;
    m_phasors.SetRect({tableRight, top, std::max(tableRight, right - w - kMcaGap), currentTop});
}

void McaPanel::Draw(gui::Dc& dc, const McaPanelValues& v, const McaUnits& units)
{
    // The panel stands on the graph's background: its texts take the scheme's text colour (the
    // dialogs' black would vanish on a dark scheme).
    const gui::COLORREF textColour = widgets::GetGuiMetrics().Colour(SchemeColour::TextSelected);
    dc.SetTextColor(textColour);
    m_text.SetTextColor(textColour);
    // The mode is put back at the end, because the device context is shared with the caller.
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    const texts::MCASection& t = texts::MCA;
    const std::wstring* titles[] = {&t.Rotor, &t.Stator, &t.Eccentricity, &t.PowerQuality};
    for (std::size_t i = 0; i < 4; ++i) {
        // Without data the icons are still drawn, at level 0, so the panel keeps its shape.
        m_icons[i].Draw(dc, v.hasData ? v.levels[i] : 0, *titles[i]);
    }

    if (v.hasData) {
        const std::array<McaTableRow, 6> rows = McaTableRows(v, units);
        constexpr gui::UINT line = gui::DT_SINGLELINE | gui::DT_VCENTER | gui::DT_NOPREFIX;
        for (int r = 0; r < 6; ++r) {
            const McaTableRow& row = rows[static_cast<std::size_t>(r)];
            const int y = m_tableTop + r * m_rowHeight;
            dc.Select(m_labelFont);
            // Label and value are drawn into the same cell, one to the left and one to the right.
            gui::Rect cell{m_tableLeft, y, m_tableLeft + m_columnWidth, y + m_rowHeight};
            dc.DrawText(row.label, cell, line | gui::DT_LEFT);
            dc.Select(m_valueFont);
            cell = {m_tableLeft, y, m_tableLeft + m_columnWidth, y + m_rowHeight};
            dc.DrawText(row.value, cell, line | gui::DT_RIGHT);
            dc.Select(m_labelFont);
            // The unit starts one space behind the column. Clipping is off, so a longer unit text
            // is not cut.
            gui::Rect unit{m_tableLeft + m_columnWidth + m_spaceWidth, y, m_phasors.OuterRect().left + m_columnWidth,
                           y + m_rowHeight};
            dc.DrawText(row.unit, unit, line | gui::DT_LEFT | gui::DT_NOCLIP);
        }
    }

    // With one phase or no data the diagram stays empty: no phasor is drawn at all.
    if (v.hasData && m_phaseCount == 3) {
        const McaPhasorArcs arcs = McaPhasorArcsOf(v.angles);
        m_phasors.Draw(dc, arcs.a, arcs.b, arcs.c, true);
        m_phasorsDrawn = true;
    } else {
        // Reset on each drawing, so PhasorsDrawn tells about the latest one only.
        m_phasorsDrawn = false;
    }
    for (int i = 0; i < 3; ++i) {
        // Displays without a measured phase are still drawn, with NoValue in place of a current.
        const bool shown = v.hasData && i < m_phaseCount;
        m_currents[static_cast<std::size_t>(i)].Draw(dc, shown ? v.rms[static_cast<std::size_t>(i)] : NoValue());
    }
    // Cleared first, so LastText does not keep an earlier diagnosis when the layout has no room
    // for the text.
    m_lastText.clear();
    if (m_showText) {
        m_lastText = v.hasData ? McaDiagnosisText(v.levels) : std::wstring();
        m_text.Draw(dc, m_lastText, false);
    }
    dc.SetBkMode(oldMode);
}

// ---- graph ------------------------------------------------------------------------------------------------

CGraphMca::CGraphMca() { heightClass = 4; }

CGraphMca::~CGraphMca() = default;

bool CGraphMca::HasProperties() { return false; }

// Without a frame the header is always shown; with a frame only when there is a result.
bool CGraphMca::ShowsHeader() const { return values.hasData || !framed; }

bool CGraphMca::ShowsLegend() const { return hasSpeed || !framed; }

void CGraphMca::LayoutPlot(int left, int right, int top, int bottom, int /*lineHeight*/)
{
    gui::Rect plot{left, top, right, bottom};
    if (framed) {
        // The frame takes one pixel at the left, right and bottom; the top stays as it is.
        plot.left += 1;
        plot.right -= 1;
        plot.bottom -= 1;
    }
    const int header = headerFont ? widgets::GetFontHeight(*headerFont) : 0;
    // Must come before the phasor area is read below, since this call sets it.
    panel.Layout(MemoryDc(), plot, classHeight, header, layoutGlobals.IsNewStyle());
    // "No Data" and the status message go where the panel draws nothing without a result: the
    // phasor diagram's area; over the whole plot they covered the current of phase 2.
    const gui::Rect& free = panel.Phasors().OuterRect();
    if (!free.IsEmpty()) {
        textArea.SetArea(free, 0, false);
    }
}

void CGraphMca::ReadBuffer()
{
    CGraph::ReadBuffer();
    // Reset before the buffer is looked at, so that a missing, unfilled or different buffer leaves
    // no old result on the panel.
    values = McaPanelValues{};
    hasSpeed = false;
    auto* mca = dynamic_cast<DataBufferMca*>(buffer);
    std::array<gui::COLORREF, 3> colours{};
    int phases = 3;
    McaMotorSettings motor;
    if (mca != nullptr) {
        const DataCellTypeParam& settings = mca->GetCurrentSettings();
        // The mcsa block is read only if the data type says that it applies; otherwise three
        // phases are assumed.
        if (settings.dataType == DATA_TYPE_MCSA) {
            phases = settings.block.mcsa.threePhase ? 3 : 1;
        }
        motor = McaMotorSettingsOf(settings);
        // Taken from the header even while the buffer is not filled yet, so the legend does not
        // wait for a result.
        hasSpeed = mca->GetCurrentHeader().speed != 0;
        if (mca->IsFilled()) {
            values = DecodeMcaRecord(std::span<const std::uint32_t, 14>(mca->Record().record));
        }
    }
    widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    for (std::size_t i = 0; i < 3; ++i) {
        // The mask keeps the index within 0 to 3; a channel value of 5 would take the colour of
        // signal 1.
        colours[i] = metrics.Signal(motor.channels[i] & 3).colour;
    }
    panel.SetPhaseColours(colours, phases);
}

void CGraphMca::BuildCurves()
{
    CGraph::BuildCurves();
    auto* mca = dynamic_cast<DataBufferMca*>(buffer);
    for (int i = 0; i < 3; ++i) {
        // The three currents take the buffer's units 4, 5 and 6. Without a motor-current buffer
        // the unit is null.
        const Unit* unit = mca ? mca->GetUnit(static_cast<std::uint32_t>(4 + i)) : nullptr;
        panel.SetCurrentUnit(i, UnitToText(unit));
    }
}

void CGraphMca::DrawCurves()
{
    // Units are fetched on each drawing, so a changed user unit shows without reading the buffer
    // again.
    McaUnits units;
    units.frequency = GetFrequencyUnitText();
    units.frequencyFactor = GetFrequencyUnitFactor();
    units.speed = GetSpeedUnitText();
    units.speedFactor = GetSpeedUnitFactor();
    panel.Draw(MemoryDc(), values, units);
}

void CGraphMca::OnDrawNoData()
{
    // Draws default values instead of the stored ones, so the panel shows its empty form whatever
    // `values` holds. The units do not matter, since the table is left out.
    McaPanelValues none;
    panel.Draw(MemoryDc(), none, McaUnits{});
}

}  // namespace k6120
