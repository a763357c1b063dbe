#pragma once
// Refine V3's samples and correspondences: sample points spread over the directions their surfaces face, each
// looked up in every connected scanner's range image (so a surface hidden from that scanner never pairs) and,
// with a reference cloud, at the nearest reference point.
#include <glm/mat4x4.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "registration/refine_range_image.h"
#include "registration/voxel_hash.h"

namespace zelt::sr {

struct Correspondence {
    std::int32_t scanA = 0;
    std::int32_t scanB = 0;  // -1: the reference
    std::array<double, 3> pointA{};
    std::array<double, 3> pointB{};
    std::array<double, 3> normal{};
    double weight = 0;
};

struct RefLevel {
    std::vector<float> points;
    std::vector<float> normals;
    VoxelHash index;
};

// What one association reads: every scan's image, pose, neighbours and samples at one level and gate.
struct AssociationInput {
    const std::vector<ScanImage>* images = nullptr;
    const std::vector<glm::dmat4>* poses = nullptr;
    const std::vector<std::vector<std::int32_t>>* neighbours = nullptr;
    const std::vector<std::vector<std::int32_t>>* samples = nullptr;
    std::int32_t level = 0;
    double gate = 0.1;
    double cosAgreement = 0.8660254037844387;
    const std::vector<RefLevel>* reference = nullptr;  // null or empty: no reference
    const Params* params = nullptr;
};

std::vector<std::int32_t> selectSamples(const ScanImage& image, std::int32_t scan, std::int32_t level,
                                        const Params& params);

// False only when cancelled; referencePoints receives the count of reference points inside the bundle's box.
bool prepareReferenceLevels(const std::vector<float>& reference, const std::vector<ScanImage>& images,
                            const Params& params, std::int32_t levelCount, Progress* progress,
                            std::vector<RefLevel>& levels, std::uint64_t& referencePoints);

void associateScans(const AssociationInput& in, std::vector<Correspondence>& out);

}  // namespace zelt::sr
