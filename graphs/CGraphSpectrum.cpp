/*
 * Turns the current block of a spectrum buffer into an amplitude, phase or time picture.
 * ReadBuffer takes the settings, line step, limits and reference from the buffer, and BuildCurves,
 * which relies on that line step and order mode, sets up the axes when something they depend on
 * has changed. DrawCurves then picks the view, and the view converts curves and computes totals on
 * demand. These results stay in members marked as not yet computed by -DBL_MAX or a flag, and
 * ClearBlockValues resets them together when the block or the axis set-up changes. Cursor and zoom
 * live in the buffer's line windows, so moving them here changes the buffer's view state.
 */
#include "graphs/CGraphSpectrum.hpp"

#include "graphs/GraphLimitBorders.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/Reference.hpp"
#include "graphs/ViewDynamics.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/UserUnits.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

// The spectrum graph's reading of the buffer, the set-up of its axes, the per-block values and
// the three views. The cursor kinds are in CGraphSpectrum_Cursor.cpp, the tables and bearing marks
// in CGraphSpectrum_Tables.cpp, the time view's navigation in CGraphSpectrum_Navigation.cpp.
namespace k6120 {

namespace {

widgets::GuiMetrics& SpectrumMetrics() { return widgets::GetGuiMetrics(); }

// These kinds start their maximum search behind the first zeroEnvLines lines and get no synch
// table.
bool IsEnvelopeKind(std::int32_t type) { return type == 12 || type == 13 || type == 14 || type == 47 || type == 49 || type == 51; }

}  // namespace

// ---- life ---------------------------------------------------------------------------------------------

CGraphSpectrum::CGraphSpectrum() = default;
CGraphSpectrum::~CGraphSpectrum() = default;

bool CGraphSpectrum::HasSpectrumCursor() { return true; }

// The view of the actual display (field 30); field 5 is the trend display's.
bool CGraphSpectrum::IsTimeView() { return buffer != nullptr && buffer->GetMeasSettings().extended.spectrumView2 == 1; }

// Without a buffer neither this nor IsTimeView holds; a setting other than 1 or 2 ends in the
// amplitude view.
bool CGraphSpectrum::IsPhaseView() { return buffer != nullptr && buffer->GetMeasSettings().extended.spectrumView2 == 2; }

void CGraphSpectrum::Init()
{
    CGraphDynamic::Init();
    // From now on ConvertCurves moves the cursor to the largest line of a newly converted block,
    // until StopAutoCursor clears the flag.
    autoCursor = 1;
}

void CGraphSpectrum::StopAutoCursor(bool alsoLinked)
{
    autoCursor = 0;
    // This graph's lock is held; each linked buffer's lock is taken alone, in turn.
    if (alsoLinked) {
        StopAutoCursorOfLinked();
    }
}

bool CGraphSpectrum::IsAutoCursor() { return autoCursor != 0; }

void CGraphSpectrum::SpareNotify() {}

// The amplitude window is returned in the phase view too; both x axes are given the same offset,
// gain and scale kind, so a line means the same on either.
SignalWindow* CGraphSpectrum::GetCursorRenderer() { return &amplitudeRenderer; }

// The result can be null, and it points into the buffer's phases or the curve cache, so a write
// through it would change what is drawn. Outside the phase view the call runs ConvertCurves, which
// may itself move the cursor while the auto cursor is on.
double* CGraphSpectrum::GetCursorData()
{
    // The cursor keys look for peaks in what is drawn: the converted amplitudes, or the phases.
    if (IsPhaseView()) {
        return const_cast<double*>(SpectrumArray(1));
    }
    return const_cast<double*>(GetAmplitudeCurve());
}

// The address lies inside the buffer's view state: writing through it moves the cursor for
// whatever else reads that state.
std::int32_t* CGraphSpectrum::GetCursorPtr() { return buffer != nullptr ? &buffer->GetViewState().cursor : nullptr; }

bool CGraphSpectrum::HasBand() { return IsTimeView(); }

void CGraphSpectrum::LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels)
{
    (void)lineHeightPixels;
    // The rectangle takes left, top, right, bottom, while the parameters arrive as left, right,
    // top, bottom. The three windows share it, so a change of view needs no new layout.
    const gui::Rect area{left, top, right, bottom};
    amplitudeRenderer.SetArea(area, 1, plotOption);
    phaseRenderer.SetArea(area, 1, true);
    timeRenderer.SetArea(area, 1, true);
}

