#pragma once

#include "graphs/AxeTicks.hpp"

#include <cstdint>
#include <functional>
#include <vector>

// Degree labels of shaft rotation on a time waveform's abscissa: between every two consecutive
// tachometer marks of the shown samples, 0 at the first mark and whole-degree steps up to 360.
// The marks (one byte per sample, non-zero at a mark) and the window belong to the buffer.
namespace k6120 {

struct LineWindow;

class AxeValuesCreatorDegrees : public AxeValuesCreator {
public:
    // `oppositeRotation` tells whether the buffer's shaft turns the other way (labels negated);
    // none means the normal sense.
    AxeValuesCreatorDegrees(const std::vector<std::uint8_t>* marks, const LineWindow* window,
                            std::function<bool()> oppositeRotation = {});

    // The buffer was re-read: recompute on the next Create.
    void Invalidate() { m_dirty = true; }

    std::vector<Tick>& Create(std::vector<Tick>& result, const TextMeasure& measure, const Axe& axis) override;
    // Degrees of the sample position x since the mark before it; DBL_MAX without two marks.
    double Forward(double x) override;
    double Inverse(double y) override { return y; }

private:
    // The mark at or before index (down to the lowest index), else the first after it; -1 if none.
    std::int64_t MarkAtOrBefore(std::int64_t index) const;
    std::int64_t NextMark(std::int64_t index) const;
    void PlaceBetween(std::int64_t i, std::int64_t j, const TextMeasure& measure, const Axe& axis);
    void Place(std::wstring text, int pixel, bool major, const TextMeasure& measure);
    bool FarFromPrevious(int pixel) const;

    const std::vector<std::uint8_t>* m_marks;
    const LineWindow* m_window;
    std::function<bool()> m_oppositeRotation;
    std::vector<Tick> m_ticks;
    bool m_dirty = true;
    int m_labelWidth = 0;
    int m_minimumSpacing = 0;
    int m_lowPixel = 0;
    int m_highPixel = 0;
    int m_first = 0;
    int m_last = 0;
};

}  // namespace k6120
