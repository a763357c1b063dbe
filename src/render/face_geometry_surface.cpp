/*
 * Turns the scene's 3D surfaces into two vertex lists, shaded triangles and coloured lines with
 * vertex points, and copies both into buffers the graphics device reads. Each list has a cache
 * with a key hashed from its inputs; a build returns at once when the key is unchanged, and an
 * upload does so when that key already reached the same buffer. updateSharedSurfaces runs the
 * whole path: both builds under the surfaces mutex, then both uploads without it. The builds share
 * the rules for layer colour, visibility, slab cutting and origin-relative coordinates, so a
 * change to one of those helpers affects both lists.
 */
#include "render/face_geometry_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <map>

#include <glm/geometric.hpp>

#include "core/checksum.h"
#include "render/cache_key.h"
#include "render/cloud_buffers.h"
#include "render/face_geometry.h"
#include "render/list_or_empty.h"
#include "scene/vr_shared.h"

namespace zelt {

namespace {

using cachekey::bitsOf;
using cachekey::hashValue;
using cachekey::kMix;

// Narrows to float, so p must already be relative to the cloud origin.
LineVertex vertexAt(const glm::dvec3& p, const std::uint8_t rgba[4])
{
    LineVertex v;
    v.x = float(p.x);
    v.y = float(p.y);
    v.z = float(p.z);
    v.r = rgba[0];
    v.g = rgba[1];
    v.b = rgba[2];
    v.a = rgba[3];
    return v;
}

// The subtraction is done in doubles before any narrowing. A coordinate near 500,000 held as a
// float moves in steps of 0.03125, which would make vertices visibly jump; the small difference to
// the origin keeps its precision.
glm::dvec3 relative(const glm::dvec3& p, const double origin[3])
{
    return {p.x - origin[0], p.y - origin[1], p.z - origin[2]};
}

// Name, colour and visibility enter in list order, each hash seeding the next, so renaming or
// reordering layers changes the key as well. A null list adds nothing.
void hashLayers(std::uint64_t& h, const std::vector<LayerInfo>* layers)
{
    if (!layers) return;
    for (const LayerInfo& l : *layers) {
        h = fnv1a64(l.name, h);
        const std::uint8_t bytes[4] = {l.r, l.g, l.b, std::uint8_t(l.visible ? 1 : 0)};
        h = fnv1a64(bytes, 4, h);
    }
}

void hashHidden(std::uint64_t& h, const ObjectVisibility& v)
{
    if (v.hidden) {
        // The ids are copied and sorted so that the key depends on which objects are hidden, not
        // on the order the container yields them in.
        std::vector<std::uint32_t> ids(v.hidden->begin(), v.hidden->end());
        std::sort(ids.begin(), ids.end());
        for (std::uint32_t id : ids) hashValue(h, id);
    }
    hashValue(h, std::int32_t(v.mode));
}

// The surface's own or its layer's colour; false when its layer is hidden.
bool surfaceColour(const Surface3d& s, const std::vector<LayerInfo>& layers, std::uint8_t rgb[3])
{
    // A surface without a valid layer gets a null pointer here; it then counts as visible and
    // keeps its own colour.
    const LayerInfo* layer = surfaceLayer(s, layers);
    if (layer && !layer->visible) return false;
    rgb[0] = layer ? layer->r : s.rgba[0];
    rgb[1] = layer ? layer->g : s.rgba[1];
    rgb[2] = layer ? layer->b : s.rgba[2];
    return true;
}

// The host buffer copy shared by both lists: grows the buffer, copies what fits and returns that count.
std::uint64_t copyToHostBuffer(const std::vector<LineVertex>& vertices, CloudUploader::HostBuffer& buffer,
                               bool grown, gpu::Allocator* allocator)
{
    std::uint64_t n = vertices.size();
    // When the buffer did not grow, its old capacity limits the copy and the tail of the list is
    // left out. When it did grow, the caller vouches that the whole list fits, as no capacity is
    // checked.
    if (!grown) n = std::min<std::uint64_t>(buffer.capacity, n);
    if (!buffer.buffer || !buffer.allocation.mapped) return 0;
    if (n > 0) {
        std::memcpy(buffer.allocation.mapped, vertices.data(), n * sizeof(LineVertex));
        // Writes to memory that is not coherent may stay invisible to the device until they are
        // flushed.
        if (allocator && !buffer.allocation.coherent) allocator->flush(buffer.allocation);
    }
    return n;
}

// One flag per triangle edge slot (3 t + e, edge from corner e to corner e + 1): set on the first slot of
// every distinct undirected edge whose both indices are valid. Edges are bucketed by their smaller vertex, so
// the work stays linear (a bucket is small, except around a huge fan, which is sorted).
std::vector<std::uint8_t> firstEdgeOccurrences(const Surface3d& s)
{
    // Example with 4 vertices and triangles (0,1,2) and (2,1,3): the slots hold edges 0-1, 1-2,
    // 0-2, 1-2, 1-3 and 2-3. Slot 3 repeats slot 1, so the flags are 1,1,1,0,1,1.
    const std::size_t slots = s.triangles.size() * 3, nv = s.vertices.size();
    std::vector<std::uint8_t> first(slots, 0);
    std::vector<std::uint32_t> start(nv + 1, 0);
    auto ends = [&s](std::size_t slot) {
        const auto& t = s.triangles[slot / 3];
        const std::uint32_t i = t[slot % 3], j = t[(slot % 3 + 1) % 3];
        return std::pair<std::uint32_t, std::uint32_t>(std::min(i, j), std::max(i, j));
    };
    for (std::size_t k = 0; k < slots; ++k) {
        const auto [lo, hi] = ends(k);
        // hi is the larger index, so this one test covers both ends. The count goes one place up,
        // at lo + 1, so that the running sum below turns counts into bucket starts.
        if (hi < nv) ++start[lo + 1];
    }
    // In the example above the counts 0,2,3,1,0 become the starts 0,2,5,6,6: vertex 1 owns bucket
    // entries 2 to 4, and the last value is the number of valid slots.
    for (std::size_t v = 0; v < nv; ++v) start[v + 1] += start[v];
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bucket(start[nv]);  // (larger vertex, slot)
    // A separate write position per bucket, because start is still needed unchanged to find the
    // bucket bounds afterwards.
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t k = 0; k < slots; ++k) {
        const auto [lo, hi] = ends(k);
        if (hi < nv) bucket[fill[lo]++] = {hi, std::uint32_t(k)};
    }
    for (std::size_t v = 0; v < nv; ++v) {
        auto* b = bucket.data() + start[v];
        const std::size_t n = start[v + 1] - start[v];
        if (n > 32) {
            // Pairs sort by larger vertex and then by slot, so the first entry of each run is the
            // lowest slot. That gives the same flags as the pairwise search below, without its
            // quadratic cost on a large bucket.
            std::sort(b, b + n);
            for (std::size_t k = 0; k < n; ++k)
                if (k == 0 || b[k].first != b[k - 1].first) first[b[k].second] = 1;
            continue;
        }
        // Slots went in in increasing order, so the first match is the earliest occurrence.
        for (std::size_t k = 0; k < n; ++k) {
            bool seen = false;
            for (std::size_t m = 0; m < k && !seen; ++m) seen = b[m].first == b[k].first;
            if (!seen) first[b[k].second] = 1;
        }
    }
    return first;
}

}  // namespace

