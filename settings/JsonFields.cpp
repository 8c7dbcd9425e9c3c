/*
 * Moves single values between the members of a JSON object and typed fields. Reading finds the
 * member first, then checks its type and range, and a plain field is written only after both have
 * passed; reals go through JsonToDouble, while nested records hand the member to their own
 * ReadJson. Writing stores a number, a text for the non-finite reals, or a nested object that the
 * record fills through WriteJson. No state is kept between calls.
 */
#include "settings/JsonFields.hpp"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace k6120 {

namespace {

// Answers null for a missing key and also for anything that is not an object. The type test has to
// come first, because JsonCpp's find raises an error on arrays, strings and numbers. The returned
// pointer refers into `object` and must not outlive it.
const Json::Value* Member(const Json::Value& object, const char* key)
{
    if (!object.isObject()) {
        return nullptr;
    }
    return object.find(key, key + std::char_traits<char>::length(key));
}

// The null test comes first so that callers can pass the result of Member straight in. `result` is
// written only on success: for a byte, 255 passes the maximum of 0xFF, 256 is an unsigned integer
// but fails the comparison, and -1 already fails isUInt.
bool ToUnsigned(const Json::Value* value, std::uint64_t maximum, std::uint32_t& result)
{
    // isUInt also accepts a real without fraction inside 0..4294967295.
    if (value == nullptr || !value->isUInt() || value->asUInt() > maximum) {
        return false;
    }
    result = value->asUInt();
    return true;
}

}  // namespace

// The texts must match exactly, including case, so "infinity" or "+Infinity" is refused and
// `result` stays as it was.
bool JsonToDouble(const Json::Value& value, double& result)
{
    if (value.isNumeric()) {
        result = value.asDouble();
        return true;
    }
    if (value.isString()) {
        const std::string text = value.asString();
        if (text == "Infinity") {
            result = std::numeric_limits<double>::infinity();
            return true;
        }
        if (text == "-Infinity") {
            result = -std::numeric_limits<double>::infinity();
            return true;
        }
        if (text == "NaN") {
            result = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
    }
    return false;
}

Json::Value DoubleToJson(double value)
{
    // JSON has no number form for NaN and the infinities, so they leave as texts that JsonToDouble
    // turns back.
    if (std::isnan(value)) {
        return Json::Value("NaN");
    }
    if (std::isinf(value)) {
        return Json::Value(value > 0 ? "Infinity" : "-Infinity");
    }
    return Json::Value(value);
}

bool GetIfPresent(const Json::Value& object, const char* key, std::uint8_t& field)
{
    std::uint32_t value = 0;
    if (!ToUnsigned(Member(object, key), 0xFF, value)) {
        return false;
    }
    field = static_cast<std::uint8_t>(value);
    return true;
}

bool GetIfPresent(const Json::Value& object, const char* key, std::uint16_t& field)
{
    std::uint32_t value = 0;
    if (!ToUnsigned(Member(object, key), 0xFFFF, value)) {
        return false;
    }
    field = static_cast<std::uint16_t>(value);
    return true;
}

bool GetIfPresent(const Json::Value& object, const char* key, std::uint32_t& field)
{
    return ToUnsigned(Member(object, key), 0xFFFFFFFFULL, field);
}

bool GetIfPresent(const Json::Value& object, const char* key, std::int32_t& field)
{
    const Json::Value* value = Member(object, key);
    if (value == nullptr || !value->isInt()) {
        return false;
    }
    field = value->asInt();
    return true;
}

bool GetIfPresent(const Json::Value& object, const char* key, double& field)
{
    const Json::Value* value = Member(object, key);
    return value != nullptr && JsonToDouble(*value, field);
}

bool GetIfPresent(const Json::Value& object, const char* key, float& field)
{
    // Reading into a local double selects the double overload and leaves `field` alone on failure.
    // A JSON value of 1e39 exceeds FLT_MAX, about 3.4e38, and is stored as infinity; NaN and the
    // infinities skip the limit.
    double value = 0.0;
    if (!GetIfPresent(object, key, value)) {
        return false;
    }
    // Beyond the float range the conversion is not defined: such numbers become infinite.
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX)) {
        value = value > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    }
    field = static_cast<float>(value);
    return true;
}

