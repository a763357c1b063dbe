/*
 * Drives the phone link over loopback UDP: the fixture opens the link on a free port, and a
 * PhonePeer pairs with it by a hello and then sends signed states. The link handles datagrams on
 * its own receiving thread, so a test must wait for a reply or for the status counters before it
 * looks at the result. Link and clock are shared by the whole process, which is why they are put
 * back after each fixture test. The last tests check the pairing code and QR text without opening
 * a link.
 */
#include "core/thread_start.h"
#include "links/phone_link.h"
#include "links/phone_pairing.h"
#include "links/phone_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <thread>

namespace zelt::links {
namespace {

using test::PhoneEventItem;
using test::PhonePeer;

// Already in the normalised form, so the link and the peer derive the same pairing key from it.
constexpr const char* kCode = "ABCD2345";

class PhoneLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test asks for its own port, so the link never depends on a fixed one being free.
        port_ = test::freeUdpPort();
        ASSERT_TRUE(openPhoneLink(port_, "127.0.0.1", kCode, "bench (ZELTA)"));
    }
    void TearDown() override
    {
        // The clock is process-wide: one left installed would time the tests that follow.
        setPhoneClockForTests({});
        // Some tests end with the link already closed or never reopened, so closing must also work
        // when nothing is open.
        closePhoneLink();
    }
    // Pairs and sends a first state, so the session is the connected one.
    void connect(PhonePeer& peer, std::uint32_t& counter)
    {
        ASSERT_TRUE(peer.pair(kCode));
        // The counter is raised before use, because a state with counter 0 is refused even as the
        // first of its session.
        peer.send(peer.stateBytes(++counter, PhoneState{}, {}));
        // The 'A' reply shows that the state has been handled, so callers can read the link's
        // state at once.
        ASSERT_TRUE(peer.receive('A'));
    }
    // Taking empties the queue, so each call returns just the events that came since the last one.
    std::vector<std::uint8_t> takeEvents()
    {
        PhoneState s;
        std::vector<std::uint8_t> events;
        std::uint64_t sessions = 0;
        takePhoneState(s, events, sessions);
        return events;
    }
    int port_ = 0;
};

TEST_F(PhoneLinkTest, HelloRefusalsNameTheirCause)
{
    PhonePeer peer(port_);
    PhoneNonce nonce{};
    // One fixed nonce serves all the hellos here. The first two are refused without using it up,
    // so the good one is still accepted, and its second copy is refused as a repeat.
    nonce[0] = 42;
    // The name length says 20 but only 10 name bytes come before the tag.
    std::string malformed = phonePacketHeader('H', 0) + std::string(reinterpret_cast<char*>(nonce.data()), 16);
    malformed.push_back(20);
    malformed += "0123456789";
    // The tag is valid for the pairing key, so the wrong name length is what gets this hello
    // refused.
    appendPhoneTag(malformed, phonePairingKey(kCode));
    const std::string good = PhonePeer::helloBytes(kCode, nonce, "Pixel");
    struct Case {
        std::string datagram;
        std::string refusal;  // empty: accepted
    } cases[] = {
        {malformed, "a malformed hello from 127.0.0.1:"},
        {PhonePeer::helloBytes("ABCD2346", nonce, "Pixel"), "a phone at 127.0.0.1:"},
        {good, ""},
        {good, "a repeated hello from 127.0.0.1:"},
    };
    std::uint64_t refused = 0, taken = 0;
    for (const Case& c : cases) {
        peer.send(c.datagram);
        (c.refusal.empty() ? taken : refused) += 1;
        // The counters run on over the cases, so both sums are passed. The wait gives up after
        // about a second and returns what it has, which is why the exact values are compared
        // afterwards.
        PhoneLinkStatus s = test::waitForCounts(taken, refused);
        EXPECT_EQ(s.packetsRefused, refused);
        EXPECT_EQ(s.packetsTaken, taken);
        if (c.refusal.empty()) {
            EXPECT_TRUE(s.lastRefusal.empty()) << s.lastRefusal;
            EXPECT_TRUE(peer.receive('W'));
        } else {
            // rfind from position 0 tests for a prefix; what follows the address differs from run
            // to run.
            EXPECT_EQ(s.lastRefusal.rfind(c.refusal, 0), 0u) << s.lastRefusal;
        }
        // The pairing code must not show up in a message meant for display, whatever the cause.
        EXPECT_EQ(s.lastRefusal.find(kCode), std::string::npos);
    }
}

