#pragma once
// Builds an octree folder ("metadata.json", "points.bin", "class.bin", "normals.bin" when the source has a
// valid normals sidecar, "hierarchy.bin") from a LAS or LAZ file, streaming the source twice and keeping the
// point records within a memory budget by spilling nodes that wait their turn to temporary files.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cloud/octree/octree_format.h"
#include "core/progress.h"

namespace zelt {

struct OctreeBuildOptions {
    std::int32_t gridResolution = 128;       // sampling cells along each axis of a node; clamped to 8..512
    std::int32_t maxLevel = 20;              // nodes at this level or deeper are never split; clamped to 0..20
    std::uint64_t maxPointsPerNode = 10000;  // a node is split only when more points than this reach it
    std::uint64_t batchPoints = 65536;       // points per source batch and records per temporary-file read
    std::uint64_t memoryBudget = 0;          // bytes of point records held; 0 = automatic
    // A build held whole in memory also keeps the point files' records it writes (OctreeBuildStats::written),
    // for a load that follows to take over instead of reading them back.
    bool keepWrittenPoints = false;
};

struct OctreeBuildStats {
    std::uint64_t sourcePointCount = 0;   // the points read from the source
    std::uint64_t sourceHeaderCount = 0;  // the points its header promises
    std::uint64_t pointCount = 0;
    std::uint64_t nodeCount = 0;
    std::int32_t maxLevel = 0;
    // Empty, or a sentence saying the source ended before its header's count (the octree holds what was read).
    std::string warning;
    // Empty, or a sentence naming a coordinate system record of the source that was ignored.
    std::string coordinateNote;
    std::uint64_t memoryBudget = 0;          // the budget the build used
    bool spilled = false;                    // some records went through temporary files
    // The most bytes the splits of records held in memory kept in scratch lists beside the records.
    std::uint64_t splitScratchBytes = 0;
    // With keepWrittenPoints, the point files' records of a build held whole in memory; else null.
    std::shared_ptr<OctreePointFiles> written;
};

// Returns false with one sentence naming the file in `error` (which may be null) when the build fails; a
// failed build leaves no "metadata.json", so the folder never loads as a finished octree.
bool buildOctree(const std::string& inputPath, const std::string& outputFolder, const OctreeBuildOptions* options,
                 OctreeBuildStats* stats, std::string* error, const ProgressFn& progress = {});

// Seams for tests and for the platform's memory probe.
struct OctreeBuildHooks {
    // A nonzero budget below this is raised to it (256 MiB); tests lower it to make small clouds spill.
    std::uint64_t budgetFloor = 268435456ull;
    // Records of a subtree that a build past its budget builds in memory; 0 takes them from the budget. Tests
    // set it to build small clouds in chunks.
    std::uint64_t chunkRecords = 0;
    // Available physical memory in bytes, 0 when unknown; the automatic budget is a third of it.
    std::function<std::uint64_t()> availableMemory;
    // Called before each write to an output or temporary file with the file's name ("points.bin", "7.bin",
    // ...) and the bytes written to it so far; true makes that write fail as on a full disk.
    std::function<bool(const std::string& fileName, std::uint64_t written)> failWrite;
};
OctreeBuildHooks& octreeBuildHooks();

}  // namespace zelt
