/*
 * Runs registerPair end to end on generated clouds and checks the returned fields together with
 * the lines it logs. A test takes its parameters from jobParams or pipelineParamsFrom, changes the
 * few fields it is about, gathers the log and, where the true pose matters, measures the result
 * against it with poseError. Tests that go past the early stops hold a PinnedThreads for their
 * whole body, so the thread count stays put until the last check. Log texts are matched literally,
 * so rewording a pipeline message means changing the string here too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "registration/reg_threads.h"
#include "registration/register_pair.h"
#include "scan_job_pairs.h"

namespace zelt {
namespace {

// The callback from log() captures this, so a Logged has to outlive the registerPair call it is
// given to and stay at its address. Nothing guards lines, so it suits a log that is read after the
// call on the same thread; the cancel test keeps its own vector behind a mutex instead.
struct Logged {
    std::vector<std::string> lines;
    RegLog log()
    {
        return [this](const std::string& line) { lines.push_back(line); };
    }
    // Counts lines, not occurrences: a line that holds the text twice adds one. That lets a count
    // of level lines be compared with fineLevels.
    int count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& l : lines) n += l.find(text) != std::string::npos;
        return n;
    }
    bool has(const std::string& text) const { return count(text) > 0; }
    std::string all() const
    {
        std::string s;
        for (const std::string& l : lines) s += l + "\n";
        return s;
    }
};

// Pins the thread count so every run draws the same RANSAC hypotheses.
struct PinnedThreads {
    // The destructor makes the -1 call even when an ASSERT macro returns early from the test, so a
    // failed test does not leave its count behind for the next one.
    explicit PinnedThreads(int count) { pinHardwareThreads(count); }
    ~PinnedThreads() { pinHardwareThreads(-1); }
};

// Goes through pipelineParamsFrom with default RegParams instead of a bare PipelineParams, so a
// changed job default reaches these tests as well.
PipelineParams jobParams() { return pipelineParamsFrom(RegParams{}, nullptr); }

// Gives count points as x, y, z triples, uniform in a cube from 0 to size. The seed repeats the
// same cloud with one standard library; another library may map the same random numbers to other
// floats.
std::vector<float> scatter(std::size_t count, double size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(0, float(size));
    std::vector<float> xyz;
    for (std::size_t i = 0; i < 3 * count; ++i) xyz.push_back(u(random));
    return xyz;
}

// Gives 2 * count points on a 10 m grid in the plane z = 0, ten twins to a row. Twin 23, for
// example, lies at x = 30 and x = 30.001 with y = 20.
std::vector<float> twins(int count)
{
    std::vector<float> xyz;
    for (int i = 0; i < count; ++i)
        for (const float d : {0.0f, 0.001f}) xyz.insert(xyz.end(), {10.0f * float(i % 10) + d, 10.0f * float(i / 10), 0});
    return xyz;
}

// A station pair thinned to a third: quicker, still scanner-centred.
test::RegistrationCase thinStationPair()
{
    test::RegistrationCase c = test::neighbourPairs(1, 7).at(0);
    // Thinning drops points but moves none, so c.truth still holds for the shortened clouds.
    std::vector<float> a, b;
    strideSample(c.reference, 3, a);
    strideSample(c.moving, 3, b);
    c.reference.swap(a);
    c.moving.swap(b);
    return c;
}

TEST(RegisterPair, TooFewPointsStopWithTheirLine)
{
    const std::vector<float> plenty = scatter(5000, 0.5, 1);
    // Each case is built to reach one particular stop: 99 points is one short of the minimum,
    // tried on either side, while 100 twins are 200 points, pass that count and only fail once
    // denoising has removed them.
    struct Case {
        std::vector<float> reference, moving;
        const char* line;
    } cases[] = {
        {scatter(99, 0.05, 2), plenty, "! need at least 100 points in each cloud"},
        {plenty, scatter(99, 0.05, 3), "! need at least 100 points in each cloud"},
        // 100 twins 1 mm apart, 10 m from each other: each stray cell holds two points.
        {twins(100), plenty, "! denoising left too few points"},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        Logged logged;
        PipelineParams params = jobParams();
        // A start pose other than the identity, so the check for 2.0 below tells the start pose
        // handed back from a default one.
        params.initialPose.t = {1, 2, 3};
        const PipelineResult r = registerPair(cases[k].reference, cases[k].moving, params, logged.log());
        EXPECT_FALSE(r.ok) << k;
        // A run that stops early leaves confident at true, so the flag says nothing unless ok is
        // true as well.
        EXPECT_TRUE(r.confident) << k;
        EXPECT_EQ(r.pose.t[1], 2.0) << k;
        // Has to be an ASSERT, since back() on an empty vector is undefined.
        ASSERT_FALSE(logged.lines.empty()) << k;
        EXPECT_EQ(logged.lines.back(), cases[k].line) << k;
    }
    // NaN points do not count: 120 points of which 20 are NaN are still 100.
    std::vector<float> withNaN = scatter(100, 0.05, 5);
    for (int i = 0; i < 20; ++i) withNaN.insert(withNaN.end(), {NAN, 0, 0});
    Logged logged;
    // The result is left unchecked: the test is only about which message appears, and the run may
    // go on or stop later for another reason.
    registerPair(withNaN, plenty, jobParams(), logged.log());
    EXPECT_FALSE(logged.has("need at least 100 points")) << logged.all();
}

TEST(RegisterPair, StagesCanBeLeftOutAndCancelStopsTheCoarseStage)
{
    PinnedThreads pinned(2);
    const test::RegistrationCase c = thinStationPair();
    {
        Logged logged;
        PipelineParams params = jobParams();
        params.doCoarse = false;
        const PipelineResult r = registerPair(c.reference, c.moving, params, logged.log());
        EXPECT_TRUE(r.ok);
        EXPECT_FALSE(logged.has("[coarse]")) << logged.all();
        // Each fine level logs one such line, so the count ties the log to the returned number.
        EXPECT_EQ(logged.count("[fine] level"), r.fineLevels);
        // Without a coarse stage there are no candidates to rank and margin stays at 1, yet the
        // keypoints are still extracted and counted.
        EXPECT_EQ(r.margin, 1.0);
        EXPECT_GT(r.referenceKeypoints, 0);
        EXPECT_GT(r.sourceKeypoints, 0);
    }
    {
        Logged logged;
        PipelineParams params = jobParams();
        params.doFine = false;
        const PipelineResult r = registerPair(c.reference, c.moving, params, logged.log());
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(logged.has("[coarse] chose: ")) << logged.all();
        EXPECT_FALSE(logged.has("[fine]"));
        EXPECT_TRUE(logged.has("[eval] "));
        EXPECT_EQ(r.fineLevels, 0);
        const auto [deg, m] = test::poseError(r.pose, c.truth);
        // The coarse pose alone gets loose limits, 2 degrees and 0.2 m; the full pipeline is held
        // to 0.1 degrees and 0.01 m in the scan job tests.
        EXPECT_LT(deg, 2.0) << logged.all();
        EXPECT_LT(m, 0.2);
    }
    {
        Logged logged;
        // The flag is up before the call, so the checks below fix where it first takes effect:
        // after the keypoints are logged and before the descriptors' line.
        std::atomic<std::uint8_t> cancel{1};
        PipelineParams params = jobParams();
        params.cancel = &cancel;
        const PipelineResult r = registerPair(c.reference, c.moving, params, logged.log());
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(logged.has("[coarse] keypoints: ")) << logged.all();
        EXPECT_FALSE(logged.has("[coarse] FPFH"));
        EXPECT_FALSE(logged.has("[eval]"));
    }
}

// Every log line that gives a length names the project's unit: millimetres in metres, inches in feet, and the
// long lengths in metres or feet; the figures are the pipeline's own, scaled to the unit word.
TEST(RegisterPair, LogLinesGiveTheirLengthsInTheProjectsUnit)
{
    PinnedThreads pinned(2);
    const test::RegistrationCase c = thinStationPair();
    struct Case {
        LengthUnit unit;
        // 1000 mm to the metre, 12 in to the foot. An evalDistance of 0.06 would thus read "60 mm"
        // with no decimals or "0.7 in" with one.
        double small;  // the unit word's figures per unit of the file's numbers
        int wholeDecimals;  // of the figures the metric lines give in whole millimetres
        const char *smallWord, *longWord, *wrong;
    } cases[] = {{LengthUnit::metre, 1000, 0, "mm", "m", " ft"}, {LengthUnit::usSurveyFoot, 12, 1, "in", "ft", "mm"}};
    // Both rounds register the same numbers; only the unit declared for them changes.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.smallWord);
        RegParams job;
        job.lengths = {k.unit};
        const PipelineParams params = pipelineParamsFrom(job, nullptr);
        Logged logged;
        const PipelineResult r = registerPair(c.reference, c.moving, params, logged.log());
        ASSERT_TRUE(r.ok) << logged.all();
        char eval[160];
        // The expected line is rebuilt from the returned fields with printf formatting, so log and
        // result have to agree down to the rounding.
        std::snprintf(eval, sizeof eval, "[eval] %.1f%% of the target lands within %.*f %s of the reference, RMSE %.2f %s",
                      r.evalOverlap * 100, k.wholeDecimals, r.evalDistance * k.small, k.smallWord, r.evalRmse * k.small,
                      k.smallWord);
        EXPECT_TRUE(logged.has(eval)) << eval << "\n" << logged.all();
        char voxel[80];
        std::snprintf(voxel, sizeof voxel, "  coarse voxel %.*f %s, inlier threshold ", k.wholeDecimals,
                      r.coarseVoxel * k.small, k.smallWord);
        EXPECT_TRUE(logged.has(voxel)) << voxel << "\n" << logged.all();
        // The space in front matters for metres: without it " m, point spacing" would also be
        // found in a figure given in mm.
        EXPECT_TRUE(logged.has(std::string(" ") + k.longWord + ", point spacing ")) << logged.all();
        for (const char* line : {"[coarse] best raw: ", "[coarse] chose: ", "[fine] level 1: "})
            EXPECT_TRUE(logged.has(line)) << line;
        for (const std::string& line : logged.lines)
            if (line.find("RMSE") != std::string::npos) {
                // Checks both ways, that the right unit word is there and the other system's is
                // not. The wrong word " ft" carries its space so that words like "left" or "after"
                // do not trip it.
                EXPECT_NE(line.find(std::string(" ") + k.smallWord), std::string::npos) << line;
                EXPECT_EQ(line.find(k.wrong), std::string::npos) << line;
            }
    }
}

// The pipeline on a thread of its own, cancelled from the test's thread: once while the pipeline is held at the
// descriptors' line (it then stops at the next cancel test, inside the coarse stage), and once while the coarse
// stage refines its candidates on its worker threads (it stops before finishing its fine levels). Every worker
// has been joined when registerPair returns.
TEST(RegisterPair, CancelFromAnotherThreadStopsThePipeline)
{
    PinnedThreads pinned(4);
    const test::RegistrationCase c = thinStationPair();
    for (const bool hold : {true, false}) {
        // The wait below has no timeout, so both texts have to stay the beginning of a line the
        // pipeline logs; otherwise the test hangs instead of failing.
        const std::string trigger = hold ? "[coarse] FPFH" : "[coarse] RANSAC";
        std::atomic<std::uint8_t> cancel{0};
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> lines;
        PipelineParams params = jobParams();
        params.cancel = &cancel;
        PipelineResult result;
        std::thread job([&] {
            result = registerPair(c.reference, c.moving, params, [&](const std::string& line) {
                // The callback may run while the test's thread scans lines, so both sides take the
                // mutex before touching the vector.
                std::unique_lock<std::mutex> lock(mutex);
                lines.push_back(line);
                changed.notify_all();
                // wait releases the mutex while it sleeps; that is what lets the test's thread
                // find the trigger line and raise the flag. rfind with position 0 tests for a
                // prefix.
                if (hold && line.rfind(trigger, 0) == 0) changed.wait(lock, [&] { return cancel.load() != 0; });
            });
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Looks through all lines, not just the last, because the trigger may have been logged
            // before this thread began to wait and others may have followed it.
            changed.wait(lock, [&] {
                for (const std::string& l : lines)
                    if (l.rfind(trigger, 0) == 0) return true;
                return false;
            });
            // Stored under the mutex: otherwise the held callback could read 0, miss the
            // notification that follows and sleep on.
            cancel.store(1);
        }
        changed.notify_all();
        // The join comes before any check. After it, result and lines can be read without the
        // lock, and an ASSERT that returned while the thread was still joinable would terminate
        // the process.
        job.join();
        if (hold) {
            EXPECT_FALSE(result.ok);
            ASSERT_FALSE(lines.empty());
            // The held line is also the last one, which shows that nothing further was logged once
            // the flag was up.
            EXPECT_EQ(lines.back(), "[coarse] FPFH descriptors computed (33 bins each)");
        } else {
            // Nothing holds the pipeline in this round, so where it stops depends on timing;
            // either a failed result or fewer than three fine levels is accepted.
            EXPECT_TRUE(!result.ok || result.fineLevels < 3) << result.fineLevels;
        }
    }
}

TEST(RegisterPair, CloudsThatShareNothingAreNotTrusted)
{
    PinnedThreads pinned(2);
    const test::RegistrationCase c = thinStationPair();
    std::vector<float> far;
    RigidPose away;
    // 500 m is far beyond the size of a station pair, and with the coarse stage off nothing
    // searches for a way back.
    away.t = {500, 0, 0};
    transformXyz(c.moving, away, far);
    Logged logged;
    PipelineParams params = jobParams();
    params.doCoarse = false;
    const PipelineResult r = registerPair(c.reference, far, params, logged.log());
    // ok means that the pipeline ran to its end; whether the pose can be relied on is told by
    // confident alone.
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.confident);
    EXPECT_LT(r.evalOverlap, 0.05);
    ASSERT_FALSE(logged.lines.empty());
    // rfind gives the last occurrence, so 0 means that the line begins with the text and holds it
    // once.
    EXPECT_EQ(logged.lines.back().rfind("  ! LOW CONFIDENCE - check this alignment by eye before using it"), 0u);
    EXPECT_NE(logged.lines.back().find(" (almost nothing overlaps)"), std::string::npos) << logged.all();
}

TEST(RegisterPair, AGivenCoarseVoxelStillThinsTheKeypoints)
{
    PinnedThreads pinned(2);
    const test::RegistrationCase c = thinStationPair();
    PipelineParams params = jobParams();
    params.coarseVoxel = 0.001;  // every point its own keypoint
    // The voxel leaves far more keypoints than this, so the exact 500 below can only come from the
    // target count being applied on top of it.
    params.coarseTargetPoints = 500;
    params.doCoarse = false;
    params.doFine = false;
    // Passes no log at all, which registerPair has to accept.
    const PipelineResult r = registerPair(c.reference, c.moving, params, nullptr);
    EXPECT_EQ(r.coarseVoxel, 0.001);
    EXPECT_EQ(r.referenceKeypoints, 500);
    EXPECT_EQ(r.sourceKeypoints, 500);
}

TEST(RegisterPairScanJob, RecoversNineOfTenNeighbouringStations)
{
    PinnedThreads pinned(4);
    ASSERT_TRUE(test::scanJob().ok);
    std::vector<test::RegistrationCase> pairs = test::neighbourPairs(10, 2024);
    ASSERT_EQ(pairs.size(), 10u);
    int good = 0;
    for (const test::RegistrationCase& c : pairs) {
        Logged logged;
        const PipelineResult r = registerPair(c.reference, c.moving, jobParams(), logged.log());
        const auto [deg, m] = test::poseError(r.pose, c.truth);
        std::printf("%-28s %7.3f deg %7.4f m  %.1f s%s\n", c.name.c_str(), deg, m, r.totalMs / 1000,
                    r.confident ? "" : " (low confidence)");
        EXPECT_TRUE(logged.has("  visibility: on")) << c.name;
        // A pair counts only when all four conditions hold: 0.05 degrees with 0.012 m is a miss,
        // and so is an exact pose with low confidence.
        good += r.ok && r.confident && deg <= 0.1 && m <= 0.01;
    }
    EXPECT_GE(good, 9);
}

TEST(RegisterPairScanJob, RecoversEveryCropPair)
{
    PinnedThreads pinned(4);
    ASSERT_TRUE(test::scanJob().ok);
    for (const test::RegistrationCase& c : test::cropPairs(99)) {
        Logged logged;
        const PipelineResult r = registerPair(c.reference, c.moving, jobParams(), logged.log());
        const auto [deg, m] = test::poseError(r.pose, c.truth);
        std::printf("%-28s %7.3f deg %7.4f m  %.1f s\n", c.name.c_str(), deg, m, r.totalMs / 1000);
        EXPECT_TRUE(r.ok && r.confident) << c.name << "\n" << logged.all();
        EXPECT_LE(deg, 0.1) << c.name << "\n" << logged.all();
        EXPECT_LE(m, 0.01) << c.name;
        // Crops are not centred on a scanner, so the visibility test has to switch itself off, and
        // evalFreeSpace then stays at exactly 0.
        EXPECT_TRUE(logged.has("  visibility: off - clouds do not look scanner-centred")) << c.name;
        EXPECT_EQ(r.evalFreeSpace, 0.0);
    }
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

// On a generated station pair without the levelling planes: the full 6-DOF search still finds the yaw.
TEST(RegisterPairScanJob, FullSearchWithoutGravityFindsTheYaw)
{
    PinnedThreads pinned(4);
    ASSERT_TRUE(test::scanJob().ok);
    // Uses the pair at full density, unlike thinStationPair, since the accuracy limits below are
    // the strict ones.
    const test::RegistrationCase c = test::neighbourPairs(1, 31).at(0);
    Logged logged;
    PipelineParams params = jobParams();
    params.useGravity = false;
    const PipelineResult r = registerPair(c.reference, c.moving, params, logged.log());
    const auto [deg, m] = test::poseError(r.pose, c.truth);
    EXPECT_TRUE(r.ok && r.confident) << logged.all();
    // The word must not turn up anywhere in the log, which shows that no levelling took part in
    // finding the pose.
    EXPECT_FALSE(logged.has("gravity")) << logged.all();
    EXPECT_LE(deg, 0.1) << logged.all();
    EXPECT_LE(m, 0.01);
}

}  // namespace
}  // namespace zelt
