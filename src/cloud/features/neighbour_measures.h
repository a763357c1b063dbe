#pragma once
// Per-point measures of how far a cloud's points can be trusted, from their k nearest neighbours on a k-d tree:
// the density confidence (a point's spacing against its neighbours' spacings) and the normal confidence (how
// well its normal agrees with theirs), each 0 to 1 a point. Points and normals are 3 floats a point.
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/features/chunked_loop.h"
#include "cloud/features/kd_tree.h"

namespace zelt {

inline constexpr int kMaxNeighbours = 64;
inline constexpr int kNeighbourRoom = 68;

// True when n >= k + 1 and n fits 32-bit indices; else "too few points (n) for k neighbours" or "too many
// points for one pass".
bool checkNeighbourCount(std::uint64_t n, int k, std::string* err);

// Checks the count of the points (as checkNeighbourCount) and builds the tree over them; false with the refusal,
// or with "cancelled" when the cancel flag was raised meanwhile.
bool buildNeighbourTree(const std::vector<float>& points, int k, KdTree& tree, const CancelProgress* control,
                        std::string* err);
// How a pass over the neighbourhoods ends: true, or false with out cleared and the reason when its worker
// threads could not be started or the cancel flag is raised.
bool neighbourPassDone(bool started, std::vector<float>& out, const CancelProgress* control, std::string* err);

// The neighbours of point p: asks the tree for k + 1 points into the arrays (room for k + 1), takes p itself
// out (or, when more than k points coincide with it, the farthest found), and returns how many remain.
int pointNeighbours(const KdTree& tree, int p, int k, int* indices, float* dist2);

// Calls visit(p, indices, dist2, m) for every point p of the tree, in the tree's order, in parallel chunks (so
// visit writes only what belongs to p), with p's m neighbours from pointNeighbours in arrays of kNeighbourRoom.
// A chunk first looks at the cancel flag and does nothing once it is raised; progress goes from offset to
// offset + scale. False when the worker threads could not be started.
template <class Visit>
bool forEachNeighbourhood(const KdTree& tree, int k, float scale, float offset, CancelProgress* control,
                          const Visit& visit)
{
    return parallelChunked(std::uint64_t(tree.count), 4096, [&](std::uint64_t first, std::uint64_t last) {
        if (cancelRequested(control)) return;
        int indices[kNeighbourRoom];
        float dist2[kNeighbourRoom];
        for (std::uint64_t i = first; i < last; ++i) {
            const int p = tree.order[i];
            visit(p, indices, dist2, pointNeighbours(tree, p, k, indices, dist2));
        }
    }, scale, offset, control);
}

bool measureDensityConfidence(const std::vector<float>& points, int k, std::vector<float>& out,
                              CancelProgress* control, std::string* err);
bool measureNormalConfidence(const std::vector<float>& points, const std::vector<float>& normals, int k,
                             std::vector<float>& out, CancelProgress* control, std::string* err);

}  // namespace zelt
