#pragma once
// Moving-object detection over a registered bundle of scans: each scan is judged by the visibility spheres of
// the others (a point another scanner saw clearly past was not there while it scanned), the seen-through points
// are clustered and screened by size and shape, and the kept clusters are completed down to the ground they
// stood on. One synchronous call; it keeps no state, writes no file and changes no point.
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zelt::mov {

inline constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

// One scan as the caller hands it in (points and normals in the common frame of the bundle).
struct MovDetectCloud {
    const void* points = nullptr;  // x, y, z: the first three floats of each record
    std::uint64_t count = 0;
    std::uint64_t stride = 16;
    double scanner[3] = {kUnknown, kUnknown, kUnknown};
    const void* normals = nullptr;  // 4-byte records: nx, ny, nz (times 127) and a has-normal byte
    std::uint64_t normalStride = 4;
    const std::int32_t* gridCells = nullptr;  // column + row * gridWidth, or -1
    std::uint32_t gridWidth = 0;
    std::uint32_t gridHeight = 0;
};

struct MovDetectParams {
    double seeThroughMargin = 0.1;
    double seeThroughMarginPerMetre = 0.01;
    double sameSurfaceTolerance = 0.06;
    double sameSurfaceTolerancePerMetre = 0.004;
    std::int32_t minSeenBins = 9;
    bool useScanGrids = false;
    std::int32_t gridStep = 2;
    std::int32_t minSeeThroughScans = 2;
    double seeThroughRatio = 1.0;
    double foliageAroundRatio = 1.5;
    double foliageNormalScatter = 0.3;
    double pointsPerBin = 1.0;
    double minRange = 0.8;
    double maxRange = 40.0;
    double cellSize = 0.2;
    std::int64_t minSeeds = 25;
    double minSeedShare = 0.3;
    double minSeedShareWithNormals = 0.08;
    double minHeight = 0.6;
    double maxHeight = 4.2;
    double maxExtent = 7.5;
    double maxLift = 0.7;
    double minThickness = 0.035;
    double maxAroundShare = -1;
    double maxPlanarity = -1;
    double planeTolerance = 0.03;
    double maxIncidenceTan = 5.0;
    double flatFaceShare = 0.65;
    double flatFacePlanarity = 0.45;
    double flatFaceAngle = 20.0;
    std::int32_t threads = 0;
    std::int64_t binBudget = 250000000;
    double footRadius = 0.15;
    double footHeight = 0.3;
    double footCell = 0.05;
    double groundRingRadius = 0.3;
    double groundTolerance = 0.025;
    double footClearance = 0.03;
    double confirmAllowance = 0.02;
    double footVoxelFactor = 1.5;
    std::int32_t footMarks = 6;
};

// The statistics of one cluster (its fields in this order are also those of a turned-down one).
struct MovCluster {
    std::uint32_t points = 0;
    std::uint32_t seeds = 0;
    float minX = 1e30f, minY = 1e30f, minZ = 1e30f;
    float maxX = -1e30f, maxY = -1e30f, maxZ = -1e30f;
    float lift = -1;
    float thickness = 0;
    float width = 0;
    float tilt = 0;
    std::uint32_t around = 0;
    std::uint32_t weak = 0;
    float planarity = 0;
    float normalScatter = std::numeric_limits<float>::quiet_NaN();
    float flatShare = std::numeric_limits<float>::quiet_NaN();
    std::uint32_t footAdded = 0;
    std::uint32_t footConfirmed = 0;
    float groundMedian = std::numeric_limits<float>::quiet_NaN();
    float coreBottom = std::numeric_limits<float>::quiet_NaN();
};

struct MovRejected : MovCluster {
    const char* reason = "";  // "too big (cells)", "seed share", "too low", "too big", "lifted", "thin", "around",
                              // "planar", "foliage" or "one flat face"
};

struct MovDetectCloudResult {
    std::vector<std::uint32_t> points;     // ascending
    std::vector<std::uint16_t> clusterOf;  // one a point
    std::vector<MovCluster> clusters;
    std::vector<std::uint8_t> kinds;  // empty, or one a point once foot points were added: 0 own, 1..3 foot
    std::uint64_t observed = 0, confirmed = 0, seenThrough = 0, weak = 0;
    std::uint32_t judges = 0;
    std::vector<MovRejected> rejected;
};

struct MovDetectReport {
    std::string error;  // "fewer than two clouds", "fewer than two clouds with a scanner position", "cancelled"
    double seconds = 0;
    std::uint32_t scansWithScanner = 0;
    std::uint32_t clusters = 0;
    std::uint32_t gridSpheres = 0;
    std::uint64_t points = 0;
    std::uint64_t movingPoints = 0;
};

// True when every scan was processed; false with the report's error otherwise (the scans finished before a
// failure keep their results). cancel, progress and report may be null.
bool detectMovingObjects(const std::vector<MovDetectCloud>& clouds, const MovDetectParams& params,
                         const std::atomic<bool>* cancel, std::atomic<float>* progress,
                         std::vector<MovDetectCloudResult>& results, MovDetectReport* report);

}  // namespace zelt::mov
