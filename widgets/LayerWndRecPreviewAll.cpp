/*
 * Lets the user choose a stretch of a record on a window that shows all its signals one above the
 * other. RecSelection does the arithmetic on three nested ranges of samples: the record, the shown
 * part and the selection. The window turns keys and mouse points into calls on it, and a true
 * result leads to a redraw. A changed selection redraws layer 1 alone; a changed shown range first
 * has the reader compute a new preview and then redraws both layers. While a preview is running a
 * timer repeats the drawing, and zooming or panning in time is blocked.
 */
#include "widgets/LayerWndRecPreviewAll.hpp"

#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/DateText.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/RecPreviewReader.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace widgets {

// ---- RecSelection --------------------------------------------------------------------------------

void RecSelection::Reset(std::int64_t totalSamples, std::int64_t minLength)
{
    // Ranges include both ends, so 1000 samples give the record 0..999. An empty record counts as
    // one sample, which keeps every range non-empty.
    const std::int64_t total = std::max<std::int64_t>(totalSamples, 1);
    m_record = {0, total - 1};
    // A record shorter than the minimum length could never hold a selection of that length, and
    // every check would reset the view: the whole record is then the shortest selection.
    m_minLength = std::clamp<std::int64_t>(minLength, 1, total);
    m_shown = m_record;
    m_stack.clear();
    // The selection starts as the middle half of the record: for 0..999 it begins at 499 / 2 = 249
    // and ends at 249 + 499 = 748.
    m_sel.first = m_shown.first + (m_record.last / 2) / 2;
    m_sel.last = m_sel.first + m_record.last / 2;
    if (m_sel.last < m_sel.first + m_minLength) {
        m_sel.last = m_sel.first + m_minLength;
    }
    // Raising the selection to the minimum length can push it past the end. With 10 samples and a
    // minimum of 10 it is 2..12 here, and the clamp brings it back to 0..9.
    ClampWindow(m_sel, m_shown);
}

void RecSelection::ClampWindow(SampleRange& interval, const SampleRange& bounds)
{
    if (interval.last > bounds.last) {
        const std::int64_t d = interval.last - bounds.last;
        interval.first -= d;
        interval.last -= d;
    }
    if (interval.first < bounds.first) {
        const std::int64_t d = bounds.first - interval.first;
        interval.first += d;
        interval.last += d;
    }
    interval.last = std::min(interval.last, bounds.last);
    interval.first = std::max(interval.first, bounds.first);
}

bool RecSelection::InvariantHolds() const
{
    // The nesting that the window relies on: selection inside shown part inside record. The middle
    // term is the last sample of the shortest permitted selection, because both ends are included.
    return m_record.first <= m_shown.first && m_shown.first <= m_sel.first && m_sel.first + m_minLength - 1 <= m_sel.last &&
           m_sel.last <= m_shown.last && m_shown.last <= m_record.last;
}

// Falls back to the whole record, shown and selected, when the ranges no longer nest, and forgets
// the zoom history, which would not fit any more. True tells the caller that the shown range
// changed and its preview has to be computed again.
bool RecSelection::Sync()
{
    if (InvariantHolds()) {
        return false;
    }
    m_shown = m_record;
    m_sel = m_record;
    m_stack.clear();
    return true;
}

// Takes both ranges without checking them and leaves the zoom history alone. A later Sync resets
// them if they break the invariant.
void RecSelection::SetRanges(const SampleRange& shown, const SampleRange& selection)
{
    m_shown = shown;
    m_sel = selection;
}

bool RecSelection::MoveLeft(std::int64_t step)
{
    if (m_sel.first <= m_shown.first) {
        return false;
    }
    // Both ends move, so the length stays the same, and the clamp stops the selection at the left
    // edge. In 0..999, a step of 50 takes 30..529 to -20..479 and then to 0..499.
    m_sel.first -= step;
    m_sel.last -= step;
    ClampWindow(m_sel, m_shown);
    return true;
}

bool RecSelection::MoveRight(std::int64_t step)
{
    if (m_sel.first + m_minLength >= m_shown.last) {
        return false;
    }
    m_sel.first += step;
    // At the right edge the end stops while the start goes on, so the selection gets shorter until
    // it reaches the minimum. In 0..999 with a minimum of 100, a step of 50 takes 800..980 to
    // 850..999, and the next one to 899..999, after which the test above returns false.
    m_sel.last = std::min(m_sel.last + step, m_shown.last);
    if (m_sel.first + m_minLength > m_sel.last) {
        m_sel.first = m_sel.last - m_minLength;
    }
    ClampWindow(m_sel, m_shown);
    return true;
}

