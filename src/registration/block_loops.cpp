/*
 * Revises the pair verdicts once the edges hold their candidate solutions. loopCheck lets
 * solutions vote for each other through triangles of scans, copies each edge's winner into its
 * top-level fields and recounts the accepted edges. siteCheck compares the RMSE of the accepted
 * edges and lowers that same counter once per withdrawal, so it needs a current count.
 */
#include "registration/block_loops.h"

#include <algorithm>
#include <cmath>

#include "registration/block_starts.h"

namespace zelt {

namespace {

constexpr double kDegPerRad = 180.0 / 3.14159265358979323846;

}  // namespace

void loopCheck(BlockSearchState& state, BlockSearchReport& report)
{
    std::vector<PairEdge>& edges = state.edges;
    const SearchParams& p = state.params;
    const EdgeIndex index = indexEdgesWithSolutions(edges);
    for (const auto& [key, st] : index) {
        const auto [s, t] = key;
        // The closing error is measured at t's station, because a small rotation error can move a
        // distant frame origin far and say little about the scan itself.
        const auto station = stationPosition(state.scans[std::size_t(t)], state.maps[std::size_t(t)]);
        // With s < m < t a triangle is visited once, from its outer edge: scans 2, 5 and 9 are met
        // at key (2, 9) with m = 5.
        for (std::int32_t m = s + 1; m < t; ++m) {
            const auto sm = index.find({s, m}), mt = index.find({m, t});
            if (sm == index.end() || mt == index.end()) continue;
            ++report.loops;
            PairEdge &esm = edges[sm->second], &emt = edges[mt->second], &est = edges[st];
            for (std::size_t i = 0; i < esm.solutions.size(); ++i)
                for (std::size_t j = 0; j < emt.solutions.size(); ++j)
                    for (std::size_t k = 0; k < est.solutions.size(); ++k) {
                        // From t through m to s, then back to t by the direct edge; consistent
                        // solutions give nearly the identity.
                        const Pose4 loop = poseMultiply(poseInverse(edgePoseToward(est, k, t, s)),
                                                        poseMultiply(edgePoseToward(esm, i, m, s), edgePoseToward(emt, j, t, m)));
                        if (pointDistance(transformPoint(loop, station), station) > p.loopMaxDistance ||
                            poseAngle(loop) * kDegPerRad > p.loopMaxAngle)
                            continue;
                        ++esm.solutions[i].support;
                        ++emt.solutions[j].support;
                        ++est.solutions[k].support;
                    }
        }
    }
    for (PairEdge& e : edges) {
        if (e.solutions.empty()) continue;
        // Support outranks RMSE: two loops at 0.03 beat one loop at 0.01, and RMSE only breaks
        // ties.
        const auto best = std::min_element(e.solutions.begin(), e.solutions.end(), [](const EdgeSolution& x, const EdgeSolution& y) {
            return x.support != y.support ? x.support > y.support : x.result.rmse < y.result.rmse;
        });
        e.hypothesis = best->hypothesis;
        e.pose = best->pose;
        e.result = best->result;
        e.stationDistance = best->stationDistance;
        e.freeSpaceMax = best->freeSpaceMax;
        e.freeSpaceA = best->freeSpaceA;
        e.freeSpaceB = best->freeSpaceB;
        if (best->hypothesis >= 0 && std::size_t(best->hypothesis) < e.hypotheses.size()) {
            const PairHypothesis& h = e.hypotheses[std::size_t(best->hypothesis)];
            e.mapPose = h.mapPose;
            e.mapScore = h.mapScore;
            e.wallOverlap = h.wallOverlap;
        }
        e.support = best->support;
        e.confirmed = best->support >= 1;
        // Unmeasured colour is -2, so the test below -1.5 spares edges that have none.
        const double colour = best->result.tagCorrelation;
        if (e.confirmed) {
            e.accepted = true;
            e.reason.clear();
            ++report.loopConfirmed;
        } else if (colour < -1.5 || colour >= p.minUnconfirmedColour) {
            ++report.acceptedUnlooped;
        } else {
            e.accepted = false;
            e.reason = "unconfirmed";
            ++report.unconfirmed;
        }
    }
    // Verdicts may have changed both ways above, so the counter is rebuilt.
    int accepted = 0;
    for (const PairEdge& e : edges) accepted += e.accepted;
    state.acceptedPairs.store(accepted);
}

void siteCheck(BlockSearchState& state)
{
    std::vector<double> rmses;
    for (const PairEdge& e : state.edges)
        if (e.accepted) rmses.push_back(e.result.rmse);
    if (rmses.size() < 5) return;
    std::sort(rmses.begin(), rmses.end());
    // Integer division: 5 to 9 edges give index 0, the lowest RMSE, and 40 give index 4.
    const double site = rmses[rmses.size() / 10];
    for (PairEdge& e : state.edges)
        if (e.accepted && e.result.rmse > site * state.params.siteRmseFactor) {
            e.accepted = false;
            e.reason = "rmse above the site's";
            state.acceptedPairs.fetch_sub(1);
        }
}

}  // namespace zelt
