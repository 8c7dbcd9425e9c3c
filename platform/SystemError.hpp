#pragma once

#include <string>

// The thread's last system error (errno) and its text, in place of GetLastError and the
// system message table. Codes are errno values; texts are the C library's, in UTF-8.
namespace platform {

// errno of the calling thread; read it right after the failed call.
int LastErrorCode();
void SetLastErrorCode(int code);

// The system text of an error code (strerror_r), without a trailing line end. Thread-safe.
std::string ErrorText(int code);

// The same text as wide text, and the errno of the calling thread (older names used by the
// socket, process and registry layers).
std::wstring ErrnoText(int code);
inline int LastErrno() { return LastErrorCode(); }

// The few error kinds the program's file error codes tell apart.
enum class SystemErrorKind { Other, PathNotFound, AlreadyExists, DiskFull, InvalidName };
SystemErrorKind ClassifySystemError(int code);

// Common codes, so that code above the platform needs no system header.
inline constexpr int ERROR_CODE_NOT_FOUND = 2;  // ENOENT
int AccessDeniedCode();                          // EACCES
int DiskFullCode();                              // ENOSPC

}  // namespace platform
