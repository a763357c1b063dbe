/*
 * Splits an index array, not the points themselves, into a tree of nested ranges, and answers
 * nearest-neighbour queries by descending it. A build fills nodes recursively, each node owning a
 * range of order; a query goes to its own side of a split first and visits the other side when
 * that could still hold something nearer. The tree reads the caller's points through a bare
 * pointer, so that array must stay alive and unmoved while queries run.
 */
#include "cloud/features/kd_tree.h"

#include <algorithm>
#include <cmath>

#include "cloud/features/cancellable_sort.h"

namespace zelt {

namespace {

// Restores the max-heap below at by swapping the larger child up; distances and indices must move
// together.
void siftDown(KnnHeap& heap, int at)
{
    const int n = heap.count;
    for (;;) {
        const int l = 2 * at + 1;
        if (l >= n) return;
        int child = l;
        if (l + 1 < n && heap.dist2[l + 1] > heap.dist2[l]) child = l + 1;
        if (!(heap.dist2[child] > heap.dist2[at])) return;
        std::swap(heap.dist2[child], heap.dist2[at]);
        std::swap(heap.indices[child], heap.indices[at]);
        at = child;
    }
}

}  // namespace

int KdTree::build(const float* pts, int n, const CancelProgress* control)
{
    points = pts;
    count = n;
    leafSize = 12;
    control_ = control;
    order.resize(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) order[std::size_t(i)] = i;
    nodes.clear();
    nodes.reserve(std::size_t(2 * (std::max(n, 0) / leafSize) + 2));
    split(0, std::max(n, 0));
    control_ = nullptr;
    return 0;
}

int KdTree::split(int begin, int end)
{
    const int index = int(nodes.size());
    // The node takes its place before its children, so the root is index 0. It is filled in later
    // through index, not a reference, because the recursion can reallocate nodes.
    nodes.push_back(Node{0, 0, 0, 0, 0, 0});
    auto leaf = [&] {
        nodes[std::size_t(index)] = Node{0, -1, -1, -1, begin, end};
        return index;
    };
    if (end - begin <= leafSize || cancelRequested(control_)) return leaf();
    float lo[3] = {1e30f, 1e30f, 1e30f};
    float hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int i = begin; i < end; ++i) {
        // The top nodes pass over millions of points: a cancel must not wait for them.
        if (cancelRequestedEvery(std::uint64_t(i), control_)) return leaf();
        const float* p = points + std::size_t(order[std::size_t(i)]) * 3;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    int axis = 0;
    if (hi[1] - lo[1] > hi[0] - lo[0]) axis = 1;
    if (hi[2] - lo[2] > std::max(hi[0] - lo[0], hi[1] - lo[1])) axis = 2;
    // More than leafSize points are left here, so both halves are non-empty. Points equal to the
    // split value may land on either side.
    const int mid = (begin + end) / 2;
    const float* base = points;
    if (!nthElementUnlessCancelled(order.begin() + begin, order.begin() + mid, order.begin() + end, control_,
                                   [base, axis](int a, int b) {
                                       return base[std::size_t(a) * 3 + axis] < base[std::size_t(b) * 3 + axis];
                                   }))
        return leaf();
    const float at = points[std::size_t(order[std::size_t(mid)]) * 3 + std::size_t(axis)];
    const int left = split(begin, mid);
    const int right = split(mid, end);
    nodes[std::size_t(index)] = Node{at, axis, left, right, begin, end};
    return index;
}

void KdTree::knn(int node, const float* q, int k, KnnHeap& heap) const
{
    for (;;) {
        const Node& nd = nodes[std::size_t(node)];
        if (nd.axis < 0) {
            for (int i = nd.begin; i < nd.end; ++i) {
                const int p = order[std::size_t(i)];
                const float* pp = points + std::size_t(p) * 3;
                const float dx = pp[0] - q[0], dy = pp[1] - q[1], dz = pp[2] - q[2];
                const float d2 = dx * dx + dy * dy + dz * dz;
                if (heap.count < k) {
                    heap.indices[heap.count] = p;
                    heap.dist2[heap.count] = d2;
                    ++heap.count;
                    // The first k entries go in unordered; once full, one bottom-up pass makes the
                    // heap, so entry 0 is the distance to beat.
                    if (heap.count == k)
                        for (int j = k / 2 - 1; j >= 0; --j) siftDown(heap, j);
                } else if (d2 < heap.dist2[0]) {
                    heap.indices[0] = p;
                    heap.dist2[0] = d2;
                    siftDown(heap, 0);
                }
            }
            return;
        }
        const float diff = q[nd.axis] - nd.split;
        const int nearChild = diff < 0 ? nd.left : nd.right;
        const int farChild = diff < 0 ? nd.right : nd.left;
        knn(nearChild, q, k, heap);
        // The far side is skipped when the splitting plane is no nearer than the farthest kept
        // point: with diff 0.5 and dist2[0] 0.2, 0.25 rules it out. An unfilled heap must look
        // there regardless.
        if (heap.count < k || heap.dist2[0] > diff * diff) {
            node = farChild;
            continue;
        }
        return;
    }
}

double pointSpacing(const std::vector<float>& xyz, const KdTree& tree)
{
    const std::size_t n = xyz.size() / 3;
    if (n < 32) return 0.01;
    // 10000 points give a stride of 3 and so 3334 queries.
    const std::size_t stride = std::max<std::size_t>(1, n / std::min<std::size_t>(n, 3000));
    std::vector<float> spacings;
    int indices[2];
    float dist2[2];
    for (std::size_t i = 0; i < n; i += stride) {
        KnnHeap heap{0, 2, indices, dist2};
        tree.knn(0, &xyz[3 * i], 2, heap);
        // Two are asked for because the point finds itself at distance 0; the larger distance is
        // its neighbour's.
        if (heap.count == 2) spacings.push_back(std::sqrt(std::max(dist2[0], dist2[1])));
    }
    if (spacings.empty()) return 0.01;
    const auto middle = spacings.begin() + spacings.size() / 2;
    std::nth_element(spacings.begin(), middle, spacings.end());
    return std::max(1e-4, double(*middle));
}

}  // namespace zelt
