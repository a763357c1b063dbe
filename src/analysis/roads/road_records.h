#pragma once
// Road detection's parameters, result and progress: edges of the roads found from rough centre lines drawn
// on ROADS_INPUT, in the cloud's local frame.
#include "analysis/roads/road_grid.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace zelt::roads {

struct Params {
    float cellSize = 0.25f;        // side of a grid cell (at least 0.05)
    float stationStep = 1.0f;      // between stations along a chain (at least 0.1)
    float maxHalfWidth = 15;       // how far out an edge is looked for, each side (at least 1)
    float tangentReach = 6;        // a station's direction from the points this far before and after it
    float centreReach = 2;         // half width of the profile that gives the road's height
    float edgeRise = 0.06f;        // a rise this high above the lowest point inward ends the road
    float riseWindow = 2;          // how far inward that lowest point is looked for
    float maxAbove = 0.3f;         // ground this far above the road's plane ends the road
    float maxDrop = 0.4f;          // ground this far below it ends the road
    float maxSlope = 0.2f;         // ground rising outward more steeply ends the road
    float layerGap = 0.5f;         // points this far above a cell's lowest are its upper layer
    float objectHeight = 2;        // something lower than this standing on the ground ends the road (<= 0: off)
    float maxRoughness = 0;        // rougher ground ends the road (<= 0: off)
    float missingCost = 0.5f;      // cost of a sample without ground
    float insideWeight = 1.0f;     // weight of non-road samples inside a candidate edge
    float outsideWeight = 1.0f;    // weight of road samples just outside it
    float outsideWindow = 2;       // how far outside road samples are counted
    float stepPenalty = 1.5f;      // cost per metre of moving an edge sideways between stations
    float stiffness = 200;         // the edge smoothing's stiffness
    float robustScale = 1.0f;      // its robust scale
    float medianWindow = 31;       // its running median's window
    float junctionReach = 8;       // stations this near a junction get junctionWeight
    float junctionWeight = 1.0f;
    float joinReach = 1;           // a chain end this near another chain joins it
    float cornerRadius = 3;        // rounding of the corners where roads meet
    float islandArea = 30;         // smaller islands are filled
    float islandThickness = 3;     // islands nowhere thicker are filled (<= 0: off)
    float raisedMinArea = 3;       // smallest raised island kept (<= 0: none kept)
    float raisedMinRise = 0.12f;
    float raisedMaxRise = 1.0f;
    float capBack = 1.0f;          // how far back from a free end the outline is cut
    float simplifyTolerance = 0.15f;
    // Ground whose intensity differs from the road's own at the centre line by more than this (of the points'
    // 0..255) is not road; ground that matches it is road for rises too small to be a kerb's (<= 0: off).
    float intensityContrast = 35;
};

struct Result {
    std::vector<Polyline> lines;  // a closed outline repeats its first point
    std::uint64_t roads = 0, junctions = 0, openEnds = 0, islandsFilled = 0, raisedKept = 0;
    double edgeLength = 0, areaM2 = 0;
    bool cancelled = false;
};

// Shared with the UI thread: stage 1 reading, 2 the edges of each road, 3 the area and its outline.
struct Progress {
    std::atomic<bool> cancel{false};
    std::atomic<std::int32_t> stage{0}, done{0}, total{0};
    std::atomic<std::uint64_t> pointsRead{0};
};

inline bool cancelRequested(const Progress* progress) { return progress && progress->cancel.load(); }

}  // namespace zelt::roads
