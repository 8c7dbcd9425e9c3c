/*
 * Builds the texts and marks that a graph lays over its curves and paints them into the graph's
 * memory DC. The readout and state methods take values from the current buffer or their arguments
 * and store finished strings in readoutText and stateText; painting is a separate step, so a
 * readout has to be composed before DrawReadoutLine runs. The mark methods convert buffer
 * positions into line numbers or scaled levels and leave the pixels to the renderer.
 * DrawLimitBorders also edits statusMessage and statusColour, so a status line painted before it
 * shows the earlier message. Drawing code that selects a font, pen or alignment puts the old one
 * back, because the methods share one DC.
 */
#include "graphs/CGraph.hpp"

#include "graphs/CGraphDynamicTimeOrbit.hpp"
#include "graphs/ViewDynamics.hpp"
#include "instrument/Instrument.hpp"
#include "settings/ChannelGroupSettings.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "platform/Format.hpp"
#include "platform/gui/Graphics.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/DateText.hpp"
#include "units/NumberText.hpp"
#include "units/SignalSet.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <array>
#include <cfloat>
#include <cmath>

// The text lines under the plot, the readout texts and the marks the graph kinds draw with.
// Every value shown for an axis passes the axis's chain before it is formatted, so the text
// matches the tick labels (Hz instead of lines, the display unit instead of the stored one).
namespace k6120 {

using gui::Dc;
using gui::Font;
using gui::Pen;
using gui::Rect;

namespace {

// The buffer's no-value markers: DBL_MAX, FLT_MAX (stored floats) and anything not finite.
bool ReadoutIsNoValue(double v) { return !std::isfinite(v) || std::fabs(v) >= static_cast<double>(FLT_MAX); }

// "°" with the modifier letters A R (against rotation) or W R (with rotation).
constexpr wchar_t DEGREES_AGAINST_ROTATION[] = L"\u00B0\u1D2C\u1D3F";
constexpr wchar_t DEGREES_WITH_ROTATION[] = L"\u00B0\u1D42\u1D3F";

}  // namespace

// Converts a stored value into the unit the axis displays; an axis without a chain shows the
// stored value as it is.
double CGraph::AxisValue(const Axe& axis, double value)
{
    // Markers bypass the chain because a conversion could make them look real: FLT_MAX, about
    // 3.4e38, times 0.001 is 3.4e35, which is below the limit tested here and would be shown as a
    // reading.
    if (ReadoutIsNoValue(value)) {
        return value;
    }
    const Transform* chain = axis.ValueTransform();
    return chain != nullptr ? chain->Forward(value) : value;
}

// ---- text lines ------------------------------------------------------------------------------------

void CGraph::DrawReadoutLine(const SignalWindow& renderer)
{
    // readoutText keeps its content while the cursor is hidden; just the painting is skipped.
    if (!cursorShown) {
        return;
    }
    Dc& dc = MemoryDc();
    const Font old = dc.Select(*smallFont);
    renderer.DrawTextLineRight(dc, readoutText, 0);
    dc.Select(old);
}

// Shortens a status message to the given pixel width, measured with the font currently selected in
// dc, so the caller must select the drawing font first. A width of zero or less counts as no limit
// and returns the text unchanged.
std::wstring FitStatusText(Dc& dc, const std::wstring& text, int width)
{
    if (width <= 0 || dc.TextExtent(text).cx <= width) {
        return text;
    }
    // The message's parts are joined by " & ", the newest (a crossed border, say) last: on a
    // narrow graph the older parts give way first, then the last one is cut with "...".
    std::wstring fitted = text;
    // Each pass removes the leading part with its joint: "A & B & C" becomes "B & C", then "C".
    // The loop ends as soon as the rest fits or no joint is left.
    for (std::size_t joint = fitted.find(L" & "); joint != std::wstring::npos && dc.TextExtent(fitted).cx > width;
         joint = fitted.find(L" & ")) {
        fitted.erase(0, joint + 3);
    }
    if (dc.TextExtent(fitted).cx <= width) {
        return fitted;
    }
    // Cut at the last character after which "..." still fits (nothing shown when not even that).
    std::wstring cut;
    // Tries the longest prefix first, so the first one that fits keeps the most text. At n = 0 the
    // candidate is "..." alone.
    for (std::size_t n = fitted.size(); n-- > 0;) {
        cut = fitted.substr(0, n);
        // Blanks before the cut are dropped so that the dots touch the last word: cutting "Borders
        // crossed" after eight characters gives "Borders...", not "Borders ...".
        while (!cut.empty() && cut.back() == L' ') {
            cut.pop_back();
        }
        cut += L"...";
        if (dc.TextExtent(cut).cx <= width) {
            return cut;
        }
    }
    return {};
}

namespace {

// Draws one status text on the given text line, with the DC's font and colour changed just for
// this call. An empty text returns before the DC is touched.
void DrawColouredLine(Dc& dc, const SignalWindow& renderer, const Font& font, const std::wstring& text,
                      gui::COLORREF colour, int line)
{
    if (text.empty()) {
        return;
    }
    // The font is selected before FitStatusText runs, since the width measured there has to be
    // that of the font drawn with.
    const Font oldFont = dc.Select(font);
    const gui::COLORREF oldColour = dc.SetTextColor(colour);
    renderer.DrawTextLineRight(dc, FitStatusText(dc, text, renderer.TextRect().Width()), line);
    dc.SetTextColor(oldColour);
    dc.Select(oldFont);
}

}  // namespace

void CGraph::DrawStatusLineTop(const SignalWindow& renderer)
{
    DrawColouredLine(MemoryDc(), renderer, *smallFont, statusMessage, statusColour, 0);
}

void CGraph::DrawStatusLine(const SignalWindow& renderer)
{
    DrawColouredLine(MemoryDc(), renderer, *smallFont, statusMessage, statusColour, 1);
}

// For graphs that place the message themselves: x is the right end of the text and y its top.
// Unlike the two status lines above, the message is not shortened here, so the caller has to leave
// enough room to the left of x.
void CGraph::DrawStatusAt(int x, int y)
{
    if (statusMessage.empty()) {
        return;
    }
    Dc& dc = MemoryDc();
    const Font oldFont = dc.Select(*smallFont);
    const gui::COLORREF oldColour = dc.SetTextColor(statusColour);
    const gui::UINT oldAlign = dc.SetTextAlign(gui::TA_RIGHT | gui::TA_TOP);
    dc.TextOut(x, y, statusMessage);
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldColour);
    dc.Select(oldFont);
}

