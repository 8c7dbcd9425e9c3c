#include "analysis/SineGenerator.hpp"

#include <cmath>
#include <numbers>

namespace SignalAnalysis {

SineGenerator::SineGenerator(double amplitude, double phase, double frequency, double rate)
    : m_amplitude(amplitude), m_step(2.0 * std::numbers::pi * frequency / rate)
{
    m_phase = phase - m_step;
}

double SineGenerator::Next()
{
    m_phase += m_step;
    return m_amplitude * std::sin(m_phase);
}

void PeakDecayFollower::Setup(double rate)
{
    m_value = 0.0;
    // Time constant 1 / 212.766 s = 4.7 ms.
    m_decay = std::exp(-212.7659574468085 / rate);
}

double PeakDecayFollower::Next(double x)
{
    if (x > m_value)
        m_value = x;
    else
        m_value *= m_decay;
    return m_value;
}

void PeakDecayFollower::Process(double* values, int n)
{
    for (int i = 0; i < n; ++i)
        values[i] = Next(values[i]);
}

}  // namespace SignalAnalysis
