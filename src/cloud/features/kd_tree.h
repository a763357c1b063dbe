#pragma once
// A k-d tree over a caller's array of points (3 floats a point): median split on the widest axis, leaves of at
// most 12 points, and a k-nearest-neighbour query into a caller-owned bounded max-heap. Queries only read the
// tree, so any number of threads may query one tree at once.
#include <cstdint>
#include <vector>

#include "cloud/features/chunked_loop.h"

namespace zelt {

// The result of one query in the caller's storage. While count < k the entries are in the order found; from
// count == k on they form a max-heap by dist2 (entry 0 the farthest). Never sorted.
struct KnnHeap {
    int count = 0;  // set to 0 by the caller before each query
    int k = 0;
    int* indices = nullptr;
    float* dist2 = nullptr;
};

class KdTree {
public:
    struct Node {
        float split = 0;
        int axis = -1;  // -1: a leaf
        int left = -1;
        int right = -1;
        int begin = 0;
        int end = 0;
    };

    KdTree() = default;
    KdTree(const KdTree&) = delete;
    KdTree& operator=(const KdTree&) = delete;

    // (Re)builds the tree over `count` points; returns the root's index (0). With a control whose cancel flag
    // is raised meanwhile, the remaining subtrees become leaves at once (the caller then fails with
    // "cancelled" and must not query).
    int build(const float* points, int count, const CancelProgress* control = nullptr);
    // Adds to heap the points under `node` among the k nearest to query (3 floats).
    void knn(int node, const float* query, int k, KnnHeap& heap) const;

    const float* points = nullptr;
    int count = 0;
    int leafSize = 12;
    std::vector<int> order;
    std::vector<Node> nodes;

private:
    int split(int begin, int end);
    const CancelProgress* control_ = nullptr;
};

// Median nearest-neighbour distance over at most about 3000 points of the tree's own array `xyz` (0.01 below 32
// points), at least 1e-4.
double pointSpacing(const std::vector<float>& xyz, const KdTree& tree);

}  // namespace zelt