// ---- buffer access ------------------------------------------------------------------------------------

LineWindow* CGraphSpectrum::TimeWindow()
{
    // A dynamic_cast of a null pointer gives null, so this one test covers both no buffer and a
    // buffer of another kind.
    auto* spec = dynamic_cast<DataBufferSpec*>(buffer);
    return spec != nullptr ? &spec->TimeViewState() : nullptr;
}

const double* CGraphSpectrum::TimeSamples(int& count)
{
    // Cleared first, so that a null result goes with a count of 0.
    count = 0;
    auto* spec = dynamic_cast<DataBufferSpec*>(buffer);
    if (spec == nullptr) {
        return nullptr;
    }
    count = spec->Arrays().ExtraCount();
    return count > 0 ? spec->Arrays().extra.data() : nullptr;
}

int CGraphSpectrum::GetLineCountShown() const
{
    auto* spec = dynamic_cast<DataBufferSpec*>(buffer);
    if (spec == nullptr) {
        return 0;
    }
    const std::int32_t lines = spec->GetCurrentHeader().lineCount;
    // The header's line count is held to what the array really contains: 800 announced lines over
    // 400 stored values give 400, and a negative count gives 0. Loops up to this count therefore
    // stay inside the values.
    return std::clamp<std::int32_t>(lines, 0, static_cast<std::int32_t>(spec->Arrays().values.size()));
}

// An array shorter than the shown line count is returned as null, so a caller that gets a pointer
// may index it from 0 to GetLineCountShown() - 1 without a further check.
const double* CGraphSpectrum::SpectrumArray(int which) const
{
    auto* spec = dynamic_cast<DataBufferSpec*>(buffer);
    if (spec == nullptr) {
        return nullptr;
    }
    const std::size_t n = static_cast<std::size_t>(GetLineCountShown());
    SpecStore& store = spec->Arrays();
    const std::vector<double>* arrays[4] = {&store.values, &store.second, &store.optionalA, &store.optionalB};
    const std::vector<double>& a = *arrays[std::clamp(which, 0, 3)];
    // The minimum and maximum spectra exist only with min-max averaging: one value per line.
    return n > 0 && a.size() >= n ? a.data() : nullptr;
}

bool CGraphSpectrum::IsTwoSided() const { return buffer != nullptr && buffer->GetXOrigin() < 0.0; }

// ---- reading ------------------------------------------------------------------------------------------

void CGraphSpectrum::ReadBuffer()
{
    CGraphDynamic::ReadBuffer();
    if (buffer == nullptr) {
        return;
    }
    const DataCellTypeParam& settings = buffer->GetCurrentSettings();
    const std::int32_t type = settings.GetEffectiveKind();

    // A negative global setting counts as 0, since this value is used as a line index.
    maxSearchFirst = IsEnvelopeKind(type) ? std::max(globals.zeroEnvLines, 0) : 0;
    orderMode = type == DATA_TYPE_ORDER_SPECTRUM ? 1 : 0;
    // In order mode Recompute later replaces this step by one derived from the shown speed.
    lineStep = buffer->GetLineStep();

    // Time samples: the x axis counts samples and shows ms (blocks up to 5 s) or s.
    const double period = settings.GetSampleInterval();
    // A period that is not finite or not above 0 is replaced by 1, so that the time axis still
    // gets a usable step.
    SetTimeUnitsAt(timeRenderer, std::isfinite(period) && period > 0.0 ? period : 1.0, timeUnitText);
    if (LineWindow* time = TimeWindow()) {
        int samples = 0;
        TimeSamples(samples);
        if (samples <= 0) {
            time->count = 0;
        } else if (samples != time->count || time->step != period) {
            // Set up anew only for another sample count or interval; a following block of the same
            // shape leaves zoom, cursor and band untouched.
            time->Setup(samples, period, 0.0);
            time->Clamp();
        }
        timeRenderer.SetXRange(time->first, time->last, false);
    }

    ReadLimits();

    // Points into the reference's own vector and is not owned. It is cleared on every read so that
    // the address of a reference no longer set is not kept.
    referenceSpectrum = nullptr;
    if (auto* reference = dynamic_cast<const ReferenceSpectrum*>(buffer->GetReference().get());
        reference != nullptr && reference->HasValues()) {
        referenceSpectrum = &reference->GetValues();
    }

    const double origin = buffer->GetXOrigin();
    // The origin expressed in lines: -100 Hz at 0.5 Hz per line gives an offset of -200. A zero
    // step or a quotient that is not finite gives 0.
    const double offset = lineStep != 0.0 && std::isfinite(origin / lineStep) ? origin / lineStep : 0.0;
    amplitudeRenderer.XAxis().SetOffset(offset);
    phaseRenderer.XAxis().SetOffset(offset);

    // A new block drops what was derived from the last one.
    const BlockHeader& header = buffer->GetCurrentHeader();
    // The header's address is compared along with counter, time and line count, so a block that
    // differs in just one of them still counts as new. The address serves as an identity and is
    // not followed later.
    const BlockKey key{buffer->GetBlockCounter(), &header, header.timeStamp, header.lineCount};
    if (!(key == shownBlock) || buffer->IsChanged()) {
        shownBlock = key;
        ClearBlockValues();
    }
}

