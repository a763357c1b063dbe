// The guided alignment jobs on the UI thread: sampling the clouds (the filter-hidden points put back for the
// time of it), the pose snapshots, starting and settling a job, taking over the look-ahead's result, and the
// progress lines.
#include "app/registration/guided/guided_align.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/app.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"
#include "app/common/job_progress.h"
#include "core/thread_start.h"
#include "registration/reg_threads.h"

namespace zelt {

namespace {

// Stands for an unknown scanner position in a job, which a real coordinate such as the origin
// could not do.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const char* modeName(int mode)
{
    return mode == kGuidedSearch ? "global search" : mode == kGuidedRefinePair ? "refining the pair" : "refining the merged bundles";
}

// Ends a job that needs no worker. The message is written before done is raised, so whoever sees
// done finds the message in place; running is still 0 from the check in start.
void settle(GuidedAlignJob& job, const std::string& message)
{
    job.message = message;
    job.done = 1;
}

}  // namespace

// Thins the cloud by a whole-number stride, so 600000 is a target and not a cap: 1,500,000 points
// give a stride of 2 and up to 750,000 samples, while 1,199,999 points give a stride of 1 and are
// all taken. Each point kept adds three floats to xyz and one byte to shade, and the two must stay
// in step.
void sampleSearchCloud(const LoadedOctree& cloud, std::vector<float>& xyz, std::vector<std::uint8_t>& shade)
{
    const std::vector<OctPoint>& points = cloud.points;
    const std::size_t k = std::max<std::size_t>(1, points.size() / 600000);
    // One coloured point among those the stride visits makes the whole cloud use brightness, so a
    // sample never mixes the two kinds of shade. The probe stops at the first one found.
    bool coloured = false;
    for (std::size_t i = 0; i < points.size() && !coloured; i += k)
        coloured = points[i].r != 0 || points[i].g != 0 || points[i].b != 0;
    xyz.clear();
    shade.clear();
    xyz.reserve(3 * (points.size() / k + 1));
    shade.reserve(points.size() / k + 1);
    for (std::size_t i = 0; i < points.size(); i += k) {
        const OctPoint& p = points[i];
        // A NaN x marks a point without a usable position; it is dropped before either list grows.
        if (std::isnan(p.x)) continue;
        xyz.insert(xyz.end(), {p.x, p.y, p.z});
        // The weights sum to 1, and the cap keeps rounding at full white from leaving the byte's
        // range. A colour of 200, 100, 50 gives 59.8 + 58.7 + 5.7 = 124.2, stored as 124.
        shade.push_back(coloured ? std::uint8_t(std::min(255.0, 0.299 * p.r + 0.587 * p.g + 0.114 * p.b)) : p.a);
    }
}

GuidedAlignment::GuidedAlignment(App& owner) : app(owner) {}

GuidedAlignment::~GuidedAlignment()
{
    // The workers run on references to these two member jobs, so both must have ended before the
    // members are destroyed. The wait lasts until a worker returns.
    for (GuidedAlignJob* job : {&guidedJob, &lookAheadJob}) {
        job->cancel = 1;
        if (job->worker.joinable()) job->worker.join();
    }
}

// Falls back in steps: the scanner's world position, then the middle of the octree's bounds, then
// the origin when the cloud is gone or has no octree loaded. The caller cannot tell from the
// result which one it got.
std::array<double, 3> GuidedAlignment::scannerOrCentre(std::uint64_t id)
{
    CloudList& list = app.cloudList;
    const int index = list.slotIndexForId(id);
    if (index < 0) return {0, 0, 0};
    std::array<double, 3> station{};
    if (list.scannerPositionWorld(index, station)) return station;
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    if (!slot.octree) return {0, 0, 0};
    const LoadedOctree& c = *slot.octree;
    return {0.5 * (double(c.boundsMin[0]) + c.boundsMax[0]), 0.5 * (double(c.boundsMin[1]) + c.boundsMax[1]),
            0.5 * (double(c.boundsMin[2]) + c.boundsMax[2])};
}

// The bundles are computed anew on each call, so links made a moment ago count. A cloud in no
// bundle gives false.
bool GuidedAlignment::inSameBundle(std::uint64_t a, std::uint64_t b) const
{
    const CloudBundles bundles = app.cloudList.computeBundles();
    const auto ia = bundles.bundleOf.find(a), ib = bundles.bundleOf.find(b);
    return ia != bundles.bundleOf.end() && ib != bundles.bundleOf.end() && ia->second == ib->second;
}

void GuidedAlignment::sampleCloud(const CloudSlot& slot, std::vector<float>& xyz, std::vector<std::uint8_t>& shade,
                                  std::array<double, 3>& scanner)
{
    // The held points must go back through rehideFilteredPoints once the sample is taken, or the
    // user's filter would no longer hide them.
    auto held = app.cloudList.collectHiddenPointClouds(slot.octree);
    sampleSearchCloud(*slot.octree, xyz, shade);
    app.cloudList.rehideFilteredPoints(held);
    std::array<double, 3> record{};
    // The position read into record is not used; the call only tells whether the cloud has one.
    // Without it the scanner is NaN, so that the centre of the bounds, which scannerOrCentre would
    // return, does not pass for a scanner.
    scanner = app.cloudList.readScannerPosition(slot.sourcePath, slot.octree.get(), record) ? scannerOrCentre(slot.id)
                                                                                          : std::array<double, 3>{kNaN, kNaN, kNaN};
}

// One stride serves the whole bundle, taken from the points of all its loaded members before the
// radius is applied. With 2,000,000 points it is 5, so a member of 1,500,000 gives at most 300,000
// and one of 500,000 at most 100,000, and the circle then leaves fewer.
void GuidedAlignment::sampleBundleNear(const GuidedBundle& bundle, const std::array<double, 3>& centre, double radius,
                                       std::vector<float>& xyz)
{
    CloudList& list = app.cloudList;
    std::uint64_t total = 0;
    for (const std::uint64_t id : bundle.members)
        if (const int i = list.loadedSlotForId(id); i >= 0) total += list.clouds[std::size_t(i)].octree->points.size();
    const std::size_t k = std::max<std::uint64_t>(1, total / 400000);
    xyz.clear();
    const double r2 = radius * radius;
    for (const std::uint64_t id : bundle.members) {
        const int i = list.loadedSlotForId(id);
        if (i < 0) continue;
        const std::shared_ptr<LoadedOctree> cloud = list.clouds[std::size_t(i)].octree;
        auto held = list.collectHiddenPointClouds(cloud);
        for (std::size_t p = 0; p < cloud->points.size(); p += k) {
            const OctPoint& q = cloud->points[p];
            if (std::isnan(q.x)) continue;
            const double dx = q.x - centre[0], dy = q.y - centre[1];
            // Height is left out of the distance: the region is an upright column around the
            // centre, from floor to roof.
            if (dx * dx + dy * dy <= r2) xyz.insert(xyz.end(), {q.x, q.y, q.z});
        }
        list.rehideFilteredPoints(held);
    }
}

bool GuidedAlignment::launch(GuidedAlignJob& job)
{
    const int threads = std::max(1, int(regHardwareThreads()) - 1);
    // The test hook runs on the calling thread, so the job is already done when launch returns.
    if (testWorker) {
        testWorker(job);
        job.running = 0;
        job.done = 1;
        return true;
    }
    try {
        job.worker = startThread([&job, threads] { guidedWorker(job, threads); });
    } catch (const std::exception&) {  // no thread (std::system_error) or no memory for its state
        // Without this reset, start would refuse the job from then on as still running.
        job.running = 0;
        return false;
    }
    return true;
}

// True means that a result is there or will come, not that a worker runs: a seam with too few
// points and a pair already in one bundle are settled at once. False means a job still running, a
// cloud not loaded or no thread to be had. Only guidedJob sets pendingOrigin; the look-ahead
// leaves it alone.
bool GuidedAlignment::start(GuidedAlignJob& job, const GuidedBundle& reference, const GuidedBundle& moving,
                            std::uint64_t referenceCloud, std::uint64_t movingCloud, int origin, int mode)
{
    if (job.running.load()) return false;
    // A worker that has finished stays joinable until joined, and must be joined before launch
    // assigns a new thread over it.
    if (job.worker.joinable()) job.worker.join();
    CloudList& list = app.cloudList;
    const int ri = list.loadedSlotForId(referenceCloud), mi = list.loadedSlotForId(movingCloud);
    if (ri < 0 || mi < 0) return false;
    const bool isGuided = &job == &guidedJob;
    job.referenceCloud = referenceCloud;
    job.movingCloud = movingCloud;
    job.mode = mode;
    job.origin = origin;
    // Kept so that align can tell later whether either cloud has moved since, which would make the
    // result stale.
    job.referencePoseAtStart = list.clouds[std::size_t(ri)].pose;
    job.movingPoseAtStart = list.clouds[std::size_t(mi)].pose;
    job.candidates.clear();
    job.message.clear();
    job.found = false;
    job.done = 0;
    if (mode == kGuidedRefineBundles) {
        // The seam is taken to lie around the midpoint of the two scanners: at x = 0 and x = 20
        // the column is centred on x = 10 and reaches from -20 to 40.
        const std::array<double, 3> a = scannerOrCentre(movingCloud), b = scannerOrCentre(referenceCloud);
        const std::array<double, 3> centre{0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])};
        sampleBundleNear(reference, centre, 30.0, job.referenceSample);
        sampleBundleNear(moving, centre, 30.0, job.movingSample);
        // The job is reused, so shades left from an earlier search would not match these samples.
        job.referenceShade.clear();
        job.movingShade.clear();
        job.referenceScanner = job.movingScanner = {kNaN, kNaN, kNaN};
        // The sizes count floats, three to a point, so 3000 stands for 1000 points.
        if (job.referenceSample.size() < 3000 || job.movingSample.size() < 3000) {
            settle(job, "too few points near the seam");
            if (isGuided) pendingOrigin = origin;
            return true;
        }
    } else {
        if (inSameBundle(referenceCloud, movingCloud)) {
            job.candidates.push_back(GuidedCandidate{});
            job.found = true;
            settle(job, "already in the same bundle");
            if (isGuided) pendingOrigin = origin;
            return true;
        }
        sampleCloud(list.clouds[std::size_t(ri)], job.referenceSample, job.referenceShade, job.referenceScanner);
        sampleCloud(list.clouds[std::size_t(mi)], job.movingSample, job.movingShade, job.movingScanner);
    }
    // abandon leaves cancel at 1, so it is cleared before the worker starts.
    job.cancel = 0;
    job.done = 0;
    job.progress = 0;
    job.running = 1;
    // Set before the launch, since the job may be done by the time launch returns; taken back to
    // -1 if no thread starts.
    if (isGuided) pendingOrigin = origin;
    if (!launch(job)) {
        if (isGuided) pendingOrigin = -1;
        return false;
    }
    return true;
}

