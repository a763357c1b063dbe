#pragma once
// The records of the terrain tools' background runs (the height grid, the contours and the water level), for
// the units that start, run and finish them: the part's header names them only.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/analysis/cloud_reading.h"
#include "analysis/box_sources.h"
#include "analysis/contour_engine.h"
#include "analysis/height_grid.h"
#include "analysis/whole_cloud_io.h"
#include "model/resample.h"
#include "scene/contour_lines.h"

namespace zelt {

struct HeightGridJob {
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};  // "Stop after the block it is on -- no cloud is made."
    std::atomic<std::int32_t> totalBlocks{0}, blocksDone{0};
    std::atomic<std::uint64_t> pointsRead{0};
    std::atomic<std::uint64_t> pointsWritten{0};
    std::atomic<std::int32_t> phase{0};  // 0 resampling, 1 building the octree
    std::atomic<float> octreeProgress{0.0f};
    std::shared_ptr<const LoadedOctree> cloud;
    CloudReading reading;  // the cloud as the run read it: the finisher lands the grid only on the same
    std::string cloudName;
    bool fromDisk = false, onlySelected = false;
    std::vector<std::uint8_t> selectionMask;
    water::WholeIO whole;
    hgrid::ClassFilter classes{};
    ResParams settings;
    std::string lasPath;
    std::array<double, 3> origin{0, 0, 0};
    bool ok = false;
    std::string error;
    std::uint64_t inputPoints = 0, outputPoints = 0, interpolated = 0, water = 0, edges = 0, boundaryPoints = 0;
    std::string warning;
    std::shared_ptr<const hgrid::Boundary> boundary;
    std::size_t boundarySegments = 0;
    unsigned boundaryLoops = 0;
    double seconds = 0;
};

struct ContourJob {
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::atomic<std::int32_t> totalBlocks{0}, blocksDone{0};
    std::atomic<std::uint64_t> pointsRead{0};
    std::shared_ptr<const LoadedOctree> cloud;
    CloudReading reading;  // the cloud as the run read it: the finisher draws only on the same
    std::string name;
    bool fromDisk = false;
    water::WholeIO whole;
    std::shared_ptr<hgrid::ContourParams> params;
    std::shared_ptr<const hgrid::Boundary> boundary;
    std::size_t boundarySegments = 0;
    unsigned boundaryLoops = 0;
    std::array<double, 3> origin{0, 0, 0};
    std::shared_ptr<std::vector<hgrid::ContourPoly>> result;
    // The contours' run (not the water level's) also makes on its thread the set the view and the project hold,
    // and the lines' length: for a large survey that takes a frame's time.
    bool makeSet = false;
    std::shared_ptr<ContourLines> set;
    double length = 0;
    std::uint64_t points = 0, triangles = 0, pieces = 0, levels = 0, openEnds = 0;
    double gapLength = 0;  // contour length the gap rule left out
    bool success = false;
    std::string error;
    std::string emptyMessage;
    double seconds = 0;
};

}  // namespace zelt