void CGraphSpectrum::ClearBlockValues()
{
    // -DBL_MAX means not yet computed. A real result cannot collide with it, because a root of a
    // sum of squares and a peak of absolute values are never negative.
    tot = -DBL_MAX;
    timeRms = -DBL_MAX;
    timePeak = -DBL_MAX;
    synchSplit.Reset();
    peakList.clear();
    peaksFound = false;
    // The table texts are built from the values dropped above, so their flags have to fall with
    // them.
    peakTableFilled = false;
    synchTableFilled = false;
    amplitudeCurve.Clear();
    minimumCurve.Clear();
    maximumCurve.Clear();
    referenceCurve.Clear();
    phaseCurve.Clear();
}

// Compares and stores in one step: a second call without a change in between returns false. A
// caller that gets true must therefore carry the set-up through, or the difference is lost.
bool CGraphSpectrum::SettingsChanged()
{
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    const DataCellTypeParam& settings = buffer->GetCurrentSettings();
    const bool changed = !axesSetUp || !SettingsRecordsEqual(graph, shownGraphSettings) ||
                         !settings.IsSameDefinition(shownSettings) || shownStep != lineStep ||
                         shownOrigin != buffer->GetXOrigin();
    axesSetUp = true;
    shownGraphSettings = graph;
    shownSettings = settings;
    shownStep = lineStep;
    shownOrigin = buffer->GetXOrigin();
    return changed;
}

