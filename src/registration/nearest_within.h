#pragma once
// The nearest point of a k-d tree within a distance. The search starts from a bound just above that distance,
// so a query far from every point prunes at once instead of visiting most of the tree; points farther than the
// bound are not found.
#include <cmath>
#include <limits>

#include "cloud/features/kd_tree.h"

namespace zelt {

// True with the nearest point's index and squared distance when one lies within sqrt(maxDist2).
inline bool nearestWithin(const KdTree& tree, const float* query, float maxDist2, int& index, float& dist2)
{
    index = -1;
    dist2 = std::nextafter(maxDist2, std::numeric_limits<float>::infinity());
    KnnHeap heap{1, 1, &index, &dist2};  // a full heap of one: the bound acts as the farthest entry
    if (tree.nodes.empty()) return false;
    tree.knn(0, query, 1, heap);
    return index >= 0 && dist2 <= maxDist2;
}

}  // namespace zelt
