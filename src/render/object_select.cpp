/*
 * Selects the points of an object standing on the ground and writes them into the shared selection
 * mask. A thinned sample of the cloud fixes a reference plane, taken from the work plane or found
 * by groundPlane, and buildGround turns the same sample into a grid of ground heights over it. The
 * full cloud is then measured against that grid in parallel, and weakly raised points are kept
 * only where voxel growth reaches them from strongly raised ones. objectSelect leaves its changes,
 * mode and selection generation in ObjectSelectLive, from which redetectObject undoes and repeats
 * a run while the generation still matches.
 */
#include "render/object_select.h"

#include "render/grid_walk.h"

#include "cloud/loaded_octree.h"
#include "core/parallel.h"
#include "render/point_neighbourhood.h"
#include "scene/vr_shared.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <unordered_map>

namespace zelt {
namespace {

// The stride is a whole number, so a thinned sample can exceed the first figure: a cloud of
// 399,999 points gets stride 1 and may be taken whole.
constexpr std::size_t kMaxSample = 200000;
constexpr std::size_t kMaxSubsample = 20000;
constexpr std::size_t kMinSample = 500;

// Height is a true signed distance only while the normal has unit length, so whoever fills in a
// plane normalises first.
struct Plane {
    glm::vec3 origin{0.0f};
    glm::vec3 normal{0.0f, 0.0f, 1.0f};
    float height(const glm::vec3& p) const { return glm::dot(normal, p - origin); }
};

// The visible points inside the section, as (index, position) in point order: every stride-th point, or every
// point through the workers when asked, at most `limit` in thread order.
std::vector<glm::vec3> visiblePoints(const LoadedOctree& cloud, const PointSection& section, std::size_t stride,
                                     bool parallel, std::size_t limit)
{
    const std::uint64_t n = cloud.points.size();
    auto accepted = [&](std::uint64_t i, glm::vec3& q) {
        const OctPoint& p = cloud.points[i];
        // A point whose x is NaN counts as absent. The candidate pass in objectSelect applies the
        // same two tests, so the sample and the result come from the same set of points.
        if (std::isnan(p.x)) return false;
        q = {p.x, p.y, p.z};
        return section.contains(q);
    };
    std::vector<glm::vec3> out;
    // The limit has no effect on this path; the stride alone keeps the list short.
    if (!parallel) {
        for (std::uint64_t i = 0; i < n; i += stride) {
            glm::vec3 q;
            if (accepted(i, q)) out.push_back(q);
        }
        return out;
    }
    const std::uint64_t workers = parallelWorkerCount(n);
    std::vector<std::vector<glm::vec3>> lists(workers);
    // Each chunk appends to its own list, so the workers need no lock, and joining the lists in
    // chunk order makes the result independent of which worker finishes first.
    parallelFor(n, workers, [&](std::uint64_t chunk, std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t i = begin; i < end; ++i) {
            glm::vec3 q;
            if (accepted(i, q)) lists[chunk].push_back(q);
        }
    });
    for (const auto& l : lists)
        for (const glm::vec3& q : l) {
            if (out.size() >= limit) return out;
            out.push_back(q);
        }
    return out;
}

// Inliers within the band less the smaller side of the rest: a plane with everything else on one side wins.
long long planeScore(const std::vector<glm::vec3>& points, const Plane& plane, float band, long long& inliers)
{
    // With 100 points in the band, 40 above and 5 below the score is 95; a plane cutting through a
    // crown with 100 in the band and 50 on each side gets 50. The plain inlier count is handed
    // back as well because groundPlane accepts or refuses a plane by it.
    long long in = 0, above = 0, below = 0;
    for (const glm::vec3& p : points) {
        const float h = plane.height(p);
        if (std::fabs(h) <= band) ++in;
        else if (h > 0) ++above;
        else ++below;
    }
    inliers = in;
    return in - std::min(above, below);
}

void countSides(const std::vector<glm::vec3>& points, const Plane& plane, float band, long long& above, long long& below)
{
    above = below = 0;
    for (const glm::vec3& p : points) {
        const float h = plane.height(p);
        if (h > band) ++above;
        else if (h < -band) ++below;
    }
}

// The reference plane found in the sample; false with the status text when the ground is not there.
bool groundPlane(const std::vector<glm::vec3>& sample, float band, Plane& best, std::string& status)
{
    std::vector<glm::vec3> sub;
    const std::size_t step = std::max<std::size_t>(1, sample.size() / kMaxSubsample);
    for (std::size_t i = 0; i < sample.size() && sub.size() < kMaxSubsample; i += step) sub.push_back(sample[i]);

    long long bestScore = -1, bestInliers = 0;
    {
        // The first contender is a fit through the lowest quarter by z, and a random trial
        // replaces it only with a strictly better score. The partial ordering is done on a copy,
        // so the sample keeps its point order.
        std::vector<glm::vec3> low = sample;
        const std::size_t quarter = low.size() / 4;
        std::nth_element(low.begin(), low.begin() + std::ptrdiff_t(quarter), low.end(),
                         [](const glm::vec3& a, const glm::vec3& b) { return a.z < b.z; });
        low.resize(quarter);
        glm::vec3 c, n;
        if (low.size() > 49 && fitPlane(low, c, n)) {
            best = {c, n};
            bestScore = planeScore(sub, best, band, bestInliers);
        }
    }
    // The seed is fixed, so the same sample yields the same plane, and a re-run after a setting
    // change differs through the setting and not by chance.
    std::mt19937 rng(12345);
    // Needs a non-empty subsample, or the upper bound would wrap around; the minimum sample size
    // checked in objectSelect guarantees it.
    std::uniform_int_distribution<std::size_t> pick(0, sub.size() - 1);
    for (int trial = 0; trial < 1000; ++trial) {
        const glm::vec3 a = sub[pick(rng)], b = sub[pick(rng)], c = sub[pick(rng)];
        const glm::vec3 cross = glm::cross(b - a, c - a);
        const float length = glm::length(cross);
        // Repeated or collinear picks span no plane and give a length near zero. Written as a
        // negation, the test also drops a NaN length.
        if (!(length >= 1e-6f)) continue;
        const Plane candidate{a, cross / length};
        long long inliers = 0;
        const long long score = planeScore(sub, candidate, band, inliers);
        if (score > bestScore) {
            bestScore = score;
            bestInliers = inliers;
            best = candidate;
        }
    }
    // A sixteenth of the subsample must lie in the band, and at least 60 points: 20,000 points
    // need 1,250, while 500 need 60 rather than 31. If no plane was ever taken, bestInliers is
    // still 0 and the search fails here too.
    const long long needed = std::max<long long>(60, (long long)(sub.size() / 16));
    if (bestInliers < needed) {
        char text[320];
        std::snprintf(text, sizeof text,
                      "Object select: no ground plane found in the visible points (%lld%% inliers). Crop so the ground "
                      "around the object is included, raise 'Ground band', or lock a work plane to use as the reference.",
                      bestInliers * 100 / std::max<long long>((long long)sub.size(), 1));
        status = text;
        return false;
    }
    std::vector<glm::vec3> band_;
    // Each round refits to the points of the whole sample near the previous plane. The new normal
    // is turned to agree with the old one, since a fit may come out facing the other way. With 49
    // points or fewer, or a failed fit, the last plane stands.
    for (int round = 0; round < 3; ++round) {
        band_.clear();
        for (const glm::vec3& p : sample)
            if (std::fabs(best.height(p)) <= band) band_.push_back(p);
        glm::vec3 c, n;
        if (band_.size() <= 49 || !fitPlane(band_, c, n)) break;
        if (glm::dot(n, best.normal) < 0) n = -n;
        best = {c, n};
    }
    long long above = 0, below = 0;
    countSides(sample, best, band, above, below);
    // Turns the normal towards the object's side. With 100 points above and 300 below it is
    // flipped. When neither side holds more than twice the other, up is preferred, so 300 above
    // and 200 below flips a downward normal. A clearer majority above keeps the normal even if it
    // points down.
    if (2 * above < below) best.normal = -best.normal;
    else if (2 * below >= above && best.normal.z < 0) best.normal = -best.normal;
    return true;
}

// The ground as heights over the reference plane on a grid of the sample's plane coordinates.
struct GroundGrid {
    glm::vec3 e1{1, 0, 0}, e2{0, 1, 0};
    Plane plane;
    float minU = 0, minV = 0, extentU = 0, extentV = 0, cell = 1;
    int cols = 1, rows = 1;
    // One entry per cell, row by row. A cell is measured when its height came from its own points;
    // valid also covers cells filled in from their neighbours.
    std::vector<float> ground;
    std::vector<std::uint8_t> measured, valid;

