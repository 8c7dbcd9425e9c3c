#pragma once

#include "platform/SystemInfo.hpp"
#include "platform/gui/GuiTypes.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The machine tells no window about its power here: the main window reads the battery and the time
// spent suspended now and then, and this turns two readings in a row into the power events of
// WM_POWERBROADCAST that the window answers.
struct PowerReading {
    platform::BatteryStatus battery;
    std::uint64_t suspendedMs = 0;
};

// The battery from the power-supply class and the suspended time of the running machine.
PowerReading ReadMachinePower();

class PowerPoll {
public:
    // A step of the suspended time at least this large counts as a resume.
    static constexpr std::uint64_t RESUME_STEP_MS = 1000;
    static constexpr gui::UINT PERIOD_MS = 2000;

    // The events since the previous reading, in order: resume (7) first, then a status change (10)
    // when the battery's presence, charge, charging or mains state differs. None for the first.
    std::vector<gui::WPARAM> Next(const PowerReading& reading);

private:
    std::optional<PowerReading> m_last;
};
