/*
 * Turns identifiers, socket addresses and times into text and reverses the byte order of 32-bit
 * values. Both peer-address functions make the same platform query and differ in how a failure
 * reaches the caller: one hands back a placeholder text, the other throws. The vector swaps share
 * one template built on the single-value swap, and the FILETIME writer converts its value and
 * passes it to the SystemTime writer.
 */
#include "utils/SystemHelpers.hpp"
#include "utils/UtilsError.hpp"

#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <cstring>
#include <ostream>
#include <system_error>

namespace utils {

namespace {

constexpr const wchar_t* PEER_ADDRESS_ERROR = L"Error while getting socket ip address";

// The one place that reports a failed peer-address query: the error object with this text and
// the socket error code (constructing it logs it; raising it is the caller's choice).
utils::UtilsErrorWinError PeerAddressError(int errorCode)
{
    return utils::UtilsErrorWinError(PEER_ADDRESS_ERROR, errorCode);
}

template <class T>
void SwapAll(std::vector<T>& values)
{
    // The loop copies exactly 4 bytes each way, so an element of another size must not compile.
    static_assert(sizeof(T) == 4);
    for (T& value : values) {
        std::uint32_t bits = 0;
        // The bits go through an integer because swapped float bytes need not form a usable
        // number; memcpy moves them without a numeric conversion.
        std::memcpy(&bits, &value, 4);
        bits = SwapBytes32(bits);
        std::memcpy(&value, &bits, 4);
    }
}

}  // namespace

std::wstring GuidToText(const Guid& guid)
{
    const auto& d = guid.data4;
    // The first two bytes of data4 form the fourth group, the other six the last one.
    return platform::FormatWide(L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.data1, guid.data2,
                                guid.data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

std::wstring GetPeerAddressText(int socketDescriptor)
{
    platform::PeerAddressV4 address;
    int errorCode = 0;
    if (!platform::GetPeerAddressV4(socketDescriptor, address, errorCode)) {
        (void)PeerAddressError(errorCode);
        return L"???";
    }
    return platform::Utf8ToWide(platform::Ipv4Text(address.address));
}

platform::PeerAddressV4 GetPeerAddress(int socketDescriptor, platform::PeerAddressV4& out)
{
    int errorCode = 0;
    if (!platform::GetPeerAddressV4(socketDescriptor, out, errorCode)) {
        throw PeerAddressError(errorCode);
    }
    return out;
}

std::uint32_t SwapBytes32(std::uint32_t value)
{
    // Each mask picks one byte and its shift moves it to the mirrored place: 0x11223344 becomes
    // 0x44332211.
    return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) | ((value & 0x00FF0000u) >> 8) |
           ((value & 0xFF000000u) >> 24);
}

void SwapBytes32(std::vector<std::int32_t>& values)
{
    SwapAll(values);
}

void SwapBytes32(std::vector<std::uint32_t>& values)
{
    SwapAll(values);
}

void SwapBytes32(std::vector<float>& values)
{
    SwapAll(values);
}

void WriteNameWithUnit(std::ostream& out, std::wstring_view name, std::wstring_view unit)
{
    out << platform::WideToUtf8(name);
    if (!unit.empty()) {
        out << '[' << platform::WideToUtf8(unit) << ']';
    }
}

void WriteFileTime(std::ostream& out, platform::FileTime time)
{
    WriteFileTime(out, platform::FileTimeToSystemTime(time));
}

void WriteFileTime(std::ostream& out, const platform::SystemTime& t)
{
    out << platform::FormatNarrow("%04d-%02d-%02d %02d:%02d:%02d.%03d", int{t.wYear}, int{t.wMonth}, int{t.wDay},
                                  int{t.wHour}, int{t.wMinute}, int{t.wSecond}, int{t.wMilliseconds});
}

std::ostream& operator<<(std::ostream& out, FillWidth fillWidth)
{
    // The fill character stays set on the stream, while the standard inserters put the width back
    // to 0 after the next value.
    out.fill(fillWidth.fill);
    out.width(fillWidth.width);
    return out;
}

}  // namespace utils