bool GetIfPresent(const Json::Value& object, const char* key, bool& field)
{
    const Json::Value* value = Member(object, key);
    if (value == nullptr) {
        return false;
    }
    if (value->isBool()) {
        field = value->asBool();
        return true;
    }
    // isIntegral spans both 64-bit ranges, so the getter must fit the value: 18446744073709551615
    // does not fit asInt64 and -1 does not fit asUInt64. A number with a fraction, such as 0.5,
    // reaches the final false.
    if (value->isIntegral()) {
        field = value->isUInt64() ? value->asUInt64() != 0 : value->asInt64() != 0;
        return true;
    }
    return false;
}

bool GetIfPresent(const Json::Value& object, const char* key, AdaptiveTolerance& field)
{
    const Json::Value* value = Member(object, key);
    return value != nullptr && field.ReadJson(*value);
}

bool GetIfPresent(const Json::Value& object, const char* key, Unit& field)
{
    const Json::Value* value = Member(object, key);
    return value != nullptr && field.ReadJson(*value);
}

bool GetIfPresent(const Json::Value& object, const char* key, WindowParam& field)
{
    const Json::Value* value = Member(object, key);
    if (value == nullptr || !value->isObject()) {
        return false;
    }
    // The reader's own result is not looked at, so true here means only that an object stood under
    // the key.
    field.ReadJson(*value);
    return true;
}

void GetEnumIfPresent(const Json::Value& object, const char* key, std::int32_t& field)
{
    std::uint32_t value = 0;
    if (ToUnsigned(Member(object, key), 0xFFFFFFFFULL, value)) {
        // The cast brings back negative values written by SetEnumJson: 4294967295 becomes -1. A
        // literal -1 in the JSON is refused and leaves the field as it was.
        field = static_cast<std::int32_t>(value);
    }
}

bool GetJson(const Json::Value& object, const char* key, AdaptiveTolerance& field)
{
    // Indexing a const JsonCpp object with an absent key yields a null value, and the type test
    // supplies the same null when `object` is something else, so the reader runs in every case.
    field.ReadJson(object.isObject() ? object[key] : Json::Value());
    return true;
}

bool GetJson(const Json::Value& object, const char* key, Unit& field)
{
    field.ReadJson(object.isObject() ? object[key] : Json::Value());
    return true;
}

bool GetJson(const Json::Value& object, const char* key, WindowParam& field)
{
    field.ReadJson(object.isObject() ? object[key] : Json::Value());
    return true;
}

// The casts name the JsonCpp type, since the two small unsigned types would otherwise promote to
// int and be stored as signed.
void SetJson(Json::Value& object, const char* key, std::uint8_t field) { object[key] = Json::UInt(field); }
void SetJson(Json::Value& object, const char* key, std::uint16_t field) { object[key] = Json::UInt(field); }
void SetJson(Json::Value& object, const char* key, std::uint32_t field) { object[key] = Json::UInt(field); }
void SetJson(Json::Value& object, const char* key, std::int32_t field) { object[key] = Json::Int(field); }
void SetJson(Json::Value& object, const char* key, float field) { object[key] = DoubleToJson(field); }
void SetJson(Json::Value& object, const char* key, double field) { object[key] = DoubleToJson(field); }
void SetJson(Json::Value& object, const char* key, bool field) { object[key] = field; }

void SetJson(Json::Value& object, const char* key, const AdaptiveTolerance& field)
{
    Json::Value value(Json::objectValue);
    field.WriteJson(value);
    object[key] = value;
}

void SetJson(Json::Value& object, const char* key, const Unit& field)
{
    Json::Value value(Json::objectValue);
    field.WriteJson(value);
    object[key] = value;
}

void SetJson(Json::Value& object, const char* key, const WindowParam& field)
{
    Json::Value value(Json::objectValue);
    field.WriteJson(value);
    object[key] = value;
}

void SetEnumJson(Json::Value& object, const char* key, std::int32_t field)
{
    object[key] = Json::UInt(static_cast<std::uint32_t>(field));
}

}  // namespace k6120
