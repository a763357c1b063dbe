#pragma once
// The records of the bundle refinement: the V1 input of one cloud, the refine job (one worker at a time, its
// flags, progress, stage records and result), the Refine bundle window's settings with the V1 options, and the
// report of the last bundle or multiway refine that the window shows.
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cloud/cloud_pose.h"
#include "registration/refine_v3_records.h"

namespace zelt::pr {
struct CloudIn;
struct Params;
struct Progress;
struct Result;
}  // namespace zelt::pr

namespace zelt {

// One cloud handed to the point multiway engine: sample points in the frame, its connected clouds by id and
// where its scanner stood (NaN: not known).
struct MwIn {
    std::uint64_t id = 0;
    std::vector<float> points;
    bool fixed = false;
    std::vector<std::uint64_t> neighbours;
    std::array<double, 3> scanner{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::quiet_NaN()};
};

struct RefineOutcome {
    double rmsBefore = 0, rmsAfter = 0;          // metres
    std::uint64_t countBefore = 0, countAfter = 0;  // correspondences, samples or residuals
    std::int32_t rounds = 0;
    std::vector<double> perCloudRms;
    std::vector<std::uint64_t> perCloudCount;
    std::string error;
};

// The one refine job. The worker writes the result before it sets `ready`; the UI thread reads it only after
// it saw `ready` and joined the worker.
struct RefineJob {
    RefineJob();
    ~RefineJob();
    std::atomic<bool> running{false}, ready{false};
    std::atomic<bool> cancel{false};            // read by V2
    std::atomic<std::uint8_t> cancelByte{0};    // the same request, read by V1 and V3
    std::atomic<float> progress{0};
    std::thread worker;
    RefineOutcome result;
    bool success = false;
    std::vector<std::uint64_t> cloudIds;
    std::vector<PoseMatrix> deltas;  // applied on the left of each cloud's pose
    bool bundleMode = false;
    std::uint64_t fixedCloudId = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> connections;
    bool engineV2 = false, engineV3 = false, finalV3 = false, multiway = false;
    // The surface engine's records are held apart (refine_job.cpp makes them), so that the parts including this
    // header do not read its linear-algebra headers.
    std::unique_ptr<pr::Progress> v2ProgressHeld_;
    pr::Progress& v2Progress = *v2ProgressHeld_;
    sr::Progress v3Progress;
    std::unique_ptr<pr::Result> v2ResultHeld_;
    pr::Result& v2Result = *v2ResultHeld_;
    sr::Result v3Result;

    void requestCancel()
    {
        cancel = true;
        cancelByte = 1;
    }
};

// The name the job's sentences begin with, from its engine and how it was started.
const char* refineLabel(const RefineJob& job);

// The V1 options of the Refine bundle window.
struct MultiwayOptions {
    std::int32_t rounds = 10;
    std::int32_t points = 40000;
    float gate = 0.2f;
    float voxel = 0.1f;
};

struct RefineWindow {
    bool open = false;
    std::uint64_t cloud = 0;
    bool everyPaired = false;
    std::int32_t engine = 0;  // 0 V1, 1 V2, 2 V3
    std::int32_t v2Points = 1000000;
    float occupancyCell = 0.1f;
    float matchAngle = 5;
    float matchDistance = 0.1f;
    float minOverlap = 0.25f;
    std::int32_t v2Rounds = 10;
    bool useComplex = false;
    std::int32_t v3Points = 1000000;
    float nearDrop = 1.5f;
    std::int32_t samplesPerScan = 4000;
    std::int32_t levels = 3;
    float coarsestGate = 0.3f;
    std::int32_t roundsPerLevel = 8;
    bool refineTilt = false;
    std::uint64_t reference = 0;
    float referenceWeight = 4;
    // The result line last brought into sight: a new one scrolls the window down to it and its answer buttons.
    std::string resultInSight;
    int revealFrames = 0;
};

struct RefineReportRow {
    std::string name;
    std::int32_t planes = 0, matches = 0, complexSurfaces = 0;
    std::uint64_t count = 0, complexSamples = 0;
    double rmsBefore = 0, rmsAfter = 0, moved = 0, turned = 0;
    std::string note;
    bool fixed = false;
    std::uint64_t kept = 0, total = 0, cleanNormals = 0;
    std::int32_t imageWidth = 0, imageHeight = 0;
    double imageStep = 0;
    bool scanGrid = false;
    std::uint64_t referenceResiduals = 0;
    double referenceRmsBefore = 0, referenceRmsAfter = 0;
};

struct RefineConnectionRow {
    std::string nameA, nameB;
    std::uint64_t pairsBefore = 0, pairsAfter = 0;
};

struct RefineReport {
    bool valid = false, isV2 = false, isV3 = false, applied = false;
    std::string message;
    std::vector<RefineReportRow> rows;
    std::vector<RefineConnectionRow> connections;
    bool hasReference = false;
    std::uint64_t referencePoints = 0;  // V3: the reference's points the run read (its table's Reference column)
    std::string referenceName;
    std::uint64_t referenceResiduals = 0;
    double referenceRmsBefore = 0, referenceRmsAfter = 0;
};

// A connection with fewer surface pairs than this after a V3 refine shares next to no surface.
inline constexpr std::uint64_t kFewSurfacePairs = 20;

// The engines' option records as the window's settings fill them (clamps included).
struct RefineEngineSettings {
    bool levelledEngine = false;  // Levelled ICP with gravity
    MultiwayOptions v1;
    RefineWindow window;
    // The Geometric features settings V2 reads.
    std::int32_t densityNeighbours = 10, normalNeighbours = 10;
    float nearDistance = 1.5f, farDistance = 20, minConfidence = 0.5f, angleTolerance = 10, planeDistance = 0.05f;
    float smallestGroupPercent = 1, fitPercent = 98, quadMargin = 0.05f, imageBand = 0.03f;
    float complexVoxel = 0.1f, complexSpread = 0.1f;
    std::int32_t complexSmallest = 100;
};
struct MwParams;
MwParams multiwayParams(const RefineEngineSettings& s);
pr::Params surfaceParams(const RefineEngineSettings& s);
sr::Params scanParams(const RefineEngineSettings& s, bool refineTilt, bool withReference);
std::size_t multiwayPointBudget(const RefineEngineSettings& s);
struct LoadedOctree;
// The records of a cloud that the engine's voxel pass over all of it would visit (every n-th, n = points over
// three budgets, deleted NaN records kept in place): the same sample from a fraction of the copy.
void multiwayInputPoints(const LoadedOctree& cloud, std::size_t budget, std::vector<float>& out);
double multiwayVoxel(const RefineEngineSettings& s);

}  // namespace zelt
