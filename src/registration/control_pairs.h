#pragma once
// The closed-form transform (optionally with one scale) carrying picked points onto their surveyed coordinates.
#include "registration/control_pair_records.h"
#include "registration/rigid_maps.h"

namespace zelt {

// The fit's transform as a matrix, for the solvers that carry poses by it.
Pose4d controlPairTransform(const ControlPairResult& result);

// Rotation maximising sum dB . R dA for the cross matrix K = sum dA dB^T (unit quaternions).
Eigen::Matrix3d hornRotation(const Eigen::Matrix3d& k);

}  // namespace zelt
