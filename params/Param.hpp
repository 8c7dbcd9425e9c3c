#pragma once

#include "params/ParamExceptions.hpp"
#include "params/ParamText.hpp"
#include "params/Variable.hpp"
#include "storage/Stream.hpp"
#include "units/Unit.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The parameter model: a Param stands for one field of a settings record and makes it editable
// without the editor knowing its type (name, value text, choice list, validation, set by value,
// list entry or text, raw stream form, change listeners). ParamDstTemplate<T> binds the interface
// to a field of type T; the generic kinds below fix the text form of bool, integer and number
// fields. A parameter never owns its field: the record must outlive it. Values travel as Variables.
namespace k6120 {

class Param;
using ParamList = std::vector<std::shared_ptr<Param>>;

// ---------------------------------------------------------------------------------------------
// The abstract parameter. Value-changing operations throw the Exceptions family (or, where a
// kind says so, std::invalid_argument / std::out_of_range) and leave the field unchanged.

class Param : public std::enable_shared_from_this<Param> {
public:
    virtual ~Param() = default;
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    virtual bool IsShown() const = 0;
    // User entry: AcceptsUserEntry; a value of the parameter's type: its validity; else false.
    virtual bool IsValidVariable(const Variable& v) const = 0;
    virtual bool IsEnabled() const = 0;
    // Kind of typed text: 0 plain, 2 signed integer, 3 decimal number, 4 unsigned, 5 duration.
    virtual int GetEntryKind() const = 0;
    // The name in the current language.
    virtual std::wstring GetName() const = 0;
    virtual std::wstring GetNameFor(const Variable& chosen) const = 0;
    virtual std::wstring GetRemark() const = 0;
    virtual std::wstring GetValueText() const = 0;
    virtual std::wstring GetUnitText() const = 0;
    // Parameters shown as indented rows under this one (may be made anew on each call).
    virtual ParamList GetChildren() const = 0;
    virtual void SetFromTextFor(std::wstring_view text, const Variable& chosen) = 0;
    virtual std::wstring GetShortLabel() const = 0;
    virtual void ValidateVariable(const Variable& v) const = 0;
    virtual void ValidateCurrent() const = 0;
    // An invalid current value becomes its nearest valid value; never throws.
    virtual void CorrectCurrent() = 0;
    virtual void SetVariable(const Variable& v) = 0;
    virtual void SetDefault() = 0;
    virtual bool EqualsVariable(const Variable& v) const = 0;
    // True when the list entry stands for the current value (preselects it).
    virtual bool IsCurrent(const Variable& v) const = 0;
    virtual std::wstring GetVariableText(const Variable& v) const = 0;
    virtual void SetFromText(std::wstring_view text) = 0;
    // The choice list in display order; user entries follow the values.
    virtual VariableList GetValidValues() const = 0;
    // Settings-file key: the English name, so a language change loses no stored setting.
    virtual std::wstring GetStorageKey() const = 0;
    // Settings-file text: language-independent where the kind has words.
    virtual std::wstring GetStorageText() const = 0;
    virtual void SetFromStorageText(std::wstring_view text) = 0;
    // The field's raw little-endian bytes, no framing; the stream's result.
    virtual bool Write(Stream& s) const = 0;
    virtual bool Read(Stream& s) = 0;

    // The same operations under the names the measurement-settings code uses.
    int GetInputKind() const { return GetEntryKind(); }
    std::wstring GetHint() const { return GetRemark(); }
    void RepairCurrent() { CorrectCurrent(); }
    void Set(const Variable& v) { SetVariable(v); }
    std::wstring GetTextOf(const Variable& v) const { return GetVariableText(v); }
    std::wstring GetItemNoun() const { return GetStorageKey(); }
    std::wstring GetExportText() const { return GetStorageText(); }
    void SetFromExportText(std::wstring_view text) { SetFromStorageText(text); }

