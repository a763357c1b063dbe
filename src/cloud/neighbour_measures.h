#pragma once
// Per-point measures of how far a cloud's points can be trusted, from their k nearest neighbours on a k-d tree:
// the density confidence (a point's spacing against its neighbours' spacings) and the normal confidence (how
// well its normal agrees with theirs), each 0 to 1 a point. Points and normals are 3 floats a point.
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/chunked_loop.h"
#include "cloud/kd_tree.h"

namespace zelt {

inline constexpr int kMaxNeighbours = 64;
inline constexpr int kNeighbourRoom = 68;

// True when n >= k + 1 and n fits 32-bit indices; else "too few points (n) for k neighbours" or "too many
// points for one pass".
bool checkNeighbourCount(std::uint64_t n, int k, std::string* err);

// The neighbours of point p: asks the tree for k + 1 points into the arrays (room for k + 1), takes p itself
// out (or, when more than k points coincide with it, the farthest found), and returns how many remain.
int pointNeighbours(const KdTree& tree, int p, int k, int* indices, float* dist2);

bool measureDensityConfidence(const std::vector<float>& points, int k, std::vector<float>& out,
                              CancelProgress* control, std::string* err);
bool measureNormalConfidence(const std::vector<float>& points, const std::vector<float>& normals, int k,
                             std::vector<float>& out, CancelProgress* control, std::string* err);

}  // namespace zelt
