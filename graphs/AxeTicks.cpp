/*
 * Turns a value range and a pixel span into ticks with placed labels. The Make methods start with
 * Prepare and end with Finalize; the linear, duration, log and date ones try the densest spacing
 * first and widen it until AddLabel accepts the whole set. During an attempt m_current is the tick
 * being placed, m_rising the direction of travel, and m_occupiedUpTo and m_occupiedFrom the ends
 * of the band already covered by labels. Labels sticking out at an end are set aside for
 * EndLabels, which runs after the attempts. The range, pixels and kind are kept as a cache key.
 */
#include "graphs/AxeTicks.hpp"

#include "graphs/Axe.hpp"
#include "graphs/Transform.hpp"
#include "units/DateText.hpp"
#include "units/NumberText.hpp"
#include "storage/FileTimes.hpp"
#include "units/ValueTexts.hpp"
#include "utils/NumericHelpers.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cwchar>

namespace k6120 {

namespace {

// 1, 2 or 5 times the decade of raw, the first not below raw.
double Round125(double raw)
{
    // The argument must be above 0 for the logarithm. Example: 0.03 has decade 0.01 and mantissa
    // 3, so the result is 0.05.
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / p;
    if (m <= 1.0) {
        return p;
    }
    if (m <= 2.0) {
        return 2.0 * p;
    }
    return m <= 5.0 ? 5.0 * p : 10.0 * p;
}

double LinearStep(double raw, AxeTickStyle style)
{
    // Written as a negated comparison so that NaN also gives 0, which RunLinear takes as the
    // signal to stop.
    if (!(raw > 0.0)) {
        return 0.0;
    }
    switch (style) {
    case TicksDegrees: {
        // A raw step of 30 gives 45; above 180 whole half turns are used, so 200 gives 360.
        for (const double s : {10.0, 45.0, 90.0, 180.0}) {
            if (s >= raw) {
                return s;
            }
        }
        return std::ceil(raw / 180.0) * 180.0;
    }
    // The next multiple of ten strictly above the truncated step: 19.9 gives 20, but 20 gives 30.
    case TicksTens: return (std::floor(std::trunc(raw) / 10.0) + 1.0) * 10.0;
    default: return Round125(raw);
    }
}

// Seconds: readable clock steps from 1 s to an hour, 1-2-5 steps below a second and 1-2-5 hours
// above an hour.
double DurationStep(double raw, AxeTickStyle)
{
    if (!(raw > 0.0)) {
        return 0.0;
    }
    if (raw < 1.0) {
        return Round125(raw);
    }
    // Larger steps are rounded in hours: 5400 s is 1.5 h, which becomes 2 h or 7200 s.
    if (raw > 3600.0) {
        return Round125(raw / 3600.0) * 3600.0;
    }
    for (const double s : {1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0}) {
        // Strictly above, unlike the steps below a second: a raw step of exactly 10 s gives 20 s.
        // Exactly 3600 s finds no larger entry and takes the return after the loop.
        if (s > raw) {
            return s;
        }
    }
    return 3600.0;
}

// One candidate spacing for a date axis. MakeDate rounds the first tick down to a multiple of the
// alignment, so ticks fall on round clock times; dateClass goes to FormatDateTick with each tick.
struct DateStep {
    double seconds;
    int dateClass;
    double alignment;  // seconds
};

// Rows of readable date steps, tried in order: the first candidate not below the raw step wins.
constexpr DateStep DATE_STEPS[] = {
    {0.001, 0, 1},         {0.002, 0, 1},         {0.005, 0, 1},        {0.01, 0, 1},        {0.02, 0, 1},
    {0.05, 0, 1},          {0.1, 0, 1},           {0.2, 0, 1},          {0.5, 0, 1},         {1, 1, 60},
    {2, 1, 60},            {5, 1, 60},            {10, 1, 60},          {20, 1, 60},         {30, 1, 60},
    {60, 2, 3600},         {120, 2, 3600},        {300, 2, 3600},       {600, 2, 3600},      {1200, 2, 3600},
    {1800, 2, 3600},       {3600, 2, 86400},      {7200, 2, 86400},     {21600, 2, 86400},   {43200, 2, 86400},
    {86400, 4, 86400},     {604800, 4, 86400},    {1209600, 4, 86400},  {1814400, 4, 86400}, {6134400, 4, 86400},
    {15811200, 5, 86400},  {31536000, 6, 86400},  {63072000, 6, 86400}, {157680000, 6, 86400},
    {315360000, 6, 86400}, {630720000, 6, 86400}, {1576800000, 6, 86400},
};

DateStep ChooseDateStep(double raw)
{
    for (const DateStep& row : DATE_STEPS) {
        if (row.seconds >= raw) {
            return row;
        }
    }
    // Beyond the longest row the raw step is used unrounded, with the class and alignment of the
    // last rows.
    return {raw, 6, 86400};
}

constexpr double FILETIME_TICKS_A_SECOND = 1e7;  // FILETIME counts 100 ns

std::int64_t MomentOf(std::int64_t base, double seconds)
{
    const double ticks = static_cast<double>(base) + seconds * FILETIME_TICKS_A_SECOND;
    // The sum is clamped as a double before the cast: moments before the FILETIME origin become 0,
    // and 9.0e18 still fits into a signed 64-bit integer.
    return static_cast<std::int64_t>(std::clamp(ticks, 0.0, 9.0e18));
}

}  // namespace

// DBL_MAX as the cached low end marks an empty cache; IsCached tests for it first.
AxeTicks::AxeTicks() : m_cachedLow(DBL_MAX) {}

AxeTicks::~AxeTicks() = default;

// Stores the cache key before testing whether anything can be drawn, so an undrawable range is
// remembered with its empty tick list. A false result means the caller must stop, since the label
// metrics were not set up.
bool AxeTicks::Prepare(const TextMeasure& measure, int p1, int p2, double low, double high, std::int32_t kind)
{
    m_ticks.clear();
    m_cachedKind = kind;
    m_p1 = p1;
    m_p2 = p2;
    m_cachedLow = low;
    m_cachedHigh = high;
    if (p1 == p2 || low > high || !measure) {
        return false;
    }
    // Only the address is kept, so m_measure can be used just as long as the caller's object
    // lives.
    m_measure = &measure;
    // The orientation follows from the pixel order: a vertical axis has its low end at the bottom,
    // which is the larger pixel.
    m_horizontal = p1 < p2;
    m_gap = m_horizontal ? 5 : 0;
    const gui::Size eights = measure(L"88888");
    m_width88888 = eights.cx;
    m_textHeight = eights.cy;
    // A zero pitch (an empty font) would try a tick count per pixel; one pixel is the floor.
    m_labelPitch = std::max(m_horizontal ? m_width88888 : m_textHeight * 3 / 2, 1);
    ClearAttempt();
    m_current.major = false;
    return true;
}

void AxeTicks::ClearAttempt()
{
    m_ticks.clear();
    m_lowOverflow = {};
    m_highOverflow = {};
    // The band starts empty with its bounds at the two ends, in value direction: on a vertical
    // axis m_occupiedUpTo moves towards smaller pixels as values rise.
    m_occupiedUpTo = m_p1;
    m_occupiedFrom = m_p2;
    m_rising = true;
}

// Places m_current, or returns false when it collides, which makes the retrying callers drop the
// whole attempt. A tick outside the pixels is ignored and counts as success. With endMode a label
// sticking out is moved inside instead of being set aside; keepLowSide lets a label on a
// horizontal axis stick out at the low side.
bool AxeTicks::AddLabel(bool endMode, bool keepLowSide)
{
    const int minPixel = std::min(m_p1, m_p2);
    const int maxPixel = std::max(m_p1, m_p2);
    if (m_current.pixel < minPixel || m_current.pixel > maxPixel) {
        return true;
    }
    const gui::Size extent = (*m_measure)(m_current.text);
    const int size = m_horizontal ? extent.cx : extent.cy;
    int start = m_current.pixel - size / 2;
    int end = start + size;
    const bool keepLow = keepLowSide && m_horizontal;
    if (start < minPixel) {
        if (endMode) {
            start = minPixel;
            end = start + size;
        } else if (!keepLow) {
            // One label per side can be set aside. A second one sticking out on the same side
            // means that the ticks are too dense.
            if (m_lowOverflow.used) {
                return false;
            }
            m_lowOverflow = {true, m_current};
            return true;
        }
    }
    if (end > maxPixel) {
        if (endMode) {
            // Without strictEnds an end label past the larger pixel stays centred on its tick and
            // may stick out.
            if (strictEnds) {
                end = maxPixel;
                start = end - size;
            }
        } else {
            if (m_highOverflow.used) {
                return false;
            }
            m_highOverflow = {true, m_current};
            return true;
        }
    }
    int lowLimit = 0;
    int highLimit = 0;
    if (m_horizontal) {
        lowLimit = m_rising ? m_occupiedUpTo : minPixel;
        highLimit = m_rising ? maxPixel : m_occupiedFrom;
    } else {
        lowLimit = m_rising ? minPixel : m_occupiedFrom;
        highLimit = m_rising ? m_occupiedUpTo : maxPixel;
    }
    // The smaller-pixel side is tested unless keepLow is set, the larger-pixel side just under
    // strictEnds. Which limit is the occupied band and which the axis end depends on orientation
    // and direction.
    if ((!keepLow && start < lowLimit) || (strictEnds && end > highLimit)) {
        return false;
    }
    // The far bound follows the new label, while min or max keeps the near bound at the first one.
    // Example: a first rising label from 40 to 60 on a horizontal axis with gap 5 sets the bounds
    // to 65 and 35; the next rising label must start at 65 or later, and the falling pass works
    // below 35.
    if (m_horizontal == m_rising) {
        // Horizontal rising or vertical falling: the label takes the space up to its end.
        if (m_horizontal) {
            m_occupiedUpTo = end + m_gap;
            m_occupiedFrom = std::min(m_occupiedFrom, start - m_gap);
        } else {
            m_occupiedFrom = end + m_gap;
            m_occupiedUpTo = std::min(m_occupiedUpTo, start - m_gap);
        }
    } else if (m_horizontal) {
        m_occupiedFrom = start - m_gap;
        m_occupiedUpTo = std::max(m_occupiedUpTo, end + m_gap);
    } else {
        m_occupiedUpTo = start - m_gap;
        m_occupiedFrom = std::max(m_occupiedFrom, end + m_gap);
    }
    Tick placed = m_current;
    placed.textPosition = start;
    m_ticks.push_back(std::move(placed));
    return true;
}

// Adds the labels at the two ends once the inner ticks stand. A label set aside earlier is placed
// with its own value; without one, a vertical axis gets the end value itself and a horizontal axis
// gets nothing. The result of AddLabel is not used, so an end label that collides is simply left
// out.
void AxeTicks::EndLabels(double low, double high, bool lowEnd, bool highEnd, LabelRule label)
{
    // Overflow labels are kept by pixel side; the low value lies at the smaller pixel on a
    // horizontal axis and at the larger one (the bottom) on a vertical axis.
    const Overflow lowSide = m_horizontal ? m_lowOverflow : m_highOverflow;
    const Overflow highSide = m_horizontal ? m_highOverflow : m_lowOverflow;
    if (lowEnd) {
        // The direction selects the bound that AddLabel tests: the low end lies on the falling
        // side of the band, the high end on the rising side.
        m_rising = false;
        if (lowSide.used) {
            m_current = lowSide.tick;
            AddLabel(true, m_horizontal);
        } else if (!m_horizontal) {
            m_current = {(this->*label)(low), 0, m_p1, false};
            AddLabel(true, false);
        }
    }
    if (highEnd) {
        m_rising = true;
        if (highSide.used) {
            m_current = highSide.tick;
            AddLabel(true, false);
        } else if (!m_horizontal) {
            m_current = {(this->*label)(high), 0, m_p2, false};
            AddLabel(true, false);
        }
    }
}

void AxeTicks::Finalize()
{
    const int minPixel = std::min(m_p1, m_p2);
    const int maxPixel = std::max(m_p1, m_p2);
    // ShowEndsOnly and PutDateEnds append ticks without the pixel test of AddLabel, so the list is
    // filtered once more.
    std::erase_if(m_ticks, [&](const Tick& t) { return t.pixel < minPixel || t.pixel > maxPixel; });
}

// Fixes the number format for a whole tick set, so that the labels of one axis agree. It must run
// before the labels are made, because their measured size depends on it.
void AxeTicks::ChooseFormat(double low, double high, double step)
{
    m_exponentFormat = false;
    if (step <= 0.0) {
        m_significantFormat = true;
        m_decimals = 0;
        return;
    }
    m_significantFormat = false;
    const double m = std::max(std::fabs(low), std::fabs(high));
    if (m >= 0.001 && m <= 1e8) {
        m_decimals = EffectiveDecimals(step, 6);
        // Example: a step of 0.5 needs 1 decimal, and a low end of 0.25 raises that to 2 so the
        // end label can show it in full.
        if (!m_horizontal) {
            // The end labels of a vertical axis show the ends' own digits, one more at most.
            if (low > 0.0 && low != step) {
                m_decimals = std::max(m_decimals, std::min(EffectiveDecimals(low, 6), m_decimals + 1));
            }
            if (high > 0.0 && high != step && high != low) {
                m_decimals = std::max(m_decimals, std::min(EffectiveDecimals(high, 6), m_decimals + 1));
            }
        }
        return;
    }
    m_exponentFormat = true;
    // The logarithm needs m above 0. That holds because a positive step comes either from a range
    // with high above low or from two ends that both differ from 0.
    int e = static_cast<int>(std::floor(std::log10(m)));
    // Engineering exponents: the multiple of 3 at or below e.
    e = e >= 0 ? e - e % 3 : -(((-e) + 2) / 3) * 3;
    // Example: a largest value of 0.0004 has e = -4, lowered to -6; the scale is then 1e6 and the
    // label reads 400e-06. For 2.5e10, e = 10 becomes 9, giving 25e+09.
    m_exponentScale = 1.0 / std::pow(10.0, e);
    wchar_t suffix[16];
    std::swprintf(suffix, 16, L"e%+03d", e);
    m_exponentSuffix = suffix;
    m_decimals = EffectiveDecimals(step * m_exponentScale, 2);
}

std::wstring AxeTicks::FormatTick(double x) const
{
    if (m_significantFormat) {
        // Below a thousandth three decimals would read "0.000" (the low end of a log axis):
        // three significant digits instead.
        if (x != 0.0 && std::fabs(x) < 1e-3) {
            return FormatSignificant(x, 3);
        }
        return FormatNumber(x, 3);
    }
    std::wstring text;
    if (m_exponentFormat) {
        if (x == 0.0) {
            return L"0";
        }
        AppendFixed(text, x * m_exponentScale, m_decimals);
        return text + m_exponentSuffix;
    }
    AppendFixed(text, x, m_decimals);
    return text;
}

std::wstring AxeTicks::FormatDurationTick(double x) const
{
    // Needs both classes set beforehand: MakeDuration sets the one of the range, RunLinear the one
    // of the step before each pass.
    return FormatTimeAxisLabel(x, m_durationRangeClass, m_durationStepClass);
}

int AxeTicks::LinearPixel(double v) const
{
    if (v == DBL_MAX) {
        return 10000;
    }
    // Maps m_low to m_p1, so m_slope and m_low must be set first. Example: low 0, high 10, p1 300
    // and p2 100 give a slope of -20, and the value 5 lands on pixel 200.
    return utils::RoundClamped(m_slope * v + m_p1 - m_slope * m_low);
}

// Works outwards from first, upwards and then downwards, so each label is checked against its
// neighbour nearer to first. Returns false at the first collision.
bool AxeTicks::LinearPass(double first, double step, double low, double high, AxeTickStyle style, LabelRule label)
{
    m_rising = true;
    const double slack = step * 1e-9;
    for (int k = 0;; ++k) {
        // Multiplied rather than summed, so rounding errors do not build up along the axis.
        const double v = first + k * step;
        // A tick that lands on an end only by rounding of k·step still counts as inside.
        if (v > high + slack || (style == TicksUnit && v > 1.0 + slack)) {
            break;
        }
        m_current = {(this->*label)(v), 0, LinearPixel(v), v == 0.0};
        if (!AddLabel(false, false)) {
            return false;
        }
    }
    m_rising = false;
    // Starts at 1 because first itself was placed by the rising pass.
    for (int k = 1;; ++k) {
        const double v = first - k * step;
        if (v < low - slack) {
            break;
        }
        m_current = {(this->*label)(v), 0, LinearPixel(v), v == 0.0};
        if (!AddLabel(false, false)) {
            return false;
        }
    }
    return true;
}

// Tries steps for n intervals, from as many as the label pitch allows down to 1. Example: 400
// pixels at pitch 40 start with n = 10; the range 0..95 gives 9.5, rounded to 10. If those labels
// collide, n = 9 gives 20. On an axis shorter than one pitch no pass runs and just the end labels
// remain.
void AxeTicks::RunLinear(double low, double high, AxeTickStyle style, StepRule rule, LabelRule label)
{
    m_slope = high == low ? 0.0 : (m_p2 - m_p1) / (high - low);
    m_low = low;
    double previous = 0.0;
    bool accepted = false;
    for (int n = std::abs(m_p2 - m_p1) / m_labelPitch; n >= 1 && !accepted; --n) {
        ClearAttempt();
        const double step = rule((high - low) / n, style);
        // A step lost in the precision of an end value could not produce distinct ticks there, and
        // a smaller n is not tried either.
        if (step <= 0.0 || high + step == high || low - step == low) {
            break;
        }
        // Rounding maps several n to the same step, and that step has already failed.
        if (step == previous) {
            continue;
        }
        previous = step;
        if (label == &AxeTicks::FormatTick) {
            ChooseFormat(low, high, step);
        } else {
            m_durationStepClass = GetTimeScale(step);
        }
        // A range containing 0 counts from 0, so 0 is a tick and the others are multiples of the
        // step. Otherwise the first multiple inside is used: low 12 with step 5 starts at 15.
        double first = 0.0;
        if (!(low <= 0.0 && high >= 0.0)) {
            first = std::ceil(low / step) * step;
            // The product can round to just below low; one more step brings it back inside.
            while (first < low) {
                first += step;
            }
        }
        accepted = LinearPass(first, step, low, high, style, label);
    }
    if (!accepted) {
        // Removes the part of the last failed attempt that was placed, including labels set aside,
        // so EndLabels starts from an empty axis.
        ClearAttempt();
    }
}

void AxeTicks::ShowEndsOnly(double low, double high)
{
    m_ticks.clear();
    // The smaller end magnitude stands in for the step. If an end is 0, this selects the general
    // three-digit format. The later use of LinearPixel relies on the slope that RunLinear has set.
    ChooseFormat(low, high, std::min(std::fabs(low), std::fabs(high)));
    auto place = [&](double v, int pixel) {
        Tick t{FormatTick(v), 0, pixel, v == 0.0};
        const gui::Size extent = (*m_measure)(t.text);
        t.textPosition = pixel - (m_horizontal ? extent.cx : extent.cy) / 2;
        m_ticks.push_back(std::move(t));
    };
    place(low, m_p1);
    if (low < 0.0 && high > 0.0) {
        place(0.0, LinearPixel(0.0));
    }
    place(high, m_p2);
}

void AxeTicks::MakeLinear(const TextMeasure& measure, int p1, int p2, double low, double high, AxeTickStyle style)
{
    if (!Prepare(measure, p1, p2, low, high, KindLinear)) {
        return;
    }
    RunLinear(low, high, style, &LinearStep, &AxeTicks::FormatTick);
    // In this style the ticks stop at 1, so a range going higher gets no label at its top end.
    const bool unitCut = style == TicksUnit && high > 1.0;
    EndLabels(low, high, true, !unitCut, &AxeTicks::FormatTick);
    if (showEnds && m_ticks.size() < 4) {
        ShowEndsOnly(low, high);
    }
    Finalize();
}

void AxeTicks::MakeDuration(const TextMeasure& measure, int p1, int p2, double low, double high)
{
    if (!Prepare(measure, p1, p2, low, high, KindDuration)) {
        return;
    }
    // Set before RunLinear, because the passes already format and measure labels with it.
    m_durationRangeClass = GetTimeScale(high);
    RunLinear(low, high, TicksPlain, &DurationStep, &AxeTicks::FormatDurationTick);
    EndLabels(low, high, true, true, &AxeTicks::FormatDurationTick);
    Finalize();
}

void AxeTicks::MakeLog(const TextMeasure& measure, int p1, int p2, double low, double high, const Transform& pixel)
{
    if (!Prepare(measure, p1, p2, low, high, KindLog)) {
        return;
    }
    m_significantFormat = true;
    m_exponentFormat = false;
    // A low end at or below 0 has no logarithm; such a range gets no decade ticks, just the end
    // labels.
    if (low > 0.0) {
        const double labels = static_cast<double>(std::abs(p2 - p1)) / m_labelPitch;
        // Decades per available label, rounded up. Example: 1..1e6 on 200 pixels at pitch 40 has
        // room for 5 labels, so 1.2 becomes 2 and the ticks are 1, 100, 1e4 and 1e6.
        const double d = std::ceil((std::log10(high) - std::log10(low)) / labels);
        double factor = d < 2.0 ? 10.0 : std::pow(10.0, d);
        bool all = d < 2.0;  // 1, 2 and 5 in each decade, else 1 alone
        // The decade at or below low; values of it that lie under low are skipped in the loop.
        const double base = std::pow(10.0, std::floor(std::log10(low)));
        bool placed = false;
        while (factor < 1e8 && !placed) {
            ClearAttempt();
            placed = true;
            for (double w = base; w <= high && placed; w *= factor) {
                for (const double m : {1.0, 2.0, 5.0}) {
                    if (m != 1.0 && !all) {
                        break;
                    }
                    const double v = w * m;
                    if (v < low) {
                        continue;
                    }
                    if (v > high) {
                        break;
                    }
                    m_current = {FormatTick(v), 0, pixel.ForwardRounded(v), false};
                    if (!AddLabel(false, false)) {
                        placed = false;
                        break;
                    }
                }
            }
            // After a collision the 2s and 5s go first, then the distance between labels grows
            // tenfold, until the factor reaches 1e8.
            if (!placed) {
                if (all) {
                    all = false;
                } else {
                    factor *= 10.0;
                }
            }
        }
        if (!placed) {
            ClearAttempt();
        }
    }
    EndLabels(low, high, true, true, &AxeTicks::FormatTick);
    Finalize();
}

void AxeTicks::MakeOrders(const TextMeasure& measure, int p1, int p2, double low, double high)
{
    if (!Prepare(measure, p1, p2, low, high, KindOrders)) {
        return;
    }
    m_slope = high == low ? 0.0 : (m_p2 - m_p1) / (high - low);
    m_low = low;
    // Orders below the range fall outside the pixels and would be ignored anyway.
    const double from = std::max(1.0, std::floor(low));
    // A single pass without retries: an order whose label collides is skipped and the next one
    // tried, so lower orders win. The upper limit keeps the cast to int in range.
    for (double i = from; i <= high && i < 2147483647.0; i += 1.0) {
        m_current = {FormatOrder(static_cast<int>(i)), 0, LinearPixel(i), false};
        AddLabel(true, false);
    }
    // Order 0 is drawn at 0.5 and placed after the whole orders, on the falling side, so it gives
    // way to them if space is short.
    if (low == 0.0) {
        m_rising = false;
        m_current = {FormatOrder(0), 0, LinearPixel(0.5), false};
        AddLabel(true, false);
    }
    Finalize();
}

void AxeTicks::PutDateEnds(platform::FileTime lowMoment, platform::FileTime highMoment)
{
    // Two lines at each end of a vertical axis: date over time of day below the bottom tick band,
    // time of day over date at the top.
    m_ticks.push_back({FormatDateOfFileTime(lowMoment), m_p1 - m_textHeight, m_p1, false});
    m_ticks.push_back({FormatTimeOfFileTime(lowMoment), m_p1 - 2 * m_textHeight, m_p1, false});
    m_ticks.push_back({FormatTimeOfFileTime(highMoment), m_p2, m_p2, false});
    m_ticks.push_back({FormatDateOfFileTime(highMoment), m_p2 + m_textHeight, m_p2, false});
}

bool AxeTicks::DateTicks(std::int64_t first, std::int64_t step, std::int64_t highMoment, std::int64_t base,
                         int dateClass, int bandLow, int bandHigh)
{
    for (std::int64_t m = first; m <= highMoment; m += step) {
        const double value = static_cast<double>(m - base) / FILETIME_TICKS_A_SECOND;
        const int pixel = LinearPixel(value);
        // The first tick is rounded down and may lie before the range; ticks outside the band are
        // passed over without failing the attempt.
        if (pixel < bandLow || pixel > bandHigh) {
            continue;
        }
        m_current = {FormatDateTick(platform::FileTime{static_cast<std::uint64_t>(m)}, dateClass), 0, pixel, false};
        // The first label on a horizontal axis may stick out at the low side. MakeDate does not
        // call EndLabels, so a label set aside at the high side is not drawn.
        if (!AddLabel(false, m_ticks.empty())) {
            return false;
        }
    }
    return true;
}

void AxeTicks::MakeDate(const TextMeasure& measure, int p1, int p2, double low, double high, platform::FileTime base)
{
    if (!Prepare(measure, p1, p2, low, high, KindDate)) {
        return;
    }
    m_slope = high == low ? 0.0 : (m_p2 - m_p1) / (high - low);
    m_low = low;
    // Limited before the cast, since a larger unsigned count would turn negative as a signed one.
    const auto baseTicks = static_cast<std::int64_t>(std::min<std::uint64_t>(base.ticks, 9000000000000000000ULL));
    const std::int64_t lowMoment = MomentOf(baseTicks, low);
    const std::int64_t highMoment = MomentOf(baseTicks, high);
    int bandLow = std::min(m_p1, m_p2);
    int bandHigh = std::max(m_p1, m_p2);
    if (!m_horizontal) {
        // Keeps ticks about two and a half text heights from the ends, where PutDateEnds writes
        // two lines. With height 12 and ends at 300 and 0 the band is 29 to 271.
        bandLow = m_p2 + 5 * m_textHeight / 2 - 1;
        bandHigh = m_p1 - 5 * m_textHeight / 2 + 1;
    }
    std::int64_t previous = 0;
    bool accepted = false;
    for (int n = std::abs(m_p2 - m_p1) / m_labelPitch; n >= 1 && !accepted; --n) {
        ClearAttempt();
        if (!m_horizontal) {
            // ClearAttempt has just removed the end texts as well, so each attempt puts them back.
            PutDateEnds(platform::FileTime{static_cast<std::uint64_t>(lowMoment)},
                        platform::FileTime{static_cast<std::uint64_t>(highMoment)});
        }
        const DateStep row = ChooseDateStep((high - low) / n);
        const auto step = static_cast<std::int64_t>(row.seconds * FILETIME_TICKS_A_SECOND);
        if (step <= 0) {
            break;
        }
        if (step == previous) {
            continue;
        }
        previous = step;
        const auto alignment = static_cast<std::uint64_t>(row.alignment * FILETIME_TICKS_A_SECOND);
        // Example: with a step of 600 s the alignment is 3600 s, so a range starting seven minutes
        // past the hour counts from the hour and shows 10, 20 and so on.
        const auto first = static_cast<std::int64_t>(
            FileTimeFloor(platform::FileTime{static_cast<std::uint64_t>(lowMoment)}, alignment).ticks);
        accepted = DateTicks(first, step, highMoment, baseTicks, row.dateClass, bandLow, bandHigh);
    }
    if (!accepted) {
        ClearAttempt();
        if (!m_horizontal) {
            PutDateEnds(platform::FileTime{static_cast<std::uint64_t>(lowMoment)},
                        platform::FileTime{static_cast<std::uint64_t>(highMoment)});
        }
    }
    Finalize();
}

bool AxeTicks::FromCreator(const TextMeasure& measure, const Axe& axis, double low, double high)
{
    // False tells the caller to build the ticks itself. Ticks from a creator bypass Prepare and
    // Finalize and stay as the creator made them.
    if (!m_creator) {
        return false;
    }
    m_cachedKind = KindCreator;
    m_cachedLow = low;
    m_cachedHigh = high;
    m_ticks.clear();
    m_creator->Create(m_ticks, measure, axis);
    return true;
}

bool AxeTicks::IsCached(int p1, int p2, double low, double high, std::int32_t kind) const
{
    // The key leaves out the text measure, tick style, date base and end options, so a change in
    // one of these needs Invalidate to take effect.
    return m_cachedLow != DBL_MAX && m_cachedKind == kind && m_p1 == p1 && m_p2 == p2 && m_cachedLow == low &&
           m_cachedHigh == high;
}

void AxeTicks::Invalidate()
{
    m_cachedLow = DBL_MAX;
    m_ticks.clear();
}

void AxeTicks::SetValuesCreator(std::unique_ptr<AxeValuesCreator> creator)
{
    m_creator = std::move(creator);
}

double AxeTicks::CreatorForward(double x) const
{
    // DBL_MAX means no value and passes unchanged, as does any value while no creator is set;
    // CreatorInverse keeps the same rule.
    return m_creator && x != DBL_MAX ? m_creator->Forward(x) : x;
}

double AxeTicks::CreatorInverse(double y) const
{
    return m_creator && y != DBL_MAX ? m_creator->Inverse(y) : y;
}

}  // namespace k6120
