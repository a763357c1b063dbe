// Quick taps and chords that arrive between two frames: their releases wait for the next frame, so the frame
// sees the key (and its modifier) down; releases that come before any press of their batch go on at once.
#include "app/shell/quick_key_releases.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>

namespace zelt {
namespace {

constexpr int P = GLFW_PRESS, R = GLFW_RELEASE, T = GLFW_REPEAT;
constexpr int Ctrl = GLFW_KEY_LEFT_CONTROL, Add = GLFW_KEY_KP_ADD, Enter = GLFW_KEY_ENTER, A = GLFW_KEY_A;
constexpr int NumLock = GLFW_KEY_NUM_LOCK, Kp3 = GLFW_KEY_KP_3;

struct Batch {
    std::vector<std::pair<int, int>> events;  // key, action
    std::string passed;                       // 'p'/'r'/'t' for each event passed on now, '-' for a held one
    std::size_t heldAfter;
};

TEST(QuickKeyReleases, ReleasesOfKeysPressedInTheSameBatchWaitForTheNextFrameInTheirOrder)
{
    const struct {
        const char* name;
        std::vector<Batch> batches;
    } cases[] = {
        {"a tap in one batch", {{{{Enter, P}, {Enter, R}}, "p-", 1}}},
        {"a chord in one batch keeps its modifier down",
         {{{{Ctrl, P}, {Add, P}, {Add, R}, {Ctrl, R}}, "pp--", 2}}},
        {"the modifier came a frame earlier: its release follows the held one",
         {{{{Ctrl, P}}, "p", 0}, {{{Add, P}, {Add, R}, {Ctrl, R}}, "p--", 2}}},
        // A keypad chord as a test driver sends it: Num Lock around the key, the modifier let go first.
        {"the modifier came a frame earlier and is let go before the chord's key",
         {{{{Ctrl, P}}, "p", 0}, {{{NumLock, P}, {Kp3, P}, {Ctrl, R}, {NumLock, R}, {Kp3, R}}, "pp---", 3}}},
        {"a key held over frames is released at once", {{{{A, P}}, "p", 0}, {{{A, T}}, "t", 0}, {{{A, R}}, "r", 0}}},
        {"a release of an earlier press before a quick tap goes on",
         {{{{Ctrl, P}}, "p", 0}, {{{Ctrl, R}, {Enter, P}, {Enter, R}}, "rp-", 1}}},
    };
    for (const auto& c : cases) {
        QuickKeyReleases keys;
        for (const Batch& b : c.batches) {
            keys.takeHeld();  // a frame turn begins
            std::string passed;
            for (auto [key, action] : b.events) {
                const bool on = keys.passOn({key, 0, action, 0});
                passed += on ? (action == P ? 'p' : action == R ? 'r' : 't') : '-';
            }
            EXPECT_EQ(passed, b.passed) << c.name;
            const std::vector<KeyEvent> held = keys.takeHeld();
            EXPECT_EQ(held.size(), b.heldAfter) << c.name;
            for (std::size_t i = 1; i < held.size(); ++i) EXPECT_EQ(held[i].action, R) << c.name;
            // The held ones come back in the order they arrived.
            std::size_t next = 0;
            for (auto [key, action] : b.events)
                if (action == R && next < held.size() && held[next].key == key) ++next;
            EXPECT_EQ(next, held.size()) << c.name;
        }
    }
}

TEST(QuickKeyReleases, HeldReleasesReachTheUiAtTheNextTurn)
{
    static std::vector<KeyEvent> seen;
    seen.clear();
    QuickKeyReleases keys;
    keys.forward = [](GLFWwindow*, int key, int scancode, int action, int mods) {
        seen.push_back({key, scancode, action, mods});
    };
    keys.onKey(nullptr, {Enter, 36, P, 0});
    keys.onKey(nullptr, {Enter, 36, R, 0});
    ASSERT_EQ(seen.size(), 1u) << "the frame sees the key down";
    keys.replayHeld(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].action, R);
    EXPECT_EQ(seen[1].scancode, 36);
    keys.replayHeld(nullptr);
    EXPECT_EQ(seen.size(), 2u) << "each release once";
}

}  // namespace
}  // namespace zelt