    glm::vec3 coordinates(const glm::vec3& p) const
    {
        const glm::vec3 d = p - plane.origin;
        return {glm::dot(e1, d), glm::dot(e2, d), glm::dot(plane.normal, d)};
    }
    // Has to follow each change of the cell size or the extents, because the lookups index with
    // cols and rows. A flat extent still gets one cell.
    void sizeCells()
    {
        cols = std::max(1, int(std::ceil(extentU / cell)));
        rows = std::max(1, int(std::ceil(extentV / cell)));
    }
    int cellOf(float u, float v) const
    {
        // Points of the full cloud can lie outside the sample's extents, so they are assigned to
        // the nearest border cell.
        const int i = std::clamp(int((u - minU) / cell), 0, cols - 1);
        const int j = std::clamp(int((v - minV) / cell), 0, rows - 1);
        return j * cols + i;
    }
    static void axis(float g, int size, int& i0, int& i1, float& w)
    {
        // Splits a position into two neighbouring cells and a weight. At the far edge it gives the
        // last two cells with weight 1, and for a single cell both indices are 0, so i1 stays
        // inside the grid.
        g = std::clamp(g, 0.0f, float(size - 1));
        i0 = std::min(std::max(size - 2, 0), int(g));
        i1 = std::min(i0 + 1, size - 1);
        w = std::clamp(g - float(i0), 0.0f, 1.0f);
    }
    float groundAt(float u, float v) const
    {
        int i0, i1, j0, j1;
        float wu, wv;
        // Heights belong to cell centres, hence the half-cell shift: with minU 0 and cell 0.5, u =
        // 1.0 becomes 1.5, halfway between the centres of cells 1 and 2. Beyond the outermost
        // centres the border height continues flat.
        axis((u - minU) / cell - 0.5f, cols, i0, i1, wu);
        axis((v - minV) / cell - 0.5f, rows, j0, j1, wv);
        auto g = [&](int i, int j) { return ground[std::size_t(j * cols + i)]; };
        const float a = g(i0, j0) + (g(i1, j0) - g(i0, j0)) * wu;
        const float b = g(i0, j1) + (g(i1, j1) - g(i0, j1)) * wu;
        return a + (b - a) * wv;
    }
};

// Reorders its argument and needs at least one value. measureCells passes at least its three
// lowest heights, and buildGround asks for three neighbours first.
float medianOf(std::vector<float>& values)
{
    // The upper median for even counts.
    const std::size_t k = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

// Bins the heights and finds each cell's ground; returns the measured share of the cells that hold points.
double measureCells(GroundGrid& g, const std::vector<glm::vec3>& uvh, float band)
{
    const std::size_t cells = std::size_t(g.cols) * std::size_t(g.rows);
    std::vector<std::vector<float>> heights(cells);
    for (const glm::vec3& c : uvh) heights[std::size_t(g.cellOf(c.x, c.y))].push_back(c.z);
    g.ground.assign(cells, 0.0f);
    g.measured.assign(cells, 0);
    g.valid.assign(cells, 0);
    std::size_t occupied = 0, measured = 0;
    for (std::size_t k = 0; k < cells; ++k) {
        std::vector<float>& h = heights[k];
        if (!h.empty()) ++occupied;
        if (h.size() < 4) continue;
        std::sort(h.begin(), h.end());
        // The third lowest height is the first guess, so that one or two stray low points do not
        // drag the ground down.
        float b = h[2];
        // Where little rises above the guess, the median of the points near it is steadier. In a
        // taller cell the guess stands: heights 0.00, 0.01, 0.02 and 1.80 give 0.02.
        if (h.back() - b <= 0.35f) {
            std::vector<float> low;
            for (float x : h)
                if (x <= b + band) low.push_back(x);
            b = medianOf(low);
        }
        // Ground further than 1 from the reference plane is not believed; the cell stays
        // unmeasured and is filled from its neighbours later.
        if (std::fabs(b) <= 1.0f) {
            g.ground[k] = b;
            g.measured[k] = g.valid[k] = 1;
            ++measured;
        }
    }
    return occupied ? double(measured) / double(occupied) : 0.0;
}

template <class Visit>
void forNeighbours(const GroundGrid& g, int i, int j, Visit&& visit)
{
    for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
            if (!di && !dj) continue;
            const int a = i + di, b = j + dj;
            if (a >= 0 && a < g.cols && b >= 0 && b < g.rows) visit(std::size_t(b * g.cols + a));
        }
}

void buildGround(GroundGrid& g, const std::vector<glm::vec3>& sample, float band)
{
    const glm::vec3 n = g.plane.normal;
    // The helper axis must not be parallel to the normal, or the cross product would vanish, so x
    // serves for nearly vertical normals and z for the rest.
    const glm::vec3 r = std::fabs(n.z) >= 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, 1);
    g.e1 = glm::normalize(glm::cross(r, n));
    g.e2 = glm::cross(n, g.e1);
    std::vector<glm::vec3> uvh;
    uvh.reserve(sample.size());
    float maxU = -1e30f, maxV = -1e30f;
    g.minU = g.minV = 1e30f;
    for (const glm::vec3& p : sample) {
        const glm::vec3 c = g.coordinates(p);
        uvh.push_back(c);
        g.minU = std::min(g.minU, c.x);
        g.minV = std::min(g.minV, c.y);
        maxU = std::max(maxU, c.x);
        maxV = std::max(maxV, c.y);
    }
    g.extentU = maxU - g.minU;
    g.extentV = maxV - g.minV;
    const float extent = std::max(g.extentU, g.extentV);
    // Aims at 32 cells along the longer side: an extent of 20 gives cells of 0.625. An extent of
    // 300 would need 300 cells of size 1, so the cap below widens them to 1.5.
    g.cell = std::clamp(extent / 32.0f, 0.25f, 1.0f);
    g.sizeCells();
    if (g.cols > 200 || g.rows > 200) {
        g.cell = extent / 200.0f;
        g.sizeCells();
    }
    // Few measured cells among the occupied ones mean too few points per cell, so the size is
    // doubled once. measureCells resets its arrays, so the second call starts afresh.
    if (measureCells(g, uvh, band) < 0.3 && g.cell < 1.0f) {
        g.cell *= 2.0f;
        g.sizeCells();
        measureCells(g, uvh, band);
    }
    // Spikes: a measured cell standing well above its measured neighbours is a low object, not ground.
    const std::vector<std::uint8_t> measuredBefore = g.measured;
    // With a band of 0.08 and cells of 0.5, a cell must stand more than 0.66 above its neighbours'
    // median to be dropped. The tests read the flags saved beforehand, so the order of visiting
    // cells does not matter.
    const float spike = std::max(0.15f, 2.0f * band) + g.cell;
    for (int j = 0; j < g.rows; ++j)
        for (int i = 0; i < g.cols; ++i) {
            const std::size_t k = std::size_t(j * g.cols + i);
            if (!measuredBefore[k]) continue;
            std::vector<float> around;
            forNeighbours(g, i, j, [&](std::size_t m) {
                if (measuredBefore[m]) around.push_back(g.ground[m]);
            });
            if (around.size() >= 3 && g.ground[k] > medianOf(around) + spike) g.measured[k] = g.valid[k] = 0;
        }
    // Holes take the mean of their valid neighbours, growing inwards pass by pass.
    for (int pass = 0; pass < g.rows + g.cols; ++pass) {
        // Reading the flags from before the pass makes the filling advance one ring at a time
        // instead of running along the scan order. With no measured cell at all nothing is filled,
        // and the ground stays at 0, the reference plane itself.
        const std::vector<std::uint8_t> validBefore = g.valid;
        bool filled = false;
        for (int j = 0; j < g.rows; ++j)
            for (int i = 0; i < g.cols; ++i) {
                const std::size_t k = std::size_t(j * g.cols + i);
                if (validBefore[k]) continue;
                double sum = 0;
                int count = 0;
                forNeighbours(g, i, j, [&](std::size_t m) {
                    if (validBefore[m]) {
                        sum += g.ground[m];
                        ++count;
                    }
                });
                if (count == 0) continue;
                g.ground[k] = float(sum / count);
                g.valid[k] = 1;
                filled = true;
            }
        if (!filled) break;
    }
}

