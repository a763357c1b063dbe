// The guided registration's state in the project: the cloud state-line token, the writer keeping each cloud's
// own look while the review restyles it, the rebuilding of a run from the tokens, and a project whose third scan
// was moved away (the run comes back with the clouds that opened).
#include "app/registration/guided/guided_support.h"
#include "app/project/flow.h"
#include "app/registration/guided/guided.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"
#include "app/clouds/files/state_line.h"
#include "cloud/scans/work_folders.h"
#include "project/project_file.h"
#include "project/project_load.h"
#include "synth/synth_las.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

using State = test::GuidedFixture;

TEST_F(State, TheTokenSaysWhereEachCloudStands)
{
    const std::uint64_t a = add("a", 1), b = add("b", 2), c = add("c", 3), d = add("d", 4), e = add("e", 5);
    // The state is filled by hand without startGuided, since the token is built from these fields
    // alone. The queue holds e before c, so c stands at index 1.
    GuidedState& r = s();
    r.roundKind = 0;
    r.round = 2;
    r.growOneBundle = true;
    r.bundleA = g().makeBundle({a});
    r.bundleB = g().makeBundle({b});
    r.pairCloudA = a;
    r.pairCloudB = b;
    r.queue = {g().makeBundle({e}), g().makeBundle({c})};
    r.noPair = {d};
    r.runClouds = {a, b, c, d, e, 99};
    // The bundles are already filled here; active alone decides whether a token is written.
    EXPECT_EQ(g().guidedStateToken(a), "") << "no run, no token";
    r.active = true;
    // After the word guided come roundKind 0, round 2 and growOneBundle 1. Behind the role stands
    // the place in the queue, 0 for the other roles, and the last number is 1 only for pairCloudA
    // and pairCloudB.
    EXPECT_EQ(g().guidedStateToken(a), " guided 0 2 1 0 pairA 0 1");
    EXPECT_EQ(g().guidedStateToken(b), " guided 0 2 1 0 pairB 0 1");
    EXPECT_EQ(g().guidedStateToken(c), " guided 0 2 1 0 queue 1 0");
    EXPECT_EQ(g().guidedStateToken(d), " guided 0 2 1 0 nopair 0 0");
    // Now c is in no bundle but still in runClouds, so it keeps a token, with 999 as its place so
    // that it sorts behind real queue entries. An id outside runClouds, such as 12345 below, gets
    // none.
    r.queue.pop_back();
    EXPECT_EQ(g().guidedStateToken(c), " guided 0 2 1 0 queue 999 0") << "held aside: at the end of the queue";
    EXPECT_EQ(g().guidedStateToken(12345), "");
}