// A negative index or one past the end means no layer, for example index 3 in a list of 3. The
// pointer leads into `layers` and lasts only while that vector is not changed.
const LayerInfo* surfaceLayer(const Surface3d& surface, const std::vector<LayerInfo>& layers)
{
    if (surface.layer < 0 || std::size_t(surface.layer) >= layers.size()) return nullptr;
    return &layers[std::size_t(surface.layer)];
}

// The rule for filled faces only. Layer visibility is tested separately by the callers, and the
// line build does not ask for facesShown, so contours, wireframes and vertex points remain when
// the faces are switched off.
bool surfaceShown(const ObjectVisibility& visibility, const Surface3d& surface)
{
    return !surface.hidden && surface.facesShown && visibility.shows(surface.sourceObject);
}

// glm stores columns first, so a row is gathered across the four columns. Each sum or difference
// restates one clip condition: row 3 + row 0 is non-negative where x >= -w, and row 3 - row 0
// where x <= w. The planes are not normalised, so only the sign of a distance means something, and
// there is no near or far plane.
std::array<glm::vec4, 4> frustumSidePlanes(const glm::mat4& m)
{
    auto row = [&m](int r) { return glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    return {row(3) + row(0), row(3) - row(0), row(3) + row(1), row(3) - row(1)};
}

// Rejects a triangle only when all three corners lie outside the same plane. One that passes
// diagonally outside a corner of the view is kept, which costs some vertices but never removes a
// visible triangle.
bool triangleInFrustum(const std::array<glm::vec4, 4>& planes, const glm::vec3& a, const glm::vec3& b,
                       const glm::vec3& c)
{
    for (const glm::vec4& p : planes) {
        auto side = [&p](const glm::vec3& v) { return p.x * v.x + p.y * v.y + p.z * v.z + p.w; };
        if (side(a) < 0.0f && side(b) < 0.0f && side(c) < 0.0f) return false;
    }
    return true;
}

// One byte per vertex, set when a boundary edge uses it; indices beyond the vertex list are
// ignored.
std::vector<std::uint8_t> markEdgeVertices(const Surface3d& surface)
{
    std::vector<std::uint8_t> marks(surface.vertices.size(), 0);
    for (const auto& e : surface.boundaryEdges)
        for (std::uint32_t i : e)
            if (i < marks.size()) marks[i] = 1;
    return marks;
}

ContourLineStyle contourLineStyle(const Surface3d& surface, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    ContourLineStyle style;
    const SurfaceContours& c = surface.contours;
    if (c.customColours) {
        // The colour is packed as 0xRRGGBB: 0x336699 gives 51, 102, 153.
        auto unpack = [](std::uint32_t rgb) {
            return std::array<std::uint8_t, 3>{std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)};
        };
        style.major = unpack(c.majorColour);
        style.minor = unpack(c.minorColour);
    } else {
        style.major = style.minor = {r, g, b};
    }
    // std::clamp would pass a NaN through, so non-finite widths are replaced first; an infinite
    // width therefore becomes 1, not 12.
    auto width = [](float w) { return std::isfinite(w) ? std::clamp(w, 0.5f, 12.0f) : 1.0f; };
    style.majorWidth = width(c.majorThickness);
    style.minorWidth = width(c.minorThickness);
    return style;
}

