#pragma once
// The terrain tools that run one at a time: the height grid (the ground of the selected cloud resampled into a
// new cloud on HEIGHT), the contours of that grid (the project's contour set) and the water level (the shore at
// one elevation on its own layer). Each starter checks and copies what its run needs and starts one detached
// thread; its finisher, called once a frame, lands the result on the UI thread. Started by the assistant's
// run-tool call (and the Beta tools panel's buttons).
#include "core/length_text.h"

#include <memory>
#include <string>

namespace zelt {

class App;
struct LoadedOctree;

struct HeightGridJob;
struct ContourJob;
struct ContourLines;
namespace hgrid {
struct Boundary;
}  // namespace hgrid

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
    // The contours' set and its length from the job's lines, on the job's thread.
    static void makeContourSet(ContourJob& job);

    // The start check the contours and the water level share: false with the refusal.
    bool checkHeightGridRun(std::string& refusal);
    bool startContourJob(const std::shared_ptr<ContourJob>& job, bool clip, const char* checkBox, std::string& error);
    // The closed lines on HEIGHT (the selected ones when any is selected) relative to the cloud's origin; true
    // with none when there is no line; false with the loose-end refusal.
    bool heightBoundary(const LoadedOctree& cloud, std::shared_ptr<const hgrid::Boundary>& out, unsigned* loops,
                        const char* checkBox, std::string& error);

    // The note on what the gap rule left out (empty when it left nothing out), its length named as `lengthOf`
    // ("more" lines of the contours, "of shore" of the water level).
    static std::string gapNote(const ContourJob& job, const LengthText& lengths, const char* lengthOf = "more");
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