    // The key older files used: the name in the language that was active when they were written.
    // A settings reader may try it when GetStorageKey finds nothing.
    std::wstring GetLegacyStorageKey() const { return GetName(); }

    // While set (the default), value names of the enumerated and frequency kinds are given in the
    // current language; while clear, in English. Names do not depend on it.
    bool IsTranslated() const { return m_translate; }
    void SetTranslate(bool on) { m_translate = on; }

protected:
    Param() = default;

private:
    bool m_translate = true;
};

// ---------------------------------------------------------------------------------------------
// Value types: bytes in the raw stream form and the equality that Set and Equals use. Bool,
// integers, floats (IEEE: NaN equals nothing) and 32-bit enumerations are given here; record types
// (Unit, OrdersParam) specialise ParamValueTraits beside their own definition.

template <class T, class Enable = void>
struct ParamValueTraits;

template <class T>
struct ParamValueTraits<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>> {
    static_assert(!std::is_enum_v<T> || sizeof(T) == 4, "settings enumerations are 32-bit");
    static constexpr std::uint32_t SIZE = sizeof(T);

    static bool Equal(const T& a, const T& b) { return a == b; }

    static bool Write(Stream& s, const T& v)
    {
        unsigned char bytes[SIZE];
        ToLittleEndian(v, bytes);
        return s.Write(bytes, SIZE);
    }

    // The field is left unchanged when the read fails. A stored bool byte above 1 reads as 1.
    static bool Read(Stream& s, T& v)
    {
        unsigned char bytes[SIZE];
        if (!s.Read(bytes, SIZE)) {
            return false;
        }
        if constexpr (std::is_same_v<T, bool>) {
            v = bytes[0] != 0;
        } else {
            v = FromLittleEndian(bytes);
        }
        return true;
    }

private:
    using Bits = std::conditional_t<SIZE == 1, std::uint8_t,
                                    std::conditional_t<SIZE == 2, std::uint16_t,
                                                       std::conditional_t<SIZE == 4, std::uint32_t, std::uint64_t>>>;

    static void ToLittleEndian(const T& v, unsigned char* bytes)
    {
        Bits bits = 0;
        if constexpr (std::is_same_v<T, bool>) {
            bits = v ? 1 : 0;
        } else {
            bits = std::bit_cast<Bits>(v);
        }
        for (std::uint32_t i = 0; i < SIZE; ++i) {
            bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
        }
    }

    static T FromLittleEndian(const unsigned char* bytes)
    {
        Bits bits = 0;
        for (std::uint32_t i = 0; i < SIZE; ++i) {
            bits = static_cast<Bits>(bits | (static_cast<Bits>(bytes[i]) << (8 * i)));
        }
        return std::bit_cast<T>(bits);
    }
};

// The whole 36-byte unit record, its size member included:
//   offset 0 i32 size, 4 i32 id, 8 i32 prefix, 12 u8[20] user text, 32 i32 code page
template <>
struct ParamValueTraits<Unit> {
    static constexpr std::uint32_t SIZE = UNIT_RECORD_SIZE;

    static bool Equal(const Unit& a, const Unit& b) { return a == b; }
    static bool Write(Stream& s, const Unit& v)
    {
        const auto bytes = v.ToRecordBytes();
        return s.Write(bytes.data(), SIZE);
    }
    static bool Read(Stream& s, Unit& v)
    {
        std::array<std::uint8_t, UNIT_RECORD_SIZE> bytes{};
        if (!s.Read(bytes.data(), SIZE)) {
            return false;
        }
        v = Unit::FromRecordBytes(bytes);
        return true;
    }
};

// ---------------------------------------------------------------------------------------------
// The typed parameter over a field of type T.

template <class T>
class ParamDstTemplate : public Param {
public:
    using ValueType = T;
    // (new value, old value); a before-change listener vetoes silently by returning false.
    using Listener = std::function<bool(const T& newValue, const T& oldValue)>;

