#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The wire format between the measuring program (server) and the remote database program
// (client): strictly request and answer, each a 32-byte header, little-endian throughout.
//
//   offset  width  request                                answer
//   0       5      "KELVO"                                "KELVO"
//   5       u8     command 0..14                          copied
//   6       u32    command parameter                      copied
//   10      u32    id count (CMD_SPEED: speed, f32 Hz)    copied
//   14      u32    stop time, s (0 and ~0: no end)        copied
//   18      u8     -                                      status 0 ok, 1 sign, 2 command, 4 check
//   19      u32    -                                      data length or result
//   23      u32    -                                      CRC-32 of the data; CMD_SIZE: size >> 32
//   27      u32    -                                      CMD_SEND lost flag; answer counter
//   31      u8     XOR of bytes 0..30                     XOR of bytes 0..30
//
// The four list commands are followed by `count` u32 measurement ids.
namespace online {

inline constexpr std::size_t HEADER_SIZE = 32;
inline constexpr std::array<std::uint8_t, 5> HEADER_SIGN{'K', 'E', 'L', 'V', 'O'};

enum Command : std::uint8_t {
    CMD_PING = 0,
    CMD_SEND = 1,
    CMD_ACK = 2,
    CMD_BUTTON = 3,
    CMD_LOG = 4,
    CMD_SIZE = 5,
    CMD_ACTUAL = 6,
    CMD_BUTTON_GET = 7,
    CMD_ALL_READINGS = 8,
    CMD_ALL_READINGS_GET = 9,
    CMD_ONE_READING = 10,
    CMD_ONE_READING_BUTTON = 11,
    CMD_SPEED = 12,
    CMD_TARVEL_SERIALIZED = 13,
    CMD_TARVEL_COPIED = 14,
};
inline constexpr std::uint8_t LAST_COMMAND = CMD_TARVEL_COPIED;

enum Status : std::uint8_t {
    STATUS_OK = 0,
    STATUS_WRONG_SIGN = 1,
    STATUS_UNKNOWN_COMMAND = 2,
    STATUS_WRONG_CHECK = 4,
};

// Field offsets.
inline constexpr std::size_t OFFSET_COMMAND = 5;
inline constexpr std::size_t OFFSET_PARAM = 6;
inline constexpr std::size_t OFFSET_COUNT = 10;
inline constexpr std::size_t OFFSET_STOP = 14;
inline constexpr std::size_t OFFSET_STATUS = 18;
inline constexpr std::size_t OFFSET_LENGTH = 19;
inline constexpr std::size_t OFFSET_CRC = 23;
inline constexpr std::size_t OFFSET_EXTRA = 27;
inline constexpr std::size_t OFFSET_CHECK = 31;

// An until time of all bits set: no end.
inline constexpr std::uint64_t NO_END = ~std::uint64_t{0};

using HeaderBytes = std::array<std::uint8_t, HEADER_SIZE>;

std::uint32_t GetU32(const HeaderBytes& header, std::size_t offset);
void PutU32(HeaderBytes& header, std::size_t offset, std::uint32_t value);
float GetF32(const HeaderBytes& header, std::size_t offset);
void PutF32(HeaderBytes& header, std::size_t offset, float value);

// XOR of bytes 0..30.
std::uint8_t CheckByte(const HeaderBytes& header);
bool HasSign(const HeaderBytes& header);
bool HasValidCheckByte(const HeaderBytes& header);
// Writes the check byte.
void Seal(HeaderBytes& header);

// CRC-32 of IEEE 802.3; 0 for no data.
std::uint32_t DataCrc32(std::span<const std::uint8_t> data);

// True for CMD_BUTTON, CMD_ALL_READINGS, CMD_ONE_READING and CMD_ONE_READING_BUTTON.
bool IsListCommand(std::uint8_t command);
// True for the commands whose answer may carry data bytes.
bool ReturnsData(std::uint8_t command);
// The name of a command as the log writes it ("CMD_SEND"); empty for an unknown one.
const char* CommandName(std::uint8_t command);

// The until time of CMD_BUTTON and CMD_ALL_READINGS: no end for a stop time of 0 or 0xFFFFFFFF,
// else the local FILETIME `localNow` plus the stop time in 100 ns units.
std::uint64_t UntilTimeOf(std::uint32_t stopTimeSeconds, std::uint64_t localNow);

// A request header built the way the client builds one (tests and tools).
HeaderBytes MakeRequest(std::uint8_t command, std::uint32_t param = 0, std::uint32_t count = 0,
                        std::uint32_t stopTime = 0);

// " %02x" for each header byte, for the log lines.
std::string DumpHeader(const HeaderBytes& header);

}  // namespace online
