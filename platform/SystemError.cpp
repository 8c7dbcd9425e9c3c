#include "platform/SystemError.hpp"

#include "platform/WideText.hpp"

#include <cerrno>
#include <cstring>

namespace platform {

std::wstring ErrnoText(int code)
{
    char buffer[256] = {};
    // GNU strerror_r returns a pointer that may or may not be our buffer.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return Utf8ToWide(text != nullptr ? text : "");
}

int LastErrno()
{
    return errno;
}

}  // namespace platform
