/*
 * Reads single members out of JSON objects for the value records and writes times as JSON. The
 * typed readers look a member up through Member and store into the caller's field when the type
 * fits, so a record filled beforehand with defaults keeps them wherever the JSON is silent.
 */
#include "buffers/TarvelJson.hpp"

#include "storage/FileTimes.hpp"

#include <limits>
#include <sstream>
#include <string>

namespace k6120::tarveljson {

namespace {

// An integer that fits 32 bits signed; a half of a time may also be written unsigned.
bool ToInt32(const Json::Value& value, std::int32_t& result)
{
    // The number itself is tested, not its spelling: 5.0 passes, while 5.5 and 3000000000 do not.
    if (!value.isInt()) {
        return false;
    }
    result = value.asInt();
    return true;
}

}  // namespace

const Json::Value* Member(const Json::Value& object, const char* key)
{
    // find accepts objects and null alone, so other types have to be turned away first.
    if (!object.isObject()) {
        return nullptr;
    }
    return object.find(key, key + std::char_traits<char>::length(key));
}

bool GetBool(const Json::Value& object, const char* key, bool& field)
{
    const Json::Value* value = Member(object, key);
    if (value == nullptr) {
        return false;
    }
    if (value->isBool()) {
        field = value->asBool();
        return true;
    }
    if (value->isIntegral()) {
        // A negative number such as -1 is no UInt64, and asking for it as one would throw, hence
        // the two branches.
        field = value->isUInt64() ? value->asUInt64() != 0 : value->asInt64() != 0;
        return true;
    }
    return false;
}

bool GetInt(const Json::Value& object, const char* key, std::int32_t& field)
{
    const Json::Value* value = Member(object, key);
    return value != nullptr && ToInt32(*value, field);
}

bool GetInt(const Json::Value& object, const char* key, std::uint32_t& field)
{
    // Goes through the signed reader, so -1 arrives as 4294967295, the way the records write large
    // counts, while a literal 4294967295 is refused.
    std::int32_t read = 0;
    if (!GetInt(object, key, read)) {
        return false;
    }
    field = static_cast<std::uint32_t>(read);
    return true;
}

bool GetNumber(const Json::Value& object, const char* key, double& field)
{
    const Json::Value* value = Member(object, key);
    if (value == nullptr) {
        return false;
    }
    if (value->isNumeric()) {
        field = value->asDouble();
        return true;
    }
    if (value->isString()) {
        // JSON has no literal for infinity, yet an empty average holds infinite extremes; other
        // strings leave the field alone.
        const std::string text = value->asString();
        if (text == "Infinity" || text == "-Infinity") {
            field = text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            return true;
        }
    }
    return false;
}

bool GetTime(const Json::Value& object, const char* key, platform::FileTime& field)
{
    const Json::Value* time = Member(object, key);
    if (time == nullptr || !time->isObject()) {
        return false;
    }
    // Starting from the field's own halves lets a missing or unusable half keep its old bits.
    std::uint32_t low = field.Low();
    std::uint32_t high = field.High();
    // Written as signed halves; an unsigned half from another writer is taken as well.
    const auto half = [&](const char* name, std::uint32_t& part) {
        const Json::Value* value = Member(*time, name);
        if (value == nullptr) {
            return;
        }
        std::int32_t signedPart = 0;
        if (ToInt32(*value, signedPart)) {
            part = static_cast<std::uint32_t>(signedPart);
        } else if (value->isUInt()) {
            part = value->asUInt();
        }
    };
    half("low", low);
    half("high", high);
    field = platform::FileTime::FromParts(low, high);
    // True means a time object was there, even if neither half was usable.
    return true;
}

Json::Value TimeJson(platform::FileTime time)
{
    Json::Value object(Json::objectValue);
    // Signed, so that each half passes ToInt32 on the way back: 0x80000000 is written as
    // -2147483648.
    object["low"] = static_cast<Json::Int>(static_cast<std::int32_t>(time.Low()));
    object["high"] = static_cast<Json::Int>(static_cast<std::int32_t>(time.High()));
    std::ostringstream text;
    text.fill('0');
    WriteFileTimeText(time, text);
    object["text"] = text.str();
    return object;
}

}  // namespace k6120::tarveljson