// A point above the band, with its index in the cloud and its voxel; strong means its height alone
// is enough to select it.
struct Candidate {
    std::uint32_t index;
    std::int32_t ix, iy, iz;
    std::uint8_t strong;
};

struct Voxel {
    std::vector<std::uint32_t> members;  // candidate positions
    // Stops counting at 255 so the byte cannot wrap to 0.
    std::uint8_t strong = 0;
    // Growth steps away from a seed: 0 for a seed, -1 while not reached.
    std::int32_t level = -1;
};

}  // namespace

std::uint64_t objectVoxelKey(std::int32_t ix, std::int32_t iy, std::int32_t iz)
{
    constexpr std::uint64_t kMask = (1u << 21) - 1;
    // Adding in 64 bits keeps a large index from overflowing before the mask. Index -1 becomes
    // 1048575 and 0 becomes 1048576, so cells on both sides of zero stay distinct.
    auto part = [](std::int32_t v) { return (std::uint64_t(std::int64_t(v) + (1 << 20))) & kMask; };
    return (part(ix) << 42) | (part(iy) << 21) | part(iz);
}

std::string objectSelect(VrShared& shared, const LoadedOctree& cloud, const PointSection& section,
                         const ObjectSelectSettings& settings, int mode, ObjectSelectLive& live, double now)
{
    const auto started = std::chrono::steady_clock::now();
    const std::uint64_t n = cloud.points.size();
    if (n == 0) return "Object select: no cloud.";

    const std::size_t stride = std::max<std::size_t>(1, std::size_t(n / kMaxSample));
    std::vector<glm::vec3> sample = visiblePoints(cloud, section, stride, false, SIZE_MAX);
    // A tight section can leave a thinned sample nearly empty, so every point is tried. Below
    // 400,000 points the stride was already 1 and a second scan would find nothing more.
    if (sample.size() < kMinSample && n >= 2 * kMaxSample) sample = visiblePoints(cloud, section, 1, true, kMaxSample);
    if (sample.size() < kMinSample)
        return "Object select: too few visible points (" + std::to_string(sample.size()) +
               ") -- crop less tightly, keeping the object AND the ground around it.";

    // The band never drops below 0.02, and strongHeight never below the band, whatever the
    // settings hold.
    const float band = std::max(settings.groundBand, 0.02f);
    const float strongHeight = std::max(settings.minHeight, band);

    Plane plane;
    bool fromWorkPlane = false;
    if (shared.workPlaneOn.load()) {
        glm::vec3 o, nv;
        {
            std::lock_guard lock(shared.workPlaneMutex);
            o = {shared.workPlaneOrigin[0], shared.workPlaneOrigin[1], shared.workPlaneOrigin[2]};
            nv = {shared.workPlaneNormal[0], shared.workPlaneNormal[1], shared.workPlaneNormal[2]};
        }
        // A normal of almost no length cannot be normalised, and the ground is searched for
        // instead. A usable one is flipped only when more than twice as many points lie below;
        // unlike groundPlane, this has no preference for up.
        if (glm::length(nv) >= 1e-6f) {
            plane = {o, glm::normalize(nv)};
            long long above = 0, below = 0;
            countSides(sample, plane, band, above, below);
            if (2 * above < below) plane.normal = -plane.normal;
            fromWorkPlane = true;
        }
    }
    if (!fromWorkPlane) {
        std::string status;
        if (!groundPlane(sample, band, plane, status)) return status;
    }
    // The absolute value treats upward and downward normals alike, giving 0 to 90 degrees, and the
    // clamp keeps acos defined when rounding lifts z above 1.
    const double tilt = std::acos(std::clamp(double(std::fabs(plane.normal.z)), 0.0, 1.0)) * 180.0 / 3.14159265358979323846;

    GroundGrid grid;
    grid.plane = plane;
    buildGround(grid, sample, band);
    std::size_t onSurface = 0;
    for (const glm::vec3& p : sample) {
        const glm::vec3 c = grid.coordinates(p);
        if (std::fabs(c.z - grid.groundAt(c.x, c.y)) <= band) ++onSurface;
    }
    float lowest = 1e30f, highest = -1e30f;
    for (std::size_t k = 0; k < grid.ground.size(); ++k) {
        lowest = std::min(lowest, grid.ground[k]);
        highest = std::max(highest, grid.ground[k]);
    }
    const double relief = std::max(0.0, double(highest) - double(lowest));

    // Candidates: every visible point above the band, strong where it is surely object.
    const float voxel = std::max(1.25f * band, 0.1f);
    const std::uint64_t workers = parallelWorkerCount(n);
    std::vector<std::vector<Candidate>> lists(workers);
    parallelFor(n, workers, [&](std::uint64_t chunk, std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t i = begin; i < end; ++i) {
            const OctPoint& p = cloud.points[i];
            if (std::isnan(p.x)) continue;
            const glm::vec3 q(p.x, p.y, p.z);
            if (!section.contains(q)) continue;
            const glm::vec3 c = grid.coordinates(q);
            const float above = c.z - grid.groundAt(c.x, c.y);
            // Ground points never become candidates, so the growth finds no voxels there and
            // cannot spread across the surface.
            if (above <= band) continue;
            const bool measured = grid.measured[std::size_t(grid.cellOf(c.x, c.y))] != 0;
            // Ground filled in from neighbours is less certain, so it asks for more height: with
            // the default settings 0.37 instead of 0.12.
            const bool strong = measured ? above >= strongHeight : above >= strongHeight + 0.25f;
            lists[chunk].push_back({std::uint32_t(i), std::int32_t(std::floor(q.x / voxel)),
                                    std::int32_t(std::floor(q.y / voxel)), std::int32_t(std::floor(q.z / voxel)),
                                    std::uint8_t(strong ? 1 : 0)});
        }
    });
    std::vector<Candidate> candidates;
    for (auto& l : lists) candidates.insert(candidates.end(), l.begin(), l.end());

    // Voxels with two strong points seed a breadth-first growth that reaches down at most six voxels.
    std::unordered_map<std::uint64_t, Voxel> voxels;
    for (std::uint32_t k = 0; k < candidates.size(); ++k) {
        const Candidate& c = candidates[k];
        Voxel& v = voxels[objectVoxelKey(c.ix, c.iy, c.iz)];
        v.members.push_back(k);
        if (c.strong && v.strong < 255) ++v.strong;
    }
    // The queue holds pointers into the map, which stay valid because unordered_map does not move
    // its elements.
    std::deque<std::pair<GridCell<3>, Voxel*>> queue;
    // One strong point alone does not seed, so a stray one pulls in no weak points around it,
    // though it is still selected itself.
    for (auto& [key, v] : voxels)
        if (v.strong >= 2) {
            v.level = 0;
            const Candidate& c = candidates[v.members.front()];
            queue.push_back({{c.ix, c.iy, c.iz}, &v});
        }
    growOverNeighbours<3>(queue, [&](Voxel* from, const GridCell<3>& cell, Voxel*& joined) {
        if (from->level >= 6) return false;
        auto it = voxels.find(objectVoxelKey(std::int32_t(cell[0]), std::int32_t(cell[1]), std::int32_t(cell[2])));
        // Using find adds no empty voxels to the map, and a level already set means the voxel has
        // been reached and must not be queued again.
        if (it == voxels.end() || it->second.level >= 0) return false;
        it->second.level = it->second.strong >= 2 ? 0 : from->level + 1;
        joined = &it->second;
        return true;
    });
    std::vector<std::uint32_t> object;
    std::size_t grown = 0;
    for (const Candidate& c : candidates) {
        const bool visited = voxels[objectVoxelKey(c.ix, c.iy, c.iz)].level >= 0;
        if (!c.strong && !visited) continue;
        object.push_back(c.index);
        if (!c.strong) ++grown;
    }

    std::int32_t selected = 0;
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        std::vector<std::uint8_t>& mask = shared.pointSelectionMask;
        if (mask.size() != n) mask.resize(n, 0);
        live.changes.clear();
        // Add, subtract and intersect record only the bytes they really flip, so an undo leaves
        // alone a point that was already selected before an add. Replace records nothing, because
        // a re-run clears the whole mask anyway.
        switch (mode) {
        case kSelectAdd:
            for (std::uint32_t i : object)
                if (!mask[i]) {
                    mask[i] = 1;
                    live.changes.push_back(i);
                }
            break;
        case kSelectSubtract:
            for (std::uint32_t i : object)
                if (mask[i]) {
                    mask[i] = 0;
                    live.changes.push_back(i);
                }
            break;
        case kSelectIntersect: {
            std::vector<std::uint8_t> inObject(n, 0);
            for (std::uint32_t i : object) inObject[i] = 1;
            for (std::uint64_t i = 0; i < n; ++i)
                if (mask[i] && !inObject[i]) {
                    mask[i] = 0;
                    live.changes.push_back(std::uint32_t(i));
                }
            break;
        }
        default:
            std::fill(mask.begin(), mask.end(), std::uint8_t(0));
            for (std::uint32_t i : object) mask[i] = 1;
        }
        shared.selectedPointCount = cappedSelectedCount(countSelected(mask));
    }
    selectableInRegion(shared, cloud);
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        // The generation kept here is what redetectObject compares to tell whether the selection
        // has changed since.
        ++shared.selectionGeneration;
        live.liveGeneration = shared.selectionGeneration;
        selected = shared.selectedPointCount;
    }
    live.mode = mode;
    live.live = true;
    live.lastRunDuration = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    live.lastRunTime = now;

    char text[400];
    std::snprintf(text, sizeof text,
                  shared.lengthText()("Object: %d point(s) selected relative to %s (%zu grown down to the surface; "
                                      "tilt %.0f deg, relief %.2f m, %d%% on-surface). Del removes them.")
                      .c_str(),
                  selected, fromWorkPlane ? "the WORK PLANE" : "the detected ground", grown, tilt, relief,
                  int(std::uint64_t(onSurface) * 100 / std::max<std::size_t>(sample.size(), 1)));
    return text;
}