// --- triangles ---

std::uint64_t surfaceTrianglesKey(const SurfaceTriangleInputs& in)
{
    std::uint64_t h = kFnv1a64Start;
    hashValue(h, in.surfaceGeneration);
    // Vertices of the shown surfaces before clipping and culling. buildSurfaceTriangles repeats
    // this count to decide whether to cull by the camera, so the two conditions must stay the
    // same; otherwise the camera could affect the triangles without being part of the key.
    std::uint64_t total = 0;
    if (in.surfaces) {
        hashValue(h, std::uint64_t(in.surfaces->size()));
        const std::vector<LayerInfo>& layers = listOrEmpty(in.layers);
        for (const Surface3d& s : *in.surfaces) {
            const LayerInfo* layer = surfaceLayer(s, layers);
            if (surfaceShown(in.visibility, s) && !(layer && !layer->visible) && s.vertices.size() > 2)
                total += 3 * std::uint64_t(s.triangles.size());
            // The generation moves with every edit of the surfaces; what is hashed here is what the display
            // switches and the surface panels change without editing the triangles.
            std::uint32_t rgba;
            std::memcpy(&rgba, s.rgba.data(), sizeof rgba);
            const std::uint64_t flags = std::uint64_t(s.hidden) | (std::uint64_t(s.facesShown) << 1);
            const std::uint64_t sizes = std::uint64_t(s.vertices.size()) ^ (std::uint64_t(s.triangles.size()) << 32);
            // The colour fills bits 0 to 31, the flags start at bit 32 and the layer at bit 40, so
            // the three do not overlap. One combined step per surface keeps the key cheap, as no
            // vertex or triangle is walked.
            h = (h ^ ((sizes * kMix ^ rgba ^ (flags << 32) ^ (std::uint64_t(std::uint32_t(s.layer)) << 40)) * kMix ^
                      s.sourceObject)) *
                kFnv1a64Prime;
        }
    }
    hashLayers(h, in.layers);
    hashHidden(h, in.visibility);
    hashValue(h, in.faceOpacity);
    hashValue(h, std::uint8_t(in.xray ? 1 : 0));
    if (in.slabs)
        for (const ClipSlab& s : *in.slabs) h = fnv1a64(&s, sizeof s, h);
    h = fnv1a64(in.cloudOrigin, sizeof(double) * 3, h);
    // Only above the cap does the camera decide which triangles are kept.
    if (total > kSurfaceVertexCap) h = fnv1a64(&in.viewProjectionBase[0][0], sizeof(float) * 16, h);
    return h;
}

