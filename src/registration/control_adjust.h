#pragma once
// Moves the clouds of a registered block onto surveyed control points, bending the block's pairwise connections
// as little as their accuracy allows.
#include "registration/control_adjust_records.h"
#include "registration/pose_graph.h"

#include <vector>

namespace zelt {

bool adjustToControlPoints(std::vector<pg::Node>& nodes, std::vector<pg::Edge>& edges,
                           std::vector<ControlObservation>& observations, const ControlAdjustOptions& options,
                           ControlAdjustReport* report);

}  // namespace zelt
