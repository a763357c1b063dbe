#pragma once
// The records of the mesh edit mode's VR channel in the shared state: what the headset hands the desktop's edit
// mode every VR frame (its right-trigger press, the controller tips, the touch and proportional radii, the scale
// gesture), and what the edit mode hands back for the headset to draw over the mesh.
#include <cstdint>

#include <glm/vec3.hpp>

namespace zelt {

struct VrEditInput {
    std::uint64_t pressSerial = 0;  // one more at the start of every right-trigger press given to edit mode
    bool triggerHeld = false;       // that press lasts
    bool tipActive = false;         // edit mode is on in the headset and the right controller is tracked
    glm::dvec3 rightTip{0.0};       // world metres
    double touchRadius = 0.05;      // how near the tip an element counts as touched (world metres)
    bool leftTracked = false;
    glm::dvec3 leftTip{0.0};
    double requestedRadius = 0.0;   // proportional editing asked for from the headset; 0 none
    bool scaleGesture = false;      // the two-hand scale is held
};

struct EditMarkerPoint {
    glm::dvec3 position{0.0};
    std::uint8_t r = 0, g = 0, b = 0;
};

struct EditMarkerLine {
    glm::dvec3 a{0.0}, b{0.0};
    std::uint8_t r = 0, g = 0, bl = 0;
};

}  // namespace zelt
