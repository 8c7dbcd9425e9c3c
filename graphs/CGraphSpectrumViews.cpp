/*
 * Samples stored spectra out of the buffer's history, keeps them as a sorted stack with one z
 * position per entry, and answers the zoom and scroll commands along the history axis. ReadBuffer
 * settles the time window, BuildCurves carries the amplitude view's axis setup over to the cascade
 * and flat renderers, and UpdateStack then rebuilds or re-sorts the stack as its key or z kind
 * demands. In the time kind the tick pair timeFrom and timeTo is the master and the visible range
 * is derived from it. In the speed and block number kinds the visible range stands alone, so
 * moving it leaves the stack key untouched.
 */
#include "graphs/CGraphSpectrumViews.hpp"

#include "analysis/SpectralIntegration.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/NoValue.hpp"
#include "units/UserUnits.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

// The cascade and spectrograph views: the stack of stored spectra, its sorting for the z kind,
// the history-axis commands and the reading of the buffer. The drawings are in
// CGraphSpectrumViews_Draw.cpp.
namespace k6120 {

namespace {

// Both values become double before the subtraction, so a `to` earlier than `from` gives negative
// seconds where an unsigned difference would wrap to a huge number.
double SecondsBetween(std::uint64_t from, std::uint64_t to)
{
    return (static_cast<double>(to) - static_cast<double>(from)) / static_cast<double>(FILETIME_TICKS_PER_SECOND);
}

// The reverse of SecondsBetween, rounded to the nearest tick. Negative seconds step back from
// base, and a step that would pass tick 0 stops at 0, since the unsigned subtraction would wrap.
std::uint64_t TimeAfter(std::uint64_t base, double seconds)
{
    const long long ticks = std::llround(seconds * static_cast<double>(FILETIME_TICKS_PER_SECOND));
    if (ticks >= 0) {
        return base + static_cast<std::uint64_t>(ticks);
    }
    const auto before = static_cast<std::uint64_t>(-ticks);
    return before < base ? base - before : 0;
}

// Orders for which BuildStack makes a converter. With 0 or another order the loaded values stay as
// they are.
bool IsConversion(int order) { return order == 1 || order == 2 || order == -1 || order == -2; }

}  // namespace

// The result is strictly ascending and holds min(count, max(wanted, 1)) blocks. For 0 … 9 and
// wanted 4 the step is 10/4: positions 0, 2.5 and 5 give 0, 3 and 5, then 7.5 is replaced by 9
// because one more step would pass it. When wanted exceeds the count, each block is taken once;
// wanted 1 gives the last block alone.
std::vector<std::int32_t> CascadeSampleBlocks(std::int32_t first, std::int32_t last, std::int32_t wanted)
{
    std::vector<std::int32_t> blocks;
    if (first < 0 || last < first) {
        return blocks;
    }
    // step = num / den: count / wanted, or 1 when that is below 1. Whole numbers throughout:
    // position k is first + k num / den, rounded half up as (2 k num + den) / (2 den).
    const std::int64_t count = static_cast<std::int64_t>(last) - first + 1;
    // A wanted count of 0 or less is taken as 1, which also keeps den from becoming 0 or negative.
    // The products below are 64 bits wide, so k times count does not overflow the block number
    // type.
    const std::int64_t n = std::max<std::int32_t>(wanted, 1);
    const std::int64_t num = count >= n ? count : 1;
    const std::int64_t den = count >= n ? n : 1;
    const std::int64_t span = static_cast<std::int64_t>(last) - first;
    for (std::int64_t k = 0;; ++k) {
        // Once the next position would pass last, last itself closes the list.
        if ((k + 1) * num > span * den) {
            blocks.push_back(last);
            break;
        }
        blocks.push_back(static_cast<std::int32_t>(first + (2 * k * num + den) / (2 * den)));
    }
    return blocks;
}

// A single speed of 50 has span 0, which is below 5, so the range becomes 47.5 … 52.5. The order
// of the steps matters: a range of 0 … 0 must get its high end of 1 first, because the span test
// compares 0 < 0 and would leave it without width.
void WidenSpeedRange(double& low, double& high)
{
    if (low > high) {
        low = 0.0;
        high = 1.0;
    }
    if (high == 0.0) {
        high = 1.0;
    }
    if (high - low < high / 10.0) {
        low -= high / 20.0;
        high += high / 20.0;
    }
    low = std::max(low, 0.0);
}

// With a full range of 0 … 10, the range -2 … 3 becomes 0 … 5 and 8 … 12 becomes 6 … 10.
void ClampRangeKeepWidth(double& low, double& high, double fullLow, double fullHigh)
{
    const double width = high - low;
    // Written as a negation so that a NaN width also ends in the full range. Past this point the
    // width is smaller than the full one, so pushing one end inside cannot push the other end out.
    if (!(width < fullHigh - fullLow)) {
        low = fullLow;
        high = fullHigh;
        return;
    }
    if (low < fullLow) {
        low = fullLow;
        high = low + width;
    }
    if (high > fullHigh) {
        high = fullHigh;
        low = high - width;
    }
}

// ---- life and views --------------------------------------------------------------------------------

CGraphSpectrumViews::CGraphSpectrumViews() = default;
CGraphSpectrumViews::~CGraphSpectrumViews() = default;

// Read from the buffer's settings at each call and not cached, so a changed setting counts from
// the next command or frame on.
int CGraphSpectrumViews::GetView() const
{
    if (buffer == nullptr) {
        return SpecViewAmplitude;
    }
    const std::int32_t v = buffer->GetMeasSettings().extended.spectrumView;
    return v >= SpecViewAmplitude && v <= SpecViewPhase ? v : SpecViewAmplitude;
}

int CGraphSpectrumViews::GetZKind() const
{
    if (buffer == nullptr) {
        return AxisZTime;
    }
    const std::int32_t z = buffer->GetMeasSettings().extended.axisZ;
    return z == AxisZSpeed || z == AxisZRegular ? z : AxisZTime;
}

bool CGraphSpectrumViews::HasSpectrumCursor() { return GetView() == SpecViewAmplitude; }
bool CGraphSpectrumViews::IsTimeView() { return false; }
bool CGraphSpectrumViews::IsPhaseView() { return GetView() == SpecViewPhase; }
bool CGraphSpectrumViews::HasData() { return true; }
bool CGraphSpectrumViews::DrawsOverMessage() { return true; }
bool CGraphSpectrumViews::HasBlock() const { return buffer != nullptr && buffer->IsFilled(); }

bool CGraphSpectrumViews::IsStackView() const
{
    const int v = GetView();
    return v == SpecViewWaterfall || v == SpecViewFlat;
}

// The flat view has a history axis too, but there it is the vertical one, so its commands arrive
// through the Y methods and are passed on to the Z ones.
bool CGraphSpectrumViews::HasZAxis() { return historyAvailable && GetView() == SpecViewWaterfall; }

// The stack's contents stay until the next UpdateStack rebuilds them. Clearing historyAvailable
// also makes the next ReadBuffer reset the time window to the whole data range, so a zoomed window
// is lost here.
void CGraphSpectrumViews::ResetViewState()
{
    stackValid = false;
    stackSorted = false;
    historyAvailable = false;
}

// The base runs first because the area handed to the other two renderers is read back from the
// amplitude renderer it lays out.
void CGraphSpectrumViews::LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels)
{
    CGraphSpectrum::LayoutPlot(left, right, top, bottom, lineHeightPixels);
    const gui::Rect area = amplitudeRenderer.AreaRect();
    cascadeRenderer.SetArea(area, 1, plotOption);
    flatRenderer.SetArea(area, 1, true);
}

