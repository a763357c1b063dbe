#include "registration/pairs_off_their_loops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>

#include "cloud/cloud_bake.h"
#include "registration/pair_fit_spread.h"
#include "registration/reg_records.h"
#include "registration/solved_pair_disagreement.h"

namespace zelt {

namespace {

bool levelledSolve(const PoseGraphInputs& in)
{
    return in.settings && in.settings->levelledIcp() && in.useGravity && !in.settings->refineTilt;
}

std::map<std::uint64_t, std::size_t> cloudIndices(const PoseGraphInputs& in)
{
    std::map<std::uint64_t, std::size_t> at;
    for (std::size_t i = 0; i < in.clouds.size(); ++i) at.emplace(in.clouds[i].id, i);
    return at;
}

// How many of the pairs in `touching` (each station's pairs, `ends` their two stations) are the only join between
// their two sides, no loop running through them, with pair `skip` left out.
std::size_t bridgesWithout(const std::vector<std::vector<std::size_t>>& touching,
                           const std::vector<std::array<std::size_t, 2>>& ends, std::size_t skip)
{
    const std::size_t n = touching.size(), none = std::size_t(-1);
    std::vector<std::size_t> order(n, none), low(n, 0);
    std::size_t next = 0, bridges = 0;
    struct Step {
        std::size_t station, via, at;  // the pair it was reached by, and the next of its pairs to follow
    };
    for (std::size_t root = 0; root < n; ++root) {
        if (order[root] != none) continue;
        std::vector<Step> path{{root, none, 0}};
        order[root] = low[root] = next++;
        while (!path.empty()) {
            Step& s = path.back();
            if (s.at < touching[s.station].size()) {
                const std::size_t k = touching[s.station][s.at++];
                if (k == skip || k == s.via) continue;
                const std::size_t v = ends[k][0] == s.station ? ends[k][1] : ends[k][0];
                if (order[v] == none) {
                    order[v] = low[v] = next++;
                    path.push_back({v, k, 0});
                } else {
                    low[s.station] = std::min(low[s.station], order[v]);
                }
                continue;
            }
            const Step done = s;
            path.pop_back();
            if (path.empty()) break;
            const std::size_t u = path.back().station;
            low[u] = std::min(low[u], low[done.station]);
            if (low[done.station] > order[u]) ++bridges;
        }
    }
    return bridges;
}

}  // namespace

std::vector<double> pairsOffInSigmas(const PoseGraphInputs& in, const std::vector<RegPair>& pairs,
                                     const PoseGraphOutcome& out)
{
    std::vector<double> off(pairs.size(), 0);
    if (!out.ok || out.poses.size() != in.clouds.size()) return off;
    const bool levelled = levelledSolve(in);
    const std::map<std::uint64_t, std::size_t> at = cloudIndices(in);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const RegPair& p = pairs[k];
        const auto a = at.find(p.A), b = at.find(p.B);
        if (!p.used || a == at.end() || b == at.end()) continue;
        const SolveCloud &ca = in.clouds[a->second], &cb = in.clouds[b->second];
        if (!ca.hasStation || !cb.hasStation) continue;
        const PoseMatrix &poseA = out.poses[a->second], &poseB = out.poses[b->second];
        const std::array<double, 3> placeA = transformPoint(poseA, ca.station), placeB = transformPoint(poseB, cb.station);
        PairFit fit;
        fit.information = p.result.information;
        fit.matched = p.result.matched;
        fit.rmseMetres = p.result.rmse_m;
        fit.stationDistance = pointDistance(placeA, placeB);
        const PairSpreadSigma sigma = pairFitSpread(fit, levelled);
        if (!sigma.fromFit) continue;
        const PairDisagreement misfit = solvedPairMisfit(poseA, poseB, p.relPose, placeB, levelled);
        off[k] = std::max(misfit.metres / sigma.metres, misfit.degrees / sigma.degrees);
    }
    return off;
}

