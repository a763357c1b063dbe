#pragma once
// Measurements of a cloud that the pairwise registration takes its voxel sizes, thresholds and free-space model
// from. Points whose cell lies outside the voxel key range (NaN, infinite or very far coordinates) fall in no
// cell: stray removal drops them and the centroids and range sphere ignore them.
#include <cstdint>
#include <vector>

#include "cloud/features/kd_tree.h"  // pointSpacing

namespace zelt {

// What a scanner saw around the origin of its cloud: the nearest range per (azimuth, elevation) bin.
struct RangeSphere {
    std::int32_t azimuthBins = 0;
    std::int32_t elevationBins = 0;
    double binDegrees = 0;
    std::vector<float> ranges;  // azimuth-major; 1e30 where nothing was seen
    bool centred = false;
};

// Diagonal of the 3rd-to-97th-percentile box (1.0 below 32 points), at least 0.001.
double robustExtent(const std::vector<float>& xyz);
// Keeps, in order, the points whose cell holds at least minCount points; returns how many were kept.
std::int32_t removeStrayPoints(const std::vector<float>& xyz, double cell, std::int32_t minCount, std::vector<float>& out);
// One point per occupied voxel, the mean of its points, in the order of each voxel's first point.
void voxelCentroids(const std::vector<float>& xyz, double voxel, std::vector<float>& out);
// Bins of about binDegrees; centred when more than 12 % of the bins saw a point.
void buildRangeSphere(RangeSphere& sphere, const std::vector<float>& xyz, double binDegrees);

}  // namespace zelt
