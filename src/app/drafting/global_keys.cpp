/*
 * Flips snap kinds and drafting switches for key presses and returns the status text, and times
 * the chip flash and the key sequence by a clock the caller passes in. The two suspend toggles
 * move the whole on set into saved and back, and the suspended flag tells which of the two holds
 * the user's choice.
 */
#include "app/drafting/global_keys.h"

#include <algorithm>

namespace zelt {

using ui::Key;

const std::array<SnapKind, kSnapKinds>& snapKinds()
{
    // A row's position is the kind number that indexes SnapState::on, so reordering rows changes
    // what existing indices mean.
    static const std::array<SnapKind, kSnapKinds> kinds = {{
        {"END", "Line endpoints", Key::F1},
        {"MID", "Midpoints", Key::F2},
        {"INT", "Intersections", Key::F3},
        {"GDE", "Construction guides", Key::F4},
        {"LIN", "On line", Key::F5},
        {"PLN", "Work plane", Key::F6},
        {"CLD", "Cloud points", Key::F7},
        {"SRF", "Surface points", Key::F8},
        {"GRD", "Grid (plane)", Key::F9},
        {"QUA", "Quadrants", Key::F11},
        {"TAN", "Tangent", Key::F12},
        {"PER", "Perpendicular", Key::None},
        {"CEN", "Centres", Key::None},
        {"NOD", "Points and pivots", Key::None},
        {"EXT", "Extension", Key::None},
        {"PAR", "Parallel", Key::None},
    }};
    return kinds;
}

std::string toggleSnapKind(SnapState& s, int kind)
{
    if (kind < 0 || kind >= kSnapKinds) return {};
    s.on[std::size_t(kind)] = !s.on[std::size_t(kind)];
    // With everything suspended, switching kind 2 leaves only Intersections on; the next F10 then
    // saves that set over the earlier one.
    s.suspended = false;
    const SnapKind& k = snapKinds()[std::size_t(kind)];
    return std::string(k.label) + (s.on[std::size_t(kind)] ? " snap ON (" : " snap OFF (") +
           std::string(ui::keyName(k.key)) + ")";
}

void noteSnapToggle(SnapFlash& flash, int kind, double nowSeconds)
{
    if (kind < 0 || kind >= kSnapKinds) return;
    flash.kind = kind;
    flash.time = nowSeconds;
}

float snapFlashLevel(const SnapFlash& flash, int kind, double nowSeconds)
{
    if (kind != flash.kind || kind < 0) return 0.0f;
    const double age = nowSeconds - flash.time;
    if (age < 0.0 || age >= kSnapFlashSeconds) return 0.0f;
    // Linear fade: 0.2 s after the toggle the level is 1 - 0.2 / 0.8 = 0.75.
    return float(1.0 - age / kSnapFlashSeconds);
}

bool snapFlashActive(const SnapFlash& flash, double nowSeconds) { return snapFlashLevel(flash, flash.kind, nowSeconds) > 0.0f; }

std::string toggleSnapSuspension(SnapState& s)
{
    if (s.suspended) {
        s.on = s.saved;
        s.suspended = false;
        return "Snaps restored (F10)";
    }
    s.saved = s.on;
    s.on.fill(false);
    s.suspended = true;
    return "All snaps suspended (F10 restores them)";
}

std::string toggleObjectSnaps(SnapState& s)
{
    if (s.suspended) {
        s.on = s.saved;
        s.suspended = false;
    } else {
        s.saved = s.on;
        s.on.fill(false);
        s.suspended = true;
    }
    return s.suspended ? "Object snaps off (F3)" : "Object snaps on (F3)";
}

std::string toggleDraftingSwitch(bool& value, const std::string& label)
{
    value = !value;
    return label + (value ? " on" : " off");
}

const std::array<Key, 10>& KeySequence::keys()
{
    static const std::array<Key, 10> k = {Key::Up, Key::Up, Key::Down, Key::Down, Key::Left,
                                          Key::Right, Key::Left, Key::Right, Key::B, Key::A};
    return k;
}

bool KeySequence::press(Key key, double nowSeconds)
{
    // A gap of exactly 3 s still counts; a longer one starts again, and this key is then tested as
    // the first.
    if (nowSeconds - time_ > 3.0) step_ = 0;
    const auto& seq = keys();
    if (key == seq[std::size_t(step_)]) {
        ++step_;
        time_ = nowSeconds;
        if (step_ == int(seq.size())) {
            step_ = 0;
            return true;
        }
        return false;
    }
    // A wrong key from the sequence restarts it, with Up already counted as step one. Other keys
    // leave step_ and time_ alone, so the 3 s keep running.
    if (key == Key::Up || key == Key::Down || key == Key::Left || key == Key::Right || key == Key::B || key == Key::A) {
        step_ = key == Key::Up ? 1 : 0;
        time_ = nowSeconds;
    }
    return false;
}

}  // namespace zelt
