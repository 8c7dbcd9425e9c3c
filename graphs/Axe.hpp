#pragma once

#include "graphs/AxeTicks.hpp"
#include "graphs/Transform.hpp"
#include "units/Unit.hpp"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One axis of a graph: turns measured values into display values, scale values and pixels
// through chains of transforms, chooses the shown range (held data range, current data range
// or a fixed one, rounded to nice numbers), keeps the full range that zooming and scrolling may
// not leave, and owns the tick list. Embedded by value in its owner, never copied. Renderers
// re-read the transform pointers after every call: a rebuild deletes the old chains.
namespace k6120 {

class AxeFeedbackI;
struct DataCellTypeParam;
struct GraphSettings;

// Scoped: an unscoped `log` would hide the C library's log() in this namespace.
enum class AxeMetrics : std::int32_t { lin = 0, log = 1, dB = 2 };

enum AxeRangeMode : std::int32_t { RangeHeld = 0, RangeData = 1, RangeFixed = 2 };

// Mantissa tables of the nice numbers (a decade's steps, ending with 10).
inline constexpr double NICE_MANTISSAS[] = {1, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10};
inline constexpr int NICE_MANTISSA_COUNT = 10;
inline constexpr double FINE_MANTISSAS[] = {1, 1.2, 1.6, 2, 2.4, 3, 4, 5, 6, 8, 10};
inline constexpr int FINE_MANTISSA_COUNT = 11;

double NiceCeil(double x, const double* table = NICE_MANTISSAS, int count = NICE_MANTISSA_COUNT);
double NiceFloor(double x, const double* table = NICE_MANTISSAS, int count = NICE_MANTISSA_COUNT);
// Widens by 10 % at each end, then rounds outwards on the nice mantissas; (0, 0) gives (0, 1).
void NiceRange(double& low, double& high);
// The smallest multiple of a step (half the dynamic range, 1..20 dB) strictly above trunc(x).
double StepCeil(double x, double n);
// Rounds up to 1, 1.5, 2, 3, … 10 times the decade.
double RoundUp15(double x);
// The nearest preferred number of the ISO R80 series in a bracket of 24/n entries (R10 for
// n < 3); n from 1 to 24.
double NiceR80(double x, int n);
// Digits after the point of x printed with at most max decimals, trailing zeros removed.
int EffectiveDecimals(double x, int max);
void MinimumSpanRange(double& low, double& high);
// The smallest 3·2^k above n.
int DoublingCount(int n, int flag);

// What a graph configures an axis from: the measurement definition, then the graph's scale
// settings. Without a units-type record the default detection applies.
struct AxeSettings {
    const DataCellTypeParam* definition = nullptr;
    const GraphSettings* unitsTypeRecord = nullptr;
    std::int32_t defaultUnitsType = 0;
    AxeRangeMode rangeMode = RangeFixed;
    double top = 1.0;
    AxeMetrics scaleKind = AxeMetrics::lin;
    double dynamicRange = 0.0;
    std::int32_t densityKind = 0;  // 0 none, 1 power, 2 amplitude density, 3 power density, 4 energy density
    Unit displayUnit{};            // none: the measurement's unit
    bool relativeDb = false;
};

class Axe {
public:
    Axe();
    ~Axe();
    Axe(const Axe&) = delete;
    Axe& operator=(const Axe&) = delete;

    void SetScaleKind(AxeMetrics kind, bool allowTopAnchored = false);
    void SetRangeMode(AxeRangeMode mode);
    void SetTickStyle(AxeTickStyle style);
    void SetAutoNice(bool on);
    void SetFixedTopRoundUp(bool on);
    void SetZeroBased(bool on);
    void SetShown(bool on);
    void SetPhase(bool on);
    void SetSquared(bool on);
    void SetGain(double gain);
    void SetOffset(double offset);
    void SetMargin(double margin);
    void SetDbReference(double reference);
    void SetDynamicRange(double range);
    void SetUnitFactor(double factor);
    void SetPixelExtent(int lowEnd, int highEnd);
    void SetPixelShift(int shift);
    void SetFixedTopExtra(double extra) { m_fixedTopExtra = extra; }
    void SetRelativeDb(bool on);
    void SetFeedback(AxeFeedbackI* feedback) { m_feedback = feedback; }

