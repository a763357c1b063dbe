/*
 * Runs one registration at a time on a background thread while its owner polls. start and
 * startWork pass through makeReady and launch to body, which runs the work, turns exceptions into
 * an error text and raises the flags that announce the end; registerClouds picks one of three
 * engines for start's clouds. The cancel, progress, running and resultReady members are atomic,
 * while log and result are shared under the mutex. The owner collects lines with takeLog and the
 * outcome with takeResult, and joins the finished thread through reap, the next start or the
 * destructor.
 */
#include "registration/reg_job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>

#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "platform/memory_info.h"
#include "registration/block_search.h"
#include "registration/icp_register.h"
#include "registration/reg_threads.h"
#include "registration/scan_kind.h"
#include "registration/pipeline_records.h"
#include "registration/register_pair.h"
#include "registration/scanner_centred.h"
#include "registration/search_params.h"
#include "registration/visibility_sphere.h"

namespace zelt {

namespace {

// Once the log holds this many lines, logLine drops new ones, so the earliest are kept until
// takeLog empties it.
constexpr std::size_t kLogCap = 2000;
constexpr double kPi = 3.14159265358979323846;

// The input is column by column, the pose's rotation row by row: m[4], row 0 of column 1, goes to
// p.r[1]. The translation sits in m[12] to m[14].
RigidPose poseFrom(const std::array<double, 16>& m)
{
    RigidPose p;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) p.r[r * 3 + c] = m[c * 4 + r];
        p.t[r] = m[12 + r];
    }
    return p;
}

// The figures a pose of the levelled ICP or of the global search carries from its ICP result.
void fillFromIcp(PairResult& out, const RegResult& r)
{
    out.rmse_m = r.rmse;
    out.fitness = r.matchedFraction;
    out.rot_deg = r.rotationDeg;
    out.trans_m = r.centroidShift;
    out.engineStats = true;
    out.fit_struct = r.structureFraction;
    out.condT = r.condT;
    out.condR = r.condR;
    out.information = r.information;
    out.matched = r.matched;
    out.matchedStructure = r.structureMatched;
    out.tagCorrelation = r.tagCorrelation;
}

}  // namespace

// Thins by a fixed stride, rounded up so that maxPoints is never exceeded: 1000 points with a
// limit of 300 give a stride of 4 and 250 points. A limit of zero or less takes them all. NaN
// points are skipped after the stride has chosen them, so the result can be smaller still.
void sampleOctreeXyz(const LoadedOctree& octree, std::int64_t maxPoints, Cloud& out)
{
    const std::size_t n = octree.points.size();
    std::size_t k = 1;
    if (maxPoints > 0 && std::size_t(maxPoints) < n) k = (n + std::size_t(maxPoints) - 1) / std::size_t(maxPoints);
    out.xyz.clear();
    out.xyz.reserve((n / k) * 3 + 3);
    for (std::size_t i = 0; i < n; i += k) {
        const OctPoint& p = octree.points[i];
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) continue;
        out.xyz.insert(out.xyz.end(), {p.x, p.y, p.z});
    }
}

// Destroying a std::thread that is still joinable ends the program, so the job is asked to stop
// and waited for. The wait lasts until the work notices the flag.
RegJob::~RegJob()
{
    cancel.store(1);
    if (thread.joinable()) thread.join();
}

