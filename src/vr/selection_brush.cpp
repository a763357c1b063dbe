/*
 * Runs the in-headset point selection once a frame: the right controller's tip carries either a
 * brush or a two-corner box that sets or clears bytes of the shared mask. Both tools fetch
 * candidates from the point grid, test them exactly, and change bytes through setByte, which keeps
 * the count and the overlay in step. The mask, its count and its generation are touched under
 * pointSelectionMutex, because the desktop edits them too. The generation number tells the box
 * whether somebody else changed the selection since its last frame. Outline and preview vertices
 * are collected in the brush state and copied to GPU buffers at the end.
 */
#include "vr/selection_brush.h"

#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "vr/geometry_builders.h"
#include "vr/gpu_buffers.h"
#include "vr/point_grid.h"
#include "vr/session_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelt {
namespace {

// Limits on what may be selected; the default, with both flags off, restricts nothing.
struct SelectionRules {
    bool classLock = false, region = false;
    SharedRegionBox regionBox;
};

// True when point i, at cloud-local p, must not be selected. A point without a class entry passes
// the class lock.
bool outsideRules(const VrSession& s, const SelectionRules& rules, std::uint32_t i, const glm::vec3& p)
{
    const VrShared& shared = *s.shared;
    if (rules.classLock && i < s.cloud->classes.size() && shared.classLocks[s.cloud->classes[i]].load()) return true;
    if (rules.region) {
        const glm::vec3 q(rules.regionBox.worldToRegion * glm::vec4(p, 1.0f));
        if (!rules.regionBox.contains(q)) return true;
    }
    return false;
}

SelectionRules selectingRules(VrSession& s, bool erase)
{
    SelectionRules rules;
    // Erasing gets the empty rules, so points of locked classes and points outside the region can
    // still be deselected.
    if (erase) return rules;
    rules.classLock = s.shared->lockedClassCount.load() >= 1;
    // Copied before the selection is locked: the shared state keeps the two mutexes apart.
    rules.regionBox = s.shared->regionBoxCopy();
    // A region box made for another cloud does not count here.
    rules.region = rules.regionBox.active && rules.regionBox.cloud == s.cloud;
    return rules;
}

void overlayAppend(VrSession& s, std::uint32_t i)
{
    auto* overlay = static_cast<VrVertex*>(s.selectionOverlayBuffer.mapped());
    // overlayList[k] names the point drawn at vertex k, so the two grow together. The uploaded
    // flag stops a second vertex for a point that is cleared and selected again. When the buffer
    // is full the point stays selected in the mask but gets no vertex.
    if (!s.cloud || s.overlayUploaded.size() != s.cloud->points.size() || s.overlayUploaded[i] || !overlay ||
        s.overlayList.size() >= s.selectionOverlayBuffer.capacity)
        return;
    const OctPoint& p = s.cloud->points[i];
    overlay[s.overlayList.size()] = VrVertex{p.x, p.y, p.z, 0, 230, 255, 255};
    s.overlayList.push_back(i);
    s.overlayUploaded[i] = 1;
    s.selectionOverlayBuffer.count = std::uint32_t(s.overlayList.size());
}

// Sets one byte of the mask and keeps the count and the overlay with it. Caller holds the selection mutex.
void setByte(VrSession& s, std::uint32_t i, std::uint8_t value)
{
    VrShared& shared = *s.shared;
    std::uint8_t& b = shared.pointSelectionMask[i];
    // Without this return, setting a byte twice would count the point twice.
    if (b == value) return;
    shared.selectedPointCount += value ? 1 : -1;
    b = value;
    // Clearing leaves the vertex and its list entry where they are and only raises the flag, since
    // taking one out of the middle would break the shared numbering.
    if (value)
        overlayAppend(s, i);
    else
        s.overlayNeedsCompact = true;
}

void addSegment(std::vector<VrVertex>& out, const glm::vec3& a, const glm::vec3& b, const glm::u8vec3& c)
{
    // A segment that does not fit is dropped whole, so the list stays made of vertex pairs.
    if (out.size() + 2 > kBrushOutlineCapacity) return;
    out.push_back(VrVertex{a.x, a.y, a.z, c.r, c.g, c.b, 255});
    out.push_back(VrVertex{b.x, b.y, b.z, c.r, c.g, c.b, 255});
}

void boxEdges(std::vector<VrVertex>& out, const glm::vec3 corners[8], const glm::u8vec3& c)
{
    // Bit 0 of a corner's number picks x, bit 1 y and bit 2 z. An edge joins numbers that differ
    // in one bit: 1 and 3 differ in bit 1, so that edge runs along y.
    static const int edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : edges) addSegment(out, corners[e[0]], corners[e[1]], c);
}

