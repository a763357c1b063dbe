#pragma once
// The full-detail region of the selected cloud as the shared state publishes it.
#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace zelt {

struct LoadedOctree;  // a cloud in memory (the cloud store)

// The full-detail region of the selected cloud as the selection rule and the renderers read it: a box in the
// region's octree frame and the matrix that takes the cloud's point coordinates there. A cloud loaded in part
// without a region publishes an empty box with overviewOnly set, so none of its points counts as inside.
struct SharedRegionBox {
    std::uint8_t active = 0;
    std::uint8_t overviewOnly = 0;
    const LoadedOctree* cloud = nullptr;  // the cloud it applies to; null when inactive
    glm::mat4 worldToRegion{1.0f};
    glm::vec3 min{0.0f}, max{0.0f};
    // Both bounds included.
    bool contains(const glm::vec3& p) const;
};

}  // namespace zelt
