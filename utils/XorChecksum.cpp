#include "utils/XorChecksum.hpp"

#include <cstring>

std::uint8_t XorChecksum(const void* block, std::size_t length)
{
    if (block == nullptr || length == 0) {
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(block);
    // XOR does not depend on grouping: fold eight bytes at a time, then the word into one byte.
    std::uint64_t wide = 0;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, sizeof(word));
        wide ^= word;
    }
    wide ^= wide >> 32;
    wide ^= wide >> 16;
    wide ^= wide >> 8;
    auto result = static_cast<std::uint8_t>(wide);
    for (; i < length; ++i) {
        result ^= bytes[i];
    }
    return result;
}
