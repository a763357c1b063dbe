#pragma once
// The cloud point a click means: among the points that project within a pixel radius of the cursor, those
// whose camera distance is within 2 % (at least 5 cm) of the nearest one, and of these the one nearest the
// cursor on screen. Hidden (NaN) points and points outside the section never count.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "cloud/octree/octree_format.h"
#include "render/screen_selection.h"

namespace zelt {

struct LoadedOctree;

struct PickInput {
    ScreenProjection view;
    glm::mat4 model{1.0f};  // cloud-relative to render space
    glm::vec3 eye{0.0f};    // the camera in render space
    PointSection section;
    glm::vec2 cursor{0.0f};
    float radius = 0;
    bool resampled = false;  // the points no longer follow the node ranges: every point is searched
    // The streamed detail of the cloud: node records in octree-file coordinates (mapped by streamTransform)
    // with their points already in the cloud's frame.
    bool hasStreamed = false;
    std::array<double, 16> streamTransform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::function<void(const std::function<void(const OctNode&, const std::vector<OctPoint>&)>&)> forEachStreamed;
};

// True with the point (cloud-relative) when one was found; `out` is untouched otherwise.
bool nearestVisibleCloudPoint(const LoadedOctree& cloud, const PickInput& in, glm::vec3& out);

}  // namespace zelt
