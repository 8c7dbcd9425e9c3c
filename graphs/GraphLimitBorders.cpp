/*
 * Prepares a measuring point's alarm limits for drawing over a curve. MakePointLimitsChecker wraps
 * the point's stored limits into the document form that the checker reads, and ComputeLimitBorders
 * turns limit lines into one row of pixel points per limit value. The second function also reports
 * whether the curve exceeds the lowest limit.
 */
#include "graphs/GraphLimitBorders.hpp"

#include "buffers/DataBuffer.hpp"
#include "expr/LimitsDocument.hpp"
#include "platform/WideText.hpp"
#include "units/NoValue.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace k6120 {

std::unique_ptr<LimitsChecker> MakePointLimitsChecker(const DataBuffer& buffer, int limitNumber,
                                                      AlarmDefinitionCache& cache, const Unit* unit)
{
    std::unique_ptr<LimitsChecker> checker;
    try {
        Json::Value document = buffer.GetPointLimits();
        // The project keeps the point's own member; the checker reads it as member `limitNumber`
        // of a limits document beside the project's alarm levels.
        if (document.isObject() && !document.isMember(LimitsKeys::LIMITS)) {
            Json::Value whole(Json::objectValue);
            Json::Value& limits = whole[LimitsKeys::LIMITS];
            limits[std::to_string(limitNumber)] = document;
            limits[LimitsKeys::ALARMS] = buffer.GetProjectAlarms();
            document = std::move(whole);
        }
        if (document.isObject()) {
            const DataCellTypeParam& settings = buffer.GetCurrentSettings();
            LimitsMeasurement measurement;
            measurement.unit = unit != nullptr ? *unit : settings.GetUnitOrNone();
            if (const DetectTypes* detect = settings.GetDetectTypeConst()) {
                measurement.detection = static_cast<int>(*detect);
            }
            checker = LimitsChecker::Create(&document, limitNumber, measurement, nullptr, cache);
        }
    } catch (const std::exception& e) {
        // Unreadable limits must not stop the graph: a standard exception is logged, and the
        // fallback below takes over.
        appLog.WriteFormatted(1, L"MakePointLimitsChecker: limits of point %u: %hs", buffer.GetPointId(), e.what());
    }
    // Callers get a usable checker and need no null test.
    if (!checker) {
        checker = std::make_unique<LimitsCheckerNone>();
    }
    return checker;
}

bool ComputeLimitBorders(const std::vector<LimitLine>& limits, const SignalWindowDynamic& renderer, const double* raw,
                         const double* shown, int count, int first, int last,
                         std::vector<std::vector<gui::Point>>& borders)
{
    borders.clear();
    std::vector<double> values;
    for (const LimitLine& line : limits) {
        // NaN has to go before the sort, which needs values with a consistent order.
        if (std::isfinite(line.value) && HasValue(line.value)) {
            values.push_back(line.value);
        }
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    // Sorted and without duplicates, the values lose their highest ones here: limits 7, 3, 7, 5
    // and 9 leave 3, 5 and 7.
    if (values.size() > MAX_LIMIT_BORDERS) {
        values.resize(MAX_LIMIT_BORDERS);
    }
    // The range is cut to the existing lines: with a count of 100, -5..120 becomes 0..99. A count
    // of 0 leaves last at -1, and the function returns false with no borders.
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (values.empty() || raw == nullptr || first > last) {
        return false;
    }
    for (const double limit : values) {
        std::vector<gui::Point>& border = borders.emplace_back();
        border.reserve(static_cast<std::size_t>(last - first + 1));
        for (int i = first; i <= last; ++i) {
            double value = limit;
            if (shown != nullptr && raw[i] != 0.0 && HasValue(raw[i]) && HasValue(shown[i])) {
                // The limit takes the scale of its own line: limit 10 with raw 4 and shown 8 is
                // drawn at 20. Where the ratio cannot be formed, the limit is drawn unscaled.
                value = limit * (shown[i] / raw[i]);
            }
            border.push_back({renderer.XPixel(i), renderer.YPixel(value)});
        }
    }
    const double lowest = values.front();
    // Compares raw values with the unscaled limit, as both are in the measurement's unit. A value
    // equal to the limit does not count.
    return std::any_of(raw + first, raw + last + 1, [lowest](double v) { return HasValue(v) && v > lowest; });
}

}  // namespace k6120
