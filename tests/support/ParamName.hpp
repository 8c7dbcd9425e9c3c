#pragma once

#include <string>
#include <string_view>

// Names of parameterized tests made from a case's own text, so that they read as the case and stay
// the same from build to build: ASCII letters and digits are kept, every other run of characters
// becomes one '_' (GoogleTest takes nothing else in a name).
namespace km7test {

template <typename Char>
std::string ParamName(std::basic_string_view<Char> text)
{
    std::string name;
    for (const Char c : text) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (kept) {
            name += static_cast<char>(c);
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name.empty() ? "Empty" : name;
}

inline std::string ParamName(const char* text) { return ParamName(std::string_view(text)); }
inline std::string ParamName(const wchar_t* text) { return ParamName(std::wstring_view(text)); }

}  // namespace km7test
