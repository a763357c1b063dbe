/*
 * Builds each frame's drawing-tool overlays on the CPU and copies them into the session's vertex
 * buffers. buildToolOverlays drives the other builders in turn: each one clears its output, fills
 * it from the session and the shared state, and the result is uploaded before the next builder
 * reuses the vector. Line geometry stays in cloud-local coordinates (world position minus
 * cloudOrigin), while text is moved to stage space, or is given a pose that does so. The text
 * builders share s.textScratch, so they must run one after another. Shared lists are read under
 * their own mutexes.
 */
#include "vr/scene_overlays.h"

#include "scene/text_layout.h"
#include "scene/vr_shared.h"
#include "vr/geometry_builders.h"
#include "vr/gpu_buffers.h"
#include "vr/session_record.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace zelt {
namespace {

VrVertex vertex(const glm::vec3& p, const glm::u8vec4& c) { return VrVertex{p.x, p.y, p.z, c.r, c.g, c.b, c.a}; }

// The flush makes the CPU's writes visible to the GPU when the allocation's memory is not
// host-coherent. It is skipped when fillBuffer reports false.
void fill(VrSession& s, VrBuffer& buffer, const std::vector<VrVertex>& vertices)
{
    if (fillBuffer(buffer, vertices.data(), vertices.size())) s.vmaAllocator.flush(buffer.allocation, 0, VK_WHOLE_SIZE);
}

void fillText(VrSession& s, VrBuffer& buffer, const std::vector<VrTextVertex>& vertices)
{
    if (fillTextBuffer(buffer, vertices.data(), vertices.size())) s.vmaAllocator.flush(buffer.allocation, 0, VK_WHOLE_SIZE);
}

// Prefers hand 1, falls back to hand 0, and gives -1 when neither is tracked. Callers must test
// for -1 before using the result as an index into tipWorld.
int activeHand(const VrSession& s) { return s.handValid[1] ? 1 : (s.handValid[0] ? 0 : -1); }

// Turns a size meant for the viewer into cloud units, so marks keep their apparent size as the
// cloud is scaled: at frameScale 0.01, a 0.03 arrow becomes 3 units long. The floor of 1e-5 avoids
// dividing by zero and caps the factor at 100,000.
float inverseScale(const VrSession& s) { return 1.0f / std::max(s.frameScale, 1e-5f); }

glm::vec3 toStage(const VrSession& s, const glm::vec3& cloudLocal) { return glm::vec3(s.stageFromCloud * glm::vec4(cloudLocal, 1)); }

// A label built about (0, 0) turned with the head and set down at `at` (stage space), so it faces the viewer.
void appendBillboard(std::vector<VrTextVertex>& out, const std::vector<VrTextVertex>& label, const glm::quat& head,
                     const glm::vec3& at)
{
    // Copies each vertex, because the label is the caller's scratch mesh. Only the position
    // changes; the other vertex fields carry over.
    for (VrTextVertex v : label) {
        const glm::vec3 p = head * glm::vec3(v.x, v.y, 0.0f) + at;
        v.x = p.x, v.y = p.y, v.z = p.z;
        out.push_back(v);
    }
}

// A unit vector across the direction d: d x z, or d x y where d runs along z.
glm::vec3 acrossOf(const glm::vec3& d)
{
    glm::vec3 w = glm::cross(d, glm::vec3(0, 0, 1));
    // For d = (0, 0, 1) the first product is zero, and d x y gives (-1, 0, 0) instead. A zero d
    // fails both products and falls through to the x axis, so normalize never sees a zero vector.
    if (glm::length(w) < 1e-4f) w = glm::cross(d, glm::vec3(0, 1, 0));
    return glm::length(w) > 0 ? glm::normalize(w) : glm::vec3(1, 0, 0);
}

bool isNoteKind(int kind) { return kind == draw::KindText || kind == draw::KindMText || kind == draw::KindLeader; }

// Clamping f keeps the result between c and target, so the cast cannot wrap for channels in 0 to
// 255. From 90 towards 255 at f = 0.5 gives 172.5, rounded to 173.
std::uint8_t lerpChannel(int c, int target, float f)
{
    return std::uint8_t(std::lround(float(c) + float(target - c) * std::clamp(f, 0.0f, 1.0f)));
}

}  // namespace

