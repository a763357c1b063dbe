#pragma once
// Contours and water-level shores of a height grid: the grid read block by block, each block meshed (Delaunay,
// the diagonals of cocircular quads settled by height; a complete grid cell by cell alike), gap-bridging triangles dropped, then every triangle cut
// at every level and the pieces joined into smoothed, thinned polylines, or the part of every triangle below
// one level outlined into closed rings.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/height_grid.h"

namespace zelt::hgrid {

struct ContourParams {
    double minor = 1.0;   // counts when over 1e-6
    double major = 5.0;   // counts when over 1e-6
    double startZ = 0;    // real elevation the levels are counted from
    double zShift = 0;    // real Z of the cloud's internal z = 0
    std::int32_t smoothPasses = 1;
    double smoothRatio = 0.25;
    double minLength = 0;
    double thin = 0.02;
    double maxEdge = 5.0;  // 0 or less: 1e9
    double spacing = 1.0;
    double blockSize = 0;  // 0 or less: derived
    double margin = 0;
    double maxCircumradius = 0;
    bool waterMode = false;
    double waterLevel = 0;
    double minArea = 0;
};

struct ContourPoly {
    std::vector<std::array<double, 3>> points;  // cloud-relative; z the internal level
    double level = 0;                          // real Z
    bool major = false;
    bool closed = false;  // the last point repeats the first
    double area = 0;      // water level: signed plan area before smoothing (positive: water)
};

struct ContourStats {
    std::int32_t blocks = 0;
    std::uint64_t pointsInBlocks = 0, triangles = 0, pieces = 0, levels = 0, polylines = 0, polylinePoints = 0,
                  openEnds = 0, edgeTriangles = 0;
    // The plan length of the level cuts (in water mode the shore's) in the triangles that the gap rule (maxEdge)
    // alone dropped.
    double gapLength = 0;
    bool cancelled = false;
};

inline constexpr std::uint64_t kMaxContourPieces = 60000000;

// True with the polylines (possibly none); false with one sentence in error, or with stats.cancelled set.
// maxPieces bounds the cut pieces held at once (tests lower it); the run stops before it would pass it.
// gridCells off triangulates every block, complete grids too (tests compare the two meshings); nearBoxes off
// triangulates every block over all it read (tests compare the two).
bool makeContourLines(const ContourParams& params, const double areaMin[2], const double areaMax[2],
                      const BoxReader& reader, const BoxHasPoints& hasPoints, const Boundary* boundary,
                      const Counters& counters, std::vector<ContourPoly>& result, ContourStats& stats,
                      std::string* error, std::uint64_t maxPieces = kMaxContourPieces, bool gridCells = true,
                      bool nearBoxes = true);

// Douglas-Peucker in plan to `tolerance`, ends kept; a closed polyline keeps its farthest point from the first
// too, and becomes empty below 4 points.
void thinPolyline(std::vector<std::array<double, 3>>& points, double tolerance, bool closed);

// The offset (-0.5 .. 0.5 each) a vertex is triangulated at, times the jitter scale: the same for every block.
std::array<double, 2> meshJitter(float x, float y);

// The level index g's major flag under the interval rules.
bool contourLevelIsMajor(const ContourParams& params, std::int64_t g);

}  // namespace zelt::hgrid
