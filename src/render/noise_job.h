#pragma once
// The noise filter's detection on a thread of its own: points of a terrain scan that lie too far above or below
// the local ground (birds, dust, multipath returns). The ground model is kept between runs, so a change of the
// two tolerances alone repeats only the measuring pass. The job reads a copy of the cloud's points that its own
// thread takes first (piece by piece under the points' read lock when one is given), so edits made meanwhile on
// the UI thread never meet its reads, wait for one piece of the copy at most, and a restart costs the UI thread
// no copy.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/ground_grid.h"

namespace zelt {

struct LoadedOctree;

struct NoiseParams {
    std::uint32_t algorithm = 0;  // 0 Above / below ground, the only one
    float cellSize = 1.0f;
    float above = 0.5f;  // 0 turns the side off
    float below = 0.3f;
};
static_assert(sizeof(NoiseParams) == 16);

struct NoiseResult {
    std::vector<std::uint32_t> indices;  // ascending
    std::uint32_t aboveCount = 0, belowCount = 0;
    std::uint64_t visibleCount = 0;
    std::uint32_t cols = 0, rows = 0;
    std::uint64_t measuredCells = 0;
    std::uint32_t typicalPerCell = 0;
    float cellSize = 0;
    bool modelReused = false;
    double seconds = 0;
    std::string error;  // empty on success
};

// The detection itself; false with the error set, its lengths in the unit given (the model is reused when it
// still fits, else rebuilt). identity names the point array the model belongs to (by default the one given; a
// job reading a copy passes the cloud's own).
bool detectNoise(std::span<const OctPoint> points, std::span<const ClipSlab> slabs, const NoiseParams& params,
                 std::uint64_t pointsGeneration, JobProgress& run, GroundModel& model, NoiseResult& result,
                 const void* identity = nullptr, LengthText lengths = {});

// The lock that the edits of a cloud's points hold exclusively, and the count of those edits, moved on while the
// lock is held.
struct PointsLock {
    std::shared_mutex* mutex = nullptr;
    const std::atomic<std::uint64_t>* writes = nullptr;
};

class NoiseJob {
public:
    NoiseJob() = default;
    NoiseJob(const NoiseJob&) = delete;
    NoiseJob& operator=(const NoiseJob&) = delete;
    ~NoiseJob();

    std::atomic<bool> running{false}, done{false};
    JobProgress run;

    // Stops a run under way (keeping the model), then starts one holding the cloud. False with a sentence
    // when no thread starts. pointsLock, when given, is held shared for each piece the thread copies; lengths is
    // the unit the result's error names.
    bool start(std::shared_ptr<const LoadedOctree> cloud, NoiseParams params, std::vector<ClipSlab> slabs,
               std::uint64_t pointsGeneration, std::string* error = nullptr, PointsLock pointsLock = {},
               LengthText lengths = {});
    // Called on the job's thread between two pieces of the copy, with no lock held; set before a start (tests
    // come in there as an edit would).
    std::function<void()> betweenPieces;
    // Stops a run and forgets the model, so the next run builds a new one.
    void cancel();
    NoiseResult takeResult();

private:
    void stopThread();
    std::thread thread_;
    NoiseResult result_;
    GroundModel model_;
};

}  // namespace zelt
