#pragma once
// The computer's IPv4 addresses, for the lines that tell a user which address to type into the phone app.
#include <cstdint>
#include <string>
#include <vector>

namespace zelt::platform {

struct AdapterAddress {
    std::uint32_t address = 0;  // host byte order
    std::string name;           // the interface name ("eth0", "wlp2s0")
    bool hasGateway = false;    // a route through a gateway leaves by this interface
};

// Interfaces that are up, not loopback, with their IPv4 unicast addresses, link-local 169.254.x.x left out.
std::vector<AdapterAddress> listIpv4Adapters();

}  // namespace zelt::platform
