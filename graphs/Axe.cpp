/*
 * Maps measured values to displayed values and on to pixels, and manages the full range, the
 * visible part of it and the ticks. Setters store a setting and then call either ResetZoom, which
 * shows the full range again, or Update, which keeps the zoomed part in proportion. Both drop the
 * old transforms, rebuild the scale and only then the pixel mapping, because each stage uses the
 * one before. Full and visible ranges are kept in scale units, which are decibels on a dB scale,
 * while the fixed, data and held ranges are kept as they were passed in.
 */
#include "graphs/Axe.hpp"

#include "graphs/AxeFeedback.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace k6120 {

namespace {

// Values at or beyond the largest float come from uninitialised or no-value data.
bool IsOutOfFloat(double x)
{
    return std::fabs(x) >= static_cast<double>(FLT_MAX);
}

}  // namespace

Axe::Axe()
{
    // Builds the transforms at once, since scrolling and zooming use the transform pointers
    // directly.
    Update();
}

Axe::~Axe() = default;

// m_owned keeps the transform alive; the returned pointer is only borrowed and ends with
// DeleteTransforms.
template <class T, class... Args>
T* Axe::Own(Args&&... args)
{
    auto transform = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = transform.get();
    m_owned.push_back(std::move(transform));
    return raw;
}

// For settings that change what the scale means or how its limits are found: an old zoom range
// would no longer fit, so it is dropped. An unchanged value returns early and keeps the zoom.
template <class T>
void Axe::SetAndRebuild(T& field, T value)
{
    if (field == value) {
        return;
    }
    field = value;
    ResetZoom();
}

void Axe::SetScaleKind(AxeMetrics kind, bool allowTopAnchored)
{
    bool topAnchored = m_topAnchoredDb;
    if (allowTopAnchored) {
        // Where the caller allows it, dB becomes a linear scale with a flag: the values are taken
        // as they are, and AutoAdjust hangs a fixed span below the top. Any other kind clears the
        // flag.
        topAnchored = kind == AxeMetrics::dB;
        if (topAnchored) {
            kind = AxeMetrics::lin;
        }
    }
    if (kind == m_scaleKind && topAnchored == m_topAnchoredDb) {
        return;
    }
    m_scaleKind = kind;
    m_topAnchoredDb = topAnchored;
    ResetZoom();
}

void Axe::SetRangeMode(AxeRangeMode mode) { SetAndRebuild(m_rangeMode, mode); }
void Axe::SetAutoNice(bool on) { SetAndRebuild(m_autoNice, on); }
void Axe::SetFixedTopRoundUp(bool on) { SetAndRebuild(m_fixedTopRoundUp, on); }
void Axe::SetZeroBased(bool on) { SetAndRebuild(m_zeroBased, on); }
void Axe::SetShown(bool on) { SetAndRebuild(m_shown, on); }
void Axe::SetPhase(bool on) { SetAndRebuild(m_phase, on); }
void Axe::SetSquared(bool on) { SetAndRebuild(m_squared, on); }
void Axe::SetDbReference(double reference) { SetAndRebuild(m_dbReference, reference); }
void Axe::SetDynamicRange(double range) { SetAndRebuild(m_dynamicRange, range); }
void Axe::SetRelativeDb(bool on) { SetAndRebuild(m_relativeDb, on); }

void Axe::SetTickStyle(AxeTickStyle style)
{
    // The tick cache does not hold the style: a new style must not leave the old list on screen.
    if (style != m_tickStyle) {
        m_tickStyle = style;
        m_ticks.Invalidate();
    }
}

// Like the setters for offset, margin, unit factor and pixels below, this goes through Update, so
// a zoomed view survives the change.
void Axe::SetGain(double gain)
{
    if (gain != m_gain) {
        m_gain = gain;
        Update();
    }
}

void Axe::SetOffset(double offset)
{
    if (offset != m_offset) {
        m_offset = offset;
        Update();
    }
}

void Axe::SetMargin(double margin)
{
    if (margin != m_margin) {
        m_margin = margin;
        Update();
    }
}

