#pragma once
// The pose-graph solve's inputs as Solve poses and Register and solve hand them over: the picked open clouds as
// nodes (with the slots they came from), the settings, and with "Use control points" the surveyed points and the
// Control points panel's accuracies and blunder choice; and which cluster of a solve is the placed block.
#include <cstdint>
#include <vector>

#include "registration/pose_graph_driver.h"

namespace zelt {

struct RegistrationPart;

PoseGraphInputs poseGraphInputs(const RegistrationPart& part, std::vector<int>& slots);

// The cluster of the placed block in a solve's states (cloud id -> state): the fixed cloud's, or, when the solve
// joined no other cloud to the fixed one, the cluster holding the most clouds (the lower number on a tie); -1
// when the fixed cloud has no state or is not connected.
std::int32_t placedBlockCluster(const CloudMap<std::int32_t>& states, std::uint64_t fixedCloudId);
// Whether those states leave the fixed cloud a cluster of its own: the solve joined no other cloud to it. False
// when the fixed cloud has no state or is not connected.
bool fixedCloudJoinedToNone(const CloudMap<std::int32_t>& states, std::uint64_t fixedCloudId);
// Whether the placed block of those states is another cluster than the fixed cloud's: the solve joined no cloud to
// the fixed one, and the block stands where its hub held it.
bool blockApartFromTheFixedCloud(const CloudMap<std::int32_t>& states, std::uint64_t fixedCloudId);

}  // namespace zelt
