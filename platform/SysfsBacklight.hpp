#pragma once

#include <string>
#include <vector>

// The display backlight of the Linux backlight class ("/sys/class/backlight/<device>/brightness"
// and "max_brightness"): brightness in percent, the first device by name. When the brightness
// file is not writable for us, logind's SetBrightness of our session sets it (busctl, argv only).
namespace platform {

class SysfsBacklight {
public:
    explicit SysfsBacklight(std::string folder = "/sys/class/backlight");

    // A backlight device exists.
    bool Available() const { return !m_device.empty(); }
    const std::string& Device() const { return m_device; }
    // 0..100; 100 when it cannot be read.
    unsigned int ReadPercent() const;
    // Sets percent (limited to 0..100) of the device's maximum; false when neither the file nor
    // logind took it.
    bool WritePercent(int percent);
    // The program asked through logind when the file is not writable; tests give their own.
    void SetLogindCommand(std::vector<std::string> argvPrefix) { m_logind = std::move(argvPrefix); }

private:
    bool ReadNumber(const char* file, long long& value) const;

    std::string m_folder;
    std::string m_device;
    std::vector<std::string> m_logind;
};

}  // namespace platform
