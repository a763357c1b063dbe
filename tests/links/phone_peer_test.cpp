#include "links/phone_link.h"
#include "links/phone_peer.h"
#include "platform/child_process.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt::links {
namespace {

// An independent implementation of the phone (Python's socket, hmac and hashlib) pairs and drives the link.
TEST(PhonePeerScript, PairsAndItsSignedStatesAreAppliedWhileForgedAndReplayedOnesAreRefused)
{
    if (platform::findExecutable("python3").empty()) GTEST_SKIP() << "python3 is not installed";
    const int port = test::freeUdpPort();
    ASSERT_TRUE(openPhoneLink(port, "127.0.0.1", "K7M2-9QRT", "bench (ZELTA)"));

    platform::ChildRun run;
    run.argv = {"python3", (test::sourceDir() / "tests/links/phone_peer.py").string(), std::to_string(port),
                "K7M29QRT"};
    run.timeoutMs = 30000;
    platform::ChildResult result;
    std::string error;
    ASSERT_TRUE(platform::runProcess(run, result, error)) << error;
    EXPECT_TRUE(result.succeeded()) << result.output << result.errors;
    EXPECT_EQ(result.output, "ok\n");

    PhoneState state;
    std::vector<std::uint8_t> events;
    std::uint64_t sessions = 0;
    ASSERT_TRUE(takePhoneState(state, events, sessions));
    EXPECT_EQ(state.flags, 0x05u);
    const float expected[] = {0.5f, 0.0f, -0.125f, 0.75f, 0.2f, 2.5f, 3.5f, -4.5f, 5.5f, 0.5f};
    const float got[] = {state.tiltForward, state.tiltSide, state.tiltTwist, state.heading, state.pitch,
                         state.dragX,       state.dragY,    state.panX,      state.panY,    state.zoom};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], expected[i]) << "field " << i;
    EXPECT_EQ(events, (std::vector<std::uint8_t>{8, 12, 7}));  // never the forged or replayed ones (6)

    PhoneLinkStatus s = phoneLinkStatus();
    EXPECT_TRUE(s.connected);
    EXPECT_EQ(s.phoneName, "pyphone");  // the control byte was dropped
    EXPECT_EQ(s.packetsTaken, 3u);       // hello and two states
    EXPECT_EQ(s.packetsRefused, 3u);     // the wrong-code hello, the forged and the replayed state
    EXPECT_EQ(s.lastRefusal, "an old or repeated packet (dropped)");
    closePhoneLink();
}

}  // namespace
}  // namespace zelt::links
