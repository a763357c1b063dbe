// The bundle refinement's driver: which clouds of a bundle (or every paired cloud) take part, which stays, the
// engine inputs read from the clouds, the three starts of the worker thread and the three worker bodies.
#include "app/registration/part.h"
#include "registration/refine_v2_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>
#include <utility>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/point_colouring.h"
#include "app/common/vr_session_service.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/registration/job_records.h"
#include "registration/range_image_sample.h"
#include "registration/refine_bundle_v3.h"
#include "registration/refine_multiview.h"
#include "registration/voxel_sampling.h"
#include "core/thread_start.h"
#include "core/job_thread_start.h"

namespace zelt {

namespace {

// The cloud's points with its filter-hidden ones put back while `read` runs, hidden again afterwards.
template <class Read>
void readAllPoints(CloudList& list, const std::shared_ptr<LoadedOctree>& cloud, Read read)
{
    // The call that puts the hidden points back also returns what was put back, and `held` must
    // stay alive until the rehide call gets it. `read` sees the whole cloud only between these two
    // calls, so it has to copy what it needs and keep no reference to the points.
    std::vector<std::shared_ptr<LoadedOctree>> held = list.collectHiddenPointClouds(cloud);
    read(*cloud);
    list.rehideFilteredPoints(held);
}

// A scan's points as V3 reads them: a sample of at most `budget` points on the scan's range image, with its grid.
void readScanSample(CloudList& list, const std::shared_ptr<LoadedOctree>& cloud, std::int64_t budget, sr::ScanIn& s)
{
    // Only the points and their grid are filled here; id, station, connections and the fixed flag
    // are the caller's. The points are moved out of the sample, and the cells are copied element
    // by element into the scan's own vector.
    readAllPoints(list, cloud, [&](const LoadedOctree& o) {
        sg::RangeImageSample sample;
        sg::sampleRangeImage(o, budget, sample);
        s.points = std::move(sample.xyz);
        s.gridCells.assign(sample.cells.begin(), sample.cells.end());
        s.gridCols = sample.width;
        s.gridRows = sample.height;
    });
}

// Every s-th point (x, y, z), NaN records skipped.
void everyNth(const LoadedOctree& c, std::size_t s, std::vector<float>& out)
{
    out.clear();
    // The integer division plus one covers the last partial stride: 10 points at stride 4 visit
    // indices 0, 4 and 8, and 10 / 4 + 1 = 3. A stride of 0 is raised to 1 here and in the loop,
    // which would otherwise divide by zero and never advance.
    out.reserve(3 * (c.points.size() / std::max<std::size_t>(s, 1) + 1));
    for (std::size_t i = 0; i < c.points.size(); i += std::max<std::size_t>(s, 1)) {
        const OctPoint& p = c.points[i];
        if (!std::isnan(p.x)) out.insert(out.end(), {p.x, p.y, p.z});
    }
}

// The two overloads let the outcome code call poseOf on an engine's correction or on a glm matrix
// alike.
PoseMatrix poseOf(const std::array<double, 16>& m) { return m; }

PoseMatrix poseOf(const glm::dmat4& m)
{
    // glm indexes a matrix by column first, so the result is column-major: the translation
    // m[3][0], m[3][1], m[3][2] lands in elements 12, 13 and 14. Swapping the indices would hand
    // on the transposed pose.
    PoseMatrix out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[std::size_t(4 * c + r)] = m[c][r];
    return out;
}

void finishWorker(RefineJob& job, bool ok)
{
    // `running` is cleared last because the starts on the other side take a false `running` as
    // leave to join the worker and reuse the job. Outcome, success and `ready` must be in place by
    // then. Progress goes to 1 on failure as well.
    job.success = ok;
    job.progress = 1.0f;
    job.ready = true;
    job.running = false;
}

// A worker whose engine threw: no correction, the reason as the job's error, and the job still ends.
void failWorker(RefineJob& job, const std::string& error)
{
    // An engine can throw halfway, so the outcome, the corrections and both engines' own results
    // are emptied before the job is marked as ended. Nothing partial is then left beside the error
    // text.
    job.result = RefineOutcome{};
    job.result.error = error;
    job.deltas.clear();
    job.v2Result = pr::Result{};
    job.v3Result = sr::Result{};
    finishWorker(job, false);
}

// The poses of the clouds the job reads, for the landing's check that none was moved meanwhile.
template <class Input>
void takeStartPoses(StartPoses& start, const CloudList& list, const std::vector<Input>& inputs)
{
    // Called by the starts after resetRefineJob and before the thread is launched, so the poses
    // are those the run begins from. Input can be any engine's input type that has an `id`.
    start.clear();
    for (const Input& in : inputs) start.take(list, in.id);
}

// The ids of the clouds the job works on, in the order of the engine's inputs.
template <class Input>
void takeCloudIds(RefineJob& job, const std::vector<Input>& inputs)
{
    // Entry i here belongs to entry i of job.deltas, perCloudRms and perCloudCount, so whoever
    // applies the corrections can find the cloud for each of them.
    job.cloudIds.clear();
    for (const Input& in : inputs) job.cloudIds.push_back(in.id);
}

// The outcome of a V2 or V3 run, the same from both engines: each input's correction, RMS and count from the
// engine's entry for it (the identity and nothing where the engine gave none), the totals and the engine's text.
template <class Result, class Entry>
void takeEngineOutcome(RefineJob& job, std::size_t inputs, const Result& result, const std::vector<Entry>& entries,
                       std::uint64_t Entry::*count, std::uint64_t countBefore, std::uint64_t countAfter)
{
    // `count` is a pointer to member, which lets one body read `samples` from V2's entries and
    // `residuals` from V3's. The lists are always as long as the inputs: with 3 inputs and 2
    // entries, the third cloud gets the identity, RMS 0 and count 0, and the indices still agree
    // with job.cloudIds.
    job.result = RefineOutcome{};
    job.deltas.clear();
    for (std::size_t i = 0; i < inputs; ++i) {
        const bool has = i < entries.size();
        job.deltas.push_back(has ? poseOf(entries[i].correction) : kIdentityPose);
        job.result.perCloudRms.push_back(has ? entries[i].rmsAfter : 0.0);
        job.result.perCloudCount.push_back(has ? entries[i].*count : 0);
    }
    job.result.rmsBefore = result.rmsBefore;
    job.result.rmsAfter = result.rmsAfter;
    job.result.countBefore = countBefore;
    job.result.countAfter = countAfter;
    job.result.rounds = result.rounds;
    // The text is taken over whether or not the run succeeded; success itself travels separately,
    // through finishWorker.
    job.result.error = result.message;
}

// An engine's progress record at the start of a run, reading the job's cancel request and writing its fraction.
template <class Progress, class Cancel>
void resetProgress(Progress& progress, Cancel* cancel, std::atomic<float>* fraction)
{
    // The type of the cancel flag is a template parameter because the engines differ: V2 is given
    // the job's `cancel`, V3 its `cancelByte`. Both pointers lead into the job itself, so they
    // stay valid for as long as the job does.
    progress.cancel = cancel;
    progress.fraction = fraction;
    progress.stage = 0;
    progress.current = 0;
    progress.total = 0;
}

// Prepares each cloud (thinning, hash, normals) and then runs the multiview engine on the prepared
// clouds. It owns its pointer to the inputs so that it can let go of the large point copies early.
void multiwayWorker(RefineJob& job, std::shared_ptr<std::vector<MwIn>> inputs, MwParams params, double voxel,
                    std::size_t budget)
{
    std::vector<MwCloud> clouds(inputs->size());
    takeCloudIds(job, *inputs);
    // Neighbours arrive as cloud ids but the engine wants positions in `clouds`. The map is filled
    // before the main loop because a cloud may name a neighbour that comes later in the list.
    std::map<std::uint64_t, std::int32_t> indexOf;
    for (std::size_t i = 0; i < inputs->size(); ++i) indexOf[(*inputs)[i].id] = std::int32_t(i);
    bool ok = true;
    MwReport report;
    for (std::size_t i = 0; i < inputs->size() && ok; ++i) {
        // Cancelling is looked at between clouds, so a cloud already being prepared is finished
        // first. Leaving the loop this way skips the engine but still goes through the outcome
        // code below, so the job ends normally with "cancelled" as its error.
        if (job.cancelByte.load()) {
            report.error = "cancelled";
            ok = false;
            break;
        }
        const MwIn& in = (*inputs)[i];
        MwCloud& c = clouds[i];
        // The order matters: the hash is built over the thinned points, the normals are estimated
        // through that hash, and only then can they be turned toward the scanner. The normal
        // estimate is passed 2.5 voxels, so a voxel of 0.02 gives 0.05.
        voxelSample(in.points, voxel, budget, c.points);
        c.hash.build(c.points, voxel);
        estimateNormals(c.points, c.hash, 2.5 * voxel, c.normals);
        orientNormalsToward(c, in.scanner);
        c.fixed = in.fixed;
        // A neighbour that is not among the inputs is dropped, for instance a bundle member that
        // was left out because it has no points.
        for (std::uint64_t n : in.neighbours)
            if (auto it = indexOf.find(n); it != indexOf.end()) c.neighbours.push_back(it->second);
        // Preparation takes the first fifth of the bar: with 4 clouds it shows 0.05, 0.10, 0.15
        // and 0.20. The engine is handed the same progress value for the rest of the run.
        job.progress = 0.2f * float(i + 1) / float(inputs->size());
    }
    inputs.reset();  // the copies of the points go as soon as the work clouds hold their samples
    if (ok) ok = refineMultiview(clouds, params, &job.cancelByte, &job.progress, &report);
    job.result = RefineOutcome{};
    job.result.rmsBefore = report.rmseBefore;
    job.result.rmsAfter = report.rmseAfter;
    job.result.countBefore = report.pairsBefore;
    job.result.countAfter = report.pairsAfter;
    job.result.rounds = report.roundsRun;
    job.result.perCloudRms = report.cloudRmse;
    job.result.perCloudCount = report.cloudPairs;
    job.result.error = report.error;
    job.deltas.clear();
    // One correction per work cloud, in the order of job.cloudIds, also when the run failed or was
    // cancelled; `success` tells whether they count.
    for (const MwCloud& c : clouds) job.deltas.push_back(poseOf(c.pose));
    finishWorker(job, ok);
}

// Runs the V2 engine on the inputs as they are; thinning and the choice of normals were done when
// refineBundle filled them.
void planeRefineWorker(RefineJob& job, std::shared_ptr<std::vector<pr::CloudIn>> inputs, pr::Params params)
{
    pr::Result result;
    takeCloudIds(job, *inputs);
    const bool ok = pr::refineBundleV2(*inputs, params, &job.v2Progress, &result);
    takeEngineOutcome(job, inputs->size(), result, result.clouds, &pr::CloudOut::samples, result.samplesBefore,
                      result.samplesAfter);
    // The full engine result is moved into the job only after takeEngineOutcome has read it; the
    // other way round, the per-cloud entries would already be gone.
    job.v2Result = std::move(result);
    finishWorker(job, ok);
}

void scanRefineWorker(RefineJob& job, std::shared_ptr<std::vector<sr::ScanIn>> scans, std::shared_ptr<sr::RefIn> reference,
                      sr::Params params)
{
    sr::Result result;
    // The count is taken before the engine is given the scans, so the outcome has one entry per
    // input whatever the engine does to that vector. `reference` may be null, and the engine then
    // receives a null pointer.
    const std::size_t count = scans->size();
    takeCloudIds(job, *scans);
    const bool ok = sr::refineBundleV3(*scans, params, &job.v3Progress, result, reference.get());
    takeEngineOutcome(job, count, result, result.scans, &sr::ScanOut::residuals, result.correspondencesBefore,
                      result.correspondencesAfter);
    job.v3Result = std::move(result);
    finishWorker(job, ok);
}

}  // namespace

// Turns the user's settings into V1's parameters, limiting the ones that come from the window. All
// derived values start from the limited figures, not from the raw settings.
MwParams multiwayParams(const RefineEngineSettings& s)
{
    MwParams p;
    p.levelled = s.levelledEngine;
    p.rounds = std::clamp(s.v1.rounds, 1, 200);
    p.gate = std::max(double(s.v1.gate), 0.005);
    // A quarter of the limited gate: a gate of 0.1 gives 0.025, and a gate set to 0 is first
    // raised to 0.005 and gives 0.00125. The gate therefore has to be set on the line before.
    p.huber = p.gate * 0.25;
    p.stopStep = 1e-6;
    p.minNormalDot = 0.5;
    return p;
}

void multiwayInputPoints(const LoadedOctree& cloud, std::size_t budget, std::vector<float>& out)
{
    // The stride aims at three times the budget and rounds down, so it may copy nearly twice that.
    // With a budget of 100000, a cloud of 500000 points has stride 1 and is copied whole, and one
    // of 900000 has stride 3 and gives 300000. Both max calls keep the divisor and the stride at 1
    // or more.
    const std::size_t n = cloud.points.size();
    const std::size_t stride = std::max<std::size_t>(1, n / std::max<std::size_t>(1, 3 * budget));
    out.clear();
    out.reserve(3 * (n / stride + 1));
    // Unlike everyNth, this keeps NaN records, so position k / stride in the output is always
    // source point k.
    for (std::size_t k = 0; k < n; k += stride) out.insert(out.end(), {cloud.points[k].x, cloud.points[k].y, cloud.points[k].z});
}

// The floor keeps the voxel size positive even when the setting is 0 or negative; the worker uses
// it both for thinning and as the cell size of the hash.
double multiwayVoxel(const RefineEngineSettings& s) { return std::max(double(s.v1.voxel), 0.005); }

// The clamp comes before the cast, so a negative setting becomes 1000 and not a huge unsigned
// number.
std::size_t multiwayPointBudget(const RefineEngineSettings& s) { return std::size_t(std::clamp(s.v1.points, 1000, 2000000)); }

// Gathers V2's parameters from the surface settings and the refine window. Some distances and
// tolerances are passed on just as they are set; the others are limited here, and the plain
// numbers are fixed for every run.
pr::Params surfaceParams(const RefineEngineSettings& s)
{
    const RefineWindow& w = s.window;
    pr::Params p;
    p.confidenceNeighbours = std::clamp(s.densityNeighbours, 3, 64);
    p.normalNeighbours = std::clamp(s.normalNeighbours, 3, 64);
    p.nearDistance = s.nearDistance;
    p.farDistance = s.farDistance;
    p.minConfidence = s.minConfidence;
    p.angleTolerance = s.angleTolerance;
    p.planeDistance = s.planeDistance;
    p.smallestGroupPercent = s.smallestGroupPercent;
    // The setting is a percentage and the engine takes a share: 90 becomes 0.9, while 30 is raised
    // to 50 and becomes 0.5.
    p.fitShare = std::clamp(s.fitPercent, 50.0f, 100.0f) / 100.0f;
    p.quadMargin = s.quadMargin;
    p.imageBand = s.imageBand;
    p.occupancyCell = std::clamp(w.occupancyCell, 0.01f, 2.0f);
    p.matchAngle = std::clamp(w.matchAngle, 0.5f, 45.0f);
    p.matchDistance = std::clamp(w.matchDistance, 0.005f, 5.0f);
    p.minOverlap = std::clamp(w.minOverlap, 0.0f, 1000.0f);
    p.rounds = std::clamp(w.v2Rounds, 1, 100);
    p.levelled = s.levelledEngine;
    // Derived from the already limited match distance, so it must follow that line. A match
    // distance of 0.1 gives 0.02; the smallest one, 0.005, would give 0.001 and is raised to
    // 0.002.
    p.robustDistance = std::max(double(p.matchDistance) / 5, 0.002);
    p.stepCapMetres = 0.05;
    p.stepCapDegrees = 0.2;
    p.refitBand = 0.015f;
    p.refitMinShare = 0.3f;
    p.maxPlaneRms = 0.01f;
    p.useComplex = w.useComplex;
    p.complexVoxel = std::clamp(s.complexVoxel, 0.01f, 2.0f);
    p.complexSmallest = std::max(s.complexSmallest, 10);
    p.complexSpread = std::clamp(s.complexSpread, 0.0f, 0.5f);
    p.complexAngle = 30;
    p.complexWeight = 1;
    p.complexPointsCap = 4000;
    p.complexSamplesCap = 60000;
    return p;
}

// Gathers V3's parameters; `withReference` must say whether a reference cloud will really be
// passed to the engine, since it changes the mode below.
sr::Params scanParams(const RefineEngineSettings& s, bool refineTilt, bool withReference)
{
    const RefineWindow& w = s.window;
    sr::Params p;
    p.nearDrop = std::clamp(double(w.nearDrop), 0.0, 50.0);
    // The levelled mode is used only when neither tilt refinement nor a reference cloud is asked
    // for; either one switches it off, whatever the settings say.
    p.levelled = s.levelledEngine && !refineTilt && !withReference;
    p.samplesPerScan = std::clamp(w.samplesPerScan, 500, 100000);
    p.rangeNoiseBase = 0.003;
    p.rangeNoisePerMetre = 3e-4;
    p.levels = std::clamp(w.levels, 1, 5);
    // The lower limit equals gateFloor below, so the coarsest gate can never start under the
    // floor. If one of the two is changed, the other should be looked at as well.
    p.coarsestGate = std::clamp(double(w.coarsestGate), 0.02, 5.0);
    p.gateFloor = 0.02;
    p.roundsPerLevel = std::clamp(w.roundsPerLevel, 1, 100);
    p.normalAgreementDeg = 30;
    p.planarityMax = 0.05;
    p.incidenceCosMin = 0.2;
    p.stepCapMetres = 0.05;
    p.stepCapDegrees = 0.2;
    p.priorWeight = 0.001;
    p.fewCorrespondences = 100;
    p.referenceWeight = std::clamp(double(w.referenceWeight), 0.01, 1000.0);
    p.referenceVoxelFloor = 0.02;
    // The same figure as the one refineBundle thins the reference to before it hands it over; keep
    // the two in step.
    p.referencePointCap = 40000000;
    return p;
}

// Collects the settings of all three engines into one value on the calling thread. The workers get
// parameters computed from this copy, so a change in the window during a run does not reach them.
RefineEngineSettings RegistrationPart::refineEngineSettings() const
{
    RefineEngineSettings s;
    // Both the setting and the use of gravity in the registration parameters are needed for the
    // levelled engines.
    s.levelledEngine = settings.levelledIcp() && params.useGravity;
    s.v1 = multiwayOptions;
    s.window = refineWindow;
    // The surface settings are those of the point colouring, so changing them there also changes
    // what V2 works with on its next run.
    const PointColouring& vr = app.vrSession->pointColouring();
    s.densityNeighbours = vr.measureColouring[0].neighbours;
    s.normalNeighbours = vr.measureColouring[1].neighbours;
    s.nearDistance = vr.featureNear;
    s.farDistance = vr.featureFar;
    const auto& g = vr.surfaceGroups;
    s.minConfidence = g.minConfidence;
    s.angleTolerance = g.angleTolerance;
    s.planeDistance = g.planeDistance;
    s.smallestGroupPercent = g.smallestGroupPercent;
    s.fitPercent = g.fitKeepPercent;
    s.quadMargin = g.quadMargin;
    s.imageBand = g.imageBand;
    s.complexVoxel = g.voxel;
    s.complexSmallest = g.smallestPatch;
    s.complexSpread = g.normalSpread;
    return s;
}

// Each message goes to three places: the member kept by this part, the error stream with a "[reg]"
// prefix, and the shared status line.
void RegistrationPart::setRefineMessage(const std::string& text)
{
    refineMessage = text;
    std::fprintf(stderr, "[reg] %s\n", text.c_str());
    app.shared.setStatus(text);
}

bool RegistrationPart::refineRunning() const { return refine.running.load(); }

void RegistrationPart::resetRefineJob()
{
    // The old worker writes the same fields, so it has to be over before they are reset and before
    // a new thread is assigned to `worker`. If one is still running, this waits for it.
    if (refine.worker.joinable()) refine.worker.join();
    // Both cancel flags are cleared because the engines watch different ones. The mode,
    // connections and fixed cloud are left alone: refineBundle, finalRefineV3 and startMultiway
    // have set them by the time this runs.
    refine.cancel = false;
    refine.cancelByte = 0;
    refine.progress = 0;
    refine.ready = false;
    refine.success = false;
    jobRecords(*this).refineAnswerWaits = false;  // a new run drops the question of the last one
}

// Starts the thread common to all three engines and returns false if it could not be started. The
// body has to end the job itself through finishWorker; if it throws, failWorker does that in its
// place.
bool RegistrationPart::launchRefineWorker(std::function<void()> body)
{
    // The flag is up before the thread exists (a quick worker clears it as its last step); a thread the system
    // refuses puts everything back and says so, instead of leaving a job that never ends.
    refine.running = true;
    try {
        RefineJob& job = refine;
        // Taken and cleared in one step, so the forced exception hits a single run. It is thrown
        // inside the job body below and thus takes the same path as a real failure of an engine.
        const bool throwInRun = std::exchange(jobRecords(*this).refineRunThrows, false);
        // Unlike the flag above, this one stays set. It replaces the RMS after a run by 1.5 times
        // the RMS before plus 0.001: 0.010 becomes 0.016, and the added 0.001 makes it worse even
        // when the RMS before is 0.
        const bool comesOutWorse = jobRecords(*this).refineComesOutWorse;
        // The job is captured by reference, so it has to outlive the thread; the body is moved in
        // and belongs to the thread from here on.
        refine.worker = startThread([&job, throwInRun, comesOutWorse, body = std::move(body)] {
            std::string error;
            const bool ran = runJobBody(error, [&] {
                if (throwInRun) throw std::bad_alloc();
                body();
            });
            if (!ran) failWorker(job, error);
            // The landing reads the outcome only once this thread has ended (it joins it first).
            if (ran && comesOutWorse) job.result.rmsAfter = 1.5 * job.result.rmsBefore + 0.001;
        });
    } catch (const std::exception& e) {  // no thread (std::system_error) or no memory for its state
        std::fprintf(stderr, "[reg] the refine worker could not start: %s\n", e.what());
        // The label is made before the mode flags below are cleared, so it can still describe the
        // run that failed to start.
        const std::string label = refineLabel(refine);
        refine.running = false;
        refine.ready = false;
        refine.finalV3 = refine.multiway = refine.bundleMode = false;
        setRefineMessage(label + ": the worker could not start.");
        return false;
    }
    return true;
}

// Expects the engine and mode flags to be set by the caller, unlike the V2 and V3 starts, which
// set the engine flags themselves. The start poses are taken after the old worker has been joined
// and before the new one exists.
bool RegistrationPart::startRefineV1(std::shared_ptr<std::vector<MwIn>> inputs)
{
    const RefineEngineSettings s = refineEngineSettings();
    resetRefineJob();
    takeStartPoses(jobRecords(*this).refineStart, app.cloudList, *inputs);
    RefineJob& job = refine;
    return launchRefineWorker([&job, inputs, p = multiwayParams(s), voxel = multiwayVoxel(s),
                               budget = multiwayPointBudget(s)]() mutable {
        // The pointer is moved out of the closure, which is why the lambda is mutable. A copy kept
        // in the closure would hold the points in memory through the whole run, and the worker's
        // early release would free nothing.
        multiwayWorker(job, std::move(inputs), p, voxel, budget);
    });
}

bool RegistrationPart::startRefineV2(std::shared_ptr<std::vector<pr::CloudIn>> inputs)
{
    const pr::Params p = surfaceParams(refineEngineSettings());
    resetRefineJob();
    takeStartPoses(jobRecords(*this).refineStart, app.cloudList, *inputs);
    // Must follow resetRefineJob, which lowers the cancel flag this points to, and precede the
    // launch, after which the engine may read the record.
    resetProgress(refine.v2Progress, &refine.cancel, &refine.progress);
    refine.engineV2 = true;
    refine.engineV3 = false;
    RefineJob& job = refine;
    return launchRefineWorker([&job, inputs, p]() mutable { planeRefineWorker(job, std::move(inputs), p); });
}

bool RegistrationPart::startRefineV3(std::shared_ptr<std::vector<sr::ScanIn>> scans, std::shared_ptr<sr::RefIn> reference,
                                     bool refineTilt)
{
    // The parameters depend on whether there is a reference, so the pointer is tested here, before
    // the closure takes it over.
    const sr::Params p = scanParams(refineEngineSettings(), refineTilt, reference != nullptr);
    resetRefineJob();
    takeStartPoses(jobRecords(*this).refineStart, app.cloudList, *scans);
    resetProgress(refine.v3Progress, &refine.cancelByte, &refine.progress);
    refine.engineV2 = false;
    refine.engineV3 = true;
    RefineJob& job = refine;
    return launchRefineWorker([&job, scans, reference, p]() mutable {
        scanRefineWorker(job, std::move(scans), std::move(reference), p);
    });
}

// Builds one neutral input list for the cloud's bundle and then converts it for the chosen engine:
// 1 goes to V2, 2 to V3, and the rest to V1. Job fields are changed only once at least two
// connected clouds have been found, so the early returns leave the last run's data as it was.
void RegistrationPart::refineBundle(std::uint64_t cloudId)
{
    if (refine.running.load()) return;
    // A finished worker has cleared `running` but its thread can still be joinable, so it is
    // joined before the job's fields are touched.
    if (refine.worker.joinable()) refine.worker.join();
    CloudList& list = app.cloudList;
    const CloudBundles bundles = list.computeBundles();
    const auto found = bundles.bundleOf.find(cloudId);
    if (found == bundles.bundleOf.end()) {
        setRefineMessage("Refine bundle: that cloud is in no bundle.");
        return;
    }
    const std::vector<std::uint64_t>& memberList = bundles.lists[std::size_t(found->second)];
    const std::set<std::uint64_t> members(memberList.begin(), memberList.end());
    std::map<std::uint64_t, int> connectionCount;
    int connections = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bundleLinks;
    // Only links with both ends in the bundle count. Two links between the same two clouds count
    // twice, both in the total and for each of the clouds.
    for (const CloudLink& l : list.cloudLinks)
        if (members.count(l.cloudA) && members.count(l.cloudB)) {
            ++connections;
            ++connectionCount[l.cloudA];
            ++connectionCount[l.cloudB];
            bundleLinks.emplace_back(l.cloudA, l.cloudB);
        }
    // The most connected open member stays (the earlier on a tie), unless the batch's fixed cloud is a member.
    std::uint64_t fixedId = 0;
    // Starting at -1 lets a member without links be chosen when there is nothing better. With link
    // counts 1, 3, 3 the second cloud stays, because the third is not strictly greater.
    int most = -1;
    for (const CloudSlot& slot : list.clouds)
        if (slot.octree && members.count(slot.id) && connectionCount[slot.id] > most) {
            most = connectionCount[slot.id];
            fixedId = slot.id;
        }
    // The batch's fixed cloud wins only if it is also loaded; otherwise the most connected member
    // is kept.
    if (members.count(fixedCloudId) && list.loadedSlotForId(fixedCloudId) >= 0) fixedId = fixedCloudId;

    auto inputs = std::make_shared<std::vector<MwIn>>();
    std::vector<int> slots;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        if (!slot.octree || slot.octree->points.empty() || !members.count(slot.id)) continue;
        MwIn in;
        in.id = slot.id;
        // Locked clouds stay as well, so more than one input may be fixed.
        in.fixed = slot.id == fixedId || slot.locked;
        std::array<double, 3> scanner{};
        // The position is stored only if the cloud has one. The V2 and V3 branches later test
        // in.scanner[0] for NaN to find out whether it does.
        if (list.scannerPositionWorld(int(i), scanner)) in.scanner = scanner;
        for (const CloudLink& l : list.cloudLinks) {
            if (l.cloudA == slot.id && members.count(l.cloudB)) in.neighbours.push_back(l.cloudB);
            else if (l.cloudB == slot.id && members.count(l.cloudA)) in.neighbours.push_back(l.cloudA);
        }
        // Tested before any points are read, so no large copy is made for a cloud that will not
        // take part.
        if (in.neighbours.empty()) continue;
        // Only V1 reads its points here. V2 and V3 need other data per point and go back to the
        // octree themselves through `slots`.
        if (refineWindow.engine == 0)
            readAllPoints(list, slot.octree, [&](const LoadedOctree& c) {
                // The division rounds down, so 250000 is a target and not a cap: 1000000 points
                // give stride 4 and 250000 points, while 499999 points give stride 1 and all of
                // them are read.
                everyNth(c, std::max<std::size_t>(1, c.points.size() / 250000), in.points);
            });
        inputs->push_back(std::move(in));
        // slots[k] is the list position of inputs[k]; both grow together, and the skipped clouds
        // are in neither.
        slots.push_back(int(i));
    }
    if (inputs->size() < 2) {
        setRefineMessage("Refine bundle: fewer than two connected clouds in it.");
        return;
    }
    refine.bundleMode = true;
    refine.fixedCloudId = fixedId;
    refine.multiway = false;
    refine.connections = bundleLinks;
    char text[512];
    const std::string fixedName = cloudName(fixedId);
    // Translates neighbour ids into positions in `inputs`, so it can be used only when that list
    // is complete. Neighbours that were left out above are dropped.
    auto indicesOf = [&](const MwIn& in) {
        std::vector<std::int32_t> out;
        for (std::uint64_t n : in.neighbours)
            for (std::size_t k = 0; k < inputs->size(); ++k)
                if ((*inputs)[k].id == n) out.push_back(std::int32_t(k));
        return out;
    };
    if (refineWindow.engine == 1) {
        auto clouds = std::make_shared<std::vector<pr::CloudIn>>();
        const std::size_t budget = std::size_t(std::max(refineWindow.v2Points, 10000));
        for (std::size_t k = 0; k < inputs->size(); ++k) {
            const MwIn& in = (*inputs)[k];
            pr::CloudIn c;
            c.id = in.id;
            c.fixed = in.fixed;
            c.hasScanner = !std::isnan(in.scanner[0]);
            if (c.hasScanner) c.scanner = {in.scanner[0], in.scanner[1], in.scanner[2]};
            c.neighbours = indicesOf(in);
            const CloudSlot& slot = list.clouds[std::size_t(slots[k])];
            readAllPoints(list, slot.octree, [&](const LoadedOctree& o) {
                // Rounds down, so the budget can be exceeded: 1000000 points at a budget of 300000
                // have stride 3 and give about 333000.
                const std::size_t s = std::max<std::size_t>(1, o.points.size() / budget);
                // Normals are used only if there is one for every point; otherwise the points go
                // in alone and the normals stay empty.
                const bool normals = o.normals.size() == o.points.size();
                for (std::size_t i = 0; i < o.points.size(); i += s) {
                    const OctPoint& p = o.points[i];
                    if (std::isnan(p.x)) continue;
                    if (normals) {
                        const OctNormal& n = o.normals[i];
                        // Skipping the point before either list grows keeps the two the same
                        // length, with normal j belonging to point j.
                        if (!n.valid) continue;
                        c.normals.insert(c.normals.end(), {float(n.nx), float(n.ny), float(n.nz)});
                    }
                    c.points.insert(c.points.end(), {p.x, p.y, p.z});
                }
            });
            clouds->push_back(std::move(c));
        }
        std::snprintf(text, sizeof text, "Refine bundle V2: %zu clouds over %d connections, %s stays...", clouds->size(),
                      connections, fixedName.c_str());
        setRefineMessage(text);
        startRefineV2(std::move(clouds));
        return;
    }
    if (refineWindow.engine == 2) {
        std::shared_ptr<sr::RefIn> reference;
        refineReferenceName.clear();
        const int refSlot = list.loadedSlotForId(refineWindow.reference);
        // The reference has to be set, loaded, outside the bundle and not empty. The slot is
        // tested before it is used as an index. If one condition fails, the run goes on without a
        // reference and a bundle member stays instead.
        if (refineWindow.reference != 0 && refSlot >= 0 && !members.count(refineWindow.reference) &&
            !list.clouds[std::size_t(refSlot)].octree->points.empty()) {
            reference = std::make_shared<sr::RefIn>();
            const CloudSlot& r = list.clouds[std::size_t(refSlot)];
            readAllPoints(list, r.octree, [&](const LoadedOctree& o) {
                // Here the division rounds up, so 40000000 is a real cap: exactly that many points
                // give stride 1, one more gives stride 2, and 50000000 points are cut to 25000000.
                everyNth(o, std::max<std::size_t>(1, (o.points.size() + 39999999) / 40000000), reference->points);
            });
            refineReferenceName = r.name;
            refine.fixedCloudId = 0;  // the reference holds the bundle
        }
        auto scans = std::make_shared<std::vector<sr::ScanIn>>();
        bool someWithoutScanner = false;
        const std::int64_t budget = std::max<std::int64_t>(refineWindow.v3Points, 100000);
        for (std::size_t k = 0; k < inputs->size(); ++k) {
            const MwIn& in = (*inputs)[k];
            const CloudSlot& slot = list.clouds[std::size_t(slots[k])];
            sr::ScanIn s;
            s.id = in.id;
            // With a reference only the locked scans stay; the member chosen above is free to
            // move, since the reference now holds the bundle in place.
            s.fixed = reference ? slot.locked : in.fixed;
            s.hasStation = !std::isnan(in.scanner[0]);
            if (s.hasStation) s.station = in.scanner;
            s.connections = indicesOf(in);
            if (s.hasStation)
                readScanSample(list, slot.octree, budget, s);
            else
                someWithoutScanner = true;
            // A scan without a scanner position is added too, though without points. Leaving it
            // out would shift the positions that indicesOf has put into `connections`.
            scans->push_back(std::move(s));
        }
        if (reference)
            std::snprintf(text, sizeof text, "Refine bundle V3: %zu scans over %d connections, matched to %s (%zu points)%s...",
                          scans->size(), connections, refineReferenceName.c_str(), reference->points.size() / 3,
                          someWithoutScanner ? " (some without a scanner position: they stay)" : "");
        else
            std::snprintf(text, sizeof text, "Refine bundle V3: %zu scans over %d connections, %s stays%s...", scans->size(),
                          connections, fixedName.c_str(),
                          someWithoutScanner ? " (some without a scanner position: they stay too)" : "");
        setRefineMessage(text);
        refine.finalV3 = false;
        startRefineV3(std::move(scans), std::move(reference), refineWindow.refineTilt);
        return;
    }
    // startRefineV1 does not touch these flags, so those of an earlier V2 or V3 run have to be
    // cleared here.
    refine.engineV2 = refine.engineV3 = false;
    std::snprintf(text, sizeof text, "Refine bundle: %zu clouds over %d connections, %s stays...", inputs->size(),
                  connections, fixedName.c_str());
    setRefineMessage(text);
    startRefineV1(std::move(inputs));
}

