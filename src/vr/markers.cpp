/*
 * Collects the frame's markers for the snap point, work plane, drawing points and grips, builds
 * the dashed guides and copies both into mapped buffers. buildMarkers fills the list and
 * uploadMarkerInstances then sorts it into ranges by shape, so it has to run second. Positions are
 * relative to the cloud origin, and sizes are divided by the cloud's scale so that markers look
 * equally large at any zoom.
 */
#include "vr/markers.h"

#include "scene/vr_shared.h"
#include "vr/selection_brush.h"
#include "vr/session_record.h"
#include "vr/surface_points.h"
#include "vr/work_plane_guides.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace zelt {
namespace {

struct LayerLook {
    bool visible = true;
    std::uint8_t r = 255, g = 255, b = 255;
};

void addPointMarkers(VrSession& s, float size)
{
    VrShared& shared = *s.shared;
    std::map<std::string, LayerLook> layers;
    {
        // The layer looks are copied under their own lock, which is released before stateMutex is
        // taken, so the two are not nested here. strnlen bounds the read in case a name fills its
        // array with no terminator.
        std::lock_guard lock(shared.layersMutex);
        for (const Layer& l : shared.layers)
            layers[std::string(l.name, strnlen(l.name, sizeof l.name))] = {l.visible != 0, l.r, l.g, l.b};
    }
    std::lock_guard lock(shared.stateMutex);
    const std::unordered_set<std::uint32_t> used = shared.usedPointIds();
    std::size_t count = 0;
    for (const draw::DrawPoint& p : shared.drawing.points) {
        // Counts markers added, so points that are skipped do not use up the limit.
        if (count >= kPointMarkerLimit) break;
        if (!(p.f & draw::kPointStandalone) || used.count(p.id) || !shared.drawing.isPointShown(p)) continue;
        const auto layer = layers.find(std::string(p.li, strnlen(p.li, sizeof p.li)));
        // A point whose layer is not in the list is still shown, in its own colour.
        if (layer != layers.end() && !layer->second.visible) continue;
        std::uint8_t r = p.rgba[0], g = p.rgba[1], b = p.rgba[2];
        if ((p.f & draw::kPointColourByLayer) && layer != layers.end())
            r = layer->second.r, g = layer->second.g, b = layer->second.b;
        addMarker(s.markers, glm::vec3(p.p - s.cloudOrigin), 0.8f * size, r, g, b, false, 0, 0.95f);
        ++count;
    }
}

void addGripMarkers(VrSession& s, float hover)
{
    VrShared& shared = *s.shared;
    // The grips are rebuilt on each call, so an old hover index would point into a list that is
    // gone.
    s.grips.clear();
    s.hoveredGrip = -1;
    if (s.vrLineSel.empty() && s.vrSelectedPointIds.empty()) return;
    {
        std::lock_guard lock(shared.stateMutex);
        buildLineGrips(shared, s.cloudOrigin, s.vrLineSel, s.vrSelectedPointIds, hover, s.grips);
    }
    if (!s.gripDrag.active) {
        if (s.handValid[1]) {
            float best = 1.0f;
            for (std::size_t i = 0; i < s.grips.size(); ++i) {
                // Distance is measured in grip radii, so 1 is the surface and the smallest ratio
                // wins. A tip 0.01 from a grip of radius 0.02 (0.5) beats one 0.009 from a grip of
                // radius 0.012 (0.75).
                const float ratio = glm::length(s.grips[i].position - s.tipWorld[1]) / s.grips[i].radius;
                if (ratio <= best) best = ratio, s.hoveredGrip = int(i);
            }
        }
    } else {
        for (std::size_t i = 0; i < s.grips.size(); ++i) {
            const VrGrip& g = s.grips[i];
            // During a drag the highlight follows the dragged grip by id, wherever the tip is,
            // because its index may change as the list is rebuilt.
            const bool match = s.gripDrag.wholeEntity ? g.kind == 1 && g.entityId == s.gripDrag.entityId
                                                      : g.kind == 0 && g.pointId == s.gripDrag.pointId;
            if (match) {
                s.hoveredGrip = int(i);
                break;
            }
        }
    }
    for (std::size_t i = 0; i < s.grips.size(); ++i) {
        const VrGrip& g = s.grips[i];
        const bool hovered = int(i) == s.hoveredGrip;
        if (g.kind == 1)
            addMarker(s.markers, g.position, g.radius, 235, 90, 235, hovered);
        else
            addMarker(s.markers, g.position, g.radius, 70, 200, 255, hovered);
    }
}

}  // namespace

float markerBaseSize(float sphereSize, float cloudScale)
{
    // The floors stop a tiny sphere size from hiding the markers and a zero scale from dividing by
    // zero. Size 1 at scale 2 gives 0.0035.
    return std::max(sphereSize, 0.2f) * 0.007f / std::max(cloudScale, 1e-5f);
}

float gripHoverRadius(float sphereSize, float cloudScale)
{
    return std::max(sphereSize, 0.2f) * 0.02f / std::max(cloudScale, 1e-5f);
}

