#pragma once

#include <memory>

// Changing the quantity of a spectrum bin by bin in the frequency domain (acceleration shown as
// velocity or displacement and back) and the matching phase shift; and amplitude-and-phase to
// Cartesian conversion. The graph views make a procedure per unit change, run it once, drop it.
namespace SignalAnalysis::Integration {

class Proc {
public:
    virtual ~Proc() = default;
    // input and output may be the same array.
    virtual void Run(const double* input, double* output, int count) = 0;
};

struct AmplitudeRequest {
    int count = 0;     // integrations: 2, 1, −1 (one derivation), −2, anything else none
    double f0 = 0.0;   // Hz of bin 0
    double df = 1.0;   // Hz per bin
};

struct PhaseRequest {
    int count = 0;
    unsigned char wanted = 0;    // the caller converts phases at all
    unsigned char signFlag = 0;  // sign convention of the shift
};

class NullProc : public Proc {
public:
    void Run(const double* input, double* output, int count) override;
};

class AmplIntegral : public Proc {
public:
    explicit AmplIntegral(const AmplitudeRequest& request) : m_request(request) {}

protected:
    AmplitudeRequest m_request;
};

class AmplIntegral1 : public AmplIntegral {
public:
    using AmplIntegral::AmplIntegral;
    void Run(const double* input, double* output, int count) override;
};

class AmplIntegral2 : public AmplIntegral {
public:
    using AmplIntegral::AmplIntegral;
    void Run(const double* input, double* output, int count) override;
};

class AmplDeriv1 : public AmplIntegral {
public:
    using AmplIntegral::AmplIntegral;
    void Run(const double* input, double* output, int count) override;
};

class AmplDeriv2 : public AmplIntegral {
public:
    using AmplIntegral::AmplIntegral;
    void Run(const double* input, double* output, int count) override;
};

// Adds ±90° per integration to every phase; the caller's display wraps the result.
class PhaseIntegral : public Proc {
public:
    explicit PhaseIntegral(const PhaseRequest& request);
    void Run(const double* input, double* output, int count) override;
    double GetShift() const { return m_shift; }

private:
    int m_count;
    double m_shift;
};

std::unique_ptr<Proc> MakeAmplitudeProc(const AmplitudeRequest& request);
std::unique_ptr<Proc> MakePhaseProc(const PhaseRequest& request);

}  // namespace SignalAnalysis::Integration

namespace SignalAnalysis {

// re = A·cos(φ·k), im = A·sin(φ·k) with φ in degrees and k = 3.141592653 / 180 (the instrument's
// own constant, a little below π/180: a phase of 90° leaves re ≈ 2.95e−10·A).
void PolarToCartesian(double amplitude, double phaseDegrees, double& re, double& im);

}  // namespace SignalAnalysis
