/*
 * Draws a child window from a stack of bitmaps and builds on it a strip that previews one signal
 * of a record. The base class makes the bitmaps in OnSize, lends them out between BeginLayer and
 * EndLayer, and paints the top one. The strip puts curve, title and frame on layer 0 in
 * DrawPreview, and the position line and times on layer 1 in DrawPosition. Layer 1 starts as a
 * copy of layer 0, so DrawPreview has to be followed by DrawPosition and Invalidate before a
 * change shows. The reader holds the data, the current row and the position.
 */
#include "widgets/LayerWnd.hpp"

#include "instrument/Instrument.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "platform/gui/Ui.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/RecPreviewReader.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace widgets {

// The hook lives in a function-local static built on the first call, so code running during the
// static initialisation of another source file can already install its function. The other hook
// accessors here work the same way.
utils::Hook<RecPreviewReader*()>& FindPlayedRecordHook()
{
    static utils::Hook<RecPreviewReader*()> hook;
    return hook;
}

// The installed function writes the level into its argument and returns whether there is one.
// AudioLevel treats an unset hook like a false result.
utils::Hook<bool(int& level)>& PreviewAudioLevelHook()
{
    static utils::Hook<bool(int& level)> hook;
    return hook;
}

utils::Hook<void(int level)>& PreviewAudioSetLevelHook()
{
    static utils::Hook<void(int level)> hook;
    return hook;
}

utils::Hook<bool()>& PreviewAudioOverloadHook()
{
    static utils::Hook<bool()> hook;
    return hook;
}

// ---- LayerWnd ------------------------------------------------------------------------------------

LayerWnd::~LayerWnd()
{
    // The context draws into one of the bitmaps in m_layers, so it is released before they are.
    m_drawDc.reset();
}

void LayerWnd::SetLayerCount(int n)
{
    // The context may still refer to a bitmap that the assign below destroys, so it goes first.
    // Until the next OnSize the new layers are null and BeginLayer returns null for them.
    m_drawDc.reset();
    m_current = -1;
    m_layers.assign(static_cast<std::size_t>(std::max(n, 0)), gui::Bitmap());
}

void LayerWnd::FreeLayers()
{
    SetLayerCount(0);
}

// Pair each non-null result with EndLayer, which destroys the returned context. Layers have to be
// drawn from the bottom up, because the copy of the layer below is taken here and later changes to
// that layer do not reach this one.
gui::Dc* LayerWnd::BeginLayer(int k)
{
    if (k < 0 || k >= GetLayerCount() || m_layers[static_cast<std::size_t>(k)].IsNull()) {
        return nullptr;
    }
    m_drawDc = std::make_unique<gui::MemoryDc>(m_layers[static_cast<std::size_t>(k)]);
    m_current = k;
    // Layer 0 has nothing below it and keeps its old pixels, which lets SetMode repaint just the
    // frame over an existing curve. For a higher layer the copy wipes what was drawn there before,
    // such as the old cursor line.
    if (k > 0 && !m_layers[static_cast<std::size_t>(k - 1)].IsNull()) {
        m_drawDc->BitBlt(m_clientRect, m_layers[static_cast<std::size_t>(k - 1)], {0, 0});
    }
    return m_drawDc.get();
}

void LayerWnd::EndLayer()
{
    // A fresh context per layer: pen, font, brush and bitmap of the one before come back with it.
    m_drawDc.reset();
    m_current = -1;
}

// The pointer leads into m_layers and is valid until the next SetLayerCount. The bitmap behind it
// can still be null when no size has arrived yet.
const gui::Bitmap* LayerWnd::GetLayer(int k) const
{
    if (k < 0 || k >= GetLayerCount()) {
        return nullptr;
    }
    return &m_layers[static_cast<std::size_t>(k)];
}

