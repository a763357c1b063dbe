#pragma once
// The headset's picture of the 3D surfaces, built on the desktop: outline edges, wireframes and contour lines as
// segment end pairs grouped by line width, and every surface vertex as a point (grey where it cannot be
// grabbed), cut to the section slabs and bounded for the headset's buffers.
#include <cstdint>
#include <vector>

#include "render/face_geometry_surface.h"
#include "render/section_slab.h"
#include "scene/layer.h"
#include "scene/surface3d.h"
#include "scene/surface_display.h"

namespace zelt {

struct SurfaceDisplayInputs {
    const std::vector<Surface3d>* surfaces = nullptr;
    const std::vector<LayerInfo>* layers = nullptr;
    const std::vector<ClipSlab>* slabs = nullptr;  // none or empty: nothing is cut
    // Per surface index: the view's contour lines of it (world coordinates).
    const std::vector<std::vector<SurfaceContourPolyline>>* contours = nullptr;
    double origin[3] = {0, 0, 0};
};

struct SurfaceDisplayArrays {
    std::vector<SurfaceVertex> lineVertices;
    std::vector<SurfaceLineRange> lineRanges;  // ascending width, non-empty groups only
    std::vector<SurfaceVertex> pointVertices;
};

// The width group a line of width w belongs to: w to the nearest half pixel, held to 0.5..12.
float surfaceLineGroupWidth(float width);
// The step along contour polylines that keeps the lines within the bound: 1 while `contourVertices` fit beside
// the `fixedVertices` of outlines and wireframes (or when those fill the bound alone), else the ceiling of the
// ratio.
std::size_t contourStride(std::size_t fixedVertices, std::size_t contourVertices);
// A hash of the render origin's bit patterns: the arrays are rebuilt when the origin moves.
std::uint64_t renderOriginHash(const double origin[3]);

void buildSurfaceDisplay(const SurfaceDisplayInputs& in, SurfaceDisplayArrays& out);

}  // namespace zelt
