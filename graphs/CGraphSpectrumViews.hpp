#pragma once

#include "graphs/AxeFeedback.hpp"
#include "graphs/CGraphSpectrum.hpp"
#include "graphs/SignalWindow.hpp"
#include "instrument/GraphSettings.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The spectrum graph of the trend display: besides the amplitude and phase views of the spectrum
// graph, the stored spectra of the buffer's history in a time window as a cascade (waterfall) or
// as a spectrograph (a colour map over time, speed or block number). The stack of stored spectra
// is read from the data file only when its key (conversion, line step, origin, time window)
// changes; a new z kind sorts it again without reading. The buffer is not owned; every operation
// runs with its lock held.
namespace k6120 {

// The views of the graph settings.
enum SpecView : std::int32_t {
    SpecViewAmplitude = 0,
    SpecViewWaterfall = 1,
    SpecViewFlat = 2,
    SpecViewPhase = 3,
};

// What the history (z) axis counts.
enum AxisZ : std::int32_t {
    AxisZTime = 0,
    AxisZSpeed = 1,
    AxisZRegular = 2,
};

// Which end of the history stands in front of the cascade.
enum OrderZ : std::int32_t {
    OrderZFirstInFront = 0,
    OrderZLastInFront = 1,
};

// The stored blocks a stack of about `wanted` spectra takes from blocks first … last: positions
// first + k × step with step = (last - first + 1) / wanted (at least 1), rounded half up; once the
// next position would pass last, last itself ends the list, so the newest block is always in it.
// Empty for first < 0 or last < first.
std::vector<std::int32_t> CascadeSampleBlocks(std::int32_t first, std::int32_t last, std::int32_t wanted);

// The history range of the speed kind: a reversed range becomes [0, 1]; a high end of 0 becomes 1;
// a span below a tenth of the high end widens by a twentieth of it on each side; the low end is
// at least 0.
void WidenSpeedRange(double& low, double& high);

// low … high moved into fullLow … fullHigh with its width kept (the full range when wider).
void ClampRangeKeepWidth(double& low, double& high, double fullLow, double fullHigh);

class CGraphSpectrumViews : public CGraphSpectrum {
public:
    // One stored spectrum of the stack.
    struct StackEntry {
        std::int32_t lineCount = 0;
        double time = 0.0;   // seconds since the history start
        double speed = 0.0;  // Hz
        std::int32_t historyIndex = 0;
        std::vector<double> values;
    };
    // What the stack was built for; another key builds it anew. Besides the conversion, the axis
    // and the time window, the "cascade spectra" setting: a new count takes effect at once.
    struct StackKey {
        std::int32_t conversion = 0;
        double lineStep = 0.0;
        double origin = 0.0;
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        std::int32_t spectra = 0;
        bool operator==(const StackKey&) const = default;
    };

    CGraphSpectrumViews();
    ~CGraphSpectrumViews() override;

    bool HasSpectrumCursor() override;
    bool IsTimeView() override;
    bool IsPhaseView() override;

    bool HasZAxis() override;
    bool CanZoomInY() override;
    bool CanZoomOutY() override;
    bool CanMoveUpY() override;
    bool CanMoveDownY() override;
    bool CanZoomInZ() override;
    bool CanZoomOutZ() override;
    bool CanMoveDownZ() override;
    bool CanMoveUpZ() override;
    void ZoomInY() override;
    void ZoomOutY() override;
    void MoveUpY(int step) override;
    void MoveDownY(int step) override;
    void ZoomInZ() override;
    void ZoomOutZ() override;
    void MoveDownZ() override;
    void MoveUpZ() override;
    void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) override;
    void ReadBuffer() override;
    void BuildCurves() override;
    void DrawCurves() override;
    bool HasData() override;
    bool DrawsOverMessage() override;
    // a … b in history-axis values becomes the visible history range (and, in the time kind,
    // the time window); then the graph is drawn again and the linked graphs follow.
    void SetTimeRange(double from, double to) override;
    void ResetViewState() override;

    // The view of the graph settings (amplitude for anything unknown).
    int GetView() const;
    // The z kind of the graph settings (time for anything unknown).
    int GetZKind() const;
    // Builds the stack when its key changed and sorts it for the z kind; answers whether the data
    // file was read.
    bool UpdateStack();
    // The z of the shown block: its time, speed or history position; the middle of the visible
    // range without data.
    double CurrentZ() const;

    SignalWindow3DProporcional cascadeRenderer;
    SignalWindowFlat flatRenderer;
    AxeFeedbackTrend historyFeedback;
    bool historyAvailable = false;
    std::uint64_t timeFrom = 0;
    std::uint64_t timeTo = 0;
    double visibleLow = 0.0;
    double visibleHigh = 1.0;
    double fullLow = 0.0;
    double fullHigh = 1.0;
    // One entry per stack entry: the z position and the value at the cursor line.
    std::vector<double> stackZ;
    std::vector<double> stackCursorValues;
    std::int32_t zKind = -1;
    bool stackValid = false;
    bool stackSorted = false;
    double stackMaximum = 0.0;
    StackKey stackKey;
    std::vector<StackEntry> stack;

    // What tests and benchmarks read: stored blocks read for the stack, blocks that failed to
    // read, the history indices in the order the last cascade drew them, and whether the last
    // frame showed the no-data picture.
    int stackBlockReads = 0;
    int stackReadFailures = 0;
    std::vector<std::int32_t> cascadeDrawOrder;
    bool noDataShown = false;

protected:
    // The buffer holds a shown block (the base answers "has data" always, for the history views).
    bool HasBlock() const;
    bool IsStackView() const;
    void BuildStack(const StackKey& key);
    void SortStack(int kind);
    // The visible range follows the time window, in seconds since the history start.
    void VisibleFromTimeWindow();
    void KeepCurrentInView();
    void DrawCascadeView();
    void DrawFlatView();
    void DrawDepthLabels();
    void ConfigureCascadeAxis();
    std::wstring StackReadout();
    std::vector<TraceRef> StackTraces() const;
    // Seconds since the history start of the stack entry at z; -1 for none.
    double SecondsOfZ(double z) const;

private:
    // The settings the cascade's amplitude axis was last set up for.
    GraphSettings cascadeGraphSettings;
    DataCellTypeParam cascadeSettings;
    bool cascadeAxisSetUp = false;
};

}  // namespace k6120
