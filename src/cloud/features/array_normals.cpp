/*
 * Fits a direction to each point's neighbourhood, found through a search tree, then picks one of
 * its two signs and stores it in the point's own three floats.
 */
#include "cloud/features/array_normals.h"

#include <algorithm>

#include "cloud/features/neighbour_measures.h"
#include "cloud/features/point_spread.h"
#include "core/refusal.h"

namespace zelt {

bool estimateArrayNormals(const std::vector<float>& positions, int k, bool orientToViewpoint, const double* viewpoint,
                          std::vector<float>& normals, CancelProgress* control, std::string* err)
{
    k = std::clamp(k, 5, kMaxNeighbours);
    normals.clear();
    KdTree tree;
    if (!buildNeighbourTree(positions, k, tree, control, err)) return false;
    // Starts at zero because the callback below returns early for points without a direction and
    // leaves their slot as it is.
    normals.assign(positions.size() / 3 * 3, 0.0f);
    const bool toView = orientToViewpoint && viewpoint;
    const bool ok = forEachNeighbourhood(tree, k, 1.0f, 0.0f, control, [&](int p, int* idx, float*, int m) {
        // The point joins its neighbours in the slot after the last one, so the fit sees m + 1
        // points.
        idx[m] = p;
        double mean[3], v[3];
        if (!leastSpreadDirection(positions.data(), idx, std::size_t(m + 1), mean, v)) return;
        const float* pp = positions.data() + std::size_t(p) * 3;
        const double facing = toView ? (viewpoint[0] - pp[0]) * v[0] + (viewpoint[1] - pp[1]) * v[1] +
                                           (viewpoint[2] - pp[2]) * v[2]
                                     : v[2];
        // The fit gives a line, not a side: v and -v are equally good until this picks one.
        const double sign = facing >= 0 ? 1.0 : -1.0;
        for (int a = 0; a < 3; ++a) normals[std::size_t(p) * 3 + std::size_t(a)] = float(sign * v[a]);
    });
    return neighbourPassDone(ok, normals, control, err);
}

}  // namespace zelt