TEST_F(PhoneLinkTest, CountersOnlyGrowWithinASession)
{
    PhonePeer peer(port_);
    ASSERT_TRUE(peer.pair(kCode));
    struct Step {
        std::uint32_t counter;
        // A counter must be above the highest one taken so far. Gaps are allowed, since datagrams
        // can get lost: 5 follows 1, then 3 and the second 5 are refused, and 6 is taken.
        bool taken;
    } steps[] = {{0, false}, {1, true}, {5, true}, {3, false}, {5, false}, {6, true}};
    std::uint64_t taken = 1, refused = 0;  // the hello
    for (const Step& s : steps) {
        PhoneState state;
        // The drag carries the counter, so the state read at the end tells which datagram it came
        // from.
        state.dragX = static_cast<float>(s.counter);
        peer.send(peer.stateBytes(s.counter, state, {}));
        (s.taken ? taken : refused) += 1;
        PhoneLinkStatus st = test::waitForCounts(taken, refused);
        EXPECT_EQ(st.packetsTaken, taken) << s.counter;
        EXPECT_EQ(st.packetsRefused, refused) << s.counter;
        if (!s.taken) {
            EXPECT_EQ(st.lastRefusal, "an old or repeated packet (dropped)");
        }
    }
    PhoneState state;
    std::vector<std::uint8_t> events;
    std::uint64_t sessions = 0;
    ASSERT_TRUE(takePhoneState(state, events, sessions));
    EXPECT_EQ(state.dragX, 6.0f);  // refused states never replaced the taken one
}