    bool IsShown() const override { return true; }
    bool IsValidVariable(const Variable& v) const override;
    bool IsEnabled() const override { return true; }
    int GetEntryKind() const override { return 0; }
    // Kinds give their name through the name text of the constructor or through GetNameIn.
    std::wstring GetName() const final { return GetNameIn(false); }
    std::wstring GetNameFor(const Variable&) const override { return GetName(); }
    std::wstring GetRemark() const override { return {}; }
    std::wstring GetValueText() const override { return GetText(*m_dst); }
    std::wstring GetUnitText() const override { return {}; }
    ParamList GetChildren() const override { return {}; }
    void SetFromTextFor(std::wstring_view text, const Variable&) override { SetFromText(text); }
    std::wstring GetShortLabel() const override { return {}; }
    void ValidateVariable(const Variable& v) const override { Validate(ValueOf(v)); }
    void ValidateCurrent() const override { Validate(*m_dst); }
    void CorrectCurrent() override;
    void SetVariable(const Variable& v) override { Set(ValueOf(v)); }
    void SetDefault() override { Set(GetDefault()); }
    bool EqualsVariable(const Variable& v) const override;
    bool IsCurrent(const Variable& v) const override { return EqualsVariable(v); }
    std::wstring GetVariableText(const Variable& v) const override;
    void SetFromText(std::wstring_view text) override { Set(Parse(text)); }
    std::wstring GetStorageKey() const override { return GetNameIn(true); }
    std::wstring GetStorageText() const override { return GetValueText(); }
    void SetFromStorageText(std::wstring_view text) override { SetFromText(text); }
    bool Write(Stream& s) const override { return ParamValueTraits<T>::Write(s, *m_dst); }
    bool Read(Stream& s) override { return ParamValueTraits<T>::Read(s, *m_dst); }

    // Typed operations.
    virtual bool IsValid(const T& v) const;
    virtual T GetDefault() const = 0;
    virtual T GetNearestValid(const T&) const { return GetDefault(); }
    virtual std::wstring GetText(const T& v) const = 0;
    // InvalidText when the text is no value.
    virtual T Parse(std::wstring_view text) const = 0;
    virtual void Validate(const T& v) const = 0;
    virtual bool AcceptsUserEntry() const { return true; }
    // The only way the field is written: an equal value changes nothing; a different one is
    // validated, offered to the before-change listeners, stored, then told to the after-change ones.
    virtual void Set(const T& v);
    virtual bool Equals(const T& v) const { return ParamValueTraits<T>::Equal(*m_dst, v); }
    using Param::Set;

    // Listeners run in the order added and are never removed. A listener that holds another
    // parameter should hold it weakly (two parameters may listen to each other).
    void AddBeforeChange(Listener fn) { m_before.push_back(std::make_unique<Listener>(std::move(fn))); }
    void AddAfterChange(Listener fn) { m_after.push_back(std::make_unique<Listener>(std::move(fn))); }
    void AddPreChangeListener(Listener fn) { AddBeforeChange(std::move(fn)); }
    void AddPostChangeListener(Listener fn) { AddAfterChange(std::move(fn)); }

    // The field's current value.
    const T& Get() const { return *m_dst; }

protected:
    // `dst` must not be null; `name` (may be null) gives GetName and the storage key.
    explicit ParamDstTemplate(T* dst, const ParamText* name = nullptr) : m_dst(CheckedDestination(dst)), m_name(name)
    {
    }

    // The name in English (storage key) or in the current language (shown).
    virtual std::wstring GetNameIn(bool english) const
    {
        if (m_name == nullptr) {
            return {};
        }
        return std::wstring(english ? m_name->English() : m_name->Text());
    }

