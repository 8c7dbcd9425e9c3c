/*
 * Shows a set of calibration readings as text fields, a strip of recent values and three graphs.
 * OnCreate makes the children and Layout places them. Update turns the readings into texts and
 * fills the time, spectrum and order buffers, which the graphs then draw. If the readings lack a
 * spectrum or orders, KpAnalyseView derives them from the samples of the view list. The field
 * index is a shared convention: OnCreate, KpFieldValues and Layout must agree that 2 to 4 are the
 * frequency group and 5 to 7 the RMS group.
 */
#include "calibration/KpWnd.hpp"

#include "buffers/BlockHeader.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "analysis/IppSpec.hpp"
#include "calibration/KpStatistics.hpp"
#include "graphs/CGraphSpectrum.hpp"
#include "graphs/CGraphStaticOrda.hpp"
#include "graphs/CGraphTime.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "units/Unit.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <cstdio>
#include <span>

namespace {

using k6120::DataBuffer;
using k6120::DataCellTypeParam;

constexpr int FIELD_COUNT = KpWnd::FIELD_COUNT;
// Order 0.5 and orders 1 to 10, the same eleven entries as in KpDisplayAnalysis.
constexpr int ORDER_VALUES = 11;

std::wstring Format(const wchar_t* format, double value)
{
    wchar_t text[64];
    std::swprintf(text, 64, format, value);
    return text;
}

// A deviation and its part of the median; both "-" when the values do not deviate.
void Deviations(std::span<const double> values, double median, std::wstring& absolute, std::wstring& relative)
{
    const double deviation = MaxDeviation(median, values);
    // An exact zero is meant here: a single reading is its own median and shows "-". The values 1,
    // 2 and 4 have the median 2, so they show 2.000000 and 100.000000.
    if (deviation == 0.0) {
        absolute = L"-";
        relative = L"-";
        return;
    }
    absolute = Format(L"%.6f", deviation);
    relative = Format(L"%.6f", RelativePercent(median, deviation));
}

// One buffer of the measured channel: `kind` sampled at the board's rate.
std::unique_ptr<DataBuffer> MakeBuffer(k6120::DataType kind, const KpMeasSettings& settings)
{
    DataCellTypeParam definition;
    definition.dataType = kind;
    definition.baseDataType = kind;
    definition.LoadKindDefaults();
    // The kinds' blocks share their memory: only the kind's own block is written.
    const std::uint8_t channel = settings.meas.board.channel;
    const k6120::Unit unit = k6120::FindUnitByText(settings.output.unit, nullptr, 0);
    // Only the time block takes the sample count and the rate. The spectrum's line count follows
    // in Update, when the length of the samples is known.
    if (kind == k6120::DATA_TYPE_TIME) {
        definition.block.time.channel = channel;
        definition.block.time.unit = unit;
        definition.block.time.numSamples = static_cast<std::int32_t>(settings.meas.proc.measLen);
        definition.block.time.fs = static_cast<float>(settings.meas.board.fsc);
    } else if (kind == k6120::DATA_TYPE_SPEC) {
        definition.block.spectrum.channel = channel;
        definition.block.spectrum.unit = unit;
    } else if (kind == k6120::DATA_TYPE_ORDERS) {
        definition.block.orders.channel = channel;
        definition.block.orders.unit = unit;
    }
    auto buffer = DataBuffer::CreateByType(kind, 1, definition);
    buffer->GetLiveSettings() = definition;
    buffer->GetDefinition().id = static_cast<std::uint32_t>(kind);
    return buffer;
}

// Puts values into a buffer's main array (none: the buffer holds no data).
void Fill(DataBuffer& buffer, std::span<const double> values, double headerSpeed)
{
    const auto n = static_cast<std::int32_t>(values.size());
    buffer.Resize(n);
    // An empty span leaves a buffer of length 0, and the header below then says 0 lines, which is
    // how old data leave a graph.
    if (double* target = buffer.GetMainArray(); target != nullptr && n > 0) {
        std::copy(values.begin(), values.end(), target);
    }
    k6120::BlockHeader header;
    header.lineCount = n;
    header.averages = 1;
    header.speed = headerSpeed;
    buffer.SetBlockHeader(header, false, false);
    buffer.Recompute();
}

// The lines of the spectrum graph: its range of 1600 Hz at the line step of the measurement.
std::int32_t SpectrumLines(double rate, std::size_t samples)
{
    // The negated test also catches a rate that is not a number, which rate <= 0.0 would let
    // through.
    if (!(rate > 0.0) || samples == 0) {
        return 1600;
    }
    // At 65536 Hz and 16384 samples the step is 4 Hz, so 1600 Hz take 400 lines. The clamp keeps
    // at least one line when the step is wider than the whole range.
    const double step = rate / static_cast<double>(samples);
    return std::clamp(static_cast<std::int32_t>(std::lround(1600.0 / step)), 1, 25600);
}

}  // namespace

