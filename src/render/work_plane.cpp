#include "render/work_plane.h"

#include "cloud/loaded_octree.h"
#include "render/point_neighbourhood.h"
#include "scene/vr_shared.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <mutex>

namespace zelt {

bool setWorkPlane(VrShared& shared, const glm::vec3& origin, const glm::vec3& normal, bool keepAsGiven)
{
    glm::vec3 n = normal;
    {
        std::lock_guard lock(shared.workPlaneMutex);
        if (!keepAsGiven && glm::length(n) > 1e-6f) {
            n = glm::normalize(n);
            const glm::vec3 old(shared.workPlaneNormal[0], shared.workPlaneNormal[1], shared.workPlaneNormal[2]);
            bool facingKept = false;
            if (shared.workPlaneOn.load() && glm::length(old) > 1e-6f) {
                const float d = glm::dot(n, glm::normalize(old));
                if (std::fabs(d) > 0.9f) {
                    if (d < 0) n = -n;
                    facingKept = true;
                }
            }
            if (!facingKept) {
                const bool flip = n.z < -1e-6f ||
                                  (std::fabs(n.z) <= 1e-6f && (n.y < -1e-6f || (std::fabs(n.y) <= 1e-6f && n.x < 0)));
                if (flip) n = -n;
            }
            if (std::fabs(n.z) < 0.99999f) {
                float heading = float(std::atan2(double(n.x), double(-n.y)) * 180.0 / 3.14159265358979323846);
                if (heading < 0) heading += 360.0f;
                shared.workPlaneRoll = heading;  // the heading of the plane's normal
            }
        }
        shared.workPlaneOrigin = {origin.x, origin.y, origin.z};
        shared.workPlaneNormal = {n.x, n.y, n.z};
    }
    shared.workPlaneEdited.store(1);
    const bool wasOn = shared.workPlaneOn.exchange(1) != 0;
    if (shared.vrRunning.load()) shared.vrWorkPlaneSetCounter.fetch_add(1);
    return wasOn;
}

bool refinePlaneToPoints(VrShared& shared, const LoadedOctree& cloud, glm::vec3& origin, glm::vec3& normal,
                         float searchRadius, float band, bool resampled)
{
    float b = band > 0 ? band : shared.sectionThickness.load() / 2.0f;
    float g = std::max(b, 0.01f);
    std::vector<glm::vec3> source;
    if (searchRadius > 0) {
        pointPositionsWithinRadius(cloud, origin, searchRadius, source, kMaxNeighbourhoodPoints, resampled);
    } else {
        const std::size_t stride = std::max<std::size_t>(1, cloud.points.size() / 200000);
        for (std::size_t i = 0; i < cloud.points.size(); i += stride)
            source.push_back({cloud.points[i].x, cloud.points[i].y, cloud.points[i].z});
    }
    glm::vec3 o = origin, n = glm::length(normal) > 1e-6f ? glm::normalize(normal) : glm::vec3(0, 0, 1);
    std::vector<glm::vec3> band_;
    for (int round = 0; round < 4; ++round) {
        band_.clear();
        for (const glm::vec3& p : source)
            if (!std::isnan(p.x) && std::fabs(glm::dot(n, p - o)) <= g) band_.push_back(p);
        if (band_.size() <= 49) return false;
        glm::vec3 c, fitted;
        if (!fitPlane(band_, c, fitted)) return false;
        if (glm::dot(fitted, n) < 0) fitted = -fitted;
        o = o - glm::dot(o - c, fitted) * fitted;
        g = std::max(0.015f, g / 2.0f);
        n = fitted;
    }
    origin = o;
    normal = n;
    return true;
}

bool workPlaneFromPointsAround(VrShared& shared, const LoadedOctree& cloud, const glm::vec3& sample, float radius,
                               int mode, const PointSection& section, const glm::vec3& viewDirection, bool resampled)
{
    std::vector<glm::vec3> around;
    pointPositionsWithinRadius(cloud, sample, radius, around, kMaxNeighbourhoodPoints, resampled);
    std::erase_if(around, [&](const glm::vec3& p) { return !section.contains(p); });
    glm::vec3 c, n;
    if (!fitPlane(around, c, n)) return false;
    glm::vec3 origin;
    if (mode == kPlaneLevel || mode == kPlanePlumb) {
        if (mode == kPlaneLevel) {
            n = {0, 0, 1};
        } else {
            glm::vec2 h(n.x, n.y);
            if (glm::length(h) < 1e-4f) h = {viewDirection.x, viewDirection.y};
            n = glm::length(h) > 1e-6f ? glm::vec3(glm::normalize(h), 0.0f) : glm::vec3(1, 0, 0);
        }
        origin = sample - glm::dot(sample - c, n) * n;
    } else {
        origin = sample - glm::dot(sample - c, n) * n;
        glm::vec3 o = origin, refined = n;
        if (refinePlaneToPoints(shared, cloud, o, refined, 3.0f * radius, radius, resampled)) {
            origin = o;
            n = refined;
        }
    }
    setWorkPlane(shared, origin, n, false);
    return true;
}

}  // namespace zelt
