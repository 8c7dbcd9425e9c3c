/*
 * Compares each power reading with the one before it and returns the differences as window power
 * events.
 */
#include "shell/PowerPoll.hpp"

#include "platform/ProcessControl.hpp"

namespace {

constexpr gui::WPARAM POLL_POWER_RESUME = 7;

bool SameBattery(const platform::BatteryStatus& a, const platform::BatteryStatus& b)
{
    return a.present == b.present && a.percent == b.percent && a.charging == b.charging && a.onMains == b.onMains;
}

}  // namespace

PowerReading ReadMachinePower()
{
    PowerReading reading;
    reading.battery = platform::ReadBatteryStatus();
    reading.suspendedMs = platform::SuspendedMs();
    return reading;
}

std::vector<gui::WPARAM> PowerPoll::Next(const PowerReading& reading)
{
    std::vector<gui::WPARAM> events;
    if (m_last) {
        // Adding to the old value avoids an unsigned wrap if the counter falls. From 5000 ms, 6000
        // counts as a resume and 5999 does not.
        if (reading.suspendedMs >= m_last->suspendedMs + RESUME_STEP_MS) {
            events.push_back(POLL_POWER_RESUME);
        }
        if (!SameBattery(reading.battery, m_last->battery)) {
            events.push_back(gui::PBT_APMPOWERSTATUSCHANGE);
        }
    }
    // Stored after every reading, so small steps between neighbours do not add up to a resume.
    m_last = reading;
    return events;
}
