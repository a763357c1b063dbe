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

// The stations of a solve and the used pairs between them.
struct UsedPairs {
    std::vector<std::vector<std::size_t>> touching;  // per station: its used pairs
    std::vector<std::array<std::size_t, 2>> ends;    // per used pair: its two stations
};

UsedPairs usedPairs(const PoseGraphInputs& in, const std::vector<RegPair>& pairs)
{
    const std::map<std::uint64_t, std::size_t> at = cloudIndices(in);
    UsedPairs g;
    g.touching.resize(in.clouds.size());
    g.ends.resize(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const auto a = at.find(pairs[k].A), b = at.find(pairs[k].B);
        if (!pairs[k].used || a == at.end() || b == at.end() || a->second == b->second) continue;
        g.touching[a->second].push_back(k);
        g.touching[b->second].push_back(k);
        g.ends[k] = {a->second, b->second};
    }
    return g;
}

std::size_t otherEnd(const UsedPairs& g, std::size_t k, std::size_t station)
{
    return g.ends[k][0] == station ? g.ends[k][1] : g.ends[k][0];
}

// How many of the used pairs are the only join between their two sides, no loop running through them, with the
// pairs `left` marks left out.
std::size_t bridgesWithout(const UsedPairs& g, const std::vector<std::uint8_t>& left)
{
    const std::size_t n = g.touching.size(), none = std::size_t(-1);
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
            if (s.at < g.touching[s.station].size()) {
                const std::size_t k = g.touching[s.station][s.at++];
                if (left[k] || k == s.via) continue;
                const std::size_t v = otherEnd(g, k, s.station);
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

// The stations the used pairs join to a fixed cloud, without the pairs `left` marks.
std::vector<std::uint8_t> joinedToAFixedCloud(const PoseGraphInputs& in, const UsedPairs& g,
                                              const std::vector<std::uint8_t>& left)
{
    const std::size_t n = g.touching.size();
    std::vector<std::uint8_t> seen(n, 0);
    std::deque<std::size_t> queue;
    for (std::size_t i = 0; i < n; ++i)
        if (in.clouds[i].fixed) seen[i] = 1, queue.push_back(i);
    while (!queue.empty()) {
        const std::size_t u = queue.front();
        queue.pop_front();
        for (const std::size_t k : g.touching[u]) {
            const std::size_t v = otherEnd(g, k, u);
            if (!left[k] && !seen[v]) seen[v] = 1, queue.push_back(v);
        }
    }
    return seen;
}

// Marks the stations within kLoopsApartHops used pairs of the two of pair k.
void markNear(const UsedPairs& g, std::size_t k, std::vector<std::uint8_t>& near)
{
    std::vector<std::size_t> hops(g.touching.size(), std::size_t(-1));
    std::deque<std::size_t> queue;
    for (const std::size_t s : g.ends[k]) hops[s] = 0, near[s] = 1, queue.push_back(s);
    while (!queue.empty()) {
        const std::size_t u = queue.front();
        queue.pop_front();
        if (hops[u] == kLoopsApartHops) continue;
        for (const std::size_t e : g.touching[u]) {
            const std::size_t v = otherEnd(g, e, u);
            if (hops[v] != std::size_t(-1)) continue;
            hops[v] = hops[u] + 1;
            near[v] = 1;
            queue.push_back(v);
        }
    }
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

std::vector<std::size_t> pairsOffTheLoopsApart(const PoseGraphInputs& in, const std::vector<RegPair>& pairs,
                                               const PoseGraphOutcome& out, std::size_t most)
{
    const std::vector<double> off = pairsOffInSigmas(in, pairs, out);
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < pairs.size(); ++k)
        if (off[k] > kOffTheLoopsSigmas) order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&off](std::size_t a, std::size_t b) { return off[a] > off[b]; });
    std::vector<std::size_t> picked;
    if (order.empty() || most == 0) return picked;
    const UsedPairs g = usedPairs(in, pairs);
    std::vector<std::uint8_t> left(pairs.size(), 0), near(g.touching.size(), 0);
    const auto held = [&](std::size_t station) {
        std::size_t count = 0;
        for (const std::size_t k : g.touching[station]) count += !left[k];
        return count;
    };
    const std::vector<std::uint8_t> joined = joinedToAFixedCloud(in, g, left);
    // A pair left out must leave every other pair on a loop that was on one: else the wing past the pair that is
    // left alone hangs on it, whatever its fit's error, and no loop tells that error any more (a doorway pair
    // 2.5 cm off, the loops' disagreement laid on the two pairs beside it, carried a room's wing off unseen).
    std::size_t bridges = bridgesWithout(g, left);
    for (const std::size_t k : order) {
        const std::size_t a = g.ends[k][0], b = g.ends[k][1];
        if (near[a] || near[b] || held(a) < 3 || held(b) < 3) continue;
        left[k] = 1;
        const std::size_t bridgesNow = bridgesWithout(g, left);
        if (bridgesNow > bridges || joinedToAFixedCloud(in, g, left) != joined) {
            left[k] = 0;
            continue;
        }
        bridges = bridgesNow;
        picked.push_back(k);
        if (picked.size() == most) break;
        markNear(g, k, near);
    }
    return picked;
}

std::int32_t pairFarthestOffTheLoops(const PoseGraphInputs& in, const std::vector<RegPair>& pairs,
                                     const PoseGraphOutcome& out)
{
    const std::vector<std::size_t> farthest = pairsOffTheLoopsApart(in, pairs, out, 1);
    return farthest.empty() ? -1 : std::int32_t(farthest.front());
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
    const std::size_t most = used / kUsedPairsPerLeftOut;
    while (went.size() < most) {
        std::vector<std::size_t> batch = pairsOffTheLoopsApart(in, judged, judging, most - went.size());
        if (batch.empty()) break;
        const std::vector<RegPair> before = judged;
        PoseGraphOutcome solved;
        for (const std::size_t k : batch) left[k] = 1;
        solve(without, judged, solved);
        if (!solved.ok && batch.size() > 1) {
            // Without the farthest alone, as one at a time would have gone.
            for (const std::size_t k : batch) left[k] = 0;
            batch.resize(1);
            left[batch.front()] = 1;
            judged = before;
            solve(without, judged, solved);
        }
        if (!solved.ok) {
            judged = before;
            left[batch.front()] = 0;
            break;
        }
        judging = std::move(solved);
        went.insert(went.end(), batch.begin(), batch.end());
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
