/*
 * Lists the IPv4 addresses of the machine from getifaddrs and turns each address and mask into
 * dotted text. An interface with two IPv4 addresses gives two entries of the same name.
 */
#include "platform/NetworkInterfaces.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace platform {

namespace {

std::string DottedText(const sockaddr* address)
{
    if (address == nullptr || address->sa_family != AF_INET) {
        return {};
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
    if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) == nullptr) {
        return {};
    }
    return text;
}

}  // namespace

std::vector<Ipv4Interface> ListIpv4Interfaces()
{
    std::vector<Ipv4Interface> list;
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0) {
        return list;
    }
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
        // An entry may have no address, and the same interface can also appear with other address
        // families; both kinds are passed over.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        list.push_back({entry->ifa_name != nullptr ? entry->ifa_name : "", DottedText(entry->ifa_addr),
                        DottedText(entry->ifa_netmask)});
    }
    freeifaddrs(first);
    return list;
}

}  // namespace platform
