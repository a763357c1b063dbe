/*
 * Marks points that lie too far above or below a gridded ground surface, on a background thread.
 * NoiseJob::start copies the cloud's points under a lock held briefly, then detectNoise builds or
 * reuses the ground model and compares each visible point with it in parallel. The model outlives
 * a run, so changing only the tolerances skips the costly grid. The owner's calls and the worker
 * share the model and the result without a lock of their own: the methods join the thread before
 * they touch either.
 */
#include "render/noise_job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "cloud/loaded_octree.h"
#include "core/thread_start.h"
#include "core/parallel.h"
#include "core/job_thread_start.h"

namespace zelt {

namespace {

// An exact comparison in order: the same slabs listed in another order count as different and
// cause a rebuild.
bool sameSlabs(const std::vector<ClipSlab>& a, std::span<const ClipSlab> b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].normal != b[i].normal || a[i].offset != b[i].offset || a[i].halfThickness != b[i].halfThickness) return false;
    return true;
}

// The cloud's points as they are now, copied in pieces so that a restart (cancel) is answered within one piece;
// false when cancelled. The read lock, when given, is held for one piece at a time, so an edit waits for one
// piece at most; an edit between two pieces (its count moved) starts the copy again, so the copy holds the
// points of one moment, never half of an edit.
bool copyPoints(const LoadedOctree& cloud, const PointsLock& lock, const std::atomic<bool>& cancel,
                const std::function<void()>& betweenPieces, std::vector<OctPoint>& out)
{
    constexpr std::size_t kPiece = std::size_t(1) << 17;
    const std::vector<OctPoint>& points = cloud.points;
    for (;;) {
        out.clear();
        std::uint64_t writes = 0;
        bool edited = false;
        for (std::size_t first = 0;; first += kPiece) {
            if (cancel.load()) return false;
            // Called before this piece's read lock is taken, so the callback does not run under
            // it.
            if (first != 0 && betweenPieces) betweenPieces();
            std::shared_lock<std::shared_mutex> reading;
            if (lock.mutex) reading = std::shared_lock<std::shared_mutex>(*lock.mutex);
            const std::uint64_t now = lock.writes ? lock.writes->load() : 0;
            if (first == 0) {
                writes = now;
                out.reserve(points.size());
            } else if (now != writes) {
                edited = true;
                break;
            }
            // Checked after the write count, so the last pass, which copies nothing, still catches
            // an edit made since the final piece.
            if (first >= points.size()) break;
            out.insert(out.end(), points.begin() + std::ptrdiff_t(first),
                       points.begin() + std::ptrdiff_t(std::min(points.size(), first + kPiece)));
        }
        if (!edited) return true;
    }
}

}  // namespace

