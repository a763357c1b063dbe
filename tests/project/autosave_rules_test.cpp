// The autosave's rules with the clocks, the state hash and the focus given by the test.
#include "project/autosave_rules.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000ll;

struct Rules : ::testing::Test {
    AutosaveSettings settings;
    AutosaveTimers timers;
    AutosaveFrame frame;
    std::int64_t start = 1000 * kSecond;
    void SetUp() override
    {
        settings.countdown = 10;
        frame.steadyNow = start;
        frame.stateHash = 1;
        autosaveTick(timers, settings, frame);  // takes the hashes: nothing changed yet
    }
    // Moves the clocks on by seconds and runs one frame.
    AutosaveStep after(double seconds)
    {
        frame.uiTime += seconds;
        frame.steadyNow += std::int64_t(seconds * double(kSecond));
        return autosaveTick(timers, settings, frame);
    }
};

TEST_F(Rules, NothingChangedNothingIsDue)
{
    frame.focused = false;
    EXPECT_EQ(after(3600 * 5), AutosaveStep::None);
    EXPECT_EQ(timers.phase, AutosavePhase::Idle);
}

TEST_F(Rules, IdleAfterTheLastActionThenOnceOnly)
{
    settings.ageOn = false;
    frame.stateHash = 2;  // a line drawn
    EXPECT_EQ(after(1), AutosaveStep::None);
    EXPECT_EQ(after(5 * 60 - 2), AutosaveStep::None);  // the action was 1 s in
    EXPECT_EQ(after(2.5), AutosaveStep::StartCountdown);
    EXPECT_EQ(timers.reason, AutosaveReason::Idle);
    EXPECT_EQ(timers.phase, AutosavePhase::Countdown);
    // The autosave lands: the idle timer stops until the next action.
    timers.phase = AutosavePhase::Idle;
    noteAutosaveSaved(timers, 2, frame.uiTime, frame.steadyNow);
    EXPECT_EQ(after(3600), AutosaveStep::None);
}

TEST_F(Rules, InputHoldsOffTheIdleRuleOnlyWhenItCounts)
{
    settings.ageOn = false;
    frame.stateHash = 2;
    after(1);
    for (bool counts : {true, false}) {
        settings.inputCounts = counts;
        timers.phase = AutosavePhase::Idle;
        timers.lastActionTime = frame.steadyNow;
        AutosaveStep step = AutosaveStep::None;
        for (int minute = 0; minute < 6 && step == AutosaveStep::None; ++minute) {
            frame.lastInputTime = frame.uiTime;  // the mouse moved
            step = after(60);
        }
        EXPECT_EQ(step == AutosaveStep::None, counts) << counts;
    }
}

TEST_F(Rules, AgeFocusPopupsAndBlockers)
{
    settings.idleOn = false;
    frame.stateHash = 2;
    frame.blocked = true;
    EXPECT_EQ(after(10 * 60 + 1), AutosaveStep::None) << "a blocker makes it wait";
    frame.blocked = false;
    frame.popupOpen = true;
    EXPECT_EQ(after(0.1), AutosaveStep::None) << "an open menu makes it wait";
    frame.popupOpen = false;
    settings.countdown = 0;
    EXPECT_EQ(after(0.1), AutosaveStep::StartNow) << "no countdown: at once";
    EXPECT_EQ(timers.reason, AutosaveReason::Age);

    // Focus: once per loss, two seconds after it, not within a minute of the last save.
    settings.ageOn = false;
    noteAutosaveSaved(timers, 2, frame.uiTime, frame.steadyNow);
    frame.stateHash = 3;
    after(61);
    frame.focused = false;
    EXPECT_EQ(after(1), AutosaveStep::None);  // lost from this frame on
    EXPECT_EQ(after(1.5), AutosaveStep::None);
    EXPECT_EQ(after(0.6), AutosaveStep::StartNow);
    EXPECT_EQ(timers.reason, AutosaveReason::FocusLost);
    noteAutosaveSaved(timers, 3, frame.uiTime, frame.steadyNow);
    frame.stateHash = 4;
    EXPECT_EQ(after(120), AutosaveStep::None) << "staying away does not fire again";
    frame.focused = true;
    after(1);
    frame.focused = false;
    after(0.1);
    EXPECT_EQ(after(2.5), AutosaveStep::StartNow) << "leaving again does";
}

TEST_F(Rules, SwitchedOffACountdownFallsBack)
{
    frame.stateHash = 2;
    after(11 * 60);
    ASSERT_EQ(timers.phase, AutosavePhase::Countdown);
    settings.on = false;
    after(0.1);
    EXPECT_EQ(timers.phase, AutosavePhase::Idle);
}

}  // namespace
}  // namespace zelt
