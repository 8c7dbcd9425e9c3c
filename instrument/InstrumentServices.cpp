/*
 * Fills the unit layer's service table and two count hooks with callbacks onto the global settings
 * and the instrument. The callbacks read their sources when they run, so later changes of settings
 * or modules need no new registration. Register hands every registration handle to the returned
 * object, whose lifetime therefore bounds them.
 */
#include "instrument/InstrumentServices.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/ChannelTexts.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/DurationMs.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

k6120::DisplaySettings ReadDisplaySettings()
{
    k6120::DisplaySettings settings;
    settings.dateFormat = globals.dateFormat;
    settings.precisionGraph = globals.precisionGraph;
    settings.precisionStatus = globals.precisionStatus;
    settings.precisionParams = globals.precisionParams;
    settings.smallNumVisible = globals.smallNumVisible;
    settings.frequencyUnit = globals.frequencyUnit;
    settings.speedUnit = globals.speedUnit;
    settings.phaseRange = globals.phaseRange;
    return settings;
}

namespace {

// Clamping comes before the narrowing cast: -5 gives 0, and 4294967296 gives 4294967295, where the
// bare cast would wrap to 0.
std::wstring ClockTimeText(std::int64_t milliseconds, bool omitHours, bool omitSeconds)
{
    // The clock-time object counts in 32 bits; longer times show as its largest time.
    const std::int64_t kept =
        std::clamp<std::int64_t>(milliseconds, 0, std::numeric_limits<std::uint32_t>::max());
    return DurationMs(static_cast<std::uint32_t>(kept)).ToText(omitHours, omitSeconds);
}

}  // namespace

InstrumentServices InstrumentServices::Register()
{
    InstrumentServices services;

    // Works on a copy of the current table, so entries not replaced below keep their present
    // functions.
    k6120::UnitsServices units = *k6120::GetUnitsServices();
    units.readDisplaySettings = ReadDisplaySettings;
    units.clockTimeText = ClockTimeText;
    // The lambda widens the parsed duration to the 64-bit result used here.
    units.parseClockTime = [](std::wstring_view text) {
        return static_cast<std::int64_t>(utils::ParseDurationText(text));
    };
    services.m_units.emplace(k6120::RegisterUnitsServices(std::move(units)));

    services.m_hooks.push_back(
        k6120::InputModuleCount.Register([] { return static_cast<int>(GetInstrument().GetModuleCount()); }));
    services.m_hooks.push_back(k6120::TachoLabelColumnCount.Register([] { return GetInstrument().GetDcGroupCount(); }));
    return services;
}
