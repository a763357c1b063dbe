/*
 * Runs the outline steps on the render session's state, each step reading what the one before left
 * there. Refining moves the work plane, projecting fills edgeProjected from the cloud, the island
 * step thins that list, tracing turns it into edgePreview, and simplifying rewrites edgePreview in
 * place. Points are stored in 3D and taken into plane coordinates again by each step that needs
 * them, so the steps share no 2D state. edgeFinderFrame starts the steps from request counters and
 * hands the preview to the drawing on a commit.
 */
#include "vr/edge_finder.h"

#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "vr/edge_simplify.h"
#include "vr/edit_commit.h"
#include "vr/gpu_buffers.h"
#include "vr/poses.h"
#include "vr/session_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

namespace zelt {
namespace {

constexpr double kToastSeconds = 2.4;

// Text beyond 159 characters is cut off. The arguments go through C varargs, so callers cast sizes
// to int to match %d.
template <class... Args>
std::string format(const char* pattern, Args... args)
{
    char text[160];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

void toast(VrSession& s, const std::string& text) { showToast(s, text, kToastSeconds); }

// The projected count becomes -1 here, which the desktop can tell from the 0 published when a
// projection finds nothing. The buffers only have their counts zeroed.
void emptyLists(VrSession& s)
{
    s.edgeProjected.clear();
    s.edgePreview.clear();
    s.edgeProjectedDrawCount = s.edgePreviewVertexCount = 0;
    s.edgePointBuffer.count = s.edgeLineBuffer.count = 0;
    s.shared->edgeProjectedCount.exchange(-1);
    s.shared->edgePreviewCount.exchange(0);
}

// The plane's frame for the outline steps: its origin and in-plane axes.
struct PlaneFrame {
    glm::vec3 origin, u, v;
    glm::vec3 to3d(const glm::vec2& p) const { return origin + p.x * u + p.y * v; }
};

// The axes follow from the normal alone, so separate steps get the same frame as long as the plane
// has not changed between them.
PlaneFrame planeFrame(const VrSession& s)
{
    const auto [u, v] = planeBasis(s.plane.workPlaneNormal);
    return {s.plane.workPlaneOrigin, u, v};
}

bool commitPreview(VrSession& s)
{
    VrEditContext context{*s.shared, s.vrLineSel, s.cloudOrigin};
    return commitSegmentsAsLines(context, s.edgePreview);
}

std::vector<glm::vec2> projectedPlaneCoords(const VrSession& s, const PlaneFrame& f)
{
    return toPlaneCoords(s.edgeProjected, f.origin, f.u, f.v);
}

}  // namespace

void uploadEdgeProjected(VrSession& s)
{
    const std::size_t n = std::min(s.edgeProjected.size(), kEdgeProjectedCap);
    // The points are uploaded as they lie in memory, so OctPoint and VrVertex must agree in field
    // order as well; this check covers only the size.
    static_assert(sizeof(OctPoint) == sizeof(VrVertex));
    fillBuffer(s.edgePointBuffer, reinterpret_cast<const VrVertex*>(s.edgeProjected.data()), n);
    s.edgeProjectedDrawCount = std::int32_t(n);
    s.shared->edgeProjectedCount.exchange(std::int32_t(s.edgeProjected.size()));
}

void uploadEdgePreview(VrSession& s)
{
    std::vector<VrVertex> vertices;
    vertices.reserve(std::min<std::size_t>(2 * s.edgePreview.size(), kEdgePreviewVertexCap));
    for (const EdgeSegment& segment : s.edgePreview) {
        // Stops at a whole segment, so a line never loses its second end. The limit is 16,384
        // segments; only the hull outline can reach it, as the other results stop at
        // kEdgeTraceCap. The count published below is of segments, not vertices.
        if (vertices.size() + 2 > kEdgePreviewVertexCap) break;
        for (const glm::vec3& p : segment) vertices.push_back({p.x, p.y, p.z, 255, 150, 40, 255});
    }
    fillBuffer(s.edgeLineBuffer, vertices.data(), vertices.size());
    s.edgePreviewVertexCount = std::int32_t(vertices.size());
    s.shared->edgePreviewCount.exchange(std::int32_t(s.edgePreview.size()));
}

// Fits the plane four times to the points within a shrinking band around it. The work is done on
// copies, so a pass that fails leaves the session's plane as it was.
bool edgeFinderRefinePlane(VrSession& s)
{
    VrShared& shared = *s.shared;
    const glm::vec3 nStart = s.plane.workPlaneNormal, oStart = s.plane.workPlaneOrigin;
    glm::vec3 n = nStart, o = oStart;
    // Half the section thickness on each side. A thickness of 0.2 gives bands of 0.1, 0.05, 0.025
    // and then 0.015, where the floor takes over from 0.0125.
    float band = std::max(shared.sectionThickness.load() * 0.5f, 0.01f);
    std::vector<glm::vec3> near;
    {
        std::shared_lock reading(shared.cloudPointsMutex);
        const std::vector<OctPoint>* points = s.cloud ? &s.cloud->points : nullptr;
        const std::size_t count = points ? points->size() : 0;
        // Samples large clouds evenly: 1,000,000 points give a stride of 5. The division rounds
        // down, so a pass tests fewer than 400,000 points.
        const std::size_t stride = std::max<std::size_t>(1, count / 200000);
        for (int pass = 0; pass < 4; ++pass) {
            near.clear();
            for (std::size_t i = 0; i < count; i += stride) {
                const OctPoint& q = (*points)[i];
                const glm::vec3 p(q.x, q.y, q.z);
                if (std::abs(glm::dot(p - o, n)) <= band) near.push_back(p);  // false for a deleted (NaN) point
            }
            glm::vec3 centroid, m;
            if (near.size() < 50 || !fitPlanePrecise(near, centroid, m)) {
                toast(s, "Edge Finder 1: not enough points near the plane to refine");
                return false;
            }
            // A fitted normal may point to either side; it is turned to agree with the previous
            // one so that the plane does not flip over.
            if (glm::dot(n, m) < 0) m = -m;
            // The origin moves only along the normal, onto the fitted plane, and not to the
            // centroid. It has to stay near the chosen centre because the island step starts from
            // it.
            o = o - glm::dot(o - centroid, m) * m;
            band = std::max(0.015f, band * 0.5f);
            n = m;
        }
    }
    s.plane.workPlaneNormal = n;
    s.plane.workPlaneOrigin = o;
    ++s.plane.workPlaneVersion;
    // Rounding can push the dot product of two equal normals just past 1, where acos would give
    // NaN.
    const double tilt = std::acos(std::clamp(double(glm::dot(nStart, n)), -1.0, 1.0)) * 57.29578;
    toast(s, format("Edge Finder 1: plane refined (tilt %.2f deg, shift %.3f m, %d pts)", tilt,
                    double(glm::length(o - oStart)), int(near.size())));
    return true;
}

// Flattens the points of the slab onto the plane. The old preview goes first, because it was
// traced from the list being replaced. A cloud with more slab points than the cap contributes only
// the first ones in its order.
bool edgeFinderProject(VrSession& s)
{
    VrShared& shared = *s.shared;
    s.edgeProjected.clear();
    s.edgePreview.clear();
    s.edgePreviewVertexCount = 0;
    s.edgeLineBuffer.count = 0;
    shared.edgePreviewCount.exchange(0);
    const glm::vec3 n = s.plane.workPlaneNormal, o = s.plane.workPlaneOrigin;
    const float half = std::max(shared.sectionThickness.load() * 0.5f, 0.005f);
    {
        std::shared_lock reading(shared.cloudPointsMutex);
        if (s.cloud)
            for (const OctPoint& q : s.cloud->points) {
                const glm::vec3 p(q.x, q.y, q.z);
                const float d = glm::dot(p - o, n);
                if (!(std::abs(d) <= half)) continue;  // also leaves out deleted (NaN) points
                const glm::vec3 flat = p - d * n;
                // Green and blue fade with the distance, from white on the plane to red at the
                // slab's face: with half = 0.05 and d = 0.025 the value is 127.5, rounded to 128.
                const auto g = std::uint8_t(std::lround((1.0f - std::min(std::abs(d) / half, 1.0f)) * 255.0f));
                s.edgeProjected.push_back({flat.x, flat.y, flat.z, 255, g, g, 255});
                if (s.edgeProjected.size() >= kEdgeProjectedCap) break;
            }
    }
    uploadEdgeProjected(s);
    toast(s, format("Edge Finder 2: projected %d pts (slab %.2f m)", int(s.edgeProjected.size()), double(2 * half)));
    return !s.edgeProjected.empty();
}

// Keeps the points whose grid cells connect to the plane's origin, by a flood fill over occupied
// cells. Needs a non-empty projected list; when it finds no starting cell, the list stays as it
// was.
bool edgeFinderIsland(VrSession& s)
{
    const PlaneFrame f = planeFrame(s);
    const std::vector<glm::vec2> q = projectedPlaneCoords(s, f);
    OccupancyGrid grid;
    buildOccupancyGrid(q, s.shared->betaCellM.load(), grid);
    const float cell = grid.cell;
    // The plane's origin is (0, 0) in plane coordinates, so its cell comes from the grid's offset
    // alone. It may lie outside the grid.
    const auto seedColumn = std::int64_t(std::floor((0 - grid.originU) / cell));
    const auto seedRow = std::int64_t(std::floor((0 - grid.originV) / cell));
    std::int64_t column = seedColumn, row = seedRow;
    if (!grid.occupied(column, row)) {
        // The centre may fall in a gap, so the nearest occupied cell up to four cells away on
        // either axis is taken. At equal distance the first one scanned wins.
        std::int64_t best = INT64_MAX;
        for (std::int64_t dy = -4; dy <= 4; ++dy)
            for (std::int64_t dx = -4; dx <= 4; ++dx)
                if (grid.occupied(seedColumn + dx, seedRow + dy) && dx * dx + dy * dy < best)
                    best = dx * dx + dy * dy, column = seedColumn + dx, row = seedRow + dy;
        if (best == INT64_MAX) {
            toast(s, "Edge Finder 3: no points near the plane centre");
            return false;
        }
    }
    std::vector<std::uint8_t> reached(grid.cells.size(), 0);
    std::vector<std::int64_t> stack{row * grid.width + column};
    reached[std::size_t(stack.back())] = 1;
    while (!stack.empty()) {
        const std::int64_t at = stack.back();
        stack.pop_back();
        const std::int64_t c = at % grid.width, r = at / grid.width;
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                const std::int64_t nc = c + dx, nr = r + dy;
                if (!grid.occupied(nc, nr)) continue;
                const std::int64_t index = nr * grid.width + nc;
                if (reached[std::size_t(index)]) continue;
                // Marked when pushed, not when popped, so a cell enters the stack once. Diagonal
                // neighbours count as connected.
                reached[std::size_t(index)] = 1;
                stack.push_back(index);
            }
    }
    std::vector<OctPoint> kept;
    // The cell formula must match the one in buildOccupancyGrid. q[i] belongs to edgeProjected[i]
    // because toPlaneCoords gives one result per point in the same order.
    for (std::size_t i = 0; i < q.size(); ++i) {
        const auto c = std::int64_t(std::floor((q[i].x - grid.originU) / cell));
        const auto r = std::int64_t(std::floor((q[i].y - grid.originV) / cell));
        if (grid.occupied(c, r) && reached[std::size_t(r * grid.width + c)]) kept.push_back(s.edgeProjected[i]);
    }
    const std::size_t before = s.edgeProjected.size();
    s.edgeProjected = std::move(kept);
    uploadEdgeProjected(s);
    toast(s, format("Edge Finder 3: island kept %d of %d pts", int(s.edgeProjected.size()), int(before)));
    return !s.edgeProjected.empty();
}

// Traces the outline of the projected points by one of three methods: alpha shape for 0, grid
// contours for lower values and 1, concave hull above that. The old preview is dropped even when
// nothing new is found.
bool edgeFinderTrace(VrSession& s)
{
    VrShared& shared = *s.shared;
    const PlaneFrame f = planeFrame(s);
    const std::vector<glm::vec2> q = projectedPlaneCoords(s, f);
    s.edgePreview.clear();
    const int algorithm = shared.betaEdgeAlgo.load();
    if (algorithm <= 1) {
        const float size = shared.betaAlphaM.load();
        std::vector<PlaneSegment> segments;
        if (algorithm == 0) {
            segments = alphaShapeEdges(q, size);
        } else {
            OccupancyGrid grid;
            // The tolerance follows the cell the grid really used, which is larger than the asked
            // size on a wide outline.
            if (buildOccupancyGrid(q, size, grid)) segments = traceGridContours(grid, 0.8f * grid.cell);
        }
        for (std::size_t i = 0; i < segments.size() && i < kEdgeTraceCap; ++i)
            s.edgePreview.push_back({f.to3d(segments[i].a), f.to3d(segments[i].b)});
        const char* suffix = segments.size() > kEdgeTraceCap ? " (truncated)"
                             : segments.empty()              ? " -- try a bigger shape size"
                                                             : " (Commit to keep)";
        toast(s, format("Edge Finder 4: %d edge segments%s", int(s.edgePreview.size()), suffix));
    } else {
        OccupancyGrid grid;
        std::vector<glm::vec2> boundary, hull;
        if (buildOccupancyGrid(q, shared.betaCellM.load(), grid))
            for (std::int64_t r = 0; r < grid.height; ++r)
                for (std::int64_t c = 0; c < grid.width; ++c)
                    if (grid.occupied(c, r) && (!grid.occupied(c - 1, r) || !grid.occupied(c + 1, r) ||
                                                !grid.occupied(c, r - 1) || !grid.occupied(c, r + 1)))
                        boundary.emplace_back(float((double(c) + 0.5) * grid.cell + grid.originU),
                                              float((double(r) + 0.5) * grid.cell + grid.originV));
        if (boundary.size() >= 3 && concaveHullKnn(boundary, 9, hull)) {
            // The modulo joins the last point to the first: 40 hull points give 40 segments.
            for (std::size_t i = 0; i < hull.size(); ++i)
                s.edgePreview.push_back({f.to3d(hull[i]), f.to3d(hull[(i + 1) % hull.size()])});
            toast(s, format("Edge Finder 4: hull of %d segments (Commit to keep)", int(s.edgePreview.size())));
        } else {
            toast(s, "Edge Finder 4: concave hull failed -- try the alpha shape");
        }
    }
    uploadEdgePreview(s);
    return !s.edgePreview.empty();
}

// Joins the preview's loose segments into chains, thins and optionally squares them, then replaces
// the preview. It reads the preview and not the trace, so running it again simplifies its own
// result further.
bool edgeFinderSimplify(VrSession& s)
{
    VrShared& shared = *s.shared;
    if (s.edgePreview.empty()) {
        toast(s, "Edge Finder: trace edges (step 4) first");
        return false;
    }
    const PlaneFrame f = planeFrame(s);
    std::vector<PlaneSegment> flat;
    flat.reserve(s.edgePreview.size());
    for (const EdgeSegment& segment : s.edgePreview) {
        const glm::vec3 a = segment[0] - f.origin, b = segment[1] - f.origin;
        flat.push_back({{glm::dot(a, f.u), glm::dot(a, f.v)}, {glm::dot(b, f.u), glm::dot(b, f.v)}});
    }
    const std::vector<PlaneChain> chains = chainSegments(flat);
    const float tolerance = std::max(shared.betaSimpTol.load(), 0.001f);
    const float minLength = std::max(shared.betaSimpMinLen.load(), 0.0f);
    // Staying under 45 degrees keeps an edge from being within reach of two perpendicular
    // directions at once.
    const float angle = std::clamp(shared.betaSimpOrthoDeg.load(), 1.0f, 44.0f);
    // With a tolerance of 0.01 and a shape size of 0.05 this is max(0.02, 0.075) = 0.075.
    const float stub = std::max(2 * tolerance, 1.5f * shared.betaAlphaM.load());
    const bool ortho = shared.betaSimpOrtho.load() != 0;
    // The walls' direction is fitted to the island's points along them.
    const std::vector<glm::vec2> island = ortho ? projectedPlaneCoords(s, f) : std::vector<glm::vec2>{};
    const WallSupport support = ortho ? wallSupport(island, tolerance) : WallSupport{};
    const std::size_t before = s.edgePreview.size();
    s.edgePreview.clear();
    int specks = 0;
    for (const PlaneChain& chain : chains) {
        PlaneChain simple = simplifyDouglasPeucker(chain, tolerance);
        if (ortho) snapRightAngles(simple, angle, stub, &support);
        double length = 0;
        for (std::size_t i = 1; i < simple.size(); ++i) length += glm::length(simple[i] - simple[i - 1]);
        // The length is measured after simplifying and snapping: at a minimum of 0.5, a chain of
        // 0.3 + 0.1 is dropped as a speck.
        if (length < double(minLength)) {
            ++specks;
            continue;
        }
        for (std::size_t i = 1; i < simple.size() && s.edgePreview.size() < kEdgeTraceCap; ++i)
            s.edgePreview.push_back({f.to3d(simple[i - 1]), f.to3d(simple[i])});
    }
    uploadEdgePreview(s);
    toast(s, format("Edge Finder 5: %d -> %d segments (%d speck%s dropped)", int(before), int(s.edgePreview.size()),
                    specks, plural(specks)));
    return !s.edgePreview.empty();
}

// Several requests of one kind between two frames run once, since only a change of the counter is
// noticed. The counter is marked as seen before any check, so a refused request is not tried
// again. The order matters: a clear comes before a step of the same frame, and a commit after it,
// so it takes the new preview.
void edgeFinderFrame(VrSession& s)
{
    VrShared& shared = *s.shared;
    std::array<std::uint64_t, 4>& seen = s.edgeRequestsSeen;  // clear, step, automatic run, commit

    if (const std::uint64_t clears = shared.edgeClearRequests.load(); clears != seen[0]) {
        seen[0] = clears;
        emptyLists(s);
    }
    if (s.edgeRefineRequest) {
        s.edgeRefineRequest = false;
        if (s.plane.workPlaneActive) edgeFinderRefinePlane(s);
    }
    if (const std::uint64_t steps = shared.edgeStepRequests.load(); steps != seen[1]) {
        seen[1] = steps;
        if (shared.betaEdgeFinder.load()) {
            const int step = std::clamp(shared.betaStep.load(), 1, 5);
            if (!s.plane.workPlaneActive) {
                toast(s, "Edge Finder: lock a work plane first (PLAN)");
            } else if (step == 1) {
                edgeFinderRefinePlane(s);
            } else if (step == 2) {
                edgeFinderProject(s);
            } else if (step == 5) {
                edgeFinderSimplify(s);
            } else if (s.edgeProjected.empty()) {
                toast(s, "Edge Finder: run step 2 first");
            } else if (step == 3) {
                edgeFinderIsland(s);
            } else {
                edgeFinderTrace(s);
            }
        }
    }
    if (const std::uint64_t runs = shared.autoEdgeRequests.load(); runs != seen[2]) {
        seen[2] = runs;
        if (!s.plane.workPlaneActive) {
            toast(s, "Auto Edge Finder: lock a work plane first (PLAN)");
        } else if (edgeFinderRefinePlane(s) && edgeFinderProject(s) && edgeFinderIsland(s) && edgeFinderTrace(s) &&
                   edgeFinderSimplify(s)) {
            // Counted before emptyLists clears the preview. A manual commit in the same frame then
            // finds nothing left to add.
            const int committed = int(s.edgePreview.size());
            commitPreview(s);
            emptyLists(s);
            toast(s, format("Auto Edge Finder: committed %d CAD lines", committed));
        }
    }
    if (const std::uint64_t commits = shared.edgeCommitRequests.load(); commits != seen[3]) {
        seen[3] = commits;
        // Unlike the automatic run, this leaves the preview in place after committing.
        if (!s.edgePreview.empty()) {
            commitPreview(s);
            toast(s, format("Edge Finder: committed %d CAD lines", int(s.edgePreview.size())));
        }
    }
}

}  // namespace zelt