TEST_F(PhoneLinkTest, EventSequenceNumbersWrapAndTheQueueIsBounded)
{
    PhonePeer peer(port_);
    std::uint32_t counter = 0;
    connect(peer, counter);
    // The cases build on each other in one session: the last sequence number taken is 0 after the
    // first and 10 after the second.
    struct Case {
        std::vector<PhoneEventItem> events;
        std::vector<std::uint8_t> queued;
    } cases[] = {
        {{{65535, 1}, {0, 2}}, {1, 2}},  // 0 - 65535 wraps to 1: new
        {{{10, 3}, {9, 4}}, {3}},        // 9 after 10 is old
        {{{10, 5}}, {}},                 // a repeat
    };
    for (const Case& c : cases) {
        peer.send(peer.stateBytes(++counter, PhoneState{}, c.events));
        ASSERT_TRUE(peer.receive('A'));
        EXPECT_EQ(takeEvents(), c.queued);
    }
    // 300 events in three datagrams: the queue keeps 256 until the UI thread takes them.
    std::uint16_t seq = 100;
    // A datagram holds its event count in one byte, so 300 events cannot travel in one. The
    // sequence numbers run from 100 to 399, all newer than 10, so none is dropped as old.
    for (int d = 0; d < 3; ++d) {
        std::vector<PhoneEventItem> batch;
        for (int i = 0; i < 100; ++i) batch.push_back({seq++, 8});
        peer.send(peer.stateBytes(++counter, PhoneState{}, batch));
        ASSERT_TRUE(peer.receive('A'));
    }
    // Nothing is taken between the three datagrams, so 44 of the 300 events find no room.
    EXPECT_EQ(takeEvents().size(), kPhoneEventQueueMax);
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(PhoneLinkTest, BadDatagramsChangeNothing)
{
    PhonePeer peer(port_);
    std::uint32_t counter = 0;
    connect(peer, counter);
    PhoneState moved;
    moved.dragX = 99;
    // Never sent as it stands. If a spoiled copy got through, it would show as a drag of 99 or as
    // event 7.
    const std::string good = peer.stateBytes(counter + 1, moved, {{1, 7}});
    std::string wrongTag = good;
    // One flipped bit in the last byte of the tag is enough.
    wrongTag.back() ^= 1;
    std::string version2 = good;
    // Byte 4 of the header is the protocol version; byte 5 is the type.
    version2[4] = 2;
    std::string unsignedState = good.substr(0, good.size() - 16);
    links::PhoneKey otherKey{};
    // refusedMore is 0 for datagrams dropped without being counted: shorter than the 12-byte
    // header, of another version or type, or too long. Those that look like a state but fail on
    // their tag or counter add 1.
    struct Case {
        const char* what;
        std::string datagram;
        std::uint64_t refusedMore;
    } cases[] = {
        {"11 bytes", good.substr(0, 11), 0},
        {"another version", version2, 0},
        {"an unknown type", peer.sessionBytes('Z', counter + 1, std::string(20, 'x')), 0},
        {"truncated", good.substr(0, 40), 1},
        {"a wrong tag", wrongTag, 1},
        {"without its tag", unsignedState, 1},
        {"under another key", peer.stateBytes(counter + 1, moved, {{1, 7}}, &otherKey), 1},
        {"oversized", good + std::string(2100, '\0'), 0},
        {"a replayed counter", peer.stateBytes(counter, moved, {{1, 7}}), 1},
    };
    PhoneLinkStatus before = phoneLinkStatus();
    std::uint64_t refused = before.packetsRefused;
    for (const Case& c : cases) {
        peer.send(c.datagram);
        refused += c.refusedMore;
        // A marker datagram after each: a discovery, answered once everything before it was handled.
        std::string d = phonePacketHeader('D', 0) + std::string(8, 'm');
        // The discovery itself moves neither counter, so it can mark the end of a case without
        // disturbing the sums. It also covers the uncounted drops, for which there is no counter
        // to wait on.
        peer.send(d);
        ASSERT_TRUE(peer.receive('d')) << c.what;
        PhoneLinkStatus s = phoneLinkStatus();
        EXPECT_EQ(s.packetsTaken, before.packetsTaken) << c.what;
        EXPECT_EQ(s.packetsRefused, refused) << c.what;
        PhoneState state;
        std::vector<std::uint8_t> events;
        std::uint64_t sessions = 0;
        // Still true: the bad datagrams have not ended the session, and the state from connect is
        // the one returned.
        ASSERT_TRUE(takePhoneState(state, events, sessions)) << c.what;
        EXPECT_EQ(state.dragX, 0.0f) << c.what;
        EXPECT_TRUE(events.empty()) << c.what;
        std::this_thread::sleep_for(std::chrono::milliseconds(110));  // keeps the discovery allowance
    }
}

TEST_F(PhoneLinkTest, AReplayedHelloDoesNotThrowTheConnectedPhoneOff)
{
    PhonePeer phone(port_);
    std::uint32_t counter = 0;
    connect(phone, counter);
    std::uint64_t sessions = 0;
    PhoneState state;
    std::vector<std::uint8_t> events;
    ASSERT_TRUE(takePhoneState(state, events, sessions));
    const std::uint64_t sessionsBefore = sessions;

    // An attacker replays a hello recorded under the pairing code (a nonce this run has not seen).
    PhonePeer attacker(port_);
    // The hello is answered with a welcome, but pairing alone does not make this session the
    // connected one.
    ASSERT_TRUE(attacker.pair(kCode, "replayed"));
    // It cannot speak under the new session key, so the connected phone keeps its session.
    phone.send(phone.stateBytes(++counter, PhoneState{}, {{1, 12}}));
    ASSERT_TRUE(phone.receive('A'));
    ASSERT_TRUE(takePhoneState(state, events, sessions));
    EXPECT_EQ(sessions, sessionsBefore);
    EXPECT_EQ(events, std::vector<std::uint8_t>{12});
    EXPECT_EQ(phoneLinkStatus().phoneName, "Pixel");

    // A phone that does know the new key takes over with its first state.
    attacker.send(attacker.stateBytes(1, PhoneState{}, {}));
    ASSERT_TRUE(attacker.receive('A'));
    ASSERT_TRUE(takePhoneState(state, events, sessions));
    // The number of sessions rises with the first state under the new key, not with the hello, so
    // the caller learns of the change of phone exactly when its states change.
    EXPECT_EQ(sessions, sessionsBefore + 1);
    EXPECT_EQ(phoneLinkStatus().phoneName, "replayed");
    phone.send(phone.stateBytes(++counter, PhoneState{}, {}));
    // This is the first refusal of the test, so one is enough to wait for. The text is searched
    // rather than compared, as the message holds more than this phrase.
    EXPECT_NE(test::waitForCounts(0, 1).lastRefusal.find("that is not from the connected phone"), std::string::npos);
}

TEST_F(PhoneLinkTest, ASilentPhoneStopsBeingFreshAndByeEndsTheSession)
{
    double t = 1000;
    // Installed before connecting, so the first state is timed at 1000 and the silence can be made
    // to pass without sleeping.
    setPhoneClockForTests([&t] { return t; });
    PhonePeer peer(port_);
    std::uint32_t counter = 0;
    connect(peer, counter);
    PhoneState state;
    std::vector<std::uint8_t> events;
    std::uint64_t sessions = 0;
    EXPECT_TRUE(takePhoneState(state, events, sessions));
    t += 3.1;
    EXPECT_FALSE(takePhoneState(state, events, sessions));
    EXPECT_FALSE(phoneLinkStatus().connected);
    peer.send(peer.sessionBytes('B', ++counter, ""));
    // The hello, the first state and the bye make three: a bye is still accepted from a phone that
    // has gone silent.
    test::waitForCounts(3, 0);
    EXPECT_FALSE(takePhoneState(state, events, sessions));
    EXPECT_TRUE(phoneLinkStatus().phoneAddress.empty());
}

TEST_F(PhoneLinkTest, DiscoveryAnswersLocalSendersAtABoundedRate)
{
    PhonePeer peer(port_);
    // A discovery is the 12-byte header and 8 bytes that the reply repeats, 20 in all, so the 19
    // bytes sent first are too short.
    std::string d = phonePacketHeader('D', 0) + "12345678";
    peer.send(d.substr(0, 19));
    std::string d2 = d;
    d2.back() = 'x';
    peer.send(d2);
    auto reply = peer.receive('d');
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->substr(12, 8), "1234567x");  // the short one got no answer
    // The reply holds the header in bytes 0 to 11, the repeated bytes in 12 to 19, the port in 20
    // and 21, the name's length in 22 and the name from 23 on.
    EXPECT_EQ(readU16(reinterpret_cast<const std::uint8_t*>(reply->data()) + 20), port_);
    EXPECT_EQ(reply->substr(23), "bench (ZELTA)");
    EXPECT_EQ(static_cast<std::uint8_t>((*reply)[22]), 13);

    // Lets the allowance recover from the reply above before the burst.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    for (int i = 0; i < 40; ++i) peer.send(d);
    int answers = 0;
    while (peer.receive('d', 200)) ++answers;
    // Of 40 discoveries sent at once about ten are answered. The range leaves room for timing, and
    // the count ends once 200 ms pass without a reply.
    EXPECT_GE(answers, 9);
    EXPECT_LE(answers, 12);
}

