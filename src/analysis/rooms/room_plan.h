#pragma once
// The room plan: from the points of a scanned room, given in the frame of a work plane laid on its floor (x, y
// in the plane, z up its normal, the origin inside the room), the heights of the floor and the ceiling, the
// room's outline as straight wall lines, the doors and windows in those walls, the floor area and a one-line
// summary. It sees the points only through a feed it calls three times, runs on the caller's thread and keeps
// nothing between runs.
#include "core/length_text.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelt::roomplan {

// (x, y, z, normal): the normal is the stored normal projected on the up axis, -127..127; -128 for none.
using PointVisitor = std::function<void(float x, float y, float z, std::int32_t normal)>;
// Calls the visitor once for every point; every call delivers the same points.
using PointFeed = std::function<void(const PointVisitor&)>;

struct Params {
    float cellSize = 0.025f;
    float windowHalfSize = 25.0f;
    float probeRadius = 4.0f;
    float floorTolerance = 0.08f;
    float bandStart = 0.15f;
    float closingRadius = 0.3f;
    float wallPointRadius = 12.0f;
    float maxWallGap = 3.0f;
    float ransacTolerance = 0.035f;
    float minWallLength = 0.4f;
    float wallPlaneTolerance = 0.15f;
    float minDoorWidth = 0.55f;
    float maxDoorWidth = 2.6f;
    float minDoorHeight = 1.75f;
    float minWindowWidth = 0.35f;
    float maxWindowWidth = 8.0f;
    float minSillHeight = 0.45f;
    float maxSillHeight = 1.5f;
    float minWindowHeight = 0.4f;
    float minRecessDepth = 0.025f;
    float maxRecessDepth = 0.25f;
    bool makeRaster = false;
    LengthText lengths;  // the unit the summary names
};

struct RoomSegment {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct RoomOpening {
    std::int32_t edge = 0;
    std::int32_t kind = 0;  // 0 door, 1 window, 2 door without a lintel, 3 closed door
    double start = 0, end = 0;  // along the edge from its first vertex
    double bottom = 0, top = 0; // above the floor
    bool floorSeen = false;
};

struct Result {
    double floorHeight = 0, ceilingHeight = 0;
    bool ceilingMeasured = false;
    std::vector<RoomSegment> outline;
    std::vector<bool> outlineOnWall;
    std::vector<RoomOpening> openings;
    std::vector<RoomSegment> wallLines, doorLines, windowLines;
    double outlineArea = 0;
    double openFloorArea = 0;
    std::int32_t wallCount = 0;
    std::int32_t squaredWalls = 0;
    std::int32_t vetoedGaps = 0;
    std::int32_t histogramWalls = 0;
    double dominantDirection = -1;
    bool reachedWindowEdge = false;
    std::uint64_t pointsSeen = 0;
    std::uint64_t pointsInSlab = 0;
    bool normalsSeen = false;
    std::string summary;
    std::vector<std::uint8_t> raster;
    std::int32_t rasterWidth = 0, rasterHeight = 0;
    float rasterOriginX = 0, rasterOriginY = 0, rasterCell = 0;
};

// True when a plan was made; false with one sentence in error, the result holding what came before.
bool compute(const PointFeed& forEachPoint, const Params& params, Result& result, std::string* error);

}  // namespace zelt::roomplan
