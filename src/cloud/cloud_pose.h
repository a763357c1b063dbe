#pragma once
// A cloud's pose: the 4x4 matrix (column-major, translation in the fourth column) that places its local
// points in the shared frame, and its Transform: position, rotation in degrees about X, Y, Z (applied Z,
// then Y, then X) and a uniform scale, all about a pivot in local coordinates.
#include <array>

namespace zelt {

using PoseMatrix = std::array<double, 16>;  // column-major
inline constexpr PoseMatrix kIdentityPose = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct CloudTransform {
    std::array<double, 3> position{0, 0, 0};
    std::array<double, 3> rotation{0, 0, 0};  // degrees
    double scale = 1.0;
};

// T(position + pivot) Rz Ry Rx S(scale) T(-pivot); a scale below 1e-9 counts as 1e-9.
PoseMatrix poseFromTransform(const CloudTransform& transform, const std::array<double, 3>& pivot);
// The Transform whose pose about the pivot is the given pose (scale from the first row; below 1e-9 it reads 1).
CloudTransform transformFromPose(const PoseMatrix& pose, const std::array<double, 3>& pivot);
// The angles (X, Y, Z) in degrees of a rotation given row-major, inverting Rz Ry Rx.
std::array<double, 3> rotationToEulerDegrees(const std::array<double, 9>& rowMajor);
PoseMatrix multiplyPoses(const PoseMatrix& a, const PoseMatrix& b);
// The pose of b seen from a: inverse(a) * b, what a pair of the two clouds standing at a and b measures.
PoseMatrix relativePose(const PoseMatrix& a, const PoseMatrix& b);
bool poseIsFinite(const PoseMatrix& pose);

}  // namespace zelt
