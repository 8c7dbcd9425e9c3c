#include "projects/SpeedInfo.hpp"

#include "projects/AnalyzerData.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "utils/Logger.hpp"

#include <stdexcept>

namespace k6120 {

namespace {

// The point's diameter (its value with unit).
ValueWithUnit DiameterOf(const MeasDefinition* point)
{
    if (point == nullptr) {
        return {};
    }
    const auto& d = point->content.channels.diameter;
    return ValueWithUnit(d.value, d.unit);
}

bool PositiveWithUnit(const ValueWithUnit& v) { return v.HasUnit() && v.GetValue() > 0.0; }

}  // namespace

void SpeedInfo::Refresh(AnalyzerData* owner, ProjectAnalyser* project, const MeasDefinition* machine,
                        const MeasDefinition* point)
{
    m_owner = owner;
    if (project != m_project) {
        m_project = project;
        m_machine = nullptr;
        m_point = nullptr;
        // A forgotten binding differs from any new one, so both slots empty below.
        m_slotA.Clear();
        m_slotB.Clear();
    }
    if (machine != m_machine) {
        m_machine = machine;
        m_slotA.Clear();
        if (machine != nullptr && project != nullptr) {
            m_speedMode = machine->content.machineFlag;
            m_lineSpeed = project->AnyPointValueSet(static_cast<std::int32_t>(machine->id));
        } else {
            m_speedMode = 0;
            m_lineSpeed = false;
        }
    }
    if (point != m_point) {
        m_point = point;
        m_slotB.Clear();
        if (m_machine == nullptr) {
            m_lineSpeed = point != nullptr && DiameterOf(point).GetValue() > 0.0;
        }
    }
}

const ValueWithUnit& SpeedInfo::GetSpeed() const { return Chosen().value; }

std::pair<double, bool> SpeedInfo::GetSpeedHz() const
{
    const ValueWithUnit& chosen = Chosen().value;
    if (PositiveWithUnit(chosen)) {
        try {
            if (chosen.GetUnit().IsVelocity()) {
                return {chosen.ConvertTo(UNIT_HZ, DiameterOf(m_point)).GetValue(), false};
            }
            return {chosen.ConvertTo(UNIT_HZ).GetValue(), false};
        } catch (const std::exception&) {
            return {0.0, false};
        }
    }
    if (m_point != nullptr && m_point->content.channels.auxValue > 0.0 && m_owner != nullptr &&
        m_owner->HasVerdixMeasurement()) {
        return {m_point->content.channels.auxValue, true};
    }
    return {0.0, false};
}

void SpeedInfo::SetSpeed(const ValueWithUnit& value, std::int32_t tag)
{
    const Unit& unit = value.GetUnit();
    try {
        if (unit.IsVelocity()) {
            if (!m_lineSpeed || (m_point != nullptr && !(DiameterOf(m_point).GetValue() > 0.0))) {
                return;
            }
            StoreSlotA(value, tag);
        } else if (unit.IsFrequency()) {
            if (!m_lineSpeed) {
                StoreSlotA(value, tag);
            } else if (m_point == nullptr || DiameterOf(m_point).GetValue() > 0.0) {
                const ValueWithUnit diameter = GetDiameter();
                if (diameter.GetValue() > 0.0) {
                    StoreSlotA(value.ConvertTo(UNIT_M_S, diameter), tag);
                }
            } else {
                StoreSlotB(value, tag);
            }
        }
    } catch (const std::exception& e) {
        appLog.WriteFormatted(1, L"SpeedInfo::SetSpeed: %s", std::string(e.what()));
    }
}

void SpeedInfo::ClearSpeed()
{
    Slot& chosen = Chosen();
    if (!(chosen.value.GetValue() > 0.0)) {
        return;
    }
    Unit unit = UNIT_HZ;
    if (&chosen == &m_slotB) {
        if (HasDiameter()) {
            unit = UNIT_M_S;
        }
    } else if (m_lineSpeed) {
        unit = UNIT_M_S;
    }
    chosen.value = ValueWithUnit(0.0, unit);
}

ValueWithUnit SpeedInfo::GetDiameter() const { return DiameterOf(m_point); }

bool SpeedInfo::HasSpeed() const { return PositiveWithUnit(Chosen().value); }

bool SpeedInfo::HasDiameter() const { return m_point != nullptr && DiameterOf(m_point).GetValue() > 0.0; }

void SpeedInfo::ClearBoth()
{
    m_slotA.Clear();
    m_slotB.Clear();
}

void SpeedInfo::StoreSlotA(const ValueWithUnit& value, std::int32_t tag)
{
    m_slotA = Slot{value, tag, true};
    m_slotB.Clear();
}

void SpeedInfo::StoreSlotB(const ValueWithUnit& value, std::int32_t tag) { m_slotB = Slot{value, tag, true}; }

}  // namespace k6120
