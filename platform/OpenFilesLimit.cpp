/*
 * Reads and raises the soft limit of open files, giving results as int with anything larger, or
 * unlimited, shown as INT_MAX.
 */
#include "platform/OpenFilesLimit.hpp"

#include <sys/resource.h>

#include <climits>

namespace platform {

namespace {

int ClampToInt(rlim_t value)
{
    if (value == RLIM_INFINITY || value > static_cast<rlim_t>(INT_MAX)) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

}  // namespace

int GetOpenFilesLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return -1;
    }
    return ClampToInt(limit.rlim_cur);
}

int RaiseOpenFilesLimit(int wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return -1;
    }
    // A wanted value of 0 or less changes nothing and just reports the current limit.
    if (wanted <= 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= static_cast<rlim_t>(wanted)) {
        return ClampToInt(limit.rlim_cur);
    }
    rlim_t target = static_cast<rlim_t>(wanted);
    // With a hard limit of 4096, wanted 10000 sets and returns 4096.
    if (limit.rlim_max != RLIM_INFINITY && target > limit.rlim_max) {
        target = limit.rlim_max;
    }
    limit.rlim_cur = target;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return -1;
    }
    return ClampToInt(target);
}

}  // namespace platform
