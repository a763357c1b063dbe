#pragma once
// The records of the analysis tools' background runs (Detect roads; the road's points into class 11; the
// vegetation classes), for the units that start, run and finish them: the part's header names them only.
#include "app/analysis/cloud_reading.h"
#include "analysis/roads/road_records.h"
#include "analysis/vegetation/veg_engine.h"
#include "analysis/whole_cloud_io.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelt {

struct EditJournal;
struct LoadedOctree;

// A Detect roads run: the ROADS_INPUT segments in drawing coordinates; the worker sets done last.
struct RoadJob {
    std::atomic<bool> done{false};
    std::vector<roads::Segment> centreLines;
    bool selectedOnly = false;
    std::shared_ptr<LoadedOctree> cloud;
    CloudReading reading;  // the cloud as the run read it: the finisher draws only on the same
    double origin[3] = {0, 0, 0};
    bool fromDisk = false;
    water::WholeIO io;
    roads::Params params;
    std::shared_ptr<roads::Progress> progress;
    bool ok = false;
    roads::Result result;
    std::string error;
    double seconds = 0;
};

// A run of Classify the road's points: Ground (2) on the road's area into class 11. Segments relative to origin.
struct RoadClsJob {
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::atomic<std::int32_t> blocksDone{0}, blocksTotal{0};
    std::shared_ptr<LoadedOctree> cloud;
    std::uint64_t cloudId = 0;
    std::uint64_t loadedCount = 0;
    double origin[3] = {0, 0, 0};
    std::vector<roads::Segment> centreLines, edgeLines;
    bool selectedOnly = false;
    bool fromDisk = false;
    water::WholeIO io;
    std::shared_ptr<const EditJournal> journal;  // the journal the reader applies (a run from disk)
    std::vector<std::uint8_t> classes;           // the loaded classes as the run started (a run in memory)
    float searchWidth = 18.0f;
    float above = 0.25f;
    float contactDistance = 1.0f;
    bool ok = false;
    std::string error;
    double roadAreaM2 = 0;
    std::vector<std::array<double, 2>> holes;
    std::vector<std::uint64_t> memIndices;  // loaded point indices (never past 2^32 - 1)
    std::vector<std::uint64_t> refs;
    std::vector<std::uint8_t> oldClasses;
    std::uint64_t alreadyRoad = 0, otherClass = 0;
    double seconds = 0;
};

// The worker sets done last; the UI thread reads no result field before it sees it.
struct VegJob {
    std::atomic<bool> done{false};
    std::shared_ptr<LoadedOctree> cloud;
    std::uint64_t cloudId = 0;
    std::uint64_t loadedCount = 0;
    bool fromDisk = false;
    water::WholeIO io;
    std::shared_ptr<const EditJournal> journal;  // the journal the reader applies (a run from disk)
    VegSettings params;
    std::shared_ptr<veg::Progress> progress;
    // The loaded classes as the run started: the worker reads this copy, never the live array the UI may edit.
    std::vector<std::uint8_t> classes;
    bool ok = false;
    VegResult result;
    std::string error;
    double seconds = 0;
};

}  // namespace zelt
