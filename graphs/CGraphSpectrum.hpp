#pragma once

#include "analysis/SynchEnergySplit.hpp"
#include "graphs/AxeFeedback.hpp"
#include "graphs/CGraphDynamic.hpp"
#include "graphs/CurveCache.hpp"
#include "expr/AlarmDefinition.hpp"
#include "expr/LimitsChecker.hpp"
#include "graphs/SignalWindow.hpp"
#include "graphs/TextGrid.hpp"
#include "instrument/GraphSettings.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <array>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The per-block values of the spectrum graph, kept apart from its window so that they can be
// computed once per block and checked alone: the overall value `tot` of the amplitude curve, the
// maximum search, the peak list of the peak table, the half band of the synch table and the
// frequencies of the bearing marks. Amplitudes are display values; the no-value marker (DBL_MAX
// and anything at or above FLT_MAX) never wins a search and never becomes a peak.
namespace k6120 {

struct BearingSelection;

inline constexpr int SPECTRUM_PEAK_COUNT = 5;

// A row of the peak table: a line of the amplitude curve and its value.
struct SpectrumPeak {
    std::int32_t line = 0;
    double value = 0.0;
};

// The local maxima of the curve over all its lines (above the left neighbour, not below the right
// one), at most 5, largest first (equal values: the lower line first). The first line counts when
// it is above the second; the last line when it is above its left neighbour and not below the
// smallest peak kept so far. A flat curve has no peak.
std::vector<SpectrumPeak> FindSpectrumPeaks(const double* values, int count);

// √(Σ values[i]² over lowest … highest (clamped to the curve) / the window's noise-bandwidth
// factor); 0 for an empty range or a factor that is not above 0.
double SpectrumOverall(const double* values, int count, int lowest, int highest, double windowFactor);

// The largest value from line `first` on: its value and its index counted from `first`; none
// without a line that holds a value.
struct SpectrumMaximum {
    double value = 0.0;
    int index = 0;
};
std::optional<SpectrumMaximum> SearchSpectrumMaximum(const double* values, int count, int first);

// Half band in lines of the synch split: (max(band lines, round(band Hz / line step)) + 1) / 2.
int SynchHalfBand(int bandLines, double bandHz, double lineStep);

// A labelled bearing mark: its label, its frequency in Hz, and whether its value is shown.
struct BearingMark {
    const wchar_t* label = L"";
    double frequency = 0.0;
    bool valueShown = true;
};

// The five marks "FTF", "SPEED", "BSF2", "BPFO", "BPFI" of a bearing at the block's speed (Hz),
// or, when that is not above 0, at the cursor's frequency (whose SPEED value is then not shown).
// None for a selection without a bearing.
std::optional<std::array<BearingMark, 5>> SpectrumBearingMarks(const BearingSelection& bearing, double blockSpeed,
                                                                 double cursorFrequency);


// ---- cursor kinds ---------------------------------------------------------------------------------

// The cursor kinds of the graph settings.
enum SpectrumCursorKind : std::int32_t {
    SPECTRUM_CURSOR_SINGLE = 0,
    SPECTRUM_CURSOR_HARMONIC = 1,
    SPECTRUM_CURSOR_SIDEBAND = 2,
    SPECTRUM_CURSOR_DELTA = 3,
    SPECTRUM_CURSOR_PERIODIC = 4,
};

// The cursor of a two-sided spectrum (x origin below 0) has a twin mirrored about the centre line
// count / 2; a one-sided spectrum has centre 0 and the twin on the cursor itself.
struct SpectrumMirror {
    std::int32_t centre = 0;
    std::int32_t mirrored = 0;
};
SpectrumMirror MirrorSpectrumCursor(std::int32_t cursor, std::int32_t lineCount, bool twoSided);

// The fractional lines of the harmonics 2 … count of the cursor: k × x(cursor) mapped back through
// the x axis' value chain (so that a shifted axis keeps harmonics of the frequency, not of the line).
// The series ends at the first line below 0 or beyond lastVisible.
std::vector<double> SpectrumHarmonicLines(const Axe& xAxis, std::int32_t cursor, int count, std::int32_t lastVisible);

// The sidebands centre ± k × delta (k = 1 … count) kept inside low … high: each direction ends at its
// first line outside. Lower ones first, nearest first; then the upper ones.
std::vector<std::int32_t> SpectrumSidebandLines(std::int32_t centre, std::int32_t delta, int count, std::int32_t low,
                                                std::int32_t high);

// The half of the spectrum a cursor's sidebands stay in: 0 … centre line left of the centre,
// centre … lastVisible from it on; 0 … lastVisible on a one-sided spectrum.
void SpectrumSidebandHalf(std::int32_t cursor, const SpectrumMirror& mirror, bool twoSided, std::int32_t lastVisible,
                          std::int32_t& low, std::int32_t& high);

// The delta step of a key press: (repeat / 5 + 1) × max(1, visible lines / plot width), or
// (repeat / 5 + 1) without a plot width.
int SpectrumDeltaStep(int repeatCount, int visibleLines, int plotWidth);

// What the cursor readout line is built from. The axes turn lines and values into the texts the
// axes show; values are the curve's at the cursor and at its mirrored twin.
struct SpectrumReadoutInput {
    const Axe* xAxis = nullptr;
    const Axe* yAxis = nullptr;
    std::wstring xName;                 // "f" or "ord"
    std::wstring valueLabel;            // "Y" or "P"
    std::int32_t cursor = 0;
    std::int32_t mirrored = 0;          // equal to the cursor: no twin
    double value = 0.0;
    double mirroredValue = 0.0;
    std::int32_t delta = 0;             // lines
    double overall = 0.0;               // tot; 0 or below: not shown
    double band = 0.0;                  // b of the delta kind
    double speed = 0.0;                 // Hz
    double frequencyUnitFactor = 1.0;
    bool orderMode = false;
    bool showDelta = false;
    bool showMirrored = false;
    // Phase values (degrees) print in the global phase range as "%+.1f".
    bool phase = false;
};

// "f=…; [d=… | ord=…; ]Y=…[; tot=…]" of the single, harmonic, sideband and periodic kinds, with
// "a/b" pairs for a shown mirrored twin.
std::wstring BuildSpectrumReadout(const SpectrumReadoutInput& in);
// "f=…; [ord=…; ]d=…; b=…; tot=…" of the delta kind.
std::wstring BuildSpectrumDeltaReadout(const SpectrumReadoutInput& in);

// ---- the graph --------------------------------------------------------------------------------------

// How often each per-block value was computed: a redraw without a new block computes none.
struct SpectrumComputeCounts {
    int amplitudeConversions = 0;
    int overall = 0;
    int maximumSearches = 0;
    int peakSearches = 0;
    int synchSplits = 0;
    int timeStatistics = 0;
};

// The live graph of a spectrum measurement: the current block of a spectrum buffer as amplitude,
// phase or time view, with the cursor kinds, the peak and synch tables and the bearing marks.
// The converted curves and the values derived from them are computed once per block. The buffer
// is not owned; every operation runs with its lock held.
class CGraphSpectrum : public CGraphDynamic {
public:
    CGraphSpectrum();
    ~CGraphSpectrum() override;

