#pragma once
// The outline of where a cloud has points, seen in plan: the points binned into a square occupancy grid,
// interior voids filled, the footprint grown or shrunk by an exact Euclidean distance, and the cell edges
// between occupied and empty cells traced into closed, smoothed and simplified loops with heights.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cloud/loaded_octree.h"

namespace zelt {

struct BoundaryOptions {
    float sampleLength = 0.5f;  // cell side, cloud units; > 0
    float offset = 0;           // grows (positive) or shrinks (negative) the footprint
};

struct BoundaryLoop {
    std::vector<float> xs, ys, zs;  // closed: the last vertex joins the first
    bool outer = false;             // the loop of the largest area
    double area = 0;                // of the cell-edge loop before smoothing
};

struct BoundaryResult {
    std::vector<BoundaryLoop> loops;
    std::uint64_t points = 0;
    std::uint64_t cells = 0;
    int gridWidth = 0;
    int gridHeight = 0;
    std::string summary;
};

using BoundaryFilter = std::function<bool(float, float, float)>;

// filter may be empty (every point kept); mask empty means every point, else one byte a point (non-zero: use).
bool traceBoundary(const LoadedOctree& cloud, const BoundaryFilter& filter, std::span<const std::uint8_t> mask,
                   const BoundaryOptions& options, BoundaryResult* result, std::string* err);

// The pieces, for their own tests.
inline constexpr std::uint64_t kBoundaryCellCap = 4194304;
// Marks every empty cell not reached from the border through side-sharing empty cells; returns how many.
std::uint64_t fillInteriorVoids(std::vector<std::uint8_t>& occupancy, int width, int height);
// Each cell becomes its squared distance, in cells, to the nearest cell holding 0.
void squaredDistanceTransform(std::vector<float>& grid, int width, int height);
void chaikinSmoothLoop(std::vector<float>& xs, std::vector<float>& ys, int passes);
void simplifyPolylineRdp(const std::vector<float>& xs, const std::vector<float>& ys, float tolerance, std::vector<int>& keep);

// The second half of traceBoundary: the loops of a final occupancy grid (counts and sums from the binning).
struct BoundaryGrid {
    std::vector<std::uint8_t> occupancy;
    std::vector<std::uint32_t> counts;
    std::vector<std::int64_t> sums;  // z in whole millimetres
    double ox = 0, oy = 0;
    float s = 1;
    int width = 0, height = 0;
    int offsetCells = 0;
    std::uint64_t voidsFilled = 0;
};
bool traceBoundaryLoops(const BoundaryGrid& grid, BoundaryResult& result, std::string* err);

}  // namespace zelt
