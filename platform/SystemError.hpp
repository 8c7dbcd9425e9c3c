#pragma once

#include <string>

// The system's text of an errno value, in English and without a line end ("" for 0 is never
// returned: glibc names code 0 "Success").
namespace platform {

std::wstring ErrnoText(int code);

// The calling thread's errno, read at once after a failed call.
int LastErrno();

}  // namespace platform