// Runs V3 over all picked clouds, linked by the accepted pairs in use and not by the bundle's
// links. A picked scan without any such pair still goes in, with no connections.
void RegistrationPart::finalRefineV3()
{
    if (refine.running.load()) return;
    if (refine.worker.joinable()) refine.worker.join();
    CloudList& list = app.cloudList;
    auto scans = std::make_shared<std::vector<sr::ScanIn>>();
    std::map<std::uint64_t, std::int32_t> scanOf;
    const std::int64_t budget = std::max<std::int64_t>(refineWindow.v3Points, 100000);
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        if (!slot.octree || slot.octree->points.empty() || !picked(slot.id)) continue;
        sr::ScanIn s;
        s.id = slot.id;
        s.fixed = slot.id == fixedCloudId || slot.locked;
        s.hasStation = list.scannerPositionWorld(int(i), s.station);
        if (s.hasStation) readScanSample(list, slot.octree, budget, s);
        // The size before the push is the position the scan is about to get, which the pair loop
        // below uses as its index.
        scanOf[slot.id] = std::int32_t(scans->size());
        scans->push_back(std::move(s));
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> connections;
    for (const RegPair& p : pairs) {
        if (!p.used || !pairAccepted(p)) continue;
        const auto a = scanOf.find(p.A), b = scanOf.find(p.B);
        // A pair counts only if both its clouds are among the scans; each end then gets the
        // other's position, so the connections are symmetric.
        if (a == scanOf.end() || b == scanOf.end()) continue;
        (*scans)[std::size_t(a->second)].connections.push_back(b->second);
        (*scans)[std::size_t(b->second)].connections.push_back(a->second);
        connections.emplace_back(p.A, p.B);
    }
    // With nothing to link, it returns without a message and leaves the job's fields unchanged.
    if (connections.empty() || scans->size() < 2) return;
    refine.bundleMode = false;
    refine.multiway = false;
    refine.fixedCloudId = fixedCloudId;
    refine.connections = connections;
    refineReferenceName.clear();
    setRefineMessage("Register and solve: the final Refine V3 over " + std::to_string(scans->size()) + " scans...");
    refine.finalV3 = true;
    // The tilt choice comes from the registration settings here, while refineBundle takes it from
    // the refine window. There is no reference, so the levelled mode depends on the settings
    // alone.
    startRefineV3(std::move(scans), nullptr, settings.refineTilt);
}