    const ParamText* GetNameText() const { return m_name; }
    // The value a list entry carries; IncompatibleValue for a user entry or another type.
    const T& ValueOf(const Variable& v) const;

private:
    static T* CheckedDestination(T* dst)
    {
        if (dst == nullptr) {
            throw std::invalid_argument("ParamDstTemplate: no field");
        }
        return dst;
    }

    // Stable addresses: a listener may add listeners while the list runs.
    std::vector<std::unique_ptr<Listener>> m_before;
    std::vector<std::unique_ptr<Listener>> m_after;
    T* m_dst;
    const ParamText* m_name;
};

template <class T>
const T& ParamDstTemplate<T>::ValueOf(const Variable& v) const
{
    const auto* typed = dynamic_cast<const VariableTemplate<T>*>(&v);
    if (typed == nullptr) {
        throw Exceptions::IncompatibleValue(*this);
    }
    return typed->value;
}

template <class T>
bool ParamDstTemplate<T>::IsValid(const T& v) const
{
    try {
        Validate(v);
        return true;
    } catch (...) {
        return false;
    }
}

template <class T>
bool ParamDstTemplate<T>::IsValidVariable(const Variable& v) const
{
    try {
        if (v.IsUserEntry()) {
            return AcceptsUserEntry();
        }
        const auto* typed = dynamic_cast<const VariableTemplate<T>*>(&v);
        return typed != nullptr && IsValid(typed->value);
    } catch (...) {
        return false;
    }
}

template <class T>
bool ParamDstTemplate<T>::EqualsVariable(const Variable& v) const
{
    try {
        const auto* typed = dynamic_cast<const VariableTemplate<T>*>(&v);
        return typed != nullptr && Equals(typed->value);
    } catch (...) {
        return false;
    }
}

template <class T>
std::wstring ParamDstTemplate<T>::GetVariableText(const Variable& v) const
{
    if (v.IsUserEntry()) {
        return v.GetText();
    }
    return GetText(ValueOf(v));
}

template <class T>
void ParamDstTemplate<T>::CorrectCurrent()
{
    try {
        Validate(*m_dst);
        return;
    } catch (...) {
    }
    try {
        Set(GetNearestValid(*m_dst));
    } catch (...) {
        // The field keeps its value: nothing better is known.
    }
}

template <class T>
void ParamDstTemplate<T>::Set(const T& v)
{
    // A copy: v may refer to a field that a listener changes.
    const T value = v;
    if (Equals(value)) {
        return;
    }
    Validate(value);
    const T old = *m_dst;
    // Only the listeners present at the start run; indices stay valid while a listener adds one.
    const std::size_t beforeCount = m_before.size();
    for (std::size_t i = 0; i < beforeCount; ++i) {
        Listener& listener = *m_before[i];
        if (!listener(value, old)) {
            return;
        }
    }
    *m_dst = value;
    const std::size_t afterCount = m_after.size();
    for (std::size_t i = 0; i < afterCount; ++i) {
        Listener& listener = *m_after[i];
        listener(value, old);
    }
}

// ---------------------------------------------------------------------------------------------
// Generic kinds: the text forms of bool, integer and number fields. Each is still abstract: the
// concrete kinds give the default, the validation and the choice list.

class ParamDstBoolCommon : public ParamDstTemplate<bool> {
public:
    // true, then false; no user entry.
    VariableList GetValidValues() const override;
    void Validate(const bool&) const override {}

protected:
    using ParamDstTemplate<bool>::ParamDstTemplate;
};

// "on" / "off"; stored as the English word.
class ParamDstBoolOnOff : public ParamDstBoolCommon {
public:
    std::wstring GetText(const bool& v) const override;
    bool Parse(std::wstring_view text) const override;
    std::wstring GetStorageText() const override;

protected:
    using ParamDstBoolCommon::ParamDstBoolCommon;
};

// "yes" / "no"; stored as the English word, so a language change keeps the setting.
class ParamDstBoolYesNo : public ParamDstBoolCommon {
public:
    std::wstring GetText(const bool& v) const override;
    bool Parse(std::wstring_view text) const override;
    std::wstring GetStorageText() const override;

protected:
    using ParamDstBoolCommon::ParamDstBoolCommon;
};

class ParamDstInt32Common : public ParamDstTemplate<int> {
public:
    int GetEntryKind() const override { return 2; }
    std::wstring GetText(const int& v) const override;
    // std::stoi rules, base 10.
    int Parse(std::wstring_view text) const override;

protected:
    using ParamDstTemplate<int>::ParamDstTemplate;
};

class ParamDstUInt32Common : public ParamDstTemplate<unsigned int> {
public:
    int GetEntryKind() const override { return 4; }
    std::wstring GetText(const unsigned int& v) const override;
    // std::stoll rules, accepted from 0 to 4294967295.
    unsigned int Parse(std::wstring_view text) const override;

protected:
    using ParamDstTemplate<unsigned int>::ParamDstTemplate;
};

// How a number kind writes its values (the shared number formatter's arguments).
struct ParamNumberFormat {
    std::int32_t digits = 4;
    bool trim = true;
    bool smallExponent = false;
    bool smallDecimals = false;
};

// A number (int, float or double field) written with a number format.
template <class T>
class ParamDstUFloatTempl : public ParamDstTemplate<T> {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, double>);

public:
    int GetEntryKind() const override { return 3; }
    std::wstring GetText(const T& v) const override { return FormatNumber(static_cast<double>(v)); }
    T Parse(std::wstring_view text) const override { return ParseNumber(text); }
    const ParamNumberFormat& GetFormat() const { return m_format; }

protected:
    ParamDstUFloatTempl(T* dst, const ParamNumberFormat& format, const ParamText* name = nullptr)
        : ParamDstTemplate<T>(dst, name), m_format(format)
    {
    }

