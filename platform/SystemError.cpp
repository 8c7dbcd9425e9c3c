/*
 * Wraps errno and strerror_r so that callers need neither errno.h nor the C library's variant of
 * strerror_r. Texts start in ErrorText, and ErrnoText only widens them.
 */
#include "platform/SystemError.hpp"

#include "platform/WideText.hpp"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// strerror_r comes in two shapes (XSI returns int, GNU returns the text); take either.
[[maybe_unused]] const char* PickText(int result, const char* buffer) { return result == 0 ? buffer : ""; }
// The return type of strerror_r picks the overload at compile time, which leaves the other one
// unused.
[[maybe_unused]] const char* PickText(const char* result, const char*) { return result != nullptr ? result : ""; }

}  // namespace

int LastErrorCode() { return errno; }

void SetLastErrorCode(int code) { errno = code; }

std::string ErrorText(int code)
{
    char buffer[256] = {};
    // The GNU form may return a fixed string and leave the buffer untouched, so the picked pointer
    // counts, not the buffer.
    std::string text = PickText(::strerror_r(code, buffer, sizeof(buffer)), buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

std::wstring ErrnoText(int code) { return Utf8ToWide(ErrorText(code)); }

SystemErrorKind ClassifySystemError(int code)
{
    switch (code) {
    case ENOTDIR:
        return SystemErrorKind::PathNotFound;
    case EEXIST:
        return SystemErrorKind::AlreadyExists;
    case ENOSPC:
    case EDQUOT:
        return SystemErrorKind::DiskFull;
    case ENAMETOOLONG:
    case EILSEQ:
        return SystemErrorKind::InvalidName;
    default:
        return SystemErrorKind::Other;
    }
}

int AccessDeniedCode() { return EACCES; }

int DiskFullCode() { return ENOSPC; }

// The header spells the number out to avoid errno.h; the build stops if the platform's value
// differs.
static_assert(ERROR_CODE_NOT_FOUND == ENOENT);

}  // namespace platform
