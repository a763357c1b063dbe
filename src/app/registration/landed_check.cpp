/*
 * Tests the clouds a solve has just placed against what each scanner saw as empty, and downgrades
 * those that contradict it. It collects the picked clouds that have a solve state, each with its
 * station and a thinned point sample, and hands them to checkPlacedFreeSpace with the part's own
 * pair gate. Clouds that fail get solve state 4, and so do clouds that hang on the reference only
 * through failed ones. The ids, samples and scans arrays share one index, which the checker's
 * results and the pair edges use too.
 */
#include "app/registration/landed_check.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "cloud/loaded_octree.h"
#include "cloud/cloud_bake.h"
#include "registration/placed_free_space.h"
#include "registration/placed_support.h"
#include "registration/reg_threads.h"

namespace zelt {

namespace {

// Every k-th point of the cloud's own frame, about `cap` of them.
std::vector<float> strideSample(const LoadedOctree& cloud, std::size_t cap)
{
    // The step is a whole-number division, so the sample can exceed the cap: 1,000,000 points at a
    // cap of 400,000 give a step of 2 and 500,000 points, and 799,999 points are all kept. Points
    // whose x is NaN are left out.
    const std::vector<OctPoint>& points = cloud.points;
    const std::size_t k = std::max<std::size_t>(1, points.size() / std::max<std::size_t>(cap, 1));
    std::vector<float> xyz;
    xyz.reserve(3 * (points.size() / k + 1));
    for (std::size_t i = 0; i < points.size(); i += k)
        if (!std::isnan(points[i].x)) xyz.insert(xyz.end(), {points[i].x, points[i].y, points[i].z});
    return xyz;
}

}  // namespace

void checkLandedBlock(RegistrationPart& reg)
{
    if (!reg.settings.freeSpaceGate) return;
    CloudList& list = reg.app.cloudList;
    std::vector<std::uint64_t> ids;
    std::vector<std::vector<float>> samples;
    std::vector<PlacedScan> scans;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        if (!slot.octree || slot.octree->points.empty() || !reg.picked(slot.id)) continue;
        const auto state = reg.cloudSolveState.find(slot.id);
        if (state == reg.cloudSolveState.end()) continue;
        // The low four bits hold the solve state: 1 is the reference, 2 a placed cloud. The bits
        // above them are kept when the state changes, so 18 (16 + 2) becomes 20 (16 + 4) when the
        // cloud turns suspect.
        const int low = state->second & 15;
        PlacedScan s;
        s.placed = low == 1 || low == 2;
        s.reference = low == 1;
        // A cloud's points already stand where the solve put it (its pose is baked into them), and so does its
        // scanner: the station record, else the station the pair finder estimated, both in the scene.
        s.pose = kIdentityPose;
        const bool recorded = list.scannerPositionWorld(int(i), s.station);
        s.stationEstimated = !recorded;
        s.hasStation = recorded || reg.stationNow(slot.id, s.station);
        s.hasStation = s.hasStation && !std::isnan(s.station[0]);
        ids.push_back(slot.id);
        auto held = list.collectHiddenPointClouds(slot.octree);
        // A cloud that is not placed or has no station still gets an empty sample, so that the
        // arrays stay in step.
        samples.push_back(s.placed && s.hasStation ? strideSample(*slot.octree, 400000) : std::vector<float>{});
        list.rehideFilteredPoints(held);
        scans.push_back(s);
    }
    // The pointers are set only now because samples grew in the loop above, and a reallocation
    // would have left earlier ones dangling.
    for (std::size_t i = 0; i < scans.size(); ++i) scans[i].points = &samples[i];
    const PairGate gate = [&](std::int32_t a, std::int32_t b, double inA, double inB) {
        return reg.pairFailsFreeSpaceGate(ids[std::size_t(a)], ids[std::size_t(b)], inA, inB);
    };
    const auto started = std::chrono::steady_clock::now();
    const PlacedFreeSpaceResult r = checkPlacedFreeSpace(scans, gate, std::max(1, int(hardwareThreads()) - 1));
    std::fprintf(stderr, "[reg] landed block checked: %d scans, %zu pairs in %.1f s\n", r.checked, r.pairs.size(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    for (const PlacedPairShares& p : r.pairs)
        std::fprintf(stderr, "[reg] landed %s / %s: %.2f %% / %.2f %%%s\n", reg.cloudName(ids[std::size_t(p.a)]).c_str(),
                     reg.cloudName(ids[std::size_t(p.b)]).c_str(), p.inA * 100, p.inB * 100, p.fails ? " FAILS" : "");
    // With nothing checked, the states and the solve note stay as the solve left them.
    if (r.checked == 0) return;
    std::string named;
    for (std::size_t i = 0; i < scans.size(); ++i) {
        const PlacedScanVerdict& v = r.scans[i];
        if (!v.fails) continue;
        std::int32_t& state = reg.cloudSolveState[ids[i]];
        state = (state & ~15) | 4;
        char line[240];
        std::snprintf(line, sizeof line, "%s%s (its points break %.1f %% of %s's free space, %s's %.1f %% of its own)",
                      named.empty() ? "" : "; ", reg.cloudName(ids[i]).c_str(), v.shareTheirs * 100,
                      reg.cloudName(ids[std::size_t(v.against)]).c_str(),
                      reg.cloudName(ids[std::size_t(v.against)]).c_str(), v.shareMine * 100);
        named += line;
    }
    // A station the solve placed only through suspect ones is no surer than they are.
    std::map<std::uint64_t, std::size_t> indexOf;
    for (std::size_t i = 0; i < ids.size(); ++i) indexOf[ids[i]] = i;
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    for (const RegPair& p : reg.pairs) {
        // Only pairs the solve used, with both clouds in this check, can carry a placement from
        // the reference.
        const auto a = indexOf.find(p.A), b = indexOf.find(p.B);
        if (p.used && a != indexOf.end() && b != indexOf.end()) edges.emplace_back(std::int32_t(a->second), std::int32_t(b->second));
    }
    std::vector<std::uint8_t> reference(scans.size(), 0), blocked(scans.size(), 0);
    for (std::size_t i = 0; i < scans.size(); ++i) {
        reference[i] = scans[i].reference;
        blocked[i] = r.scans[i].fails || !scans[i].placed;
    }
    const std::vector<std::uint8_t> reached = reachedThroughUnblamedScans(edges, reference, blocked);
    for (std::size_t i = 0; i < scans.size(); ++i) {
        if (!scans[i].placed || scans[i].reference || r.scans[i].fails || reached[i]) continue;
        std::string through;
        for (const auto& [a, b] : edges) {
            // An edge that does not touch cloud i yields i itself and is skipped: for edge (2, 5),
            // cloud 5 gets 2 and cloud 3 gets 3.
            const std::size_t other = std::size_t(a) == i ? std::size_t(b) : std::size_t(b) == i ? std::size_t(a) : i;
            if (other != i) through += (through.empty() ? "" : ", ") + reg.cloudName(ids[other]);
        }
        std::int32_t& state = reg.cloudSolveState[ids[i]];
        state = (state & ~15) | 4;
        named += (named.empty() ? "" : "; ") + reg.cloudName(ids[i]) + " (placed only through suspect stations" +
                 (through.empty() ? std::string(")") : ": " + through + ")");
    }
    char head[160];
    // The passed count is the free-space result alone; clouds marked in the loop above for their
    // suspect neighbours do not lower it.
    std::snprintf(head, sizeof head, "  Free-space check: %d of %d placed stations pass", r.passed, r.checked);
    reg.solveNote += head;
    reg.solveNote += named.empty() ? "." : "; suspect, not reported solved: " + named + ".";
}

}  // namespace zelt
