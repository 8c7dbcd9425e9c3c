/*
 * Supplies the neutral answers for properties a kind of unit lacks, the comparison of units, and
 * the functions that create shared read-only unit objects. Each Equals checks the exact dynamic
 * type before it casts and compares fields. The two constants at the end are built once and handed
 * out by reference.
 */
#include "units/SignalUnit.hpp"

#include <typeinfo>

namespace k6120 {

const Unit& SignalUnit::GetUnit() const { return UNIT_NONE; }
const Unit& SignalUnit::GetInputUnit() const { return UNIT_NONE; }
const Unit& SignalUnit::GetOutputUnit() const { return UNIT_NONE; }
int SignalUnit::GetAmplitudeType() const { return 0; }
int SignalUnit::GetScaleKind() const { return SIGNAL_SCALE_LINEAR; }
// A reference of 1.0 is neutral: dividing by it changes no value.
double SignalUnit::GetReference() const { return 1.0; }
int SignalUnit::GetOption() const { return 0; }

bool SignalUnitCommon::Equals(const SignalUnit& other) const
{
    // The type test must stand first, as it makes the static_cast valid. A plain unit and an
    // amplitude unit over the same Unit are therefore unequal.
    return typeid(other) == typeid(*this) && static_cast<const SignalUnitCommon&>(other).m_unit == m_unit;
}

bool SignalUnitAmpl::Equals(const SignalUnit& other) const
{
    if (typeid(other) != typeid(*this)) {
        return false;
    }
    const auto& o = static_cast<const SignalUnitAmpl&>(other);
    return o.m_unit == m_unit && o.m_amplitudeType == m_amplitudeType && o.m_scaleKind == m_scaleKind &&
           o.m_reference == m_reference && o.m_option == m_option;
}

bool SignalUnitFrf::Equals(const SignalUnit& other) const
{
    if (typeid(other) != typeid(*this)) {
        return false;
    }
    const auto& o = static_cast<const SignalUnitFrf&>(other);
    // Each side is compared with its counterpart, so m per N and N per m are different units.
    return o.m_inputUnit == m_inputUnit && o.m_outputUnit == m_outputUnit && o.m_scaleKind == m_scaleKind;
}

std::shared_ptr<const SignalUnitCommon> MakeSignalUnitCommon(const Unit& unit)
{
    return std::make_shared<const SignalUnitCommon>(unit);
}

// With only a unit given, the header's defaults yield a linear RMS unit (type 3) with reference
// 1.0.
std::shared_ptr<const SignalUnitAmpl> MakeSignalUnitAmpl(const Unit& unit, int amplitudeType, int scaleKind,
                                                         double reference, int option)
{
    return std::make_shared<const SignalUnitAmpl>(unit, amplitudeType, scaleKind, reference, option);
}

// The denominator comes first: for m per N pass N, then m.
std::shared_ptr<const SignalUnitFrf> MakeSignalUnitFrf(const Unit& inputUnit, const Unit& outputUnit, int scaleKind)
{
    return std::make_shared<const SignalUnitFrf>(inputUnit, outputUnit, scaleKind);
}

const std::shared_ptr<const SignalUnit>& GetDefaultSignalUnit()
{
    // A local static is initialised once, on the first call, even when several threads arrive
    // together. Returning a reference spares callers a reference count update unless they copy the
    // pointer.
    static const std::shared_ptr<const SignalUnit> unit = std::make_shared<const SignalUnitCommon>(UNIT_NONE);
    return unit;
}

const std::shared_ptr<const SignalUnit>& GetDegreeSignalUnit()
{
    static const std::shared_ptr<const SignalUnit> unit = std::make_shared<const SignalUnitCommon>(UNIT_DEGREE);
    return unit;
}

}  // namespace k6120
