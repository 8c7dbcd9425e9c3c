/*
 * Converts between doubles and JSON values, testing the type before each jsoncpp conversion so
 * that a mismatch returns false instead of throwing.
 */
#include "utils/JsonNumbers.hpp"

#include <limits>

namespace utils {

bool ReadJsonDouble(const Json::Value& value, double& out)
{
    if (value.isNumeric()) {
        out = value.asDouble();
        return true;
    }
    if (value.isString()) {
        const std::string text = value.asString();
        if (text == "Infinity") {
            out = std::numeric_limits<double>::infinity();
            return true;
        }
        if (text == "-Infinity") {
            out = -std::numeric_limits<double>::infinity();
            return true;
        }
    }
    return false;
}

// `object` must be an object or null; an existing member is replaced.
void WriteJsonDouble(Json::Value& object, const char* member, double value) { object[member] = Json::Value(value); }

}  // namespace utils
