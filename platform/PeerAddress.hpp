#pragma once

#include <cstdint>
#include <string>

// The IPv4 address of the peer of a connected socket (getpeername), for the logs of the servers.
namespace platform {

struct PeerAddressV4 {
    std::uint32_t address = 0;  // host byte order: 127.0.0.1 is 0x7F000001
    std::uint16_t port = 0;     // host byte order
};

// False with errno's code in `errorCode` when the descriptor has no IPv4 peer.
bool GetPeerAddressV4(int socketDescriptor, PeerAddressV4& out, int& errorCode);
// Dotted form "a.b.c.d".
std::string Ipv4Text(std::uint32_t address);

}  // namespace platform
