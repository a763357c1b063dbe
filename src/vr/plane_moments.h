#pragma once
// The least-squares plane of points in double precision, as the snapping and the Edge Finder fit it: the
// centroid and the second moments about it, and the normal blended from the three axis determinants. Each
// caller scales the moments and judges a degenerate set its own way.
#include <glm/glm.hpp>

#include <vector>

namespace zelt {

struct PlaneMoments {
    glm::dvec3 mean{0.0};
    double xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;  // summed over the points, not divided by their count
};

inline PlaneMoments planeMoments(const std::vector<glm::vec3>& points)
{
    PlaneMoments m;
    if (points.empty()) return m;
    for (const glm::vec3& p : points) m.mean += glm::dvec3(p);
    m.mean /= double(points.size());
    for (const glm::vec3& p : points) {
        const glm::dvec3 r = glm::dvec3(p) - m.mean;
        m.xx += r.x * r.x, m.xy += r.x * r.y, m.xz += r.x * r.z;
        m.yy += r.y * r.y, m.yz += r.y * r.z, m.zz += r.z * r.z;
    }
    return m;
}

// Each axis determinant gives a normal candidate; they are blended weighted by the determinant squared, all
// turned to one side, so no single ill-conditioned axis decides. Not normalised (zero for a degenerate set).
inline glm::dvec3 blendedPlaneNormal(const PlaneMoments& m)
{
    const double xx = m.xx, xy = m.xy, xz = m.xz, yy = m.yy, yz = m.yz, zz = m.zz;
    const double detX = yy * zz - yz * yz, detY = xx * zz - xz * xz, detZ = xx * yy - xy * xy;
    const glm::dvec3 axes[3] = {{detX, xz * yz - xy * zz, xy * yz - xz * yy},
                                {xz * yz - xy * zz, detY, xy * xz - yz * xx},
                                {xy * yz - xz * yy, xy * xz - yz * xx, detZ}};
    const double dets[3] = {detX, detY, detZ};
    glm::dvec3 sum(0.0);
    for (int i = 0; i < 3; ++i) {
        double weight = dets[i] * dets[i];
        if (glm::dot(sum, axes[i]) < 0) weight = -weight;
        sum += weight * axes[i];
    }
    return sum;
}

}  // namespace zelt
