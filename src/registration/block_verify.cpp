/*
 * Verifies the map candidates of a pair by ICP and strict gates and settles one verdict per pair.
 * runPairHypotheses spreads the pairs over threads; blockHypotheses checks a pair's candidates
 * through checkHypothesis, which calls blockVerify and remembers the outcome; edgeVerdict then
 * picks the winner. Before that, the scans must have been through prepareSearchScan, and through
 * collectWallPoints where wall overlap is scored. Threads share the state's atomic counters but
 * write their own edge.
 */
#include "registration/block_verify.h"

#include <algorithm>
#include <cmath>

#include "registration/block_rivals.h"
#include "registration/icp_register.h"
#include "registration/placed_free_space.h"
#include "registration/voxel_sampling.h"

namespace zelt {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The shorter way round the circle: 350 and 10 with period 360 differ by 340 directly, so the
// result is 20.
double circular(double a, double b, double period)
{
    double d = std::fmod(std::fabs(a - b), period);
    return std::min(d, period - d);
}

}  // namespace

// Can be called again when pairs are added: resize keeps the per-scan data and the listed flags
// already there, while taken starts from zero each time.
void BlockSearchState::resizeSlots()
{
    const std::size_t n = scans.size();
    maps.resize(n);
    samples.resize(n);
    sampleTags.resize(n);
    clouds.resize(n);
    spheres.resize(n);
    wallPoints.resize(n);
    taken.assign(pairs.size(), 0);
    listed.resize(pairs.size(), 0);
}

// Reads the first column of the rotation, stored as elements 0 to 2. A quarter turn to the left
// has 0 and 1 there and gives 90; the range is -180 to 180.
double poseYawDeg(const Pose4& pose) { return std::atan2(pose[1], pose[0]) * 180 / kPi; }

// Scans without points or walls keep empty slots, so the map must be built, or its hasWalls set,
// before this runs.
void prepareSearchScan(BlockSearchState& state, std::size_t i)
{
    const SearchScan& scan = state.scans[i];
    if (!scan.points || !state.maps[i].hasWalls) return;
    const SearchParams& p = state.params;
    const std::vector<float>& xyz = *scan.points;
    std::vector<float>& sample = state.samples[i];
    std::vector<std::uint8_t>& tags = state.sampleTags[i];
    tags.clear();
    // Tags are used only when there is exactly one per point; with any other count the scan is
    // prepared without them.
    if (scan.tags && scan.tags->size() == xyz.size() / 3)
        voxelSampleTagged(xyz, p.prepVoxel, std::size_t(p.prepMaxPoints), sample, *scan.tags, tags);
    else
        voxelSample(xyz, p.prepVoxel, std::size_t(p.prepMaxPoints), sample);
    prepareCloud(sample, p.icp, state.clouds[i], tags.empty() ? nullptr : &tags, &scan.station);
    // The sphere is built from the full points, not from the thinned sample, under a point limit
    // of its own.
    if (p.buildSpheres || p.freeSpaceTest)
        state.spheres[i].buildFromXyz(xyz, scan.station, p.sphereBin, std::size_t(p.sphereMaxPoints));
}

// Keeps the sample points whose normal is nearly level, that is, points on upright surfaces.
// Without any, the index stays unbuilt, and wallOverlap returns 0 before it would touch it.
void collectWallPoints(BlockSearchState& state, std::size_t i)
{
    const std::vector<float>& sample = state.samples[i];
    if (!state.maps[i].hasWalls || sample.empty()) return;
    const SearchParams& p = state.params;
    VoxelHash hash;
    // The sample has roughly one point per voxel, so a radius of 2.5 voxels is needed to find
    // enough neighbours for a normal.
    hash.build(sample, 2.5 * p.prepVoxel);
    std::vector<float> normals;
    estimateNormals(sample, hash, 2.5 * p.prepVoxel, normals);
    WallPoints& w = state.wallPoints[i];
    w.points.clear();
    w.sample.clear();
    for (std::size_t k = 0; k < sample.size() / 3; ++k)
        if (std::fabs(normals[3 * k + 2]) < p.wallNormalZ) w.points.insert(w.points.end(), &sample[3 * k], &sample[3 * k] + 3);
    const std::size_t count = w.points.size() / 3;
    if (count == 0) return;
    w.index.build(w.points, p.overlapRadius);
    // The stride rounds down, so the sample can exceed overlapPoints: 1000 wall points with
    // overlapPoints 300 give a stride of 3 and 334 samples. The lower bound of 1 keeps the loop
    // below moving.
    const std::size_t k = std::max<std::size_t>(count / std::size_t(std::max(p.overlapPoints, 1)), 1);
    for (std::size_t j = 0; j < count; j += k) w.sample.insert(w.sample.end(), &w.points[3 * j], &w.points[3 * j] + 3);
}

