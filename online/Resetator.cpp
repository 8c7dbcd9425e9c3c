/*
 * Switches measuring boards off and on through a serial reset unit and counts these resets until a
 * system restart is due. A board reset goes through CanReset, Prepare (which takes the port),
 * Reset and Return (which closes it); the hook at the end runs this chain for a board number. The
 * watchdog commands prepare and give back the port themselves and are not counted. The counter and
 * the reset times are shared by all objects under one mutex, while the link and the settings
 * belong to one object.
 */
#include "online/Resetator.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "processors/OnlineLinks.hpp"
#include "utils/Logger.hpp"
#include "platform/WideText.hpp"
#include "utils/SystemServices.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr const wchar_t* SECTION = L"RESETATOR";

// Keyed by board address and not by Resetator, so a reset sent through one object also holds back
// another object that addresses the same board. An address that is absent has had no acknowledged
// reset.
struct SharedState {
    std::mutex lock;
    int calls = 0;
    std::map<int, platform::Tick> lastResets;
};

SharedState& Shared()
{
    static SharedState state;
    return state;
}

utils::Hook<void()>& RestartHook()
{
    static utils::Hook<void()> hook;
    return hook;
}

platform::Tick Now() { return platform::GetTickCount(); }

void RestartSystem()
{
    if (!RestartHook().Call()) {
        utils::ShutdownSystem(true);
    }
}

}  // namespace

utils::HookRegistration Resetator::RegisterSystemRestart(std::function<void()> restart)
{
    return RestartHook().Register(std::move(restart));
}

void Resetator::ResetSharedStateForTest()
{
    std::lock_guard guard(Shared().lock);
    Shared().calls = 0;
    Shared().lastResets.clear();
}

int Resetator::GetCallCounterForTest()
{
    std::lock_guard guard(Shared().lock);
    return Shared().calls;
}

Resetator::Resetator(const std::wstring& name) { Load(name, instrumentConfig.GetBaseFile()); }

Resetator::Resetator(const std::wstring& name, const std::wstring& configFile) { Load(name, configFile); }

Resetator::~Resetator() = default;

void Resetator::Load(const std::wstring& name, const std::wstring& configFile)
{
    SerialComSettings settings;
    settings.port = ReadProfileInt(SECTION, L"port", -1, configFile);
    settings.baud = ReadProfileInt(SECTION, L"baud", 115200, configFile);
    const std::wstring device = ReadProfileText(SECTION, L"device", L"", configFile);
    settings.device = platform::WideToUtf8(device);
    // A hold time out of range is pulled to the nearest bound: 12000 becomes 10000 and -5 becomes
    // 0, so Reset can print it as unsigned.
    m_holdTime = std::clamp(ReadProfileInt(SECTION, L"hold[ms]", 5000, configFile), 0, MAX_HOLD_MS);
    m_disabled = ReadProfileBool(SECTION, L"disable", false, configFile);
    m_systemResetEnabled = ReadProfileInt(SECTION, L"enable system reset", 1, configFile) != 0;
    // Without a port IsConfigured turns false, so the board reset hook refuses a disabled unit
    // although the methods here report success.
    if (m_disabled) {
        settings.port = -1;
    }
    m_link.SetPort(name, settings);
}

bool Resetator::CanReset(int address) const
{
    if (m_disabled) {
        return true;
    }
    std::lock_guard guard(Shared().lock);
    const auto found = Shared().lastResets.find(address);
    if (found == Shared().lastResets.end()) {
        return true;
    }
    // With the last reset at tick 100000, a request at 120000 finds 20000 ms passed and is
    // refused; from 130000 on it is allowed.
    const platform::Tick passed = platform::TickElapsed(Now(), found->second);
    if (passed >= MIN_RESET_SPACING_MS) {
        return true;
    }
    appLog.WriteFormatted(0, L"Resetator: short time passed for addr %d (%d ms)", address, static_cast<int>(passed));
    return false;
}

