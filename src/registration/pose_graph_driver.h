#pragma once
// The solve of a registration job: every accepted pair an edge, the fixed cloud pinned, all poses placed by the
// pose graph, then (with control points) carried onto the surveyed points and adjusted to them with the edges.
// Plain data in, plain data out: the caller applies the poses to its clouds with its undo steps.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/length_text.h"
#include "registration/reg_pair.h"
#include "registration/reg_settings.h"

namespace zelt {

struct SolveCloud {
    std::uint64_t id = 0;
    PoseMatrix pose = kIdentityPose;
    bool fixed = false;   // the job's fixed cloud, or a cloud whose Transform is locked
    bool locked = false;  // its Transform is locked
    bool hasStation = false;
    std::array<double, 3> station{0, 0, 0};  // in the cloud's own frame
};

struct SolvePick {
    std::int32_t cloud = -1;  // index into the solve's clouds
    std::array<double, 3> local{0, 0, 0};
};

// A control point in use with its surveyed position (frame coordinates) and its picks in the job's clouds.
struct SolveControlPoint {
    std::array<double, 3> target{0, 0, 0};
    std::vector<SolvePick> picks;
};

struct PoseGraphInputs {
    std::vector<SolveCloud> clouds;
    const RegSettings* settings = nullptr;
    bool useGravity = true;
    std::int32_t passCounter = 0;
    std::function<bool(const RegPair&)> accepted;
    std::vector<SolveControlPoint> controlPoints;
    double sigmaH = 0.02, sigmaV = 0.04, sigmaLink = 0.01;
    bool robustControl = true;
    LengthText lengths;  // the unit the note names
    // Refuse the pairs that join groups of clouds only by fits breaking the free space (pg::refuseBreakingJoins):
    // the group is left to a hub of its own, for the caller to keep where the run found it.
    bool refuseBreakingJoins = false;
};

struct PoseGraphOutcome {
    bool ok = false;
    std::vector<PoseMatrix> poses;  // per cloud: its pose after the solve
    std::vector<bool> moves;        // per cloud: the solve moves it
    std::vector<std::int32_t> states;  // per cloud: 1 fixed, 2 solved, 3 not connected; the cluster from bit 4
    std::int32_t moved = 0;
    std::int32_t edges = 0;
    double floor = 0;  // 4 x the median RMSE of the accepted pairs
    bool controlHeld = false;
    std::string note;
};

// An edge's weight: max(fitness, 0.001) / (rmse^2 + 1e-4), times the colour agreement clamped to 0.2..1 when
// it was measured.
double pairEdgeWeight(const PairResult& r);

// Solves the job. The pairs get used / residuals / graph_dropped from the solve (a rejected pair also its
// override 0) whether or not it succeeds; the outcome's note is the solve's paragraph.
void solveRegistrationGraph(const PoseGraphInputs& in, std::vector<RegPair>& pairs, PoseGraphOutcome& out);

}  // namespace zelt
