#pragma once
// Complex surfaces: patches of touching voxels among the points no flat group took, kept when their normals
// spread enough (the middle eigenvalue of the mean n n^T): columns, edges, corners and objects.
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/features/chunked_loop.h"

namespace zelt {

enum ComplexSurfaceKind : int { CornerOrObject = 0, Vertical = 1, Edge = 2 };

struct ComplexSurface {
    std::uint32_t pointCount = 0;
    std::uint32_t voxelCount = 0;
    float centroid[3] = {0, 0, 0};
    float boxMin[3] = {0, 0, 0};
    float boxMax[3] = {0, 0, 0};
    float eigenvalues[3] = {0, 0, 0};  // of the normal tensor, largest first; the middle one is the spread
    float axis[3] = {0, 0, 0};         // the direction the normals vary least along
    int kind = CornerOrObject;
};

// The name of a kind as the panel shows it (kind held to 0..2).
const char* complexKindName(int kind);

// voxel at least 0.005, minPoints at least 10, maxSurfaces 1..250. Voxels are counted from the candidates' lowest
// corner, 2^21 a side; points beyond that are left out (254) and counted in *outOfRange when given. False with
// "no candidate points" or "cancelled".
bool findComplexSurfaces(const std::vector<float>& positions, const std::vector<float>& normals, float voxel,
                         std::uint64_t minPoints, float minSpread, int maxSurfaces, std::vector<std::uint8_t>& labels,
                         std::vector<ComplexSurface>& surfaces, CancelProgress* control, std::string* err,
                         std::uint64_t* outOfRange = nullptr);

}  // namespace zelt
