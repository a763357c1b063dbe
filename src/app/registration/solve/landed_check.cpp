#include "app/registration/solve/landed_check.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "app/registration/solved_together_icp.h"
#include "scene/vr_shared.h"
#include "cloud/loaded_octree.h"
#include "cloud/cloud_bake.h"
#include "cloud/features/kd_tree.h"
#include "core/figure_decimals.h"
#include "platform/environment.h"
#include "platform/memory_info.h"
#include "registration/placed_free_space.h"
#include "registration/pair_fit_spread.h"
#include "registration/pairs_off_their_loops.h"
#include "registration/placed_support.h"
#include "registration/knn_normals.h"
#include "registration/loop_disagreement.h"
#include "registration/pair_acceptance.h"
#include "registration/placement_spread.h"
#include "registration/prepared_pair_fits.h"
#include "registration/pose_graph_driver.h"
#include "registration/range_stretch.h"
#include "registration/reg_job.h"
#include "registration/reg_threads.h"
#include "registration/solved_pair_disagreement.h"
#include "registration/stretch_refit.h"
#include "registration/visibility_sphere.h"

namespace zelt {

namespace {

// Each pair's shares and each station's pinning, a line apiece on stderr, only when ZELTA_REG_LANDED_TRACE=1
// (the registration sweep sets it): on a site of fifty stations they are a thousand lines every run.
bool landedCheckTraced() { return platform::environmentValue("ZELTA_REG_LANDED_TRACE", 8) == std::string("1"); }

// printf onto the end of `log`.
[[gnu::format(printf, 2, 3)]] void logf(std::string& log, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        const std::size_t at = log.size();
        log.resize(at + std::size_t(n) + 1);
        std::vsnprintf(log.data() + at, std::size_t(n) + 1, format, again);
        log.resize(at + std::size_t(n));
    }
    va_end(again);
}

// Every k-th point of the cloud's own frame, about `cap` of them.
std::vector<float> strideSample(const LoadedOctree& cloud, std::size_t cap)
{
    const std::vector<OctPoint>& points = cloud.points;
    const std::size_t k = std::max<std::size_t>(1, points.size() / std::max<std::size_t>(cap, 1));
    std::vector<float> xyz;
    xyz.reserve(3 * (points.size() / k + 1));
    for (std::size_t i = 0; i < points.size(); i += k)
        if (!std::isnan(points[i].x)) xyz.insert(xyz.end(), {points[i].x, points[i].y, points[i].z});
    return xyz;
}

std::array<double, 3> centroid(const std::vector<float>& xyz)
{
    std::array<double, 3> sum{0, 0, 0};
    const std::size_t n = xyz.size() / 3;
    for (std::size_t i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) sum[std::size_t(a)] += xyz[3 * i + std::size_t(a)];
    for (double& v : sum) v /= double(std::max<std::size_t>(n, 1));
    return sum;
}

// How far station i stands from the nearest anchor (the fixed cloud, or a pinned hub).
double nearestAnchorDistance(const std::vector<std::array<double, 3>>& places, const std::vector<std::uint8_t>& anchor,
                             std::size_t i)
{
    double best = 0;
    bool any = false;
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (!anchor[k]) continue;
        const double d = std::hypot(places[k][0] - places[i][0], places[k][1] - places[i][1], places[k][2] - places[i][2]);
        if (!any || d < best) best = d, any = true;
    }
    return best;
}

// What the scans' range scales do to the pairs of the block (see range_stretch.h): each scan's scale as its pairs
// measure it (the trace prints it), the move each pair's fit makes for it (all zero unless the pairs tell a
// stretch whose scales close their loops), and what the pairs tell of it.
struct BlockStretch {
    std::vector<double> scales;
    std::vector<std::array<double, 6>> moves;
    BlockStretchVerdict verdict = BlockStretchVerdict::unmeasured;
    std::vector<StretchEdge> pairs;  // each edge's own measure (the trace prints it)
};

// A move's shift and turn (as movePerScale holds them) turned by the pose's rotation: from the cloud's frame into
// the scene, or back (`back`).
std::array<double, 6> turnedBy(const PoseMatrix& pose, const std::array<double, 6>& move, bool back)
{
    std::array<double, 6> out{};
    for (std::size_t part = 0; part < 6; part += 3)
        for (std::size_t row = 0; row < 3; ++row)
            for (std::size_t col = 0; col < 3; ++col)
                out[part + row] += (back ? pose[4 * row + col] : pose[4 * col + row]) * move[part + col];
    return out;
}

