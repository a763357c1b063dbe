#pragma once
// The pose-graph solve's inputs as Solve poses and Register and solve hand them over: the picked open clouds as
// nodes (with the slots they came from), the settings, and with "Use control points" the surveyed points and the
// Control points panel's accuracies and blunder choice.
#include <vector>

#include "registration/pose_graph_driver.h"

namespace zelt {

struct RegistrationPart;

PoseGraphInputs poseGraphInputs(const RegistrationPart& part, std::vector<int>& slots);

}  // namespace zelt
