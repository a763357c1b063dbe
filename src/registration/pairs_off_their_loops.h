#pragma once
// A pair fitted where its two scans share little (a room seen through a doorway from the next room but one) can
// come out a few tenths of a degree off, its fit's own spread none the wider. The solve keeps it (its residual is
// inside the graph's gate) and, weighed beside the chain of short pairs around the same loop, it bends the wing
// past it by a third of its error, every station of the wing off the same way. The loops tell such a pair: the
// solve leaves it many times its fit's sigmas off, the short pairs about one.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "registration/pose_graph_driver.h"

namespace zelt {

// How many of its fit's sigmas (pair_fit_spread.h, the ranges' share included) the solve leaves a pair off, at its
// B scanner or in its turn, beyond which the loops tell it off. On the generated houses of seeds 16 and 19 with
// the scan window's defaults the pairs fitted through doorways that bent a wing 13-18 mm were left 3.6-11 sigmas
// off (their fits 0.21-0.28 deg off the truth); the short pairs they bent up to 3.6 too, so the farthest goes
// first and the rest are judged again.
constexpr double kOffTheLoopsSigmas = 3;

// The used pairs of a solve (`pairs` and `out` as `solveRegistrationGraph` leaves them), each by how many of its
// fit's sigmas the solve leaves it off; 0 for a pair not used or whose stations are not known.
std::vector<double> pairsOffInSigmas(const PoseGraphInputs& in, const std::vector<RegPair>& pairs,
                                     const PoseGraphOutcome& out);

// The index of the used pair the solve leaves farthest past kOffTheLoopsSigmas whose two stations keep two other
// used pairs each and stay joined to a fixed cloud without it, every other pair on a loop staying on one; -1 none.
std::int32_t pairFarthestOffTheLoops(const PoseGraphInputs& in, const std::vector<RegPair>& pairs,
                                     const PoseGraphOutcome& out);

// How many used pairs apart two pairs the loops tell off must lie for both to go after one solve. Leaving a pair
// out moves the stations of the loops through it: the pairs beside it that it had bent are judged again on the
// solve without it, while one this far off is judged on loops the first hardly moves. On the generated site of 402
// stations (100,000 points a station) one at a time took 45 solves and left out 44 pairs; 4 apart, 9 solves left
// out the same 44 and one more, every station within 3 mm of where one at a time put it. 2 and 8 apart each
// swapped two or three pairs near the line and moved stations up to 13-19 mm: which of those go depends on the
// order the others went in.
constexpr std::size_t kLoopsApartHops = 4;

// At most `most` of the used pairs the loops tell off, farthest first: the first as pairFarthestOffTheLoops picks
// it, each next the farthest whose stations lie more than kLoopsApartHops used pairs from those of the pairs
// before it and that the same tests let go with those pairs left out too.
std::vector<std::size_t> pairsOffTheLoopsApart(const PoseGraphInputs& in, const std::vector<RegPair>& pairs,
                                               const PoseGraphOutcome& out, std::size_t most);

using PoseGraphSolveCall = std::function<void(const PoseGraphInputs&, std::vector<RegPair>&, PoseGraphOutcome&)>;

// At most one used pair in this many is left out. On seed 19's generated house at 100,000 points a station (the
// scan window's range scale error) the loops told off six of its 24 used pairs; with four left out, a pair fitted
// 0.15 deg off between a room and the far wing's doorway, 6.7 m apart, still turned that wing 1 cm off its truth.
constexpr std::size_t kUsedPairsPerLeftOut = 3;

// Solves, then again without the pairs the loops tell off, those far apart after one solve (pairsOffTheLoopsApart),
// while there is one (one used pair in kUsedPairsPerLeftOut at most), each judged on the pairs' own fits (any
// range stretch taken out of them put back); then, where a stretch was taken out, the pairs as they stand without
// those. The pairs left out (their indices into `pairs`, in the order they went) in `leftOut`, each not used and
// without residuals. Keeps the last solve that succeeded; a solve that fails without pairs far apart is tried
// again without the farthest of them alone.
void solveWithoutPairsOffTheLoops(const PoseGraphSolveCall& solve, const PoseGraphInputs& in, std::vector<RegPair>& pairs,
                                  PoseGraphOutcome& out, std::vector<std::size_t>* leftOut = nullptr);

}  // namespace zelt
