/*
 * Builds section slabs from the settings and applies them in two ways: as CPU tests and cuts for
 * drawing geometry, and as clip fields for the cloud draws. sectionSlabs chooses between the plane
 * slabs and one axis slab, and viewClipPlanes and sectionKey build on it. The cloud's clips make
 * the same choice but do not depend on clipGeometry, so the cloud can be cut while lines and faces
 * stay whole. Nothing is kept between calls; callers pass in the settings, plane slabs and cloud
 * minimum.
 */
#include "render/section_slab.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>

#include "scene/vr_shared.h"

namespace zelt {

namespace {

constexpr std::uint64_t kKeyStart = 0x14650fb0739d0383ull;
constexpr std::uint64_t kKeyPrime = 0x100000001b3ull;

// Mixes the bit pattern, not the value, so 0.0 and -0.0 give different keys. The product wraps in
// 64 bits, and the order of the calls matters.
void hashDouble(std::uint64_t& h, double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    h = (h ^ bits) * kKeyPrime;
}

// Plane mode without any plane slab falls back to the axis slab. The drawing, cloud and highlight
// paths share this test so that they agree.
bool usesPlaneSlabs(const SectionSettings& s, const std::vector<ClipSlab>& planeSlabs)
{
    return s.planeMode && !planeSlabs.empty();
}

CloudClip toCloudClip(const ClipSlab& slab)
{
    CloudClip c;
    // A w of 1 sets a real slab apart from a default CloudClip, whose w is 0 and which stands for
    // no clipping.
    c.clipN = glm::vec4(slab.normal, 1.0f);
    c.clipInfo = glm::vec4(slab.offset, slab.halfThickness, 0.0f, 0.0f);
    return c;
}

}  // namespace

// Each setting is loaded separately, so work that has to agree, such as slabs, key and clips,
// should use one copy.
SectionSettings sectionSettingsFrom(const VrShared& shared)
{
    SectionSettings s;
    s.sectionOn = shared.sectionEnabled.load() != 0;
    s.clipGeometry = shared.sectionGeom.load() != 0;
    s.planeMode = shared.sectionRelPlane.load() != 0;
    s.axis = shared.sectionAxis.load();
    s.position = shared.sectionPosM.load();
    s.thickness = shared.sectionThickness.load();
    s.showLinesVr = shared.vrShowLines.load() != 0;
    s.showFacesVr = shared.vrShowFaces.load() != 0;
    s.showSurfacesVr = shared.vrShowSurfaces.load() != 0;
    return s;
}

bool pointInSlabs(const std::vector<ClipSlab>& slabs, const glm::vec3& p)
{
    if (slabs.empty()) return true;
    for (const ClipSlab& s : slabs)
        if (std::fabs(glm::dot(s.normal, p) - s.offset) <= s.halfThickness) return true;
    return false;
}

// With no slabs `out` stays empty, just as for a segment wholly outside, so the caller must handle
// an absent section itself.
void clipSegmentToSlabs(const std::vector<ClipSlab>& slabs, const glm::vec3& a, const glm::vec3& b,
                        std::vector<std::pair<float, float>>& out)
{
    out.clear();
    for (const ClipSlab& s : slabs) {
        const float e0 = glm::dot(s.normal, a) - s.offset;
        const float de = (glm::dot(s.normal, b) - s.offset) - e0;
        // A segment parallel to the slab, or of zero length, is wholly in or wholly out, and
        // dividing by de would fail.
        if (std::fabs(de) < 1e-12f) {
            if (std::fabs(e0) <= s.halfThickness) out.emplace_back(0.0f, 1.0f);
            continue;
        }
        // Where the segment meets the two faces. For a slab at offset 5 with half thickness 1 and
        // heights running from 0 to 10, e0 is -5 and de is 10, giving 0.6 and 0.4, so (0.4, 0.6)
        // is kept. The order flips with the direction, hence the min and max below.
        const float t1 = (s.halfThickness - e0) / de;
        const float t2 = (-s.halfThickness - e0) / de;
        const float lo = std::max(std::min(t1, t2), 0.0f);
        const float hi = std::min(std::max(t1, t2), 1.0f);
        // Strict, so a segment that only touches a face with one end yields no interval.
        if (hi > lo) out.emplace_back(lo, hi);
    }
}

std::vector<glm::vec3> clipPolygonToHalfSpace(const std::vector<glm::vec3>& polygon, const glm::vec3& n, float c)
{
    std::vector<glm::vec3> out;
    if (polygon.size() < 3) return out;
    out.reserve(polygon.size() + 2);
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const glm::vec3& q = polygon[i];
        const glm::vec3& r = polygon[(i + 1) % polygon.size()];
        const float eq = glm::dot(n, q) - c, er = glm::dot(n, r) - c;
        if (eq <= 0.0f) out.push_back(q);
        // The signs differ strictly here, so the divisor cannot be zero. Distances of -1 and 3 put
        // the crossing at 0.25 of the edge.
        if ((eq < 0.0f && er > 0.0f) || (eq > 0.0f && er < 0.0f)) out.push_back(q + (r - q) * (eq / (eq - er)));
    }
    return out;
}

