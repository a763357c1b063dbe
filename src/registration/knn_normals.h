#pragma once
// Normals of the pairwise registration: the plane through each point's k nearest neighbours, turned toward a
// viewpoint (the scanner, at the origin of a scanner-centred cloud).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelt {

class KdTree;

struct KnnNormalsJob {
    std::int32_t k = 16;
    const std::vector<float>* points = nullptr;
    const KdTree* tree = nullptr;  // built over *points
    std::vector<float>* normals = nullptr;  // 3 floats a point; sized (zeros) by the caller
    std::array<double, 3> viewpoint{0, 0, 0};
};

// Writes every normal of the first `count` points; (0, 0, 1) where at most two neighbours were found.
void estimateNormalsKnn(std::size_t count, const KnnNormalsJob& job);

// The unit normal (either way round) of the plane through the k points of `xyz` (indexed by `tree`) nearest to
// `query`; false where at most two neighbours were found or they span no plane.
bool planeNormalNear(const KdTree& tree, const std::vector<float>& xyz, const float* query, int k, double normal[3]);

}  // namespace zelt