std::string redetectObject(VrShared& shared, const LoadedOctree& cloud, const PointSection& section,
                           const ObjectSelectSettings& settings, ObjectSelectLive& live, double now)
{
    if (!live.redetectRequest || !live.live) return {};
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        if (shared.selectionGeneration != live.liveGeneration) {
            // Someone else changed the selection: the result is no longer ours to redo.
            live.live = false;
            live.changes.clear();
            return {};
        }
    }
    // Spaces re-runs by the last run's duration, at least 0.05 s: after a run of 0.4 s stamped
    // 10.0 the next waits until 10.4. The request stays raised meanwhile, so the latest setting is
    // not lost.
    if (now - live.lastRunTime < std::max(live.lastRunDuration, 0.05)) return {};
    live.redetectRequest = false;
    if (live.mode != kSelectReplace) {
        std::lock_guard lock(shared.pointSelectionMutex);
        std::vector<std::uint8_t>& mask = shared.pointSelectionMask;
        // An add turned its recorded bytes from 0 to 1, the other two modes from 1 to 0; this is
        // the value to put back.
        const std::uint8_t before = live.mode == kSelectAdd ? 0 : 1;
        std::int64_t moved = 0;
        for (std::uint32_t i : live.changes)
            if (i < mask.size() && mask[i] != before) {
                mask[i] = before;
                ++moved;
            }
        // Undoing an add of 120 points from a count of 500 leaves 380; undoing a subtract raises
        // the count instead.
        const std::int64_t count = std::int64_t(shared.selectedPointCount) + (before ? moved : -moved);
        shared.selectedPointCount = cappedSelectedCount(std::uint64_t(std::max<std::int64_t>(0, count)));
        ++shared.selectionGeneration;
        // Taking over the new generation keeps the result live even if the run below fails, so a
        // later setting change can try again.
        live.liveGeneration = shared.selectionGeneration;
    }
    // objectSelect clears the list only after its early returns, so a failed run would otherwise
    // leave changes that are already undone.
    live.changes.clear();
    return objectSelect(shared, cloud, section, settings, live.mode, live, now);
}

}  // namespace zelt
