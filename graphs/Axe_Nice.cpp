/*
 * Picks round numbers for chart scales: limits, steps, decimal places and counts. The decade-based
 * functions split a positive value into a power of ten and a mantissa, choose a mantissa by table
 * or rule, and multiply back. NiceCeil and NiceFloor call each other for negative input, because
 * rounding -x up equals rounding x down. Nothing here keeps state, so the functions can be called
 * in any order.
 */
#include "graphs/Axe.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace k6120 {

namespace {

// The power of ten at or below x, so 250 gives 100. Needs x > 0, since the logarithm has no finite
// value otherwise; callers deal with zero and negative input first.
double Decade(double x)
{
    return std::pow(10.0, std::floor(std::log10(x)));
}

// x / p with the last bits of division noise removed, so that 0.3 / 0.1 compares as 3 and not
// as 2.9999999999999996 against the mantissa tables.
double Mantissa(double x, double p)
{
    const double m = x / p;
    const double snapped = std::round(m * 1e9) / 1e9;
    return std::fabs(m - snapped) <= 1e-12 * m ? snapped : m;
}

// The preferred numbers of ISO 3, series R80: 80 values per decade, 1.00 to 9.75.
constexpr double R80[80] = {
    1.00, 1.03, 1.06, 1.09, 1.12, 1.15, 1.18, 1.22, 1.25, 1.28, 1.32, 1.36, 1.40, 1.45, 1.50, 1.55,
    1.60, 1.65, 1.70, 1.75, 1.80, 1.85, 1.90, 1.95, 2.00, 2.06, 2.12, 2.18, 2.24, 2.30, 2.36, 2.43,
    2.50, 2.58, 2.65, 2.72, 2.80, 2.90, 3.00, 3.07, 3.15, 3.25, 3.35, 3.45, 3.55, 3.65, 3.75, 3.87,
    4.00, 4.12, 4.25, 4.37, 4.50, 4.62, 4.75, 4.87, 5.00, 5.15, 5.30, 5.45, 5.60, 5.80, 6.00, 6.15,
    6.30, 6.50, 6.70, 6.90, 7.10, 7.30, 7.50, 7.75, 8.00, 8.25, 8.50, 8.75, 9.00, 9.25, 9.50, 9.75,
};

}  // namespace

// Scans an ascending mantissa table for the first entry not below the mantissa. With a table of 1,
// 2, 5, the value 230 splits into 100 and 2.3 and gives 500.
double NiceCeil(double x, const double* table, int count)
{
    if (x == 0.0) {
        return 0.0;
    }
    if (x < 0.0) {
        return -NiceFloor(-x, table, count);
    }
    const double p = Decade(x);
    const double m = Mantissa(x, p);
    for (int i = 0; i < count; ++i) {
        if (m <= table[i]) {
            return p * table[i];
        }
    }
    // A mantissa above the last entry moves on to the next decade: with 1, 2, 5, the value 700
    // becomes 1000.
    return p * 10.0;
}

double NiceFloor(double x, const double* table, int count)
{
    if (x == 0.0) {
        return 0.0;
    }
    if (x < 0.0) {
        return -NiceCeil(-x, table, count);
    }
    const double p = Decade(x);
    const double m = Mantissa(x, p);
    for (int i = count - 1; i >= 0; --i) {
        if (m >= table[i]) {
            return p * table[i];
        }
    }
    return p * 10.0;
}

// Widens each end by a tenth of its own magnitude, then rounds outward. Taking the magnitude makes
// negative ends move outward too: a low of -50 becomes -55 before rounding.
void NiceRange(double& low, double& high)
{
    if (low == 0.0 && high == 0.0) {
        high = 1.0;
        return;
    }
    low -= std::fabs(low) * 0.1;
    high += std::fabs(high) * 0.1;
    low = NiceFloor(low);
    high = NiceCeil(high);
}

double StepCeil(double x, double n)
{
    // Decibel tops are small numbers; anything beyond the 32-bit range (no value among them)
    // has no step to round to and stays as it is.
    if (!(std::fabs(x) < 2.0e9) || !(std::fabs(n) < 2.0e9)) {
        return x;
    }
    // Half of n, held between 1 and 20, so the divisions below never meet a zero step.
    const int step = std::clamp(static_cast<int>(n) / 2, 1, 20);
    const int v = static_cast<int>(x);
    if (v >= 0) {
        // Goes to the next multiple even when v is one already: with n = 10 the step is 5, and
        // both 20 and 23 give 25.
        return static_cast<double>((v / step + 1) * step);
    }
    // The remainder of a negative number is zero or negative in C++, so subtracting it moves up:
    // with step 5, -7 gives -6 + 1 = -5, and -5 gives 0.
    return static_cast<double>((v + 1) - ((v + 1) % step));
}

// Rounds up to 1.5 or a whole number times the decade: 120 gives 150 and 230 gives 300. Zero,
// negative and NaN input gives 0.
double RoundUp15(double x)
{
    if (!(x > 0.0)) {
        return 0.0;
    }
    const double p = Decade(x);
    const double m = Mantissa(x, p);
    if (m < 1.0) {
        return p;
    }
    return p * (m < 1.5 ? 1.5 : std::ceil(m));
}

double NiceR80(double x, int n)
{
    if (!(x > 0.0) || n < 1 || n > 24) {
        return x;
    }
    const double p = Decade(x);
    const double m = x / p;
    // A larger n gives a finer grid by skipping fewer table entries. For n = 6 the stride is 4, so
    // 270 lies between 250 and 280 and becomes 280; a tie goes to the upper value.
    const int stride = n < 3 ? 8 : 24 / n;
    auto nearer = [&](double lo, double hi) { return p * (m - lo < hi - m ? lo : hi); };
    for (int i = 0; i + stride < 80; i += stride) {
        if (m >= R80[i] && m <= R80[i + stride]) {
            return nearer(R80[i], R80[i + stride]);
        }
    }
    return nearer(R80[80 - stride], 10.0);
}

int EffectiveDecimals(double x, int max)
{
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", max, x);
    std::string s(text);
    // Stripping may also eat zeros of a whole number, as in "100" with max 0, but then no point is
    // left and the answer is 0. With max 3, 2.5 prints as "2.500" and gives 1.
    while (!s.empty() && s.back() == '0') {
        s.pop_back();
    }
    const auto point = s.rfind('.');
    if (point == std::string::npos) {
        return 0;
    }
    return std::clamp(static_cast<int>(s.size() - point - 1), 0, max);
}

void MinimumSpanRange(double& low, double& high)
{
    if (high < low) {
        low = 0.0;
        high = 1.0;
    }
    if (high == 0.0) {
        high = 1.0;
    }
    if (0.1 * high > high - low) {
        // Low must move first, as both shifts use the old high: 98 to 100 spans less than a tenth
        // of 100 and becomes 93 to 105.
        low -= 0.05 * high;
        high += 0.05 * high;
    }
    if (low < 0.0) {
        low = 0.0;
    }
}

int DoublingCount(int n, int flag)
{
    if (n <= 0) {
        return 1;
    }
    if (n < 3) {
        return flag == 1 ? n + 1 : 3;
    }
    int v = 3;
    // Doubles from 3 until the count exceeds n, so 5 gives 6 and 6 gives 12. The second condition
    // stops before the doubling would overflow an int.
    while (v <= n && v <= INT_MAX / 2) {
        v *= 2;
    }
    return v;
}

}  // namespace k6120
