#include "analysis/SpeedDetectionGroup.hpp"

#include "analysis/PeakFinder.hpp"
#include "instrument/InstrumentGlobals.hpp"

namespace SignalAnalysis {

namespace {

constexpr int DETECTION_WINDOW = 3;

class MemberLock {
public:
    explicit MemberLock(SpeedGroupMember* member) : m_member(member) { m_member->LockMember(); }
    ~MemberLock() { m_member->UnlockMember(); }
    MemberLock(const MemberLock&) = delete;
    MemberLock& operator=(const MemberLock&) = delete;

private:
    SpeedGroupMember* m_member;
};

}  // namespace

SpeedDetectionGroup::SpeedDetectionGroup(int machineId, bool multiplex) : m_machineId(machineId), m_cache(!multiplex) {}

void SpeedDetectionGroup::Add(SpeedGroupMember* member)
{
    m_computed = false;
    if (member != nullptr)
        m_members.insert(member);
}

void SpeedDetectionGroup::Remove(SpeedGroupMember* member)
{
    if (m_members.erase(member) != 0)
        m_computed = false;
}

double SpeedDetectionGroup::GetSpeed()
{
    if (!m_computed)
        Compute();
    return m_speed;
}

void SpeedDetectionGroup::Compute()
{
    m_computed = m_cache;
    m_speed = 0.0;
    double best = 0.0;
    const double tolerance = globals.speedDetectionToleranceHz;
    for (SpeedGroupMember* member : m_members) {
        MemberLock lock(member);
        const double nominal = member->GetNominalSpeed();
        if (nominal <= 0.0)
            continue;
        int count = 0;
        double step = 0.0;
        const double* spectrum = member->GetSpectrum(count, step);
        const bool takesPart = member->HasResult() && member->IsSpeedDetectionOn() &&
                               !member->DataStatusHasFault(true) && spectrum != nullptr && step > 0.0;
        // The nominal speed is the member's own; the group's speed is the machine's.
        const double ratio = member->GetSpeedRatio();
        const double nominalMachine = ratio > 0.0 ? nominal / ratio : nominal;
        if (!takesPart) {
            if (m_speed == 0.0)
                m_speed = nominalMachine;
            continue;
        }
        PeakFinder finder(spectrum, count, std::make_shared<AbscissaForPeakByParams>(0.0, step));
        PeakWindow window;
        finder.FindBestPeak(window, DETECTION_WINDOW, 0.0, nominal - tolerance, nominal + tolerance);
        if (window.start >= 0) {
            if (window.Energy() > best && ratio != 0.0) {
                best = window.Energy();
                m_speed = finder.PeakAbscissa(window) / ratio;
            }
        } else if (m_speed == 0.0) {
            m_speed = nominalMachine;
        }
    }
}

TresholdGroup::TresholdGroup(int machineId, bool flag) : m_machineId(machineId), m_cache(!flag) {}

void TresholdGroup::Add(SpeedGroupMember* member)
{
    if (m_disabled || member == nullptr)
        return;
    if (member->GetGroupThreshold() == 0.0) {
        m_disabled = true;
        m_members.clear();
        m_computed = true;
        m_state = 0;
        return;
    }
    m_computed = false;
    m_members.insert(member);
}

void TresholdGroup::Remove(SpeedGroupMember* member)
{
    if (m_members.erase(member) != 0 && !m_disabled)
        m_computed = false;
}

void TresholdGroup::Invalidate()
{
    if (!m_disabled)
        m_computed = false;
}

int TresholdGroup::GetState()
{
    if (!m_computed)
        Compute();
    return m_state;
}

void TresholdGroup::Compute()
{
    m_computed = m_cache;
    m_state = TRESHOLD_STATE_ALL_ABOVE;
    for (SpeedGroupMember* member : m_members) {
        MemberLock lock(member);
        if (!(member->GetGroupThreshold() < DBL_MAX))
            continue;
        if (!member->HasResult()) {
            m_state = TRESHOLD_STATE_NO_RESULT;
            return;
        }
        if (member->GetThresholdCheck() == 0 || member->ResultStatusHasFault()) {
            m_state = TRESHOLD_STATE_FAULT;
            return;
        }
        if ((member->GetResultStatus() & TRESHOLD_STATE_ALL_ABOVE) == 0) {
            m_state = 0;
            return;
        }
    }
}

}  // namespace SignalAnalysis
