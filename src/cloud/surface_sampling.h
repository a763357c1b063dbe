#pragma once
// Points made from a triangulated surface: a regular lattice every `spacing` over its triangles (each lattice
// point taken by exactly one triangle), points along its boundary and break lines, and the merge that keeps
// each millimetre once and lets grid points give way to nearby line points.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

// The hash of an integer cell triple used by the sets and maps of the sampling.
struct CellKeyHash {
    std::size_t operator()(const std::array<std::int64_t, 3>& k) const noexcept;
};

// The settings of a conversion, kept while the program runs.
struct SurfaceCloudSettings {
    float spacing = 0.25f;   // metres
    bool ownPoints = false;  // the surface's own vertices instead of a lattice
    bool lines = false;      // points along its boundary and break lines too
    bool endsOnly = false;   // only the lines' own end points
};

// The lattice points a spacing would give (0 for a spacing not above 0): the triangles' areas projected along
// their dominant axes, over the spacing squared.
double estimateSurfaceSamples(const std::vector<double>& vertices, const std::vector<std::uint32_t>& triangles,
                              double spacing);
// The lattice over every valid triangle into `out` (x, y, z a point); false with the reason.
bool sampleSurfaceGrid(const std::vector<double>& vertices, const std::vector<std::uint32_t>& triangles, double spacing,
                       std::size_t maxPoints, std::vector<double>& out, std::string& error);
// Points along each segment (six doubles: both ends) every spacing, both ends included.
void sampleSegments(const std::vector<double>& segments, double spacing, std::vector<double>& out);
// Line points first (each millimetre once), then the grid points that no line point lies within the quantum
// of (with mergeGrid, each millimetre of them once too). Returns the number of points merged away.
std::size_t mergeDuplicatePoints(const std::vector<double>& linePoints, const std::vector<double>& gridPoints,
                                 double quantum, bool mergeGrid, std::vector<double>& out);
// The file stem of a surface's cloud: letters, digits and "-" kept, the rest "_", trailing "_" dropped,
// "surface" when nothing is left, then "_points".
std::string surfaceCloudStem(const std::string& label);

}  // namespace zelt
