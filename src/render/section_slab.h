#pragma once
// Section slabs: the slice of the scene between two parallel planes. The cloud is clipped on the GPU (one slab
// per cloud draw, carried in the point push block); drawing lines and faces are cut on the CPU against the
// slab list. Coordinates are the selected cloud's octree-relative coordinates (Z up).
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace zelt {

class VrShared;

// A point x lies inside when |normal . x - offset| <= halfThickness (bounds included).
struct ClipSlab {
    glm::vec3 normal{0.0f, 0.0f, 1.0f};
    float offset = 0.0f;
    float halfThickness = 0.01f;
};
static_assert(sizeof(ClipSlab) == 20, "slabs are hashed bytewise as five floats");

// The section settings the slabs are made from (a plain copy of the shared ones).
struct SectionSettings {
    bool sectionOn = false;      // "Section slab (hide points outside)"
    bool clipGeometry = false;   // "Also clip lines and faces"
    bool planeMode = false;      // "Relative to work plane"
    int axis = 2;                // 0 X, 1 Y, 2 Z; other values are clamped
    float position = 0.0f;       // along the axis, from the cloud's bounding-box minimum
    float thickness = 1.0f;
    bool showLinesVr = true, showFacesVr = true, showSurfacesVr = true;
};

SectionSettings sectionSettingsFrom(const VrShared& shared);

bool pointInSlabs(const std::vector<ClipSlab>& slabs, const glm::vec3& p);

// The parameter intervals (t0, t1) within [0, 1] of the segment a-b inside each slab it meets (one interval
// per slab; intervals of different slabs may overlap and the kept part is their union). `out` is emptied first.
void clipSegmentToSlabs(const std::vector<ClipSlab>& slabs, const glm::vec3& a, const glm::vec3& b,
                        std::vector<std::pair<float, float>>& out);

// The part of a polygon (convex or concave, in order) where n . p <= c: one pass of plane clipping. Vertices on
// the plane are kept and crossings are added only where an edge passes strictly from one side to the other, so
// a polygon that only touches the plane keeps just the touching corners. Fewer than 3 vertices give nothing.
std::vector<glm::vec3> clipPolygonToHalfSpace(const std::vector<glm::vec3>& polygon, const glm::vec3& n, float c);

// Whether some part of the polygon with an area keeps 3 or more corners inside at least one of the slabs (their
// union counts, as for points); no slabs: true.
bool polygonInSlabs(const std::vector<ClipSlab>& slabs, const std::vector<glm::vec3>& polygon);

// The one slab across a world axis, placed from the cloud's bounding-box minimum.
ClipSlab axisSlab(int axis, float position, float thickness, const float cloudMinimum[3]);

// The slab list of the drawing: empty unless the section and the geometry clipping are both on; the plane
// slabs in plane mode when there are any, otherwise the axis slab.
std::vector<ClipSlab> sectionSlabs(const SectionSettings& s, const std::vector<ClipSlab>& planeSlabs,
                                   const float cloudMinimum[3]);

// The slabs that cut drawing geometry in one view: the drawing's slabs when the section clips this view.
std::vector<ClipSlab> viewClipPlanes(const SectionSettings& s, bool viewClipped,
                                     const std::vector<ClipSlab>& planeSlabs, const float cloudMinimum[3]);

// Changes whenever the section as the surface caches see it changes (flags included even with the section off).
std::uint64_t sectionKey(const SectionSettings& s, const std::vector<ClipSlab>& planeSlabs,
                         const float cloudMinimum[3]);

// The clip fields of one cloud draw in the point push block.
struct CloudClip {
    glm::vec4 clipN{0.0f};
    glm::vec4 clipInfo{0.0f};
};

// One entry per cloud draw of the frame: a single unclipped draw without the section (or in a view it does not
// clip), one draw per plane slab in plane mode, else one draw with the axis slab.
std::vector<CloudClip> cloudClips(const SectionSettings& s, bool viewClipped,
                                  const std::vector<ClipSlab>& planeSlabs, const float cloudMinimum[3]);

// The clip of the highlight and preview point draws: the axis slab when the section clips this view with no
// plane slabs in use, otherwise unclipped.
CloudClip highlightClip(const SectionSettings& s, bool viewClipped, const std::vector<ClipSlab>& planeSlabs,
                        const float cloudMinimum[3]);

}  // namespace zelt
