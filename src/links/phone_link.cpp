/*
 * Runs the phone's socket on a thread of its own and hands the latest state to the rest of the
 * program. openPhoneLink prepares the shared PhoneLink, opens the socket and starts receiveThread,
 * which passes packets to handlePhonePacket and sends acknowledgements and window data back. The
 * take and set functions exchange data with that thread under link.mutex, without waiting for the
 * network. closePhoneLink stops the thread before it closes the socket and clears the session.
 */
#include "links/phone_link.h"

#include "core/thread_start.h"
#include "links/phone_link_state.h"
#include "links/phone_pairing.h"

#include <chrono>
#include <utility>

namespace zelt::links {

namespace detail {

namespace {
// Separate from link.mutex because now() is also called with that one held. The order is
// link.mutex first, then this.
std::mutex clockMutex;
std::function<double()> testClock;
}  // namespace

PhoneLink& phoneLink()
{
    static PhoneLink link;
    return link;
}

double now()
{
    {
        std::lock_guard lock(clockMutex);
        // The test clock runs with clockMutex held, so it must not call now() or
        // setPhoneClockForTests itself.
        if (testClock) return testClock();
    }
    return monotonicSeconds();
}

void sendLocked(PhoneLink& link, const std::string& bytes, const platform::Ipv4Endpoint& to)
{
    std::string error;
    // A failed send is dropped without a report; acknowledgements and window data are sent again
    // at their next turn.
    if (link.socket.isOpen()) link.socket.sendTo(bytes.data(), bytes.size(), to, error);
}

void sendPhoneAck(PhoneLink& link)
{
    // The order of the appends is the packet's layout, so a change here has to be matched by the
    // phone. The tag goes on last, once every field is in.
    const PhoneAckValues& a = link.ack;
    std::string p = phonePacketHeader('A', 0);
    appendU32(p, link.session.lastCounter);
    p.push_back(static_cast<char>(a.flags));
    appendF32(p, a.aimX);
    appendF32(p, a.aimY);
    appendU16(p, link.session.lastEventSeq);
    for (double c : a.cursor) appendF64(p, c);
    appendF32(p, a.placedDistance);
    p.push_back(static_cast<char>(a.placedCount));
    appendPhoneTag(p, link.session.sessionKey);
    sendLocked(link, p, link.session.phoneAddress);
    // Set whether or not the send succeeded, which keeps the half-second spacing in receiveThread.
    link.session.lastAckSent = now();
}

void wakeUi(PhoneLink& link)
{
    // An empty std::function would throw when called.
    if (link.wake) link.wake();
}

void resetSessionLocked(PhoneLink& link)
{
    // Only the session, the pending one and the queued events go; the pairing key, the
    // acknowledgement values and the window payload stay.
    link.session = PhoneSession{};
    link.pending = PendingSession{};
    link.events.clear();
}

namespace {

bool fresh(const PhoneLink& link, double t)
{
    // Stricter than the status's connected, which does not ask for a state to have arrived.
    return link.session.connected && link.session.haveState && t - link.session.lastContact < 3.0;
}

void receiveThread(PhoneLink& link)
{
    std::string bytes;
    std::string error;
    platform::Ipv4Endpoint from;
    while (!link.stop.load()) {
        // A turn that cannot finish (its memory, a fault in what a packet holds) drops what it was doing; the
        // link goes on listening.
        try {
            // The packet is handled before link.mutex is taken below. Empty packets and those
            // above kPhoneReceiveBuffer are passed over.
            if (link.socket.waitReadable(20) && link.socket.receive(bytes, from, error) && !bytes.empty() &&
                bytes.size() <= kPhoneReceiveBuffer)
                handlePhonePacket(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), from);
            if (link.stop.load()) break;
            std::lock_guard lock(link.mutex);
            double t = now();
            if (fresh(link, t) && t - link.session.lastAckSent >= 0.5) sendPhoneAck(link);
            // Window data needs contact within the last second, not three, and goes out at most 15
            // times a second. The same payload is repeated until setPhoneText replaces it.
            if (fresh(link, t) && (link.session.state.flags & Window) && t - link.session.lastContact < 1.0 &&
                !link.windowPayload.empty() && t - link.lastWindowSent >= 1.0 / 15.0) {
                std::string p = phonePacketHeader('G', 0);
                p += link.windowPayload;
                appendPhoneTag(p, link.session.sessionKey);
                sendLocked(link, p, link.session.phoneAddress);
                link.lastWindowSent = t;
            }
        } catch (const std::exception&) {
        }
    }
}

}  // namespace
}  // namespace detail

using detail::PhoneLink;
using detail::phoneLink;

