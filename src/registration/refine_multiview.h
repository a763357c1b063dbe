#pragma once
// Multiview point-to-plane ICP: many thinned clouds refined in rounds, each free cloud fitted in turn to the
// current poses of the clouds it is connected to, until a round moves nothing more than a small step.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "registration/multiview_records.h"

namespace zelt {

struct MwParams {
    bool levelled = false;     // yaw and translation only: every cloud keeps its tilt
    std::int32_t rounds = 30;  // used as at least 1
    double gate = 0.1;         // metres: largest correspondence distance
    double huber = 0.025;      // metres; residuals above it weigh huber / |r|; <= 0: every weight 1
    double stopStep = 1e-6;    // the rounds end once a round's largest step component is under this
    double minNormalDot = 0.5; // -1 or less: no normal test
};

struct MwReport {
    double rmseBefore = 0;
    double rmseAfter = 0;
    std::uint64_t pairsBefore = 0;
    std::uint64_t pairsAfter = 0;
    std::int32_t roundsRun = 0;
    std::vector<double> cloudRmse;          // last pass, 0 for a cloud without neighbours
    std::vector<std::uint64_t> cloudPairs;  // last pass
    std::string error;
};

// A neighbour of the cloud being fitted, at the poses of the moment.
struct MwNeighbour {
    std::int32_t index = 0;
    std::array<double, 16> pose{};      // neighbour pose^-1 x cloud pose: the cloud's points into the neighbour's frame
    std::array<double, 16> neighbourPose{};
};

enum class MwPassMode { evaluate, refine };

// True when the rounds ended normally (converged or at the round limit); poses are updated in place.
bool refineMultiview(std::vector<MwCloud>& clouds, const MwParams& params, const std::atomic<std::uint8_t>* cancel,
                     std::atomic<float>* progress, MwReport* report);

// One pass over every cloud with neighbours; zeroes the three totals first.
void refinePass(std::vector<MwCloud>& clouds, const MwParams& params, MwPassMode mode, MwReport& report,
                double& squaredSum, std::uint64_t& count, double& largestStep);

// Cholesky solve of a 6 x 6 system (row-major); false when a pivot is at most 1e-18.
bool solveSpd6(const std::array<double, 36>& a, const std::array<double, 6>& b, std::array<double, 6>& x);

// Rotation by Rodrigues' formula about the origin (first order under 1e-12 rad), then the translation.
std::array<double, 16> motionFromVector(const std::array<double, 6>& x);

}  // namespace zelt
