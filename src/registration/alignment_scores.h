#pragma once
// The two scores every stage of the pairwise registration judges a pose by: how much of the moving cloud lands
// near the reference (and how tightly), and how much of it the pose puts into space the other scanner saw empty.
#include <array>
#include <cstdint>
#include <vector>

#include "registration/cloud_stats.h"
#include "registration/rigid_pose.h"

namespace zelt {

class KdTree;

struct OverlapScore {
    std::int32_t inliers = 0;
    double rmse = 0;
    double fraction = 0;
    std::int32_t samples = 0;
};

// Samples at most about maxSamples moving points, moves them by the pose and counts those whose nearest reference
// point lies within maxDistance.
OverlapScore overlapScore(const KdTree& reference, const std::vector<float>& moving, const RigidPose& pose,
                          double maxDistance, std::int64_t maxSamples);
// Share of the tested sample points that the pose puts in front of what the sphere's scanner saw, by more than
// margin; 0 for a sphere that is not centred.
double rangeSphereViolation(const RangeSphere& sphere, const std::vector<float>& xyz, const RigidPose& pose,
                            double margin, std::int64_t maxSamples);
// Of the sampled moving points (at most about maxSamples) that the pose lands within maxDistance of a reference
// point, the share on a surface the two scanners see from opposite sides: the plane through the reference's
// `neighbours` points nearest there has the reference scanner on one side and the moved moving scanner on the
// other, each at least 0.5 m off it. Two rooms laid wall to wall, each scanner seeing only its own face of the
// wall, overlap so; a surface both scanners saw is seen from one side. 0 when no point lands.
double opposedFaceShare(const KdTree& referenceTree, const std::vector<float>& reference,
                        const std::vector<float>& moving, const RigidPose& pose,
                        const std::array<double, 3>& referenceScanner, const std::array<double, 3>& movingScanner,
                        double maxDistance, std::int64_t maxSamples, int neighbours = 12);
// Nearest range seen in the 3 x 3 bins around the direction of (x, y, z); 1e30 where nothing was seen.
float rangeSphereRange(const RangeSphere& sphere, float x, float y, float z);

}  // namespace zelt
