#pragma once
// The state of one VR session on its thread, from set-up to teardown; the desktop sees only VrShared.
#include "vr/point_grid.h"

#include <glm/glm.hpp>

#include <string>

namespace zelt {

class VrShared;

struct VrSession {
    // Taken from the cloud before any OpenXR call.
    glm::vec3 cloudCentre{0};
    float cloudDiagonal = 1.0f;
    glm::mat4 cloudToWorld{1};  // z-up cloud about its centre into the headset's y-up space
    float baseScale = 1.0f, sessionScaleMin = 0.1f, sessionScaleMax = 100.0f, firstScale = 10.0f;
    glm::mat4 navTransform{1};
    VrPointGrid pointGrid;
    // The clock and the headset's one-line message.
    double now = 0;
    std::string hudToast;
    double hudToastUntil = 0;
};

// The first values from the cloud, the point grid, and the scale bounds published to the desktop.
void takeInitialValuesFromCloud(VrSession& session, const LoadedOctree& cloud, float initialSize, float pointSize,
                                VrShared& shared);

}  // namespace zelt
