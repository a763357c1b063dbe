#include "app/registration/batch/pair_refit.h"

#include <cstdio>
#include <limits>
#include <map>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "app/registration/station_estimate.h"
#include "cloud/cloud_bake.h"
#include "cloud/loaded_octree.h"
#include "registration/icp_register.h"
#include "registration/prepared_pair_fits.h"
#include "registration/reg_job.h"
#include "registration/reg_threads.h"
#include "registration/scan_kind.h"
#include "registration/solved_pair_disagreement.h"

namespace zelt {

namespace {

// Half the finest voxel of the passes' ICP (the core's default, 0.1 m): the overlap of a pair seen through a
// doorway matches about three times the points. Finer still, such a pair wanders off more often than it gains.
constexpr double kFinerFitVoxel = 0.05;

constexpr std::size_t kNoCloud = std::numeric_limits<std::size_t>::max();

// The job's work: the pairs of two indoor scans kept, their clouds each prepared once for all its pairs (and let
// go after its last), and the pairs fitted side by side. Outdoors, where the scans' range scales stretch pairs
// 10-30 m long, the finer fits laid a station of an open site 2 cm off that the passes' fits leave suspect: those
// pairs keep their own.
void fitPairsFiner(FinerFitWork& w, const std::atomic<std::uint8_t>& cancel)
{
    if (cancel.load()) return;
    std::vector<std::size_t> indoorPairs;
    std::vector<CloudPairIndices> indoorClouds;
    std::vector<std::uint8_t> fitted(w.clouds.size(), 0);
    for (std::size_t k = 0; k < w.pairs.size(); ++k) {
        const FinerFitWork::PairIn& p = w.pairs[k];
        const FinerFitWork::CloudIn &a = w.clouds[p.a], &b = w.clouds[p.b];
        if (!a.open || !b.open || a.kind != kScanIndoor || b.kind != kScanIndoor) continue;
        indoorPairs.push_back(k);
        indoorClouds.push_back({p.a, p.b});
        fitted[p.a] = fitted[p.b] = 1;
    }
    // The samples no pair fits are let go at once.
    for (std::size_t c = 0; c < w.clouds.size(); ++c)
        if (!fitted[c]) std::vector<float>().swap(w.clouds[c].sample.xyz);
    w.toFit.store(int(indoorPairs.size()));
    IcpParams icp = levelledIcpParams(w.job);
    icp.fineVoxel = kFinerFitVoxel;
    icp.threads = 1;  // the pairs run side by side
    fitPairsOnPreparedClouds(
        w.clouds.size(), indoorClouds,
        [&](std::size_t c, IcpCloud& out) {
            if (cancel.load()) return;
            FinerFitWork::CloudIn& in = w.clouds[c];
            prepareCloud(in.sample.xyz, icp, out, nullptr, &in.scanner);
            std::vector<float>().swap(in.sample.xyz);  // the prepared sets are all the fits read
        },
        [&](std::size_t i, const IcpCloud& preparedA, const IcpCloud& preparedB) {
            if (cancel.load()) return;
            const std::size_t k = indoorPairs[i];
            const FinerFitWork::PairIn& p = w.pairs[k];
            const FinerFitWork::CloudIn &a = w.clouds[p.a], &b = w.clouds[p.b];
            RegResult fit;
            icpRegister(preparedA, preparedB, kIdentityPose, icp, &fit, &cancel);
            if (fit.ok) {
                // The clouds' points stood where their poses put them: the fit moves B's in the scene.
                const PoseMatrix finer = multiplyPoses(multiplyPoses(inversePose(a.pose), fit.transform), b.pose);
                // A fit that takes a station farther from where the pair's own fit puts it than the fits match
                // points (a weak pair through a doorway, its few walls slid along) is another pose, not a finer one.
                const PairDisagreement apart =
                    solvedPairDisagreement(a.pose, multiplyPoses(a.pose, finer), p.relPose, a.scanner, b.scanner);
                if (apart.metres <= icp.evalGate) w.finer[k] = finer;
            }
            w.fitted.fetch_add(1);
        },
        &cancel);
}

}  // namespace

bool startFinerFit(RegistrationPart& reg)
{
    if (!reg.settings.levelledIcp()) return false;
    const double started = steadySeconds();
    CloudList& list = reg.app.cloudList;
    auto work = std::make_shared<FinerFitWork>();
    // Each cloud once, with its scanner (its record, else where Find pairs estimated it) unless it is known not to
    // be an indoor scan.
    std::map<std::uint64_t, std::size_t> cloudOf;
    const auto cloudIn = [&](std::uint64_t id, int slot) {
        const auto known = cloudOf.find(id);
        if (known != cloudOf.end()) return known->second;
        FinerFitWork::CloudIn c;
        c.id = id;
        c.kind = reg.scanKindOf(id);
        const bool placed = list.scannerPositionWorld(slot, c.scanner) || reg.stationNow(id, c.scanner);
        if (!placed || (c.kind != kScanUnknown && c.kind != kScanIndoor)) return cloudOf[id] = kNoCloud;
        work->clouds.push_back(std::move(c));
        return cloudOf[id] = work->clouds.size() - 1;
    };
    for (std::size_t k = 0; k < reg.pairs.size(); ++k) {
        const RegPair& p = reg.pairs[k];
        const int a = list.loadedSlotForId(p.A), b = list.loadedSlotForId(p.B);
        if (!p.used || p.status != kPairPose || a < 0 || b < 0) continue;
        const std::size_t ca = cloudIn(p.A, a);
        if (ca == kNoCloud) continue;
        const std::size_t cb = cloudIn(p.B, b);
        if (cb == kNoCloud) continue;
        work->pairs.push_back({k, p.A, p.B, ca, cb, p.relPose});
    }
    if (work->pairs.empty()) return false;
    // A pair job's parameters, as the passes would hand them to a pair solved together; the stations are each
    // cloud's own.
    const RegPair& first = reg.pairs[work->pairs.front().pair];
    work->job = reg.batchJobParams(first, list.loadedSlotForId(first.A), list.loadedSlotForId(first.B));
    work->job.icpGate = kSolvedTogetherCaptureRange;
    work->job.yawSearchDeg = 0;
    work->finer.resize(work->pairs.size());
    work->toFit.store(int(work->pairs.size()));
    FinerFitStage& stage = reg.finerFit;
    stage.onPool.begin(started, work->clouds.size());
    stage.work = std::move(work);
    return true;
}

namespace {

// A cloud of the stage classified and, an indoor scan, sampled where it stands now, its filter-hidden points put
// back meanwhile: a frame's share of the copying, as the passes' jobs copy their two clouds each as they start.
void sampleCloudOfTheStage(RegistrationPart& reg, FinerFitWork::CloudIn& c)
{
    CloudList& list = reg.app.cloudList;
    const int slot = list.loadedSlotForId(c.id);
    c.open = slot >= 0 && (list.scannerPositionWorld(slot, c.scanner) || reg.stationNow(c.id, c.scanner));
    if (!c.open) return;
    const CloudSlot& s = list.clouds[std::size_t(slot)];
    // Classified here, as Find pairs classifies its clouds a few a frame: only an indoor scan's points are fitted,
    // so only they are sampled (held all together, the samples of a big site's clouds outgrow its records).
    if (c.kind == kScanUnknown) c.kind = classifyIndoorOutdoor(sampleCloud(reg.app, slot, 80000), c.scanner).kind;
    c.pose = s.pose;
    if (c.kind != kScanIndoor) return;
    auto held = list.collectHiddenPointClouds(s.octree);
    sampleOctreeXyz(*s.octree, reg.params.maxPoints, c.sample);
    list.rehideFilteredPoints(held);
}

}  // namespace

bool finerFitDone(RegistrationPart& reg)
{
    const std::shared_ptr<FinerFitWork> work = reg.finerFit.work;
    return reg.finerFit.onPool.frame(
        reg, [&](std::size_t k) { sampleCloudOfTheStage(reg, work->clouds[k]); },
        [work](const std::atomic<std::uint8_t>& cancel) { fitPairsFiner(*work, cancel); }, "the finer fit");
}

int takeFinerFits(RegistrationPart& reg)
{
    FinerFitStage& stage = reg.finerFit;
    const std::shared_ptr<FinerFitWork> work = std::move(stage.work);
    stage.work.reset();
    PoolStage& ran = stage.onPool;
    const PairResult ended = ran.end(reg);
    if (!ended.error.empty()) std::fprintf(stderr, "[reg] the finer fit failed: %s\n", ended.error.c_str());
    if (reg.passCounter <= 0 || !ran.jobStarted) return 0;  // cancelled, or the job could not start
    int taken = 0;
    for (std::size_t k = 0; k < work->pairs.size(); ++k) {
        const FinerFitWork::PairIn& in = work->pairs[k];
        if (!work->finer[k] || in.pair >= reg.pairs.size()) continue;
        RegPair& p = reg.pairs[in.pair];
        if (p.A != in.A || p.B != in.B) continue;
        p.relPose = *work->finer[k];
        ++taken;
    }
    std::fprintf(stderr,
                 "[reg] %d of %d used pairs fitted finer in %.1f s (%d frames, longest frame gap %.0f ms, the stage's "
                 "own share of a frame at most %.0f ms)\n",
                 taken, work->toFit.load(), ran.gaps.seconds(), ran.gaps.frames, ran.gaps.longest * 1000.0,
                 ran.longestOwnShare * 1000.0);
    return taken;
}

void finerFitProgress(const RegistrationPart& reg, char* text, std::size_t size, float& share)
{
    const FinerFitWork& w = *reg.finerFit.work;
    const int fitted = w.fitted.load(), toFit = w.toFit.load();
    std::snprintf(text, size, "finer fit: %d / %d pairs", fitted, toFit);
    share = toFit > 0 ? float(fitted) / float(toFit) : 0.0f;
}

}  // namespace zelt
