#include "platform/network_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace zelt::platform {

std::vector<AdapterAddress> listIpv4Adapters()
{
    std::vector<AdapterAddress> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        std::uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
        if ((a >> 16) == ((169u << 8) | 254u)) continue;
        out.push_back({a, it->ifa_name ? it->ifa_name : ""});
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace zelt::platform
