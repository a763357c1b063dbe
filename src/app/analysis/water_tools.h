#pragma once
// The water tools of the Beta tools panel as background jobs: water detection (the shore of the water a sample
// of points lies on, drawn on WATER and merged with the shore drawn before), the water surface (a TIN on
// WATER filling the water's limits) and the selection of the points on the water. Each starter checks and copies
// what its run needs and starts one detached thread; its finisher, called once a frame, lands the result on the
// UI thread with one undo step and a one-line summary.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zelt {

class App;
struct AnalysisSettings;
struct LoadedOctree;
namespace draw {
class Drawing;
}

struct WaterJob;
struct WaterSurfJob;
struct WaterSelJob;
struct OldWaterLines;
struct WaterSegment;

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