bool Resetator::Prepare(bool reserveFlag, bool countFlag)
{
    if (m_disabled) {
        return true;
    }
    if (m_link.HoldsPort()) {
        appLog.WriteFormatted(0, L"%s: reopen", m_link.GetName());
        SerialComPool::Instance().Return(m_link, true);
    }
    // Counted before the port check, so a call without a port uses up one of the 20 as well.
    // Passing time does not lower the count; call 21 sets it back to 0 and either asks for the
    // restart or, with that disabled, goes on to reserve the port.
    if (countFlag) {
        bool restart = false;
        {
            std::lock_guard guard(Shared().lock);
            appLog.WriteFormatted(0, L"Resetator counter: %d", Shared().calls + 1);
            if (Shared().calls < MAX_CALLS) {
                ++Shared().calls;
            } else if (m_systemResetEnabled) {
                Shared().calls = 0;
                appLog.WriteFormatted(0, L"Too many resetator calls -> system restart");
                restart = true;
            } else {
                appLog.WriteFormatted(0, L"Too many resetator calls, system restart disabled");
                Shared().calls = 0;
            }
        }
        // Done after the lock is released: a hook that reads or clears the counter would otherwise
        // wait for the mutex its own thread holds.
        if (restart) {
            RestartSystem();
            return false;
        }
    }
    if (m_link.GetSettings().port < 0) {
        appLog.WriteFormatted(0, L"Resetator: port is not configured");
        return false;
    }
    return m_link.Reserve(reserveFlag, true, false);
}

bool Resetator::Reset(int address)
{
    if (m_disabled) {
        return true;
    }
    appLog.WriteFormatted(0, L"%s reseting %d ...", m_link.GetName(), address);
    if (!CanReset(address)) {
        return false;
    }
    char command[40];
    // The address goes out in decimal but the hold time in hexadecimal: address 3 with 5000 ms
    // gives "RST:3,1388;".
    const int length = std::snprintf(command, sizeof command, "RST:%d,%x;", address, static_cast<unsigned>(m_holdTime));
    const bool acknowledged = m_link.SendCommandAck(command, static_cast<std::size_t>(length), true, true, false);
    if (acknowledged) {
        // An unacknowledged reset leaves no time behind, so it may be tried again at once.
        std::lock_guard guard(Shared().lock);
        Shared().lastResets[address] = Now();
    }
    return acknowledged;
}

void Resetator::Return()
{
    if (m_disabled) {
        return;
    }
    // Given back closed: the next user of the unit opens the port afresh.
    SerialComPool::Instance().Return(m_link, true);
}

bool Resetator::WatchdogCommand(const char* command, bool prefixOnly, bool reserveFlag, bool closePort)
{
    if (m_disabled) {
        return true;
    }
    if (!Prepare(reserveFlag, false)) {
        return false;
    }
    const bool ok = m_link.SendCommandAckEx(prefixOnly, command, std::char_traits<char>::length(command), true, true,
                                            false);
    // The port is given back after a failed command too, so a missing acknowledgement does not
    // keep it from its other users.
    if (m_link.HoldsPort()) {
        if (closePort) {
            if (reserveFlag) {
                appLog.WriteFormatted(0, L"%s: returning...", m_link.GetName());
            }
            SerialComPool::Instance().Return(m_link, true);
            if (reserveFlag) {
                appLog.WriteFormatted(0, L"%s: returned", m_link.GetName());
            }
        } else {
            m_link.Return(reserveFlag);
        }
    }
    return ok;
}

bool Resetator::EnableWatchdog() { return WatchdogCommand("WDT:0258;", false, true, true); }

bool Resetator::DisableWatchdog() { return WatchdogCommand("WDT:F5A0;", false, true, true); }

bool Resetator::Ready(bool reserveFlag) { return WatchdogCommand("RDY;", true, reserveFlag, reserveFlag); }

void RegisterResetatorHooks()
{
    static utils::HookRegistration reset = GetOnlineHooks().ResetBoard.Register([](int board) {
        Resetator resetator(L"Board Watchdog " + std::to_wstring(board));
        // Without a unit nothing is reset, so nothing may count towards the computer's restart.
        if (!resetator.IsConfigured()) {
            return false;
        }
        // CanReset comes before the counted Prepare, so a request that comes too soon does not
        // move the counter towards the restart. Reset checks the spacing again itself.
        if (!resetator.CanReset(board) || !resetator.Prepare(true, true)) {
            return false;
        }
        const bool acknowledged = resetator.Reset(board);
        resetator.Return();
        if (acknowledged) {
            // The board stays off for the hold time; measuring resumes after it.
            std::this_thread::sleep_for(std::chrono::milliseconds(resetator.GetHoldTime()));
        }
        return acknowledged;
    });
}