    std::wstring FormatNumber(double v) const;
    // std::stoi / std::stof / std::stod of the text; InvalidText on any failure.
    T ParseNumber(std::wstring_view text) const;

private:
    ParamNumberFormat m_format;
};

// A display unit of a frequency kind: factor from Hz and its text (owned by the creator, may be
// null, must outlive the parameter). An integer kind uses the factor's whole part (at least 1).
struct ParamFreqUnit {
    double factor = 1.0;
    const std::wstring* text = nullptr;
};

// A frequency stored in Hz and shown in a display unit.
template <class T>
class ParamDstFreqTempl : public ParamDstUFloatTempl<T> {
public:
    std::wstring GetText(const T& v) const override;
    T Parse(std::wstring_view text) const override;
    // The display unit's text, "???" without one.
    std::wstring GetUnitText() const override;
    const ParamFreqUnit& GetFreqUnit() const { return m_unit; }

protected:
    ParamDstFreqTempl(T* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                      const ParamText* name = nullptr)
        : ParamDstUFloatTempl<T>(dst, format, name), m_unit(unit)
    {
    }

private:
    ParamFreqUnit m_unit;
};

// A value stored in one unit and shown in another: shown = scale × stored + offset.
template <class T>
class ParamDstValueWithUnitTempl : public ParamDstUFloatTempl<T> {
    static_assert(std::is_same_v<T, float>, "values with units are float fields");

public:
    std::wstring GetText(const T& v) const override;
    T Parse(std::wstring_view text) const override;
    std::wstring GetUnitText() const override { return m_unitText; }
    float GetScale() const { return m_scale; }
    float GetOffset() const { return m_offset; }

protected:
    // The field holds values in `stored`; they are shown in `shown` (scale and offset of the unit
    // conversion, 1 and 0 when the units do not convert), with the shown unit's text.
    ParamDstValueWithUnitTempl(T* dst, const ParamNumberFormat& format, const Unit& stored, const Unit& shown,
                               const ParamText* name = nullptr);
    // A scale of 0 (no conversion known) is taken as 1 with offset 0.
    ParamDstValueWithUnitTempl(T* dst, const ParamNumberFormat& format, float scale, float offset,
                               std::wstring unitText, const ParamText* name = nullptr);

private:
    float m_scale;
    float m_offset;
    std::wstring m_unitText;
};