void CGraphSpectrum::BuildCurves()
{
    CGraphDynamic::BuildCurves();
    if (buffer == nullptr) {
        return;
    }
    GraphSettings graph = buffer->GetMeasSettings().extended;
    if (orderMode != 0) {
        xName = L"ord";
        xLabel = L"ord";
        const double factor = lineStep > 0.0 && std::isfinite(lineStep) ? lineStep : 1.0;
        amplitudeRenderer.XAxis().SetGain(factor);
        phaseRenderer.XAxis().SetGain(factor);
        // Densities have no meaning over orders: only amplitude or power spectra.
        if (!GraphSettings::IsBinaryOption(graph.fftOutput)) {
            // The corrected choice is written back to the buffer before SettingsChanged compares,
            // so that the buffer's settings and the axis set-up agree.
            graph.fftOutput = 0;
            buffer->SetExtraSettings(graph);
        }
    } else {
        xName = L"f";
        xLabel = GetFrequencyUnitText();
        // One line in the unit shown: with 0.5 Hz per line and a unit factor of 60, a line is 30
        // units wide. A product of 0 or one that is not finite falls back to a gain of 1.
        const double factor = GetFrequencyUnitFactor() * lineStep;
        amplitudeRenderer.XAxis().SetGain(factor != 0.0 && std::isfinite(factor) ? factor : 1.0);
        phaseRenderer.XAxis().SetGain(factor != 0.0 && std::isfinite(factor) ? factor : 1.0);
    }
    // The names and gains above are refreshed on every call; the costlier set-up below, which also
    // discards the block's values, waits for a real difference.
    if (!SettingsChanged()) {
        return;
    }

    // Two-sided spectra are always linear; any other kind than 1 counts as linear.
    const AxeMetrics xKind = graph.axisX == 1 && !IsTwoSided() ? AxeMetrics::log : AxeMetrics::lin;
    amplitudeRenderer.XAxis().SetScaleKind(xKind);
    phaseRenderer.XAxis().SetScaleKind(xKind);

    const DataCellTypeParam& settings = buffer->GetCurrentSettings();
    AxeSettings amplitude;
    amplitude.definition = &settings;
    amplitude.unitsTypeRecord = &graph;
    amplitude.rangeMode = graph.scaleMode == 1 ? RangeFixed : RangeData;
    amplitude.top = graph.value7 > 0.0 ? graph.value7 : 1.0;
    // Only 0 to 2 are cast to the scale kind; other stored numbers fall back to linear rather than
    // becoming an unknown enumerator.
    amplitude.scaleKind = graph.axisY >= 0 && graph.axisY <= 2 ? static_cast<AxeMetrics>(graph.axisY) : AxeMetrics::lin;
    amplitude.dynamicRange = graph.rangeDb;
    amplitude.densityKind = orderMode != 0 ? std::min(graph.fftOutput, 1) : graph.fftOutput;
    amplitude.displayUnit = graph.graphUnit;
    amplitudeRenderer.YAxis().ConfigureAmplitude(amplitude);

    // The time signal keeps the amplitude's definition and unit but is drawn linear, fitted to its
    // data and without a density, whatever the spectrum's axis settings say.
    AxeSettings signal = amplitude;
    signal.rangeMode = RangeData;
    signal.scaleKind = AxeMetrics::lin;
    signal.densityKind = 0;
    timeRenderer.YAxis().ConfigureSignal(signal);
    phaseRenderer.SetPhaseAxis(globals.phaseRange);

    amplitudeLabel = noUnit ? std::wstring() : amplitudeRenderer.YAxis().Title();
    if (!noUnit) {
        unitText = timeRenderer.YAxis().Title();
    }

    // Amplitude and phase x axes share one feedback on the buffer's view state, so a zoom made in
    // one view holds in the other. The time axis has a feedback of its own on the time window,
    // which may be null.
    frequencyFeedback.SetTarget(&buffer->GetViewState(), false);
    frequencyFeedback.SetAxes(&amplitudeRenderer.XAxis(), &phaseRenderer.XAxis());
    timeFeedback.SetTarget(TimeWindow(), false);
    timeFeedback.SetAxes(&timeRenderer.XAxis());
    amplitudeFeedback.SetAxes(&amplitudeRenderer.YAxis());
    phaseFeedback.SetAxes(&phaseRenderer.YAxis());
    timeOrdinateFeedback.SetAxes(&timeRenderer.YAxis());
    amplitudeRenderer.XAxis().SetFeedback(&frequencyFeedback);
    phaseRenderer.XAxis().SetFeedback(&frequencyFeedback);
    timeRenderer.XAxis().SetFeedback(&timeFeedback);
    amplitudeRenderer.YAxis().SetFeedback(&amplitudeFeedback);
    phaseRenderer.YAxis().SetFeedback(&phaseFeedback);
    timeRenderer.YAxis().SetFeedback(&timeOrdinateFeedback);

    // Curves converted for the former axis set-up would otherwise be drawn in the wrong unit
    // against the new axes.
    ClearBlockValues();
}

void CGraphSpectrum::Recompute()
{
    CGraphDynamic::Recompute();
    // The values of a block are kept until the next one: the refresh timer recomputes without
    // new data as well.
    if (buffer != nullptr && buffer->IsChanged()) {
        ClearBlockValues();
    }
    if (!HasData()) {
        averagingText.clear();
        speedText.clear();
        // Without data the automatic ranges start afresh, so the next block is not scaled by what
        // was shown before.
        amplitudeRenderer.YAxis().ResetAutoRange();
        timeRenderer.YAxis().ResetAutoRange();
        ClearBlockValues();
        return;
    }
    BuildAveragingText();
    BuildSpeedText();
    if (orderMode != 0) {
        // Turns the order step into a frequency step: at a speed of 25 Hz, 0.1 order per line
        // gives 2.5 Hz. ConvertCurves and GetSynchSplit calculate with this step.
        lineStep = GetShownSpeed() * buffer->GetCurrentSettings().GetOrderStep();
    }
}

// ---- per-block values ---------------------------------------------------------------------------------