// ---- commands --------------------------------------------------------------------------------------

bool CGraphSpectrumViews::CanZoomInY()
{
    if (!historyAvailable) {
        return false;
    }
    // In the flat view Y means history, so the answer depends on the stack: with fewer than two
    // spectra there is nothing to zoom into.
    if (GetView() == SpecViewFlat) {
        return stack.size() >= 2;
    }
    return GetView() != SpecViewPhase && CGraphSpectrum::CanZoomInY();
}

bool CGraphSpectrumViews::CanZoomOutY()
{
    if (!historyAvailable) {
        return false;
    }
    if (GetView() == SpecViewFlat) {
        // Exact comparison of doubles works for a range zoomed fully out: ClampRangeKeepWidth
        // copies the full ends unchanged, and in the time kind both pairs come from the same
        // SecondsBetween calculation.
        return visibleLow != fullLow || visibleHigh != fullHigh;
    }
    return GetView() != SpecViewPhase && CGraphSpectrum::CanZoomOutY();
}

bool CGraphSpectrumViews::CanMoveUpY()
{
    if (!historyAvailable) {
        return false;
    }
    if (GetView() == SpecViewFlat) {
        return fullHigh > visibleHigh;
    }
    return GetView() != SpecViewPhase && CGraphSpectrum::CanMoveUpY();
}

