#pragma once
// The points on the water: the WATER lines (meshed into a water surface, islands as holes) and the water
// surfaces become one set of triangles over a plan grid, and every point of the cloud within the band from
// `below` under to `above` over a triangle is on the water.
#include "analysis/water_surface.h"
#include "analysis/height_band.h"
#include "cloud/octree/octree_format.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt::water {

struct WaterTriangles {
    std::vector<GridTriangle> triangles;
    TriangleGrid grid;
    // Appends every usable triangle (indices in range, not too thin in plan) relative to the reference point.
    void addMesh(const std::vector<double>& vertices, const std::vector<std::uint32_t>& triangleIndices,
                 const std::array<double, 3>& reference);
    // The plan grid: cells of at least twice an average triangle's side, at most some 16 million of them.
    void buildGrid();
};

struct WaterSelection {
    std::vector<std::uint32_t> indices;  // ascending
    std::string linesLeftOut;            // why the lines were left out; empty when they were used
};

// False with the error when neither the lines nor the surfaces give a triangle; lengths is the unit the
// sentences name.
bool selectWaterPoints(const std::vector<LimitSegment>& lines, const std::vector<double>& surfaceVertices,
                       const std::vector<std::uint32_t>& surfaceTriangles, const std::array<double, 3>& origin,
                       const std::vector<OctPoint>& points, std::size_t pointCount, float above, float below,
                       WaterSelection& out, std::string* error, LengthText lengths = {});

}  // namespace zelt::water
