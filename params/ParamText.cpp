#include "params/ParamText.hpp"

#include "platform/WideText.hpp"

ParamNameTextMap ParamNameTexts;

bool ParamText::Matches(std::wstring_view typed) const
{
    if (typed == Text()) {
        return true;
    }
    return IsBound() && typed == English();
}

void ParamNameTextMap::Bind(std::string_view name, const std::wstring* member)
{
    const auto it = m_members.find(name);
    if (it != m_members.end()) {
        it->second = member;
    } else {
        m_members.emplace(std::string(name), member);
    }
}

std::wstring ParamNameTextMap::Lookup(std::string_view name) const
{
    const auto it = m_members.find(name);
    if (it != m_members.end() && it->second != nullptr) {
        return *it->second;
    }
    return platform::Utf8ToWide(name);
}

bool ParamNameTextMap::IsBound(std::string_view name) const
{
    return m_members.find(name) != m_members.end();
}

void ParamNameTextMap::ResetForTests()
{
    m_members.clear();
}