glm::mat3 brushOrientation(const VrSession& s, int shape)
{
    if (shape == 0 || !s.handValid[1]) return glm::mat3(1);
    glm::mat3 m(glm::inverse(s.stageFromCloud) * s.handPose[1]);
    // Dividing each axis by its length removes the scale between stage and cloud; a vanishing axis
    // becomes zero instead of being divided by almost nothing.
    for (int c = 0; c < 3; ++c) {
        const float length = glm::length(m[c]);
        m[c] = length < 1e-8f ? glm::vec3(0) : m[c] / length;
    }
    return m;
}

void runBox(VrSession& s, bool trigger, bool erase, const glm::u8vec3& colour)
{
    VrShared& shared = *s.shared;
    VrBoxDrag& box = s.brush.box;
    const glm::vec3 tip = s.tipWorld[1];
    // Only the first frame of a press fixes the corner. Emptying `original` makes its size differ
    // from the mask's, which forces a fresh copy below.
    if (trigger && !box.active) {
        box.active = true;
        box.firstCorner = tip;
        box.original.clear();
        box.touched.clear();
        std::lock_guard lock(shared.pointSelectionMutex);
        box.generation = shared.selectionGeneration;
    }
    if (!box.active) return;
    const glm::vec3 lo = glm::min(box.firstCorner, tip), hi = glm::max(box.firstCorner, tip);
    addMarker(s.markers, box.firstCorner, 0.012f / std::max(s.frameScale, 1e-5f), 255, 230, 90, false);
    // The shown volume is padded a little so that a flat box keeps some thickness; the selection
    // test uses lo and hi unpadded.
    s.brush.volume = {1, (lo + hi) * 0.5f, (hi - lo) * 0.5f + glm::vec3(0.0001f), glm::mat3(1), erase};
    glm::vec3 corners[8];
    for (int k = 0; k < 8; ++k) corners[k] = {k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
    boxEdges(s.brush.outline, corners, colour);

    const SelectionRules rules = selectingRules(s, erase);
    const std::uint8_t target = erase ? 0 : 1;
    gridIndicesInBox(s.pointGrid, lo, hi, s.brush.found, 16777216);
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        if (s.cloud && shared.pointSelectionMask.size() == s.cloud->points.size() &&
            s.overlayUploaded.size() == s.cloud->points.size()) {
            const std::size_t n = shared.pointSelectionMask.size();
            if (shared.selectionGeneration != box.generation || box.original.size() != n) {
                // The drag begins, or the desktop changed the selection since the box's last frame: its change
                // stands.
                box.original = shared.pointSelectionMask;
                box.touched.clear();
            }
            if (box.insideNow.size() != n) box.insideNow.assign(n, 0);
            // Example: if the last frame touched 4 and 7 and this one finds 7 and 9, then 4 gets
            // its original byte back, 7 keeps its value and 9 is set.
            box.inside.clear();
            for (std::uint32_t i : s.brush.found) {
                const OctPoint& q = s.cloud->points[i];
                const glm::vec3 p(q.x, q.y, q.z);
                // NaN has to be tested by itself: it compares false both ways and would otherwise
                // pass as inside the box.
                if (std::isnan(q.x) || glm::any(glm::lessThan(p, lo)) || glm::any(glm::greaterThan(p, hi))) continue;
                if (outsideRules(s, rules, i, p)) continue;
                box.inside.push_back(i);
                box.insideNow[i] = 1;
            }
            // Only what left the box goes back, so points that stay keep their byte (and their overlay entry).
            for (std::uint32_t i : box.touched)
                if (!box.insideNow[i]) setByte(s, i, box.original[i]);
            for (std::uint32_t i : box.inside) {
                setByte(s, i, target);
                // Clearing the flags point by point restores the all-zero state for the next frame
                // without sweeping the whole cloud.
                box.insideNow[i] = 0;
            }
            box.touched.swap(box.inside);
            // Remembering the number produced here lets the next frame tell the box's own edit
            // from one made elsewhere.
            box.generation = ++shared.selectionGeneration;
            s.overlayGeneration = std::int64_t(box.generation);
        }
    }
    // The frame of the release still applies the box at the final tip position before the drag
    // ends.
    if (!trigger) box.active = false;
}

