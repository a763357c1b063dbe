#pragma once
// Thinning the visible points of a cloud to a minimum spacing on a thread of its own. "Spatial" keeps a point
// when no point kept before it lies closer than the distance; "Keep edges" uses a finer distance in the cells
// of a coarse grid whose points bend, break or run along a line, so that detail survives where it matters.
// The job reads a copy of the cloud's points; its result lists the points to remove, which the view deletes as
// one batch.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "render/job_progress.h"

namespace zelt {

struct LoadedOctree;

struct SubsampleParams {
    std::uint32_t mode = 0;  // 1 Keep edges, anything else Spatial
    float minDistance = 0.05f;
    float edgeMinDistance = 0.01f;
    float edgeSensitivity = 0.5f;
};
static_assert(sizeof(SubsampleParams) == 16);

struct SubsampleResult {
    std::vector<std::uint32_t> removed;  // ascending
    std::uint64_t visibleCount = 0, keptCount = 0;
    std::uint64_t cells = 0, edgeCells = 0, edgePoints = 0;
    double seconds = 0;
    std::string error;  // empty on success
};

// The points kept so far, hashed by cells as wide as the spacing, so that the 27 cells around a point hold
// every kept point closer than the spacing.
class PointHash {
public:
    void init(float cellSize, const float boundsMin[3], std::size_t expectedPoints);
    void insert(float x, float y, float z);
    // A kept point strictly closer than sqrt(d2).
    bool anyWithin(float x, float y, float z, float d2) const;
    std::size_t cellCount() const { return cells_; }

private:
    std::uint64_t keyOf(std::int64_t ix, std::int64_t iy, std::int64_t iz) const;
    std::size_t slotOf(std::uint64_t key) const;  // the key's slot or the empty slot where it would go
    void grow();
    float cell_ = 1, inv_ = 1;
    float origin_[3] = {0, 0, 0};
    std::vector<std::uint64_t> keys_;
    std::vector<std::int32_t> heads_, next_;
    std::vector<float> xs_, ys_, zs_;
    std::size_t cells_ = 0, mask_ = 0;
};

// Eigenvalues ascending and the unit eigenvector of the smallest, of the symmetric matrix (xx, xy, xz, yy, yz, zz).
void eigenSym3Analytic(const double m[6], double values[3], double vector[3]);

// The run itself; false with the error set.
bool subsampleCloud(const LoadedOctree& cloud, const SubsampleParams& params, JobProgress& run, SubsampleResult& result);

class SubsampleJob {
public:
    SubsampleJob() = default;
    SubsampleJob(const SubsampleJob&) = delete;
    SubsampleJob& operator=(const SubsampleJob&) = delete;
    ~SubsampleJob();

    std::atomic<bool> running{false}, done{false};
    JobProgress run;

    // Cancels a run under way, then starts one holding the cloud. False with a sentence when no thread starts.
    bool start(std::shared_ptr<const LoadedOctree> cloud, SubsampleParams params, std::string* error = nullptr);
    // Stops and joins a run; a result it stored is never taken. True when a run was under way.
    bool cancel();
    SubsampleResult takeResult();

private:
    std::thread thread_;
    SubsampleResult result_;
};

}  // namespace zelt
