// Events that arrive between two frames reach the UI a frame at a time: quick taps and chords keep their keys
// (and modifiers) down for a frame, releases that come before any press of their batch go on at once, and a
// burst typed after a click or an Enter waits for the text field that takes the keyboard, and one typed into a field
// ends its frame at a blank; a Ctrl+click keeps Ctrl down until its button is let go; the automation counts each
// press once; each press and click sees the pointer where it was.
#include "app/shell/input_trickle.h"
#include "links/automation_snapshot.h"
#include "support/headless_imgui.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <mutex>
#include <string>

namespace zelt {
namespace {

constexpr int P = GLFW_PRESS, R = GLFW_RELEASE, T = GLFW_REPEAT;
constexpr int Ctrl = GLFW_KEY_LEFT_CONTROL, Add = GLFW_KEY_KP_ADD, Enter = GLFW_KEY_ENTER, A = GLFW_KEY_A;
constexpr int NumLock = GLFW_KEY_NUM_LOCK, Kp3 = GLFW_KEY_KP_3, Escape = GLFW_KEY_ESCAPE;

struct Batch {
    std::vector<std::pair<int, int>> events;  // key, action
    std::string passed;                       // 'p'/'r'/'t' for each event passed on now, '-' for a held one
    std::size_t heldAfter;
};

TEST(InputTrickle, ReleasesOfKeysPressedInTheSameBatchWaitForTheNextFrameInTheirOrder)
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
        InputTrickle keys;
        for (const Batch& b : c.batches) {
            keys.takeHeld();  // a frame turn begins
            std::string passed;
            for (auto [key, action] : b.events) {
                const bool on = keys.passOn({key, 0, action, 0});
                passed += on ? (action == P ? 'p' : action == R ? 'r' : 't') : '-';
            }
            EXPECT_EQ(passed, b.passed) << c.name;
            const std::vector<InputEvent> held = keys.takeHeld();
            EXPECT_EQ(held.size(), b.heldAfter) << c.name;
            for (std::size_t i = 1; i < held.size(); ++i) EXPECT_EQ(held[i].key.action, R) << c.name;
            // The held ones come back in the order they arrived.
            std::size_t next = 0;
            for (auto [key, action] : b.events)
                if (action == R && next < held.size() && held[next].key.key == key) ++next;
            EXPECT_EQ(next, held.size()) << c.name;
        }
    }
}

