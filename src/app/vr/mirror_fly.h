#pragma once
// The VR mirror's mouse-look and keyboard flight of the headset: what one UI frame hands to the session.
namespace zelt {

class VrShared;

struct MirrorFlyInput {
    float dx = 0, dy = 0;                // mouse movement, pixels
    float forward = 0, right = 0, up = 0;  // W - S, D - A, E - Q
    bool slow = false;                   // Shift
    bool leave = false;                  // right click, Escape, focus lost, a view in first person
};

// While the mirror holds the mouse: turns and moves the headset through the shared fly inputs; a leave resets
// them (off, no movement, speed 1).
void mirrorFlyStep(VrShared& shared, const MirrorFlyInput& in);

}  // namespace zelt