// Makes a fan around the first corner, which is right only for convex polygons; a triangle cut by
// a slab stays convex. Two parallel cuts leave at most 5 corners, giving 3 triangles or 9
// vertices. A polygon that would pass the cap is dropped whole, so the list always holds complete
// triangles.
void addSurfaceTriangles(SurfaceTriangleCache& cache, const std::vector<glm::dvec3>& polygon,
                         const std::uint8_t rgba[4])
{
    const std::size_t k = polygon.size();
    if (k < 3) return;
    if (cache.vertices.size() + 3 * (k - 2) > kSurfaceVertexCap) {
        cache.overflow = true;
        return;
    }
    for (std::size_t i = 1; i + 1 < k; ++i) {
        cache.vertices.push_back(vertexAt(polygon[0], rgba));
        cache.vertices.push_back(vertexAt(polygon[i], rgba));
        cache.vertices.push_back(vertexAt(polygon[i + 1], rgba));
    }
}

bool buildSurfaceTriangles(const SurfaceTriangleInputs& in, SurfaceTriangleCache& cache)
{
    const std::uint64_t key = surfaceTrianglesKey(in);
    if (cache.valid && cache.key == key) return false;
    cache.vertices.clear();
    cache.overflow = false;
    cache.over = false;
    // The key is stored before the null check below, so an empty result is cached too and not
    // rebuilt each frame.
    cache.key = key;
    cache.valid = true;
    if (!in.surfaces) return true;
    const std::vector<LayerInfo>& layers = listOrEmpty(in.layers);
    const std::vector<ClipSlab>& slabs = listOrEmpty(in.slabs);
    // The product is truncated: full opacity with xray gives 0.3 x 255 = 76.5, stored as 76.
    const std::uint8_t alpha =
        std::uint8_t(std::clamp(double(in.faceOpacity) * (in.xray ? 0.3 : 1.0) * 255.0, 0.0, 255.0));

    std::uint64_t total = 0;
    for (const Surface3d& s : *in.surfaces) {
        const LayerInfo* layer = surfaceLayer(s, layers);
        if (surfaceShown(in.visibility, s) && !(layer && !layer->visible) && s.vertices.size() > 2)
            total += 3 * std::uint64_t(s.triangles.size());
    }
    cache.over = total > kSurfaceVertexCap;
    const std::array<glm::vec4, 4> planes = frustumSidePlanes(in.viewProjectionBase);
    cache.vertices.reserve(std::size_t(std::min<std::uint64_t>(total, kSurfaceVertexCap)));

    std::vector<glm::dvec3> corners(3), clipped;
    for (const Surface3d& s : *in.surfaces) {
        if (!surfaceShown(in.visibility, s) || s.vertices.size() < 3 || s.triangles.empty()) continue;
        std::uint8_t rgb[3];
        if (!surfaceColour(s, layers, rgb)) continue;
        for (const auto& t : s.triangles) {
            if (t[0] >= s.vertices.size() || t[1] >= s.vertices.size() || t[2] >= s.vertices.size()) continue;
            // Tested before culling and clipping, with room for one uncut triangle. The break
            // leaves this surface only; a later surface meets the same test at its first triangle
            // with valid indices.
            if (cache.vertices.size() + 3 > kSurfaceVertexCap) {
                cache.overflow = true;
                break;
            }
            const glm::dvec3 &a = s.vertices[t[0]], &b = s.vertices[t[1]], &c = s.vertices[t[2]];
            glm::dvec3 n = glm::cross(b - a, c - a);
            const double length = glm::length(n);
            // A triangle with almost no area has no usable normal; the fixed upward one avoids a
            // division by zero and still gives a defined shade.
            n = length > 1e-12 ? n / length : glm::dvec3(0.0, 0.0, 1.0);
            const double shade = faceShade(n);
            const std::uint8_t rgba[4] = {shadeChannel(rgb[0], shade), shadeChannel(rgb[1], shade),
                                          shadeChannel(rgb[2], shade), alpha};
            corners[0] = relative(a, in.cloudOrigin);
            corners[1] = relative(b, in.cloudOrigin);
            corners[2] = relative(c, in.cloudOrigin);
            // Camera culling applies only above the cap. Below it all triangles are kept, so
            // moving the camera leaves the key alone and causes no rebuild. The corners are
            // relative to the cloud origin, so viewProjectionBase must expect such coordinates.
            if (cache.over &&
                !triangleInFrustum(planes, glm::vec3(corners[0]), glm::vec3(corners[1]), glm::vec3(corners[2])))
                continue;
            if (slabs.empty()) {
                addSurfaceTriangles(cache, corners, rgba);
                continue;
            }
            // Each slab adds its own piece, so a triangle reaching into two slabs yields two
            // polygons. The vertex count can thus exceed the total reserved above, and
            // addSurfaceTriangles checks the cap again.
            for (const ClipSlab& slab : slabs) {
                clipPolygonToSlab(clipped, corners, slab);
                addSurfaceTriangles(cache, clipped, rgba);
            }
        }
    }
    return true;
}

