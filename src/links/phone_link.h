#pragma once
// The phone link service: one process-wide UDP link with its receive thread, the state it shares with the UI
// thread under the link mutex, and the accessors through which the UI thread takes the phone's input and hands
// back what the phone is to see. Keys and pairing codes stay inside; nothing here writes them anywhere.
#include "links/phone_protocol.h"
#include "platform/udp_socket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelt::links {

inline constexpr int kPhoneDefaultPort = 47820;
inline constexpr std::size_t kPhoneReceiveBuffer = 2048;
inline constexpr std::size_t kPhoneEventQueueMax = 256;
inline constexpr std::size_t kPhoneHelloMemory = 256;

// The window's copy of the link.
struct PhoneLinkStatus {
    bool running = false;
    int port = kPhoneDefaultPort;
    std::string bindAddress;
    bool connected = false;  // connected and heard from within 3 s
    std::string phoneName;
    std::string phoneAddress;
    double contactAge = 0;
    std::uint64_t packetsTaken = 0;
    std::uint64_t packetsRefused = 0;
    std::string lastRefusal;
    std::string listenError;
};

// Closes any open link and opens a new one; true when the socket is bound and the receive thread runs. A port
// outside 1..65535 means 47820; a bind address that is not dotted IPv4 binds all interfaces.
bool openPhoneLink(int port, const std::string& bindAddress, const std::string& code, const std::string& hostName);
// Wakes and joins the receive thread, then closes the socket and ends the session. Harmless when closed.
void closePhoneLink();
void stopPhoneLink();
PhoneLinkStatus phoneLinkStatus();
// Ends the session at once; the phone is not told.
void disconnectPhone();

// UI thread. A fresh state (connected, a state stored, contact under 3 s): the state, the queued event codes in
// arrival order and the session count, and true. The queue is empty afterwards either way.
bool takePhoneState(PhoneState& state, std::vector<std::uint8_t>& events, std::uint64_t& sessionCount);
// The eye position (millimetres) when it is at most 0.5 s old.
bool takePhoneEye(float eye[3]);
void setPhoneAckState(const PhoneAckValues& values);
// The 86-byte body of the window geometry datagram.
void setPhoneText(std::string payload);
void setPhonePreview(std::uint32_t listId, std::vector<std::string> chunks);

// One received datagram from an IPv4 sender (the receive thread's entry; takes the link mutex).
void handlePhonePacket(const std::uint8_t* data, std::size_t length, const platform::Ipv4Endpoint& from);

// A steady clock in seconds.
double monotonicSeconds();
// Called (from the receive thread) whenever a datagram changes what the UI thread shows.
void setPhoneWakeCallback(std::function<void()> wake);
// Tests replace the clock the link reads; an empty function restores the steady clock.
void setPhoneClockForTests(std::function<double()> clock);

}  // namespace zelt::links