// Returns false only when a job is already running; too few points count as a job that ended with
// an error. The sampling happens on the caller's thread, so the octrees are not needed once this
// returns.
bool RegJob::start(const LoadedOctree& reference, const LoadedOctree& moving, const RegParams& params,
                   std::function<void(RegParams&)> finish)
{
    if (!makeReady()) return false;
    auto ref = std::make_shared<Cloud>();
    auto mov = std::make_shared<Cloud>();
    sampleOctreeXyz(reference, params.maxPoints, *ref);
    sampleOctreeXyz(moving, params.maxPoints, *mov);
    // No thread is started here: the error is stored and announced at once, and the owner reads it
    // like any other result.
    if (ref->xyz.size() / 3 < 100 || mov->xyz.size() / 3 < 100) {
        std::lock_guard lock(mutex);
        result.error = "too few points to register (need at least 100 in each)";
        resultReady.store(true);
        return true;
    }
    // The clouds are held by shared pointers because std::function may copy its callable, and a
    // copy then shares them. finish runs on the job's thread on its own copy of the settings, and
    // since it may take a while, cancel is asked again before the engine starts.
    launch([this, ref, mov, params, finish = std::move(finish)] {
        if (!finish) return registerClouds(*ref, *mov, params);
        RegParams finished = params;
        finish(finished);
        if (!cancel.load()) return registerClouds(*ref, *mov, finished);
        std::lock_guard lock(mutex);
        result.error = "cancelled";
    });
    return true;
}

// Runs any work on the job's thread and hands it the cancel flag to watch. body adds the run time
// to the result, and the error text if the work throws; what the work produces it must deliver
// itself.
bool RegJob::startWork(std::function<void(const std::atomic<std::uint8_t>& cancel)> work)
{
    if (!makeReady()) return false;
    launch([this, work = std::move(work)] { work(cancel); });
    return true;
}

bool RegJob::makeReady()
{
    if (running.load()) return false;
    // The last job may have ended without being reaped, and assigning to a joinable std::thread
    // ends the program. running is already down here, so the join is brief.
    if (thread.joinable()) thread.join();
    std::lock_guard lock(mutex);
    log.clear();
    result = PairResult{};
    return true;
}

// Call after makeReady. The flags are set before the thread starts: set afterwards, they could
// overwrite those of a short job that had already ended, and running would stay up for good.
void RegJob::launch(std::function<void()> run)
{
    cancel.store(0);
    running.store(true);
    resultReady.store(false);
    progress.store(0.02f);
    try {
        thread = threadStarter([this, run = std::move(run)] { body(run); });
    } catch (...) {
        running.store(false);
        resultReady.store(false);
        progress.store(0);
        throw;
    }
}

// Hands out a copy and lowers the ready flag; the result itself stays until the next makeReady.
PairResult RegJob::takeResult()
{
    std::lock_guard lock(mutex);
    resultReady.store(false);
    return result;
}

std::vector<std::string> RegJob::takeLog()
{
    std::lock_guard lock(mutex);
    std::vector<std::string> out = std::move(log);
    // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly.
    log.clear();
    return out;
}

// Joins only once running is down, so a caller polling every frame is not held up by work in
// progress.
void RegJob::reap()
{
    if (thread.joinable() && !running.load()) thread.join();
}

// The engines report in text, so progress is read from words in the line. The first key in the
// table that occurs wins: a line with both "feature" and "level" sets 0.30. Progress moves even
// when the log is full.
void RegJob::logLine(const char* line)
{
    const std::string text = line ? line : "";
    static const struct {
        const char* word;
        float fraction;
    } keys[] = {{"FPFH", 0.30f}, {"feature", 0.30f}, {"RANSAC", 0.55f}, {"level", 0.80f}};
    for (const auto& key : keys)
        if (text.find(key.word) != std::string::npos) {
            progress.store(key.fraction);
            break;
        }
    std::lock_guard lock(mutex);
    if (log.size() < kLogCap) log.push_back(text);
}

void RegJob::registerClouds(const Cloud& reference, const Cloud& moving, const RegParams& params)
{
    // The global search takes precedence when useIcp is set as well.
    if (params.globalSearch)
        runGlobalSearch(reference, moving, params);
    else if (params.useIcp)
        runLevelledIcp(reference, moving, params);
    else
        runPipeline(reference, moving, params);
}

