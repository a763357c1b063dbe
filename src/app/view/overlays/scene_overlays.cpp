/*
 * Works out overlay geometry without drawing any of it. Selected faces are projected to pixel
 * polygons and handed to hatchLines. Surfaces give their boundary edges, then their contour runs,
 * then height labels, one surface after another. The avatar comes out as render-space segments,
 * which still have to go through clippedSegment to become pixels. Nothing is kept between calls,
 * so the lists the inputs point to need to live only as long as the call.
 */
#include "app/view/overlays/scene_overlays.h"
#include "scene/face.h"
#include "scene/layer.h"
#include "scene/surface3d.h"
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

namespace zelt {

// Sweeps a line along d across the polygon in steps along its normal n, and joins the points where
// it crosses the outline. A 10 px square from the origin with angle 0 and spacing 4 gets lines at
// heights 0, 4 and 8.
std::vector<Segment2d> hatchLines(const std::vector<glm::vec2>& polygon, float angleDegrees, float spacing)
{
    std::vector<Segment2d> out;
    if (polygon.size() < 3) return out;
    const float a = angleDegrees * 3.14159265358979f / 180.0f;
    const glm::vec2 d(std::cos(a), std::sin(a)), n(-std::sin(a), std::cos(a));
    const float s = std::max(spacing, 2.0f);
    float low = glm::dot(n, polygon[0]), high = low;
    for (const glm::vec2& p : polygon) {
        low = std::min(low, glm::dot(n, p));
        high = std::max(high, glm::dot(n, p));
    }
    // An infinite high would keep the sweep below from ever ending.
    if (!std::isfinite(low) || !std::isfinite(high)) return out;
    std::vector<float> along;
    // Whole multiples of the spacing, each worked out afresh so no drift adds a line at the far edge.
    const float first = std::ceil(low / s);
    // With low 5 and spacing 4, first is 2, so the sweep starts at 8 and goes on to 12.
    for (float k = 0; (first + k) * s <= high; k += 1) {
        const float c = (first + k) * s;
        along.clear();
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const glm::vec2 p = polygon[i], q = polygon[(i + 1) % polygon.size()];
            const float vp = glm::dot(n, p) - c, vq = glm::dot(n, q) - c;
            // A corner exactly on the line counts as below it, so the two edges that meet there
            // agree and a closed outline gives an even number of crossings. Edges along the line
            // are passed over, and the divisor in the next step cannot be zero.
            if ((vp <= 0) == (vq <= 0)) continue;
            // With vp = -1 and vq = 3 the crossing lies a quarter of the way from p to q.
            const glm::vec2 x = p + (q - p) * (vp / (vp - vq));
            along.push_back(glm::dot(d, x));
        }
        std::sort(along.begin(), along.end());
        // Sorted crossings pair up as entry and exit: 0, 3, 7, 10 on a concave outline gives 0 to
        // 3 and 7 to 10, and leaves the notch empty.
        for (std::size_t i = 0; i + 1 < along.size(); i += 2)
            out.push_back({n * c + d * along[i], n * c + d * along[i + 1]});
    }
    return out;
}

bool clippedSegment(const glm::mat4& viewProjection, const glm::vec2& size, const glm::vec3& a, const glm::vec3& b,
                    Segment2d& out)
{
    constexpr float kNearW = 0.001f;
    glm::vec4 ca = viewProjection * glm::vec4(a, 1.0f), cb = viewProjection * glm::vec4(b, 1.0f);
    if (ca.w < kNearW && cb.w < kNearW) return false;
    // The cut has to come before the division by w, which would mirror a point behind the eye.
    // Past the test above at most one end needs it. With w of -1 and 1 the factor is 0.4995, which
    // puts the moved end at w = 0.001.
    if (ca.w < kNearW) ca = cb + (ca - cb) * ((cb.w - kNearW) / (cb.w - ca.w));
    if (cb.w < kNearW) cb = ca + (cb - ca) * ((ca.w - kNearW) / (ca.w - cb.w));
    const auto pixel = [&](const glm::vec4& c) {
        // Clip -1 lands on pixel 0 and +1 on the full size, on both axes; y is not flipped here.
        return glm::vec2((c.x / c.w * 0.5f + 0.5f) * size.x, (c.y / c.w * 0.5f + 0.5f) * size.y);
    };
    const glm::vec2 p = pixel(ca), q = pixel(cb);
    // NaN fails each comparison below and would pass through the clipping unnoticed.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) return false;
    // Liang-Barsky against the grown rectangle.
    const float grow = 2.0f * std::max(size.x, size.y);
    // An 800 x 600 image grows by 1600, to -1600 .. 2400 across and -1600 .. 2200 down.
    const glm::vec2 lo(-grow), hi(size.x + grow, size.y + grow), dir = q - p;
    float t0 = 0.0f, t1 = 1.0f;
    for (int axis = 0; axis < 2; ++axis) {
        // Each pair is the movement towards an edge and the room left before it, so a point at t
        // is inside while t * e[0] <= e[1]. A start at x = -3200 moving by 3200 against an edge at
        // -1600 gives t = 0.5, and the first half is cut off.
        const float edges[2][2] = {{-dir[axis], p[axis] - lo[axis]}, {dir[axis], hi[axis] - p[axis]}};
        for (const auto& e : edges) {
            if (e[0] == 0.0f) {
                // The segment runs parallel to this edge and lies wholly outside it.
                if (e[1] < 0.0f) return false;
                continue;
            }
            const float t = e[1] / e[0];
            if (e[0] < 0.0f) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
        }
    }
    // The segment leaves through one edge before it enters through another.
    if (t0 > t1) return false;
    out = {p + dir * t0, p + dir * t1};
    return true;
}

