// "Global register" on the UI thread: Find pairs for the station estimates, kinds and setup numbers, then the
// picked clouds sampled into the global search's job one a frame, with their survey neighbours, the worker
// started; once a frame the landing of a finished search (the accepted poses as pairs of the list, the note, the
// pose-graph solve, Find pairs again and the hand-over to the batch passes) and the overlay line while it runs.
#include "app/registration/part.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/app.h"
#include "app/clouds/list.h"
#include "scene/vr_shared.h"
#include "app/common/job_progress.h"
#include "app/registration/solve/run_verdicts.h"
#include "core/thread_start.h"
#include "cloud/cloud_bake.h"
#include "registration/reg_threads.h"

namespace zelt {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

RigidPose rigidOf(const PoseMatrix& m)
{
    RigidPose p;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) p.r[std::size_t(3 * r + c)] = m[std::size_t(4 * c + r)];
        p.t[std::size_t(r)] = m[std::size_t(12 + r)];
    }
    return p;
}

bool known(const std::array<double, 3>& p) { return !std::isnan(p[0]); }

// The map pose the verdict's fit was found from: of the pair's hypotheses that passed and refined to the verdict's
// own pose (within 5 cm at b's scanner and 0.5 deg), the one nearest that pose. Two map poses may refine to one fit
// (a room turned by a look-alike wall direction, then pulled back), and the verdict may name the farther one, which
// would read as a run-off; without such a hypothesis, the verdict's own map pose.
Pose4 mapPoseFoundFrom(const PairEdge& e, const std::array<double, 3>& stationB)
{
    const std::array<double, 3> at = known(stationB) ? stationB : std::array<double, 3>{0, 0, 0};
    const std::array<double, 3> landed = transformPoint(e.pose, at);
    Pose4 found = e.mapPose;
    double nearest = poseAngleBetweenDeg(e.mapPose, e.pose);
    for (const PairHypothesis& h : e.hypotheses) {
        if (!h.verified || !h.accepted || pointDistance(transformPoint(h.refinedPose, at), landed) > 0.05 ||
            poseAngleBetweenDeg(h.refinedPose, e.pose) > 0.5)
            continue;
        const double turn = poseAngleBetweenDeg(h.mapPose, e.pose);
        if (turn < nearest) nearest = turn, found = h.mapPose;
    }
    return found;
}

// A pair of the list from an accepted verdict of the search (poses of the scans at the start re-expressed).
RegPair pairFromVerdict(const GlobalSearchJob& job, const PairEdge& e)
{
    const std::size_t a = std::size_t(e.a), b = std::size_t(e.b);
    const PoseMatrix &poseA = job.posesAtStart[a], &poseB = job.posesAtStart[b];
    RegPair p;
    p.A = job.scanIds[a];
    p.B = job.scanIds[b];
    p.overlap = e.result.matchedFraction;
    p.status = kPairPose;
    PairResult& r = p.result;
    r.pose = rigidOf(e.pose);
    r.ok = r.confident = true;
    r.margin = 1.0;
    r.engineStats = true;
    r.rmse_m = e.result.rmse;
    r.fitness = e.result.matchedFraction;
    r.fit_struct = e.result.structureFraction;
    r.condT = e.result.condT;
    r.condR = e.result.condR;
    r.information = e.result.information;
    r.matched = e.result.matched;
    r.matchedStructure = e.result.structureMatched;
    r.tagCorrelation = e.result.tagCorrelation;
    r.violationInReference = e.freeSpaceA;
    r.violationInMoving = e.freeSpaceB;
    r.violation = e.freeSpaceMax;
    r.rot_deg = e.result.rotationDeg;
    r.trans_m = e.result.centroidShift;
    r.seconds = e.result.seconds;
    r.report = e.reason;
    p.poseA = poseA;
    p.poseB = poseB;
    p.relPose = multiplyPoses(multiplyPoses(inversePose(poseA), e.pose), poseB);
    // A verdict the growing block agrees with was confirmed against the placed scans merged, whatever map pose
    // its refinement started from (the block may adopt a solution of another hypothesis, tens of degrees away):
    // it was found where the block placed it, so the run-off gates measure from there, not from that map pose.
    const std::array<double, 3> &stationA = job.scanners[a], &stationB = job.scanners[b];
    p.foundPose = e.agreesWithBlock ? p.relPose
                                    : multiplyPoses(multiplyPoses(inversePose(poseA), mapPoseFoundFrom(e, stationB)), poseB);
    if (known(stationB)) {
        const std::array<double, 3> q = transformPoint(inversePose(poseB), stationB);
        p.move_m = pointDistance(transformPoint(p.relPose, q), transformPoint(p.foundPose, q));
    }
    if (known(stationA) && known(stationB)) p.station_dist_m = pointDistance(transformPoint(e.pose, stationB), stationA);
    p.rot_orig_deg = poseAngleBetweenDeg(p.foundPose, p.relPose);
    p.land_m = e.stationDistance;
    return p;
}

}  // namespace

