/*
 * Turns abscissae into bin indices and computes energies, maxima, quantiles and marker positions
 * from the amplitudes between them. Energies go through SumSquares, which relies on ClipRange to
 * shorten a range that is partly outside and to throw for one wholly outside. Callers that can do
 * without a value catch that exception and use 0, stop a sum or keep an earlier value.
 * ProcNoiseLevel and ComputeBandTable work on such a view, while PhaseAccumulator and DrawStep are
 * independent of it.
 */
#include "analysis/BandEnergy.hpp"

#include "analysis/PeakFinder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace SignalAnalysis {

namespace {

constexpr double TWO_PI = 6.283185307179586;

}  // namespace

BandEnergy::BandEnergy(const double* values, double x0, double dx, int lowest, int highest, int count, double divisor)
    : m_values(values), m_x0(x0), m_dx(dx), m_lowest(lowest), m_highest(highest), m_count(count), m_divisor(divisor)
{
}

BandEnergy BandEnergy::Whole(const double* values, int count, double x0, double dx, double divisor)
{
    return BandEnergy(values, x0, dx, 0, count - 1, count, divisor);
}

int BandEnergy::IndexOf(double x) const
{
    // Rounds to the nearest bin: with x0 = 0 and dx = 0.5, x = 10.3 gives 20.6 and so index 21.
    const double position = std::round((x - m_x0) / m_dx);
    // Far-away abscissae saturate instead of overflowing the int.
    return static_cast<int>(std::clamp(position, -2.0e9, 2.0e9));
}

void BandEnergy::ClipRange(int& lower, int& upper) const
{
    // Both ends are clipped before the tests, so a range with some overlap is merely shortened.
    // With valid indices 0 to 99, 95 to 120 becomes 95 to 99, while 100 to 120 still has its lower
    // end above 99 and throws.
    lower = std::max(lower, m_lowest);
    upper = std::min(upper, m_highest);
    if (m_count == 0 || m_values == nullptr)
        throw std::out_of_range("Signal: zero length");
    if (lower > m_highest) {
        lower = m_highest;
        throw std::out_of_range("Signal: index is greater than max");
    }
    if (upper < m_lowest) {
        upper = m_lowest;
        throw std::out_of_range("Signal: index is less than min");
    }
    if (lower > upper) {
        lower = upper;
        throw std::out_of_range("Signal: lower index is greater than upper");
    }
}

double BandEnergy::ValueAt(int index) const
{
    if (m_count == 0 || m_values == nullptr)
        throw std::out_of_range("Signal: zero length");
    if (index < m_lowest)
        throw std::out_of_range("Signal: index is less than min");
    if (index > m_highest)
        throw std::out_of_range("Signal: index is greater than max");
    return m_values[index];
}

double BandEnergy::ValueAtAbscissa(double x) const { return ValueAt(IndexOf(x)); }

double BandEnergy::SumSquares(int lower, int upper) const
{
    // Works on its own copies of the indices, so callers never see the clipped range. The divisor
    // is applied once to the sum and not to each line.
    ClipRange(lower, upper);
    double sum = 0.0;
    for (int i = lower; i <= upper; ++i)
        sum += m_values[i] * m_values[i];
    return sum / m_divisor;
}

double BandEnergy::Compute() const
{
    try {
        return SumSquares(m_lowest, m_highest);
    } catch (...) {
        return 0.0;
    }
}

double BandEnergy::EnergyOfIndices(int lower, int upper) const { return SumSquares(lower, upper); }

double BandEnergy::EnergyOfRange(double x1, double x2) const { return SumSquares(IndexOf(x1), IndexOf(x2)); }

double BandEnergy::EnergyAround(double x, int width) const
{
    const int centre = IndexOf(x);
    // A width of 1 sums three bins, the nearest one and a neighbour on each side; at the edge of
    // the spectrum fewer remain.
    return SumSquares(centre - width, centre + width);
}

double BandEnergy::EnergyAroundOrZero(double x, int width) const
{
    try {
        return EnergyAround(x, width);
    } catch (...) {
        return 0.0;
    }
}

double BandEnergy::EnergyOfCentredBand(double centre, double halfWidth) const
{
    return EnergyOfRange(centre - halfWidth, centre + halfWidth);
}

double BandEnergy::Rms() const { return std::sqrt(Compute()); }

double BandEnergy::MaxOfIndices(int lower, int upper) const
{
    ClipRange(lower, upper);
    // The end pointer is exclusive, hence the + 1 that keeps the upper bin in the search.
    return *std::max_element(m_values + lower, m_values + upper + 1);
}

double BandEnergy::MaxOfRange(double x1, double x2) const { return MaxOfIndices(IndexOf(x1), IndexOf(x2)); }

double BandEnergy::MaxAll() const
{
    if (m_count <= 0 || m_values == nullptr)
        throw std::out_of_range("Signal: zero length");
    // Searches all m_count values from index 0 and does not apply the lowest and highest limits
    // that ClipRange uses.
    return *std::max_element(m_values, m_values + m_count);
}

