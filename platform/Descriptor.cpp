/*
 * Closes a raw descriptor; a negative one gives false without a system call.
 */
#include "platform/Descriptor.hpp"

#include <unistd.h>

namespace platform {

bool CloseDescriptor(int descriptor) { return descriptor >= 0 && ::close(descriptor) == 0; }

}  // namespace platform
