#include "platform/ThreadPriority.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

bool LowerCurrentThreadPriority()
{
    // On Linux the nice value is per thread when addressed by its thread id.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    const int current = getpriority(PRIO_PROCESS, tid);
    return setpriority(PRIO_PROCESS, tid, current + 1) == 0;
}

}  // namespace platform