double BandEnergy::QuantileOfIndices(int numerator, int denominator, int lower, int upper) const
{
    ClipRange(lower, upper);
    // Sorting needs a copy, since the view only reads the spectrum.
    std::vector<double> sorted(m_values + lower, m_values + upper + 1);
    std::sort(sorted.begin(), sorted.end());
    const long long n = static_cast<long long>(sorted.size());
    // The product is formed in 64 bits so that a long range cannot overflow an int. For the 3/4
    // quantile of 10 values, 30 / 4 gives rank 7, the eighth smallest; a ratio of 1 would give
    // rank 10 and is clamped to 9.
    long long rank = denominator != 0 ? n * numerator / denominator : n - 1;
    rank = std::clamp(rank, 0LL, n - 1);
    return sorted[static_cast<std::size_t>(rank)];
}

double BandEnergy::QuantileOfRange(int numerator, int denominator, double x1, double x2) const
{
    return QuantileOfIndices(numerator, denominator, IndexOf(x1), IndexOf(x2));
}

double BandEnergy::PeakAbscissa(double centre, double span, int width) const
{
    if (m_count <= 0 || m_values == nullptr)
        throw std::out_of_range("Signal: zero length");
    const PeakFinder finder(m_values, m_count, std::make_shared<AbscissaForPeakByParams>(0.0, m_dx));
    PeakWindow window;
    finder.FindBestPeak(window, width, 0.0, centre - span, centre + span);
    // A negative start is taken as no peak found, so no position is interpolated from it.
    if (window.start < 0)
        throw std::runtime_error("not a peak");
    return finder.PeakAbscissa(window);
}

bool BandEnergy::DropsBelow(int a, int b, double ratio) const
{
    int lower = std::min(a, b);
    int upper = std::max(a, b);
    // Clipping needs ordered ends, whereas the walk may run downwards, so the two are sorted first
    // and the direction is restored afterwards.
    ClipRange(lower, upper);
    // The walk keeps its direction; the clipped ends replace the given ones.
    const bool forward = a <= b;
    const int from = forward ? lower : upper;
    const int to = forward ? upper : lower;
    const int step = forward ? 1 : -1;
    const double start = m_values[from];
    for (int j = from; j != to; j += step) {
        // The comparison is strict: from a start of 10 with ratio 2, a value of 5 does not count
        // as a drop but 4 does (2.5 > 2). The start bin compares with itself first.
        if (start / m_values[j] > ratio)
            return true;
    }
    return false;
}

bool BandEnergy::DropsBelowRange(double xa, double xb, double ratio) const
{
    return DropsBelow(IndexOf(xa), IndexOf(xb), ratio);
}

// Writes seven values to out7, which the caller must provide. Energies are added before the root
// is taken, because RMS values do not add up linearly.
void BandEnergy::HarmonicEnergies(double speed, double* out7, int harmonics) const
{
    const double e = Compute();
    const double e1 = EnergyAroundOrZero(speed, 1);
    const double e2 = EnergyAroundOrZero(2.0 * speed, 1);
    const double e3 = EnergyAroundOrZero(3.0 * speed, 1);
    double higher = 0.0;
    for (int k = 4; k < harmonics; ++k) {
        try {
            higher += EnergyAround(k * speed, 1);
        } catch (...) {
            // For a positive speed, higher multiples lie even further past the end of the
            // spectrum, so the first failure ends the sum and keeps what was gathered.
            break;
        }
    }
    out7[0] = std::sqrt(e);
    out7[1] = std::sqrt(e1);
    out7[2] = std::sqrt(e2);
    out7[3] = std::sqrt(e3);
    out7[4] = std::sqrt(e1 + e2 + e3 + higher);
    out7[5] = std::sqrt(e2 + e3 + higher);
    // Harmonic bands overlap at low speeds and count shared lines twice: the rest can come out
    // below 0, which is no energy at all rather than NaN.
    out7[6] = std::sqrt(std::max(0.0, e - e1 - e2 - e3 - higher));
}

double BandEnergy::HarmonicRatio(double speed, int harmonics) const
{
    const double e1 = EnergyAroundOrZero(speed, 1);
    double sum = 0.0;
    // The sum includes the multiple equal to harmonics, unlike the loop in HarmonicEnergies, which
    // stops one short of it.
    for (int k = 2; k <= harmonics; ++k) {
        try {
            sum += EnergyAround(k * speed, 1);
        } catch (...) {
            break;
        }
    }
    // Without energy at 1× there is no ratio (0 rather than an infinite or NaN one).
    return e1 > 0.0 ? std::sqrt(sum) / std::sqrt(e1) : 0.0;
}

