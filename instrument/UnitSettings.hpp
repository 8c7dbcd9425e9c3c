#pragma once

#include "instrument/GraphSettings.hpp"

// The user's global unit choices as they reach the display settings of a measurement.
namespace k6120 {

struct UnitSettings {
    // Puts the global unit choices into a display settings record: the shown unit follows the
    // measurement's own unit, which the global unit system picks. With `clearUnit` a unit chosen
    // for this graph is dropped; without it a chosen unit stays.
    static void ApplyTo(GraphSettings& display, bool clearUnit);
};

}  // namespace k6120
