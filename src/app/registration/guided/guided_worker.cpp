// The guided alignment's worker (the block search between two clouds, or ICP of the pair or of the merged
// bundles round their seam with its free-space shares), the line describing a candidate, and the small helpers
// the guided flow shares.
#include "app/registration/guided/guided_align.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/clouds/list.h"
#include "registration/block_search.h"
#include "registration/icp_register.h"
#include "registration/icp_step.h"
#include "registration/scan_kind.h"
#include "registration/search_params.h"
#include "registration/visibility_sphere.h"

namespace zelt {

namespace {

// Computes the pose between a reference and a moving cloud sample and puts the outcome into words.
// guidedWorker picks the block search or ICP by the job's mode; either one fills the job's
// candidates, found flag and message, and the running and done flags change only after that. The
// candidates then go to guidedResultText, which takes the first two as best and runner-up. The
// helpers at the end compare poses and cloud sets, count points, and tag or pick clouds for the
// rest of the flow.
void runBlockSearch(GuidedAlignJob& job, int threads)
{
    // Index 0 is the reference and 1 the moving cloud; the test on edge.a below relies on this.
    // The scans hold pointers into the job, so its samples must not change while the search runs.
    std::vector<SearchScan> scans(2);
    scans[0].points = &job.referenceSample;
    scans[0].tags = &job.referenceShade;
    scans[0].station = job.referenceScanner;
    scans[1].points = &job.movingSample;
    scans[1].tags = &job.movingShade;
    scans[1].station = job.movingScanner;
    const std::int32_t kindR = classifyIndoorOutdoor(job.referenceSample, job.referenceScanner).kind;
    const std::int32_t kindM = classifyIndoorOutdoor(job.movingSample, job.movingScanner).kind;
    SearchParams params;
    // One parameter set serves both scans, so their kind is used only if they agree; otherwise
    // kind 0 is passed.
    searchParamsFor(params, kindR == kindM ? kindR : 0);
    params.threads = threads;
    params.pairsPerScan = 1;
    params.verifyPerPair = 20;
    std::vector<PairEdge> edges;
    BlockSearchReport report;
    const bool ran = blockSearch(scans, params, &job.cancel, &job.progress, &edges, &report);
    // A default text, replaced below when an edge brings its own reason or an accepted pose.
    job.message = ran ? "no pose passed the gates" : report.error.empty() ? "failed" : report.error;
    for (const PairEdge& edge : edges) {
        if (edge.solutions.empty()) {
            if (!edge.reason.empty()) job.message = edge.reason;
            continue;
        }
        const bool referenceFirst = edge.a == 0;
        for (const EdgeSolution& s : edge.solutions) {
            GuidedCandidate c;
            // The search may report the pair either way round. For an edge starting at the moving
            // cloud the pose is inverted and the two free-space shares are swapped, so a
            // candidate's pose always takes the moving cloud to the reference.
            c.pose = referenceFirst ? s.pose : poseInverse(s.pose);
            c.fit = s.result.matchedFraction;
            c.structure = s.result.structureFraction;
            c.rmse = s.result.rmse;
            c.colour = s.result.tagCorrelation;
            c.freeSpaceRef = referenceFirst ? s.freeSpaceA : s.freeSpaceB;
            c.freeSpaceMoving = referenceFirst ? s.freeSpaceB : s.freeSpaceA;
            job.candidates.push_back(c);
        }
        job.found = true;
        // A pose that was found but not accepted still becomes a candidate, with the reason kept
        // as the message.
        job.message = edge.accepted ? "" : edge.reason;
    }
    // Lowest RMSE first, since guidedResultText compares entries 0 and 1; equal values keep the
    // search's order.
    std::stable_sort(job.candidates.begin(), job.candidates.end(),
                     [](const GuidedCandidate& x, const GuidedCandidate& y) { return x.rmse < y.rmse; });
}

// Checks both directions: the moving points against what the reference scanner saw, then the
// reference points against the moving scanner's view through the inverse pose. Both scanner
// positions must be known, which runIcp tests before calling.
void measureFreeSpace(const GuidedAlignJob& job, GuidedCandidate& c)
{
    const SearchParams& s = defaultSearchParams();
    VisibilitySphere reference, moving;
    reference.buildFromXyz(job.referenceSample, job.referenceScanner, s.sphereBin, std::size_t(s.sphereMaxPoints));
    moving.buildFromXyz(job.movingSample, job.movingScanner, s.sphereBin, std::size_t(s.sphereMaxPoints));
    c.freeSpaceRef = freeSpaceViolation(reference, job.movingSample, c.pose, s.freeSpaceMargin, s.freeSpaceRelMargin,
                                        std::size_t(s.freeSpacePoints))
                         .share;
    c.freeSpaceMoving = freeSpaceViolation(moving, job.referenceSample, poseInverse(c.pose), s.freeSpaceMargin,
                                           s.freeSpaceRelMargin, std::size_t(s.freeSpacePoints))
                            .share;
}

void runIcp(GuidedAlignJob& job)
{
    const bool pair = job.mode == kGuidedRefinePair;
    IcpParams params;
    // The pair refinement also tries turns about the vertical within 5 degrees; the other mode
    // starts from where the bundles stand, with no yaw search and a slightly wider gate.
    params.coarseGate = pair ? 0.5 : 0.6;
    params.yawSearchDeg = pair ? 5.0 : 0.0;
    params.iterations = 40;
    params.guardDeg = 20.0;
    params.refScanner = job.referenceScanner;
    params.srcScanner = job.movingScanner;
    RegResult r;
    const bool ran = icpRegisterClouds(job.referenceSample, job.movingSample, params, &r, &job.cancel);
    if (!ran || !r.ok) {
        job.message = r.error.empty() ? "no pose" : r.error;
        return;
    }
    if (!guidedIcpKept(r.matchedFraction, r.rmse)) {
        job.message = "thin overlap where they stand";
        return;
    }
    GuidedCandidate c;
    c.pose = r.transform;
    c.fit = r.matchedFraction;
    c.structure = r.structureFraction;
    c.rmse = r.rmse;
    c.colour = r.tagCorrelation;
    const auto known = [](const std::array<double, 3>& p) { return !std::isnan(p[0]); };
    // Without both scanner positions (NaN marks an unknown one) the shares keep the initial values
    // of GuidedCandidate.
    if (known(job.referenceScanner) && known(job.movingScanner)) measureFreeSpace(job, c);
    job.candidates.push_back(c);
    job.found = true;
}

}  // namespace

// Both limits must hold: 0.06 with 0.025 is kept, 0.04 with 0.025 is not. NaN in either value
// fails its comparison and is refused.
bool guidedIcpKept(double fitness, double rmse) { return fitness >= 0.05 && rmse <= 0.03; }

void guidedWorker(GuidedAlignJob& job, int threads)
{
    try {
        if (job.mode == kGuidedSearch)
            runBlockSearch(job, threads);
        else
            runIcp(job);
    } catch (const std::exception& e) {
        // Candidates pushed before the exception are dropped, so a failed job never shows a
        // partial result.
        job.candidates.clear();
        job.found = false;
        job.message = *e.what() ? e.what() : "failed";
    }
    // Reached after success, failure and a caught exception alike, and only once the results are
    // written.
    job.running = 0;
    job.done = 1;
}

std::string guidedResultText(const std::vector<GuidedCandidate>& candidates, int current,
                             const std::function<bool(double, double)>& freeSpaceFails, const LengthText& lengths)
{
    if (candidates.empty()) return {};
    // The clamp needs the empty check above: with no candidates its upper bound would be -1.
    const GuidedCandidate& c = candidates[std::size_t(std::clamp(current, 0, int(candidates.size()) - 1))];
    char part[240];
    std::snprintf(part, sizeof part, "fit %.0f%%, structure %.0f%%, RMSE %.1f %s", c.fit * 100, c.structure * 100,
                  lengths.centimetres(c.rmse), lengths.centimetreSymbol());
    std::string text = part;
    // A correlation lies between -1 and 1, so a value below that range means there is none to
    // show.
    if (c.colour > -1.5) {
        std::snprintf(part, sizeof part, ", colour %.2f%s", c.colour, c.colour < 0.3 ? " (LOW)" : "");
        text += part;
    }
    if (c.freeSpaceRef >= 0 && c.freeSpaceMoving >= 0) {
        // An empty std::function throws when called, so it is tested first; without a check the
        // shares are shown with no warning.
        const bool wrong = freeSpaceFails && freeSpaceFails(c.freeSpaceRef, c.freeSpaceMoving);
        std::snprintf(part, sizeof part, ", free space %.1f / %.1f%%%s", c.freeSpaceRef * 100, c.freeSpaceMoving * 100,
                      wrong ? " (WALLS IN EMPTY SPACE: a wrong pose)" : "");
        text += part;
    }
    if (candidates.size() > 1) {
        // Compares the two best poses, whichever one is current. RMSE 0.010 and 0.011 give a ratio
        // of 1.1, shown as 10% worse and marked as a twin; 0.012 gives 20% and no mark. The lower
        // bound avoids a division by zero.
        const double ratio = candidates[1].rmse / std::max(candidates[0].rmse, 1e-9);
        std::snprintf(part, sizeof part, "; %zu poses passed, the runner-up %.0f%% worse in RMSE%s", candidates.size(),
                      (ratio - 1) * 100, ratio < 1.15 ? " (a TWIN: check the next pose)" : "");
        text += part;
    }
    return text;
}

bool poseUnchanged(const PoseMatrix& a, const PoseMatrix& b)
{
    for (std::size_t i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= 1e-9)) return false;
    return true;
}