bool RecSelection::Shrink(std::int64_t step)
{
    if (m_sel.last <= m_sel.first + m_minLength) {
        return false;
    }
    // The start stays in place; only the end moves, and not below the minimum length.
    m_sel.last = std::max(m_sel.last - step, m_sel.first + m_minLength);
    return true;
}

bool RecSelection::Grow(std::int64_t step)
{
    if (m_sel.last >= m_shown.last) {
        return false;
    }
    m_sel.last = std::min(m_sel.last + step, m_shown.last);
    return true;
}

void RecSelection::CentreWindow()
{
    // Selects the middle half of the shown part, so 0..999 gives 249..748. The minimum length
    // takes precedence, and the clamp then moves the selection back into view.
    const std::int64_t width = m_shown.last - m_shown.first;
    m_sel.first = m_shown.first + width / 4;
    m_sel.last = m_sel.first + width / 2;
    if (m_sel.last < m_sel.first + m_minLength) {
        m_sel.last = m_sel.first + m_minLength;
    }
    ClampWindow(m_sel, m_shown);
}

bool RecSelection::ZoomIn()
{
    // A selection that fills the view would zoom to the same range and leave a useless entry on
    // the stack.
    if (m_sel.first <= m_shown.first && m_sel.last >= m_shown.last) {
        return false;
    }
    // The selection itself is unchanged and now fills the view. The previous range is stored
    // because ZoomOut needs its length.
    m_stack.push_back(m_shown);
    m_shown = m_sel;
    return true;
}

bool RecSelection::ZoomOut()
{
    if (m_shown.first <= m_record.first && m_shown.last >= m_record.last) {
        return false;
    }
    // With one stored range or none left, the next step out is the whole record.
    if (m_stack.size() <= 1) {
        m_stack.clear();
        m_shown = m_record;
        return true;
    }
    const SampleRange earlier = m_stack.back();
    m_stack.pop_back();
    const std::int64_t length = earlier.last - earlier.first;
    // Only the length of the stored range is used, centred on the present view, because panning
    // may have moved the view since. A stored 2000..6000 and a view of 5000..6000 give 5500 - 2000
    // = 3500 as the start, so 3500..7500 is shown.
    std::int64_t a = m_shown.first + (m_shown.last - m_shown.first) / 2 - length / 2;
    a = std::max(a, m_record.first);
    m_shown.first = a;
    // Past the end of the record the range is cut short, not shifted back.
    m_shown.last = std::min(a + length, m_record.last);
    return true;
}

bool RecSelection::PanLeft()
{
    if (m_shown.first <= m_record.first) {
        return false;
    }
    // Moves by half the view, or by what is left before the start of the record: a view of
    // 300..1300 moves by 300, not 500. The selection moves by the same amount and so keeps its
    // place inside the view.
    const std::int64_t d = std::min((m_shown.last - m_shown.first) / 2, m_shown.first - m_record.first);
    m_shown.first -= d;
    m_shown.last -= d;
    m_sel.first -= d;
    m_sel.last -= d;
    return true;
}

bool RecSelection::PanRight()
{
    if (m_shown.last >= m_record.last) {
        return false;
    }
    const std::int64_t d = std::min((m_shown.last - m_shown.first) / 2, m_record.last - m_shown.last);
    m_shown.first += d;
    m_shown.last += d;
    m_sel.first += d;
    m_sel.last += d;
    return true;
}

bool RecSelection::NearerToStart(std::int64_t position) const
{
    // At equal distance the end wins: for 100..200, position 150 grabs the end.
    return std::llabs(position - m_sel.first) < std::llabs(position - m_sel.last);
}

bool RecSelection::DragTo(std::int64_t position, bool grabStart)
{
    // PointToPosition returns -1 for a point outside the plots; such a point leaves the selection
    // as it is.
    if (position < 0) {
        return false;
    }
    if (grabStart) {
        // Dragging the start carries the end along: 100..199 dragged to 150 becomes 150..249. The
        // end does not pass the edge of the view.
        const std::int64_t delta = position - m_sel.first;
        m_sel.first = position;
        m_sel.last = std::min(m_sel.last + delta, m_shown.last);
    } else {
        // Dragging the end changes the length. With a start of 100 and a minimum of 100 samples,
        // the end stops at 199 even if the pointer is at 120.
        m_sel.last = std::max(position, m_sel.first + m_minLength - 1);
    }
    ClampWindow(m_sel, m_shown);
    return true;
}

// ---- the window ----------------------------------------------------------------------------------

