/*
 * Averages spectra and two-channel transfers block by block while keeping phase, by summing real
 * and imaginary parts next to powers. The three averagers hold running sums and a block number;
 * block 1 starts a new average, and after the set count the numbering starts again. For the line
 * accumulator the caller runs NextBlock and then AddLine for the lines of that block, while the
 * other two count inside Add and Process. FrfEstimator needs Setup first, then UpdateWindows and
 * Process per block, and its Get methods derive results from the sums without changing them.
 */
#include "analysis/VectorAveraging.hpp"

#include "analysis/WindowVector.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace SignalAnalysis {

namespace {

constexpr double AVERAGING_NO_VALUE = DBL_MAX;
constexpr double DEGREES = 57.29577951308232;

}  // namespace

double PhaseDegrees(double re, double im)
{
    const double d = std::atan2(im, re) * DEGREES;
    // atan2 gives −180° for a negative real part with an imaginary part of −0.0; folding it to 180
    // keeps one value for that direction.
    return d <= -180.0 ? 180.0 : d;
}

// ---- SpectrumAccumulator -------------------------------------------------------------------------

void SpectrumAccumulator::Setup(std::uint32_t lines, int count, double threshold, const int* averagingType,
                                bool withMinMax)
{
    // Free also puts back the default phase function, so a custom one has to be set after Setup.
    Free();
    m_lines = lines;
    m_power.assign(lines, 0.0);
    m_magnitudeSum.assign(lines, 0.0);
    m_realSum.assign(lines, 0.0);
    m_imagSum.assign(lines, 0.0);
    m_count = std::max(count, 1);
    m_threshold = threshold;
    // The type is read once here; a later change of the setting takes effect with the next Setup.
    m_mode = averagingType != nullptr ? *averagingType : 0;
    m_n = 1;
    m_counting = false;
    if (withMinMax) {
        m_minimum.assign(lines, AVERAGING_NO_VALUE);
        m_maximum.assign(lines, AVERAGING_NO_VALUE);
    }
    if (!m_phaseFunction)
        m_phaseFunction = PhaseDegrees;
}

// With a count of 3 the results run 1, 2, 3, 1. With restarting off the result is 0, but m_n still
// counts on, because AddLine divides by it and the average then grows without end.
int SpectrumAccumulator::NextBlock()
{
    // The block after Setup or Restart is block 1 whether or not it was numbered here.
    if (m_counting)
        ++m_n;
    m_counting = true;
    if (!m_restart)
        return 0;
    if (m_n > m_count)
        m_n = 1;
    return m_n;
}

