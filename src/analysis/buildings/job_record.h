#pragma once
// A building run: the record the starter fills and the worker completes, shared by the App's slot and the
// worker's thread. The UI thread reads the progress fields and writes `cancel` at any time; it reads the
// result fields only after it sees `done`, which the worker sets last.
#include "analysis/buildings/outline_block.h"
#include "analysis/buildings/roof_records.h"
#include "analysis/buildings/run_records.h"
#include "analysis/whole_cloud_io.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelt {

struct LoadedOctree;

namespace buildings {

// Stages: 0 reading the building points, 1 tracing the outlines, 2 reading the roofs, 3 the ground round each
// building, 4 the 3D models.
struct BuildingJob {
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::atomic<std::int32_t> stage{0};
    std::atomic<std::int32_t> total{0};      // blocks to read in stage 0, tiles in stage 2
    std::atomic<std::int32_t> doneCount{0};  // of those, handled so far
    std::atomic<std::uint64_t> pointsRead{0};
    std::shared_ptr<const LoadedOctree> cloud;
    std::string cloudName;
    bool fromDisk = false;
    water::WholeIO diskReader;  // valid when fromDisk
    BuildingParams params;
    double origin[3] = {0, 0, 0};  // every coordinate of the run is relative to it
    std::vector<Footprint> footprints;
    std::vector<RoofLine> roofLines;
    std::vector<RoofModel> roofModels;
    std::vector<BuildingMesh> meshes;
    std::uint64_t meshFaces = 0;
    std::uint64_t meshesNotClosed = 0;
    BuildingStats stats;
    bool ok = false;
    std::string error;
    double seconds = 0;
};

// The stages of the job body, on the worker's thread: `ok`, or `ok` false with one sentence in `error`
// ("cancelled" for a cancel). The thread procedure around it times the run, catches what it throws and sets
// `done`.
void runBuildingStages(BuildingJob& job);

}  // namespace buildings
}  // namespace zelt
