#pragma once

#include "instrument/InstrumentGlobals.hpp"
#include "units/Unit.hpp"

// What the display set-up of a buffer asks of the user's global graph properties: the phase range,
// the spectrum value type and the units of force, acceleration, velocity and displacement. The
// user's global settings answer through InstrumentGraphProperties; tests give their own.
namespace k6120 {

class GraphPropertiesGlobals {
public:
    virtual ~GraphPropertiesGlobals() = default;

    // True: phases from 0 to 360 degrees; false: -180 to 180.
    virtual bool IsPhaseRange360() const = 0;
    virtual int GetSpectrumValueType() const = 0;
    virtual Unit GetForceUnit() const = 0;
    virtual Unit GetAccelerationUnit() const = 0;
    virtual Unit GetVelocityUnit() const = 0;
    virtual Unit GetDisplacementUnit() const = 0;

protected:
    GraphPropertiesGlobals() = default;
    GraphPropertiesGlobals(const GraphPropertiesGlobals&) = default;
    GraphPropertiesGlobals& operator=(const GraphPropertiesGlobals&) = default;
};

// The user's global settings as graph properties; the settings must outlive it.
class InstrumentGraphProperties final : public GraphPropertiesGlobals {
public:
    explicit InstrumentGraphProperties(const ::InstrumentGlobals& globals) : m_globals(&globals) {}

    bool IsPhaseRange360() const override { return m_globals->IsPhaseRange360(); }
    int GetSpectrumValueType() const override { return m_globals->GetSpectrumValueType(); }
    Unit GetForceUnit() const override { return m_globals->GetForceUnit(); }
    Unit GetAccelerationUnit() const override { return m_globals->GetAccelerationUnit(); }
    Unit GetVelocityUnit() const override { return m_globals->GetVelocityUnit(); }
    Unit GetDisplacementUnit() const override { return m_globals->GetDisplacementUnit(); }

private:
    const ::InstrumentGlobals* m_globals;
};

}  // namespace k6120
