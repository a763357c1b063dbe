#pragma once
// The controller buttons sampled once a frame, with the previous frame's values for presses and releases.
#include <glm/glm.hpp>

namespace zelt {

struct VrSession;

struct VrButtonSample {
    bool trigger[2] = {false, false}, grip[2] = {false, false};  // value above 0.6, action active
    bool faceA[2] = {false, false}, faceB[2] = {false, false};   // left: X and Y; right: A and B
    bool stickClick[2] = {false, false}, menu[2] = {false, false};
    glm::vec2 leftStick{0};  // raw, no dead zone
    bool leftStickActive = false;
};

struct VrButtons {
    VrButtonSample now, prev;
};

// Reads this frame's buttons; the last frame's become `prev`.
void sampleButtons(VrSession& session);

inline bool pressedNow(bool now, bool prev) { return now && !prev; }
inline bool releasedNow(bool now, bool prev) { return !now && prev; }

}  // namespace zelt
