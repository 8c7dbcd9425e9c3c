#pragma once

#include <string>
#include <vector>

// The machine's IPv4 interface addresses, as the system lists them.
namespace platform {

struct Ipv4Interface {
    std::string name;
    std::string address;  // dotted text
    std::string mask;     // dotted text
};

// In the system's order; empty when the list cannot be read.
std::vector<Ipv4Interface> ListIpv4Interfaces();

}  // namespace platform