bool detectNoise(std::span<const OctPoint> points, std::span<const ClipSlab> slabs, const NoiseParams& params,
                 std::uint64_t pointsGeneration, JobProgress& run, GroundModel& model, NoiseResult& result,
                 const void* identity, LengthText lengths)
{
    // A caller that passes a copy must name the source here: the copy's own address can differ
    // from run to run, and the model would then not be recognised.
    if (!identity) identity = points.data();
    const auto started = std::chrono::steady_clock::now();
    result = NoiseResult{};
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return false;
    };
    if (points.empty()) return fail("no point cloud");
    // Point indices are stored in 32 bits.
    if (points.size() > 4294967295ull) return fail("more than 4 billion points: the cloud is too large to look for noise");
    if (params.algorithm != 0) return fail("unknown algorithm");
    // Written as !(x > 0) to refuse NaN as well as zero and negative sizes.
    if (!(params.cellSize > 0) || std::isinf(params.cellSize)) return fail("the cell size must be positive");
    if (params.above < 0 || params.below < 0) return fail("tolerances cannot be negative");
    // A tolerance of 0 turns its side off, so at least one must be above 0.
    if (!(params.above > 0) && !(params.below > 0)) return fail("both tolerances are off -- set Above and/or Below");
    run.progress = 0.0f;
    // Everything the grid depends on must match. The tolerances are left out because they only
    // affect the comparison below.
    const bool reuse = model.valid() && model.pointsData == identity && model.pointCount == points.size() &&
                       model.cellSize == params.cellSize && sameSlabs(model.slabs, slabs) &&
                       model.pointsGeneration == pointsGeneration;
    if (!reuse) {
        std::string error;
        if (!noiseGroundGrid(points, slabs, params.cellSize, pointsGeneration, run, model, error, lengths)) {
            model.clear();
            return fail(error);
        }
        // Set only once the grid is complete, and to the identity rather than to the address of
        // the points passed in.
        model.pointsData = identity;
    }
    result.modelReused = reuse;
    result.visibleCount = model.visibleCount;
    result.cols = std::uint32_t(model.cols);
    result.rows = std::uint32_t(model.rows);
    result.measuredCells = model.measuredCells;
    result.typicalPerCell = std::uint32_t(model.typicalPerCell);
    result.cellSize = model.cellSize;

    const std::uint64_t n = points.size();
    const std::uint64_t threads = workerCountFor(n, 200000);
    const std::uint64_t blocks = std::max<std::uint64_t>(1, (n + 65535) / 65536);
    // A new grid leaves the last 0.22 of the progress bar to this comparison; with a reused one it
    // takes the whole bar.
    const float base = reuse ? 0.0f : 0.78f, span = reuse ? 1.0f : 0.22f;
    struct Found {
        std::vector<std::uint32_t> indices;
        std::uint32_t above = 0, below = 0;
    };
    // One list per chunk, so the workers append without locking.
    std::vector<Found> found(std::max<std::uint64_t>(threads, 1));
    std::atomic<std::uint64_t> done{0};
    const GroundModel& g = model;
    parallelFor(n, threads, [&](std::uint64_t c, std::uint64_t b, std::uint64_t e) {
        Found& f = found[c];
        for (std::uint64_t i = b; i < e; ++i) {
            if ((i - b) % 65536 == 0) {
                if (run.cancel.load(std::memory_order_relaxed)) return;
                run.progress = base + span * float(double(done.fetch_add(1) + 1) / double(blocks));
            }
            const OctPoint& p = points[i];
            if (!visibleForNoise(p, slabs)) continue;
            // A point on the upper edge would fall one cell past the grid: with minX 0, cells of
            // 0.5 and 10 columns, x = 5 gives 10 and is clamped to 9.
            const std::int64_t col = std::clamp<std::int64_t>(std::int64_t((p.x - g.minX) / g.cellSize), 0, g.cols - 1);
            const std::int64_t row = std::clamp<std::int64_t>(std::int64_t((p.y - g.minY) / g.cellSize), 0, g.rows - 1);
            const std::size_t k = std::size_t(row * g.cols + col);
            const float cx = (float(col) + 0.5f) * g.cellSize + g.minX, cy = (float(row) + 0.5f) * g.cellSize + g.minY;
            // Height over the cell's tilted plane, not over a flat level. With ground 2.0 at the
            // centre and slopeX 0.1, a point 1 further along x with z 2.5 is 0.4 above: noise at a
            // tolerance of 0.3, but not at 0.4 or more on a slope that fits exactly.
            const float r = p.z - (g.ground[k] + (p.x - cx) * g.slopeX[k] + (p.y - cy) * g.slopeY[k]);
            if (params.above > 0 && r > params.above) {
                f.indices.push_back(std::uint32_t(i));
                ++f.above;
            } else if (params.below > 0 && r < -params.below) {
                f.indices.push_back(std::uint32_t(i));
                ++f.below;
            }
        }
    });
    // Workers that saw the cancel returned early, so their partial lists must not be joined. The
    // finished ground model is kept.
    if (run.cancel.load()) return fail("cancelled");
    // Joined in chunk order, whichever worker ended first.
    for (Found& f : found) {
        result.indices.insert(result.indices.end(), f.indices.begin(), f.indices.end());
        result.aboveCount += f.above;
        result.belowCount += f.below;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.progress = 1.0f;
    return true;
}

NoiseJob::~NoiseJob() { stopThread(); }

// Raises cancel and waits, so it returns only after the worker has noticed the flag. The model is
// left alone, which lets start reuse it.
void NoiseJob::stopThread()
{
    if (thread_.joinable()) {
        run.cancel = true;
        thread_.join();
    }
    running = false;
    done = false;
}

// Ends a run in progress before starting anew. A null cloud starts nothing and still returns true,
// with running false.
bool NoiseJob::start(std::shared_ptr<const LoadedOctree> cloud, NoiseParams params, std::vector<ClipSlab> slabs,
                     std::uint64_t pointsGeneration, std::string* error, PointsLock pointsLock, LengthText lengths)
{
    stopThread();
    if (!cloud) return true;
    // Must follow the join in stopThread: cleared earlier, the flag could be missed by the old
    // run, which would then go on to its end.
    run.cancel = false;
    run.progress = 0.0f;
    running = true;
    return startJobThread("noise", running, error, [&] {
        const void* identity = cloud->points.data();
        // The captured shared pointer keeps the cloud alive for the whole run, even if the caller
        // lets go of it.
        thread_ = startThread([this, cloud, identity, params, slabs = std::move(slabs), pointsGeneration, pointsLock, lengths] {
            NoiseResult r;
            std::string failure;
            if (!runJobBody(failure, [&] {
                    std::vector<OctPoint> points;
                    if (!copyPoints(*cloud, pointsLock, run.cancel, betweenPieces, points)) return;
                    // The return value is not needed: a failure leaves its message in r.error and
                    // is published like a success.
                    detectNoise(points, slabs, params, pointsGeneration, run, model_, r, identity, lengths);
                })) {
                model_.clear();  // a model half built is not kept
                r = NoiseResult{};
                r.error = failure;
            }
            if (run.cancel.load()) return;  // a stopped run publishes nothing
            result_ = std::move(r);
            // Raised after result_ is stored, so done announces a result that is already in place.
            done = true;
        });
    });
}

// Unlike a restart, this also drops the ground model, so the next run builds its grid again.
void NoiseJob::cancel()
{
    stopThread();
    model_.clear();
}

// Joins without cancelling, so a call before done is set blocks until the run ends. The stored
// result is reset, and a second call returns an empty one.
NoiseResult NoiseJob::takeResult()
{
    if (thread_.joinable()) thread_.join();
    running = false;
    done = false;
    NoiseResult r = std::move(result_);
    result_ = NoiseResult{};
    return r;
}

}  // namespace zelt
