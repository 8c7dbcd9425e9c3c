#pragma once

#include "platform/Format.hpp"

#include <cstddef>
#include <string>
#include <string_view>

// printf-style formatting into new wide texts and into fixed narrow buffers, with the Windows
// meaning of "%s" (see platform/Format.hpp). A malformed format or wrong arguments throw
// platform::FormatError.
namespace utils {

template <class... A>
std::wstring Format(std::wstring_view format, const A&... args)
{
    return platform::FormatWide(format, args...);
}

// Null format pointer: invalid argument, as the original's class library reports it.
template <class... A>
std::wstring Format(const wchar_t* format, const A&... args)
{
    if (format == nullptr) {
        throw std::invalid_argument("utils::Format: null format");
    }
    return platform::FormatWide(std::wstring_view(format), args...);
}

// Writes at most n − 1 characters and a terminating NUL; the count written, or −1 when the
// text did not fit or could not be formatted (the buffer then holds the cut text).
template <class... A>
int FormatToBuffer(char* buffer, std::size_t n, std::string_view format, const A&... args)
{
    if (buffer == nullptr || n == 0) {
        return -1;
    }
    std::string text;
    try {
        text = platform::FormatNarrow(format, args...);
    } catch (const platform::FormatError&) {
        buffer[0] = '\0';
        return -1;
    }
    if (text.size() > n - 1) {
        text.copy(buffer, n - 1);
        buffer[n - 1] = '\0';
        return -1;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return static_cast<int>(text.size());
}

}  // namespace utils
