#include "app/registration/batch/pair_refit.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <map>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "app/registration/solved_together_icp.h"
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

FinerFitWork::Samples::Samples(std::size_t requests) : points(requests), ready(requests, 0) {}

bool FinerFitWork::Samples::askAndWait(std::size_t request, const std::atomic<std::uint8_t>& cancel)
{
    std::unique_lock<std::mutex> lock(mutex);
    asked.push_back(request);
    // A cancel sets no signal of its own: it is looked at every few frames' time while the UI thread answers.
    while (!ready[request]) {
        if (cancel.load()) return false;
        answered.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

std::optional<std::size_t> FinerFitWork::Samples::next()
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (asked.empty()) return std::nullopt;
    const std::size_t request = asked.front();
    asked.pop_front();
    return request;
}

void FinerFitWork::Samples::answer(std::size_t request)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ready[request] = 1;
    }
    answered.notify_all();
}

namespace {

// Half the finest voxel of the passes' ICP (the core's default, 0.1 m): the overlap of a pair seen through a
// doorway matches about three times the points. Finer still, such a pair wanders off more often than it gains.
constexpr double kFinerFitVoxel = 0.05;

constexpr std::size_t kNoCloud = std::numeric_limits<std::size_t>::max();

// A request's points once the UI thread has sampled them: none when its cloud closed meanwhile or the run was
// cancelled.
std::vector<float> askedPoints(FinerFitWork::Samples& samples, std::size_t request,
                               const std::atomic<std::uint8_t>& cancel)
{
    if (!samples.askAndWait(request, cancel)) return {};
    return std::move(samples.points[request].xyz);
}

// The job's work: each cloud prepared once for all its pairs (and let go after its last), its points asked for
// as its first pair's wave comes up and let go once prepared, so that a big site's samples are never held all
// together, and the pairs fitted side by side. A pair of two indoor scans is fitted at the finer voxel from where
// the solve laid its clouds. Outdoors, where the scans' range scales stretch pairs 10-30 m long, the finer voxel's
// normals laid a station of an open site 2 cm off: those pairs are fitted at the passes' voxel from their own fit,
// at the narrow gate.
void fitPairsAgain(FinerFitWork& w, const std::atomic<std::uint8_t>& cancel)
{
    if (cancel.load()) return;
    const std::size_t clouds = w.clouds.size();
    // Cloud c's request for the finer voxel is c, for the passes' voxel clouds + c.
    std::vector<std::size_t> toFit;
    std::vector<CloudPairIndices> requests;
    for (std::size_t k = 0; k < w.pairs.size(); ++k) {
        const FinerFitWork::PairIn& p = w.pairs[k];
        const FinerFitWork::CloudIn &a = w.clouds[p.a], &b = w.clouds[p.b];
        if (!a.open || !b.open) continue;
        const std::size_t voxel = a.kind == kScanIndoor && b.kind == kScanIndoor ? 0 : clouds;
        toFit.push_back(k);
        requests.push_back({p.a + voxel, p.b + voxel});
    }
    w.toFit.store(int(toFit.size()));
    IcpParams finer = levelledIcpParams(w.job);
    finer.fineVoxel = kFinerFitVoxel;
    finer.threads = 1;  // the pairs run side by side
    IcpParams narrow = togetherRefitIcp(w.job);
    narrow.threads = 1;
    fitPairsOnPreparedClouds(
        2 * clouds, requests,
        [&](std::size_t request, IcpCloud& out) {
            const std::vector<float> points = askedPoints(*w.samples, request, cancel);
            if (points.empty() || cancel.load()) return;
            prepareCloud(points, request < clouds ? finer : narrow, out, nullptr, &w.clouds[request % clouds].scanner);
        },
        [&](std::size_t i, const IcpCloud& preparedA, const IcpCloud& preparedB) {
            if (cancel.load()) return;
            const std::size_t k = toFit[i];
            const FinerFitWork::PairIn& p = w.pairs[k];
            const FinerFitWork::CloudIn &a = w.clouds[p.a], &b = w.clouds[p.b];
            const bool indoors = requests[i].a < clouds;
            const IcpParams& icp = indoors ? finer : narrow;
            // The clouds' points stood where their poses put them.
            const PoseMatrix start =
                indoors ? kIdentityPose : multiplyPoses(multiplyPoses(a.pose, p.relPose), inversePose(b.pose));
            RegResult fit;
            if (preparedA.prepared && preparedB.prepared) icpRegister(preparedA, preparedB, start, icp, &fit, &cancel);
            if (fit.ok) {
                // The fit moves B's points in the scene.
                const PoseMatrix again = multiplyPoses(multiplyPoses(inversePose(a.pose), fit.transform), b.pose);
                // A fit that takes a station farther from where the pair's own fit puts it than the fits match
                // points (a weak pair through a doorway, its few walls slid along) is another pose, not a finer one.
                const PairDisagreement apart =
                    solvedPairDisagreement(a.pose, multiplyPoses(a.pose, again), p.relPose, a.scanner, b.scanner);
                if (apart.metres <= icp.evalGate) w.finer[k] = again;
                w.atTogetherGate[k] = !indoors;
            }
            w.fitted.fetch_add(1);
        },
        // One pair a thread a wave: the clouds prepared at once set the stage's peak.
        &cancel, 1);
}

}  // namespace

