#pragma once
// The height grid: a whole cloud, of any size, resampled into a level grid square block by square block, each
// block read with a margin round it and handed to the resampler, only the block's own cells kept. Also the
// closed outline on HEIGHT that limits the terrain tools to its inside, with its geometric tests.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/box_sources.h"
#include "model/resample.h"

namespace zelt::hgrid {

using BoundarySegment = std::array<double, 6>;  // x0, y0, z0, x1, y1, z1 in the cloud's frame

// A closed outline; built once, then read-only (shared with a job thread).
struct Boundary {
    std::vector<BoundarySegment> segments;
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;

    void computeBounds();
    // Even-odd crossing test; outside the bounding box is outside.
    bool contains(double x, double y) const;
    // Whether a plan box (x, y corners) can hold anything inside the outline.
    bool overlapsBlock(double x0, double y0, double x1, double y1) const;
    // Appends the segments that meet the box; `widened` takes in both ends of each one (starts as the box).
    void segmentsNear(const double box[4], std::vector<BoundarySegment>& out, double widened[4]) const;
};

// Liang-Barsky clip of the segment's plan part against the closed box {x0, y0, x1, y1}: whether they meet, and
// the parameter range inside.
bool clipSegment(const BoundarySegment& s, const double box[4], double* t0 = nullptr, double* t1 = nullptr);

// True when the segments close (ends snapped to `tolerance`) and there is at least one.
bool closedLoops(const std::vector<BoundarySegment>& segments, double tolerance, unsigned* looseEnds = nullptr,
                 unsigned* loops = nullptr);

// Progress shared with the UI thread; each may be null.
struct Counters {
    std::atomic<std::int32_t>* totalBlocks = nullptr;
    std::atomic<std::int32_t>* blocksDone = nullptr;
    std::atomic<std::uint64_t>* pointsRead = nullptr;
    std::atomic<bool>* cancel = nullptr;
};

struct Stats {
    std::uint64_t pointsInBlocks = 0;
    std::int32_t blocksResampled = 0;
    std::string warning;  // the resampler's first warning
    bool cancelled = false;
};

using ResampleSink = std::function<void(const std::vector<ResPoint>&)>;

// Resamples the area block by block on the calling thread, handing each block's own cells to the sink in block
// order. The settings are a copy: the grid is always level, the spacing at least 1 cm. False when the boundary
// misses the area ("the boundary does not reach the cloud"), a read fails (its text) or on cancel (no text).
bool resampleBlocks(ResParams params, const double areaMin[2], const double areaMax[2], double blockSize,
                    double margin, const BoxReader& reader, const BoxHasPoints& hasPoints, const ResampleSink& sink,
                    const Counters& counters, Stats& stats, std::string* error, const Boundary* boundary);

}  // namespace zelt::hgrid
