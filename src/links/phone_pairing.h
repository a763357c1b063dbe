#pragma once
// Pairing codes (8 characters of Crockford's Base32 alphabet), the pairing QR text, this computer's addresses
// and display name as the phone is shown them.
#include <string>
#include <string_view>
#include <vector>

namespace zelt::links {

inline constexpr std::string_view kPairingAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// A fresh random code; empty when the crypto library cannot start.
std::string newPairingCode();
// Dashes and spaces skipped, upper case, I and L read as 1 and O as 0; exactly 8 alphabet characters, else empty.
std::string normalisePairingCode(std::string_view typed);

// "192.168.1.20   (wlan0)" for each usable IPv4 address.
std::vector<std::string> listNetworkAdapters();
// Up to 4 dotted addresses, those of adapters with a gateway first.
std::vector<std::string> localIpv4Addresses();
// "ZELTA1 CODE PORT" then the bind address, or else each local address.
std::string phoneQrPayload(const std::string& code, int port, const std::string& bindAddress);
// The computer name (at most 15 characters) and " (ZELTA)"; "ZELTA" when there is no name.
std::string phoneHostName();
// The variable's value; empty when unset or 128 characters or longer.
std::string envText(const char* name);

}  // namespace zelt::links
