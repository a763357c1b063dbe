#pragma once
// The phone link's shared record, for the link's own sources only (the service and the datagram handler).
#include "links/phone_link.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace zelt::links::detail {

struct PhoneSession {
    bool connected = false;
    PhoneKey sessionKey{};
    std::uint32_t lastCounter = 0;
    std::uint16_t lastEventSeq = 0;
    bool eventSeqSeen = false;
    platform::Ipv4Endpoint phoneAddress;
    std::string phoneName;
    double lastContact = 0;
    double lastAckSent = -100;
    bool haveState = false;
    PhoneState state;
};

// A hello that passed: its session takes over only when the phone first speaks under the new key, so a hello
// replayed from an old recording cannot throw the connected phone off.
struct PendingSession {
    bool present = false;
    PhoneKey sessionKey{};
    platform::Ipv4Endpoint phoneAddress;
    std::string phoneName;
};

struct PhoneLink {
    std::mutex mutex;
    platform::UdpSocket socket;
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
    std::thread thread;

    int port = kPhoneDefaultPort;
    std::string bindAddress;
    std::string hostName;
    PhoneKey pairingKey{};
    std::uint64_t packetsTaken = 0;
    std::uint64_t packetsRefused = 0;
    std::string lastRefusal;
    std::string listenError;
    std::deque<PhoneNonce> helloNonces;
    std::uint64_t sessionCount = 0;
    PhoneSession session;
    PendingSession pending;
    std::deque<std::uint8_t> events;
    float eye[3] = {0, 0, 0};
    double eyeTime = -100;
    PhoneAckValues ack;
    std::string windowPayload;
    double lastWindowSent = -100;
    std::uint32_t previewListId = 0;
    std::vector<std::string> previewChunks;
    // Discovery answers left in this second's allowance, and when it was last refilled.
    double discoveryTokens = 0;
    double discoveryRefill = -100;

    std::function<void()> wake;

    // A link still open when the process ends is closed the same way: woken, joined, then the socket goes.
    ~PhoneLink()
    {
        stop = true;
        socket.interrupt();
        if (thread.joinable()) thread.join();
    }
};

PhoneLink& phoneLink();
double now();
// With the mutex held: send one datagram to an address (a failed send is ignored).
void sendLocked(PhoneLink& link, const std::string& bytes, const platform::Ipv4Endpoint& to);
void sendPhoneAck(PhoneLink& link);
void wakeUi(PhoneLink& link);
void resetSessionLocked(PhoneLink& link);

}  // namespace zelt::links::detail