void Axe::SetUnitFactor(double factor)
{
    if (factor != m_unitFactor) {
        m_unitFactor = factor;
        Update();
    }
}

void Axe::SetPixelExtent(int lowEnd, int highEnd)
{
    if (lowEnd != m_lowEndPixel || highEnd != m_highEndPixel) {
        m_lowEndPixel = lowEnd;
        m_highEndPixel = highEnd;
        Update();
    }
}

void Axe::SetPixelShift(int shift)
{
    if (shift != m_pixelShift) {
        m_pixelShift = shift;
        Update();
    }
}

void Axe::SetRange(double low, double high)
{
    if (IsOutOfFloat(low) || IsOutOfFloat(high)) {
        return;
    }
    // Added before the comparison, because the stored m_fixedHigh already includes it.
    high += m_fixedTopExtra;
    if (low == m_fixedLow && high == m_fixedHigh) {
        return;
    }
    // A range without width cannot be mapped to pixels. With no extra at the top, 5 to 5 becomes
    // 4.95 to 5.05, and 0 to 0 becomes -1 to 1.
    if (low == high) {
        if (low == 0.0) {
            low = -1.0;
            high = 1.0;
        } else {
            const double d = std::fabs(high) / 100.0;
            low -= d;
            high += d;
        }
    }
    m_fixedLow = low;
    m_fixedHigh = high;
    // In the other modes the range is only stored; SetRangeMode rebuilds the scale when it is
    // needed.
    if (m_rangeMode == RangeFixed) {
        Update();
    }
}

void Axe::SetDataRange(double min, double max, double heldMin, double heldMax)
{
    // DBL_MAX means that the caller gives no held limit, and the present one stays.
    if (heldMin != DBL_MAX) {
        m_heldLow = heldMin;
    }
    if (heldMax != DBL_MAX) {
        m_heldHigh = heldMax;
    }
    const bool valid = !IsOutOfFloat(min) && !IsOutOfFloat(max);
    if (valid && !(min == m_dataLow && max == m_dataHigh)) {
        m_dataLow = min;
        m_dataHigh = max;
        // The held range only grows here: held 2 to 8 with new data 5 to 9 gives 2 to 9.
        m_heldLow = std::min(m_heldLow, min);
        m_heldHigh = std::max(m_heldHigh, max);
        if (m_rangeMode == RangeHeld || m_rangeMode == RangeData) {
            Update();
        }
    }
    // A no-value maximum must not become the decibel reference.
    if (m_relativeDb && valid && max != m_dbReference) {
        m_dbReference = max;
        ResetZoom();
    }
}

// Takes the same values as SetDataRange, but rebuilds in every mode, even for unchanged or
// rejected data, and returns to the full range.
void Axe::SetDataRangeRebuild(double min, double max, double heldMin, double heldMax)
{
    if (heldMin != DBL_MAX) {
        m_heldLow = heldMin;
    }
    if (heldMax != DBL_MAX) {
        m_heldHigh = heldMax;
    }
    if (!IsOutOfFloat(min) && !IsOutOfFloat(max)) {
        m_dataLow = min;
        m_dataHigh = max;
        m_heldLow = std::min(m_heldLow, min);
        m_heldHigh = std::max(m_heldHigh, max);
    }
    ResetZoom();
}

void Axe::ResetAutoRange()
{
    // The limits are set inside out so that the next valid data replaces both through min and max.
    // Until then, m_heldLow at DBL_MAX tells GetBaseRange to use the data range. Nothing is
    // rebuilt here.
    m_heldLow = DBL_MAX;
    m_heldHigh = -DBL_MAX;
}

void Axe::SetIndexRange(std::int32_t first, std::int32_t last)
{
    // The fields are written directly so that the scale is rebuilt once at the end and not for
    // each setting.
    m_gain = 1.0;
    m_offset = 0.0;
    m_rangeMode = RangeFixed;
    m_scaleKind = AxeMetrics::lin;
    m_phase = false;
    m_pixelShift = 1;
    // Cells of width 1: the last cell ends one past its index; first >= last reverses the axis.
    if (first < last) {
        m_fixedLow = first;
        m_fixedHigh = static_cast<double>(last) + 1.0;
    } else {
        m_fixedLow = static_cast<double>(first) + 1.0;
        m_fixedHigh = last;
    }
    ResetZoom();
}