KpDisplayAnalysis KpAnalyseView(const std::vector<double>& samples, double rate, double frequency, std::int32_t lines)
{
    KpDisplayAnalysis out;
    const auto n = static_cast<int>(samples.size());
    // Such input gives an empty spectrum and zero orders, so a caller must not count on `lines`
    // entries being there.
    if (n < 16 || !(rate > 0.0) || lines <= 0) {
        return out;
    }
    // A Hann window; the transform is divided by n, the window's mean (1/2) is taken out again.
    std::vector<double> weighted(samples.size());
    for (int i = 0; i < n; ++i) {
        // Dividing by n and not by n - 1 makes the window periodic: it is 0 at i = 0 and 1 at n /
        // 2, and its mean is exactly 1/2, which the scaling below relies on.
        const double w = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * i / n));
        weighted[static_cast<std::size_t>(i)] = samples[static_cast<std::size_t>(i)] * w;
    }
    SignalAnalysis::IppDftR transform(n);
    std::vector<double> packed(static_cast<std::size_t>(transform.GetOutputLength()));
    if (packed.empty() || !transform.Forward(weighted.data(), packed.data())) {
        return out;
    }
    // The transform of real samples mirrors itself above half the rate, so n / 2 + 1 lines hold
    // all of it.
    const int bins = n / 2 + 1;
    // Each line takes two doubles, the real part and then the imaginary part. A sine of amplitude
    // 1 that falls on a line has |X| = 1/2 because its other half lies in the mirrored lines, and
    // the window halves that to 1/4. The factor 4 of `peak` brings it back to 1.
    const auto bin = [&](int k) { return std::complex<double>(packed[2 * static_cast<std::size_t>(k)], packed[2 * static_cast<std::size_t>(k) + 1]); };
    // Peak amplitude of a line: |X| × 2 / mean window; the spectrum shows RMS.
    const auto peak = [&](int k) { return 4.0 * std::abs(bin(k)); };
    out.spectrum.assign(static_cast<std::size_t>(lines), 0.0);
    for (int k = 1; k < bins && k < lines; ++k) {
        out.spectrum[static_cast<std::size_t>(k)] = peak(k) / std::sqrt(2.0);
    }
    // Orders 0.5 and 1 to 10 of the measured frequency: the largest line within one of the order.
    if (frequency > 0.0) {
        const double perLine = static_cast<double>(n) / rate;
        for (std::size_t entry = 0; entry < out.orderAmplitudes.size(); ++entry) {
            const double order = entry == 0 ? 0.5 : static_cast<double>(entry);
            const int centre = static_cast<int>(std::lround(order * frequency * perLine));
            int best = -1;
            for (int k = std::max(1, centre - 1); k <= centre + 1 && k < bins; ++k) {
                if (best < 0 || peak(k) > peak(best)) {
                    best = k;
                }
            }
            // best is still -1 when the order lies above the last line; its amplitude and phase
            // then stay 0.
            if (best > 0) {
                out.orderAmplitudes[entry] = peak(best);
                out.orderPhases[entry] = std::arg(bin(best)) * 180.0 / std::numbers::pi;
            }
        }
        // The phase of an order that holds next to nothing is noise: none shown.
        const double largest = *std::max_element(out.orderAmplitudes.begin(), out.orderAmplitudes.end());
        for (std::size_t entry = 0; entry < out.orderAmplitudes.size(); ++entry) {
            // With a largest amplitude of 2.0, orders below 0.02 lose their phase. If all
            // amplitudes are 0 the test 0 >= 0 holds, and the phases are 0 already.
            if (!(out.orderAmplitudes[entry] >= 0.01 * largest)) {
                out.orderPhases[entry] = 0.0;
            }
        }
    }
    return out;
}

