/*
 * Builds and reads the link's datagrams and derives the keys that authenticate them. A sender
 * starts with the header, appends its fields and adds the tag last; a receiver checks the tag
 * before it relies on the fields. The pairing key comes from the code alone, and the session key
 * from that key and both nonces.
 */
#include "links/phone_protocol.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <sodium.h>

namespace zelt::links {

namespace {
// Both labels are fixed by the phone app, which derives the same keys.
constexpr std::string_view kPairingLabel = "ZELTA phone pairing";  // 19 bytes
constexpr std::string_view kSessionLabel = "session";              // 7 bytes
// A changed label would silently give keys the phone does not share, so its length is pinned at
// compile time.
static_assert(kPairingLabel.size() == 19 && kSessionLabel.size() == 7);
}  // namespace

// sodium_init returns 1 when the library is already running, so repeated calls also succeed.
bool phoneCryptoReady() { return sodium_init() >= 0; }

std::string phonePacketHeader(char type, std::uint32_t counter)
{
    std::string h = "ZTPH";
    h.push_back(static_cast<char>(kPhoneProtocolVersion));
    h.push_back(type);
    appendU16(h, 0);
    appendU32(h, counter);
    return h;
}

void appendU16(std::string& bytes, std::uint16_t value)
{
    // Low byte first: 47820 is 0xBACC and goes out as CC BA.
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
}

void appendU32(std::string& bytes, std::uint32_t value)
{
    // Shifting instead of copying memory gives the same bytes on a machine of either byte order.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void appendF32(std::string& bytes, float value) { appendU32(bytes, std::bit_cast<std::uint32_t>(value)); }

void appendF64(std::string& bytes, double value)
{
    std::uint64_t v = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint16_t readU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t readU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

float readF32(const std::uint8_t* p) { return std::bit_cast<float>(readU32(p)); }

float finiteOrZero(const std::uint8_t* place)
{
    float v = readF32(place);
    return std::isfinite(v) ? v : 0.0f;
}

namespace {
std::array<std::uint8_t, crypto_auth_hmacsha256_BYTES> hmac(const PhoneKey& key, const void* data, std::size_t length)
{
    std::array<std::uint8_t, crypto_auth_hmacsha256_BYTES> out{};
    crypto_auth_hmacsha256_state state;
    // The streaming calls are used because they take the key's length as an argument.
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, static_cast<const unsigned char*>(data), length);
    crypto_auth_hmacsha256_final(&state, out.data());
    // The state is derived from the key, so it is wiped before its stack space is reused.
    sodium_memzero(&state, sizeof state);
    return out;
}
}  // namespace

void appendPhoneTag(std::string& bytes, const PhoneKey& key)
{
    // Covers all bytes so far, header and counter included, so it must be the last thing appended.
    // Only the first 16 of the 32 bytes are sent.
    auto mac = hmac(key, bytes.data(), bytes.size());
    bytes.append(reinterpret_cast<const char*>(mac.data()), kPhoneTagSize);
}

bool phoneTagValid(const std::uint8_t* data, std::size_t length, const PhoneKey& key)
{
    // Also keeps the subtraction below from wrapping round on a short datagram.
    if (length < kPhoneHeaderSize + kPhoneTagSize) return false;
    auto mac = hmac(key, data, length - kPhoneTagSize);
    return sodium_memcmp(mac.data(), data + length - kPhoneTagSize, kPhoneTagSize) == 0;
}

PhoneKey phonePairingKey(std::string_view code)
{
    PhoneKey key{};
    std::string input(kPairingLabel);
    input.append(code);
    crypto_hash_sha256(key.data(), reinterpret_cast<const unsigned char*>(input.data()), input.size());
    // The buffer holds the pairing code in plain text.
    sodium_memzero(input.data(), input.size());
    return key;
}

PhoneKey phoneSessionKey(const PhoneKey& pairingKey, const PhoneNonce& phoneNonce, const PhoneNonce& computerNonce)
{
    // The parts have fixed lengths (7, 16 and 16 bytes), so they need no separators. The phone's
    // nonce comes first on both sides; swapping them would give another key.
    std::string input(kSessionLabel);
    input.append(reinterpret_cast<const char*>(phoneNonce.data()), phoneNonce.size());
    input.append(reinterpret_cast<const char*>(computerNonce.data()), computerNonce.size());
    auto mac = hmac(pairingKey, input.data(), input.size());
    PhoneKey key{};
    std::memcpy(key.data(), mac.data(), key.size());
    return key;
}

std::string phoneAddressText(const platform::Ipv4Endpoint& address) { return address.text(); }

}  // namespace zelt::links