bool CGraphSpectrumViews::CanMoveDownY()
{
    if (!historyAvailable) {
        return false;
    }
    if (GetView() == SpecViewFlat) {
        return visibleLow > fullLow;
    }
    return GetView() != SpecViewPhase && CGraphSpectrum::CanMoveDownY();
}

bool CGraphSpectrumViews::CanZoomInZ() { return HasZAxis() && stack.size() >= 2; }
bool CGraphSpectrumViews::CanZoomOutZ() { return HasZAxis() && (visibleLow != fullLow || visibleHigh != fullHigh); }
bool CGraphSpectrumViews::CanMoveDownZ() { return HasZAxis() && visibleLow > fullLow; }
bool CGraphSpectrumViews::CanMoveUpZ() { return HasZAxis() && fullHigh > visibleHigh; }

// Outside the flat view the amplitude and cascade axes are stepped together, here and in the three
// methods below, so that a change of view does not leave one of them behind.
void CGraphSpectrumViews::ZoomInY()
{
    if (GetView() == SpecViewFlat) {
        ZoomInZ();
        return;
    }
    amplitudeRenderer.YAxis().ZoomInAt(0.0);
    cascadeRenderer.YAxis().ZoomInAt(0.0);
}

void CGraphSpectrumViews::ZoomOutY()
{
    if (GetView() == SpecViewFlat) {
        ZoomOutZ();
        return;
    }
    amplitudeRenderer.YAxis().ZoomOutAt(0.0);
    cascadeRenderer.YAxis().ZoomOutAt(0.0);
}

void CGraphSpectrumViews::MoveUpY(int step)
{
    (void)step;
    if (GetView() == SpecViewFlat) {
        MoveUpZ();
        return;
    }
    amplitudeRenderer.YAxis().ScrollUp();
    cascadeRenderer.YAxis().ScrollUp();
}

void CGraphSpectrumViews::MoveDownY(int step)
{
    (void)step;
    if (GetView() == SpecViewFlat) {
        MoveDownZ();
        return;
    }
    amplitudeRenderer.YAxis().ScrollDown();
    cascadeRenderer.YAxis().ScrollDown();
}

// Must follow each change of timeFrom or timeTo; otherwise the visible range and the tests of the
// Can… methods would still describe the old window.
void CGraphSpectrumViews::VisibleFromTimeWindow()
{
    const std::uint64_t start = GetGraphHistoryState().dataStart;
    visibleLow = SecondsBetween(start, timeFrom);
    visibleHigh = SecondsBetween(start, timeTo);
}

void CGraphSpectrumViews::ZoomInZ()
{
    if (GetZKind() == AxisZTime) {
        ZoomInTimeWindow(timeFrom, timeTo);
        VisibleFromTimeWindow();
        return;
    }
    // Half the old width, centred on the shown block and then moved inside the full range. With 0
    // … 40 visible and full and z at 35, the result 25 … 45 is shifted to 20 … 40.
    const double quarter = (visibleHigh - visibleLow) / 4.0;
    const double z = CurrentZ();
    double low = z - quarter;
    double high = z + quarter;
    ClampRangeKeepWidth(low, high, fullLow, fullHigh);
    visibleLow = low;
    visibleHigh = high;
}

void CGraphSpectrumViews::ZoomOutZ()
{
    if (GetZKind() == AxisZTime) {
        ZoomOutTimeWindow(timeFrom, timeTo);
        VisibleFromTimeWindow();
        return;
    }
    // Twice the old width around the shown block. From 20 … 40 with z at 35 this asks for 15 … 55,
    // which is as wide as a full range of 0 … 40 and therefore becomes that range.
    const double width = visibleHigh - visibleLow;
    const double z = CurrentZ();
    double low = z - width;
    double high = z + width;
    ClampRangeKeepWidth(low, high, fullLow, fullHigh);
    visibleLow = low;
    visibleHigh = high;
}

