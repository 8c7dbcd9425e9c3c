/*
 * Holds a keep-awake lock by running a child process, passes brightness changes to a registered
 * backend and reads the battery state from the platform. The lock lasts as long as the child, so
 * whether the display is kept on is read from the process and not from a flag. Init resets just
 * the scheme fields; the backend, the command and a running lock outlast it.
 */
#include "utils/SystemPowerManagement.hpp"

#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

namespace utils {

namespace {

constexpr unsigned int kNoSchemeBrightness = 100;

std::vector<std::string> DefaultKeepAwakeCommand()
{
    // "sleep infinity" does not end by itself, so systemd-inhibit holds the lock until the child
    // is ended.
    return {"systemd-inhibit", "--what=idle:sleep", "--who=KM7", "--why=Measurement running", "--mode=block",
            "sleep", "infinity"};
}

}  // namespace

SystemPowerManagement::SystemPowerManagement() : m_keepAwakeCommand(DefaultKeepAwakeCommand()) {}

SystemPowerManagement::~SystemPowerManagement() = default;

bool SystemPowerManagement::Init()
{
    return Init(platform::ReadKernelVersion());
}

bool SystemPowerManagement::Init(platform::KernelVersion version)
{
    Clear();
    appLog.WriteFormatted(0, L"Initializing power management");
    appLog.WriteFormatted(0, L"Windows version: %d.%d", version.major, version.minor);
    if (version.major < 6) {
        appLog.WriteFormatted(0, L"Power management not supported for this windows version");
    }
    return true;
}

void SystemPowerManagement::Clear()
{
    m_hasScheme = false;
    m_schemeField = 0;
}

void SystemPowerManagement::GetBrightness(unsigned int& percent) const
{
    percent = m_brightness.read ? m_brightness.read() : kNoSchemeBrightness;
}

void SystemPowerManagement::IncreaseBrightness(unsigned int& percent)
{
    GetBrightness(percent);
    // The division drops the last digit, so 47 goes to 50 and 50 to 60. Nothing is limited here: a
    // reading of 100 passes 110 to the backend, and the second read shows what came of it.
    SetBrightness(static_cast<int>(percent / 10 * 10) + 10);
    GetBrightness(percent);
}

void SystemPowerManagement::DecreaseBrightness(unsigned int& percent)
{
    GetBrightness(percent);
    // The cast to int comes before the subtraction, so a reading of 5 asks for -10 and not for a
    // huge unsigned number.
    SetBrightness(static_cast<int>(percent / 10 * 10) - 10);
    GetBrightness(percent);
}

void SystemPowerManagement::SetBrightness(int percent)
{
    if (m_brightness.write) {
        m_brightness.write(percent);
    }
    if (!m_hasScheme) {
        return;
    }
    appLog.WriteFormatted(0, L"SystemPowerManagement::SetBrightness: index = %d", percent);
    UpdatePowerScheme();
}

int SystemPowerManagement::ReadDisplayValue() const
{
    return 0;
}

void SystemPowerManagement::WriteDisplayValue(int minutes)
{
    if (m_hasScheme) {
        UpdatePowerScheme();
    }
}

void SystemPowerManagement::UpdatePowerScheme()
{
    // There is no platform function that re-applies a scheme.
}

void SystemPowerManagement::KeepDisplayOn()
{
    // Asking the process itself means that a helper that has ended meanwhile is started again by
    // the next call.
    if (m_inhibitor.IsRunning()) {
        return;
    }
    const int error = m_inhibitor.Spawn(m_keepAwakeCommand);
    // Logged once in the object's lifetime, so a machine without the helper does not get a line at
    // each call.
    if (error != 0 && !m_keepAwakeFailureLogged) {
        m_keepAwakeFailureLogged = true;
        appLog.WriteFormatted(0, L"SystemPowerManagement::KeepDisplayOn: no keep-awake lock (%hs: %s)",
                              m_keepAwakeCommand.empty() ? std::string() : m_keepAwakeCommand[0],
                              platform::ErrnoText(error));
    }
}

void SystemPowerManagement::ReleaseDisplay()
{
    if (m_inhibitor.IsRunning() && !m_inhibitor.Kill()) {
        appLog.WriteFormatted(0, L"SystemPowerManagement::ReleaseDisplay: the keep-awake lock did not end");
    }
}

void SystemPowerManagement::SetKeepAwakeCommand(std::vector<std::string> argv)
{
    // A lock already held goes on under the old command; the new one counts from the next start.
    m_keepAwakeCommand = std::move(argv);
}

platform::BatteryStatus SystemPowerManagement::GetBatteryStatus() const
{
    return platform::ReadBatteryStatus();
}

SystemPowerManagement& GetSystemPowerManagement()
{
    static SystemPowerManagement power;
    return power;
}

}  // namespace utils