    // ---- added operations ---------------------------------------------------------------------
    virtual bool HasSpectrumCursor();
    virtual bool IsTimeView();
    virtual bool IsPhaseView();

    // ---- operations of the base -----------------------------------------------------------------
    void Init() override;
    void StopAutoCursor(bool alsoLinked) override;
    bool IsAutoCursor() override;
    bool CanDecreaseDelta() override;
    bool CanIncreaseDelta() override;
    bool CanCursorRight() override;
    bool CanCursorLeft() override;
    bool CanZoomInX() override;
    bool CanZoomOutX() override;
    bool CanZoomInY() override;
    bool CanZoomOutY() override;
    bool CanMoveLeftX() override;
    bool CanMoveRightX() override;
    bool CanMoveUpY() override;
    bool CanMoveDownY() override;
    void SpareNotify() override;
    double* GetCursorData() override;
    SignalWindow* GetCursorRenderer() override;
    std::int32_t* GetCursorPtr() override;
    std::int32_t* GetBandCursorPtr() override;
    int GetBandMax() override;
    int GetBandMin() override;
    std::wstring GetBandLabel() override;
    SignalWindow* GetBandRenderer() override;
    void FollowBandCursor() override;
    LineWindow* GetBandWindow() override;
    void GetBandWindowInfo(int& first, int& last, int& pixels) override;
    void CursorLeft(int repeatCount) override;
    void CursorRight(int repeatCount) override;
    void DecreaseDelta(int step) override;
    void IncreaseDelta(int step) override;
    void ZoomOutX() override;
    void ZoomInX() override;
    void MoveLeftX(int step) override;
    void MoveRightX(int step) override;
    void ZoomInY() override;
    void ZoomOutY() override;
    void MoveUpY(int step) override;
    void MoveDownY(int step) override;
    void ApplyXWindow() override;
    bool HasBand() override;
    void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) override;
    void Recompute() override;
    void ReadBuffer() override;
    void BuildCurves() override;
    void DrawCurves() override;