bool startFinerFit(RegistrationPart& reg)
{
    if (!reg.settings.levelledIcp()) return false;
    const double started = steadySeconds();
    CloudList& list = reg.app.cloudList;
    auto work = std::make_shared<FinerFitWork>();
    // Each cloud once, with its scanner (its record, else where Find pairs estimated it).
    std::map<std::uint64_t, std::size_t> cloudOf;
    const auto cloudIn = [&](std::uint64_t id, int slot) {
        const auto known = cloudOf.find(id);
        if (known != cloudOf.end()) return known->second;
        FinerFitWork::CloudIn c;
        c.id = id;
        c.kind = reg.scanKindOf(id);
        const bool placed = list.scannerPositionWorld(slot, c.scanner) || reg.stationNow(id, c.scanner);
        if (!placed) return cloudOf[id] = kNoCloud;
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
    work->job = solvedTogetherJobParams(reg, reg.pairs[work->pairs.front().pair]);
    work->samples = std::make_unique<FinerFitWork::Samples>(2 * work->clouds.size());
    work->finer.resize(work->pairs.size());
    work->atTogetherGate.resize(work->pairs.size());
    work->toFit.store(int(work->pairs.size()));
    FinerFitStage& stage = reg.finerFit;
    stage.onPool.begin(started, work->clouds.size());
    stage.work = std::move(work);
    return true;
}

namespace {

// A cloud of the stage looked at where it stands now, and classified where its kind is unknown, as Find pairs
// classifies its clouds a few a frame.
void lookAtCloudOfTheStage(RegistrationPart& reg, FinerFitWork::CloudIn& c)
{
    CloudList& list = reg.app.cloudList;
    const int slot = list.loadedSlotForId(c.id);
    c.open = slot >= 0 && (list.scannerPositionWorld(slot, c.scanner) || reg.stationNow(c.id, c.scanner));
    if (!c.open) return;
    if (c.kind == kScanUnknown) c.kind = classifyIndoorOutdoor(sampleCloud(reg.app, slot, 80000), c.scanner).kind;
    c.pose = list.clouds[std::size_t(slot)].pose;
}

// The next cloud the job asked for, sampled where it stands, its filter-hidden points put back meanwhile: a frame's
// share of the copying, as the passes' jobs copy their two clouds each as they start.
void sampleAskedCloud(RegistrationPart& reg, FinerFitWork& w)
{
    if (reg.passCounter <= 0) return;  // cancelled: the job stops waiting
    const std::optional<std::size_t> request = w.samples->next();
    if (!request) return;
    CloudList& list = reg.app.cloudList;
    const int slot = list.loadedSlotForId(w.clouds[*request % w.clouds.size()].id);
    if (slot >= 0) {
        const CloudSlot& s = list.clouds[std::size_t(slot)];
        auto held = list.collectHiddenPointClouds(s.octree);
        sampleOctreeXyz(*s.octree, reg.params.maxPoints, w.samples->points[*request]);
        list.rehideFilteredPoints(held);
    }
    w.samples->answer(*request);
}

}  // namespace

bool finerFitDone(RegistrationPart& reg)
{
    const std::shared_ptr<FinerFitWork> work = reg.finerFit.work;
    return reg.finerFit.onPool.frame(
        reg, [&](std::size_t k) { lookAtCloudOfTheStage(reg, work->clouds[k]); },
        [work](const std::atomic<std::uint8_t>& cancel) { fitPairsAgain(*work, cancel); }, "the finer fit",
        [&] { sampleAskedCloud(reg, *work); });
}

FinerFitsTaken takeFinerFits(RegistrationPart& reg)
{
    FinerFitStage& stage = reg.finerFit;
    const std::shared_ptr<FinerFitWork> work = std::move(stage.work);
    stage.work.reset();
    PoolStage& ran = stage.onPool;
    const PairResult ended = ran.end(reg);
    if (!ended.error.empty()) std::fprintf(stderr, "[reg] the finer fit failed: %s\n", ended.error.c_str());
    FinerFitsTaken taken;
    if (reg.passCounter <= 0 || !ran.jobStarted) return taken;  // cancelled, or the job could not start
    for (std::size_t k = 0; k < work->pairs.size(); ++k) {
        const FinerFitWork::PairIn& in = work->pairs[k];
        if (!work->finer[k] || in.pair >= reg.pairs.size()) continue;
        RegPair& p = reg.pairs[in.pair];
        if (p.A != in.A || p.B != in.B) continue;
        p.relPose = *work->finer[k];
        p.narrowGateFitted = work->atTogetherGate[k];
        p.narrowGateFit = p.relPose;
        ++(work->atTogetherGate[k] ? taken.atTogetherGate : taken.atFinerVoxel);
    }
    std::fprintf(stderr,
                 "[reg] %d of %d used pairs fitted finer in %.1f s (%d of two indoor scans at the finer voxel, %d at "
                 "the %.0f cm gate) %s\n",
                 taken.total(), work->toFit.load(), ran.gaps.seconds(), taken.atFinerVoxel, taken.atTogetherGate,
                 kTogetherRefitGate * 100.0, ran.framesText().c_str());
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