TEST(InputTrickle, HeldReleasesReachTheUiAtTheNextTurn)
{
    static std::vector<KeyEvent> seen;
    seen.clear();
    InputTrickle keys;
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

// What the UI was given, a frame at a time: 'k'/'u' a key press/release, the character itself, '['/']' a
// mouse-button press/release, 'a'/'b' a move of the pointer to one of two places, 'x' the pointer leaving the
// window, '|' between frames.
std::string given;
void giveKey(GLFWwindow*, int, int, int action, int) { given += action == GLFW_RELEASE ? 'u' : 'k'; }
void giveChar(GLFWwindow*, unsigned c) { given += char(c); }
void giveButton(GLFWwindow*, int, int action, int) { given += action == GLFW_RELEASE ? ']' : '['; }
constexpr double kPlaceA = 40, kPlaceB = 400;
char placeOf(double x) { return x == kPlaceA ? 'a' : x == kPlaceB ? 'b' : '?'; }
void givePointer(GLFWwindow*, double x, double) { given += placeOf(x); }
void giveCrossing(GLFWwindow*, int entered) { given += entered ? 'e' : 'x'; }

struct Recorded : InputTrickle {
    Recorded()
    {
        given.clear();
        forward = giveKey;
        forwardChar = giveChar;
        forwardButton = giveButton;
        forwardPointer = givePointer;
        forwardCrossing = giveCrossing;
    }
    void type(const std::string& text)
    {
        for (char c : text) {
            const int key = c == '/' ? GLFW_KEY_SLASH : c == ' ' ? GLFW_KEY_SPACE : GLFW_KEY_A + (c - 'a');
            onKey(nullptr, {key, 0, P, 0});
            onChar(nullptr, unsigned(c));
            onKey(nullptr, {key, 0, R, 0});
        }
    }
    void tap(int key)
    {
        onKey(nullptr, {key, 0, P, 0});
        onKey(nullptr, {key, 0, R, 0});
    }
    void turn(bool textFieldHasKeys)
    {
        given += '|';
        replayHeld(nullptr, textFieldHasKeys);
    }
};

TEST(InputTrickle, ABurstTypedRightAfterAClickReachesTheFieldTheClickGaveTheKeys)
{
    Recorded in;
    in.onMouseButton(nullptr, 0, P, 0);
    in.onMouseButton(nullptr, 0, R, 0);
    in.type("/tmp/ab");
    EXPECT_EQ(given, "[") << "the frame of the click sees the press only";
    in.turn(true);
    EXPECT_EQ(given, "[|]" "k/u" "ktu" "kmu" "kpu" "k/u" "kau" "kbu") << "the field that took the keyboard gets them all at once";
    EXPECT_FALSE(in.holding());
}

TEST(InputTrickle, AfterEnterTheRestWaitsForTheFieldThatTakesTheKeyboardInALaterFrame)
{
    // The command line lets go of the field on Enter and takes it back two frames later.
    {
        Recorded in;
        in.turn(true);
        given.clear();
        in.type("ab");
        in.tap(Enter);
        in.type("cd");
        in.turn(false);
        EXPECT_TRUE(in.holding());
        in.turn(false);
        in.turn(true);
        EXPECT_EQ(given, "kaukbuk" "|u" "|" "|kcukdu") << "no key of the burst went to the frames without a field";
    }
    // Without a field to take them, they go on after a few frames.
    {
        Recorded in;
        in.tap(Escape);
        in.type("l");
        for (int i = 0; i < InputTrickle::kFocusWaitFrames + 1 && in.holding(); ++i) in.turn(false);
        EXPECT_FALSE(in.holding());
        EXPECT_NE(given.find("kl"), std::string::npos) << given;
    }
}

TEST(InputTrickle, ABlankTypedIntoAFieldEndsTheFrame)
{
    // The command line ends a word on a blank: what follows goes to the next frame, when the word has gone.
    Recorded in;
    in.turn(true);
    given.clear();
    in.type("ab cd e");
    in.turn(true);
    in.turn(true);
    EXPECT_EQ(given, "kaukbuk " "|ukcukduk " "|ukeu");
    EXPECT_FALSE(in.holding());
}

// The automation's count of presses, which a test's taps wait on, through a UI that takes the trickle's events.
TEST(InputTrickle, TheAutomationCountsEachPressOnce)
{
    struct Frame {
        std::vector<std::pair<int, int>> keys;  // key, action; a press of a letter also types it
    };
    const struct {
        const char* name;
        bool textField;
        std::vector<Frame> frames;
        int presses;
    } cases[] = {
        {"taps typed into a field in one frame", true, {{{{A, P}, {A, R}, {GLFW_KEY_B, P}, {GLFW_KEY_B, R}}}}, 2},
        {"a key seen held, let go after the next key's press", true,
         {{{{A, P}}}, {{{GLFW_KEY_B, P}, {A, R}, {GLFW_KEY_B, R}}}}, 2},
        {"a key held over frames", true, {{{{A, P}}}, {{}}, {{{A, R}}}}, 1},
        {"a tap with no field", false, {{{{A, P}, {A, R}}}, {{}}}, 1},
        {"a key tapped again while its first release waits", false,
         {{{{A, P}, {A, R}}}, {{{A, P}, {A, R}}}, {{}}, {{}}}, 2},
        {"a letter typed twice into a field in one frame", true, {{{{A, P}, {A, R}, {A, P}, {A, R}}}}, 2},
    };
    ImGuiContext* ctx = test::createHeadlessImGui();
    links::armAutomationRegistry(ctx, nullptr);
    auto frame = [] {
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        ImGui::Render();
        links::publishAutomationSnapshot();
    };
    frame();
    auto presses = [] {
        std::lock_guard lock(links::automationSnapshotMutex());
        return links::publishedAutomationSnapshot().presses;
    };
    for (const auto& c : cases) {
        InputTrickle in;
        in.forward = [](GLFWwindow*, int key, int, int action, int) { ImGui::GetIO().KeysDown[key] = action != R; };
        in.forwardChar = [](GLFWwindow*, unsigned ch) { ImGui::GetIO().AddInputCharacter(ch); };
        const std::uint32_t before = presses();
        for (const Frame& f : c.frames) {
            in.replayHeld(nullptr, c.textField);
            for (auto [key, action] : f.keys) {
                in.onKey(nullptr, {key, 0, action, 0});
                if (action == P) in.onChar(nullptr, unsigned('a' + key - A));
            }
            frame();
        }
        EXPECT_EQ(int(presses() - before), c.presses) << c.name;
    }
    links::disarmAutomationRegistry();
    ImGui::DestroyContext(ctx);
}

TEST(InputTrickle, ACtrlClickSentAtOnceKeepsCtrlDownWhenTheButtonIsLetGo)
{
    // A click acts on the button's release: Ctrl must still be down in that frame, waiting for a field or not.
    for (const bool field : {false, true}) {
        Recorded in;
        in.onKey(nullptr, {Ctrl, 0, P, 0});
        in.onMouseButton(nullptr, 0, P, GLFW_MOD_CONTROL);
        in.onMouseButton(nullptr, 0, R, GLFW_MOD_CONTROL);
        in.onKey(nullptr, {Ctrl, 0, R, 0});
        in.turn(field);
        in.turn(field);
        EXPECT_EQ(given, "k[" "|]" "|u") << (field ? "a field took the keys" : "no field");
        EXPECT_FALSE(in.holding());
    }
}

TEST(InputTrickle, ADoubleClickSentAtOnceGivesItsSecondPressTheFrameAfterTheFirstRelease)
{
    // The UI counts the time between the two presses in its frames: the second may not wait for a text field
    // (on a slow frame that would space them past the double-click time), yet each press has a frame of its own.
    Recorded in;
    for (int n = 0; n < 2; ++n) {
        in.onMouseButton(nullptr, 0, P, 0);
        in.onMouseButton(nullptr, 0, R, 0);
    }
    in.turn(false);
    in.turn(false);
    in.turn(false);
    EXPECT_EQ(given, "[" "|]" "|[" "|]");
    EXPECT_FALSE(in.holding());
}

TEST(InputTrickle, AModifierPressedAfterCharactersAndRepeatedEditingKeysTakeFramesOfTheirOwn)
{
    Recorded in;
    in.onMouseButton(nullptr, 0, P, 0);
    in.turn(true);
    given.clear();
    in.type("ab");
    in.onKey(nullptr, {Ctrl, 0, P, 0});
    in.onKey(nullptr, {GLFW_KEY_Z, 0, P, GLFW_MOD_CONTROL});
    in.onKey(nullptr, {GLFW_KEY_Z, 0, R, GLFW_MOD_CONTROL});
    in.onKey(nullptr, {Ctrl, 0, R, 0});
    in.turn(true);
    in.turn(true);
    EXPECT_EQ(given, "kaukbu" "|kk" "|uu") << "Ctrl+Z is not taken with the characters, nor they with Ctrl down";
    given.clear();
    in.tap(GLFW_KEY_BACKSPACE);
    in.tap(GLFW_KEY_BACKSPACE);
    in.turn(true);
    in.turn(true);
    in.turn(true);
    EXPECT_EQ(given, "k|u|k|u") << "each Backspace is seen pressed in a frame of its own";
}

TEST(InputTrickle, AClickRightAfterCharactersComesInTheNextFrame)
{
    // A name typed into the field and Save clicked, all between two frames: the field reads the characters
    // before the press takes the keyboard from it.
    Recorded in;
    in.onMouseButton(nullptr, 0, P, 0);
    in.onMouseButton(nullptr, 0, R, 0);
    EXPECT_TRUE(in.buttonDownForFrame(0));
    in.turn(true);
    EXPECT_FALSE(in.buttonDownForFrame(0));
    given.clear();
    in.type("ab");
    in.onMouseButton(nullptr, 0, P, 0);
    in.onMouseButton(nullptr, 0, R, 0);
    EXPECT_FALSE(in.buttonDownForFrame(0)) << "the UI sees the button as its events say, not as the window holds it";
    in.turn(true);
    EXPECT_TRUE(in.buttonDownForFrame(0));
    in.turn(true);
    EXPECT_FALSE(in.buttonDownForFrame(0));
    EXPECT_EQ(given, "kaukbu" "|[" "|]");
    EXPECT_FALSE(in.holding());
    given.clear();
    in.onMouseButton(nullptr, 0, P, 0);
    in.onMouseButton(nullptr, 0, R, 0);
    EXPECT_EQ(given, "[") << "a press with no characters before it goes on at once";
    EXPECT_TRUE(in.buttonDownForFrame(0)) << "a press and release between two frames is seen down in one";
    in.turn(true);
    EXPECT_FALSE(in.buttonDownForFrame(0));
}

TEST(InputTrickle, EachPressAndClickSeesThePointerWhereItWas)
{
    // 'a'/'b' the pointer moves there, 'x' it leaves the window, '['/']' the button's press/release, '|' a frame
    // turn; no text field takes the keys. Each frame then shows the UI the pointer where its events left it ('-':
    // the window's own position, off the window).
    const struct {
        const char* name;
        const char* events;
        const char* given;
        const char* places;  // the pointer the UI sees in each frame
    } cases[] = {
        {"clicked at a, moved on to b, between two frames", "a[]b", "a[" "|]" "|b", "aab"},
        {"clicked at a, then at b, between two frames", "a[]b[]", "a[" "|]" "|b[" "|]", "aabb"},
        {"clicked at a and off the window, between two frames", "a[]x", "a[" "|]" "|x", "aa-"},
        {"a drag's moves go on at once, its release in the frame after its last move", "a[|b|a]", "a[" "|b" "|a" "|]",
         "abaa"},
    };
    for (const auto& c : cases) {
        Recorded in;
        std::string places;
        auto frameEnds = [&] {
            const std::optional<PointerPosition> at = in.pointerForFrame();
            places += at ? placeOf(at->x) : '-';
        };
        for (const char* e = c.events; *e; ++e) {
            if (*e == '|') {
                frameEnds();
                in.turn(false);
            } else if (*e == '[' || *e == ']') {
                in.onMouseButton(nullptr, 0, *e == '[' ? P : R, 0);
            } else if (*e == 'x') {
                in.onPointerCrossing(nullptr, 0);
            } else {
                in.onPointer(nullptr, *e == 'a' ? kPlaceA : kPlaceB, 10);
            }
        }
        for (int frame = 0; frame < InputTrickle::kFocusWaitFrames && in.holding(); ++frame) {
            frameEnds();
            in.turn(false);
        }
        frameEnds();
        EXPECT_EQ(given, c.given) << c.name;
        EXPECT_EQ(places, c.places) << c.name;
        EXPECT_FALSE(in.holding()) << c.name;
    }
}

}  // namespace
}  // namespace zelt