// The share of b's sampled wall points that have a wall point of a within overlapRadius once the
// pose has carried them into a: 45 hits of 300 give 0.15. Swapping the scans can change the
// result.
double wallOverlap(const BlockSearchState& state, std::size_t a, std::size_t b, const Pose4& pose)
{
    const WallPoints& wa = state.wallPoints[a];
    const WallPoints& wb = state.wallPoints[b];
    if (wb.sample.empty() || wa.points.empty()) return 0;
    std::size_t hits = 0;
    const std::size_t n = wb.sample.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
        const auto q = transformPoint(pose, {wb.sample[3 * i], wb.sample[3 * i + 1], wb.sample[3 * i + 2]});
        if (wa.index.nearest(float(q[0]), float(q[1]), float(q[2]), state.params.overlapRadius) != kNoVoxelPoint) ++hits;
    }
    return double(hits) / double(n);
}

// Registers b onto a from the start pose and sends the result through the gates in a fixed order;
// the first that fails names the reason. Result and pose are filled on refusal too, so callers can
// report how close a refused fit came.
bool blockVerify(BlockSearchState& state, std::int32_t a, std::int32_t b, const Pose4& start, RegResult& result,
                 Pose4& pose, double& stationDistance, std::string& reason, FreeSpaceFigures& freeSpace)
{
    const SearchParams& p = state.params;
    const std::size_t ia = std::size_t(a), ib = std::size_t(b);
    freeSpace = FreeSpaceFigures{};
    icpRegister(state.clouds[ia], state.clouds[ib], start, p.icp, &result, state.cancel);
    state.icpRuns.fetch_add(1);
    pose = result.transform;
    // This large value stays when b's station is unknown, when no other scan has a known one, or
    // when an earlier gate refuses.
    stationDistance = 1e9;
    if (!result.ok) {
        reason = result.error.empty() ? "no pose" : result.error;
        return false;
    }
    if (result.matchedFraction < p.minOverlap) return reason = "overlap", false;
    if (result.structureFraction < p.minStructureOverlap) return reason = "structure overlap", false;
    if (result.structureMatched < p.minStructurePoints) return reason = "structure points", false;
    if (result.rmse > p.maxRmse) return reason = "rmse", false;
    // A correlation cannot go below -1, so values of -1.5 or less serve as markers: a limit there
    // switches the test off, and a result there means colour was not measured and is let through.
    if (p.minColour > -1.5 && result.tagCorrelation > -1.5 && result.tagCorrelation < p.minColour)
        return reason = "colour", false;

    // Measured ahead of the remaining gates, so a fit refused by one of those still carries its
    // shares. Each share tests one scan's points against the other's sphere: a holds b's points in
    // a's free space, b the reverse.
    if (state.spheresBuilt && state.spheres[ia].reliable && state.spheres[ib].reliable) {
        const Pose4 inverse = poseInverse(pose);
        const auto& pa = *state.scans[ia].points;
        const auto& pb = *state.scans[ib].points;
        const std::size_t cap = std::size_t(p.freeSpacePoints);
        freeSpace.a = freeSpaceViolation(state.spheres[ia], pb, pose, p.freeSpaceMargin, p.freeSpaceRelMargin, cap).share;
        freeSpace.b = freeSpaceViolation(state.spheres[ib], pa, inverse, p.freeSpaceMargin, p.freeSpaceRelMargin, cap).share;
        // The second pair of measurements uses fixed margins and feeds looseMax alone; no gate in
        // this function reads it.
        const double la = freeSpaceViolation(state.spheres[ia], pb, pose, 0.25, 0.02, cap).share;
        const double lb = freeSpaceViolation(state.spheres[ib], pa, inverse, 0.25, 0.02, cap).share;
        freeSpace.max = std::max(freeSpace.a, freeSpace.b);
        freeSpace.looseMax = std::max(la, lb);
    }

    const std::size_t n = state.scans.size();
    // Orders and kinds count only when there is one per scan; a list of another length is ignored
    // as a whole.
    const bool ordersUsable = p.stationOrder.size() == n;
    const bool kindsUsable = p.scanKinds.size() == n;
    const int kindA = kindsUsable ? p.scanKinds[ia] : 0, kindB = kindsUsable ? p.scanKinds[ib] : 0;
    if (ordersUsable && p.stationOrder[ia] >= 0 && p.stationOrder[ib] >= 0 &&
        (!kindsUsable || p.useGateS || (kindA == 1 && kindB == 1))) {
        // With farPairGap 5, orders 2 and 8 make a far pair (gap 6), while 2 and 7 are still near.
        // Far pairs skip this stricter gate when gateFarPairs is off.
        const bool far = std::abs(p.stationOrder[ia] - p.stationOrder[ib]) > p.farPairGap;
        if (!far || p.gateFarPairs) {
            const double minOverlap = far ? p.farMinOverlap : p.nearMinOverlap;
            const double minStructure = far ? p.farMinStructureOverlap : p.nearMinStructureOverlap;
            const double factor = far ? p.farRmseFactor : p.nearRmseFactor;
            const double minColour = far ? p.farMinColour : p.nearMinColour;
            // The factor scales the general limit: a maxRmse of 0.05 with factor 0.8 refuses
            // anything above 0.04 here.
            if (result.matchedFraction < minOverlap || result.structureFraction < minStructure ||
                result.rmse > factor * p.maxRmse ||
                (minColour > -1.5 && result.tagCorrelation > -1.5 && result.tagCorrelation < minColour)) {
                (far ? state.farPairRejections : state.nearPairRejections).fetch_add(1);
                reason = far ? "far pair" : "near pair";
                return false;
            }
        }
    }

    // ICP may only refine the hypothesis. The shift is measured at b's station, so a turn about a
    // distant origin does not count as drift by itself.
    const auto stationB = stationPosition(state.scans[ib], state.maps[ib]);
    if (pointDistance(transformPoint(pose, stationB), transformPoint(start, stationB)) > p.maxIcpDrift)
        return reason = "the ICP left the hypothesis", false;

    // NaN marks an unknown station; such scans are left out on both sides. With a clearance of
    // 0.5, a distance of 0.3 is refused and exactly 0.5 passes.
    if (!std::isnan(state.scans[ib].station[0])) {
        const auto placed = transformPoint(pose, state.scans[ib].station);
        for (std::size_t k = 0; k < n; ++k) {
            if (k == ib || std::isnan(state.scans[k].station[0])) continue;
            stationDistance = std::min(stationDistance, pointDistance(placed, state.scans[k].station));
        }
        if (p.stationClearance > 0 && p.stationClearance > stationDistance)
            return reason = "landed on another station", false;
    }

    // Comes last, so freeSpaceRejections counts only fits that passed all the other gates.
    if (p.freeSpaceTest) {
        const FreeSpaceGate gate = freeSpaceGate(p, p.useGateS, kindA, kindB);
        if (freeSpaceGateFails(p, gate, freeSpace.a, freeSpace.b)) {
            state.freeSpaceRejections.fetch_add(1);
            return reason = "free space", false;
        }
    }
    // The caller's string may still hold an older reason, and an accepted fit must not carry one.
    reason.clear();
    return true;
}