// Relies on m_n being the number of the current block, so NextBlock must come before the block's
// lines. An index beyond the lines leaves both outputs untouched.
void SpectrumAccumulator::AddLine(std::uint32_t i, double re, double im, double& amplitudeOut, double& phaseOut)
{
    if (i >= m_lines)
        return;
    const bool invalid = re >= AVERAGING_NO_VALUE || im >= AVERAGING_NO_VALUE;
    const double c = re * re + im * im;
    const bool minMax = !m_minimum.empty();
    // Block 1 overwrites the sums instead of adding, which is why Restart needs to reset only the
    // counter. Its phase is given without the threshold test.
    if (m_n == 1) {
        if (invalid) {
            m_power[i] = AVERAGING_NO_VALUE;
            amplitudeOut = AVERAGING_NO_VALUE;
            phaseOut = AVERAGING_NO_VALUE;
        } else {
            m_realSum[i] = re;
            m_imagSum[i] = im;
            m_power[i] = c;
            m_magnitudeSum[i] = std::sqrt(c);
            amplitudeOut = std::sqrt(c);
            phaseOut = m_phaseFunction(re, im);
        }
        if (minMax) {
            m_minimum[i] = amplitudeOut;
            m_maximum[i] = amplitudeOut;
        }
        return;
    }
    if (invalid) {
        m_power[i] = AVERAGING_NO_VALUE;
        m_magnitudeSum[i] = AVERAGING_NO_VALUE;
    }
    // The marker in m_power is sticky: one missing input makes the line missing until the next
    // block 1, since an average with a gap would be divided by the wrong count.
    if (m_power[i] >= AVERAGING_NO_VALUE) {
        amplitudeOut = AVERAGING_NO_VALUE;
        phaseOut = AVERAGING_NO_VALUE;
        if (minMax) {
            m_minimum[i] = AVERAGING_NO_VALUE;
            m_maximum[i] = AVERAGING_NO_VALUE;
        }
        return;
    }
    const double m = std::sqrt(c);
    m_realSum[i] += re;
    m_imagSum[i] += im;
    // For magnitudes 3 and 4, peak hold gives 4 and the linear mode gives sqrt(25 / 2), about
    // 3.54.
    if (m_mode == 1) {
        m_power[i] = std::max(m_power[i], c);
        amplitudeOut = std::sqrt(m_power[i]);
    } else {
        m_power[i] += c;
        amplitudeOut = std::sqrt(m_power[i] / m_n);
    }
    if (minMax) {
        m_minimum[i] = std::min(m_minimum[i], m);
        m_maximum[i] = std::max(m_maximum[i], m);
    }
    m_magnitudeSum[i] += m;
    const double vector = std::hypot(m_realSum[i], m_imagSum[i]);
    // The ratio is 1 when all vectors point the same way and falls as they scatter. Two unit
    // vectors at 0° and 90° give 1.41 / 2 = 0.71, so a threshold of 0.8 reports the phase as
    // missing. The test for a positive sum avoids dividing by zero.
    if (m_magnitudeSum[i] > 0.0 && vector / m_magnitudeSum[i] >= m_threshold)
        phaseOut = m_phaseFunction(m_realSum[i], m_imagSum[i]);
    else
        phaseOut = AVERAGING_NO_VALUE;
}

void SpectrumAccumulator::Restart()
{
    m_n = 1;
    m_counting = false;
}

void SpectrumAccumulator::Free()
{
    // With zero lines AddLine ignores every index, so the emptied vectors are not accessed.
    m_lines = 0;
    m_power.clear();
    m_magnitudeSum.clear();
    m_realSum.clear();
    m_imagSum.clear();
    m_minimum.clear();
    m_maximum.clear();
    m_phaseFunction = PhaseDegrees;
}

// ---- PhaseShiftAverager ----------------------------------------------------------------------------

void PhaseShiftAverager::Setup(int count)
{
    m_count = count > 0 ? count : 1;
    Reset();
}

void PhaseShiftAverager::Reset()
{
    m_n = 0;
    m_sumA1 = m_sumA2 = m_sumRe = m_sumIm = 0.0;
}

void PhaseShiftAverager::Add(double a1, double phi1, double a2, double phi2, double& gainOut, double& phaseOut,
                             double& coherenceOut)
{
    // The reset waits for the next call, so a finished average starts over only when new data
    // arrives.
    if (m_n >= m_count)
        Reset();
    // A count of 1 needs no sums and goes straight to the plain ratio below.
    if (m_count > 1) {
        const double d = (phi2 - phi1) / DEGREES;
        m_sumA1 += a1 * a1;
        m_sumA2 += a2 * a2;
        m_sumRe += a1 * a2 * std::cos(d);
        m_sumIm += a1 * a2 * std::sin(d);
        // The first block is added to the sums but reported as a plain ratio. From the second on,
        // the sums decide: amplitudes 1 and 2 with phase differences of 0° and 90° give S = 2 +
        // 2i, so gain 2.83 / 2 = 1.41, phase 45° and coherence 8 / 16 = 0.5.
        if (m_n != 0) {
            const double s = std::hypot(m_sumRe, m_sumIm);
            if (m_sumA1 == 0.0 || m_sumA2 == 0.0 || s == 0.0) {
                gainOut = phaseOut = coherenceOut = AVERAGING_NO_VALUE;
            } else {
                gainOut = s / m_sumA1;
                phaseOut = std::atan2(m_sumIm, m_sumRe) * DEGREES;
                coherenceOut = s * s / (m_sumA1 * m_sumA2);
            }
            ++m_n;
            return;
        }
    }
    // No input amplitude gives no transfer rather than an infinite one.
    gainOut = a1 != 0.0 ? a2 / a1 : AVERAGING_NO_VALUE;
    phaseOut = phi2 - phi1;
    // A single pair always agrees with itself, so its coherence is 1 by definition.
    coherenceOut = 1.0;
    ++m_n;
}