void CGraph::DrawTimeWindowLabels(const SignalWindow& renderer, int y, platform::FileTime start,
                                  platform::FileTime end)
{
    Dc& dc = MemoryDc();
    const Font oldFont = dc.Select(*smallFont);
    // Only this call returns the caller's alignment. The second SetTextAlign below would return
    // the left alignment set here, so its result is not kept.
    const gui::UINT oldAlign = dc.SetTextAlign(gui::TA_LEFT | gui::TA_TOP);
    dc.TextOut(renderer.PlotRect().left, y, FormatFileTime(start));
    dc.SetTextAlign(gui::TA_RIGHT | gui::TA_TOP);
    dc.TextOut(renderer.PlotRect().right, y, FormatFileTime(end));
    dc.SetTextAlign(oldAlign);
    dc.Select(oldFont);
}

std::wstring CGraph::GetDegreesLabel() const
{
    // Without a buffer the label falls back to the form with rotation.
    const bool against = buffer != nullptr && buffer->GetCurrentHeader().HasFlag103();
    return against ? DEGREES_AGAINST_ROTATION : DEGREES_WITH_ROTATION;
}

// ---- readouts --------------------------------------------------------------------------------------

void CGraph::ReadoutXY(const SignalWindowDynamic& renderer, double x, double y, const std::wstring& xName,
                       const std::wstring& yName)
{
    // Both values go through their own axis, so x and y may have different display units. The new
    // text replaces the previous readout.
    readoutText = xName + L"=" + FormatValue(AxisValue(renderer.XAxis(), x)) + L"; " + yName + L"=" +
                  FormatValue(AxisValue(renderer.YAxis(), y));
}

