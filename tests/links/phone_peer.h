#pragma once
// A phone on loopback for the link's tests: builds the app's datagrams, pairs, and reads the computer's replies.
#include "links/phone_link.h"
#include "links/phone_protocol.h"
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <optional>
#include <sodium.h>
#include <string>
#include <vector>

namespace zelt::test {

// A port that was free a moment ago.
inline int freeUdpPort()
{
    platform::UdpSocket probe;
    std::string error;
    probe.open(0, "127.0.0.1", error);
    return probe.localPort();
}

struct PhoneEventItem {
    std::uint16_t seq;
    std::uint8_t code;
};

class PhonePeer {
public:
    explicit PhonePeer(int linkPort) : to_{0x7F000001u, static_cast<std::uint16_t>(linkPort)}
    {
        std::string error;
        EXPECT_TRUE(socket_.open(0, "127.0.0.1", error)) << error;
    }

    void send(const std::string& bytes)
    {
        std::string error;
        EXPECT_TRUE(socket_.sendTo(bytes.data(), bytes.size(), to_, error)) << error;
    }
    // The next datagram of the given type within the time, others skipped.
    std::optional<std::string> receive(char type, int timeoutMs = 1000)
    {
        std::string bytes, error;
        platform::Ipv4Endpoint from;
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            while (socket_.receive(bytes, from, error))
                if (bytes.size() >= 12 && bytes[5] == type) return bytes;
            socket_.waitReadable(10);
        }
        return std::nullopt;
    }
    void drain()
    {
        std::string bytes, error;
        platform::Ipv4Endpoint from;
        while (socket_.receive(bytes, from, error)) {
        }
    }

    static std::string helloBytes(const std::string& code, const links::PhoneNonce& nonce, const std::string& name)
    {
        std::string p = links::phonePacketHeader('H', 0);
        p.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
        p.push_back(static_cast<char>(name.size()));
        p += name;
        links::appendPhoneTag(p, links::phonePairingKey(code));
        return p;
    }
    // Sends a hello with a fresh nonce and takes the session key from the welcome; false when none came.
    bool pair(const std::string& code, const std::string& name = "Pixel")
    {
        links::PhoneNonce nonce;
        randombytes_buf(nonce.data(), nonce.size());
        lastHello_ = helloBytes(code, nonce, name);
        send(lastHello_);
        auto w = receive('W');
        if (!w || w->size() < 61) return false;
        links::PhoneNonce computer;
        std::memcpy(computer.data(), w->data() + 28, 16);
        key_ = links::phoneSessionKey(links::phonePairingKey(code), nonce, computer);
        // The first state makes the session the connected one.
        return true;
    }

    std::string stateBytes(std::uint32_t counter, const links::PhoneState& s, const std::vector<PhoneEventItem>& events,
                           const links::PhoneKey* key = nullptr) const
    {
        std::string p = links::phonePacketHeader('S', counter);
        links::appendU32(p, s.flags);
        for (float f : {s.tiltForward, s.tiltSide, s.tiltTwist, s.heading, s.pitch, s.dragX, s.dragY, s.panX, s.panY, s.zoom})
            links::appendF32(p, f);
        p.push_back(static_cast<char>(events.size()));
        for (const PhoneEventItem& e : events) {
            links::appendU16(p, e.seq);
            p.push_back(static_cast<char>(e.code));
        }
        links::appendPhoneTag(p, key ? *key : key_);
        return p;
    }
    std::string sessionBytes(char type, std::uint32_t counter, const std::string& body) const
    {
        std::string p = links::phonePacketHeader(type, counter) + body;
        links::appendPhoneTag(p, key_);
        return p;
    }

    const links::PhoneKey& key() const { return key_; }
    const std::string& lastHello() const { return lastHello_; }
    std::uint16_t port() const { return socket_.localPort(); }

private:
    platform::UdpSocket socket_;
    platform::Ipv4Endpoint to_;
    links::PhoneKey key_{};
    std::string lastHello_;
};

// Waits until the link's counters reach the sums (the receive thread handles datagrams on its own time).
inline links::PhoneLinkStatus waitForCounts(std::uint64_t taken, std::uint64_t refused)
{
    links::PhoneLinkStatus s;
    for (int i = 0; i < 200; ++i) {
        s = links::phoneLinkStatus();
        if (s.packetsTaken >= taken && s.packetsRefused >= refused) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return s;
}

}  // namespace zelt::test