void runBrush(VrSession& s, bool trigger, bool erase, const glm::u8vec3& colour)
{
    VrShared& shared = *s.shared;
    const int shape = std::clamp(shared.ptSelShape.load(), 0, 2);
    const float r = brushRadius(shared.ptSelRadius.load(), s.frameScale);
    const glm::vec3 tip = s.tipWorld[1];
    // The transpose serves as the inverse because the brush's frame is a pure rotation.
    const glm::mat3 m = brushOrientation(s, shape), inverse = glm::transpose(m);
    s.brush.volume = {shape, tip, glm::vec3(r), m, erase};
    std::vector<VrVertex>& out = s.brush.outline;
    // Three circles of 24 segments, one in each coordinate plane; plane 0 varies y and z.
    if (shape == 0) {
        for (int plane = 0; plane < 3; ++plane)
            for (int i = 0; i < 24; ++i) {
                auto at = [&](int k) {
                    const float a = 6.2831853f * float(k) / 24.0f;
                    glm::vec3 d(0);
                    d[(plane + 1) % 3] = r * std::cos(a);
                    d[(plane + 2) % 3] = r * std::sin(a);
                    return tip + d;
                };
                addSegment(out, at(i), at(i + 1), colour);
            }
    } else if (shape == 1) {
        glm::vec3 corners[8];
        for (int k = 0; k < 8; ++k) corners[k] = tip + m * glm::vec3(k & 1 ? r : -r, k & 2 ? r : -r, k & 4 ? r : -r);
        boxEdges(out, corners, colour);
    } else {
        // The apex sits at the tip and the base lies 2r along the brush's negative z, with half
        // side r.
        const glm::vec3 base[4] = {tip + m * glm::vec3(-r, -r, -2 * r), tip + m * glm::vec3(r, -r, -2 * r),
                                   tip + m * glm::vec3(r, r, -2 * r), tip + m * glm::vec3(-r, r, -2 * r)};
        for (int k = 0; k < 4; ++k) {
            addSegment(out, tip, base[k], colour);
            addSegment(out, base[k], base[(k + 1) % 4], colour);
        }
    }
    // Bounding sphere for the grid search. The pyramid fits a cube of half side r centred r behind
    // the tip, so cube and pyramid share the half diagonal r times the square root of 3: r = 0.1
    // gives 0.1733 with the margin.
    const glm::vec3 centre = shape == 2 ? tip - r * m[2] : tip;
    const float radius = shape == 0 ? r : r * 1.7321f + 0.0001f;
    // With the trigger up the brush only previews by shape; the mask, the lock and the selecting
    // rules are not involved.
    if (!trigger) {
        gridIndicesInRadius(s.pointGrid, centre, radius, s.brush.found, 1048576);
        for (std::uint32_t i : s.brush.found) {
            const OctPoint& q = s.cloud->points[i];
            if (!std::isnan(q.x) && insideBrushShape(shape, inverse, tip, r, {q.x, q.y, q.z}))
                s.brush.preview.push_back(VrVertex{q.x, q.y, q.z, 255, 255, 255, 255});
        }
        return;
    }
    const SelectionRules rules = selectingRules(s, erase);
    const std::uint8_t target = erase ? 0 : 1;
    gridIndicesInRadius(s.pointGrid, centre, radius, s.brush.found, 4194304);
    std::lock_guard lock(shared.pointSelectionMutex);
    if (!s.cloud || shared.pointSelectionMask.size() != s.cloud->points.size() ||
        s.overlayUploaded.size() != s.cloud->points.size())
        return;
    bool changed = false;
    for (std::uint32_t i : s.brush.found) {
        const OctPoint& q = s.cloud->points[i];
        const glm::vec3 p(q.x, q.y, q.z);
        // Points already at the target are skipped, so the generation rises only when a byte
        // really changed.
        if (std::isnan(q.x) || !insideBrushShape(shape, inverse, tip, r, p) || shared.pointSelectionMask[i] == target ||
            outsideRules(s, rules, i, p))
            continue;
        setByte(s, i, target);
        changed = true;
    }
    if (changed) s.overlayGeneration = std::int64_t(++shared.selectionGeneration);
}

