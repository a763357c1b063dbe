/*
 * Scores each point from 0 to 1 by comparing it with its nearest neighbours. Both measures clamp
 * k, check the point count, build a k-d tree and then work through the points in parallel chunks,
 * asking pointNeighbours for each point's neighbours. The density measure needs two passes,
 * because a point's score reads the spacings of its neighbours, which must all be known first.
 * Results go to the point's original index, not its place in the tree. On refusal or cancellation
 * the output is left empty.
 */
#include "cloud/neighbour_measures.h"

#include <algorithm>
#include <cmath>

#include "core/refusal.h"

namespace zelt {

bool checkNeighbourCount(std::uint64_t n, int k, std::string* err)
{
    // The extra one is the point itself, which the tree finds among its own neighbours.
    if (n < std::uint64_t(k) + 1)
        return refuse(err, "too few points (" + std::to_string(n) + ") for " + std::to_string(k) + " neighbours");
    // The largest signed 32-bit value: point indices and the count given to the tree are int.
    if (n > 2147483647ull) return refuse(err, "too many points for one pass");
    return true;
}

int pointNeighbours(const KdTree& tree, int p, int k, int* indices, float* dist2)
{
    KnnHeap heap{0, k + 1, indices, dist2};
    tree.knn(0, tree.points + std::size_t(p) * 3, k + 1, heap);
    // A single hit leaves no neighbour once one entry is taken out.
    if (heap.count <= 1) return 0;
    int g = -1;
    for (int i = 0; i < heap.count; ++i)
        if (indices[i] == p) {
            g = i;
            break;
        }
    // With more than k points at the same place, p may be missing from the hits. One entry must
    // still go, so that at most k remain.
    if (g < 0) {
        g = 0;
        for (int i = 1; i < heap.count; ++i)
            if (dist2[i] > dist2[g]) g = i;
    }
    // The last entry fills the gap, so the arrays keep no particular order by distance.
    indices[g] = indices[heap.count - 1];
    dist2[g] = dist2[heap.count - 1];
    return heap.count - 1;
}

namespace {

int clampK(int k) { return std::clamp(k, 3, kMaxNeighbours); }

// Drops partial results, so that a cancelled measure cannot be taken for a finished one.
bool cancelledOut(std::vector<float>& out, std::string* err)
{
    out.clear();
    return refuse(err, "cancelled");
}

}  // namespace

bool measureDensityConfidence(const std::vector<float>& points, int k, std::vector<float>& out,
                              CancelProgress* control, std::string* err)
{
    k = clampK(k);
    out.clear();
    const std::uint64_t n = points.size() / 3;
    if (!checkNeighbourCount(n, k, err)) return false;
    storeProgress(control, 0.0f);
    KdTree tree;
    tree.build(points.data(), int(n), control);
    if (cancelRequested(control)) return cancelledOut(out, err);
    storeProgress(control, 0.1f);
    std::vector<float> spacing(n, 0.0f);
    const bool pass1 = parallelChunked(n, 4096, [&](std::uint64_t first, std::uint64_t last) {
        // A cancelled chunk leaves its entries unfilled and the loop goes on to its end, so
        // cancellation is tested again after the loop, before the values are used.
        if (cancelRequested(control)) return;
        int idx[kNeighbourRoom];
        float d2[kNeighbourRoom];
        for (std::uint64_t i = first; i < last; ++i) {
            // Walks the points in the tree's order but writes by original index p, so no two
            // workers write the same entry.
            const int p = tree.order[i];
            const int m = pointNeighbours(tree, p, k, idx, d2);
            double sum = 0;
            for (int j = 0; j < m; ++j) sum += std::sqrt(double(d2[j]));
            // The mean distance to the neighbours; the tree gives squared distances, hence the
            // roots above.
            spacing[std::size_t(p)] = m ? float(sum / m) : 0.0f;
        }
    }, 0.45f, 0.10f, control);
    // The output is still empty here, so unlike after the second pass there is nothing to clear.
    if (!pass1) return refuse(err, kWorkerStartFailed);
    if (cancelRequested(control)) return cancelledOut(out, err);
    out.assign(n, 0.0f);
    const bool pass2 = parallelChunked(n, 4096, [&](std::uint64_t first, std::uint64_t last) {
        if (cancelRequested(control)) return;
        int idx[kNeighbourRoom];
        float d2[kNeighbourRoom];
        float scratch[kNeighbourRoom];
        for (std::uint64_t i = first; i < last; ++i) {
            const int p = tree.order[i];
            const int m = pointNeighbours(tree, p, k, idx, d2);
            if (m < 1) {
                out[std::size_t(p)] = 0.0f;
                continue;
            }
            for (int j = 0; j < m; ++j) scratch[j] = spacing[std::size_t(idx[j])];
            // Puts only the middle value in its place, without a full sort; for m = 4 that is
            // index 2, the upper median.
            std::nth_element(scratch, scratch + m / 2, scratch + m);
            const float median = scratch[m / 2];
            const float s = spacing[std::size_t(p)];
            const float hi = std::max(median, s);
            // The smaller spacing over the larger, so a point both sparser and denser than its
            // surroundings loses confidence: 0.2 against a median of 0.1 gives 0.5. If both are 0,
            // the points coincide and the score is 1.
            out[std::size_t(p)] = hi > 0 ? std::min(median, s) / hi : 1.0f;
        }
    }, 0.45f, 0.55f, control);
    if (!pass2) {
        out.clear();
        return refuse(err, kWorkerStartFailed);
    }
    if (cancelRequested(control)) return cancelledOut(out, err);
    storeProgress(control, 1.0f);
    return true;
}

bool measureNormalConfidence(const std::vector<float>& points, const std::vector<float>& normals, int k,
                             std::vector<float>& out, CancelProgress* control, std::string* err)
{
    k = clampK(k);
    out.clear();
    if (normals.size() != points.size()) return refuse(err, "the normals do not match the points");
    const std::uint64_t n = points.size() / 3;
    if (!checkNeighbourCount(n, k, err)) return false;
    storeProgress(control, 0.0f);
    KdTree tree;
    tree.build(points.data(), int(n), control);
    if (cancelRequested(control)) return cancelledOut(out, err);
    storeProgress(control, 0.15f);
    out.assign(n, 0.0f);
    const bool ok = parallelChunked(n, 4096, [&](std::uint64_t first, std::uint64_t last) {
        if (cancelRequested(control)) return;
        int idx[kNeighbourRoom];
        float d2[kNeighbourRoom];
        for (std::uint64_t i = first; i < last; ++i) {
            const int p = tree.order[i];
            const int m = pointNeighbours(tree, p, k, idx, d2);
            // Keeps the 0 that out was filled with.
            if (m < 1) continue;
            const float* np = normals.data() + std::size_t(p) * 3;
            double sum = 0;
            for (int j = 0; j < m; ++j) {
                const float* nq = normals.data() + std::size_t(idx[j]) * 3;
                // The absolute value makes a normal and its opposite count as agreeing, so
                // unoriented normals can be measured.
                sum += std::fabs(double(nq[0]) * np[0] + double(nq[1]) * np[1] + double(nq[2]) * np[2]);
            }
            // For unit normals, stretches a mean |cosine| of 0.5..1 onto 0..1: 0.9 gives 0.8, and
            // 0.5 or less gives 0.
            out[std::size_t(p)] = float(std::clamp(2 * sum / m - 1, 0.0, 1.0));
        }
    }, 0.85f, 0.15f, control);
    if (!ok) {
        out.clear();
        return refuse(err, kWorkerStartFailed);
    }
    if (cancelRequested(control)) return cancelledOut(out, err);
    storeProgress(control, 1.0f);
    return true;
}

}  // namespace zelt