    // ---- cursor and readout (CGraphSpectrum_Cursor.cpp) -----------------------------------------
    // The cursor kind of the graph settings (0 … 4; anything else is single).
    int GetCursorKind() const;
    // The cursor, its marks and the readout line over the curve (amplitude or phase view).
    void DrawSpectrumCursor(SignalWindowProporcional& renderer, const double* values, int count, double overall,
                            const std::wstring& valueLabel);
    // The readout text of the cursor over the curve; the mirrored twin and the delta when asked.
    std::wstring BuildCursorReadout(const SignalWindowDynamic& renderer, const double* values, int count,
                                    const std::wstring& valueLabel, double overall, double speed, bool showDelta,
                                    bool showMirrored) const;
    // The band value b of the delta kind over the curve.
    double DeltaBandValue(const double* values, int count) const;

    // ---- per-block values (read by tests and the cascade views) -------------------------------
    // The overall value of the amplitude curve; computed on first use in a block.
    double GetOverall();
    const std::vector<SpectrumPeak>& GetPeaks();
    const SignalAnalysis::SynchEnergySplit& GetSynchSplit();
    // The amplitude curve in display units for the current block (converted on first use).
    const double* GetAmplitudeCurve();
    int GetLineCountShown() const;
    bool IsTwoSided() const;
    bool IsOrderMode() const { return orderMode != 0; }
    // The text of a table cell (tests and the screen's readouts).
    const TextGrid& GetPeakTable() const { return peakTable; }
    const TextGrid& GetSynchTable() const { return synchTable; }
    // The lines of the bearing marks last drawn, in label order FTF, SPEED, BSF2, BPFO, BPFI.
    const std::vector<double>& GetBearingMarkLines() const { return bearingMarkLines; }
    // The lines of the harmonic, sideband or delta marks last drawn (the mirrored cursor's first).
    const std::vector<double>& GetCursorMarkLines() const { return cursorMarkLines; }
    // The leader lines last drawn: table edge, corner above the peak, end (the corner when the peak
    // lies higher).
    const std::vector<std::array<gui::Point, 3>>& GetLeaderLines() const { return leaderLines; }