void appendGuideDashes(std::vector<VrVertex>& out, const glm::vec3& a, const glm::vec3& b, float period,
                       const glm::u8vec4& rgba, std::size_t limit)
{
    const float length = glm::length(b - a);
    if (length < 1e-6f || !(period > 0)) return;
    const glm::vec3 dir = (b - a) / length;
    // Each dash fills the first half of its period and the last is cut at b. Vertices go in pairs,
    // so the loop stops while a whole pair still fits the limit.
    for (float t = 0; t < length && out.size() + 2 <= limit; t += period) {
        const glm::vec3 p = a + dir * t, q = a + dir * std::min(t + period / 2, length);
        out.push_back(VrVertex{p.x, p.y, p.z, rgba.r, rgba.g, rgba.b, rgba.a});
        out.push_back(VrVertex{q.x, q.y, q.z, rgba.r, rgba.g, rgba.b, rgba.a});
    }
}

void buildGuideDashes(VrSession& s, std::vector<VrVertex>& out)
{
    VrShared& shared = *s.shared;
    out.clear();
    const float unit = 0.03f / std::max(s.frameScale, 1e-5f);
    {
        std::lock_guard lock(shared.guideMutex);
        const std::size_t guides = shared.guides.size();
        for (std::size_t i = 0; i < guides && out.size() < kGuideDashVertices - 1; ++i) {
            const std::size_t remaining = kGuideDashVertices - out.size();
            // Each guide may use an equal part of what is left, so vertices that short guides do
            // not need pass to later ones. With 1000 left and three guides the share is 333,
            // rounded down to 332, or 166 dashes.
            std::size_t share = remaining / std::max<std::size_t>(1, guides - i);
            share = share < 4 ? 2 : share & ~std::size_t(1);
            const glm::vec3 a(shared.guides[i].a - s.cloudOrigin), b(shared.guides[i].b - s.cloudOrigin);
            const float length = glm::length(b - a);
            if (length < 1e-6f) continue;
            float period = 2 * unit;
            // A guide too long for its share gets a longer period instead of being cut short, so
            // its dashes still reach the far end.
            if (float(share / 2) < length / period) period = length / float(share / 2);
            appendGuideDashes(out, a, b, period, {255, 255, 255, 255}, kGuideDashVertices);
        }
    }
    // The guide being placed comes after the stored ones and is cut to the cloud's box; it can use
    // only the vertices they have left.
    if (s.plane.guideMode) {
        const auto [a, b] = clipLineToBox(s.plane.guideLeftEnd, s.plane.guideRightEnd, s.cloudBoxMin, s.cloudBoxMax);
        if (glm::length(b - a) > 1e-6f) appendGuideDashes(out, a, b, 2 * unit, {255, 200, 40, 255}, kGuideDashVertices);
    }
}

void buildMarkers(VrSession& s)
{
    VrShared& shared = *s.shared;
    s.markers.markers.clear();
    // The factor swings between 0.78 and 1.22 with the session's time.
    s.markers.pulse = 1.0f + 0.22f * float(std::sin(9.0 * s.now));
    const float sphere = shared.sphereSize.load();
    const float size = markerBaseSize(sphere, s.frameScale);
    if (s.snap.snapped) addMarker(s.markers, s.snap.snapPoint, 1.3f * size, 255, 230, 40, true);
    if (s.plane.workPlaneActive) addMarker(s.markers, s.plane.workPlaneOrigin, 2 * size, 60, 140, 255, false);
    addPointMarkers(s, size);
    runPointSelection(s);
    addGripMarkers(s, gripHoverRadius(sphere, s.frameScale));
    runSurfacePoints(s);

    buildGuideDashes(s, s.guideDashes);
    if (VrVertex* mapped = static_cast<VrVertex*>(s.guideLineBuffer.mapped())) {
        // Limited to the buffer's capacity, and count is set to what was copied. The flush makes
        // the writes visible to the device where the memory is not coherent.
        const std::size_t n = std::min<std::size_t>(s.guideDashes.size(), s.guideLineBuffer.capacity);
        std::memcpy(mapped, s.guideDashes.data(), n * sizeof(VrVertex));
        s.guideLineBuffer.count = std::uint32_t(n);
        s.vmaAllocator.flush(s.guideLineBuffer.allocation, 0, VK_WHOLE_SIZE);
    }
}

void uploadMarkerInstances(VrSession& s)
{
    // Reset before the mapping is checked, so ranges from an earlier frame do not survive an early
    // return.
    s.markerRanges = {};
    auto* mapped = static_cast<VrMarker*>(s.markerInstanceBuffer.mapped());
    if (!mapped) return;
    std::uint32_t written = 0;
    // One pass per shape puts equal shapes side by side; any shape other than 1 or 2 counts as 0.
    // Shapes 0, 2, 0, 1 give ranges that start at 0, 2 and 3 with counts 2, 1 and 1.
    for (int group = 0; group < 3; ++group) {
        s.markerRanges[std::size_t(group)].first = written;
        for (const VrMarker& m : s.markers.markers) {
            const int shape = m.shape == 1 || m.shape == 2 ? m.shape : 0;
            if (shape != group || written >= s.markerInstanceBuffer.capacity) continue;
            mapped[written++] = m;
        }
        s.markerRanges[std::size_t(group)].count = written - s.markerRanges[std::size_t(group)].first;
    }
    s.markerInstanceBuffer.count = written;
    s.vmaAllocator.flush(s.markerInstanceBuffer.allocation, 0, VK_WHOLE_SIZE);
}

}  // namespace zelt
