#pragma once
// The terrain tools that run one at a time: the height grid (the ground of the selected cloud resampled into a
// new cloud on HEIGHT), the contours of that grid (the project's contour set) and the water level (the shore at
// one elevation on its own layer). Each starter checks and copies what its run needs and starts one detached
// thread; its finisher, called once a frame, lands the result on the UI thread. Started by the assistant's
// run-tool call (and the Beta tools panel's buttons).
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/analysis/cloud_reading.h"
#include "analysis/box_sources.h"
#include "analysis/contour_engine.h"
#include "analysis/height_grid.h"
#include "analysis/whole_cloud_io.h"
#include "model/resample.h"
#include "scene/contour_lines.h"

namespace zelt {

class App;
struct LoadedOctree;

struct HeightGridJob {
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};  // "Stop after the block it is on -- no cloud is made."
    std::atomic<std::int32_t> totalBlocks{0}, blocksDone{0};
    std::atomic<std::uint64_t> pointsRead{0};
    std::atomic<std::uint64_t> pointsWritten{0};
    std::atomic<std::int32_t> phase{0};  // 0 resampling, 1 building the octree
    std::atomic<float> octreeProgress{0.0f};
    std::shared_ptr<const LoadedOctree> cloud;
    CloudReading reading;  // the cloud as the run read it: the finisher lands the grid only on the same
    std::string cloudName;
    bool fromDisk = false, onlySelected = false;
    std::vector<std::uint8_t> selectionMask;
    water::WholeIO whole;
    hgrid::ClassFilter classes{};
    ResParams settings;
    std::string lasPath;
    std::array<double, 3> origin{0, 0, 0};
    bool ok = false;
    std::string error;
    std::uint64_t inputPoints = 0, outputPoints = 0, interpolated = 0, water = 0, edges = 0, boundaryPoints = 0;
    std::string warning;
    std::shared_ptr<const hgrid::Boundary> boundary;
    std::size_t boundarySegments = 0;
    unsigned boundaryLoops = 0;
    double seconds = 0;
};

struct ContourJob {
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::atomic<std::int32_t> totalBlocks{0}, blocksDone{0};
    std::atomic<std::uint64_t> pointsRead{0};
    std::shared_ptr<const LoadedOctree> cloud;
    CloudReading reading;  // the cloud as the run read it: the finisher draws only on the same
    std::string name;
    bool fromDisk = false;
    water::WholeIO whole;
    std::shared_ptr<hgrid::ContourParams> params;
    std::shared_ptr<const hgrid::Boundary> boundary;
    std::size_t boundarySegments = 0;
    unsigned boundaryLoops = 0;
    std::array<double, 3> origin{0, 0, 0};
    std::shared_ptr<std::vector<hgrid::ContourPoly>> result;
    std::uint64_t points = 0, triangles = 0, pieces = 0, levels = 0, openEnds = 0;
    double gapLength = 0;  // contour length the gap rule left out
    bool success = false;
    std::string error;
    std::string emptyMessage;
    double seconds = 0;
};

class TerrainTools {
public:
    explicit TerrainTools(App& app);
    TerrainTools(const TerrainTools&) = delete;
    TerrainTools& operator=(const TerrainTools&) = delete;

    // ---- the starters (UI thread); each reports its start or its refusal on the status line ----
    void makeHeightGrid();
    void makeContours();
    void makeWaterLevel();

    // ---- the finishers, once a frame in this order ----
    void finishHeightGrid();
    void finishContours();
    void finishWaterLevel();

    // The job bodies, on their own threads.
    static void heightGridJob(const std::shared_ptr<HeightGridJob>& job);
    static void contourJob(const std::shared_ptr<ContourJob>& job);

    // The start check the contours and the water level share: false with the refusal.
    bool checkHeightGridRun(std::string& refusal);
    bool startContourJob(const std::shared_ptr<ContourJob>& job, bool clip, const char* checkBox, std::string& error);
    // The closed lines on HEIGHT (the selected ones when any is selected) relative to the cloud's origin; true
    // with none when there is no line; false with the loose-end refusal.
    bool heightBoundary(const LoadedOctree& cloud, std::shared_ptr<const hgrid::Boundary>& out, unsigned* loops,
                        const char* checkBox, std::string& error);

    // The contours' summary note on what the gap rule left out (empty when it left nothing out).
    static std::string gapNote(const ContourJob& job);
    // The drawing's entities on CONTOURS and CONTOURS_MAJOR outside objects, removed with one undo step.
    std::size_t removeOldContourPolylines();
    // Installs the after set (possibly none) as the project's contours with one undo step.
    void replaceContourLines(std::shared_ptr<const ContourLines> before, std::shared_ptr<const ContourLines> after);
    void deleteContours();
    // Writes the contour set alone to the DXF file (the caller asked for the path).
    void contoursToDxf(const std::string& path);
    // Asks for the DXF file ("contours.dxf" proposed) and writes the contours there; refuses without contours.
    void askContoursToDxf();

    // A height grid, contour or water-level job exists (from its start until its finisher takes it).
    bool anyJob() const { return heightGrid || contours || waterLevel; }
    // A cloud load, a save or a merge runs: the analysis starters wait for it.
    bool cloudWorkBusy() const;

    std::shared_ptr<HeightGridJob> heightGrid;
    std::shared_ptr<ContourJob> contours;
    std::shared_ptr<ContourJob> waterLevel;

private:
    App& app_;
};

}  // namespace zelt
