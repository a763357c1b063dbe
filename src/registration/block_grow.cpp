/*
 * Places scans into one common block, round by round, starting from an anchor or from scans that
 * already stand. In each round the waiting scans take candidate poses from their pair edges to
 * placed scans, the candidates are grouped by place, and each group is checked against a reference
 * made of placed scans nearby. The clear winners are placed and open up new edges for the next
 * round, until nothing more can be placed. At the end the pair edges are brought into line with
 * the block. The rounds object carries the shared state, and its lists are changed between the
 * parallel steps.
 */
#include "registration/block_grow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>

#include "registration/block_reference.h"
#include "registration/block_rivals.h"

namespace zelt {

namespace {

struct Cluster {
    // Where the cluster's first start puts the scan's station. It stays fixed as members join, so
    // a cluster cannot drift along a row of starts.
    std::array<double, 3> founding{};
    std::vector<std::size_t> members;  // start indices
};

// The anchor and the waiting scans; only scans with walls and a prepared sample take part.
std::int32_t chooseAnchor(BlockRounds& rounds)
{
    const BlockSearchState& state = *rounds.search;
    const std::size_t n = state.scans.size();
    std::vector<std::uint8_t> takesPart(n, 0);
    for (std::size_t i = 0; i < n; ++i) takesPart[i] = state.maps[i].hasWalls && !state.samples[i].empty();
    const std::vector<std::int32_t>& toPlace = state.params.scansToPlace;
    if (!toPlace.empty()) {
        // With an explicit list, every other scan that takes part counts as placed already, and no
        // anchor is chosen. Indices out of range are ignored.
        std::vector<std::uint8_t> listed(n, 0);
        for (const std::int32_t s : toPlace)
            if (s >= 0 && std::size_t(s) < n) listed[std::size_t(s)] = 1;
        for (std::size_t i = 0; i < n; ++i)
            if (takesPart[i]) (listed[i] ? rounds.waiting : rounds.placed)[i] = 1;
        return -1;
    }
    // A requested anchor that takes no part is replaced by the scan with the most accepted edges,
    // the lowest index winning a tie. If no scan takes part, the result is -1 and nothing waits,
    // so the rounds end at once.
    std::int32_t anchor = state.params.anchorScan;
    if (anchor < 0 || std::size_t(anchor) >= n || !takesPart[std::size_t(anchor)]) {
        anchor = -1;
        std::vector<int> accepted(n, 0);
        for (const PairEdge& e : state.edges)
            if (e.accepted) ++accepted[std::size_t(e.a)], ++accepted[std::size_t(e.b)];
        for (std::size_t i = 0; i < n; ++i)
            if (takesPart[i] && (anchor < 0 || accepted[i] > accepted[std::size_t(anchor)])) anchor = std::int32_t(i);
    }
    if (anchor < 0) return -1;
    for (std::size_t i = 0; i < n; ++i)
        if (takesPart[i]) (std::int32_t(i) == anchor ? rounds.placed : rounds.waiting)[i] = 1;
    return anchor;
}

// The 98th percentile of the distances from the station to the prepared sample, at least 3 m (5 m without one).
double scanReach(const BlockRounds& rounds, std::size_t i)
{
    const std::vector<float>& sample = rounds.search->samples[i];
    if (sample.empty()) return 5.0;
    const auto s = rounds.station(i);
    std::vector<double> d(sample.size() / 3);
    for (std::size_t k = 0; k < d.size(); ++k)
        d[k] = pointDistance(s, {sample[3 * k], sample[3 * k + 1], sample[3 * k + 2]});
    // For 500 distances this is index 490, so the farthest two percent cannot stretch the reach.
    // nth_element puts just that one value in its sorted place, which is all that is read.
    const std::size_t at = std::min(d.size() - 1, d.size() * 98 / 100);
    std::nth_element(d.begin(), d.begin() + std::ptrdiff_t(at), d.end());
    return std::max(3.0, d[at]);
}

// Offers poses for scan m from its edges to scans already placed. It runs again in each round
// while m waits, because neighbours placed since then make more of its edges usable.
void proposeStarts(BlockRounds& rounds, std::size_t m)
{
    const BlockSearchState& state = *rounds.search;
    const int kinds = state.params.startKinds;
    for (const std::size_t k : rounds.scanEdges[m]) {
        const PairEdge& edge = state.edges[k];
        const std::int32_t other = edge.a == std::int32_t(m) ? edge.b : edge.a;
        if (!rounds.placed[std::size_t(other)]) continue;
        // addBlockStart receives just the hypothesis, the kind and the pair pose as arguments, so
        // the scan, its neighbour and the direction of the edge have to be set here first.
        rounds.scan = std::int32_t(m);
        rounds.neighbour = other;
        rounds.scanIsB = edge.b == std::int32_t(m);
        rounds.stationPoint = rounds.station(m);
        rounds.freeSpaceRefused = false;
        for (const EdgeSolution& s : edge.solutions) addBlockStart(rounds, s.hypothesis, 1, s.pose);
        for (std::size_t h = 0; h < edge.hypotheses.size(); ++h) {
            const PairHypothesis& hyp = edge.hypotheses[h];
            // Set anew for each hypothesis, so that a free space refusal of one does not carry
            // over to the next.
            rounds.freeSpaceRefused = hyp.verified && !hyp.accepted && hyp.reason == "free space";
            // Kind 1 is a solution of the edge and is offered at any setting. Above 1, startKinds
            // adds refused hypotheses: kind 2 from the refined pose if it had some overlap, kind 3
            // from the map pose if it had none. Above 2 it adds kind 4, hypotheses that were never
            // verified.
            if (kinds > 1 && hyp.verified && !hyp.accepted) {
                if (hyp.overlap > 0)
                    addBlockStart(rounds, std::int32_t(h), 2, hyp.refinedPose);
                else
                    addBlockStart(rounds, std::int32_t(h), 3, hyp.mapPose);
            } else if (kinds > 2 && !hyp.verified) {
                addBlockStart(rounds, std::int32_t(h), 4, hyp.mapPose);
            }
        }
    }
}

// Takes a snapshot of a start as it stands after a check. Whether it was placed, and by what
// ratio, is not known yet; growBlock fills that in later through the start's reportRow.
StartRow rowOf(const BlockStart& s, std::int32_t round)
{
    StartRow row;
    row.scan = s.scan;
    row.neighbour = s.neighbour;
    row.hypothesis = s.hypothesis;
    row.kind = s.kind;
    row.support = s.support;
    row.memberCount = std::int32_t(s.memberCount);
    row.round = round;
    row.refinedPose = s.refinedPose;
    row.accepted = s.accepted;
    row.matchedFraction = s.result.matchedFraction;
    row.structureFraction = s.result.structureFraction;
    row.memberRmse = s.memberRmse;
    row.memberColour = s.memberColour;
    row.rmse = s.result.rmse;
    row.matched = s.matched;
    row.strongMembers = s.strongMembers;
    row.freeSpaceA = s.freeSpaceA;
    row.freeSpaceB = s.freeSpaceB;
    row.reason = s.reason;
    return row;
}

// Bt I B, B holding the rotation of `world` in both 3 x 3 diagonal blocks.
std::array<double, 36> rotateInformation(const std::array<double, 36>& info, const Pose4& world)
{
    // The pose is stored column by column, hence world[c * 4 + r]. If the rotation turns x into y,
    // out[0] takes the value of info[7], the world's y entry. Both blocks get the same rotation,
    // so the result holds whichever half of the six parameters comes first.
    double b[6][6] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) b[r][c] = b[r + 3][c + 3] = world[c * 4 + r];
    std::array<double, 36> out{};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            double sum = 0;
            for (int k = 0; k < 6; ++k)
                for (int l = 0; l < 6; ++l) sum += b[k][i] * info[std::size_t(k * 6 + l)] * b[l][j];
            out[std::size_t(i * 6 + j)] = sum;
        }
    return out;
}