void RegistrationPart::startGlobalSearch()
{
    GlobalSearchJob& job = globalJob;
    if (job.running.load() || job.sampling()) return;
    if (job.worker.joinable()) job.worker.join();
    startBatchRegistration(false, AfterFindPairs::globalSearch);
}

void RegistrationPart::startGlobalSearchWorker()
{
    GlobalSearchJob& job = globalJob;
    // The pairs Find pairs has just found where the run found the clouds: a cloud sent back there later is
    // registered again with them too, as Register and solve registers it from there.
    job.pairsAtStart = std::move(pairs);
    pairs.clear();
    pairMemory.clear();

    job.scanIds.clear();
    job.samples.clear();
    job.shades.clear();
    job.scanners.clear();
    job.kinds.clear();
    job.posesAtStart.clear();
    job.surveyPairs.clear();
    job.setupNumbers.clear();
    job.toSample.clear();
    job.sampled = 0;
    CloudList& list = app.cloudList;
    bool everyTime = true;
    std::vector<double> times;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        if (!slot.octree || slot.octree->points.empty() || !picked(slot.id)) continue;
        job.scanIds.push_back(slot.id);
        job.samples.emplace_back();
        job.shades.emplace_back();
        job.toSample.push_back(slot.octree);
        std::array<double, 3> scanner{kNaN, kNaN, kNaN};
        if (!list.scannerPositionWorld(int(i), scanner)) {
            const auto estimate = stations.find(slot.id);
            scanner = estimate != stations.end() ? estimate->second : std::array<double, 3>{kNaN, kNaN, kNaN};
        }
        job.scanners.push_back(scanner);
        job.kinds.push_back(scanKindOf(slot.id));
        job.posesAtStart.push_back(slot.pose);
        everyTime = everyTime && !std::isnan(slot.scanTime);
        times.push_back(slot.scanTime);
        paths.push_back(slot.sourcePath);
    }
    if (job.scanIds.size() < 2) {
        job.toSample.clear();
        globalNote = "Global search: pick at least two clouds.";
        return;
    }

    std::vector<SurveyKey> keys(job.scanIds.size());
    if (everyTime) {
        std::vector<std::size_t> byTime(keys.size());
        for (std::size_t i = 0; i < byTime.size(); ++i) byTime[i] = i;
        std::stable_sort(byTime.begin(), byTime.end(), [&](std::size_t x, std::size_t y) { return times[x] < times[y]; });
        for (std::size_t rank = 0; rank < byTime.size(); ++rank) keys[byTime[rank]] = SurveyKey{"time", 0, (long long)rank, true};
    } else {
        for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = fileNameSurveyKey(paths[i]);
    }
    job.surveyPairs = surveyNeighbours(keys);
    for (const std::uint64_t id : job.scanIds) {
        const auto n = setupNumbers.find(id);
        job.setupNumbers.push_back(n != setupNumbers.end() ? n->second : -1);
    }

    GlobalSearchSettings s;
    s.threads = std::max(1, int(regHardwareThreads()) - 1);
    for (std::size_t i = 0; i < job.scanIds.size(); ++i)
        if (job.scanIds[i] == fixedCloudId) s.fixedScan = int(i);
    s.growingBlock = settings.growingBlock;
    s.indoorOutdoorApart = settings.indoorOutdoorApart;
    s.surveyOrderGates = settings.surveyOrderGates;
    s.surveyOrderKnown = surveyOrderKnown;
    s.mostlyIndoor = mostlyIndoor;
    s.freeSpaceGate = settings.freeSpaceGate;
    job.settings = s;

    job.cancel = 0;
    job.progress = 0;
    job.results.clear();
    job.report = BlockSearchReport{};
    job.note.clear();
    job.done = 0;
    // The scans are sampled one a frame (globalSearchEnd), then the worker starts.
    globalState = 1;
}