// Composes the part shared by the frequency readouts. The cursor line passes the x axis chain to
// become a frequency, and the order is added when a speed is known. A buffer must be set, as it is
// used without a check.
std::wstring CGraph::FrequencyAndOrderText(const SignalWindowDynamic& renderer) const
{
    const LineWindow& window = buffer->GetViewState();
    std::wstring text = L"f=" + FormatFourDecimalsText(AxisValue(renderer.XAxis(), window.cursor));
    const double speed = GetShownSpeed();
    if (speed != 0.0) {
        text += L"; ord=" + FormatThreeDecimalsCut(window.cursor * window.step / speed);
    }
    return text;
}

void CGraph::ReadoutFrequency(const SignalWindowDynamic& renderer, double y, const std::wstring& name)
{
    readoutText = FrequencyAndOrderText(renderer) + L"; " + name + L"=" + FormatValue(AxisValue(renderer.YAxis(), y));
}

void CGraph::ReadoutFrequencyOrOrder(const SignalWindowDynamic& renderer, double y, const std::wstring& name)
{
    // On an order abscissa the cursor already stands for an order, so the axis value is labelled
    // "ord" directly and neither frequency nor speed is needed. Other abscissa kinds take the
    // frequency form. A buffer must be set.
    if (buffer->GetAbscissaKind() != DataBuffer::ABSCISSA_ORDERS) {
        ReadoutFrequency(renderer, y, name);
        return;
    }
    const LineWindow& window = buffer->GetViewState();
    readoutText = L"ord=" + FormatFourDecimalsText(AxisValue(renderer.XAxis(), window.cursor)) + L"; " + name + L"=" +
                  FormatValue(AxisValue(renderer.YAxis(), y));
}

// Same layout as ReadoutFrequency, but the ordinate has two fixed decimals.
void CGraph::ReadoutFrequencyFixed(const SignalWindowDynamic& renderer, double y, const std::wstring& name)
{
    readoutText =
        FrequencyAndOrderText(renderer) + L"; " + name + L"=" + FormatTwoDecimals(AxisValue(renderer.YAxis(), y));
}

void CGraph::ReadoutCoherence(const SignalWindowDynamic& renderer, const SignalWindowDynamic& coherenceRenderer,
                              double y, double coherence, const std::wstring& name)
{
    // The coherence goes through the y axis of its own renderer; the chain of the main curve's
    // axis belongs to a different quantity and would give a wrong number.
    readoutText = FrequencyAndOrderText(renderer) + L"; " + name + L"=" + FormatValue(AxisValue(renderer.YAxis(), y)) +
                  L"; Coh=" + FormatTwoDecimals(AxisValue(coherenceRenderer.YAxis(), coherence));
}

void CGraph::ReadoutTime(const SignalWindowDynamic& renderer, double t, double y, const std::wstring& name)
{
    readoutText = L"t=" + FormatFourDecimalsText(AxisValue(renderer.XAxis(), t)) + L"; " + name + L"=" +
                  FormatValue(AxisValue(renderer.YAxis(), y));
}

// Only composes readoutText, despite the name; DrawReadoutLine paints it. The momentary value, the
// RMS and the peak share the ordinate's chain, so the three numbers can be compared directly.
void CGraph::DrawSingleReadout(const SignalWindowDynamic& renderer, double t, double y, double rms, double peak,
                               const std::wstring& name)
{
    const Axe& ordinate = renderer.YAxis();
    readoutText = L"t=" + FormatFourDecimalsText(AxisValue(renderer.XAxis(), t)) + L"; " + name + L"=" +
                  FormatValue(AxisValue(ordinate, y)) + L"; totRMS=" + FormatValue(AxisValue(ordinate, rms)) +
                  L"; tot0P=" + FormatValue(AxisValue(ordinate, peak));
}

// ---- marks -----------------------------------------------------------------------------------------