void CGraphSpectrum::ConvertCurves()
{
    // Needs a buffer; GetAmplitudeCurve and DrawCurves test for one before they lead here.
    const int n = GetLineCountShown();
    const double* values = SpectrumArray(0);
    LineWindow& window = buffer->GetViewState();
    SignalAnalysis::Integration::AmplitudeRequest request;
    // This count is the conversion order of the y axis, not a number of lines; the lines are
    // counted in the source below. Origin and step give the conversion the frequency of a line.
    request.count = amplitudeRenderer.YAxis().ConversionOrder();
    request.f0 = buffer->GetXOrigin();
    request.df = lineStep;
    const CurveSource source{values, n, buffer->GetBlockCounter(), 0, 0};

    // True when the curve was converted anew. The searches, the data range and the reset of the
    // peaks depend on it, so redrawing an unchanged block skips them.
    const bool rebuilt = amplitudeCurve.Update(source, request);
    const double* maximum = SpectrumArray(3);
    std::optional<SpectrumMaximum> found;
    if (rebuilt) {
        ++computeCounts.amplitudeConversions;
        // With a maximum spectrum the largest amplitude is taken from that curve further down, so
        // this search is then needed only to place the auto cursor.
        if (maximum == nullptr || autoCursor != 0) {
            ++computeCounts.maximumSearches;
            found = SearchSpectrumMaximum(amplitudeCurve.Result(), n, maxSearchFirst);
            largestAmplitude = found ? found->value : 0.0;
        }
        largestReference = 0.0;
        if (referenceSpectrum != nullptr && !referenceSpectrum->empty()) {
            const int m = static_cast<int>(referenceSpectrum->size());
            // The same request is used, so that the reference is in the unit of the curve. Its own
            // length m counts here, which may differ from n.
            referenceCurve.Update({referenceSpectrum->data(), m, 0, 0, 0}, request);
            if (auto r = SearchSpectrumMaximum(referenceCurve.Result(), m, maxSearchFirst)) {
                largestReference = r->value;
            }
        }
        peakList.clear();
        peaksFound = false;
        peakTableFilled = false;
    }
    if (const double* minimum = SpectrumArray(2)) {
        minimumCurve.Update({minimum, n, buffer->GetBlockCounter(), 0, 0}, request);
    }
    if (maximum != nullptr) {
        const bool maxRebuilt = maximumCurve.Update({maximum, n, buffer->GetBlockCounter(), 0, 0}, request);
        if (rebuilt || maxRebuilt) {
            if (auto m = SearchSpectrumMaximum(maximumCurve.Result(), n, maxSearchFirst)) {
                largestAmplitude = m->value;
            }
        }
    }
    if (rebuilt) {
        // Has to follow the maximum spectrum, which may have replaced largestAmplitude. The larger
        // of curve and reference sets the top, so neither is cut off on a range fitted to the
        // data.
        amplitudeRenderer.YAxis().SetDataRange(0.0, std::max(largestAmplitude, largestReference));
    }
    // Covers the lines between window.min and window.max, and the result is kept until tot is
    // reset. By the formula of SpectrumOverall, two lines of 3 and 4 with a factor of 1.5 give
    // √(25 / 1.5), about 4.08.
    if (tot == -DBL_MAX) {
        ++computeCounts.overall;
        tot = SpectrumOverall(amplitudeCurve.Result(), n, window.min, window.max,
                              buffer->GetCurrentSettings().GetWindowBandwidthFactor());
    }
    if (autoCursor != 0 && found && found->index > 0) {
        window.cursor = maxSearchFirst + found->index;
        window.FollowCursor();
    }
}

const double* CGraphSpectrum::GetAmplitudeCurve()
{
    if (buffer == nullptr) {
        return nullptr;
    }
    ConvertCurves();
    return amplitudeCurve.Result();
}

double CGraphSpectrum::GetOverall()
{
    // Called for its side effect of bringing tot up to date. Without a buffer nothing is computed
    // and tot may still be -DBL_MAX.
    GetAmplitudeCurve();
    return tot;
}

const std::vector<SpectrumPeak>& CGraphSpectrum::GetPeaks()
{
    // The curve is fetched before peaksFound is tested, because a new conversion clears that flag;
    // the other way round, peaks of the previous curve could be returned.
    if (const double* curve = GetAmplitudeCurve(); !peaksFound && curve != nullptr) {
        ++computeCounts.peakSearches;
        peakList = FindSpectrumPeaks(curve, GetLineCountShown());
        // A flag of its own is needed because a flat curve has no peaks, and an empty list alone
        // would be searched again on every call.
        peaksFound = true;
    }
    return peakList;
}

