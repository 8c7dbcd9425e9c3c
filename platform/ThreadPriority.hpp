#pragma once

// Thread priorities on Linux: a measuring loop runs below normal so the user interface and the
// engine stay responsive. A priority that cannot be changed is logged, not fatal.
namespace platform {

// Raises the calling thread's nice value by 1 (below normal); false when the kernel refused.
bool LowerCurrentThreadPriority();

}  // namespace platform
