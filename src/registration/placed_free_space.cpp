#include "registration/placed_free_space.h"

#include <algorithm>
#include <cmath>

#include "cloud/cloud_bake.h"
#include "registration/block_records.h"
#include "registration/search_params.h"
#include "registration/visibility_sphere.h"

namespace zelt {

namespace {

// The box around a placed scan's points and its scanner: its scanner's free space lies inside it.
struct PlacedBox {
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
};

PlacedBox placedBox(const PlacedScan& s, const PoseMatrix& pose)
{
    PlacedBox box;
    const auto grow = [&](const std::array<double, 3>& q) {
        for (int a = 0; a < 3; ++a) {
            box.lo[a] = std::min(box.lo[a], q[std::size_t(a)]);
            box.hi[a] = std::max(box.hi[a], q[std::size_t(a)]);
        }
    };
    grow(transformPoint(pose, s.station));
    const std::vector<float>& xyz = *s.points;
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) grow(transformPoint(pose, {xyz[i], xyz[i + 1], xyz[i + 2]}));
    return box;
}

// Scans whose boxes do not meet cannot break each other's free space.
bool boxesMeet(const PlacedBox& a, const PlacedBox& b)
{
    for (int k = 0; k < 3; ++k)
        if (a.hi[k] < b.lo[k] || b.hi[k] < a.lo[k]) return false;
    return true;
}

}  // namespace

PoseMatrix turnedAboutStation(const PoseMatrix& pose, const std::array<double, 3>& station)
{
    // x, y -> 2 s - x, 2 s - y: a half turn about the vertical through s.
    PoseMatrix half = kIdentityPose;
    half[0] = half[5] = -1;
    half[12] = 2 * station[0];
    half[13] = 2 * station[1];
    return multiplyPoses(pose, half);
}

bool breaksMoreThanTrueFits(double inA, double inB, bool stationEstimated)
{
    return std::max(inA, inB) > (stationEstimated ? kTrueFitFreeSpaceEstimated : kTrueFitFreeSpace);
}

bool turnBreaksClearlyMore(double atPose, double turned)
{
    return turned >= kTurnToldLeast && turned >= kTurnToldFactor * std::max(atPose, 0.0);
}

bool turnTold(bool turnedBreaksGate, double inA, double inB, double turnedInS, double turnedInOther, bool stationEstimated)
{
    return turnedBreaksGate || breaksMoreThanTrueFits(turnedInS, turnedInOther, stationEstimated) ||
           turnBreaksClearlyMore(std::max(inA, inB), std::max(turnedInS, turnedInOther));
}

double placedSphereBinDegrees(double searchBin, const PlacedScan& scan)
{
    return std::max(searchBin, scan.angularStep);
}