// How each measured pair's own fit moves its B for its scans' range scale, in place of the linear model's move:
// its clouds prepared for the ICP the pair stands at (once each, where the solve laid them, and let go after
// their last pair), the pair fitted again from its own fit with b's ranges scaled (stretch_refit.h): a pair the
// finer fit left at its narrow gate (one with an outdoor scan) at that gate, from b as it stands and b with the
// pair's measured scale taken out (there a probe each way reads some pairs' turn wrong); any other at the passes'
// ICP. A pair whose fits fail keeps the model's; one an earlier check fitted again from the same fit keeps what
// that found (the fits take seconds a block). A cancel stops the fits: the pairs it leaves unfitted make the
// block's stretch unknown (`stretchCut`).
void refitMeasuredPairs(const std::vector<std::array<double, 3>>& places, LandedMeasures& m,
                        std::vector<StretchEdge>& measured, const SampleAgain& again)
{
    m.edgeRefitted.assign(measured.size(), 0);
    const auto known = [&](std::size_t k) { return k < m.edgePerScaleKnown.size() && m.edgePerScaleKnown[k]; };
    // Cloud c is prepared for the passes' ICP as c, for the narrow gate as n + c.
    const std::size_t n = m.samples.size();
    std::vector<std::size_t> toFit;
    std::vector<CloudPairIndices> clouds;
    for (std::size_t k = 0; k < measured.size(); ++k) {
        const StretchEdge& e = measured[k];
        if (!e.stretch.measured) continue;
        if (known(k)) {
            measured[k].stretch.movePerScale = m.edgePerScale[k];
        } else if (k < m.edgeFits.size()) {
            const std::size_t a = std::size_t(e.a), b = std::size_t(e.b);
            const std::size_t gate = k < m.edgeAtNarrowGate.size() && m.edgeAtNarrowGate[k] ? n : 0;
            toFit.push_back(k);
            clouds.push_back({a + gate, b + gate});
        }
    }
    const auto started = std::chrono::steady_clock::now();
    m.refitting.store(1);
    IcpParams icp = m.pairsIcp, narrow = m.narrowIcp;
    icp.threads = narrow.threads = 1;
    std::atomic<int> refitted{0};
    fitPairsOnPreparedClouds(
        2 * n, clouds,
        [&](std::size_t c, IcpCloud& cloud) {
            const std::size_t i = c % n;
            if (!m.sampled[i] || m.cancelled.load()) return;
            const std::vector<float> sample = again(i);
            if (!sample.empty()) prepareCloud(sample, c < n ? icp : narrow, cloud, nullptr, &places[i]);
        },
        [&](std::size_t j, const IcpCloud& a, const IcpCloud& b) {
            const std::size_t k = toFit[j];
            StretchEdge& e = measured[k];
            if (!a.prepared || !b.prepared || m.cancelled.load()) return;
            // b's points stand where the solve laid it: the pair's own fit lays them at poseA x fit.
            const Pose4 fitted =
                multiplyPoses(multiplyPoses(m.poses[std::size_t(e.a)], m.edgeFits[k]), inversePose(m.poses[std::size_t(e.b)]));
            const std::array<double, 3>& stationB = places[std::size_t(e.b)];
            const bool ok = clouds[j].a >= n
                                ? takeOutScales(a, b, fitted, stationB, e.stretch.scale, narrow, e.stretch.movePerScale, &m.cancelled)
                                : fittedMovePerScale(a, b, fitted, stationB, icp, e.stretch.movePerScale, &m.cancelled);
            if (!ok) return;
            m.edgeRefitted[k] = 1;
            refitted.fetch_add(1);
        },
        // One pair a thread a wave: the clouds prepared at once set the refit's peak.
        &m.cancelled, 1);
    m.refitting.store(0);
    m.stretchCut = m.cancelled.load() && refitted.load() < int(toFit.size());
    std::fprintf(stderr, "[reg] landed block's pairs fitted again for their range stretch: %d pairs in %.1f s%s\n",
                 refitted.load(), std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                 m.stretchCut ? ", the rest stopped by a cancel" : "");
}

// A scan as the pair stretch measures read it: thinned, its tree and its normals (none when it has no sample).
struct ThinnedScan {
    std::vector<float> points, normals;
    std::unique_ptr<KdTree> tree;
};

// Each pair's own stretch measure on the pairs of `edges`: every scan they name thinned as its pairs' ICP thins it,
// with its normals turned to its scanner. A big site's thinned scans, trees and normals held all at once weigh
// about as much as its samples: each scan's sample is asked for again (`again`) and thinned when the first wave of
// pairs needing it comes up, and the scan let go after the wave of its last pair (a pair's measure reads only its
// two scans, so the waves change no measure).
std::vector<StretchEdge> pairStretches(const std::vector<std::array<double, 3>>& places,
                                       const std::vector<std::pair<std::int32_t, std::int32_t>>& edges, bool levelled,
                                       LandedMeasures& m, const SampleAgain& again)
{
    const std::size_t n = m.samples.size();
    std::vector<CloudPairIndices> pairs;
    for (const auto& [a, b] : edges) pairs.push_back({std::size_t(a), std::size_t(b)});
    std::vector<StretchEdge> measured;
    for (const auto& [a, b] : edges) measured.push_back(StretchEdge{a, b, {}});
    PairFitSteps<ThinnedScan> steps;
    steps.prepare = [&](std::size_t i, ThinnedScan& scan) {
        if (!m.sampled[i]) return;
        const std::vector<float> sample = again(i);
        if (sample.empty()) return;
        scan.points = stretchSample(sample);
        scan.tree = std::make_unique<KdTree>();
        scan.tree->build(scan.points.data(), int(scan.points.size() / 3));
    };
    // The normals' own loop runs on every thread.
    steps.prepareInTurn = [&](std::size_t i, ThinnedScan& scan) {
        if (!scan.tree) return;
        scan.normals.assign(scan.points.size(), 0.0f);
        estimateNormalsKnn(scan.points.size() / 3, {12, &scan.points, scan.tree.get(), &scan.normals, places[i]});
    };
    steps.fit = [&](std::size_t k, const ThinnedScan& a, const ThinnedScan& b) {
        const std::size_t ia = pairs[k].a, ib = pairs[k].b;
        if (a.tree && b.tree)
            measured[k].stretch = measurePairStretchBothWays(
                {&a.points, &a.normals, a.tree.get(), &b.points, places[ia], places[ib]},
                {&b.points, &b.normals, b.tree.get(), &a.points, places[ib], places[ia]}, levelled);
    };
    fitPairsInWaves(n, pairs, 4 * std::size_t(std::max(1u, regHardwareThreads())), steps);
    // Only a block its pairs tell stretched takes its pairs' moves (blockStretch): elsewhere they are not fitted.
    const bool stretched =
        rangeStretchTold(n, pairsClosingTheirLoops(n, measured)).verdict == BlockStretchVerdict::stretched;
    // The fits again prepare clouds of their own from the samples.
    platform::returnFreeHeapPages();  // their pages, else kept by the threads' arenas under the fits' own
    if (m.pairsRefitted && stretched) refitMeasuredPairs(places, m, measured, again);
    return measured;
}

