#pragma once
// The point-selection brush (sphere, cube or pyramid at the right tip) and the two-corner box, editing the
// shared per-point selection in place and feeding the session's selection overlay.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

#include "vr/vr_vertex.h"

namespace zelt {

struct VrSession;

// The volume the renderer shows: shape -1 none, 0 sphere, 1 box or cube, 2 pyramid.
struct VrBrushVolume {
    int shape = -1;
    glm::vec3 centre{0}, halfExtents{1};
    glm::mat3 orientation{1};
    bool erase = false;
};

struct VrBoxDrag {
    bool active = false;
    glm::vec3 firstCorner{0};
    // The mask as it was when the drag began, to put back what the box no longer covers; taken again when the
    // desktop changes the selection during the drag (its change then stands).
    std::vector<std::uint8_t> original;
    std::vector<std::uint32_t> touched;  // indices the box set in the previous frame
    std::vector<std::uint32_t> inside;   // this frame's, before they become `touched`
    std::vector<std::uint8_t> insideNow;  // per point: in this frame's box (all zero between frames)
    std::uint64_t generation = 0;        // the selection generation the box last produced
};

struct VrBrushState {
    VrBrushVolume volume;
    VrBoxDrag box;
    std::vector<std::uint32_t> found;
    std::vector<VrVertex> outline, preview;
};

// A point (cloud-local) inside the brush: relative to the tip in the brush's own frame.
bool insideBrushShape(int shape, const glm::mat3& inverseOrientation, const glm::vec3& tip, float r,
                      const glm::vec3& point);
// The brush radius in cloud metres.
float brushRadius(float ptSelRadius, float cloudScale);

// The frame's brush or box (after the drawing and grip tools).
void runPointSelection(VrSession& session);

}  // namespace zelt