void CGraphSpectrumViews::MoveDownZ()
{
    if (GetZKind() == AxisZTime) {
        ScrollTimeWindowEarlier(timeFrom, timeTo);
        VisibleFromTimeWindow();
        return;
    }
    // Scrolls by a fifth of the visible width. Near the end the step gets shorter and the width
    // stays: 1 … 11 would go to -1 … 9 and becomes 0 … 10 when the full range starts at 0.
    const double fifth = (visibleHigh - visibleLow) / 5.0;
    double low = visibleLow - fifth;
    double high = visibleHigh - fifth;
    ClampRangeKeepWidth(low, high, fullLow, fullHigh);
    visibleLow = low;
    visibleHigh = high;
}

void CGraphSpectrumViews::MoveUpZ()
{
    if (GetZKind() == AxisZTime) {
        ScrollTimeWindowLater(timeFrom, timeTo);
        VisibleFromTimeWindow();
        return;
    }
    const double fifth = (visibleHigh - visibleLow) / 5.0;
    double low = visibleLow + fifth;
    double high = visibleHigh + fifth;
    ClampRangeKeepWidth(low, high, fullLow, fullHigh);
    visibleLow = low;
    visibleHigh = high;
}

void CGraphSpectrumViews::SetTimeRange(double from, double to)
{
    // NaN or infinity would pass into the visible range and the tick conversion, so such a request
    // is dropped without a redraw.
    if (!std::isfinite(from) || !std::isfinite(to)) {
        return;
    }
    if (from > to) {
        std::swap(from, to);
    }
    ClampRangeKeepWidth(from, to, fullLow, fullHigh);
    visibleLow = from;
    visibleHigh = to;
    // Only the time kind moves the tick window, which is part of the stack key, so the next
    // UpdateStack reads again. In the other kinds the same stack is shown over a narrower or wider
    // range.
    if (GetZKind() == AxisZTime) {
        const std::uint64_t start = GetGraphHistoryState().dataStart;
        timeFrom = TimeAfter(start, from);
        timeTo = TimeAfter(start, to);
    }
    RedrawUnderLock(true, true);
}

// ---- reading ---------------------------------------------------------------------------------------

double CGraphSpectrumViews::CurrentZ() const
{
    // Without a block there is no z to centre on, so the zoom commands work around the middle of
    // what is visible.
    if (!HasBlock()) {
        return (visibleLow + visibleHigh) / 2.0;
    }
    const BlockHeader& header = buffer->GetCurrentHeader();
    switch (GetZKind()) {
    case AxisZSpeed:
        return header.speed;
    case AxisZRegular: {
        std::int32_t index = -1;
        std::int32_t lower = -1;
        std::int32_t upper = -1;
        if (buffer->GetHistoryPosition(index, lower, upper)) {
            return index;
        }
        // Between two blocks: the nearer one in time.
        const DataBufferHistory& history = buffer->GetHistory();
        const auto count = static_cast<std::int32_t>(history.Count());
        // Either neighbour may be absent at the ends of the history, so both numbers are checked
        // against the count before they are used as an index.
        const bool hasLower = lower >= 0 && lower < count;
        const bool hasUpper = upper >= 0 && upper < count;
        if (hasLower && hasUpper) {
            const double t = static_cast<double>(header.timeStamp);
            const double dl = std::fabs(t - static_cast<double>(history.At(static_cast<std::size_t>(lower)).header.timeStamp));
            const double du = std::fabs(static_cast<double>(history.At(static_cast<std::size_t>(upper)).header.timeStamp) - t);
            // With the lower block at 10, the upper at 14 and the shown one at 13, the distances
            // are 3 and 1 and the upper is taken. A tie goes to the lower one.
            return du < dl ? upper : lower;
        }
        if (hasLower || hasUpper) {
            return hasLower ? lower : upper;
        }
        return (visibleLow + visibleHigh) / 2.0;
    }
    default:
        return SecondsBetween(GetGraphHistoryState().dataStart, header.timeStamp);
    }
}

