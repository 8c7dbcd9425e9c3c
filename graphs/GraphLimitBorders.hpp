#pragma once

#include "expr/AlarmDefinition.hpp"
#include "expr/LimitsChecker.hpp"
#include "graphs/SignalWindow.hpp"
#include "platform/gui/GuiTypes.hpp"
#include "units/Unit.hpp"

#include <memory>
#include <vector>

namespace k6120 {
class DataBuffer;
}

// The alarm limits of a measuring point as borders over a curve: each limit line of the point's
// checker (lowest first, at most three) is drawn across the shown lines, and the curve crosses
// the borders when a shown value lies above the lowest limit. Geometry only; the graph draws.
namespace k6120 {

inline constexpr std::size_t MAX_LIMIT_BORDERS = 3;

// The checker of the buffer's point: its limits from the project (member `limitNumber` of a
// limits document beside the project's alarm levels) for the buffer's unit and detection. The
// "none" kind when the point has no limits or they cannot be read (logged). `unit`, when given,
// stands for the buffer's unit (a frequency response: the unit of its amplitude).
std::unique_ptr<LimitsChecker> MakePointLimitsChecker(const DataBuffer& buffer, int limitNumber,
                                                      AlarmDefinitionCache& cache, const Unit* unit = nullptr);

// Borders of the limit values over lines first..last. `raw` holds the values in the
// measurement's unit, `shown` the same values as drawn (a conversion that scales each line,
// like an integration); a border follows that scale at every line whose raw value is not 0.
// True when a raw value of the lines lies above the lowest limit.
bool ComputeLimitBorders(const std::vector<LimitLine>& limits, const SignalWindowDynamic& renderer, const double* raw,
                         const double* shown, int count, int first, int last,
                         std::vector<std::vector<gui::Point>>& borders);

}  // namespace k6120
