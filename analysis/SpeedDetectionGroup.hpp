#pragma once

#include <cfloat>
#include <memory>
#include <set>

// The groups that the Tarvel points of one machine share: the speed detection group finds the
// machine's running speed as the strongest velocity-spectrum peak near each point's nominal speed;
// the threshold group combines the points' threshold states into one set of status bits. The
// groups have no lock of their own; each member is read under its own lock, one at a time.
namespace SignalAnalysis {

// What the groups read of a member (the Tarvel processor implements it).
class SpeedGroupMember {
public:
    virtual ~SpeedGroupMember() = default;
    virtual void LockMember() = 0;
    virtual void UnlockMember() = 0;
    virtual bool HasResult() const = 0;
    virtual double GetNominalSpeed() const = 0;  // Hz
    virtual bool IsSpeedDetectionOn() const = 0;
    // The data-status word of its measurement settings shows a fault by the data-status check
    // with the two global flags and the given third flag.
    virtual bool DataStatusHasFault(bool thirdFlag) const = 0;
    // The current velocity spectrum; null when there is none.
    virtual const double* GetSpectrum(int& count, double& step) const = 0;
    virtual double GetSpeedRatio() const = 0;       // member speed / machine speed
    virtual double GetGroupThreshold() const = 0;   // DBL_MAX: no value; 0: takes no part
    virtual int GetThresholdCheck() const = 0;
    virtual int GetResultStatus() const = 0;
    // The status word of its result settings shows a fault by the data-status check.
    virtual bool ResultStatusHasFault() const = 0;
};

inline constexpr int TRESHOLD_STATE_ALL_ABOVE = 0x20000;
inline constexpr int TRESHOLD_STATE_NO_RESULT = 0x2000;
inline constexpr int TRESHOLD_STATE_FAULT = 0x400000;

class SpeedDetectionGroup {
public:
    SpeedDetectionGroup(int machineId, bool multiplex);
    int GetMachineId() const { return m_machineId; }
    void Add(SpeedGroupMember* member);
    // A member that goes away before the group leaves it.
    void Remove(SpeedGroupMember* member);
    void Invalidate() { m_computed = false; }
    // Hz; computed again after Invalidate (always when made with multiplexing).
    double GetSpeed();

private:
    void Compute();

    int m_machineId;
    std::set<SpeedGroupMember*> m_members;
    bool m_cache;
    bool m_computed = true;
    double m_speed = 0.0;
};

class TresholdGroup {
public:
    TresholdGroup(int machineId, bool flag);
    int GetMachineId() const { return m_machineId; }
    // A member with threshold value 0 switches the group off for good (state 0).
    void Add(SpeedGroupMember* member);
    void Remove(SpeedGroupMember* member);
    void Invalidate();
    int GetState();
    bool IsDisabled() const { return m_disabled; }

private:
    void Compute();

    int m_machineId;
    std::set<SpeedGroupMember*> m_members;
    bool m_cache;
    bool m_computed = true;
    bool m_disabled = false;
    int m_state = 0;
};

}  // namespace SignalAnalysis