void GuidedAlignment::align(const GuidedBundle& reference, const GuidedBundle& moving, std::uint64_t referenceCloud,
                            std::uint64_t movingCloud, int origin)
{
    alignReference = reference;
    alignMoving = moving;
    CloudList& list = app.cloudList;
    const int ri = list.slotIndexForId(referenceCloud), mi = list.slotIndexForId(movingCloud);
    GuidedAlignJob& ahead = lookAheadJob;
    // The look-ahead's result holds only for the same two clouds in the same roles, both standing
    // where they stood when it started. A swapped pair or a moved cloud is aligned afresh.
    if (!ahead.running.load() && ahead.done.load() && ahead.referenceCloud == referenceCloud &&
        ahead.movingCloud == movingCloud && ri >= 0 && mi >= 0 &&
        poseUnchanged(list.clouds[std::size_t(ri)].pose, ahead.referencePoseAtStart) &&
        poseUnchanged(list.clouds[std::size_t(mi)].pose, ahead.movingPoseAtStart)) {
        if (ahead.worker.joinable()) ahead.worker.join();
        // Uses the result up, so aligning the same pair again runs a new search.
        ahead.done = 0;
        GuidedAlignJob& job = guidedJob;
        job.referenceCloud = ahead.referenceCloud;
        job.movingCloud = ahead.movingCloud;
        job.referencePoseAtStart = ahead.referencePoseAtStart;
        job.movingPoseAtStart = ahead.movingPoseAtStart;
        job.found = ahead.found;
        job.message = ahead.message;
        job.candidates = ahead.candidates;
        job.mode = kGuidedSearch;
        // The result is handed over inside this call, before align returns, and pendingOrigin is
        // not involved.
        if (onResult) onResult(origin);
        return;
    }
    const std::string movingName = mi >= 0 ? list.clouds[std::size_t(mi)].name : "?";
    const std::string referenceName = ri >= 0 ? list.clouds[std::size_t(ri)].name : "?";
    statusText = "Aligning " + movingName + " onto " + referenceName + "...";
    if (!start(guidedJob, reference, moving, referenceCloud, movingCloud, origin, kGuidedSearch))
        statusText = "The alignment could not start.";
}