std::vector<std::int32_t> movedTogetherGroups(std::size_t scanCount, const std::vector<PlacedPairShares>& pairs,
                                              const SolveEdges& edges)
{
    const auto key = [](std::int32_t a, std::int32_t b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
    std::vector<std::pair<std::int32_t, std::int32_t>> failing;
    for (const PlacedPairShares& p : pairs)
        if (p.fails) failing.push_back(key(p.a, p.b));
    std::sort(failing.begin(), failing.end());
    std::vector<std::int32_t> root(scanCount);
    for (std::size_t i = 0; i < scanCount; ++i) root[i] = std::int32_t(i);
    const auto find = [&](std::int32_t s) {
        while (root[std::size_t(s)] != s) s = root[std::size_t(s)] = root[std::size_t(root[std::size_t(s)])];
        return s;
    };
    for (const auto& [a, b] : edges) {
        if (a < 0 || b < 0 || std::size_t(a) >= scanCount || std::size_t(b) >= scanCount) continue;
        if (std::binary_search(failing.begin(), failing.end(), key(a, b))) continue;
        root[std::size_t(find(a))] = find(b);
    }
    std::vector<std::int32_t> group(scanCount);
    for (std::size_t i = 0; i < scanCount; ++i) group[i] = find(std::int32_t(i));
    return group;
}

std::array<bool, 2> blameInsideTheReferencesGroup(std::int32_t failingPairsOfA, std::int32_t failingPairsOfB)
{
    if (failingPairsOfA > 1 && failingPairsOfB <= 1) return {true, false};
    if (failingPairsOfB > 1 && failingPairsOfA <= 1) return {false, true};
    return {true, true};
}

PairBlame blameFailingPairsByGroup(std::size_t scanCount, const std::vector<PlacedPairShares>& pairs,
                                   const std::vector<std::uint8_t>& reference, const std::vector<std::int32_t>& groups)
{
    const auto isReference = [&](std::int32_t s) { return std::size_t(s) < reference.size() && reference[std::size_t(s)]; };
    std::vector<std::uint8_t> referenceGroup(scanCount, 0);
    for (std::size_t i = 0; i < scanCount && i < groups.size(); ++i)
        if (isReference(std::int32_t(i))) referenceGroup[std::size_t(groups[i])] = 1;
    const auto withReference = [&](std::int32_t s) {
        return std::size_t(s) < groups.size() && referenceGroup[std::size_t(groups[std::size_t(s)])];
    };
    PairBlame out;
    out.blamed.assign(scanCount, 0);
    out.worstPair.assign(scanCount, -1);
    out.pairsLaid.assign(scanCount, 0);
    out.laidOnBoth.assign(pairs.size(), 0);
    const auto lay = [&](std::int32_t s, std::size_t k) {
        if (isReference(s)) return;
        out.blamed[std::size_t(s)] = 1;
        ++out.pairsLaid[std::size_t(s)];
        std::int32_t& worst = out.worstPair[std::size_t(s)];
        const auto share = [&](std::size_t q) { return std::max(pairs[q].inA, pairs[q].inB); };
        if (worst < 0 || share(k) > share(std::size_t(worst))) worst = std::int32_t(k);
    };
    // The reference is right: a scan that fails with it is wrong, and explains every other pair it fails in.
    std::vector<std::uint8_t> wrong(scanCount, 0);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const PlacedPairShares& p = pairs[k];
        if (!p.fails || isReference(p.a) == isReference(p.b)) continue;
        wrong[std::size_t(isReference(p.a) ? p.b : p.a)] = 1;
        lay(isReference(p.a) ? p.b : p.a, k);
    }
    const auto unsettled = [&](const PlacedPairShares& p) {
        return p.fails && !wrong[std::size_t(p.a)] && !wrong[std::size_t(p.b)];
    };
    // Per scan, the failing pairs it is in with other scans of the reference's group.
    std::vector<std::int32_t> failingInside(scanCount, 0);
    for (const PlacedPairShares& p : pairs) {
        if (!unsettled(p) || !withReference(p.a) || !withReference(p.b)) continue;
        ++failingInside[std::size_t(p.a)];
        ++failingInside[std::size_t(p.b)];
    }
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const PlacedPairShares& p = pairs[k];
        if (!unsettled(p)) continue;
        // The reference's group was placed from it through pairs that break nobody's free space: of a pair
        // between it and another group, the other group moved wrong. Otherwise which of the two is wrong cannot
        // be told from the pair alone: a group of look-alike rooms laid wrong together agrees with itself as
        // well as the true one does.
        const bool refA = withReference(p.a), refB = withReference(p.b);
        if (refA && refB) {
            const std::array<bool, 2> ends =
                blameInsideTheReferencesGroup(failingInside[std::size_t(p.a)], failingInside[std::size_t(p.b)]);
            if (ends[0]) lay(p.a, k);
            if (ends[1]) lay(p.b, k);
            out.laidOnBoth[k] = ends[0] && ends[1];
            continue;
        }
        if (!refB) lay(p.b, k);
        if (!refA) lay(p.a, k);
        out.laidOnBoth[k] = !refA && !refB;
    }
    return out;
}

std::vector<std::uint8_t> blameFailingPairs(std::size_t scanCount, const std::vector<PlacedPairShares>& pairs,
                                            const std::vector<std::uint8_t>& reference)
{
    std::vector<std::int32_t> own(scanCount);
    for (std::size_t i = 0; i < scanCount; ++i) own[i] = std::int32_t(i);
    return blameFailingPairsByGroup(scanCount, pairs, reference, own).blamed;
}

