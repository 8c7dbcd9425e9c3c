#pragma once

#include "platform/ChildProcess.hpp"
#include "platform/SystemInfo.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The program's one link to the machine's power settings: it keeps the display and the system
// awake while a measurement runs (a logind inhibitor lock, held by a child process for as long as
// it is needed) and reports the battery. Display power schemes do not exist here: brightness
// reads 100, scheme changes do nothing and HasScheme/IsDisplayOffSupported answer false, which
// the callers test to hide what depends on them. Used by the user-interface thread only.
namespace utils {

class SystemPowerManagement {
public:
    SystemPowerManagement();
    ~SystemPowerManagement();
    SystemPowerManagement(const SystemPowerManagement&) = delete;
    SystemPowerManagement& operator=(const SystemPowerManagement&) = delete;

    // Empties the object and logs the start-up lines with the running kernel's version. True.
    bool Init();
    bool Init(platform::KernelVersion version);
    void Clear();

    bool HasScheme() const { return m_hasScheme; }
    bool IsDisplayOffSupported() const { return false; }

    void GetBrightness(unsigned int& percent) const;
    // Set the brightness to the reading cut down to a multiple of 10, plus or minus 10, then read it back.
    void IncreaseBrightness(unsigned int& percent);
    void DecreaseBrightness(unsigned int& percent);
    void SetBrightness(int percent);
    // A display whose brightness can be read and set in percent (a backlight driver; tests give a
    // fake). Without one the brightness reads 100 and setting it does nothing.
    struct BrightnessBackend {
        std::function<unsigned int()> read;
        std::function<void(int)> write;
    };
    void SetBrightnessBackend(BrightnessBackend backend) { m_brightness = std::move(backend); }
    // A brightness backend is registered (the display's brightness can be changed).
    bool HasBrightness() const { return static_cast<bool>(m_brightness.read) && static_cast<bool>(m_brightness.write); }
    // Display-off time in minutes; only called when IsDisplayOffSupported is true.
    int ReadDisplayValue() const;
    void WriteDisplayValue(int minutes);
    void UpdatePowerScheme();

    // Keep the display on until ReleaseDisplay. Repeated calls hold one lock.
    void KeepDisplayOn();
    void ReleaseDisplay();
    bool IsKeepingDisplayOn() const { return m_inhibitor.IsRunning(); }
    // The program that holds the keep-awake lock while it runs (systemd-inhibit by default).
    void SetKeepAwakeCommand(std::vector<std::string> argv);

    platform::BatteryStatus GetBatteryStatus() const;

private:
    bool m_hasScheme = false;
    std::uint32_t m_schemeField = 0;
    std::vector<std::string> m_keepAwakeCommand;
    platform::ChildProcess m_inhibitor;
    bool m_keepAwakeFailureLogged = false;
    BrightnessBackend m_brightness;
};

// The program's power management object, made at first use.
SystemPowerManagement& GetSystemPowerManagement();

}  // namespace utils