const SignalAnalysis::SynchEnergySplit& CGraphSpectrum::GetSynchSplit()
{
    // Fetching the curve also updates tot, which is handed to Compute below.
    const double* curve = GetAmplitudeCurve();
    if (!synchSplit.computed && curve != nullptr) {
        ++computeCounts.synchSplits;
        const int n = GetLineCountShown();
        // The half band comes from the wider of the two band settings: 3 lines against 2 Hz at 0.5
        // Hz per line (4 lines) gives (4 + 1) / 2 = 2 in whole numbers.
        synchSplit.Compute(curve, n, tot, buffer->GetXOrigin(), lineStep, GetShownSpeed(), globals.utilityFreq,
                           buffer->GetCurrentSettings().GetWindowBandwidthFactor(),
                           SynchHalfBand(globals.bandLines, globals.bandHz, lineStep));
        synchSplit.computed = true;
    }
    return synchSplit;
}

// RMS and peak of the samples inside the band min to max of the time window. Samples of 3 and -4
// give an RMS of √12.5, about 3.54, and a peak of 4. The result is kept, so a moved band shows
// only after timeRms has been set back to -DBL_MAX.
void CGraphSpectrum::ComputeTimeStatistics()
{
    if (timeRms != -DBL_MAX) {
        return;
    }
    ++computeCounts.timeStatistics;
    int count = 0;
    const double* samples = TimeSamples(count);
    const LineWindow* window = TimeWindow();
    double sum = 0.0;
    double peak = 0.0;
    int used = 0;
    if (samples != nullptr && window != nullptr) {
        for (int i = std::max(window->min, 0); i <= std::min(window->max, count - 1); ++i) {
            // No-value markers and values that are not finite are left out of the sum and of the
            // divisor, so gaps do not pull the RMS down.
            if (std::isfinite(samples[i]) && std::fabs(samples[i]) < FLT_MAX) {
                sum += samples[i] * samples[i];
                peak = std::max(peak, std::fabs(samples[i]));
                ++used;
            }
        }
    }
    // An empty band stores 0, which also marks the statistics as done.
    timeRms = used > 0 ? std::sqrt(sum / used) : 0.0;
    timePeak = peak;
}

// ---- views --------------------------------------------------------------------------------------------

void CGraphSpectrum::DrawCurves()
{
    // Dropped first, so that no view from an earlier drawing remains when there is no buffer or
    // the time view has no samples.
    view.reset();
    if (buffer == nullptr) {
        return;
    }
    if (IsTimeView()) {
        DrawTimeView();
    } else if (IsPhaseView()) {
        DrawPhaseView();
    } else {
        DrawAmplitudeView();
    }
}

void CGraphSpectrum::DrawAxesAndGrid(SignalWindowProporcional& renderer, bool grid)
{
    gui::MemoryDc& dc = MemoryDc();
    const gui::Rect plot = renderer.PlotRect();
    // The previous font is put back at the end, because later drawing uses the same device
    // context.
    const gui::Font old = dc.Select(*smallFont);
    renderer.DrawXAxis(dc, plot);
    // The phase and time windows get their y axis and grid regardless; for the amplitude window
    // plotOption decides, as it does in LayoutPlot.
    if (plotOption || &renderer != &amplitudeRenderer) {
        renderer.DrawYAxis(dc, plot);
        // Emphasised tick lines always; the plain ones (every tick of a linear axis) only with
        // the grid setting.
        renderer.DrawXGrid(dc, plot, grid);
        renderer.DrawYGrid(dc, plot, grid);
    }
    dc.Select(old);
}

