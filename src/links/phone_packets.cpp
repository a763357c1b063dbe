// What each received datagram does to the link: discovery, hello, and the session datagrams of the phone.
#include "links/phone_link.h"

#include "links/phone_link_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sodium.h>

namespace zelt::links {

using detail::PhoneLink;

namespace {

// Both the refill rate and the largest burst: ten answers at once, then one for each tenth of a
// second.
constexpr double kDiscoveryPerSecond = 10;

// Returns void so that callers can leave with "return refuse(...)". An empty text still counts the
// refusal but keeps the previous message. The caller holds the link mutex.
void refuse(PhoneLink& link, std::string text)
{
    ++link.packetsRefused;
    if (!text.empty()) link.lastRefusal = std::move(text);
}

// Senders on the local networks only: loopback, the private ranges and link-local.
bool privateSender(std::uint32_t a)
{
    // The address carries its first octet in the top byte. The 172 test compares the top 12 bits:
    // (172 << 4) | 1 is 2753, which matches 172.16 to 172.31, while 172.32 gives 2754.
    return (a >> 24) == 127 || (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1u) || (a >> 16) == ((192u << 8) | 168u) ||
           (a >> 16) == ((169u << 8) | 254u);
}

void discovery(PhoneLink& link, const std::uint8_t* data, std::size_t length, const platform::Ipv4Endpoint& from)
{
    // The reply is longer than the request and names this computer: it goes to local senders only, at a
    // bounded rate, so the link cannot be used to reflect traffic at someone else.
    if (length < 20 || !privateSender(from.address)) return;
    double t = detail::now();
    // A token bucket: 3 tokens left and 0.25 s gone by give 5.5. The first request finds the
    // refill time at -100, so it starts with the full ten.
    link.discoveryTokens = std::min(kDiscoveryPerSecond, link.discoveryTokens + (t - link.discoveryRefill) * kDiscoveryPerSecond);
    link.discoveryRefill = t;
    // The refill time is already stored here, yet nothing is lost, because the tokens keep their
    // fractions while requests arrive faster than the rate.
    if (link.discoveryTokens < 1) return;
    link.discoveryTokens -= 1;
    std::string p = phonePacketHeader('d', 0);
    // The reply echoes bytes 12 to 19 of the request, which the 20-byte check above guarantees,
    // and carries no tag.
    p.append(reinterpret_cast<const char*>(data + 12), 8);
    appendU16(p, static_cast<std::uint16_t>(link.port));
    std::string name = link.hostName.substr(0, kPhoneNameMax);
    p.push_back(static_cast<char>(name.size()));
    p += name;
    detail::sendLocked(link, p, from);
}

// Answers a phone that knows the pairing code with a fresh nonce and parks the resulting session
// in the pending slot. The connected session is not touched here; authentic() makes the switch.
void hello(PhoneLink& link, const std::uint8_t* data, std::size_t length, const platform::Ipv4Endpoint& from)
{
    const std::string address = phoneAddressText(from);
    // 45 is the header (12), nonce (16), name length (1) and tag (16), so a 5-byte name needs 50
    // bytes. The test against 29 must come first, since it makes data[28] readable.
    if (length < 29 || length < 45u + data[28]) return refuse(link, "a malformed hello from " + address);
    if (!phoneTagValid(data, length, link.pairingKey))
        return refuse(link, "a phone at " + address + " tried a wrong pairing code");
    PhoneNonce phoneNonce;
    std::memcpy(phoneNonce.data(), data + 12, phoneNonce.size());
    // Looked up only after the tag has passed, so a sender without the pairing key cannot push
    // remembered nonces out of the list.
    if (std::find(link.helloNonces.begin(), link.helloNonces.end(), phoneNonce) != link.helloNonces.end())
        return refuse(link, "a repeated hello from " + address + " (dropped)");
    link.helloNonces.push_back(phoneNonce);
    if (link.helloNonces.size() > kPhoneHelloMemory) link.helloNonces.pop_front();

    PhoneNonce computerNonce;
    randombytes_buf(computerNonce.data(), computerNonce.size());
    // There is one pending slot: a newer hello replaces an older one that was never used.
    detail::PendingSession& s = link.pending;
    s.present = true;
    s.sessionKey = phoneSessionKey(link.pairingKey, phoneNonce, computerNonce);
    s.phoneAddress = from;
    s.phoneName.clear();
    for (std::size_t i = 0; i < data[28] && s.phoneName.size() < kPhoneNameMax; ++i) {
        std::uint8_t c = data[29 + i];
        // Drops control characters but keeps bytes above 127, so UTF-8 names survive.
        if (c >= 32 && c != 127) s.phoneName.push_back(static_cast<char>(c));
    }
    ++link.packetsTaken;
    link.lastRefusal.clear();

    // The phone needs the computer's nonce to derive the session key, so this answer is tagged
    // with the pairing key, which both sides already hold.
    std::string p = phonePacketHeader('W', 0);
    p.append(reinterpret_cast<const char*>(phoneNonce.data()), phoneNonce.size());
    p.append(reinterpret_cast<const char*>(computerNonce.data()), computerNonce.size());
    std::string name = link.hostName.substr(0, kPhoneNameMax);
    p.push_back(static_cast<char>(name.size()));
    p += name;
    appendPhoneTag(p, link.pairingKey);
    detail::sendLocked(link, p, from);
    detail::wakeUi(link);
}

// The session the datagram belongs to: the connected one, or the pending one, which then takes over.
bool authentic(PhoneLink& link, const std::uint8_t* data, std::size_t length, double t)
{
    // The connected key is tried first, so a waiting hello changes nothing while the current phone
    // keeps talking.
    if (link.session.connected && phoneTagValid(data, length, link.session.sessionKey)) return true;
    if (!link.pending.present || !phoneTagValid(data, length, link.pending.sessionKey)) return false;
    detail::PendingSession p = std::move(link.pending);
    link.pending = {};
    // A fresh record puts the counter back to 0 and forgets the event numbers, as the new session
    // counts from its own start.
    link.session = detail::PhoneSession{};
    link.session.connected = true;
    link.session.sessionKey = p.sessionKey;
    link.session.phoneAddress = p.phoneAddress;
    link.session.phoneName = std::move(p.phoneName);
    link.session.lastContact = t;
    ++link.sessionCount;
    // Button presses queued by the previous session must not act in the new one.
    link.events.clear();
    return true;
}

void state(PhoneLink& link, const std::uint8_t* data, std::size_t length, double t)
{
    // 73 is the header (12), the flags and ten floats (44), the event count (1) and the tag (16).
    // Each event adds 3 bytes, so two events need 79.
    if (length < 73 || length < 73u + 3u * data[56]) return refuse(link, "a short state packet");
    detail::PhoneSession& s = link.session;
    bool newEvents = false;
    for (std::size_t i = 0; i < data[56]; ++i) {
        const std::uint8_t* e = data + 57 + 3 * i;
        std::uint16_t seq = readU16(e);
        // The signed 16-bit difference survives wrap-around: after 65535, number 2 is 3 ahead and
        // is taken, while 65534 is -1 and is skipped. An event repeated in later packets is thus
        // queued once.
        if (s.eventSeqSeen && static_cast<std::int16_t>(static_cast<std::uint16_t>(seq - s.lastEventSeq)) <= 0) continue;
        s.eventSeqSeen = true;
        s.lastEventSeq = seq;
        newEvents = true;
        // With the queue full the code is dropped for good, because its number already counts as
        // seen.
        if (link.events.size() < kPhoneEventQueueMax) link.events.push_back(e[2]);
    }
    PhoneState st;
    st.flags = readU32(data + 12);
    st.tiltForward = finiteOrZero(data + 16);
    st.tiltSide = finiteOrZero(data + 20);
    st.tiltTwist = finiteOrZero(data + 24);
    // The order here is the order on the wire, four bytes apart from offset 28; zoom ends at 56,
    // where the event count sits.
    float* rest[] = {&st.heading, &st.pitch, &st.dragX, &st.dragY, &st.panX, &st.panY, &st.zoom};
    for (int i = 0; i < 7; ++i) *rest[i] = finiteOrZero(data + 28 + 4 * i);
    bool first = !s.haveState;
    s.state = st;
    s.haveState = true;
    // A first state or a new event is acknowledged at once; plain movement waits until 0.1 s after
    // the last acknowledgement.
    if (first || newEvents || t - s.lastAckSent >= 0.1) detail::sendPhoneAck(link);
    detail::wakeUi(link);
}

void query(PhoneLink& link, const std::uint8_t* data, std::size_t length)
{
    // The header (12), list id (4), count (1) and tag (16) make 33, so the count at data[16] is
    // readable.
    if (length < 33) return;
    // A count of 200 is treated as 64, which bounds the datagrams one query can cause.
    std::size_t m = std::min<std::size_t>(data[16], 64);
    std::uint32_t listId = readU32(data + 12);
    // A query for a list that has since been replaced gets no answer, so chunks of two lists are
    // never mixed under one id.
    if (listId != link.previewListId || length < 33 + 4 * m) return;
    for (std::size_t j = 0; j < m; ++j) {
        std::uint32_t index = readU32(data + 17 + 4 * j);
        // An index past the end is skipped, and the other indices are still answered.
        if (index >= link.previewChunks.size()) continue;
        std::string p = phonePacketHeader('P', 0);
        appendU32(p, listId);
        appendU32(p, index);
        p += link.previewChunks[index];
        appendPhoneTag(p, link.session.sessionKey);
        detail::sendLocked(link, p, link.session.phoneAddress);
    }
}

void sessionDatagram(PhoneLink& link, char type, const std::uint8_t* data, std::size_t length,
                     const platform::Ipv4Endpoint& from)
{
    const bool counted = type == 'S' || type == 'B';
    double t = detail::now();
    // The tag is checked before the counter is read, so a forged datagram cannot push lastCounter
    // ahead and shut the real phone out.
    if (!authentic(link, data, length, t))
        return refuse(link, counted ? "a packet from " + phoneAddressText(from) + " that is not from the connected phone"
                                    : std::string());
    std::uint32_t counter = readU32(data + 8);
    // Counters must rise strictly: after 7, a late 5 is dropped. A new session starts at 0, so its
    // first datagram needs at least 1.
    if (counter <= link.session.lastCounter) {
        if (counted) refuse(link, "an old or repeated packet (dropped)");
        return;
    }
    link.session.lastCounter = counter;
    // Replies follow the phone when its address or port changes in mid-session.
    link.session.phoneAddress = from;
    link.session.lastContact = t;
    if (counted) ++link.packetsTaken;
    switch (type) {
    case 'S': state(link, data, length, t); break;
    case 'B':
        // The key stays in the record, but authentic() ignores it while connected is false.
        link.session.connected = false;
        link.events.clear();
        detail::wakeUi(link);
        break;
    case 'E':
        if (length >= 41) {
            // A zero byte means no position came with it: the old one stays and ages by eyeTime.
            if (data[12] != 0) {
                for (int i = 0; i < 3; ++i) link.eye[i] = finiteOrZero(data + 13 + 4 * i);
                link.eyeTime = t;
            }
            detail::wakeUi(link);
        }
        break;
    // Only 'Q' arrives here, as handlePhonePacket passes on just S, B, E and Q.
    default: query(link, data, length); break;
    }
}

}  // namespace

void handlePhonePacket(const std::uint8_t* data, std::size_t length, const platform::Ipv4Endpoint& from)
{
    // Foreign datagrams are dropped before the mutex is taken and without being counted. The
    // length test comes first because the rest reads the header.
    if (length < kPhoneHeaderSize || std::memcmp(data, "ZTPH", 4) != 0 || data[4] != kPhoneProtocolVersion) return;
    PhoneLink& link = detail::phoneLink();
    std::lock_guard lock(link.mutex);
    switch (static_cast<char>(data[5])) {
    case 'D': discovery(link, data, length, from); break;
    case 'H': hello(link, data, length, from); break;
    case 'S':
    case 'B':
    case 'E':
    case 'Q': sessionDatagram(link, static_cast<char>(data[5]), data, length, from); break;
    default: break;
    }
}

}  // namespace zelt::links