extern template class ParamDstUFloatTempl<int>;
extern template class ParamDstUFloatTempl<float>;
extern template class ParamDstUFloatTempl<double>;
extern template class ParamDstFreqTempl<int>;
extern template class ParamDstFreqTempl<float>;
extern template class ParamDstFreqTempl<double>;
extern template class ParamDstValueWithUnitTempl<float>;

// ---------------------------------------------------------------------------------------------
// List helpers.

// One VariableTemplate per element of [first, last), then a user entry when asked.
template <class It>
VariableList MakeValidValues(It first, It last, bool withUserEntry)
{
    using T = std::iter_value_t<It>;
    VariableList list;
    if constexpr (std::is_base_of_v<std::random_access_iterator_tag,
                                    typename std::iterator_traits<It>::iterator_category>) {
        list.reserve(static_cast<std::size_t>(last - first) + (withUserEntry ? 1 : 0));
    }
    for (; first != last; ++first) {
        list.push_back(std::make_shared<VariableTemplate<T>>(*first));
    }
    if (withUserEntry) {
        list.push_back(MakeUserVariable());
    }
    return list;
}

template <class Range>
VariableList MakeValidValues(const Range& values, bool withUserEntry)
{
    return MakeValidValues(std::begin(values), std::end(values), withUserEntry);
}

// Every value from `from` to `to` inclusive, ascending; empty when to < from. Counted in 64 bits,
// so a range that ends at the type's largest value ends.
template <class T>
VariableList MakeValidRange(T from, T to)
{
    static_assert(std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned int>);
    VariableList list;
    if (to < from) {
        return list;
    }
    list.reserve(static_cast<std::size_t>(to - from) + 1);
    for (std::uint64_t i = from; i <= to; ++i) {
        list.push_back(std::make_shared<VariableTemplate<T>>(static_cast<T>(i)));
    }
    return list;
}

// a, then each element of b that does not occur in a (b's own repeats stay).
template <class T>
std::vector<T> JoinWithoutRepeats(const std::vector<T>& a, const std::vector<T>& b)
{
    std::vector<T> joined = a;
    for (const T& x : b) {
        bool inA = false;
        for (const T& y : a) {
            if (y == x) {
                inA = true;
                break;
            }
        }
        if (!inA) {
            joined.push_back(x);
        }
    }
    return joined;
}

// Three to seven lists join from the right: join(a, join(b, join(c, ...))).
template <class T, class... More>
    requires(sizeof...(More) >= 1)
std::vector<T> JoinWithoutRepeats(const std::vector<T>& a, const std::vector<T>& b, const More&... more)
{
    return JoinWithoutRepeats(a, JoinWithoutRepeats(b, more...));
}

template <class T, class... More>
std::vector<T> MergeValueLists(const std::vector<T>& a, const More&... more)
{
    return JoinWithoutRepeats(a, more...);
}

// Decimal text, "-" for negative values, no grouping; also the limit text of byte-sized limits.
std::wstring NumberToText(unsigned char n);
std::wstring NumberToText(int n);
std::wstring NumberToText(unsigned int n);

// n unchanged when below 256, else std::out_of_range.
unsigned char CheckedByte(unsigned int n);

// The dialog's choice helpers: apply the list entry at `index` (std::out_of_range past the end;
// a user entry cannot be applied: IncompatibleValue), and find the entry to preselect: the first
// current one, else the last user entry, else 0 (an empty list gives 0 too).
void SetChoice(Param& param, const VariableList& list, std::size_t index);
std::size_t FindPreselectedChoice(const Param& param, const VariableList& list);

}  // namespace k6120