// Returns an index into the checks, -1 when none was accepted. The lowest rmse wins, the earlier
// check on a tie, unless its free-space share is over kTrueFitFreeSpaceEstimated and outclassed by
// the cleanest fit. A share of 0.06 against 0.01 is outclassed, being above 3 * 0.01; against
// 0.001 the bar is 3 * 0.005 = 0.015, because small shares count as noise.
int edgeVerdict(const std::vector<HypothesisCheck>& checks)
{
    int closest = -1, cleanest = -1;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const HypothesisCheck& c = checks[i];
        if (!c.accepted) continue;
        if (closest < 0 || 1 / std::max(c.result.rmse, 1e-6) > 1 / std::max(checks[std::size_t(closest)].result.rmse, 1e-6))
            closest = int(i);
        if (c.freeSpaceMax >= 0 && (cleanest < 0 || c.freeSpaceMax < checks[std::size_t(cleanest)].freeSpaceMax))
            cleanest = int(i);
    }
    if (closest < 0 || cleanest < 0) return closest;
    const double closestShare = checks[std::size_t(closest)].freeSpaceMax;
    const bool closestBreaks = closestShare > kTrueFitFreeSpaceEstimated;
    return closestBreaks && freeSpaceOutclassed(closestShare, checks[std::size_t(cleanest)].freeSpaceMax) ? cleanest
                                                                                                          : closest;
}

