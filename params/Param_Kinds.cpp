#include "params/Param.hpp"
#include "params/ParamServices.hpp"
#include "params/ParamTextDictionary.hpp"

#include <cstdint>

namespace k6120 {

namespace {

std::wstring KindsCopy(std::wstring_view text) { return std::wstring(text); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// bool

VariableList ParamDstBoolCommon::GetValidValues() const
{
    static constexpr bool VALUES[] = {true, false};
    return MakeValidValues(VALUES, false);
}

std::wstring ParamDstBoolOnOff::GetText(const bool& v) const
{
    return KindsCopy(v ? paramTexts::Common_on.Text() : paramTexts::Common_off.Text());
}

bool ParamDstBoolOnOff::Parse(std::wstring_view text) const
{
    if (text == paramTexts::Common_on.English()) {
        return true;
    }
    if (text == paramTexts::Common_off.English()) {
        return false;
    }
    if (text == L"true") {
        return true;
    }
    if (text == L"false") {
        return false;
    }
    if (paramTexts::Common_on.Matches(text)) {
        return true;
    }
    if (paramTexts::Common_off.Matches(text)) {
        return false;
    }
    if (paramTexts::Common_yes.Matches(text)) {
        return true;
    }
    if (paramTexts::Common_no.Matches(text)) {
        return false;
    }
    throw Exceptions::InvalidText(*this);
}

std::wstring ParamDstBoolOnOff::GetStorageText() const
{
    return KindsCopy(Get() ? paramTexts::Common_on.English() : paramTexts::Common_off.English());
}

std::wstring ParamDstBoolYesNo::GetText(const bool& v) const
{
    return KindsCopy(v ? paramTexts::Common_yes.Text() : paramTexts::Common_no.Text());
}

bool ParamDstBoolYesNo::Parse(std::wstring_view text) const
{
    if (paramTexts::Common_yes.Matches(text)) {
        return true;
    }
    if (paramTexts::Common_no.Matches(text)) {
        return false;
    }
    if (paramTexts::Common_on.Matches(text)) {
        return true;
    }
    if (paramTexts::Common_off.Matches(text)) {
        return false;
    }
    if (text == L"true") {
        return true;
    }
    if (text == L"false") {
        return false;
    }
    throw Exceptions::InvalidText(*this);
}

std::wstring ParamDstBoolYesNo::GetStorageText() const
{
    return KindsCopy(Get() ? paramTexts::Common_yes.English() : paramTexts::Common_no.English());
}

// ---------------------------------------------------------------------------------------------
// integers

std::wstring ParamDstInt32Common::GetText(const int& v) const { return NumberToText(v); }

int ParamDstInt32Common::Parse(std::wstring_view text) const
{
    const auto value = ParseParamInt32(text);
    if (!value) {
        throw Exceptions::InvalidText(*this);
    }
    return *value;
}

std::wstring ParamDstUInt32Common::GetText(const unsigned int& v) const { return NumberToText(v); }

unsigned int ParamDstUInt32Common::Parse(std::wstring_view text) const
{
    const auto value = ParseParamInt64(text);
    if (!value || *value < 0 || *value > 4294967295LL) {
        throw Exceptions::InvalidText(*this);
    }
    return static_cast<unsigned int>(*value);
}

// ---------------------------------------------------------------------------------------------
// numbers

template <class T>
std::wstring ParamDstUFloatTempl<T>::FormatNumber(double v) const
{
    return FormatParamNumber(v, m_format.digits, m_format.trim, m_format.smallExponent, m_format.smallDecimals);
}

template <class T>
T ParamDstUFloatTempl<T>::ParseNumber(std::wstring_view text) const
{
    std::optional<T> value;
    if constexpr (std::is_same_v<T, int>) {
        value = ParseParamInt32(text);
    } else if constexpr (std::is_same_v<T, float>) {
        value = ParseParamFloat(text);
    } else {
        value = ParseParamDouble(text);
    }
    if (!value) {
        throw Exceptions::InvalidText(*this);
    }
    return *value;
}

namespace {

// The whole part of an integer kind's factor, at least 1.
std::int64_t IntegerFactor(double factor) { return factor >= 1.0 && factor < 2147483648.0 ? static_cast<std::int64_t>(factor) : 1; }

}  // namespace

template <class T>
std::wstring ParamDstFreqTempl<T>::GetText(const T& v) const
{
    if constexpr (std::is_same_v<T, int>) {
        // 64-bit product: the 32-bit one of old overflowed for large factors.
        return this->FormatNumber(static_cast<double>(static_cast<std::int64_t>(v) * IntegerFactor(m_unit.factor)));
    } else if constexpr (std::is_same_v<T, float>) {
        return this->FormatNumber(static_cast<double>(static_cast<float>(m_unit.factor) * v));
    } else {
        return this->FormatNumber(m_unit.factor * v);
    }
}

template <class T>
T ParamDstFreqTempl<T>::Parse(std::wstring_view text) const
{
    const T shown = this->ParseNumber(text);
    if constexpr (std::is_same_v<T, int>) {
        return static_cast<int>(shown / IntegerFactor(m_unit.factor));
    } else if constexpr (std::is_same_v<T, float>) {
        return shown / static_cast<float>(m_unit.factor);
    } else {
        return shown / m_unit.factor;
    }
}

template <class T>
std::wstring ParamDstFreqTempl<T>::GetUnitText() const
{
    return m_unit.text != nullptr ? *m_unit.text : KindsCopy(paramTexts::NoUnitText);
}

namespace {

struct LinearConversion {
    float scale = 1.0f;
    float offset = 0.0f;
};

LinearConversion ConversionBetween(const Unit& stored, const Unit& shown)
{
    double scale = 1.0;
    double offset = 0.0;
    if (!GetConversion(stored, shown, scale, offset)) {
        return {};
    }
    return {static_cast<float>(scale), static_cast<float>(offset)};
}

}  // namespace

template <class T>
ParamDstValueWithUnitTempl<T>::ParamDstValueWithUnitTempl(T* dst, const ParamNumberFormat& format, const Unit& stored,
                                                          const Unit& shown, const ParamText* name)
    : ParamDstValueWithUnitTempl(dst, format, ConversionBetween(stored, shown).scale,
                                 ConversionBetween(stored, shown).offset, shown.ToText(), name)
{
}

template <class T>
ParamDstValueWithUnitTempl<T>::ParamDstValueWithUnitTempl(T* dst, const ParamNumberFormat& format, float scale,
                                                          float offset, std::wstring unitText, const ParamText* name)
    : ParamDstUFloatTempl<T>(dst, format, name),
      m_scale(scale != 0.0f ? scale : 1.0f),
      m_offset(scale != 0.0f ? offset : 0.0f),
      m_unitText(std::move(unitText))
{
}

template <class T>
std::wstring ParamDstValueWithUnitTempl<T>::GetText(const T& v) const
{
    return this->FormatNumber(static_cast<double>(m_scale * v + m_offset));
}

template <class T>
T ParamDstValueWithUnitTempl<T>::Parse(std::wstring_view text) const
{
    return (this->ParseNumber(text) - m_offset) / m_scale;
}

template class ParamDstUFloatTempl<int>;
template class ParamDstUFloatTempl<float>;
template class ParamDstUFloatTempl<double>;
template class ParamDstFreqTempl<int>;
template class ParamDstFreqTempl<float>;
template class ParamDstFreqTempl<double>;
template class ParamDstValueWithUnitTempl<float>;

}  // namespace k6120
