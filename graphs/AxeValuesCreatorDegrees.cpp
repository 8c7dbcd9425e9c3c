/*
 * Turns tachometer marks, one per shaft revolution, into degree labels along a sample axis, and
 * converts a sample position to degrees by the same pairing of marks. Create walks the marks pair
 * by pair across the shown window and labels one revolution at a time, so the degree step follows
 * that revolution's width in pixels. The finished ticks are kept and handed out again until the
 * pixel ends or the window change, or the list is invalidated. Marks and window are only read
 * through pointers and must outlive this object.
 */
#include "graphs/AxeValuesCreatorDegrees.hpp"

#include "buffers/LineWindow.hpp"
#include "graphs/Axe.hpp"
#include "units/NumberText.hpp"
#include "utils/NumericHelpers.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace k6120 {

AxeValuesCreatorDegrees::AxeValuesCreatorDegrees(const std::vector<std::uint8_t>* marks, const LineWindow* window,
                                                 std::function<bool()> oppositeRotation)
    : m_marks(marks), m_window(window), m_oppositeRotation(std::move(oppositeRotation))
{
}

std::int64_t AxeValuesCreatorDegrees::MarkAtOrBefore(std::int64_t index) const
{
    const auto size = static_cast<std::int64_t>(m_marks->size());
    // The window's lower limit applies only to the way down; it is raised to 0 so that no negative
    // index reaches the array.
    const std::int64_t lowest = m_window != nullptr ? std::max<std::int64_t>(m_window->min, 0) : 0;
    for (std::int64_t k = std::min(index, size - 1); k >= lowest; --k) {
        if ((*m_marks)[static_cast<std::size_t>(k)] != 0) {
            return k;
        }
    }
    // The result can be greater than index here, which lets a view that starts before the first
    // mark still find a revolution.
    return NextMark(index);
}

std::int64_t AxeValuesCreatorDegrees::NextMark(std::int64_t index) const
{
    const auto size = static_cast<std::int64_t>(m_marks->size());
    for (std::int64_t k = std::max<std::int64_t>(index + 1, 0); k < size; ++k) {
        if ((*m_marks)[static_cast<std::size_t>(k)] != 0) {
            return k;
        }
    }
    return -1;
}

// Scales linearly between two marks: with marks at 100 and 300, x = 150 gives 360 / 200 * 50 = 90.
// Ahead of the first usable mark the same slope runs backwards and the result is negative; from
// the last mark on there is no closing mark, hence DBL_MAX.
double AxeValuesCreatorDegrees::Forward(double x)
{
    if (m_marks == nullptr || x == DBL_MAX || std::isnan(x)) {
        return DBL_MAX;
    }
    // Limited before the cast, because converting a double outside the 64-bit range is undefined;
    // NaN has already left above.
    const auto index = static_cast<std::int64_t>(std::floor(std::clamp(x, -1.0, 9.0e18)));
    const std::int64_t previous = MarkAtOrBefore(index);
    const std::int64_t next = previous < 0 ? -1 : NextMark(previous);
    if (previous < 0 || next < 0) {
        return DBL_MAX;
    }
    return 360.0 / static_cast<double>(next - previous) * (x - static_cast<double>(previous));
}

bool AxeValuesCreatorDegrees::FarFromPrevious(int pixel) const
{
    return m_ticks.empty() || std::abs(pixel - m_ticks.back().pixel) >= m_minimumSpacing;
}

void AxeValuesCreatorDegrees::Place(std::wstring text, int pixel, bool major, const TextMeasure& measure)
{
    // Revolutions cut by the view's edges reach beyond it, so their outer labels are dropped here.
    if (pixel < std::min(m_lowPixel, m_highPixel) || pixel > std::max(m_lowPixel, m_highPixel)) {
        return;
    }
    const int width = measure(text).cx;
    m_ticks.push_back({std::move(text), pixel - width / 2, pixel, major});
}

void AxeValuesCreatorDegrees::PlaceBetween(std::int64_t i, std::int64_t j, const TextMeasure& measure,
                                           const Axe& axis)
{
    const Transform& toPixel = *axis.ValueToPixelTransform();
    const double h = toPixel.Forward(static_cast<double>(i));
    const double t = toPixel.Forward(static_cast<double>(j)) - h;
    const int zeroPixel = utils::RoundClamped(h);
    if (m_labelWidth > t) {
        // Marks closer than one label: only the zero, where the spacing allows.
        if (FarFromPrevious(zeroPixel)) {
            Place(L"0", zeroPixel, true, measure);
        }
        return;
    }
    // The new zero wins over a label too close before it, so the start of the revolution stays
    // marked.
    if (!FarFromPrevious(zeroPixel)) {
        m_ticks.pop_back();
    }
    Place(L"0", zeroPixel, true, measure);
    const double u = t / m_labelWidth;
    if (u <= 1.0) {
        return;
    }
    // A 200 pixel revolution with 40 pixel labels gives u = 5, so at least 72 degrees per label;
    // 90 is taken, labelling 90, 180 and 270. A step of 360 leaves the loop below empty.
    const double wanted = std::ceil(360.0 / u);
    int step = 360;
    for (const int s : {1, 5, 10, 15, 30, 45, 90, 180, 360}) {
        if (s >= wanted) {
            step = s;
            break;
        }
    }
    const bool opposite = m_oppositeRotation && m_oppositeRotation();
    for (int degree = step; degree < 360; degree += step) {
        Place(IntToText(opposite ? -degree : degree), utils::RoundClamped(h + degree * t / 360.0), false,
              measure);
    }
}

std::vector<Tick>& AxeValuesCreatorDegrees::Create(std::vector<Tick>& result, const TextMeasure& measure,
                                                   const Axe& axis)
{
    const int lowPixel = axis.LowEndPixel() + axis.PixelShift();
    const int highPixel = axis.HighEndPixel() + axis.PixelShift();
    const int first = m_window != nullptr ? m_window->first : 0;
    const int last = m_window != nullptr ? m_window->last : 0;
    // Mark contents and rotation sense are not compared, so a change in them shows only after
    // Invalidate.
    if (!m_dirty && lowPixel == m_lowPixel && highPixel == m_highPixel && first == m_first && last == m_last) {
        result = m_ticks;
        return result;
    }
    m_ticks.clear();
    m_labelWidth = measure(L"8888").cx;
    m_minimumSpacing = measure(L"0 ").cx;
    m_lowPixel = lowPixel;
    m_highPixel = highPixel;
    m_first = first;
    m_last = last;
    m_dirty = false;
    if (m_marks != nullptr && m_window != nullptr && axis.ValueToPixelTransform() != nullptr) {
        std::int64_t i = MarkAtOrBefore(first);
        std::int64_t j = i < 0 ? -1 : NextMark(i);
        std::int64_t ended = -1;
        while (i >= 0 && j >= 0 && i <= last) {
            PlaceBetween(i, j, measure, axis);
            ended = j;
            i = j;
            j = NextMark(i);
        }
        // The last closing mark was never the start of a processed pair, so its zero is added
        // here, but only where no label is near.
        if (ended >= 0) {
            const int pixel = utils::RoundClamped(axis.ValueToPixelTransform()->Forward(static_cast<double>(ended)));
            if (FarFromPrevious(pixel)) {
                Place(L"0", pixel, true, measure);
            }
        }
    }
    result = m_ticks;
    return result;
}

}  // namespace k6120