// Runs a hypothesis at most once per pair and returns its position in work.checks, which need not
// equal its number. The edge must already hold one hypothesis per candidate. A new check can move
// the vector's storage, so references to earlier checks do not survive a call.
std::size_t checkHypothesis(BlockSearchState& state, PairChecks& work, std::int32_t k)
{
    for (std::size_t i = 0; i < work.checks.size(); ++i)
        if (work.checks[i].hypothesis == k) return i;
    const MapPair& pair = state.pairs[work.pair];
    HypothesisCheck check;
    check.hypothesis = k;
    FreeSpaceFigures fs;
    check.accepted = blockVerify(state, pair.a, pair.b, pair.candidates[std::size_t(k)].pose, check.result, check.pose,
                                 check.stationDistance, check.reason, fs);
    check.freeSpaceMax = fs.max;
    check.freeSpaceA = fs.a;
    check.freeSpaceB = fs.b;
    check.looseFreeSpaceMax = fs.looseMax;
    PairHypothesis& h = work.edge->hypotheses[std::size_t(k)];
    h.verified = true;
    h.accepted = check.accepted;
    h.overlap = check.result.matchedFraction;
    h.structureOverlap = check.result.structureFraction;
    h.rmse = check.result.rmse;
    h.colour = check.result.tagCorrelation;
    h.structureColour = check.result.structureTagCorrelation;
    h.levelCorrFraction = check.result.levelCorrFraction;
    h.levelTightFraction = check.result.levelTightFraction;
    h.levelPlaneFraction = check.result.levelPlaneFraction;
    h.levelRmse = check.result.levelRmse;
    h.levelCount = check.result.levelCount;
    h.refinedPose = check.pose;
    h.reason = check.reason;
    h.freeSpaceMax = fs.max;
    h.freeSpaceA = fs.a;
    h.freeSpaceB = fs.b;
    h.looseFreeSpaceMax = fs.looseMax;
    work.checks.push_back(std::move(check));
    return work.checks.size() - 1;
}

