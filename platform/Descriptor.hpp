#pragma once

// Closing of operating-system descriptors held by owner classes above the platform layer.
namespace platform {

// close(2) of a descriptor; false when it fails or the descriptor is negative.
bool CloseDescriptor(int descriptor);

}  // namespace platform
