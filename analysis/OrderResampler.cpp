/*
 * Cuts a sample stream into shaft turns and turns R of them into a record with equal points per
 * turn, from which orders are read. Feed fills R + 2 slots; the first and last serve as neighbours
 * that supply speed and samples on either side of the R recorded turns. The mark ending the last
 * slot makes Feed run Compute, which picks a record size, resamples, applies the gain and
 * optionally transforms. Collection then starts afresh, while the record stays readable through
 * GetLine until a later Compute overwrites it. Setup has to come before Feed.
 */
#include "analysis/OrderResampler.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace SignalAnalysis {

namespace {

constexpr double SQRT2 = 1.4142135623730951;
constexpr double MAX_LINES = 6553600.0;
constexpr int MAX_FFT = 1 << 24;

bool IsPowerOfTwo(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Linear interpolation at a fractional sample position; the last sample from m − 1 on.
double ValueAt(const std::vector<double>& s, double position)
{
    // s must not be empty. Feed drops a turn whose length is not above m_minRevSamples, so an
    // empty one does not reach the record.
    const int m = static_cast<int>(s.size());
    if (position >= m - 1)
        return s[static_cast<std::size_t>(m - 1)];
    if (position <= 0.0)
        return s[0];
    const int i = static_cast<int>(position);
    const double f = position - i;
    return s[static_cast<std::size_t>(i)] + f * (s[static_cast<std::size_t>(i) + 1] - s[static_cast<std::size_t>(i)]);
}

}  // namespace

// With 64 revolutions at rate 65536 the bound is 64 · 65536 / 4194304 = 1 Hz; a larger
// minimumSpeed wins.
double MinimumOrderSpeed(double minimumSpeed, std::uint32_t revolutions, double rate)
{
    return std::max(minimumSpeed, revolutions * rate / 4194304.0);
}

// The loop needs one real multiplication per sample, and the complex phase is applied once after
// it, so a single line is cheap without a full transform.
std::complex<double> Goertzel(const double* x, int n, double relativeFrequency)
{
    const double w = 2.0 * std::numbers::pi * relativeFrequency;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double s0 = x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // y[n−1] = s1 − e^{−iw}·s2 is the DFT sum times e^{iw(n−1)}; undo that turn.
    const std::complex<double> y = s1 - std::polar(1.0, -w) * s2;
    return y * std::polar(1.0, -w * (n - 1));
}

bool OrderResampler::Setup(double rate, double maxFrequency, std::uint32_t revolutions, double gain,
                           double fixedSpeed, double minimumSpeed, bool withSpectrum, int windowKind)
{
    Reset();
    m_rate = rate;
    m_maxFrequency = maxFrequency;
    m_revolutions = std::max<std::uint32_t>(revolutions, 1);
    m_gain = gain;
    m_withSpectrum = withSpectrum;
    m_windowKind = windowKind;
    m_fixedSpeed = fixedSpeed;
    m_useAccumulator = fixedSpeed > 0.0;
    m_lastSpeed = fixedSpeed;
    if (m_useAccumulator)
        m_accumulator.SetStep(rate, fixedSpeed);
    m_accumulator.Reset();
    const double lowest = MinimumOrderSpeed(minimumSpeed, m_revolutions, rate);
    // At rate 65536 and a lowest speed of 1 Hz a turn may last 65536 samples. The cap of 2.0e9
    // keeps the conversion within int.
    m_maxRevSamples = lowest > 0.0 ? static_cast<int>(std::min(rate / lowest, 2.0e9)) : 0;
    // A turn must be longer than this: rate 65536 and 1000 Hz give 65.5, rounded up to 66, so 67
    // samples is the shortest turn accepted.
    m_minRevSamples = maxFrequency > 0.0 ? static_cast<int>(std::ceil(rate / maxFrequency)) : 0;
    m_halfSecond = static_cast<int>(0.5 * rate);
    m_slots.assign(m_revolutions + 2, Slot{});
    // Needed although Reset has already restarted the collection: m_rejected must take the half
    // second of the new rate.
    RestartCollection();
    return true;
}

// Slot contents may stay, because a slot is emptied when its turn starts. Presetting m_rejected to
// the half second lets the first too short turn be reported at once.
void OrderResampler::RestartCollection()
{
    m_current = -1;
    m_sinceMark = 0;
    m_rejected = m_halfSecond;
}

void OrderResampler::Restart() { RestartCollection(); }

// Keeps the settings and the slots, so Feed can go on without another Setup. No real line count
// equals -1, so the next Compute chooses a size again.
void OrderResampler::Reset()
{
    RestartCollection();
    m_fftSize = 0;
    m_pointsPerRev = 0;
    m_lines = 0;
    m_lastLine = -1;
    m_lastLinesAsked = -1.0;
    m_meanFrequency = 0.0;
}

// A mark applies to the first sample of the call, so the caller has to split its data at the
// marks. The mark first closes the running turn and then opens the next one with these samples.
int OrderResampler::Feed(const double* samples, int count, bool pulseFlag, bool startFlag, double markOffset)
{
    if (m_slots.empty() || count < 0)
        return COLLECTING;
    if (m_speedInput != nullptr && *m_speedInput != m_lastSpeed) {
        m_lastSpeed = *m_speedInput;
        if (m_lastSpeed > 0.0) {
            m_accumulator.SetStep(m_rate, m_lastSpeed);
            m_useAccumulator = true;
        } else {
            RestartCollection();
            return COLLECTING;
        }
    }
    bool mark;
    if (m_useAccumulator)
        mark = m_accumulator.Advance();
    else
        mark = m_current < 0 ? startFlag : pulseFlag;

    if (mark)
        m_sinceMark = 0;
    // Counted even while no turn is open, so that missing pulses are reported as TOO_SLOW before a
    // record has begun.
    m_sinceMark += count;
    if (m_sinceMark > m_maxRevSamples) {
        RestartCollection();
        return TOO_SLOW;
    }
    if (mark && m_current >= 0) {
        Slot& finished = m_slots[static_cast<std::size_t>(m_current)];
        const auto length = static_cast<std::int64_t>(finished.samples.size());
        // One short turn discards the whole record. TOO_FAST is returned again only after more
        // than half a second of rejected samples, which spares the caller a report per turn.
        if (length <= m_minRevSamples) {
            m_rejected += length;
            m_current = -1;
            if (m_rejected > m_halfSecond) {
                m_rejected = 0;
                return TOO_FAST;
            }
            return COLLECTING;
        }
        const double offset = m_useAccumulator ? 0.0 : std::clamp(markOffset, -1.0, 1.0);
        finished.frequency = m_rate / std::max(static_cast<double>(length) + offset - finished.offset, 1.0);
        // Slot R + 1 is complete, so every recorded turn has both neighbours. This mark opens no
        // new turn; the next record waits for another start.
        if (m_current == static_cast<int>(m_revolutions) + 1) {
            const int result = Compute();
            RestartCollection();
            return result;
        }
    }
    if (mark) {
        ++m_current;
        Slot& started = m_slots[static_cast<std::size_t>(m_current)];
        started.samples.clear();
        started.offset = m_useAccumulator ? 0.0 : std::clamp(markOffset, -1.0, 1.0);
    }
    if (m_current < 0)
        return COLLECTING;
    auto& slot = m_slots[static_cast<std::size_t>(m_current)].samples;
    slot.insert(slot.end(), samples, samples + count);
    if (static_cast<std::int64_t>(slot.size()) > m_maxRevSamples) {
        RestartCollection();
        return TOO_SLOW;
    }
    return COLLECTING;
}

// Finds a size d whose d / 2.56 lines cover c. A failure returns before any member changes, so the
// previous size and buffers stay usable.
bool OrderResampler::ChooseSize(double c)
{
    std::int64_t d;
    if (IsPowerOfTwo(m_revolutions)) {
        d = 64;
        while (d * 100 / 256 < c) {
            d *= 2;
            if (d > MAX_FFT || d * 100 / 256 > MAX_LINES)
                return false;
        }
        // Below 64 points a record of many revolutions would leave under one point per turn.
        d = std::max<std::int64_t>(d, m_revolutions);
    } else {
        // Starting at R and doubling keeps d a multiple of R, as whole points per turn require. R
        // = 10 and c = 100 pass 10, 20, 40, 80 and 160 (62 lines) and end at 320 (125 lines), 32
        // points per turn.
        d = m_revolutions;
        while (d * 100 / 256 < c) {
            d *= 2;
            if (d > MAX_FFT || d * 100 / 256 > MAX_LINES)
                return false;
        }
    }
    if (d > MAX_FFT)
        return false;
    m_fftSize = static_cast<int>(d);
    m_lines = static_cast<int>(d * 100 / 256);
    m_pointsPerRev = m_fftSize / static_cast<int>(m_revolutions);
    m_record.assign(static_cast<std::size_t>(m_fftSize) + 2, 0.0);
    // For an even size N the N / 2 + 1 complex values take N + 2 doubles.
    m_spectrum.assign(static_cast<std::size_t>(m_fftSize) + 2, 0.0);
    m_fft.SetSize(m_fftSize);
    m_lastLinesAsked = c;
    return true;
}

int OrderResampler::Compute()
{
    double fmin = DBL_MAX;
    for (const Slot& s : m_slots)
        fmin = std::min(fmin, s.frequency);
    // Lines lie f / R apart, so the slowest turn needs the most: R = 8, 1000 Hz and 25 Hz give 320
    // lines, hence 1024 points. The negated test below also rejects NaN.
    const double c = m_revolutions * m_maxFrequency / fmin;
    if (!(c <= MAX_LINES))
        return TOO_SLOW;
    // When no size fits, an earlier one is still used; only without one does the record fail.
    if (c != m_lastLinesAsked && !ChooseSize(c) && m_fftSize == 0)
        return TOO_SLOW;
    Resample();
    if (m_gain != 1.0) {
        for (int i = 0; i < m_fftSize; ++i)
            m_record[static_cast<std::size_t>(i)] *= m_gain;
    }
    double samples = 0.0;
    for (std::uint32_t j = 1; j <= m_revolutions; ++j)
        samples += RevolutionLength(j);
    // Turns divided by their total time, not the mean of the slot frequencies, which would
    // overweight fast turns.
    m_meanFrequency = m_revolutions * m_rate / samples;
    const double lines = m_maxFrequency / (m_meanFrequency / m_revolutions);
    m_lastLine = static_cast<int>(std::min(std::floor(lines), static_cast<double>(m_lines - 1)));
    // Line R is the first order; if even that lies above the maximum frequency, the record is of
    // no use.
    if (m_lastLine < static_cast<int>(m_revolutions))
        return TOO_FAST;
    if (m_withSpectrum) {
        m_fft.Forward(m_record.data(), m_spectrum.data(), m_fftSize);
        for (int i = 0; i < m_fftSize + 2; ++i)
            m_spectrum[static_cast<std::size_t>(i)] *= SQRT2;
    }
    return COMPLETE;
}

void OrderResampler::Resample()
{
    const int p = m_pointsPerRev;
    for (std::uint32_t j = 1; j <= m_revolutions; ++j) {
        // The revolution runs from its mark to the next one, both between samples when the input
        // was down-sampled from the rate of the marks.
        const double start = m_slots[j].offset;
        const double m = RevolutionLength(j);
        // Marks on samples (an input at the rate of the marks, every offset 0): the revolution is
        // its own m samples, and from position m − 1 on it holds its last sample. Marks between
        // samples (a down-sampled input) bound the revolution by the neighbours' samples instead:
        // its length then counts the mark offsets, and positions before the first sample or past
        // the last interpolate towards the neighbouring revolution, so that the record keeps the
        // shaft's angle to a fraction of a sample.
        const bool onSamples = start == 0.0 && m_slots[j + 1].offset == 0.0;
        const auto value = [&](double t) { return onSamples ? ValueAt(m_slots[j].samples, t) : ValueAround(j, start + t); };
        const double fPrev = m_slots[j - 1].frequency;
        const double f = m_slots[j].frequency;
        const double fNext = m_slots[j + 1].frequency;
        double* out = m_record.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(p);
        out[0] = value(0.0);
        // Speeds at the two marks, in rad/s: 2π times the mean of the frequencies of the adjoining
        // turns.
        const double w0 = std::numbers::pi * (fPrev + f);
        const double w1 = std::numbers::pi * (f + fNext);
        const double ratio = w0 / w1;
        // At nearly constant speed alpha approaches 0 and the division by it below would break
        // down, so the points are spaced evenly in time.
        if (ratio > 0.999 && ratio < 1.001) {
            for (int k = 1; k < p; ++k)
                out[k] = value(k * m / p);
        } else {
            // Speed changing linearly over the turn: θ(t) = ω0·t + α·t²/2, solved for t.
            const double alpha = (w1 - w0) * m_rate / m;
            // The two mark speeds need not integrate to exactly 2π over the turn. Frequencies 10,
            // 10 and 12 give w0 = 20π, w1 = 22π and an angle of 2.1π; dividing that angle by p
            // makes k = p land exactly on the next mark.
            const double step = (w1 + w0) / (2.0 * f * p);
            for (int k = 1; k < p; ++k) {
                const double theta = k * step;
                const double t = std::fabs((std::sqrt(w0 * w0 + 2.0 * alpha * theta) - w0) * m_rate / alpha);
                out[k] = value(t);
            }
        }
    }
    if (m_windowKind == SPEC_WINDOW_HANNING) {
        m_window.SetHanning(m_fftSize);
        m_window.ApplyInPlace(m_record.data(), m_fftSize);
    }
}

// Reads slot j + 1, so j may be at most R. 100 samples with offsets 0.25 at the start and -0.25 at
// the next mark give 99.5; the floor of 1 keeps divisors positive.
double OrderResampler::RevolutionLength(std::size_t j) const
{
    const double length = static_cast<double>(m_slots[j].samples.size()) + m_slots[j + 1].offset - m_slots[j].offset;
    return std::max(length, 1.0);
}

double OrderResampler::ValueAround(std::size_t j, double t) const
{
    const auto& s = m_slots[j].samples;
    const double m = static_cast<double>(s.size());
    // The previous turn's last sample sits at position -1, so t = -0.25 weighs it by 0.25 and the
    // first own sample by 0.75. Farther out the neighbour's value is held.
    if (t < 0.0 && j > 0 && !m_slots[j - 1].samples.empty()) {
        const double before = m_slots[j - 1].samples.back();
        return before + std::max(t + 1.0, 0.0) * (s.front() - before);
    }
    if (t > m - 1.0 && j + 1 < m_slots.size() && !m_slots[j + 1].samples.empty()) {
        const double after = m_slots[j + 1].samples.front();
        return s.back() + std::min(t - (m - 1.0), 1.0) * (after - s.back());
    }
    return ValueAt(s, t);
}

std::complex<double> OrderResampler::GetLine(int k) const
{
    if (k > m_lastLine || k < 0 || m_fftSize == 0)
        return {DBL_MAX, DBL_MAX};
    // For a line above 0, 2 / N turns the sum into a peak amplitude and 1 / √2 that into RMS: an
    // unwindowed sine of amplitude 1 sums to N / 2 and yields 0.707.
    auto value = Goertzel(m_record.data(), m_fftSize, static_cast<double>(k) / m_fftSize) *
                 (2.0 / (m_fftSize * SQRT2));
    if (ConjugatesSpectra())
        value = std::conj(value);
    return value;
}

}  // namespace SignalAnalysis