void CGraph::DrawPeriodMarks(Dc& dc, const SignalWindowDynamic& renderer, const Pen& pen, double start, double spacing,
                             int count)
{
    // Written as !(spacing > 0.0) so that zero and negative spacings are both refused. A spacing
    // of 0 would put every mark on the start line.
    if (!std::isfinite(spacing) || !(spacing > 0.0) || !std::isfinite(start)) {
        return;
    }
    std::vector<double> marks;
    // A negative count would turn into a huge size_t, hence the clamp to 0 before the cast.
    marks.reserve(static_cast<std::size_t>(std::max(count, 0)) * 2);
    // Marks go out in pairs on both sides of the start, which gets no mark itself. With start 100,
    // spacing 40 and count 2 the lines are 140, 60, 180 and 20. Nothing is clipped here, so lines
    // may be negative or lie beyond the data.
    for (int i = 1; i <= count; ++i) {
        marks.push_back(start + i * spacing);
        marks.push_back(start - i * spacing);
    }
    renderer.DrawVerticalLines(dc, pen, marks);
}

void CGraph::DrawSpeedPeriodMarks(const SignalWindowDynamic& renderer)
{
    // Element 0 of periodMarks switches the speed marks; 0 turns them off.
    if (buffer == nullptr || buffer->GetMeasSettings().extended.periodMarks[0] == 0) {
        return;
    }
    // The step is the time per line of the waveform or cepstrum: one rotation lasts 1 / speed
    // seconds, that is 1 / (speed × step) lines.
    const LineWindow& window = buffer->GetViewState();
    // The marks start from the cursor line and so move with it. At a speed of 25 and a step of
    // 0.001 one rotation spans 1 / (25 * 0.001) = 40 lines.
    DrawSpeedPeriodMarksAt(MemoryDc(), renderer, window.cursor, GetShownSpeed(), window.step);
}

// Draws period marks for the bearing assigned to the graph's first channel. It uses the same path
// as the speed marks, with the speed multiplied by the factor that the bearing and the periodMarks
// settings give.
void CGraph::DrawBearingPeriodMarks(const SignalWindowDynamic& renderer)
{
    if (buffer == nullptr || channels.empty()) {
        return;
    }
    const BearingSelection* bearing = GetInstrument().GetChannelStatusRecord(channels.front());
    if (bearing == nullptr) {
        return;
    }
    // A bearing record without geometry gives factors of 0 or NaN: DrawPeriodMarks then draws
    // nothing rather than marks at NaN columns.
    const std::optional<double> factor = BearingPeriodFactor(*bearing, buffer->GetMeasSettings().extended.periodMarks);
    // No factor means no marks. A factor of 3.5 at a speed of 25 acts like a speed of 87.5, so the
    // marks stand 3.5 times closer together than those for one rotation.
    if (factor) {
        const LineWindow& window = buffer->GetViewState();
        DrawSpeedPeriodMarksAt(MemoryDc(), renderer, window.cursor, GetShownSpeed() * *factor, window.step);
    }
}

void CGraph::DrawLabelledMarkers(const SignalWindowDynamic& renderer)
{
    if (buffer == nullptr) {
        return;
    }
    const LineWindow& window = buffer->GetViewState();
    Dc& dc = MemoryDc();
    for (const auto& entry : buffer->AllMarkerLines()) {
        const MarkerLineList& list = entry.second;
        if (!list.IsShown()) {
            continue;
        }
        for (const MarkerLine& marker : list.Lines()) {
            // A step of 0 or a marker without a value gives no line to draw at.
            const double line = (marker.position - window.origin) / window.step;
            if (std::isfinite(line)) {
                renderer.DrawHarmonicLabel(dc, line, marker.Label(), marker.ShowsValue(), false);
            }
        }
    }
}

// Tells whether the current block has a trigger to mark, and at which line. The output is written
// in each case and is 0 when the result is false; FitXToLineWindow relies on that.
bool CGraph::ShownTriggerLine(int& line) const
{
    line = 0;
    if (buffer == nullptr) {
        return false;
    }
    const BlockHeader& header = buffer->GetCurrentHeader();
    // A block whose trigger never came was taken free-running: its offset marks no trigger.
    if (header.triggerOffset <= 0 || header.triggerOffset >= header.lineCount ||
        (header.status & STATUS_NO_TRIGGER) != 0) {
        return false;
    }
    // From here the offset lies between 1 and lineCount - 1; an offset of 0 counts as no trigger.
    line = header.triggerOffset;
    return true;
}