// Takes metres and switches unit at 1: 0.255 gives "25.5 CM" and 2 gives "2.00 M". The choice is
// made before rounding, so 0.9999 reads "100.0 CM".
std::string vrLengthText(double length)
{
    char text[32];
    if (length < 1.0)
        std::snprintf(text, sizeof text, "%.1f CM", 100.0 * length);
    else
        std::snprintf(text, sizeof text, "%.2f M", length);
    return text;
}

// Lines are rebuilt only when the shared revision differs from linesRevision, whereas texts are
// rebuilt on every call because they turn with the head. On a false return, lines is left
// untouched, so the caller must keep what it uploaded earlier.
bool dimensionOverlays(VrSession& s, std::int64_t& linesRevision, std::vector<VrVertex>& lines,
                       std::vector<VrTextVertex>& texts)
{
    VrShared& shared = *s.shared;
    const float unit = inverseScale(s);
    const glm::u8vec4 colour(255, 200, 40, 255);
    auto local = [&](const glm::dvec3& p) { return glm::vec3(p - s.cloudOrigin); };
    auto add = [&](const glm::vec3& a, const glm::vec3& b) {
        lines.push_back(vertex(a, colour));
        lines.push_back(vertex(b, colour));
    };
    texts.clear();
    std::vector<VrTextVertex>& label = s.textScratch;
    // Held across both loops, so the revision stored below belongs to exactly the dimensions that
    // were read.
    std::lock_guard lock(shared.dimensionsMutex);
    const bool rebuild = linesRevision != std::int64_t(shared.dimensionRevision);
    if (rebuild) {
        lines.clear();
        for (const Dimension& d : shared.dimensions) {
            // An aligned dimension with breaks also takes its lines from buildGeometry, since the
            // plain branch below draws one unbroken line. Its text still comes from the aligned
            // case in the second loop.
            if (d.kind >= DimAngular || !d.breaks.empty()) {
                DimGeometry g;
                if (!d.buildGeometry(g)) continue;
                for (const DimSegment& segment : g.segments) add(local(segment.a), local(segment.b));
                const float length = 0.03f * unit;
                for (const DimArrow& arrow : g.arrows) {
                    const glm::vec3 tip = local(arrow.tip), dir(arrow.dir), side = acrossOf(dir) * (0.35f * length);
                    add(tip, tip - length * dir + side);
                    add(tip, tip - length * dir - side);
                }
            } else if (d.kind == DimAligned) {
                const glm::vec3 q1 = local(d.a + d.off), q2 = local(d.b + d.off);
                add(q1, q2);
                // Without an offset the dimension line lies on the measured points, and the two
                // extension lines would have zero length.
                if (std::fabs(d.off.x) + std::fabs(d.off.y) + std::fabs(d.off.z) > 1e-9) {
                    add(local(d.a), q1);
                    add(local(d.b), q2);
                }
                // The tiny added vector keeps normalize from dividing by zero when both ends
                // coincide. Each tick reaches 0.02 to either side of its end, 0.04 in all before
                // scaling.
                const glm::vec3 tick = acrossOf(glm::normalize(q2 - q1 + glm::vec3(1e-6f))) * (0.02f * unit);
                add(q1 - tick, q1 + tick);
                add(q2 - tick, q2 + tick);
            }
        }
        linesRevision = std::int64_t(shared.dimensionRevision);
    }
    for (const Dimension& d : shared.dimensions) {
        std::string text;
        glm::dvec3 anchor(0.0);
        if (d.kind >= DimAngular) {
            DimGeometry g;
            if (!d.buildGeometry(g)) continue;
            text = d.formatText(g.value, shared.dimStyle, 2);
            anchor = g.textPos;
        } else if (d.kind == DimAligned) {
            text = vrLengthText(glm::length(d.b - d.a));
            anchor = 0.5 * (d.a + d.b) + d.off;
        }
        // Kinds that neither branch handles leave the text empty and get no label.
        if (text.empty()) continue;
        label.clear();
        vrTextMesh(label, s.textAtlas, text, 0.0f, 0.0f, 0.004f, 255, 220, 90);
        appendBillboard(texts, label, s.headOrient, toStage(s, local(anchor)) + 0.03f * s.headUp);
    }
    return rebuild;
}