// The result is not yet converted to the display unit; RebuildScale does that.
void Axe::GetBaseRange(double& low, double& high) const
{
    switch (m_rangeMode) {
    case RangeHeld:
        if (m_heldLow != DBL_MAX) {
            low = m_heldLow;
            high = m_heldHigh;
            return;
        }
        [[fallthrough]];
    case RangeData:
        low = m_dataLow;
        high = m_dataHigh;
        return;
    default:
        low = m_fixedLow;
        high = m_fixedHigh;
        return;
    }
}

// A negative gain turns the range around, which is undone here. A range reversed with a positive
// gain is meant to run backwards, as from SetIndexRange, and stays so.
void Axe::OrderForGain(double& low, double& high) const
{
    if (low > high && m_gain < 0.0) {
        std::swap(low, high);
    }
}

double Axe::DbReference() const
{
    // Relative dB: the reference is the data maximum, a measured value, so it is shown like the data.
    // Otherwise it is the display unit's own reference, already in the display unit: passing it through
    // the unit conversion would move every dB value with the display unit (mm/s shown as um would read
    // 60 dB low).
    if (m_relativeDb) {
        return m_valueTransform != nullptr ? m_valueTransform->Forward(m_dbReference) : m_dbReference;
    }
    return m_dbReference;
}

void Axe::DeleteTransforms()
{
    // The pointers refer to objects in m_owned and are cleared with it, so that none is left
    // dangling.
    m_valueTransform = nullptr;
    m_decibelTransform = nullptr;
    m_scaleTransform = nullptr;
    m_pixelTransform = nullptr;
    m_valueToPixelTransform = nullptr;
    m_owned.clear();
}

// Each transform takes the one before as its input, and neutral steps are left out. The order
// counts: squaring follows gain and offset, and the unit factor scales the squared value.
void Axe::BuildChains()
{
    const Transform* chain = nullptr;
    if (m_gain != 1.0 || m_offset != 0.0) {
        chain = Own<TransformLin2>(chain, m_gain, m_offset);
    }
    if (m_phase) {
        chain = Own<TransformPhase>(chain);
    }
    if (m_squared) {
        chain = Own<TransformSqr>(chain);
    }
    if (m_unitFactor != 1.0) {
        chain = Own<TransformLin1>(chain, m_unitFactor, 0.0);
    }
    // Guarantees that m_valueTransform is never null after this point.
    if (chain == nullptr) {
        chain = Own<TransformIdentity>();
    }
    m_valueTransform = chain;
    // Power quantities (squared) take 10·log10, amplitudes 20·log10.
    const double a = m_squared ? 10.0 : 20.0;
    // Must follow the assignment of m_valueTransform, which DbReference uses for a relative
    // reference. The scale transform then takes over the same reference through B().
    m_decibelTransform = Own<TransformLog1>(nullptr, a, DbReference());
    m_scaleTransform = m_scaleKind == AxeMetrics::dB ? Own<TransformLog1>(m_valueTransform, a, m_decibelTransform->B())
                                                      : m_valueTransform;
}

void Axe::RebuildScale()
{
    BuildChains();
    double low = 0.0;
    double high = 0.0;
    GetBaseRange(low, high);
    // Fixed limits are converted just like measured ones, so AutoAdjust works in display units in
    // every mode.
    low = m_valueTransform->Forward(low);
    high = m_valueTransform->Forward(high);
    AutoAdjust(low, high);
    m_fullLow = low;
    m_fullHigh = high;
}

