#pragma once

#include "platform/Clock.hpp"

#include <json/value.h>

#include <cstdint>

// Member readers of the JSON forms of the Tarvel value records. Each reads one member of an
// object when it is present and of a usable type, and otherwise leaves the field as it was.
namespace k6120::tarveljson {

// The member, or null when `object` is not an object or lacks it.
const Json::Value* Member(const Json::Value& object, const char* key);

// A boolean, integer or unsigned value (non-zero is true).
bool GetBool(const Json::Value& object, const char* key, bool& field);
// Only a value that fits a 32-bit signed integer (integral reals included).
bool GetInt(const Json::Value& object, const char* key, std::int32_t& field);
bool GetInt(const Json::Value& object, const char* key, std::uint32_t& field);
// Any numeric value, or the strings "Infinity" and "-Infinity".
bool GetNumber(const Json::Value& object, const char* key, double& field);
// A time object: "low" and "high" halves, each taken when present and an integer.
bool GetTime(const Json::Value& object, const char* key, platform::FileTime& field);

// {"low": i32, "high": i32, "text": "YYYY-MM-DD hh:mm:ss"} (UTC).
Json::Value TimeJson(platform::FileTime time);

}  // namespace k6120::tarveljson