namespace {

gui::Font HeaderFont(int index)
{
    // Built on the first call and reused, since these fonts are asked for on each redraw. Index 0
    // is the larger font, any other index the smaller.
    static const gui::Font first = gui::Font::Pixel(L"Arial", 14, true);
    static const gui::Font second = gui::Font::Pixel(L"Arial", 12);
    return index == 0 ? first : second;
}

std::wstring Range(double low, double high, const PreviewScale& scale)
{
    wchar_t text[96];
    // Converts raw values to display units with four significant digits. Raw limits of -2 and 3
    // with factor 10 and offset 0 become (-20; 30), followed by the unit.
    std::swprintf(text, 96, L"(%.4g; %.4g)", low * scale.factor + scale.offset, high * scale.factor + scale.offset);
    return text + scale.unit;
}

}  // namespace

LayerWndRecPreviewAll::LayerWndRecPreviewAll()
    : zoomIn(this, &LayerWndRecPreviewAll::ZoomIn), zoomOut(this, &LayerWndRecPreviewAll::ZoomOut),
      moveLeft(this, &LayerWndRecPreviewAll::KeyMoveLeft, true),
      moveRight(this, &LayerWndRecPreviewAll::KeyMoveRight, true),
      shrink(this, &LayerWndRecPreviewAll::KeyShrink, true), grow(this, &LayerWndRecPreviewAll::KeyGrow, true),
      zoomInY(this, &LayerWndRecPreviewAll::ZoomInY), zoomOutY(this, &LayerWndRecPreviewAll::ZoomOutY),
      scrollUpY(this, &LayerWndRecPreviewAll::ScrollUpY), scrollDownY(this, &LayerWndRecPreviewAll::ScrollDownY),
      panLeft(this, &LayerWndRecPreviewAll::PanLeft), panRight(this, &LayerWndRecPreviewAll::PanRight)
{
}

LayerWndRecPreviewAll::~LayerWndRecPreviewAll() = default;

bool LayerWndRecPreviewAll::Create(RecPreviewReader* reader, gui::Window* parent, const gui::Rect& rect, gui::UINT id)
{
    m_reader = reader;
    m_rows.clear();
    if (reader != nullptr) {
        reader->BuildPreviewRows();
        m_startTime = reader->GetStartTime();
        const std::int64_t total = reader->GetTotalSamples();
        const double rate = reader->GetSamplingFrequency();
        // The rate in samples per second serves as the minimum length, so a selection covers about
        // one second; at 5120 Hz that is 5120 samples. Without a valid rate one sample is enough.
        m_ranges.Reset(total, rate > 0.0 ? static_cast<std::int64_t>(rate) : 1);
        const int n = reader->GetRowCount();
        // The entries follow the reader's row order. DrawAll and DrawSelection use the same index
        // for m_rows and GetRow, so the two lists must keep matching.
        for (int i = 0; i < n; ++i) {
            const PreviewRow row = reader->GetRow(i);
            Row r;
            r.kind = row.kind;
            r.channel = row.channel;
            if (row.kind == PreviewRowKind::Speed) {
                r.label = texts::Common.Speed + L" ";
                r.colour = GetPreviewLook().speed;
            } else {
                r.label = row.kind == PreviewRowKind::Dc ? k6120::GetDcChannelName(row.channel) : k6120::GetChannelName(row.channel);
                r.colour = PreviewChannelColour(row.channel);
            }
            m_rows.push_back(std::move(r));
        }
    }
    // Made before the window, because OnSize creates bitmaps only for layers that already exist.
    SetLayerCount(2);
    return gui::Window::Create(parent, rect, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS, id, L"");
}

void LayerWndRecPreviewAll::Redraw()
{
    const gui::Rect client = ClientRectangle();
    m_textRect = {client.left + 5, client.top, client.right - 5, client.top + HeaderFont(0).Metrics().tmHeight};
    const int n = static_cast<int>(m_rows.size());
    if (n > 0) {
        // The rows share the height below the header line equally, less a margin of 5. With a
        // height of 500, a header of 16 and 4 rows, h is 479 / 4 = 119, and pixels left over from
        // the division stay empty at the bottom.
        const int h = (client.Height() - m_textRect.bottom - 5) / n;
        for (int i = 0; i < n; ++i) {
            Row& row = m_rows[static_cast<std::size_t>(i)];
            const int top = m_textRect.bottom + i * h;
            // The plot ends one pixel before the next row begins.
            row.plot = {client.left + 5, top, client.right - 5, top + h - 1};
        }
    }
    DrawAll();
    DrawSelection();
}

