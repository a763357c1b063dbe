/*
 * Derives a session's starting placement and scale from the loaded cloud's bounding box, builds
 * the point grid while holding the cloud mutex shared, and stores the scale limits and point size
 * where the desktop reads them.
 */
#include "vr/session_record.h"

#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <shared_mutex>

namespace zelt {

void takeInitialValuesFromCloud(VrSession& s, const LoadedOctree& cloud, float initialSize, float pointSize,
                                VrShared& shared)
{
    const glm::vec3 lo(cloud.boundsMin[0], cloud.boundsMin[1], cloud.boundsMin[2]);
    const glm::vec3 hi(cloud.boundsMax[0], cloud.boundsMax[1], cloud.boundsMax[2]);
    s.cloudCentre = (lo + hi) * 0.5f;
    s.cloudBoxMin = lo;
    s.cloudBoxMax = hi;
    s.cloudDiagonal = glm::length(hi - lo);
    // The negated test also catches NaN, which a plain less-than would let through, so the
    // division for baseScale below gets a usable divisor.
    if (!(s.cloudDiagonal >= 0.0001f)) s.cloudDiagonal = 1.0f;
    // The translation applies first, so the turn is about the cloud's centre: (x, y, z) becomes
    // (x, z, -y).
    s.cloudToWorld = glm::rotate(glm::mat4(1), glm::radians(-90.0f), glm::vec3(1, 0, 0)) *
                     glm::translate(glm::mat4(1), -s.cloudCentre);
    {
        std::shared_lock reading(shared.cloudPointsMutex);
        // A diagonal of 60 gives 0.1.
        buildPointGrid(s.pointGrid, cloud, std::clamp(s.cloudDiagonal / 600.0f, 0.03f, 2.0f));
    }
    s.pointGrid.pointsMutex = &shared.cloudPointsMutex;
    s.baseScale = initialSize / s.cloudDiagonal;
    s.sessionScaleMin = 0.1f * s.baseScale;
    s.sessionScaleMax = 100.0f * s.baseScale;
    s.firstScale = std::clamp(10.0f * s.baseScale, s.sessionScaleMin, s.sessionScaleMax);
    s.navTransform = glm::translate(glm::mat4(1), glm::vec3(0, 1.4f, -2.0f));
    shared.scaleMin.store(s.sessionScaleMin);
    shared.scaleMax.store(s.sessionScaleMax);
    shared.cloudScale.store(s.firstScale);
    shared.pointSize.store(pointSize);
    shared.edgeProjectedCount.store(-1);
    shared.edgePreviewCount.store(0);
    s.prevScale = s.firstScale;
}

}  // namespace zelt
