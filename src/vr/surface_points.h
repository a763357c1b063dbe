#pragma once
// Moving the vertices of the 3D surfaces with the right trigger while the surface overlay is shown: the hover
// search, the grab (locked to the surface's normal until the right stick frees it), the drag and its undo step.
#include "scene/surface3d.h"

#include <glm/glm.hpp>

#include <vector>

namespace zelt {

struct VrSession;

struct VrSurfaceGrab {
    int hoveredSurface = -1, hoveredVertex = -1;
    glm::vec3 hoveredPosition{0};
    bool grabbing = false, moved = false, lockToNormal = true;
    int surface = -1, vertex = -1;
    glm::vec3 grabPoint{0}, normal{0, 0, 1};
    std::vector<Surface3d> before;
    SurfaceSmoothCache smoothCache;
};

// The frame's surface-point tool (after the grip drag, before the markers); adds its marker.
void runSurfacePoints(VrSession& session);
// "Cancel drawing" during a grab: the surfaces back as they were at the grab.
void cancelSurfaceGrab(VrSession& session);
// "Select line" during a grab: lock to the normal or free, from the vertex's current position.
void toggleSurfaceLock(VrSession& session);

}  // namespace zelt
