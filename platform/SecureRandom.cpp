/*
 * Fills a 32-bit value from getrandom, trying again when a signal interrupts the call.
 */
#include "platform/SecureRandom.hpp"

#include <sys/random.h>

#include <cerrno>

namespace platform {

bool GetSecureRandom32(std::uint32_t& value)
{
    for (;;) {
        const ssize_t got = getrandom(&value, sizeof value, 0);
        if (got == static_cast<ssize_t>(sizeof value)) {
            return true;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got >= 0) {
            // A short result sets no errno, so one is supplied.
            errno = EIO;
        }
        return false;
    }
}

}  // namespace platform