// The block's stretch on the pairs of `edges`, each pair's measure taken from those of every pair the solve used.
BlockStretch blockStretch(const LandedMeasures& m, const std::vector<SpreadEdge>& edges, std::string& log)
{
    const std::size_t n = m.samples.size();
    const std::vector<std::array<double, 3>>& places = m.places;
    std::map<std::pair<std::int32_t, std::int32_t>, const StretchEdge*> measureOf;
    for (std::size_t k = 0; k < m.edges.size() && k < m.edgeStretch.size(); ++k) measureOf[m.edges[k]] = &m.edgeStretch[k];
    std::vector<StretchEdge> measured(edges.size());
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const auto of = measureOf.find({edges[k].a, edges[k].b});
        measured[k] = of != measureOf.end() ? *of->second : StretchEdge{edges[k].a, edges[k].b, {}};
    }
    // A pair whose measure the loops find far off its stations' scales is no measure of them.
    measured = pairsClosingTheirLoops(n, std::move(measured));
    BlockStretch out;
    out.pairs = measured;
    out.scales = stationRangeScales(n, measured, true);  // each pair counted by its sigma, as the verdict counts it
    out.moves.assign(edges.size(), {});
    // Pairs whose scales do not close their loops measure something else than the ranges' stretch (a room's
    // few walls seen through a doorway), and scales the pairs' noise explains are none: the block is then not
    // taken as stretched.
    const RangeStretchTold told = rangeStretchTold(n, measured);
    // A cancel that kept pairs from being fitted again left them the linear model's move, which tells about half
    // the turn, some of it of the wrong sign: the block is then judged as one whose stretch is not measured (the
    // ranges' allowance standing for it), and no pair takes that move out of its fit.
    const bool cut = told.verdict == BlockStretchVerdict::stretched && m.stretchCut;
    out.verdict = cut ? BlockStretchVerdict::unmeasured : told.verdict;
    logf(log,
         "[reg] landed block's range scales: pairs disagree by %.2f of their spread, tell %.1f times their noise "
         "(%.1f times their sigmas), measure %.6f: %s\n",
         told.disagreement, told.told, told.noise, told.pairScale,
         cut                                            ? "stretched, its pairs' moves not all fitted (cancelled)"
         : told.verdict == BlockStretchVerdict::stretched ? "stretched"
         : told.verdict == BlockStretchVerdict::none    ? "not stretched"
                                                        : "not measured");
    if (out.verdict != BlockStretchVerdict::stretched) return out;
    for (std::size_t k = 0; k < measured.size(); ++k) {
        const StretchEdge& s = measured[k];
        out.moves[k] = pairStretchMove(s.stretch, out.scales[std::size_t(s.a)], places[std::size_t(s.a)], places[std::size_t(s.b)]);
    }
    return out;
}

// A pair whose correction moves its B by less than this (metres) at its scanner is not worth a solve again.
constexpr double kStretchRetakenMetres = 0.001;

// The length of the shift of a move (metres).
double shiftOf(const std::array<double, 6>& move) { return std::hypot(move[0], move[1], move[2]); }

// A used pair's own fit as its spread counts it: its information and residual, and how far apart its scanners
// stand where the solve put them, with what the solve left of it.
PairFit solvedPairFit(const RegPair& p, const std::array<double, 3>& placeA, const std::array<double, 3>& placeB)
{
    PairFit fit;
    fit.information = p.result.information;
    fit.matched = p.result.matched;
    fit.rmseMetres = p.result.rmse_m;
    fit.stationDistance = std::hypot(placeB[0] - placeA[0], placeB[1] - placeA[1], placeB[2] - placeA[2]);
    fit.residualMetres = p.residual_m;
    fit.residualDegrees = p.residual_deg;
    return fit;
}

// Whether the solve leaves a pair's shift, and its turn, past three of its fit's sigmas (as the loops tell a pair
// off): a pair fitted loosely (little shared, its fit's sigmas wide) may lie a few centimetres off a right solve
// without it being bent.
struct PastItsFit {
    bool shift = false, turn = false;
};

PastItsFit pastItsFit(const RegPair& p, const PairSpreadSigma& sigma)
{
    return {p.residual_m > kOffTheLoopsSigmas * sigma.metres, p.residual_deg > kOffTheLoopsSigmas * sigma.degrees};
}

}  // namespace

void gatherLandedBlock(RegistrationPart& reg, LandedMeasures& m)
{
    CloudList& list = reg.app.cloudList;
    std::vector<std::uint64_t>& ids = m.ids;
    std::vector<std::vector<float>>& samples = m.samples;
    std::vector<PlacedScan>& scans = m.scans;
    std::vector<std::array<double, 3>>& places = m.places;
    std::vector<PoseMatrix>& poses = m.poses;
    m.freeSpaceGate = reg.settings.freeSpaceGate;
    m.levelled = reg.settings.levelledIcp() && reg.params.useGravity && !reg.settings.refineTilt;
    m.kinds = *reg.acceptanceInputs().kinds;
    m.mostlyIndoor = reg.mostlyIndoor;
    m.lengths = reg.app.shared.lengthText();
    m.rotationLever = double(reg.settings.rotationLever);
    m.traced = landedCheckTraced();
    // A cluster the fixed cloud does not reach is pinned at a hub of its own where the run found it: its clouds
    // are checked among themselves, the hub as their reference, and neither blame the block's stations nor are
    // blamed by them (no pair says where the two stand apart).
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        if (!slot.octree || slot.octree->points.empty() || !reg.picked(slot.id)) continue;
        const auto state = reg.cloudSolveState.find(slot.id);
        if (state == reg.cloudSolveState.end()) continue;
        const int low = state->second & 15;
        PlacedScan s;
        s.placed = low == 1 || low == 2;
        s.reference = low == 1;
        s.part = state->second >> 4;
        // A cloud's points already stand where the solve put it (its pose is baked into them), and so does its
        // scanner: the station record, else the station the pair finder estimated, both in the scene.
        s.pose = kIdentityPose;
        const bool recorded = list.scannerPositionWorld(int(i), s.station);
        s.stationEstimated = !recorded;
        s.hasStation = recorded || reg.stationNow(slot.id, s.station);
        s.hasStation = s.hasStation && !std::isnan(s.station[0]);
        ids.push_back(slot.id);
        m.names.push_back(reg.cloudName(slot.id));
        if (reg.settings.freeSpaceGate && s.placed && s.hasStation) {
            m.toSample.push_back(samples.size());
            m.sampledClouds.push_back(slot.octree);
        }
        samples.emplace_back();
        if (s.hasStation) {
            places.push_back(s.station);
        } else {
            auto held = list.collectHiddenPointClouds(slot.octree);
            places.push_back(centroid(strideSample(*slot.octree, 2000)));
            list.rehideFilteredPoints(held);
        }
        scans.push_back(s);
        poses.push_back(slot.pose);
    }
    // The pairs the solve used, by the scans' indices here.
    std::map<std::uint64_t, std::size_t> indexOf;
    for (std::size_t i = 0; i < ids.size(); ++i) indexOf[ids[i]] = i;
    for (std::size_t k = 0; k < reg.pairs.size(); ++k) {
        const RegPair& p = reg.pairs[k];
        const auto a = indexOf.find(p.A), b = indexOf.find(p.B);
        if (!p.used || a == indexOf.end() || b == indexOf.end()) continue;
        m.edges.emplace_back(std::int32_t(a->second), std::int32_t(b->second));
        m.edgePairs.push_back(k);
        m.edgeRecords.push_back(p);
        const PoseMatrix& fit = pairFittedRelPose(p);
        m.edgeFits.push_back(fit);
        const bool known = p.stretchPerScaleFitted && p.stretchPerScaleFit == fit;
        m.edgePerScaleKnown.push_back(known);
        m.edgePerScale.push_back(turnedBy(poses[a->second], p.stretchPerScale, false));
        m.edgeAtNarrowGate.push_back(p.narrowGateFitted && p.narrowGateFit == fit);
    }
    // The ICP of two clouds solved together, as the passes fit them. At the finer-fit stage's narrow gate the
    // stretch read off the pairs turned some of them up to a tenth of a degree and laid a 400-station site's stations
    // centimetres off.
    if (reg.settings.levelledIcp() && !m.edgePairs.empty()) {
        const RegParams job = solvedTogetherJobParams(reg, reg.pairs[m.edgePairs.front()]);
        m.pairsIcp = levelledIcpParams(job);
        m.narrowIcp = togetherRefitIcp(job);
        m.pairsRefitted = true;
    }
}

