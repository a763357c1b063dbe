#pragma once
// How far a solve leaves the stations of a pair it used from where the pair's own fit puts them. A pair fitted
// from where its two scans lay measures one relative to the other to a few millimetres; a solve that also took
// pairs to scans laid metres wrong pulls the true ones off by centimetres, and every pair between two true ones
// then disagrees with the solved poses by that much, although each station still fits its neighbours' free space.
// Measured at the scanners (not at the frames' origin, which may lie far from the site).
#include <array>
#include <cstdint>
#include <vector>

#include "registration/reg_pair.h"

namespace zelt {

struct PairDisagreement {
    double metres = 0;   // the larger of the two stations' distances from where the pair puts them
    double degrees = 0;  // the turn between the pair's relative pose and the solved one
};

// poseA, poseB: the solved poses (frame to scene); relPose: the pair's fit, B's frame in A's; placeA, placeB: the
// two scanners in the scene.
PairDisagreement solvedPairDisagreement(const PoseMatrix& poseA, const PoseMatrix& poseB, const PoseMatrix& relPose,
                                        const std::array<double, 3>& placeA, const std::array<double, 3>& placeB);

// How far the solve leaves B off where A and the pair put it, as a pair's spread counts it (placement_spread.h):
// the shift at B's scanner (metres) and the turn (degrees); levelled, only the turn about the vertical, which is
// all a levelled fit measures.
PairDisagreement solvedPairMisfit(const PoseMatrix& poseA, const PoseMatrix& poseB, const PoseMatrix& relPose,
                                  const std::array<double, 3>& placeB, bool levelled);

// True when the solve leaves the pair apart by more than a station reported solved may lie off its truth.
bool disagreesMoreThanSolved(const PairDisagreement& d);

struct SolvedPair {
    std::int32_t a = -1, b = -1;  // station indices
    PoseMatrix relPose = kIdentityPose;
};

// Per station: the index of the pair the solve disagrees with most beyond a solved station's tolerance, -1 none.
// A loose pair on a loop disagrees with a solve that placed both its stations right, since the loop's other
// pairs held them: so the pairs that agree join the stations into groups, and only a station outside every
// group holding a reference station is named, by its own disagreeing pair (the station of a bad pair that its
// group holds where it belongs is not blamed alike). The rest of such a group is placed only through the named
// ones. Pairs naming a station outside the lists, or one marked in `skip` (a station already suspect pins
// nobody), are not evidence.
std::vector<std::int32_t> stationsOffTheirPairs(const std::vector<PoseMatrix>& poses,
                                                const std::vector<std::array<double, 3>>& places,
                                                const std::vector<std::uint8_t>& reference,
                                                const std::vector<std::uint8_t>& skip,
                                                const std::vector<SolvedPair>& pairs,
                                                std::vector<PairDisagreement>* worst = nullptr);

}  // namespace zelt
