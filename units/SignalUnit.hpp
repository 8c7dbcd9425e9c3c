#pragma once

#include "units/Unit.hpp"

#include <memory>

// The unit of all signals of a signal set: a plain unit, an amplitude unit (amplitude type and dB
// display), or the unit of a frequency response (output unit per input unit). Unit objects are
// immutable and shared: several sets may hold the same one.
namespace k6120 {

// Scale kinds of a display unit.
inline constexpr int SIGNAL_SCALE_LINEAR = 0;
inline constexpr int SIGNAL_SCALE_DB = 2;

class SignalUnit {
public:
    virtual ~SignalUnit() = default;

    // The unit of the values (a frequency response: its output unit).
    virtual const Unit& GetUnit() const;
    // Denominator and numerator of a frequency response; no unit for the other kinds.
    virtual const Unit& GetInputUnit() const;
    virtual const Unit& GetOutputUnit() const;
    // 1 peak, 2 peak-to-peak, 3 RMS; 0 = not an amplitude.
    virtual int GetAmplitudeType() const;
    // SIGNAL_SCALE_DB = dB display.
    virtual int GetScaleKind() const;
    // The value shown as 0 dB.
    virtual double GetReference() const;
    virtual int GetOption() const;
    // False for an object of another kind.
    virtual bool Equals(const SignalUnit& other) const = 0;

protected:
    SignalUnit() = default;
    SignalUnit(const SignalUnit&) = default;
    SignalUnit& operator=(const SignalUnit&) = default;
};

class SignalUnitCommon : public SignalUnit {
public:
    explicit SignalUnitCommon(const Unit& unit = UNIT_NONE) : m_unit(unit) {}

    const Unit& GetUnit() const override { return m_unit; }
    bool Equals(const SignalUnit& other) const override;

private:
    Unit m_unit;
};

class SignalUnitAmpl : public SignalUnit {
public:
    explicit SignalUnitAmpl(const Unit& unit = UNIT_NONE, int amplitudeType = 3, int scaleKind = SIGNAL_SCALE_LINEAR,
                            double reference = 1.0, int option = 0)
        : m_unit(unit), m_amplitudeType(amplitudeType), m_scaleKind(scaleKind), m_reference(reference),
          m_option(option)
    {
    }

    const Unit& GetUnit() const override { return m_unit; }
    int GetAmplitudeType() const override { return m_amplitudeType; }
    int GetScaleKind() const override { return m_scaleKind; }
    double GetReference() const override { return m_reference; }
    int GetOption() const override { return m_option; }
    // The reference is compared exactly: 1.0 and 1e-6 are different display units.
    bool Equals(const SignalUnit& other) const override;

private:
    Unit m_unit;
    std::int32_t m_amplitudeType;
    std::int32_t m_scaleKind;
    double m_reference;
    std::int32_t m_option;
};

class SignalUnitFrf : public SignalUnit {
public:
    SignalUnitFrf(const Unit& inputUnit, const Unit& outputUnit, int scaleKind = SIGNAL_SCALE_LINEAR)
        : m_inputUnit(inputUnit), m_outputUnit(outputUnit), m_scaleKind(scaleKind)
    {
    }

    const Unit& GetUnit() const override { return m_outputUnit; }
    const Unit& GetInputUnit() const override { return m_inputUnit; }
    const Unit& GetOutputUnit() const override { return m_outputUnit; }
    int GetScaleKind() const override { return m_scaleKind; }
    bool Equals(const SignalUnit& other) const override;

private:
    Unit m_inputUnit;
    Unit m_outputUnit;
    std::int32_t m_scaleKind;
};

std::shared_ptr<const SignalUnitCommon> MakeSignalUnitCommon(const Unit& unit);
std::shared_ptr<const SignalUnitAmpl> MakeSignalUnitAmpl(const Unit& unit, int amplitudeType = 3,
                                                         int scaleKind = SIGNAL_SCALE_LINEAR, double reference = 1.0,
                                                         int option = 0);
std::shared_ptr<const SignalUnitFrf> MakeSignalUnitFrf(const Unit& inputUnit, const Unit& outputUnit,
                                                       int scaleKind = SIGNAL_SCALE_LINEAR);

// Shared constants: the unit of a new root set (no unit) and the unit of phase sets (degree).
const std::shared_ptr<const SignalUnit>& GetDefaultSignalUnit();
const std::shared_ptr<const SignalUnit>& GetDegreeSignalUnit();

}  // namespace k6120
