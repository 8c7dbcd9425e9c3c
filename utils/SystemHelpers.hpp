#pragma once

#include "platform/Clock.hpp"
#include "platform/PeerAddress.hpp"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// Small system helpers: GUID texts for the power-scheme log, the peer address of a socket for
// the server logs, 32-bit byte swaps, and the narrow-stream writers of the CSV export.
namespace utils {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
};

// The registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal digits.
std::wstring GuidToText(const Guid& guid);

// The peer's dotted IPv4 address; "???" when it cannot be had (the failure is logged).
std::wstring GetPeerAddressText(int socketDescriptor);
// The peer's address; raises the socket-address error when it cannot be had.
platform::PeerAddressV4 GetPeerAddress(int socketDescriptor, platform::PeerAddressV4& out);

std::uint32_t SwapBytes32(std::uint32_t value);
void SwapBytes32(std::vector<std::int32_t>& values);
void SwapBytes32(std::vector<std::uint32_t>& values);
void SwapBytes32(std::vector<float>& values);

// The name in UTF-8, then "[unit]" without a space when the unit is not empty.
void WriteNameWithUnit(std::ostream& out, std::wstring_view name, std::wstring_view unit);
// "2021-03-04 05:06:07.089"; a FILETIME is taken as stored (no time-zone change).
void WriteFileTime(std::ostream& out, platform::FileTime time);
void WriteFileTime(std::ostream& out, const platform::SystemTime& time);

// Sets the stream's fill character and field width together: out << FillWidth{'0', 2} << 7.
struct FillWidth {
    char fill = ' ';
    int width = 0;
};
std::ostream& operator<<(std::ostream& out, FillWidth fillWidth);

}  // namespace utils
