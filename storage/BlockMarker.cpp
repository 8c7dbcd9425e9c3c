/*
 * Recognises the 16-byte markers in a record's blocks by their signature and check byte.
 */
#include "storage/BlockMarker.hpp"

namespace k6120 {

bool IsValidBlockMarker(const std::uint8_t* group)
{
    if (group[0] != 'K' || group[1] != 'M' || group[2] != '7') {
        return false;
    }
    std::uint8_t check = 0;
    for (std::size_t i = 0; i < BLOCK_MARKER_SIZE - 1; ++i) {
        check ^= group[i];
    }
    return check == group[BLOCK_MARKER_SIZE - 1];
}

bool CheckBlockMarker(const std::uint8_t* block, std::size_t n)
{
    if (block == nullptr || n < BLOCK_MARKER_SIZE) {
        return false;
    }
    // With n equal to 16 the tail is the head itself, so a lone valid marker gives false.
    if (IsValidBlockMarker(block + (n - BLOCK_MARKER_SIZE))) {
        return false;
    }
    return IsValidBlockMarker(block);
}

}  // namespace k6120
