/*
 * Compares solved station poses with the relative poses their pairs measured, and names stations
 * that the solve left away from their pairs. Both measures build the scene move that would bring B
 * to where A and the pair put it; it is the identity when they agree. stationsOffTheirPairs
 * measures the usable pairs first, groups stations through the agreeing ones, and only then
 * assigns blame.
 */
#include "registration/solved_pair_disagreement.h"

#include <algorithm>
#include <cmath>

#include "cloud/cloud_bake.h"
#include "cloud/cloud_pose.h"
#include "registration/placement_spread.h"
#include "registration/reg_records.h"

namespace zelt {

PairDisagreement solvedPairDisagreement(const PoseMatrix& poseA, const PoseMatrix& poseB, const PoseMatrix& relPose,
                                        const std::array<double, 3>& placeA, const std::array<double, 3>& placeB)
{
    // The move in the scene that takes B from where the solve put it to where A and the pair put it.
    const PoseMatrix correction = multiplyPoses(multiplyPoses(poseA, relPose), inversePose(poseB));
    PairDisagreement d;
    // A turn in the correction moves the two scanners by different amounts: one degree about B's
    // scanner leaves B in place but shifts an A 10 m away by about 0.17 m. The inverse gives A's
    // shift as seen from B.
    d.metres = std::max(pointDistance(transformPoint(correction, placeB), placeB),
                        pointDistance(transformPoint(inversePose(correction), placeA), placeA));
    d.degrees = poseAngleBetweenDeg(relPose, relativePose(poseA, poseB));
    return d;
}

PairDisagreement solvedPairMisfit(const PoseMatrix& poseA, const PoseMatrix& poseB, const PoseMatrix& relPose,
                                  const std::array<double, 3>& placeB, bool levelled)
{
    const PoseMatrix correction = multiplyPoses(multiplyPoses(poseA, relPose), inversePose(poseB));
    PairDisagreement d;
    d.metres = pointDistance(transformPoint(correction, placeB), placeB);
    // The turn about the vertical of the correction (column-major: r(row, col) = m[4 col + row]).
    d.degrees = levelled ? std::abs(std::atan2(correction[1] - correction[4], correction[0] + correction[5])) * 180 / M_PI
                         : poseAngleBetweenDeg(relPose, relativePose(poseA, poseB));
    return d;
}

bool disagreesMoreThanSolved(const PairDisagreement& d)
{
    return d.metres > kSolvedWithinMetres || d.degrees > kSolvedWithinDegrees;
}

std::vector<std::int32_t> stationsOffTheirPairs(const std::vector<PoseMatrix>& poses,
                                                const std::vector<std::array<double, 3>>& places,
                                                const std::vector<std::uint8_t>& reference,
                                                const std::vector<std::uint8_t>& skip,
                                                const std::vector<SolvedPair>& pairs,
                                                std::vector<PairDisagreement>* worst)
{
    // Stations past the shortest list cannot be judged and keep -1, while the results still have
    // one entry per pose.
    const std::size_t n = std::min({poses.size(), places.size(), reference.size(), skip.size()});
    std::vector<std::int32_t> out(poses.size(), -1);
    std::vector<PairDisagreement> most(poses.size());
    const auto evidence = [&](const SolvedPair& p) {
        const auto inRange = [&](std::int32_t s) { return s >= 0 && std::size_t(s) < n; };
        return inRange(p.a) && inRange(p.b) && p.a != p.b && !skip[std::size_t(p.a)] && !skip[std::size_t(p.b)];
    };
    std::vector<PairDisagreement> apart(pairs.size());
    std::vector<std::uint8_t> disagrees(pairs.size(), 0);
    std::vector<std::size_t> group(n);
    for (std::size_t i = 0; i < n; ++i) group[i] = i;
    // Finds a group's representative, shortening the chain as it walks.
    const auto root = [&](std::size_t i) {
        while (group[i] != i) i = group[i] = group[group[i]];
        return i;
    };
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const SolvedPair& p = pairs[k];
        if (!evidence(p)) continue;
        const std::size_t a = std::size_t(p.a), b = std::size_t(p.b);
        apart[k] = solvedPairDisagreement(poses[a], poses[b], p.relPose, places[a], places[b]);
        disagrees[k] = disagreesMoreThanSolved(apart[k]);
        if (!disagrees[k]) group[root(a)] = root(b);
    }
    // Marked by root, so it must wait until the pairs have all been joined; a later join could
    // change the roots.
    std::vector<std::uint8_t> held(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (reference[i]) held[root(i)] = 1;
    // If 0 is the reference, 0-1 agrees and 1-2 does not, station 1 is held and only 2 is named.
    // Pairs that are no evidence never had their flag set, so their indices are not used here.
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (!disagrees[k]) continue;
        for (const std::int32_t station : {pairs[k].a, pairs[k].b}) {
            const std::size_t s = std::size_t(station);
            if (held[root(s)]) continue;
            // Metres alone rank the pairs, even when the turn made one disagree; the earlier pair
            // wins a tie.
            if (out[s] < 0 || apart[k].metres > most[s].metres) {
                out[s] = std::int32_t(k);
                most[s] = apart[k];
            }
        }
    }
    if (worst) *worst = most;
    return out;
}

}  // namespace zelt
