#include "vr/scene_overlays.h"

#include "scene/vr_shared.h"
#include "vr/geometry_builders.h"
#include "vr/gpu_buffers.h"
#include "vr/session_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelt {
namespace {

VrVertex vertex(const glm::vec3& p, const glm::u8vec4& c) { return VrVertex{p.x, p.y, p.z, c.r, c.g, c.b, c.a}; }

void fill(VrSession& s, VrBuffer& buffer, const std::vector<VrVertex>& vertices)
{
    if (fillBuffer(buffer, vertices.data(), vertices.size())) s.vmaAllocator.flush(buffer.allocation, 0, VK_WHOLE_SIZE);
}

}  // namespace

void toolPreviewSegments(VrSession& s, std::vector<PreviewSegment3>& out)
{
    VrShared& shared = *s.shared;
    out.clear();
    const int hand = s.handValid[1] ? 1 : (s.handValid[0] ? 0 : -1);
    if (hand < 0 || s.snap.placedPoints.empty()) return;
    const glm::vec3 tip = s.tipWorld[std::size_t(hand)];
    const int tool = shared.drawTool.load();
    if (tool != 8) {
        std::vector<glm::vec3> points = s.snap.placedPoints;
        points.push_back(tip);
        buildShapePreview(tool, points, out);
        return;
    }
    if (s.vrLineSel.empty()) return;
    const glm::vec3 offset = tip - s.snap.placedPoints[0];
    const bool extrude = shared.moveMode.load() == 2;
    std::vector<glm::vec3> ends;
    std::lock_guard lock(shared.stateMutex);
    for (std::int32_t i : s.vrLineSel) {
        if (i < 0 || std::size_t(i) >= shared.lines.size()) continue;
        const glm::vec3 a(shared.lines[std::size_t(i)].a - s.cloudOrigin), b(shared.lines[std::size_t(i)].b - s.cloudOrigin);
        out.push_back({a + offset, b + offset});
        if (!extrude) continue;
        for (const glm::vec3& p : {a, b})
            if (std::none_of(ends.begin(), ends.end(), [&](const glm::vec3& q) { return glm::length(p - q) <= 1e-5f; }))
                ends.push_back(p);
    }
    for (const glm::vec3& p : ends) out.push_back({p, p + offset});
}

void planeGridLines(VrSession& s, std::vector<VrVertex>& out)
{
    VrShared& shared = *s.shared;
    out.clear();
    if (!s.plane.workPlaneActive || !shared.showPlaneGridVR.load()) return;
    const glm::vec3 n = s.plane.workPlaneNormal, o = s.plane.workPlaneOrigin;
    const glm::vec3 r = std::fabs(n.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    const glm::vec3 u = glm::normalize(glm::cross(r, n)), v = glm::cross(n, u);
    const float hs = 0.5f * std::clamp(shared.planeGridSize.load(), 0.5f, 200.0f);
    const float step = std::clamp(shared.planeGridSpacing.load(), 0.02f, 20.0f);
    const glm::u8vec4 grid(70, 140, 230, 255), foot(255, 230, 60, 255);
    for (int i = 0;; ++i) {
        const float c = -hs + float(i) * step;  // by index: a running sum would drift over 10,000 steps
        if (c > hs + 0.0001f) break;
        out.push_back(vertex(o + c * u - hs * v, grid));
        out.push_back(vertex(o + c * u + hs * v, grid));
        out.push_back(vertex(o + c * v - hs * u, grid));
        out.push_back(vertex(o + c * v + hs * u, grid));
    }
    if (!s.handValid[1]) return;
    const glm::vec3 t = s.tipWorld[1], f = t - n * glm::dot(t - o, n);
    for (const auto& [a, b] : {std::pair{t, f}, {f - 0.06f * u, f + 0.06f * u}, {f - 0.06f * v, f + 0.06f * v}}) {
        out.push_back(vertex(a, foot));
        out.push_back(vertex(b, foot));
    }
}

void buildToolOverlays(VrSession& s)
{
    VrShared& shared = *s.shared;
    std::vector<PreviewSegment3> segments;
    toolPreviewSegments(s, segments);
    static const glm::u8vec3 axisColours[3] = {{255, 90, 90}, {90, 235, 110}, {90, 150, 255}};
    const int axis = s.snap.orthoAxisShown;
    const glm::u8vec3 colour = axis >= 0 && axis <= 2 ? axisColours[axis] : glm::u8vec3(255, 235, 60);
    const float radius = std::max(shared.lineThickness.load() * 0.0015f, 0.001f);
    std::vector<VrVertex> tubes, lines;
    for (const PreviewSegment3& segment : segments) {
        addTube(tubes, segment[0], segment[1], radius, colour, 8, 170);
        if (lines.size() + 2 <= s.extraLineBuffer.capacity) {
            lines.push_back(vertex(segment[0], {colour, 255}));
            lines.push_back(vertex(segment[1], {colour, 255}));
        }
    }
    fill(s, s.tubeBuffer, tubes);
    fill(s, s.extraLineBuffer, lines);
    std::vector<VrVertex> grid;
    planeGridLines(s, grid);
    fill(s, s.planeGridBuffer, grid);
}

}  // namespace zelt