void fill(VrSession& s, VrBuffer& buffer, const std::vector<VrVertex>& vertices)
{
    // The flush makes the written vertices visible to the GPU where the mapped memory is not
    // coherent.
    if (fillBuffer(buffer, vertices.data(), vertices.size())) s.vmaAllocator.flush(buffer.allocation, 0, VK_WHOLE_SIZE);
}

}  // namespace

bool insideBrushShape(int shape, const glm::mat3& inverseOrientation, const glm::vec3& tip, float r,
                      const glm::vec3& point)
{
    // In the brush's own frame the tip is the origin, so cube and pyramid reduce to comparisons
    // along the axes.
    const glm::vec3 l = inverseOrientation * (point - tip);
    if (shape == 1) return std::fabs(l.x) <= r && std::fabs(l.y) <= r && std::fabs(l.z) <= r;
    if (shape == 2) {
        // Depth behind the tip; the half width grows as half of it. With r = 0.1 it is 0.05 at
        // depth 0.1 and reaches r at the base, depth 0.2.
        const float e = -l.z;
        return e >= 0 && e <= 2 * r && std::fabs(l.x) <= e / 2 && std::fabs(l.y) <= e / 2;
    }
    // A sphere gets no distance test here: runBrush relies on its grid search around the tip with
    // radius r.
    return true;
}

// Dividing by the scale keeps the brush the same size in the hand while the cloud is zoomed: a
// setting of 0.05 at scale 0.5 gives 0.1. The floors keep the radius above zero and the divisor
// away from it.
float brushRadius(float ptSelRadius, float cloudScale) { return std::max(ptSelRadius, 0.01f) / std::max(cloudScale, 1e-5f); }

void runPointSelection(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrBrushState& b = s.brush;
    b.volume = VrBrushVolume{};
    b.outline.clear();
    b.preview.clear();
    const bool ready = shared.ptSelMode.load() && s.handValid[1] && !s.handMenuOpen &&
                       s.radial.openRadial == VrRadial::None && s.hoveredGrip < 0 && !s.gripDrag.active && s.cloud;
    if (!ready) {
        // Losing the hand or opening a menu ends the drag without putting anything back; what the
        // box has set so far stays.
        b.box.active = false;
    } else {
        const bool erase = shared.ptSelErase.load() != 0;
        const glm::u8vec3 colour = erase ? glm::u8vec3(255, 95, 80) : glm::u8vec3(60, 120, 255);
        const bool trigger = s.buttons.now.trigger[1];
        if (shared.ptSelTool.load() != 0)
            runBox(s, trigger, erase, colour);
        else
            runBrush(s, trigger, erase, colour);
    }
    fill(s, s.selectionShapeBuffer, b.outline);
    fill(s, s.selectionPreviewBuffer, b.preview);
}

}  // namespace zelt