void Axe::AutoAdjust(double& low, double& high) const
{
    OrderForGain(low, high);
    const bool automatic = m_rangeMode != RangeFixed;
    if (m_topAnchoredDb) {
        double top = high;
        if (automatic && m_autoNice) {
            top = StepCeil(top, m_dynamicRange);
        }
        // Only the top of the range counts here. Without a dynamic range the span is 40: a fixed
        // top of 100 gives 60 to 100.
        const double span = m_dynamicRange > 0.0 ? m_dynamicRange : 40.0;
        low = top - span;
        high = top;
        return;
    }
    if (m_scaleKind == AxeMetrics::lin) {
        if (!automatic && m_fixedTopRoundUp) {
            high = RoundUp15(high);
        } else if (automatic && m_autoNice) {
            // Zero and the round limits are meant relative to the offset, so it is taken off first
            // and added again afterwards.
            low -= m_offset;
            high -= m_offset;
            // 3 to 8 becomes 0 to 8, -8 to -3 becomes -8 to 0, and -2 to 5 becomes -5 to 5.
            if (m_zeroBased) {
                if (low >= 0.0) {
                    low = 0.0;
                } else if (high <= 0.0) {
                    high = 0.0;
                } else {
                    // Data of both signs: a range symmetric about zero.
                    high = std::max(std::fabs(low), std::fabs(high));
                    low = -high;
                }
            }
            NiceRange(low, high);
            high = std::min(high, upperCap);
            low += m_offset;
            high += m_offset;
        }
        if (m_margin != 1.0) {
            // Widens about the centre: 0 to 10 with a margin of 1.2 has centre 5 and half width 6,
            // giving -1 to 11.
            const double centre = (low + high) / 2.0;
            const double half = std::fabs(high - low) * m_margin / 2.0;
            low = centre - half;
            high = centre + half;
        }
        return;
    }
    if (high < 0.0) {
        high = m_dbReference;
    }
    // Both remaining kinds find their limits in decibels. The log scale converts them back to
    // values, while the dB scale takes them over at the end.
    double topDb = m_decibelTransform->Forward(high);
    if (automatic && m_autoNice) {
        topDb = StepCeil(topDb, m_dynamicRange);
        if (m_scaleKind == AxeMetrics::log) {
            high = m_decibelTransform->Inverse(topDb);
        }
    }
    double lowDb = 0.0;
    if (m_dynamicRange > 0.0) {
        lowDb = topDb - m_dynamicRange;
        if (m_scaleKind == AxeMetrics::log) {
            low = m_decibelTransform->Inverse(lowDb);
        }
    } else {
        // A logarithm needs a lower limit above zero. Starting from a displayed 1 with a top of
        // 0.05, the loop goes through 0.1 and stops at 0.01.
        if (low <= 0.0) {
            low = m_valueTransform->Forward(1.0);
            // Bounded: a top of 0 ends when low underflows to 0.
            while (low >= high && low > 0.0) {
                low /= 10.0;
            }
        }
        lowDb = m_decibelTransform->Forward(low);
    }
    if (m_scaleKind == AxeMetrics::dB) {
        low = lowDb;
        high = topDb;
    }
}

// Builds two mappings with the same slope: m_pixelTransform starts from scale units,
// m_valueToPixelTransform from measured values. Both must use the same numbers, or ticks and
// curves would drift apart.
void Axe::BuildPixelTransforms(double low, double high)
{
    const double p1 = static_cast<double>(m_lowEndPixel) + m_pixelShift;
    const double p2 = static_cast<double>(m_highEndPixel) + m_pixelShift;
    // On a log scale the range is in values, so both mappings take the logarithm first and are
    // linear in decibels.
    if (m_scaleKind == AxeMetrics::log) {
        const double a = m_decibelTransform->A();
        const double b = m_decibelTransform->B();
        const Transform* ownDb = Own<TransformLog1>(nullptr, a, b);
        const Transform* chainDb = Own<TransformLog1>(m_scaleTransform, a, b);
        const double fLow = ownDb->Apply(low);
        const double fHigh = ownDb->Apply(high);
        const double slope = fHigh == fLow ? 0.0 : (p2 - p1) / (fHigh - fLow);
        m_pixelTransform = Own<TransformLin3>(ownDb, slope, p1 - slope * fLow);
        m_valueToPixelTransform = Own<TransformLin3>(chainDb, slope, p1 - slope * fLow);
        return;
    }
    // 0 to 10 on pixels 100 to 300 gives slope 20 and intercept 100, so 5 lands on 200. Equal
    // limits get slope 0, which avoids a division by zero and puts everything on the low end.
    const double slope = high == low ? 0.0 : (p2 - p1) / (high - low);
    m_pixelTransform = Own<TransformLin3>(nullptr, slope, p1 - slope * low);
    m_valueToPixelTransform = Own<TransformLin3>(m_scaleTransform, slope, p1 - slope * low);
}