// Draws the slow part, all envelopes and event marks, into layer 0. It also refreshes the state
// that other methods depend on: hasData and the value ranges for the vertical zoom, and
// m_previewRunning, which blocks the horizontal one. DrawSelection has to follow, as layer 1 still
// holds a copy of the old picture.
void LayerWndRecPreviewAll::DrawAll()
{
    if (m_reader == nullptr || m_rows.empty()) {
        return;
    }
    gui::Dc* dc = BeginLayer(0);
    if (dc == nullptr) {
        return;
    }
    const PreviewLook& look = GetPreviewLook();
    dc->FillRect(ClientRectangle(), gui::Brush::Solid(look.background));
    // Read before the number of finished points, so a computation that ends in between still gets
    // one more draw from the timer.
    m_previewRunning = m_reader->IsPreviewRunning();
    const int done = m_reader->GetPointsDone();
    const int count = m_reader->GetPointCount();
    const std::vector<std::uint8_t> flags = m_reader->GetEventFlags();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        Row& r = m_rows[i];
        const PreviewRow row = m_reader->GetRow(static_cast<int>(i));
        // The name is set afresh on each pass, because the value range is appended to it below and
        // would otherwise pile up.
        r.label = row.kind == PreviewRowKind::Speed ? texts::Common.Speed + L" "
                  : row.kind == PreviewRowKind::Dc  ? k6120::GetDcChannelName(row.channel)
                                                    : k6120::GetChannelName(row.channel);
        // The smallest count keeps the loops inside both lists while the preview is still growing.
        // A row without points is skipped, and ApplyY leaves it out as well.
        const int points = std::min({done, count, static_cast<int>(row.minimum.size()),
                                     static_cast<int>(row.maximum.size())});
        r.hasData = points > 0;
        if (!r.hasData) {
            continue;
        }
        double low = std::numeric_limits<double>::max();
        double high = std::numeric_limits<double>::lowest();
        for (int k = 0; k < points; ++k) {
            low = std::min(low, row.minimum[static_cast<std::size_t>(k)]);
            high = std::max(high, row.maximum[static_cast<std::size_t>(k)]);
        }
        // A constant signal would have no height, so it gets one unit above and below and is drawn
        // in the middle.
        if (high <= low) {
            low -= 1.0;
            high += 1.0;
        }
        r.fullLow = low;
        r.fullHigh = high;
        // An unzoomed row follows its data and rescales as more points arrive. A zoomed row keeps
        // the range chosen by the user.
        if (!r.zoomed) {
            r.shownLow = low;
            r.shownHigh = high;
        }
        const PreviewScale scale = m_reader->GetRowScale(static_cast<int>(i));
        r.label += Range(r.shownLow, r.shownHigh, scale);
        dc->IntersectClip(r.plot);
        DrawPreviewEnvelope(*dc, r.plot, gui::Pen::Solid(r.colour), row.minimum.data(), row.maximum.data(), 0,
                            points - 1, count, r.shownLow, r.shownHigh);
        dc->Select(gui::Pen::Solid(look.mark));
        // The flags are indexed by preview point, and their list may be shorter than the curve.
        // Each flag equal to 1 draws a short mark at the bottom edge of the plot.
        for (int k = 0; k < points && k < static_cast<int>(flags.size()); ++k) {
            if (flags[static_cast<std::size_t>(k)] == 1) {
                const int x = PreviewPointX(r.plot, k, count);
                dc->MoveTo({x, r.plot.bottom - 6});
                dc->LineTo({x, r.plot.bottom});
            }
        }
        // The clip has to be lifted before the next row, whose plot lies outside this one.
        dc->SetClipRegion(nullptr);
    }
    m_note.clear();
    const std::wstring error = m_previewRunning ? std::wstring() : m_reader->GetPreviewError();
    if (!error.empty()) {
        m_note = L"No Preview - " + error;
        dc->SetBkMode(gui::TRANSPARENT);
        dc->SetTextColor(look.text);
        gui::Rect r = ClientRectangle();
        dc->DrawText(m_note, r, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    }
    dc->FrameRegion(gui::Region::FromRect(ClientRectangle()), gui::Brush::Solid(look.inactiveFrame), 3, 3);
    EndLayer();
    // Keeps redrawing every 100 ms while the preview grows. The first pass that finds it finished
    // stops the timer, and m_timerOn keeps it from being started twice.
    if (m_previewRunning && !m_timerOn) {
        SetTimer(RUNNING_TIMER, 100);
        m_timerOn = true;
    } else if (!m_previewRunning && m_timerOn) {
        KillTimer(RUNNING_TIMER);
        m_timerOn = false;
    }
}