void CGraph::DrawTriggerMark(const SignalWindowDynamic& renderer)
{
    int line = 0;
    // A true result also means that a buffer is set, which is why it is used below without another
    // test.
    if (!ShownTriggerLine(line)) {
        return;
    }
    const LineWindow& window = buffer->GetViewState();
    // Both ends of the line window belong to it, so a trigger on the first or last shown line is
    // still drawn.
    if (line < window.first || line > window.last) {
        return;
    }
    renderer.DrawTriggerMark(MemoryDc(), widgets::GetGuiMetrics().graphPens.trigger, line);
}

void CGraph::FitXToLineWindow(SignalWindowDynamic& renderer, ViewDynamics& view, int low, int high)
{
    int line = 0;
    // The result is ignored on purpose of the fallback: without a trigger, line stays 0 and the
    // axis gets a zero offset. That also clears the offset of an earlier triggered block.
    ShownTriggerLine(line);
    renderer.XAxis().SetOffset(-static_cast<double>(line));
    view.FollowTrigger(line, low, high);
}

// ---- legend ----------------------------------------------------------------------------------------

void CGraph::AddLegendRow(const std::wstring& name, const std::wstring& value, const std::wstring& unit, int kind)
{
    // One row consists of the name, value and unit cells, plus a status cell in the error colour
    // when kind is not 0. NewRow closes the row, so the next call starts a fresh one.
    const Font& font = *legendFont;
    const gui::COLORREF colour = headerTextColour;
    legend.AddCell(std::make_shared<GraphLegendCell>(name + L": ", colour, font));
    legend.AddCell(std::make_shared<GraphLegendCell>(value, colour, font, true));
    legend.AddCell(std::make_shared<GraphLegendCell>(L" " + unit, colour, font));
    if (kind != 0) {
        // The block status is looked up even without a buffer; GetBlockStatusText then receives a
        // null header.
        const BlockHeader* header = buffer != nullptr ? &buffer->GetCurrentHeader() : nullptr;
        legend.AddCell(std::make_shared<GraphLegendCell>(
            L" " + GetBlockStatusText(header), widgets::GetGuiMetrics().Colour(SchemeColour::TextError), font));
    }
    legend.NewRow();
}

}  // namespace k6120

