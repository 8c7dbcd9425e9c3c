#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What the unit and text helpers of this folder need from elsewhere: the display settings of
// the configuration, translated texts, and a few formatters owned by other folders. The owners
// register their functions at start-up; a missing function falls back to the harmless default
// named beside it, so the helpers work (in English, with default settings) before wiring.
namespace k6120 {

class Unit;

// The [globals] settings the formatters read on every call.
struct DisplaySettings {
    int dateFormat = 0;          // "date format": 0 d.m.y, 1 y/m/d, 2 m/d/y with the 12-hour clock
    int precisionGraph = 3;      // "precision graph"
    int precisionStatus = 3;     // "precision status"
    int precisionParams = 3;     // "precision params"
    bool smallNumVisible = false;  // "small num visible"
    int frequencyUnit = 13;      // "frequency unit" (unit id, Hz)
    int speedUnit = 13;          // "speed unit" (unit id, Hz)
    int phaseRange = 0;          // "phase range": 0 −180..180, 1 0..360
};

struct UnitsServices {
    // Default: DisplaySettings{}.
    std::function<DisplaySettings()> readDisplaySettings{};
    // The current text of a text section member; nullopt (or unset) keeps the English default.
    std::function<std::optional<std::wstring>(std::wstring_view section, std::wstring_view key)> translateText{};
    // FormatNumberSignificant (value, digits, cut, eng, extra). Default: PrintNumber with the same switches.
    std::function<std::wstring(double, int, bool, bool, bool)> formatNumberSignificant{};
    // RoundToPreferredNumber (value, axis flags) of the graph framework. Default: the value unchanged.
    std::function<double(double, int)> roundToPreferredNumber{};
    // The name of a measurement kind. Default: GetMeasurementKindName (units/KindTexts.hpp).
    std::function<std::wstring(int)> measurementKindName{};
    // The clock-time object: text of milliseconds with the switches (no hours, no seconds),
    // and the milliseconds of an "h:m:s" text. Default: empty text, 0.
    std::function<std::wstring(std::int64_t, bool, bool)> clockTimeText{};
    std::function<std::int64_t(std::wstring_view)> parseClockTime{};
    // Told when the user's speed unit changed (the shared current-speed-unit records follow it).
    std::function<void(const Unit&)> speedUnitChanged{};
};

// Keeps a registration; the destructor puts back the services that were there before.
class UnitsServicesRegistration {
public:
    UnitsServicesRegistration() = default;
    explicit UnitsServicesRegistration(UnitsServices previous);
    UnitsServicesRegistration(UnitsServicesRegistration&& other) noexcept;
    UnitsServicesRegistration& operator=(UnitsServicesRegistration&&) = delete;
    UnitsServicesRegistration(const UnitsServicesRegistration&) = delete;
    ~UnitsServicesRegistration();

private:
    std::optional<UnitsServices> m_previous;
};

[[nodiscard]] UnitsServicesRegistration RegisterUnitsServices(UnitsServices services);
// The registered services (a shared snapshot: registering again does not change it).
std::shared_ptr<const UnitsServices> GetUnitsServices();

DisplaySettings ReadDisplaySettings();

}  // namespace k6120