TEST_F(PhoneLinkTest, ClosingJoinsTheReceiveThreadAndThePortCanBeOpenedAgain)
{
    PhonePeer peer(port_);
    std::uint32_t counter = 0;
    connect(peer, counter);
    auto start = std::chrono::steady_clock::now();
    closePhoneLink();
    // Closing waits for the receiving thread, so this also limits how long that thread may take to
    // notice.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(phoneLinkStatus().running);
    EXPECT_FALSE(phoneLinkStatus().connected);
    ASSERT_TRUE(openPhoneLink(port_, "127.0.0.1", kCode, "bench (ZELTA)"));
    EXPECT_TRUE(phoneLinkStatus().running);
    // A second link on the same port is told that the port is taken.
    platform::UdpSocket other;
    std::string error;
    ASSERT_TRUE(other.open(0, "127.0.0.1", error));
    // The link has to be off before the next open, so that the refusal can come from the port held
    // by the other socket.
    closePhoneLink();
    int busy = other.localPort();
    EXPECT_FALSE(openPhoneLink(busy, "127.0.0.1", kCode, "x"));
    // The reason stays readable in the status after the open has failed.
    EXPECT_EQ(phoneLinkStatus().listenError, "port " + std::to_string(busy) + " is in use (another ZELTA?)");
    EXPECT_FALSE(phoneLinkStatus().running);
}