namespace {

// One measure: the points of one scan of a pair in the sphere of the other, the first scan at its pose or turned.
struct IntoSphere {
    std::int32_t first, second;
    bool firstTurned;
    bool intoSecond;  // the first's points in the second's sphere, else the second's in the first's
    double* share;
};

// The measures of one round, each by the scan whose sphere it reads; each sphere is built once a round, one a
// thread at a time, and let go with its last measure.
class SphereMeasures {
public:
    SphereMeasures(const std::vector<PlacedScan>& scans, const std::vector<PoseMatrix>& turned)
        : scans(scans), turned(turned), into(scans.size())
    {
    }
    // Both ways: the first's points in the second's sphere (into inSecond) and the second's in the first's.
    void both(std::int32_t first, std::int32_t second, bool firstTurned, double& inFirst, double& inSecond)
    {
        into[std::size_t(first)].push_back({first, second, firstTurned, false, &inFirst});
        into[std::size_t(second)].push_back({first, second, firstTurned, true, &inSecond});
    }
    void measure(int threads)
    {
        const SearchParams& sp = defaultSearchParams();
        const std::size_t cap = std::size_t(sp.freeSpacePoints);
        searchParallelFor(into.size(), threads, [&](std::size_t i) {
            if (into[i].empty()) return;
            VisibilitySphere sphere;
            buildPlacedSphere(scans[i], sphere);
            for (const IntoSphere& m : into[i]) {
                const std::size_t first = std::size_t(m.first), second = std::size_t(m.second);
                // The second scan's frame into the first's, and back.
                const PoseMatrix firstFromSecond =
                    relativePose(m.firstTurned ? turned[first] : scans[first].pose, scans[second].pose);
                *m.share = freeSpaceShare(sphere, *scans[m.intoSecond ? first : second].points,
                                          m.intoSecond ? inversePose(firstFromSecond) : firstFromSecond,
                                          sp.freeSpaceMargin, sp.freeSpaceRelMargin, cap);
            }
            std::vector<IntoSphere>().swap(into[i]);
        });
    }
    // A scan's sphere, built from its points: the block's spheres together weigh about as much as its points, so
    // none is kept past its round.
    static void buildPlacedSphere(const PlacedScan& s, VisibilitySphere& sphere)
    {
        if (!s.placed || !s.hasStation || !s.points || s.points->empty()) return;
        const SearchParams& sp = defaultSearchParams();
        sphere.buildFromXyz(*s.points, s.station, placedSphereBinDegrees(sp.sphereBin, s), std::size_t(sp.sphereMaxPoints));
    }

private:
    const std::vector<PlacedScan>& scans;
    const std::vector<PoseMatrix>& turned;
    std::vector<std::vector<IntoSphere>> into;
};

// One scan's pairs to be measured turned, nearest scanner first: a neighbour that shares most with it tells its
// turn soonest, and once one pair with a scan not blamed tells it the rest need not be measured.
struct TurnQueue {
    std::vector<std::size_t> sides;  // 2 x pair + 0 for the pair's a turned, + 1 for its b
    std::size_t next = 0;
    bool told = false;
};

}  // namespace

