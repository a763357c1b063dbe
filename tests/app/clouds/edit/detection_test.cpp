// The moving-object and foliage detection driver through the cloud list, with a test double in place of the
// analysis engines: the engine reads copies with the filtered points back, the points found
// become one new cloud written into a work folder, each scan loses them as one delete (filter-hidden ones for
// good), and selected points of the result go back to their scans within 2 mm. With the program's own engine, a
// thread the system refuses ends the run with its reason and changes nothing.
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include "app/view/shell.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/las_writer_readback.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "core/text_case.h"
#include "core/thread_start.h"
#include "platform/process_cpus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace zelt {
namespace {

struct EngineDouble : DetectionEngines {
    std::vector<MovCloudResult> give;
    bool ok = true;
    std::string message;
    std::vector<std::vector<OctPoint>> seen;  // the points each call was given
    std::string unavailable() const override { return {}; }
    bool run(const std::vector<MovCloudInput>& clouds, std::vector<MovCloudResult>& results, MovDetectReport& report)
    {
        seen.clear();
        for (const MovCloudInput& c : clouds) seen.emplace_back(c.points, c.points + c.count);
        results = give;
        report.message = message;
        report.seconds = 0.25;
        return ok;
    }
    bool detectMovingObjects(const std::vector<MovCloudInput>& clouds, const std::atomic<bool>&, std::atomic<float>&,
                             std::vector<MovCloudResult>& results, MovDetectReport& report) override
    {
        return run(clouds, results, report);
    }
    bool detectFoliage(const std::vector<MovCloudInput>& clouds, const std::atomic<bool>&, std::atomic<float>&,
                       std::vector<MovCloudResult>& results, MovDetectReport& report) override
    {
        return run(clouds, results, report);
    }
};

struct Detection : test::AppFixture {
    EngineDouble engine;
    std::vector<std::uint64_t> ids;
    // Two scans of 20 points a metre apart along x, half a metre between their origins, with normals and
    // scanner positions beside their files.
    void SetUp() override
    {
        AppFixture::SetUp();
        const auto project = dir / "site.zelt";
        { std::ofstream(project) << "project"; }
        app->project.projectPath = utf8Of(project);
        list->detectionEngines = &engine;
        for (int s = 0; s < 2; ++s) {
            auto cloud = std::make_shared<LoadedOctree>();
            cloud->cloudMin[0] = 1000 + 0.5 * s, cloud->cloudMin[1] = 2000;
            for (int i = 0; i < 20; ++i) {
                OctPoint p;
                p.x = float(i), p.y = 1, p.z = 0.5f;
                p.r = 10, p.g = 20, p.b = 30;
                cloud->points.push_back(p);
            }
            cloud->normals.resize(20);
            cloud->classes.assign(20, 1);
            const auto path = dir / (s == 0 ? "scanA.las" : "scanB.las");
            { std::ofstream(dir / (s == 0 ? "scanA.las.station.txt" : "scanB.las.station.txt")) << "1000 2000 1.5\n"; }
            list->addLoadedCloud(cloud, utf8Of(path));
            ids.push_back(list->clouds.back().id);
        }
    }
    LoadedOctree& scan(int s) { return *list->clouds[std::size_t(s)].octree; }
    // One turn of the frame until the job has moved on (or ended).
    void pumpUntilIdle()
    {
        for (int i = 0; i < 4000 && list->movRunning(); ++i) {
            list->movPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(list->movRunning());
    }
};

TEST_F(Detection, FoundPointsBecomeOneNewCloudAndLeaveEachScanAsOneDelete)
{
    // Point 4 of scan A only hides behind the horizontal filter: the engine sees it and it leaves for good.
    scan(0).flatHidden.push_back({4, scan(0).points[4], 1});
    scan(0).points[4].x = scan(0).points[4].y = scan(0).points[4].z = std::nanf("");
    engine.give = {{{2, 3, 4}, 1}, {{5}, 1}};
    list->startMovDetect(ids, 0);
    EXPECT_EQ(app->shared.statusText(), "Detect moving objects: 2 clouds judged by each other (2 with a scanner position)...");
    ASSERT_NO_FATAL_FAILURE(pumpUntilIdle());
    EXPECT_EQ(engine.seen.at(0)[4].x, 4.0f) << "the engine read the filtered point where it is";

    ASSERT_EQ(list->queuedOpens.size(), 1u);
    const std::string las = list->queuedOpens[0];
    const std::string status = app->shared.statusText();
    EXPECT_EQ(status, "Detect moving objects: 2 objects, 4 points from 2 scans moved into one new cloud, moving_objects.las, "
                      "on the MOVING_OBJECTS layer. Each scan keeps them as one delete -- select it and Shift+Del puts them "
                      "back; or select points of the new cloud and Point cloud edit > Select points > Restore to their scans.");
    EXPECT_EQ(list->pendingLayers[las], "MOVING_OBJECTS");
    EXPECT_EQ(lowerFileName(pathFromUtf8(las).parent_path().parent_path()).rfind(".zelta_work_", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(octreePathFor(pathFromUtf8(las)) / "metadata.json"));

    // The file holds the found points where they are: scan B's half a metre further along x.
    const test::ReadLas read = test::readLasForTest(pathFromUtf8(las));
    ASSERT_EQ(read.points.size(), 4u);
    const double expectedX[4] = {1002, 1003, 1004, 1005.5};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(read.x(i), expectedX[i], 1e-3);
        EXPECT_NEAR(read.y(i), 2001, 1e-3);
        EXPECT_EQ(read.points[i].red >> 8, 10) << "the scans' own colours";
    }
    for (int i : {2, 3, 4}) EXPECT_TRUE(std::isnan(scan(0).points[std::size_t(i)].x)) << i;
    EXPECT_TRUE(scan(0).flatHidden.empty()) << "no filter list brings the deleted point back";
    EXPECT_TRUE(std::isnan(scan(1).points[5].x));
    const PointEditStash* a = app->view.pointEdits.findStash(ids[0]);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->deleteBatchSizes, (std::vector<std::uint64_t>{3})) << "one delete of the scan";
    EXPECT_EQ(a->deleteSavedPositions[3 * 2], 4.0f) << "the filtered point's own position is kept for the undo";

