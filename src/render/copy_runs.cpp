/*
 * Builds ascending lists of point runs and cuts them into batches of copy regions. Points and
 * whole runs are merged by looking at the last run alone, so callers have to supply them in
 * ascending order. Splitting packs the runs back to back in each batch's staging space, while the
 * destinations keep the points' own positions.
 */
#include "render/copy_runs.h"

#include <algorithm>

namespace zelt {

bool appendIndexRun(std::vector<CopyRun>& runs, std::uint32_t index, std::uint32_t gap, std::size_t maxRuns)
{
    // With gap 2 and a last run of 10 to 12 (end 13), index 15 joins and makes the count 6, while
    // 16 starts a new run.
    if (runs.empty() || std::uint64_t(index) > runs.back().end() + gap) {
        if (runs.size() >= maxRuns) return false;
        runs.push_back({index, 1});
        return true;
    }
    CopyRun& last = runs.back();
    // A repeated index lies inside the run already; setting the count from it would shorten the
    // run.
    if (std::uint64_t(index) >= last.end()) last.count = index - last.first + 1;
    return true;
}

bool runsFromSortedIndices(std::span<const std::uint32_t> indices, std::uint32_t gap, std::size_t maxRuns,
                           std::vector<CopyRun>& out)
{
    out.clear();
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // Equal neighbours pass. On failure out still holds the runs made so far.
        if (i > 0 && indices[i] < indices[i - 1]) return false;
        if (!appendIndexRun(out, indices[i], gap, maxRuns)) return false;
    }
    return true;
}

bool mergeRuns(std::vector<CopyRun>& runs, const std::vector<CopyRun>& add, std::uint32_t gap, std::size_t maxRuns)
{
    for (const CopyRun& r : add) {
        if (r.count == 0) continue;
        if (runs.empty() || std::uint64_t(r.first) > runs.back().end() + gap) {
            // Runs merged before the limit was met stay in the list, so after false it is only
            // partly merged.
            if (runs.size() >= maxRuns) return false;
            runs.push_back(r);
            continue;
        }
        CopyRun& last = runs.back();
        if (r.end() > last.end()) last.count = std::uint32_t(r.end() - last.first);
    }
    return true;
}

std::vector<CopyBatch> splitRunsIntoBatches(const std::vector<CopyRun>& runs, std::uint64_t bytesPerPoint,
                                            std::uint64_t bytesPerBatch, std::size_t maxRegions)
{
    std::vector<CopyBatch> out;
    // At least one point a batch keeps the loop below moving when a batch is smaller than a point;
    // bytesPerPoint must not be 0.
    const std::uint64_t pointsPerBatch = std::max<std::uint64_t>(1, bytesPerBatch / bytesPerPoint);
    CopyBatch batch;
    std::uint64_t inBatch = 0;
    auto close = [&] {
        batch.bytes = inBatch * bytesPerPoint;
        out.push_back(std::move(batch));
        batch = {};
        inBatch = 0;
    };
    for (const CopyRun& r : runs) {
        std::uint64_t taken = 0;
        while (taken < r.count) {
            // With 100 points a batch, a run of 250 gives regions of 100, 100 and 50, and the next
            // run starts at point 50 of the third batch.
            if (inBatch >= pointsPerBatch || batch.regions.size() >= maxRegions) close();
            const std::uint64_t n = std::min<std::uint64_t>(r.count - taken, pointsPerBatch - inBatch);
            batch.regions.push_back({inBatch * bytesPerPoint, (r.first + taken) * bytesPerPoint, n * bytesPerPoint});
            inBatch += n;
            taken += n;
        }
    }
    if (!batch.regions.empty()) close();
    return out;
}

std::uint64_t runsPointCount(const std::vector<CopyRun>& runs)
{
    std::uint64_t n = 0;
    for (const CopyRun& r : runs) n += r.count;
    return n;
}

}  // namespace zelt
