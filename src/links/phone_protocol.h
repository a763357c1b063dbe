#pragma once
// The phone link's datagrams: a 12-byte header ("ZTPH", version 1, a type letter, two zero bytes, a counter),
// little-endian fields without padding, and a 16-byte tag (the first half of HMAC-SHA-256) at the end of every
// datagram that carries one. Keys: the pairing key from the pairing code, and per session a key derived from
// both sides' nonces.
#include "platform/udp_socket.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelt::links {

using PhoneKey = std::array<std::uint8_t, 32>;
using PhoneNonce = std::array<std::uint8_t, 16>;

inline constexpr std::size_t kPhoneHeaderSize = 12;
inline constexpr std::size_t kPhoneTagSize = 16;
inline constexpr std::size_t kPhoneNameMax = 60;
inline constexpr std::uint8_t kPhoneProtocolVersion = 1;

// Modes the phone has switched on (the flags word of its state).
enum PhoneFlag : std::uint32_t {
    TiltTurn = 1u << 0,
    TiltMove = 1u << 1,
    Aim = 1u << 2,
    Cursor3d = 1u << 3,
    CursorSnap = 1u << 4,
    Look = 1u << 5,
    Window = 1u << 6,
    HeadTrack = 1u << 7,
};

// Buttons of the phone, as event codes.
enum PhoneEvent : std::uint8_t {
    FrameClouds = 1,
    ViewTop = 2,
    ViewFront = 3,
    ViewIso = 4,
    ToggleOrtho = 5,
    Escape = 6,
    Enter = 7,
    Undo = 8,
    MouseDown = 9,
    MouseUp = 10,
    Redo = 11,
    PlacePoint = 12,
    SnapCursor = 13,
    CenterCursor = 14,
    RecenterHead = 15,
};

// The phone's latest state ("S"), NaN and infinities stored as 0.
struct PhoneState {
    std::uint32_t flags = 0;
    float tiltForward = 0, tiltSide = 0, tiltTwist = 0;
    float heading = 0, pitch = 0;
    float dragX = 0, dragY = 0, panX = 0, panY = 0;
    float zoom = 0;
};

// What the next acknowledgement ("A") reports.
struct PhoneAckValues {
    std::uint8_t flags = 0;
    float aimX = -1, aimY = -1;
    double cursor[3] = {0, 0, 0};
    float placedDistance = -1;
    std::uint8_t placedCount = 0;
};

std::string phonePacketHeader(char type, std::uint32_t counter);
void appendU16(std::string& bytes, std::uint16_t value);
void appendU32(std::string& bytes, std::uint32_t value);
void appendF32(std::string& bytes, float value);
void appendF64(std::string& bytes, double value);
std::uint16_t readU16(const std::uint8_t* place);
std::uint32_t readU32(const std::uint8_t* place);
float readF32(const std::uint8_t* place);
// The float32 at the place, or 0 when it is NaN or infinite.
float finiteOrZero(const std::uint8_t* place);

void appendPhoneTag(std::string& bytes, const PhoneKey& key);
// At least 28 bytes, and the last 16 are the tag of the rest under the key (compared in constant time).
bool phoneTagValid(const std::uint8_t* data, std::size_t length, const PhoneKey& key);

// SHA-256 of the pairing label and the 8 characters of the normalised code.
PhoneKey phonePairingKey(std::string_view code);
// HMAC-SHA-256 under the pairing key of the session label, the phone's nonce and the computer's nonce.
PhoneKey phoneSessionKey(const PhoneKey& pairingKey, const PhoneNonce& phoneNonce, const PhoneNonce& computerNonce);

// "192.168.1.20:47820"
std::string phoneAddressText(const platform::Ipv4Endpoint& address);

// Starts the crypto library; false when it cannot start.
bool phoneCryptoReady();

}  // namespace zelt::links
