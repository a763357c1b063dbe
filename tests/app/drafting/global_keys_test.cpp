/*
 * Checks the drafting keys without a window: the functions change a small state passed to them and
 * return the text to show, so each test compares both. Suspending snaps moves the active set into
 * a saved one, and toggling a single kind in between ends that suspension. Time is handed in as
 * plain seconds, so the fading flash and the pauses between keys are tested without waiting.
 */
#include "app/drafting/global_keys.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using ui::Key;

TEST(SnapKeys, SnapKeyFlipsItsKindAndReportsLabelAndKey)
{
    SnapState s;
    EXPECT_EQ(toggleSnapKind(s, 2), "Intersections snap ON (F3)");
    EXPECT_TRUE(s.on[2]);
    EXPECT_EQ(toggleSnapKind(s, 2), "Intersections snap OFF (F3)");
    EXPECT_EQ(toggleSnapKind(s, 9), "Quadrants snap ON (F11)");
    EXPECT_EQ(toggleSnapKind(s, 11), "Perpendicular snap ON (-)");
    // A kind outside the table gives an empty text.
    EXPECT_EQ(toggleSnapKind(s, 99), "");
}

TEST(SnapKeys, F10TwiceRestoresExactlyTheSetThatWasOn)
{
    SnapState s;
    s.on[0] = s.on[6] = s.on[15] = true;
    // A copy of the whole set, so that the restored state is compared for every kind and not just
    // the three switched on.
    auto before = s.on;
    EXPECT_EQ(toggleSnapSuspension(s), "All snaps suspended (F10 restores them)");
    for (bool on : s.on) EXPECT_FALSE(on);
    EXPECT_EQ(toggleSnapSuspension(s), "Snaps restored (F10)");
    EXPECT_EQ(s.on, before);
}

TEST(SnapKeys, ASnapKeyWhileSuspendedEndsTheSuspension)
{
    SnapState s;
    s.on[1] = true;
    toggleSnapSuspension(s);
    toggleSnapKind(s, 4);
    EXPECT_FALSE(s.suspended);
    // F10 now suspends again rather than bringing back the older set.
    EXPECT_EQ(toggleSnapSuspension(s), "All snaps suspended (F10 restores them)");
    // The second suspension saved what was on at that moment: kind 4, but no longer kind 1 from
    // the first one.
    EXPECT_TRUE(s.saved[4]);
    EXPECT_FALSE(s.saved[1]);
}

TEST(SnapKeys, TheFlashLightsOnlyTheLastKindAndFadesWithinASecond)
{
    SnapFlash flash;
    EXPECT_FALSE(snapFlashActive(flash, 0.0)) << "nothing toggled yet";
    noteSnapToggle(flash, 3, 10.0);
    struct Case {
        int kind;
        double now;
        float low, high;
    };
    // The level is 1 at the toggle, about half after 0.4 s and zero from 0.8 s on. A time before
    // the toggle and a kind other than the last one toggled also give zero.
    for (const Case& c : {Case{3, 10.0, 1.0f, 1.0f}, Case{3, 10.4, 0.45f, 0.55f}, Case{3, 10.8, 0.0f, 0.0f},
                          Case{3, 11.0, 0.0f, 0.0f}, Case{3, 9.9, 0.0f, 0.0f}, Case{2, 10.1, 0.0f, 0.0f}}) {
        const float level = snapFlashLevel(flash, c.kind, c.now);
        EXPECT_GE(level, c.low) << c.kind << " at " << c.now;
        EXPECT_LE(level, c.high) << c.kind << " at " << c.now;
    }
    EXPECT_TRUE(snapFlashActive(flash, 10.5));
    EXPECT_FALSE(snapFlashActive(flash, 10.9));
    // kSnapKinds is one past the last valid index.
    noteSnapToggle(flash, kSnapKinds, 12.0);
    EXPECT_EQ(flash.kind, 3) << "a kind out of the table is ignored";
    noteSnapToggle(flash, 0, 12.0);
    EXPECT_GT(snapFlashLevel(flash, 0, 12.1), 0.0f) << "a new toggle starts the flash again on its own chip";
}

TEST(DraftingSwitch, PressingTwiceRestoresTheSwitch)
{
    bool ortho = false;
    EXPECT_EQ(toggleDraftingSwitch(ortho, "Ortho (F8)"), "Ortho (F8) on");
    EXPECT_EQ(toggleDraftingSwitch(ortho, "Ortho (F8)"), "Ortho (F8) off");
    EXPECT_FALSE(ortho);
    SnapState s;
    // A new state has object snaps on, so the first press turns them off.
    EXPECT_EQ(toggleObjectSnaps(s), "Object snaps off (F3)");
    EXPECT_EQ(toggleObjectSnaps(s), "Object snaps on (F3)");
}

TEST(KeySequence, CompletesWithinThreeSecondsPerKeyAndRestartsOnAPause)
{
    const auto& keys = KeySequence::keys();
    KeySequence seq;
    double t = 10.0;
    // Each press comes 2.9 s after the one before, so the whole sequence takes far more than three
    // seconds: the limit applies to each gap, not to the total.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) EXPECT_FALSE(seq.press(keys[i], t += 2.9));
    EXPECT_TRUE(seq.press(keys.back(), t += 2.9));
    EXPECT_EQ(seq.step(), 0);

    KeySequence paused;
    t = 0;
    for (std::size_t i = 0; i < 5; ++i) paused.press(keys[i], t += 1.0);
    EXPECT_EQ(paused.step(), 5);
    paused.press(keys[5], t += 3.5);  // too late: starts over, and Right is not the first key
    EXPECT_EQ(paused.step(), 0);

    KeySequence wrong;
    wrong.press(Key::Up, 1.0);
    wrong.press(Key::Up, 1.1);
    wrong.press(Key::Up, 1.2);  // a wrong sequence key that is Up restarts at step 1
    EXPECT_EQ(wrong.step(), 1);
    // B is neither the key expected here nor the first of the sequence, so progress falls to 0 and
    // not to 1.
    wrong.press(Key::B, 1.3);
    EXPECT_EQ(wrong.step(), 0);
    wrong.press(Key::Up, 1.4);
    wrong.press(Key::F5, 1.5);  // keys outside the sequence change nothing
    EXPECT_EQ(wrong.step(), 1);
}

}  // namespace
}  // namespace zelt