namespace k6120 {

// Draws one horizontal line at a level. Kinds 0 to 2 index the condition colours; other kinds,
// negative ones included, take the cursor colour, which keeps the index inside the range used.
void CGraph::DrawLevelMarker(Dc& dc, const SignalWindowDynamic& renderer, double value, int kind)
{
    const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    const gui::COLORREF colour = kind >= 0 && kind <= 2 ? metrics.colours.condition[static_cast<std::size_t>(kind)]
                                                        : metrics.Colour(SchemeColour::Cursor);
    if (ReadoutIsNoValue(value)) {
        return;
    }
    // Uses the axis's scale transform, not the value chain that AxisValue applies: the result is a
    // position on the scale, not a number to print.
    const Transform* scale = renderer.YAxis().ScaleTransform();
    renderer.DrawXorLevelLine(dc, scale != nullptr ? scale->Forward(value) : value, colour);
}

void CGraph::DrawLevelMarkers(const SignalWindowDynamic& renderer)
{
    if (buffer == nullptr) {
        return;
    }
    Dc& dc = MemoryDc();
    // A page the app hides (the motor-current views switch pages) draws nothing.
    for (const auto& entry : buffer->AllFrequencyMarks()) {
        const FrequencyMarkList& group = entry.second;
        if (!group.IsShown()) {
            continue;
        }
        for (const FrequencyMark& marker : group.Marks()) {
            DrawLevelMarker(dc, renderer, marker.position, marker.colourIndex);
        }
    }
}

namespace {

// Describes the first signal of a set as a table column. The values are not copied, so the set
// must stay alive and unchanged until the table is drawn. Without data the count is 0, which makes
// each cell read as a missing value.
CGraph::MarkedValuesColumn ColumnOf(const SignalSet& data)
{
    CGraph::MarkedValuesColumn column;
    column.values = data.GetSignalData(0);
    column.count = column.values != nullptr ? static_cast<int>(data.GetSignal(0).size()) : 0;
    if (const std::shared_ptr<const SignalUnit>& unit = data.GetUnit()) {
        column.unit = SignalUnitToText(*unit);
    }
    return column;
}

}  // namespace

int CGraph::DrawMarkedValues(const SignalWindowDynamic& renderer, const SignalSet& dataA, const SignalSet& dataB)
{
    if (buffer == nullptr) {
        return 0;
    }
    // The marked lines are copied into a vector because the drawing overload takes them that way;
    // they keep the buffer's iteration order, which becomes the row order.
    const std::vector<int> lines(buffer->MarkedLines().begin(), buffer->MarkedLines().end());
    return DrawMarkedValues(renderer, lines, {ColumnOf(dataA), ColumnOf(dataB)});
}

int CGraph::DrawMarkedValues(const SignalWindowDynamic& renderer, const SignalSet& data)
{
    if (buffer == nullptr) {
        return 0;
    }
    const std::vector<int> lines(buffer->MarkedLines().begin(), buffer->MarkedLines().end());
    return DrawMarkedValues(renderer, lines, {ColumnOf(data)});
}

// Draws the table behind the other two overloads: a heading row with the abscissa label and the
// units, then one row per marked line. It returns the result of the grid's Draw, or 0 when nothing
// is marked; in that case lastMarkedValues keeps the previous table.
int CGraph::DrawMarkedValues(const SignalWindowDynamic& renderer, const std::vector<int>& markedLines,
                             const std::vector<MarkedValuesColumn>& columns)
{
    if (markedLines.empty()) {
        return 0;
    }
    Dc& dc = MemoryDc();
    // One column more than the data columns, for the abscissa. Three marked lines and two data
    // sets make a grid of four rows and three columns.
    const int columnCount = static_cast<int>(columns.size()) + 1;
    TextGrid grid;
    grid.Create(static_cast<int>(markedLines.size()) + 1, columnCount, smallFont);
    {
        const Font old = dc.Select(*smallFont);
        // The columns get one common width, measured from a long sample number. The small font
        // must be selected for this, because the grid draws with it.
        grid.SetAllColumnWidths(dc.TextExtent(L"+8888.88e+888").cx + TextGrid::FIT_MARGIN);
        dc.Select(old);
    }
    grid.SetCellText(xLabel, 0, 0, true);
    // Grid column c shows columns[c - 1], since column 0 holds the abscissa.
    for (int c = 1; c < columnCount; ++c) {
        grid.SetCellText(columns[static_cast<std::size_t>(c - 1)].unit, 0, c, true);
    }
    int row = 1;
    for (const int line : markedLines) {
        grid.SetCellText(FormatValue(AxisValue(renderer.XAxis(), line)), row, 0, false);
        for (int c = 1; c < columnCount; ++c) {
            const MarkedValuesColumn& data = columns[static_cast<std::size_t>(c - 1)];
            // A marked line can lie outside this column's data, for example when two sets differ
            // in length. Such a cell gets DBL_MAX, which AxisValue passes through unchanged, so
            // the row stays complete.
            const bool inside = data.values != nullptr && line >= 0 && line < data.count;
            const double value = inside ? data.values[line] : DBL_MAX;
            grid.SetCellText(FormatValue(AxisValue(renderer.YAxis(), value)), row, c, false);
        }
        ++row;
    }
    Rect rect = renderer.PlotRect();
    // The table starts one pixel below the first text line and ends above a strip of one text
    // height at the bottom of the plot.
    rect.top = renderer.TextRect().top + renderer.LineHeight() + 1;
    rect.bottom -= renderer.Theme().graphTextHeight;
    const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    const Pen oldPen = dc.Select(Pen::Solid(metrics.Colour(SchemeColour::Axes)));
    const gui::Brush oldBrush = dc.Select(gui::Brush::Solid(metrics.Colour(SchemeColour::Background)));
    const int rows = grid.Draw(dc, rect);
    dc.Select(oldBrush);
    dc.Select(oldPen);
    // The grid is kept after drawing. It is moved from here, so it must not be used after this
    // line.
    lastMarkedValues = std::move(grid);
    return rows;
}

}  // namespace k6120


