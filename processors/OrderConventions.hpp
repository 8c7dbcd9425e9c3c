#pragma once

#include <cstdint>

// Conventions shared by the order-tracked processors (orders, amplitude and phase at speed,
// order spectra): which revolution marks start a block, and how an order's amplitude and phase
// are turned into the measurement's quantity when it integrates or derives the sensor's signal.
// DBL_MAX stands for no value throughout and is passed on unchanged.

// Passes every n-th revolution mark (n = 2 when the half order is measured: a block then starts
// on every second mark, so order 0.5 falls on whole cycles).
// Which marks count as the even ones: the divider passes the first mark it is given after Init
// (the processor's preparation) and every n-th one after it, whether the processor is collecting
// or not, so every reading of a run keeps the same pair of marks. A record starts collecting on a
// passed mark with the tracker's border revolution; its first resampled revolution begins on the
// mark after it. Fractional orders (0.5, 2.5, ...) therefore take their phase at the marks 1, 3,
// 5, ... counted from 0 at the first mark after preparation; whole orders are the same at every mark.
class MarkDivider {
public:
    void Init(std::uint32_t n)
    {
        m_n = n == 0 ? 1 : n;
        m_count = 0;
    }
    // True for the marks that pass; false for every sample without a mark.
    bool Pass(bool mark)
    {
        if (!mark) {
            return false;
        }
        const bool pass = m_count == 0;
        m_count = (m_count + 1) % m_n;
        return pass;
    }

private:
    std::uint32_t m_n = 1;
    std::uint32_t m_count = 0;
};

// Phase in degrees wrapped into (-180, 180]; no value stays no value.
double WrapPhase180(double phase);

// The phase offset (degrees) of integration order o (-2..2; others 0): +90 per integration with
// the precision mark set, -90 per integration without.
double PhaseShiftForOrder(std::int32_t order, bool precisionMark);

// Amplitude divided by w^o (o > 0) or multiplied by w^-o (o < 0); the phase gets the offset of
// PhaseShiftForOrder and is wrapped. No value in, or w not above the smallest normal double
// (or no value), gives no value for both.
void ApplyAmpPhaseIntegration(double& amplitude, double& phase, double w, std::int32_t order, bool precisionMark);
// The same scaling for an amplitude alone.
void ApplyIntegrationOrder(double& amplitude, double w, std::int32_t order);