    // Opened, the new cloud is known as a detection's result; the scans are not.
    list->addLoadedCloud(std::make_shared<LoadedOctree>(scan(1)), las);
    EXPECT_TRUE(list->isDetectionResultCloud(2));
    EXPECT_FALSE(list->isDetectionResultCloud(0));
}

TEST_F(Detection, EveryOtherOutcomeSaysWhyAndChangesNothing)
{
    std::filesystem::remove(dir / "scanB.las.station.txt");
    list->startMovDetect(ids, 0);
    EXPECT_EQ(app->shared.statusText(),
              "Detect moving objects: the bundle needs at least two clouds with a scanner position (E57 scans).");
    scan(0).normals.clear(), scan(1).normals.clear();
    list->startMovDetect(ids, 1);
    EXPECT_EQ(app->shared.statusText(), "Detect foliage: none of the clouds has normals -- open the scans as E57 (a gridded "
                                        "E57 brings its own) or compute them (View 3D > Compute normals).");
    scan(0).normals.resize(20);

    struct Case {
        bool ok;
        std::string message;
        std::vector<MovCloudResult> give;
        std::function<void()> meanwhile;
        std::string status;
    };
    const Case cases[] = {
        {false, "cancelled", {}, {}, "Detect foliage: cancelled."},
        {false, "", {}, {}, "Detect foliage: failed."},
        {true, "", {{}, {}}, {}, "Detect foliage: no foliage found in the 2 clouds (0.2 s)."},
        {true, "", {{{1}, 1}, {}}, [&] { list->clouds[0].pose[12] += 1e-10; }, ""},
        {true, "", {{{1}, 1}, {}}, [&] { list->clouds[0].pose[12] += 1e-6; },
         "Detect foliage: a cloud of the bundle was moved, reloaded or closed while it ran -- nothing was changed; run it again."},
        {true, "", {{{1}, 1}, {}}, [&] { scan(0).points[1].x = std::nanf(""); },
         "Detect foliage: the points were hidden or deleted meanwhile -- nothing was changed."},
    };
    for (const Case& c : cases) {
        engine.ok = c.ok, engine.message = c.message, engine.give = c.give;
        list->clouds[0].pose = kIdentityPose;
        scan(0).points[1].x = 1;
        list->startMovDetect(ids, 1);
        ASSERT_TRUE(list->movRunning()) << app->shared.statusText();
        for (int i = 0; i < 2000 && list->movJob->run.busy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (c.meanwhile) c.meanwhile();
        ASSERT_NO_FATAL_FAILURE(pumpUntilIdle());
        if (!c.status.empty()) {
            EXPECT_EQ(app->shared.statusText(), c.status);
            EXPECT_TRUE(list->queuedOpens.empty());
        } else {
            EXPECT_EQ(list->queuedOpens.size(), 1u) << "a nudge of 1e-10 counts as unchanged: " << app->shared.statusText();
            list->queuedOpens.clear();
        }
    }
}

TEST_F(Detection, AThreadTheSystemRefusesEndsTheRunWithItsReasonAndChangesNothing)
{
    if (zelt::platform::cpusThisProcessMayRunOn() < 2)
        GTEST_SKIP() << "one hardware thread: the engine starts no workers";
    list->detectionEngines = nullptr;  // the program's own engine, whose scans are judged on threads
    {
        // The job's thread starts; the engine's second worker is refused.
        ThreadStartFailureScope refused(2);
        list->startMovDetect(ids, 0);
        ASSERT_TRUE(list->movRunning()) << app->shared.statusText();
        ASSERT_NO_FATAL_FAILURE(pumpUntilIdle());
        EXPECT_EQ(threadStartCalls(), 2u);
    }
    EXPECT_EQ(app->shared.statusText(),
              "Detect moving objects: the system could not start another thread: Resource temporarily unavailable.");
    EXPECT_TRUE(list->queuedOpens.empty());
    for (int s = 0; s < 2; ++s) {
        for (const OctPoint& p : scan(s).points) EXPECT_FALSE(std::isnan(p.x)) << s;
        if (const PointEditStash* edits = app->view.pointEdits.findStash(ids[std::size_t(s)])) {
            EXPECT_TRUE(edits->deleteBatchSizes.empty()) << s;
        }
    }

    // The next run ends on its own terms.
    list->startMovDetect(ids, 0);
    ASSERT_NO_FATAL_FAILURE(pumpUntilIdle());
    EXPECT_EQ(app->shared.statusText().find("could not start another thread"), std::string::npos)
        << app->shared.statusText();
}

TEST_F(Detection, SelectedPointsOfTheResultGoBackToTheScanThatHoldsThemDeleted)
{
    // The result cloud, in A's frame: exactly on A's 2, 1.9 mm off A's 3, 2.1 mm off A's 4, and two near B's 5.
    auto result = std::make_shared<LoadedOctree>();
    result->cloudMin[0] = 1000, result->cloudMin[1] = 2000;
    const float xs[5] = {2, 3.0019f, 4.0021f, 5.5005f, 5.501f};
    for (float x : xs) {
        OctPoint p;
        p.x = x, p.y = 1, p.z = 0.5f;
        result->points.push_back(p);
    }
    list->addLoadedCloud(result, utf8Of(dir / ".zelta_work_7" / "1_moving_objects.octree" / "moving_objects.las"));
    list->selectCloud(2);
    app->cloudList.current = result;
    ASSERT_TRUE(list->isDetectionResultCloud(2));
    // The scans lost points 2, 3, 4 (A) and 5 (B) to the detection.
    app->view.deleteListedPoints(app->shared, list->clouds[0].octree, ids[0], false, std::vector<std::uint32_t>{2, 3, 4});
    app->view.deleteListedPoints(app->shared, list->clouds[1].octree, ids[1], false, std::vector<std::uint32_t>{5});
    {
        std::lock_guard lock(app->shared.pointSelectionMutex);
        app->shared.pointSelectionMask.assign(5, 1);
        app->shared.selectedPointCount = 5;
    }
    list->restoreToScans();
    EXPECT_EQ(app->shared.statusText(),
              "Restore to their scans: 3 points back in 2 scans -- taken out of the moving cloud as one delete. 2 selected "
              "points matched no point taken out of an open scan (saved, reloaded or moved since) and stay selected. Save "
              "the scans and the moving cloud to keep it (File > Save project asks).");
    // Landing clouds may re-express them in one frame: the places are compared in survey coordinates.
    auto surveyX = [&](int s, int i) { return scan(s).points[std::size_t(i)].x + scan(s).cloudMin[0]; };
    EXPECT_NEAR(surveyX(0, 2), 1002, 1e-4);
    EXPECT_NEAR(surveyX(0, 3), 1003, 1e-4);
    EXPECT_TRUE(std::isnan(scan(0).points[4].x)) << "2.1 mm is too far";
    EXPECT_NEAR(surveyX(1, 5), 1005.5, 1e-4);
    EXPECT_EQ(app->view.pointEdits.findStash(ids[0])->deleteIndices, (std::vector<std::uint32_t>{4}));
    for (int i : {0, 1, 3}) EXPECT_TRUE(std::isnan(result->points[std::size_t(i)].x)) << i;
    EXPECT_FALSE(std::isnan(result->points[4].x)) << "the farther of the two near B's point stays";
    EXPECT_EQ(app->shared.selectedPointCount, 2);

    // Nothing selected any more that matches: said so, with the reason.
    {
        std::lock_guard lock(app->shared.pointSelectionMutex);
        app->shared.pointSelectionMask.assign(5, 0);
        app->shared.pointSelectionMask[4] = 1;
    }
    list->restoreToScans();
    EXPECT_EQ(app->shared.statusText(), "Restore to their scans: none of the 1 selected points matches a point the detection "
                                        "took out of an open scan (the scans were saved, reloaded or moved since) -- nothing "
                                        "was changed.");
    {
        std::lock_guard lock(app->shared.pointSelectionMutex);
        app->shared.pointSelectionMask.assign(5, 0);
    }
    list->restoreToScans();
    EXPECT_EQ(app->shared.statusText(), "Restore to their scans: select points of the moving cloud first.");
}

}  // namespace
}  // namespace zelt