// Lays out the drawing's text entities and moves them to stage space. Unlike the dimension labels,
// they keep the layout's own axes and do not turn towards the head.
void noteTexts(VrSession& s, std::vector<VrTextVertex>& out)
{
    VrShared& shared = *s.shared;
    out.clear();
    struct LayerLook {
        std::uint8_t r, g, b;
        bool visible;
    };
    std::unordered_map<std::string, LayerLook> layers;
    {
        // Layer looks are copied out and this lock is released before stateMutex is taken, so the
        // two are never held together here.
        std::lock_guard lock(shared.layersMutex);
        for (const Layer& l : shared.layers) layers[l.name] = {l.r, l.g, l.b, l.visible != 0};
    }
    std::vector<VrTextVertex>& line = s.textScratch;
    std::lock_guard lock(shared.stateMutex);
    std::unordered_set<std::uint32_t> selected;
    // The ids run parallel to the lines only while both lists have the same length. Otherwise the
    // set stays empty and no note is highlighted, rather than the wrong one.
    if (shared.lines.size() == shared.lineEntityIds.size())
        for (std::int32_t i : s.vrLineSel)
            if (i >= 0 && std::size_t(i) < shared.lines.size()) selected.insert(shared.lineEntityIds[std::size_t(i)]);
    for (const draw::Entity& e : shared.drawing.entities) {
        if (!isNoteKind(e.k) || e.tx.empty() || !shared.drawing.isEntityShown(e)) continue;
        const auto layer = layers.find(e.li);
        // A note whose layer name is not in the table is still drawn, in its own colour.
        if (layer != layers.end() && !layer->second.visible) continue;
        draw::TextLayout layout;
        if (!draw::textLayout(shared.drawing, e, layout)) continue;
        // Colour is settled in rising priority: the entity's own, then its layer's if it is
        // coloured by layer (keeping the entity's alpha), then the selection colour.
        glm::u8vec4 colour(e.rgba[0], e.rgba[1], e.rgba[2], e.rgba[3]);
        if (layer != layers.end() && (e.f & draw::kEntityColourByLayer))
            colour = {layer->second.r, layer->second.g, layer->second.b, e.rgba[3]};
        if (selected.count(e.id)) colour = {0, 230, 255, 255};
        for (const draw::TextLine& l : layout.lines) {
            line.clear();
            vrTextMesh3d(line, s.textAtlas, l.text, glm::vec3(l.origin - s.cloudOrigin), glm::vec3(layout.xAxis),
                         glm::vec3(layout.yAxis), float(layout.height), float(l.width), colour.r, colour.g, colour.b,
                         colour.a);
            for (VrTextVertex v : line) {
                const glm::vec3 p = toStage(s, {v.x, v.y, v.z});
                v.x = p.x, v.y = p.y, v.z = p.z;
                out.push_back(v);
            }
        }
    }
}