void CGraphSpectrum::DrawAmplitudeView()
{
    gui::MemoryDc& dc = MemoryDc();
    LineWindow& window = buffer->GetViewState();
    view = std::make_unique<ViewDynamics>(window, amplitudeRenderer);
    // Must run before the x window is applied and the axes are drawn: it may move the cursor and
    // the visible lines with it, and it sets the range of the y axis.
    ConvertCurves();
    ApplyXWindow();
    const int n = GetLineCountShown();
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    const int kind = GetCursorKind();
    DrawAxesAndGrid(amplitudeRenderer, globals.graphGrid && kind == SPECTRUM_CURSOR_SINGLE);

    amplitudeRenderer.ClipToPlot(dc);
    // The inner max keeps the upper bound at 0 for an empty block; std::clamp is undefined when
    // its upper bound lies below the lower one.
    const int first = std::clamp(window.first, 0, std::max(n - 1, 0));
    const int last = std::clamp(window.last, 0, std::max(n - 1, 0));
    const gui::Pen& curvePen = curveColours.empty() ? SpectrumMetrics().signalGeneral.pen : curveColours.front()->pen;
    const bool hasMin = SpectrumArray(2) != nullptr;
    const bool hasMax = SpectrumArray(3) != nullptr;
    if (n > 0) {
        // Spikes are drawn only for a lone curve; with a minimum or maximum spectrum all of them
        // become line series, the block's own curve last so that it lies on top.
        if (graph.graphLines == 1 && !hasMin && !hasMax) {
            amplitudeRenderer.DrawSpikes(dc, curvePen, amplitudeCurve.Result(), first, last);
        } else {
            const gui::Pen& secondary = SpectrumMetrics().signalGeneral.contrastPen;
            if (hasMax) {
                amplitudeRenderer.DrawSeries(dc, secondary, maximumCurve.Result(), first, last);
            }
            if (hasMin) {
                amplitudeRenderer.DrawSeries(dc, secondary, minimumCurve.Result(), first, last);
            }
            amplitudeRenderer.DrawSeries(dc, curvePen, amplitudeCurve.Result(), first, last);
        }
        // A reference of another resolution would stand at the wrong frequencies.
        if (referenceSpectrum != nullptr && static_cast<int>(referenceSpectrum->size()) == n &&
            referenceCurve.Result() != nullptr) {
            amplitudeRenderer.DrawSeries(dc, SpectrumMetrics().graphPens.reference, referenceCurve.Result(), first, last);
        }
        DrawSpectrumCursor(amplitudeRenderer, amplitudeCurve.Result(), n, tot, L"Y");
        DrawBearingMarks();
        DrawPeakTable(amplitudeCurve.Result(), n);
        const std::int32_t type = buffer->GetCurrentSettings().GetEffectiveKind();
        // The range 47 to 51 already contains three of the envelope kinds, so IsEnvelopeKind adds
        // 12, 13 and 14 here.
        const bool excluded = type == 7 || type == 8 || (type >= 47 && type <= 51) || IsEnvelopeKind(type);
        if (graph.synchTable != 0 && !solo && !IsTwoSided() && !excluded) {
            DrawSynchTable(amplitudeCurve.Result(), n);
        }
        // The buffer's marker lists: labelled lines at their frequencies, level markers.
        DrawLabelledMarkers(amplitudeRenderer);
        DrawLevelMarkers(amplitudeRenderer);
        DrawLimits(n);
    }
    // The unit labels and the readout line are drawn without the plot's clipping.
    amplitudeRenderer.ClearClip(dc);
    const gui::Font old = dc.Select(*smallFont);
    amplitudeRenderer.DrawXUnitLabel(dc, xLabel);
    if (plotOption) {
        amplitudeRenderer.DrawYUnitLabel(dc, amplitudeLabel);
    }
    dc.Select(old);
    DrawReadoutLine(amplitudeRenderer);
}

void CGraphSpectrum::ReadLimits()
{
    // The old checker's ranges point into the cache: it goes first.
    limitsChecker.reset();
    alarmDefinitions.Clear();
    limitsChecker = MakePointLimitsChecker(*buffer, 0, alarmDefinitions);
    // Stored here and meant to run at drawing time, so it reads the visible lines of that moment.
    // It gets both the stored values and the curve as shown, and it dereferences limitsChecker,
    // which DrawLimits tests beforehand.
    limitsCheck = [this](const SignalWindowDynamic& renderer, const double* shown, int count,
                         std::vector<std::vector<gui::Point>>& borders) {
        const LineWindow& window = buffer->GetViewState();
        return ComputeLimitBorders(limitsChecker->GetLimits(), renderer, SpectrumArray(0), shown, count, window.first,
                                   window.last, borders);
    };
}

void CGraphSpectrum::DrawLimits(int count)
{
    if (!limitsChecker || limitsChecker->GetLimits().empty()) {
        return;
    }
    DrawLimitBorders(amplitudeRenderer, amplitudeCurve.Result(), count);
    if (limitsUsable) {
        DrawStatusLine(amplitudeRenderer);
    }
}

