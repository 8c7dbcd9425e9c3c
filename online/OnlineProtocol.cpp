/*
 * Packs and unpacks the fixed 32-byte header and supplies the checksum, command and time rules
 * around it. Fields are written first, then the XOR check byte is set over them; a reader tests
 * the sign and check byte before relying on the fields. The functions share no state, and the data
 * that follows a header is covered by its own CRC.
 */
#include "online/OnlineProtocol.hpp"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace online {

// The offset must be at most 28, since the array access is not range-checked.
std::uint32_t GetU32(const HeaderBytes& header, std::size_t offset)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more never reaches a sign
    // bit. Bytes 01 02 00 00 give 513.
    return static_cast<std::uint32_t>(header[offset]) | (static_cast<std::uint32_t>(header[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(header[offset + 2]) << 16) | (static_cast<std::uint32_t>(header[offset + 3]) << 24);
}

void PutU32(HeaderBytes& header, std::size_t offset, std::uint32_t value)
{
    header[offset] = static_cast<std::uint8_t>(value);
    header[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    header[offset + 2] = static_cast<std::uint8_t>(value >> 16);
    header[offset + 3] = static_cast<std::uint8_t>(value >> 24);
}

float GetF32(const HeaderBytes& header, std::size_t offset)
{
    // The bits are reinterpreted, not converted: 0x3F800000 reads as 1.0.
    return std::bit_cast<float>(GetU32(header, offset));
}

void PutF32(HeaderBytes& header, std::size_t offset, float value)
{
    PutU32(header, offset, std::bit_cast<std::uint32_t>(value));
}

std::uint8_t CheckByte(const HeaderBytes& header)
{
    std::uint8_t check = 0;
    for (std::size_t i = 0; i < OFFSET_CHECK; ++i)
        check ^= header[i];
    return check;
}

bool HasSign(const HeaderBytes& header)
{
    return std::equal(HEADER_SIGN.begin(), HEADER_SIGN.end(), header.begin());
}

bool HasValidCheckByte(const HeaderBytes& header)
{
    return header[OFFSET_CHECK] == CheckByte(header);
}

// Must come after the last field change, or HasValidCheckByte fails.
void Seal(HeaderBytes& header)
{
    header[OFFSET_CHECK] = CheckByte(header);
}

std::uint32_t DataCrc32(std::span<const std::uint8_t> data)
{
    if (data.empty())
        return 0;
    // zlib's crc32 takes an unsigned length: walk packets beyond 4 GB in pieces.
    uLong crc = crc32(0L, Z_NULL, 0);
    // One piece fits zlib's length type, and the running value carries over, so the result equals
    // a single pass.
    constexpr std::size_t PIECE = 1u << 30;
    for (std::size_t at = 0; at < data.size(); at += PIECE) {
        const std::size_t n = std::min(PIECE, data.size() - at);
        crc = crc32(crc, data.data() + at, static_cast<uInt>(n));
    }
    return static_cast<std::uint32_t>(crc);
}

bool IsListCommand(std::uint8_t command)
{
    return command == CMD_BUTTON || command == CMD_ALL_READINGS || command == CMD_ONE_READING ||
           command == CMD_ONE_READING_BUTTON;
}

bool ReturnsData(std::uint8_t command)
{
    return command == CMD_SEND || command == CMD_ACTUAL || command == CMD_TARVEL_SERIALIZED ||
           command == CMD_TARVEL_COPIED;
}

const char* CommandName(std::uint8_t command)
{
    // Indexed by command value, so the order must follow the enum and LAST_COMMAND must match the
    // last entry.
    static constexpr const char* NAMES[] = {"CMD_PING", "CMD_SEND", "CMD_ACK", "CMD_BUTTON", "CMD_LOG",
        "CMD_SIZE", "CMD_ACTUAL", "CMD_BUTTON_GET", "CMD_ALL_READINGS", "CMD_ALL_READINGS_GET",
        "CMD_ONE_READING", "CMD_ONE_READING_BUTTON", "CMD_SPEED", "CMD_TARVEL_SERIALIZED", "CMD_TARVEL_COPIED"};
    return command <= LAST_COMMAND ? NAMES[command] : "";
}

std::uint64_t UntilTimeOf(std::uint32_t stopTimeSeconds, std::uint64_t localNow)
{
    if (stopTimeSeconds == 0 || stopTimeSeconds == 0xFFFFFFFFu)
        return NO_END;
    // The product is 64-bit, as 32 bits would overflow from 430 s. 60 s adds 600,000,000 units.
    return localNow + static_cast<std::uint64_t>(stopTimeSeconds) * 10'000'000ULL;
}

HeaderBytes MakeRequest(std::uint8_t command, std::uint32_t param, std::uint32_t count, std::uint32_t stopTime)
{
    // Zeroed first, so the answer-only fields go out as 0.
    HeaderBytes header{};
    std::copy(HEADER_SIGN.begin(), HEADER_SIGN.end(), header.begin());
    header[OFFSET_COMMAND] = command;
    PutU32(header, OFFSET_PARAM, param);
    PutU32(header, OFFSET_COUNT, count);
    PutU32(header, OFFSET_STOP, stopTime);
    Seal(header);
    return header;
}

std::string DumpHeader(const HeaderBytes& header)
{
    std::string text = " ";
    // Two digits, a space and the terminator.
    char hex[4];
    for (const std::uint8_t byte : header) {
        std::snprintf(hex, sizeof hex, "%02x ", byte);
        text += hex;
    }
    return text;
}

}  // namespace online