// Makes every edge between placed scans agree with the block where one of its solutions does, withdraws the
// accepted ones that cannot, and gives each scan placed without an agreeing edge to its placing neighbour one.
void rewriteEdges(BlockRounds& rounds, const std::vector<std::int32_t>& placementOrder)
{
    BlockSearchState& state = *rounds.search;
    const SearchParams& p = state.params;
    for (PairEdge& e : state.edges) {
        const std::size_t a = std::size_t(e.a), b = std::size_t(e.b);
        // An edge with an end outside the block has nothing to be compared with and keeps its
        // state.
        if (!rounds.placed[a] || !rounds.placed[b]) continue;
        if (e.accepted && edgeAgreesWithBlock(rounds, e, e.pose)) {
            e.agreesWithBlock = true;
            continue;
        }
        bool adopted = false;
        // The first solution that agrees wins, so their order in the edge matters. Its pose,
        // result and free space values are copied together, so that the edge describes one
        // solution throughout.
        for (const EdgeSolution& s : e.solutions) {
            if (!edgeAgreesWithBlock(rounds, e, s.pose)) continue;
            // acceptedPairs has to follow every change of e.accepted; an edge that was accepted
            // with another pose is already counted.
            if (!e.accepted) state.acceptedPairs.fetch_add(1);
            e.hypothesis = s.hypothesis;
            e.pose = s.pose;
            e.result = s.result;
            e.stationDistance = s.stationDistance;
            e.freeSpaceMax = s.freeSpaceMax;
            e.freeSpaceA = s.freeSpaceA;
            e.freeSpaceB = s.freeSpaceB;
            // The map values are kept with the hypothesis, not the solution, so they are replaced
            // only when the index points into the list.
            if (s.hypothesis >= 0 && std::size_t(s.hypothesis) < e.hypotheses.size()) {
                const PairHypothesis& h = e.hypotheses[std::size_t(s.hypothesis)];
                e.mapPose = h.mapPose;
                e.mapScore = h.mapScore;
                e.wallOverlap = h.wallOverlap;
            }
            e.accepted = true;
            e.agreesWithBlock = true;
            e.reason.clear();
            adopted = true;
            break;
        }
        if (!adopted && e.accepted && p.rewriteDisagreeing) {
            e.accepted = false;
            e.reason = "disagrees with the block";
            state.acceptedPairs.fetch_sub(1);
        }
    }
    // Runs after the pass above, so an edge just adopted counts as a join and is not doubled.
    for (const std::int32_t scan : placementOrder) {
        const std::int32_t k = rounds.placingNeighbour[std::size_t(scan)];
        if (k < 0) continue;
        const bool joined = std::any_of(state.edges.begin(), state.edges.end(), [&](const PairEdge& e) {
            return e.accepted && e.agreesWithBlock && std::min(e.a, e.b) == std::min(k, scan) &&
                   std::max(e.a, e.b) == std::max(k, scan);
        });
        if (joined) continue;
        PairEdge e;
        e.a = k;
        e.b = scan;
        // The inverse of the neighbour's world pose times the scan's own gives the pose of the
        // scan in the neighbour's frame, matching a = neighbour and b = scan.
        e.pose = e.mapPose = poseMultiply(poseInverse(rounds.world[std::size_t(k)]), rounds.world[std::size_t(scan)]);
        e.accepted = e.createdByBlock = e.agreesWithBlock = true;
        e.hypothesis = -1;
        const std::int64_t at = rounds.placingStart[std::size_t(scan)];
        if (at >= 0) {
            const BlockStart& s = rounds.starts[std::size_t(at)];
            e.result = s.result;
            // The start was checked in the block's frame, so its transform is replaced by the
            // relative pose and its information matrix is rotated into the neighbour's frame.
            // Without this the new edge would mix two frames.
            e.result.transform = e.pose;
            e.result.rmse = s.memberRmse;
            e.result.information = rotateInformation(s.result.information, rounds.world[std::size_t(k)]);
            e.stationDistance = s.stationDistance;
        }
        state.edges.push_back(std::move(e));
        state.acceptedPairs.fetch_add(1);
    }
}