// Draws the fast part into layer 1: the header texts, the bracket around the selection, and the
// row labels and warnings. BeginLayer copies layer 0 first, which removes the previous bracket.
void LayerWndRecPreviewAll::DrawSelection()
{
    gui::Dc* dc = BeginLayer(1);
    if (dc == nullptr) {
        return;
    }
    if (m_reader != nullptr && !m_rows.empty()) {
        const PreviewLook& look = GetPreviewLook();
        const SampleRange& sel = m_ranges.Selection();
        const std::int64_t ts = m_reader->SampleToTime(sel.first);
        // Both ends are converted to time and then subtracted, so the length comes from the same
        // conversion as the start.
        const std::int64_t length = m_reader->SampleToTime(sel.last) - ts;
        platform::FileTime at;
        // The start of the selection as an absolute time. A negative sum would turn into a huge
        // value in the unsigned field, so it is held at 0.
        at.ticks = static_cast<std::uint64_t>(std::max<std::int64_t>(m_startTime + ts, 0));
        m_leftText = texts::Graph.Cursor + L": " + FormatPreviewTime(ts, true) + L" (" + k6120::FormatFileTime(at) + L")";
        m_rightText = texts::Graph.Length + L": " + FormatPreviewTime(length, true);
        dc->Select(HeaderFont(0));
        dc->SetBkMode(gui::TRANSPARENT);
        dc->SetTextColor(look.infoText);
        gui::Rect r = m_textRect;
        dc->DrawText(m_leftText, r, gui::DT_LEFT | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
        r = m_textRect;
        dc->DrawText(m_rightText, r, gui::DT_RIGHT | gui::DT_SINGLELINE | gui::DT_NOPREFIX);

        const int count = std::max(m_reader->GetPointCount(), 1);
        const gui::Rect& first = m_rows.front().plot;
        const gui::Rect& last = m_rows.back().plot;
        // The plots share the same left and right edges, so the first row's x values fit all of
        // them.
        const int xs = PreviewPointX(first, m_reader->SampleToPoint(sel.first), count);
        const int xe = PreviewPointX(first, m_reader->SampleToPoint(sel.last), count);
        m_bracketX = {xs, xe};
        dc->Select(gui::Pen::Solid(look.cursor));
        // A single line goes up from the bottom of the last row, across the top of the first and
        // down again, enclosing the selection over all rows.
        dc->MoveTo({xs, last.bottom});
        dc->LineTo({xs, first.top});
        dc->LineTo({xe, first.top});
        dc->LineTo({xe, last.bottom + 1});

        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const Row& row = m_rows[i];
            dc->Select(HeaderFont(0));
            // The labels are drawn after the bracket and on a filled background, so that they stay
            // readable where curve or bracket pass behind them.
            dc->SetBkMode(gui::OPAQUE);
            dc->SetBkColor(look.background);
            dc->SetTextColor(row.colour);
            gui::Rect line = {row.plot.left, row.plot.top, row.plot.right, row.plot.top + HeaderFont(0).Metrics().tmHeight};
            dc->DrawText(row.label, line, gui::DT_LEFT | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
            const PreviewRow data = m_reader->GetRow(static_cast<int>(i));
            std::wstring warn;
            if (data.icpError) {
                warn = texts::Error.Icp;
            }
            if (data.overload) {
                warn += (warn.empty() ? L"" : L", ") + texts::Error.Overload;
            }
            if (!warn.empty()) {
                dc->Select(HeaderFont(1));
                dc->SetTextColor(look.warning);
                dc->DrawText(warn, line, gui::DT_RIGHT | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
            }
        }
    }
    EndLayer();
}

std::int64_t LayerWndRecPreviewAll::Step(int repeat) const
{
    const SampleRange& shown = m_ranges.Shown();
    const int width = m_rows.empty() ? 0 : m_rows.front().plot.Width();
    // The step follows the shown range, not the record, so it gets finer with each zoom: on 500
    // pixels a view spanning 100000 samples moves by 200, one spanning 10000 by 20. Without rows
    // the width is 0 and the step is the whole range.
    return PreviewCursorStep(shown.last - shown.first, width, repeat);
}

void LayerWndRecPreviewAll::SyncAndRestart()
{
    // Sync returns true when it has reset the view to the whole record, and the reader's preview
    // then no longer matches what is shown. Otherwise nothing is computed.
    if (m_ranges.Sync() && m_reader != nullptr) {
        m_reader->ComputePreview(m_ranges.Shown().first, m_ranges.Shown().last);
    }
}

void LayerWndRecPreviewAll::AfterSelectionChange()
{
    // The ranges are checked before drawing, so that the bracket shows the final selection. The
    // curves on layer 0 are reused, which keeps moving and dragging quick.
    SyncAndRestart();
    DrawSelection();
    Invalidate(false);
}

void LayerWndRecPreviewAll::AfterRangeChange()
{
    if (m_reader != nullptr) {
        // The new preview is requested before DrawAll, which reads the running state from the
        // reader and starts the timer if needed. If SyncAndRestart has to reset the ranges, it
        // requests the preview once more for the whole record.
        m_reader->ComputePreview(m_ranges.Shown().first, m_ranges.Shown().last);
    }
    SyncAndRestart();
    DrawAll();
    DrawSelection();
    Invalidate(false);
}

void LayerWndRecPreviewAll::MoveLeft(int repeat)
{
    // A false result means that the selection is already at its limit, and the redraw is saved.
    // The other selection keys work the same way.
    if (m_ranges.MoveLeft(Step(repeat))) {
        AfterSelectionChange();
    }
}

void LayerWndRecPreviewAll::MoveRight(int repeat)
{
    if (m_ranges.MoveRight(Step(repeat))) {
        AfterSelectionChange();
    }
}

void LayerWndRecPreviewAll::Shrink(int repeat)
{
    if (m_ranges.Shrink(Step(repeat))) {
        AfterSelectionChange();
    }
}

void LayerWndRecPreviewAll::Grow(int repeat)
{
    if (m_ranges.Grow(Step(repeat))) {
        AfterSelectionChange();
    }
}

void LayerWndRecPreviewAll::CentreWindow()
{
    m_ranges.CentreWindow();
    AfterSelectionChange();
}

void LayerWndRecPreviewAll::ZoomIn()
{
    // m_previewRunning is the state seen by the last DrawAll. As long as it is set, zooming and
    // panning in time are ignored, so a held key does not request one computation after another.
    if (!m_previewRunning && m_ranges.ZoomIn()) {
        AfterRangeChange();
    }
}

void LayerWndRecPreviewAll::ZoomOut()
{
    if (!m_previewRunning && m_ranges.ZoomOut()) {
        AfterRangeChange();
    }
}

void LayerWndRecPreviewAll::PanLeft()
{
    if (!m_previewRunning && m_ranges.PanLeft()) {
        AfterRangeChange();
    }
}

void LayerWndRecPreviewAll::PanRight()
{
    if (!m_previewRunning && m_ranges.PanRight()) {
        AfterRangeChange();
    }
}

// operation: 0 zoom in, 1 zoom out, 2 scroll up, 3 scroll down.
void LayerWndRecPreviewAll::ApplyY(int operation)
{
    bool any = false;
    for (Row& row : m_rows) {
        if (!row.hasData) {
            continue;
        }
        any = true;
        // The values here are the raw ones of the preview; unit scaling is applied to the labels
        // alone.
        const double span = row.shownHigh - row.shownLow;
        const double centre = row.shownLow + span / 2;
        double low = row.shownLow;
        double high = row.shownHigh;
        switch (operation) {
        case 0:
            // A quarter of the span on each side of the centre halves the range: 0..100 becomes
            // 25..75.
            low = centre - span / 4;
            high = centre + span / 4;
            break;
        case 1:
            // A whole span on each side doubles the range, which undoes a zoom in: 25..75 becomes
            // 0..100 again.
            low = centre - span;
            high = centre + span;
            break;
        case 2:
            // Scrolling moves by a fifth of the shown span, so 25..75 becomes 35..85.
            low += span / 5;
            high += span / 5;
            break;
        default:
            low -= span / 5;
            high -= span / 5;
            break;
        }
        // Each kept within the row's full bounds, the shown span where it fits.
        const double full = row.fullHigh - row.fullLow;
        // A range that would cover everything becomes exactly the full one. Otherwise it is
        // shifted back with its span kept: in 0..100, scrolling 55..95 up by 8 gives 63..103,
        // which ends as 60..100.
        if (high - low >= full) {
            low = row.fullLow;
            high = row.fullHigh;
        } else if (high > row.fullHigh) {
            low -= high - row.fullHigh;
            high = row.fullHigh;
        } else if (low < row.fullLow) {
            high += row.fullLow - low;
            low = row.fullLow;
        }
        row.shownLow = low;
        row.shownHigh = high;
        // Once the full range is shown again the mark is cleared, and DrawAll lets the row follow
        // its data as before.
        row.zoomed = low > row.fullLow || high < row.fullHigh;
    }
    if (!any) {
        return;
    }
    // The vertical range affects drawing only, so no new preview is requested unless the sample
    // ranges had to be reset.
    SyncAndRestart();
    DrawAll();
    DrawSelection();
    Invalidate(false);
}

void LayerWndRecPreviewAll::ZoomInY()
{
    if (CanZoomInY()) {
        ApplyY(0);
    }
}

void LayerWndRecPreviewAll::ZoomOutY()
{
    if (CanZoomOutY()) {
        ApplyY(1);
    }
}

void LayerWndRecPreviewAll::ScrollUpY()
{
    if (CanScrollUpY()) {
        ApplyY(2);
    }
}

void LayerWndRecPreviewAll::ScrollDownY()
{
    if (CanScrollDownY()) {
        ApplyY(3);
    }
}

bool LayerWndRecPreviewAll::CanZoomInY() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.hasData; });
}