void Axe::ResetZoom()
{
    DeleteTransforms();
    m_ticks.Invalidate();
    RebuildScale();
    m_visibleLow = m_fullLow;
    m_visibleHigh = m_fullHigh;
    BuildPixelTransforms(m_visibleLow, m_visibleHigh);
}

void Axe::Update()
{
    const double oldLow = m_fullLow;
    const double oldHigh = m_fullHigh;
    // Must be read before RebuildScale overwrites the full range. A view that showed everything
    // goes on showing everything.
    const bool wasFull = m_visibleLow == oldLow && m_visibleHigh == oldHigh;
    DeleteTransforms();
    m_ticks.Invalidate();
    RebuildScale();
    if (wasFull) {
        m_visibleLow = m_fullLow;
        m_visibleHigh = m_fullHigh;
    } else if (m_fullLow != oldLow || m_fullHigh != oldHigh) {
        // The visible part keeps its relative place: with the full range going from 0 to 100 to 0
        // to 200, a view of 20 to 40 becomes 40 to 80.
        const double k = oldHigh == oldLow ? 0.0 : (m_fullHigh - m_fullLow) / (oldHigh - oldLow);
        if (m_visibleLow != DBL_MAX) {
            m_visibleLow = m_fullLow + k * (m_visibleLow - oldLow);
        }
        if (m_visibleHigh != DBL_MAX) {
            m_visibleHigh = m_fullLow + k * (m_visibleHigh - oldLow);
        }
    }
    BuildPixelTransforms(m_visibleLow, m_visibleHigh);
}

// Moves the range inside the full one and keeps its width where it fits: in 0 to 100, 90 to 110
// becomes 80 to 100. A range wider than the full one is cut to it by the last two lines.
void Axe::ClampShift(double& low, double& high) const
{
    const double w = high - low;
    if (high > m_fullHigh) {
        high = m_fullHigh;
        low = high - w;
    }
    if (low < m_fullLow) {
        low = m_fullLow;
        high = low + w;
    }
    high = std::min(high, m_fullHigh);
    low = std::max(low, m_fullLow);
}

void Axe::ApplyVisible(double low, double high)
{
    m_visibleLow = low;
    m_visibleHigh = high;
    Update();
}

void Axe::SetVisible(double low, double high)
{
    ClampShift(low, high);
    ApplyVisible(low, high);
}

void Axe::SetVisibleAround(double centre, double fraction)
{
    // The fraction refers to the full width, not the visible one: 0.25 of 0 to 200 around 50 shows
    // 25 to 75. The result is not clamped.
    const double width = std::fabs(m_fullHigh - m_fullLow) * fraction;
    const double low = centre - width / 2.0;
    ApplyVisible(low, low + width);
}

// Does nothing while the value is in view. It changes only the visible limits, so the caller must
// call Update afterwards, as ScrollTo does.
void Axe::CentreOn(double value)
{
    if (value >= m_visibleLow && value <= m_visibleHigh) {
        return;
    }
    const double w = m_visibleHigh - m_visibleLow;
    double low = value - w / 2.0;
    double high = value + w / 2.0;
    ClampShift(low, high);
    m_visibleLow = low;
    m_visibleHigh = high;
}

void Axe::ScrollTo(double value)
{
    // DBL_MAX stands for no value, and zero or less has no logarithm; the view then stays where it
    // is.
    if (value != DBL_MAX && !(IsLogKind() && value <= 0.0)) {
        CentreOn(m_scaleTransform->Forward(value));
    }
    Update();
}

// Fixes the starting point for FeedbackDrag, so call it when a drag begins.
void Axe::SaveVisible()
{
    m_savedLow = m_visibleLow;
    m_savedHigh = m_visibleHigh;
}

bool Axe::IsFull() const
{
    return m_visibleLow <= m_fullLow && m_visibleHigh >= m_fullHigh;
}