// ---- FrfEstimator ------------------------------------------------------------------------------------

void FrfEstimator::FillChannelWindow(int channel)
{
    auto& w = m_window[channel];
    // An empty vector tells Process to transform the input directly, without a multiplication.
    if (m_windowCopy[channel].GetType() == SPEC_WINDOW_RECTANGULAR) {
        w.clear();
        return;
    }
    w.assign(m_samples, 1.0);
    FillWindow(m_windowCopy[channel], w.data(), static_cast<int>(m_samples), m_samplePeriod, m_startIndex);
}

bool FrfEstimator::Setup(const int* countField, std::uint32_t samples, std::uint32_t lines,
                         const k6120::MeasWindow* window1, const k6120::MeasWindow* window2, double samplePeriod,
                         std::int64_t startIndex)
{
    if (countField == nullptr)
        return false;
    m_samples = samples;
    // A line beyond N/2 has no value in a real spectrum.
    m_lines = std::min(lines, samples / 2 + 1);
    m_samplePeriod = samplePeriod;
    m_startIndex = startIndex;
    // The pointers are kept and read again by UpdateWindows, so the window settings must outlive
    // this object or the next Setup. The copies serve to detect changes.
    m_windowLive[0] = window1;
    m_windowLive[1] = window2;
    for (int c = 0; c < 2; ++c) {
        m_windowCopy[c] = m_windowLive[c] != nullptr ? *m_windowLive[c] : k6120::MeasWindow{};
        if (m_windowLive[c] == nullptr)
            m_windowCopy[c].SetType(SPEC_WINDOW_RECTANGULAR);
        FillChannelWindow(c);
    }
    // Room for N/2 + 1 interleaved complex lines: 8 samples give 5 lines, or 10 values.
    m_x.assign(samples + 2, 0.0);
    m_y.assign(samples + 2, 0.0);
    m_work.assign(samples, 0.0);
    m_g11.assign(m_lines, 0.0);
    m_g22.assign(m_lines, 0.0);
    m_g12Abs.assign(m_lines, 0.0);
    m_g12.assign(2 * static_cast<std::size_t>(m_lines), 0.0);
    m_count = *countField > 0 ? *countField : 1;
    m_n = 0;
    return m_fft.SetSize(static_cast<int>(samples));
}

void FrfEstimator::UpdateWindows()
{
    for (int c = 0; c < 2; ++c) {
        if (m_windowLive[c] != nullptr && *m_windowLive[c] != m_windowCopy[c]) {
            m_windowCopy[c] = *m_windowLive[c];
            FillChannelWindow(c);
            // Spectra taken with different windows can't be summed, so a change in either channel
            // starts a new average.
            m_n = 0;
        }
    }
}

void FrfEstimator::Process(const double* x, const double* y)
{
    if (m_samples == 0)
        return;
    if (++m_n > m_count)
        m_n = 1;
    const int n = static_cast<int>(m_samples);
    const double* inputs[2] = {x, y};
    std::vector<double>* spectra[2] = {&m_x, &m_y};
    for (int c = 0; c < 2; ++c) {
        const double* in = inputs[c];
        // m_work serves both channels in turn; the caller's samples are not modified.
        if (!m_window[c].empty()) {
            for (int i = 0; i < n; ++i)
                m_work[static_cast<std::size_t>(i)] = in[i] * m_window[c][static_cast<std::size_t>(i)];
            in = m_work.data();
        }
        auto& s = *spectra[c];
        m_fft.Forward(in, s.data(), n);
        s[0] = 0.0;
        s[1] = 0.0;
    }
    const bool first = m_n == 1;
    for (std::uint32_t k = 0; k < m_lines; ++k) {
        const double xr = m_x[2 * k], xi = m_x[2 * k + 1];
        const double yr = m_y[2 * k], yi = m_y[2 * k + 1];
        const double g11 = xr * xr + xi * xi;
        const double g22 = yr * yr + yi * yi;
        // conj(X)·Y
        const double gr = xr * yr + xi * yi;
        // The phase of conj(X)·Y is output phase minus input phase, so it is positive when the
        // output leads.
        const double gi = xr * yi - xi * yr;
        if (first) {
            m_g11[k] = g11;
            m_g22[k] = g22;
            m_g12[2 * k] = gr;
            m_g12[2 * k + 1] = gi;
        } else {
            m_g11[k] += g11;
            m_g22[k] += g22;
            m_g12[2 * k] += gr;
            m_g12[2 * k + 1] += gi;
        }
        // Taken from the summed vector, not summed from magnitudes; cross parts that disagree
        // between blocks cancel, and this is what lowers the coherence.
        m_g12Abs[k] = std::hypot(m_g12[2 * k], m_g12[2 * k + 1]);
    }
}

