/*
 * Calculates peaks, overall level, maximum, synch band width and bearing frequencies from plain
 * arrays and numbers, without keeping state. The array functions share one test for missing values
 * and skip those lines instead of failing.
 */
#include "graphs/CGraphSpectrum.hpp"

#include "settings/ChannelGroupSettings.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace k6120 {

namespace {

// A value the buffer marks as missing, or one no arithmetic can use.
bool HoldsValue(double v) { return std::isfinite(v) && v < FLT_MAX; }

}  // namespace

std::vector<SpectrumPeak> FindSpectrumPeaks(const double* values, int count)
{
    std::vector<SpectrumPeak> peaks;
    if (values == nullptr || count < 2) {
        return peaks;
    }
    // Sorted insert into at most 5 rows; a later equal value goes after the earlier one.
    const auto keep = [&peaks](int line, double value) {
        const auto at = std::find_if(peaks.begin(), peaks.end(), [&](const SpectrumPeak& p) { return value > p.value; });
        peaks.insert(at, {line, value});
        if (peaks.size() > SPECTRUM_PEAK_COUNT) {
            peaks.pop_back();
        }
    };
    // A missing value is lower than every value, so its neighbours may be peaks.
    const auto at = [values](int i) { return HoldsValue(values[i]) ? values[i] : -DBL_MAX; };
    // The edges count when not below their neighbour; a flat curve (equal neighbours) has no peak.
    if (HoldsValue(values[0]) && at(0) > at(1)) {
        keep(0, values[0]);
    }
    for (int i = 1; i + 1 < count; ++i) {
        if (HoldsValue(values[i]) && at(i) > at(i - 1) && at(i) >= at(i + 1)) {
            keep(i, values[i]);
        }
    }
    const int last = count - 1;
    // The right edge must also reach the weakest peak kept so far.
    if (HoldsValue(values[last]) && at(last) > at(last - 1) && (peaks.empty() || values[last] >= peaks.back().value)) {
        keep(last, values[last]);
    }
    return peaks;
}

// Root of the summed squares over both limits inclusive: 3 and 4 with factor 4 give sqrt(25 / 4) =
// 2.5. An empty range gives 0.
double SpectrumOverall(const double* values, int count, int lowest, int highest, double windowFactor)
{
    if (values == nullptr || !(windowFactor > 0.0)) {
        return 0.0;
    }
    lowest = std::max(lowest, 0);
    highest = std::min(highest, count - 1);
    double sum = 0.0;
    for (int i = lowest; i <= highest; ++i) {
        if (HoldsValue(values[i])) {
            sum += values[i] * values[i];
        }
    }
    return std::sqrt(sum / windowFactor);
}

std::optional<SpectrumMaximum> SearchSpectrumMaximum(const double* values, int count, int first)
{
    if (values == nullptr) {
        return std::nullopt;
    }
    std::optional<SpectrumMaximum> best;
    for (int i = std::max(first, 0); i < count; ++i) {
        if (HoldsValue(values[i]) && (!best || values[i] > best->value)) {
            best = SpectrumMaximum{values[i], i - std::max(first, 0)};
        }
    }
    return best;
}

// Takes the wider of the two bands and halves it, rounding up: 3 lines against 2 Hz at a step of
// 0.5 is 4 lines, so 2; 5 lines give 3.
int SynchHalfBand(int bandLines, double bandHz, double lineStep)
{
    const long byHz = lineStep > 0.0 && std::isfinite(bandHz / lineStep) ? std::lround(bandHz / lineStep) : 0;
    return (static_cast<int>(std::max<long>(bandLines, byHz)) + 1) / 2;
}

std::optional<std::array<BearingMark, 5>> SpectrumBearingMarks(const BearingSelection& bearing, double blockSpeed,
                                                                 double cursorFrequency)
{
    if (bearing.GetKind() == 2) {
        return std::nullopt;
    }
    // Without a positive speed the cursor is taken as the speed, and the SPEED mark then hides its
    // number.
    const bool measured = blockSpeed > 0.0;
    const double speed = measured ? blockSpeed : cursorFrequency;
    return std::array<BearingMark, 5>{{
        {L"FTF", speed * bearing.GetFtf(), true},
        {L"SPEED", speed, measured},
        {L"BSF2", 2.0 * speed * bearing.GetBsf(), true},
        {L"BPFO", speed * bearing.GetBpfo(), true},
        {L"BPFI", speed * bearing.GetBpfi(), true},
    }};
}

}  // namespace k6120