void CGraphSpectrum::DrawPhaseView()
{
    gui::MemoryDc& dc = MemoryDc();
    LineWindow& window = buffer->GetViewState();
    view = std::make_unique<ViewDynamics>(window, phaseRenderer);
    ApplyXWindow();
    const int n = GetLineCountShown();
    SignalAnalysis::Integration::PhaseRequest request;
    // The phases follow the conversion order of the amplitude axis, since integrating a signal
    // shifts its phase as well as its amplitude.
    request.count = amplitudeRenderer.YAxis().ConversionOrder();
    request.wanted = request.count != 0 ? 1 : 0;
    phaseCurve.Update({SpectrumArray(1), n, buffer->GetBlockCounter(), 0, 0}, request);
    DrawAxesAndGrid(phaseRenderer, globals.graphGrid && GetCursorKind() == SPECTRUM_CURSOR_SINGLE);
    phaseRenderer.ClipToPlot(dc);
    // A block without phases still gets its axes and labels, only no curve and no cursor.
    if (n > 0 && phaseCurve.Result() != nullptr) {
        const int first = std::clamp(window.first, 0, n - 1);
        const int last = std::clamp(window.last, 0, n - 1);
        const gui::Pen& curvePen = curveColours.empty() ? SpectrumMetrics().signalGeneral.pen : curveColours.front()->pen;
        phaseRenderer.DrawSeries(dc, curvePen, phaseCurve.Result(), first, last);
        // An overall value of 0 keeps the total out of the readout, as it has no meaning for
        // phases.
        DrawSpectrumCursor(phaseRenderer, phaseCurve.Result(), n, 0.0, L"P");
    }
    phaseRenderer.ClearClip(dc);
    const gui::Font old = dc.Select(*smallFont);
    phaseRenderer.DrawXUnitLabel(dc, xLabel);
    phaseRenderer.DrawYUnitLabel(dc, GetDegreesLabel());
    dc.Select(old);
    DrawReadoutLine(phaseRenderer);
}

void CGraphSpectrum::DrawTimeView()
{
    gui::MemoryDc& dc = MemoryDc();
    LineWindow* window = TimeWindow();
    int count = 0;
    const double* samples = TimeSamples(count);
    if (window == nullptr || samples == nullptr) {
        return;
    }
    double low = DBL_MAX;
    double high = -DBL_MAX;
    // The range is taken over the whole block, not the visible part, so zooming and scrolling in
    // time leave the vertical scale alone.
    for (int i = 0; i < count; ++i) {
        if (std::isfinite(samples[i]) && std::fabs(samples[i]) < FLT_MAX) {
            low = std::min(low, samples[i]);
            high = std::max(high, samples[i]);
        }
    }
    // False when no sample was usable; the axis then keeps its former range instead of receiving
    // the two start values.
    if (low <= high) {
        timeRenderer.YAxis().SetDataRange(low, high);
    }
    // Brings the window in line with the samples before its limits are used for the x window, the
    // statistics and the curve.
    if (window->count != count) {
        window->Setup(count, buffer->GetCurrentSettings().GetSampleInterval(), 0.0);
        window->Clamp();
    }
    ApplyTimeWindow();
    view = std::make_unique<ViewDynamics>(*window, timeRenderer);
    ComputeTimeStatistics();
    DrawAxesAndGrid(timeRenderer, globals.graphGrid);

    timeRenderer.ClipToPlot(dc);
    const gui::Pen& curvePen = curveColours.empty() ? SpectrumMetrics().signalGeneral.pen : curveColours.front()->pen;
    // Count is at least 1 here, because TimeSamples returns null for an empty array, so the clamp
    // bounds are in order.
    const int first = std::clamp(window->first, 0, count - 1);
    const int last = std::clamp(window->last, 0, count - 1);
    timeRenderer.DrawSeries(dc, curvePen, samples, first, last);
    // A transient or exponential time window of the measurement.
    if (const MeasWindow* measWindow = buffer->GetCurrentSettings().GetWindowConst()) {
        DrawTimeWindow(timeRenderer, *measWindow, last);
    }
    // A cursor outside the band is neither drawn nor read out.
    const bool cursorInside = window->cursor >= window->min && window->cursor <= window->max;
    if (cursorShown && cursorInside) {
        timeRenderer.DrawVerticalLineWithPen(dc, SpectrumMetrics().graphPens.cursor, window->cursor);
    }
    timeRenderer.ClearClip(dc);
    const gui::Font old = dc.Select(*smallFont);
    timeRenderer.DrawXUnitLabel(dc, timeUnitText);
    timeRenderer.DrawYUnitLabel(dc, unitText);
    dc.Select(old);
    // The band's upper end alone does not bound the array, so the cursor is also held below count
    // before it indexes the samples. The readout still appears when cursorShown is off, since that
    // flag governs just the line.
    if (cursorInside && window->cursor < count) {
        DrawSingleReadout(timeRenderer, window->cursor, samples[window->cursor], timeRms, timePeak, L"Y");
        DrawReadoutLine(timeRenderer);
    }
}

}  // namespace k6120