void CGraphSpectrumViews::KeepCurrentInView()
{
    // Before the first sort the full and visible ranges hold no values for the stack, so there is
    // nothing to follow.
    if (!stackSorted || !HasBlock()) {
        return;
    }
    if (zKind == AxisZTime) {
        const GraphHistoryState& state = GetGraphHistoryState();
        const TrendTimeBounds bounds{state.dataStart, state.dataEnd, buffer->GetCurrentHeader().timeStamp};
        if (k6120::FollowCursorTime(bounds, timeFrom, timeTo)) {
            VisibleFromTimeWindow();
        }
        return;
    }
    const double z = CurrentZ();
    const double width = visibleHigh - visibleLow;
    // A range without width would give a shift of 0, and a z that is not finite can never come
    // into view.
    if (!std::isfinite(z) || !(width > 0.0)) {
        return;
    }
    // Half a width at a time towards the current z, until it is in view or the end is reached.
    for (int guard = 0; guard < 64 && (z < visibleLow || z > visibleHigh); ++guard) {
        // With 0 … 10 visible out of 0 … 40 and z at 22, the range moves to 5 … 15, 10 … 20 and 15
        // … 25, where it stops. The loop's limit of 64 steps bounds the work for a very narrow
        // range far from z.
        const double shift = (z < visibleLow ? -width : width) / 2.0;
        double low = visibleLow + shift;
        double high = visibleHigh + shift;
        ClampRangeKeepWidth(low, high, fullLow, fullHigh);
        // The clamp undid the whole shift, so the range already stands at the end of the full
        // range and more steps would change nothing.
        if (low == visibleLow && high == visibleHigh) {
            break;
        }
        visibleLow = low;
        visibleHigh = high;
    }
}

void CGraphSpectrumViews::ReadBuffer()
{
    if (buffer != nullptr) {
        // As long as the history is empty the flag stays false, so each read takes the window from
        // the data range again. Once a stored block exists the window is left to the user's
        // commands and to KeepCurrentInView.
        if (!historyAvailable) {
            const GraphHistoryState& state = GetGraphHistoryState();
            timeFrom = state.dataStart;
            timeTo = state.dataEnd;
            historyAvailable = buffer->GetHistory().Count() > 0;
        }
        KeepCurrentInView();
    }
    CGraphSpectrum::ReadBuffer();
    if (buffer == nullptr) {
        return;
    }
    // Taken after the base has read the buffer, so that the cascade and flat frequency axes start
    // at the offset of the amplitude view.
    const double offset = amplitudeRenderer.XAxis().Offset();
    cascadeRenderer.XAxis().SetOffset(offset);
    flatRenderer.XAxis().SetOffset(offset);
}

// Needs a buffer; BuildCurves returns before this call when there is none. It runs with each
// BuildCurves but touches the axis only when the graph settings or the cell definition differ from
// the copies kept from the last setup.
void CGraphSpectrumViews::ConfigureCascadeAxis()
{
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    const DataCellTypeParam& settings = buffer->GetCurrentSettings();
    if (cascadeAxisSetUp && SettingsRecordsEqual(graph, cascadeGraphSettings) &&
        settings.IsSameDefinition(cascadeSettings)) {
        return;
    }
    cascadeAxisSetUp = true;
    cascadeGraphSettings = graph;
    cascadeSettings = settings;
    // As the amplitude axis.
    AxeSettings amplitude;
    amplitude.definition = &settings;
    amplitude.unitsTypeRecord = &graph;
    amplitude.rangeMode = graph.scaleMode == 1 ? RangeFixed : RangeData;
    // Settings out of range fall back to usable ones: a top of 0 or less becomes 1, and a scale
    // kind outside 0 … 2 becomes linear.
    amplitude.top = graph.value7 > 0.0 ? graph.value7 : 1.0;
    amplitude.scaleKind = graph.axisY >= 0 && graph.axisY <= 2 ? static_cast<AxeMetrics>(graph.axisY) : AxeMetrics::lin;
    amplitude.dynamicRange = graph.rangeDb;
    // With an order mode set, the output kind is capped at 1, so a setting of 2 is passed on as 1.
    amplitude.densityKind = orderMode != 0 ? std::min(graph.fftOutput, 1) : graph.fftOutput;
    amplitude.displayUnit = graph.graphUnit;
    cascadeRenderer.YAxis().ConfigureAmplitude(amplitude);
}

