#pragma once
// Selecting cloud points with screen shapes: a polygon (a dragged box is its four corners) combined with the
// selection by a mode, and a round brush swept along a segment; then the rule that points of locked classes
// cannot be selected, nor the points of a cloud loaded in part that lie outside its full-detail region (the
// published region box). The selection is the shared mask of the current cloud (one byte a point).
#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "render/section_slab.h"

namespace zelt {

struct LoadedOctree;
class VrShared;

// How a view projects a cloud's relative coordinates: clip = mvp x (x, y, z, 1); pixels from the top left.
struct ScreenProjection {
    glm::mat4 mvp{1.0f};
    float width = 0, height = 0;
    // On screen: w above 1e-5 and depth within [0, w]; then the pixel position.
    bool project(const glm::vec3& p, glm::vec2& pixel) const;
};

// The section test of a view: off (no slab) or inside at least one slab.
struct PointSection {
    std::vector<ClipSlab> slabs;
    bool contains(const glm::vec3& p) const;
};

// Said when points are to be added on a cloud loaded in part that has no full-detail region.
inline constexpr const char* kNoRegionSelectText =
    "No full-detail region is loaded: the overview's points cannot be selected -- load a region first (Point cloud "
    "edit > Full detail editable region).";

enum SelectionCombine : int { kSelectReplace = 0, kSelectAdd = 1, kSelectSubtract = 2, kSelectIntersect = 3 };

// The largest count the shared selected count holds; more selected points read as this, never as a wrapped
// negative count ("nothing selected").
std::int32_t cappedSelectedCount(std::uint64_t count);
// How many points a selection mask selects, counted on all cores.
std::uint64_t countSelected(std::span<const std::uint8_t> mask);

// Every visible point inside the polygon joins or leaves the selection by the mode; then the region rule.
// True when the rule told the status line why points were left out.
bool selectInScreenPolygon(VrShared& shared, const LoadedOctree& cloud, const ScreenProjection& view,
                           const PointSection& section, std::span<const glm::vec2> polygon, int mode);
// Every visible point within radius pixels of the segment a-b is selected (or, subtracting, unselected); the
// changed indices go to `changed` when given. Returns how many changed. A resampled cloud is searched whole.
// Adding skips points of locked classes and points outside the published region box of this cloud.
std::uint64_t brushSelect(VrShared& shared, const LoadedOctree& cloud, const ScreenProjection& view,
                          const PointSection& section, glm::vec2 a, glm::vec2 b, float radius, bool subtract,
                          bool resampled, std::vector<std::uint32_t>* changed);
// Points of locked classes and, when the published region box applies to this cloud, points outside it leave
// the selection; those outside the box are counted on the status line, which says whether they lie below,
// above or beside it. True when the status line was set.
bool selectableInRegion(VrShared& shared, const LoadedOctree& cloud);

}  // namespace zelt
