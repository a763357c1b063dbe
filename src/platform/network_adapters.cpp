#include "platform/network_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <fstream>
#include <set>
#include <sstream>

namespace zelt::platform {

namespace {

// Interfaces named by a gateway route in the kernel's IPv4 routing table.
std::set<std::string> interfacesWithGateway()
{
    std::set<std::string> out;
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // column titles
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway;
        unsigned flags = 0;
        if (fields >> iface >> destination >> gateway >> std::hex >> flags && (flags & 0x2u) && gateway != "00000000")
            out.insert(iface);
    }
    return out;
}

}  // namespace

std::vector<AdapterAddress> listIpv4Adapters()
{
    std::vector<AdapterAddress> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    const std::set<std::string> gateways = interfacesWithGateway();
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        std::uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
        if ((a >> 16) == ((169u << 8) | 254u)) continue;
        std::string name = it->ifa_name ? it->ifa_name : "";
        bool gateway = gateways.count(name) != 0;
        out.push_back({a, std::move(name), gateway});
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace zelt::platform