std::vector<Segment2d> faceHatch(const std::vector<Face>& faces, const std::vector<std::int32_t>& selected,
                                 float angleDegrees, float spacing, const WorldToImage& project)
{
    std::vector<Segment2d> out;
    if (selected.empty() || selected.size() > kMaxHatchedFaces) return out;
    std::vector<glm::vec2> polygon;
    for (std::int32_t index : selected) {
        // Indices that name no face are skipped, so a selection older than the face list does no
        // harm here.
        if (index < 0 || std::size_t(index) >= faces.size()) continue;
        const Face& f = faces[std::size_t(index)];
        if (f.vertices.size() < 3) continue;
        polygon.clear();
        bool all = true;
        for (const glm::dvec3& v : f.vertices) {
            glm::vec2 at;
            if (!project(v, at)) {
                all = false;
                break;
            }
            polygon.push_back(at);
        }
        // A polygon short of one corner would close along a wrong edge and be hatched outside the
        // face.
        if (!all) continue;
        const std::vector<Segment2d> lines = hatchLines(polygon, angleDegrees, spacing);
        out.insert(out.end(), lines.begin(), lines.end());
    }
    return out;
}

// Visibility is settled per surface, by its own flag, its source object and its layer, and then
// per point, by the slabs and the projection. Only the surface list is required: without slabs,
// layers or contours the steps that need them fall away.
SurfaceOverlay surfaceOverlay(const SurfaceOverlayInputs& in)
{
    SurfaceOverlay out;
    if (!in.surfaces) return out;
    const std::vector<ClipSlab> noSlabs;
    const std::vector<ClipSlab>& slabs = in.slabs ? *in.slabs : noSlabs;
    // The origin is subtracted in double before narrowing, so large world coordinates keep their
    // small differences.
    const auto inSlabs = [&](const glm::dvec3& w) { return pointInSlabs(slabs, glm::vec3(w - in.cloudOrigin)); };
    const std::vector<LayerInfo> noLayers;
    const std::vector<LayerInfo>& layers = in.layers ? *in.layers : noLayers;
    for (std::size_t k = 0; k < in.surfaces->size(); ++k) {
        const Surface3d& s = (*in.surfaces)[k];
        if (s.vertices.empty() || s.hidden || !in.visibility.shows(s.sourceObject)) continue;
        const LayerInfo* layer = surfaceLayer(s, layers);
        // A surface without a layer is still shown.
        if (layer && !layer->visible) continue;
        const bool selected =
            in.selected && std::find(in.selected->begin(), in.selected->end(), int(k)) != in.selected->end();

        // Only the vertices the edges use are projected, once each.
        std::vector<std::uint8_t> used(s.vertices.size(), 0), projected(s.vertices.size(), 0);
        std::vector<glm::vec2> at(s.vertices.size());
        for (const auto& e : s.boundaryEdges)
            if (e[0] < used.size() && e[1] < used.size()) used[e[0]] = used[e[1]] = 1;
        // A vertex cut away by a slab or refused by the projection stays unmarked, and each edge
        // that uses it is dropped whole instead of being shortened.
        for (std::size_t v = 0; v < used.size(); ++v)
            if (used[v] && inSlabs(s.vertices[v]) && in.project(s.vertices[v], at[v])) projected[v] = 1;
        const ImU32 edgeColour = selected ? IM_COL32(0, 230, 255, 235) : IM_COL32(s.rgba[0], s.rgba[1], s.rgba[2], 200);
        const float edgeWidth = selected ? 2.2f : 1.5f;
        for (const auto& e : s.boundaryEdges)
            if (e[0] < used.size() && e[1] < used.size() && projected[e[0]] && projected[e[1]])
                out.lines.push_back({{at[e[0]], at[e[1]]}, edgeColour, edgeWidth});

        // Contours are matched to surfaces by index; surfaces past the end of the contour list
        // have their edges only.
        if (!in.contours || k >= in.contours->size()) continue;
        const ContourLineStyle style = layer ? contourLineStyle(s, layer->r, layer->g, layer->b)
                                             : contourLineStyle(s, s.rgba[0], s.rgba[1], s.rgba[2]);
        for (const SurfaceContourPolyline& line : (*in.contours)[k]) {
            const auto& rgb = line.major ? style.major : style.minor;
            const std::uint8_t alpha = line.major ? 255 : (s.contours.customColours ? 235 : 165);
            OverlayPolyline run{{}, IM_COL32(rgb[0], rgb[1], rgb[2], alpha), line.major ? style.majorWidth : style.minorWidth};
            bool anyDrawn = false;
            glm::vec2 first{0.0f}, last{0.0f};
            // Ends the current run. A single point makes no line and is dropped. When the renderer
            // draws the contours the points are still walked, because the labels need the visible
            // ends.
            const auto flush = [&] {
                if (run.points.size() >= 2 && !in.contoursByRenderer) out.lines.push_back(run);
                run.points.clear();
            };
            for (const glm::dvec3& p : line.points) {
                glm::vec2 px;
                // A hidden point splits the line: two visible points, a hidden one and two more
                // give two runs, with no stroke across the gap.
                if (!inSlabs(p) || !in.project(p, px)) {
                    flush();
                    continue;
                }
                // first and last span the whole line, not one run, so they outlive each flush.
                if (!anyDrawn) first = px;
                anyDrawn = true;
                last = px;
                run.points.push_back(px);
            }
            flush();
            if (!line.major || !s.contours.labels || line.points.size() <= 5 || !anyDrawn) continue;
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", s.contourDatumShift + line.level);
            out.labels.push_back({first, text});
            // Ends 24 px apart or closer, as on a closed contour, share one label so that the
            // texts don't overlap.
            if (glm::length(last - first) > kLabelSecondEndPixels) out.labels.push_back({last, text});
        }
    }
    return out;
}

