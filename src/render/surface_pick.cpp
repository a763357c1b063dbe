/*
 * Finds the surface or vertices under the cursor or inside a screen shape by running vertices
 * through the caller's projector. Projection takes world positions, while section tests take
 * positions relative to the cloud origin, so each vertex is converted for the latter. Small
 * helpers supply the layer lookup, the object filter and the set of pinned vertices that several
 * queries share. Nothing is kept between calls: each query walks the vertices afresh. Two further
 * functions measure the brush on screen and mark interpolated vertices.
 */
#include "render/surface_pick.h"

#include <cmath>
#include <set>
#include <tuple>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "render/screen_selection.h"

namespace zelt {
namespace {

// The pointer leads into the view's own layer table and lasts only as long as that table is
// unchanged. Callers take null as a layer that restricts nothing.
const LayerInfo* layerOf(const Surface3d& s, const SurfaceViewFilter& view)
{
    if (s.layer < 0 || std::size_t(s.layer) >= view.layers.size()) return nullptr;
    return &view.layers[std::size_t(s.layer)];
}

bool objectShown(const Surface3d& s, const SurfaceViewFilter& view)
{
    return ObjectVisibility{0, &view.hiddenObjects}.shows(s.sourceObject);
}

glm::vec3 relative(const glm::dvec3& world, const SurfaceViewFilter& view) { return glm::vec3(world - view.cloudOrigin); }

// The vertices the pinned outline holds: the ends of its outline edges.
std::unordered_set<std::uint32_t> pinnedVertices(const Surface3d& s)
{
    // The set stays empty unless the outline is locked, so callers can look vertices up without
    // testing the flag. Indices go in unchecked, which does no harm because the set is only
    // searched, never used to address vertices.
    std::unordered_set<std::uint32_t> pinned;
    if (!s.boundaryLocked) return pinned;
    for (const auto& e : s.boundaryEdges) {
        pinned.insert(e[0]);
        pinned.insert(e[1]);
    }
    return pinned;
}

bool insideShape(const std::vector<glm::dvec2>& shape, double x, double y)
{
    // Counts the edges crossed going from the point towards larger x. In a square from 0 to 4, the
    // point (1, 2) crosses the edge at x = 4 but not the one at x = 0: one crossing, so inside.
    bool inside = false;
    for (std::size_t i = 0, j = shape.size() - 1; i < shape.size(); j = i++) {
        const glm::dvec2& a = shape[i];
        const glm::dvec2& b = shape[j];
        // An edge counts only if its ends lie on different sides of y. That skips horizontal
        // edges, which would divide by zero, and counts a corner shared by a rising pair of edges
        // once.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

}  // namespace

void forEachSurfaceVertexInShape(const std::vector<Surface3d>& surfaces, const std::vector<int>& indices,
                                 const std::vector<glm::dvec2>& shape, const FaceProjector& project,
                                 const SurfaceViewFilter& view, const std::function<void(int surface, int vertex)>& visit)
{
    if (shape.size() < 3) return;
    const PointSection section{view.slabs};
    for (int index : indices) {
        if (index < 0 || std::size_t(index) >= surfaces.size()) continue;
        const Surface3d& s = surfaces[std::size_t(index)];
        // The caller's index list decides which surfaces take part; here only the layer switch is
        // tested, not the surface's hidden flag or the object filter.
        const LayerInfo* layer = layerOf(s, view);
        if (layer && !layer->visible) continue;
        const std::unordered_set<std::uint32_t> pinned = pinnedVertices(s);
        for (std::size_t i = 0; i < s.vertices.size(); ++i) {
            if (pinned.count(std::uint32_t(i)) || !section.contains(relative(s.vertices[i], view))) continue;
            glm::dvec3 screen;
            if (!project(s.vertices[i], screen) || !insideShape(shape, screen.x, screen.y)) continue;
            visit(index, int(i));
        }
    }
}

void forEachSnappableSurfaceVertex(const std::vector<Surface3d>& surfaces, const SurfaceViewFilter& view,
                                   const std::function<void(const glm::dvec3& world)>& visit)
{
    const PointSection section{view.slabs};
    for (const Surface3d& s : surfaces) {
        const LayerInfo* layer = layerOf(s, view);
        // Locked surfaces and locked layers are not excluded: a snap only reads the position,
        // whereas pickSurfaceAt passes both over.
        if (s.hidden || !objectShown(s, view) || (layer && !layer->visible)) continue;
        const std::unordered_set<std::uint32_t> pinned = pinnedVertices(s);
        for (std::size_t i = 0; i < s.vertices.size(); ++i) {
            if (pinned.count(std::uint32_t(i)) || !section.contains(relative(s.vertices[i], view))) continue;
            visit(s.vertices[i]);
        }
    }
}

int pickSurfaceAt(const std::vector<Surface3d>& surfaces, double x, double y, const FaceProjector& project,
                  const SurfaceViewFilter& view, double* depthOut)
{
    int best = -1;
    // Also the depth reported when nothing is hit, so a caller comparing depths with other picks
    // sees a miss as very far away.
    double bestDepth = 1e30;
    std::vector<glm::dvec3> screen;
    std::vector<char> ok;
    for (std::size_t k = 0; k < surfaces.size(); ++k) {
        const Surface3d& s = surfaces[k];
        const LayerInfo* layer = layerOf(s, view);
        if (s.hidden || s.locked || !(s.facesShown || s.wireframe) || !objectShown(s, view) ||
            (layer && (!layer->visible || layer->locked)))
            continue;
        // Each vertex is projected once and its result shared by the triangles around it. The
        // buffers are reused between surfaces, so they are resized and reset for each one.
        screen.assign(s.vertices.size(), glm::dvec3(0.0));
        ok.assign(s.vertices.size(), 0);
        for (std::size_t i = 0; i < s.vertices.size(); ++i) ok[i] = project(s.vertices[i], screen[i]) ? 1 : 0;
        for (const auto& t : s.triangles) {
            if (t[0] >= ok.size() || t[1] >= ok.size() || t[2] >= ok.size()) continue;
            // A triangle with a corner that does not project is left out whole.
            if (!ok[t[0]] || !ok[t[1]] || !ok[t[2]]) continue;
            double depth = 0.0;
            if (!cursorDepthInTriangle(screen[t[0]], screen[t[1]], screen[t[2]], x, y, depth)) continue;
            // Runs after the cursor test, so only triangles under the cursor pay for it. It judges
            // the whole triangle, not the point under the cursor.
            if (!view.slabs.empty() &&
                !polygonInSlabs(view.slabs, {relative(s.vertices[t[0]], view), relative(s.vertices[t[1]], view),
                                             relative(s.vertices[t[2]], view)}))
                continue;
            // The strict comparison lets the surface earlier in the list win at equal depth.
            if (depth < bestDepth) {
                bestDepth = depth;
                best = int(k);
            }
        }
    }
    if (depthOut) *depthOut = bestDepth;
    return best;
}

int nearestSurfaceVertexAt(const std::vector<Surface3d>& surfaces, int index, double x, double y,
                           const FaceProjector& project, const SurfaceViewFilter& view)
{
    if (index < 0 || std::size_t(index) >= surfaces.size()) return -1;
    constexpr double kAperture = 11.0;
    const Surface3d& s = surfaces[std::size_t(index)];
    const std::unordered_set<std::uint32_t> pinned = pinnedVertices(s);
    const PointSection section{view.slabs};
    int best = -1;
    // Squared distances spare the square root. The search starts at 121 and compares strictly, so
    // a vertex exactly 11 pixels away is not taken.
    double bestSquared = kAperture * kAperture;
    for (std::size_t i = 0; i < s.vertices.size(); ++i) {
        if (pinned.count(std::uint32_t(i)) || !section.contains(relative(s.vertices[i], view))) continue;
        glm::dvec3 screen;
        if (!project(s.vertices[i], screen)) continue;
        const double squared = (screen.x - x) * (screen.x - x) + (screen.y - y) * (screen.y - y);
        if (squared < bestSquared) {
            bestSquared = squared;
            best = int(i);
        }
    }
    return best;
}

bool nearestVertexOfSurfaces(const std::vector<Surface3d>& surfaces, const std::vector<int>& indices, double x,
                             double y, const FaceProjector& project, glm::dvec3& world)
{
    bool found = false;
    double bestSquared = 0.0;
    for (const int index : indices) {
        if (index < 0 || std::size_t(index) >= surfaces.size()) continue;
        for (const glm::dvec3& v : surfaces[std::size_t(index)].vertices) {
            glm::dvec3 screen;
            if (!project(v, screen)) continue;
            const double squared = (screen.x - x) * (screen.x - x) + (screen.y - y) * (screen.y - y);
            // The first vertex that projects is taken at whatever distance, and later ones must be
            // strictly nearer. When none projects, the output position keeps its old value.
            if (!found || squared < bestSquared) {
                found = true;
                bestSquared = squared;
                world = v;
            }
        }
    }
    return found;
}

double brushRadiusPixels(const glm::dvec3& ray, const glm::dvec3& p, double r, const FaceProjector& project)
{
    const double rayLength = glm::length(ray);
    // Written as a negated comparison so that a NaN length is refused along with a near-zero one.
    if (!(rayLength >= 1e-12)) return 0.0;
    const glm::dvec3 d = ray / rayLength;
    // The cross product with the z axis is horizontal and at right angles to the ray. For a
    // vertical ray it vanishes, so the x axis steps in: looking straight down, (0, 0, -1) gives
    // (0, -1, 0).
    glm::dvec3 across = glm::cross(d, glm::dvec3(0.0, 0.0, 1.0));
    if (glm::length(across) < 1e-9) across = glm::cross(d, glm::dvec3(1.0, 0.0, 0.0));
    if (glm::length(across) < 1e-9) return 0.0;
    // Unit length makes the offset below exactly r in world units.
    across = glm::normalize(across);
    glm::dvec3 a, b;
    if (!project(p, a) || !project(p + r * across, b)) return 0.0;
    return std::hypot(b.x - a.x, b.y - a.y);
}

std::vector<std::uint8_t> interpolatedVertexMask(const Surface3d& surface)
{
    std::vector<std::uint8_t> mask(surface.vertices.size(), 0);
    if (surface.edgePoints.empty()) return mask;
    using Key = std::tuple<long long, long long, long long>;
    // Rounding to whole millimetres gives integers that compare exactly: 1.2341 and 1.2344 both
    // become 1234.
    auto key = [](const glm::dvec3& p) {
        return Key{std::llround(p.x * 1000.0), std::llround(p.y * 1000.0), std::llround(p.z * 1000.0)};
    };
    std::set<Key> interpolated;
    // Points that are not finite are dropped before the key is formed, since llround has no
    // defined result for them.
    for (const glm::dvec3& p : surface.edgePoints)
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) interpolated.insert(key(p));
    // Base positions are preferred so that a vertex displayed away from its base still matches its
    // interpolated point. If the two lists differ in length, the loop stops at the shorter and the
    // remaining bytes stay 0.
    const std::vector<glm::dvec3>& from = surface.baseVertices.empty() ? surface.vertices : surface.baseVertices;
    for (std::size_t i = 0; i < mask.size() && i < from.size(); ++i) {
        const glm::dvec3& v = from[i];
        if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && interpolated.count(key(v))) mask[i] = 1;
    }
    return mask;
}

}  // namespace zelt