void uploadSurfaceTriangles(SurfaceTriangleCache& cache, CloudUploader& uploader, gpu::Allocator* allocator)
{
    CloudUploader::HostBuffer& buffer = uploader.surfaceTriangles;
    // The buffer handle is compared as well as the key, because a replaced buffer does not hold
    // the earlier copy. Having no buffer counts as up to date only when there is nothing to draw.
    if (cache.valid && cache.uploadedKey == cache.key && cache.uploadedBuffer == buffer.buffer &&
        (buffer.buffer || cache.vertices.empty()))
        return;
    if (cache.vertices.empty()) {
        cache.drawCount = 0;
    } else {
        const bool grown = uploader.growSurfaceBuffer(cache.vertices.size());
        cache.drawCount = std::uint32_t(copyToHostBuffer(cache.vertices, buffer, grown, allocator));
        if (!grown) {
            cache.overflow = true;
            return;  // not marked as uploaded: the next frame tries to grow the buffer again
        }
    }
    cache.uploadedKey = cache.key;
    cache.uploadedBuffer = buffer.buffer;
}

// --- contour lines, wireframes and vertex points ---

std::uint64_t surfaceLinesKey(const SurfaceLineInputs& in)
{
    // The slabs, contour lines and vertex flags feed the build but are not hashed here. A change
    // in one of them is noticed only if the section key, a revision or a generation moves with it.
    std::uint64_t h = kFnv1a64Start;
    hashValue(h, in.surfaceGeneration);
    hashValue(h, in.layerGeneration);
    hashLayers(h, in.layers);
    std::uint64_t k = in.sectionKey;
    k ^= ((((bitsOf(in.cloudOrigin[0]) ^ kFnv1a64Start) * kFnv1a64Prime ^ bitsOf(in.cloudOrigin[1])) *
               kFnv1a64Prime ^
           bitsOf(in.cloudOrigin[2])) *
          kFnv1a64Prime);
    hashValue(h, k);
    hashHidden(h, in.visibility);
    hashValue(h, in.contourRevisions[0]);
    hashValue(h, in.contourRevisions[1]);
    hashValue(h, in.contourStyleRevision);
    // A null list and an empty one give the same value, which fits the build: neither produces
    // points.
    std::uint64_t listed = kFnv1a64Start;
    if (in.vertexSurfaces)
        for (std::int32_t i : *in.vertexSurfaces) listed = (listed ^ std::uint32_t(i)) * kFnv1a64Prime;
    hashValue(h, listed);
    bool anyWireframe = false;
    if (in.surfaces) {
        hashValue(h, std::uint64_t(in.surfaces->size()));
        for (const Surface3d& s : *in.surfaces) anyWireframe |= s.wireframe && !s.hidden;
    }
    hashValue(h, std::uint32_t((anyWireframe ? 2 : 0) + (in.contoursAsGeometry ? 1 : 0)));
    if (in.edgeVertexMarking && !in.edgeVertexMarking->empty())
        h = fnv1a64(in.edgeVertexMarking->data(), in.edgeVertexMarking->size(), h);
    return h;
}

