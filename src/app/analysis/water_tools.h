#pragma once
// The water tools of the Beta tools panel as background jobs: water detection (the shore of the water a sample
// of points lies on, drawn on WATER and merged with the shore drawn before), the water surface (a TIN on
// WATER filling the water's limits) and the selection of the points on the water. Each starter checks and copies
// what its run needs and starts one detached thread; its finisher, called once a frame, lands the result on the
// UI thread with one undo step and a one-line summary.
#include "analysis/water_merge.h"
#include "analysis/water_params.h"
#include "analysis/water_surface.h"
#include "analysis/water_whole.h"
#include "analysis/whole_cloud_io.h"
#include "cloud/cloud_pose.h"
#include "cloud/octree_format.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelt {

class App;
struct AnalysisSettings;
struct LoadedOctree;
namespace draw {
class Drawing;
}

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
    const char* used = "lines";  // "lines", "surfaces" or "lines and surfaces"
    float above = 0.3f, below = 1.0f;
    bool ok = false;
    std::string error, linesLeftOut;
    std::vector<std::uint32_t> indices;
    double seconds = 0;
};

class WaterTools {
public:
    explicit WaterTools(App& app);
    WaterTools(const WaterTools&) = delete;
    WaterTools& operator=(const WaterTools&) = delete;

    // ---- the starter (UI thread); it reports its start or its refusal on the status line ----
    void detectWater();
    void makeWaterSurface();
    void selectWaterPoints();
    // ---- the finishers, once a frame in this order ----
    void finishWater();
    void finishWaterSurface();
    void finishWaterSelect();

    // The job body, on its own thread (it catches what the engine throws and always sets done).
    static void waterJob(const std::shared_ptr<WaterJob>& job);
    // Points a whole-cloud piece may hold: the setting in millions when above 0, else a fifth of the free memory
    // at 40 bytes a point, held to 20 M .. 120 M.
    static std::uint64_t pointsPerPiece(float settingMillions, std::uint64_t freeBytes);
    static void waterSurfaceJob(const std::shared_ptr<WaterSurfJob>& job);
    static void selectWaterPointsJob(const std::shared_ptr<WaterSelJob>& job);

    // Every top-level two-point Line on WATER, in drawing order (inside the edit transaction).
    static void collectWaterLines(const draw::Drawing& drawing, OldWaterLines& out);
    // Writes the segments as one edit with one undo step: the old lines no segment keeps are removed (only while
    // each is still the WATER line that was collected), the new ones welded at 1 mm and coloured by confidence.
    // Returns the lines added; *removed the old lines taken out.
    std::size_t commitWaterShore(const std::vector<WaterSegment>& segments, const OldWaterLines& old,
                                 std::size_t* removed = nullptr);

    bool waterJobExists() const { return water != nullptr; }
    bool waterSurfaceJobExists() const { return surface != nullptr; }
    bool waterSelectJobExists() const { return select != nullptr; }
    std::shared_ptr<WaterJob> water;
    std::shared_ptr<WaterSurfJob> surface;
    std::shared_ptr<WaterSelJob> select;
    // The height tolerance and the cell the last successful detection used (below 0: none yet).
    double lastHeightTol = -1, lastCell = -1;

private:
    App& app_;
    // The whole-cloud branch of the starter (the sample and the parameters made) and of the finisher.
    void startWhole(const std::shared_ptr<WaterJob>& job, const AnalysisSettings& settings);
    void finishWhole(const WaterJob& job);
};

}  // namespace zelt