namespace {

// A cloud's sample, its hidden points put back for it.
std::vector<float> landedSample(RegistrationPart& reg, const std::shared_ptr<LoadedOctree>& cloud)
{
    auto held = reg.app.cloudList.collectHiddenPointClouds(cloud);
    std::vector<float> sample = strideSample(*cloud, 400000);
    reg.app.cloudList.rehideFilteredPoints(held);
    return sample;
}

}  // namespace

void sampleLandedCloud(RegistrationPart& reg, LandedMeasures& m, std::size_t k)
{
    m.samples[m.toSample[k]] = landedSample(reg, m.sampledClouds[k]);
}

std::vector<float> sampleLandedScanAgain(RegistrationPart& reg, const LandedMeasures& m, std::size_t scan)
{
    const auto at = std::find(m.toSample.begin(), m.toSample.end(), scan);
    if (at == m.toSample.end()) return {};
    return landedSample(reg, m.sampledClouds[std::size_t(at - m.toSample.begin())]);
}

void measureLandedBlock(LandedMeasures& m, const SampleAgain& again)
{
    std::vector<std::vector<float>>& samples = m.samples;
    std::vector<PlacedScan>& scans = m.scans;
    if (m.freeSpaceGate) {
        for (std::size_t i = 0; i < scans.size(); ++i) scans[i].points = &samples[i];
        AcceptanceInputs in;
        in.mostlyIndoor = m.mostlyIndoor;
        in.kinds = &m.kinds;
        const PairGate gate = [&](std::int32_t a, std::int32_t b, double inA, double inB) {
            return pairFailsFreeSpaceGate(in, m.ids[std::size_t(a)], m.ids[std::size_t(b)], inA, inB);
        };
        const auto started = std::chrono::steady_clock::now();
        // Each scan's sphere is built from its sample, so the sample's spacing is what its bins can resolve.
        parallelForChunks(scans.size(), 1, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                if (!samples[i].empty()) scans[i].angularStep = scanAngularStepDegrees(samples[i], scans[i].station);
        });
        m.freeSpace = checkPlacedFreeSpace(scans, gate, std::max(1, int(regHardwareThreads()) - 1), m.edges);
        m.freeSpaceSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    // The free space was the samples' one reader of them all at once: the stretch's steps ask for theirs again
    // a wave at a time.
    m.sampled.assign(samples.size(), 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        m.sampled[i] = !samples[i].empty();
        std::vector<float>().swap(samples[i]);
    }
    platform::returnFreeHeapPages();  // the spheres' and samples' pages, else kept under the stretch's thinned scans
    m.measured = 1;
    m.edgeStretch = pairStretches(m.places, m.edges, m.levelled, m, again);
    m.measured = 2;
}

LandedCheckOutcome checkLandedBlock(RegistrationPart& reg)
{
    LandedMeasures m;
    gatherLandedBlock(reg, m);
    for (std::size_t k = 0; k < m.toSample.size(); ++k) sampleLandedCloud(reg, m, k);
    measureLandedBlock(m, [&](std::size_t scan) { return sampleLandedScanAgain(reg, m, scan); });
    return checkLandedBlock(reg, m);
}

