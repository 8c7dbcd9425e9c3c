#pragma once

// A sine test tone sample by sample, and a peak-hold envelope with a 4.7 ms exponential decay
// (listening outputs and the calibration station).
namespace SignalAnalysis {

class SineGenerator {
public:
    // The first Next() gives amplitude × sin(phase).
    SineGenerator(double amplitude, double phase, double frequency, double rate);
    virtual ~SineGenerator() = default;
    // The phase is not wrapped.
    virtual double Next();

private:
    double m_amplitude;
    double m_phase;  // radians
    double m_step;   // radians per sample
};

class PeakDecayFollower {
public:
    void Setup(double rate);
    // A sample above the held value is taken; otherwise (also when equal) the held value decays.
    double Next(double x);
    void Process(double* values, int n);

private:
    double m_value = 0.0;
    double m_decay = 0.0;
};

}  // namespace SignalAnalysis