// A start refused because its reference held too little of the scan, when that reference left out the scan that
// proposed it, is checked once more against the reference of a cluster of that start alone: one cluster gathers
// every start within 10 m of its first, so in a house a room's true start from its doorway can end up checked
// against the scans of the rooms beside it, which see little of it.
void recheckAgainstOwnProposers(BlockRounds& rounds, const std::vector<std::size_t>& checked, std::int32_t round,
                                int threads, BlockSearchReport& report)
{
    BlockSearchState& state = *rounds.search;
    std::vector<std::size_t> again;
    std::vector<std::string> missing;
    for (const std::size_t s : checked) {
        if (!refusedWithoutItsProposer(rounds, rounds.starts[s])) continue;
        // Filing a cluster of one gives the start a new referenceKey, which the check below then
        // uses.
        const std::string key = fileClusterReference(rounds, std::size_t(rounds.starts[s].scan), {s});
        again.push_back(s);
        // Making the empty entry here, before the parallel build, also keeps a second start with
        // the same key from listing it twice.
        if (!rounds.references.count(key)) missing.push_back(key), rounds.references[key];
    }
    if (again.empty()) return;
    searchParallelFor(missing.size(), threads, [&](std::size_t i) { buildBlockReference(rounds, missing[i]); });
    report.referencesBuilt += std::uint32_t(missing.size());
    if (state.cancelled()) return;
    searchParallelFor(again.size(), state.verifyThreads,
                      [&](std::size_t i) { verifyBlockStart(rounds, rounds.starts[again[i]]); });
    if (state.cancelled()) return;
    char line[112];
    std::snprintf(line, sizeof line, "block round %d: %zu starts checked again with their proposers", round, again.size());
    state.note(line);
    report.startsVerified += std::uint32_t(again.size());
    // A second row is added and reportRow moves to it, so a later placement is noted on the check
    // that decided it; the first row stays as a record.
    for (const std::size_t s : again) {
        rounds.starts[s].reportRow = std::int64_t(report.startRows.size());
        report.startRows.push_back(rowOf(rounds.starts[s], round));
    }
}

}  // namespace

