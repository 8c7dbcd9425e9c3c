/*
 * Reads values out of the JSON limits document and writes the alarm list a project starts with. A
 * caller looks up a member with LimitsMember and hands it to a typed reader. The readers that
 * return an optional check the JSON type first, so null or a boolean is not converted to a number,
 * and they report an unreadable value as an empty optional. The colour and array readers fall back
 * to a default or 0, while the two machine readers throw LimitsDocumentError. The functions share
 * no state.
 */
#include "expr/LimitsDocument.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

// ---- reading rules ---------------------------------------------------------------------------

const Json::Value* LimitsMember(const Json::Value& value, const char* key)
{
    if (!value.isObject()) {
        return nullptr;
    }
    // find leaves the document unchanged and gives null for an absent key; the pointer is good
    // only while the document keeps that member.
    return value.find(key, key + std::char_traits<char>::length(key));
}

std::optional<double> ReadLimitsNumber(const Json::Value& value)
{
    if (value.isInt64() || value.isUInt64() || value.isDouble()) {
        return value.asDouble();
    }
    if (value.isString()) {
        const std::string text = value.asString();
        if (text == "Infinity") {
            return std::numeric_limits<double>::infinity();
        }
        if (text == "-Infinity") {
            return -std::numeric_limits<double>::infinity();
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ReadLimitsUnsigned(const Json::Value& value)
{
    if (value.isIntegral()) {
        if (value.isUInt()) {
            return value.asUInt();
        }
        return std::nullopt;
    }
    if (value.isDouble()) {
        const double d = value.asDouble();
        // The range test comes before the cast, because converting an out-of-range real to an
        // integer is undefined; NaN fails it too. 3.0 passes the floor test, 3.5 does not.
        if (d >= 0.0 && d <= 4294967295.0 && std::floor(d) == d) {
            return static_cast<std::uint32_t>(d);
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadLimitsString(const Json::Value& value)
{
    if (value.isString()) {
        return value.asString();
    }
    return std::nullopt;
}

std::uint32_t ReadLimitsColour(const Json::Value& value, std::uint32_t defaultColour)
{
    if (!value.isString()) {
        return defaultColour;
    }
    const std::string text = value.asString();
    if (text.size() < 2 || text[0] != '#') {
        return defaultColour;
    }
    // The leading hexadecimal digits; none, or more than a colour holds, gives the default.
    std::uint64_t colour = 0;
    size_t i = 1;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
        const char c = text[i];
        // Setting bit 0x20 folds capitals to small letters: 'C' becomes 'c', and 'c' - 'a' + 10 =
        // 12.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        colour = colour * 16 + static_cast<std::uint64_t>(digit);
        // Testing after each digit keeps the 64-bit sum from overflowing on long input, while
        // extra leading zeros still pass.
        if (colour > 0xFFFFFFFFu) {
            return defaultColour;
        }
    }
    // Reading stops at the first other character, so "#12xy" gives 0x12.
    return i == 1 ? defaultColour : static_cast<std::uint32_t>(colour);
}

std::vector<double> ReadLimitsNumberArray(const Json::Value& value)
{
    std::vector<double> numbers;
    if (!value.isArray()) {
        return numbers;
    }
    numbers.reserve(value.size());
    for (const Json::Value& element : value) {
        // The 0 keeps later elements at their own index: 1, "x", 3 reads as 1, 0, 3.
        numbers.push_back(ReadLimitsNumber(element).value_or(0.0));
    }
    return numbers;
}

std::uint32_t LimitsIdOf(const Json::Value& value) { return value.asUInt(); }

std::vector<Json::Value> AlarmsBySeverity(const Json::Value& alarms)
{
    std::vector<Json::Value> list;
    if (!alarms.isArray()) {
        return list;
    }
    for (const Json::Value& element : alarms) {
        list.push_back(element);
    }
    auto severity = [](const Json::Value& v) -> std::uint32_t {
        const Json::Value* s = LimitsMember(v, LimitsKeys::SEVERITY);
        return s ? ReadLimitsUnsigned(*s).value_or(0) : 0;
    };
    // An alarm without a readable severity counts as 0 and sorts first: severities 3, none, 1 come
    // out as none, 1, 3.
    std::stable_sort(list.begin(), list.end(),
                     [&](const Json::Value& a, const Json::Value& b) { return severity(a) < severity(b); });
    return list;
}

std::uint8_t ReadMachineGroup(const Json::Value& settings)
{
    const Json::Value* group = LimitsMember(settings, LimitsKeys::MACH_GRP);
    if (group == nullptr || group->isNull()) {
        throw LimitsDocumentError(LimitsKeys::NULL_VALUE);
    }
    const auto value = ReadLimitsUnsigned(*group);
    // The record keeps the group in one byte: a larger number must not wrap to a valid group.
    if (!value || *value > 0xFF) {
        throw LimitsDocumentError(LimitsKeys::INVALID_VALUE);
    }
    return static_cast<std::uint8_t>(*value);
}

std::uint8_t ReadMachineFoundation(const Json::Value& settings)
{
    const Json::Value* member = LimitsMember(settings, LimitsKeys::MACH_FND);
    std::string text;
    if (member != nullptr) {
        try {
            // asString throws the library's own exception for an array or object; the catch turns
            // it into the error type used for every other bad value here.
            text = member->asString();
        } catch (const std::exception&) {
            throw LimitsDocumentError(LimitsKeys::INVALID_VALUE);
        }
    }
    if (text == LimitsKeys::RIGID) {
        return 0;
    }
    if (text == LimitsKeys::FLEXIBLE) {
        return 1;
    }
    throw LimitsDocumentError(LimitsKeys::INVALID_VALUE);
}

void DefaultAlarmDefinitions(Json::Value& out)
{
    struct Level {
        unsigned id;
        const char* colour;
        const char* name;
    };
    // Colours carry red in the lowest byte, so "#0000FF" is red and "#0099FF" orange. The id also
    // serves as severity, so the list is already in ascending order.
    static constexpr Level LEVELS[] = {
        {1, "#009900", LimitsKeys::OK},
        {2, "#00F0FF", LimitsKeys::WARNING},
        {3, "#0099FF", LimitsKeys::ALERT},
        {4, "#0000FF", LimitsKeys::DANGER},
    };
    out = Json::Value(Json::arrayValue);
    for (const Level& level : LEVELS) {
        Json::Value alarm(Json::objectValue);
        alarm[LimitsKeys::ID] = level.id;
        alarm[LimitsKeys::SEVERITY] = level.id;
        alarm[LimitsKeys::COLOR] = level.colour;
        alarm[LimitsKeys::NAME] = level.name;
        out.append(alarm);
    }
}
