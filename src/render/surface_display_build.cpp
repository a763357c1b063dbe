/*
 * Flattens the visible surfaces and their contour lines into vertex arrays relative to the render
 * origin. The first pass over the surfaces settles each one's look, adds its outline and wireframe
 * segments and collects its points. The second adds the contour lines, thinned by a stride that
 * depends on how many line vertices the first pass produced, so the order of the two passes
 * matters. Segments gather in groups keyed by width, and these are finally copied end to end into
 * one array with a range for each.
 */
#include "render/surface_display_build.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_set>

namespace zelt {
namespace {

// The subtraction runs in doubles and only the difference is narrowed to float, so large world
// coordinates keep their fine digits.
SurfaceVertex vertexAt(const double origin[3], const glm::dvec3& p, const std::array<std::uint8_t, 4>& rgba)
{
    return {float(p.x - origin[0]), float(p.y - origin[1]), float(p.z - origin[2]), rgba[0], rgba[1], rgba[2], rgba[3]};
}

// A colour that stands out on the surface's own: darker on a light surface, lighter on a dark one.
std::array<std::uint8_t, 3> contrasting(const std::array<std::uint8_t, 3>& c)
{
    // The weights add up to 1, so light stays within 0..255 like the channels. White (255) counts
    // as light and darkens to 114; black moves 55 percent of the way to white and becomes 140.
    const double light = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    std::array<std::uint8_t, 3> out{};
    for (int i = 0; i < 3; ++i) {
        const double v = light > 150.0 ? 0.45 * c[std::size_t(i)] : c[std::size_t(i)] + 0.55 * (255.0 - c[std::size_t(i)]);
        out[std::size_t(i)] = std::uint8_t(v);
    }
    return out;
}

// Collects segment end pairs by width. The origin must be set before the first add, which reads it
// unconditionally; the slabs may stay null. The count is of vertices after clipping, two for each
// piece kept.
struct LineGroups {
    const std::vector<ClipSlab>* slabs = nullptr;
    const double* origin = nullptr;
    std::map<float, std::vector<SurfaceVertex>> byWidth;
    std::vector<std::pair<float, float>> pieces;
    std::size_t count = 0;
    void add(float width, const glm::dvec3& a, const glm::dvec3& b, const std::array<std::uint8_t, 4>& rgba)
    {
        std::vector<SurfaceVertex>& group = byWidth[surfaceLineGroupWidth(width)];
        const SurfaceVertex va = vertexAt(origin, a, rgba), vb = vertexAt(origin, b, rgba);
        if (!slabs || slabs->empty()) {
            group.push_back(va);
            group.push_back(vb);
            count += 2;
            return;
        }
        // Clipping happens in origin-relative coordinates, so the slabs must be given in that same
        // space. Each piece is a pair of fractions along the segment: 0.25 and 0.5 of a segment
        // from x = 0 to x = 8 keep x = 2 to 4. One segment can leave several pieces or none.
        const glm::vec3 pa(va.x, va.y, va.z), pb(vb.x, vb.y, vb.z);
        clipSegmentToSlabs(*slabs, pa, pb, pieces);
        for (const auto& [t0, t1] : pieces) {
            const glm::vec3 p0 = pa + (pb - pa) * t0, p1 = pa + (pb - pa) * t1;
            group.push_back({p0.x, p0.y, p0.z, rgba[0], rgba[1], rgba[2], rgba[3]});
            group.push_back({p1.x, p1.y, p1.z, rgba[0], rgba[1], rgba[2], rgba[3]});
            count += 2;
        }
    }
};

// Settled in the first pass and read again by surface index in the contour pass, so both passes
// agree on visibility and style.
struct SurfaceLook {
    bool visible = false;
    std::array<std::uint8_t, 3> colour{};
    ContourLineStyle style;
};

}  // namespace

float surfaceLineGroupWidth(float width)
{
    if (!std::isfinite(width)) return 1.0f;
    // Doubling, rounding and halving gives half steps: 1.3 becomes 2.6, then 3, then 1.5. The
    // result serves as a map key, which a NaN would upset, hence the check before it.
    return std::clamp(std::round(2.0f * width) / 2.0f, 0.5f, 12.0f);
}

std::size_t contourStride(std::size_t fixedVertices, std::size_t contourVertices)
{
    // The first test also keeps the subtraction from wrapping below zero. Past this line the room
    // is at least 1, so the division is sound; room for 100 with 250 contour vertices gives (250 +
    // 99) / 100 = 3.
    if (fixedVertices >= kSurfaceDisplayCap || contourVertices <= kSurfaceDisplayCap - fixedVertices) return 1;
    const std::size_t room = kSurfaceDisplayCap - fixedVertices;
    return (contourVertices + room - 1) / room;
}

std::uint64_t renderOriginHash(const double origin[3])
{
    // Each coordinate is folded in by steps that can be undone, so a change of a single coordinate
    // always changes the hash. Since bits are compared and not values, 0.0 and -0.0 hash
    // differently.
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (int i = 0; i < 3; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &origin[i], sizeof bits);
        h = (h ^ bits) * 0x100000001b3ull;
    }
    return h;
}