// Blocks until the worker has returned. The flags are cleared after the join, so nothing the
// worker set last survives, and with done at 0 align will not take the dropped result.
void GuidedAlignment::abandon(GuidedAlignJob& job)
{
    job.cancel = 1;
    if (job.worker.joinable()) job.worker.join();
    job.running = 0;
    job.done = 0;
}

void GuidedAlignment::listProgress(std::vector<JobProgressEntry>& entries) const
{
    const CloudList& list = app.cloudList;
    const auto nameOf = [&](std::uint64_t id) {
        const int i = list.slotIndexForId(id);
        return i >= 0 ? list.clouds[std::size_t(i)].name : std::string("?");
    };
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    for (const GuidedAlignJob* job : {&guidedJob, &lookAheadJob}) {
        if (!job->running.load()) continue;
        char text[512];
        std::snprintf(text, sizeof text, "%s%s: %s / %s", job == &lookAheadJob ? "next pair, ahead -- " : "",
                      modeName(job->mode), nameOf(job->referenceCloud).c_str(), nameOf(job->movingCloud).c_str());
        // Only the search shows its reported progress. The refinements show a bar that refills
        // every 4 seconds: at 10 seconds, 2.5 leaves 0.5, half full.
        const float fraction = job->mode == kGuidedSearch ? std::clamp(job->progress.load(), 0.0f, 1.0f)
                                                          : float(std::fmod(seconds * 0.25, 1.0));
        entries.push_back({"Guided registration", fraction, text});
    }
}

}  // namespace zelt
