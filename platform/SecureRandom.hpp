#pragma once

#include <cstdint>

// Values from the operating system's cryptographic random source (getrandom).
namespace platform {

// False when the source cannot give a value (errno tells why).
bool GetSecureRandom32(std::uint32_t& value);

}  // namespace platform
