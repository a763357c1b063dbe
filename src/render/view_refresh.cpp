// Keeping a cloud's GPU copy equal to its points after an edit: the listed points as runs, or the whole cloud
// (as the runs of its visible points when most are hidden).
#include "render/cloud_buffers.h"
#include "render/desktop_view.h"

#include "cloud/loaded_octree.h"
#include "core/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelt {
namespace {

bool sameOwner(const std::weak_ptr<const LoadedOctree>& a, const std::shared_ptr<const LoadedOctree>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

void SpectatorView::refreshCloud(const std::shared_ptr<const LoadedOctree>& cloud)
{
    if (!cloud) return;
    std::erase_if(liveTransforms, [&](const CloudMatrix& m) { return sameOwner(m.cloud, cloud); });
    std::erase_if(refreshSet, [&](const std::weak_ptr<const LoadedOctree>& c) { return sameOwner(c, cloud); });
    if (!gpuOk_) return;
    if (uploader_.uploadingCloud(cloud)) {
        uploader_.restartUpload(cloud);
        return;
    }
    if (!uploader_.hasFilledBuffer(cloud) || cloud->points.empty()) {
        uploader_.resendCloud(cloud);  // nothing to refresh yet, or an emptied cloud
        return;
    }
    const std::uint64_t n = cloud->points.size();
    const std::uint64_t threads = parallelWorkerCount(n);
    std::vector<std::vector<CopyRun>> chunkRuns(threads);
    std::vector<std::uint8_t> failed(threads, 0);
    parallelFor(n, threads, [&](std::uint64_t chunk, std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t i = begin; i < end; ++i)
            if (!std::isnan(cloud->points[i].x) &&
                !appendIndexRun(chunkRuns[chunk], std::uint32_t(i), kRunGap, kMaxRuns)) {
                failed[chunk] = 1;
                return;
            }
    });
    std::vector<CopyRun> runs;
    bool ok = std::find(failed.begin(), failed.end(), 1) == failed.end();
    for (std::size_t c = 0; ok && c < chunkRuns.size(); ++c) ok = mergeRuns(runs, chunkRuns[c], kRunGap, kMaxRuns);
    if (ok && 100 * runsPointCount(runs) <= 85 * n && uploader_.stagedCopyRanges(cloud, runs, true)) return;
    uploader_.resendCloud(cloud);  // the whole cloud; a failed copy makes the next frame upload it again
}

void SpectatorView::refreshCloudIdx(const std::shared_ptr<const LoadedOctree>& cloud,
                                    std::span<const std::uint32_t> indices)
{
    if (!cloud || indices.empty() || !gpuOk_) return;
    if (uploader_.uploadingCloud(cloud)) {
        uploader_.restartUpload(cloud);
        return;
    }
    const bool moving = std::any_of(liveTransforms.begin(), liveTransforms.end(),
                                    [&](const CloudMatrix& m) { return sameOwner(m.cloud, cloud); });
    const bool queued = std::any_of(refreshSet.begin(), refreshSet.end(),
                                    [&](const std::weak_ptr<const LoadedOctree>& c) { return sameOwner(c, cloud); });
    if (moving || queued) {
        refreshCloud(cloud);
        return;
    }
    if (!uploader_.hasFilledBuffer(cloud) || cloud->points.empty()) return;
    std::vector<CopyRun> runs;
    if (!runsFromSortedIndices(indices, kRunGap, kMaxRuns, runs) ||
        cloud->points.size() < 2 * runsPointCount(runs)) {
        refreshCloud(cloud);
        return;
    }
    if (uploader_.stagedCopyRanges(cloud, runs, false)) return;
    if (!uploader_.lastCopySubmitFailed())
        std::fprintf(stderr, "[cloud] refreshCloudIdx: no staging buffer -- 2D view not updated\n");
    // The copy is not known to have landed: the frame sends the whole cloud again.
    requestRefresh(cloud);
}

}  // namespace zelt
