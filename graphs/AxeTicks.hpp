#pragma once

#include "platform/Clock.hpp"
#include "platform/gui/GuiTypes.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The tick list of one axis: pixel positions and label texts placed so that no two labels
// overlap, with the step rounded to readable values and a number format showing exactly the
// digits the step needs. Text sizes come from a measuring callback (the device context's text
// extent in the program, a fixed-width measurer in tests); the placement itself is pure.
namespace k6120 {

class Axe;
class Transform;

// Width (cx) and height (cy) of one line of text in pixels.
using TextMeasure = std::function<gui::Size(std::wstring_view)>;

enum AxeTickStyle : std::int32_t {
    TicksPlain = 0,    // 1, 2, 5 × decade
    TicksDegrees = 1,  // 10, 45, 90 or 180
    TicksOrders = 2,   // whole harmonic orders
    TicksUnit = 3,     // 1, 2, 5 × decade, nothing above 1
    TicksTens = 4,     // multiples of 10
};

struct Tick {
    std::wstring text;
    int textPosition = 0;  // left edge on a horizontal axis, top edge on a vertical one
    int pixel = 0;
    bool major = false;
};

// Replaces the regular tick computation and value mapping of an axis with rules of its own.
class AxeValuesCreator {
public:
    virtual ~AxeValuesCreator() = default;
    virtual std::vector<Tick>& Create(std::vector<Tick>& result, const TextMeasure& measure, const Axe& axis) = 0;
    virtual double Forward(double x) = 0;
    virtual double Inverse(double y) = 0;
};

class AxeTicks {
public:
    // Which computation made the list.
    enum Kind : std::int32_t { KindCreator = 0, KindLinear = 1, KindLog = 2, KindOrders = 3, KindDuration = 4,
                                KindDate = 5 };

    AxeTicks();
    ~AxeTicks();
    AxeTicks(const AxeTicks&) = delete;
    AxeTicks& operator=(const AxeTicks&) = delete;

    // p1 is the pixel of low, p2 that of high; p1 < p2 makes a horizontal axis, p1 > p2 a
    // vertical one (p1 the bottom).
    void MakeLinear(const TextMeasure& measure, int p1, int p2, double low, double high, AxeTickStyle style);
    void MakeLog(const TextMeasure& measure, int p1, int p2, double low, double high, const Transform& pixel);
    void MakeOrders(const TextMeasure& measure, int p1, int p2, double low, double high);
    // Values in seconds.
    void MakeDuration(const TextMeasure& measure, int p1, int p2, double low, double high);
    // Values in seconds after the base moment.
    void MakeDate(const TextMeasure& measure, int p1, int p2, double low, double high, platform::FileTime base);
    bool FromCreator(const TextMeasure& measure, const Axe& axis, double low, double high);

    bool IsCached(int p1, int p2, double low, double high, std::int32_t kind) const;
    void Invalidate();

    void SetValuesCreator(std::unique_ptr<AxeValuesCreator> creator);
    AxeValuesCreator* ValuesCreator() const { return m_creator.get(); }
    double CreatorForward(double x) const;
    double CreatorInverse(double y) const;

    const std::vector<Tick>& Ticks() const { return m_ticks; }

    // End labels pushed inside the axis, and labels tested against the high side too.
    bool strictEnds = true;
    // With fewer than four linear ticks, only the ends (and 0) are labelled.
    bool showEnds = false;

private:
    struct Overflow {
        bool used = false;
        Tick tick;
    };
    using StepRule = double (*)(double raw, AxeTickStyle style);
    using LabelRule = std::wstring (AxeTicks::*)(double v) const;

    bool Prepare(const TextMeasure& measure, int p1, int p2, double low, double high, std::int32_t kind);
    void ClearAttempt();
    bool AddLabel(bool endMode, bool keepLowSide);
    void EndLabels(double low, double high, bool lowEnd, bool highEnd, LabelRule label);
    void Finalize();
    void ChooseFormat(double low, double high, double step);
    std::wstring FormatTick(double x) const;
    std::wstring FormatDurationTick(double x) const;
    int LinearPixel(double v) const;
    void RunLinear(double low, double high, AxeTickStyle style, StepRule rule, LabelRule label);
    bool LinearPass(double first, double step, double low, double high, AxeTickStyle style, LabelRule label);
    void ShowEndsOnly(double low, double high);
    void PutDateEnds(platform::FileTime lowMoment, platform::FileTime highMoment);
    bool DateTicks(std::int64_t first, std::int64_t step, std::int64_t highMoment, std::int64_t base, int dateClass,
                   int bandLow, int bandHigh);

    std::unique_ptr<AxeValuesCreator> m_creator;
    std::vector<Tick> m_ticks;
    std::int32_t m_cachedKind = KindLinear;
    int m_p1 = 0;
    int m_p2 = 0;
    double m_cachedLow;
    double m_cachedHigh = 0.0;
    int m_gap = 0;
    Tick m_current;
    const TextMeasure* m_measure = nullptr;
    bool m_horizontal = false;
    Overflow m_lowOverflow;
    Overflow m_highOverflow;
    int m_occupiedUpTo = 0;
    int m_occupiedFrom = 0;
    bool m_rising = true;
    int m_textHeight = 0;
    int m_width88888 = 0;
    int m_labelPitch = 1;
    bool m_significantFormat = true;
    bool m_exponentFormat = false;
    int m_decimals = 0;
    double m_exponentScale = 1.0;
    std::wstring m_exponentSuffix;
    // Linear mapping of the current Make call.
    double m_slope = 0.0;
    double m_low = 0.0;
    // Range classes of the duration labels.
    int m_durationRangeClass = 0;
    int m_durationStepClass = 0;
};

}  // namespace k6120
