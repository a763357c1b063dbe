/*
 * Selects the connected patch of points that lies on a plane around a given spot.
 * selectPlaneIsland keeps the points in a thin slab about the plane, drops them into a 2D grid on
 * it, grows an island of occupied cells from the origin's cell, can trim its border, and writes
 * the island's points into the shared selection mask. autoPlaneSelect gets the plane from a click:
 * it fits one to the nearby points, refines it, makes it the work plane and passes it on. The
 * mask, its count and its generation number are changed under the selection mutex.
 */
#include "render/plane_island.h"

#include "cloud/loaded_octree.h"
#include "render/grid_walk.h"
#include "render/point_neighbourhood.h"
#include "render/screen_selection.h"
#include "render/work_plane.h"
#include "scene/vr_shared.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace zelt {

// Returns false, with the selection as it was, when the normal has no length, the slab is empty or
// no occupied cell lies near the origin.
bool selectPlaneIsland(VrShared& shared, const LoadedOctree& cloud, glm::vec3 normal, const glm::vec3& origin,
                       float islandCell, float thickness, int mode, float edgeTrim)
{
    const std::uint64_t n = cloud.points.size();
    // Written as a negated comparison so that a normal with NaN in it is refused too.
    if (!(glm::length(normal) >= 1e-6f) || n == 0) return false;
    normal = glm::normalize(normal);
    // The helper axis must not be nearly parallel to the normal, or the cross product would shrink
    // towards zero. For the normal (0, 0, 1) it is the x axis, giving e1 = (0, -1, 0) and e2 = (1,
    // 0, 0).
    const glm::vec3 r = std::fabs(normal.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    const glm::vec3 e1 = glm::normalize(glm::cross(r, normal)), e2 = glm::cross(normal, e1);
    const float half = std::max(thickness / 2.0f, 0.005f);

    struct SlabPoint {
        float u, v;
        std::uint32_t index;
    };
    std::vector<SlabPoint> slab;
    for (std::uint64_t i = 0; i < n; ++i) {
        const OctPoint& p = cloud.points[i];
        // NaN needs its own test: its comparison with `half` would be false and let the point into
        // the slab.
        if (std::isnan(p.x)) continue;
        const glm::vec3 d = glm::vec3(p.x, p.y, p.z) - origin;
        if (std::fabs(glm::dot(normal, d)) > half) continue;
        slab.push_back({glm::dot(e1, d), glm::dot(e2, d), std::uint32_t(i)});
    }
    if (slab.empty()) return false;
    float minU = slab[0].u, maxU = minU, minV = slab[0].v, maxV = minV;
    for (const SlabPoint& s : slab) {
        minU = std::min(minU, s.u);
        maxU = std::max(maxU, s.u);
        minV = std::min(minV, s.v);
        maxV = std::max(maxV, s.v);
    }
    // The cell grows with the extent, so the grid stays near 2000 cells a side at most.
    const double k = std::max(double(std::max(maxU - minU, maxV - minV)) / 2000.0,
                              islandCell > 1e-4f ? double(islandCell) : 1e-4);
    // The extra cell on each side keeps the outermost rows and columns empty. An extent of 10 with
    // k = 0.5 gives 23 columns: the smallest u falls in column 1, the largest in column 21.
    const std::int64_t cols = std::int64_t(std::ceil((double(maxU) - minU + 2 * k) / k)) + 1;
    const std::int64_t rows = std::int64_t(std::ceil((double(maxV) - minV + 2 * k) / k)) + 1;
    auto cellOf = [&](double u, double v, std::int64_t& c, std::int64_t& row) {
        c = std::int64_t(std::floor((u - minU + k) / k));
        row = std::int64_t(std::floor((v - minV + k) / k));
    };
    const std::size_t cells = std::size_t(cols * rows);
    std::vector<std::uint8_t> occupied(cells, 0);
    std::vector<std::uint32_t> cellOfPoint(slab.size());
    for (std::size_t i = 0; i < slab.size(); ++i) {
        std::int64_t c, row;
        cellOf(slab[i].u, slab[i].v, c, row);
        c = std::clamp<std::int64_t>(c, 0, cols - 1);
        row = std::clamp<std::int64_t>(row, 0, rows - 1);
        cellOfPoint[i] = std::uint32_t(row * cols + c);
        occupied[cellOfPoint[i]] = 1;
    }

    // The seed: the origin's cell, else the nearest occupied cell within four cells (first found on ties).
    std::int64_t sc, sr;
    // u and v are measured from the origin, so it sits at (0, 0). Its cell may lie outside the
    // grid, which isOccupied checks.
    cellOf(0.0, 0.0, sc, sr);
    auto isOccupied = [&](std::int64_t c, std::int64_t row) {
        return c >= 0 && c < cols && row >= 0 && row < rows && occupied[std::size_t(row * cols + c)];
    };
    std::int64_t seed = -1;
    if (isOccupied(sc, sr)) seed = sr * cols + sc;
    else {
        std::int64_t best = -1;
        for (int dr = -4; dr <= 4; ++dr)
            for (int dc = -4; dc <= 4; ++dc)
                if (isOccupied(sc + dc, sr + dr) && (best < 0 || dr * dr + dc * dc < best)) {
                    best = dr * dr + dc * dc;
                    seed = (sr + dr) * cols + sc + dc;
                }
    }
    if (seed < 0) return false;

    std::vector<std::uint8_t> island(cells, 0);
    std::deque<std::pair<GridCell<2>, char>> queue{{{seed % cols, seed / cols}, 0}};
    island[std::size_t(seed)] = 1;
    growOverNeighbours<2>(queue, [&](char, const GridCell<2>& cell, char&) {
        if (!isOccupied(cell[0], cell[1])) return false;
        const std::size_t m = std::size_t(cell[1] * cols + cell[0]);
        if (island[m]) return false;
        // Cells are marked as they are accepted, not when their turn comes, so none is taken
        // twice.
        island[m] = 1;
        return true;
    });
    // Holes inside the island and occupied cells not joined to it count as outside as well, so the
    // trim also widens holes. A trim of 0.75 with k = 0.5 gives a reach of 2: cells one step from
    // the outside go, those two steps in stay.
    if (edgeTrim > 0) {
        // Step distance to the nearest cell outside the island; the border layers nearer than R go.
        const std::int64_t reach = std::max<std::int64_t>(1, std::int64_t(std::ceil(double(edgeTrim) / k)));
        std::vector<std::int32_t> distance(cells, -1);
        std::deque<std::pair<GridCell<2>, std::int32_t>> front;
        for (std::size_t m = 0; m < cells; ++m)
            if (!island[m]) {
                distance[m] = 0;
                front.push_back({{std::int64_t(m) % cols, std::int64_t(m) / cols}, 0});
            }
        growOverNeighbours<2>(front, [&](std::int32_t from, const GridCell<2>& cell, std::int32_t& step) {
            if (cell[0] < 0 || cell[0] >= cols || cell[1] < 0 || cell[1] >= rows) return false;
            const std::size_t m = std::size_t(cell[1] * cols + cell[0]);
            if (distance[m] >= 0) return false;
            step = distance[m] = from + 1;
            return true;
        });
        for (std::size_t m = 0; m < cells; ++m)
            if (island[m] && distance[m] >= 0 && distance[m] < reach) island[m] = 0;
    }

    {
        // The mask and its count change under one lock, so a reader holding it sees them agree.
        // The block ends before selectableInRegion, which is called without the lock.
        std::lock_guard lock(shared.pointSelectionMutex);
        std::vector<std::uint8_t>& mask = shared.pointSelectionMask;
        if (mask.size() != n) mask.resize(n, 0);
        // Replace clears the whole cloud's mask first; the other modes leave points outside the
        // island as they are.
        if (mode == kSelectReplace) std::fill(mask.begin(), mask.end(), std::uint8_t(0));
        const std::uint8_t value = mode == kSelectSubtract ? 0 : 1;
        for (std::size_t i = 0; i < slab.size(); ++i)
            if (island[cellOfPoint[i]]) mask[slab[i].index] = value;
        shared.selectedPointCount = cappedSelectedCount(countSelected(mask));
    }
    selectableInRegion(shared, cloud);
    std::lock_guard lock(shared.pointSelectionMutex);
    // Raised last, so whoever sees the new number under the lock finds the finished mask.
    ++shared.selectionGeneration;
    return true;
}

// The result tells whether a plane could be fitted at the click; it is also true when the island
// search then selects nothing, and the new work plane stays.
bool autoPlaneSelect(VrShared& shared, const LoadedOctree& cloud, const glm::vec3& clicked, int mode,
                     const AutoPlaneSettings& settings, bool resampled)
{
    const float radius = std::max(shared.planeSampleRadius.load(), 0.02f);
    std::vector<glm::vec3> around;
    pointPositionsWithinRadius(cloud, clicked, radius, around, kMaxNeighbourhoodPoints, resampled);
    glm::vec3 centroid, normal;
    if (!fitPlane(around, centroid, normal)) return false;
    // Moves the click along the normal onto the fitted plane: with the normal (0, 0, 1), a click
    // at z = 1.03 and a centroid at z = 1.0, the origin gets z = 1.0.
    glm::vec3 origin = clicked - glm::dot(clicked - centroid, normal) * normal;
    // A failed refinement keeps the fitted plane.
    refinePlaneToPoints(shared, cloud, origin, normal, 3.0f * radius, radius, resampled);
    // Each click's plane joins the saved planes as one of its own rather than moving the active one.
    shared.newSavedPlaneRequested.store(1);
    setWorkPlane(shared, origin, normal, false);
    // The edge setting is in centimetres and is turned into the cloud's unit, 5 becoming 0.05.
    selectPlaneIsland(shared, cloud, normal, origin, settings.islandCell,
                      std::max(shared.sectionThickness.load(), 0.01f), mode, settings.ignoreEdgeCm * 0.01f);
    return true;
}

}  // namespace zelt