namespace {

// Takes the scale out of each axis by itself; skewed axes stay skewed, and the translation column
// is kept. The length test keeps a zero axis from turning into NaN.
glm::mat4 orthonormalised(glm::mat4 m)
{
    for (int axis = 0; axis < 3; ++axis) {
        const glm::vec3 v(m[axis]);
        const float length = glm::length(v);
        m[axis] = glm::vec4(length > 0 ? v / length : glm::vec3(0.0f), 0.0f);
    }
    return m;
}

glm::vec3 at(const glm::mat4& pose, const glm::vec3& local) { return glm::vec3(pose * glm::vec4(local, 1.0f)); }

}  // namespace

VrAvatar vrAvatar(const glm::mat4& headsetPose, const glm::vec4& fov, const glm::mat4* left, const glm::mat4* right,
                  float orbitDistance)
{
    VrAvatar avatar;
    // An orbit distance of 10 gives k = 1.6, so the frustum rays are 1.12 long; below about 0.31
    // the floor of 0.05 takes over.
    const float k = std::max(0.16f * orbitDistance, 0.05f);
    const glm::mat4 head = orthonormalised(headsetPose);
    const glm::vec3 half(0.09f * k, 0.05f * k, 0.05f * k);
    // The bits follow the corner numbering of kBoxEdges, and the two must change together.
    const auto corner = [&](int bits) {
        return at(head, glm::vec3(bits & 1 ? half.x : -half.x, bits & 2 ? half.y : -half.y, bits & 4 ? half.z : -half.z));
    };
    for (const auto& e : kBoxEdges) avatar.segments.push_back({corner(e[0]), corner(e[1]), IM_COL32(120, 220, 255, 255), 2.0f});
    const glm::vec3 origin = at(head, glm::vec3(0.0f));
    // The angles are signed and used as they are: for a usual frustum left and down are negative.
    const float sideways[2] = {std::tan(fov.x), std::tan(fov.y)}, upDown[2] = {std::tan(fov.z), std::tan(fov.w)};
    glm::vec3 ends[4];
    const int order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};  // left-up, right-up, right-down, left-down
    for (int i = 0; i < 4; ++i) {
        const glm::vec3 direction = glm::normalize(glm::vec3(sideways[order[i][0]], upDown[order[i][1]], -1.0f));
        // Normalising first puts all four ends at the same distance from the eye, whatever the
        // field of view.
        ends[i] = at(head, direction * 0.7f * k);
        avatar.segments.push_back({origin, ends[i], IM_COL32(90, 170, 255, 220), 1.5f});
    }
    for (int i = 0; i < 4; ++i) avatar.segments.push_back({ends[i], ends[(i + 1) % 4], IM_COL32(90, 170, 255, 220), 1.5f});
    for (const glm::mat4* hand : {left, right}) {
        if (!hand) continue;
        const glm::mat4 pose = orthonormalised(*hand);
        const glm::vec3 o = at(pose, glm::vec3(0.0f));
        avatar.segments.push_back({o, at(pose, {0.05f * k, 0, 0}), IM_COL32(255, 90, 90, 255), 2.0f});
        avatar.segments.push_back({o, at(pose, {0, 0.05f * k, 0}), IM_COL32(90, 255, 90, 255), 2.0f});
        // The pointer runs along -z, the way the frustum looks, and is over four times as long as
        // the two axis marks.
        avatar.segments.push_back({o, at(pose, {0, 0, -0.22f * k}), IM_COL32(120, 210, 255, 255), 2.0f});
        avatar.controllerDots.push_back(o);
    }
    return avatar;
}

}  // namespace zelt
