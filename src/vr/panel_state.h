#pragma once
// The session's panel state that lives from frame to frame: where each panel sits this frame, the hand menu's
// tab, pin, pointer and trigger, and the ortho mode the toasts compare with.
#include "vr/panel_builders.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <vector>

namespace zelt {

struct VrHandMenuState {
    int tab = 0;  // 0 MAIN, 1 GUIDES, 2 PLANES
    std::vector<VrPanelButton> buttons;
    bool pinned = false;
    glm::vec3 pinnedPosition{0};
    glm::quat pinnedOrientation{1, 0, 0, 0};
    bool pointerOnPanel = false;
    float pointerX = 0, pointerY = 0;
    glm::vec3 pointerHit{0};  // stage space; (0, 0, 0) when the ray misses
    int hover = -1, lastHover = -1;
    bool triggerHeld = false;
};

struct VrPanelState {
    glm::mat4 radial{1}, guide{1}, handMenu{1};
    VrHandMenuState menu;
    std::int32_t lastOrthoMode = 0;
    bool orthoSeen = false;
    // Request counters of the desktop the session serves, as last seen (0 at each session's start).
    std::uint64_t navSetSeen = 0, lineEditSeen = 0;
};

}  // namespace zelt