void buildSurfaceDisplay(const SurfaceDisplayInputs& in, SurfaceDisplayArrays& out)
{
    // Clearing first means a null surface list leaves empty arrays instead of the previous
    // picture.
    out = SurfaceDisplayArrays{};
    if (!in.surfaces) return;
    const std::vector<Surface3d>& surfaces = *in.surfaces;
    static const std::vector<LayerInfo> noLayers;
    const std::vector<LayerInfo>& layers = in.layers ? *in.layers : noLayers;
    const bool cut = in.slabs && !in.slabs->empty();
    LineGroups lines;
    lines.slabs = in.slabs;
    lines.origin = in.origin;
    std::vector<SurfaceLook> looks(surfaces.size());
    for (std::size_t si = 0; si < surfaces.size(); ++si) {
        const Surface3d& s = surfaces[si];
        const LayerInfo* layer = surfaceLayer(s, layers);
        SurfaceLook& look = looks[si];
        // The headset's preview of a resample is the desktop's business alone.
        look.visible = !s.vertices.empty() && !s.hidden && !s.preview && (!layer || layer->visible);
        look.colour = layer ? std::array<std::uint8_t, 3>{layer->r, layer->g, layer->b}
                            : std::array<std::uint8_t, 3>{s.rgba[0], s.rgba[1], s.rgba[2]};
        look.style = contourLineStyle(s, look.colour[0], look.colour[1], look.colour[2]);
        if (!look.visible) continue;
        const std::size_t n = s.vertices.size();
        const std::array<std::uint8_t, 4> edge{look.colour[0], look.colour[1], look.colour[2], 230};
        for (const auto& e : s.boundaryEdges)
            if (e[0] < n && e[1] < n) lines.add(look.style.majorWidth, s.vertices[e[0]], s.vertices[e[1]], edge);
        if (s.wireframe) {
            const std::array<std::uint8_t, 3> c = contrasting(look.colour);
            const std::array<std::uint8_t, 4> wire{c[0], c[1], c[2], 210};
            std::unordered_set<std::uint64_t> seen;
            for (const auto& t : s.triangles)
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t a = t[std::size_t(k)], b = t[std::size_t((k + 1) % 3)];
                    if (a >= n || b >= n) continue;
                    // The smaller index goes in the high half, so the edge 7-3 of one triangle and
                    // 3-7 of its neighbour share a key and the line is drawn once.
                    const std::uint64_t key = (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b);
                    if (seen.insert(key).second) lines.add(1.0f, s.vertices[a], s.vertices[b], wire);
                }
        }
        std::vector<std::uint8_t> pinned(n, 0);
        if (s.boundaryLocked)
            for (const auto& e : s.boundaryEdges)
                for (std::uint32_t v : e)
                    if (v < n) pinned[v] = 1;
        for (std::size_t v = 0; v < n; ++v) {
            const bool grey = s.locked || pinned[v];
            const SurfaceVertex p = vertexAt(in.origin, s.vertices[v], grey ? std::array<std::uint8_t, 4>{150, 155, 165, 255}
                                                                             : std::array<std::uint8_t, 4>{255, 235, 60, 255});
            if (cut && !pointInSlabs(*in.slabs, glm::vec3(p.x, p.y, p.z))) continue;
            out.pointVertices.push_back(p);
        }
    }

    // Contour lines share what room the outlines and wireframes leave.
    const auto* contours = in.contours;
    // Counted as if nothing were clipped: a polyline of 5 points has 4 segments and so 8 vertices.
    std::size_t contourVertices = 0;
    if (contours)
        for (std::size_t si = 0; si < surfaces.size() && si < contours->size(); ++si)
            if (looks[si].visible)
                for (const SurfaceContourPolyline& line : (*contours)[si])
                    if (line.points.size() >= 2) contourVertices += 2 * (line.points.size() - 1);
    // Must be taken before any contour line is added, while the count still holds outlines and
    // wireframes alone.
    const std::size_t stride = contourStride(lines.count, contourVertices);
    if (contours)
        for (std::size_t si = 0; si < surfaces.size() && si < contours->size(); ++si) {
            if (!looks[si].visible) continue;
            const ContourLineStyle& style = looks[si].style;
            for (const SurfaceContourPolyline& line : (*contours)[si]) {
                const std::size_t n = line.points.size();
                const std::array<std::uint8_t, 3>& c = line.major ? style.major : style.minor;
                const std::array<std::uint8_t, 4> rgba{c[0], c[1], c[2], std::uint8_t(line.major ? 255 : 200)};
                const float width = line.major ? style.majorWidth : style.minorWidth;
                // With a stride of 3, 8 points give the segments 0-3, 3-6 and 6-7. Clamping to the
                // last point keeps the polyline's end, so closed loops stay closed.
                for (std::size_t v = 0; v + 1 < n; v += stride)
                    lines.add(width, line.points[v], line.points[std::min(v + stride, n - 1)], rgba);
            }
        }

    // Keeps every k-th point, k rounded up: a cap of 100 and 250 points give k = 3 and 84 kept.
    // Compacting in place works because the write position never passes the read position.
    if (out.pointVertices.size() > kSurfaceDisplayCap) {
        const std::size_t k = (out.pointVertices.size() + kSurfaceDisplayCap - 1) / kSurfaceDisplayCap;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < out.pointVertices.size(); i += k) out.pointVertices[kept++] = out.pointVertices[i];
        out.pointVertices.resize(kept);
    }
    // The map iterates by ascending width, which gives the ranges their order. A group can be
    // empty when clipping removed all its segments. Each range takes its start from the array
    // size, so it must be pushed before the group is appended.
    for (auto& [width, group] : lines.byWidth) {
        if (group.empty()) continue;
        out.lineRanges.push_back({width, std::uint32_t(out.lineVertices.size()), std::uint32_t(group.size())});
        out.lineVertices.insert(out.lineVertices.end(), group.begin(), group.end());
    }
}

}  // namespace zelt
