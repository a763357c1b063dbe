// The bundle refinement in an App without a window: which cloud of a bundle stays, V1 bringing a perturbed
// bundle back with its links rewritten and one undo for the whole change, locked clouds, the refusals, a
// cancelled V2, a worker that cannot start (every engine and the residual colouring), V3's start note for scans
// without a scanner, and the multiway refinement of every paired cloud (a locked cloud moves, the first stays
// without a fixed cloud).
#include "app/app_fixture.h"
#include "app/drafting/command_host.h"
#include "app/project/flow.h"
#include "app/registration/part.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/registration/job_records.h"
#include "app/registration/refine/refine_landing.h"
#include "app/registration/rooms.h"
#include "cloud/cloud_bake.h"
#include "core/thread_start.h"
#include "registration/voxel_sampling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <cmath>
#include <thread>

namespace zelt {
namespace {

struct Refine : test::AppFixture {
    RegistrationPart& reg() { return app->registrationPart; }
    CloudSlot& slot(int i) { return list->clouds[std::size_t(i)]; }
    // Three scans of one room: the middle one where it belongs, the others a few centimetres and a fraction of
    // a degree off; linked in a chain a - b - c (b has the most connections).
    void openChain()
    {
        list->addLoadedCloud(test::roomCloud(1, 0.2, 0.04, -0.03), "/job/a.las");
        list->addLoadedCloud(test::roomCloud(2, 0, 0, 0), "/job/b.las");
        list->addLoadedCloud(test::roomCloud(3, -0.2, -0.03, 0.05), "/job/c.las");
        for (CloudSlot& s : list->clouds) s.locked = false;
        list->cloudLinks = {{slot(0).id, slot(1).id}, {slot(1).id, slot(2).id}};
        reg().multiwayOptions.voxel = 0.08f;
        reg().multiwayOptions.gate = 0.15f;
        reg().multiwayOptions.rounds = 30;
    }
    // Frames of the machinery's refine step until the job has landed.
    void runToTheEnd()
    {
        while ((reg().refine.running.load() || reg().refine.ready.load())) {
            reg().pumpRefineBundle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(reg().refine.running.load());
    }
    // How far cloud i's first point lies from where it belongs.
    double offTruth(int i)
    {
        const OctPoint& p = slot(i).octree->points[0];
        const std::vector<float> xyz = test::room(std::uint32_t(i + 1));
        return std::hypot(p.x - xyz[0], p.y - xyz[1], p.z - xyz[2]);
    }
};

TEST_F(Refine, V1BringsTheBundleBackRewritesItsLinksAndOneUndoPutsEveryCloudBack)
{
    openChain();
    const PoseMatrix linkBefore = list->cloudLinks[0].relPose;
    reg().refineBundle(slot(2).id);
    EXPECT_EQ(reg().refineMessage, "Refine bundle: 3 clouds over 2 connections, b.las stays...");
    EXPECT_TRUE(reg().busy());
    reg().refineBundle(slot(2).id);  // pressed again while it runs: nothing
    runToTheEnd();
    const std::string& m = reg().refineMessage;
    EXPECT_EQ(m.rfind("Refine bundle: 2 clouds refined in ", 0), 0u) << m;
    EXPECT_NE(m.find("; 2 connections updated. Revert last solve puts them back."), std::string::npos) << m;
    EXPECT_EQ(app->shared.statusText(), m);
    for (int i = 0; i < 3; ++i) EXPECT_LT(offTruth(i), 0.005) << i;
    EXPECT_TRUE(poseIsIdentity(slot(1).pose)) << "the most connected cloud stays";
    // The links hold the refined relative poses.
    const PoseMatrix rel = multiplyPoses(inversePose(slot(0).pose), slot(1).pose);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(list->cloudLinks[0].relPose[std::size_t(k)], rel[std::size_t(k)], 1e-12);
    EXPECT_NE(list->cloudLinks[0].relPose, linkBefore);
    // The report: one row a cloud, the staying one marked.
    const RefineReport& rep = reg().refineReport;
    ASSERT_TRUE(rep.valid && rep.applied);
    ASSERT_EQ(rep.rows.size(), 3u);
    EXPECT_TRUE(rep.rows[1].fixed);
    EXPECT_EQ(rep.rows[1].moved, 0);
    EXPECT_GT(rep.rows[0].moved, 0.02);
    EXPECT_GT(rep.rows[0].count, 0u);
    // The revert map holds every cloud, the staying one too.
    EXPECT_EQ(reg().preSolvePoses.size(), 3u);

    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(app->shared.statusText(), "Undo: 2 clouds taken back as one step");
    EXPECT_GT(offTruth(0), 0.03);
    EXPECT_GT(offTruth(2), 0.03);
}

TEST_F(Refine, LockedCloudsAndTheBatchFixedCloudStayAndTheRefusalsSaySo)
{
    openChain();
    // A lone cloud and a bundle whose second cloud has no points.
    list->addLoadedCloud(test::tinyCloud(), "/job/lone.las");
    reg().refineBundle(slot(3).id);
    EXPECT_EQ(app->shared.statusText(), "Refine bundle: that cloud is in no bundle.");
    auto empty = test::tinyCloud();
    empty->points.clear();
    list->addLoadedCloud(empty, "/job/empty.las");
    list->cloudLinks.push_back({slot(3).id, slot(4).id});
    reg().refineBundle(slot(3).id);
    EXPECT_EQ(app->shared.statusText(), "Refine bundle: fewer than two connected clouds in it.");
    EXPECT_FALSE(reg().refine.running.load());

    // The batch's fixed cloud stays instead of the most connected, and a locked cloud stays too.
    reg().fixedCloudId = slot(0).id;
    slot(2).locked = true;
    reg().refineBundle(slot(1).id);
    EXPECT_EQ(reg().refineMessage, "Refine bundle: 3 clouds over 2 connections, a.las stays...");
    runToTheEnd();
    // b is where it belongs and its two staying neighbours are off in opposite ways: the correction would carry
    // it 4 cm off and leave the global RMSE higher (0.0250 -> 0.0288 m), so it is kept until the user applies it.
    EXPECT_NE(reg().refineMessage.find("the fit got worse (global RMSE "), std::string::npos) << reg().refineMessage;
    EXPECT_TRUE(poseIsIdentity(slot(1).pose));
    applyWaitingRefine(reg());
    EXPECT_TRUE(poseIsIdentity(slot(0).pose));
    EXPECT_TRUE(poseIsIdentity(slot(2).pose));
    EXPECT_FALSE(poseIsIdentity(slot(1).pose, 1e-6));
    EXPECT_GT(offTruth(1), 0.02) << "the correction takes the cloud away from where it belongs";
    EXPECT_EQ(reg().refineMessage.rfind("Refine bundle: 1 cloud refined in ", 0), 0u) << reg().refineMessage;
    EXPECT_TRUE(reg().refineReport.rows[0].fixed);
    EXPECT_TRUE(reg().refineReport.rows[2].fixed);
}

TEST_F(Refine, ACancelledV2AndAWorkerThatCannotStartMoveNothing)
{
    openChain();
    reg().refineWindow.engine = 1;
    const int undoBefore = list->undoGroupCounter;
    reg().refineBundle(slot(1).id);
    EXPECT_EQ(reg().refineMessage, "Refine bundle V2: 3 clouds over 2 connections, b.las stays...");
    reg().refine.requestCancel();
    runToTheEnd();
    EXPECT_EQ(reg().refineMessage, "Refine bundle V2: cancelled.");
    EXPECT_TRUE(reg().refineReport.valid);
    EXPECT_FALSE(reg().refineReport.applied);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(poseIsIdentity(slot(i).pose)) << i;
    EXPECT_EQ(list->undoGroupCounter, undoBefore) << "no undo step";

    // The system refuses the worker thread: the job does not hang and the next start runs.
    reg().refineWindow.engine = 0;
    {
        ThreadStartFailureScope refused(1);
        reg().refineBundle(slot(1).id);
    }
    EXPECT_EQ(app->shared.statusText(), "Refine bundle: the worker could not start.");
    EXPECT_FALSE(reg().refine.running.load());
    EXPECT_FALSE(reg().busy());
    reg().refineBundle(slot(1).id);
    EXPECT_TRUE(reg().refine.running.load() || reg().refine.ready.load());
    runToTheEnd();
    EXPECT_LT(offTruth(0), 0.005);
}

TEST_F(Refine, AnEngineThatThrowsEndsTheJobWithASentenceAndMovesNothing)
{
    // Each engine's worker: what the run throws ends the job with its sentence, no cloud moves, no undo step,
    // and the next run goes as usual.
    const struct {
        int engine;
        const char* message;
    } cases[] = {{0, "Refine bundle: there is not enough memory to finish it."},
                 {1, "Refine bundle V2: there is not enough memory to finish it."},
                 {2, "Refine bundle V3: there is not enough memory to finish it."}};
    openChain();
    for (const auto& c : cases) {
        reg().refineWindow.engine = c.engine;
        const int undoBefore = list->undoGroupCounter;
        jobRecords(reg()).refineRunThrows = true;
        reg().refineBundle(slot(1).id);
        runToTheEnd();
        EXPECT_EQ(reg().refineMessage, c.message);
        EXPECT_EQ(app->shared.statusText(), c.message);
        EXPECT_FALSE(reg().refineReport.applied) << c.engine;
        EXPECT_FALSE(reg().busy()) << c.engine;
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(poseIsIdentity(slot(i).pose)) << c.engine << " " << i;
        EXPECT_EQ(list->undoGroupCounter, undoBefore) << c.engine;
    }
    reg().refineWindow.engine = 0;
    reg().refineBundle(slot(1).id);
    runToTheEnd();
    EXPECT_LT(offTruth(0), 0.005);
}

TEST_F(Refine, AWorkerTheSystemRefusesEndsTheStartWithASentenceChangesNothingAndTheNextStartRuns)
{
    // Each worker started from the window: the system refuses its thread, the start ends with the job's sentence,
    // no cloud moves or changes colour, no undo step, and the next start runs.
    openChain();
    auto bundleWith = [this](int engine) {
        return [this, engine] {
            reg().refineWindow.engine = engine;
            reg().refineBundle(slot(1).id);
        };
    };
    const struct {
        const char* name;
        std::function<void()> start;
        bool residuals;
        const char* sentence;
    } cases[] = {
        {"V1", bundleWith(0), false, "Refine bundle: the worker could not start."},
        {"V2", bundleWith(1), false, "Refine bundle V2: the worker could not start."},
        {"V3", bundleWith(2), false, "Refine bundle V3: the worker could not start."},
        {"multiway", [this] { reg().startMultiway(); }, false, "Multiway refinement: the worker could not start."},
        {"residuals", [this] { reg().startResidualColour(); }, true, "Residual colouring: the worker could not start."},
    };
    auto colourBytes = [this] {
        std::vector<std::uint8_t> out;
        for (const CloudSlot& s : list->clouds)
            for (const OctPoint& p : s.octree->points) out.insert(out.end(), {p.r, p.g, p.b});
        return out;
    };
    for (const auto& c : cases) {
        std::vector<PoseMatrix> poses;
        for (const CloudSlot& s : list->clouds) poses.push_back(s.pose);
        const std::vector<std::uint8_t> colours = colourBytes();
        const int undoBefore = list->undoGroupCounter;
        {
            ThreadStartFailureScope refuse(1);
            c.start();
            EXPECT_GE(threadStartCalls(), 1u) << c.name;
        }
        EXPECT_EQ(app->shared.statusText(), c.sentence) << c.name;
        if (!c.residuals) {
            EXPECT_EQ(reg().refineMessage, c.sentence);
        }
        EXPECT_FALSE(reg().refine.running.load() || reg().refine.ready.load()) << c.name;
        EXPECT_FALSE(reg().residualJob.running.load() || reg().residualJob.done.load()) << c.name;
        EXPECT_FALSE(reg().busy()) << c.name;
        EXPECT_FALSE(reg().residualShown) << c.name;
        for (std::size_t i = 0; i < poses.size(); ++i) EXPECT_EQ(slot(int(i)).pose, poses[i]) << c.name << " " << i;
        EXPECT_EQ(colourBytes(), colours) << c.name;
        EXPECT_EQ(list->undoGroupCounter, undoBefore) << c.name;

        c.start();
        if (c.residuals) {
            EXPECT_TRUE(reg().residualJob.running.load() || reg().residualJob.done.load()) << c.name;
            while (reg().residualJob.running.load() || reg().residualJob.done.load()) {
                reg().pumpResidualColour();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_TRUE(reg().residualShown) << c.name;
            reg().restoreAllCloudColours();
        } else {
            EXPECT_TRUE(reg().refine.running.load() || reg().refine.ready.load()) << c.name;
            reg().refine.requestCancel();
            runToTheEnd();
        }
    }
}

TEST_F(Refine, ACloudMovedWhileTheRefineRanIsNotCarriedOffByItsCorrection)
{
    openChain();
    const int undoBefore = list->undoGroupCounter;
    reg().refineBundle(slot(1).id);
    ASSERT_TRUE(reg().refine.running.load() || reg().refine.ready.load());
    // The user moves a cloud of the bundle while the worker reads the poses it had.
    PoseMatrix moved = kIdentityPose;
    moved[13] = 0.3;
    ASSERT_TRUE(slot(0).setPoseMatrix(moved));
    list->applyCloudTransform(0, false);
    runToTheEnd();
    EXPECT_EQ(reg().refineMessage, "Refine bundle: a.las moved while it ran, so nothing was applied -- refine again.");
    EXPECT_FALSE(reg().refineReport.applied);
    for (std::size_t k = 0; k < 16; ++k) EXPECT_NEAR(slot(0).pose[k], moved[k], 1e-6) << "the pose the user gave it stays";
    EXPECT_TRUE(poseIsIdentity(slot(2).pose)) << "nothing applied to the others either";
    EXPECT_EQ(list->undoGroupCounter, undoBefore);
}

TEST_F(Refine, ARefineThatMakesTheFitWorseKeepsThePosesUntilTheUserAppliesIt)
{
    openChain();
    // The job's outcome as the landing reads it: made worse than it found the bundle.
    auto runMadeWorse = [&] {
        reg().refineBundle(slot(1).id);
        while (!reg().refine.ready.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        reg().refine.worker.join();
        reg().refine.result.rmsBefore = 0.0180;
        reg().refine.result.rmsAfter = 0.0209;
        runToTheEnd();
    };
    const int undoBefore = list->undoGroupCounter;
    runMadeWorse();
    const std::string asked =
        "Refine bundle: the fit got worse (global RMSE 0.0180 -> 0.0209 m), so the poses were kept. Apply anyway puts "
        "the refined poses on.";
    EXPECT_EQ(reg().refineMessage, asked);
    EXPECT_EQ(reg().refineReport.message, asked);
    EXPECT_FALSE(reg().refineReport.applied);
    EXPECT_TRUE(jobRecords(reg()).refineAnswerWaits);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(poseIsIdentity(slot(i).pose)) << i;
    EXPECT_EQ(list->undoGroupCounter, undoBefore);

    // Keep the poses: nothing moves and the question is gone.
    keepPosesOfWaitingRefine(reg());
    EXPECT_EQ(reg().refineMessage, "Refine bundle: the poses were kept.");
    EXPECT_FALSE(jobRecords(reg()).refineAnswerWaits);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(poseIsIdentity(slot(i).pose)) << i;

    // Asked again, Apply anyway: the corrections land as one undo step.
    runMadeWorse();
    ASSERT_TRUE(jobRecords(reg()).refineAnswerWaits);
    applyWaitingRefine(reg());
    EXPECT_FALSE(jobRecords(reg()).refineAnswerWaits);
    EXPECT_TRUE(reg().refineReport.applied);
    EXPECT_EQ(reg().refineMessage.rfind("Refine bundle: 2 clouds refined in ", 0), 0u) << reg().refineMessage;
    EXPECT_LT(offTruth(0), 0.005);
    EXPECT_EQ(list->undoGroupCounter, undoBefore + 1);
    ASSERT_TRUE(app->commands.undoRedo(true));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(poseIsIdentity(slot(i).pose)) << i;

    // A new run drops a question left unanswered.
    runMadeWorse();
    ASSERT_TRUE(jobRecords(reg()).refineAnswerWaits);
    reg().refineBundle(slot(1).id);
    EXPECT_FALSE(jobRecords(reg()).refineAnswerWaits);
    runToTheEnd();
}

TEST_F(Refine, AV3StartNotesTheScansWithoutAScannerAndTheProgressLineNamesTheEngine)
{
    openChain();
    reg().refineWindow.engine = 2;
    reg().refineBundle(slot(1).id);
    EXPECT_EQ(reg().refineMessage,
              "Refine bundle V3: 3 scans over 2 connections, b.las stays (some without a scanner position: they stay too)...");
    std::vector<JobProgressEntry> entries;
    reg().listProgress(entries);
    if (reg().refine.running.load()) {
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_STREQ(entries[0].title, "Refine bundle V3");
    }
    runToTheEnd();
    // No scan has a scanner: none is refined, and nothing moves.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(poseIsIdentity(slot(i).pose)) << i;
    EXPECT_EQ(reg().refineMessage.rfind("Refine bundle V3: ", 0), 0u) << reg().refineMessage;
}

TEST_F(Refine, MultiwayMovesALockedCloudAndKeepsTheFirstWhenNoCloudIsFixed)
{
    reg().startMultiway();
    EXPECT_EQ(app->shared.statusText(), "Multiway refinement: fewer than two clouds with an accepted pair.");
    openChain();
    for (CloudSlot& s : list->clouds) s.locked = true;
    reg().fixedCloudId = 0;
    // Cloud a is the first paired cloud: it stays; the locked b and c move onto it.
    reg().startMultiway();
    runToTheEnd();
    const std::string& m = reg().refineMessage;
    EXPECT_EQ(m.rfind("Multiway refinement: 2 clouds refined in ", 0), 0u) << m;
    EXPECT_NE(m.find(" m. Revert last solve puts them back."), std::string::npos) << m;
    EXPECT_EQ(m.find("connections updated"), std::string::npos) << m;
    EXPECT_TRUE(poseIsIdentity(slot(0).pose));
    EXPECT_TRUE(reg().refineReport.rows[0].fixed);
    EXPECT_FALSE(poseIsIdentity(slot(1).pose, 1e-6));
    EXPECT_FALSE(reg().refineReport.rows[1].fixed);
    EXPECT_GT(reg().refineReport.rows[1].moved, 0.02);
}

TEST_F(Refine, RegisterAndSolveFinishesWithRefineV3OverTheScansOfItsAcceptedPairs)
{
    // Three scans of the room with their scanner positions beside the files; the solve's pairs accepted by hand.
    const char* files[] = {"a.las", "b.las", "c.las"};
    const double shifts[][2] = {{0.02, -0.01}, {0, 0}, {-0.015, 0.02}};
    for (int i = 0; i < 3; ++i) {
        const std::string path = (dir / files[i]).string();
        std::ofstream(path + ".station.txt") << "0 0 1.5\n";
        list->addLoadedCloud(test::roomCloud(std::uint32_t(i + 1), 0, shifts[i][0], shifts[i][1]), path);
    }
    for (CloudSlot& s : list->clouds) s.locked = false;
    reg().fixedCloudId = slot(1).id;
    for (int i : {0, 2}) {
        RegPair p;
        p.A = slot(1).id;
        p.B = slot(i).id;
        p.status = kPairPose;
        p.useOverride = 1;
        p.used = true;
        reg().pairs.push_back(p);
    }
    reg().settings.finishRefineV3 = true;
    reg().solveNote = "Pose graph (pass 1): 2 clouds moved.";
    reg().registerAndSolveStep();  // the end of a Register and solve run
    EXPECT_EQ(reg().refineMessage, "Register and solve: the final Refine V3 over 3 scans...");
    std::vector<JobProgressEntry> entries;
    reg().listProgress(entries);
    if (reg().refine.running.load()) {
        ASSERT_FALSE(entries.empty());
        EXPECT_STREQ(entries[0].title, "Final Refine V3");
    }
    runToTheEnd();
    const std::string& m = reg().refineMessage;
    ASSERT_EQ(m.rfind("Register and solve, final Refine V3: 2 scans refined in ", 0), 0u) << m;
    EXPECT_TRUE(reg().solveNote.ends_with("  " + m)) << reg().solveNote;
    EXPECT_EQ(reg().solveNote.rfind("Pose graph (pass 1): 2 clouds moved.  2 pairs the block hangs on", 0), 0u)
        << reg().solveNote;
    EXPECT_FALSE(reg().refineReport.valid) << "the final V3 leaves the window's report alone";
    EXPECT_TRUE(poseIsIdentity(slot(1).pose)) << "the fixed cloud stays";
    EXPECT_LT(offTruth(0), 0.005);
    EXPECT_LT(offTruth(2), 0.005);
}

TEST(MultiwayInput, TheStridedCopyGivesTheSameSampleAsEveryPoint)
{
    // 1.2 M points with deleted (NaN) records among them.
    LoadedOctree cloud;
    std::vector<float> all;
    for (int i = 0; i < 1200000; ++i) {
        const bool deleted = i % 7 == 3;
        const float x = deleted ? std::nanf("") : float(i % 1000) * 0.01f, y = float(i / 1000) * 0.01f,
                    z = float((i * 13) % 29) * 0.1f;
        cloud.points.push_back(OctPoint{x, y, z, 0, 0, 0, 0});
        all.insert(all.end(), {x, y, z});
    }
    for (std::size_t budget : {1000u, 40000u, 400000u, 2000000u}) {
        std::vector<float> copy, fromAll, fromCopy;
        multiwayInputPoints(cloud, budget, copy);
        voxelSample(all, 0.05, budget, fromAll);
        voxelSample(copy, 0.05, budget, fromCopy);
        EXPECT_EQ(fromAll, fromCopy) << budget;
        if (budget <= 40000) { EXPECT_LE(copy.size(), 6 * 3 * budget + 3) << "at most about twice three budgets"; }
    }
}

TEST(RefineClauses, ThePoorConnectionClauseCountsItsConnections)
{
    EXPECT_EQ(poorConnectionClause(0), "");
    EXPECT_EQ(poorConnectionClause(1), "; 1 connection with next to no shared surface (see below)");
    EXPECT_EQ(poorConnectionClause(4), "; 4 connections with next to no shared surface (see below)");
}

}  // namespace
}  // namespace zelt