    SignalWindowProporcional amplitudeRenderer;
    SignalWindowProporcional phaseRenderer;
    SignalWindowProporcional timeRenderer;
    AxeFeedbackAbscissa frequencyFeedback;
    AxeFeedbackAbscissa timeFeedback;
    AxeFeedbackOrdinate amplitudeFeedback;
    AxeFeedbackOrdinate phaseFeedback;
    AxeFeedbackOrdinate timeOrdinateFeedback;
    std::wstring xName = L"f";
    double lineStep = 0.0;
    std::uint8_t orderMode = 0;
    std::int32_t mirrorCentre = 0;
    std::int32_t mirroredCursor = 0;
    std::int32_t maxSearchFirst = 0;
    std::uint8_t autoCursor = 0;
    AmplitudeCurveCache amplitudeCurve;
    AmplitudeCurveCache minimumCurve;
    AmplitudeCurveCache maximumCurve;
    AmplitudeCurveCache referenceCurve;
    PhaseCurveCache phaseCurve;
    double tot = -DBL_MAX;
    double timeRms = -DBL_MAX;
    double timePeak = -DBL_MAX;
    SignalAnalysis::SynchEnergySplit synchSplit;
    double largestAmplitude = 0.0;
    double largestReference = 0.0;
    std::wstring timeUnitText;
    std::wstring amplitudeLabel;
    const std::vector<double>* referenceSpectrum = nullptr;
    TextGrid peakTable;
    std::vector<SpectrumPeak> peakList;
    bool peaksFound = false;
    TextGrid synchTable;
    // The tables' texts are measured once per block (text layout is the dearest part of a redraw).
    bool peakTableFilled = false;
    bool synchTableFilled = false;
    SpectrumComputeCounts computeCounts;
    // N of the harmonic and sideband kinds; below 0 (the default) the graph template's "harmonic
    // lines" and "sideband lines" at the time of drawing.
    int harmonicCount = -1;
    int sidebandCount = -1;
    int HarmonicCount() const { return harmonicCount >= 0 ? harmonicCount : globalGraphProperties.harmonicLines; }
    int SidebandCount() const { return sidebandCount >= 0 ? sidebandCount : globalGraphProperties.sidebandLines; }

protected:
    // The time view's line window (the band), or none for a buffer of another kind.
    LineWindow* TimeWindow();
    const double* TimeSamples(int& count);
    // The spectrum arrays of the current block: values, phases, minimum, maximum (null when absent).
    const double* SpectrumArray(int which) const;

    void DrawAmplitudeView();
    void DrawPhaseView();
    void DrawTimeView();
    void ConvertCurves();
    void DrawAxesAndGrid(SignalWindowProporcional& renderer, bool grid);
    void DrawPeakTable(const double* curve, int count);
    void DrawSynchTable(const double* curve, int count);
    void DrawBearingMarks();
    void LayoutSynchTable();
    void ComputeTimeStatistics();
    bool SettingsChanged();
    void ClearBlockValues();
    // The table rectangle: the plot below the renderer's text line, above the margin.
    gui::Rect TableRect(const SignalWindow& renderer) const;

    // Time-view navigation (CGraphSpectrum_Navigation.cpp).
    void TimeCursorStep(bool right, int repeatCount);
    // The line window a key test asks about: the time window in the time view, else the spectrum's.
    const LineWindow* NavigatedWindow();
    void TimeZoomIn();
    void TimeZoomOut();
    void TimeScroll(bool right);
    void ApplyTimeWindow();

private:
    // The point's alarm limits drawn as borders over the amplitude view; rebuilt on every read, so
    // that graph command 26 shows a reloaded limits file.
    void ReadLimits();
    void DrawLimits(int count);
    std::unique_ptr<LimitsChecker> limitsChecker;
    AlarmDefinitionCache alarmDefinitions;

    std::vector<double> bearingMarkLines;
    std::vector<double> cursorMarkLines;
    std::vector<std::array<gui::Point, 3>> leaderLines;
    // What the axes were last set up for; a difference sets them up again.
    GraphSettings shownGraphSettings;
    DataCellTypeParam shownSettings;
    double shownStep = 0.0;
    double shownOrigin = 0.0;
    bool axesSetUp = false;
    // The block the per-block values belong to.
    struct BlockKey {
        std::int32_t counter = -1;
        const void* header = nullptr;
        std::uint64_t time = 0;
        std::int32_t lines = -1;
        bool operator==(const BlockKey&) const = default;
    };
    BlockKey shownBlock;
    std::int32_t maximumIndex = -1;
};

}  // namespace k6120
