#pragma once
// A pose in plan for the registration's tests: a turn about the vertical (degrees) and a shift.
#include <cmath>

#include "cloud/cloud_pose.h"

namespace zelt::test {

inline PoseMatrix poseAt(double x, double y, double yawDeg)
{
    const double a = yawDeg * M_PI / 180;
    PoseMatrix m = kIdentityPose;
    m[0] = std::cos(a);
    m[1] = std::sin(a);
    m[4] = -std::sin(a);
    m[5] = std::cos(a);
    m[12] = x;
    m[13] = y;
    return m;
}

}  // namespace zelt::test