// Draws the angle-lock dial in cloud-local space around its origin, with u at 0 degrees and v at
// 90. When no lock is shown, both outputs are left empty, which clears the earlier dial once
// uploaded.
void protractorOverlay(VrSession& s, std::vector<VrVertex>& lines, std::vector<VrTextVertex>& label)
{
    lines.clear();
    label.clear();
    const VrSnapState& snap = s.snap;
    if (!snap.angleLockShown) return;
    const glm::vec3 c = snap.angleLockOrigin, u = snap.angleLockU, v = snap.angleLockV;
    const float span = snap.angleLockSpan;
    auto at = [&](float angle, float radius) { return c + radius * (std::cos(angle) * u + std::sin(angle) * v); };
    auto addLine = [&](const glm::vec3& a, const glm::vec3& b, const glm::u8vec3& colour) {
        // Caps the output at 1024 vertices and drops whole lines, never half of one. The dial as
        // built here adds 123 lines, or 246 vertices.
        if (lines.size() + 2 > 1024) return;
        lines.push_back(vertex(a, {colour, 255}));
        lines.push_back(vertex(b, {colour, 255}));
    };
    float degrees = snap.angleLockDegrees;
    // Brings angles above 180 to the negative side, so 270 becomes -90 and the arc takes the short
    // way round. 180 stays as it is, but 180.4 becomes -179.6 and rounds to -180, which is why the
    // axis test below accepts both.
    if (degrees > 180.0f) degrees -= 360.0f;
    const float a = degrees * glm::pi<float>() / 180.0f;
    const long n = std::lround(degrees);
    const bool on90 = n % 90 == 0, on45 = !on90 && n % 45 == 0;
    // The 1.2 factor makes the axes reach at least 20% past the arm's tip, and the other term
    // keeps the dial readable when the span is tiny.
    const float radius = std::max(0.12f * inverseScale(s), 1.2f * span);
    // Swings between 0.44 and 1.0, so a highlighted axis never fades fully back to its base
    // colour.
    const float pulse = 0.72f + 0.28f * std::sin(5.0f * float(s.now));
    auto highlighted = [&](const glm::u8vec3& base, bool on) {
        if (!on) return base;
        return glm::u8vec3(lerpChannel(base.r, 255, pulse), lerpChannel(base.g, 205, pulse), lerpChannel(base.b, 70, pulse));
    };
    const glm::u8vec3 red(235, 90, 90), green(90, 210, 110);
    addLine(c, c + radius * u, highlighted(red, n == 0));
    addLine(c, c - radius * u, highlighted(red, n == 180 || n == -180));
    addLine(c, c + radius * v, highlighted(green, n == 90));
    addLine(c, c - radius * v, highlighted(green, n == -90));
    for (const auto& [axis, other, colour] : {std::tuple{u, v, red}, std::tuple{v, u, green}}) {
        const float l = 0.06f * radius;
        const glm::vec3 tip = c + radius * axis;
        addLine(tip, tip - l * axis + 0.6f * l * other, colour);
        addLine(tip, tip - l * axis - 0.6f * l * other, colour);
    }
    // The bounds cannot cross, as std::clamp requires: radius is at least 0.12 of the inverse
    // scale, and 0.42 of that is 0.0504, above the lower 0.05. With scale 1 and span 0.5, radius
    // is 0.6 and the circle is held to 0.252.
    const float circle = std::clamp(0.6f * span, 0.05f * inverseScale(s), 0.42f * radius);
    const float turn = 2.0f * glm::pi<float>();
    for (int i = 0; i < 60; ++i)
        addLine(at(turn * float(i) / 60, circle), at(turn * float(i + 1) / 60, circle), {70, 110, 150});
    // Ticks point outwards every 15 degrees, by 18% of the circle at right angles, 12% at the
    // other multiples of 45 and 7% elsewhere.
    for (int tick = 0; tick < 360; tick += 15) {
        const float b = float(tick) * glm::pi<float>() / 180.0f;
        const bool right = tick % 90 == 0, half = tick % 45 == 0;
        const float k = right ? 1.18f : half ? 1.12f : 1.07f;
        addLine(at(b, circle), at(b, circle * k),
                right ? glm::u8vec3(255, 205, 70) : half ? glm::u8vec3(160, 190, 220) : glm::u8vec3(120, 160, 200));
    }
    const glm::u8vec3 base(on90 ? 255 : on45 ? 180 : 120, on90 ? 205 : 210, on90 ? 70 : 255);
    const glm::vec3 tip = at(a, span);
    addLine(c, tip, {lerpChannel(base.r, 255, pulse - 0.4f), base.g, lerpChannel(base.b, 255, 1.0f - pulse)});
    // d runs along the arm and q is d turned by 90 degrees within the plane, so the arrowhead lies
    // flat on the dial.
    const glm::vec3 d = std::cos(a) * u + std::sin(a) * v, q = -std::sin(a) * u + std::cos(a) * v;
    addLine(tip, tip - 0.06f * radius * d + 0.03f * radius * q, base);
    addLine(tip, tip - 0.06f * radius * d - 0.03f * radius * q, base);
    const float arc = 0.55f * circle;
    // The sweep follows the sign of a: at -90 degrees the arc runs from u towards -v.
    for (int i = 0; i < 24; ++i)
        addLine(at(a * float(i) / 24, arc), at(a * float(i + 1) / 24, arc),
                on90 ? glm::u8vec3(255, 205, 70) : glm::u8vec3(120, 200, 255));
    const float spin = 1.5f * float(s.now);
    for (int k = 0; k < 4; ++k)
        addLine(at(spin + float(k) * glm::half_pi<float>(), 0.05f * radius),
                at(spin + float(k + 1) * glm::half_pi<float>(), 0.05f * radius), {255, 235, 120});
    char text[16];
    std::snprintf(text, sizeof text, "%ld DEG", n);
    std::vector<VrTextVertex>& mesh = s.textScratch;
    mesh.clear();
    if (on90)
        vrTextMesh(mesh, s.textAtlas, text, 0.0f, 0.0f, 0.0144f, 255, 210, 90);
    else
        vrTextMesh(mesh, s.textAtlas, text, 0.0f, 0.0f, 0.012f, 170, 220, 255);
    // Sits on the bisector of the angle at 0.77 of the circle's radius, between the arc and the
    // circle.
    appendBillboard(label, mesh, s.headOrient, toStage(s, at(0.5f * a, 1.4f * arc)));
}

