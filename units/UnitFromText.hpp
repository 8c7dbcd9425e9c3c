#pragma once

#include "units/Unit.hpp"

#include <string_view>

namespace k6120 {

// The sensor unit whose display text (or ASCII form, as "m/s^2") is `text`, from the list g,
// m/s^2, mm/s, m/s, ips, µm, mm, mil, N, Pa, mA, A, mV, V; false (unit unchanged) when none is.
bool UnitFromText(std::wstring_view text, Unit& unit);

}  // namespace k6120