// Rounds the centre to 2 m cells and the radius to whole metres, so that nearly equal clusters
// with the same members share one reference. Scan 3 at (5.2, -1, 0.4) with radius 12.7 and members
// 1 and 4 gives "3|2,-1,0,12|1,4,". Taking the floor keeps the cells on both sides of zero apart,
// where cutting off decimals would merge them.
std::string blockReferenceKey(std::size_t scan, const std::array<double, 3>& centre, double radius,
                              const std::vector<std::int32_t>& members)
{
    char head[96];
    std::snprintf(head, sizeof head, "%zu|%d,%d,%d,%d|", scan, int(std::floor(centre[0] / 2)),
                  int(std::floor(centre[1] / 2)), int(std::floor(centre[2] / 2)), int(std::floor(radius)));
    std::string key = head;
    for (const std::int32_t m : members) key += std::to_string(m) + ",";
    return key;
}

// Works out which placed scans form the reference for these starts of scan e, stores that under a
// key and writes the key into each start. It builds no points. The list must not be empty, since
// the centre is a mean over it.
std::string fileClusterReference(BlockRounds& rounds, std::size_t e, const std::vector<std::size_t>& starts)
{
    const SearchParams& p = rounds.search->params;
    const auto se = rounds.station(e);
    std::array<double, 3> c{0, 0, 0};
    std::vector<std::array<double, 3>> positions;
    for (const std::size_t s : starts) {
        positions.push_back(transformPoint(rounds.starts[s].startPose, se));
        for (int k = 0; k < 3; ++k) c[std::size_t(k)] += positions.back()[std::size_t(k)];
    }
    for (double& v : c) v /= double(positions.size());
    double spread = 0;
    for (const auto& q : positions) spread = std::max(spread, pointDistance(q, c));
    // Covers the scan's reach around every start of the cluster: a spread of 4 and a reach of 20
    // give 25. The cap of 40 limits the reach part, not the spread.
    const double radius = spread + std::min(rounds.reach[e] + 1, 40.0);

    std::set<std::int32_t> proposers;
    for (const std::size_t s : starts) proposers.insert(rounds.starts[s].neighbour);
    std::vector<std::pair<double, std::int32_t>> near;
    for (std::size_t j = 0; j < rounds.placed.size(); ++j) {
        if (!rounds.placed[j]) continue;
        const double d = pointDistance(transformPoint(rounds.world[j], rounds.station(j)), c);
        // Proposers come first, the nearest of them first: by index alone, a cluster proposed by more scans
        // than a reference holds could lose the ones that see its place.
        if (proposers.count(std::int32_t(j))) {
            near.push_back({d - 1e9, std::int32_t(j)});
            continue;
        }
        // Other placed scans must stand near the cluster, while proposers are taken at any
        // distance.
        if (d <= spread + p.referenceReach) near.push_back({d, std::int32_t(j)});
    }
    std::sort(near.begin(), near.end());
    // At least one member is kept, even if maxReferences is zero or negative.
    near.resize(std::min(near.size(), std::size_t(std::max(1, p.maxReferences))));
    std::vector<std::int32_t> members;
    for (const auto& m : near) members.push_back(m.second);
    // Back in index order, so that the key depends on which scans were chosen and not on their
    // distances.
    std::sort(members.begin(), members.end());
    const std::string key = blockReferenceKey(e, c, radius, members);
    rounds.specs[key] = ReferenceSpec{c[0], c[1], c[2], radius, members};
    for (const std::size_t s : starts) rounds.starts[s].referenceKey = key;
    return key;
}

