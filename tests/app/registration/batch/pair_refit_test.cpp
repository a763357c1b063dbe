// The used pairs of a landed block fitted once more where the solve laid their clouds: two scans of the test room
// lying where they belong, each with its scanner. A used pair whose own fit left B 2 cm and 0.3 degrees off takes
// the fit's relative pose (the clouds' true one): a pair of two indoor scans fitted at the finer voxel, a pair with
// a scan outdoors at the narrow gate from its own fit. A pair the solve did not use, one whose fit lies farther
// from its own than the fits match points, and every pair with the other engine, keeps its own; so does every pair
// of a run cancelled while the stage's job waits for its clouds' points. The pairs' figures stay those of their
// registration. A pool busy when the stage starts holds it back until a job is free, an empty one gains a job for
// it, and a job whose thread the system refuses ends it.
#include "app/app_fixture.h"
#include "app/registration/part.h"
#include "app/registration/batch/pair_refit.h"
#include "app/registration/rooms.h"
#include "cloud/cloud_bake.h"
#include "cloud/cloud_pose.h"
#include "core/thread_start.h"
#include "registration/scan_kind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace zelt {
namespace {

struct BatchFinerFit : test::AppFixture {
    RegistrationPart& reg() { return app->registrationPart; }
    // The stage as a run's frames drive it after its last pass, on a pool of one job; how many pairs took a fit.
    FinerFitsTaken fitFiner()
    {
        reg().passCounter = 1;
        if (reg().pool.empty()) {
            reg().pool.push_back(std::make_unique<RegJob>());
            reg().poolPair.push_back(-1);
        }
        if (!startFinerFit(reg())) return {};
        while (!finerFitDone(reg())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return takeFinerFits(reg());
    }
    // Two scans of the test room where they belong, each with its scanner, and the solve's pair between them whose
    // own fit left B `off` in A's frame.
    void twoRoomsAndTheirPair(const PoseMatrix& off, bool used)
    {
        list->clouds.clear();
        reg().pairs.clear();
        list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/scan_1.las");
        list->addLoadedCloud(test::roomCloud(2, 0, 0, 0), "/job/scan_2.las");
        for (std::size_t i = 0; i < 2; ++i) {
            const CloudSlot& s = list->clouds[i];
            reg().stations[s.id] = stations[i];
            reg().pairingPoses[s.id] = s.pose;
            reg().cloudSolveState[s.id] = i == 0 ? 1 : 2;
        }
        RegPair p;
        p.A = list->clouds[0].id;
        p.B = list->clouds[1].id;
        p.status = kPairPose;
        p.used = used;
        p.relPose = off;
        p.result.fitness = 0.3;
        p.result.rmse_m = 0.008;
        reg().pairs.push_back(p);
    }
    const std::array<double, 3> stations[2] = {{0.5, 0.3, 1.5}, {1.5, -0.8, 1.5}};
};

TEST_F(BatchFinerFit, AUsedPairTakesTheFinerFitWhereTheSolveLaidItsClouds)
{
    enum class Taken { own, atFinerVoxel, atTogetherGate };
    struct Case {
        const char* what;
        bool used;
        int engine;
        std::int32_t kindOfA, kindOfB;  // kScanUnknown: as its points and scanner tell (indoors)
        double ownShift;                // how far the pair's own fit left B, metres (and 0.3 degrees)
        Taken taken;
    };
    const Case cases[] = {
        {"used, levelled ICP", true, kEngineLevelledIcp, kScanUnknown, kScanUnknown, 0.02, Taken::atFinerVoxel},
        {"not used", false, kEngineLevelledIcp, kScanUnknown, kScanUnknown, 0.02, Taken::own},
        {"used, the other engine", true, kEngineCloudMatch, kScanUnknown, kScanUnknown, 0.02, Taken::own},
        {"used, B scanned outdoors", true, kEngineLevelledIcp, kScanUnknown, kScanOutdoor, 0.02, Taken::atTogetherGate},
        {"used, both scanned outdoors", true, kEngineLevelledIcp, kScanOutdoor, kScanOutdoor, 0.02,
         Taken::atTogetherGate},
        {"used, the other engine, both outdoors", true, kEngineCloudMatch, kScanOutdoor, kScanOutdoor, 0.02,
         Taken::own},
        {"used, the fit 20 cm from the pair's own", true, kEngineLevelledIcp, kScanUnknown, kScanUnknown, 0.2,
         Taken::own},
        {"used, outdoors, its own fit 20 cm off (beyond the narrow gate)", true, kEngineLevelledIcp, kScanOutdoor,
         kScanOutdoor, 0.2, Taken::own}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // B's frame in A's as the pair's own fit left it.
        const PoseMatrix off = test::yawAndShift(0.3, c.ownShift, -0.01);
        twoRoomsAndTheirPair(off, c.used);
        reg().settings.engine = c.engine;
        reg().kindOverrides.clear();
        if (c.kindOfA != kScanUnknown) reg().kindOverrides[list->clouds[0].id] = c.kindOfA;
        if (c.kindOfB != kScanUnknown) reg().kindOverrides[list->clouds[1].id] = c.kindOfB;
        const FinerFitsTaken taken = fitFiner();
        EXPECT_EQ(taken.atFinerVoxel, c.taken == Taken::atFinerVoxel ? 1 : 0);
        EXPECT_EQ(taken.atTogetherGate, c.taken == Taken::atTogetherGate ? 1 : 0);
        const RegPair& after = reg().pairs.front();
        const double shift = pointDistance(transformPoint(after.relPose, stations[1]), stations[1]);
        const double turn = poseAngleBetweenDeg(after.relPose, kIdentityPose);
        if (c.taken != Taken::own) {
            EXPECT_LT(shift, 0.003);
            EXPECT_LT(turn, 0.03);
        } else {
            EXPECT_EQ(after.relPose, off);
        }
        EXPECT_EQ(after.result.fitness, 0.3);
        EXPECT_EQ(after.result.rmse_m, 0.008);
        // The pair's record tells the landed check which ICP its fit stands at (a cloud of unknown kind is
        // classified by the stage itself, not by its record).
        EXPECT_EQ(after.narrowGateFitted && after.narrowGateFit == after.relPose, c.taken == Taken::atTogetherGate);
    }
}

// A run cancelled once the stage's job has started, before the UI thread sampled the clouds it asks for: the job
// stops waiting for them and the stage ends with every pair keeping its own fit.
TEST_F(BatchFinerFit, ACancelWhileTheJobWaitsForItsCloudsLeavesThePairsTheirOwnFits)
{
    for (const std::int32_t kindOfB : {kScanUnknown, kScanOutdoor}) {
        SCOPED_TRACE(kindOfB == kScanOutdoor ? "B scanned outdoors" : "two indoor scans");
        const PoseMatrix off = test::yawAndShift(0.3, 0.02, -0.01);
        twoRoomsAndTheirPair(off, true);
        reg().kindOverrides.clear();
        if (kindOfB != kScanUnknown) reg().kindOverrides[list->clouds[1].id] = kindOfB;
        reg().pool.push_back(std::make_unique<RegJob>());
        reg().poolPair.push_back(-1);
        reg().passCounter = 1;
        ASSERT_TRUE(startFinerFit(reg()));
        while (!reg().finerFit.onPool.jobStarted) ASSERT_FALSE(finerFitDone(reg()));
        reg().cancelBatch();
        int frames = 0;
        while (!finerFitDone(reg()) && ++frames < 2000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_LT(frames, 2000) << "the job waits for points no frame samples";
        EXPECT_EQ(takeFinerFits(reg()).total(), 0);
        EXPECT_EQ(reg().pairs.front().relPose, off);
        reg().pool.clear();
        reg().poolPair.clear();
    }
}

TEST_F(BatchFinerFit, AJobWhoseThreadTheSystemRefusesEndsTheStageWithThePairKeepingItsOwnFit)
{
    const PoseMatrix off = test::yawAndShift(0.3, 0.02, -0.01);
    twoRoomsAndTheirPair(off, true);
    reg().pool.push_back(std::make_unique<RegJob>());
    reg().poolPair.push_back(-1);
    reg().passCounter = 1;
    ASSERT_TRUE(startFinerFit(reg()));
    {
        ThreadStartFailureScope refused(1);
        int frames = 0;
        while (!finerFitDone(reg()) && ++frames < 100) {}
        EXPECT_LT(frames, 100) << "a run waiting on a job that never started would never end";
    }
    EXPECT_FALSE(reg().pool[0]->isRunning());
    EXPECT_EQ(takeFinerFits(reg()).total(), 0);
    EXPECT_FALSE(reg().finerFit.running());
    EXPECT_EQ(reg().pairs.front().relPose, off);
    // Started again, the same pair takes its fit.
    EXPECT_EQ(fitFiner().total(), 1);
}

// Every job of the pool taken when the stage starts: its frames wait for one (none fits on the UI thread), and once
// a job is free the pair takes its fit.
TEST_F(BatchFinerFit, ThePoolBusyWhenTheStageStartsItWaitsForAJob)
{
    twoRoomsAndTheirPair(test::yawAndShift(0.3, 0.02, -0.01), true);
    reg().pool.push_back(std::make_unique<RegJob>());
    reg().poolPair.push_back(-1);
    reg().passCounter = 1;
    std::atomic<bool> released{false};
    ASSERT_TRUE(reg().pool[0]->startWork([&released](const std::atomic<std::uint8_t>& cancel) {
        while (!released.load() && !cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    ASSERT_TRUE(startFinerFit(reg())) << "a busy pool does not skip the stage";
    for (int frame = 0; frame < 10; ++frame) EXPECT_FALSE(finerFitDone(reg())) << frame;
    EXPECT_EQ(reg().finerFit.work->fitted.load(), 0);
    released.store(true);
    while (!finerFitDone(reg())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(takeFinerFits(reg()).total(), 1);
}

// A run whose pool holds no job (its passes started none) gives the stage one of its own.
TEST_F(BatchFinerFit, AnEmptyPoolGainsTheStagesJob)
{
    twoRoomsAndTheirPair(test::yawAndShift(0.3, 0.02, -0.01), true);
    reg().passCounter = 1;
    ASSERT_TRUE(reg().pool.empty());
    ASSERT_TRUE(startFinerFit(reg()));
    while (!finerFitDone(reg())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(reg().pool.size(), 1u);
    EXPECT_EQ(reg().poolPair, std::vector<int>{-1});
    EXPECT_EQ(takeFinerFits(reg()).total(), 1);
}

}  // namespace
}  // namespace zelt