bool LayerWndRecPreviewAll::CanZoomOutY() const
{
    // One row that can still change is enough to enable the key. ApplyY runs over all rows with
    // data, and those already at their full range stay there.
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const Row& r) { return r.hasData && (r.shownLow > r.fullLow || r.shownHigh < r.fullHigh); });
}

bool LayerWndRecPreviewAll::CanScrollUpY() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.hasData && r.shownHigh < r.fullHigh; });
}

bool LayerWndRecPreviewAll::CanScrollDownY() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.hasData && r.shownLow > r.fullLow; });
}

// The mode decides what the arrows do: 0 moves or resizes the selection, 1 zooms, 2 moves the
// view. Left and right act along time, up and down on the selection length or the values.
// UpdateKeys repeats this mapping for the key states, so the two have to be changed together.
void LayerWndRecPreviewAll::KeyLeft(int repeat)
{
    switch (m_keyMode) {
    case 0:
        MoveLeft(repeat);
        break;
    case 1:
        ZoomIn();
        break;
    case 2:
        PanLeft();
        break;
    }
}

// The repeat count matters in mode 0 only, where it lengthens the steps; the zoom and pan actions
// have fixed sizes.
void LayerWndRecPreviewAll::KeyRight(int repeat)
{
    switch (m_keyMode) {
    case 0:
        MoveRight(repeat);
        break;
    case 1:
        ZoomOut();
        break;
    case 2:
        PanRight();
        break;
    }
}

