#include "cloud/array_normals.h"

#include <algorithm>
#include <cmath>

#include "cloud/eigen_sym3.h"
#include "cloud/neighbour_measures.h"
#include "core/refusal.h"

namespace zelt {

bool estimateArrayNormals(const std::vector<float>& positions, int k, bool orientToViewpoint, const double* viewpoint,
                          std::vector<float>& normals, CancelProgress* control, std::string* err)
{
    k = std::clamp(k, 5, kMaxNeighbours);
    normals.clear();
    const std::uint64_t n = positions.size() / 3;
    if (!checkNeighbourCount(n, k, err)) return false;
    KdTree tree;
    tree.build(positions.data(), int(n), control);
    if (cancelRequested(control)) return refuse(err, "cancelled");
    normals.assign(n * 3, 0.0f);
    const bool toView = orientToViewpoint && viewpoint;
    const bool ok = parallelChunked(n, 4096, [&](std::uint64_t first, std::uint64_t last) {
        if (cancelRequested(control)) return;
        int idx[kNeighbourRoom];
        float d2[kNeighbourRoom];
        for (std::uint64_t i = first; i < last; ++i) {
            const int p = tree.order[i];
            const int m = pointNeighbours(tree, p, k, idx, d2);
            idx[m] = p;
            const int count = m + 1;
            double mean[3] = {0, 0, 0};
            for (int j = 0; j < count; ++j)
                for (int a = 0; a < 3; ++a) mean[a] += positions[std::size_t(idx[j]) * 3 + std::size_t(a)];
            for (double& c : mean) c /= count;
            double s[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
            for (int j = 0; j < count; ++j) {
                const float* q = positions.data() + std::size_t(idx[j]) * 3;
                const double d[3] = {q[0] - mean[0], q[1] - mean[1], q[2] - mean[2]};
                for (int r = 0; r < 3; ++r)
                    for (int c = r; c < 3; ++c) s[r * 3 + c] += d[r] * d[c];
            }
            s[3] = s[1];
            s[6] = s[2];
            s[7] = s[5];
            double values[3], vectors[9];
            eigenSym3(s, values, vectors);
            const int e = smallestEigenIndex(values);
            double v[3] = {vectors[e], vectors[3 + e], vectors[6 + e]};
            const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (len < 1e-12) continue;
            for (double& c : v) c /= len;
            const float* pp = positions.data() + std::size_t(p) * 3;
            const double facing = toView ? (viewpoint[0] - pp[0]) * v[0] + (viewpoint[1] - pp[1]) * v[1] +
                                               (viewpoint[2] - pp[2]) * v[2]
                                         : v[2];
            const double sign = facing >= 0 ? 1.0 : -1.0;
            for (int a = 0; a < 3; ++a) normals[std::size_t(p) * 3 + std::size_t(a)] = float(sign * v[a]);
        }
    }, 1.0f, 0.0f, control);
    if (!ok) {
        normals.clear();
        return refuse(err, kWorkerStartFailed);
    }
    if (cancelRequested(control)) {
        normals.clear();
        return refuse(err, "cancelled");
    }
    return true;
}

}  // namespace zelt
