#pragma once
// A point cloud in memory: the points a load took from the cloud's octree, their classes and normals, the
// loaded nodes with the run of points each owns, the cloud's whole node array, origin, bounds and class
// counts, and the display and analysis state the view and the tools keep beside the points. Always held by
// std::shared_ptr once handed over.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cloud/coordinate_system.h"
#include "cloud/octree/octree_format.h"
#include "cloud/scans/scan_grid.h"

namespace zelt {

class OctreeSource;
struct EditJournal;

// A number that tells objects apart for as long as the program runs, where an address would not: a freed
// object's address is reused by the next one. A copy is a new object and takes a new number.
class ObjectSerial {
public:
    ObjectSerial() : value_(next()) {}
    ObjectSerial(const ObjectSerial&) : value_(next()) {}
    ObjectSerial& operator=(const ObjectSerial&) { return *this; }
    std::uint64_t value() const { return value_; }

private:
    static std::uint64_t next();
    std::uint64_t value_;
};

struct LoadedNode {
    std::uint32_t first = 0;       // index of the node's first point in the loaded arrays
    std::uint32_t count = 0;
    float min[3] = {0, 0, 0};
    float size = 0;
    std::uint8_t level = 0;
    std::uint8_t isLeaf = 0;
    float spacing = 0;             // estimated distance between neighbouring points; 0 until computed
    std::uint64_t fileFirst = 0;   // index of the node's first point in the cloud's files
};

// A full-detail region: a box in the local frame.
struct LoadRegion {
    bool active = false;
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    std::uint64_t points = 0;      // points the region asks for at least; 0 lets the loader size its share
};

// What a reload may take over instead of reading it again.
struct LoadReuse {
    std::shared_ptr<const std::vector<OctNode>> nodes;
    std::string sourceKey;         // the reuse applies only when it equals the key of the source being loaded
    std::vector<std::uint64_t> classCounts;
    std::shared_ptr<const EditJournal> journal;
    // The point files' records as the build just wrote them: a load of every point takes the arrays over
    // (leaving them empty) instead of reading the files back; any other load drops them first.
    std::shared_ptr<OctreePointFiles> written;
};

// A point taken out of view by a filter, with what is needed to put it back.
struct HiddenPoint {
    std::uint64_t index = 0;
    OctPoint point;
    std::uint8_t cls = 0;
};

struct LoadTimings {
    double nodes = 0, choose = 0, points = 0, classes = 0, grid = 0, bounds = 0, total = 0;
};

struct LoadedOctree {
    std::vector<OctPoint> points;
    std::vector<std::uint8_t> classes;
    std::vector<OctNormal> normals;
    std::vector<std::int32_t> gridCells;
    sg::GridInfo gridInfo;
    std::vector<std::uint8_t> savedColours;
    std::uint8_t colouring = 0;
    // Results of the geometric-features tools and their confidence filter (owned by those tools).
    std::array<std::vector<std::uint8_t>, 5> analysis;
    std::uint32_t analysisCount = 0;
    std::vector<HiddenPoint> confidenceHidden;
    float confidenceThreshold = 0;  // the confidence filter hides points below it (0..1); 0: off
    // The view's horizontal-points filter.
    std::vector<HiddenPoint> flatHidden;
    bool hideFlat = false;
    float flatAngle = 20.0f;
    std::vector<LoadedNode> loadedNodes;
    float rootSize = 1.0f;
    float boundsMin[3] = {0, 0, 0};
    float boundsMax[3] = {0, 0, 0};
    float centre[3] = {0, 0, 0};
    std::uint64_t nodeCount = 0;
    std::uint64_t filePoints = 0;
    std::vector<std::uint64_t> classCounts;
    std::vector<std::uint64_t> loadedClassCounts;
    LoadRegion region;
    std::uint64_t regionPoints = 0;
    std::uint64_t regionLoadedPoints = 0;
    std::shared_ptr<const std::vector<OctNode>> nodes;
    std::uint64_t overviewNodeCount = 0;
    std::uint64_t overviewPoints = 0;
    std::uint64_t regionBudget = 0;
    std::int32_t maxLevel = 0;
    std::shared_ptr<const EditJournal> journal;
    LoadTimings timings;
    std::int32_t maxLoadedLevel = 0;
    std::int32_t gridResolution = 128;
    double cloudMin[3] = {0, 0, 0};
    // The origin of the octree files (their "metadata.json"), kept with the cloud so that no cache keyed by
    // address has to remember it; cloudMin moves when the cloud is re-expressed in a shared frame.
    double octreeOrigin[3] = {0, 0, 0};
    std::string sourcePath;
    // The coordinate system the source states (from "metadata.json"); empty when it states none.
    CoordinateSystem coordinateSystem;
    // Why the source's coordinate system records were not read as they stand (from "metadata.json"); empty
    // when they were, or when it has none.
    std::string coordinateNote;
    std::shared_ptr<OctreeSource> source;
    // The load asked for more points than 32-bit indices address and was given 4,294,967,295 at most.
    bool pointBudgetClamped = false;
    // Identity of this cloud for caches and streaming (never its address).
    ObjectSerial serial;
};

// Sets `spacing` of every loaded node: leaves from the median point count of the leaves of their level,
// inner nodes from the grid resolution (clamped to 8..512).
void computeNodeSpacing(std::vector<LoadedNode>& nodes, int gridResolution);

}  // namespace zelt