bool buildSurfaceLines(const SurfaceLineInputs& in, SurfaceLineCache& cache)
{
    const std::uint64_t key = surfaceLinesKey(in);
    if (cache.valid && cache.key == key) return false;
    cache.vertices.clear();
    cache.ranges.clear();
    cache.lineVertices = cache.pointVertices = 0;
    cache.key = key;
    cache.valid = true;
    if (!in.surfaces) return true;
    const std::vector<LayerInfo>& layers = listOrEmpty(in.layers);
    const std::vector<ClipSlab>& slabs = listOrEmpty(in.slabs);
    const std::vector<Surface3d>& surfaces = *in.surfaces;

    // Lines are collected per width because each width becomes one draw range; the map also puts
    // the ranges in ascending order of width.
    std::map<float, std::vector<LineVertex>> byWidth;
    std::vector<std::pair<float, float>> parts;
    auto addSegment = [&](std::vector<LineVertex>& list, const glm::dvec3& wa, const glm::dvec3& wb,
                          const std::uint8_t rgba[4]) {
        const glm::dvec3 a = relative(wa, in.cloudOrigin), b = relative(wb, in.cloudOrigin);
        if (slabs.empty()) {
            list.push_back(vertexAt(a, rgba));
            list.push_back(vertexAt(b, rgba));
            return;
        }
        clipSegmentToSlabs(slabs, glm::vec3(a), glm::vec3(b), parts);
        for (const auto& [s0, s1] : parts) {
            // Each part is a pair of fractions along the segment. The ends are interpolated in
            // doubles from the unclipped ends; only the clipping itself works in floats.
            list.push_back(vertexAt(a + double(s0) * (b - a), rgba));
            list.push_back(vertexAt(a + double(s1) * (b - a), rgba));
        }
    };

    if (in.contoursAsGeometry && in.contourCaches) {
        // Contour lists belong to surfaces by index; the smaller count keeps both lookups in range
        // when the sizes differ.
        const std::size_t count = std::min(surfaces.size(), in.contourCaches->size());
        for (std::size_t k = 0; k < count; ++k) {
            const Surface3d& s = surfaces[k];
            if (s.hidden || !in.visibility.shows(s.sourceObject)) continue;
            std::uint8_t rgb[3];
            if (!surfaceColour(s, layers, rgb)) continue;
            const ContourLineStyle style = contourLineStyle(s, rgb[0], rgb[1], rgb[2]);
            for (const SurfaceContourPolyline& line : (*in.contourCaches)[k]) {
                const auto& c = line.major ? style.major : style.minor;
                const std::uint8_t alpha = line.major ? 255 : (s.contours.customColours ? 235 : 165);
                const std::uint8_t rgba[4] = {c[0], c[1], c[2], alpha};
                const float w = line.major ? style.majorWidth : style.minorWidth;
                // Rounds to half steps so that near-equal widths share a range: 1.3 becomes 1.5
                // and 1.2 becomes 1.0.
                const float width = std::clamp(std::round(2.0f * w) / 2.0f, 0.5f, 12.0f);
                std::vector<LineVertex>& list = byWidth[width];
                for (std::size_t i = 0; i + 1 < line.points.size(); ++i)
                    addSegment(list, line.points[i], line.points[i + 1], rgba);
            }
        }
    }

    for (const Surface3d& s : surfaces) {
        if (!s.wireframe || s.hidden || !in.visibility.shows(s.sourceObject)) continue;
        std::uint8_t rgb[3];
        if (!surfaceColour(s, layers, rgb)) continue;
        // The wireframe has to stand out from its own surface: bright colours are darkened and
        // others lightened. Grey 200 becomes 90, while grey 100 becomes 100 + 155 x 0.55, stored
        // as 185.
        const double luma = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
        std::uint8_t rgba[4] = {0, 0, 0, 210};
        for (int c = 0; c < 3; ++c)
            rgba[c] = luma > 150.0 ? std::uint8_t(rgb[c] * 0.45) : std::uint8_t(rgb[c] + (255 - rgb[c]) * 0.55);
        std::vector<LineVertex>& list = byWidth[1.0f];
        const std::vector<std::uint8_t> first = firstEdgeOccurrences(s);
        for (std::size_t t = 0; t < s.triangles.size(); ++t)
            for (std::size_t e = 0; e < 3; ++e) {
                // Skips an edge already drawn for a neighbouring triangle. A set flag also means
                // that both indices are valid, so the vertex lookups below need no check.
                if (!first[3 * t + e]) continue;
                const std::uint32_t i = s.triangles[t][e], j = s.triangles[t][(e + 1) % 3];
                addSegment(list, s.vertices[i], s.vertices[j], rgba);
            }
    }

    for (auto& [width, list] : byWidth) {
        if (list.empty()) continue;
        // The ranges follow one another without gaps from vertex 0, and the points come after the
        // last one. cutSurfaceLineDraws depends on this layout.
        cache.ranges.push_back({width, std::uint32_t(cache.vertices.size()), std::uint32_t(list.size())});
        cache.vertices.insert(cache.vertices.end(), list.begin(), list.end());
    }
    cache.lineVertices = std::uint32_t(cache.vertices.size());

    if (in.vertexSurfaces) {
        // A named empty list lets the reference below bind to either choice without copying the
        // flags.
        static const std::vector<std::uint8_t> noFlags;
        for (std::int32_t index : *in.vertexSurfaces) {
            if (index < 0 || std::size_t(index) >= surfaces.size()) continue;
            const Surface3d& s = surfaces[std::size_t(index)];
            if (s.hidden || !in.visibility.shows(s.sourceObject)) continue;
            std::uint8_t rgb[3];
            if (!surfaceColour(s, layers, rgb)) continue;
            const bool marking = in.edgeVertexMarking && std::size_t(index) < in.edgeVertexMarking->size() &&
                                 (*in.edgeVertexMarking)[std::size_t(index)];
            const std::vector<std::uint8_t> edges = marking ? markEdgeVertices(s) : std::vector<std::uint8_t>();
            // Dark surfaces would hide their own points: lift the brightest channel to at least 90.
            const int m = std::max({rgb[0], rgb[1], rgb[2]});
            // Black has no hue to scale and would divide by zero, so it becomes grey 90. Other
            // dark colours keep their proportions: (30, 60, 10) has the maximum 60 and becomes
            // (45, 90, 15).
            if (m == 0) {
                rgb[0] = rgb[1] = rgb[2] = 90;
            } else if (m < 90) {
                for (std::uint8_t& c : rgb) c = std::uint8_t(std::min(255, c * 90 / m));
            }
            const std::vector<std::uint8_t>& flags =
                in.vertexFlags && std::size_t(index) < in.vertexFlags->size() ? (*in.vertexFlags)[std::size_t(index)]
                                                                              : noFlags;
            cache.vertices.reserve(cache.vertices.size() + s.vertices.size());
            for (std::size_t i = 0; i < s.vertices.size(); ++i) {
                const glm::dvec3 p = relative(s.vertices[i], in.cloudOrigin);
                if (!slabs.empty() && !pointInSlabs(slabs, glm::vec3(p))) continue;
                std::uint8_t rgba[4] = {rgb[0], rgb[1], rgb[2], 255};
                // A flagged vertex is magenta even when it also lies on a boundary; an unflagged
                // boundary vertex gets half the surface colour. Both lists may be shorter than the
                // vertex list, hence the index tests.
                if (i < flags.size() && flags[i]) {
                    rgba[0] = 255, rgba[1] = 0, rgba[2] = 255;
                } else if (i < edges.size() && edges[i]) {
                    rgba[0] /= 2, rgba[1] /= 2, rgba[2] /= 2;
                }
                cache.vertices.push_back(vertexAt(p, rgba));
            }
        }
    }
    cache.pointVertices = std::uint32_t(cache.vertices.size() - cache.lineVertices);
    return true;
}