    void SetRange(double low, double high);
    void SetDataRange(double min, double max, double heldMin = DBL_MAX, double heldMax = DBL_MAX);
    void SetDataRangeRebuild(double min, double max, double heldMin = DBL_MAX, double heldMax = DBL_MAX);
    void ResetAutoRange();
    void SetIndexRange(std::int32_t first, std::int32_t last);
    void GetBaseRange(double& low, double& high) const;
    void OrderForGain(double& low, double& high) const;

    // Visible range, in scale units.
    void SetVisible(double low, double high);
    void SetVisibleAround(double centre, double fraction);
    void ScrollTo(double value);
    void SaveVisible();
    bool ZoomIn();
    void ZoomOut();
    void ZoomInAt(double value);
    void ZoomOutAt(double value);
    void ScrollDown();
    void ScrollUp();
    void FeedbackDrag(int fromPixel, int toPixel);
    void FeedbackZoom(int pixel, double factor);

    // Rebuilds the chains and shows the full range; zooming is lost.
    void ResetZoom();
    // Rebuilds the chains and keeps the zoomed part in proportion to the new full range.
    void Update();

    bool IsDrawable() const;
    double DbReference() const;
    // The display unit text, " / " and the dB reference with 3 significant digits.
    std::wstring ReferenceText() const;
    // The dB reference alone, 3 significant digits.
    std::wstring DbReferenceText() const;
    // A shown value back to the measured value; "no value" (DBL_MAX and above) passes unchanged,
    // and so does every value while the axis has no chain yet.
    double InverseValue(double value) const;

    // For the amplitude axis of spectra: units, conversion, detection and density scaling, texts,
    // then the range 0..top.
    void ConfigureAmplitude(const AxeSettings& settings);
    // For static trend values: as the amplitude axis without densities, linear.
    void ConfigureTrend(const AxeSettings& settings);
    // For signals shown symmetrically in the measurement's unit: -top..top.
    void ConfigureSignal(const AxeSettings& settings);

    const Unit& SignalUnit() const { return m_signalUnit; }
    const Unit& DisplayUnit() const { return m_displayUnit; }
    const std::wstring& SignalUnitText() const { return m_signalUnitText; }
    const std::wstring& DisplayUnitText() const { return m_displayUnitText; }
    const std::wstring& Title() const { return m_title; }
    int ConversionOrder() const { return m_conversionOrder; }
    double DensityFactor() const { return m_densityFactor; }
    double Offset() const { return m_offset; }
    bool Squared() const { return m_squared; }
    bool RelativeDb() const { return m_relativeDb; }
    double DbReferenceSetting() const { return m_dbReference; }
    double Margin() const { return m_margin; }

    void BuildTicks(const TextMeasure& measure);
    void BuildDurationTicks(const TextMeasure& measure);
    // Values are seconds after the base moment.
    void BuildDateTicks(const TextMeasure& measure, platform::FileTime base);

    AxeMetrics ScaleKind() const { return m_scaleKind; }
    AxeRangeMode RangeMode() const { return m_rangeMode; }
    AxeTickStyle TickStyle() const { return m_tickStyle; }
    bool TopAnchoredDb() const { return m_topAnchoredDb; }
    double Gain() const { return m_gain; }
    double UnitFactor() const { return m_unitFactor; }
    int LowEndPixel() const { return m_lowEndPixel; }
    int HighEndPixel() const { return m_highEndPixel; }
    int PixelShift() const { return m_pixelShift; }
    double FixedLow() const { return m_fixedLow; }
    double FixedHigh() const { return m_fixedHigh; }
    double HeldLow() const { return m_heldLow; }
    double HeldHigh() const { return m_heldHigh; }
    double VisibleLow() const { return m_visibleLow; }
    double VisibleHigh() const { return m_visibleHigh; }
    double FullLow() const { return m_fullLow; }
    double FullHigh() const { return m_fullHigh; }

