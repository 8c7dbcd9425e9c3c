#include "analysis/SpectrumBreakdown.hpp"

#include "analysis/BlockStatistics.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace SignalAnalysis {

namespace {

constexpr double NO_VALUE = DBL_MAX;

// Half-widths above n would let the bands around 1× and 2× share lines.
int NarrowBand(int n, double f, double origin, double step)
{
    const int one = AxisIndex(f, origin, step);
    const int two = AxisIndex(2.0 * f, origin, step);
    while (n > 0 && n + one >= two - n)
        --n;
    return n;
}

BreakdownPart PartOf(double power, double total)
{
    BreakdownPart part;
    part.rms = std::sqrt(std::max(0.0, power));
    part.percent = total > 0.0 ? power / total * 100.0 : NO_VALUE;
    return part;
}

const BreakdownPart MISSING{NO_VALUE, NO_VALUE};

}  // namespace

double NoiseBandwidthDivisor(int windowKind)
{
    switch (windowKind) {
    case 0:
        return 1.5;
    case 4:
        return 3.769369943247079;
    default:
        return 1.0;
    }
}

void SpectrumView::Setup(const double* values, int count, double divisor, double origin, double step)
{
    m_values = values;
    m_count = values != nullptr ? std::max(count, 0) : 0;
    m_divisor = divisor != 0.0 ? divisor : 1.0;
    m_origin = origin;
    m_step = step;
}

double SpectrumView::HarmonicEnergy(double f0, int n) const
{
    if (m_origin < 0.0 || !(m_step > 0.0) || !(f0 > 0.0) || n < 0 || m_count == 0)
        return 0.0;
    double sum = 0.0;
    for (long long k = std::max(1LL, static_cast<long long>(m_origin / f0));; ++k) {
        const int i = AxisIndex(static_cast<double>(k) * f0, m_origin, m_step);
        if (i < 0)
            continue;
        if (i >= m_count)
            break;
        int from = i - n;
        int to = i + n;
        sum += SumSquaresOfRange(m_values, m_count, from, to);
    }
    return sum / m_divisor;
}

double SpectrumView::BandAround(double f, int n) const
{
    if (m_origin < 0.0 || !(m_step > 0.0) || !(f > 0.0) || m_count == 0)
        return 0.0;
    const int i = AxisIndex(f, m_origin, m_step);
    if (i + n < 0 || i - n >= m_count)
        return 0.0;
    int from = i - n;
    int to = i + n;
    return SumSquaresOfRange(m_values, m_count, from, to) / m_divisor;
}

void SpectrumView::HarmonicProfile(double f1x, double& totalOut, double& oneXOut, double& twoXOut,
                                   double& higherOut) const
{
    totalOut = m_count > 0 ? SumSquares(m_values, m_count) / m_divisor : 0.0;
    oneXOut = BandAround(f1x, 2);
    twoXOut = BandAround(2.0 * f1x, 2);
    higherOut = 0.0;
    for (int k = 3; k <= 7; ++k)
        higherOut += BandAround(k * f1x, 2);
}

void SpectrumBreakdown::Compute(const double* values, int count, double total, double origin, double step,
                                double f1x, double fUtility, double divisor, int n)
{
    valid = 1;
    const double p = total * total;
    SpectrumView view;
    view.Setup(values, count, divisor, origin, step);
    const double div = divisor != 0.0 ? divisor : 1.0;
    // Without a line spacing no line can be found; without power there is nothing to divide.
    const bool usable = step > 0.0 && std::isfinite(p) && values != nullptr && count > 0;

    if (!usable || !(f1x > 4.0 * step)) {
        subSynchronous = synchronous = nonSynchronous = MISSING;
    } else {
        const int band = NarrowBand(n, f1x, origin, step);
        double s = 0.0;
        int to = AxisIndex(f1x, origin, step) - band - 1;
        if (to >= 0) {
            int from = 0;
            s = SumSquaresOfRange(values, count, from, to) / div;
        }
        s = std::min(s, p);
        const double h = std::min(view.HarmonicEnergy(f1x, band), p);
        const double r = std::clamp(p - h - s, 0.0, p);
        subSynchronous = PartOf(s, p);
        synchronous = PartOf(h, p);
        nonSynchronous = PartOf(r, p);
    }

    if (!usable || !(fUtility > 4.0 * step)) {
        utility = MISSING;
    } else {
        const int band = NarrowBand(n, fUtility, origin, step);
        const double u = std::min(view.HarmonicEnergy(fUtility, band), p);
        utility = PartOf(u, p);
    }
}

}  // namespace SignalAnalysis
