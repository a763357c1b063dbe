#pragma once
// What water detection is given and what it gives back: its parameters (copied into each run), the seeds a
// whole-cloud run hands from piece to piece, the shore lines with a confidence per segment, and the result's
// figures and (on request) its per-cell grids. Coordinates are cloud-relative metres.
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelt::water {

// A cell a whole-cloud run carries into the next piece, with the water level it had there.
struct Seed {
    float x = 0, y = 0, level = 0;
};

struct Params {
    // 1 where an octree node of at most 30 m covers a cell, row-major from the grid's lower-left corner.
    struct Cover {
        std::vector<std::uint8_t> cells;
        double originX = 0, originY = 0;
        double cellSize = 8.0;
        int columns = 0, rows = 0;
        bool isCovered(double x, double y) const;
    };
    float heightTol = 0;  // 0: auto
    float cell = 0;       // 0: auto
    bool useColour = true;
    bool useIntensity = false;
    float colourTol = 3;
    float minIsland = 50;
    float maxChange = 2;
    float levelStep = 0.5f;
    float surroundReach = 400;
    std::shared_ptr<const Cover> cover;
    float minPatchArea = 100;
    float emptyReach = 60;
    float bridge = 5;
    float clearance = 2;
    float under = 15;
    float trees = 8;
    bool interp = false;
    float interpLen = 60;
    bool useClasses = true;
    std::bitset<256> vegClasses;
    float vegSpread = 0.5f;
    float vegStraight = 30;
    float chordDepth = 10;
    float chordMaxLen = 60;
    std::uint64_t maxCells = 16777216;
    bool keepGrids = false;
    bool hasBox = false;
    double boxMinX = 0, boxMinY = 0, boxMaxX = 0, boxMaxY = 0;
    std::vector<Seed> seeds;
    bool statsGiven = false;
    double givenLevel = 0, givenTol = 0;
    std::array<double, 4> colourMedian{0, 0, 0, 0};
    std::array<double, 4> colourSpread{1, 1, 1, 1};
};

// One shore or island line: vertices (x, y, the water level there) and one confidence per segment (n - 1 for an
// open line, n for a ring, whose last segment joins the last vertex to the first).
// Whether a curve may replace a stretch of shore (the old stretch, the new curve).
using CurveCheck = std::function<bool(const std::vector<std::array<double, 3>>&, const std::vector<std::array<double, 3>>&)>;

struct ShoreLine {
    std::vector<std::array<double, 3>> points;
    bool island = false;
    bool closed = true;
    double area = 0;  // of the whole traced loop the line came from
    std::vector<float> confidence;

    // Replaces each run of flagged segments (one flag per segment) that has a segment on either side and is at
    // most maxLength long by a cubic Hermite curve leaving and reaching the shore beside it along its direction,
    // in pieces of about `step`, each of confidence -1, unless the check refuses it. Returns the runs replaced.
    std::uint64_t interpolateRuns(const std::vector<std::uint8_t>& runFlags, double maxLength, double step,
                                  const CurveCheck& check);
};

struct Result {
    std::vector<ShoreLine> lines;
    double level = 0;
    double levelMin = 1e30, levelMax = -1e30;
    double heightTol = 0;
    double cell = 0;
    double area = 0;
    std::uint64_t islands = 0;
    std::uint64_t samplePoints = 0;
    std::uint64_t waterPoints = 0;
    std::string summary;
    std::vector<std::uint8_t> cellKinds;  // 4 when water, plus the cell's kind
    std::vector<float> groundGrid;
    std::vector<float> levelGrid;  // NaN off the water
    std::array<double, 4> colourMedian{0, 0, 0, 0};
    std::array<double, 4> colourSpread{1, 1, 1, 1};
    std::uint64_t underTreesCells = 0, vegStandCells = 0, vegRuns = 0, otherDayPatches = 0, crownChords = 0,
                  crownCells = 0, lowConfRuns = 0;
    int gridCols = 0, gridRows = 0;
    double gridOriginX = 0, gridOriginY = 0;
};

}  // namespace zelt::water