void LayerWndRecPreviewAll::KeyUp(int repeat)
{
    switch (m_keyMode) {
    case 0:
        Shrink(repeat);
        break;
    case 1:
        ZoomOutY();
        break;
    case 2:
        ScrollUpY();
        break;
    }
}

void LayerWndRecPreviewAll::KeyDown(int repeat)
{
    switch (m_keyMode) {
    case 0:
        Grow(repeat);
        break;
    case 1:
        ZoomInY();
        break;
    case 2:
        ScrollDownY();
        break;
    }
}

// Tells whether at least one arrow would do something in the given mode, so that NextKeyMode can
// pass over modes without effect.
bool LayerWndRecPreviewAll::ModeHasActions(int mode) const
{
    switch (mode) {
    case 0:
        return m_ranges.CanMoveLeft() || m_ranges.CanMoveRight() || m_ranges.CanShrink() || m_ranges.CanGrow();
    case 1:
        return m_ranges.CanZoomIn() || m_ranges.CanZoomOut() || CanZoomOutY() || CanZoomInY();
    case 2:
        return m_ranges.CanPanLeft() || m_ranges.CanPanRight() || CanScrollUpY() || CanScrollDownY();
    default:
        return true;
    }
}

void LayerWndRecPreviewAll::NextKeyMode()
{
    // Tries the two other modes first and the present one last, so from mode 2 the order is 0, 1,
    // 2. If none has an action the mode stays. The labels change with the next UpdateKeys.
    for (int i = 1; i <= 3; ++i) {
        const int mode = (m_keyMode + i) % 3;
        if (ModeHasActions(mode)) {
            m_keyMode = mode;
            return;
        }
    }
}

void LayerWndRecPreviewAll::SetKeyMode(int mode)
{
    m_keyMode = mode;
}

void LayerWndRecPreviewAll::GetSelection(std::int64_t& firstBlock, std::int64_t& lastBlock) const
{
    firstBlock = 0;
    lastBlock = 0;
    if (m_reader == nullptr) {
        return;
    }
    // At least 1, because it is used as a divisor.
    const std::int64_t perBlock = std::max<std::int64_t>(m_reader->GetSamplesPerBlock(), 1);
    const std::int64_t lastIndex = std::max<std::int64_t>(m_reader->GetBlockCount() - 1, 0);
    // Converts samples to the blocks that contain them: 2500..7499 with 1000 samples per block
    // gives 2..7, so blocks selected in part count in full. Both results are limited to the last
    // block, and with only 5 blocks this would be 2..4.
    firstBlock = std::min(m_ranges.Selection().first / perBlock, lastIndex);
    lastBlock = std::min(m_ranges.Selection().last / perBlock, lastIndex);
}

void LayerWndRecPreviewAll::Refresh()
{
    // Reads the reader's present data again without requesting a new computation.
    DrawAll();
    DrawSelection();
    Invalidate(false);
}