// Halves the visible width. At the lower end of 0 to 100 the new range is first -25 to 25, and
// ClampShift moves it to 0 to 50, so that end stays in place.
void Axe::ZoomAbout(double centre)
{
    const double w = m_visibleHigh - m_visibleLow;
    double low = centre - w / 4.0;
    double high = centre + w / 4.0;
    ClampShift(low, high);
    // Still the whole range: zooming has no effect and the old range stays.
    if (low <= m_fullLow && high >= m_fullHigh) {
        Update();
        return;
    }
    ApplyVisible(low, high);
}

// Reverses ZoomAbout: 25 to 75 about 50 becomes 0 to 100, and 0 to 50 about 0 is clamped to 0 to
// 100.
void Axe::DoubleAbout(double anchor)
{
    const double w = m_visibleHigh - m_visibleLow;
    double low = anchor - w;
    double high = anchor + w;
    ClampShift(low, high);
    ApplyVisible(low, high);
}

bool Axe::ZoomIn()
{
    if (!IsDrawable()) {
        return false;
    }
    if (m_scaleKind == AxeMetrics::lin) {
        // A zero at the end of the axis stays in view, since bars and amplitudes are read from it;
        // otherwise the middle is kept.
        if (m_visibleLow == 0.0 && m_fullLow == 0.0) {
            ZoomAbout(m_visibleLow);
        } else if (m_visibleHigh == 0.0 && m_fullHigh == 0.0) {
            ZoomAbout(m_visibleHigh);
        } else {
            ZoomAbout((m_visibleLow + m_visibleHigh) / 2.0);
        }
    } else if (m_visibleLow == m_fullLow) {
        ZoomAbout(m_visibleLow);
    } else {
        ZoomAbout((m_visibleLow + m_visibleHigh) / 2.0);
    }
    return true;
}

void Axe::ZoomOut()
{
    if (!m_shown || IsFull()) {
        return;
    }
    // Chooses the same anchor as ZoomIn, so the two steps undo each other where no clamping
    // interferes.
    if (m_scaleKind != AxeMetrics::lin) {
        DoubleAbout(m_visibleLow == m_fullLow ? m_visibleLow : (m_visibleLow + m_visibleHigh) / 2.0);
    } else if (m_visibleLow == 0.0 && m_fullLow == 0.0) {
        DoubleAbout(m_visibleLow);
    } else if (m_visibleHigh == 0.0 && m_fullHigh == 0.0) {
        DoubleAbout(m_visibleHigh);
    } else {
        DoubleAbout((m_visibleLow + m_visibleHigh) / 2.0);
    }
}

void Axe::ZoomInAt(double value)
{
    if (!IsDrawable()) {
        return;
    }
    if (value == DBL_MAX || (IsLogKind() && value <= 0.0)) {
        ZoomIn();
        return;
    }
    // The value comes in as measured, while the visible range is in scale units, hence the
    // conversion.
    ZoomAbout(m_scaleTransform->Forward(value));
}

void Axe::ZoomOutAt(double value)
{
    if (!m_shown || IsFull()) {
        return;
    }
    if (value == DBL_MAX || (IsLogKind() && value <= 0.0)) {
        ZoomOut();
        return;
    }
    DoubleAbout(m_scaleTransform->Forward(value));
}

void Axe::ScrollDown()
{
    if (m_visibleLow > m_fullLow) {
        // Moves by a fifth of the visible width: 40 to 60 becomes 36 to 56. Near the end
        // ClampShift shortens the step and keeps the width.
        const double d = (m_visibleHigh - m_visibleLow) / 5.0;
        double low = m_visibleLow - d;
        double high = m_visibleHigh - d;
        ClampShift(low, high);
        ApplyVisible(low, high);
        return;
    }
    Update();
}

void Axe::ScrollUp()
{
    if (m_visibleHigh < m_fullHigh) {
        const double d = (m_visibleHigh - m_visibleLow) / 5.0;
        double low = m_visibleLow + d;
        double high = m_visibleHigh + d;
        ClampShift(low, high);
        ApplyVisible(low, high);
        return;
    }
    Update();
}

