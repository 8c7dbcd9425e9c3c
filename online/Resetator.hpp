#pragma once

#include "platform/Clock.hpp"
#include "sources/SerialCom.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <functional>
#include <string>

// The reset unit: a serial device that powers a measuring board off for a hold time ("RST:%d,%x;")
// and has a watchdog of its own that the online measuring loop keeps alive ("WDT:0258;" on,
// "WDT:F5A0;" off, "RDY;" once a minute). One Resetator per user (the supervisor's loop, each
// device watchdog); all of them share the unit's port through the port pool.
//
// Process-wide, under one lock: the count of counted preparations and the tick of the last
// acknowledged reset per board address. The 21st counted preparation of a run restarts the
// computer (through the system-restart hook) unless "enable system reset" is 0.
//
// KM7.cfg [RESETATOR]: "port" (-1 none), "baud" (115200), "hold[ms]" (5000, 0..10000),
// "disable" (on/true: every operation succeeds doing nothing), "enable system reset" (1).
class Resetator {
public:
    static constexpr int MAX_CALLS = 20;
    static constexpr platform::Tick MIN_RESET_SPACING_MS = 30000;
    static constexpr int MAX_HOLD_MS = 10000;

    // Reads the keys from the configuration file (KM7.cfg).
    explicit Resetator(const std::wstring& name);
    // Reads them from the given file (tests).
    Resetator(const std::wstring& name, const std::wstring& configFile);
    ~Resetator();
    Resetator(const Resetator&) = delete;
    Resetator& operator=(const Resetator&) = delete;

    bool IsConfigured() const { return m_link.GetSettings().port >= 0; }
    bool IsDisabled() const { return m_disabled; }
    bool IsSystemResetEnabled() const { return m_systemResetEnabled; }
    int GetHoldTime() const { return m_holdTime; }
    std::string GetAnswer() const { return m_link.GetAnswer(); }
    int GetLinkStatus() const { return static_cast<int>(m_link.GetStatus()); }
    const SerialComClient& GetLink() const { return m_link; }

    bool CanReset(int address) const;
    bool Prepare(bool reserveFlag, bool countFlag);
    bool Reset(int address);
    void Return();
    bool EnableWatchdog();
    bool DisableWatchdog();
    bool Ready(bool reserveFlag);

    // The computer's restart after too many resets. Unset: a reboot through the session manager.
    [[nodiscard]] static utils::HookRegistration RegisterSystemRestart(std::function<void()> restart);
    // Tests: the counter back to 0 and no resets remembered.
    static void ResetSharedStateForTest();
    static int GetCallCounterForTest();

private:
    void Load(const std::wstring& name, const std::wstring& configFile);
    bool WatchdogCommand(const char* command, bool prefixOnly, bool reserveFlag, bool closePort);

    int m_holdTime = 5000;
    SerialComClient m_link;
    bool m_disabled = false;
    bool m_systemResetEnabled = true;
};

// Registers the device watchdogs' board reset through a reset unit (for the whole run).
void RegisterResetatorHooks();