// Groups all starts of scan e by where they put its station, each joining the first cluster
// founded within 10 m. Stations at 0, 8 and 16 m on a line give two clusters: 8 joins 0, but 16 is
// too far from that founding point. Earlier starts are grouped again too, so their key can change
// once more scans are placed.
void planScanReferences(BlockRounds& rounds, std::size_t e)
{
    const auto se = rounds.station(e);
    std::vector<Cluster> clusters;
    for (const std::size_t s : rounds.scanStarts[e]) {
        const auto at = transformPoint(rounds.starts[s].startPose, se);
        auto joined = std::find_if(clusters.begin(), clusters.end(),
                                   [&](const Cluster& c) { return pointDistance(c.founding, at) < 10; });
        if (joined == clusters.end()) joined = clusters.insert(clusters.end(), Cluster{at, {}});
        joined->members.push_back(s);
    }
    for (const Cluster& cluster : clusters) fileClusterReference(rounds, e, cluster.members);
}

// Picks the best accepted start of a waiting scan and measures how clearly it beats the next
// different place. Returns false if no start was accepted; otherwise out is filled, and
// out.confident tells whether the choice passed all the tests.
bool decideBlockScan(const BlockRounds& rounds, std::size_t scan, std::size_t placedCount, BlockDecision& out)
{
    const SearchParams& p = rounds.search->params;
    std::vector<std::size_t> accepted;
    for (const std::size_t s : rounds.scanStarts[scan])
        if (rounds.starts[s].accepted) accepted.push_back(s);
    if (accepted.empty()) return false;
    const auto score = [&](std::size_t s) { return blockStartScore(rounds.starts[s], p.startScoreMode); };
    std::stable_sort(accepted.begin(), accepted.end(), [&](std::size_t x, std::size_t y) { return score(x) > score(y); });
    const auto station = rounds.station(scan);
    // Starts within 1 m and 5 degrees of each other at the station are one place. The list is
    // sorted by score, so the best of each place represents it, and the ratio below compares
    // places, not near copies of one pose.
    std::vector<std::size_t> reps;
    for (const std::size_t s : accepted) {
        const bool same = std::any_of(reps.begin(), reps.end(), [&](std::size_t r) {
            double distance = 0, angle = 0;
            poseDifferenceAt(rounds.starts[r].refinedPose, rounds.starts[s].refinedPose, station, distance, angle);
            return distance < 1 && angle < 5;
        });
        if (!same) reps.push_back(s);
    }
    dropOutclassedStarts(rounds, reps);
    // Some representative must remain after the call above. If just one place is left, it has no
    // rival and the ratio stays at 1e9.
    std::size_t choice = reps.front();
    double ratio = 1e9;
    const auto structure = [&](std::size_t s) { return rounds.starts[s].result.structureFraction; };
    if (reps.size() > 1) {
        // Mode 4 compares residuals first, where smaller is better. With a confidenceRatio of 1.2
        // and a best rmse of 0.010, a rival at 0.011 lies within the limit of 0.012, so the
        // structure fractions decide: 0.6 against 0.4 gives ratio 1.5. A sole rival at 0.015 lies
        // outside, and the ratio is 0.015 / 0.010 = 1.5.
        if (p.startScoreMode == 4) {
            std::vector<std::size_t> close;
            const double limit = p.confidenceRatio * rounds.starts[reps.front()].memberRmse;
            for (const std::size_t r : reps)
                if (rounds.starts[r].memberRmse <= limit) close.push_back(r);
            if (close.size() >= 2) {
                std::stable_sort(close.begin(), close.end(),
                                 [&](std::size_t x, std::size_t y) { return structure(x) > structure(y); });
                choice = close[0];
                ratio = structure(close[0]) / std::max(structure(close[1]), 1e-9);
            } else {
                ratio = rounds.starts[reps[1]].memberRmse / std::max(rounds.starts[reps[0]].memberRmse, 1e-9);
            }
        } else {
            ratio = score(reps[0]) / std::max(score(reps[1]), 1e-9);
        }
    }
    const BlockStart& c = rounds.starts[choice];
    // A minStartColour of -1.5 or less switches the colour test off, and a start whose own value
    // is below -1.5 passes it.
    const bool colourPasses = p.minStartColour <= -1.5 || c.memberColour < -1.5 || c.memberColour >= p.minStartColour;
    // The strong member test waits until two scans are placed, because before that a reference
    // cannot hold more than one. A support of 2 or more stands in for it.
    const bool strongEnough = !(p.minStrongMembers > 1 && placedCount >= 2) || c.strongMembers >= p.minStrongMembers ||
                              c.support >= 2;
    out.scan = std::int32_t(scan);
    out.start = choice;
    out.ratio = ratio;
    out.score = score(choice);
    out.confident = ratio >= p.confidenceRatio && (structure(choice) >= p.minStartStructure || c.support > 1) &&
                    colourPasses && strongEnough;
    return true;
}