TEST_F(State, TheWriterKeepsEachCloudsOwnLookAndFilterAndARestoreBringsThePairBack)
{
    const std::uint64_t a = add("a", 1), b = add("b", 2), c = add("c", 3);
    app->bindCallbacks();
    list->selectCloud(-1);
    g().startGuided(0, 0);
    ASSERT_TRUE(s().active);
    // The line is asked for with the visibility the cloud has on screen at this moment, false for
    // c during the review. The writer has to put the cloud's own value in its place.
    const auto lineOf = [&](std::uint64_t id) {
        const CloudSlot& slot = list->clouds[std::size_t(list->loadedSlotForId(id))];
        return list->cloudStateLine(slot, slot.style.visible);
    };
    const std::string lineA = lineOf(a), lineC = lineOf(c);
    // The space at the end of the searched text closes the last number, so that 1 cannot match the
    // start of a longer one.
    EXPECT_NE(lineA.find(" guided 0 1 0 0 pairA 0 1 "), std::string::npos) << lineA;
    EXPECT_NE(lineC.find(" guided 0 1 0 0 queue 0 0 "), std::string::npos) << lineC;
    // The review shows a at half opacity and hides c; the project keeps both as they were.
    CloudSlot scratch;
    // Separate tables, because applying a line also files its guided token; the list's own tables
    // must stay empty until the restore is set up below.
    StateLineTables tables;
    bool visible = false;
    ASSERT_TRUE(applyCloudStateLine(lineA, scratch, tables, &visible));
    EXPECT_TRUE(visible);
    EXPECT_FLOAT_EQ(scratch.style.pointOpacity, 1.0f);
    EXPECT_FALSE(scratch.style.intensityColor);
    ASSERT_TRUE(applyCloudStateLine(lineC, scratch, tables, &visible));
    EXPECT_TRUE(visible);

    // The tokens as a project brings them back, with one that does not parse.
    const std::string lineB = lineOf(b);
    g().endGuided(false);
    std::map<std::string, std::string>& pending = list->stateLineTables.guidedCloudTexts;
    // Each applied line files its token under the slot's sourcePath, so the path must be set
    // first. guidedRestore later matches these paths to the loaded clouds.
    for (const auto& [line, path] : {std::pair{lineA, "/job/a.las"}, {lineB, "/job/b.las"}, {lineC, "/job/c.las"}}) {
        CloudSlot slot;
        slot.sourcePath = path;
        ASSERT_TRUE(applyCloudStateLine(line, slot, list->stateLineTables));
    }
    // A token that does not parse must neither stop the restore nor stay behind: pending is empty
    // afterwards.
    pending["/job/other.las"] = "0 1 x";
    ASSERT_EQ(pending.size(), 4u);
    // A restore that comes too early changes nothing and keeps the tokens, which is why the third
    // call can still succeed.
    list->queuedOpens = {"/job/late.las"};
    g().guidedRestore();
    EXPECT_FALSE(s().active) << "the restore waits while clouds are loading";
    list->queuedOpens.clear();
    app->loader.done = true;  // the last cloud has loaded but not landed yet
    g().guidedRestore();
    EXPECT_FALSE(s().active);
    app->loader.done = false;
    g().guidedRestore();
    ASSERT_TRUE(s().active);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(setOf(s().bundleA), setOf({a}));
    EXPECT_EQ(setOf(s().bundleB), setOf({b}));
    EXPECT_EQ(s().pairCloudA, a);
    EXPECT_EQ(s().pairCloudB, b);
    ASSERT_EQ(s().queue.size(), 1u);
    EXPECT_EQ(setOf(s().queue[0]), setOf({c}));
    // The tokens record places and not candidate poses, so the restored pair has none until it is
    // aligned again.
    EXPECT_TRUE(s().poses.empty());
    EXPECT_FALSE(s().poseShown);
    EXPECT_EQ(app->shared.statusText(), "Guided registration restored from the project: the pair is where it was left. "
                                        "Accept, refuse, or refine.");
}

