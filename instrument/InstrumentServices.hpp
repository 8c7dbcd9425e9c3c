#pragma once

#include "units/UnitsServices.hpp"
#include "utils/Hook.hpp"

#include <optional>
#include <vector>

// Connects the display-text helpers of the unit layer to the instrument and the user's global
// settings: the display formats, the clock-time texts, the module counts for channel labels and
// the user's default detection. The application keeps the returned object for the whole run;
// destroying it puts back the harmless defaults.
class InstrumentServices {
public:
    InstrumentServices() = default;
    InstrumentServices(InstrumentServices&&) noexcept = default;

    // Registers everything; the registrations end with the returned object.
    [[nodiscard]] static InstrumentServices Register();

private:
    std::optional<k6120::UnitsServicesRegistration> m_units;
    std::vector<utils::HookRegistration> m_hooks;
};

// The display formats of [globals] as the unit layer reads them.
k6120::DisplaySettings ReadDisplaySettings();