void BandEnergy::MirrorPair(SidebandMarker& a, SidebandMarker& b) const
{
    try {
        SidebandMarker* low = &a;
        SidebandMarker* high = &b;
        if (high->nominal < low->nominal)
            std::swap(low, high);
        // For nominal positions 90 and 110 the mean is 100. If the upper marker stands at 108 on
        // the stronger line, the lower one moves to 200 − 108 = 92. Equal amplitudes move neither.
        const double mean = 0.5 * (low->nominal + high->nominal);
        // Both amplitudes are read before either marker is changed, so an abscissa outside the
        // spectrum throws while the pair is still intact.
        const double lowValue = ValueAtAbscissa(low->abscissa);
        const double highValue = ValueAtAbscissa(high->abscissa);
        if (lowValue < highValue)
            low->abscissa = 2.0 * mean - high->abscissa;
        else if (highValue < lowValue)
            high->abscissa = 2.0 * mean - low->abscissa;
    } catch (...) {
    }
}

void BandEnergy::MirrorPairs(const std::vector<std::pair<int, int>>& pairs, std::vector<SidebandMarker>& markers) const
{
    for (const auto& [first, second] : pairs) {
        // A pair that names a marker outside the list is skipped, and the remaining pairs are
        // still handled.
        if (first < 0 || second < 0 || static_cast<std::size_t>(first) >= markers.size() ||
            static_cast<std::size_t>(second) >= markers.size())
            continue;
        MirrorPair(markers[static_cast<std::size_t>(first)], markers[static_cast<std::size_t>(second)]);
    }
}

void ComputeBandTable(const BandEnergy& view, k6120::SpecBandTable& table)
{
    for (auto& [number, list] : table) {
        double total = 0.0;
        for (k6120::SpecBand& band : list.bands) {
            try {
                // A NaN edge cannot be converted to an index, so it is rejected before IndexOf and
                // takes the same path as a band outside the spectrum.
                if (!std::isfinite(band.lower) || !std::isfinite(band.upper))
                    throw std::out_of_range("Signal: band has no edges");
                band.value = view.EnergyOfRange(band.lower, band.upper);
            } catch (const std::exception&) {
                // Outside the spectrum (or no spectrum yet): the band keeps what it had.
            }
            total += band.value;
        }
        list.totalEnergy = total;
        // The floor at 0 keeps a negative total from turning the RMS into NaN; totalEnergy itself
        // stays as summed.
        list.totalRms = std::sqrt(std::max(total, 0.0));
    }
}

// Keeps a reference to the view and a pointer to the list, so both must outlive this object. A
// null list is allowed and leaves the noise level as the only result.
ProcNoiseLevel::ProcNoiseLevel(const BandEnergy& view, std::vector<std::pair<double, int>>* output, double offset1,
                               double offset2, double f1, double f2)
    : m_view(view), m_output(output), m_offset1(offset1), m_offset2(offset2), m_f1(f1), m_f2(f2)
{
}

void ProcNoiseLevel::Run()
{
    // Clearing first means that a failed run leaves an empty list and not the levels of an earlier
    // one.
    if (m_output != nullptr)
        m_output->clear();
    try {
        const double noise = m_view.QuantileOfRange(3, 4, m_f1, m_f2);
        m_result = noise;
        const double reference = m_view.MaxAll();
        // The factor 20 suits amplitudes: a floor of 0.01 under a maximum of 1 gives −40 dB, and
        // an offset of 6 puts that entry at −34 dB. The maximum comes from the whole spectrum, not
        // just from f1 to f2.
        const double d = 20.0 * std::log10(noise / reference);
        // A silent spectrum has no level in dB: treated like any other failure.
        if (!std::isfinite(d))
            throw std::domain_error("Signal: no level");
        if (m_output != nullptr) {
            m_output->emplace_back(d, 0);
            m_output->emplace_back(d + m_offset1, 1);
            m_output->emplace_back(d + m_offset2, 2);
        }
    } catch (...) {
        m_result = 0.0;
    }
}

// At 1000 samples per second and 50 Hz the step is 2π / 20, so a turn completes about every 20
// samples. The current phase is kept when the step changes.
void PhaseAccumulator::SetStep(double sampleRate, double frequency) { m_step = TWO_PI * frequency / sampleRate; }

bool PhaseAccumulator::Advance()
{
    m_phase += m_step;
    if (m_phase >= TWO_PI) {
        // Subtracting a turn instead of zeroing the phase carries the remainder over, so turns do
        // not drift when a period is not a whole number of samples. One call removes one turn at
        // most, so the phase stays below 2π only while the step is shorter than a turn.
        m_phase -= TWO_PI;
        return true;
    }
    return false;
}

int DrawStep(int pixels, int width, int level, bool flag)
{
    if (flag && level < 10)
        return 1;
    const int span = std::abs(width);
    const int perPixel = std::max(1, span != 0 ? pixels / span : pixels);
    // Both divisions truncate: 1000 pixels over a width of 200 give 5, and level 20 multiplies
    // that by 10 / 5 + 1 = 3, so the step is 15. Levels up to 14 leave the factor at 1.
    return perPixel * (std::max(0, level - 10) / 5 + 1);
}

}  // namespace SignalAnalysis
