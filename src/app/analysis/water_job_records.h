#pragma once
// The records of the water tools' background runs and the WATER lines they merge with, for the units that
// start, run and finish them: the part's header names them only.
#include "analysis/water_merge.h"
#include "analysis/water_params.h"
#include "analysis/water_surface.h"
#include "analysis/water_whole.h"
#include "analysis/whole_cloud_io.h"
#include "cloud/cloud_pose.h"
#include "cloud/octree/octree_format.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelt {

// The colour of a WATER line drawn before and whether it follows its layer.
struct WaterLineStyle {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    std::uint8_t byLayer = 0;
};

// The WATER lines drawn before, as the merge and the commit take them.
struct OldWaterLines {
    std::vector<WaterSegment> segments;
    std::vector<std::uint32_t> ids;
    std::vector<WaterLineStyle> styles;
    std::vector<std::array<std::array<double, 3>, 2>> ends;  // each id's two end points when collected
};

// The piece limit of a whole-cloud water run.
inline constexpr int kWaterMaxPieces = 400;

struct WaterJob {
    std::atomic<bool> done{false};
    std::vector<OctPoint> sample;
    std::shared_ptr<const LoadedOctree> cloud;
    std::array<double, 3> origin{0, 0, 0};
    std::size_t regionStart = 0;
    bool inRegion = false;
    std::array<double, 2> regionMin{0, 0}, regionMax{0, 0};
    // What the cloud was when the run started: a finish over a changed cloud would draw in the old place.
    std::uint64_t pointsGeneration = 0;
    PoseMatrix pose = kIdentityPose;
    std::string cloudName;  // the selected cloud's name as the run started
    water::Params params;
    bool ok = false;
    water::Result result;
    std::string error;
    double seconds = 0;
    // A run through the whole cloud read from disk, piece by piece: the reader, the live progress the panel
    // shows, the run's counters, and the WATER lines drawn before (merged piece by piece in the thread).
    bool whole = false;
    water::WholeIO io;
    std::uint64_t pointsPerPiece = 0;
    std::shared_ptr<water::WholeProgress> progress;
    water::WholeRunStats stats;
    OldWaterLines old;                   // read by the starter
    std::vector<WaterSegment> segments;  // the old segments, then the shore merged after each piece
};

struct WaterSurfJob {
    std::atomic<bool> done{false};
    std::vector<water::LimitSegment> lines;
    bool selected = false;  // the limits are the selected lines (else every line on WATER)
    double spacing = 1;
    LengthText lengths;  // the unit the error names
    std::uint64_t sourceCloud = 0;  // the selected cloud, whose water the limits bound
    bool ok = false;
    water::WaterMesh mesh;
    std::string error;
    double seconds = 0;
};

struct WaterSelJob {
    std::atomic<bool> done{false};
    std::shared_ptr<const LoadedOctree> cloud;
    std::uint64_t pointCount = 0;
    std::uint64_t pointsGeneration = 0;
    PoseMatrix pose = kIdentityPose;
    std::array<double, 3> origin{0, 0, 0};
    std::vector<water::LimitSegment> lines;
    std::vector<double> surfaceVertices;
    std::vector<std::uint32_t> surfaceTriangles;
    std::uint64_t surfaceCount = 0;
    bool selected = false;
    LengthText lengths;  // the unit the sentences name
    const char* used = "lines";  // "lines", "surfaces" or "lines and surfaces"
    float above = 0.3f, below = 1.0f;
    bool ok = false;
    std::string error, linesLeftOut;
    std::vector<std::uint32_t> indices;
    double seconds = 0;
};

}  // namespace zelt