// The output arrays must hold m_lines values each. The sums are not divided by the block count,
// which cancels in the H1, H2, Hv and coherence ratios; only Response needs n.
int FrfEstimator::Get(Form form, double* re, double* im, double* coherence, double* amplitude, double* phase) const
{
    const double n = m_n > 0 ? m_n : 1;
    for (std::uint32_t k = 0; k < m_lines; ++k) {
        const double g11 = m_g11[k], g22 = m_g22[k], g12 = m_g12Abs[k];
        // A zero sum would put a zero in a divisor, so the line is reported as 0 in all five
        // outputs.
        if (g11 == 0.0 || g22 == 0.0 || g12 == 0.0) {
            re[k] = im[k] = coherence[k] = amplitude[k] = phase[k] = 0.0;
            continue;
        }
        double a = 0.0;
        // With G11 = 4, G22 = 9 and |G12| = 3, H1 is 0.75, H2 is 3 and Hv is 1.5, their geometric
        // mean; the coherence is 9 / 36 = 0.25, which is H1 / H2. The forms differ in amplitude
        // only and share the cross spectrum's phase.
        switch (form) {
        case Form::H1:
            a = g12 / g11;
            break;
        case Form::H2:
            a = g22 / g12;
            break;
        case Form::Hv:
            a = std::sqrt(g22 / g11);
            break;
        case Form::Response:
            a = std::sqrt(g22 / n) * m_factor;
            break;
        }
        const double radians = std::atan2(m_g12[2 * k + 1], m_g12[2 * k]);
        coherence[k] = g12 * g12 / (g11 * g22);
        amplitude[k] = a;
        re[k] = a * std::cos(radians);
        im[k] = a * std::sin(radians);
        phase[k] = radians * DEGREES;
    }
    return m_n;
}

int FrfEstimator::GetH1(double* re, double* im, double* coherence, double* amplitude, double* phase) const
{
    return Get(Form::H1, re, im, coherence, amplitude, phase);
}

int FrfEstimator::GetH2(double* re, double* im, double* coherence, double* amplitude, double* phase) const
{
    return Get(Form::H2, re, im, coherence, amplitude, phase);
}

int FrfEstimator::GetHv(double* re, double* im, double* coherence, double* amplitude, double* phase) const
{
    return Get(Form::Hv, re, im, coherence, amplitude, phase);
}

int FrfEstimator::GetResponse(double* re, double* im, double* coherence, double* amplitude, double* phase) const
{
    return Get(Form::Response, re, im, coherence, amplitude, phase);
}

int FrfEstimator::GetInputSpectrum(double* out) const
{
    // Before the first block n is taken as 1 to avoid dividing by zero, while the returned count
    // is still 0.
    const double n = m_n > 0 ? m_n : 1;
    for (std::uint32_t k = 0; k < m_lines; ++k)
        out[k] = std::sqrt(m_g11[k] / n) * m_factor;
    return m_n;
}

int FrfEstimator::GetOutputSpectrum(double* out) const
{
    const double n = m_n > 0 ? m_n : 1;
    // The same amplitude as GetResponse, but without its zero check, so a line with output and no
    // input keeps its value here.
    for (std::uint32_t k = 0; k < m_lines; ++k)
        out[k] = std::sqrt(m_g22[k] / n) * m_factor;
    return m_n;
}

}  // namespace SignalAnalysis
