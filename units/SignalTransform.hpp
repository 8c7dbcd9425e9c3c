#pragma once

#include "units/SignalCharacteristics.hpp"
#include "units/SignalSet.hpp"
#include "units/SignalUnit.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

// The transforms that derive the views of a data buffer's signal sets: unit and dB conversions,
// integration or derivation of frequency responses, amplitude and phase from real and imaginary
// parts and back, phase views and swapped channels. A transform owns its output sets (they die
// with it); it sets itself up on the first Request and computes each signal once until something
// upstream changes. Conversions that change nothing link the output to the input (no copy).
namespace k6120 {

class SignalTransform {
public:
    virtual ~SignalTransform() = default;
    SignalTransform(const SignalTransform&) = delete;
    SignalTransform& operator=(const SignalTransform&) = delete;

    virtual void Setup() = 0;
    virtual void Compute(int index) = 0;

    // SetUnit on the (first) output: the display units of the data buffers.
    void SetOutputUnit(std::shared_ptr<const SignalUnit> unit);
    virtual SignalSet* GetOutput() = 0;
    virtual SignalSet* GetSecondOutput() { return nullptr; }

    bool IsSetUp() const { return m_setUp; }
    void MarkSetUp() { m_setUp = true; }
    bool IsComputed(int index) const { return m_computed.count(index) != 0; }
    void MarkComputed(int index) { m_computed.insert(index); }
    void ClearComputed(int index) { m_computed.erase(index); }
    void ClearAllComputed() { m_computed.clear(); }
    // Not set up, nothing computed.
    void Reset();
    bool NothingComputed() const { return m_computed.empty(); }

protected:
    SignalTransform() = default;

private:
    bool m_setUp = false;
    std::set<std::int32_t> m_computed;
};

// One input set, one output set converted into the output's unit.
class TransformUnit : public SignalTransform {
public:
    explicit TransformUnit(SignalSet& input);

    // Links the output to the input (same unit or an identity conversion) or gives it own
    // signals of the conversion's characteristics.
    void Setup() override;
    void Compute(int index) override;
    SignalSet* GetOutput() override { return &m_output; }
    SignalSet& GetInput() { return *m_input; }

    // Both set up the transform first. +1/+2 integrations, −1/−2 derivations.
    virtual int GetIntegrationOrder();
    virtual bool IsInverted();
    virtual bool IsIdentity() const = 0;

protected:
    virtual void ResetConversion() = 0;
    virtual void ComputeConversion(const SignalUnit& input, const SignalUnit& output) = 0;
    virtual void ConvertData(int index) = 0;
    // The characteristics of the output's own signals; null: the kind of the input's.
    virtual std::shared_ptr<SignalCharacteristics> MakeCharacteristics() { return nullptr; }

    SignalSet* m_input;
    SignalSet m_output;
};

// Linear conversion (scale and offset) of amplitudes between units of one quantity.
class TransformAmplViewUnit : public TransformUnit {
public:
    using TransformUnit::TransformUnit;

    int GetIntegrationOrder() override;
    bool IsIdentity() const override;
    double GetScale() const { return m_scale; }
    double GetOffset() const { return m_offset; }

protected:
    void ResetConversion() override;
    void ComputeConversion(const SignalUnit& input, const SignalUnit& output) override;
    void ConvertData(int index) override;

private:
    double m_scale = 1.0;
    double m_offset = 0.0;
    std::int32_t m_order = 0;
};

// Frequency-response values between FRF units: scale, integration or derivation by the angular
// frequency of each line, and inversion (a force unit moved between numerator and denominator).
class TransformFrfViewUnit : public TransformUnit {
public:
    using TransformUnit::TransformUnit;

    int GetIntegrationOrder() override;
    bool IsInverted() override;
    bool IsIdentity() const override;
    double GetScale() const { return m_scale; }

protected:
    void ResetConversion() override;
    void ComputeConversion(const SignalUnit& input, const SignalUnit& output) override;
    void ConvertData(int index) override;

private:
    double m_scale = 1.0;
    std::int32_t m_order = 0;
    bool m_inverted = false;
};

// Amplitude type (peak, peak-to-peak from RMS) and dB display; only the output unit counts.
class TransformAmplDisplayUnit : public TransformUnit {
public:
    using TransformUnit::TransformUnit;