void decideLandedBlock(LandedMeasures& m)
{
    LandedVerdict& verdict = m.verdict;
    verdict = LandedVerdict{};
    LandedCheckOutcome& outcome = verdict.outcome;
    std::string& log = verdict.log;
    const bool traced = m.traced;
    const std::vector<std::uint64_t>& ids = m.ids;
    const std::vector<PlacedScan>& scans = m.scans;
    const std::vector<std::array<double, 3>>& places = m.places;
    const std::vector<PoseMatrix>& poses = m.poses;
    std::string named;
    const auto markSuspect = [&](std::size_t i, const std::string& why) {
        verdict.suspects.emplace_back(i, why);
        named += (named.empty() ? "" : "; ") + m.names[i] + " (" + why + ")";
    };
    const std::vector<std::pair<std::int32_t, std::int32_t>>& edges = m.edges;
    std::vector<RegPair*> pairEdges;
    for (RegPair& p : m.edgeRecords) pairEdges.push_back(&p);
    for (std::size_t k = 0; k < pairEdges.size() && k < m.edgeRefitted.size(); ++k) {
        if (!m.edgeRefitted[k]) continue;
        RegPair& p = *pairEdges[k];
        p.stretchPerScaleFitted = true;
        p.stretchPerScaleFit = m.edgeFits[k];
        p.stretchPerScale = turnedBy(m.poses[std::size_t(m.edges[k].first)], m.edgeStretch[k].stretch.movePerScale, true);
    }
    std::vector<std::uint8_t> blamed(scans.size(), 0);
    const PlacedFreeSpaceResult& r = m.freeSpace;
    if (m.freeSpaceGate) {
        verdict.freeSpaceChecked = true;
        for (std::size_t i = 0; i < r.scans.size() && i < ids.size(); ++i)
            if (r.scans[i].checked && !r.scans[i].fails) verdict.freeSpacePassed.push_back(ids[i]);
        logf(log, "[reg] landed block checked: %d scans, %zu pairs in %.1f s\n", r.checked, r.pairs.size(),
             m.freeSpaceSeconds);
        if (traced)
            for (std::size_t i = 0; i < scans.size(); ++i)
                if (r.scans[i].checked)
                    logf(log, "[reg] landed %s: its directions %.2f deg apart\n",
                         m.names[i].c_str(), scans[i].angularStep);
        if (traced)
            for (const PlacedPairShares& p : r.pairs)
                logf(log, "[reg] landed %s / %s: %.2f %% / %.2f %%%s, turned %.2f %%%s / %.2f %%%s\n",
                     m.names[std::size_t(p.a)].c_str(), m.names[std::size_t(p.b)].c_str(),
                     p.inA * 100, p.inB * 100, p.fails ? " FAILS" : "", p.turnedA * 100,
                     p.turnedAFails ? " told" : "", p.turnedB * 100, p.turnedBFails ? " told" : "");
        for (std::size_t i = 0; i < scans.size() && r.checked > 0; ++i) {
            const PlacedScanVerdict& v = r.scans[i];
            if (!v.fails) continue;
            blamed[i] = 1;
            // The stations the solve's pairs moved together with it, away from the fixed cloud's, are named with
            // it: the group is what is off.
            const auto inGroup = [&](std::size_t k) { return r.scans[k].group == v.group; };
            std::string together;
            for (std::size_t k = 0; k < scans.size(); ++k) {
                if (scans[k].reference && inGroup(k)) {
                    together.clear();
                    break;
                }
                if (k != i && inGroup(k)) together += (together.empty() ? "" : ", ") + m.names[k];
            }
            char why[320];
            const std::string other = m.names[std::size_t(v.against)];
            const int n = std::snprintf(why, sizeof why, "its points break %.1f %% of %s's free space, %s's %.1f %% of its own",
                                        v.shareTheirs * 100, other.c_str(), other.c_str(), v.shareMine * 100);
            // Which placement breaks it: this one's, when it breaks others' too; or one of the two, not told apart.
            const std::size_t at = std::min(sizeof why, std::size_t(std::max(n, 0)));
            if (v.pairsBlamedFor > 1)
                std::snprintf(why + at, sizeof why - at, ", and it breaks %d other station%s free space as well",
                              v.pairsBlamedFor - 1, v.pairsBlamedFor == 2 ? "'s" : "s'");
            else if (v.worstLaidOnBoth)
                std::snprintf(why + at, sizeof why - at, "; the pair alone cannot tell which of the two is off");
            markSuspect(i, together.empty() ? std::string(why) : "moved together with " + together + ": " + why);
        }
    }
    // A room scanned from its middle lays its walls on themselves turned half a turn about its scanner: when what
    // the stations not blamed saw of it cannot tell that turn from its pose either, nothing does.
    for (std::size_t i = 0; i < scans.size() && r.checked > 0; ++i) {
        if (blamed[i] || scans[i].reference || !r.scans[i].checked) continue;
        if (!r.scans[i].turnMeasured || r.scans[i].turnTold) continue;
        blamed[i] = 1;
        markSuspect(i, "turned half a turn about its scanner it fits the stations around it as well");
    }
    for (std::size_t i = 0; i < scans.size(); ++i)
        if (blamed[i]) outcome.blamed.push_back(ids[i]);
    std::vector<std::uint8_t> reference(scans.size(), 0), blocked(scans.size(), 0);
    for (std::size_t i = 0; i < scans.size(); ++i) {
        reference[i] = scans[i].reference;
        blocked[i] = blamed[i] || !scans[i].placed;
    }
    // A solve that took pairs to stations laid wrong pulls the right ones off: the pairs between stations not
    // blamed then disagree with where it put them, while a loose pair on a loop disagrees with right ones its
    // neighbours hold. A station the solve did not place is no evidence either.
    std::vector<SolvedPair> solvedPairs;
    for (std::size_t k = 0; k < edges.size(); ++k)
        solvedPairs.push_back({edges[k].first, edges[k].second, pairEdges[k]->relPose});
    const LengthText& lengths = m.lengths;
    std::vector<PairDisagreement> apart;
    const std::vector<std::int32_t> offPairs = stationsOffTheirPairs(poses, places, reference, blocked, solvedPairs, &apart);
    for (std::size_t i = 0; i < scans.size(); ++i) {
        if (offPairs[i] < 0) continue;
        const SolvedPair& p = solvedPairs[std::size_t(offPairs[i])];
        char why[200];
        std::snprintf(why, sizeof why, "the solve leaves it %.1f %s / %.2f deg from where its pair with %s puts it",
                      lengths.centimetres(apart[i].metres), lengths.centimetreSymbol(), apart[i].degrees,
                      m.names[std::size_t(std::size_t(p.a) == i ? p.b : p.a)].c_str());
        blamed[i] = 1;
        markSuspect(i, why);
    }
    for (std::size_t i = 0; i < scans.size(); ++i) blocked[i] = blamed[i] || !scans[i].placed;
    // A station the solve placed only through suspect ones is no surer than they are.
    const std::vector<std::uint8_t> reached = reachedThroughUnblamedScans(edges, reference, blocked);
    for (std::size_t i = 0; i < scans.size(); ++i) {
        if (!scans[i].placed || scans[i].reference || blamed[i] || reached[i]) continue;
        std::string through;
        for (const auto& [a, b] : edges) {
            const std::size_t other = std::size_t(a) == i ? std::size_t(b) : std::size_t(b) == i ? std::size_t(a) : i;
            if (other != i) through += (through.empty() ? "" : ", ") + m.names[other];
        }
        blamed[i] = 1;
        markSuspect(i, "placed only through suspect stations" + (through.empty() ? std::string() : ": " + through));
    }
    // A station one of whose pairs the solve leaves farther apart than a solved station may lie off its truth, and
    // farther than that pair's own fit allows, is not reported solved unless the pairs the solve leaves within
    // their fits' allowance join it to the fixed cloud without that pair: the loops bend a wing where its pairs
    // disagree, each pair within the graph's gate, its stations carried off together; a pair fitted off where its
    // scans share little, beside a station its other pairs hold where they agree, only lies apart. Named by its
    // worst such pair (by its share of the line); laid where the solve put it, a few centimetres from right, so it
    // stays there as one pinned too loosely does.
    const bool levelled = m.levelled;
    std::vector<std::uint8_t> apartPastTheLineAndItsFit(edges.size(), 0);
    std::vector<std::pair<std::int32_t, std::int32_t>> withinTheirFits;
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const std::size_t a = std::size_t(edges[k].first), b = std::size_t(edges[k].second);
        if (blamed[a] || blamed[b]) continue;
        const RegPair& p = *pairEdges[k];
        const PairSpreadSigma sigma = pairFitSpread(solvedPairFit(p, places[a], places[b]), levelled);
        const PastItsFit off = pastItsFit(p, sigma);
        apartPastTheLineAndItsFit[k] = (off.shift && p.residual_m > kSolvedWithinMetres) ||
                                       (off.turn && p.residual_deg > kSolvedWithinDegrees);
        if (!off.shift && !off.turn) withinTheirFits.push_back(edges[k]);
        if (traced && disagreesMoreThanSolved({p.residual_m, p.residual_deg}))
            logf(log, "[reg] landed pair %s / %s left %.2f cm / %.3f deg apart: %.1f / %.1f of its fit's sigmas\n",
                 m.names[a].c_str(), m.names[b].c_str(), 100 * p.residual_m, p.residual_deg, p.residual_m / sigma.metres,
                 p.residual_deg / sigma.degrees);
    }
    for (std::size_t i = 0; i < scans.size(); ++i) blocked[i] = blamed[i] || !scans[i].placed;
    const std::vector<std::uint8_t> held = reachedThroughUnblamedScans(withinTheirFits, reference, blocked);
    std::vector<std::int32_t> leftApartBy(scans.size(), -1);
    std::vector<double> leftApartShare(scans.size(), 0);
    for (std::size_t k = 0; k < edges.size(); ++k) {
        if (!apartPastTheLineAndItsFit[k]) continue;
        const RegPair& p = *pairEdges[k];
        const double share = std::max(p.residual_m / kSolvedWithinMetres, p.residual_deg / kSolvedWithinDegrees);
        for (const std::size_t i : {std::size_t(edges[k].first), std::size_t(edges[k].second)})
            if (scans[i].placed && !scans[i].reference && !held[i] && share > leftApartShare[i]) {
                leftApartBy[i] = std::int32_t(k);
                leftApartShare[i] = share;
            }
    }
    for (std::size_t i = 0; i < scans.size(); ++i) {
        if (leftApartBy[i] < 0) continue;
        const std::size_t k = std::size_t(leftApartBy[i]);
        const RegPair& p = *pairEdges[k];
        const double apartCm = lengths.centimetres(p.residual_m);
        char why[240];
        std::snprintf(why, sizeof why, "the solve leaves its pair with %s %.*f %s / %.*f deg apart, more than a solved station may lie off "
                      "and its fit allows, and no pairs within their fits hold it",
                      m.names[std::size_t(std::size_t(edges[k].first) == i ? edges[k].second : edges[k].first)].c_str(),
                      decimalsPastLine(apartCm, lengths.centimetres(kSolvedWithinMetres), 1), apartCm,
                      lengths.centimetreSymbol(), decimalsPastLine(p.residual_deg, kSolvedWithinDegrees, 2),
                      p.residual_deg);
        markSuspect(i, why);
        verdict.pinningOnly.push_back(i);
    }
    // A station the pairs pin less closely than a solved one must lie, each pair known as closely as its own fit
    // tells. The pairs of suspect stations are no evidence for anyone (a station laid wrong pins nobody).
    std::vector<SpreadEdge> spreadEdges, fitEdges, solveEdges, misfits;
    std::vector<double> solveWeights;
    std::vector<RegPair*> spreadPairs;
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const auto [a, b] = edges[k];
        if (blamed[std::size_t(a)] || blamed[std::size_t(b)]) continue;
        RegPair& p = *pairEdges[k];
        spreadPairs.push_back(&p);
        const std::array<double, 3>& pb = places[std::size_t(b)];
        const PairSpreadSigma sigma = pairFitSpread(solvedPairFit(p, places[std::size_t(a)], pb), levelled);
        spreadEdges.push_back({a, b, sigma.metres, sigma.degrees});
        solveWeights.push_back(pairEdgeWeight(p.result));
        fitEdges.push_back({a, b, sigma.fitMetres, sigma.degrees});
        // How far the solve leaves the pair off its own fit: what the loops tell of the fits' sigmas.
        const PairDisagreement apartNow = solvedPairMisfit(poses[std::size_t(a)], poses[std::size_t(b)], p.relPose, pb, levelled);
        misfits.push_back({a, b, apartNow.metres, apartNow.degrees});
        if (traced)
            logf(log, "[reg] landed pair %s / %s: fit sigma %.4f cm / %.5f deg (with the ranges %.4f cm), solve leaves it %.4f cm / %.5f deg off\n",
                 m.names[std::size_t(a)].c_str(), m.names[std::size_t(b)].c_str(),
                 100 * sigma.fitMetres, sigma.degrees, 100 * sigma.metres, 100 * apartNow.metres, apartNow.degrees);
    }
    const std::vector<PlacementSpread> spread = placementSpread(places, reference, spreadEdges, levelled);
    const auto stretchStarted = std::chrono::steady_clock::now();
    // The solve weighs each pair as its fit's share over its rmse squared, held within three times the median, and
    // a turn as a shift at its lever: the stretch is carried through the block as the solve carried the pairs.
    if (!solveWeights.empty()) {
        std::vector<double> sorted = solveWeights;
        std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
        const double most = 3 * sorted[sorted.size() / 2];
        for (std::size_t k = 0; k < spreadEdges.size(); ++k) {
            const double w = std::min(solveWeights[k], most);
            solveEdges.push_back({spreadEdges[k].a, spreadEdges[k].b, 1 / std::sqrt(w),
                                  180 / M_PI / (m.rotationLever * std::sqrt(w))});
        }
    }
    const BlockStretch measure = blockStretch(m, solveEdges, log);
    const std::vector<double>& scales = measure.scales;
    // Where the scans' range scales stretch the block, what the fits themselves leave of each station's place
    // is taken beside the stretch instead of the ranges' allowance. Once the stretch is measured (or measured as
    // none), what the solve leaves of each pair is its fit's own misfit and what of the stretch is still in it:
    // the loops find the pairs off each other by more than their sigmas where neighbouring points misfit alike,
    // each pair against what the solve, weighing the pairs as it does, is expected to leave it of its own noise.
    // Where it is not measured, the stretch in the pairs is what the loops find, and its allowance stands for it.
    const SpreadFromLoops fitLoops = measure.verdict != BlockStretchVerdict::unmeasured
                                         ? spreadFromLoops(fitEdges, expectedMisfits(places, reference, fitEdges, solveEdges, levelled),
                                                           misfits, levelled)
                                         : SpreadFromLoops{};
    logf(log, "[reg] landed block's loops leave the pairs %.2f / %.2f times their fits' sigmas\n",
         fitLoops.metres, fitLoops.degrees);
    const std::vector<SpreadEdge> fitEdgesAsTheLoopsTell = edgesAsTheLoopsTell(fitEdges, fitLoops);
    const std::vector<PlacementSpread> fitSpread = placementSpread(places, reference, fitEdgesAsTheLoopsTell, levelled);
    if (traced)
        for (const StretchEdge& e : measure.pairs)
            if (e.stretch.measured)
                logf(log, "[reg] landed %s / %s: range scale %+.6f, sigma %.6f, off the scales %+.6f, moves %.1f m / %.1f deg a unit\n",
                     m.names[std::size_t(e.a)].c_str(), m.names[std::size_t(e.b)].c_str(),
                     e.stretch.scale, e.stretch.scaleSigma,
                     e.stretch.scale - scales[std::size_t(e.b)] + scales[std::size_t(e.a)],
                     std::hypot(e.stretch.movePerScale[0], e.stretch.movePerScale[1], e.stretch.movePerScale[2]),
                     180 / M_PI * std::hypot(e.stretch.movePerScale[3], e.stretch.movePerScale[4], e.stretch.movePerScale[5]));
    // Each pair's fit is taken back by the move the stretch makes of it, so the solve that follows places the
    // stations where their scans' points lie unstretched; what a pair's correction in force misses of the move
    // measured now is what is left of the stretch at each station.
    std::vector<std::array<double, 6>> takenOut(solveEdges.size()), left(solveEdges.size());
    for (std::size_t k = 0; k < solveEdges.size(); ++k) {
        RegPair& p = *spreadPairs[k];
        if (pairStretchInForce(p)) takenOut[k] = p.stretchMove;
        for (std::size_t c = 0; c < 6; ++c) left[k][c] = measure.moves[k][c] - takenOut[k][c];
        if (measure.verdict != BlockStretchVerdict::stretched) continue;
        const std::size_t a = std::size_t(solveEdges[k].a), b = std::size_t(solveEdges[k].b);
        takeStretchOutOfPair(p, poses[a], stretchMoveUndone(measure.moves[k], places[b]), measure.moves[k]);
        if (shiftOf(left[k]) > kStretchRetakenMetres) ++outcome.stretchedPairs;
    }
    const std::vector<PlacementSpread> carried = placementMoves(places, reference, solveEdges, measure.moves, levelled);
    const std::vector<PlacementSpread> stretch = placementMoves(places, reference, solveEdges, left, levelled);
    logf(log, "[reg] landed block's stretch measured in %.1f s\n",
         std::chrono::duration<double>(std::chrono::steady_clock::now() - stretchStarted).count());
    // The fixed cloud's own scale too: every pair it holds the block by leans with it.
    for (std::size_t i = 0; i < scans.size(); ++i)
        if (traced && scans[i].reference)
            logf(log, "[reg] landed %s fixed, range scale %+.6f\n", m.names[i].c_str(),
                 i < scales.size() ? scales[i] : 0.0);
        else if (traced && spread[i].reached)
            logf(log,
                 "[reg] landed %s pinned to %.2f cm / %.3f deg (its fits %.2f cm), stretched %.2f cm / %.3f deg, "
                 "left %.2f cm / %.3f deg, range scale %+.6f\n",
                 m.names[i].c_str(), 100 * kSpreadSigmas * spread[i].metres, kSpreadSigmas * spread[i].degrees,
                 100 * kSpreadSigmas * fitSpread[i].metres, 100 * carried[i].metres, carried[i].degrees,
                 100 * stretch[i].metres, stretch[i].degrees, i < scales.size() ? scales[i] : 0.0);
    // A wing the solve lays between pairs it leaves many of their sigmas off, each under the line a solved
    // station may lie off, may lie where any one of them puts it: what they are left apart, summed around the
    // loop, is what its stations may be off by (loop_disagreement.h). Each pair judged on the sigmas the pinning
    // below takes; laid where the solve put it, as one pinned too loosely is.
    for (std::size_t i = 0; i < scans.size(); ++i) blocked[i] = blamed[i] || !scans[i].placed;
    const std::vector<HeldOffTheLoops> heldOff = heldOffTheLoops(
        misfits, measure.verdict != BlockStretchVerdict::unmeasured ? fitEdgesAsTheLoopsTell : spreadEdges, reference,
        blocked);
    std::vector<std::uint8_t> offTheLoops(scans.size(), 0);
    for (std::size_t i = 0; i < scans.size(); ++i) {
        if (!scans[i].placed || scans[i].reference || blamed[i] || leftApartBy[i] >= 0) continue;
        if (!heldFartherOffThanSolved(heldOff[i])) continue;
        std::string pairsApart;
        for (std::size_t n = 0; n < heldOff[i].pairs.size(); ++n) {
            const SpreadEdge& e = misfits[heldOff[i].pairs[n]];
            char one[40];
            std::snprintf(one, sizeof one, " %.1f %s", lengths.centimetres(e.metres), lengths.centimetreSymbol());
            pairsApart += (n == 0 ? "" : n + 1 == heldOff[i].pairs.size() ? " and " : ", ") + m.names[std::size_t(e.a)] +
                          " / " + m.names[std::size_t(e.b)] + one;
        }
        const double aroundCm = lengths.centimetres(heldOff[i].metres);
        char around[160];
        std::snprintf(around, sizeof around, ", %.*f %s / %.*f deg around their loop, more than a solved station may lie off",
                      decimalsPastLine(aroundCm, lengths.centimetres(kSolvedWithinMetres), 1), aroundCm,
                      lengths.centimetreSymbol(), decimalsPastLine(heldOff[i].degrees, kSolvedWithinDegrees, 2),
                      heldOff[i].degrees);
        markSuspect(i, "the solve leaves the pairs that hold it past their fits, " + pairsApart + around);
        verdict.pinningOnly.push_back(i);
        offTheLoops[i] = 1;
    }
    for (std::size_t i = 0; i < scans.size(); ++i) {
        if (!scans[i].placed || scans[i].reference || blamed[i] || leftApartBy[i] >= 0 || offTheLoops[i]) continue;
        // Once the block's stretch is measured (or measured as none), the share of the ranges' disagreement the
        // pairs' spread allows for is no longer a guess: the stretch test takes what the solve has not taken out
        // of it, and the pairs pin the station as closely as their fits alone tell.
        const PlacementSpread& sp = measure.verdict != BlockStretchVerdict::unmeasured ? fitSpread[i] : spread[i];
        const bool loose = pinnedLooserThanSolved(sp);
        if (!loose && !stretchedLooserThanSolved(fitSpread[i], stretch[i])) continue;
        const double out = nearestAnchorDistance(places, reference, i);
        char why[240];
        if (loose) {
            // Printed with the decimals that show it past the line it is judged by (2.004 cm is not "2.0 cm").
            const double pinned = lengths.centimetres(kSpreadSigmas * sp.metres), turned = kSpreadSigmas * sp.degrees;
            std::snprintf(why, sizeof why, "the pairs pin it to %.*f %s / %.*f deg only, %.0f %s from the fixed cloud",
                          decimalsPastLine(pinned, lengths.centimetres(kSolvedWithinMetres), 1), pinned,
                          lengths.centimetreSymbol(), decimalsPastLine(turned, kSolvedWithinDegrees, 2), turned, out,
                          lengths.symbol());
        } else  // a stretched block carries it farther than its pairs show
            std::snprintf(why, sizeof why,
                          "the scans' range scales carry it %.1f %s / %.2f deg off, its pairs' fits leave %.1f %s / %.2f deg "
                          "more, %.0f %s from the fixed cloud",
                          lengths.centimetres(stretch[i].metres), lengths.centimetreSymbol(), stretch[i].degrees,
                          lengths.centimetres(kStretchedFitSigmas * fitSpread[i].metres), lengths.centimetreSymbol(),
                          kStretchedFitSigmas * fitSpread[i].degrees, out, lengths.symbol());
        markSuspect(i, why);
        verdict.pinningOnly.push_back(i);
    }
    if (m.freeSpaceGate && r.checked > 0) {
        char head[160];
        std::snprintf(head, sizeof head, "  Free-space check: %d of %d placed stations pass", r.passed, r.checked);
        verdict.note += head;
        verdict.note += named.empty() ? "." : "; suspect, not reported solved: " + named + ".";
    } else if (!named.empty()) {
        verdict.note += "  Suspect, not reported solved: " + named + ".";
    }
    verdict.decided = true;
}