void LayerWnd::OnSize(int cx, int cy)
{
    gui::Window::OnSize(cx, cy);
    m_clientRect = {0, 0, cx, cy};
    // An empty client area, as when the window is minimised, keeps the old bitmaps and draws
    // nothing, but m_clientRect already holds the new size.
    if (cx <= 0 || cy <= 0) {
        return;
    }
    // The bitmaps are replaced below, so a context still bound to an old one must be gone by then.
    // Redraw comes last because the overrides draw through BeginLayer, which needs the new bitmaps
    // and the new client rectangle.
    m_drawDc.reset();
    for (gui::Bitmap& layer : m_layers) {
        layer = gui::Bitmap::Create(cx, cy);
    }
    Redraw();
}

void LayerWnd::OnPaint(gui::PaintDc& dc)
{
    // The top layer already contains the ones below it, so a single copy shows everything. Without
    // layers the index is -1, GetLayer returns null and nothing is painted.
    const gui::Bitmap* top = GetLayer(GetLayerCount() - 1);
    if (top != nullptr && !top->IsNull()) {
        dc.BitBlt(m_clientRect, *top, {0, 0});
    }
}

bool LayerWnd::OnEraseBkgnd(gui::Dc&)
{
    // Reports the background as handled. OnPaint covers the whole client area with a finished
    // picture, and erasing first would make it flicker.
    return true;
}

// ---- shared helpers ------------------------------------------------------------------------------

std::int64_t PreviewCursorStep(std::int64_t range, int pixels, int repeat)
{
    // Without a pixel width the whole range counts as one pixel. A range of 10000 on 500 pixels
    // gives 20 per pixel; at repeat 14 the factor is 4 / 5 + 1 = 1 and the step 20, at repeat 20
    // it is 10 / 5 + 1 = 3 and the step 60.
    const std::int64_t perPixel = pixels > 0 ? range / pixels : range;
    // With more pixels than positions the division gives 0, and the cursor would never move.
    const std::int64_t base = std::max<std::int64_t>(1, perPixel);
    return base * (std::max(repeat - 10, 0) / 5 + 1);
}

const PreviewLook& GetPreviewLook()
{
    static const PreviewLook look;
    return look;
}

gui::COLORREF PreviewChannelColour(int channel)
{
    static constexpr gui::COLORREF colours[] = {gui::Rgb(0, 255, 0),   gui::Rgb(255, 255, 0), gui::Rgb(0, 200, 255),
                                                gui::Rgb(255, 0, 255), gui::Rgb(255, 128, 0), gui::Rgb(128, 255, 128),
                                                gui::Rgb(128, 128, 255), gui::Rgb(255, 128, 128)};
    // The table repeats after its eight entries, so channel 9 gets the colour of channel 1.
    // Negative channels are turned into 0 before the cast, which would otherwise make them huge
    // unsigned numbers.
    return colours[static_cast<std::size_t>(channel < 0 ? 0 : channel) % std::size(colours)];
}