// Measures from the last placed point to the active hand's tip. Text and plate stay in the label's
// own coordinates, and pose carries both to stage space. On false, text is empty, pose is the
// identity and plate is not written, so the caller must not read it.
bool lengthReadout(VrSession& s, std::vector<VrTextVertex>& text, std::array<VrVertex, 6>& plate, glm::mat4& pose)
{
    text.clear();
    pose = glm::mat4(1);
    const int hand = activeHand(s);
    if (hand < 0 || s.snap.placedPoints.empty() || s.handMenuOpen) return false;
    const glm::vec3 tip = s.tipWorld[std::size_t(hand)], last = s.snap.placedPoints.back();
    const std::string label = vrLengthText(glm::length(tip - last));
    vrTextMesh(text, s.textAtlas, label, 0.0f, 0.0f, 0.004f, 255, 240, 90);
    const glm::vec3 at = toStage(s, 0.5f * (last + tip)) + 0.04f * s.headUp;
    pose = glm::translate(glm::mat4(1), at) * glm::mat4_cast(s.headOrient);
    // Half the width allows five text units per character plus a margin of 1.5: "1.25 M" has six
    // characters, giving 0.004 x 16.5 = 0.066. The small negative z puts the plate just behind the
    // text, so the two do not fight for depth.
    const float w = 0.004f * (0.5f * 5.0f * float(label.size()) + 1.5f), h = 0.018f, z = -0.0005f;
    const glm::u8vec4 colour(0, 0, 0, 150);
    plate = {vertex({-w, -h, z}, colour), vertex({w, -h, z}, colour), vertex({w, h, z}, colour),
             vertex({-w, -h, z}, colour), vertex({w, h, z}, colour),  vertex({-w, h, z}, colour)};
    return true;
}

// Produces cloud-local segments for what the current tool would make if the hand's tip were the
// next point. Tool 8 instead previews the selected lines shifted by the movement since the first
// placed point.
void toolPreviewSegments(VrSession& s, std::vector<PreviewSegment3>& out)
{
    VrShared& shared = *s.shared;
    out.clear();
    const int hand = activeHand(s);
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
    // Guards shared.lines, which the loop indexes. Indices outside the list are skipped, since a
    // selection may name lines that are no longer there.
    std::lock_guard lock(shared.stateMutex);
    for (std::int32_t i : s.vrLineSel) {
        if (i < 0 || std::size_t(i) >= shared.lines.size()) continue;
        const glm::vec3 a(shared.lines[std::size_t(i)].a - s.cloudOrigin), b(shared.lines[std::size_t(i)].b - s.cloudOrigin);
        out.push_back({a + offset, b + offset});
        if (!extrude) continue;
        // Collects each distinct end once, within 1e-5, so two lines meeting at a corner give
        // three connecting edges instead of four.
        for (const glm::vec3& p : {a, b})
            if (std::none_of(ends.begin(), ends.end(), [&](const glm::vec3& q) { return glm::length(p - q) <= 1e-5f; }))
                ends.push_back(p);
    }
    for (const glm::vec3& p : ends) out.push_back({p, p + offset});
}

