/*
 * Checks three small rules about frames: whether to poll or wait before the next one, which past
 * frame times are kept, and whether an idle frame is presented. The pacing and present cases start
 * from an idle state and change just what the case is about, so a failed row points at its own
 * cause. The ring test overfills the history and looks at both ends of what is left. No window or
 * real clock takes part: the times are plain numbers set by the cases.
 */
#include "app/shell/frame_pacing.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using Kind = PacingDecision::Kind;

struct PacingCase {
    const char* what;
    PacingInput in;
    PacingDecision expected;
};

// The input time is zero, so `now` is also the seconds since the last input; the phone's time lies
// 100 s further back, so that it does not cause polling by itself.
PacingInput idleAt(double now)
{
    PacingInput in;
    in.now = now;
    in.lastInputTime = 0.0;
    in.lastPhoneInput = -100.0;
    return in;
}

TEST(FramePacing, FollowsTheRuleTable)
{
    std::vector<PacingCase> cases;
    // The limit is strict: 0.76 s is past it and waits, while exactly 0.75 s in the next row still
    // polls.
    cases.push_back({"idle for more than 0.75 s waits 0.1 s", idleAt(0.76), {Kind::Wait, 0.1, true}});
    cases.push_back({"input 0.75 s ago still polls", idleAt(0.75), {Kind::Poll, 0, false}});
    cases.push_back({"fresh input polls", idleAt(0.2), {Kind::Poll, 0, false}});
    {
        PacingInput in = idleAt(5.0);
        in.lastPhoneInput = 4.5;
        cases.push_back({"recent phone input polls", in, {Kind::Poll, 0, false}});
    }
    {
        PacingInput in = idleAt(5.0);
        in.hardBusy = true;
        cases.push_back({"hard-busy job polls", in, {Kind::Poll, 0, false}});
    }
    {
        PacingInput in = idleAt(5.0);
        in.animating = true;
        cases.push_back({"animation polls", in, {Kind::Poll, 0, false}});
    }
    {
        PacingInput in = idleAt(5.0);
        in.windowShown = false;
        cases.push_back({"window not shown yet polls", in, {Kind::Poll, 0, false}});
    }
    {
        PacingInput in = idleAt(5.0);
        in.automationClient = true;
        cases.push_back({"automation client polls", in, {Kind::Poll, 0, false}});
    }
    {
        PacingInput in = idleAt(5.0);
        in.assistantCallWaiting = true;
        cases.push_back({"assistant call polls", in, {Kind::Poll, 0, false}});
    }
    {
        // Input 0.1 s ago would poll in a window that is not minimised, so this row shows that the
        // minimised state is decided first.
        PacingInput in = idleAt(0.1);
        in.minimised = true;
        cases.push_back({"minimised and idle waits 0.25 s even right after input", in, {Kind::Wait, 0.25, false}});
    }
    {
        PacingInput in = idleAt(5.0);
        in.minimised = true;
        in.hardBusy = true;
        cases.push_back({"minimised and hard-busy waits 1/30 s", in, {Kind::Wait, 1.0 / 30.0, false}});
    }
    {
        PacingInput in = idleAt(5.0);
        in.minimised = true;
        in.animating = true;
        cases.push_back({"minimised ignores animation", in, {Kind::Wait, 0.25, false}});
    }
    for (const auto& c : cases) EXPECT_EQ(framePacing(c.in), c.expected) << c.what;
}

}  // namespace
}  // namespace zelt

#include "app/shell/frame_time_ring.h"

namespace zelt {
namespace {

TEST(FrameTimeRing, KeepsTheLast720OldestFirst)
{
    FrameTimeRing ring;
    EXPECT_TRUE(ring.ordered().empty());
    for (int i = 0; i < 3; ++i) ring.record(i);
    EXPECT_EQ(ring.ordered(), (std::vector<float>{0, 1, 2}));
    // Of the values 0 to 999 the last 720 stay, so the oldest one left is 1000 - 720 = 280.
    for (int i = 3; i < 1000; ++i) ring.record(i);
    auto v = ring.ordered();
    ASSERT_EQ(v.size(), 720u);
    EXPECT_EQ(v.front(), 280.0f);
    EXPECT_EQ(v.back(), 999.0f);
}

// An idle frame whose draw data did not change stays off the screen, unless the 3D view drew a new picture
// into its texture (the draw data is the same then), the window asks, or the fallback time has passed.
TEST(PresentRule, ANewViewPictureIsPresentedEvenWhenTheDrawDataIsTheSame)
{
    // Equal hashes and half a second since the last present: the expected false also needs the
    // fallback time to be longer than 0.5 s.
    PresentInput idle;
    idle.firstPresented = true;
    idle.drawHash = idle.lastPresentedHash = 42;
    idle.now = 10.5;
    idle.lastPresentTime = 10.0;
    EXPECT_FALSE(presentWanted(idle));
    struct Case {
        const char* what;
        void (*change)(PresentInput&);
    } cases[] = {
        {"the view drew a new picture", [](PresentInput& p) { p.viewImageChanged = true; }},
        {"the window asked", [](PresentInput& p) { p.repaintAsked = true; }},
        {"the draw data changed", [](PresentInput& p) { p.drawHash = 43; }},
        {"the fallback time passed", [](PresentInput& p) { p.now = p.lastPresentTime + kPresentFallbackSeconds; }},
        {"nothing was presented yet", [](PresentInput& p) { p.firstPresented = false; }},
    };
    for (const Case& c : cases) {
        PresentInput in = idle;
        c.change(in);
        EXPECT_TRUE(presentWanted(in)) << c.what;
    }
}

}  // namespace
}  // namespace zelt