    // Maxima of a display set derived from the input's (no pass over the converted samples).
    class SignalCharacteristicsAmplInDisplayUnit : public SignalCharacteristicsCommon {
    public:
        explicit SignalCharacteristicsAmplInDisplayUnit(TransformAmplDisplayUnit* transform) : m_transform(transform) {}

        std::shared_ptr<SignalCharacteristics> CreateDefault() const override;
        double GetMaxAbs() override;
        double GetPeak() override;

    private:
        // The characteristics of the same signal in the input set, when of the amplitude kind.
        SignalCharacteristicsAmpl* InputCharacteristics() const;

        TransformAmplDisplayUnit* m_transform;
    };

    int GetIntegrationOrder() override;
    bool IsIdentity() const override;
    // x × factor; with dB 20 × log10 of it (DBL_MAX below 1e-18). The no-value marker passes.
    double ConvertValue(double x) const;
    double GetFactor() const { return m_factor; }
    bool IsDb() const { return m_db; }

protected:
    void ResetConversion() override;
    void ComputeConversion(const SignalUnit& input, const SignalUnit& output) override;
    void ConvertData(int index) override;
    std::shared_ptr<SignalCharacteristics> MakeCharacteristics() override;

private:
    double m_factor = 1.0;
    bool m_db = false;
};

// "A" magnitude and "P" phase in degrees from real and imaginary parts.
class TransformAmplPhase : public SignalTransform {
public:
    TransformAmplPhase(SignalSet& re, SignalSet& im);

    void Setup() override;
    void Compute(int index) override;
    SignalSet* GetOutput() override { return &m_amplitude; }
    SignalSet* GetSecondOutput() override { return &m_phase; }

private:
    SignalSet* m_re;
    SignalSet* m_im;
    SignalSet m_amplitude;
    SignalSet m_phase;
};

// "Re" and "Im" from an amplitude set and a phase set in degrees.
class TransformRealImag : public SignalTransform {
public:
    TransformRealImag(SignalSet& amplitude, SignalSet& phase);

    void Setup() override;
    void Compute(int index) override;
    SignalSet* GetOutput() override { return &m_re; }
    SignalSet* GetSecondOutput() override { return &m_im; }

private:
    SignalSet* m_amplitude;
    SignalSet* m_phaseInput;
    SignalSet m_re;
    SignalSet m_im;
    std::vector<double> m_radians;
};

// The phase that belongs to an amplitude view: shifted by the view's integration order, negated
// when the view inverts, wrapped into (−180, 180] or [0, 360).
class TransformPhaseViewUnit : public SignalTransform {
public:
    // The output also depends on the amplitude view's output, so a new view unit reaches it.
    TransformPhaseViewUnit(SignalSet& phase, TransformUnit& amplitudeTransform);

    void Setup() override;
    void Compute(int index) override;
    SignalSet* GetOutput() override { return &m_output; }

    void SetWrap360(bool wrap360);
    void SetPhaseLead(bool phaseLead);
    double GetOffset() const { return m_offset; }

private:
    SignalSet* m_input;
    TransformUnit* m_amplitudeTransform;
    SignalSet m_output;
    bool m_wrap360 = false;
    bool m_phaseLead = false;
    bool m_negate = false;
    double m_offset = 0.0;
};

// Passes A and B through in order, or swapped while the switch says so. No samples are copied.
class TransformSwapSignals : public SignalTransform {
public:
    TransformSwapSignals(SignalSet& a, SignalSet& b, std::function<bool()> swapped);

    void Setup() override;
    void Compute(int index) override;
    SignalSet* GetOutput() override { return &m_first; }
    SignalSet* GetSecondOutput() override { return &m_second; }
    // The switch changed: both outputs relink on the next Request.
    void SwitchChanged();

private:
    SignalSet* m_a;
    SignalSet* m_b;
    std::function<bool()> m_swapped;
    SignalSet m_first;
    SignalSet m_second;
};

// Wraps a phase in degrees into [0, 360) or (−180, 180]; the no-value marker passes.
double WrapPhase(double degrees, bool wrap360);

}  // namespace k6120
