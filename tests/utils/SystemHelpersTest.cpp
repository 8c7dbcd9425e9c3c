/*
 * Checks small helpers for GUID text, byte swaps, CSV fields, time stamps, padding and socket peer
 * addresses. The writers go to string streams so that exact bytes can be compared, and the peer
 * address is read from a real loopback connection made with plain POSIX calls.
 */
#include "utils/SystemHelpers.hpp"
#include "utils/UtilsError.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <system_error>
#include <vector>

namespace {

TEST(SystemHelpersTest, GuidText)
{
    utils::Guid guid;
    guid.data1 = 0x381b4222;
    guid.data2 = 0xf694;
    guid.data3 = 0x41f0;
    // The first two bytes form the fourth group, 9685, and the other six the last group.
    guid.data4 = {0x96, 0x85, 0xff, 0x5b, 0xb2, 0x60, 0xdf, 0x2e};
    EXPECT_EQ(utils::GuidToText(guid), L"{381B4222-F694-41F0-9685-FF5BB260DF2E}");
    EXPECT_EQ(utils::GuidToText(utils::Guid{}), L"{00000000-0000-0000-0000-000000000000}");
}

TEST(SystemHelpersTest, ByteSwaps)
{
    EXPECT_EQ(utils::SwapBytes32(0x11223344u), 0x44332211u);
    std::vector<std::int32_t> ints{0x01020304, -2};
    utils::SwapBytes32(ints);
    // In memory -2 is FFFFFFFE, which swaps to FEFFFFFF.
    EXPECT_EQ(ints, (std::vector<std::int32_t>{0x04030201, static_cast<std::int32_t>(0xFEFFFFFFu)}));
    std::vector<float> floats{1.0f};
    utils::SwapBytes32(floats);
    std::uint32_t bits = 0;
    std::memcpy(&bits, floats.data(), 4);
    // The bits of 1.0f are 3F800000, so swapped they read 0000803F; memcpy takes them over without
    // a numeric conversion.
    EXPECT_EQ(bits, 0x0000803Fu);
    std::vector<std::uint32_t> none;
    utils::SwapBytes32(none);
    EXPECT_TRUE(none.empty());
}

TEST(SystemHelpersTest, CsvWriters)
{
    std::ostringstream out;
    utils::WriteNameWithUnit(out, L"Velocity", L"mm/s");
    out << ';';
    utils::WriteNameWithUnit(out, L"Čas", L"");
    out << ';';
    utils::WriteNameWithUnit(out, L"T", L"°C");
    // An empty unit leaves out the brackets. The literals are split because the letters a and C
    // are hex digits and would otherwise be taken into the escape before them.
    EXPECT_EQ(out.str(), "Velocity[mm/s];\xC4\x8C" "as;T[\xC2\xB0" "C]");

    platform::SystemTime st;
    st.wYear = 2021;
    st.wMonth = 3;
    st.wDay = 4;
    st.wHour = 5;
    st.wMinute = 6;
    st.wSecond = 7;
    st.wMilliseconds = 89;
    platform::FileTime ft;
    ASSERT_TRUE(platform::SystemTimeToFileTime(st, ft));
    std::ostringstream stamp;
    utils::WriteFileTime(stamp, ft);
    stamp << '|';
    utils::WriteFileTime(stamp, st);
    EXPECT_EQ(stamp.str(), "2021-03-04 05:06:07.089|2021-03-04 05:06:07.089");

    std::ostringstream padded;
    // The width holds for the next output only, so the bar between the two is not padded.
    padded << utils::FillWidth{'0', 3} << 7 << '|' << utils::FillWidth{'*', 4} << "ab";
    EXPECT_EQ(padded.str(), "007|**ab");
}

TEST(SystemHelpersTest, PeerAddressOfClosedSocket)
{
    // For the same bad descriptor the text helper returns a placeholder, while GetPeerAddress
    // throws.
    EXPECT_EQ(utils::GetPeerAddressText(-1), L"???");
    platform::PeerAddressV4 address;
    EXPECT_THROW(utils::GetPeerAddress(-1, address), utils::UtilsErrorWinError);
}

TEST(SystemHelpersTest, PeerAddressOfLoopbackConnection)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof(address);
    // The bind used port 0, so the port to connect to has to be read back.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    EXPECT_EQ(utils::GetPeerAddressText(client), L"127.0.0.1");
    platform::PeerAddressV4 peer;
    utils::GetPeerAddress(client, peer);
    EXPECT_EQ(peer.address, 0x7F000001u);
    EXPECT_EQ(peer.port, ntohs(address.sin_port));
    close(client);
    close(listener);
}

}  // namespace
