#include "analysis/SpectralIntegration.hpp"

#include <algorithm>
#include <cmath>

namespace SignalAnalysis::Integration {

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Calls f(i, ω_i) for every bin, ω advanced by 2π·df from 2π·f0 as the instrument does.
template <typename F>
void ForEachOmega(const AmplitudeRequest& r, int count, F f)
{
    double omega = TWO_PI * r.f0;
    const double step = TWO_PI * r.df;
    for (int i = 0; i < count; ++i) {
        f(i, omega);
        omega += step;
    }
}

}  // namespace

void NullProc::Run(const double* input, double* output, int count)
{
    if (input != output && count > 0)
        std::copy(input, input + count, output);
}

void AmplIntegral1::Run(const double* input, double* output, int count)
{
    ForEachOmega(m_request, count,
                 [&](int i, double w) { output[i] = w == 0.0 ? 0.0 : input[i] / std::fabs(w); });
}

void AmplIntegral2::Run(const double* input, double* output, int count)
{
    ForEachOmega(m_request, count, [&](int i, double w) { output[i] = w == 0.0 ? 0.0 : input[i] / (w * w); });
}

void AmplDeriv1::Run(const double* input, double* output, int count)
{
    ForEachOmega(m_request, count, [&](int i, double w) { output[i] = std::fabs(w) * input[i]; });
}

void AmplDeriv2::Run(const double* input, double* output, int count)
{
    ForEachOmega(m_request, count, [&](int i, double w) { output[i] = w * w * input[i]; });
}

PhaseIntegral::PhaseIntegral(const PhaseRequest& request) : m_count(request.count), m_shift(0.0)
{
    const bool flag = request.signFlag != 0;
    switch (m_count) {
    case -2:
        m_shift = flag ? -180.0 : 180.0;
        break;
    case -1:
        m_shift = flag ? -90.0 : 90.0;
        break;
    case 1:
        m_shift = flag ? 90.0 : -90.0;
        break;
    case 2:
        m_shift = flag ? 180.0 : -180.0;
        break;
    default:
        break;
    }
}

void PhaseIntegral::Run(const double* input, double* output, int count)
{
    for (int i = 0; i < count; ++i)
        output[i] = input[i] + m_shift;
}

std::unique_ptr<Proc> MakeAmplitudeProc(const AmplitudeRequest& request)
{
    switch (request.count) {
    case 1:
        return std::make_unique<AmplIntegral1>(request);
    case 2:
        return std::make_unique<AmplIntegral2>(request);
    case -1:
        return std::make_unique<AmplDeriv1>(request);
    case -2:
        return std::make_unique<AmplDeriv2>(request);
    default:
        return std::make_unique<NullProc>();
    }
}

std::unique_ptr<Proc> MakePhaseProc(const PhaseRequest& request)
{
    if (request.count == 0)
        return std::make_unique<NullProc>();
    return std::make_unique<PhaseIntegral>(request);
}

}  // namespace SignalAnalysis::Integration

namespace SignalAnalysis {

void PolarToCartesian(double amplitude, double phaseDegrees, double& re, double& im)
{
    constexpr double k = 0.017453292516666667;
    re = amplitude * std::cos(phaseDegrees * k);
    im = amplitude * std::sin(phaseDegrees * k);
}

}  // namespace SignalAnalysis
