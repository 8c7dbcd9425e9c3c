/*
 * Drops the graph's chosen unit on request by storing a default-constructed Unit.
 */
#include "instrument/UnitSettings.hpp"

namespace k6120 {

void UnitSettings::ApplyTo(GraphSettings& display, bool clearUnit)
{
    if (clearUnit)
        display.graphUnit = Unit{};
}

}  // namespace k6120
