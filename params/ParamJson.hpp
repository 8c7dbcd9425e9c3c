#pragma once

#include "params/ParamExceptions.hpp"
#include "units/Unit.hpp"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Parameters bound to a member of a JSON document (the alarm limits of a measuring point, the
// ISO machine class, the members of project items). A parameter never owns a document: every
// operation gets the document it works on, so one parameter serves many documents. Rejected
// input is an Ex::Error (nothing stored); a warning rule raises Ex::Warning after storing.
namespace k6120::Ex {

// An extra command offered after the valid values; it changes the document it is given.
struct ParamAction {
    std::wstring label;
    std::function<void(Json::Value& document)> run;
};

class Param {
public:
    virtual ~Param() = default;
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    virtual std::string GetKey() const = 0;
    virtual Json::Value GetDefault() const = 0;
    virtual std::vector<Json::Value> GetValidValues() const = 0;
    // Null or an unconvertible value shows the default's text.
    virtual std::wstring GetValueText(const Json::Value& value) const = 0;
    // Ex::Error when the text is no value of the parameter.
    virtual Json::Value ParseText(std::wstring_view text) const = 0;
    virtual bool IsValid(const Json::Value& value) const = 0;
    virtual void Validate(const Json::Value& value) const = 0;
    virtual void CheckWarning(const Json::Value& value) const = 0;
    // The translated name of the key.
    virtual std::wstring GetName() const;
    // The member in the document, or the null value when it is absent.
    virtual const Json::Value& Find(const Json::Value& document) const;
    // Validate, store, then CheckWarning (a warning is raised after the value is stored).
    virtual void Write(Json::Value& document, const Json::Value& value) const;
    virtual void WriteText(Json::Value& document, std::wstring_view text) const;
    virtual bool IsEqual(const Json::Value& a, const Json::Value& b) const;

    const std::vector<ParamAction>& GetActions() const { return m_actions; }
    void AddAction(ParamAction action) { m_actions.push_back(std::move(action)); }
    bool HasTextEntry() const { return m_textEntry; }
    const std::wstring& GetTextEntryLabel() const { return m_textEntryLabel; }
    void SetTextEntry(bool on, std::wstring label = {})
    {
        m_textEntry = on;
        m_textEntryLabel = std::move(label);
    }

protected:
    Param() = default;

private:
    std::vector<ParamAction> m_actions;
    bool m_textEntry = false;
    std::wstring m_textEntryLabel;
};

// ---------------------------------------------------------------------------------------------
// Validators.

template <class T>
class ValidElement {
public:
    virtual ~ValidElement() = default;
    virtual bool IsValid(const T& value) const = 0;
};

// low < value < high.
template <class T>
class ValidIntervalOpenedOpened : public ValidElement<T> {
public:
    ValidIntervalOpenedOpened(T low, T high) : m_low(low), m_high(high) {}
    bool IsValid(const T& value) const override { return m_low < value && value < m_high; }
    T GetLow() const { return m_low; }
    T GetHigh() const { return m_high; }

private:
    T m_low;
    T m_high;
};

template <class T>
class ValidValues : public ValidElement<T> {
public:
    explicit ValidValues(std::set<T> values) : m_values(std::move(values)) {}
    bool IsValid(const T& value) const override { return m_values.count(value) != 0; }

private:
    std::set<T> m_values;
};

// A value satisfies the rules when one of the validators accepts it; the message is translated.
template <class T>
struct ValidationRules {
    std::wstring message;
    std::vector<std::shared_ptr<const ValidElement<T>>> elements;

    bool Accepts(const T& value) const
    {
        for (const auto& element : elements) {
            if (element != nullptr && element->IsValid(value)) {
                return true;
            }
        }
        return false;
    }
};

// ---------------------------------------------------------------------------------------------
// The typed parameter: T is unsigned int, float, k6120::Unit or std::string.

template <class T>
class ParamTemplate : public Param {
    static_assert(std::is_same_v<T, unsigned int> || std::is_same_v<T, float> || std::is_same_v<T, Unit> ||
                  std::is_same_v<T, std::string>);

public:
    ParamTemplate(std::string key, T defaultValue, std::vector<T> validValues)
        : m_key(std::move(key)), m_default(std::move(defaultValue)), m_validValues(std::move(validValues))
    {
    }

    std::string GetKey() const override { return m_key; }
    Json::Value GetDefault() const override { return ToJson(m_default); }
    std::vector<Json::Value> GetValidValues() const override;
    std::wstring GetValueText(const Json::Value& value) const override;
    Json::Value ParseText(std::wstring_view text) const override;
    bool IsValid(const Json::Value& value) const override;
    void Validate(const Json::Value& value) const override;
    void CheckWarning(const Json::Value& value) const override;
    bool IsEqual(const Json::Value& a, const Json::Value& b) const override;

    // Replaces the valid rules by the open interval (low, high).
    void SetValidInterval(float low, float high, std::wstring message)
        requires std::is_same_v<T, float>;
    // Replaces the valid (or warning) rules by a set of accepted strings.
    void SetValidValues(std::set<std::string> values, std::wstring message)
        requires std::is_same_v<T, std::string>;
    void SetWarningValues(std::set<std::string> values, std::wstring message)
        requires std::is_same_v<T, std::string>;
    // The member's string, or the default when it is absent or not a string.
    std::string GetStringValue(const Json::Value& document) const
        requires std::is_same_v<T, std::string>;

