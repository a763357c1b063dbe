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

PlacedBox placedBox(const PlacedScan& s)
{
    PlacedBox box;
    const auto grow = [&](const std::array<double, 3>& q) {
        for (int a = 0; a < 3; ++a) {
            box.lo[a] = std::min(box.lo[a], q[std::size_t(a)]);
            box.hi[a] = std::max(box.hi[a], q[std::size_t(a)]);
        }
    };
    grow(transformPoint(s.pose, s.station));
    const std::vector<float>& xyz = *s.points;
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) grow(transformPoint(s.pose, {xyz[i], xyz[i + 1], xyz[i + 2]}));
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

bool breaksMoreThanTrueFits(double inA, double inB, bool stationEstimated)
{
    return std::max(inA, inB) > (stationEstimated ? kTrueFitFreeSpaceEstimated : kTrueFitFreeSpace);
}

std::vector<std::uint8_t> blameFailingPairs(std::size_t scanCount, const std::vector<PlacedPairShares>& pairs,
                                            const std::vector<std::uint8_t>& reference)
{
    const auto isReference = [&](std::int32_t s) { return std::size_t(s) < reference.size() && reference[std::size_t(s)]; };
    // The reference is right: a scan that fails with it is wrong, and explains every other pair it fails in.
    std::vector<std::uint8_t> wrong(scanCount, 0);
    for (const PlacedPairShares& p : pairs)
        if (p.fails && isReference(p.a) != isReference(p.b)) wrong[std::size_t(isReference(p.a) ? p.b : p.a)] = 1;
    std::vector<std::uint8_t> blamed = wrong;
    for (const PlacedPairShares& p : pairs) {
        if (!p.fails || wrong[std::size_t(p.a)] || wrong[std::size_t(p.b)]) continue;
        // Which of the two is wrong cannot be told from the pair: a group of look-alike rooms laid wrong together
        // agrees with itself as well as the true one does.
        if (!isReference(p.a)) blamed[std::size_t(p.a)] = 1;
        if (!isReference(p.b)) blamed[std::size_t(p.b)] = 1;
    }
    return blamed;
}

PlacedFreeSpaceResult checkPlacedFreeSpace(const std::vector<PlacedScan>& scans, const PairGate& gate, int threads)
{
    const SearchParams& sp = defaultSearchParams();
    const std::size_t n = scans.size();
    PlacedFreeSpaceResult out;
    out.scans.resize(n);
    std::vector<VisibilitySphere> spheres(n);
    searchParallelFor(n, threads, [&](std::size_t i) {
        const PlacedScan& s = scans[i];
        if (!s.placed || !s.hasStation || !s.points || s.points->empty()) return;
        spheres[i].buildFromXyz(*s.points, s.station, sp.sphereBin, std::size_t(sp.sphereMaxPoints));
    });
    std::vector<std::size_t> checked;
    for (std::size_t i = 0; i < n; ++i)
        if (spheres[i].reliable) {
            out.scans[i].checked = true;
            checked.push_back(i);
        }
    for (std::size_t x = 0; x < checked.size(); ++x)
        for (std::size_t y = x + 1; y < checked.size(); ++y) {
            PlacedPairShares p;
            p.a = std::int32_t(checked[x]);
            p.b = std::int32_t(checked[y]);
            out.pairs.push_back(p);
        }
    std::vector<PlacedBox> boxes(n);
    searchParallelFor(n, threads, [&](std::size_t i) {
        if (out.scans[i].checked) boxes[i] = placedBox(scans[i]);
    });
    const std::size_t cap = std::size_t(sp.freeSpacePoints);
    searchParallelFor(out.pairs.size(), threads, [&](std::size_t k) {
        PlacedPairShares& p = out.pairs[k];
        const PlacedScan &a = scans[std::size_t(p.a)], &b = scans[std::size_t(p.b)];
        if (!boxesMeet(boxes[std::size_t(p.a)], boxes[std::size_t(p.b)])) {
            p.inA = p.inB = 0;
            return;
        }
        // b's frame into a's, and back.
        const PoseMatrix aFromB = multiplyPoses(inversePose(a.pose), b.pose);
        p.inA = freeSpaceViolation(spheres[std::size_t(p.a)], *b.points, aFromB, sp.freeSpaceMargin,
                                   sp.freeSpaceRelMargin, cap).share;
        p.inB = freeSpaceViolation(spheres[std::size_t(p.b)], *a.points, inversePose(aFromB), sp.freeSpaceMargin,
                                   sp.freeSpaceRelMargin, cap).share;
    });
    // The gate is the caller's and need not be safe to call from several threads.
    for (PlacedPairShares& p : out.pairs) {
        const bool estimated = scans[std::size_t(p.a)].stationEstimated || scans[std::size_t(p.b)].stationEstimated;
        p.fails = gate(p.a, p.b, p.inA, p.inB) || breaksMoreThanTrueFits(p.inA, p.inB, estimated);
    }
    std::vector<std::uint8_t> reference(n, 0);
    for (std::size_t i = 0; i < n; ++i) reference[i] = scans[i].reference;
    const std::vector<std::uint8_t> blamed = blameFailingPairs(n, out.pairs, reference);
    for (const PlacedPairShares& p : out.pairs)
        for (const std::int32_t s : {p.a, p.b}) {
            PlacedScanVerdict& v = out.scans[std::size_t(s)];
            const double share = std::max(p.inA, p.inB);
            if (share <= v.share) continue;
            v.share = share;
            v.against = s == p.a ? p.b : p.a;
            v.shareMine = s == p.a ? p.inA : p.inB;
            v.shareTheirs = s == p.a ? p.inB : p.inA;
        }
    for (const std::size_t i : checked) {
        out.scans[i].fails = blamed[i];
        ++out.checked;
        out.passed += !blamed[i];
    }
    return out;
}

}  // namespace zelt
