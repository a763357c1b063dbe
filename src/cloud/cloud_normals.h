#pragma once
// Normals of a point cloud estimated from its neighbourhoods: for each point the direction of least spread
// of its nearest neighbours (the smallest eigenvector of their covariance). The sign is not decided here.
#include <array>
#include <vector>

namespace zelt {

using PointXYZ = std::array<float, 3>;

// One unit normal a point; a point with a non-finite coordinate, or without enough finite neighbours, gets
// (0, 0, 0). Non-finite points are left out of every neighbourhood.
std::vector<PointXYZ> estimateNormals(const std::vector<PointXYZ>& points, int neighbours);

}  // namespace zelt