void LayerWndRecPreviewAll::UpdateKeys()
{
    // Nothing is done in the new interface style, which does not use these soft keys and shared
    // labels.
    if (keylook::IsNewStyle()) {
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Main();
    ShowSharedDisplaysText(true);
    bar.SetKeyState(0, false, 0);
    bar.SetKeyLabelRef(1, &texts::Buttons.ArrowSwitch, 0);
    bar.SetKeyState(1, true, 0);
    bar.SetKeyLabelRef(3, &texts::Buttons.SaveSelectionAs, 0);
    bar.SetKeyState(3, m_ranges.CanSaveSelection(), 0);
    bool left = false, right = false, up = false, down = false;
    // These point to the texts in the catalogue. Each branch of the switch, including the default,
    // sets both, so they can be dereferenced below.
    const std::wstring* first = nullptr;
    const std::wstring* fourth = nullptr;
    switch (m_keyMode) {
    case 0:
        left = m_ranges.CanMoveLeft();
        right = m_ranges.CanMoveRight();
        up = m_ranges.CanShrink();
        down = m_ranges.CanGrow();
        first = &texts::Graph.Cursor;
        fourth = &texts::Graph.Length;
        break;
    case 1:
        left = m_ranges.CanZoomIn();
        right = m_ranges.CanZoomOut();
        up = CanZoomOutY();
        down = CanZoomInY();
        first = &texts::Graph.ZoomX;
        fourth = &texts::Graph.ZoomY;
        break;
    default:
        left = m_ranges.CanPanLeft();
        right = m_ranges.CanPanRight();
        up = CanScrollUpY();
        down = CanScrollDownY();
        first = &texts::Graph.MoveX;
        fourth = &texts::Graph.MoveY;
        break;
    }
    bar.SetKeyState(11, left, 0);
    bar.SetKeyState(10, right, 0);
    bar.SetKeyState(14, up, 0);
    bar.SetKeyState(13, down, 0);
    BtnKeyboard::RefreshArrowIcons();
    // A label appears only if at least one of its two arrows can act; otherwise the display is
    // cleared.
    ShowStaticDisplay1Text(left || right ? *first : std::wstring());
    ShowStaticDisplay4Text(up || down ? *fourth : std::wstring());
}

// Returns the sample under a point, or -1 if the point lies in no row. The row decides only
// whether the point hits, since all plots show the same stretch of time.
std::int64_t LayerWndRecPreviewAll::PointToPosition(gui::Point point) const
{
    const SampleRange& shown = m_ranges.Shown();
    for (const Row& row : m_rows) {
        if (point.x >= row.plot.left && point.x <= row.plot.right && point.y >= row.plot.top &&
            point.y <= row.plot.bottom) {
            const int width = row.plot.right - row.plot.left;
            if (width <= 0) {
                return shown.first;
            }
            // Spreads the shown range over the plot width: with a plot from 5 to 505 and a view of
            // 1000..2000, x 255 gives 1000 + 250 * 1000 / 500 = 1500. The product is formed in 64
            // bits, as pixels times samples would soon overflow an int.
            const std::int64_t position =
                shown.first + static_cast<std::int64_t>(point.x - row.plot.left) * (shown.last - shown.first) / width;
            return std::min(position, shown.last);
        }
    }
    return -1;
}

void LayerWndRecPreviewAll::DragTo(std::int64_t position)
{
    if (m_ranges.DragTo(position, m_grabStart)) {
        AfterSelectionChange();
    }
}

void LayerWndRecPreviewAll::OnLButtonDown(gui::Point point)
{
    const std::int64_t position = PointToPosition(point);
    if (position < 0) {
        return;
    }
    m_buttonDown = true;
    // Which end to drag is decided once, when the button goes down, and holds until it is
    // released. Deciding again during the drag could switch ends halfway.
    m_grabStart = m_ranges.NearerToStart(position);
    DragTo(position);
}

void LayerWndRecPreviewAll::OnMouseMove(gui::Point point)
{
    if (m_buttonDown) {
        // Outside the plots the position is -1 and the selection stays put; the drag goes on when
        // the pointer comes back with the button still down.
        DragTo(PointToPosition(point));
    }
}

void LayerWndRecPreviewAll::OnLButtonUp(gui::Point)
{
    m_buttonDown = false;
}

void LayerWndRecPreviewAll::OnTimer(gui::UINT id)
{
    if (id == RUNNING_TIMER) {
        // DrawAll ends the timer itself when the preview is finished, and that last tick still
        // draws the complete curves.
        DrawAll();
        DrawSelection();
        Invalidate(false);
    }
}

void LayerWndRecPreviewAll::OnDestroy()
{
    // Switches off the shared label display that UpdateKeys turned on, before the base class
    // handles the destruction.
    ShowSharedDisplaysText(false);
    gui::Window::OnDestroy();
}

// This and the three callbacks after it pass on the repeat count of the held key, so that Step can
// lengthen the movement.
void LayerWndRecPreviewAll::KeyMoveLeft()
{
    MoveLeft(KeyRepeatCount());
}

void LayerWndRecPreviewAll::KeyMoveRight()
{
    MoveRight(KeyRepeatCount());
}

void LayerWndRecPreviewAll::KeyShrink()
{
    Shrink(KeyRepeatCount());
}

void LayerWndRecPreviewAll::KeyGrow()
{
    Grow(KeyRepeatCount());
}

}  // namespace widgets