std::wstring FormatPreviewTime(std::int64_t ticks, bool millis)
{
    if (ticks < 0) {
        ticks = 0;
    }
    // 10'000 ticks of 100 ns make a millisecond. 612,500,000 ticks are 61250 ms, printed as
    // 00:01:01 or, with millis, 00:01:01.250. Fractions are cut, not rounded, and hours do not
    // wrap at 24.
    const std::int64_t ms = ticks / 10'000;
    const std::int64_t s = ms / 1000;
    wchar_t text[48];
    if (millis) {
        std::swprintf(text, 48, L"%02d:%02d:%02d.%03d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                      static_cast<int>(s % 60), static_cast<int>(ms % 1000));
    } else {
        std::swprintf(text, 48, L"%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                      static_cast<int>(s % 60));
    }
    return text;
}

int PreviewPointX(const gui::Rect& plot, int point, int pointCount)
{
    // A single point would divide by zero below, so it sits at the left edge.
    if (pointCount <= 1) {
        return plot.left;
    }
    // Point 0 lands on plot.left and the last point on the last pixel column. With left 5, width
    // 501 and 1001 points, point 500 gives 5 + 500 * 500 / 1000 = 255. The product is formed in 64
    // bits because long previews could overflow an int. ClickAt holds the inverse.
    return plot.left + static_cast<int>(static_cast<std::int64_t>(point) * (plot.Width() - 1) / (pointCount - 1));
}

void DrawPreviewEnvelope(gui::Dc& dc, const gui::Rect& plot, const gui::Pen& pen, const double* lows,
                         const double* highs, int first, int last, int pointCount, double low, double high)
{
    if (plot.IsEmpty() || last < first || lows == nullptr || highs == nullptr) {
        return;
    }
    // An empty or reversed range would divide by zero or flip the curve, so it is drawn with a
    // span of 1.
    const double span = high > low ? high - low : 1.0;
    const int height = plot.Height() - 1;
    auto y = [&](double v) {
        // Values outside low..high stick to the plot edge, which happens when a caller shows only
        // part of the data range. Low maps to bottom - 1; in a plot 101 pixels high, a value a
        // quarter of the way up lands 25 pixels above that.
        const double t = std::clamp((v - low) / span, 0.0, 1.0);
        return plot.bottom - 1 - static_cast<int>(t * height + 0.5);
    };
    // One vertical span per pixel column: the points falling on it are merged first, so the cost
    // follows the plot width and not the point count. Each span also reaches the nearer end of the
    // span before it, so a steep signal stays one connected curve.
    struct Column {
        int x;
        double low;
        double high;
    };
    std::vector<Column> columns;
    columns.reserve(static_cast<std::size_t>(std::max(plot.Width(), 1)));
    for (int i = first; i <= last; ++i) {
        const int x = PreviewPointX(plot, i, pointCount);
        // The x values never decrease with the point index, so comparing with the last column is
        // enough to find points that share a pixel.
        if (columns.empty() || columns.back().x != x) {
            columns.push_back({x, lows[i], highs[i]});
        } else {
            columns.back().low = std::min(columns.back().low, lows[i]);
            columns.back().high = std::max(columns.back().high, highs[i]);
        }
    }
    // The spans are written straight into the picture: thousands of one-pixel-wide rectangles
    // would otherwise each be a path of their own.
    const gui::Point origin = dc.Origin();
    // The pixel writer gets its clip as an argument and works in coordinates of the target. The
    // clip box of the context is therefore combined with the plot here and moved by the origin, as
    // is each span below.
    const gui::Rect clip = Intersect(plot, dc.GetClipBox()).Offset(origin.x, origin.y);
    gui::PixelWriter writer(dc.Target());
    const std::uint32_t packed = gui::PixelWriter::Pack(pen.colour);
    for (std::size_t k = 0; k < columns.size(); ++k) {
        double low = columns[k].low;
        double high = columns[k].high;
        // If the previous column covers 2..3 and this one 5..6, low becomes 3 and the span 3..6,
        // so the two touch. The neighbour's merged values are used, not its extended span, so an
        // extension does not spread from column to column.
        if (k > 0) {
            low = std::min(low, columns[k - 1].high);
            high = std::max(high, columns[k - 1].low);
        }
        // The extra pixel at the bottom keeps a flat signal visible, since its top and bottom fall
        // on the same row.
        const gui::Rect span{columns[k].x, y(high), columns[k].x + 1, y(low) + 1};
        writer.FillRect(span.Offset(origin.x, origin.y), packed, clip);
    }
}

namespace {

// acqcore plays its paced sources through the speakers: there the preview's arrows without a
// record set the audio volume.
bool ArrowsSetVolume()
{
    return GetInstrument().IsAcqcoreBuild();
}

bool AudioLevel(int& level)
{
    auto get = PreviewAudioLevelHook().Get();
    // False means that there is no level to show or change: either the hook is unset or its
    // function declined. The level is then not to be used.
    return get && get(level);
}

// The audio level moved by a step; nothing without an audio output.
void StepAudioLevel(int step)
{
    int level = 0;
    if (AudioLevel(level)) {
        PreviewAudioSetLevelHook().Call(level + step);
    }
}

gui::Font PreviewFont()
{
    static const gui::Font font = gui::Font::Pixel(L"Arial", 14);
    return font;
}

std::wstring RowName(const PreviewRow& row)
{
    switch (row.kind) {
    case PreviewRowKind::Speed:
        return texts::Common.Speed;
    case PreviewRowKind::Dc:
        return k6120::GetDcChannelName(row.channel);
    case PreviewRowKind::Ac:
        break;
    }
    // Ac leaves the switch and ends here, and so would a kind without a case of its own.
    return k6120::GetChannelName(row.channel);
}

std::wstring FlagText(const PreviewRow& row)
{
    std::wstring text;
    if (row.icpError) {
        text = texts::Error.Icp;
    }
    if (row.overload) {
        text += (text.empty() ? L"" : L", ") + texts::Error.Overload;
    }
    return text;
}

std::wstring FormatValue(double v)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%.4g", v);
    return text;
}

// Smallest minimum and largest maximum of the first `count` points.
std::pair<double, double> DataRange(const PreviewRow& row, int count)
{
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    // The minimum and maximum lists may differ in length, so the shorter one limits the loop.
    const int n = std::min<int>(count, static_cast<int>(std::min(row.minimum.size(), row.maximum.size())));
    for (int i = 0; i < n; ++i) {
        low = std::min(low, row.minimum[static_cast<std::size_t>(i)]);
        high = std::max(high, row.maximum[static_cast<std::size_t>(i)]);
    }
    // Without points the two limits still hold their extreme start values, so a plain 0..1 is
    // returned instead.
    if (n == 0) {
        return {0.0, 1.0};
    }
    // A constant signal gets a range around it, for example 4..6 for a steady 5, which puts the
    // line at half height instead of on an edge.
    if (high <= low) {
        return {low - 1.0, high + 1.0};
    }
    return {low, high};
}

}  // namespace

// ---- LayerWndRecPreview --------------------------------------------------------------------------

LayerWndRecPreview::LayerWndRecPreview()
    : stepBack(this, &LayerWndRecPreview::KeyStepBack, true),
      stepForward(this, &LayerWndRecPreview::KeyStepForward, true),
      previousChannel(this, &LayerWndRecPreview::KeyPreviousChannel),
      nextChannel(this, &LayerWndRecPreview::KeyNextChannel),
      volumeUp(this, &LayerWndRecPreview::KeyVolumeUp),
      volumeDown(this, &LayerWndRecPreview::KeyVolumeDown)
{
}

LayerWndRecPreview::~LayerWndRecPreview()
{
    // The screen may have bound the callbacks to its keys; a key pressed later must not reach them.
    for (const Ftion* callback : {static_cast<const Ftion*>(&stepBack), static_cast<const Ftion*>(&stepForward),
                                  static_cast<const Ftion*>(&previousChannel), static_cast<const Ftion*>(&nextChannel),
                                  static_cast<const Ftion*>(&volumeUp), static_cast<const Ftion*>(&volumeDown)}) {
        FnKeyBar::ForgetHandler(callback);
    }
}

bool LayerWndRecPreview::Create(RecPreviewReader* reader, gui::Window* parent, const gui::Rect& rect, gui::UINT id)
{
    // The block count becomes the upper limit for the cursor steps. The reader is only pointed to
    // and must stay alive as long as the strip uses it.
    if (reader != nullptr) {
        reader->BuildPreviewRows();
        m_highest = reader->GetBlockCount();
    }
    m_reader = reader;
    m_lowest = 0;
    // The layers have to exist before the first size arrives, because OnSize makes bitmaps only
    // for entries already in the list.
    SetLayerCount(2);
    return gui::Window::Create(parent, rect, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS, id, L"");
}

void LayerWndRecPreview::SetMode(bool active, bool keys)
{
    if (active == m_active && keys == m_keys) {
        return;
    }
    m_active = active;
    m_keys = keys;
    if (m_active && m_keys) {
        UpdateKeys();
    }
    // Only the frame colour depends on the mode, so the curve on layer 0 is left as it is.
    // DrawPosition must follow, since layer 1 holds a copy of the old frame. Before the first size
    // both draws do nothing.
    if (gui::Dc* dc = BeginLayer(0)) {
        DrawFrame(*dc);
        EndLayer();
    }
    DrawPosition();
    Invalidate(false);
}

// For a changed position or changed keys: layer 0 is reused and just the overlay is drawn again.
// Reload is the variant for changed curve data.
void LayerWndRecPreview::Refresh()
{
    if (m_active) {
        UpdateKeys();
    }
    DrawPosition();
    Invalidate(false);
}

void LayerWndRecPreview::Reload()
{
    if (m_active) {
        UpdateKeys();
    }
    DrawPreview();
    DrawPosition();
    Invalidate(false);
}

void LayerWndRecPreview::Redraw()
{
    // The plot starts one text line below the title, so the curve and the texts do not overlap.
    // Both rectangles must be set before the draws, which place everything by them.
    m_textRect = ClientRectangle().Inflate(-5, -5);
    m_plotRect = m_textRect;
    m_plotRect.top += PreviewFont().Metrics().tmHeight;
    DrawPreview();
    DrawPosition();
}

void LayerWndRecPreview::DrawFrame(gui::Dc& dc)
{
    const PreviewLook& look = GetPreviewLook();
    const gui::Brush brush = gui::Brush::Solid(m_active && m_keys ? look.activeFrame : look.inactiveFrame);
    dc.FrameRegion(gui::Region::FromRect(ClientRectangle()), brush, 3, 3);
}

// Rebuilds layer 0 for the reader's current row and stores the title, flag and note texts and
// m_pointCount. DrawPosition and ClickAt rely on that point count to convert between pixels and
// points.
void LayerWndRecPreview::DrawPreview()
{
    if (m_reader == nullptr) {
        return;
    }
    gui::Dc* dc = BeginLayer(0);
    if (dc == nullptr) {
        return;
    }
    const PreviewLook& look = GetPreviewLook();
    dc->FillRect(ClientRectangle(), gui::Brush::Solid(look.background));
    // The running state is read before the number of finished points. If the computation ends in
    // between, the timer stays on and one more draw picks up the remaining points.
    const bool running = m_reader->IsPreviewRunning();
    const int done = m_reader->GetPointsDone();
    m_pointCount = m_reader->GetPointCount();
    const int rowIndex = m_reader->GetCurrentRow();
    const PreviewRow row = m_reader->GetRow(rowIndex);
    m_title = m_reader->GetRecordName() + L" - " + RowName(row) + L" ";
    const gui::COLORREF colour = row.kind == PreviewRowKind::Speed ? look.speed : PreviewChannelColour(row.channel);
    // While the preview is being computed fewer points may be ready than planned, and the row's
    // lists may be shorter still. The smallest number keeps the reads inside both lists, while x
    // is still spread over the full m_pointCount, so the curve grows from the left.
    const int points = std::min({done, m_pointCount, static_cast<int>(row.minimum.size()),
                                 static_cast<int>(row.maximum.size())});
    if (points >= 1) {
        const auto [low, high] = DataRange(row, points);
        const PreviewScale scale = m_reader->GetRowScale(rowIndex);
        // The curve is drawn from the raw values; factor and offset apply to the title alone. A
        // raw low of -2 with factor 10 and offset 5 reads -15.
        m_title += L"(" + FormatValue(low * scale.factor + scale.offset) + L"; " +
                   FormatValue(high * scale.factor + scale.offset) + L")" + scale.unit;
        dc->IntersectClip(m_plotRect);
        DrawPreviewEnvelope(*dc, m_plotRect, gui::Pen::Solid(colour), row.minimum.data(), row.maximum.data(), 0,
                            points - 1, m_pointCount, low, high);
        // The title lies above the plot and would be cut off by the plot's clip.
        dc->SetClipRegion(nullptr);
    }
    dc->Select(PreviewFont());
    dc->SetBkMode(gui::OPAQUE);
    dc->SetBkColor(look.background);
    dc->SetTextColor(look.text);
    gui::Rect titleRect = m_textRect;
    dc->DrawText(m_title, titleRect, gui::DT_LEFT | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    m_flagText = FlagText(row);
    if (!m_flagText.empty()) {
        gui::Rect flagRect = m_textRect;
        // The flags start where the title ends, which is measured with the font selected above.
        flagRect.left += dc->TextExtent(m_title).cx;
        dc->SetTextColor(look.warning);
        dc->DrawText(L"    " + m_flagText, flagRect, gui::DT_LEFT | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    }
    m_note.clear();
    // An error is asked for only once the computation has ended, so a note does not appear over a
    // growing curve.
    const std::wstring error = running ? std::wstring() : m_reader->GetPreviewError();
    if (!error.empty()) {
        m_note = L"No Preview - " + error;
        dc->SetTextColor(look.text);
        gui::Rect noteRect = m_plotRect;
        dc->DrawText(m_note, noteRect, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    }
    // The frame comes last so that neither the background fill nor the curve covers it.
    DrawFrame(*dc);
    EndLayer();
    // The timer runs as long as the preview does: OnTimer calls this method again, and the first
    // draw that finds the computation finished stops it. m_timerOn prevents a restart on every
    // draw.
    if (running && !m_timerOn) {
        SetTimer(RUNNING_TIMER, 500);
        m_timerOn = true;
    } else if (!running && m_timerOn) {
        KillTimer(RUNNING_TIMER);
        m_timerOn = false;
    }
}

void LayerWndRecPreview::DrawPosition()
{
    gui::Dc* dc = BeginLayer(1);
    if (dc == nullptr) {
        return;
    }
    // Without a reader layer 1 stays a plain copy of layer 0. EndLayer is still needed, as
    // BeginLayer has succeeded.
    if (m_reader != nullptr) {
        const PreviewLook& look = GetPreviewLook();
        const std::int64_t position = m_reader->GetPosition();
        const int point = m_reader->BlockToPoint(position);
        // m_pointCount is 0 until DrawPreview has run with a reader; PreviewPointX then places the
        // line at the left edge.
        const int x = PreviewPointX(m_plotRect, point, std::max(m_pointCount, 1));
        dc->IntersectClip(m_plotRect);
        dc->Select(gui::Pen::Solid(look.cursor));
        dc->MoveTo({x, m_plotRect.top});
        dc->LineTo({x, m_plotRect.bottom});
        dc->SetClipRegion(nullptr);
        m_timeText = FormatPreviewTime(m_reader->BlockToTime(position), false) + L" / " +
                     FormatPreviewTime(m_reader->GetDuration(), false);
        dc->Select(PreviewFont());
        dc->SetBkMode(gui::OPAQUE);
        dc->SetBkColor(look.background);
        dc->SetTextColor(look.text);
        gui::Rect r = m_textRect;
        dc->DrawText(m_timeText, r, gui::DT_RIGHT | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    }
    EndLayer();
}

// An open record takes the key for its cursor. Without one the key changes the audio volume, where
// back means louder and forward quieter.
void LayerWndRecPreview::ScrollBack(int repeat)
{
    if (m_reader != nullptr && m_reader->IsRecordOpen()) {
        StepBack(repeat);
        return;
    }
    if (ArrowsSetVolume()) {
        StepAudioLevel(1);
    }
}

void LayerWndRecPreview::ScrollForward(int repeat)
{
    if (m_reader != nullptr && m_reader->IsRecordOpen()) {
        StepForward(repeat);
        return;
    }
    if (ArrowsSetVolume()) {
        StepAudioLevel(-1);
    }
}

// Expects a reader; StepBack, StepForward and ClickAt check for one first. The curve does not
// depend on the position, so layer 1 alone is redrawn.
void LayerWndRecPreview::MoveTo(std::int64_t position)
{
    m_reader->SetPosition(position);
    DrawPosition();
    Invalidate(false);
}

void LayerWndRecPreview::StepBack(int repeat)
{
    if (m_reader == nullptr || !m_reader->IsRecordOpen()) {
        return;
    }
    const std::int64_t position = m_reader->GetPosition();
    if (position <= m_lowest) {
        return;
    }
    const std::int64_t step = PreviewCursorStep(m_highest - m_lowest, m_plotRect.Width(), repeat);
    // The step may be larger than what is left. With 12000 blocks on 600 pixels a step is 20
    // blocks, so from block 15 the cursor stops at 0.
    MoveTo(std::clamp(position - step, m_lowest, m_highest));
}

void LayerWndRecPreview::StepForward(int repeat)
{
    if (m_reader == nullptr || !m_reader->IsRecordOpen()) {
        return;
    }
    const std::int64_t position = m_reader->GetPosition();
    if (position >= m_highest) {
        return;
    }
    const std::int64_t step = PreviewCursorStep(m_highest - m_lowest, m_plotRect.Width(), repeat);
    MoveTo(std::clamp(position + step, m_lowest, m_highest));
}

void LayerWndRecPreview::NextChannel()
{
    // The row changes in the reader, and a false result from it leaves the picture alone. The new
    // row has its own curve and title, so both layers are drawn.
    if (m_reader != nullptr && m_reader->HasNextRow() && m_reader->NextRow()) {
        DrawPreview();
        DrawPosition();
        Invalidate(false);
    }
}

void LayerWndRecPreview::PreviousChannel()
{
    if (m_reader != nullptr && m_reader->HasPreviousRow() && m_reader->PreviousRow()) {
        DrawPreview();
        DrawPosition();
        Invalidate(false);
    }
}

bool LayerWndRecPreview::HasNextChannel() const
{
    return m_reader != nullptr && m_reader->HasNextRow();
}

bool LayerWndRecPreview::HasPreviousChannel() const
{
    return m_reader != nullptr && m_reader->HasPreviousRow();
}

bool LayerWndRecPreview::CanScrollBack() const
{
    return m_reader != nullptr && m_reader->IsRecordOpen() && m_reader->GetPosition() > 0;
}

bool LayerWndRecPreview::CanScrollForward() const
{
    return m_reader != nullptr && m_reader->IsRecordOpen() && m_reader->GetPosition() < m_reader->GetBlockCount();
}

bool LayerWndRecPreview::CanLeft() const
{
    // Follows ScrollBack: with an open record the key depends on the cursor, otherwise on the
    // volume, which this key raises.
    if (m_reader != nullptr && m_reader->IsRecordOpen()) {
        return CanScrollBack();
    }
    int level = 0;
    return ArrowsSetVolume() && AudioLevel(level) && level < 100;
}

bool LayerWndRecPreview::CanRight() const
{
    if (m_reader != nullptr && m_reader->IsRecordOpen()) {
        return CanScrollForward();
    }
    int level = 0;
    // ShowVolume displays the level plus 50, so -49 reads 1 and can still go down to 0, while -50
    // blocks the key. The upper limit of 100 in CanLeft reads 150.
    return ArrowsSetVolume() && AudioLevel(level) && level >= -49;
}

bool LayerWndRecPreview::CanVolumeDown() const
{
    int level = 0;
    return ArrowsSetVolume() && AudioLevel(level) && level >= -49;
}

bool LayerWndRecPreview::CanVolumeUp() const
{
    int level = 0;
    return ArrowsSetVolume() && AudioLevel(level) && level < 100;
}

void LayerWndRecPreview::KeyStepBack()
{
    // The repeat count of the held key goes down to PreviewCursorStep, which lengthens the steps
    // the longer the key is held.
    ScrollBack(KeyRepeatCount());
}

void LayerWndRecPreview::KeyStepForward()
{
    ScrollForward(KeyRepeatCount());
}


// The volume callbacks act only in the headless program.
void LayerWndRecPreview::KeyVolumeUp()
{
    if (ArrowsSetVolume()) {
        StepAudioLevel(1);
    }
}

void LayerWndRecPreview::KeyVolumeDown()
{
    if (ArrowsSetVolume()) {
        StepAudioLevel(-1);
    }
}

void LayerWndRecPreview::UpdateKeys()
{
    // These soft keys and shared labels belong to the old interface style; in the new one the
    // method leaves them alone.
    if (keylook::IsNewStyle()) {
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Main();
    ShowSharedDisplaysText(true);
    const bool previous = HasPreviousChannel();
    const bool next = HasNextChannel();
    bar.SetKeyLabel(14, nullptr, L"", previous, 0);
    bar.SetKeyLabel(13, nullptr, L"", next, 0);
    bar.RefreshArrowIcons();
    ShowStaticDisplay4Text(previous || next ? texts::Graph.SelectChannel : std::wstring());
    // Without an open record keys 11 and 10 stand for the volume, and the method returns here so
    // that the cursor label below is not set.
    if (m_reader == nullptr || !m_reader->IsRecordOpen()) {
        // acqcore: back raises the volume, forward lowers it; vibdesk leaves both keys unused.
        bar.SetKeyLabel(11, nullptr, L"", CanVolumeUp(), 0);
        bar.SetKeyLabel(10, nullptr, L"", CanVolumeDown(), 0);
        if (ArrowsSetVolume()) {
            ShowVolume();
        } else {
            ShowStaticDisplays23(L"", L"");
        }
        return;
    }
    const bool back = CanScrollBack();
    const bool forward = CanScrollForward();
    bar.SetKeyLabel(11, nullptr, L"", back, 0);
    bar.SetKeyLabel(10, nullptr, L"", forward, 0);
    ShowStaticDisplay1Text(back || forward ? texts::Graph.Cursor : std::wstring());
}

void LayerWndRecPreview::ShowVolume()
{
    int level = 0;
    if (!AudioLevel(level)) {
        ShowStaticDisplays23(L"", L"");
        return;
    }
    // The overload hook is optional, so it is tested before its function is called. An overload
    // takes the place of the number.
    const bool overload = PreviewAudioOverloadHook().IsSet() && PreviewAudioOverloadHook().Get()();
    wchar_t text[16];
    std::swprintf(text, 16, L"%d", level + 50);
    ShowStaticDisplays23(texts::Stethoscope.Volume, overload ? texts::Error.Overload : std::wstring(text));
}

void LayerWndRecPreview::ClickAt(gui::Point point)
{
    if (m_reader == nullptr) {
        return;
    }
    // A click on an inactive strip moves nothing and just posts a message to the main window, if
    // there is one.
    if (!m_active) {
        if (gui::Window* main = FnKeyBar::MainWindow()) {
            main->Post(gui::WM_APP + 0x20, 1, 0);
        }
        return;
    }
    // Only a point over the plot maps to a preview point; elsewhere nothing moves.
    if (!m_plotRect.Contains(point) || m_pointCount < 1) {
        return;
    }
    const int width = std::max(m_plotRect.Width() - 1, 1);
    // Inverse of PreviewPointX with the same divisor: left 5, width 501 and 1001 points turn x 255
    // into 250 * 1000 / 500 = 500. The width is at least 1 to avoid a division by zero.
    const int index = static_cast<int>(static_cast<std::int64_t>(point.x - m_plotRect.left) * (m_pointCount - 1) / width);
    MoveTo(m_reader->PointToBlock(std::clamp(index, 0, m_pointCount - 1)));
    PostRefreshKeys();
}

void LayerWndRecPreview::OnLButtonDown(gui::Point point)
{
    m_buttonDown = true;
    ClickAt(point);
}

void LayerWndRecPreview::OnMouseMove(gui::Point point)
{
    // Dragging with the button held repeats the click for each new point. An inactive strip is
    // left out, otherwise every movement would post another message.
    if (m_active && m_buttonDown) {
        ClickAt(point);
    }
}

void LayerWndRecPreview::OnLButtonUp(gui::Point)
{
    m_buttonDown = false;
}

void LayerWndRecPreview::OnTimer(gui::UINT id)
{
    if (id == RUNNING_TIMER) {
        // DrawPreview also stops the timer once the computation has ended, so no check is needed
        // here.
        DrawPreview();
        DrawPosition();
        Invalidate(false);
    }
}

void LayerWndRecPreview::OnDestroy()
{
    // Takes back the shared label display that UpdateKeys switched on, while the window still
    // exists.
    ShowSharedDisplaysText(false);
    gui::Window::OnDestroy();
}

}  // namespace widgets
