// The batch registration in an App without a window: Find pairs over the picked clouds, a Register and solve
// run through the per-frame pump (the machinery's own step) that moves the clouds with one undo group, the pool
// starting its queued pairs, a closed cloud and Cancel, the second pass's fine correction (its ICP oriented
// toward the found stations), the stations of scans without a record where their scanners stood and the free
// space of a pair measured from them, picks that stay with their clouds, the revert as one undo, the report's
// refusal, and a pair whose thread the system refuses.
#include "app/app_fixture.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/project/flow.h"
#include "app/registration/job_records.h"
#include "app/registration/part.h"
#include "app/registration/solve/solve_inputs.h"
#include "app/registration/solve/solve_stage.h"
#include "app/registration/station_estimate.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/registration/global_run.h"
#include "app/registration/rooms.h"
#include "app/registration/load_all.h"
#include "cloud/cloud_bake.h"
#include "core/thread_start.h"
#include "platform/file_faults.h"
#include "registration/scanner_from_pattern.h"
#include "synth/scan_job_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace zelt {
namespace {

// A quarter turn about the plan point of `scanner`: a start that does not fit where the scan belongs.
PoseMatrix quarterTurnAbout(const std::array<double, 3>& scanner)
{
    PoseMatrix turn = kIdentityPose;
    turn[0] = 0, turn[1] = 1, turn[4] = -1, turn[5] = 0;
    turn[12] = scanner[0] + scanner[1], turn[13] = scanner[1] - scanner[0];
    return turn;
}

struct Batch : test::AppFixture {
    RegistrationPart& reg() { return app->registrationPart; }
    CloudSlot& slot(int i) { return list->clouds[std::size_t(i)]; }
    // Three scans of one room: the first where it belongs, the others placed 0.25 m and 2 degrees off.
    void openRooms()
    {
        list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/scan_1.las");
        list->addLoadedCloud(test::roomCloud(2, 2, 0.25, -0.1), "/job/scan_2.las");
        list->addLoadedCloud(test::roomCloud(3, -2, -0.2, 0.15), "/job/scan_3.las");
        for (CloudSlot& s : list->clouds) s.locked = false;
        reg().fixedCloudId = slot(0).id;
        // Three scans of one room from about one spot: no twin check.
        reg().settings.stationSeparation = 0;
    }
    // The k-th scan of the room (from 1; its points `found` off where it belongs) opened unlocked, its station
    // where the pairs were found.
    void openScan(std::uint32_t k, std::shared_ptr<LoadedOctree> found, const std::array<double, 3>& station)
    {
        list->addLoadedCloud(std::move(found), "/job/scan_" + std::to_string(k) + ".las");
        CloudSlot& s = list->clouds.back();
        s.locked = false;
        reg().stations[s.id] = station;
        reg().pairingPoses[s.id] = s.pose;
    }
    // Lists the pair of slots a and b as Find pairs found it where they stand, 2 m apart.
    RegPair& listPair(int a, int b)
    {
        RegPair p;
        p.A = slot(a).id;
        p.B = slot(b).id;
        p.station_dist_m = 2;
        p.foundPose = multiplyPoses(inversePose(slot(a).pose), slot(b).pose);
        return reg().pairs.emplace_back(p);
    }
    // Frames of the machinery until the batch and its passes are over.
    void runToTheEnd()
    {
        while ((reg().batchBusy || reg().passCounter > 0)) {
            reg().batchPump();  // the machinery's batch step
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(reg().batchBusy);
    }
    // How far cloud i's point (1, 1, 1) of the room lies from where it belongs.
    double offTruth(int i)
    {
        const OctPoint& p = slot(i).octree->points[0];
        const std::vector<float> xyz = test::room(std::uint32_t(i + 1));
        return std::hypot(p.x - xyz[0], p.y - xyz[1], p.z - xyz[2]);
    }
    // The run's undo group and the undo stack's size when a global search's passes start.
    struct RunStart {
        std::int32_t group;
        std::size_t steps;
    };
    // A global search over the first clouds is done, each found at its entry of `starts`: its passes start now, in
    // the run's undo group.
    RunStart startTheSearchsPasses(const std::vector<PoseMatrix>& starts)
    {
        reg().globalJob.scanIds.clear();
        reg().preSolvePoses.clear();
        for (std::size_t i = 0; i < starts.size(); ++i) {
            reg().globalJob.scanIds.push_back(slot(int(i)).id);
            reg().preSolvePoses[slot(int(i)).id] = starts[i];
        }
        reg().globalJob.posesAtStart = starts;
        reg().globalNote = "Global search: done.";
        reg().runUndoGroup = ++list->undoGroupCounter;
        const RunStart run{reg().runUndoGroup, app->document.history.undoStack.size()};
        reg().globalState = 2;
        reg().passCounter = reg().settings.passCount();
        reg().resetBatchPairs();
        return run;
    }
    // Every undo step since the run started is in its one group.
    void expectEveryMoveInTheRunsGroup(const RunStart& run)
    {
        const auto& undo = app->document.history.undoStack;
        ASSERT_GT(undo.size(), run.steps);
        for (std::size_t k = run.steps; k < undo.size(); ++k) EXPECT_EQ(undo[k].group, run.group) << undo[k].label;
    }
    // The fixed scan's room fixedAtX metres along x; scans 2 and 3 of the room at the origin solved together at
    // their hub (cluster 1), carried carriedX metres and 1.5 degrees off, found by the search a few centimetres
    // apart where they belong, with their one pair listed; then the search's passes start.
    RunStart startPassesWithTwoScansSolvedOffTheFixedOne(double fixedAtX, double carriedX)
    {
        const std::array<std::array<double, 3>, 3> scanners{{{fixedAtX, 0, 1.5}, {1.5, -1, 1.5}, {-1.5, 1, 1.5}}};
        const double yaw = 1.5 * M_PI / 180;
        PoseMatrix carried = kIdentityPose;
        carried[0] = std::cos(yaw), carried[1] = std::sin(yaw), carried[4] = -std::sin(yaw), carried[5] = std::cos(yaw);
        carried[12] = carriedX;
        for (std::uint32_t k = 0; k < 3; ++k) {
            openScan(k + 1, test::roomCloud(k + 1, 0, k == 0 ? fixedAtX : 0, 0), scanners[k]);
            if (k == 0) continue;
            EXPECT_TRUE(slot(int(k)).setPoseMatrix(carried));
            list->applyCloudTransform(int(k), false);
        }
        reg().fixedCloudId = slot(0).id;
        reg().settings.freeSpaceGate = true;
        reg().settings.stationSeparation = 0;
        RegPair p;
        p.A = slot(1).id;
        p.B = slot(2).id;
        p.station_dist_m = 3.6;
        p.foundPose = multiplyPoses(inversePose(slot(1).pose), slot(2).pose);
        reg().pairs = {p};
        PoseMatrix startOne = kIdentityPose, startTwo = kIdentityPose;
        startOne[12] = 0.04, startOne[13] = -0.03;
        startTwo[12] = -0.03, startTwo[13] = 0.05;
        reg().blockPlaced = true;
        reg().cloudSolveState = {{slot(0).id, 1}, {slot(1).id, 1 + 16}, {slot(2).id, 2 + 16}};
        return startTheSearchsPasses({kIdentityPose, startOne, startTwo});
    }
};

TEST_F(Batch, RegisterAndSolveMovesEveryCloudOntoTheFixedOneWithOneUndo)
{
    openRooms();
    test::findPairs(reg());
    EXPECT_EQ(app->shared.statusText(), "Batch registration: 3 pairs among 3 clouds");
    ASSERT_EQ(reg().pairs.size(), 3u);
    reg().pairs.clear();
    reg().registerAndSolve();  // finds the pairs itself on an empty list, its scanners read in a stage of the run
    ASSERT_TRUE(reg().findPairs.running());
    test::pumpFindPairs(reg());
    ASSERT_TRUE(reg().batchBusy);
    EXPECT_EQ(reg().passCounter, 1);
    std::vector<JobProgressEntry> progress;
    reg().listProgress(progress);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_STREQ(progress[0].title, "Batch registration");
    EXPECT_EQ(progress[0].detail, "pass 1: 0 / 3 pairs");
    runToTheEnd();
    for (const RegPair& p : reg().pairs) EXPECT_EQ(p.status, kPairPose) << p.result.error;
    EXPECT_EQ(reg().solveNote.rfind("Pose graph (pass 1): 2 clouds moved (1 fixed, 0 not connected), 3 edges", 0), 0u)
        << reg().solveNote << " -- every pair accepted: no second pass";
    for (int i = 1; i < 3; ++i) EXPECT_LT(offTruth(i), 0.01) << i;
    EXPECT_EQ(reg().cloudSolveState[slot(1).id] & 15, 2);
    EXPECT_FALSE(reg().preSolvePoses.empty());
    // One undo takes the whole solve back, and says how many clouds it moved, each once however many times the
    // run moved it; so does the redo.
    const std::size_t steps = app->document.history.undoStack.size();
    EXPECT_GT(steps, 2u) << "the run moved a cloud more than once";
    for (const bool undo : {true, false, true}) {
        ASSERT_TRUE(app->commands.undoRedo(undo));
        EXPECT_EQ(app->shared.statusText(), undo ? "Undo: 2 clouds taken back as one step" : "Redo: 2 clouds again as one step");
    }
    EXPECT_GT(offTruth(1), 0.2);
    EXPECT_GT(offTruth(2), 0.2);
    EXPECT_TRUE(app->document.history.undoStack.empty());
}

// The used pairs of a run's last pass are fitted finer on a job of the pool: the frame that starts the fits
// returns with them running and the run still going (its pass, its undo group, the progress naming the stage);
// the run ends once they land, their solve part of the run's one undo. Cancelled meanwhile, the run ends without
// their solve, the pairs keeping their own fits, once the block the pass solved is checked.
TEST_F(Batch, TheUsedPairsAreFittedFinerOnAJobOfThePoolWhileTheFramesGoOnAndTheRunEndsAfterThem)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled while fitting" : "to the end");
        list->clouds.clear();
        reg().pairs.clear();
        openRooms();
        reg().registerAndSolve();
        while (reg().batchBusy && !reg().finerFit.running()) {
            reg().batchPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(reg().finerFit.running()) << "the last pass hands its used pairs to the finer fit";
        EXPECT_TRUE(reg().batchBusy);
        EXPECT_EQ(reg().passCounter, 1);
        EXPECT_NE(reg().runUndoGroup, 0);
        std::vector<JobProgressEntry> progress;
        reg().listProgress(progress);
        ASSERT_EQ(progress.size(), 1u);
        EXPECT_STREQ(progress[0].title, "Batch registration");
        EXPECT_EQ(progress[0].detail.rfind("finer fit: ", 0), 0u) << progress[0].detail;
        const std::string passNote = reg().solveNote;
        std::vector<PoseMatrix> ownFits, passPoses;
        for (const RegPair& p : reg().pairs) ownFits.push_back(p.relPose);
        for (const CloudSlot& c : list->clouds) passPoses.push_back(c.pose);
        if (cancel) reg().cancelBatch();
        runToTheEnd();
        EXPECT_FALSE(reg().finerFit.running());
        EXPECT_EQ(reg().passCounter, 0);
        EXPECT_EQ(reg().runUndoGroup, 0);
        if (cancel) {
            EXPECT_EQ(reg().solveNote.rfind(passNote + "  Free-space check: ", 0), 0u)
                << "no solve after a cancel, the pass's checked: " << reg().solveNote;
            for (std::size_t k = 0; k < ownFits.size(); ++k) EXPECT_EQ(reg().pairs[k].relPose, ownFits[k]) << k;
            for (std::size_t i = 0; i < passPoses.size(); ++i) EXPECT_EQ(slot(int(i)).pose, passPoses[i]) << i;
        } else {
            EXPECT_NE(reg().pairs.front().relPose, ownFits.front()) << "the pair took its finer fit";
        }
        for (int i = 1; i < 3; ++i) EXPECT_LT(offTruth(i), 0.01) << i;
        // One undo takes the run back whole.
        ASSERT_TRUE(app->commands.undoRedo(true));
        EXPECT_GT(offTruth(1), 0.2);
        EXPECT_GT(offTruth(2), 0.2);
        EXPECT_TRUE(app->document.history.undoStack.empty());
    }
}

TEST_F(Batch, ThePoolStartsItsQueuedPairsAtOnceAClosedCloudFailsAndCancelEndsWithoutASolve)
{
    openRooms();
    list->addLoadedCloud(test::roomCloud(4, 1, 0.1, 0.1), "/job/scan_4.las");
    reg().settings.parallelPairs = 4;
    RegPair p;
    p.A = slot(0).id;
    p.B = slot(1).id;
    reg().pairs = {p, p};
    reg().pairs[1].B = slot(2).id;
    reg().resetBatchPairs();
    ASSERT_EQ(reg().pool.size(), 4u);
    reg().batchPump();
    EXPECT_EQ(reg().pairs[0].status, kPairRunning);
    EXPECT_EQ(reg().pairs[1].status, kPairRunning) << "both start in one frame, on the first two jobs";
    EXPECT_EQ(reg().poolPair, (std::vector<int>{0, 1, -1, -1}));
    runToTheEnd();
    EXPECT_TRUE(reg().solveNote.empty()) << "Register all pairs solves nothing";
    // Cloud B not in the find maps: its move comes from its box centre, its landing is not measured.
    EXPECT_GT(reg().pairs[0].move_m, 0.1);
    EXPECT_EQ(reg().pairs[0].land_m, 1e9);

    // A closed cloud fails its pair; Cancel fails the queued ones and starts no pass.
    RegPair q;
    q.A = slot(0).id;
    q.B = 999;
    RegPair r = p;
    r.B = slot(3).id;
    reg().pairs = {q, r, r, r};
    reg().pairs[2].B = slot(2).id;
    reg().pairs[3].A = slot(1).id;
    reg().settings.parallelPairs = 1;
    reg().passCounter = 1;
    reg().resetBatchPairs();
    reg().batchPump();
    EXPECT_EQ(reg().pairs[0].status, kPairFailed);
    EXPECT_EQ(reg().pairs[0].result.error, "cloud no longer open");
    EXPECT_EQ(reg().pairs[1].status, kPairRunning);
    reg().cancelBatch();
    EXPECT_EQ(reg().passCounter, 0);
    EXPECT_EQ(reg().pairs[2].result.error, "cancelled");
    EXPECT_EQ(reg().pairs[3].status, kPairFailed);
    runToTheEnd();
    EXPECT_EQ(reg().pairs[1].status, kPairFailed) << "the running pair comes back cancelled";
    EXPECT_EQ(reg().doneCount, 4);
    EXPECT_TRUE(reg().solveNote.empty()) << "no solve after a cancel";
}

TEST_F(Batch, APairWhoseThreadTheSystemRefusesStaysQueuedMovesNothingAndRunsInALaterFrame)
{
    openRooms();
    reg().settings.parallelPairs = 1;
    reg().registerAndSolve();
    test::pumpFindPairs(reg());
    ASSERT_EQ(reg().pairs.size(), 3u);
    const PoseMatrix before = slot(1).pose;
    {
        ThreadStartFailureScope refused(1);
        reg().batchPump();  // the machinery's batch step
        EXPECT_EQ(threadStartCalls(), 1u);
    }
    for (const RegPair& p : reg().pairs) EXPECT_EQ(p.status, kPairQueued) << "no pair runs, none has failed";
    EXPECT_EQ(reg().poolPair, (std::vector<int>{-1}));
    EXPECT_FALSE(reg().pool[0]->isRunning());
    EXPECT_EQ(reg().doneCount, 0);
    EXPECT_TRUE(reg().batchBusy);
    EXPECT_EQ(slot(1).pose, before);
    EXPECT_TRUE(app->document.history.undoStack.empty());

    // The next frame starts it, and the run ends as one without the refusal.
    reg().batchPump();
    EXPECT_EQ(reg().pairs[0].status, kPairRunning);
    runToTheEnd();
    for (const RegPair& p : reg().pairs) EXPECT_EQ(p.status, kPairPose) << p.result.error;
    for (int i = 1; i < 3; ++i) EXPECT_LT(offTruth(i), 0.01) << i;
}

TEST_F(Batch, FineOnlyWithThePipelineEngineStartsItsFirstFineLevelWithinTheCaptureRange)
{
    // The pair job of a batch pair, as the pool starts it: with Fine only the pipeline's first fine level opens
    // at a third of the capture range (the gate its log line names); with the coarse stage, at its own.
    openRooms();
    RegPair p;
    p.A = slot(0).id;
    p.B = slot(1).id;
    reg().settings.engine = kEngineCloudMatch;
    reg().settings.captureRange = 1.53f;
    auto firstFineLine = [&](bool fineOnly) {
        reg().settings.fineOnly = fineOnly;
        RegJob job;
        EXPECT_TRUE(job.start(*slot(0).octree, *slot(1).octree, reg().batchJobParams(p, 0, 1)));
        std::vector<std::string> log;
        while (!job.hasResult()) {
            for (std::string& line : job.takeLog()) log.push_back(std::move(line));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (std::string& line : job.takeLog()) log.push_back(std::move(line));
        job.reap();
        for (const std::string& line : log)
            if (line.find("[fine] level ") != std::string::npos) return line;
        return std::string("no fine level in the log");
    };
    const std::string fineOnly = firstFineLine(true);
    EXPECT_NE(fineOnly.find(", gate 510->"), std::string::npos) << fineOnly;
    const std::string withCoarse = firstFineLine(false);
    EXPECT_EQ(withCoarse.find(", gate 510->"), std::string::npos) << withCoarse;
    EXPECT_NE(withCoarse.find(", gate "), std::string::npos) << withCoarse;
}

TEST_F(Batch, TheSecondPassRegistersTwoSolvedCloudsOfOneClusterWithAFineCorrection)
{
    openRooms();
    RegPair p;
    p.A = slot(0).id;
    p.B = slot(1).id;
    reg().settings.captureRange = 3;
    reg().settings.yawSearch = 40;
    reg().cloudSolveState[p.A] = 1 + 16;
    reg().cloudSolveState[p.B] = 2 + 16;
    reg().passCounter = 1;
    RegParams first = reg().batchJobParams(p, 0, 1);
    EXPECT_EQ(first.icpGate, 3);
    EXPECT_EQ(first.yawSearchDeg, 40);
    EXPECT_TRUE(first.useIcp);
    EXPECT_FALSE(first.hasReferenceStation) << "no station record";
    EXPECT_EQ(first.fineOnlyDistance, 0) << "with the global search";
    reg().settings.fineOnly = true;
    EXPECT_EQ(reg().batchJobParams(p, 0, 1).fineOnlyDistance, 1) << "a third of the capture range";
    EXPECT_FALSE(reg().batchJobParams(p, 0, 1).doCoarse);
    reg().settings.fineOnly = false;
    reg().passCounter = 2;
    RegParams second = reg().batchJobParams(p, 0, 1);
    EXPECT_EQ(second.icpGate, 0.5);
    EXPECT_EQ(second.yawSearchDeg, 0);
    reg().cloudSolveState[p.B] = 2 + 32;
    EXPECT_EQ(reg().batchJobParams(p, 0, 1).icpGate, 3) << "another cluster";
    reg().cloudSolveState[p.B] = 3 + 16;
    EXPECT_EQ(reg().batchJobParams(p, 0, 1).icpGate, 3) << "not connected";

    // Without station records the job's stations are the pair finder's, where the clouds' poses carry them now:
    // the ICP turns its normals toward them and the free-space test casts its rays from them.
    EXPECT_FALSE(second.hasReferenceStation || second.hasMovingStation) << "no pairs found yet";
    test::findPairs(reg());
    ASSERT_TRUE(reg().stations.count(p.B));
    const std::array<double, 3> found = reg().stations.at(p.B);
    PoseMatrix shifted = slot(1).pose;
    shifted[12] += 1;
    ASSERT_TRUE(slot(1).setPoseMatrix(shifted));
    list->applyCloudTransform(1, false);
    const RegParams oriented = reg().batchJobParams(p, 0, 1);
    EXPECT_TRUE(oriented.hasReferenceStation && oriented.hasMovingStation);
    EXPECT_NEAR(oriented.movingStation[0], found[0] + 1, 1e-6);
    EXPECT_NEAR(oriented.movingStation[1], found[1], 1e-6);
    EXPECT_NEAR(oriented.movingStation[2], found[2], 1e-6);
}

TEST_F(Batch, PassesOneSolvesOnceAndARefusedPairIsRegisteredAgainUnlessRefusedByHand)
{
    openRooms();
    reg().settings.passes = 1;
    reg().registerAndSolve();
    runToTheEnd();
    EXPECT_EQ(reg().solveNote.rfind("Pose graph (pass 1): ", 0), 0u) << reg().solveNote;
    // Passes 2: a pair refused by a tight RMSE gate is queued again, one refused by hand is not.
    reg().settings.passes = 2;
    reg().settings.maxRmse = 0.001f;
    for (RegPair& pair : reg().pairs) pair.useOverride = -1;
    reg().pairs[0].useOverride = 1;
    reg().pairs[1].useOverride = 0;
    reg().passCounter = 1;
    for (RegPair& pair : reg().pairs)
        if (pair.useOverride != 1) pair.status = kPairQueued;
    reg().resetBatchPairs();
    runToTheEnd();
    EXPECT_EQ(reg().solveNote.rfind("Pose graph (pass 2): ", 0), 0u) << reg().solveNote;
    EXPECT_EQ(reg().pairs[1].useOverride, 0);
}

// Find pairs runs over frames: the clouds are sampled and scored a few a frame, then the scanners of the clouds
// without a station record are read from their point patterns on a job of the pool (never on the frames'
// thread), a cloud sampled a frame, its progress in the status overlay. What it lists is to the last bit what the
// pair finder and the pattern read give on the calling thread in one go: every cloud scored and read once, merged
// in list order. Cancelled in either half, or with a pattern read that fails on the job, the pairs, the stations
// and the clouds are as they were, and it says so.
TEST_F(Batch, FindPairsRunsOverFramesAsInOneGoAndACancelLeavesEverythingAsItWas)
{
    openRooms();
    list->addLoadedCloud(test::roomCloud(4, 1, -0.15, 0.1), "/job/scan_4.las");
    // What Find pairs finds, on the calling thread in one go.
    std::vector<int> slots;
    std::vector<std::vector<float>> samples;
    batchCloudSamples(reg(), slots, samples);
    std::vector<StationEstimate> expected;
    const std::vector<ScoredPair> found = pairCandidates(reg().settings, samples, scanKindGroups(reg(), slots), &expected);
    scannersFromPointPatterns(*app, slots, expected);
    ASSERT_EQ(expected.size(), 4u);

    enum class Cancel { no, whileScoring, whileReading, theReadFails };
    const std::thread::id framesThread = std::this_thread::get_id();
    std::atomic<int> reads{0}, readsOnTheFramesThread{0};
    for (const Cancel cancel : {Cancel::no, Cancel::whileScoring, Cancel::whileReading, Cancel::theReadFails}) {
        SCOPED_TRACE(int(cancel));
        reads = 0;
        reg().readScannerFromPattern = [&, fails = cancel == Cancel::theReadFails](
                                           const std::vector<float>& xyz, const StationEstimate& floor, StationEstimate& out) {
            ++reads;
            if (std::this_thread::get_id() == framesThread) ++readsOnTheFramesThread;
            if (fails) throw std::runtime_error("no memory for the neighbour pairs");
            return scannerFromPointPattern(xyz, floor, out);
        };
        RegPair before;
        before.A = slot(0).id;
        before.B = slot(3).id;
        reg().pairs = {before};
        reg().stations = {{slot(1).id, {9, 9, 9}}};
        std::vector<PoseMatrix> poses;
        for (const CloudSlot& c : list->clouds) poses.push_back(c.pose);
        app->shared.setStatus("");
        reg().startBatchRegistration(false);
        ASSERT_TRUE(reg().findPairs.running());
        ASSERT_TRUE(reg().batchBusy) << "the registration's buttons wait";
        reg().findPairs.scoringShare = 0;  // one cloud a frame
        // The stage's progress: "Find pairs: N / 4 clouds sampled", "... scored", then "scanner positions from the
        // scans' patterns: N / 4 clouds"; 'n' while none shows.
        const auto progress = [&] {
            std::vector<JobProgressEntry> entries;
            reg().listProgress(entries);
            int k = -1;
            if (entries.size() != 1) return 'n';
            if (std::sscanf(entries[0].detail.c_str(), "Find pairs: %d / 4 clouds", &k) == 1) return 's';
            if (std::sscanf(entries[0].detail.c_str(), "scanner positions from the scans' patterns: %d / 4 clouds", &k) == 1)
                return 'r';
            return '?';
        };
        std::string phases;
        int frames = 0;
        for (std::size_t sampled = 0; reg().findPairs.running();) {
            if (phases.empty() || phases.back() != progress()) phases += progress();
            EXPECT_EQ(reg().pairs.size(), 1u) << "nothing is listed before the scanners are in";
            EXPECT_EQ(reg().stations.size(), 1u);
            if ((cancel == Cancel::whileScoring && reg().findPairs.scoring) ||
                (cancel == Cancel::whileReading && reg().findPairs.onPool.sampled == 2))
                reg().cancelBatch();
            const std::size_t scored = reg().findPairs.found.scored.size(), read = reg().findPairs.found.samples.size();
            reg().batchPump();
            if (reg().findPairs.running()) {
                EXPECT_LE(reg().findPairs.found.scored.size(), scored + 1) << "no frame scores more than one cloud";
                if (reg().findPairs.scoring) {
                    EXPECT_LE(reg().findPairs.found.samples.size(), read + 1) << "nor samples more than one";
                }
                EXPECT_LE(reg().findPairs.onPool.sampled, sampled + 1) << "no frame samples more than one cloud";
                sampled = reg().findPairs.onPool.sampled;
                ++frames;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(phases, cancel == Cancel::whileScoring ? "s" : "sr");
        EXPECT_EQ(readsOnTheFramesThread.load(), 0);
        if (cancel == Cancel::no) {
            EXPECT_EQ(reads.load(), 4);
            EXPECT_GE(frames, 4 + 4 + 1 + 4)
                << "a frame for each cloud sampled, each scored, one for the choice, one for each read";
        }
        EXPECT_FALSE(reg().batchBusy);
        EXPECT_EQ(progress(), 'n');
        for (std::size_t i = 0; i < poses.size(); ++i) EXPECT_EQ(slot(int(i)).pose, poses[i]) << i;
        if (cancel != Cancel::no) {
            EXPECT_EQ(app->shared.statusText(),
                      cancel == Cancel::theReadFails
                          ? "Find pairs: reading the scanner positions from the scans' patterns failed (no memory for "
                            "the neighbour pairs): the pairs, the stations and the clouds are as they were."
                          : "Find pairs cancelled: the pairs, the stations and the clouds are as they were.");
            ASSERT_EQ(reg().pairs.size(), 1u);
            EXPECT_EQ(reg().pairs[0].A, before.A);
            EXPECT_EQ(reg().pairs[0].B, before.B);
            EXPECT_EQ(reg().stations, (CloudMap<std::array<double, 3>>{{slot(1).id, {9, 9, 9}}}));
            continue;
        }
        EXPECT_EQ(app->shared.statusText(), "Batch registration: " + std::to_string(found.size()) + " pairs among 4 clouds");
        for (std::size_t b = 0; b < slots.size(); ++b) {
            ASSERT_TRUE(reg().stations.count(slot(slots[b]).id)) << b;
            // To the last bit.
            EXPECT_EQ(reg().stations.at(slot(slots[b]).id), expected[b]) << b;
        }
        ASSERT_EQ(reg().pairs.size(), found.size());
        for (std::size_t k = 0; k < found.size(); ++k) {
            const RegPair& p = reg().pairs[k];
            EXPECT_EQ(p.A, slot(slots[std::size_t(found[k].first)]).id) << k;
            EXPECT_EQ(p.B, slot(slots[std::size_t(found[k].second)]).id) << k;
            EXPECT_EQ(p.overlap, found[k].overlap) << k;
            EXPECT_EQ(p.station_dist_m, pointDistance(expected[std::size_t(found[k].first)],
                                                      expected[std::size_t(found[k].second)]))
                << k;
        }
    }
}

// The pose-graph solves run on a job of the pool, never on the frames' thread, the stage and its Cancel in the
// status overlay. What Solve poses puts in is to the last bit what the solve gives in one go on the calling
// thread (poses, the pairs' residuals, the note). Cancelled, failed on its job, or with a cloud moved meanwhile
// (Solve poses), or cancelled while a run's pass solves, every cloud's pose, the pairs and the stations are as
// they were, and it says so.
TEST_F(Batch, ThePoseGraphSolvesOnAJobAsInOneGoAndACancelOrAFailureMovesNothing)
{
    openRooms();
    std::vector<PoseMatrix> starts;
    for (const CloudSlot& c : list->clouds) starts.push_back(c.pose);
    reg().settings.passes = 1;
    reg().registerAndSolve();
    runToTheEnd();
    ASSERT_EQ(reg().pairs.size(), 3u);
    const auto backToTheStarts = [&] {
        for (std::size_t i = 0; i < starts.size(); ++i) {
            ASSERT_TRUE(slot(int(i)).setPoseMatrix(starts[i]));
            list->applyCloudTransform(int(i), false);
        }
    };
    backToTheStarts();
    const std::vector<RegPair> pairs = reg().pairs;
    const auto stations = reg().stations;
    // What the solve gives in one go on this thread, put in.
    const std::shared_ptr<PoseSolveWork> oneGo = poseSolveWork(reg(), nullptr);
    solveRegistrationGraph(oneGo->in, oneGo->pairs, oneGo->out);
    ASSERT_TRUE(oneGo->out.ok);
    ASSERT_GE(oneGo->out.moved, 2);
    reg().putPoseSolveIn(*oneGo, true);
    std::vector<PoseMatrix> solved;
    for (const CloudSlot& c : list->clouds) solved.push_back(c.pose);
    const std::vector<RegPair> solvedPairs = reg().pairs;
    const std::string note = reg().solveNote;
    ASSERT_NE(solved[1], starts[1]);

    enum class Case { solved, cancelled, fails, movedMeanwhile, cancelledInARunsPass };
    const std::thread::id framesThread = std::this_thread::get_id();
    std::atomic<int> solves{0}, onTheFramesThread{0};
    for (const Case c : {Case::solved, Case::cancelled, Case::fails, Case::movedMeanwhile, Case::cancelledInARunsPass}) {
        SCOPED_TRACE(int(c));
        backToTheStarts();
        reg().pairs = pairs;
        reg().solveNote = "before";
        solves = 0;
        reg().solvePoses = [&, fails = c == Case::fails](const PoseGraphInputs& i, std::vector<RegPair>& p,
                                                         PoseGraphOutcome& o) {
            ++solves;
            if (std::this_thread::get_id() == framesThread) ++onTheFramesThread;
            if (fails) throw std::runtime_error("no memory for the graph");
            solveRegistrationGraph(i, p, o);
        };
        const std::size_t steps = app->document.history.undoStack.size();
        PoseMatrix movedByHand = starts[2];
        movedByHand[12] += 0.5;
        if (c == Case::cancelledInARunsPass) {
            reg().registerAndSolve();
            while (!reg().poseSolve.running() && reg().batchBusy) {
                reg().batchPump();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ASSERT_EQ(reg().poseSolve.after, AfterSolve::pass);
        } else {
            reg().solvePoseGraph();  // the Solve poses button's call
        }
        ASSERT_TRUE(reg().poseSolve.running());
        EXPECT_TRUE(reg().batchBusy) << "the registration's buttons wait, Cancel shows";
        std::vector<JobProgressEntry> entries;
        reg().listProgress(entries);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].detail, "solving the poses: 3 clouds, 3 pairs");
        if (c == Case::cancelled || c == Case::cancelledInARunsPass) reg().cancelBatch();
        if (c == Case::movedMeanwhile) {
            ASSERT_TRUE(slot(2).setPoseMatrix(movedByHand));
            list->applyCloudTransform(2, false);
        }
        EXPECT_EQ(slot(1).pose, starts[1]) << "nothing is put in before the solve is done";
        runToTheEnd();
        EXPECT_FALSE(reg().poseSolve.running());
        EXPECT_EQ(solves.load(), 1);
        EXPECT_EQ(onTheFramesThread.load(), 0);
        if (c == Case::solved) {
            for (std::size_t i = 0; i < solved.size(); ++i) EXPECT_EQ(slot(int(i)).pose, solved[i]) << i;
            for (std::size_t k = 0; k < pairs.size(); ++k) {
                EXPECT_EQ(reg().pairs[k].used, solvedPairs[k].used) << k;
                EXPECT_EQ(reg().pairs[k].residual_m, solvedPairs[k].residual_m) << k;
                EXPECT_EQ(reg().pairs[k].residual_deg, solvedPairs[k].residual_deg) << k;
            }
            EXPECT_EQ(reg().solveNote, note);
            EXPECT_EQ(app->shared.statusText(), note);
            EXPECT_GT(app->document.history.undoStack.size(), steps);
            continue;
        }
        const char* const asTheyWere = ": every cloud's pose, the pairs and the stations are as they were.";
        const std::string why = c == Case::fails            ? "Pose graph: the solve failed (no memory for the graph)"
                                : c == Case::movedMeanwhile ? "Pose graph: " + slot(2).name + " moved or closed while the solve ran"
                                                            : "Pose graph: the solve was cancelled";
        EXPECT_EQ(app->shared.statusText(), why + asTheyWere);
        for (std::size_t i = 0; i < starts.size(); ++i)
            EXPECT_EQ(slot(int(i)).pose, c == Case::movedMeanwhile && i == 2 ? movedByHand : starts[i]) << i;
        EXPECT_EQ(app->document.history.undoStack.size(), steps);
        if (c != Case::cancelledInARunsPass) {
            // (a run found its pairs again and fitted them before its solve)
            for (std::size_t k = 0; k < pairs.size(); ++k) {
                EXPECT_EQ(reg().pairs[k].used, pairs[k].used) << k;
                EXPECT_EQ(reg().pairs[k].residual_m, pairs[k].residual_m) << k;
            }
            EXPECT_EQ(reg().stations, stations);
        }
    }
}

TEST_F(Batch, PicksStayWithTheirCloudsWhenAMiddleCloudCloses)
{
    openRooms();
    list->addLoadedCloud(test::tinyCloud(), "/job/scan_4.las");
    const std::uint64_t third = slot(2).id, fourth = slot(3).id;
    reg().unpicked.insert(third);
    list->removeCloud(1);
    EXPECT_FALSE(reg().picked(third)) << "the cloud left out stays out";
    EXPECT_TRUE(reg().picked(fourth));
    list->addLoadedCloud(test::tinyCloud(), "/job/scan_5.las");
    EXPECT_TRUE(reg().picked(list->clouds.back().id)) << "a new cloud arrives picked";
    test::findPairs(reg());
    for (const RegPair& p : reg().pairs) EXPECT_TRUE(p.A != third && p.B != third);
}

TEST_F(Batch, RevertLastSolveIsOneUndoAndTheReportSaysWhenItCannotWrite)
{
    openRooms();
    reg().passCounter = 0;
    reg().registerAndSolve();
    runToTheEnd();
    ASSERT_EQ(reg().preSolvePoses.size(), 3u);
    const std::size_t steps = app->document.history.undoStack.size();
    reg().revertLastSolve();
    EXPECT_EQ(reg().solveNote, "Pose graph: reverted -- 3 cloud(s) back where they were before the solve.");
    EXPECT_GT(offTruth(1), 0.2);
    EXPECT_TRUE(reg().preSolvePoses.empty());
    for (const RegPair& p : reg().pairs) EXPECT_FALSE(p.used);
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_LT(offTruth(1), 0.01) << "one undo takes the whole revert back";
    EXPECT_LT(offTruth(2), 0.01);
    EXPECT_EQ(app->document.history.undoStack.size(), steps);

    const std::string path = (dir / "registration.csv").string();
    {
        platform::FileFailureScope fail(platform::FileOp::Open, 1, EACCES, 0);
        reg().writeRegReport(path);
    }
    EXPECT_EQ(app->shared.statusText(), "Cannot write " + path);
    reg().writeRegReport(path);
    EXPECT_EQ(app->shared.statusText(), "Registration report written: " + path);
}

TEST_F(Batch, CloseLoopsAddsOnlyThePairsThatCloseALongLoop)
{
    openRooms();
    list->addLoadedCloud(test::roomCloud(4, 0, 0, 0), "/job/scan_4.las");
    // A chain of used, accepted pairs 1-2-3-4: only 1-4 lies three pairs apart.
    for (int i = 0; i < 3; ++i) {
        RegPair p;
        p.A = slot(i).id;
        p.B = slot(i + 1).id;
        p.status = kPairPose;
        p.used = true;
        p.result.ok = true;
        p.result.rmse_m = 0.01;
        p.result.fitness = 0.5;
        reg().pairs.push_back(p);
    }
    reg().passCounter = 1;  // after the run's first pass
    // The stage as the frames run it: a cloud sampled a frame at most, then the overlaps scored on a job.
    const auto closeLoops = [&] {
        EXPECT_TRUE(startCloseLoops(reg()));
        for (bool done = false; !done;) {
            const std::size_t sampled = reg().closeLoops.onPool.sampled;
            done = closeLoopsDone(reg());
            EXPECT_LE(reg().closeLoops.onPool.sampled, sampled + 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(reg().closeLoops.onPool.sampled, 4u);
        return addPairsThatCloseLoops(reg());
    };
    EXPECT_EQ(closeLoops(), 1u);
    EXPECT_FALSE(reg().closeLoops.running());
    ASSERT_EQ(reg().pairs.size(), 4u);
    const RegPair& added = reg().pairs.back();
    EXPECT_TRUE((added.A == slot(0).id && added.B == slot(3).id) || (added.A == slot(3).id && added.B == slot(0).id));
    EXPECT_EQ(added.status, kPairQueued);
    EXPECT_EQ(reg().solveNote, "  Close loops: 1 pair that close a long loop added for the next pass.");
    EXPECT_EQ(closeLoops(), 0u);
    EXPECT_EQ(reg().pairs.size(), 4u) << "a pair already listed is not added again";
    reg().passCounter = 0;
}

// With "Close loops" on, Register and solve finds the pairs that close a long loop after its first pass as a stage
// of the run while the frames go on: the status overlay shows it with its share, no frame samples more than one
// cloud, and the run then ends solved. Cancelled during that stage, the run ends there, nothing added.
TEST_F(Batch, CloseLoopsRunsAsAStageOfTheRunACloudAFrameAndACancelEndsTheRunThere)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled during the stage" : "run to its end");
        list->clouds.clear();
        reg().pairs.clear();
        openRooms();
        list->addLoadedCloud(test::roomCloud(4, 1, -0.15, 0.1), "/job/scan_4.las");
        slot(3).locked = false;
        reg().settings.closeLoops = true;
        reg().registerAndSolve();
        // The stage's progress, "close loops: N / 4 clouds": N, or -1 while it does not run.
        const auto sampledSoFar = [&] {
            std::vector<JobProgressEntry> progress;
            reg().listProgress(progress);
            int sampled = -1;
            if (progress.size() == 1) std::sscanf(progress[0].detail.c_str(), "close loops: %d / 4 clouds", &sampled);
            return sampled;
        };
        while (reg().batchBusy && sampledSoFar() < 0) {
            reg().batchPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(sampledSoFar(), 0) << "the stage shows in the status overlay";
        EXPECT_EQ(reg().passCounter, 1);
        const std::size_t listed = reg().pairs.size();
        if (cancel) {
            reg().cancelBatch();
        } else {
            for (int sampled = sampledSoFar(); sampled >= 0 && sampled < 4;) {
                reg().batchPump();
                const int now = sampledSoFar();
                if (now >= 0) {
                    EXPECT_LE(now, sampled + 1) << "no frame samples more than one cloud";
                }
                sampled = now;
            }
        }
        bool finerFitRan = false;
        while (reg().batchBusy || reg().passCounter > 0) {
            reg().batchPump();
            finerFitRan = finerFitRan || reg().finerFit.running();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(finerFitRan, !cancel) << "the run goes on after the stage unless cancelled";
        EXPECT_EQ(sampledSoFar(), -1);
        EXPECT_EQ(reg().pairs.size(), listed) << "every pair that overlaps is listed already";
        EXPECT_EQ(reg().runUndoGroup, 0);
        for (int i = 1; i < 4; ++i) EXPECT_LT(offTruth(i), 0.01) << i << ": the first pass's solve";
        EXPECT_EQ(reg().solveNote.find("Close loops"), std::string::npos) << reg().solveNote;
    }
}

// The run's end checks the block where it landed on a job of the pool: the frame that ends the last pass returns
// with the check running and the run still going (its pass, its undo group, the progress naming the stage); the
// run ends once the check is decided. Cancelled meanwhile, the run ends there, the solve standing.
TEST_F(Batch, TheLandedBlockIsCheckedOnAJobOfThePoolWhileTheFramesGoOnAndACancelEndsTheRunThere)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled during the check" : "run to its end");
        list->clouds.clear();
        reg().pairs.clear();
        openRooms();
        reg().registerAndSolve();
        const auto checking = [&] {
            std::vector<JobProgressEntry> progress;
            reg().listProgress(progress);
            return progress.size() == 1 && progress[0].detail.rfind("checking where the clouds landed: ", 0) == 0;
        };
        while (reg().batchBusy && !checking()) {
            reg().batchPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(checking()) << "the check shows in the status overlay between frames";
        EXPECT_EQ(reg().passCounter, 1);
        EXPECT_NE(reg().runUndoGroup, 0);
        if (cancel) reg().cancelBatch();
        runToTheEnd();
        EXPECT_FALSE(checking());
        EXPECT_EQ(reg().passCounter, 0);
        EXPECT_EQ(reg().runUndoGroup, 0);
        EXPECT_NE(reg().solveNote.find("Free-space check: "), std::string::npos)
            << "the moved clouds are judged, cancelled or not: " << reg().solveNote;
        for (int i = 1; i < 3; ++i) EXPECT_LT(offTruth(i), 0.01) << i;
        ASSERT_TRUE(app->commands.undoRedo(true));
        EXPECT_GT(offTruth(1), 0.2) << "one undo takes the run back whole";
    }
}

// A run cancelled after one of its solves moved the clouds, before the landed check judged them: during the second
// pass (the first solved with the one pair accepted by hand, a tight RMSE gate refusing the others), during the
// close loops after the first pass, during the finer fit after the last, or during the finer fit after the passes
// that register a Global register's clouds from where they stand. The check still runs on a job of the pool, the
// frames going on (the overlay names it), so no cloud the run moved is left called solved unchecked; then the run
// ends, and one undo takes it back whole.
TEST_F(Batch, ACancelAfterASolveMovedTheCloudsEndsWithTheLandedCheckJudgingThem)
{
    enum class During { secondPass, closeLoops, finerFit, finerFitWhereTheyStand };
    const struct {
        const char* what;
        During during;
    } cases[] = {{"cancelled during the second pass", During::secondPass},
                 {"cancelled during the close loops", During::closeLoops},
                 {"cancelled during the finer fit", During::finerFit},
                 {"cancelled during the finer fit after the passes from where they stand",
                  During::finerFitWhereTheyStand}};
    const float maxRmse = reg().settings.maxRmse;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list->clouds.clear();
        list->cloudLinks.clear();
        reg().pairs.clear();
        reg().cloudSolveState.clear();
        reg().settings.closeLoops = c.during == During::closeLoops;
        reg().settings.maxRmse = c.during == During::secondPass ? 0.001f : maxRmse;
        if (c.during == During::finerFitWhereTheyStand) {
            startPassesWithTwoScansSolvedOffTheFixedOne(0, 60);
        } else {
            openRooms();
            if (c.during == During::secondPass) {
                test::findPairs(reg());
                reg().pairs[0].useOverride = 1;
            }
            reg().registerAndSolve();
        }
        std::vector<PoseMatrix> loaded;
        for (const CloudSlot& s : list->clouds) loaded.push_back(s.pose);
        const auto stage = [&] {
            std::vector<JobProgressEntry> progress;
            reg().listProgress(progress);
            return progress.size() == 1 ? progress[0].detail : std::string();
        };
        const auto reached = [&] {
            switch (c.during) {
            case During::secondPass: return reg().batchBusy && reg().passCounter == 2 && !reg().finerFit.running();
            case During::closeLoops: return reg().closeLoops.running();
            case During::finerFit: return reg().finerFit.running();
            case During::finerFitWhereTheyStand: return reg().finerFit.running() && reg().globalState == 3;
            }
            return false;
        };
        while (reg().batchBusy && !reached()) {
            reg().batchPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(reached()) << reg().globalNote << reg().solveNote;
        reg().cancelBatch();
        bool checkedBetweenFrames = false, checkedOnAJob = false;
        while (reg().batchBusy || reg().passCounter > 0) {
            reg().batchPump();
            checkedBetweenFrames = checkedBetweenFrames || stage().rfind("checking where the clouds landed: ", 0) == 0;
            checkedOnAJob = checkedOnAJob || (reg().landedCheck.running() && reg().landedCheck.onPool.jobStarted);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(checkedBetweenFrames) << "the check runs while the frames go on";
        EXPECT_TRUE(checkedOnAJob) << "no frame measures the block itself";
        EXPECT_EQ(stage(), "");
        EXPECT_EQ(reg().passCounter, 0);
        EXPECT_EQ(reg().runUndoGroup, 0);
        EXPECT_EQ(reg().globalState, 0);
        EXPECT_NE(reg().solveNote.find("Free-space check: "), std::string::npos)
            << "the clouds the last solve moved are judged: " << reg().solveNote;
        EXPECT_EQ(app->shared.statusText(), reg().withSuspectCount(reg().solveNote)) << "the status line says so";
        int solvedAndMoved = 0;
        for (int i = 0; i < int(loaded.size()); ++i)
            solvedAndMoved += (reg().solveStateHere(slot(i).id) & 15) == 2 && !poseUnchanged(slot(i).pose, loaded[i]);
        EXPECT_GT(solvedAndMoved, 0) << "the run moved clouds and solved them";
        ASSERT_TRUE(app->commands.undoRedo(true));
        for (int i = 0; i < int(loaded.size()); ++i) {
            EXPECT_TRUE(poseUnchanged(slot(i).pose, loaded[i])) << i << ": one undo takes the run back whole";
            EXPECT_NE(reg().solveStateHere(slot(i).id) & 15, 2) << i << ": not called solved there";
        }
    }
}

TEST_F(Batch, AfterAGlobalSearchTheSolvedPairsBecomeOneLockedBundleAndAnUnattachedCloudIsParked)
{
    openRooms();
    list->addLoadedCloud(test::cloudOf({50, 50, 0, 51, 50, 0, 50, 52, 0, 51, 52, 1}), "/job/far.las");
    slot(3).locked = false;
    reg().globalState = 2;  // the global search landed and its passes run
    reg().registerAndSolve();
    runToTheEnd();
    EXPECT_EQ(reg().globalState, 0);
    EXPECT_EQ(list->cloudLinks.size(), 3u) << "every used pair a link";
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(slot(i).bundleLinked) << i << ": one locked bundle";
    EXPECT_FALSE(slot(3).bundleLinked);
    float blockMaxX = -1e9f;
    for (int i = 0; i < 3; ++i) blockMaxX = std::max(blockMaxX, slot(i).octree->boundsMax[0]);
    EXPECT_NEAR(slot(3).octree->points[0].x, blockMaxX + 3.0f, 0.05) << "parked 3 m beside the block";
    EXPECT_NE(reg().globalNote.find(" 3 bundle links made -- 1 cloud(s) the solve could not attach were parked beside "
                                    "the block"),
              std::string::npos)
        << reg().globalNote;
    ASSERT_FALSE(app->document.history.undoStack.empty());
    EXPECT_EQ(app->document.history.undoStack.back().label, "parked beside the bundle");
}

// After a global search (or a Register and solve), two scans of the room placed as the block and a third the
// solve could not attach, or that it laid in the block where the landed check found it suspect, which the run's
// solve carried 60 m off: when the run found it where it belongs it goes back there (its start breaks no placed
// scanner's free space), in the run's undo step; found turned a quarter turn, the unattached one is parked and
// the suspect one stays where it was laid, named with its reason. So does a suspect one the check found only
// pinned too loosely: it lies where its pairs put it. Register and solve parks nothing: an unattached cloud stays
// where the solve left it.
TEST_F(Batch, ACloudOffTheBlockWhoseStartFitsTheBlockGoesBackWhereTheRunFoundIt)
{
    struct Case {
        bool registerAndSolve;  // else after a global search
        std::int32_t state;  // the third cloud's: 3 not attached, 4 suspect in the fixed cloud's bundle
        bool startFits;
        bool pinningOnly;  // suspect only for its pairs pinning it too loosely
        const char* note;  // the sentence the note gains
        bool backAtStart, parked;
    };
    const Case cases[] = {
        {false, 3, true, false, "1 cloud(s) the solve could not attach fit the block where the run found them: they stay there, not connected.", true, false},
        {false, 3, false, false, "1 cloud(s) the solve could not attach were parked beside", false, true},
        {false, 4, true, false, "1 suspect cloud(s) fit the block where the run found them: they go back there.", true, false},
        {false, 4, false, false, "", false, false},
        {false, 4, true, true, "", false, false},
        {true, 4, true, false, "1 suspect cloud(s) fit the block where the run found them: they go back there.", true, false},
        {true, 4, false, false, "", false, false},
        {true, 4, true, true, "", false, false},
        {true, 3, true, false, "", false, false},
    };
    for (const Case& c : cases) {
        list->clouds.clear();
        reg().pairs.clear();
        reg().cloudSolveState.clear();
        const std::array<std::array<double, 3>, 3> scanners{{{0, 0, 1.5}, {1.5, -1, 1.5}, {2, -1, 1.5}}};
        for (std::uint32_t k = 0; k < 3; ++k) {
            openScan(k + 1, test::roomCloud(k + 1, 0, 0, 0), scanners[k]);
            reg().cloudSolveState[list->clouds.back().id] = k == 0 ? 1 : k == 1 ? 2 : c.state;
        }
        reg().fixedCloudId = slot(0).id;
        reg().settings.freeSpaceGate = true;
        reg().suspectForPinningOnly.clear();
        if (c.pinningOnly) reg().suspectForPinningOnly.insert(slot(2).id);
        const PoseMatrix start = c.startFits ? kIdentityPose : quarterTurnAbout(scanners[2]);
        PoseMatrix carried = kIdentityPose;
        carried[12] = 60;
        ASSERT_TRUE(slot(2).setPoseMatrix(carried));
        list->applyCloudTransform(2, false);
        reg().globalJob.scanIds = {slot(0).id, slot(1).id, slot(2).id};
        reg().globalJob.posesAtStart = {kIdentityPose, kIdentityPose, start};
        reg().preSolvePoses = {{slot(0).id, kIdentityPose}, {slot(1).id, kIdentityPose}, {slot(2).id, start}};
        reg().globalNote.clear();
        reg().solveNote.clear();
        const std::size_t steps = app->document.history.undoStack.size();
        if (c.registerAndSolve) {
            reg().runUndoGroup = ++list->undoGroupCounter;  // the run's solve
            reg().suspectsBackWhereTheRunFoundThem();
        } else {
            reg().batchSolveStep();
        }
        const std::string& note = c.registerAndSolve ? reg().solveNote : reg().globalNote;
        const std::string label = std::string(c.registerAndSolve ? "solve " : "global ") + std::to_string(c.state) +
                                  (c.startFits ? " fits" : " turned") + (c.pinningOnly ? ", pinned loosely" : "");
        EXPECT_EQ(app->document.history.undoStack.size(), steps + (c.backAtStart || c.parked)) << label;
        if (*c.note) {
            EXPECT_NE(note.find(c.note), std::string::npos) << label << ": " << note;
        }
        EXPECT_EQ(note.find("fit the block where the run found them") != std::string::npos, c.backAtStart)
            << label << ": " << note;
        EXPECT_EQ(note.find("parked beside") != std::string::npos, c.parked) << label << ": " << note;
        if (c.backAtStart) {
            EXPECT_LT(offTruth(2), 1e-4) << label;
            EXPECT_EQ(reg().solveStateHere(slot(2).id) & 15, 3) << label << ": not connected where it stands now";
            EXPECT_EQ(reg().solveStateReason(slot(2).id),
                      c.state == 3 ? "No pair joins it to the fixed cloud: the solve could not attach it, and it fits "
                                     "the block where the run found it, so it stays there."
                                   : "Suspect where the solve laid it: it fits the block where the run found it, so it "
                                     "goes back there.")
                << label;
        } else {
            EXPECT_GT(offTruth(2), 1.0) << label;
        }
        if (!c.backAtStart && !c.parked) {
            EXPECT_NEAR(slot(2).pose[12], 60, 1e-9) << label << ": left where it was laid";
        }
    }
}

// The placed block of a solve: the fixed cloud's cluster, or, when the solve joined no cloud to the fixed one, its
// largest cluster; none while the fixed cloud is unconnected or unseen.
TEST(BatchPlacedBlock, IsTheFixedCloudsClusterOrTheLargestWhenNoCloudIsJoinedToIt)
{
    struct Case {
        const char* what;
        CloudMap<std::int32_t> states;  // cloud 1 is the fixed one
        std::int32_t block;
    };
    const Case cases[] = {
        {"joined to others", {{1, 1 + 16}, {2, 2 + 16}, {3, 1}, {4, 2}, {5, 2}}, 1},
        {"alone beside two clusters", {{1, 1}, {2, 1 + 16}, {3, 2 + 16}, {4, 1 + 32}, {5, 2 + 32}, {6, 2 + 32}}, 2},
        {"alone beside two of a size", {{1, 1 + 32}, {2, 1}, {3, 2}, {4, 1 + 16}, {5, 2 + 16}}, 0},
        {"alone, the others unconnected", {{1, 1}, {2, 3}, {3, 3}}, 0},
        {"unconnected", {{1, 3}, {2, 1}, {3, 2}}, -1},
        {"unseen", {{2, 1}, {3, 2}}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(placedBlockCluster(c.states, 1), c.block) << c.what;
}

// After a global search whose solve joined no pair to the fixed cloud, the two scans it solved together (held
// where their hub stands, 60 m off the fixed cloud) are the block: it is laid onto where the run found its clouds
// by one move (each start 0.1 m off the other's along their line: the block between them, neither on its own), as
// one undo step of the run, and its clouds read as solved there; neither goes back to its start alone nor is
// parked; the fixed cloud stays where it is.
TEST_F(Batch, AfterAGlobalSearchThatJoinedNoCloudToTheFixedOneTheBlockIsLaidOntoItsStartsByOneMove)
{
    const std::array<std::array<double, 3>, 3> scanners{{{0, 0, 1.5}, {1.5, -1, 1.5}, {2, -1, 1.5}}};
    PoseMatrix carried = kIdentityPose;
    carried[12] = 60;
    for (std::uint32_t k = 0; k < 3; ++k) {
        list->addLoadedCloud(test::roomCloud(k + 1, 0, 0, 0), "/job/scan_" + std::to_string(k + 1) + ".las");
        CloudSlot& s = list->clouds.back();
        s.locked = false;
        reg().stations[s.id] = scanners[k];
        reg().pairingPoses[s.id] = s.pose;
        if (k == 0) continue;
        ASSERT_TRUE(s.setPoseMatrix(carried));
        list->applyCloudTransform(int(k), false);
    }
    RegPair p;
    p.A = slot(1).id;
    p.B = slot(2).id;
    p.status = kPairPose;
    p.used = true;
    reg().pairs = {p};
    reg().fixedCloudId = slot(0).id;
    reg().settings.freeSpaceGate = true;
    reg().cloudSolveState = {{slot(0).id, 1}, {slot(1).id, 1 + 16}, {slot(2).id, 2 + 16}};
    PoseMatrix startOne = kIdentityPose, startTwo = kIdentityPose;
    startOne[12] = 0.1;
    startTwo[12] = -0.1;
    reg().globalJob.scanIds = {slot(0).id, slot(1).id, slot(2).id};
    reg().globalJob.posesAtStart = {kIdentityPose, startOne, startTwo};
    reg().globalNote.clear();
    reg().runUndoGroup = ++list->undoGroupCounter;
    const std::int32_t runGroup = reg().runUndoGroup;
    const std::size_t steps = app->document.history.undoStack.size();
    reg().batchSolveStep();
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(offTruth(i), 1e-6) << i;
        EXPECT_NEAR(slot(i).pose[12], 0, 1e-6) << i;
    }
    const auto& undo = app->document.history.undoStack;
    ASSERT_EQ(undo.size(), steps + 2) << reg().globalNote;
    for (std::size_t k = steps; k < undo.size(); ++k) EXPECT_EQ(undo[k].group, runGroup) << undo[k].label;
    EXPECT_EQ(reg().solveStateHere(slot(1).id), 1 + 16);
    EXPECT_EQ(reg().solveStateHere(slot(2).id), 2 + 16);
    EXPECT_EQ(reg().solveStateHere(slot(0).id), 1);
    EXPECT_EQ(reg().globalNote, " 1 bundle link made.");
    reg().runUndoGroup = 0;
    ASSERT_TRUE(app->commands.undoRedo(true));
    for (int i = 1; i < 3; ++i) EXPECT_NEAR(slot(i).pose[12], 60, 1e-9) << "one undo takes the block back " << i;
}

// After a global search whose passes joined no pair to the fixed cloud, the two scans they solved together
// (carried 60 m and 1.5 degrees off by their hub) are laid onto their starts, a few centimetres off, and the
// fixed cloud is registered from where it stays to them with the pairs found where they stand, found as a stage
// of the run while the frames go on: all three end solved where they belong, every move in the run's one change.
// With every job of the pool taken when the stage has sampled its clouds, its frames wait for a job (no frame
// scores the pairs itself) and the run then ends where it ends without the wait. Cancelled during that stage, or
// with the job's thread refused, the run ends without the fixed cloud's pairs: no pair joins the two to it, so
// they end not connected at their starts, not solved.
TEST_F(Batch, AfterAGlobalSearchThatJoinedNoCloudToTheFixedOneTheFixedCloudIsRegisteredToTheBlockLaidAroundIt)
{
    enum class During { nothing, cancel, poolBusy, threadRefused };
    const struct {
        const char* what;
        During during;
    } cases[] = {{"run to its end", During::nothing},
                 {"cancelled while the pairs are found", During::cancel},
                 {"the pool busy when the pairs are to be scored", During::poolBusy},
                 {"the job's thread refused", During::threadRefused}};
    std::vector<PoseMatrix> ranToItsEnd;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool cancel = c.during == During::cancel, refused = c.during == During::threadRefused;
        list->clouds.clear();
        list->cloudLinks.clear();
        const RunStart run = startPassesWithTwoScansSolvedOffTheFixedOne(0, 60);
        while (reg().batchBusy && !reg().whereTheyStand.running()) {
            reg().batchPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(reg().whereTheyStand.running()) << reg().globalNote;
        EXPECT_TRUE(reg().batchBusy);
        EXPECT_EQ(reg().globalState, 3);
        EXPECT_EQ(reg().runUndoGroup, run.group);
        std::vector<JobProgressEntry> progress;
        reg().listProgress(progress);
        ASSERT_EQ(progress.size(), 1u);
        EXPECT_EQ(progress[0].detail.rfind("pairs where they stand: ", 0), 0u) << progress[0].detail;
        if (cancel) reg().cancelBatch();
        std::atomic<bool> released{false};
        if (c.during == During::poolBusy) {
            for (auto& job : reg().pool)
                ASSERT_TRUE(job->startWork([&released](const std::atomic<std::uint8_t>& jobCancel) {
                    while (!released.load() && !jobCancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }));
            // A frame a cloud samples it, and the frames after wait for a job.
            for (std::size_t frame = 0; frame < reg().whereTheyStand.batch.size() + 5; ++frame) reg().batchPump();
            EXPECT_TRUE(reg().whereTheyStand.running()) << "a frame scored the pairs itself";
            EXPECT_EQ(reg().pairs.size(), 1u);
            released.store(true);
        }
        {
            std::optional<ThreadStartFailureScope> refusal;
            if (refused) refusal.emplace(1);  // the stage's job, the next thread to start
            runToTheEnd();
        }
        EXPECT_FALSE(reg().whereTheyStand.running());
        EXPECT_EQ(reg().globalState, 0);
        EXPECT_EQ(reg().runUndoGroup, 0);
        if (cancel || refused) {
            EXPECT_EQ(reg().pairs.size(), 1u) << "no pair listed without the stage's job";
            for (int i = 1; i < 3; ++i) EXPECT_EQ(reg().solveStateHere(slot(i).id) & 15, 3) << i;
            EXPECT_NEAR(slot(1).pose[12], 0.04, 1e-6) << "kept at its start";
            EXPECT_NEAR(slot(2).pose[12], -0.03, 1e-6) << "kept at its start";
        } else {
            for (int i = 0; i < 3; ++i)
                EXPECT_LT(offTruth(i), 0.01) << i << ": " << reg().globalNote << " " << reg().solveNote;
            EXPECT_EQ(reg().solveStateHere(slot(0).id) & 15, 1);
            for (int i = 1; i < 3; ++i) EXPECT_EQ(reg().solveStateHere(slot(i).id) & 15, 2) << i;
            std::vector<PoseMatrix> poses;
            for (const CloudSlot& s : list->clouds) poses.push_back(s.pose);
            if (c.during == During::nothing) ranToItsEnd = poses;
            else EXPECT_EQ(poses, ranToItsEnd) << "the wait changes nothing of the run";
        }
        EXPECT_NEAR(slot(0).pose[12], 0, 1e-12) << "the fixed cloud stays";
        expectEveryMoveInTheRunsGroup(run);
    }
}

// The same run cancelled later: during the search's passes, during the finer fit after them, or during the passes
// that register the two from where they stand. Whenever the cancel comes, the run ends as a tie that found no pair:
// the two are not connected at their starts (their cluster number kept), not solved, every move in the run's one
// change, and one undo takes the whole run back.
TEST_F(Batch, AGlobalRegisterCancelledLateLeavesTheCloudsNoPairJoinsToTheFixedCloudNotConnected)
{
    enum class During { searchPasses, finerFit, passesWhereTheyStand };
    const struct {
        const char* what;
        During during;
    } cases[] = {{"cancelled during the search's passes", During::searchPasses},
                 {"cancelled during the finer fit", During::finerFit},
                 {"cancelled during the passes from where they stand", During::passesWhereTheyStand}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list->clouds.clear();
        list->cloudLinks.clear();
        const RunStart run = startPassesWithTwoScansSolvedOffTheFixedOne(0, 60);
        const auto reached = [&] {
            const bool passing = reg().batchBusy && !reg().finerFit.running() && !reg().whereTheyStand.running();
            switch (c.during) {
            case During::searchPasses: return passing && reg().globalState == 2;
            case During::finerFit: return reg().finerFit.running();
            case During::passesWhereTheyStand: return passing && reg().globalState == 3;
            }
            return false;
        };
        reg().batchPump();
        while (reg().batchBusy && !reached()) {
            reg().batchPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(reached()) << reg().globalNote;
        reg().cancelBatch();
        runToTheEnd();
        EXPECT_EQ(reg().globalState, 0);
        EXPECT_EQ(reg().runUndoGroup, 0);
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(reg().solveStateHere(slot(i).id) & 15, 3) << i << ": " << reg().globalNote;
            EXPECT_EQ(reg().solveStateHere(slot(i).id) >> 4, 1) << i << ": its cluster";
        }
        EXPECT_NE(reg().globalNote.find("No pair joins the fixed cloud scan_1.las to the others: 2 clouds not connected"),
                  std::string::npos)
            << reg().globalNote;
        EXPECT_NEAR(slot(1).pose[12], 0.04, 1e-6) << "kept at its start";
        EXPECT_NEAR(slot(2).pose[12], -0.03, 1e-6) << "kept at its start";
        EXPECT_NEAR(slot(0).pose[12], 0, 1e-12) << "the fixed cloud stays";
        expectEveryMoveInTheRunsGroup(run);
        EXPECT_TRUE(app->commands.undoRedo(true));
        for (int i = 1; i < 3; ++i) {
            EXPECT_NEAR(slot(i).pose[12], 60, 1e-9) << i << ": one undo takes the run back";
            EXPECT_NE(reg().solveStateHere(slot(i).id) & 15, 2) << i << ": not called solved there";
        }
    }
}

// After a global search whose solve joined no pair to the fixed cloud (a scan of another place, 60 m off), two
// scans of the room solved together and held at their hub half a metre and 1.5 degrees off, found a few
// centimetres apart: the block is laid onto their starts, and at the run's end its clouds, which no pair joins to
// the fixed cloud, are not connected (their cluster number kept), not solved, in the report too, and the note
// says so; no scanner of the fixed cloud's block sees their starts, so they stay where they were laid. The fixed
// cloud stays, and every move is in the run's one change.
TEST_F(Batch, AfterAGlobalSearchAClusterNoPairJoinsToTheFixedCloudIsNotConnected)
{
    const RunStart run = startPassesWithTwoScansSolvedOffTheFixedOne(60, 0.5);
    runToTheEnd();
    EXPECT_EQ(reg().globalState, 0);
    EXPECT_EQ(reg().solveStateHere(slot(0).id), 1);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(reg().solveStateHere(slot(i).id) & 15, 3) << i << ": " << reg().globalNote << " " << reg().solveNote;
        EXPECT_EQ(reg().solveStateHere(slot(i).id) >> 4, 1) << i << ": its cluster";
    }
    const std::vector<test::ReportCloudRow> rows = test::reportRows(reg(), dir.path() / "report.csv");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].state, "unconnected");
    EXPECT_EQ(rows[2].state, "unconnected");
    EXPECT_NE(reg().globalNote.find("No pair joins the fixed cloud scan_1.las to the others: 2 clouds not connected."),
              std::string::npos)
        << reg().globalNote;
    EXPECT_NEAR(slot(1).pose[12], 0.005, 0.01) << "laid onto the starts";
    EXPECT_NEAR(slot(0).pose[12], 0, 1e-12) << "the fixed cloud stays";
    expectEveryMoveInTheRunsGroup(run);
}

// At a Global register's end the clouds of a cluster no pair joins to the fixed cloud are not connected, and the
// note says whom no pair joins: where the fixed cloud has a pair of its own, how many clouds are cut off from it;
// where it has none (a station that sees nothing the others see), the fixed cloud itself, by name, while the
// others stay joined among themselves.
TEST_F(Batch, TheNoteOfClustersNoPairJoinsNamesTheFixedCloudWhereItIsTheOneNoPairJoins)
{
    const struct {
        const char* what;
        bool fixedHasAPartner;
        const char* note;
    } cases[] = {
        {"the fixed cloud paired", true, "  No pair joins 2 clouds to the fixed cloud: not connected."},
        {"the fixed cloud alone", false, "  No pair joins the fixed cloud scan_1.las to the others: 2 clouds not connected."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list->clouds.clear();
        for (std::uint32_t k = 0; k < 4; ++k) openScan(k + 1, test::roomCloud(k + 1, 0, 0, 0), {0, 0, 1.5});
        reg().fixedCloudId = slot(0).id;
        reg().globalNote.clear();
        // Cluster 0 the fixed cloud's (with its partner, or alone); cluster 1 two clouds held at their hub.
        reg().cloudSolveState = {{slot(0).id, 1}, {slot(2).id, 1 + 16}, {slot(3).id, 2 + 16}};
        if (c.fixedHasAPartner)
            reg().cloudSolveState[slot(1).id] = 2;
        else
            reg().cloudSolveState[slot(1).id] = 3;  // loose: no pair at all
        EXPECT_EQ(reg().unreachedClustersNotConnected(), 2);
        EXPECT_EQ(reg().globalNote, c.note);
        EXPECT_EQ(reg().cloudSolveState.at(slot(2).id), 3 + 16);
        EXPECT_EQ(reg().cloudSolveState.at(slot(3).id), 3 + 16);
        EXPECT_EQ(reg().cloudSolveState.at(slot(1).id), c.fixedHasAPartner ? 2 : 3) << "the fixed cloud's partner stays solved";
    }
}

// After a global search, two scans of the room placed as the block and a third the search's solve carried 60 m
// off, where its pairs fail: found a few centimetres and a degree off where it belongs, it goes back there and
// is registered from there as Register and solve would, with the pairs Register and solve finds there when the
// search listed none of its own, and ends solved where it belongs, every move in the run's one undo group; found
// turned a quarter turn, it is parked beside the block and nothing registers it again.
TEST_F(Batch, AfterAGlobalSearchACloudItsPassesLeftOffTheBlockIsRegisteredFromAStartThatFitsIt)
{
    struct Case {
        const char* label;
        bool startFits, thirdListed;  // the search listed the third cloud's pairs
    };
    for (const Case& c : {Case{"found where it fits", true, true}, Case{"found turned a quarter turn", false, true},
                          Case{"found where it fits, none of its pairs listed", true, false}}) {
        SCOPED_TRACE(c.label);
        const bool startFits = c.startFits;
        list->clouds.clear();
        list->cloudLinks.clear();
        reg().pairs.clear();
        // The third scan's points carry its error (where it was found), its pose is the identity.
        const double yawDeg = 0.8, dx = 0.08, dy = -0.06, yaw = yawDeg * M_PI / 180;
        const std::array<std::array<double, 3>, 3> scanners{
            {{0, 0, 1.5}, {1.5, -1, 1.5}, {2 * std::cos(yaw) + std::sin(yaw) + dx, 2 * std::sin(yaw) - std::cos(yaw) + dy, 1.5}}};
        for (std::uint32_t k = 0; k < 3; ++k)
            openScan(k + 1, k < 2 ? test::roomCloud(k + 1, 0, 0, 0) : test::roomCloud(3, yawDeg, dx, dy), scanners[k]);
        reg().fixedCloudId = slot(0).id;
        reg().settings.freeSpaceGate = true;
        reg().settings.stationSeparation = 0;
        const PoseMatrix start = startFits ? kIdentityPose : quarterTurnAbout(scanners[2]);
        PoseMatrix carried = kIdentityPose;
        carried[12] = 60;
        ASSERT_TRUE(slot(2).setPoseMatrix(carried));
        list->applyCloudTransform(2, false);
        for (const auto& [a, b] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
            if (b == 2 && !c.thirdListed) continue;
            listPair(a, b);
        }
        // The search's solve placed all three together; its passes now run.
        reg().blockPlaced = true;
        reg().cloudSolveState = {{slot(0).id, 1}, {slot(1).id, 2}, {slot(2).id, 2}};
        const RunStart run = startTheSearchsPasses({kIdentityPose, kIdentityPose, start});
        runToTheEnd();
        EXPECT_EQ(reg().globalState, 0);
        const std::int32_t state = reg().solveStateHere(slot(2).id);
        if (startFits) {
            EXPECT_LT(offTruth(2), 0.01);
            EXPECT_EQ(state & 15, 2) << "solved where it belongs";
            EXPECT_NE(reg().globalNote.find("1 cloud(s) the passes could not place for sure registered again from "
                                            "where the run found them."),
                      std::string::npos)
                << reg().globalNote;
        } else {
            EXPECT_GT(offTruth(2), 1.0);
            EXPECT_NE(reg().globalNote.find("parked beside"), std::string::npos) << reg().globalNote;
            EXPECT_EQ(reg().globalNote.find("registered again"), std::string::npos) << reg().globalNote;
        }
        expectEveryMoveInTheRunsGroup(run);
    }
}

// After a global search, two scans of the room placed as the block and two more found where they belong, joined
// to each other but by no pair to the block (their pairs with it refused by hand): the solve holds them at a hub
// of their own, and their places fit the block. The run leaves them there, not connected, with the note's
// reason in the Clouds table's hover, in the note and on the status line, and "unconnected" in the report; one
// undo takes the run back whole.
TEST_F(Batch, AfterAGlobalSearchCloudsNoPairJoinsToTheBlockStayWhereTheyWereFoundNotConnectedWithTheirReason)
{
    const std::array<std::array<double, 3>, 4> scanners{{{0, 0, 1.5}, {1.5, -1, 1.5}, {2, -1, 1.5}, {-1, 1, 1.5}}};
    for (std::uint32_t k = 0; k < 4; ++k) openScan(k + 1, test::roomCloud(k + 1, 0, 0, 0), scanners[k]);
    reg().fixedCloudId = slot(0).id;
    reg().settings.freeSpaceGate = true;
    reg().settings.stationSeparation = 0;
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) {
            RegPair& p = listPair(a, b);
            if (a < 2 && b >= 2) p.useOverride = 0, p.status = kPairFailed;  // refused by hand: never registered
        }
    reg().blockPlaced = true;
    reg().cloudSolveState = {{slot(0).id, 1}, {slot(1).id, 2}, {slot(2).id, 1 + 16}, {slot(3).id, 2 + 16}};
    std::vector<PoseMatrix> opened;
    for (const CloudSlot& c : list->clouds) opened.push_back(c.pose);
    const RunStart run = startTheSearchsPasses(std::vector<PoseMatrix>(4, kIdentityPose));
    runToTheEnd();
    ASSERT_EQ(reg().globalState, 0);
    EXPECT_EQ(reg().solveStateHere(slot(1).id) & 15, 2) << reg().solveNote;
    const std::string kept = "2 cloud(s) the solve could not attach fit the block where the run found them: they stay "
                             "there, not connected.";
    EXPECT_NE(reg().globalNote.find(kept), std::string::npos) << reg().globalNote;
    const std::string named = "  Left where the run found them, not connected (the Clouds table says why): " +
                              slot(2).name + ", " + slot(3).name + ".";
    EXPECT_NE(reg().solveNote.find(named), std::string::npos) << reg().solveNote;
    EXPECT_NE(app->shared.statusText().find(named), std::string::npos) << app->shared.statusText();
    EXPECT_NE(reg().solveNote.find("(1 fixed, 2 not connected)"), std::string::npos)
        << "the hub no longer counted fixed: " << reg().solveNote;
    const std::vector<test::ReportCloudRow> rows = test::reportRows(reg(), dir.path() / "report.csv");
    ASSERT_EQ(rows.size(), 4u);
    for (int i = 2; i < 4; ++i) {
        EXPECT_TRUE(poseUnchanged(slot(i).pose, opened[std::size_t(i)])) << i << ": nothing moved that the run cannot place";
        EXPECT_EQ(reg().solveStateHere(slot(i).id) & 15, 3) << i << ": not connected: " << reg().globalNote;
        EXPECT_EQ(reg().solveStateReason(slot(i).id),
                  "No pair joins it to the fixed cloud: the solve could not attach it, and it fits the block where the "
                  "run found it, so it stays there.")
            << i;
        EXPECT_EQ(rows[std::size_t(i)].state, "unconnected") << i;
    }
    expectEveryMoveInTheRunsGroup(run);
    ASSERT_TRUE(app->commands.undoRedo(true));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(poseUnchanged(slot(i).pose, opened[std::size_t(i)])) << i << ": one undo takes the run back whole";
}

// After a global search, the block of two scans of the room and a cluster of two others that the fixed cloud
// does not reach, held at its hub, parked beside the block: the hub no longer stands where the solve pinned it and
// reads as not placed, in the report too; the note names both parked clouds and why; the fixed cloud stays fixed.
TEST_F(Batch, AfterAGlobalSearchTheHubOfAParkedClusterReadsAsNotPlaced)
{
    const std::array<double, 3> scanners[] = {{0, 0, 1.5}, {1.5, -1, 1.5}, {2, -1, 1.5}, {-1, 1, 1.5}};
    for (std::uint32_t k = 0; k < 4; ++k) openScan(k + 1, test::roomCloud(k + 1, 0, 0, 0), scanners[k]);
    reg().fixedCloudId = slot(0).id;
    reg().settings.freeSpaceGate = true;
    // The cluster was found turned a quarter turn: its start does not fit the block.
    reg().globalJob.scanIds = {slot(0).id, slot(1).id, slot(2).id, slot(3).id};
    reg().globalJob.posesAtStart = {kIdentityPose, kIdentityPose, quarterTurnAbout(scanners[2]), quarterTurnAbout(scanners[3])};
    for (int i = 2; i < 4; ++i) {
        ASSERT_TRUE(slot(i).setPoseMatrix(reg().globalJob.posesAtStart[std::size_t(i)]));
        list->applyCloudTransform(i, false);
    }
    reg().cloudSolveState = {{slot(0).id, 1}, {slot(1).id, 2}, {slot(2).id, 1 + 16}, {slot(3).id, 2 + 16}};
    StartPoses solved;
    for (const CloudSlot& s : list->clouds) solved.take(*list, s.id);
    jobRecords(reg()).solvedPlaces.assign(1, solved);
    ASSERT_EQ(reg().solveStateHere(slot(2).id), 1 + 16) << "held where the solve pinned it";
    reg().batchSolveStep();
    ASSERT_NE(reg().globalNote.find("2 cloud(s) the solve could not attach were parked beside"), std::string::npos)
        << reg().globalNote;
    EXPECT_NE(reg().globalNote.find("  Parked, as no pair joins them to the fixed cloud: " + slot(2).name + ", " +
                                    slot(3).name + "."),
              std::string::npos)
        << "the parked clouds named with their reason: " << reg().globalNote;
    EXPECT_EQ(reg().solveStateHere(slot(0).id), 1);
    EXPECT_EQ(reg().solveStateHere(slot(2).id), -1);
    const std::vector<test::ReportCloudRow> rows = test::reportRows(reg(), dir.path() / "report.csv");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].state, "fixed");
    EXPECT_EQ(rows[2].state, "-") << "the parked hub";
    EXPECT_EQ(rows[3].state, "-");
}

// After a global search's passes, two scans of the room placed as the block and a fourth they laid 60 m off, where
// the landed check found it suspect, found half a metre and four degrees off where it belongs (a start that
// breaks the block's free space, within the pairs' capture range); with or without a third the passes could not
// attach, sent back to a start that fits. The suspect one is registered from its start (with the third), and
// both end solved where they belong, in the run's undo group; one found suspect only for its pairs pinning it too
// loosely lies where its pairs put it and stays there, and so does one found with its scanner on the fixed
// cloud's, as scans written each in its own scanner's frame start: no pair finds its overlap from there.
TEST_F(Batch, AfterAGlobalSearchASuspectLaidOffTheBlockIsRegisteredFromItsStartWithTheCloudsSentBack)
{
    struct Case {
        const char* label;
        bool thirdSentBack, pinnedOnly;
        bool startOnTheFixedScanner;  // its scanner found where the fixed cloud's stood
        bool registered;
    };
    for (const Case& c : {Case{"the third sent back", true, false, false, true},
                          Case{"nothing sent back", false, false, false, true},
                          Case{"pinned too loosely only", false, true, false, false},
                          Case{"found on the fixed cloud's scanner", false, false, true, false}}) {
        SCOPED_TRACE(c.label);
        const bool thirdSentBack = c.thirdSentBack;
        list->clouds.clear();
        list->cloudLinks.clear();
        reg().pairs.clear();
        reg().cloudSolveState.clear();
        // Each scan's points carry its error (where it was found); every pose is the identity.
        struct Found {
            double yawDeg, dx, dy;
        };
        const Found found[] = {{0, 0, 0}, {0, 0, 0}, {0.8, 0.08, -0.06}, {4, 0.5, 0.4}};
        const std::array<double, 3> scanners[] = {{0, 0, 1.5}, {1.5, -1, 1.5}, {2, -1, 1.5}, {-1, 1, 1.5}};
        for (std::uint32_t k = 0; k < 4; ++k) {
            const Found& f = found[k];
            const double a = f.yawDeg * M_PI / 180, x = scanners[k][0], y = scanners[k][1];
            openScan(k + 1, test::roomCloud(k + 1, f.yawDeg, f.dx, f.dy),
                     {x * std::cos(a) - y * std::sin(a) + f.dx, x * std::sin(a) + y * std::cos(a) + f.dy, 1.5});
        }
        reg().fixedCloudId = slot(0).id;
        reg().settings.freeSpaceGate = true;
        reg().settings.stationSeparation = 0;
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b) listPair(a, b);
        // The block's pair registered and solved.
        reg().pairs.resize(1);
        reg().passCounter = reg().settings.passCount();
        reg().resetBatchPairs();
        runToTheEnd();
        ASSERT_TRUE(reg().pairAccepted(reg().pairs[0]));
        for (int a = 0; a < 4; ++a)
            for (int b = std::max(a + 1, 2); b < 4; ++b) {
                RegPair p;
                p.A = slot(a).id;
                p.B = slot(b).id;
                p.station_dist_m = 2;
                reg().pairs.push_back(p);
            }
        // The run's solve carried the fourth (and the third, when it is sent back) 60 m off.
        PoseMatrix carried = kIdentityPose;
        carried[12] = 60;
        for (int i = thirdSentBack ? 2 : 3; i < 4; ++i) {
            ASSERT_TRUE(slot(i).setPoseMatrix(carried));
            list->applyCloudTransform(i, false);
        }
        reg().blockPlaced = true;
        reg().cloudSolveState = {{slot(0).id, 1}, {slot(1).id, 2}, {slot(2).id, thirdSentBack ? 3 : 2}, {slot(3).id, 4}};
        reg().suspectForPinningOnly.clear();
        if (c.pinnedOnly) reg().suspectForPinningOnly.insert(slot(3).id);
        reg().globalJob.scanIds = {slot(0).id, slot(1).id, slot(2).id, slot(3).id};
        PoseMatrix start = kIdentityPose;
        if (c.startOnTheFixedScanner) {
            start[12] = -reg().stations[slot(3).id][0];
            start[13] = -reg().stations[slot(3).id][1];
        }
        reg().globalJob.posesAtStart = {kIdentityPose, kIdentityPose, kIdentityPose, start};
        reg().runUndoGroup = ++list->undoGroupCounter;
        const std::int32_t runGroup = reg().runUndoGroup;
        const std::size_t steps = app->document.history.undoStack.size();
        reg().batchSolveStep();
        EXPECT_NEAR(slot(3).pose[12], 60, 1e-9) << "its start breaks the block's free space";
        ASSERT_EQ(reg().registerFromWhereTheRunFoundThem(), c.registered);
        runToTheEnd();
        if (c.registered) {
            for (int i = thirdSentBack ? 2 : 3; i < 4; ++i) {
                EXPECT_LT(offTruth(i), 0.01) << i;
                EXPECT_EQ(reg().solveStateHere(slot(i).id) & 15, 2) << i << ": solved where it belongs";
            }
            const auto& undo = app->document.history.undoStack;
            for (std::size_t k = steps; k < undo.size(); ++k) EXPECT_EQ(undo[k].group, runGroup) << undo[k].label;
        } else {
            EXPECT_NEAR(slot(3).pose[12], 60, 1e-9) << "left where it was laid";
        }
    }
}

// After a global search's passes, two scans of the room placed as the block and a third they laid 60 m off on
// look-alike pairs, found suspect there; it was found four degrees and half a metre off where it belongs. It goes
// back to that start, where the block laid since stands too far from it for the pair finder's scoring there to
// see any overlap (here: its minimum overlap out of reach). With the pair Find pairs found at the run's start
// joining it to the second scan, it is registered from its start as Register and solve registers it, and ends
// solved where it belongs; with none found there, no pair joins it and it stays at its start, not solved.
TEST_F(Batch, AfterAGlobalSearchACloudBackAtItsStartIsRegisteredWithThePairsFoundThereWhenTheRunBegan)
{
    const RegSettings settings = reg().settings;
    for (const bool foundAtTheStart : {true, false}) {
        SCOPED_TRACE(foundAtTheStart ? "its pair found at the run's start" : "no pair found at the run's start");
        list->clouds.clear();
        list->cloudLinks.clear();
        reg().pairs.clear();
        reg().cloudSolveState.clear();
        reg().settings = settings;
        // Each scan's points carry its error (where it was found); every pose is the identity.
        const std::array<double, 3> found[] = {{0, 0, 0}, {0, 0, 0}, {4, 0.5, 0.4}};  // yaw degrees, dx, dy
        const std::array<double, 3> scanners[] = {{0, 0, 1.5}, {1.5, -1, 1.5}, {-1, 1, 1.5}};
        for (std::uint32_t k = 0; k < 3; ++k) {
            const double a = found[k][0] * M_PI / 180, x = scanners[k][0], y = scanners[k][1];
            openScan(k + 1, test::roomCloud(k + 1, found[k][0], found[k][1], found[k][2]),
                     {x * std::cos(a) - y * std::sin(a) + found[k][1], x * std::sin(a) + y * std::cos(a) + found[k][2], 1.5});
        }
        reg().fixedCloudId = slot(0).id;
        reg().settings.freeSpaceGate = true;
        reg().settings.stationSeparation = 0;
        // The block's pair registered and solved.
        listPair(0, 1);
        reg().passCounter = reg().settings.passCount();
        reg().resetBatchPairs();
        runToTheEnd();
        ASSERT_TRUE(reg().pairAccepted(reg().pairs[0]));
        PoseMatrix carried = kIdentityPose;
        carried[12] = 60;
        ASSERT_TRUE(slot(2).setPoseMatrix(carried));
        list->applyCloudTransform(2, false);
        reg().blockPlaced = true;
        reg().cloudSolveState = {{slot(0).id, 1}, {slot(1).id, 2}, {slot(2).id, 4}};
        reg().suspectForPinningOnly.clear();
        reg().globalJob.scanIds = {slot(0).id, slot(1).id, slot(2).id};
        reg().globalJob.posesAtStart = {kIdentityPose, kIdentityPose, kIdentityPose};
        reg().globalJob.pairsAtStart.clear();
        if (foundAtTheStart) {
            RegPair p;
            p.A = slot(1).id;
            p.B = slot(2).id;
            p.overlap = 0.4;
            p.station_dist_m = 2.5;
            reg().globalJob.pairsAtStart.push_back(p);
        }
        reg().runUndoGroup = ++list->undoGroupCounter;
        reg().batchSolveStep();
        reg().settings.minOverlap = 1.0f;  // where they stand, the scoring lists no pair
        ASSERT_TRUE(reg().registerFromWhereTheRunFoundThem());
        runToTheEnd();
        if (foundAtTheStart) {
            EXPECT_LT(offTruth(2), 0.01) << reg().globalNote << " " << reg().solveNote;
            EXPECT_EQ(reg().solveStateHere(slot(2).id) & 15, 2) << "solved where it belongs";
        } else {
            EXPECT_NEAR(slot(2).pose[12], 0, 1e-9) << "at its start";
            EXPECT_NE(reg().solveStateHere(slot(2).id) & 15, 2) << "not solved";
        }
    }
}

// After a global search the clouds the solve could not place stand where they were scanned: in a job written in
// scanner-local frames that is on the fixed cloud's own station, so a true pose landing there looked like a twin.
// Their stations are no landing places then (nor those of another cluster); without a global search they are.
TEST_F(Batch, AfterAGlobalSearchATwinIsMeasuredOnlyAgainstTheStationsSolvedWithCloudA)
{
    openRooms();
    const std::uint64_t a = slot(0).id, b = slot(1).id, unplaced = slot(2).id;
    const std::array<double, 3> stationB{1.0, 1.0, 1.5};
    reg().stations = {{a, {6.0, 1.0, 1.5}}, {b, stationB}, {unplaced, stationB}};
    for (int i = 0; i < 3; ++i) reg().pairingPoses[slot(i).id] = slot(i).pose;
    RegPair pair;
    pair.A = a;
    pair.B = b;
    pair.foundPose = multiplyPoses(inversePose(slot(0).pose), slot(1).pose);
    struct Case {
        bool blockPlaced;
        std::int32_t unplacedState;
        bool landsOnTheUnplacedOne;
    };
    for (const Case c : {Case{true, 3, false}, Case{true, 2 + 16, false}, Case{true, 2, true}, Case{false, 3, true}}) {
        reg().blockPlaced = c.blockPlaced;
        reg().cloudSolveState = {{a, 1}, {b, 2}, {unplaced, c.unplacedState}};
        reg().pairs = {pair};
        reg().resetBatchPairs();
        runToTheEnd();
        const RegPair& got = reg().pairs[0];
        ASSERT_EQ(got.status, kPairPose) << got.result.error;
        if (c.landsOnTheUnplacedOne)
            EXPECT_LT(got.land_m, 1.0) << c.blockPlaced << " " << c.unplacedState;
        else
            EXPECT_GT(got.land_m, 4.0) << c.blockPlaced << " " << c.unplacedState << ": only A's station counts";
    }
}

// Two scans without station records, the second laid over the first's room: a second scan of that room (its
// cabinet where the first saw it), or the look-alike room next door, whose walls fit as well but whose cabinet
// stands where the first scanner saw empty space. Register and solve measures each pair's free space from the
// scanners Find pairs estimated, as from recorded ones, so the look-alike fit meets the free-space gate.
TEST_F(Batch, APairOfScansWithoutStationRecordsThatPutsWallsInTheOtherScannersFreeSpaceIsRefused)
{
    const test::Box shell{{-5, -3, 0}, {5, 4, 3}};
    const test::Box cabinet{{-4, -2.5, 0}, {0, -1.5, 2.5}, 0x3F & ~0x10};
    const test::Box partition{{2, 0, 0}, {3, 3.5, 2.5}, 0x3F & ~0x10};
    struct Case {
        const char* label;
        test::Box furniture;  // of the second scan's room
        bool accepted;
    };
    for (const Case& c : {Case{"the same room", cabinet, true}, Case{"the room next door", partition, false}}) {
        SCOPED_TRACE(c.label);
        list->clouds.clear();
        reg().pairs.clear();
        list->addLoadedCloud(test::cloudOf(test::sampleBoxes({shell, cabinet}, 0.06, 1)), "/job/scan_1.las");
        list->addLoadedCloud(test::cloudOf(test::sampleBoxes({shell, c.furniture}, 0.06, 2)), "/job/scan_2.las");
        const std::array<std::array<double, 3>, 2> scanners{{{0, 0.5, 1.5}, {1.5, -1, 1.5}}};
        for (int i = 0; i < 2; ++i) {
            slot(i).locked = false;
            reg().stations[slot(i).id] = scanners[std::size_t(i)];
            reg().pairingPoses[slot(i).id] = slot(i).pose;
        }
        reg().fixedCloudId = slot(0).id;
        RegPair pair;
        pair.A = slot(0).id;
        pair.B = slot(1).id;
        pair.station_dist_m = 2.1;
        reg().pairs = {pair};
        reg().registerAndSolve();
        runToTheEnd();
        const RegPair& got = reg().pairs[0];
        ASSERT_EQ(got.status, kPairPose) << got.result.error;
        const double smaller = std::min(got.result.violationInReference, got.result.violationInMoving);
        EXPECT_GE(smaller, 0) << "free space measured";
        if (c.accepted)
            EXPECT_LT(std::max(got.result.violationInReference, got.result.violationInMoving), 0.01);
        else
            EXPECT_GT(smaller, 0.05) << "each scan's furniture stands in the other's free space";
        EXPECT_EQ(reg().pairAccepted(got), c.accepted);
    }
}

// Scans written without a station record: Find pairs puts each station where its scanner stood (not on the floor
// below it), within the scan's point spacing of 1.5 cm, for the pairs, the free-space checks and the block.
TEST_F(Batch, FindPairsPutsTheStationOfAScanWithoutARecordWhereItsScannerStood)
{
    ScanJobParams params;
    params.roomsX = 2;
    params.roomsY = 1;
    params.pointsPerScan = 100000;
    params.stationsOutside = false;
    params.outputFrame = 2;
    params.writeReference = false;
    params.writeObj = false;
    const std::filesystem::path job = dir / "job";
    std::vector<std::string> files;
    ASSERT_NO_FATAL_FAILURE(test::writeJobScans(job, params, files));
    const std::vector<test::ScanJobRow> rows = test::readScanJobRows(job);
    ASSERT_EQ(rows.size(), files.size());
    ASSERT_GE(files.size(), 3u);
    ASSERT_TRUE(test::loadAllAsTheWindowDoes(*app, files, dir.path()));
    const double* origin = test::sharedFrameOrigin(*list);
    test::findPairs(reg());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::uint64_t id = slot(int(i)).id;
        ASSERT_TRUE(reg().stations.count(id)) << rows[i].name;
        const std::array<double, 3>& found = reg().stations.at(id);
        const std::array<double, 3>& truth = rows[i].position;
        EXPECT_LT(std::hypot(found[0] - (truth[0] - origin[0]), found[1] - (truth[1] - origin[1]), found[2] - (truth[2] - origin[2])), 0.01)
            << rows[i].name;
    }
}

}  // namespace
}  // namespace zelt