// Limits the draws to the first `fits` vertices in the buffer. Points go first, then whole ranges
// from the widest down. With ranges of 100 and 50 vertices and 20 points, room for 160 keeps both
// ranges and 10 points; room for 120 keeps only the first range.
void cutSurfaceLineDraws(SurfaceLineCache& cache, std::uint64_t fits)
{
    cache.drawRanges = cache.ranges;
    cache.drawPoints = cache.pointVertices;
    if (fits >= cache.vertices.size()) return;
    cache.drawPoints = std::uint32_t(fits > cache.lineVertices ? fits - cache.lineVertices : 0);
    while (!cache.drawRanges.empty() &&
           std::uint64_t(cache.drawRanges.back().first) + cache.drawRanges.back().count > fits)
        cache.drawRanges.pop_back();
}

void uploadSurfaceLines(SurfaceLineCache& cache, CloudUploader& uploader, gpu::Allocator* allocator)
{
    CloudUploader::HostBuffer& buffer = uploader.surfaceLines;
    if (cache.valid && cache.uploadedKey == cache.key && cache.uploadedBuffer == buffer.buffer &&
        (buffer.buffer || cache.vertices.empty()))
        return;
    bool grown = true;
    std::uint64_t n = 0;
    if (!cache.vertices.empty()) {
        grown = uploader.growSurfaceLineBuffer(cache.vertices.size());
        n = copyToHostBuffer(cache.vertices, buffer, grown, allocator);
    }
    // Runs after a failed growth too, so that the draws never reach past the vertices copied in
    // this call.
    cutSurfaceLineDraws(cache, n);
    if (!grown) return;  // not marked as uploaded: the next frame tries to grow the buffer again
    cache.uploadedKey = cache.key;
    cache.uploadedBuffer = buffer.buffer;
}