// Runs V1 over every loaded cloud that has paired clouds, whatever bundle it is in.
void RegistrationPart::startMultiway()
{
    if (refine.running.load()) return;
    if (refine.worker.joinable()) refine.worker.join();
    CloudList& list = app.cloudList;
    auto inputs = std::make_shared<std::vector<MwIn>>();
    // The engine thins every cloud itself; only the points its voxel pass visits are copied (NaN records kept
    // in place, so the same points are visited).
    const std::size_t budget = multiwayPointBudget(refineEngineSettings());
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        if (!slot.octree || slot.octree->points.empty()) continue;
        const std::vector<std::uint64_t> paired = pairedClouds(slot.id);
        if (paired.empty()) continue;
        MwIn in;
        in.id = slot.id;
        in.neighbours = paired;
        in.fixed = slot.id == fixedCloudId;
        std::array<double, 3> scanner{};
        if (list.scannerPositionWorld(int(i), scanner)) in.scanner = scanner;
        // The points are read with the budget the worker will use for its thinning; both get it
        // from multiwayPointBudget, so the copied points suit that pass.
        readAllPoints(list, slot.octree, [&](const LoadedOctree& c) { multiwayInputPoints(c, budget, in.points); });
        inputs->push_back(std::move(in));
    }
    // This also guarantees that front() below has an element to work on.
    if (inputs->size() < 2) {
        setRefineMessage("Multiway refinement: fewer than two clouds with an accepted pair.");
        return;
    }
    refine.fixedCloudId = fixedCloudId;
    // Without a fixed cloud the first one stays, and is reported as staying (not as moved by nothing).
    if (std::none_of(inputs->begin(), inputs->end(), [](const MwIn& in) { return in.fixed; })) {
        // This also covers a fixed cloud that is set but has no pairs or is not loaded, and so is
        // not among the inputs.
        inputs->front().fixed = true;
        refine.fixedCloudId = inputs->front().id;
    }
    // All mode flags are set before the start, as the job may still carry those of a bundle or
    // final run, and startRefineV1 changes none of them.
    refine.bundleMode = false;
    refine.connections.clear();
    refine.engineV2 = refine.engineV3 = false;
    refine.finalV3 = false;
    refine.multiway = true;
    startRefineV1(std::move(inputs));
}

}  // namespace zelt
