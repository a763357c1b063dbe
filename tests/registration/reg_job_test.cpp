// The registration job: sampling, refusals, the thread's life cycle, cancel, the log cap, progress and the
// choice of engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "cloud/loaded_octree.h"
#include "registration/pair_scoring.h"
#include "registration/reg_job.h"
#include "registration/reg_threads.h"
#include "scan_job_pairs.h"
#include "synthetic_rooms.h"

namespace zelt {
namespace {

LoadedOctree octreeOf(const std::vector<float>& xyz)
{
    LoadedOctree o;
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
        OctPoint p;
        p.x = xyz[i], p.y = xyz[i + 1], p.z = xyz[i + 2];
        o.points.push_back(p);
    }
    return o;
}

void waitUntilDone(RegJob& job)
{
    while (job.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    job.reap();
}

// Starts the job thread only when released, so a test can act while the job is known to be running.
struct HeldStart {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    void attach(RegJob& job)
    {
        job.threadStarter = [f = released](std::function<void()> body) {
            return std::thread([f, body = std::move(body)] {
                f.wait();
                body();
            });
        };
    }
};

RegParams icpParams()
{
    RegParams p;
    p.useIcp = true;
    p.yawSearchDeg = 0;
    return p;
}

TEST(RegJob, SamplingNeverExceedsTheBudget)
{
    for (const std::size_t n : {799999u, 800000u, 800001u, 1000u}) {
        LoadedOctree o;
        o.points.resize(n);
        o.points[1].y = std::nanf("");
        Cloud c;
        sampleOctreeXyz(o, 400000, c);
        EXPECT_LE(c.xyz.size() / 3, 400000u) << n;
        EXPECT_GE(c.xyz.size() / 3, n <= 400000 ? n - 1 : 266667u) << n;
    }
    LoadedOctree o;
    o.points.resize(10);
    Cloud c;
    sampleOctreeXyz(o, 0, c);  // no budget: every point
    EXPECT_EQ(c.xyz.size(), 30u);
}

TEST(RegJob, TooFewValidPointsGiveAResultAtOnceWithoutAThread)
{
    std::vector<float> xyz = test::room(1);
    xyz.resize(3 * 99);
    for (int i = 0; i < 5; ++i) xyz.insert(xyz.end(), {std::nanf(""), 0, 0});
    RegJob job;
    bool started = false;
    job.threadStarter = [&started](std::function<void()> body) {
        started = true;
        return std::thread(std::move(body));
    };
    EXPECT_TRUE(job.start(octreeOf(xyz), octreeOf(test::room(2)), RegParams{}));
    EXPECT_FALSE(started);
    EXPECT_FALSE(job.isRunning());
    ASSERT_TRUE(job.hasResult());
    const PairResult r = job.takeResult();
    EXPECT_EQ(r.error, "too few points to register (need at least 100 in each)");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(job.hasResult());
}

TEST(RegJob, AThreadThatCannotStartLeavesTheJobIdle)
{
    RegJob job;
    job.threadStarter = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    const LoadedOctree ref = octreeOf(test::room(1)), mov = octreeOf(test::room(2));
    EXPECT_THROW(job.start(ref, mov, icpParams()), std::system_error);
    EXPECT_FALSE(job.isRunning());
    EXPECT_FALSE(job.hasResult());
    EXPECT_EQ(job.progressFraction(), 0.0f);
    job.threadStarter = [](std::function<void()> body) { return std::thread(std::move(body)); };
    ASSERT_TRUE(job.start(ref, mov, icpParams()));  // the job runs again
    waitUntilDone(job);
    const PairResult r = job.takeResult();
    EXPECT_TRUE(r.ok) << r.error;
}

TEST(RegJob, StartWhileRunningIsRefusedAndCancelEndsTheRun)
{
    RegJob job;
    HeldStart held;
    held.attach(job);
    const LoadedOctree ref = octreeOf(test::room(1)), mov = octreeOf(test::room(2));
    ASSERT_TRUE(job.start(ref, mov, icpParams()));
    EXPECT_TRUE(job.isRunning());
    EXPECT_FALSE(job.start(ref, mov, icpParams()));
    EXPECT_FLOAT_EQ(job.progressFraction(), 0.02f);  // the levelled ICP reports no progress of its own
    job.requestCancel();
    held.release.set_value();
    waitUntilDone(job);
    ASSERT_TRUE(job.hasResult());
    const PairResult r = job.takeResult();
    EXPECT_EQ(r.error, "cancelled");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.rmse_m, 0.0);
    EXPECT_FLOAT_EQ(job.progressFraction(), 1.0f);
    EXPECT_GE(r.seconds, 0.0);
}

// Cancel from this thread while each engine runs on the job's thread (and the global search writes progress).
TEST(RegJob, CancelFromAnotherThreadWhileEachEngineRuns)
{
    const LoadedOctree ref = octreeOf(test::room(1)), mov = octreeOf(test::moved(test::room(2), test::yawAndShift(30, 1, 0)));
    for (const int engine : {0, 1, 2}) {
        SCOPED_TRACE(engine);
        RegParams p;
        p.globalSearch = engine == 0;
        p.useIcp = engine == 1;
        RegJob job;
        ASSERT_TRUE(job.start(ref, mov, p));
        float seen = 0;
        while (job.progressFraction() < 0.02f) std::this_thread::yield();
        seen = job.progressFraction();
        const bool wasRunning = job.isRunning();
        job.requestCancel();
        waitUntilDone(job);
        const PairResult r = job.takeResult();
        if (wasRunning) {
            EXPECT_EQ(r.error, "cancelled");
            EXPECT_FALSE(r.ok);
        }
        EXPECT_GE(seen, 0.02f);
        EXPECT_FLOAT_EQ(job.progressFraction(), 1.0f);
    }
}

// A loop of the global search that fails (a piece out of memory) ends the job with the error, not the program.
TEST(RegJob, AnEngineThatThrowsEndsTheJobWithItsText)
{
    const LoadedOctree ref = octreeOf(test::room(1)), mov = octreeOf(test::room(2));
    RegParams p;
    p.globalSearch = true;
    RegJob job;
    failLoopPieceAt(1);
    ASSERT_TRUE(job.start(ref, mov, p));
    waitUntilDone(job);
    failLoopPieceAt(-1);
    const PairResult r = job.takeResult();
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_NE(r.error, "cancelled");
}

TEST(RegJob, LogIsCappedAndProgressFollowsItsKeywords)
{
    RegJob job;
    const struct {
        const char* line;
        float progress;
    } lines[] = {{"  gravity: levelling plane in both clouds", 0.80f},
                 {"[coarse] FPFH descriptors", 0.30f},
                 {"[coarse] feature matches", 0.30f},
                 {"[coarse] RANSAC 1000 hypotheses", 0.55f},
                 {"[fine] level 1", 0.80f},
                 {"[eval] overlap", 0.80f},
                 {nullptr, 0.80f}};
    for (const auto& l : lines) {
        job.logLine(l.line);
        EXPECT_FLOAT_EQ(job.progressFraction(), l.progress) << (l.line ? l.line : "(null)");
    }
    for (int i = 0; i < 2100; ++i) job.logLine(("line " + std::to_string(i)).c_str());
    const auto log = job.takeLog();
    ASSERT_EQ(log.size(), 2000u);
    EXPECT_EQ(log[6], "");
    EXPECT_EQ(log.back(), "line 1992");
    EXPECT_TRUE(job.takeLog().empty());
}

TEST(RegJob, LevelledIcpWithBothStationsMeasuresTheFreeSpace)
{
    const Pose4 truth = test::yawAndShift(8, 0.4, -0.3);
    RegParams p;
    p.useIcp = true;
    p.hasReferenceStation = p.hasMovingStation = true;
    p.referenceStation = {0, 0, 1.5};
    const std::array<double, 3> local{0, 0, 1.5};
    const Pose4 inv = poseInverse(truth);
    for (int r = 0; r < 3; ++r)
        p.movingStation[r] = inv[r] * local[0] + inv[4 + r] * local[1] + inv[8 + r] * local[2] + inv[12 + r];
    RegJob job;
    ASSERT_TRUE(job.start(octreeOf(test::room(1)), octreeOf(test::moved(test::room(2), inv)), p));
    waitUntilDone(job);
    const PairResult r = job.takeResult();
    ASSERT_TRUE(r.ok) << r.error << "\n" << r.report;
    EXPECT_TRUE(r.engineStats);
    EXPECT_NEAR(r.rot_deg, 8, 0.05);
    EXPECT_NEAR(r.pose.t[0], truth[12], 0.005);
    EXPECT_NEAR(r.pose.t[1], truth[13], 0.005);
    EXPECT_GE(r.violationInReference, 0.0);
    EXPECT_GE(r.violationInMoving, 0.0);
    EXPECT_LT(r.violation, 0.05);
    EXPECT_NE(r.report.find("yaw search +-20"), std::string::npos);
    const auto log = job.takeLog();
    ASSERT_EQ(log.size(), 1u);  // the ICP report, as one entry
    EXPECT_EQ(log[0], r.report);
}

// Two rooms of the scan job side by side, the second placed 1 cm off its truth: a fine correction (capture
// 0.5 m, no yaw search) without station records. Unoriented, the two faces of the 0.2 m wall between the rooms,
// each seen from its own room, match each other and the correction runs off by about the wall's thickness; with
// each cloud's normals turned toward the station the pair finder estimates, it lands on the truth. A viewpoint
// orients the normals only: no free-space check runs without the stations.
TEST(RegJob, AViewpointKeepsTheFineCorrectionOfTwoRoomsOffTheWallsOtherFace)
{
    const test::ScanJobData& house = test::scanJob();
    ASSERT_TRUE(house.ok);
    const auto station = [&](const std::string& name) {
        return *std::find_if(house.stations.begin(), house.stations.end(),
                             [&](const test::ScanStation& s) { return s.name == name; });
    };
    for (const auto& [first, second] : {std::pair{"room_2_1", "room_2_2"}, std::pair{"room_3_1", "room_3_2"}}) {
        SCOPED_TRACE(std::string(first) + " - " + second);
        const test::ScanStation a = station(first), b = station(second);
        RigidPose start = composePoses(invertPose(a.worldFromLocal), b.worldFromLocal);
        start.t[0] += 0.01;
        start.t[1] -= 0.01;
        std::vector<float> moving;
        transformXyz(b.xyz, start, moving);
        std::vector<ScoreCloud> clouds{{1, a.xyz.data(), a.xyz.size() / 3}, {2, moving.data(), moving.size() / 3}};
        std::vector<ScoredPair> pairs;
        std::vector<StationEstimate> estimates;
        scorePairs(clouds, ScoreParams{}, pairs, &estimates, nullptr);
        ASSERT_EQ(estimates.size(), 2u);
        const auto correct = [&](bool viewpoints) {
            RegParams p = icpParams();
            p.icpGate = 0.5;
            p.hasReferenceViewpoint = p.hasMovingViewpoint = viewpoints;
            p.referenceViewpoint = estimates[0];
            p.movingViewpoint = estimates[1];
            RegJob job;
            EXPECT_TRUE(job.start(octreeOf(a.xyz), octreeOf(moving), p));
            waitUntilDone(job);
            return job.takeResult();
        };
        const PairResult unoriented = correct(false), oriented = correct(true);
        ASSERT_TRUE(unoriented.ok) << unoriented.error;
        ASSERT_TRUE(oriented.ok) << oriented.error;
        // The truth moves the cloud back by (-0.01, +0.01).
        const auto off = [](const PairResult& r) { return std::hypot(r.pose.t[0] + 0.01, r.pose.t[1] - 0.01, r.pose.t[2]); };
        EXPECT_GT(off(unoriented), 0.1) << unoriented.report;
        EXPECT_LT(off(oriented), 0.01) << oriented.report;
        EXPECT_NE(oriented.report.find("opposed faces"), std::string::npos) << oriented.report;
        EXPECT_EQ(oriented.violationInReference, -1) << "no free-space check";
        EXPECT_EQ(oriented.violationInMoving, -1);
    }
}

// Two rooms of the house a room apart (no surface seen from both), their points in the house's frame as a job
// opened in one shared frame holds them, each scanner far from the origin; the second room moved by `moved`.
struct TwoRoomsInOneFrame {
    LoadedOctree reference, moving;
    RegParams params;
};

TwoRoomsInOneFrame twoRoomsInOneFrame(const RigidPose& moved = {})
{
    const test::ScanJobData& house = test::scanJob();
    const auto station = [&](const std::string& name) {
        return *std::find_if(house.stations.begin(), house.stations.end(),
                             [&](const test::ScanStation& s) { return s.name == name; });
    };
    const test::ScanStation a = station("room_1_1"), b = station("room_2_2");
    std::vector<float> reference, moving;
    transformXyz(a.xyz, a.worldFromLocal, reference);
    transformXyz(b.xyz, composePoses(moved, b.worldFromLocal), moving);
    TwoRoomsInOneFrame rooms{octreeOf(reference), octreeOf(moving), RegParams{}};
    rooms.params.hasReferenceStation = rooms.params.hasMovingStation = true;
    rooms.params.referenceStation = a.worldFromLocal.t;
    rooms.params.movingStation = composePoses(moved, b.worldFromLocal).t;
    return rooms;
}

// The pipeline's free-space spheres are made around each cloud's origin, so without the scanners it ran without
// its free-space test and called a pose confident that lays one room onto the other turned half round. Given the
// scanners it stands each cloud on its own for the run: its free-space test is on, and a pose that is not the
// truth is not called confident. The run's loops and random streams are split by the work, not by the threads,
// so every thread count gives the same answer bit for bit.
TEST(RegJob, GivenTheScannersThePipelineCallsNoWrongPoseOfTwoRoomsInOneFrameConfident)
{
    ASSERT_TRUE(test::scanJob().ok);
    const TwoRoomsInOneFrame rooms = twoRoomsInOneFrame();
    std::optional<PairResult> first;
    for (const int threads : {1, 7, 15}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        pinHardwareThreads(threads);
        RegJob job;
        ASSERT_TRUE(job.start(rooms.reference, rooms.moving, rooms.params));
        waitUntilDone(job);
        pinHardwareThreads(-1);
        const PairResult r = job.takeResult();
        ASSERT_TRUE(r.ok) << r.error;
        std::string log;
        for (const std::string& line : job.takeLog()) log += line + "\n";
        EXPECT_NE(log.find("visibility: on"), std::string::npos) << log;
        // The truth is the identity: both clouds are in the house's frame.
        const auto [deg, metres] = test::poseError(r.pose, RigidPose{});
        std::printf("threads %d: pose %.3f deg, %.3f m off the truth; free space %.1f %%, confident %d\n", threads,
                    deg, metres, r.violation * 100, int(r.confident));
        if (deg > 0.2 || metres > 0.02) { EXPECT_FALSE(r.confident) << log; }
        if (!first) {
            first = r;
            continue;
        }
        EXPECT_EQ(r.pose.r, first->pose.r);
        EXPECT_EQ(r.pose.t, first->pose.t);
        EXPECT_EQ(r.confident, first->confident);
        EXPECT_EQ(r.margin, first->margin);
        EXPECT_EQ(r.rmse_m, first->rmse_m);
        EXPECT_EQ(r.fitness, first->fitness);
        EXPECT_EQ(r.violation, first->violation);
    }
}

// Poses that lay the two rooms against each other, wall to wall: the coarse stage's pick at some thread counts
// while its random streams followed them (the second room a quarter turn round, 90 deg / 6.84 m off), and where
// the fine stage slides from the truth, at which nothing overlaps (3.3 m off). The free space cannot tell them
// (2.6 % and 4.8 %: each room's points lie on or behind what the other scanner saw); the overlap is the wall's two
// faces, which the scanners see from its two sides, and the pipeline says so.
TEST(RegJob, ThePipelineCallsTwoRoomsLaidWallToWallNotConfident)
{
    ASSERT_TRUE(test::scanJob().ok);
    RigidPose quarterTurn;
    quarterTurn.r = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    quarterTurn.t = {-6.481, 2.188, 0};
    for (const RigidPose& start : {quarterTurn, RigidPose{}}) {
        TwoRoomsInOneFrame rooms = twoRoomsInOneFrame(start);
        rooms.params.doCoarse = false;
        RegJob job;
        ASSERT_TRUE(job.start(rooms.reference, rooms.moving, rooms.params));
        waitUntilDone(job);
        const PairResult r = job.takeResult();
        ASSERT_TRUE(r.ok) << r.error;
        std::string log;
        for (const std::string& line : job.takeLog()) log += line + "\n";
        const auto [deg, metres] = test::poseError(composePoses(r.pose, start), RigidPose{});
        EXPECT_GT(metres, 1.0) << log;  // where the fine stage ends: not the truth
        EXPECT_LT(r.violation, 0.05) << log;
        EXPECT_FALSE(r.confident) << log;
        EXPECT_NE(log.find("(the scanners see the overlap from opposite sides)"), std::string::npos) << log;
    }
}

TEST(RegJob, TheEngineIsChosenGlobalSearchThenIcpThenPipeline)
{
    const LoadedOctree ref = octreeOf(test::room(1)), mov = octreeOf(test::room(2));
    RegJob job;
    RegParams p = icpParams();
    p.globalSearch = true;
    // An L-shaped room: no half turn maps its outline onto itself.
    const auto suite = [](std::uint32_t seed) {
        return test::sampleBoxes({{{-5, -3, 0}, {5, 4, 3}, 0x3F & ~0x02},
                                  {{5, -3, 0}, {9, 0, 3}, 0x3F & ~0x01},
                                  {{5, 0, 0}, {6, 4, 3}, 0x01}},
                                 0.06, seed);
    };
    const Pose4 truth = test::yawAndShift(-70, 1.0, 0.5);
    ASSERT_TRUE(job.start(octreeOf(suite(1)), octreeOf(test::moved(suite(2), poseInverse(truth))), p));
    waitUntilDone(job);
    PairResult r = job.takeResult();
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.engineStats);
    EXPECT_TRUE(r.report.empty());
    // Perfect planes fit as tightly at the half-turn of the room's rectangle as at the truth: the search then
    // keeps the lower RMSE, finds the other as its twin and does not accept the pair.
    const double turn =
        std::acos(std::clamp((r.pose.r[0] + r.pose.r[4] + r.pose.r[8] - 1) / 2, -1.0, 1.0)) * 180 / test::kPi;
    if (r.confident) {
        EXPECT_NEAR(r.pose.t[0], truth[12], 0.01);
        EXPECT_NEAR(r.pose.t[1], truth[13], 0.01);
        EXPECT_NEAR(turn, 70, 0.2);
    }
    auto globalLog = job.takeLog();
    ASSERT_GE(globalLog.size(), 2u);
    EXPECT_EQ(globalLog[0].rfind("global search: ", 0), 0u) << globalLog[0];
    EXPECT_EQ(globalLog[1].rfind("best: fit ", 0), 0u) << globalLog[1];
    EXPECT_EQ(globalLog[1].find(" -- NOT accepted by the search: twin ambiguity") != std::string::npos, !r.confident)
        << globalLog[1];
    for (std::size_t i = 2; i < globalLog.size(); ++i) EXPECT_EQ(globalLog[i].rfind("runner-up ", 0), 0u);
    EXPECT_EQ(r.margin >= 1.0, globalLog.size() == 2);
    // Its RMSEs in centimetres, and in a project in feet in inches.
    for (const LengthUnit unit : {LengthUnit::metre, LengthUnit::foot}) {
        if (unit == LengthUnit::foot) {
            p.lengths = {unit};
            ASSERT_TRUE(job.start(octreeOf(suite(1)), octreeOf(test::moved(suite(2), poseInverse(truth))), p));
            waitUntilDone(job);
            r = job.takeResult();
            ASSERT_TRUE(r.ok) << r.error;
            globalLog = job.takeLog();
            ASSERT_GE(globalLog.size(), 2u);
        }
        char rmse[40];
        std::snprintf(rmse, sizeof rmse, ", RMSE %.1f %s", r.rmse_m * (unit == LengthUnit::foot ? 12 : 100),
                      unit == LengthUnit::foot ? "in" : "cm");
        EXPECT_NE(globalLog[1].find(rmse), std::string::npos) << rmse << " in " << globalLog[1];
        for (std::size_t i = 1; i < globalLog.size(); ++i)
            EXPECT_EQ(globalLog[i].find(unit == LengthUnit::foot ? " cm" : " in"), std::string::npos) << globalLog[i];
    }
    p.lengths = {};

    p.globalSearch = false;
    ASSERT_TRUE(job.start(ref, mov, p));
    waitUntilDone(job);
    r = job.takeResult();
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_NE(r.report.find("eval gate"), std::string::npos);

    p.useIcp = false;
    p.doCoarse = false;  // the pipeline's fine stage only, from the identity
    ASSERT_TRUE(job.start(ref, mov, p));
    waitUntilDone(job);
    r = job.takeResult();
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.engineStats);
    EXPECT_TRUE(r.report.empty());
    const auto log = job.takeLog();
    EXPECT_GT(log.size(), 3u);
    EXPECT_LT(r.rot_deg, 0.05);
}

}  // namespace
}  // namespace zelt
