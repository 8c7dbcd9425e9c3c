/*
 * Finds the largest value font whose text fits an area without touching the parts already taken,
 * and draws the main value display with it. Each public entry builds a TextRun and hands it to one
 * common search, which tries font steps from large to small. The display draws its table and label
 * line first, because the rectangles they occupy limit the room for the value. The step found is
 * kept in m_valueFontStep and is where the next drawing starts.
 */
#include "graphs/SignalWindow.hpp"

#include "units/ValueTexts.hpp"
#include "utils/TextRun.hpp"

#include <algorithm>

namespace k6120 {

using namespace gui;

// The comparisons include equality, so rectangles that merely share an edge count as touching: one
// ending at 10 and one starting at 10 give true.
bool RectsTouchOrOverlap(const Rect& a, const Rect& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

namespace {

// The run's pieces measured in the value font of their number.
utils::MeasureTextInFont MeasureIn(const GraphTheme& theme)
{
    // The theme is captured by reference and must outlive the returned function.
    return [&theme](std::wstring_view text, int fontNumber) {
        return theme.valueFonts[static_cast<std::size_t>(std::clamp(fontNumber, 0, 7))].Extent(text);
    };
}

// The loop over the steps, from step down to 0; the step ends at the one taken, or -1.
bool FitRun(const TextRun& prototype, const GraphTheme& theme, const Rect& rect, const std::vector<Rect>& occupied,
            int reserve, Rect& out, int& step)
{
    // A step of -1, left by a search that failed, starts over at the largest font.
    if (step < 0 || step > 7) {
        step = 7;
    }
    const utils::MeasureTextInFont measure = MeasureIn(theme);
    const int room = rect.Height() - reserve;
    TextRun run = prototype;
    for (int s = step; s >= 0; --s) {
        step = s;
        // Rejects the large fonts by their sample height before any measuring. Steps 0 to 3 are
        // always measured, so out is set even when the search fails and then holds the box for
        // step 0.
        if (s >= 4 && theme.valueFontSample[static_cast<std::size_t>(s)].cy > room) {
            continue;
        }
        run.ApplyFontSize(s);
        const Size size = run.GetSize(measure);
        const int left = rect.left + (rect.Width() - size.cx) / 2;
        const int top = rect.top + (rect.Height() - size.cy) / 2;
        out = {left, top, left + size.cx, top + size.cy};
        // The text must also have one text height free on its left. As it is centred, a text of
        // 200 by 50 needs a width of at least 300.
        const Rect test{out.left - size.cy, out.top, out.right, out.bottom};
        const bool inside = test.left >= rect.left && test.top >= rect.top && test.right <= rect.right &&
                            test.bottom <= rect.bottom;
        if (inside && std::none_of(occupied.begin(), occupied.end(),
                                   [&](const Rect& r) { return RectsTouchOrOverlap(test, r); })) {
            return true;
        }
    }
    step = -1;
    return false;
}

}  // namespace

// The step is both input and output: the search starts there and leaves the step found, or -1.
// Five graph text heights are held back from the room for the large fonts.
bool SignalWindow::FitValueFont(Dc& dc, std::wstring_view text, const Rect& rect, const std::vector<Rect>& occupied,
                                Rect& out, int& step) const
{
    (void)dc;
    TextRun run;
    run.Add(std::wstring(text), 0);
    return FitRun(run, Theme(), rect, occupied, 5 * Theme().graphTextHeight, out, step);
}

void SignalWindow::DrawValueText(Dc& dc, std::wstring_view value, ValueTable* table, double first, double second,
                                 bool hideValues, bool showValues, const ValueLine& labels)
{
    DrawValueDisplay(dc, value, L"", table, first, second, hideValues, showValues, labels);
}

void SignalWindow::DrawValueDisplay(Dc& dc, std::wstring_view value, std::wstring_view unit, ValueTable* table,
                                    double first, double second, bool hideValues, bool showValues,
                                    const ValueLine& labels)
{
    const GraphTheme& theme = Theme();
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const Font oldFont = dc.GetFont();
    const int h = theme.graphTextHeight;
    std::vector<Rect> occupied;
    if (table && table->HasRows()) {
        const Size size = table->Draw(dc, {m_text.left, m_text.top});
        // One text height is added to the right and below, so the value keeps a distance from the
        // table.
        occupied.push_back({m_text.left, m_text.top, m_text.left + size.cx + h, m_text.top + size.cy + h});
    }
    if (showValues && !hideValues && first < DBL_MAX && second < DBL_MAX) {
        const std::wstring line =
            labels.firstLabel + L": " + FormatValue(first) + L"; " + labels.secondLabel + L": " + FormatValue(second);
        dc.Select(theme.graphFont);
        const COLORREF oldColour = dc.SetTextColor(theme.valueTextColour);
        Rect r = m_text;
        dc.DrawText(line, r, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
        dc.SetTextColor(oldColour);
        const Size size = dc.TextExtent(line);
        // The label line sits at the bottom left, so its margin goes to the right and upwards.
        occupied.push_back({m_text.left, m_text.bottom - (size.cy + h), m_text.left + size.cx + h, m_text.bottom});
    }
    TextRun run;
    run.Add(std::wstring(value), 0);
    if (!unit.empty()) {
        run.Add(std::wstring(unit), -2);
    }
    // The search only goes down from the kept step, so the font does not jump back up whenever a
    // shorter value arrives.
    int step = m_valueFontStep;
    Rect box;
    FitRun(run, theme, m_text, occupied, 5 * h, box, step);
    // Nothing fitted: drawn with the last step tried (0); the next drawing starts again from 7.
    m_valueFontStep = step;
    // After a failed search the step is -1; 0 matches the size for which the box was computed.
    run.ApplyFontSize(std::max(step, 0));
    const utils::MeasureTextInFont measure = MeasureIn(theme);
    const std::vector<utils::Rect> pieces = run.Layout(box, measure);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const TextRun::Piece& piece = run.GetPiece(i);
        dc.Select(theme.valueFonts[static_cast<std::size_t>(std::clamp(piece.fontNumber.value_or(0), 0, 7))]);
        Rect r = pieces[i];
        dc.DrawText(piece.text, r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    }
    dc.Select(oldFont);
    dc.SetBkMode(oldMode);
}

// Runs the same search on an area of the given size with nothing occupied. The step is passed by
// value, so the caller gets only the font, or nullopt if even step 0 does not fit.
std::optional<Font> PickFittingFont(std::wstring_view text, int width, int height, int step, const GraphTheme& theme)
{
    TextRun run;
    run.Add(std::wstring(text), 0);
    Rect out;
    FitRun(run, theme, {0, 0, width, height}, {}, 5 * theme.graphTextHeight, out, step);
    if (step < 0 || step > 7) {
        return std::nullopt;
    }
    return theme.valueFonts[static_cast<std::size_t>(step)];
}

}  // namespace k6120
