#pragma once
// What every stage of a building run shares: its parameters (read, never changed), its counters and its roof
// lines. Lengths in metres, areas in square metres, coordinates in the cloud's frame (relative to its origin).
#include <array>
#include <cstdint>
#include <vector>

namespace zelt::buildings {

// A point handed between the stages: x, y, z in the cloud's frame.
using PointXYZ = std::array<float, 3>;

// Filled from the settings when a run starts (the clamps are the command's); the fixed values no setting changes.
struct BuildingParams {
    double bldCell = 0.25;        // footprint grid cell; also the house grids' cell (there at least 0.01)
    double bldFillGap = 1.0;      // gaps narrower than this are filled
    double bldMinWidth = 1.0;     // parts narrower than this are taken away
    double bldMinArea = 10;       // smallest block, house and house ring kept
    double bldMinCourt = 10;      // smallest courtyard kept
    double bldSimplify = 0.5;     // outline simplification and dividing walls
    bool bldSquare = true;        // walls squared onto the main direction
    double bldSnapDeg = 15;       // degrees within which a wall is turned onto a main direction
    double bldMinEdge = 1.0;      // shortest wall
    double bldSnapDev = 0.5;      // a wall keeps its angle when turning it moves its ends further than this
    double bldGroundBand = 3.0;   // band outside the walls where the ground is looked for
    bool bldRoofSplit = true;     // houses of a block split at roof steps
    bool bldRoofLines = true;     // roof lines made
    double bldRoofCell = 0.5;     // roof grid cell
    double bldPlaneTol = 0.15;    // a cell is on a face when its height is this near the face's plane
    double faceAngleTol = 15;     // fixed: degrees a cell's own plane may differ from a growing face's
    double bldMinFace = 4;        // smallest roof face
    double bldStepHeight = 0.5;   // faces meeting at a higher step are two houses
    double touchSnapDistance = 0.4;  // fixed: touching house corners this near are joined
    bool bld3D = true;            // 3D roof models and meshes made
    double lineTolerance = 0.75;  // fixed: a chain between two faces is straight within this
    double mergeAngle = 6;        // fixed: degrees within which face normals may merge
    double mergeCost = 0.03;      // fixed: a merge may raise either face's RMS height error by less than this
    double maxVertexMove = 2.0;   // fixed: farthest a roof vertex moves from its grid node
    double minRegionArea = 1.0;   // fixed: smaller regions join a neighbour
    double openingWidth = 1.0;    // fixed: width of the square each face is opened with
};

// The counters of one run: written by the job's thread, read by the finisher's report once the run is done.
struct BuildingStats {
    std::uint64_t roofFaces = 0;         // faces found on the roofs of all blocks
    std::uint64_t blocksSplit = 0;       // blocks that became more than one house
    std::uint64_t ridges = 0, valleys = 0, steps = 0;  // roof lines of each kind
    std::uint64_t flatRoofs = 0;         // roof models made flat
    std::uint64_t cells = 0;             // footprint grid cells left after cleaning
    std::uint64_t smallLeftOut = 0;      // pieces of the grid smaller than the smallest building
    std::uint64_t footprints = 0;        // building footprints made (courtyards not counted)
    std::uint64_t withoutGround = 0;     // footprints that found no ground near
    std::uint64_t cellsMarked = 0;       // cells the points marked, before cleaning
};

// One roof line, drawn as an open 3D polyline on BUILDINGS_ROOF; the roof stage makes lines of at least 2 points.
struct RoofLine {
    std::vector<std::array<double, 3>> points;
};

}  // namespace zelt::buildings
