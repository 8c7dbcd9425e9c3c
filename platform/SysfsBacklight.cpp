/*
 * Finds one backlight folder at construction and keeps its name; reads and writes then build their
 * paths from that name. Both scale against max_brightness, read anew for each call. A write tries
 * the sysfs file first and starts the logind command only when that fails.
 */
#include "platform/SysfsBacklight.hpp"

#include "platform/ChildProcess.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

SysfsBacklight::SysfsBacklight(std::string folder)
    : m_folder(std::move(folder)),
      m_logind{"busctl", "call", "--system", "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
               "org.freedesktop.login1.Session", "SetBrightness", "ssu", "backlight"}
{
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        std::error_code e1, e2;
        // Both files are required, since a brightness without its maximum cannot become a
        // percentage.
        if (fs::exists(path / "brightness", e1) && fs::exists(path / "max_brightness", e2)) {
            names.push_back(path.filename().string());
        }
    }
    // The listing comes unordered: the first by name, the same on every start.
    std::sort(names.begin(), names.end());
    if (!names.empty()) {
        m_device = names.front();
    }
}

bool SysfsBacklight::ReadNumber(const char* file, long long& value) const
{
    std::ifstream in(fs::path(m_folder) / m_device / file);
    return static_cast<bool>(in >> value);
}

unsigned int SysfsBacklight::ReadPercent() const
{
    long long value = 0, maximum = 0;
    if (!Available() || !ReadNumber("brightness", value) || !ReadNumber("max_brightness", maximum) || maximum <= 0) {
        return 100;
    }
    // Clamping first keeps the result in 0..100: 120 of 255 gives 47.06, so 47.
    const double percent = std::round(100.0 * static_cast<double>(std::clamp(value, 0LL, maximum)) /
                                      static_cast<double>(maximum));
    return static_cast<unsigned int>(percent);
}

bool SysfsBacklight::WritePercent(int percent)
{
    long long maximum = 0;
    if (!Available() || !ReadNumber("max_brightness", maximum) || maximum <= 0) {
        return false;
    }
    const int limited = std::clamp(percent, 0, 100);
    // Rounds to the nearest step: 47 percent of 255 is 119.85, so 120 is written.
    const long long value = std::llround(static_cast<double>(maximum) * limited / 100.0);
    {
        std::ofstream out(fs::path(m_folder) / m_device / "brightness");
        // The flush forces the real write here; otherwise a refusal would surface only in the
        // destructor, unseen.
        if (out && (out << value << '\n') && out.flush()) {
            return true;
        }
    }
    // The device and the raw value complete the "ssu" arguments after "backlight", so a replaced
    // prefix receives these two as well.
    std::vector<std::string> argv = m_logind;
    argv.push_back(m_device);
    argv.push_back(std::to_string(value));
    ChildProcess child;
    if (child.Spawn(argv) != 0) {
        return false;
    }
    const ChildProcess::WaitResult r = child.Wait(5000);
    return r.status == ChildProcess::Status::Exited && r.code == 0;
}

}  // namespace platform