void CGraphSpectrumViews::BuildCurves()
{
    // The base must come first: the scale kind and gain copied below are read from the amplitude
    // view's frequency axis.
    CGraphSpectrum::BuildCurves();
    if (buffer == nullptr) {
        return;
    }
    viewMode = IsStackView() ? 2 : 1;
    ConfigureCascadeAxis();
    const Axe& frequency = amplitudeRenderer.XAxis();
    for (Axe* x : {&cascadeRenderer.XAxis(), &flatRenderer.XAxis()}) {
        x->SetScaleKind(frequency.ScaleKind());
        x->SetGain(frequency.Gain());
    }
    // Each feedback object gets the axes that show the same quantity in the different views, and
    // the history one works on the flat view's vertical axis with this graph as its target.
    frequencyFeedback.SetAxes(&amplitudeRenderer.XAxis(), &phaseRenderer.XAxis(), &flatRenderer.XAxis(),
                              &cascadeRenderer.XAxis());
    amplitudeFeedback.SetAxes(&amplitudeRenderer.YAxis(), &cascadeRenderer.YAxis());
    historyFeedback.SetTarget(this);
    historyFeedback.SetAxes(&flatRenderer.YAxis());
}

// ---- the stack -------------------------------------------------------------------------------------

bool CGraphSpectrumViews::UpdateStack()
{
    // The key takes its conversion from the amplitude axis and its origin from the buffer, so the
    // axis has to be configured before this call for the stack to match what is drawn.
    if (buffer == nullptr) {
        return false;
    }
    // "cascade spectra" 0 is accepted by the configuration: it takes one.
    const StackKey key{amplitudeRenderer.YAxis().ConversionOrder(), lineStep, buffer->GetXOrigin(), timeFrom, timeTo,
                       std::max(globals.cascadeSpectra, 1)};
    // Becomes true whenever BuildStack ran, even if the window held no block or the reads failed.
    bool read = false;
    if (!stackValid || !(key == stackKey)) {
        BuildStack(key);
        read = true;
    }
    const int kind = GetZKind();
    // A rebuilt stack needs sorting even when the kind is unchanged, because its z positions are
    // still zero. While neither changes, SortStack is not called and a zoomed speed or block
    // number range survives.
    if (read || !stackSorted || kind != zKind) {
        SortStack(kind);
    }
    return read;
}

void CGraphSpectrumViews::BuildStack(const StackKey& key)
{
    stack.clear();
    stackKey = key;
    // Marked valid before anything is read, so a block that fails is not tried again at each frame
    // but only after the key changes or ResetViewState runs.
    stackValid = true;
    stackSorted = false;
    stackMaximum = 0.0;
    // For a buffer that holds no spectra the cast gives null, first and last stay -1, the sample
    // list is empty and so is the stack.
    auto* spec = dynamic_cast<DataBufferSpec*>(buffer);
    const DataBufferHistory& history = buffer->GetHistory();
    const auto count = static_cast<std::int32_t>(history.Count());
    std::int32_t first = -1;
    std::int32_t last = -1;
    if (spec != nullptr && count > 0) {
        // The window's ends belong to it: first at or after from, last at or before to.
        first = key.from == 0 ? 0 : history.FirstAfter(key.from - 1);
        // The two extreme values are handled apart because from - 1 at 0 and to + 1 at the maximum
        // would wrap round and select the wrong end.
        last = key.to == std::numeric_limits<std::uint64_t>::max() ? count - 1 : history.LastBefore(key.to + 1);
    }
    const std::uint64_t start = GetGraphHistoryState().dataStart;
    const SignalAnalysis::Integration::AmplitudeRequest request{key.conversion, key.origin, key.lineStep};
    std::unique_ptr<SignalAnalysis::Integration::Proc> convert;
    if (IsConversion(key.conversion)) {
        convert = SignalAnalysis::Integration::MakeAmplitudeProc(request);
    }
    for (const std::int32_t index : CascadeSampleBlocks(first, last, key.spectra)) {
        const BlockEntry& entry = history.At(static_cast<std::size_t>(index));
        const std::int32_t lines = entry.header.lineCount;
        // Blocks without lines and blocks that fail to load are left out, so the stack can be
        // shorter than the sample list. That is why each entry carries its own history index.
        if (lines <= 0) {
            continue;
        }
        StackEntry item;
        item.values.resize(static_cast<std::size_t>(lines));
        ++stackBlockReads;
        // The pointer needs no test here: the loop has blocks to visit only when the cast above
        // succeeded.
        if (!spec->LoadValues(static_cast<std::size_t>(index), item.values.data(), lines)) {
            ++stackReadFailures;
            appLog.WriteFormatted(0, L"CGraphSpectrumViews::BuildStack: stored block %d of point %u not read", index,
                                  static_cast<unsigned>(buffer->GetPointId()));
            continue;
        }
        if (convert) {
            convert->Run(item.values.data(), item.values.data(), lines);
        }
        // Searched after the conversion, so the maximum belongs to the values that are kept. It
        // starts at 0 and stays there when no spectrum yields one.
        if (const auto maximum = SearchSpectrumMaximum(item.values.data(), lines, maxSearchFirst)) {
            stackMaximum = std::max(stackMaximum, maximum->value);
        }
        item.lineCount = lines;
        item.time = SecondsBetween(start, entry.header.timeStamp);
        item.speed = entry.header.speed;
        item.historyIndex = index;
        stack.push_back(std::move(item));
    }
    // Both lists must keep the length of the stack, since they are used with the same index.
    // SortStack fills in the real z positions.
    stackZ.assign(stack.size(), 0.0);
    stackCursorValues.assign(stack.size(), NoValue());
}