std::array<std::wstring, KpWnd::FIELD_COUNT> KpFieldValues(const KpReadings& readings, bool frequencyPrimary)
{
    (void)frequencyPrimary;
    std::array<std::wstring, FIELD_COUNT> fields;
    const std::vector<double>& rms = readings.lists[KP_LIST_RMS];
    const std::vector<double>& frequencies = readings.lists[KP_LIST_FREQUENCY];
    // The RMS list alone decides whether there is something to show: without it the frequency
    // fields stay empty as well.
    if (rms.empty()) {
        return fields;
    }
    fields[0] = std::to_wstring(rms.size());
    // No distortion is computed from the readings, so its field shows a dash.
    fields[1] = L"-";
    const double f = Median(frequencies);
    fields[2] = Format(L"%.6f", f);
    // Deviations are taken from the median, so one stray reading shows in the deviation but hardly
    // moves the value itself.
    Deviations(frequencies, f, fields[3], fields[4]);
    const double r = Median(rms);
    fields[5] = Format(L"%.6f", r);
    Deviations(rms, r, fields[6], fields[7]);
    return fields;
}

std::wstring KpStripText(const KpReadings& readings, bool frequencyPrimary)
{
    const std::vector<double>& values = readings.lists[frequencyPrimary ? KP_LIST_FREQUENCY : KP_LIST_RMS];
    // With 13 values first is 3, so entries 3 to 12 appear, oldest first. The comparison keeps the
    // unsigned subtraction from wrapping when there are fewer than ten.
    const std::size_t first = values.size() > KpWnd::STRIP_VALUES ? values.size() - KpWnd::STRIP_VALUES : 0;
    std::wstring text;
    for (std::size_t i = first; i < values.size(); ++i) {
        text += Format(L"%.6f; ", values[i]);
    }
    return text;
}

KpWnd::KpWnd(const KpMeasSettings& settings) : m_settings(settings)
{
    // The buffers take the channel, unit, length and rate once, here. A change of these in the
    // settings needs a new window, although m_settings itself is a reference.
    m_time = MakeBuffer(k6120::DATA_TYPE_TIME, settings);
    m_spectrum = MakeBuffer(k6120::DATA_TYPE_SPEC, settings);
    m_orders = MakeBuffer(k6120::DATA_TYPE_ORDERS, settings);
}

KpWnd::~KpWnd()
{
    // The graphs read the buffers: they go first.
    for (auto& graph : m_graphs) {
        graph.reset();
    }
}

int KpWnd::OnCreate()
{
    const std::wstring& unit = m_settings.output.unit;
    // The position in this table is the field index. Moving a row means changing the values in
    // KpFieldValues and the primary and secondary indexes in Layout too.
    const std::array<std::pair<const wchar_t*, std::wstring>, FIELD_COUNT> fields{{
        {L"n:", L""},
        {L"thd:", L"%"},
        {L"f:", L"Hz"},
        {L"dvt:", L"Hz"},
        {L"dvt:", L"%"},
        {L"RMS:", unit},
        {L"dvt:", unit},
        {L"dvt:", L"%"},
    }};
    for (int i = 0; i < FIELD_COUNT; ++i) {
        const auto& [label, fieldUnit] = fields[static_cast<std::size_t>(i)];
        if (!m_fields[static_cast<std::size_t>(i)].Create(this, label, fieldUnit)) {
            return -1;
        }
    }
    m_strip.SetFramed(false);
    m_strip.SetFormat(gui::DT_LEFT | gui::DT_WORDBREAK);
    m_strip.SetFont(widgets::GetGuiMetrics().Font(widgets::GUI_FONT_GRAPH));
    if (!m_strip.Create(this, {}, 0)) {
        return -1;
    }
    m_graphs[0] = std::make_unique<k6120::CGraphTime>();
    m_graphs[1] = std::make_unique<k6120::CGraphSpectrum>();
    m_graphs[2] = std::make_unique<k6120::CGraphStaticOrda>();
    // The order must match m_graphs above, since each graph is given the buffer of the same index.
    DataBuffer* buffers[] = {m_time.get(), m_spectrum.get(), m_orders.get()};
    for (std::size_t i = 0; i < m_graphs.size(); ++i) {
        if (!m_graphs[i]->Create(this, buffers[i])) {
            return -1;
        }
        m_graphs[i]->Init();
    }
    // Layout does nothing until the graphs exist, so sizes that came in earlier were dropped and
    // the present one is applied here.
    Layout(ClientRect().Width(), ClientRect().Height());
    return 0;
}

bool KpWnd::OnEraseBkgnd(gui::Dc& dc)
{
    dc.FillRect(ClientRect(), widgets::GetGuiMetrics().graphBrushes.background);
    return true;
}

void KpWnd::OnSize(int cx, int cy) { Layout(cx, cy); }

