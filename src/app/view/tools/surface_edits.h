#pragma once
// Edits of a 3D surface's own points that the view's grab drives: the sculpt falloff of "Smooth edit" (which
// vertices follow the grabbed ones, and how much) and the boundary extrusion that grows a surface outwards
// from a run of its outline points.
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/surface3d.h"

namespace zelt {

struct SculptWeight {
    std::int32_t vertex = -1;
    float weight = 0.0f;
};

// The smooth falloff 1 - (3t^2 - 2t^3), t = d / radius, inside the radius; 0 at and beyond it (and for a radius
// that is not above 0).
double sculptFalloff(double distance, double radius);

// One byte per vertex of the surface: 1 for the outline points a grab must leave where they are (the ends of
// its outline edges while the outline is locked), else 0.
std::vector<std::uint8_t> pinnedOutlinePoints(const Surface3d& surface);

// The vertices of `saved` (a surface's base vertices at the grab's start) that a smooth edit moves: each grabbed
// vertex with weight 1, every other one by the largest falloff to a grabbed start position; pinned vertices
// that are not grabbed, and weights not above 0, give no entry. Entries in vertex order.
std::vector<SculptWeight> sculptWeights(const std::vector<glm::dvec3>& saved, const std::vector<std::int32_t>& grabbed,
                                        const std::vector<std::uint8_t>& pinned, double radius);

// Duplicates a run of neighbouring outline points of the surface, joins each outline edge of the run to its
// copy by two triangles (wound as the triangle already on that edge) and moves the outline out to the copies.
// The copies are inserted before the break-line vertices. `pairs` gets, per run vertex in ascending order, its
// index after the insertion and its copy's index. False, with the surface unchanged, when no outline edge joins
// two of the given points.
bool extrudeBoundaryRun(Surface3d& surface, std::vector<std::int32_t> vertices,
                        std::vector<std::pair<std::int32_t, std::int32_t>>& pairs);

// The break lines of a surface carried along an extrusion of drawing points: for each (from, to) pair whose
// `from` is an end of one of the surface's break lines (within 1 mm), the segment from-to becomes a break line
// too, unless the surface holds it already or it is shorter than 1e-6 m across the surface's plane. The
// surface is re-triangulated with `spacing` when a segment was added; a failed re-triangulation puts it back.
// True when the surface changed.
bool extendBreakLines(Surface3d& surface, const std::vector<std::pair<glm::dvec3, glm::dvec3>>& pairs, double spacing);

}  // namespace zelt