bool polygonInSlabs(const std::vector<ClipSlab>& slabs, const std::vector<glm::vec3>& polygon)
{
    if (slabs.empty()) return true;
    for (const ClipSlab& s : slabs) {
        // Cuts at the upper face, then at the lower one with the normal reversed: for offset 5 and
        // half thickness 1, z <= 6 and then -z <= -4. If the first cut leaves nothing, the second
        // returns nothing too.
        const std::vector<glm::vec3> below = clipPolygonToHalfSpace(polygon, s.normal, s.offset + s.halfThickness);
        if (clipPolygonToHalfSpace(below, -s.normal, -(s.offset - s.halfThickness)).size() >= 3) return true;
    }
    return false;
}

ClipSlab axisSlab(int axis, float position, float thickness, const float cloudMinimum[3])
{
    const int a = std::clamp(axis, 0, 2);
    ClipSlab s;
    s.normal = glm::vec3(0.0f);
    s.normal[a] = 1.0f;
    s.offset = position + cloudMinimum[a];
    // The floor keeps a thickness of zero or less from making an empty slab: 0.3 gives 0.15, while
    // 0 gives 0.01.
    s.halfThickness = std::max(thickness * 0.5f, 0.01f);
    return s;
}

std::vector<ClipSlab> sectionSlabs(const SectionSettings& s, const std::vector<ClipSlab>& planeSlabs,
                                   const float cloudMinimum[3])
{
    // The point and polygon tests read an empty list as everything inside.
    if (!s.sectionOn || !s.clipGeometry) return {};
    if (usesPlaneSlabs(s, planeSlabs)) return planeSlabs;
    return {axisSlab(s.axis, s.position, s.thickness, cloudMinimum)};
}

std::vector<ClipSlab> viewClipPlanes(const SectionSettings& s, bool viewClipped,
                                     const std::vector<ClipSlab>& planeSlabs, const float cloudMinimum[3])
{
    if (!viewClipped) return {};
    return sectionSlabs(s, planeSlabs, cloudMinimum);
}

std::uint64_t sectionKey(const SectionSettings& s, const std::vector<ClipSlab>& planeSlabs,
                         const float cloudMinimum[3])
{
    std::uint64_t h = kKeyStart;
    for (bool flag : {s.sectionOn, s.clipGeometry, s.showLinesVr, s.showFacesVr, s.showSurfacesVr})
        hashDouble(h, flag ? 1.0 : 0.0);
    // Slabs enter only through sectionSlabs, so moving the section while it does not cut geometry
    // leaves the key unchanged.
    for (const ClipSlab& slab : sectionSlabs(s, planeSlabs, cloudMinimum)) {
        hashDouble(h, slab.normal.x);
        hashDouble(h, slab.normal.y);
        hashDouble(h, slab.normal.z);
        hashDouble(h, slab.offset);
        hashDouble(h, slab.halfThickness);
    }
    return h;
}

std::vector<CloudClip> cloudClips(const SectionSettings& s, bool viewClipped,
                                  const std::vector<ClipSlab>& planeSlabs, const float cloudMinimum[3])
{
    // The list must not be empty, since each entry is one draw of the cloud; the default entry
    // draws it unclipped.
    if (!s.sectionOn || !viewClipped) return {CloudClip{}};
    std::vector<CloudClip> clips;
    if (usesPlaneSlabs(s, planeSlabs)) {
        for (const ClipSlab& slab : planeSlabs) clips.push_back(toCloudClip(slab));
        return clips;
    }
    clips.push_back(toCloudClip(axisSlab(s.axis, s.position, s.thickness, cloudMinimum)));
    return clips;
}

CloudClip highlightClip(const SectionSettings& s, bool viewClipped, const std::vector<ClipSlab>& planeSlabs,
                        const float cloudMinimum[3])
{
    // One CloudClip holds a single slab and so cannot express a list of plane slabs; those draws
    // stay unclipped in that case.
    if (!s.sectionOn || !viewClipped || usesPlaneSlabs(s, planeSlabs)) return CloudClip{};
    return toCloudClip(axisSlab(s.axis, s.position, s.thickness, cloudMinimum));
}

}  // namespace zelt