// A receiving thread the system refuses leaves the link off with its reason and the port let go, so the next
// switch-on listens; a receiving turn that throws (its memory) is dropped and the link listens on.
TEST_F(PhoneLinkTest, AReceiverTheSystemRefusesLeavesTheLinkOffWithItsReasonAndThePortFree)
{
    closePhoneLink();
    {
        // The scope ends before the next open, so that one gets its thread.
        ThreadStartFailureScope refused(1);
        EXPECT_FALSE(openPhoneLink(port_, "127.0.0.1", kCode, "bench (ZELTA)"));
    }
    EXPECT_FALSE(phoneLinkStatus().running);
    const std::string why = phoneLinkStatus().listenError;
    EXPECT_EQ(why.rfind("no thread could be started to receive (", 0), 0u) << why;
    // The same port on purpose: had the failed open kept its socket, this one would be told that
    // the port is in use.
    ASSERT_TRUE(openPhoneLink(port_, "127.0.0.1", kCode, "bench (ZELTA)")) << "the port was let go";
    PhonePeer peer(port_);
    std::uint32_t counter = 0;
    connect(peer, counter);
}

TEST_F(PhoneLinkTest, AReceivingTurnThatThrowsIsDroppedAndTheLinkListensOn)
{
    // Shared with the receiving thread, which may still read the clock after the test's body.
    auto throwsLeft = std::make_shared<std::atomic<int>>(10);
    // fetch_sub returns the value before the subtraction, so the readings that see 10 down to 1
    // throw and the later ones get the real time.
    setPhoneClockForTests([throwsLeft] {
        if (throwsLeft->fetch_sub(1) > 0) throw std::bad_alloc();
        return monotonicSeconds();
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Nothing is sent and the loop makes no call to the link, so the receiving thread's own
    // readings use up the throws. The limit turns a thread that has died into a failure instead of
    // a hang.
    while (throwsLeft->load() > 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_LE(throwsLeft->load(), 0) << "the receiving thread reads the clock every turn";
    EXPECT_TRUE(phoneLinkStatus().running);
    PhonePeer peer(port_);
    std::uint32_t counter = 0;
    // Pairing and a state getting through show that the thread is still receiving, not just
    // reported as running.
    connect(peer, counter);
}

TEST(PairingCode, NormalisedFormsOfATypedCode)
{
    struct Case {
        const char* typed;
        const char* code;
    } cases[] = {
        {"ABCD2345", "ABCD2345"}, {"abcd-2345", "ABCD2345"}, {" ab cd 23 45 ", "ABCD2345"}, {"OIL12345", "01112345"},
        {"ABCD234", ""},          {"ABCD23456", ""},         {"ABCDU345", ""},              {"ABCD_345", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(normalisePairingCode(c.typed), c.code) << c.typed;
    // A new code must already be in normal form. One with an O, I, L or U in it would come back
    // changed or empty.
    for (int i = 0; i < 50; ++i) {
        std::string code = newPairingCode();
        EXPECT_EQ(normalisePairingCode(code), code);
    }
    EXPECT_NE(newPairingCode(), newPairingCode());
}

TEST(PairingCode, QrTextNamesTheCodePortAndAddresses)
{
    EXPECT_EQ(phoneQrPayload("ABCD2345", 47820, "10.0.0.7"), "ZELTA1 ABCD2345 47820 10.0.0.7");
    std::string text = phoneQrPayload("ABCD2345", 5000, "");
    std::string expected = "ZELTA1 ABCD2345 5000";
    // The addresses follow in the order localIpv4Addresses gives them, one space before each; on a
    // machine with none the text ends at the port.
    for (const std::string& a : localIpv4Addresses()) expected += " " + a;
    EXPECT_EQ(text, expected);
    EXPECT_LE(localIpv4Addresses().size(), 4u);
    // The suffix is 8 characters long, so its position plus 8 equals the length when the name ends
    // with it.
    EXPECT_EQ(phoneHostName().find(" (ZELTA)") + 8, phoneHostName().size());
}

}  // namespace
}  // namespace zelt::links
