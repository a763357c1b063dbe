#pragma once
// Building a surface from resampled points: bounded by the selected lines when they enclose the points (a
// Delaunay triangulation trimmed to them), else a grid mesh of the cells; then re-triangulated in its plane.
#include <array>
#include <vector>

#include <glm/vec3.hpp>

#include "model/resample.h"
#include "scene/surface3d.h"

namespace zelt {

// What the builder reads besides the points, taken by the caller from the shared scene.
struct SurfaceBuildInputs {
    ResampleFrame frame;                 // the plane frame, local coordinates
    glm::dvec3 cloudOrigin{0.0};         // world = local + origin
    std::vector<LimitSegment> lines;     // the selected drawing lines, local
    std::size_t linesLeftOut = 0;        // selected lines that bound nothing: they close no loop
    bool planeLocked = false;            // the work plane
    glm::dvec3 planeNormal{0, 0, 1};
    glm::dvec3 planePoint{0.0};          // world
    bool hasLayer = false;               // the active layer, clamped to the table
    std::int32_t layer = 0;
    std::array<std::uint8_t, 3> layerColour{180, 200, 210};
    float spacing = 0.25f;
    std::int32_t placeAt = 0;
};

// True with `out` filled when a surface was made; false for fewer than 3 points, nothing meshable or a cancel
// seen at a check (`out` untouched). Progress runs base + span x 0.82, 0.86, 0.9 and 1.
bool buildSurface(const SurfaceBuildInputs& in, const std::vector<ResPoint>& points, JobProgress* progress,
                  Surface3d& out);

}  // namespace zelt
