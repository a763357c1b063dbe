#pragma once
// Point-array operations every registration engine shares: thinning to one point per voxel and to a budget,
// normals from the VoxelHash neighbours, and the distance of every point to another cloud.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "registration/multiview_records.h"
#include "registration/voxel_hash.h"

namespace zelt {

// Indices (ascending) of the first visited point of each voxel, visiting about 3 x cap points, then thinned
// evenly to at most `cap`. A cap of 0 gives an empty sample.
void voxelSampleIndices(const std::vector<float>& xyz, double voxel, std::size_t cap, std::vector<std::uint32_t>& out);
void voxelSample(const std::vector<float>& xyz, double voxel, std::size_t cap, std::vector<float>& out);
// As voxelSample, with each kept point's tag (0 where tagsIn has no entry).
void voxelSampleTagged(const std::vector<float>& xyz, double voxel, std::size_t cap, std::vector<float>& out,
                       const std::vector<std::uint8_t>& tagsIn, std::vector<std::uint8_t>& tagsOut);

// One unit normal a point (sign undefined) from the neighbours within radius in `index` (built over xyz);
// (0, 0, 1) with fewer than 5 neighbours.
void estimateNormals(const std::vector<float>& xyz, const VoxelHash& index, double radius, std::vector<float>& normals);

// Turns every normal of the cloud to face the viewpoint and marks them as facing the scanner; does nothing when a
// viewpoint coordinate is NaN.
void orientNormalsToward(MwCloud& cloud, const std::array<double, 3>& viewpoint);

// Distance from each point to the nearest point of `other` within radius, -1 where none (or NaN x). A raised
// cancel stops the work at the next multiple of 4096 points; entries not reached stay -1.
void nearestDistances(const std::vector<float>& xyz, const VoxelHash& other, double radius, std::vector<float>& out,
                      const std::atomic<std::uint8_t>* cancel = nullptr);

}  // namespace zelt