// The block number kind is ordered by time as well and differs only in the z it assigns. The sort
// is stable, so spectra with equal speeds keep the order they had before.
void CGraphSpectrumViews::SortStack(int kind)
{
    const bool bySpeed = kind == AxisZSpeed;
    std::stable_sort(stack.begin(), stack.end(), [bySpeed](const StackEntry& a, const StackEntry& b) {
        return bySpeed ? a.speed < b.speed : a.time < b.time;
    });
    for (std::size_t i = 0; i < stack.size(); ++i) {
        const StackEntry& e = stack[i];
        stackZ[i] = kind == AxisZSpeed ? e.speed : kind == AxisZRegular ? e.historyIndex : e.time;
    }
    zKind = kind;
    stackSorted = true;
    // The full range here is that of the whole recorded data, not of the stack, so the view can be
    // scrolled or zoomed out to blocks that are not loaded yet.
    if (kind == AxisZTime) {
        const GraphHistoryState& state = GetGraphHistoryState();
        fullLow = 0.0;
        fullHigh = SecondsBetween(state.dataStart, state.dataEnd);
        VisibleFromTimeWindow();
        return;
    }
    // The sort above makes the first and last z the ends of the range: speeds 25, 50 and 10 give
    // 10 … 50. An empty stack gets 0 … 1 so that the axis still has a width.
    fullLow = stackZ.empty() ? 0.0 : stackZ.front();
    fullHigh = stackZ.empty() ? 1.0 : stackZ.back();
    if (kind == AxisZSpeed) {
        WidenSpeedRange(fullLow, fullHigh);
    }
    // Any earlier zoom is dropped, because the old limits may belong to another z kind or to other
    // spectra.
    visibleLow = fullLow;
    visibleHigh = fullHigh;
}

// The traces point into the stack's own value arrays and copy nothing, so they must be fetched
// again after UpdateStack has rebuilt or sorted the stack.
std::vector<TraceRef> CGraphSpectrumViews::StackTraces() const
{
    std::vector<TraceRef> traces;
    traces.reserve(stack.size());
    for (std::size_t i = 0; i < stack.size(); ++i) {
        traces.push_back({stackZ[i], stack[i].values.data()});
    }
    return traces;
}

// Compares exactly, so z has to be a value taken from stackZ and not one calculated from a screen
// position. Where several entries share a z, as with equal speeds, the first in stack order
// answers.
double CGraphSpectrumViews::SecondsOfZ(double z) const
{
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (stackZ[i] == z) {
            return stack[i].time;
        }
    }
    return -1.0;
}

}  // namespace k6120