void RegistrationPart::sampleForTheGlobalSearch()
{
    GlobalSearchJob& job = globalJob;
    if (job.cancel.load()) {
        job.toSample.clear();
        job.sampled = 0;
        globalState = 0;
        globalNote = "Global search: cancelled.";
        app.shared.setStatus(globalNote);
        return;
    }
    CloudList& list = app.cloudList;
    const std::size_t k = job.sampled++;
    auto held = list.collectHiddenPointClouds(job.toSample[k]);
    sampleSearchCloud(*job.toSample[k], job.samples[k], job.shades[k]);
    list.rehideFilteredPoints(held);
    if (job.sampling()) return;
    job.toSample.clear();
    job.sampled = 0;
    job.running = 1;
    try {
        job.worker = startThread([&job, s = job.settings] { globalSearchWorker(job, s); });
    } catch (const std::exception&) {  // no thread, or no memory for its settings
        job.running = 0;
        globalState = 0;
        globalNote = "Global search: the worker could not start.";
        app.shared.setStatus(globalNote);
    }
}

void RegistrationPart::globalSearchEnd()
{
    GlobalSearchJob& job = globalJob;
    if (globalState == 1 && job.sampling()) return sampleForTheGlobalSearch();
    if (globalState == 1 && poseSolve.running()) {
        if (poseSolveDone(*this)) endPoseSolveStage();
        return;
    }
    if (globalState != 1 || !job.done.exchange(0)) return;
    if (job.worker.joinable()) job.worker.join();
    // The copies of the clouds serve the search alone: the passes after the landing start without them.
    std::vector<std::vector<float>>().swap(job.samples);
    std::vector<std::vector<std::uint8_t>>().swap(job.shades);
    if (!job.note.empty()) {
        globalNote = "Global search: " + job.note + ".";
        globalState = 0;
        app.shared.setStatus(globalNote);
        return;
    }
    const CloudList& list = app.cloudList;
    int placed = 0;
    for (const PairEdge& e : job.results) {
        if (!e.accepted || e.a < 0 || e.b < 0 || std::size_t(e.a) >= job.scanIds.size() ||
            std::size_t(e.b) >= job.scanIds.size())
            continue;
        if (list.loadedSlotForId(job.scanIds[std::size_t(e.a)]) < 0 || list.loadedSlotForId(job.scanIds[std::size_t(e.b)]) < 0)
            continue;
        RegPair p = pairFromVerdict(job, e);
        if (const int at = findPairIndex(pairs, p.A, p.B); at >= 0)
            pairs[std::size_t(at)] = p;
        else
            pairs.push_back(p);
        pairMemory[{std::min(p.A, p.B), std::max(p.A, p.B)}] = p;
        ++placed;
    }
    const int indoor = int(std::count(job.kinds.begin(), job.kinds.end(), kScanIndoor));
    const int outdoor = int(std::count(job.kinds.begin(), job.kinds.end(), kScanOutdoor));
    globalNote = globalSearchNote(job.report, settings.indoorOutdoorApart, indoor, outdoor, placed);
    if (placed == 0) {
        globalState = 0;
        app.shared.setStatus(globalNote);
        return;
    }
    runUndoGroup = 0;  // the run's change starts with the search's solve
    // The search's solve runs on a job of the pool; its pairs are found again once it is in.
    solvePoseGraph(AfterSolve::globalLanding);
}

void RegistrationPart::passesAfterTheLanding()
{
    requeueEveryPair();
    if (batchBusy) {
        globalState = 2;
    } else {
        globalState = 0;
        passCounter = 0;
        batchSolveStep();
        noteWhatTheRunLeftApart(*this);
        registerAndSolveStep();
        runUndoGroup = 0;
    }
    app.shared.setStatus(withSuspectCount(globalNote));
}

void RegistrationPart::cancelGlobalSearch()
{
    // The search has not started (its pairs are still being found), or it landed and its poses are being solved.
    if (findPairs.running() || poseSolve.running()) cancelBatch();
    globalJob.cancel.exchange(1);
}

void RegistrationPart::listGlobalProgress(std::vector<JobProgressEntry>& entries) const
{
    if (globalState != 1) return;
    const float p = globalJob.progress.load();
    if (poseSolve.running()) {
        char detail[96];
        float share = 0;
        poseSolveProgress(*this, detail, sizeof detail, share);
        entries.push_back({"Global register", std::clamp(p, 0.0f, 1.0f), std::string("global search: ") + detail});
        return;
    }
    entries.push_back({"Global register", std::clamp(p, 0.0f, 1.0f), globalSearchDetail(p, settings.growingBlock)});
}

}  // namespace zelt
