#pragma once

#include <json/value.h>

// Numbers of the settings documents: a JSON number, or the texts "Infinity" and "-Infinity".
namespace utils {

// A JSON number or one of the two infinity texts into `out` (true); anything else, also a null
// (missing) value, leaves `out` as it is (false).
bool ReadJsonDouble(const Json::Value& value, double& out);
// The number as a JSON number into the member of the object.
void WriteJsonDouble(Json::Value& object, const char* member, double value);

}  // namespace utils