void KpWnd::Layout(int width, int height)
{
    if (width <= 0 || height <= 0 || !m_graphs[0]) {
        return;
    }
    // The one-pixel bitmap is only there to give a context for measuring text; nothing is drawn on
    // it.
    gui::MemoryDc dc(gui::Bitmap::Create(1, 1));
    const std::wstring face = widgets::GetGuiMetrics().Font(widgets::GUI_FONT_GRAPH).Face();
    // A row of three fields in the small font; the primary value alone in the large one.
    auto rowWidth = [&](const k6120::LabeledValueDisplay& field) {
        return field.LabelExtent(dc).cx + field.ValueExtent(dc, 10).cx + field.UnitExtent(dc).cx;
    };
    // Measuring leaves the tried font set in the fields. The loop that sets smallFont and
    // largeFont must therefore run after the last call.
    auto fits = [&](int pixels, int maxWidth, int maxHeight, std::initializer_list<int> row) {
        const gui::Font font = gui::Font::Pixel(face, pixels);
        int total = 0;
        int tallest = 0;
        for (int index : row) {
            auto& field = m_fields[static_cast<std::size_t>(index)];
            field.SetFont(font);
            total += rowWidth(field);
            tallest = std::max(tallest, field.ValueExtent(dc, 10).cy);
        }
        return total <= maxWidth && tallest <= maxHeight;
    };
    const bool frequency = FrequencyIsPrimary();
    // 2 and 5 are the first fields of their groups; + 1 is the deviation and + 2 its percentage.
    const int primary = frequency ? 2 : 5;
    const int secondary = frequency ? 5 : 2;
    // Sizes 4 to 0 of the small font, 29 down of the large one, as pixel heights.
    int small = 10;
    // Tries 18, 16, 14, 12 and 10 pixels and takes the first that fits, which is the largest. If
    // none does, small keeps its 10.
    for (int size = 4; size >= 0; --size) {
        if (fits(10 + 2 * size, width - 44, height / 8, {secondary, secondary + 1, secondary + 2})) {
            small = 10 + 2 * size;
            break;
        }
    }
    int large = 10;
    // The same search from 68 pixels down to 10, for one field that may use nearly the whole width
    // and a sixth of the height.
    for (int size = 29; size >= 0; --size) {
        if (fits(10 + 2 * size, width - 40, height / 6, {primary})) {
            large = 10 + 2 * size;
            break;
        }
    }
    const gui::Font smallFont = gui::Font::Pixel(face, small);
    const gui::Font largeFont = gui::Font::Pixel(face, large);
    for (int i = 0; i < FIELD_COUNT; ++i) {
        m_fields[static_cast<std::size_t>(i)].SetFont(i == primary ? largeFont : smallFont);
    }
    const int smallHeight = small + 8;
    const int largeHeight = large + 8;
    // The margins of 22 on both sides make up the 44: a width of 644 gives three columns of 200.
    const int column = (width - 44) / 3;
    const int left = 22;
    auto place = [&](int index, int x, int w, int top, int h) {
        auto& field = m_fields[static_cast<std::size_t>(index)];
        const int labelWidth = field.LabelExtent(dc).cx + 4;
        const int unitWidth = field.UnitExtent(dc).cx + 4;
        // The value panel is what label and unit leave over. In a column at 22 with width 200, a
        // label of 30 and a unit of 20 pixels put it from 56 to 198.
        m_fieldRects[static_cast<std::size_t>(index)] = {x + labelWidth, top, x + w - unitWidth, top + h};
        field.Place(x, x + labelWidth, x + w - unitWidth, x + w, top, top + h);
    };
    int y = 4;
    // Rows from the top: count and distortion, the secondary quantity with its deviations, the
    // primary value across the width, and its deviations beneath it in columns two and three.
    place(0, left, column, y, smallHeight);
    place(1, left + column, column, y, smallHeight);
    y += smallHeight;
    place(secondary, left, column, y, smallHeight);
    place(secondary + 1, left + column, column, y, smallHeight);
    place(secondary + 2, left + 2 * column, column, y, smallHeight);
    y += smallHeight;
    place(primary, 20, width - 40, y, largeHeight);
    y += largeHeight;
    place(primary + 1, left + column, column, y, smallHeight);
    place(primary + 2, left + 2 * column, column, y, smallHeight);
    y += smallHeight;
    // Room for two lines of text, since the strip breaks its values at words.
    const int stripHeight = 2 * (widgets::GetFontHeight(m_strip.Font()) + 1);
    m_strip.Move({10, y, 10 + std::max(0, width - 12), y + stripHeight}, true);
    y += stripHeight;
    const int third = std::max(0, height - y) / 3;
    for (std::size_t i = 0; i < m_graphs.size(); ++i) {
        const int top = y + static_cast<int>(i) * third;
        // The last graph runs to the bottom edge and so takes the remainder of the division. With
        // y = 100 and a height of 402 the tops are 100, 200 and 300, and the heights 100, 100 and
        // 102.
        m_graphRects[i] = {0, top, width, i + 1 == m_graphs.size() ? height : top + third};
        m_graphs[i]->ShowAt(m_graphRects[i], static_cast<int>(i));
        m_graphs[i]->SetShown(false, false);
    }
    Invalidate(true);
}