LandedCheckOutcome checkLandedBlock(RegistrationPart& reg, LandedMeasures& m)
{
    if (!m.verdict.decided) decideLandedBlock(m);
    const LandedVerdict& v = m.verdict;
    std::fputs(v.log.c_str(), stderr);
    // The decision's stretch, into the run's pairs that are still the ones gathered.
    for (std::size_t k = 0; k < m.edgePairs.size() && k < m.edgeRecords.size(); ++k) {
        if (m.edgePairs[k] >= reg.pairs.size()) continue;
        RegPair& p = reg.pairs[m.edgePairs[k]];
        const RegPair& decided = m.edgeRecords[k];
        if (p.A != decided.A || p.B != decided.B) continue;
        p.relPose = decided.relPose;
        p.stretchTaken = decided.stretchTaken;
        p.stretchFitted = decided.stretchFitted;
        p.stretchCorrected = decided.stretchCorrected;
        p.stretchMove = decided.stretchMove;
        p.stretchPerScaleFitted = decided.stretchPerScaleFitted;
        p.stretchPerScaleFit = decided.stretchPerScaleFit;
        p.stretchPerScale = decided.stretchPerScale;
    }
    if (v.freeSpaceChecked) {
        reg.freeSpacePassed.clear();
        reg.freeSpacePassed.insert(v.freeSpacePassed.begin(), v.freeSpacePassed.end());
    }
    for (const auto& [i, why] : v.suspects) {
        std::int32_t& state = reg.cloudSolveState[m.ids[i]];
        state = (state & ~15) | 4;
        reg.stateReasons[m.ids[i]] = why;
    }
    for (std::size_t i : v.pinningOnly) reg.suspectForPinningOnly.insert(m.ids[i]);
    reg.solveNote += v.note;
    return v.outcome;
}

}  // namespace zelt