    const T& GetDefaultValue() const { return m_default; }
    const std::vector<T>& GetValidValueList() const { return m_validValues; }

    // The conversions every typed operation uses; FromJson fails for an unconvertible value.
    static bool FromJson(const Json::Value& value, T& out);
    static Json::Value ToJson(const T& value);
    // The display text of a value.
    virtual std::wstring ToText(const T& value) const;

private:
    std::string m_key;
    T m_default;
    std::vector<T> m_validValues;
    // Shared between copies; replaced, never changed in place.
    std::shared_ptr<const ValidationRules<T>> m_validRules;
    std::shared_ptr<const ValidationRules<T>> m_warningRules;
};

extern template class ParamTemplate<unsigned int>;
extern template class ParamTemplate<float>;
extern template class ParamTemplate<Unit>;
extern template class ParamTemplate<std::string>;

// ---------------------------------------------------------------------------------------------
// Concrete parameters.

class ParamEnum : public ParamTemplate<std::string> {
public:
    using ParamTemplate<std::string>::ParamTemplate;
};

// "type": "none", "kelvo", "iso10816", "user".
class ParamLimitsType : public ParamEnum {
public:
    ParamLimitsType();
};

// "mach_fnd": "rigid", "flexible".
class ParamMachineFoundation : public ParamEnum {
public:
    ParamMachineFoundation();
};

// "mach_grp": 1 to 4.
class ParamMachineGroup : public ParamTemplate<unsigned int> {
public:
    ParamMachineGroup();
};

// "coef": the multiplier of the maker's limits, typed by the user; it must be above 0 (a typo
// must not store a coefficient of 0).
class ParamKelvoLimitsCoef : public ParamTemplate<float> {
public:
    ParamKelvoLimitsCoef();
};

// One element of "lim_vals" (used through ParamInArray).
class ParamLimVal : public ParamTemplate<float> {
public:
    ParamLimVal();
};

// "lim_unit": the unit of the user limits, chosen among the given units.
class ParamLimUnit : public ParamTemplate<Unit> {
public:
    explicit ParamLimUnit(std::vector<Unit> validUnits);
};

// Element `index` of the array stored under the inner parameter's key.
class ParamInArray : public Param {
public:
    ParamInArray(std::shared_ptr<const Param> inner, std::int32_t index);

    // The inner key, a blank and index + 1 ("lim_vals 1" for the first element).
    std::string GetKey() const override;
    std::wstring GetName() const override;
    Json::Value GetDefault() const override { return m_inner->GetDefault(); }
    std::vector<Json::Value> GetValidValues() const override { return m_inner->GetValidValues(); }
    std::wstring GetValueText(const Json::Value& value) const override { return m_inner->GetValueText(value); }
    Json::Value ParseText(std::wstring_view text) const override { return m_inner->ParseText(text); }
    bool IsValid(const Json::Value& value) const override { return m_inner->IsValid(value); }
    void Validate(const Json::Value& value) const override { m_inner->Validate(value); }
    void CheckWarning(const Json::Value& value) const override { m_inner->CheckWarning(value); }
    bool IsEqual(const Json::Value& a, const Json::Value& b) const override { return m_inner->IsEqual(a, b); }
    // Null when the member or the element is absent; a member that is no array throws the JSON
    // library's error.
    const Json::Value& Find(const Json::Value& document) const override;
    void Write(Json::Value& document, const Json::Value& value) const override;
    void WriteText(Json::Value& document, std::wstring_view text) const override;

    std::int32_t GetIndex() const { return m_index; }

private:
    std::shared_ptr<const Param> m_inner;
    std::int32_t m_index;
};

// A command with typed text and no value of its own: the text goes to the function.
class ActionOnUserEntry : public Param {
public:
    using Function = std::function<void(Json::Value& document, std::wstring_view text)>;
    ActionOnUserEntry(std::string key, Function function) : m_key(std::move(key)), m_function(std::move(function)) {}

    std::string GetKey() const override { return m_key; }
    Json::Value GetDefault() const override { return Json::Value(); }
    std::vector<Json::Value> GetValidValues() const override { return {}; }
    std::wstring GetValueText(const Json::Value&) const override { return {}; }
    Json::Value ParseText(std::wstring_view) const override { return Json::Value(); }
    bool IsValid(const Json::Value&) const override { return true; }
    void Validate(const Json::Value&) const override {}
    void CheckWarning(const Json::Value&) const override {}
    // std::bad_function_call without a function.
    void WriteText(Json::Value& document, std::wstring_view text) const override { m_function(document, text); }

private:
    std::string m_key;
    Function m_function;
};

// ---------------------------------------------------------------------------------------------
// JSON helpers.

// The current translation of a JSON key; a key without one is shown as itself.
std::wstring GetKeyText(std::string_view key);
std::string IntKey(std::int32_t n);
void SetMemberByInt(Json::Value& object, std::int32_t n, const Json::Value& value);
// The member named IntKey(n), or the null value.
const Json::Value& FindMemberByInt(const Json::Value& object, std::int32_t n);
// UTF-8 as wide text; invalid sequences are replaced, never refused.
std::wstring Utf8OrAnsiToWide(std::string_view text);
std::wstring Utf8ToWide(std::string_view text);

// The parse of a typed number: leading blanks skipped, the longest number taken. A text that
// holds no number is an Ex::Error "invalid value" (it once became 0).
float ParseFloatText(std::wstring_view text);

}  // namespace k6120::Ex
