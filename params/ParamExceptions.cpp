/*
 * Builds the messages of parameter errors at the time they are read. The constructor takes a share
 * of the raising parameter or, failing that, its name; each GetText then passes its phrase, and
 * for limit errors the limit text, to Compose, which puts the name in front. A name that cannot be
 * had becomes empty text, so reporting one error does not raise another.
 */
#include "params/ParamExceptions.hpp"

#include "params/Param.hpp"
#include "params/ParamTextDictionary.hpp"

namespace k6120::Exceptions {

// lock() gives null when no shared pointer owns the parameter, where shared_from_this would throw.
ParamException::ParamException(const Param& param) : m_param(param.weak_from_this().lock())
{
    if (m_param != nullptr) {
        return;
    }
    // Not owned by shared pointers (or still being built): keep the name, never the address.
    try {
        // An exception leaving this constructor would replace the error about to be thrown, so a
        // failing GetName ends in an empty name.
        m_nameAtThrow = param.GetName();
    } catch (...) {
        m_nameAtThrow.clear();
    }
}

std::wstring ParamException::GetParamName() const
{
    if (m_param != nullptr) {
        try {
            return m_param->GetName();
        } catch (...) {
            return {};
        }
    }
    return m_nameAtThrow;
}

std::wstring ParamException::Compose(const ParamText& phrase, const std::wstring* limit) const
{
    std::wstring text = GetParamName();
    const std::wstring_view words = phrase.Text();
    // The 3 covers the colon, its blank and the blank before the limit.
    text.reserve(text.size() + 3 + words.size() + (limit != nullptr ? limit->size() : 0));
    text += L": ";
    text += words;
    if (limit != nullptr) {
        text += L' ';
        text += *limit;
    }
    return text;
}

std::wstring IncompatibleValue::GetText() const { return Compose(paramTexts::Messages_IncompatibleValue); }
std::wstring InvalidText::GetText() const { return Compose(paramTexts::Messages_InvalidText); }
std::wstring InvalidValue::GetText() const { return Compose(paramTexts::Messages_InvalidValue); }
std::wstring UnknownConstrain::GetText() const { return Compose(paramTexts::Messages_UnknownConstrain); }

std::wstring MustBeGreater::GetText() const { return Compose(paramTexts::Messages_MustBeGreater, &GetLimitText()); }
std::wstring MustBeGreaterOrEq::GetText() const
{
    return Compose(paramTexts::Messages_MustBeGreaterOrEq, &GetLimitText());
}
std::wstring MustBeLess::GetText() const { return Compose(paramTexts::Messages_MustBeLess, &GetLimitText()); }
std::wstring MustBeLessOrEq::GetText() const { return Compose(paramTexts::Messages_MustBeLessOrEq, &GetLimitText()); }
std::wstring MustBeNotEq::GetText() const { return Compose(paramTexts::Messages_MustBeNotEq, &GetLimitText()); }

}  // namespace k6120::Exceptions
