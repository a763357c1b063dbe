#pragma once
// Baking a pose change into a cloud: the float points, the kept positions of filter-hidden points, the
// bounds, the loaded node cubes and spacings, and the normals move with the change, so the cloud draws in
// place without a GPU transform. Hidden (NaN) points stay hidden; their kept positions move instead.
#include "cloud/cloud_pose.h"
#include "cloud/loaded_octree.h"

namespace zelt {

struct CloudBakeResult {
    bool tilted = false;  // the change turns the cloud's up axis by more than half a degree
};

// change is column-major; its upper 3x4 is applied as floats. Work over the points runs in parallel chunks
// of at least 65,536 items and is joined before returning.
CloudBakeResult bakeCloudChange(LoadedOctree& cloud, const PoseMatrix& change);

// Whether every element of a pose is within 1e-12 of the identity.
bool poseIsIdentity(const PoseMatrix& pose, double tolerance = 1e-12);
PoseMatrix inversePose(const PoseMatrix& pose);

}  // namespace zelt
