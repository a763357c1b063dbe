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

PlacedFreeSpaceResult checkPlacedFreeSpace(const std::vector<PlacedScan>& scans, const PairGate& gate, int threads,
                                           const SolveEdges& edges)
{
    const SearchParams& sp = defaultSearchParams();
    const std::size_t n = scans.size();
    PlacedFreeSpaceResult out;
    out.scans.resize(n);
    // A scan's sphere, built from its points; each is built to learn whether it is reliable and again, on one
    // thread, for the measures into it: the block's spheres together weigh about as much as its points.
    const auto sphereOf = [&](std::size_t i, VisibilitySphere& sphere) {
        const PlacedScan& s = scans[i];
        if (!s.placed || !s.hasStation || !s.points || s.points->empty()) return;
        sphere.buildFromXyz(*s.points, s.station, placedSphereBinDegrees(sp.sphereBin, s), std::size_t(sp.sphereMaxPoints));
    };
    std::vector<std::uint8_t> reliable(n, 0);
    searchParallelFor(n, threads, [&](std::size_t i) {
        VisibilitySphere sphere;
        sphereOf(i, sphere);
        reliable[i] = sphere.reliable;
    });
    std::vector<std::size_t> checked;
    for (std::size_t i = 0; i < n; ++i)
        if (reliable[i]) {
            out.scans[i].checked = true;
            checked.push_back(i);
        }
    for (std::size_t x = 0; x < checked.size(); ++x)
        for (std::size_t y = x + 1; y < checked.size(); ++y) {
            if (scans[checked[x]].part != scans[checked[y]].part) continue;
            PlacedPairShares p;
            p.a = std::int32_t(checked[x]);
            p.b = std::int32_t(checked[y]);
            out.pairs.push_back(p);
        }
    std::vector<PoseMatrix> turned(n, kIdentityPose);
    for (std::size_t i = 0; i < n; ++i) turned[i] = turnedAboutStation(scans[i].pose, scans[i].station);
    std::vector<PlacedBox> boxes(n), turnedBoxes(n);
    searchParallelFor(n, threads, [&](std::size_t i) {
        if (!out.scans[i].checked) return;
        boxes[i] = placedBox(scans[i], scans[i].pose);
        if (!scans[i].reference) turnedBoxes[i] = placedBox(scans[i], turned[i]);
    });
    const std::size_t cap = std::size_t(sp.freeSpacePoints);
    // Each pair once at the solve's poses, and once more with each of its scans (not the reference) turned: per
    // pair, a's turn, then b's. Every measure is one scan's points in another's sphere; they are gathered by the
    // scan whose sphere they need.
    std::vector<std::array<double, 2>> turnedShares(2 * out.pairs.size(), {-1, -1});
    // One measure: the points of one scan of a pair in the sphere of the other, the first scan at its pose or
    // turned.
    struct IntoSphere {
        std::int32_t first, second;
        bool firstTurned;
        bool intoSecond;  // the first's points in the second's sphere, else the second's in the first's
        double* share;
    };
    std::vector<std::vector<IntoSphere>> intoSphere(n);
    const auto both = [&](std::int32_t first, std::int32_t second, bool firstTurned, double& inFirst, double& inSecond) {
        intoSphere[std::size_t(first)].push_back({first, second, firstTurned, false, &inFirst});
        intoSphere[std::size_t(second)].push_back({first, second, firstTurned, true, &inSecond});
    };
    for (PlacedPairShares& p : out.pairs) {
        p.inA = p.inB = 0;
        if (boxesMeet(boxes[std::size_t(p.a)], boxes[std::size_t(p.b)])) both(p.a, p.b, false, p.inA, p.inB);
    }
    for (std::size_t k = 0; k < turnedShares.size(); ++k) {
        const PlacedPairShares& p = out.pairs[k / 2];
        const std::int32_t s = k % 2 == 0 ? p.a : p.b, other = k % 2 == 0 ? p.b : p.a;
        if (scans[std::size_t(s)].reference || !boxesMeet(turnedBoxes[std::size_t(s)], boxes[std::size_t(other)])) continue;
        turnedShares[k] = {0, 0};
        both(s, other, true, turnedShares[k][0], turnedShares[k][1]);
    }
    searchParallelFor(n, threads, [&](std::size_t i) {
        if (intoSphere[i].empty()) return;
        VisibilitySphere sphere;
        sphereOf(i, sphere);
        for (const IntoSphere& m : intoSphere[i]) {
            const std::size_t first = std::size_t(m.first), second = std::size_t(m.second);
            // The second scan's frame into the first's, and back.
            const PoseMatrix firstFromSecond =
                relativePose(m.firstTurned ? turned[first] : scans[first].pose, scans[second].pose);
            *m.share = freeSpaceViolation(sphere, *scans[m.intoSecond ? first : second].points,
                                          m.intoSecond ? inversePose(firstFromSecond) : firstFromSecond,
                                          sp.freeSpaceMargin, sp.freeSpaceRelMargin, cap)
                           .share;
        }
    });
    // The gate is the caller's and need not be safe to call from several threads.
    for (PlacedPairShares& p : out.pairs) {
        const bool estimated = scans[std::size_t(p.a)].stationEstimated || scans[std::size_t(p.b)].stationEstimated;
        p.fails = gate(p.a, p.b, p.inA, p.inB) || breaksMoreThanTrueFits(p.inA, p.inB, estimated);
    }
    for (std::size_t k = 0; k < turnedShares.size(); ++k) {
        if (turnedShares[k][0] < 0) continue;
        PlacedPairShares& p = out.pairs[k / 2];
        const bool estimated = scans[std::size_t(p.a)].stationEstimated || scans[std::size_t(p.b)].stationEstimated;
        const std::int32_t s = k % 2 == 0 ? p.a : p.b, other = k % 2 == 0 ? p.b : p.a;
        const double inS = turnedShares[k][0], inOther = turnedShares[k][1];
        const bool told = turnTold(gate(s, other, inS, inOther), p.inA, p.inB, inS, inOther, estimated);
        (k % 2 == 0 ? p.turnedAMeasured : p.turnedBMeasured) = true;
        (k % 2 == 0 ? p.turnedA : p.turnedB) = std::max(inS, inOther);
        (k % 2 == 0 ? p.turnedAFails : p.turnedBFails) = told;
    }
    std::vector<std::uint8_t> reference(n, 0);
    for (std::size_t i = 0; i < n; ++i) reference[i] = scans[i].reference;
    const std::vector<std::int32_t> groups = movedTogetherGroups(n, out.pairs, edges);
    const PairBlame blame = blameFailingPairsByGroup(n, out.pairs, reference, groups);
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