void Axe::FeedbackDrag(int fromPixel, int toPixel)
{
    if (m_feedback == nullptr) {
        return;
    }
    // The shift is added to the range from SaveVisible, so successive calls of one drag do not add
    // up. The axis does not move itself; it hands the range to m_feedback.
    const double d = m_pixelTransform->Inverse(fromPixel) - m_pixelTransform->Inverse(toPixel);
    m_feedback->OnRange(this, m_savedLow + d, m_savedHigh + d);
}

void Axe::FeedbackZoom(int pixel, double factor)
{
    if (m_feedback == nullptr) {
        return;
    }
    // Both ends move towards the pixel in proportion: ends 100 and 300 with pixel 200 and factor 2
    // give 150 and 250. Working in pixels keeps the value under the pixel in place on a log scale
    // too. The factor must not be 0.
    const double low = pixel - (pixel - m_lowEndPixel) / factor;
    const double high = pixel + (m_highEndPixel - pixel) / factor;
    m_feedback->OnRange(this, m_pixelTransform->Inverse(low), m_pixelTransform->Inverse(high));
}

bool Axe::IsDrawable() const
{
    if (!m_shown) {
        return false;
    }
    // Rounding clamps to ±10000, so only a mapping that is not a number fails.
    return !std::isnan(m_pixelTransform->Forward(m_fullLow)) && !std::isnan(m_pixelTransform->Forward(m_fullHigh));
}

void Axe::BuildTicks(const TextMeasure& measure)
{
    // The same shifted ends as in BuildPixelTransforms, so that ticks and values line up.
    const int p1 = m_lowEndPixel + m_pixelShift;
    const int p2 = m_highEndPixel + m_pixelShift;
    const double low = m_visibleLow;
    const double high = m_visibleHigh;
    if (m_ticks.FromCreator(measure, *this, low, high)) {
        return;
    }
    // The range is already in decibels here, so evenly spaced ticks are right, and m_tickStyle is
    // ignored.
    if (m_scaleKind == AxeMetrics::dB) {
        if (!m_ticks.IsCached(p1, p2, low, high, AxeTicks::KindLinear)) {
            m_ticks.MakeLinear(measure, p1, p2, low, high, TicksTens);
        }
    } else if (m_scaleKind == AxeMetrics::log) {
        if (!m_ticks.IsCached(p1, p2, low, high, AxeTicks::KindLog)) {
            // Log ticks are not evenly spaced in values and need the pixel mapping itself.
            m_ticks.MakeLog(measure, p1, p2, low, high, *m_pixelTransform);
        }
    } else if (m_tickStyle == TicksOrders) {
        if (!m_ticks.IsCached(p1, p2, low, high, AxeTicks::KindOrders)) {
            m_ticks.MakeOrders(measure, p1, p2, low, high);
        }
    } else if (!m_ticks.IsCached(p1, p2, low, high, AxeTicks::KindLinear)) {
        m_ticks.MakeLinear(measure, p1, p2, low, high, m_topAnchoredDb ? TicksTens : m_tickStyle);
    }
}

void Axe::BuildDurationTicks(const TextMeasure& measure)
{
    const int p1 = m_lowEndPixel + m_pixelShift;
    const int p2 = m_highEndPixel + m_pixelShift;
    // The kind is part of the check, because linear, duration and date ticks may share the same
    // ends.
    if (!m_ticks.IsCached(p1, p2, m_visibleLow, m_visibleHigh, AxeTicks::KindDuration)) {
        m_ticks.MakeDuration(measure, p1, p2, m_visibleLow, m_visibleHigh);
    }
}

void Axe::BuildDateTicks(const TextMeasure& measure, platform::FileTime base)
{
    const int p1 = m_lowEndPixel + m_pixelShift;
    const int p2 = m_highEndPixel + m_pixelShift;
    if (!m_ticks.IsCached(p1, p2, m_visibleLow, m_visibleHigh, AxeTicks::KindDate)) {
        m_ticks.MakeDate(measure, p1, p2, m_visibleLow, m_visibleHigh, base);
    }
}

}  // namespace k6120
