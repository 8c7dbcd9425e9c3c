/*
 * Looks a text up in a fixed list of sensor units by exact, case-sensitive comparison, and the
 * first match wins.
 */
#include "units/UnitFromText.hpp"

#include <algorithm>
#include <string>

namespace k6120 {

bool UnitFromText(std::wstring_view text, Unit& unit)
{
    static constexpr Unit SENSOR_UNITS[] = {UNIT_G,   UNIT_M_S2, UNIT_MM_S, UNIT_M_S, UNIT_IPS, UNIT_UM, UNIT_MM,
                                            UNIT_MIL, UNIT_N,    UNIT_PA,   UNIT_MA,  UNIT_A,   UNIT_MV, UNIT_V};
    for (const Unit& candidate : SENSOR_UNITS) {
        const std::string ascii = candidate.ToAnsiText();
        // Widening byte by byte suits ASCII only. The micro byte 0xB5 is negative in a signed
        // char, so such units match by display text alone.
        const bool plainAscii = std::all_of(ascii.begin(), ascii.end(), [](char c) { return c > 0; });
        if (candidate.ToText() == text || (plainAscii && std::wstring(ascii.begin(), ascii.end()) == text)) {
            unit = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace k6120