namespace k6120 {

// Checks the curve against its limits once, then draws the resulting borders on each call. While
// limitsChecked is set, limitBorders and the message are reused and data is not looked at, so new
// data needs the flag cleared before the call.
void CGraph::DrawLimitBorders(const SignalWindowDynamic& renderer, const double* data, int count)
{
    if (!limitsChecked) {
        limitsChecked = true;
        limitBorders.clear();
        // What the last check appended goes: the message tells of this check only.
        const std::wstring& crossed = texts::Error.BordersCrossed;
        // limitsUsable still holds the result of the previous check here, so the message is
        // trimmed only if that check appended its text. "A & " followed by that text becomes "A".
        // Without this step, repeated checks would append it again and again.
        if (limitsUsable && statusMessage.size() >= crossed.size() &&
            statusMessage.compare(statusMessage.size() - crossed.size(), crossed.size(), crossed) == 0) {
            statusMessage.resize(statusMessage.size() - crossed.size());
            if (statusMessage.size() >= 3 && statusMessage.compare(statusMessage.size() - 3, 3, L" & ") == 0) {
                statusMessage.resize(statusMessage.size() - 3);
            }
        }
        limitsUsable = false;
        // An empty limitsCheck counts as not crossed. The callback may fill limitBorders even when
        // it returns false; those borders are then drawn without a message.
        if (limitsCheck && limitsCheck(renderer, data, count, limitBorders)) {
            limitsUsable = true;
            statusColour = widgets::GetGuiMetrics().Colour(SchemeColour::TextError);
            if (!statusMessage.empty()) {
                statusMessage += L" & ";
            }
            statusMessage += texts::Error.BordersCrossed;
        }
    }
    if (limitBorders.empty() || buffer == nullptr) {
        return;
    }
    // Only between the line window's first and last line.
    const LineWindow& window = buffer->GetViewState();
    const Rect plot = renderer.PlotRect();
    // The right edge of a clip rectangle is exclusive, so 1 is added to keep the pixel column of
    // the last line.
    Rect clip{renderer.XPixel(window.first), plot.top, renderer.XPixel(window.last) + 1, plot.bottom};
    if (clip.right <= clip.left) {
        return;
    }
    Dc& dc = MemoryDc();
    const int saved = dc.Save();
    dc.IntersectClip(clip);
    {
        // The Graphics object lives in its own block so that it is gone before Restore changes the
        // DC it draws on.
        gui::Graphics graphics(dc);
        const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
        std::vector<gui::PointF> points;
        const auto draw = [&](const std::vector<gui::Point>& border, const gui::GPen& pen) {
            points.clear();
            for (const gui::Point p : border) {
                points.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
            }
            // A polyline needs two points; shorter borders are skipped.
            if (points.size() >= 2) {
                graphics.DrawLines(pen, points);
            }
        };
        // Border 0 is drawn only when the check reported a crossing. Borders 1 and 2 follow in the
        // half-transparent cursor colour regardless, and further ones are ignored.
        if (limitsUsable) {
            gui::GPen first;
            first.colour = gui::ToArgb(metrics.Colour(SchemeColour::TextError));
            first.width = 1;
            draw(limitBorders[0], first);
        }
        gui::GPen others;
        others.colour = gui::ToArgb(metrics.Colour(SchemeColour::Cursor), 125);
        others.width = 2;
        for (std::size_t i = 1; i < limitBorders.size() && i <= 2; ++i) {
            draw(limitBorders[i], others);
        }
    }
    dc.Restore(saved);
}

}  // namespace k6120


namespace k6120 {

// Lists the four gap values with their labels in array order. The values are formatted directly,
// without an axis chain, so they have to match unitText already.
void CGraph::GapStateText()
{
    stateText.clear();
    // A dynamic_cast of a null pointer gives null, so this one test covers both a missing buffer
    // and a buffer of another kind. The text is then left empty.
    auto* gaps = dynamic_cast<DataBufferGaps*>(buffer);
    if (gaps == nullptr) {
        return;
    }
    static constexpr const wchar_t* NAMES[] = {L"A: ", L"B: ", L"X: ", L"Y: "};
    const std::array<double, 4>& values = gaps->Values();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool valid = !ReadoutIsNoValue(values[i]);
        stateText += NAMES[i];
        stateText += (valid ? FormatValue(values[i]) : std::wstring(InvalidValueText)) + L" " + unitText;
        if (i + 1 < values.size()) {
            // A missing value keeps the width of the old fixed-format line: two blanks follow.
            stateText += valid ? L"; " : L";  ";
        }
    }
}

}  // namespace k6120

