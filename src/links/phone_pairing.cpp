/*
 * Makes and reads pairing codes and gathers what a phone needs to find this computer. A code and
 * port go into the QR text together with either the bind address or the addresses found on the
 * adapters. Typed codes pass through the normaliser, so spelling variants lead to the same key.
 */
#include "links/phone_pairing.h"

#include "links/phone_protocol.h"
#include "platform/environment.h"
#include "platform/host_name.h"
#include "platform/network_adapters.h"
#include "platform/udp_socket.h"

#include <cctype>
#include <sodium.h>

namespace zelt::links {

std::string newPairingCode()
{
    if (!phoneCryptoReady()) return {};
    std::string code;
    // 32 equals the alphabet's length, so each character is equally likely and eight of them carry
    // 40 random bits.
    for (int i = 0; i < 8; ++i) code.push_back(kPairingAlphabet[randombytes_uniform(32)]);
    return code;
}

std::string normalisePairingCode(std::string_view typed)
{
    std::string code;
    for (char raw : typed) {
        if (raw == '-' || raw == ' ') continue;
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
        // Runs after upper-casing, so small l and o are covered too: "o1lz-9abc" becomes
        // "011Z9ABC". A U is not in the alphabet and makes the whole code invalid.
        if (c == 'I' || c == 'L') c = '1';
        if (c == 'O') c = '0';
        if (kPairingAlphabet.find(c) == std::string_view::npos) return {};
        code.push_back(c);
    }
    return code.size() == 8 ? code : std::string();
}

std::vector<std::string> listNetworkAdapters()
{
    std::vector<std::string> lines;
    for (const platform::AdapterAddress& a : platform::listIpv4Adapters()) {
        std::string name = a.name.substr(0, 40);
        for (char& c : name)
            if (static_cast<unsigned char>(c) > 127) c = '?';
        lines.push_back(platform::ipv4Text(a.address) + "   (" + name + ")");
    }
    return lines;
}

std::vector<std::string> localIpv4Addresses()
{
    std::vector<std::string> withGateway, others;
    for (const platform::AdapterAddress& a : platform::listIpv4Adapters())
        (a.hasGateway ? withGateway : others).push_back(platform::ipv4Text(a.address));
    withGateway.insert(withGateway.end(), others.begin(), others.end());
    // Cut after merging, so addresses without a gateway are the first to go.
    if (withGateway.size() > 4) withGateway.resize(4);
    return withGateway;
}

std::string phoneQrPayload(const std::string& code, int port, const std::string& bindAddress)
{
    std::string text = "ZELTA1 " + code + " " + std::to_string(port);
    if (!bindAddress.empty()) return text + " " + bindAddress;
    for (const std::string& a : localIpv4Addresses()) text += " " + a;
    return text;
}

std::string phoneHostName()
{
    std::string name = platform::computerName();
    if (name.empty()) return "ZELTA";
    // At most 23 characters, well within kPhoneNameMax.
    return name.substr(0, 15) + " (ZELTA)";
}

std::string envText(const char* name) { return platform::environmentValue(name, 128).value_or(std::string()); }

}  // namespace zelt::links
