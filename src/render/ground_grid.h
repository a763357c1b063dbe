#pragma once
// The ground model the noise filter measures points against: a grid of square cells in plan over the visible
// points, each with the median height of its points at its centre and a slope fitted to the cells around it.
// Cells with too few points, and empty ones, are filled from their neighbours.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cloud/octree/octree_format.h"
#include "core/length_text.h"
#include "render/job_progress.h"
#include "render/section_slab.h"

namespace zelt {

struct GroundGrid {
    std::int64_t cols = 0, rows = 0;
    float cellSize = 1, minX = 0, minY = 0;
    std::int64_t cellOf(float x, float y) const;
    // Every cell's slope (rise per unit of x and of y) from the ground of the cells around it; measuredOnly
    // fits only measured cells from measured neighbours.
    void fitSlopes(const std::vector<float>& ground, const std::vector<std::uint8_t>& cellState, bool measuredOnly,
                   JobProgress& run, std::vector<float>& slopeX, std::vector<float>& slopeY) const;
};

struct GroundModel {
    const void* pointsData = nullptr;  // identity only
    std::uint64_t pointCount = 0;
    float cellSize = 0;
    std::vector<ClipSlab> slabs;
    std::uint64_t pointsGeneration = 0;
    std::int32_t cols = 0, rows = 0;
    float minX = 0, minY = 0;
    std::vector<float> ground, slopeX, slopeY;
    std::vector<std::uint8_t> cellState;  // 2 measured, 1 filled
    std::uint64_t visibleCount = 0, measuredCells = 0;
    std::int32_t typicalPerCell = 0;
    std::uint32_t minPerCell = 0;
    bool valid() const { return cols > 0 && rows > 0 && !ground.empty(); }
    void clear() { *this = GroundModel{}; }
};

// A point takes part when its x is not NaN and, with slabs, it lies in one of them.
bool visibleForNoise(const OctPoint& p, std::span<const ClipSlab> slabs);
// Threads for a pass over n items: the hardware's, at most one per perThread items, at least one.
std::uint64_t workerCountFor(std::uint64_t n, std::uint64_t perThread);

// Builds the model of the visible points; false with one sentence (its lengths in the unit given) and the model
// untouched.
bool noiseGroundGrid(std::span<const OctPoint> points, std::span<const ClipSlab> slabs, float cellSize,
                     std::uint64_t pointsGeneration, JobProgress& run, GroundModel& model, std::string& error,
                     LengthText lengths = {});
// Fills every cell that is not measured (state 1); false only when cancelled.
bool fillGroundHoles(const GroundGrid& grid, JobProgress& run, std::vector<float>& ground,
                     std::vector<std::uint8_t>& cellState);

}  // namespace zelt
