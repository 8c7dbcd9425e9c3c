/*
 * Asks a connected socket for its peer's IPv4 address and port in host byte order, and turns such
 * an address into dotted text.
 */
#include "platform/PeerAddress.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

bool GetPeerAddressV4(int socketDescriptor, PeerAddressV4& out, int& errorCode)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getpeername(socketDescriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        errorCode = errno;
        return false;
    }
    // A peer of another family, such as IPv6, is refused before its bytes are taken as an IPv4
    // address.
    if (address.sin_family != AF_INET) {
        errorCode = EAFNOSUPPORT;
        return false;
    }
    out.address = ntohl(address.sin_addr.s_addr);
    out.port = ntohs(address.sin_port);
    errorCode = 0;
    return true;
}

std::string Ipv4Text(std::uint32_t address)
{
    in_addr in{};
    in.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &in, text, sizeof(text)) == nullptr) {
        return {};
    }
    return text;
}

}  // namespace platform
