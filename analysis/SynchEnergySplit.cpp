/*
 * Splits the energy of an amplitude spectrum into the lines below the running speed, the bands at
 * its harmonics, the remainder, and the bands at the mains harmonics. Compute first narrows the
 * half band, then sums squared lines and turns each energy into a root and a percentage of tot².
 * The electrical part is measured on its own and overlaps the others, so the percentages can add
 * up to more than 100.
 */
#include "analysis/SynchEnergySplit.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace SignalAnalysis {

namespace {

constexpr SynchEnergySplit::Part NO_PART{DBL_MAX, DBL_MAX};

// Both ends are inclusive and cut to the curve; a range that ends before it starts, such as last =
// -1, sums to 0.
double SumSquares(const double* values, int count, int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    double sum = 0.0;
    for (int i = first; i <= last; ++i) {
        sum += values[i] * values[i];
    }
    return sum;
}

SynchEnergySplit::Part MakePart(double energy, double total)
{
    energy = std::clamp(energy, 0.0, std::max(total, 0.0));
    // An all-zero spectrum has no shares to give: 0 / 0 is shown as no value, never as NaN.
    return {std::sqrt(energy), total > 0.0 ? energy / total * 100.0 : DBL_MAX};
}

}  // namespace

int SpectrumLineOf(double x, double origin, double step)
{
    return static_cast<int>(std::lround((x - origin) / step));
}

double HarmonicBandEnergy(const double* values, int count, double origin, double step, double windowFactor, double f,
                          int n)
{
    if (values == nullptr || count <= 0 || !(f > 0.0) || !(step > 0.0) || !(windowFactor > 0.0)) {
        return 0.0;
    }
    double sum = 0.0;
    for (long k = std::max(1L, static_cast<long>(origin / f));; ++k) {
        const int line = SpectrumLineOf(static_cast<double>(k) * f, origin, step);
        // Lines never fall as k grows, so the first one past the curve ends the loop.
        if (line > count - 1) {
            break;
        }
        if (line >= 0) {
            sum += SumSquares(values, count, line - n, line + n);
        }
    }
    return sum / windowFactor;
}

int NonOverlappingHalfBand(double f, double origin, double step, int n)
{
    const int a = SpectrumLineOf(f, origin, step);
    const int b = SpectrumLineOf(2.0 * f, origin, step);
    // With step 1, origin 0, f = 5 and n = 3 the bands 2 … 8 and 7 … 13 overlap; n = 2 gives 3 … 7
    // and 8 … 12.
    while (n > 0 && a + n >= b - n) {
        --n;
    }
    return std::max(n, 0);
}

void SynchEnergySplit::Reset()
{
    computed = false;
    subSynch = synch = nonSynch = electrical = NO_PART;
}

void SynchEnergySplit::Compute(const double* values, int count, double tot, double origin, double step, double speed,
                               double mains, double windowFactor, int n)
{
    Reset();
    // Set even when the input is rejected below; the parts then stay DBL_MAX.
    computed = true;
    if (values == nullptr || count <= 0 || !(step > 0.0) || !(windowFactor > 0.0)) {
        return;
    }
    const double total = tot * tot;
    if (speed > 4.0 * step) {
        const int ns = NonOverlappingHalfBand(speed, origin, step, n);
        // Stops one line short of the band around the speed, so no line counts in both parts.
        const double sub = SumSquares(values, count, 0, SpectrumLineOf(speed, origin, step) - ns - 1) / windowFactor;
        const double sync = HarmonicBandEnergy(values, count, origin, step, windowFactor, speed, ns);
        const double rest = std::max(0.0, total - sync - sub);
        subSynch = MakePart(sub, total);
        synch = MakePart(sync, total);
        nonSynch = MakePart(rest, total);
    }
    if (mains > 4.0 * step) {
        const int nm = NonOverlappingHalfBand(mains, origin, step, n);
        electrical = MakePart(HarmonicBandEnergy(values, count, origin, step, windowFactor, mains, nm), total);
    }
}

}  // namespace SignalAnalysis
