#pragma once

#include "params/Param.hpp"
#include "params/ParamValueTables.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Enumerated parameters: a field of a settings enumeration whose values have translatable names.
// ParamDstEnum<E> names values through a list indexed by the value, ParamDstEnum2<E> lets the
// kind compute the text, ParamDstEnum3<E> names values through a map. All three accept exactly
// the kind's allowed values and store the value as its decimal number (language-independent).
// The lists they hand out are the constant tables of ParamValueTables.
namespace k6120 {

// The settings-file reading of an enumeration: std::stoll rules (leading blanks, optional sign,
// digits up to the first other character). No digits: std::invalid_argument "invalid stoll
// argument"; beyond 64 bits: std::out_of_range "stoll argument out of range".
std::int64_t ParseStollText(std::wstring_view text);

// The stored number of an enumeration: ParseStollText, then std::out_of_range (empty message)
// for a number below 0 or above 4294967295.
std::uint32_t ParseEnumStorageText(std::wstring_view text);

// The "undef" name of a value that has none.
const ParamText& UndefinedValueName();

namespace enumDetail {

template <class E>
bool Contains(const std::vector<E>& values, const E& v)
{
    return std::find(values.begin(), values.end(), v) != values.end();
}

inline std::wstring NameText(const ParamText& text, bool translate)
{
    return std::wstring(translate ? text.Text() : text.English());
}

}  // namespace enumDetail

template <class E>
class ParamDstEnum : public ParamDstTemplate<E> {
public:
    // The values Validate accepts.
    virtual const std::vector<E>& GetAllowedValues() const = 0;
    // The values the choice list offers; the allowed ones unless a kind offers fewer.
    virtual const std::vector<E>& GetListedValues() const { return GetAllowedValues(); }
    const std::vector<E>& GetOfferedValues() const { return GetListedValues(); }
    // The name of value i at index i.
    virtual const ParamNameList& GetValueNames() const = 0;

    // The listed values, then the field's value when it is not among them (a dialog always shows
    // what the record holds); no user entry.
    VariableList GetValidValues() const override
    {
        const std::vector<E>& listed = GetListedValues();
        VariableList list = MakeValidValues(listed, false);
        if (!enumDetail::Contains(listed, this->Get())) {
            list.push_back(std::make_shared<VariableTemplate<E>>(this->Get()));
        }
        return list;
    }

    std::wstring GetStorageText() const override { return NumberToText(static_cast<std::uint32_t>(this->Get())); }
    void SetFromStorageText(std::wstring_view text) override
    {
        this->Set(static_cast<E>(ParseEnumStorageText(text)));
    }

    // Never throws: a value without a name (negative, past the list) gives "undef".
    std::wstring GetText(const E& v) const override
    {
        const ParamNameList& names = GetValueNames();
        const auto index = static_cast<std::uint32_t>(v);
        const ParamText* name = index < names.size() ? names[index] : nullptr;
        return enumDetail::NameText(name != nullptr ? *name : UndefinedValueName(), this->IsTranslated());
    }

    // The lowest value whose name matches (current language, or English once translated); the
    // value is not checked against the allowed ones here.
    E Parse(std::wstring_view text) const override
    {
        const ParamNameList& names = GetValueNames();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] != nullptr && names[i]->Matches(text)) {
                return static_cast<E>(i);
            }
        }
        throw Exceptions::InvalidText(*this);
    }

    void Validate(const E& v) const override
    {
        if (!enumDetail::Contains(GetAllowedValues(), v)) {
            throw Exceptions::InvalidValue(*this);
        }
    }

protected:
    using ParamDstTemplate<E>::ParamDstTemplate;
};

// Values whose text the kind computes; the choice list is the allowed values only.
template <class E>
class ParamDstEnum2 : public ParamDstTemplate<E> {
public:
    virtual const std::vector<E>& GetAllowedValues() const = 0;

    VariableList GetValidValues() const override { return MakeValidValues(GetAllowedValues(), false); }
    std::wstring GetStorageText() const override { return NumberToText(static_cast<std::uint32_t>(this->Get())); }
    void SetFromStorageText(std::wstring_view text) override
    {
        this->Set(static_cast<E>(ParseEnumStorageText(text)));
    }

    // The first allowed value whose text equals the text exactly (texts are computed anew).
    E Parse(std::wstring_view text) const override
    {
        for (const E& v : GetAllowedValues()) {
            if (this->GetText(v) == text) {
                return v;
            }
        }
        throw Exceptions::InvalidText(*this);
    }

    void Validate(const E& v) const override
    {
        if (!enumDetail::Contains(GetAllowedValues(), v)) {
            throw Exceptions::InvalidValue(*this);
        }
    }

protected:
    using ParamDstTemplate<E>::ParamDstTemplate;
};

// Values named through a map; the choice list is the allowed values only.
template <class E>
class ParamDstEnum3 : public ParamDstTemplate<E> {
public:
    using NameMap = std::map<E, const ParamText*>;

    virtual const std::vector<E>& GetAllowedValues() const = 0;
    virtual const NameMap& GetNameMap() const = 0;
    const NameMap& GetOfferedValues() const { return GetNameMap(); }

    VariableList GetValidValues() const override { return MakeValidValues(GetAllowedValues(), false); }
    std::wstring GetStorageText() const override { return NumberToText(static_cast<std::uint32_t>(this->Get())); }
    void SetFromStorageText(std::wstring_view text) override
    {
        this->Set(static_cast<E>(ParseEnumStorageText(text)));
    }

    std::wstring GetText(const E& v) const override
    {
        const NameMap& names = GetNameMap();
        const auto found = names.find(v);
        const ParamText* name = found != names.end() ? found->second : nullptr;
        return enumDetail::NameText(name != nullptr ? *name : UndefinedValueName(), this->IsTranslated());
    }

    // The first key, ascending, whose name matches.
    E Parse(std::wstring_view text) const override
    {
        for (const auto& [value, name] : GetNameMap()) {
            if (name != nullptr && name->Matches(text)) {
                return value;
            }
        }
        throw Exceptions::InvalidText(*this);
    }

    void Validate(const E& v) const override
    {
        if (!enumDetail::Contains(GetAllowedValues(), v)) {
            throw Exceptions::InvalidValue(*this);
        }
    }

protected:
    using ParamDstTemplate<E>::ParamDstTemplate;
};

}  // namespace k6120