void KpWnd::Update(const KpReadings& readings)
{
    const bool frequency = FrequencyIsPrimary();
    const auto values = KpFieldValues(readings, frequency);
    for (int i = 0; i < FIELD_COUNT; ++i) {
        m_fields[static_cast<std::size_t>(i)].SetValue(values[static_cast<std::size_t>(i)]);
    }
    // When there is no RMS value all three buffers are filled with empty spans, even if other
    // lists still hold something.
    const bool any = !readings.lists[KP_LIST_RMS].empty();
    const double f = any ? Median(readings.lists[KP_LIST_FREQUENCY]) : 0.0;
    const std::vector<double>& view = readings.lists[KP_LIST_VIEW];
    Fill(*m_time, any ? std::span<const double>(view) : std::span<const double>(), f);
    // The engine gives no spectrum and no orders: the window shows those of the last measurement.
    KpDisplayAnalysis derived;
    const double rate = m_settings.meas.board.fsc;
    // One analysis serves both graphs, but each list is replaced on its own: an engine spectrum is
    // kept when only the orders are missing.
    if (any && (readings.lists[3].empty() || readings.lists[4].empty())) {
        const std::int32_t lines = SpectrumLines(rate, view.size());
        // The buffer is told the same line count that the analysis below works with.
        m_spectrum->GetLiveSettings().block.spectrum.lines = lines;
        derived = KpAnalyseView(view, rate, f, lines);
    }
    if (!any || !readings.lists[3].empty()) {
        Fill(*m_spectrum, any ? std::span<const double>(readings.lists[3]) : std::span<const double>(), f);
    } else {
        Fill(*m_spectrum, std::span<const double>(derived.spectrum), f);
    }
    if (!any || !readings.lists[4].empty()) {
        const std::vector<double>& orders = readings.lists[4];
        // A longer list is cut to the eleven orders; a shorter one is passed as it is.
        Fill(*m_orders, std::span<const double>(orders.data(), any ? std::min<std::size_t>(orders.size(), ORDER_VALUES) : 0), f);
    } else {
        Fill(*m_orders, std::span<const double>(derived.orderAmplitudes), f);
        // The header's refresh of the arrays leaves the amplitudes unset: both go in after it.
        if (auto* orda = dynamic_cast<k6120::DataBufferOrda*>(m_orders.get())) {
            orda->Arrays().amplitudes = derived.orderAmplitudes;
            orda->Arrays().phases = derived.orderPhases;
            // The recompute in Fill ran before these two arrays were in, so it has to be done
            // again.
            orda->Recompute();
        }
    }
    // The graphs refresh last, after all three buffers hold values of the same readings set.
    for (auto& graph : m_graphs) {
        if (graph) {
            graph->Refresh();
        }
    }
    m_strip.SetText(KpStripText(readings, frequency));
}

std::wstring KpWnd::GetFieldLabel(int index) const
{
    // The accessors of the field are not const, hence the cast; the text is only read. The index
    // is not checked and must be 0 to 7.
    return const_cast<KpWnd*>(this)->m_fields[static_cast<std::size_t>(index)].Label().Text();
}
std::wstring KpWnd::GetFieldValue(int index) const
{
    return const_cast<KpWnd*>(this)->m_fields[static_cast<std::size_t>(index)].Value().Text();
}
std::wstring KpWnd::GetFieldUnit(int index) const
{
    return const_cast<KpWnd*>(this)->m_fields[static_cast<std::size_t>(index)].Unit().Text();
}
std::wstring KpWnd::GetStripText() const { return m_strip.Text(); }
gui::Rect KpWnd::GetFieldRect(int index) const { return m_fieldRects[static_cast<std::size_t>(index)]; }