double monotonicSeconds()
{
    // The steady clock does not follow changes of the system time, so differences between two
    // readings stay valid; a single reading has no meaning as a date.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void setPhoneClockForTests(std::function<double()> clock)
{
    std::lock_guard lock(detail::clockMutex);
    detail::testClock = std::move(clock);
}

void setPhoneWakeCallback(std::function<void()> wake)
{
    PhoneLink& link = phoneLink();
    std::lock_guard lock(link.mutex);
    link.wake = std::move(wake);
}

bool openPhoneLink(int port, const std::string& bindAddress, const std::string& code, const std::string& hostName)
{
    // Any earlier thread is joined first, so the fields below are not changed under a running
    // receiver.
    closePhoneLink();
    if (!phoneCryptoReady()) return false;
    PhoneLink& link = phoneLink();
    {
        std::lock_guard lock(link.mutex);
        // A port outside 1 to 65535, such as 0 or 70000, becomes the default, so the cast to 16
        // bits below loses nothing.
        link.port = port >= 1 && port <= 65535 ? port : kPhoneDefaultPort;
        link.bindAddress = bindAddress;
        link.hostName = hostName;
        link.pairingKey = phonePairingKey(normalisePairingCode(code));
        detail::resetSessionLocked(link);
        link.listenError.clear();
        link.lastRefusal.clear();
        link.packetsTaken = 0;
        link.packetsRefused = 0;
    }
    std::string error;
    bool inUse = false;
    int systemError = 0;
    if (!link.socket.open(static_cast<std::uint16_t>(link.port), bindAddress, error, &inUse, &systemError)) {
        std::lock_guard lock(link.mutex);
        if (inUse)
            link.listenError = "port " + std::to_string(link.port) + " is in use (another ZELTA?)";
        else if (systemError)
            link.listenError = "the port could not be opened (error " + std::to_string(systemError) + ")";
        else
            link.listenError = "no socket";
        return false;
    }
    // closePhoneLink leaves stop set; it has to be cleared before the thread starts, or the loop
    // would end at once.
    link.stop = false;
    link.running = true;
    try {
        link.thread = startThread(detail::receiveThread, std::ref(link));
    } catch (const std::system_error& e) {
        // Undoes the opening, so a later closePhoneLink finds nothing running and nothing to join.
        link.running = false;
        std::lock_guard lock(link.mutex);
        link.socket.close();
        link.listenError = std::string("no thread could be started to receive (") + e.what() + ")";
        return false;
    }
    return true;
}

void closePhoneLink()
{
    PhoneLink& link = phoneLink();
    // Makes a repeated close, or one before any open, do nothing.
    if (!link.running.load() && !link.thread.joinable()) return;
    // The thread is woken and joined before the socket goes, so its descriptor is never closed under a poll.
    link.stop = true;
    // stop is set before the interrupt; the other way round the thread could wake, see no stop and
    // wait again. The join is made without link.mutex, which the thread needs to finish its turn.
    // Called on the receiving thread, this would have it join itself.
    link.socket.interrupt();
    if (link.thread.joinable()) link.thread.join();
    {
        std::lock_guard lock(link.mutex);
        link.socket.close();
        detail::resetSessionLocked(link);
    }
    link.running = false;
}

void stopPhoneLink() { closePhoneLink(); }

PhoneLinkStatus phoneLinkStatus()
{
    PhoneLink& link = phoneLink();
    std::lock_guard lock(link.mutex);
    double t = detail::now();
    PhoneLinkStatus s;
    s.running = link.running.load();
    s.port = link.port;
    s.bindAddress = link.bindAddress;
    // A phone silent for 5 s shows connected as false while its address and a contactAge of 5
    // remain, until the session is reset.
    s.connected = link.session.connected && t - link.session.lastContact < 3.0;
    s.phoneName = link.session.phoneName;
    s.phoneAddress = link.session.connected ? phoneAddressText(link.session.phoneAddress) : std::string();
    s.contactAge = link.session.connected ? t - link.session.lastContact : 0.0;
    s.packetsTaken = link.packetsTaken;
    s.packetsRefused = link.packetsRefused;
    s.lastRefusal = link.lastRefusal;
    s.listenError = link.listenError;
    return s;
}

void disconnectPhone()
{
    PhoneLink& link = phoneLink();
    std::lock_guard lock(link.mutex);
    // The socket and the thread stay up, so the link goes on listening.
    detail::resetSessionLocked(link);
}

bool takePhoneState(PhoneState& state, std::vector<std::uint8_t>& events, std::uint64_t& sessionCount)
{
    PhoneLink& link = phoneLink();
    std::lock_guard lock(link.mutex);
    // On false the events come back empty, while state and sessionCount keep the caller's values.
    events.clear();
    bool ok = detail::fresh(link, detail::now());
    if (ok) {
        state = link.session.state;
        events.assign(link.events.begin(), link.events.end());
        sessionCount = link.sessionCount;
    }
    // Cleared even when the state is not fresh, so old events are not delivered after a gap.
    link.events.clear();
    return ok;
}

bool takePhoneEye(float eye[3])
{
    PhoneLink& link = phoneLink();
    std::lock_guard lock(link.mutex);
    // An eye position older than half a second is refused, and eye is left untouched.
    if (!link.session.connected || detail::now() - link.eyeTime > 0.5) return false;
    for (int i = 0; i < 3; ++i) eye[i] = link.eye[i];
    return true;
}

void setPhoneAckState(const PhoneAckValues& values)
{
    PhoneLink& link = phoneLink();
    std::lock_guard lock(link.mutex);
    // Nothing is sent here; the next sendPhoneAck carries the values.
    link.ack = values;
}

void setPhoneText(std::string payload)
{
    PhoneLink& link = phoneLink();
    std::lock_guard lock(link.mutex);
    link.windowPayload = std::move(payload);
}

void setPhonePreview(std::uint32_t listId, std::vector<std::string> chunks)
{
    PhoneLink& link = phoneLink();
    std::vector<std::string> old;
    {
        std::lock_guard lock(link.mutex);
        // The id and the chunks change under one lock, so a reader holding it cannot pair the new
        // id with the old chunks.
        link.previewListId = listId;
        old = std::exchange(link.previewChunks, std::move(chunks));
    }
    // The old chunks are released outside the lock.
}

}  // namespace zelt::links