void growBlock(BlockSearchState& state, BlockSearchReport& report)
{
    const auto began = std::chrono::steady_clock::now();
    BlockRounds rounds;
    rounds.reset(state);
    const std::size_t n = state.scans.size();
    const SearchParams& p = state.params;
    report.anchor = chooseAnchor(rounds);
    for (std::size_t i = 0; i < n; ++i) rounds.reach[i] = scanReach(rounds, i);
    // Edges are held by index, so the lists stay valid if the edge vector moves in memory.
    for (std::size_t k = 0; k < state.edges.size(); ++k) {
        rounds.scanEdges[std::size_t(state.edges[k].a)].push_back(k);
        rounds.scanEdges[std::size_t(state.edges[k].b)].push_back(k);
    }
    const std::size_t waitingAtStart = std::size_t(std::count(rounds.waiting.begin(), rounds.waiting.end(), 1));
    const int T = searchThreadCount(p);
    std::uint32_t placedWaiting = 0;

    for (std::int32_t round = 1; !state.cancelled(); ++round) {
        if (std::none_of(rounds.waiting.begin(), rounds.waiting.end(), [](std::uint8_t w) { return w != 0; })) break;
        report.rounds = std::uint32_t(round);
        for (std::size_t m = 0; m < n; ++m)
            if (rounds.waiting[m]) proposeStarts(rounds, m);
        for (std::size_t m = 0; m < n; ++m)
            if (rounds.waiting[m] && !rounds.scanStarts[m].empty()) planScanReferences(rounds, m);

        std::vector<std::size_t> toCheck;
        std::set<std::string> needed;
        for (std::size_t s = 0; s < rounds.starts.size(); ++s) {
            const BlockStart& b = rounds.starts[s];
            if (!rounds.waiting[std::size_t(b.scan)] || b.referenceKey.empty()) continue;
            // Takes new starts, and accepted ones whose reference has changed since their check,
            // so that acceptance rests on the present block. A start that was checked and refused
            // is not taken up again here.
            if (!b.verified || (b.accepted && b.referenceUsed != b.referenceKey)) {
                toCheck.push_back(s);
                needed.insert(b.referenceKey);
            }
        }
        // Drops references that no start to be checked needs, which bounds memory, and keeps the
        // rest so that they are not built twice.
        for (auto it = rounds.references.begin(); it != rounds.references.end();)
            it = needed.count(it->first) ? std::next(it) : rounds.references.erase(it);
        std::vector<std::string> missing;
        for (const std::string& key : needed)
            if (!rounds.references.count(key)) missing.push_back(key), rounds.references[key];
        searchParallelFor(missing.size(), T, [&](std::size_t i) { buildBlockReference(rounds, missing[i]); });
        report.referencesBuilt += std::uint32_t(missing.size());
        char line[96];
        std::snprintf(line, sizeof line, "block round %d: %zu references built", round, missing.size());
        state.note(line);
        if (state.cancelled()) break;
        searchParallelFor(toCheck.size(), state.verifyThreads,
                          [&](std::size_t i) { verifyBlockStart(rounds, rounds.starts[toCheck[i]]); });
        if (state.cancelled()) break;
        std::snprintf(line, sizeof line, "block round %d: verified", round);
        state.note(line);
        report.startsVerified += std::uint32_t(toCheck.size());
        // Rows are added after the parallel check, in the order of toCheck, so the report does not
        // depend on thread timing.
        for (const std::size_t s : toCheck) {
            rounds.starts[s].reportRow = std::int64_t(report.startRows.size());
            report.startRows.push_back(rowOf(rounds.starts[s], round));
        }
        recheckAgainstOwnProposers(rounds, toCheck, round, T, report);
        if (state.cancelled()) break;

        // Counted before this round places anything, so all scans are judged against the same
        // block.
        const std::size_t placedCount = std::size_t(std::count(rounds.placed.begin(), rounds.placed.end(), 1));
        std::vector<BlockDecision> confident, ambiguous;
        for (std::size_t m = 0; m < n; ++m) {
            BlockDecision d;
            if (rounds.waiting[m] && decideBlockScan(rounds, m, placedCount, d))
                (d.confident ? confident : ambiguous).push_back(d);
        }
        holdBackOutclassedPlacements(rounds, confident);
        holdBackPlacementsBreakingTheBlock(rounds, confident);
        // Ambiguous placements are screened as well, since one of them may be forced below.
        holdBackPlacementsBreakingTheBlock(rounds, ambiguous);
        // Forcing is a last resort: one scan, the best by ratio and then by score, and just when
        // no confident one is left. The next round then checks the others against the larger
        // block.
        if (confident.empty() && !ambiguous.empty() && p.placeAmbiguous) {
            const auto best = std::max_element(ambiguous.begin(), ambiguous.end(), [](const BlockDecision& x, const BlockDecision& y) {
                return x.ratio != y.ratio ? x.ratio < y.ratio : x.score < y.score;
            });
            confident.push_back(*best);
            ++report.forced;
        }
        // Without a placement the block does not grow and offers no new neighbours, so another
        // round is pointless.
        if (confident.empty()) break;
        keepClearPlacements(rounds, confident, report);
        for (const BlockDecision& d : confident) {
            const std::size_t m = std::size_t(d.scan);
            const BlockStart& s = rounds.starts[d.start];
            rounds.placed[m] = 1;
            rounds.waiting[m] = 0;
            rounds.world[m] = s.refinedPose;
            rounds.placingNeighbour[m] = s.neighbour;
            rounds.placingStart[m] = std::int64_t(d.start);
            report.placementOrder.push_back(d.scan);
            // The chosen start was accepted by a check, and a row is written after each check, so
            // reportRow points at a valid entry.
            StartRow& row = report.startRows[std::size_t(s.reportRow)];
            row.placed = true;
            row.placedAmbiguous = d.ratio < p.confidenceRatio;
            row.decisiveRatio = d.ratio;
            ++placedWaiting;
        }
        // This stage fills the last tenth of the progress: 3 of 12 waiting scans placed gives
        // 0.925.
        if (state.progress)
            state.progress->store(float(0.9 + 0.1 * double(placedWaiting) / double(std::max<std::size_t>(1, waitingAtStart))));
    }
    rounds.references.clear();
    // Also runs after a cancel, so the edges match the scans placed until then.
    rewriteEdges(rounds, report.placementOrder);

    std::uint32_t accepted = 0;
    for (const PairEdge& e : state.edges) accepted += e.accepted;
    report.acceptedEdges = accepted;
    report.placed = placedWaiting;
    // The anchor was never waiting, so it counts neither as placed nor as unplaced.
    report.unplaced = std::uint32_t(waitingAtStart) - placedWaiting;
    report.blockSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

}  // namespace zelt