    const Transform* ValueTransform() const { return m_valueTransform; }
    const Transform* DecibelTransform() const { return m_decibelTransform; }
    const Transform* ScaleTransform() const { return m_scaleTransform; }
    const Transform* PixelTransform() const { return m_pixelTransform; }
    const Transform* ValueToPixelTransform() const { return m_valueToPixelTransform; }

    AxeTicks& Ticks() { return m_ticks; }
    const AxeTicks& Ticks() const { return m_ticks; }

    // Automatic linear ranges never go above it.
    double upperCap = DBL_MAX;

private:
    template <class T, class... Args>
    T* Own(Args&&... args);
    void DeleteTransforms();
    void BuildChains();
    void RebuildScale();
    void AutoAdjust(double& low, double& high) const;
    void BuildPixelTransforms(double low, double high);
    void ClampShift(double& low, double& high) const;
    void ApplyVisible(double low, double high);
    void ZoomAbout(double centre);
    void DoubleAbout(double anchor);
    void CentreOn(double value);
    bool IsFull() const;
    bool IsLogKind() const { return m_scaleKind == AxeMetrics::log || m_scaleKind == AxeMetrics::dB; }
    template <class T>
    void SetAndRebuild(T& field, T value);

    AxeFeedbackI* m_feedback = nullptr;
    AxeMetrics m_scaleKind = AxeMetrics::lin;
    AxeRangeMode m_rangeMode = RangeFixed;
    AxeTickStyle m_tickStyle = TicksPlain;
    bool m_autoNice = true;
    bool m_fixedTopRoundUp = false;
    bool m_zeroBased = true;
    bool m_shown = true;
    bool m_phase = false;
    bool m_squared = false;
    bool m_relativeDb = false;
    bool m_topAnchoredDb = false;
    double m_gain = 1.0;
    double m_offset = 0.0;
    double m_margin = 1.0;
    double m_dbReference = 1.0;
    double m_dynamicRange = 0.0;
    double m_unitFactor = 1.0;
    int m_pixelShift = 0;
    int m_lowEndPixel = 0;
    int m_highEndPixel = 1;
    double m_dataLow = 0.0;
    double m_dataHigh = 0.9;
    double m_heldLow = DBL_MAX;
    double m_heldHigh = -DBL_MAX;
    double m_fixedLow = 0.0;
    double m_fixedHigh = 0.9;
    double m_visibleLow = 0.0;
    double m_visibleHigh = 0.0;
    double m_fullLow = 0.0;
    double m_fullHigh = 0.0;
    double m_savedLow = 0.0;
    double m_savedHigh = 0.0;
    double m_fixedTopExtra = 0.0;
    const Transform* m_valueTransform = nullptr;
    const Transform* m_decibelTransform = nullptr;
    const Transform* m_scaleTransform = nullptr;
    const Transform* m_pixelTransform = nullptr;
    const Transform* m_valueToPixelTransform = nullptr;
    std::vector<std::unique_ptr<Transform>> m_owned;
    AxeTicks m_ticks;
    int m_conversionOrder = 0;
    double m_densityFactor = 1.0;
    Unit m_signalUnit{};
    Unit m_displayUnit{};
    std::wstring m_signalUnitText;
    std::wstring m_displayUnitText;
    std::wstring m_title;

    // The part the three configurations share: units and conversion (display falls back to the
    // signal unit), then the fields, then the rebuild that the changes call for.
    struct Configured {
        AxeMetrics kind;
        AxeRangeMode mode;
        bool phase, squared, relativeDb;
        double gain, offset, dbReference, dynamicRange, unitFactor, densityFactor;
        int order;
    };
    void ApplyConfiguration(const Configured& c, const Unit& signal, const Unit& display);
};

}  // namespace k6120
