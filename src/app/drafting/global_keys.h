#pragma once
// The program-wide keys' rules that need no window: the object snap keys, F10's suspend and restore, the drafting
// switches of the function keys, and the ten-key sequence that shows the picture window.
#include "ui/keys.h"

#include <array>
#include <string>

namespace zelt {

inline constexpr int kSnapKinds = 16;

struct SnapKind {
    const char* code;
    const char* label;
    ui::Key key;  // Key::None for kinds without a key
};
const std::array<SnapKind, kSnapKinds>& snapKinds();

// A snap switched from the keys lights its chip in the view's status strip for a moment.
struct SnapFlash {
    int kind = -1;
    double time = -100.0;  // UI seconds of the toggle
};
inline constexpr double kSnapFlashSeconds = 0.8;

struct SnapState {
    std::array<bool, kSnapKinds> on{};
    std::array<bool, kSnapKinds> saved{};
    bool suspended = false;
    SnapFlash flash{};
};

void noteSnapToggle(SnapFlash& flash, int kind, double nowSeconds);
// How strongly the kind's chip is lit: 1 at the toggle, fading to 0 at kSnapFlashSeconds; 0 for other kinds.
float snapFlashLevel(const SnapFlash& flash, int kind, double nowSeconds);
bool snapFlashActive(const SnapFlash& flash, double nowSeconds);

// A snap key: flips the kind, ends a suspension; returns the status line ("Intersections snap ON (F3)").
std::string toggleSnapKind(SnapState& s, int kind);
// F10 outside the CAD key mode: suspend every snap (saving the set) or put the saved set back.
std::string toggleSnapSuspension(SnapState& s);
// F3 in the CAD key mode: object snaps off or on as a whole.
std::string toggleObjectSnaps(SnapState& s);
// Flips a drafting switch; "label on" or "label off".
std::string toggleDraftingSwitch(bool& value, const std::string& label);

// Up, Up, Down, Down, Left, Right, Left, Right, B, A, with at most 3 s between two keys.
class KeySequence {
public:
    static const std::array<ui::Key, 10>& keys();
    // Feeds one pressed key; true when it completed the sequence (which then starts over).
    bool press(ui::Key key, double nowSeconds);
    int step() const { return step_; }

private:
    int step_ = 0;
    double time_ = 0;
};

}  // namespace zelt
