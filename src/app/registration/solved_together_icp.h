#pragma once
// The ICP that fits a used pair again once a solve has laid its two clouds together: the passes' parameters for a
// pair solved together, at a gate narrower than theirs.
#include "registration/icp_cloud.h"
#include "registration/reg_records.h"

namespace zelt {

struct RegPair;
struct RegistrationPart;

// The gate of a fit from a pair's own fit once its clouds lie together. At the passes' last level (gate 0.15 m)
// the Huber width takes residuals of a few centimetres at full weight: matches across the edges of trunks, crowns
// and bushes that each scanner sees from its own side, which bias the fit by millimetres. A 5 cm gate takes them
// out (one level at the finest voxel).
constexpr double kTogetherRefitGate = 0.05;

// A pair job's parameters as the passes hand them to two clouds solved together: a fine correction, no yaw search.
RegParams solvedTogetherJobParams(const RegistrationPart& reg, const RegPair& pair);
// That job's ICP at kTogetherRefitGate.
IcpParams togetherRefitIcp(const RegParams& job);

}  // namespace zelt
