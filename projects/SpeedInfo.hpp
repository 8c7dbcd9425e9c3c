#pragma once

#include "units/ValueWithUnit.hpp"

#include <cstdint>
#include <utility>

// The running speed of the actual point of the analyser: slot A holds the speed as taken (a
// line speed in m/s on a machine whose points have diameters, else a frequency), slot B a
// frequency given at a point of such a machine that has no diameter. Slot A empties when the
// machine changes, slot B when the point changes.
namespace k6120 {

class AnalyzerData;
class MeasDefinition;
class ProjectAnalyser;

class SpeedInfo {
public:
    struct Slot {
        ValueWithUnit value;
        std::int32_t tag = 0;
        bool set = false;
        void Clear() { *this = Slot(); }
    };

    // Binds the project, machine and point (the refresh rule: a new project forgets both, a new
    // machine empties slot A, a new point slot B).
    void Refresh(AnalyzerData* owner, ProjectAnalyser* project, const MeasDefinition* machine,
                 const MeasDefinition* point);

    const ValueWithUnit& GetSpeed() const;
    // (Hz, taken from the point's stored speed).
    std::pair<double, bool> GetSpeedHz() const;
    void SetSpeed(const ValueWithUnit& value, std::int32_t tag);
    void ClearSpeed();
    ValueWithUnit GetDiameter() const;

    bool HasSpeed() const;
    bool HasDiameter() const;
    bool IsLineSpeedMachine() const { return m_lineSpeed; }
    bool HasPoint() const { return m_point != nullptr; }
    bool HasMachine() const { return m_machine != nullptr; }
    bool NeedsSpeed() const { return m_speedMode != 0 || m_lineSpeed; }
    bool NeedsSpeedStrict() const { return m_speedMode == 2 || m_lineSpeed; }
    bool CanTakeLineSpeed() const { return m_lineSpeed && (m_point == nullptr || HasDiameter()); }

    void ClearBoth();
    void StoreSlotA(const ValueWithUnit& value, std::int32_t tag);
    void StoreSlotB(const ValueWithUnit& value, std::int32_t tag);
    const Slot& SlotA() const { return m_slotA; }
    const Slot& SlotB() const { return m_slotB; }

private:
    const Slot& Chosen() const { return m_slotB.value.HasUnit() ? m_slotB : m_slotA; }
    Slot& Chosen() { return m_slotB.value.HasUnit() ? m_slotB : m_slotA; }

    AnalyzerData* m_owner = nullptr;
    ProjectAnalyser* m_project = nullptr;
    const MeasDefinition* m_machine = nullptr;
    const MeasDefinition* m_point = nullptr;
    Slot m_slotA;
    Slot m_slotB;
    std::uint8_t m_speedMode = 0;
    bool m_lineSpeed = false;
};

}  // namespace k6120
