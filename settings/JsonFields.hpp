#pragma once

#include "settings/AdaptiveTolerance.hpp"
#include "settings/NestedRecords.hpp"
#include "units/Unit.hpp"

#include <json/value.h>

#include <cstdint>

// JSON forms of single settings fields. A get-if-present stores the member under `key` only
// when it is there and converts to the field's type, and answers whether it did; otherwise the
// field keeps its value. Integral fields take an integral number (an integer or a real without
// fraction) inside the field's range; a value outside it (a byte of 256, a negative unsigned) is
// rejected, never cut to its low bits. Floats take any number or "Infinity", "-Infinity", "NaN".
namespace k6120 {

bool GetIfPresent(const Json::Value& object, const char* key, std::uint8_t& field);
bool GetIfPresent(const Json::Value& object, const char* key, std::uint16_t& field);
bool GetIfPresent(const Json::Value& object, const char* key, std::uint32_t& field);
bool GetIfPresent(const Json::Value& object, const char* key, std::int32_t& field);
bool GetIfPresent(const Json::Value& object, const char* key, float& field);
bool GetIfPresent(const Json::Value& object, const char* key, double& field);
// A boolean, or an integral number (true when not 0).
bool GetIfPresent(const Json::Value& object, const char* key, bool& field);
// Nested records through their own JSON readers; their answer is returned.
bool GetIfPresent(const Json::Value& object, const char* key, AdaptiveTolerance& field);
bool GetIfPresent(const Json::Value& object, const char* key, Unit& field);
bool GetIfPresent(const Json::Value& object, const char* key, WindowParam& field);
// An enumeration: the unsigned rule, no answer.
void GetEnumIfPresent(const Json::Value& object, const char* key, std::int32_t& field);

// Unconditional forms of the nested records: the member under `key` (null when missing) is
// converted; true.
bool GetJson(const Json::Value& object, const char* key, AdaptiveTolerance& field);
bool GetJson(const Json::Value& object, const char* key, Unit& field);
bool GetJson(const Json::Value& object, const char* key, WindowParam& field);

void SetJson(Json::Value& object, const char* key, std::uint8_t field);
void SetJson(Json::Value& object, const char* key, std::uint16_t field);
void SetJson(Json::Value& object, const char* key, std::uint32_t field);
void SetJson(Json::Value& object, const char* key, std::int32_t field);
// Infinities and NaN as the texts the reader accepts.
void SetJson(Json::Value& object, const char* key, float field);
void SetJson(Json::Value& object, const char* key, double field);
void SetJson(Json::Value& object, const char* key, bool field);
void SetJson(Json::Value& object, const char* key, const AdaptiveTolerance& field);
void SetJson(Json::Value& object, const char* key, const Unit& field);
void SetJson(Json::Value& object, const char* key, const WindowParam& field);
// An enumeration as an unsigned integer.
void SetEnumJson(Json::Value& object, const char* key, std::int32_t field);

// Number or special text of a real (the shared part of the float and double readers).
bool JsonToDouble(const Json::Value& value, double& result);
Json::Value DoubleToJson(double value);

}  // namespace k6120