// Fills edges[i] for one pair of the list. A cancel on the way leaves that edge unfinished.
void blockHypotheses(BlockSearchState& state, const std::vector<std::size_t>& list, std::size_t i,
                     std::vector<PairEdge>& edges, float start, float end)
{
    if (state.cancelled()) return;
    const SearchParams& p = state.params;
    const std::size_t pi = list[i];
    const MapPair& pair = state.pairs[pi];
    state.taken[pi] = 1;
    PairEdge& edge = edges[i];
    edge.a = pair.a;
    edge.b = pair.b;
    for (const MapCandidate& c : pair.candidates) {
        PairHypothesis h;
        h.mapPose = c.pose;
        h.mapScore = c.score;
        h.wallOverlap = c.wallOverlap;
        edge.hypotheses.push_back(h);
    }
    std::vector<std::int32_t> order(pair.candidates.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = std::int32_t(k);
    if (p.wallOverlapScore)
        std::stable_sort(order.begin(), order.end(), [&](std::int32_t x, std::int32_t y) {
            return pair.candidates[std::size_t(x)].wallOverlap > pair.candidates[std::size_t(y)].wallOverlap;
        });
    PairChecks work{pi, &edge, {}};
    const bool listed = state.listed[pi] != 0;
    const std::size_t limit = std::size_t(std::max(p.verifyPerPair, 1));
    for (std::size_t t = 0; t < order.size(); ++t) {
        // Listed pairs have all their candidates checked; others stop after verifyPerPair, and at
        // least one is tried.
        if (!listed && t >= limit) break;
        if (state.cancelled()) return;
        checkHypothesis(state, work, order[t]);
    }
    const int best = edgeVerdict(work.checks);
    if (best >= 0) {
        // A copy on purpose: the twin test below may add checks, and a reference into the vector
        // could then dangle.
        const HypothesisCheck bestCheck = work.checks[std::size_t(best)];
        const MapCandidate& bc = pair.candidates[std::size_t(bestCheck.hypothesis)];
        edge.hypothesis = bestCheck.hypothesis;
        edge.mapScore = bc.score;
        edge.wallOverlap = bc.wallOverlap;
        edge.mapPose = bc.pose;
        edge.result = bestCheck.result;
        edge.pose = bestCheck.pose;
        edge.stationDistance = bestCheck.stationDistance;
        edge.freeSpaceMax = bestCheck.freeSpaceMax;
        edge.freeSpaceA = bestCheck.freeSpaceA;
        edge.freeSpaceB = bestCheck.freeSpaceB;
        edge.accepted = true;
        edge.reason.clear();
        // Looks for a second placement about as good as the best, which would make the choice
        // between them a guess. This can verify candidates beyond the verifyPerPair limit.
        if (p.twinRatio > 0 && !p.loopCheck) {
            const auto stationB = stationPosition(state.scans[std::size_t(pair.b)], state.maps[std::size_t(pair.b)]);
            for (std::size_t j = 0; j < pair.candidates.size(); ++j) {
                if (std::int32_t(j) == bestCheck.hypothesis) continue;
                const MapCandidate& cj = pair.candidates[j];
                // A neighbour of the same map peak is no twin. The angle wraps, so 358 and 2 are 4
                // apart and count as close.
                if (circular(cj.angle, bc.angle, 360) <= 5 && std::abs(cj.dx - bc.dx) <= 2 && std::abs(cj.dy - bc.dy) <= 2)
                    continue;
                // With twinRatio 0.9 and a best score of 0.50, candidates from 0.45 up are strong
                // enough to be worth an ICP run.
                const bool strong = cj.score >= p.twinRatio * bc.score ||
                                    (p.wallOverlapScore && cj.wallOverlap >= p.twinRatio * bc.wallOverlap);
                if (!strong) continue;
                if (state.cancelled()) return;
                const HypothesisCheck& c = work.checks[checkHypothesis(state, work, std::int32_t(j))];
                // A twin needs nearly as much matched structure: against 0.60 for the best,
                // anything under 0.51 is no rival.
                if (!c.accepted || c.result.structureFraction < 0.85 * bestCheck.result.structureFraction) continue;
                if (p.twinRmseRatio > 0 && c.result.rmse > p.twinRmseRatio * bestCheck.result.rmse) continue;
                const double apart = pointDistance(transformPoint(c.pose, stationB), transformPoint(bestCheck.pose, stationB));
                const double yaw = circular(poseYawDeg(c.pose), poseYawDeg(bestCheck.pose), 360);
                // Different starts can converge to one placement; that confirms the best fit and
                // is not an ambiguity.
                if (apart < 1 && yaw < 5) continue;
                // Only the verdict is withdrawn. Both placements still enter the solutions below,
                // where the growing block can find them.
                edge.accepted = false;
                edge.reason = "twin ambiguity";
                break;
            }
        }
        if (edge.accepted) state.acceptedPairs.fetch_add(1);
    } else {
        // With nothing accepted, the first hypothesis checked speaks for the pair and lends the
        // edge its figures and reason.
        const HypothesisCheck* first = work.checks.empty() ? nullptr : &work.checks.front();
        edge.hypothesis = first ? first->hypothesis : 0;
        if (!pair.candidates.empty()) {
            const MapCandidate& c = pair.candidates[std::size_t(edge.hypothesis)];
            edge.mapScore = c.score;
            edge.wallOverlap = c.wallOverlap;
            edge.mapPose = c.pose;
        }
        if (first) {
            edge.result = first->result;
            edge.pose = first->pose;
            edge.stationDistance = first->stationDistance;
        }
        edge.reason = first && !first->reason.empty() ? first->reason : "no hypothesis";
        edge.accepted = false;
    }
    // All accepted checks are kept, in the order they were checked, and not just the winner.
    for (const HypothesisCheck& c : work.checks) {
        if (!c.accepted) continue;
        EdgeSolution s;
        s.hypothesis = c.hypothesis;
        s.pose = c.pose;
        s.result = c.result;
        s.stationDistance = c.stationDistance;
        s.support = 0;
        s.freeSpaceMax = c.freeSpaceMax;
        s.freeSpaceA = c.freeSpaceA;
        s.freeSpaceB = c.freeSpaceB;
        edge.solutions.push_back(std::move(s));
    }
    // Counts finished pairs over all threads: 4 of 8 in the range 0.6 to 0.9 give 0.75.
    const int finished = state.finishedPairs.fetch_add(1) + 1;
    if (state.progress)
        state.progress->store(start + (end - start) * float(finished) / float(std::max<std::size_t>(list.size(), 1)));
}

// The edges are sized before the threads start, so each task has its own slot and the results are
// appended in list order whichever finishes first. After a cancel some of them are blank or half
// filled, so callers check for it before using state.edges.
void runPairHypotheses(BlockSearchState& state, const std::vector<std::size_t>& list, float start, float end)
{
    std::vector<PairEdge> edges(list.size());
    searchParallelFor(list.size(), state.verifyThreads,
                      [&](std::size_t i) { blockHypotheses(state, list, i, edges, start, end); });
    for (auto& e : edges) state.edges.push_back(std::move(e));
}

}  // namespace zelt
