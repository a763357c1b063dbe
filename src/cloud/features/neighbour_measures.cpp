/*
 * Scores points by comparing each with its nearest neighbours, which are searched in parallel on a
 * tree built for the call. Both measures clamp k, build the tree, then run passes in which a visit
 * writes the slot of its own point; neighbourPassDone after each pass turns a failed start or a
 * cancel into an empty output. The density measure needs two passes, since the second reads
 * spacings the first computed for other points.
 */
#include "cloud/features/neighbour_measures.h"

#include <algorithm>
#include <cmath>

#include "core/refusal.h"

namespace zelt {

// k + 1 points are needed because a query on a point of the tree also finds that point.
bool checkNeighbourCount(std::uint64_t n, int k, std::string* err)
{
    if (n < std::uint64_t(k) + 1)
        return refuse(err, "too few points (" + std::to_string(n) + ") for " + std::to_string(k) + " neighbours");
    if (n > 2147483647ull) return refuse(err, "too many points for one pass");
    return true;
}

bool buildNeighbourTree(const std::vector<float>& points, int k, KdTree& tree, const CancelProgress* control,
                        std::string* err)
{
    if (!checkNeighbourCount(points.size() / 3, k, err)) return false;
    tree.build(points.data(), int(points.size() / 3), control);
    // A cancelled build returns normally with unsplit leaves, so the flag is looked at again
    // before the tree is used.
    if (cancelRequested(control)) return refuse(err, "cancelled");
    return true;
}

bool neighbourPassDone(bool started, std::vector<float>& out, const CancelProgress* control, std::string* err)
{
    if (started && !cancelRequested(control)) return true;
    out.clear();
    return refuse(err, started ? "cancelled" : kWorkerStartFailed);
}

int pointNeighbours(const KdTree& tree, int p, int k, int* indices, float* dist2)
{
    KnnHeap heap{0, k + 1, indices, dist2};
    tree.knn(0, tree.points + std::size_t(p) * 3, k + 1, heap);
    if (heap.count <= 1) return 0;
    int g = -1;
    for (int i = 0; i < heap.count; ++i)
        if (indices[i] == p) {
            g = i;
            break;
        }
    if (g < 0) {
        g = 0;
        for (int i = 1; i < heap.count; ++i)
            if (dist2[i] > dist2[g]) g = i;
    }
    // The last entry fills the gap, which can break the heap order; callers must treat the rest as
    // unordered.
    indices[g] = indices[heap.count - 1];
    dist2[g] = dist2[heap.count - 1];
    return heap.count - 1;
}

namespace {

// The upper bound keeps k + 1, at most 65, within the kNeighbourRoom arrays.
int clampK(int k) { return std::clamp(k, 3, kMaxNeighbours); }

}  // namespace

bool measureDensityConfidence(const std::vector<float>& points, int k, std::vector<float>& out,
                              CancelProgress* control, std::string* err)
{
    k = clampK(k);
    out.clear();
    storeProgress(control, 0.0f);
    KdTree tree;
    if (!buildNeighbourTree(points, k, tree, control, err)) return false;
    storeProgress(control, 0.1f);
    const std::size_t n = points.size() / 3;
    std::vector<float> spacing(n, 0.0f);
    const bool pass1 = forEachNeighbourhood(tree, k, 0.45f, 0.10f, control, [&](int p, int*, float* d2, int m) {
        double sum = 0;
        for (int j = 0; j < m; ++j) sum += std::sqrt(double(d2[j]));
        spacing[std::size_t(p)] = m ? float(sum / m) : 0.0f;
    });
    // Pass two must not start on a partly filled spacing.
    if (!neighbourPassDone(pass1, out, control, err)) return false;
    out.assign(n, 0.0f);
    const bool pass2 = forEachNeighbourhood(tree, k, 0.45f, 0.55f, control, [&](int p, int* idx, float*, int m) {
        if (m < 1) {
            out[std::size_t(p)] = 0.0f;
            return;
        }
        float scratch[kNeighbourRoom];
        for (int j = 0; j < m; ++j) scratch[j] = spacing[std::size_t(idx[j])];
        std::nth_element(scratch, scratch + m / 2, scratch + m);
        const float median = scratch[m / 2];
        const float s = spacing[std::size_t(p)];
        const float hi = std::max(median, s);
        // A spacing of 0.05 against a median of 0.02 scores 0.4, and so does the reverse. When
        // both are 0 the score is 1 instead of a division by zero.
        out[std::size_t(p)] = hi > 0 ? std::min(median, s) / hi : 1.0f;
    });
    if (!neighbourPassDone(pass2, out, control, err)) return false;
    storeProgress(control, 1.0f);
    return true;
}

bool measureNormalConfidence(const std::vector<float>& points, const std::vector<float>& normals, int k,
                             std::vector<float>& out, CancelProgress* control, std::string* err)
{
    k = clampK(k);
    out.clear();
    if (normals.size() != points.size()) return refuse(err, "the normals do not match the points");
    storeProgress(control, 0.0f);
    KdTree tree;
    if (!buildNeighbourTree(points, k, tree, control, err)) return false;
    storeProgress(control, 0.15f);
    out.assign(points.size() / 3, 0.0f);
    const bool ok = forEachNeighbourhood(tree, k, 0.85f, 0.15f, control, [&](int p, int* idx, float*, int m) {
        if (m < 1) return;
        const float* np = normals.data() + std::size_t(p) * 3;
        double sum = 0;
        for (int j = 0; j < m; ++j) {
            const float* nq = normals.data() + std::size_t(idx[j]) * 3;
            // The absolute value lets normals of opposite sign agree, so inconsistent orientation
            // costs nothing.
            sum += std::fabs(double(nq[0]) * np[0] + double(nq[1]) * np[1] + double(nq[2]) * np[2]);
        }
        // Maps the mean |cosine| from 0.5..1 onto 0..1: 0.9 gives 0.8, and 0.5 or less gives 0.
        out[std::size_t(p)] = float(std::clamp(2 * sum / m - 1, 0.0, 1.0));
    });
    if (!neighbourPassDone(ok, out, control, err)) return false;
    storeProgress(control, 1.0f);
    return true;
}

}  // namespace zelt
