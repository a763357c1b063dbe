#include "ui/guide_casting.h"

#include <cmath>
#include <mutex>

#include <glm/geometric.hpp>

#include "render/point_neighbourhood.h"
#include "scene/vr_shared.h"

namespace zelt::ui {
namespace {

bool validLine(const VrShared& shared, std::int32_t index)
{
    return index >= 0 && std::size_t(index) < shared.lines.size();
}

bool touches(const glm::dvec3& p, const glm::dvec3& q)
{
    const glm::dvec3 d = p - q;
    return glm::dot(d, d) <= 1e-6;
}

}  // namespace

GuideSpan guideSpanOf(const float boundsMin[3], const float boundsMax[3], const double cloudOrigin[3])
{
    const glm::dvec3 lo(boundsMin[0], boundsMin[1], boundsMin[2]), hi(boundsMax[0], boundsMax[1], boundsMax[2]);
    return {0.5 * (lo + hi) + glm::dvec3(cloudOrigin[0], cloudOrigin[1], cloudOrigin[2]), glm::length(hi - lo)};
}

void castGuide(const GuideSpan& span, const glm::dvec3& point, const glm::dvec3& direction, std::vector<GuideLine>& out)
{
    const double length = glm::length(direction);
    if (length < 1e-12) return;
    const glm::dvec3 n = direction / length;
    const glm::dvec3 nearest = point + glm::dot(span.centre - point, n) * n;
    const double half = 0.55 * span.diagonal + 1.0;
    out.push_back({nearest - half * n, nearest + half * n});
}

glm::dvec3 guideSideways(const glm::dvec3& up, const glm::dvec3& direction)
{
    glm::dvec3 side = glm::cross(direction, up);
    if (glm::length(side) < 1e-6) {
        const glm::dvec3 other = std::abs(direction.z) < 0.9 ? glm::dvec3(0, 0, 1) : glm::dvec3(1, 0, 0);
        side = glm::cross(direction, other);
    }
    return glm::normalize(side);
}

bool selectedLinesNormal(VrShared& shared, glm::dvec3& normal)
{
    std::vector<glm::dvec3> points;
    {
        std::scoped_lock lock(shared.editMutex, shared.stateMutex);
        if (shared.selectedLines.size() < 2) return false;
        for (std::int32_t i : shared.selectedLines) {
            if (!validLine(shared, i)) continue;
            points.push_back(shared.lines[std::size_t(i)].a);
            points.push_back(shared.lines[std::size_t(i)].b);
        }
    }
    if (points.size() < 4) return false;
    // Relative to the first point, so survey-sized coordinates keep their precision in the fit.
    const glm::dvec3 base = points.front();
    glm::dvec3 centroid(0.0);
    for (glm::dvec3& p : points) centroid += (p -= base);
    centroid /= double(points.size());
    std::array<double, 6> m{};
    for (const glm::dvec3& p : points) {
        const glm::dvec3 d = p - centroid;
        m[0] += d.x * d.x, m[1] += d.x * d.y, m[2] += d.x * d.z, m[3] += d.y * d.y, m[4] += d.y * d.z, m[5] += d.z * d.z;
    }
    const SymmetricEigen eigen = symmetricEigen3(m);
    // Collinear points leave two eigenvalues at zero: no single plane holds them.
    const double scale = std::max(eigen.values[2], 1e-30);
    if (eigen.values[1] <= 1e-12 * scale) return false;
    const glm::dvec3 n(eigen.vectors[0][0], eigen.vectors[0][1], eigen.vectors[0][2]);
    if (glm::length(n) < 1e-9) return false;
    normal = glm::normalize(n);
    return true;
}

int jointGuideDirection(const VrShared& shared, std::int32_t line, const glm::dvec3& end, const glm::dvec3& direction,
                        glm::dvec3& normal)
{
    std::int32_t lowest = line, lowestCrossing = line;
    bool crossing = false;
    glm::dvec3 crossingDirection(0.0);
    for (std::int32_t g : shared.selectedLines) {
        if (g == line || !validLine(shared, g)) continue;
        const LineRecord& other = shared.lines[std::size_t(g)];
        if (!touches(other.a, end) && !touches(other.b, end)) continue;
        const glm::dvec3 d = other.b - other.a;
        if (glm::length(d) < 1e-9) continue;
        const glm::dvec3 u = glm::normalize(d);
        lowest = std::min(lowest, g);
        if (glm::length(glm::cross(direction, u)) > 1e-9) {
            lowestCrossing = std::min(lowestCrossing, g);
            if (!crossing) crossingDirection = u;
            crossing = true;
        }
    }
    if (crossing) {
        if (lowestCrossing != line) return 2;
        normal = glm::normalize(glm::cross(direction, crossingDirection));
        return 1;
    }
    return lowest == line ? 0 : 2;
}

void guidesFromLines(VrShared& shared, const GuideSpan& span, std::int32_t mode, double distance,
                     std::vector<GuideLine>& guides)
{
    glm::dvec3 up(0, 0, 1);
    if (glm::dvec3 fitted; selectedLinesNormal(shared, fitted)) {
        up = fitted;
    } else if (shared.workPlaneOn.load()) {
        std::lock_guard lock(shared.workPlaneMutex);
        const glm::dvec3 n(shared.workPlaneNormal[0], shared.workPlaneNormal[1], shared.workPlaneNormal[2]);
        if (glm::length(n) > 1e-9) up = glm::normalize(n);
    }
    std::vector<GuideLine> cast;
    {
        std::scoped_lock lock(shared.editMutex, shared.stateMutex);
        for (std::int32_t i : shared.selectedLines) {
            if (!validLine(shared, i)) continue;
            const glm::dvec3 s = shared.lines[std::size_t(i)].a, e = shared.lines[std::size_t(i)].b;
            if (glm::length(e - s) < 1e-9) continue;
            const glm::dvec3 u = glm::normalize(e - s);
            if (mode == GuideAlongLines) {
                castGuide(span, s, u, cast);
            } else if (mode == GuideParallelPair) {
                const glm::dvec3 side = guideSideways(up, u);
                castGuide(span, s + distance * side, u, cast);
                castGuide(span, s - distance * side, u, cast);
            } else {
                const glm::dvec3 side = guideSideways(up, u);
                for (const glm::dvec3& p : {s, e}) {
                    glm::dvec3 jointNormal(0.0);
                    const int r = jointGuideDirection(shared, i, p, u, jointNormal);
                    if (r == 1) castGuide(span, p, jointNormal, cast);
                    else if (r == 0) castGuide(span, p, side, cast);
                }
            }
        }
    }
    guides.insert(guides.end(), cast.begin(), cast.end());
}

int guidesFromWorkPlanePairs(VrShared& shared, const GuideSpan& span, const double cloudOrigin[3],
                             std::vector<GuideLine>& guides)
{
    std::vector<WorkPlane> planes;
    {
        std::lock_guard lock(shared.workPlanesMutex);
        planes = shared.workPlanes;
    }
    auto column = [](const WorkPlane& p, int c) { return glm::dvec3(p.frame[c * 4], p.frame[c * 4 + 1], p.frame[c * 4 + 2]); };
    const glm::dvec3 origin(cloudOrigin[0], cloudOrigin[1], cloudOrigin[2]);
    std::vector<GuideLine> cast;
    for (std::size_t i = 0; i < planes.size(); ++i)
        for (std::size_t j = i + 1; j < planes.size(); ++j) {
            glm::dvec3 a = column(planes[i], 2), b = column(planes[j], 2);
            if (glm::length(a) < 1e-9 || glm::length(b) < 1e-9) continue;
            a = glm::normalize(a);
            b = glm::normalize(b);
            const glm::dvec3 u = glm::cross(a, b);
            const double u2 = glm::dot(u, u);
            if (std::sqrt(u2) < 1e-6) continue;
            const double ka = glm::dot(column(planes[i], 3), a), kb = glm::dot(column(planes[j], 3), b);
            const glm::dvec3 x = (ka * glm::cross(b, u) + kb * glm::cross(u, a)) / u2 + origin;
            castGuide(span, x, u, cast);
        }
    guides.insert(guides.end(), cast.begin(), cast.end());
    return int(cast.size());
}

}  // namespace zelt::ui
