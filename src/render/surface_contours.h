#pragma once
// Live contour lines of 3D surfaces: horizontal cuts through a surface's triangles at whole multiples of its
// major and minor steps counted from its start height, joined into polylines, cleaned of short pieces and
// rounded by corner cutting. Derived, never saved; each 3D view keeps its own cache of them per surface.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "render/face_geometry_surface.h"
#include "scene/surface3d.h"

namespace zelt {

class VrShared;

using SurfaceSegment = std::array<glm::dvec3, 2>;

// Appends the segments where the surface's triangles cross the plane z = level (a corner on the level counts
// as above it; triangles with an index beyond the vertices are skipped).
void sliceSurfaceAtZ(const Surface3d& surface, double level, std::vector<SurfaceSegment>& out);
// The polylines the segments form, their ends snapped to nodes of `tolerance`: open chains first, then closed
// loops (which repeat their first point at the end); only polylines of more than one point.
std::vector<std::vector<glm::dvec3>> joinSegments(const std::vector<SurfaceSegment>& segments, double tolerance);
// Chaikin corner cutting: `passes` passes at the cut ratio (held to 0.01..0.49); a polyline whose ends lie within
// `closeTolerance` stays closed, an open one keeps its ends.
void chaikinSmooth(std::vector<glm::dvec3>& polyline, int passes, double closeTolerance, double ratio);

// The surface's contour lines whose level lies in [zLow, zHigh] (the whole range: -1e300 .. 1e300): major levels
// ascending, then minor ones (a level that is both is drawn once, as major). More than 2000 levels of a step, or
// a step of 1e-6 m or less for both, give none; levels beyond a shared budget of 1,500,000 segments are left out.
void computeSurfaceContours(const Surface3d& surface, std::vector<SurfaceContourPolyline>& out, double zLow,
                            double zHigh);

// One view's cache: the lines per surface index, kept in step with the shared surface list.
struct SurfaceContourCache {
    std::vector<std::vector<SurfaceContourPolyline>> lines;
    std::vector<double> signatures;                     // 1e300: none
    std::vector<std::vector<double>> vertexSnapshots;   // the display vertices the lines were made from
    std::int64_t seenGeneration = -1;
    std::int64_t revision = 0;                          // bumped whenever any surface's lines change
};

// Signature of the triangulation and contour settings: it does not change when vertices only move.
double surfaceContourSignature(const Surface3d& surface);
// Brings the cache up to date with the shared surfaces when their generation moved; a surface whose vertices
// moved is recomputed only over the band of levels its changed triangles span.
void refreshContours(SurfaceContourCache& cache, VrShared& shared);

}  // namespace zelt
