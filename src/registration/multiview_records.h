#pragma once
// The per-cloud record of the multiview point-to-plane refinement: a cloud's thinned points with their normals
// and index, its pose correction and how it takes part.
#include <array>
#include <cstdint>
#include <vector>

#include "registration/voxel_hash.h"

namespace zelt {

struct MwCloud {
    std::vector<float> points;   // 3 floats a point, in the frame all clouds share
    std::vector<float> normals;  // 3 floats a point, or fewer: a point without one skips the normal test
    VoxelHash hash;              // over points
    std::array<double, 16> pose{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major, applied on the left
    bool fixed = false;
    bool normalsOriented = false;  // the normals face the cloud's scanner
    std::vector<std::int32_t> neighbours;
};

}  // namespace zelt