std::int32_t pairFarthestOffTheLoops(const PoseGraphInputs& in, const std::vector<RegPair>& pairs,
                                     const PoseGraphOutcome& out)
{
    const std::vector<double> off = pairsOffInSigmas(in, pairs, out);
    const std::map<std::uint64_t, std::size_t> at = cloudIndices(in);
    const std::size_t n = in.clouds.size();
    std::vector<std::vector<std::size_t>> touching(n);
    std::vector<std::array<std::size_t, 2>> ends(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const auto a = at.find(pairs[k].A), b = at.find(pairs[k].B);
        if (!pairs[k].used || a == at.end() || b == at.end() || a->second == b->second) continue;
        touching[a->second].push_back(k);
        touching[b->second].push_back(k);
        ends[k] = {a->second, b->second};
    }
    // Every station the used pairs join to a fixed cloud stays joined without pair `without`.
    const auto joinedWithout = [&](std::size_t without) {
        std::vector<std::uint8_t> reached(n, 0), before(n, 0);
        const auto walk = [&](std::vector<std::uint8_t>& seen, std::size_t skip) {
            std::deque<std::size_t> queue;
            for (std::size_t i = 0; i < n; ++i)
                if (in.clouds[i].fixed) seen[i] = 1, queue.push_back(i);
            while (!queue.empty()) {
                const std::size_t u = queue.front();
                queue.pop_front();
                for (const std::size_t k : touching[u]) {
                    if (k == skip) continue;
                    const std::size_t v = at.at(pairs[k].A) == u ? at.at(pairs[k].B) : at.at(pairs[k].A);
                    if (!seen[v]) seen[v] = 1, queue.push_back(v);
                }
            }
        };
        walk(before, pairs.size());
        walk(reached, without);
        return before == reached;
    };
    // A pair left out must leave every other pair on a loop that was on one: else the wing past the pair that is
    // left alone hangs on it, whatever its fit's error, and no loop tells that error any more (a doorway pair
    // 2.5 cm off, the loops' disagreement laid on the two pairs beside it, carried a room's wing off unseen).
    const std::size_t bridges = bridgesWithout(touching, ends, pairs.size());
    std::int32_t farthest = -1;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (!(off[k] > kOffTheLoopsSigmas) || (farthest >= 0 && off[k] <= off[std::size_t(farthest)])) continue;
        const std::size_t a = at.at(pairs[k].A), b = at.at(pairs[k].B);
        if (touching[a].size() < 3 || touching[b].size() < 3 || !joinedWithout(k)) continue;
        if (bridgesWithout(touching, ends, k) > bridges) continue;
        farthest = std::int32_t(k);
    }
    return farthest;
}

void solveWithoutPairsOffTheLoops(const PoseGraphSolveCall& solve, const PoseGraphInputs& in, std::vector<RegPair>& pairs,
                                  PoseGraphOutcome& out, std::vector<std::size_t>* leftOut)
{
    // The loops tell the pairs off on their own fits, before any range stretch is taken out of them: a stretch
    // measured while such pairs still bend the block carries their fits along with the wing they bend, and the
    // loops no longer tell them.
    std::vector<RegPair> judged = pairs;
    bool stretchTakenOut = false;
    for (RegPair& p : judged)
        if (pairStretchInForce(p)) p.relPose = p.stretchFitted, stretchTakenOut = true;
    std::vector<std::uint8_t> left(pairs.size(), 0);
    const std::vector<RegPair>* solving = &judged;
    PoseGraphInputs without = in;
    // The solve hands the acceptance the pairs of the list it solves themselves: each is told by its place there.
    without.accepted = [&in, &solving, &left](const RegPair& p) {
        const std::size_t k = std::size_t(&p - solving->data());
        return (k >= left.size() || !left[k]) && in.accepted(p);
    };
    PoseGraphOutcome judging;
    solve(in, judged, judging);
    std::size_t used = 0;
    for (const RegPair& p : judged) used += p.used;
    std::vector<std::size_t> went;
    for (std::size_t round = 0; round < used / kUsedPairsPerLeftOut; ++round) {
        const std::int32_t k = pairFarthestOffTheLoops(in, judged, judging);
        if (k < 0) break;
        const std::vector<RegPair> before = judged;
        PoseGraphOutcome solved;
        left[std::size_t(k)] = 1;
        solve(without, judged, solved);
        if (!solved.ok) {
            judged = before;
            left[std::size_t(k)] = 0;
            break;
        }
        judging = std::move(solved);
        went.push_back(std::size_t(k));
    }
    if (!stretchTakenOut) {
        pairs = std::move(judged);
        out = std::move(judging);
    } else {
        // The pairs as they stand, the stretch taken out of them, without those the loops told off.
        solving = &pairs;
        solve(without, pairs, out);
        if (!out.ok && !went.empty()) {
            went.clear();
            solve(in, pairs, out);
        }
    }
    if (leftOut) leftOut->insert(leftOut->end(), went.begin(), went.end());
}

}  // namespace zelt
