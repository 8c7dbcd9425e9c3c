/*
 * Averages blocks in place: each call merges the caller's block into a store and overwrites the
 * block with the result so far. BlockAverager counts blocks in n, which picks between seeding the
 * store and merging into it, and it touches nothing when count is 1. PhaseAverager sums real and
 * imaginary parts and takes the angle of the sums, with its interleaved and two-sided inputs first
 * unpacked into scratch arrays and then passed to Add. Setup must run before blocks are added,
 * because it sizes these stores.
 */
#include "analysis/BlockAverager.hpp"

#include <algorithm>
#include <cmath>

namespace SignalAnalysis {

namespace {
constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
}

// ---- BlockAverager ---------------------------------------------------------------------------

void BlockAverager::Setup(int blockLength, std::uint32_t blocks, std::int32_t averagingMode, bool exponentialAllowed)
{
    // Releases the store of an earlier setup first, so a count of 1 ends up holding none.
    Free();
    count = blocks == 0 ? 1 : blocks;
    length = std::max(blockLength, 0);
    mode = (averagingMode == 2 && !exponentialAllowed) ? 0 : averagingMode;
    if (count > 1) {
        accumulator.assign(static_cast<std::size_t>(length), 0.0);
    }
    Reset();
}

void BlockAverager::SetupFrom(int blockLength, const std::uint32_t* countField, const std::int32_t* modeField,
                              bool exponentialAllowed)
{
    Setup(blockLength, countField != nullptr ? *countField : 1, modeField != nullptr ? *modeField : 0,
          exponentialAllowed);
}

void BlockAverager::Free()
{
    accumulator.clear();
    // clear alone would keep the capacity, so the memory is asked back explicitly.
    accumulator.shrink_to_fit();
}

void BlockAverager::AddEnergy(double* x)
{
    if (count < 2) {
        return;
    }
    // The exponential mode holds n at count, which fixes the weight of a new block at 1 / count.
    // The other modes wrap to 1 and begin a new average.
    if (mode == 2) {
        if (n < count) {
            ++n;
        }
    } else if (++n > count) {
        n = 1;
    }
    double* acc = accumulator.data();
    // The first block only seeds the store and goes back to the caller as it came, signs included.
    // Peak hold stores plain values, the other modes squares.
    if (n == 1) {
        for (int i = 0; i < length; ++i) {
            acc[i] = mode == 1 ? x[i] : x[i] * x[i];
        }
        return;
    }
    if (mode == 1) {
        for (int i = 0; i < length; ++i) {
            acc[i] = std::max(acc[i], x[i]);
            x[i] = acc[i];
        }
        return;
    }
    // The store holds the mean square, not a sum. With n = 3, a stored 4 and a new value of 4: 4 ×
    // 2/3 + 16/3 = 8, so x becomes √8.
    const double keep = static_cast<double>(n - 1) / n;
    const double divisor = n;
    for (int i = 0; i < length; ++i) {
        acc[i] = acc[i] * keep + x[i] * x[i] / divisor;
        x[i] = std::sqrt(acc[i]);
    }
}

void BlockAverager::AddAmplitude(double* x)
{
    if (count < 2) {
        return;
    }
    // Here the store holds a plain sum or peak, where AddEnergy keeps mean squares. Switching
    // between the two on one object needs a Reset, after which the next block overwrites the
    // store.
    if (++n > count) {
        n = 1;
    }
    double* acc = accumulator.data();
    if (n == 1) {
        std::copy_n(x, length, acc);
        return;
    }
    if (mode == 1) {
        for (int i = 0; i < length; ++i) {
            acc[i] = std::max(acc[i], x[i]);
            x[i] = acc[i];
        }
        return;
    }
    const double divisor = n;
    for (int i = 0; i < length; ++i) {
        acc[i] += x[i];
        x[i] = acc[i] / divisor;
    }
}

// ---- PhaseAverager ---------------------------------------------------------------------------

void PhaseAverager::Setup(std::uint32_t averages, int lines)
{
    count = averages == 0 ? 1 : averages;
    length = std::max(lines, 0);
    n = 0;
    sumReal.clear();
    sumImag.clear();
    if (IsAveraging()) {
        sumReal.assign(static_cast<std::size_t>(length), 0.0);
        sumImag.assign(static_cast<std::size_t>(length), 0.0);
    }
    splitReal.assign(static_cast<std::size_t>(length), 0.0);
    splitImag.assign(static_cast<std::size_t>(length), 0.0);
}

void PhaseAverager::Restart()
{
    n = 0;
    std::fill(sumReal.begin(), sumReal.end(), 0.0);
    std::fill(sumImag.begin(), sumImag.end(), 0.0);
}

void PhaseAverager::Add(const double* re, const double* im, double* phaseOut, int lines)
{
    // The restart waits for the next spectrum, so after the last one of a reading n still equals
    // count and can be read.
    if (restartWhenFull && n >= count) {
        Restart();
    }
    const int m = std::clamp(lines, 0, length);
    int computed = m;
    if (IsAveraging()) {
        // alwaysAccumulate may have been switched on after Setup.
        sumReal.resize(static_cast<std::size_t>(length), 0.0);
        sumImag.resize(static_cast<std::size_t>(length), 0.0);
        // Summing complex parts avoids the wrap of angles: unit vectors at 179° and −179° add up
        // to one at 180°, whereas their mean angle would be 0°. Lines with unsteady phase largely
        // cancel out.
        for (int i = 0; i < m; ++i) {
            sumReal[i] += re[i];
            sumImag[i] += im[i];
        }
        // Covers every configured line even if this spectrum was shorter, so phaseOut must have
        // room for length values while averaging.
        for (int i = 0; i < length; ++i) {
            phaseOut[i] = std::atan2(sumImag[i], sumReal[i]);
        }
        computed = length;
    } else {
        for (int i = 0; i < m; ++i) {
            phaseOut[i] = std::atan2(im[i], re[i]);
        }
    }
    // Only the values computed here are converted: values past them belong to the caller.
    for (int i = 0; i < computed; ++i) {
        phaseOut[i] *= DEGREES_PER_RADIAN;
    }
    ++n;
}

void PhaseAverager::AddComplex(const double* spectrum, double* phaseOut, int lines)
{
    // Limits the unpacking to the scratch size fixed at Setup; further lines are ignored.
    const int m = std::clamp(lines, 0, length);
    for (int i = 0; i < m; ++i) {
        splitReal[i] = spectrum[2 * i];
        splitImag[i] = spectrum[2 * i + 1];
    }
    Add(splitReal.data(), splitImag.data(), phaseOut, m);
}

void PhaseAverager::AddTwoSided(const double* realPos, const double* imagPos, const double* realNeg,
                                const double* imagNeg, double* phaseOut, int offset, int lines)
{
    // The scratch may still hold the previous spectrum, and lines that neither half reaches must
    // add 0.
    std::fill(splitReal.begin(), splitReal.end(), 0.0);
    std::fill(splitImag.begin(), splitImag.end(), 0.0);
    for (int i = 0; i < lines; ++i) {
        const int positive = offset + 1 + i;
        const int negative = offset - lines + i;
        if (positive >= 0 && positive < length) {
            splitReal[positive] = realPos[i];
            splitImag[positive] = imagPos[i];
        }
        if (negative >= 0 && negative < length) {
            splitReal[negative] = realNeg[i];
            splitImag[negative] = imagNeg[i];
        }
    }
    Add(splitReal.data(), splitImag.data(), phaseOut, length);
}

}  // namespace SignalAnalysis