PlacedFreeSpaceResult checkPlacedFreeSpace(const std::vector<PlacedScan>& scans, const PairGate& gate, int threads,
                                           const SolveEdges& edges)
{
    const std::size_t n = scans.size();
    PlacedFreeSpaceResult out;
    out.scans.resize(n);
    std::vector<std::uint8_t> reliable(n, 0);
    searchParallelFor(n, threads, [&](std::size_t i) {
        VisibilitySphere sphere;
        SphereMeasures::buildPlacedSphere(scans[i], sphere);
        reliable[i] = sphere.reliable;
    });
    std::vector<std::size_t> checked;
    for (std::size_t i = 0; i < n; ++i)
        if (reliable[i]) {
            out.scans[i].checked = true;
            checked.push_back(i);
        }
    std::vector<PoseMatrix> turned(n, kIdentityPose);
    for (std::size_t i = 0; i < n; ++i) turned[i] = turnedAboutStation(scans[i].pose, scans[i].station);
    std::vector<PlacedBox> boxes(n), turnedBoxes(n);
    searchParallelFor(n, threads, [&](std::size_t i) {
        if (!out.scans[i].checked) return;
        boxes[i] = placedBox(scans[i], scans[i].pose);
        if (!scans[i].reference) turnedBoxes[i] = placedBox(scans[i], turned[i]);
    });
    // Scans whose boxes do not meet, at their poses nor either turned, share no free space, and scanners beyond
    // the reach break too little of each other's to matter: such a pair is not listed.
    const auto turnedMeets = [&](std::size_t s, std::size_t other) {
        return !scans[s].reference && boxesMeet(turnedBoxes[s], boxes[other]);
    };
    std::vector<std::array<double, 3>> stationsAt(n);
    for (std::size_t i = 0; i < n; ++i) stationsAt[i] = transformPoint(scans[i].pose, scans[i].station);
    const auto apart = [&](std::size_t a, std::size_t b) {
        return std::hypot(stationsAt[a][0] - stationsAt[b][0], stationsAt[a][1] - stationsAt[b][1],
                          stationsAt[a][2] - stationsAt[b][2]);
    };
    for (std::size_t x = 0; x < checked.size(); ++x)
        for (std::size_t y = x + 1; y < checked.size(); ++y) {
            const std::size_t a = checked[x], b = checked[y];
            if (scans[a].part != scans[b].part || apart(a, b) > kPlacedFreeSpaceReach) continue;
            if (!boxesMeet(boxes[a], boxes[b]) && !turnedMeets(a, b) && !turnedMeets(b, a)) continue;
            PlacedPairShares p;
            p.a = std::int32_t(a);
            p.b = std::int32_t(b);
            out.pairs.push_back(p);
        }
    // Each pair once at the solve's poses; each scan but the reference once more turned half a turn about its
    // scanner, against its pairs in turn until one tells the turn (per pair, a's turn, then b's).
    std::vector<std::array<double, 2>> turnedShares(2 * out.pairs.size(), {-1, -1});
    std::vector<TurnQueue> queues(n);
    for (std::size_t k = 0; k < out.pairs.size(); ++k) {
        const PlacedPairShares& p = out.pairs[k];
        for (const std::size_t side : {std::size_t(0), std::size_t(1)}) {
            const std::size_t s = std::size_t(side == 0 ? p.a : p.b), other = std::size_t(side == 0 ? p.b : p.a);
            if (turnedMeets(s, other)) queues[s].sides.push_back(2 * k + side);
        }
    }
    for (std::size_t s = 0; s < n; ++s) {
        const auto otherOf = [&](std::size_t side) {
            const PlacedPairShares& p = out.pairs[side / 2];
            return std::size_t(side % 2 == 0 ? p.b : p.a);
        };
        std::stable_sort(queues[s].sides.begin(), queues[s].sides.end(),
                         [&](std::size_t x, std::size_t y) { return apart(s, otherOf(x)) < apart(s, otherOf(y)); });
    }
    SphereMeasures measures(scans, turned);
    for (PlacedPairShares& p : out.pairs) {
        p.inA = p.inB = 0;
        if (boxesMeet(boxes[std::size_t(p.a)], boxes[std::size_t(p.b)])) measures.both(p.a, p.b, false, p.inA, p.inB);
    }
    const auto measureTurned = [&](std::size_t side) {
        const PlacedPairShares& p = out.pairs[side / 2];
        turnedShares[side] = {0, 0};
        measures.both(side % 2 == 0 ? p.a : p.b, side % 2 == 0 ? p.b : p.a, true, turnedShares[side][0],
                      turnedShares[side][1]);
    };
    // The first round measures the poses and each scan's nearest pair turned; which scans the poses blame is
    // known only after it.
    for (TurnQueue& q : queues)
        if (!q.sides.empty()) measureTurned(q.sides[q.next++]);
    measures.measure(threads);
    // The gate is the caller's and need not be safe to call from several threads.
    for (PlacedPairShares& p : out.pairs) {
        const bool estimated = scans[std::size_t(p.a)].stationEstimated || scans[std::size_t(p.b)].stationEstimated;
        p.fails = gate(p.a, p.b, p.inA, p.inB) || breaksMoreThanTrueFits(p.inA, p.inB, estimated);
    }
    std::vector<std::uint8_t> reference(n, 0);
    for (std::size_t i = 0; i < n; ++i) reference[i] = scans[i].reference;
    const std::vector<std::int32_t> groups = movedTogetherGroups(n, out.pairs, edges);
    const PairBlame blame = blameFailingPairsByGroup(n, out.pairs, reference, groups);
    const auto judgeTurned = [&](std::size_t side) {
        PlacedPairShares& p = out.pairs[side / 2];
        const bool estimated = scans[std::size_t(p.a)].stationEstimated || scans[std::size_t(p.b)].stationEstimated;
        const std::int32_t s = side % 2 == 0 ? p.a : p.b, other = side % 2 == 0 ? p.b : p.a;
        const double inS = turnedShares[side][0], inOther = turnedShares[side][1];
        const bool told = turnTold(gate(s, other, inS, inOther), p.inA, p.inB, inS, inOther, estimated);
        (side % 2 == 0 ? p.turnedAMeasured : p.turnedBMeasured) = true;
        (side % 2 == 0 ? p.turnedA : p.turnedB) = std::max(inS, inOther);
        (side % 2 == 0 ? p.turnedAFails : p.turnedBFails) = told;
        // Only a pair with a scan the poses do not blame tells the turn.
        PlacedScanVerdict& v = out.scans[std::size_t(s)];
        if (blame.blamed[std::size_t(other)]) return;
        v.turnMeasured = true;
        queues[std::size_t(s)].told = queues[std::size_t(s)].told || told;
        v.turnTold = queues[std::size_t(s)].told;
    };
    // A side is measured when the other's points fell in the turned scan's sight (a share of -1 is none).
    const auto judgeMeasured = [&](const TurnQueue& q, std::size_t from) {
        for (std::size_t k = from; k < q.next; ++k)
            if (turnedShares[q.sides[k]][0] >= 0) judgeTurned(q.sides[k]);
    };
    for (TurnQueue& q : queues) judgeMeasured(q, 0);
    // Then the scans not yet told, not blamed: twice as many of their pairs each round, those with blamed scans
    // passed over.
    for (std::size_t batch = 1;; batch *= 2) {
        std::vector<std::pair<std::size_t, std::size_t>> taken;  // scan, its first side this round
        for (std::size_t s = 0; s < n; ++s) {
            TurnQueue& q = queues[s];
            if (q.told || blame.blamed[s] || q.next >= q.sides.size()) continue;
            taken.emplace_back(s, q.next);
            for (std::size_t m = 0; m < batch && q.next < q.sides.size(); ++q.next) {
                const PlacedPairShares& p = out.pairs[q.sides[q.next] / 2];
                if (blame.blamed[std::size_t(std::size_t(p.a) == s ? p.b : p.a)]) continue;
                measureTurned(q.sides[q.next]);
                ++m;
            }
        }
        if (taken.empty()) break;
        measures.measure(threads);
        for (const auto& [s, from] : taken) judgeMeasured(queues[s], from);
    }
    const auto take = [&](std::int32_t s, const PlacedPairShares& p) {
        PlacedScanVerdict& v = out.scans[std::size_t(s)];
        v.share = std::max(p.inA, p.inB);
        v.against = s == p.a ? p.b : p.a;
        v.shareMine = s == p.a ? p.inA : p.inB;
        v.shareTheirs = s == p.a ? p.inB : p.inA;
    };
    for (const PlacedPairShares& p : out.pairs)
        for (const std::int32_t s : {p.a, p.b})
            if (std::max(p.inA, p.inB) > out.scans[std::size_t(s)].share) take(s, p);
    for (std::size_t i = 0; i < n; ++i) {
        out.scans[i].group = groups[i];
        out.scans[i].pairsBlamedFor = blame.pairsLaid[i];
        if (blame.worstPair[i] < 0) continue;
        take(std::int32_t(i), out.pairs[std::size_t(blame.worstPair[i])]);
        out.scans[i].worstLaidOnBoth = blame.laidOnBoth[std::size_t(blame.worstPair[i])];
    }
    for (const std::size_t i : checked) {
        out.scans[i].fails = blame.blamed[i];
        ++out.checked;
        out.passed += !blame.blamed[i];
    }
    return out;
}

}  // namespace zelt