// Lays the grid from the plane's origin along two axes in the plane, and adds a drop line from
// hand 1's tip to the plane.
void planeGridLines(VrSession& s, std::vector<VrVertex>& out)
{
    VrShared& shared = *s.shared;
    out.clear();
    if (!s.plane.workPlaneActive || !shared.showPlaneGridVR.load()) return;
    const glm::vec3 n = s.plane.workPlaneNormal, o = s.plane.workPlaneOrigin;
    // The reference axis must not run nearly parallel to the normal, or the cross product would
    // vanish. A normal of (0, 0, 1) selects x, which gives u = (0, -1, 0) and v = (1, 0, 0).
    const glm::vec3 r = std::fabs(n.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    const glm::vec3 u = glm::normalize(glm::cross(r, n)), v = glm::cross(n, u);
    // Clamping bounds the work: the largest size with the smallest spacing gives 200 / 0.02 =
    // 10,000 steps, about 40,000 vertices. It also keeps step above zero, without which the loop
    // would not end.
    const float hs = 0.5f * std::clamp(shared.planeGridSize.load(), 0.5f, 200.0f);
    const float step = std::clamp(shared.planeGridSpacing.load(), 0.02f, 20.0f);
    const glm::u8vec4 grid(70, 140, 230, 255), foot(255, 230, 60, 255);
    for (int i = 0;; ++i) {
        const float c = -hs + float(i) * step;  // by index: a running sum would drift over 10,000 steps
        // The tolerance keeps the closing line when rounding puts c just past the edge. If the
        // spacing does not divide the size, the grid stops short: size 1 with spacing 0.3 ends at
        // 0.4, not 0.5.
        if (c > hs + 0.0001f) break;
        out.push_back(vertex(o + c * u - hs * v, grid));
        out.push_back(vertex(o + c * u + hs * v, grid));
        out.push_back(vertex(o + c * v - hs * u, grid));
        out.push_back(vertex(o + c * v + hs * u, grid));
    }
    if (!s.handValid[1]) return;
    // f is t with its height along the normal removed, which is the foot of the perpendicular for
    // a unit normal. A small cross marks it.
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
    // An axis outside 0 to 2 means no axis colour applies, and the preview is yellow.
    const glm::u8vec3 colour = axis >= 0 && axis <= 2 ? axisColours[axis] : glm::u8vec3(255, 235, 60);
    const float radius = std::max(shared.lineThickness.load() * 0.0015f, 0.001f);
    std::vector<VrVertex> tubes, lines;
    for (const PreviewSegment3& segment : segments) {
        addTube(tubes, segment[0], segment[1], radius, colour, 8, 170);
        // Lines beyond the buffer's capacity are left out in pairs, so no segment loses one end.
        // The tubes are not limited by this test.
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

    std::vector<VrVertex> dimensionLines;
    std::vector<VrTextVertex> texts;
    // Uploads only after a rebuild. Otherwise dimensionLines is empty and uploading it would wipe
    // the lines still held in the buffer.
    if (dimensionOverlays(s, s.dimLinesGeneration, dimensionLines, texts)) fill(s, s.dimensionLineBuffer, dimensionLines);
    fillText(s, s.dimensionTextBuffer, texts);
    noteTexts(s, texts);
    fillText(s, s.labelTextBuffer, texts);
    std::vector<VrVertex> marks;
    protractorOverlay(s, marks, texts);
    fill(s, s.markLineBuffer, marks);
    fillText(s, s.angleTextBuffer, texts);
    std::array<VrVertex, 6> plate;
    // Also stores the pose in the session, because this text and plate are not yet in stage space,
    // unlike the labels above.
    const bool readout = lengthReadout(s, texts, plate, s.readoutPose);
    fillText(s, s.smallPanelTextBuffer, texts);
    if (readout)
        fill(s, s.smallPanelBuffer, std::vector<VrVertex>(plate.begin(), plate.end()));
    else
        s.smallPanelBuffer.count = 0;
}

}  // namespace zelt