TEST_F(State, AJoinedProjectBringsNoGuidedRunAlong)
{
    CloudSlot slot;
    slot.sourcePath = (dir / "joined.las").string();
    StateLineInputs in;
    in.guidedText = " guided 0 1 0 0 pairA 0 1";
    const std::vector<std::string> clouds{slot.sourcePath}, states{cloudStateLine(slot, in)};
    VrShared scene;
    ProjectSaveInputs save;
    // ProjectSaveInputs holds pointers, so both vectors have to outlive the save. A cloud's path
    // and its state line share one index.
    save.cloudPaths = &clouds;
    save.cloudStates = &states;
    std::string error;
    const std::string project = (dir / "other.json").string();
    ASSERT_TRUE(saveProjectJsonFile(project, scene, save, error)) << error;
    app->project.startProjectLoad(project, false, false, true);
    // The project is read on another thread; this waits up to 1000 x 5 ms = 5 s, and landProject
    // then takes the result over on the test's thread.
    for (int i = 0; i < 1000 && !app->project.projectLoad->done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app->project.landProject();
    // A join may stop to have its shift confirmed; the proposed shift is accepted as it is.
    if (app->project.pendingJoin.pending) app->project.joinProject(app->project.pendingJoin.shift);
    // The scan file was never written. Queueing it is enough, because the token must be gone
    // before any cloud loads, both from the tables and from the state line waiting for the cloud.
    ASSERT_EQ(list->queuedOpens.size(), 1u) << app->project.projectMessage;
    EXPECT_TRUE(list->stateLineTables.guidedCloudTexts.empty());
    EXPECT_EQ(list->pendingStateLines[slot.sourcePath].find(" guided "), std::string::npos)
        << list->pendingStateLines[slot.sourcePath];
}

// A project of three scans saved in the middle of a run, opened again with the third scan moved away.
TEST_F(State, AProjectWhoseThirdScanWasMovedAwayRestoresTheRunWithTheOthers)
{
    std::vector<std::string> clouds, states;
    const char* const tokens[] = {" guided 0 1 0 0 pairA 0 1", " guided 0 1 0 0 pairB 0 1", " guided 0 1 0 0 queue 0 0"};
    for (int k = 0; k < 3; ++k) {
        // Real LAS files this time, as the loader has to open them: 50 points from x = 0 to 4.9 m,
        // each scan on its own y.
        std::vector<TestPoint> points(50);
        for (std::size_t i = 0; i < points.size(); ++i) points[i] = {double(i) * 0.1, double(k), 2.0, 0, 0, 0};
        const std::string path = (dir / ("scan" + std::to_string(k) + ".las")).string();
        std::string error;
        ASSERT_TRUE(writeSyntheticLas(path, points, &error)) << error;
        CloudSlot slot;
        StateLineInputs in;
        in.guidedText = tokens[k];
        clouds.push_back(path);
        states.push_back(cloudStateLine(slot, in));
    }
    // Moved after its path was noted in clouds, so the saved project still names the old place.
    fs::rename(clouds[2], dir / "moved.las");
    VrShared scene;
    ProjectSaveInputs in;
    in.cloudPaths = &clouds;
    in.cloudStates = &states;
    std::string error;
    const std::string project = (dir / "site.json").string();
    ASSERT_TRUE(saveProjectJsonFile(project, scene, in, error)) << error;

    // The hooks are global to the process. The guard resets them when the test ends, also when a
    // failed ASSERT returns early, so later tests do not inherit this folder.
    workFolderHooks().dataDir = dir / "ZELTA";
    struct ResetHooks {
        ~ResetHooks() { workFolderHooks() = WorkFolderHooks{}; }
    } resetHooks;
    // Tokens left over from another project are dropped when this one opens.
    list->stateLineTables.guidedCloudTexts["/elsewhere/old.las"] = "0 1 0 0 pairA 0 1";
    // Reports a fixed 16 GiB of free memory, so that loading does not depend on the machine the
    // test runs on.
    app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
    app->project.startProjectLoad(project, true, false, false);
    for (int i = 0; i < 1000 && !app->project.projectLoad->done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app->project.landProject();
    // Checked before any cloud has landed: the old token is gone, and this project's own tokens
    // come in only as its clouds load.
    EXPECT_TRUE(list->stateLineTables.guidedCloudTexts.empty());
    // Each turn opens the next queued scan, waits up to 10 s for it, lands it and tries the
    // restore. A load that is done but not landed keeps the loop going, and 20 turns bound it if
    // something sticks.
    for (int turn = 0; turn < 20 && (!list->queuedOpens.empty() || app->loader.running.load() || app->loader.done.load()); ++turn) {
        list->startQueuedOpen();
        for (int i = 0; i < 2000 && app->loader.running.load() && !app->loader.done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        list->landLoadedCloud();
        g().guidedRestore();
        if (!list->queuedOpens.empty()) {
            EXPECT_FALSE(s().active) << "nothing restores while clouds are loading";
        }
    }
    ASSERT_EQ(list->loadedCloudCount(), 2);
    // Called once more with the queue empty, whether or not the last turn already restored the
    // run.
    g().guidedRestore();
    ASSERT_TRUE(s().active) << s().message;
    // The moved scan never lands, so its queue token is not waited for and the run consists of the
    // pair alone.
    EXPECT_EQ(s().runClouds.size(), 2u);
    EXPECT_TRUE(list->stateLineTables.guidedCloudTexts.empty());
    EXPECT_EQ(s().message, "Guided registration restored from the project: the pair is where it was left. Accept, refuse, "
                           "or refine.");
}

}  // namespace
}  // namespace zelt
