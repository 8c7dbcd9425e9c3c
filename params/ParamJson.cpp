/*
 * Turns the values of a JSON document into typed values and back, and checks them before they are
 * stored. Typed text passes through ParseText to become a JSON value, then through Write, which
 * validates, stores and looks for a warning, in that order. FromJson and ToJson are the shared
 * bridge to the C++ type, so checking, display and comparison agree on what converts. A parameter
 * for an array element leaves conversion and rules to its inner parameter and handles only the
 * position. Rejections leave as exceptions carrying a text from the key lookup.
 */
#include "params/ParamJson.hpp"

#include "params/ParamServices.hpp"
#include "params/ParamText.hpp"
#include "platform/WideText.hpp"

#include <cfloat>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace k6120::Ex {

namespace {

// FromJson and ToJson share these spellings, so an infinity that was written reads back as the
// same float.
constexpr const char* INFINITY_TEXT = "Infinity";
constexpr const char* MINUS_INFINITY_TEXT = "-Infinity";

// Does not return, so callers may use the tested value right after the check that leads here.
[[noreturn]] void ThrowInvalidValue(bool isNull)
{
    throw Error(GetKeyText(isNull ? "null_value" : "invalid_value"));
}

// A wide text that cannot be written as UTF-8 (surrogates, values beyond U+10FFFF).
bool IsUtf8Convertible(std::wstring_view text)
{
    for (const wchar_t c : text) {
        // Where wchar_t has 16 bits, both halves of a surrogate pair fall in the refused range, so
        // a character above U+FFFF is refused there too.
        const auto u = static_cast<std::uint32_t>(c);
        if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Base operations.

std::wstring Param::GetName() const { return GetKeyText(GetKey()); }

const Json::Value& Param::Find(const Json::Value& document) const
{
    if (!document.isObject()) {
        return Json::Value::nullSingleton();
    }
    // Kept in a local because GetKey returns by value: both pointers passed to find must point
    // into the same string.
    const std::string key = GetKey();
    const Json::Value* member = document.find(key.data(), key.data() + key.size());
    return member != nullptr ? *member : Json::Value::nullSingleton();
}

// Validate throws before the document is touched. CheckWarning has to stay last, since its
// exception would otherwise prevent the store.
void Param::Write(Json::Value& document, const Json::Value& value) const
{
    Validate(value);
    // The value is stored as given, not in its converted form. A null document becomes an object
    // here.
    document[GetKey()] = value;
    CheckWarning(value);
}

void Param::WriteText(Json::Value& document, std::wstring_view text) const { Write(document, ParseText(text)); }

bool Param::IsEqual(const Json::Value& a, const Json::Value& b) const { return a == b; }

// ---------------------------------------------------------------------------------------------
// Conversions by type.

template <class T>
bool ParamTemplate<T>::FromJson(const Json::Value& value, T& out)
{
    if constexpr (std::is_same_v<T, unsigned int>) {
        // The test goes by value, not by JSON type: 2.0 is read as 2, while -1 and 2.5 are
        // refused.
        if (!value.isUInt()) {
            return false;
        }
        out = value.asUInt();
        return true;
    } else if constexpr (std::is_same_v<T, float>) {
        // The bool test keeps true and false from being taken as 1 and 0.
        if (value.isNumeric() && !value.isBool()) {
            out = static_cast<float>(value.asDouble());
            return true;
        }
        // Only the two exact spellings count; a number held as a string, such as "3.5", does not
        // convert.
        if (value.isString()) {
            const std::string text = value.asString();
            if (text == INFINITY_TEXT) {
                out = std::numeric_limits<float>::infinity();
                return true;
            }
            if (text == MINUS_INFINITY_TEXT) {
                out = -std::numeric_limits<float>::infinity();
                return true;
            }
        }
        return false;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.isString()) {
            return false;
        }
        out = value.asString();
        return true;
    } else {
        // The unit's reader keeps its defaults for what it cannot read, so a unit always converts.
        Unit unit;
        unit.ReadJson(value);
        out = unit;
        return true;
    }
}

// Infinities as the strings the reader accepts (jsoncpp would write 1e+9999); NaN as null.
template <class T>
Json::Value ParamTemplate<T>::ToJson(const T& value)
{
    if constexpr (std::is_same_v<T, float>) {
        if (std::isnan(value)) {
            // FromJson refuses null, so a NaN does not survive the round trip and Validate reports
            // it as a null value.
            return Json::Value();
        }
        if (std::isinf(value)) {
            return Json::Value(value > 0 ? INFINITY_TEXT : MINUS_INFINITY_TEXT);
        }
        // A double holds every float exactly, so reading it back gives the same float. The JSON
        // number shows the float's rounding: 0.1f is stored as about 0.100000001490116.
        return Json::Value(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, Unit>) {
        Json::Value json(Json::objectValue);
        value.WriteJson(json);
        return json;
    } else {
        return Json::Value(value);
    }
}

template <class T>
std::wstring ParamTemplate<T>::ToText(const T& value) const
{
    if constexpr (std::is_same_v<T, unsigned int>) {
        return std::to_wstring(value);
    } else if constexpr (std::is_same_v<T, float>) {
        // A wide stream's default form: six significant digits, general notation, "C" locale.
        std::wostringstream out;
        // Without this the stream would follow the global locale, which may use a decimal comma or
        // group digits.
        out.imbue(std::locale::classic());
        out << value;
        return out.str();
    } else if constexpr (std::is_same_v<T, Unit>) {
        return value.ToText();
    } else {
        // The stored string doubles as a translation key: the document keeps "rigid" while the
        // user sees its translation.
        return GetKeyText(value);
    }
}

// ---------------------------------------------------------------------------------------------
// Typed operations.

template <class T>
std::vector<Json::Value> ParamTemplate<T>::GetValidValues() const
{
    std::vector<Json::Value> values;
    values.reserve(m_validValues.size());
    for (const T& value : m_validValues) {
        values.push_back(ToJson(value));
    }
    return values;
}

// Converts into a separate variable so that a failed conversion leaves the default in place. Rules
// are not consulted: a convertible value they would refuse is still shown as it is.
template <class T>
std::wstring ParamTemplate<T>::GetValueText(const Json::Value& value) const
{
    T shown = m_default;
    T converted{};
    if (FromJson(value, converted)) {
        shown = converted;
    }
    return ToText(shown);
}

// Only converts; the valid rules are applied later, when Write calls Validate.
template <class T>
Json::Value ParamTemplate<T>::ParseText(std::wstring_view text) const
{
    if constexpr (std::is_same_v<T, unsigned int>) {
        const auto number = ParseParamInt64(text);
        // The range is checked in 64 bits before narrowing, as the cast would wrap: 4294967296
        // would become 0 and -1 would become 4294967295.
        if (!number || *number < 0 || *number > 4294967295LL) {
            ThrowInvalidValue(false);
        }
        return ToJson(static_cast<unsigned int>(*number));
    } else if constexpr (std::is_same_v<T, float>) {
        return ToJson(ParseFloatText(text));
    } else if constexpr (std::is_same_v<T, Unit>) {
        return ToJson(FindUnitByText(text, m_validValues.data(), m_validValues.size()));
    } else {
        // One bad character replaces the whole text by the placeholder instead of raising an
        // error; the placeholder then faces the valid rules like any other string.
        if (!IsUtf8Convertible(text)) {
            return ToJson(std::string("???"));
        }
        return ToJson(platform::WideToUtf8(text));
    }
}

// Acceptance rests on the conversion and on m_validRules, if set. The list in m_validValues holds
// the choices to offer and plays no part here.
template <class T>
bool ParamTemplate<T>::IsValid(const Json::Value& value) const
{
    T converted{};
    if (!FromJson(value, converted)) {
        return false;
    }
    return m_validRules == nullptr || m_validRules->Accepts(converted);
}

// Must accept the same values as IsValid, but tells the reasons apart: null, unconvertible, or
// refused by the rules, which bring their own message.
template <class T>
void ParamTemplate<T>::Validate(const Json::Value& value) const
{
    T converted{};
    if (!FromJson(value, converted)) {
        ThrowInvalidValue(value.isNull());
    }
    if (m_validRules != nullptr && !m_validRules->Accepts(converted)) {
        throw Error(m_validRules->message);
    }
}

template <class T>
void ParamTemplate<T>::CheckWarning(const Json::Value& value) const
{
    T converted{};
    // Acceptance has the opposite sense here: a value the warning rules accept is one to warn
    // about. An unconvertible value passes silently, as refusing it is Validate's task.
    if (m_warningRules != nullptr && FromJson(value, converted) && m_warningRules->Accepts(converted)) {
        throw Warning(m_warningRules->message);
    }
}

// JSON equality also compares the number type, so a signed 2 from a parsed file differs from the
// unsigned 2 that ToJson makes. Comparing the converted values makes them equal, as it does for
// 0.1 and the stored form of 0.1f.
template <class T>
bool ParamTemplate<T>::IsEqual(const Json::Value& a, const Json::Value& b) const
{
    if (a == b) {
        return true;
    }
    T x{};
    T y{};
    // Two nulls have already compared equal above; here an unconvertible value equals nothing.
    if (!FromJson(a, x) || !FromJson(b, y)) {
        return false;
    }
    return x == y;
}

// The bodies are discarded for the other types: clang 14 instantiates constrained members in an
// explicit instantiation of the class whatever their constraint says.
template <class T>
void ParamTemplate<T>::SetValidInterval(float low, float high, std::wstring message)
    requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>) {
        auto rules = std::make_shared<ValidationRules<float>>();
        rules->message = std::move(message);
        rules->elements.push_back(std::make_shared<ValidIntervalOpenedOpened<float>>(low, high));
        m_validRules = std::move(rules);
    }
}

template <class T>
void ParamTemplate<T>::SetValidValues(std::set<std::string> values, std::wstring message)
    requires std::is_same_v<T, std::string>
{
    if constexpr (std::is_same_v<T, std::string>) {
        auto rules = std::make_shared<ValidationRules<std::string>>();
        rules->message = std::move(message);
        rules->elements.push_back(std::make_shared<ValidValues<std::string>>(std::move(values)));
        m_validRules = std::move(rules);
    }
}

// The listed strings are those that raise the warning. They are still stored if the valid rules
// let them pass.
template <class T>
void ParamTemplate<T>::SetWarningValues(std::set<std::string> values, std::wstring message)
    requires std::is_same_v<T, std::string>
{
    if constexpr (std::is_same_v<T, std::string>) {
        auto rules = std::make_shared<ValidationRules<std::string>>();
        rules->message = std::move(message);
        rules->elements.push_back(std::make_shared<ValidValues<std::string>>(std::move(values)));
        m_warningRules = std::move(rules);
    }
}

// Reads through Find, so a document that is no object also gives the default. The string is
// returned without asking the valid rules.
template <class T>
std::string ParamTemplate<T>::GetStringValue(const Json::Value& document) const
    requires std::is_same_v<T, std::string>
{
    if constexpr (std::is_same_v<T, std::string>) {
        std::string value;
        if (FromJson(Find(document), value)) {
            return value;
        }
        return m_default;
    } else {
        return {};
    }
}

// The member bodies are visible only here, so another T needs a line here, its extern line in the
// header and a place in the class's static_assert.
template class ParamTemplate<unsigned int>;
template class ParamTemplate<float>;
template class ParamTemplate<Unit>;
template class ParamTemplate<std::string>;

// ---------------------------------------------------------------------------------------------
// Concrete parameters.

ParamLimitsType::ParamLimitsType() : ParamEnum("type", "none", {"none", "kelvo", "iso10816", "user"}) {}

ParamMachineFoundation::ParamMachineFoundation() : ParamEnum("mach_fnd", "rigid", {"rigid", "flexible"}) {}

ParamMachineGroup::ParamMachineGroup() : ParamTemplate<unsigned int>("mach_grp", 1, {1, 2, 3, 4}) {}

ParamKelvoLimitsCoef::ParamKelvoLimitsCoef() : ParamTemplate<float>("coef", 1.0f, {})
{
    SetTextEntry(true);
    // Both ends are excluded: 0.5 passes, while 0 and the string "Infinity", which does convert,
    // are refused. The message is looked up now and keeps the translation in force at
    // construction.
    SetValidInterval(0.0f, std::numeric_limits<float>::infinity(), GetKeyText("invalid_value"));
}

// Has no rules, so every value that converts is accepted, negative numbers and both infinities
// included.
ParamLimVal::ParamLimVal() : ParamTemplate<float>("lim_vals", 0.0f, {}) {}

ParamLimUnit::ParamLimUnit(std::vector<Unit> validUnits) : ParamTemplate<Unit>("lim_unit", Unit(), std::move(validUnits))
{
}

ParamInArray::ParamInArray(std::shared_ptr<const Param> inner, std::int32_t index)
    : m_inner(std::move(inner)), m_index(index)
{
    // The member is tested, not the argument, which is already empty after the move. A negative
    // index is let through here and dealt with by Find and Write.
    if (m_inner == nullptr) {
        throw std::invalid_argument("ParamInArray: no inner parameter");
    }
}

// Adding 1LL widens the sum, so the largest index does not overflow. This key is no member name:
// Find and Write use the inner key.
std::string ParamInArray::GetKey() const { return m_inner->GetKey() + " " + std::to_string(m_index + 1LL); }

std::wstring ParamInArray::GetName() const { return m_inner->GetName() + L" " + std::to_wstring(m_index + 1LL); }

const Json::Value& ParamInArray::Find(const Json::Value& document) const
{
    const Json::Value& member = m_inner->Find(document);
    // Has to come before the cast below, which would turn -1 into 4294967295.
    if (member.isNull() || m_index < 0) {
        return Json::Value::nullSingleton();
    }
    // A member that is no array: the JSON library refuses the element access with its error.
    const auto index = static_cast<Json::ArrayIndex>(m_index);
    // With two elements, index 1 is the last one present and index 2 gives null.
    if (member.isArray() && index >= member.size()) {
        return Json::Value::nullSingleton();
    }
    return member[index];
}

void ParamInArray::Write(Json::Value& document, const Json::Value& value) const
{
    m_inner->Validate(value);
    if (m_index < 0) {
        throw Error(GetKeyText("invalid_value"));
    }
    // The library creates the array if the member is absent and extends it as needed: writing
    // index 2 first gives a size of 3, with elements 0 and 1 read as null.
    document[m_inner->GetKey()][static_cast<Json::ArrayIndex>(m_index)] = value;
    m_inner->CheckWarning(value);
}

void ParamInArray::WriteText(Json::Value& document, std::wstring_view text) const
{
    // Calls this class's Write; the inner one would replace the whole array by the single value.
    Write(document, m_inner->ParseText(text));
}

// ---------------------------------------------------------------------------------------------
// Helpers.

std::wstring GetKeyText(std::string_view key) { return ParamNameTexts.Lookup(key); }

std::string IntKey(std::int32_t n) { return std::to_string(n); }

// Uses the number as a member name, so 3 addresses "3" in an object and not the fourth element of
// an array. An existing member is overwritten.
void SetMemberByInt(Json::Value& object, std::int32_t n, const Json::Value& value) { object[IntKey(n)] = value; }

const Json::Value& FindMemberByInt(const Json::Value& object, std::int32_t n)
{
    // The library's find rejects types other than object and null, so an array or a number is
    // answered with null here.
    if (!object.isObject()) {
        return Json::Value::nullSingleton();
    }
    const std::string key = IntKey(n);
    const Json::Value* member = object.find(key.data(), key.data() + key.size());
    return member != nullptr ? *member : Json::Value::nullSingleton();
}

// Our UTF-8 decoder replaces invalid sequences and never reports failure, so the fallbacks of
// the code-page form (the ANSI page, byte by byte) are never needed.
std::wstring Utf8OrAnsiToWide(std::string_view text) { return platform::Utf8ToWide(text); }

std::wstring Utf8ToWide(std::string_view text) { return platform::Utf8ToWide(text); }

float ParseFloatText(std::wstring_view text)
{
    const auto number = ParseParamFloat(text);
    if (!number) {
        ThrowInvalidValue(false);
    }
    return *number;
}

}  // namespace k6120::Ex
