#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The state record of one online board: what its relays, loop outputs and link last did. The
// board's loop writes it; acqcore publishes it unchanged for the outside watchdog.
//
// Stored form, 3728 bytes, little-endian, packed:
//   offset  width        field
//   0       4            kind, always 2
//   4       4            relay count (given to AddRelays)
//   8       4            loop count (given to AddLoops)
//   12      4            initialised: 1 after EndInitialisation
//   16      128 x 12     relay entries by relay index: link status u32, link error i32, output u32
//                        (0 not yet switched, 1, 2)
//   1552    128 x 16     loop entries by loop index: link status u32, link error i32, output f64 mA
//   3600    4            link status of the last exchange (0 not used, 1 ok, 2 connection error,
//                        3 unexpected answer)
//   3604    4            link error code (of the last "ERR:" answer, -1 when it carried none)
//   3608    4            binary inputs: first number of the last "BIN:" answer (board 2: << 4)
//   3612    4            reset flag: second number of that answer
//   3616    112          reserve, zero
struct OnlineBoardStatus {
    static constexpr std::size_t SIZE = 3728;
    static constexpr std::size_t MAX_ENTRIES = 128;
    static constexpr std::uint32_t KIND = 2;
    static constexpr std::size_t RELAYS_OFFSET = 16;
    static constexpr std::size_t LOOPS_OFFSET = 1552;
    static constexpr std::size_t LINK_OFFSET = 3600;

    struct RelayEntry {
        std::uint32_t linkStatus = 0;
        std::int32_t linkErrorCode = 0;
        std::uint32_t output = 0;
    };
    struct LoopEntry {
        std::uint32_t linkStatus = 0;
        std::int32_t linkErrorCode = 0;
        double output = 0.0;
    };

    std::uint32_t kind = KIND;
    std::uint32_t relayCount = 0;
    std::uint32_t loopCount = 0;
    std::uint32_t initialised = 0;
    std::array<RelayEntry, MAX_ENTRIES> relays{};
    std::array<LoopEntry, MAX_ENTRIES> loops{};
    std::uint32_t linkStatus = 0;
    std::int32_t linkErrorCode = 0;
    std::uint32_t binaryInputs = 0;
    std::uint32_t resetFlag = 0;

    std::array<std::uint8_t, SIZE> ToBytes() const;
};
