#pragma once

// The process's limit of simultaneously open files (the soft RLIMIT_NOFILE), which bounds how
// many logs and streams can stay open at once.
namespace platform {

// The current soft limit; -1 when it cannot be read (errno kept).
int GetOpenFilesLimit();
// Raises the soft limit to `wanted`, or to the hard limit when that is lower; a higher soft limit
// is never lowered. The soft limit afterwards, or -1 when it could not be set (errno kept).
int RaiseOpenFilesLimit(int wanted);

}  // namespace platform