// The order at the end matters: the result is completed under the lock first, then running goes
// down, and resultReady goes up last. An owner that sees resultReady can therefore read a finished
// result and start the next job.
void RegJob::body(const std::function<void()>& run)
{
    const auto started = std::chrono::steady_clock::now();
    // Out of memory, on the job's thread or in its engine's loops, must not end the program: the job ends with
    // the exception's text instead.
    try {
        run();
    } catch (const std::exception& e) {
        std::lock_guard lock(mutex);
        result.error = *e.what() ? e.what() : "registration failed";
    } catch (...) {
        std::lock_guard lock(mutex);
        result.error = "registration failed";
    }
    // The pages the work freed (its prepared clouds, its threads' arenas) go back to the system as it ends, on
    // the job's thread: kept, the heap's free blocks stack each job's and stage's peak on the last one's.
    platform::returnFreeHeapPages();
    {
        std::lock_guard lock(mutex);
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    progress.store(1.0f);
    running.store(false);
    resultReady.store(true);
}

// A gate of zero or less means the default of 2.0, and at least one iteration is run. A known
// station is preferred to a mere viewpoint; with neither, the scanner position keeps the default
// of IcpParams.
IcpParams levelledIcpParams(const RegParams& params)
{
    IcpParams icp;
    icp.coarseGate = params.icpGate > 0 ? params.icpGate : 2.0;
    icp.iterations = std::max(1, params.iterations);
    icp.levelled = params.useGravity;
    icp.sixDofFine = params.sixDofFine;
    icp.yawSearchDeg = params.yawSearchDeg;
    icp.guardDeg = params.guardDeg;
    if (params.hasReferenceStation) icp.refScanner = params.referenceStation;
    else if (params.hasReferenceViewpoint) icp.refScanner = params.referenceViewpoint;
    if (params.hasMovingStation) icp.srcScanner = params.movingStation;
    else if (params.hasMovingViewpoint) icp.srcScanner = params.movingViewpoint;
    return icp;
}

void RegJob::runLevelledIcp(const Cloud& reference, const Cloud& moving, const RegParams& params)
{
    const IcpParams icp = levelledIcpParams(params);
    RegResult r;
    icpRegisterClouds(reference.xyz, moving.xyz, icp, &r, &cancel);

    // -1 means not measured. The free-space check needs both true stations, as a viewpoint is not
    // enough, and runs both ways: the moved cloud against the reference's sphere, then the
    // reference, through the inverse pose, against the moving scan's sphere.
    double a = -1, b = -1;
    if (r.ok && params.freeSpaceAfterIcp && params.hasReferenceStation && params.hasMovingStation && !cancel.load()) {
        const SearchParams& s = defaultSearchParams();
        VisibilitySphere refSphere, movSphere;
        refSphere.buildFromXyz(reference.xyz, params.referenceStation, s.sphereBin, s.sphereMaxPoints);
        movSphere.buildFromXyz(moving.xyz, params.movingStation, s.sphereBin, s.sphereMaxPoints);
        a = freeSpaceViolation(refSphere, moving.xyz, r.transform, s.freeSpaceMargin, s.freeSpaceRelMargin,
                               s.freeSpacePoints)
                .share;
        b = freeSpaceViolation(movSphere, reference.xyz, poseInverse(r.transform), s.freeSpaceMargin,
                               s.freeSpaceRelMargin, s.freeSpacePoints)
                .share;
    }
    // Taken only after the long computations, so that the owner's polling is not blocked by them.
    std::lock_guard lock(mutex);
    result.yawStartDeg = r.yawStartDeg;
    result.ranOff = r.ranOff;
    // Cancel is tested before success: a pose found after the user gave up is not reported.
    if (cancel.load()) {
        result.error = "cancelled";
    } else if (r.ok) {
        result.pose = poseFrom(r.transform);
        result.ok = true;
        // This engine yields a single pose with no runner-up to compare, so confidence and margin
        // are set to full. The violation below is the worse of the two directions and stays -1
        // when neither was measured.
        result.confident = true;
        result.margin = 1;
        fillFromIcp(result, r);
        result.violationInReference = a;
        result.violationInMoving = b;
        result.violation = std::max(a, b);
    } else {
        result.error = r.error.empty() ? "no pose" : r.error;
        // The rotation is kept on failure too, so the owner can show how far the fit had turned.
        result.rot_deg = r.rotationDeg;
    }
    result.report = r.log;
    if (!r.log.empty() && log.size() < kLogCap) log.push_back(r.log);
}

void RegJob::runPipeline(const Cloud& reference, const Cloud& moving, const RegParams& params)
{
    PipelineParams pp = pipelineParamsFrom(params, &cancel);
    std::string error;
    PipelineResult out;
    try {
        const ScannerCentred centred = scannerCentredClouds(reference.xyz, moving.xyz, params);
        // The start pose has to be expressed in the same frames as the clouds passed on, and the
        // pose found is brought back from them. Leaving out either step would mix two frames.
        pp.initialPose = centred.poseInto(pp.initialPose);
        out = registerPair(centred.active ? centred.reference : reference.xyz,
                           centred.active ? centred.moving : moving.xyz, pp,
                           [this](const std::string& line) { logLine(line.c_str()); });
        out.pose = centred.poseBack(out.pose);
    } catch (const std::exception& e) {
        error = e.what();
        if (error.empty()) error = "registration failed";
    } catch (...) {
        error = "registration failed";
    }
    std::lock_guard lock(mutex);
    // An engine error comes before cancel, so its text is kept even when the job was cancelled
    // too.
    if (!error.empty()) {
        result.error = error;
    } else if (cancel.load()) {
        result.error = "cancelled";
    } else {
        result.pose = out.pose;
        result.ok = out.ok;
        result.confident = out.confident;
        result.margin = out.margin;
        result.rmse_m = out.evalRmse;
        result.fitness = out.evalOverlap;
        result.violation = out.evalFreeSpace;
        // The rotation angle from the trace: a quarter turn about z has trace 1, so c = 0 and the
        // angle is 90 degrees. The clamp absorbs rounding that would push c past 1 and make acos
        // return NaN.
        const double c = std::clamp((out.pose.r[0] + out.pose.r[4] + out.pose.r[8] - 1) / 2, -1.0, 1.0);
        result.rot_deg = std::acos(c) * 180 / kPi;
        // The plain length of the translation, which depends on where the origin lies, unlike the
        // centroid shift that fillFromIcp stores in the same field.
        result.trans_m = std::sqrt(out.pose.t[0] * out.pose.t[0] + out.pose.t[1] * out.pose.t[1] +
                                   out.pose.t[2] * out.pose.t[2]);
    }
}

void RegJob::runGlobalSearch(const Cloud& reference, const Cloud& moving, const RegParams& params)
{
    // NaN coordinates mark a scan whose station is not known.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<SearchScan> scans(2);
    scans[0].points = &reference.xyz;
    scans[0].station = params.hasReferenceStation ? params.referenceStation : std::array<double, 3>{nan, nan, nan};
    scans[1].points = &moving.xyz;
    scans[1].station = params.hasMovingStation ? params.movingStation : std::array<double, 3>{nan, nan, nan};
    const std::int32_t kindR = classifyIndoorOutdoor(reference.xyz, scans[0].station).kind;
    const std::int32_t kindM = classifyIndoorOutdoor(moving.xyz, scans[1].station).kind;
    SearchParams search;
    // The settings are tuned to the kind of scene when both scans agree on it; otherwise kind 0 is
    // used.
    searchParamsFor(search, kindR == kindM ? kindR : 0);
    // Leaves one hardware thread for the rest of the program, but uses at least one: 8 give 7, and
    // 1 gives 0, which the next line raises to 1.
    search.threads = int(std::max(1u, regHardwareThreads()) - 1);
    search.threads = std::max(1, search.threads);
    search.pairsPerScan = 1;
    search.verifyPerPair = 20;
    std::vector<PairEdge> edges;
    BlockSearchReport report;
    const bool ran = blockSearch(scans, search, &cancel, &progress, &edges, &report,
                                 [this](const std::string& line) { logLine(line.c_str()); });
    // The reason to show if no pose comes out; the edges below replace it with their own where
    // they give one.
    std::string fallback = ran ? "no pose passed the gates"
                               : (report.error.empty() ? "the global search failed" : report.error);

    struct Solution {
        Pose4 pose;
        RegResult result;
        double shareA = -1, shareB = -1;  // of the pair's first and second scan's spheres
    };
    std::vector<Solution> solutions;
    bool accepted = false;
    for (const PairEdge& edge : edges) {
        for (const EdgeSolution& s : edge.solutions)
            solutions.push_back({edge.a == 0 ? s.pose : poseInverse(s.pose), s.result, s.freeSpaceA, s.freeSpaceB});
        if (!edge.solutions.empty()) {
            accepted = edge.accepted;
            fallback = accepted ? "" : edge.reason;
        } else if (!edge.reason.empty()) {
            fallback = edge.reason;
        }
    }
    // Lowest RMSE first, and equal ones keep the order in which the search gave them.
    std::stable_sort(solutions.begin(), solutions.end(),
                     [](const Solution& x, const Solution& y) { return x.result.rmse < y.result.rmse; });
    char line[240];
    std::lock_guard lock(mutex);
    std::snprintf(line, sizeof line, "global search: %s / %s scans, %zu pose%s passed the gates", scanKindName(kindR),
                  scanKindName(kindM), solutions.size(), plural(solutions.size()));
    log.push_back(line);
    if (cancel.load()) {
        result.error = "cancelled";
        return;
    }
    if (solutions.empty()) {
        result.error = fallback;
        return;
    }
    const Solution& best = solutions.front();
    const RegResult& r = best.result;
    result.pose = poseFrom(best.pose);
    result.ok = true;
    // A pose that the search did not accept is still returned as ok, but not as confident, and the
    // log line below gives the reason.
    result.confident = accepted;
    fillFromIcp(result, r);
    result.violationInReference = best.shareA;
    result.violationInMoving = best.shareB;
    result.violation = std::max(best.shareA, best.shareB);
    const double bestRmse = std::max(r.rmse, 1e-9);
    // How much worse the runner-up is: 0.012 against 0.010 gives 0.2. It is capped at 1, which a
    // sole solution also gets. The floor on bestRmse prevents a division by zero for a perfect
    // fit.
    result.margin = solutions.size() >= 2 ? std::min(1.0, solutions[1].result.rmse / bestRmse - 1) : 1.0;
    const LengthText& lengths = params.lengths;
    std::snprintf(line, sizeof line, "best: fit %.0f%%, structure %.0f%%, RMSE %.1f %s%s%s", r.matchedFraction * 100,
                  r.structureFraction * 100, lengths.centimetres(r.rmse), lengths.centimetreSymbol(),
                  accepted ? "" : " -- NOT accepted by the search: ", accepted ? "" : fallback.c_str());
    log.push_back(line);
    // Logs up to five runners-up, each with its RMSE relative to the best.
    for (std::size_t i = 1; i < std::min<std::size_t>(solutions.size(), 6); ++i) {
        const RegResult& q = solutions[i].result;
        std::snprintf(line, sizeof line, "runner-up %zu: fit %.0f%%, structure %.0f%%, RMSE %.1f %s (%.0f%% worse)", i,
                      q.matchedFraction * 100, q.structureFraction * 100, lengths.centimetres(q.rmse),
                      lengths.centimetreSymbol(), (q.rmse / bestRmse - 1) * 100);
        log.push_back(line);
    }
}

}  // namespace zelt
