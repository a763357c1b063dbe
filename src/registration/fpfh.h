#pragma once
// 33-bin Fast Point Feature Histograms of keypoints (neighbours are other keypoints) and the nearest-descriptor
// matching that turns them into correspondences for the RANSAC search.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "registration/pipeline_records.h"

namespace zelt {

class KdTree;

inline constexpr int kFpfhBins = 33;

// Normals of the keypoints from their k (at least 4) nearest keypoints, turned toward the viewpoint.
void estimateKeypointNormals(const std::vector<float>& keypoints, const KdTree& tree, int k,
                             const std::array<double, 3>& viewpoint, std::vector<float>& normals);
// 33 floats a keypoint from its K nearest keypoints; each 11-bin group sums to 100 unless empty.
void computeFpfh(const std::vector<float>& keypoints, const std::vector<float>& normals, const KdTree& tree, int k,
                 std::vector<float>& descriptors);
// For every query the index of the nearest other descriptor (ties: the lower index), -1 without others. A raised
// cancel stops the loop; the queries not reached keep -1.
void matchDescriptors(const std::vector<float>& query, std::size_t queryCount, const std::vector<float>& other,
                      std::size_t otherCount, std::vector<std::int32_t>& out,
                      const std::atomic<std::uint8_t>* cancel = nullptr);

struct Correspondences {
    std::vector<std::int32_t> source, reference;  // in increasing source index
};

// Mutual nearest descriptors, or all one-way matches when fewer than 12 are mutual; logs what it used.
Correspondences matchKeypoints(const std::vector<float>& sourceDescriptors, std::size_t sourceCount,
                               const std::vector<float>& referenceDescriptors, std::size_t referenceCount,
                               const RegLog& log,
                               const std::atomic<std::uint8_t>* cancel = nullptr);

}  // namespace zelt