namespace k6120 {

void CGraph::BinaryStateText()
{
    stateText.clear();
    auto* binary = dynamic_cast<DataBufferBinary*>(buffer);
    if (binary == nullptr) {
        return;
    }
    // Any state other than 0 reads as "1".
    stateText = binary->State() != 0 ? L"1" : L"0";
    // The colour is set but not put back, so it stays in the memory DC after the return.
    MemoryDc().SetTextColor(widgets::GetGuiMetrics().Colour(SchemeColour::SignalGeneral));
}

}  // namespace k6120

namespace k6120 {

namespace {

// Status bits of a block whose reading is not valid.
constexpr std::uint32_t INVALID_READING_BITS = 0x1 | 0x2 | 0x10;

// The amplitude and phase (degrees) an amplitude-and-phase buffer shows; false for other kinds.
bool ShownAmplitudeAndPhase(DataBuffer& buffer, double& amplitude, double& phase)
{
    // This kind holds a single amplitude and phase, so the cursor plays no part.
    if (auto* aps = dynamic_cast<DataBufferAps*>(&buffer)) {
        amplitude = aps->Amplitude();
        phase = aps->Phase();
        return true;
    }
    if (auto* orders = dynamic_cast<DataBufferOrda*>(&buffer)) {
        // Here the cursor is the array index of the order. Outside 0 to ORDERS - 1 both values
        // become DBL_MAX, yet the result is true, so the caller shows an invalid reading instead
        // of an empty text.
        const int order = buffer.GetViewState().cursor;
        const bool inside = order >= 0 && order < OrdaStore::ORDERS;
        amplitude = inside ? orders->Arrays().amplitudes[static_cast<std::size_t>(order)] : DBL_MAX;
        phase = inside ? orders->Arrays().phases[static_cast<std::size_t>(order)] : DBL_MAX;
        return true;
    }
    return false;
}

}  // namespace

void CGraph::OrderStateText(const SignalWindowDynamic& renderer, const std::wstring& unit)
{
    stateText.clear();
    double amplitude = DBL_MAX;
    double phase = DBL_MAX;
    if (buffer == nullptr || !ShownAmplitudeAndPhase(*buffer, amplitude, phase)) {
        return;
    }
    const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    // The text takes the colour of the first curve, or the general signal colour when there are no
    // curves. It remains set in the DC.
    MemoryDc().SetTextColor(curveColours.empty() ? metrics.signalGeneral.colour : curveColours.front()->colour);
    // A missing amplitude (no value, an order outside the eleven) reads as an invalid reading.
    if ((buffer->GetCurrentHeader().status & INVALID_READING_BITS) != 0 || ReadoutIsNoValue(amplitude)) {
        // One of the masked bits is enough: the mask is 0x13, so status 0x12 ends here while 0x4
        // alone does not.
        stateText = L"- " + unitText + L";  -\u00B0";
        return;
    }
    // The amplitude passes the y axis chain, so unit has to name that axis's display unit. The
    // phase is in degrees already and bypasses it.
    stateText = FormatValue(AxisValue(renderer.YAxis(), amplitude)) + L" " + unit + L";  " + FormatPhase(phase) +
                GetDegreesLabel();
}

void CGraph::PhaseShiftStateText()
{
    stateText.clear();
    auto* shift = dynamic_cast<DataBufferPhaseShift*>(buffer);
    if (shift == nullptr) {
        return;
    }
    // Values: the ratio B/A, the phase difference in degrees, the coherence.
    const std::array<double, 4>& values = shift->Values();
    // The text order differs from the array order: element 1 comes first, then 0, then 2. Element
    // 3 is not shown.
    stateText = L"\u03A6B-\u03A6A: " + FormatPhase(values[1]) + GetDegreesLabel() + L"; B/A: " + FormatValue(values[0]) +
                L"; coh: " + FormatTwoDecimals(values[2]);
}

}  // namespace k6120
