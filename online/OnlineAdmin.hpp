#pragma once

#include "engine/AcqCore.hpp"
#include "online/OnlineScript.hpp"
#include "platform/Event.hpp"
#include "utils/SharedMemory.hpp"
#include "utils/Thread.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace k6120 {
class DataBuffer;
}

// The online supervisor of acqcore: loads the online measuring script, builds the data buffers
// and conditions of its measurements, runs its own engine on them and keeps it running until a
// stop request. Meanwhile it stamps the watchdog block every second, keeps the reset unit's
// watchdog alive ("RDY;" once a minute, with the machine's loads in "rdy.log"), writes
// "alive.log" and starts the outside watchdog program.
//
// Shared memory blocks (12-byte block header, then the data; little-endian):
//   "K1180_WATCHDOG" 8 bytes, written about once a second: FILETIME (UTC) of the last loop pass
//   "K1180_STOP_RQ"  4 bytes, written by an outside program: i32 stop request; > 0 stops, and 1
//                    also switches the reset unit's watchdog off
//   "K1180_GLOBAL"   8 bytes, written once when measuring starts: u32 8 (record size), u32 the
//                    instrument's module count
// A termination signal (the stop event given to Run) is served as a stop request of 2.
// On Linux the blocks are the files "/dev/shm/SharedKelvoData-<name>". A stop-request writer needs
// no lock: it creates the file (header valid 1, capacity 4, length 4, then the i32) and may end at
// once; the supervisor reads it within a second and removes it after the stop. Every pass reads
// the file the name refers to then, so a block removed and written again is the new one. A block
// left from before the supervisor started is removed unread.
// /dev/shm is open to every user: a stop block counts only when its owner is the supervisor's own
// user or root, or a member of the group named by [ONLINE] "stop request group" of KM7.cfg (none
// by default), and when nobody else may write it. Any other is removed (where it may be), with a
// log line naming its owner.
class OnlineAdmin {
public:
    static constexpr const char* WATCHDOG_BLOCK = "K1180_WATCHDOG";
    static constexpr const char* STOP_REQUEST_BLOCK = "K1180_STOP_RQ";
    static constexpr const char* GLOBAL_BLOCK = "K1180_GLOBAL";
    static constexpr const wchar_t* HEARTWATCH_NAME = L"K2095_Heartwatch";
    // The stop value of a termination signal.
    static constexpr int SIGNAL_STOP_REQUEST = 2;

    OnlineAdmin();
    ~OnlineAdmin();
    OnlineAdmin(const OnlineAdmin&) = delete;
    OnlineAdmin& operator=(const OnlineAdmin&) = delete;

    // The whole life of the supervisor; returns when a stop request has been served. `stop`, when
    // given, is a termination request from outside.
    void Run(platform::Event* stop = nullptr);

    bool Start();
    void StartHeartwatch();
    void ClearMeasurements();
    void UpdateWatchdog();
    bool CreateConditions();
    bool CreateDataBuffers();
    void LinkCondition(k6120::DataBuffer& buffer);
    bool StartMeasuring();
    void AliveLoop(const StopSignal& stop);
    void MeasLoop();
    // The stop value (> 0) or 0 after `milliseconds`.
    int WaitStopRequest(std::uint32_t milliseconds);

    void SetStopEvent(platform::Event* stop) { m_stop = stop; }
    const std::vector<std::unique_ptr<k6120::DataBuffer>>& GetDataBuffers() const { return m_dataBuffers; }
    const std::vector<std::unique_ptr<k6120::DataBuffer>>& GetConditions() const { return m_conditions; }
    AcqCore& GetEngine() { return *m_engine; }
    k6120::OnlineScript& GetScript() { return m_script; }
    std::uint64_t GetWatchdogTime() const { return m_watchdogTime; }
    // Why the last Start did not start measuring, in one line; empty after a start.
    const std::wstring& GetStartProblem() const { return m_startProblem; }

    // A suffix for the three block names, so that test runs never meet a running installation
    // (acqcore takes it from the environment variable KM7_SHARED_SUFFIX).
    static void SetBlockNameSuffix(const std::string& suffix);
    static std::string BlockName(const char* block);
    // Tests: the engine's wait after a stop (50 steps of 100 ms), the loop's pass (1000 ms) and
    // the period of "RDY;" (more than 59999 ms of ticks).
    static void SetTimingForTest(std::uint32_t stopStepMs, std::uint32_t passMs, std::uint32_t readyPeriodMs);

    // Whether a stop block made as `who` describes may ask for a stop; the reason when not.
    bool StopBlockTrusted(const platform::PostedObjectInfo& who, std::wstring& reason) const;

private:
    // Passes of the loop after which a device that has not answered is reported.
    static constexpr std::uint32_t DEVICE_CHECK_PASSES = 10;
    static std::wstring OneLine(const std::vector<std::wstring>& lines);
    void CheckDevicesAnswer(std::uint32_t passes);
    void ReadStopGroup();
    void RemoveEarlierStopBlock();
    void RefuseStopBlock(const platform::PostedObjectInfo& who, const std::wstring& reason);
    static void ReportStartProblem(const std::wstring& text);

    k6120::OnlineScript m_script;
    std::vector<std::unique_ptr<k6120::DataBuffer>> m_dataBuffers;
    std::vector<std::unique_ptr<k6120::DataBuffer>> m_conditions;
    std::unique_ptr<AcqCore> m_engine;
    std::uint64_t m_watchdogTime = 0;
    SharedMemory m_watchdog;
    SharedMemory m_stopRequest;
    // The stop block served last (removed after the stop) and the one refused last (logged once).
    platform::PostedObjectInfo m_servedStop;
    bool m_haveServedStop = false;
    platform::PostedObjectInfo m_refusedStop;
    bool m_haveRefusedStop = false;
    // [ONLINE] "stop request group": its name and id when there is such a group.
    std::string m_stopGroupName;
    unsigned m_stopGroup = 0;
    bool m_haveStopGroup = false;
    SharedMemory m_global;
    platform::Event* m_stop = nullptr;
    std::wstring m_startProblem;
    // The devices' status stamps at the first pass, to tell whether data come in.
    std::vector<std::uint64_t> m_deviceStamps;
};

// The line that names a measurement in the supervisor's log: "name: <name>, opcname: <key>".
std::wstring MeasTagText(const k6120::DataBuffer& buffer);

// acqcore's online part: one supervisor run until the stop event is set (a termination signal)
// or a stop request arrives.
void RunOnlineSupervisor(platform::Event& stop);
