#pragma once

#include <cstdint>

// Tests of the status word of a measured block (bits 0 to 5: two groups of per-channel flags,
// bits 6 to 31: block-wide flags) and the mappings between the spectrum-averaging enumerations.
// Called per block by processors and graphs: constexpr, no allocation.
namespace k6120 {

// Group A: channels 0, 1, 2 → 4, 8, 32. Group B: 1, 2, 16.
inline constexpr std::uint32_t STATUS_GROUP_A_MASK = 0x2c;
inline constexpr std::uint32_t STATUS_GROUP_B_MASK = 0x13;
inline constexpr std::uint32_t STATUS_CHANNEL_MASK = 0x3f;
inline constexpr std::uint32_t STATUS_HIGH_MASK = 0x7e0000;  // bits 17 to 22
inline constexpr std::uint32_t STATUS_SOME_MASK = 0x660000;  // bits 17, 18, 21, 22
inline constexpr std::uint32_t STATUS_LOW_MASK = 0x260000;   // bits 17, 18, 21

constexpr std::uint32_t StatusGroupABit(std::uint32_t channel)
{
    constexpr std::uint32_t bits[3] = {4, 8, 32};
    return channel <= 2 ? bits[channel] : 0U;
}

constexpr std::uint32_t StatusGroupBBit(std::uint32_t channel)
{
    constexpr std::uint32_t bits[3] = {1, 2, 16};
    return channel <= 2 ? bits[channel] : 0U;
}

constexpr bool IsStatusBit(std::uint32_t word, int bit) { return (word & (1U << bit)) != 0; }
constexpr bool IsStatusBit7(std::uint32_t word) { return IsStatusBit(word, 7); }
constexpr bool IsStatusBit8(std::uint32_t word) { return IsStatusBit(word, 8); }
constexpr bool IsStatusBit9(std::uint32_t word) { return IsStatusBit(word, 9); }
constexpr bool IsStatusBit10(std::uint32_t word) { return IsStatusBit(word, 10); }
constexpr bool IsStatusBit11(std::uint32_t word) { return IsStatusBit(word, 11); }
constexpr bool IsStatusBit12(std::uint32_t word) { return IsStatusBit(word, 12); }
constexpr bool IsStatusBit13(std::uint32_t word) { return IsStatusBit(word, 13); }
constexpr bool IsStatusBit14(std::uint32_t word) { return IsStatusBit(word, 14); }
constexpr bool IsStatusBit15(std::uint32_t word) { return IsStatusBit(word, 15); }
constexpr bool IsStatusBit16(std::uint32_t word) { return IsStatusBit(word, 16); }
constexpr bool IsStatusBit17(std::uint32_t word) { return IsStatusBit(word, 17); }
constexpr bool IsStatusBit18(std::uint32_t word) { return IsStatusBit(word, 18); }
constexpr bool IsStatusBit19(std::uint32_t word) { return IsStatusBit(word, 19); }
constexpr bool IsStatusBit21(std::uint32_t word) { return IsStatusBit(word, 21); }
constexpr bool IsStatusBit22(std::uint32_t word) { return IsStatusBit(word, 22); }

constexpr bool HasStatusGroupA(std::uint32_t word) { return (word & STATUS_GROUP_A_MASK) != 0; }
constexpr bool HasStatusGroupB(std::uint32_t word) { return (word & STATUS_GROUP_B_MASK) != 0; }
constexpr bool IsStatusGroupABit(std::uint32_t channel, std::uint32_t word) { return (word & StatusGroupABit(channel)) != 0; }
constexpr bool IsStatusGroupBBit(std::uint32_t channel, std::uint32_t word) { return (word & StatusGroupBBit(channel)) != 0; }

constexpr std::uint32_t MaskStatus(bool ignoreA, bool ignoreB, bool ignoreHigh, bool ignoreSome, std::uint32_t word)
{
    if (ignoreA) {
        word &= ~STATUS_GROUP_A_MASK;
    }
    if (ignoreB) {
        word &= ~STATUS_GROUP_B_MASK;
    }
    if (ignoreHigh) {
        word &= ~STATUS_HIGH_MASK;
    }
    if (ignoreSome) {
        word &= ~STATUS_SOME_MASK;
    }
    return word;
}

constexpr bool HasOtherStatus(bool ignoreA, bool ignoreB, bool ignoreHigh, std::uint32_t word)
{
    return MaskStatus(ignoreA, ignoreB, ignoreHigh, false, word) != 0;
}

constexpr bool HasOtherStatusLow(bool ignoreA, bool ignoreB, std::uint32_t word)
{
    return (MaskStatus(ignoreA, ignoreB, false, false, word) & ~STATUS_LOW_MASK) != 0;
}

// Whether a block's data-status word reports a fault: the sensor-supply bits 0x2c are forgiven
// with ignoreA, the overload bits 0x13 with ignoreB, and with ignoreBlocking the reading-control
// bits 17 to 22 (threshold, condition, trigger, button, speed, control cell) do not count either.
constexpr bool DataStatusHasFault(bool ignoreA, bool ignoreB, bool ignoreBlocking, std::uint32_t word)
{
    return MaskStatus(ignoreA, ignoreB, ignoreBlocking, false, word) != 0;
}

// SpecAveragingTypes: 0 linear, 1 peak hold, 2 exponential; the extended form adds 3 time synchro.
constexpr bool IsTimeSynchro(std::int32_t type) { return type == 3; }
constexpr bool IsExtendedAveraging(std::int32_t type) { return type < 0 || type > 2; }
constexpr std::int32_t SpecAvgExToSpecAvg(std::int32_t type)
{
    return (type == 0 || type == 3) ? 0 : (type == 1 || type == 2) ? type : 3;
}
constexpr std::int32_t SpecAvgToAveraging(std::int32_t type) { return (type >= 0 && type <= 2) ? type : 4; }

}  // namespace k6120
