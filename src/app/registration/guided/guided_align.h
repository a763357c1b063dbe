#pragma once
// The guided registration's two alignment jobs: the one the user waits for and the look-ahead on the next pair.
// Each samples its two clouds (or two bundles round their seam) on the UI thread and runs, on a worker of its
// own, the wall-map block search (mode 0), ICP of the pair (mode 1) or ICP of the merged bundles (mode 2), and
// leaves candidate poses (corrections of the moving cloud in scene coordinates) best first. The guided flow
// reads the results once the job is done; the look-ahead's result is taken over at once when neither cloud
// moved since it started. Also the result line of a candidate and small helpers of the flow.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cloud/cloud_pose.h"
#include "core/length_text.h"

namespace zelt {

class App;
struct CloudLink;
struct CloudSlot;
struct JobProgressEntry;
struct LoadedOctree;

enum GuidedAlignMode : int { kGuidedSearch = 0, kGuidedRefinePair = 1, kGuidedRefineBundles = 2 };
inline constexpr int kLookAheadOrigin = -2;

struct GuidedCandidate {
    PoseMatrix pose = kIdentityPose;  // carries the moving cloud's points onto the reference cloud's
    double fit = 0, structure = 0, rmse = 0;
    double colour = -2;  // -2: not measured
    double freeSpaceRef = -1, freeSpaceMoving = -1;  // -1: not measured
};

// Cloud ids with the earliest scan time of its members (+infinity when none is known).
struct GuidedBundle {
    std::vector<std::uint64_t> members;
    double time = 1.0 / 0.0;
};

struct GuidedAlignJob {
    std::atomic<std::uint8_t> running{0}, done{0}, cancel{0};
    std::atomic<float> progress{0};
    std::thread worker;
    std::uint64_t referenceCloud = 0, movingCloud = 0;
    PoseMatrix referencePoseAtStart = kIdentityPose, movingPoseAtStart = kIdentityPose;
    std::vector<float> referenceSample, movingSample;
    std::vector<std::uint8_t> referenceShade, movingShade;
    std::array<double, 3> referenceScanner{}, movingScanner{};  // NaN: no station record
    int mode = kGuidedSearch;
    int origin = 0;
    bool found = false;
    std::string message;
    std::vector<GuidedCandidate> candidates;
};

// A cloud sampled for the block search: every k-th point (k = max(1, floor(N / 600000))) that is not hidden,
// with a grey value each: luminance when any strided point carries colour, else the intensity byte.
void sampleSearchCloud(const LoadedOctree& cloud, std::vector<float>& xyz, std::vector<std::uint8_t>& shade);

struct GuidedAlignment {
    explicit GuidedAlignment(App& owner);
    ~GuidedAlignment();  // both workers are cancelled and joined
    GuidedAlignment(const GuidedAlignment&) = delete;
    GuidedAlignment& operator=(const GuidedAlignment&) = delete;
    App& app;

    GuidedAlignJob guidedJob, lookAheadJob;
    // What the flow keeps of the alignment it waits for: the origin handed back when guidedJob is done (-1
    // none), the two bundles of the running alignment and the line it shows meanwhile.
    std::int32_t pendingOrigin = -1;
    GuidedBundle alignReference, alignMoving;
    std::string statusText;
    // The flow's completion callback: called with the origin when a look-ahead result is taken over at once.
    std::function<void(std::int32_t)> onResult;
    // Tests: the body run in place of the worker thread, on the caller's thread (the job is done after it).
    std::function<void(GuidedAlignJob&)> testWorker;

    // Prepares the job's samples and starts its worker; false (job untouched) while it runs or when a cloud has
    // no loaded slot. Settles at once, without a worker, for two clouds of one bundle or a thin seam.
    bool start(GuidedAlignJob& job, const GuidedBundle& reference, const GuidedBundle& moving,
               std::uint64_t referenceCloud, std::uint64_t movingCloud, int origin, int mode);
    // The flow's request for a block search on guidedJob, taking the look-ahead's result when it still holds.
    void align(const GuidedBundle& reference, const GuidedBundle& moving, std::uint64_t referenceCloud,
               std::uint64_t movingCloud, int origin);
    // Sets cancel, joins the worker and clears running and done.
    void abandon(GuidedAlignJob& job);

    void sampleCloud(const CloudSlot& slot, std::vector<float>& xyz, std::vector<std::uint8_t>& shade,
                     std::array<double, 3>& scanner);
    // Every k-th visible point of the bundle's clouds within `radius` of the centre horizontally, k shared by
    // the bundle (max(1, floor(points / 400000))).
    void sampleBundleNear(const GuidedBundle& bundle, const std::array<double, 3>& centre, double radius,
                          std::vector<float>& xyz);
    // The station in scene coordinates, else the loaded cloud's box centre; (0, 0, 0) without a slot.
    std::array<double, 3> scannerOrCentre(std::uint64_t id);
    // Both clouds belong to one bundle of cloud links.
    bool inSameBundle(std::uint64_t a, std::uint64_t b) const;
    // "Guided registration" lines of the running jobs.
    void listProgress(std::vector<JobProgressEntry>& entries) const;
    bool busy() const { return guidedJob.running.load() || lookAheadJob.running.load(); }

private:
    bool launch(GuidedAlignJob& job);
};

// The body of a job's worker: candidates, found and message from its samples; running 0, then done 1.
void guidedWorker(GuidedAlignJob& job, int threads);
// An ICP result is a candidate from this overlap and RMSE on (both bounds included).
bool guidedIcpKept(double fitness, double rmse);

// The line describing the current candidate (clamped to the list); empty without candidates. The free-space
// warning appears when `freeSpaceFails` says the shares break the two clouds' gate; the RMSE is in `lengths`' unit.
std::string guidedResultText(const std::vector<GuidedCandidate>& candidates, int current,
                             const std::function<bool(double ref, double moving)>& freeSpaceFails,
                             const LengthText& lengths);

// ---- helpers of the guided flow ----
bool poseUnchanged(const PoseMatrix& a, const PoseMatrix& b);
// The value at floor((n - 1) q) after partial ordering; the array is reordered. 0 for an empty array.
float percentileOf(std::vector<float>& values, double q);
// Loaded points of the clouds of the list (a cloud without a slot counts 0).
std::uint64_t pointCountOf(const App& app, const std::vector<std::uint64_t>& clouds);
struct CloudTag {
    int role = 0, index = 0;
    bool anchor = false;
};
// map[cloud] = {role, index, cloud == anchor} for the clouds of the list.
void tagListClouds(std::map<std::uint64_t, CloudTag>& tags, const std::vector<std::uint64_t>& clouds, int role,
                   int index, std::uint64_t anchor);
// The member of x that the first link (in link order) joins to a member of y; else c when c is in x; else x's
// first member (0 for an empty x).
std::uint64_t linkedAnchor(const std::vector<CloudLink>& links, const GuidedBundle& x, const GuidedBundle& y,
                           std::uint64_t c);
bool sameCloudSet(std::vector<std::uint64_t> a, std::vector<std::uint64_t> b);

}  // namespace zelt