// Copies a surface's flags from `source` on the first request for it in a generation; later calls
// return the stored list. A new generation discards all lists, so a returned reference must not be
// kept across a call that may clear or enlarge them.
const std::vector<std::uint8_t>& SurfaceVertexFlags::of(const std::vector<Surface3d>& surfaces,
                                                        std::uint64_t generation, std::size_t index,
                                                        const std::vector<std::vector<std::uint8_t>>& source)
{
    static const std::vector<std::uint8_t> empty;
    if (generation != generation_) {
        generation_ = generation;
        lists_.clear();
        filled_.clear();
    }
    if (index >= surfaces.size()) return empty;
    if (lists_.size() < surfaces.size()) {
        lists_.resize(surfaces.size());
        filled_.resize(surfaces.size(), 0);
    }
    if (!filled_[index] && !surfaces[index].vertices.empty()) {
        lists_[index] = index < source.size() ? source[index] : std::vector<std::uint8_t>();
        // Pads with zeros or cuts, so the list has exactly one flag per vertex whatever the source
        // held.
        lists_[index].resize(surfaces[index].vertices.size(), 0);
        filled_[index] = 1;
    }
    return lists_[index];
}

void updateSharedSurfaces(VrShared& shared, SurfaceTriangleInputs triangleIn, SurfaceLineInputs lineIn,
                          SurfaceTriangleCache& triangles, SurfaceLineCache& lines, CloudUploader& uploader,
                          gpu::Allocator* allocator)
{
    {
        std::lock_guard lock(shared.surfacesMutex);
        // Both inputs are the function's own copies, so the pointer to the shared list does not
        // reach the caller. It may be followed only while the lock is held, and the uploads below
        // read just the caches.
        triangleIn.surfaces = lineIn.surfaces = &shared.surfaces;
        // Read under the same lock as the surfaces, so that the keys are formed together with the
        // data they describe.
        triangleIn.surfaceGeneration = lineIn.surfaceGeneration = shared.surfacesRevision.load();
        buildSurfaceTriangles(triangleIn, triangles);
        buildSurfaceLines(lineIn, lines);
    }
    // The caches are the view's own: their copies need no lock.
    uploadSurfaceTriangles(triangles, uploader, allocator);
    uploadSurfaceLines(lines, uploader, allocator);
}

}  // namespace zelt