// Reorders the caller's values. q has to lie between 0 and 1; the rank is rounded down, so ten
// values with q 0.9 give index 8, the ninth smallest. An empty list gives 0.
float percentileOf(std::vector<float>& values, double q)
{
    if (values.empty()) return 0;
    const std::size_t k = std::size_t(std::floor(double(values.size() - 1) * q));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

// Clouds that are not loaded add nothing to the sum.
std::uint64_t pointCountOf(const App& app, const std::vector<std::uint64_t>& clouds)
{
    std::uint64_t total = 0;
    for (const std::uint64_t id : clouds)
        if (const int i = app.cloudList.loadedSlotForId(id); i >= 0) total += app.cloudList.clouds[std::size_t(i)].octree->points.size();
    return total;
}

// Overwrites a tag the cloud already has, so the last call for an id wins.
void tagListClouds(std::map<std::uint64_t, CloudTag>& tags, const std::vector<std::uint64_t>& clouds, int role,
                   int index, std::uint64_t anchor)
{
    for (const std::uint64_t id : clouds) tags[id] = CloudTag{role, index, id == anchor};
}

// Returns a cloud of x: its end of the first link that joins x and y, whichever way the link is
// stored, else c if it belongs to x, else the first member, or 0 when x is empty.
std::uint64_t linkedAnchor(const std::vector<CloudLink>& links, const GuidedBundle& x, const GuidedBundle& y,
                           std::uint64_t c)
{
    const auto in = [](const GuidedBundle& b, std::uint64_t id) {
        return std::find(b.members.begin(), b.members.end(), id) != b.members.end();
    };
    for (const CloudLink& l : links) {
        if (in(x, l.cloudA) && in(y, l.cloudB)) return l.cloudA;
        if (in(x, l.cloudB) && in(y, l.cloudA)) return l.cloudB;
    }
    if (in(x, c)) return c;
    return x.members.empty() ? 0 : x.members.front();
}

// Takes copies, so sorting leaves the callers' order alone. Repeated ids count: 1, 1, 2 differs
// from 1, 2.
bool sameCloudSet(std::vector<std::uint64_t> a, std::vector<std::uint64_t> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

}  // namespace zelt
