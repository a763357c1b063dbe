// The cloud list: landing finished loads (new slots, reloads by slot, the shared float frame), selection and
// the opened report in the status line.
#include "app/app_fixture.h"
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/view/shell.h"
#include "cloud/cloud_loader.h"
#include "cloud/coordinate_system.h"
#include "cloud/loaded_octree.h"
#include "render/stream_pool.h"
#include "render/stream_pool_gpu.h"
#include "scene/vr_shared.h"
#include "render/cloud_buffers.h"
#include "platform/utf8_path.h"
#include "platform/paths.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zelt {
namespace {

// Builds a small cloud in memory, so the landing tests need no file. Every point is the same (1,
// 2, 3) relative to the cloud's origin, and only x and y of that origin are chosen. Callers tell
// clouds apart by origin or by number of points. No coordinate system is set, so a cloud from here
// counts as stating none until a test fills it in.
std::shared_ptr<LoadedOctree> cloudAt(double x, double y, std::size_t points)
{
    auto c = std::make_shared<LoadedOctree>();
    c->cloudMin[0] = x;
    c->cloudMin[1] = y;
    c->points.resize(points, OctPoint{1, 2, 3, 10, 20, 30, 0});
    c->filePoints = points;
    for (int a = 0; a < 3; ++a) {
        // The bounds are set by hand and not measured from the points: a box from 0 to 4 with its
        // centre at 2, which holds the point (1, 2, 3). Tests that check moved bounds or the pivot
        // count on these round numbers.
        c->boundsMin[a] = 0;
        c->boundsMax[a] = 4;
        c->centre[a] = 2;
    }
    return c;
}

// Adds nothing to the base fixture, which supplies the app and the scratch directory, and only
// names the suite. GoogleTest builds a new fixture for each test, which is why the tests can
// expect the first landed cloud to have id 1.
struct AppClouds : test::AppFixture {
};

// Lands two clouds and follows the second into the first one's frame. The origins differ by 61000
// - 1000 = 60000 in x, so that amount must leave the second cloud's origin and be added to its
// points, bounds and node boxes alike. If one of them were left behind, it would no longer agree
// with the points.
TEST_F(AppClouds, LandingFillsNewSlotsInTheFirstCloudsFrame)
{
    app->cloudList.addLoadedCloud(cloudAt(1000, 2000, 10), "/data/a.las");
    ASSERT_EQ(app->cloudList.clouds.size(), 1u);
    const CloudSlot& a = app->cloudList.clouds[0];
    EXPECT_EQ(a.name, "a.las");
    EXPECT_EQ(a.id, 1u);
    EXPECT_EQ(app->cloudList.selectedCloud, 0);
    EXPECT_EQ(app->cloudList.current, a.octree);
    EXPECT_EQ(app->cloudList.currentCloudPath, "/data/a.las");
    // The pivot is the middle of the box from 0 to 4, in the cloud's local numbers, without the
    // origin of 1000.
    EXPECT_DOUBLE_EQ(a.pivot[0], 2.0);
    EXPECT_TRUE(app->cloudList.farCloudWarning.empty());

    // A second cloud 60 km away is re-expressed about the first cloud's origin, with the precision warning.
    auto b = cloudAt(61000, 2000, 5);
    // One node box, at zero until the landing, shows that the boxes of the loaded nodes are moved
    // along with the points.
    b->loadedNodes.resize(1);
    app->cloudList.addLoadedCloud(b, "/data/b.las");
    ASSERT_EQ(app->cloudList.clouds.size(), 2u);
    const CloudSlot& slotB = app->cloudList.clouds[1];
    EXPECT_EQ(slotB.id, 2u);
    EXPECT_EQ(app->cloudList.selectedCloud, 1);
    // The second cloud now carries the first one's origin, and the 60000 moved into the floats:
    // the point at 1 becomes 60001 and the upper bound 4 becomes 60004. A 32-bit float still holds
    // these whole numbers exactly.
    EXPECT_DOUBLE_EQ(slotB.octree->cloudMin[0], 1000.0);
    EXPECT_FLOAT_EQ(slotB.octree->points[0].x, 60001.0f);
    EXPECT_FLOAT_EQ(slotB.octree->boundsMax[0], 60004.0f);
    EXPECT_FLOAT_EQ(slotB.octree->loadedNodes[0].min[0], 60000.0f);
    EXPECT_NE(app->cloudList.farCloudWarning.find("'b.las' sits 60.0 km from the first cloud's origin"), std::string::npos)
        << app->cloudList.farCloudWarning;
    // The stated precision grows with the distance: 60000 m times 2^-23, the relative step of a
    // 32-bit float, is about 0.00715 m, shown as 7 mm.
    EXPECT_NE(app->cloudList.farCloudWarning.find("about 7 mm"), std::string::npos) << app->cloudList.farCloudWarning;

    // The opened report: the name, the number of clouds and the millions of points.
    app->cloudList.reportOpenedClouds();
    // The 43 characters are the 38 of the first line, the line break and the first four of the
    // warning, so this also checks that the warning follows on a line of its own. The 15 points
    // round to 0.0 M.
    EXPECT_EQ(app->shared.statusText().substr(0, 43), "Opened b.las -- 2 clouds, 0.0 M points\n'b.l");
}

// In a project in feet the same warning gives miles and inches.
TEST_F(AppClouds, TheFarCloudsPrecisionWarningIsInTheProjectsUnit)
{
    // The same origins as in the metre test, but the numbers now count feet: 60000 ft / 5280 is
    // 11.4 miles, and 60000 times 2^-23 is 0.00715 ft, or about 0.09 in. The system has to be set
    // before the landing, because that is when the project takes its unit.
    auto first = cloudAt(1000, 2000, 10);
    std::string why;
    ASSERT_TRUE(coordinateSystemFromText("EPSG:2903", first->coordinateSystem, why)) << why;
    app->cloudList.addLoadedCloud(first, "/data/a.las");
    ASSERT_EQ(app->shared.lengthUnit.load(), LengthUnit::usSurveyFoot);
    // This cloud states no system itself, so the miles and inches in its warning can only come
    // from the project's unit.
    app->cloudList.addLoadedCloud(cloudAt(61000, 2000, 5), "/data/b.las");
    EXPECT_NE(app->cloudList.farCloudWarning.find("'b.las' sits 11.4 mi from the first cloud's origin -- positions are "
                                                  "32-bit, so it resolves to about 0.09 in here."),
              std::string::npos)
        << app->cloudList.farCloudWarning;
}

// The first cloud that states a system sets the project's unit; a later one in another system or unit, or stating
// none, is named in the opened report, one in the same system is not, and the unit follows the clouds as they go.
TEST_F(AppClouds, ACloudOfAnotherSystemIsNamedAndTheFirstStatedSystemSetsTheUnit)
{
    // Makes a cloud that states the given system. It checks with EXPECT because a failing ASSERT
    // returns without a value, which does not compile in a lambda that returns a cloud.
    auto stating = [](const char* code) {
        auto c = cloudAt(1000, 2000, 10);
        std::string why;
        EXPECT_TRUE(coordinateSystemFromText(code, c->coordinateSystem, why)) << why;
        return c;
    };
    CloudList& list = app->cloudList;
    list.addLoadedCloud(cloudAt(1000, 2000, 10), "/data/plain.las");
    EXPECT_EQ(app->shared.lengthUnit.load(), LengthUnit::unstated);
    list.addLoadedCloud(stating("EPSG:32633"), "/data/utm.las");
    EXPECT_EQ(app->shared.lengthUnit.load(), LengthUnit::metre);
    // One report covers all three landings so far. The plain cloud came before any system was
    // stated and the second UTM cloud agrees with the first, so neither is named.
    list.addLoadedCloud(stating("EPSG:32633"), "/data/utm2.las");
    list.reportOpenedClouds();
    EXPECT_EQ(app->shared.statusText().find("states"), std::string::npos) << app->shared.statusText();
    list.addLoadedCloud(cloudAt(1000, 2000, 10), "/data/plain2.las");
    list.reportOpenedClouds();
    EXPECT_NE(app->shared.statusText().find("\nplain2.las states no coordinate system; the project is in EPSG 32633 in "
                                            "metres (as utm.las states), and the cloud's numbers are taken as they are."),
              std::string::npos)
        << app->shared.statusText();
    // Slot 3 is plain2.las, the fourth cloud to land. Naming it as the target makes the next
    // landing a reload of that slot and not a new cloud, and the report must then leave out the
    // mismatch it has already given.
    app->cloudList.loadTargetSlotId = app->cloudList.clouds[3].id;
    list.addLoadedCloud(cloudAt(1000, 2000, 10), "/data/plain2.las");
    list.reportOpenedClouds();
    EXPECT_EQ(app->shared.statusText().find("states"), std::string::npos) << "a reload is not named again";

    // The list now holds a metre system and a feet system. The project keeps the earlier one, so
    // the newcomer is named with both systems and both units.
    list.addLoadedCloud(stating("EPSG:2903"), "/data/4_6_crop.las");
    EXPECT_EQ(app->shared.lengthUnit.load(), LengthUnit::metre) << "the first cloud that states a system decides";
    list.reportOpenedClouds();
    EXPECT_NE(app->shared.statusText().find("\n4_6_crop.las states EPSG 2903 in US survey feet; the project is in EPSG "
                                           "32633 in metres (as utm.las states), and the cloud's numbers are taken "
                                           "as they are, not converted."),
              std::string::npos)
        << app->shared.statusText();
    // This cloud states no system, so its own line contains the word "states". The search is
    // therefore for "states EPSG", which would match only the older message about the feet cloud.
    list.addLoadedCloud(cloudAt(1000, 2000, 10), "/data/plain3.las");
    list.reportOpenedClouds();
    EXPECT_EQ(app->shared.statusText().find("states EPSG"), std::string::npos) << "named once, when it is added";

    // Removing slot 1 twice takes out both UTM clouds, since the second one moves down into slot 1
    // after the first removal. Of the four clouds left, only the feet cloud states a system, so
    // the unit passes to it.
    list.removeCloud(1);
    list.removeCloud(1);
    EXPECT_EQ(app->shared.lengthUnit.load(), LengthUnit::usSurveyFoot) << "the feet cloud now states the first system";
    EXPECT_TRUE(app->shared.lengthText().feet());
}

// A project that read in metres (its cloud states no system) turns to feet when a cloud in feet joins: the opened
// report names both units and says that typed values keep their numbers.
TEST_F(AppClouds, TheOpenedReportSaysWhenTheProjectsUnitTurnsToFeet)
{
    CloudList& list = app->cloudList;
    // With no stated system the unit is unstated and lengths read in metres. This first report
    // must not mention lengths, so that the later sentence is known to come from the change of
    // unit.
    list.addLoadedCloud(cloudAt(1000, 2000, 10), "/data/sample_c.las");
    list.reportOpenedClouds();
    EXPECT_EQ(app->shared.statusText().find("lengths"), std::string::npos) << app->shared.statusText();
    auto feet = cloudAt(1000, 2000, 10);
    std::string why;
    ASSERT_TRUE(coordinateSystemFromText("EPSG:2903", feet->coordinateSystem, why)) << why;
    // The first stated system arrives with the second cloud and turns the project from metres to
    // feet. Numbers already typed are not converted, so a typed 10 that read as 10 m now reads as
    // 10 ft, and the report has to say so.
    list.addLoadedCloud(feet, "/data/autzen.las");
    ASSERT_EQ(app->shared.lengthUnit.load(), LengthUnit::usSurveyFoot);
    list.reportOpenedClouds();
    EXPECT_NE(app->shared.statusText().find("\nThe project's lengths are now in US survey feet (as autzen.las states), "
                                            "no longer in metres: values typed before keep their numbers, which now "
                                            "read in US survey feet."),
              std::string::npos)
        << app->shared.statusText();
}

// Covers both ways a landing finds an existing slot: by the id of the slot the reload was started
// for, and, with no target set, by the path. The id has to win, because a duplicated cloud shares
// its path with the original.
TEST_F(AppClouds, AReloadLandsInItsOwnSlotEvenWhenADuplicateSharesThePath)
{
    app->cloudList.addLoadedCloud(cloudAt(0, 0, 3), "/data/a.las");
    // A second slot with the same path (as a duplicated cloud loads the same file).
    CloudSlot copy = app->cloudList.clouds[0];
    // The copy needs an id of its own, or the target below could not tell the two slots apart.
    // With nameSet on, the reload must keep the name and not put the file's name back.
    copy.id = app->cloudList.nextCloudId++;
    copy.name = "a copy";
    copy.nameSet = true;
    app->cloudList.clouds.push_back(copy);
    app->cloudList.loadTargetSlotId = copy.id;
    // The clouds have 3, 7 and 9 points, so each check can tell which load ended up in which slot.
    auto fresh = cloudAt(0, 0, 7);
    app->cloudList.addLoadedCloud(fresh, "/data/a.las");
    ASSERT_EQ(app->cloudList.clouds.size(), 2u);
    EXPECT_EQ(app->cloudList.clouds[1].octree, fresh) << "the slot the reload was started for takes the cloud";
    EXPECT_EQ(app->cloudList.clouds[1].name, "a copy") << "a name the user gave stays";
    EXPECT_EQ(app->cloudList.clouds[0].octree->points.size(), 3u) << "the other slot with the path is untouched";
    EXPECT_EQ(app->cloudList.selectedCloud, 1);
    // The target serves one landing and then goes back to 0, which means none, as ids start at 1.
    // If it stayed set, the next landing would go into this slot too.
    EXPECT_EQ(app->cloudList.loadTargetSlotId, 0u);

    // Without a target, a cloud landing with an open path reloads the first slot with it.
    auto again = cloudAt(0, 0, 9);
    // Both slots have this path, and the first in the list takes the cloud. It keeps its id of 1,
    // so whatever refers to the cloud by id still finds it after the reload.
    app->cloudList.addLoadedCloud(again, "/data/a.las");
    EXPECT_EQ(app->cloudList.clouds[0].octree, again);
    EXPECT_EQ(app->cloudList.clouds[0].id, 1u);
}

TEST_F(AppClouds, HiddenCloudsAndHiddenLayersAreNotDrawn)
{
    // Three clouds, one for each case: the first is hidden by its own style, the second by its
    // layer, and the third stays drawn. The third is also the selected one, because a landing
    // selects the cloud it brings.
    app->cloudList.addLoadedCloud(cloudAt(0, 0, 1), "/data/a.las");
    app->cloudList.addLoadedCloud(cloudAt(0, 0, 1), "/data/b.las");
    app->cloudList.addLoadedCloud(cloudAt(0, 0, 1), "/data/c.las");
    {
        // The layers are shared state guarded by this mutex, which is held only while they are
        // edited.
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers.resize(2);
        app->shared.layers[1].visible = 0;
    }
    app->cloudList.clouds[0].style.visible = false;
    app->cloudList.clouds[1].layer = 1;
    auto drawn = app->cloudList.drawnClouds();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].id, 3u);
    EXPECT_TRUE(drawn[0].selected);
    // With -1 nothing is selected, yet current still points to a cloud, one without points, so
    // code that reads current needs no null check.
    app->cloudList.selectCloud(-1);
    EXPECT_EQ(app->cloudList.selectedCloud, -1);
    ASSERT_TRUE(app->cloudList.current);
    EXPECT_TRUE(app->cloudList.current->points.empty());
    EXPECT_FALSE(app->cloudList.drawnClouds()[0].selected);
}

// Takes a real file through the whole path: queue, background load, landing, report, then a reload
// of the same slot. The load runs on its own while the test polls its done flag, and the cloud
// enters the list only when landLoadedCloud is called.
TEST_F(AppClouds, AQueuedLasOpensLandsAndIsReported)
{
    ZELT_REQUIRE_FIXTURES();
    const auto las = dir / "simple.las";
    std::filesystem::copy_file(test::fixturesDir() / "las/simple.las", las);
    // Reports a fixed 16 GiB of free memory, so that the outcome does not depend on the machine
    // running the test.
    app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
    // The same path is queued twice on purpose: the first entry loads, and the second must be
    // dropped because its cloud is open by then.
    app->cloudList.queuedOpens = {utf8Of(las), utf8Of(las)};
    app->cloudList.startQueuedOpen();
    // Either flag will do, since a file this small may have finished loading before the check
    // runs.
    EXPECT_TRUE(app->loader.running.load() || app->loader.done.load());
    // Waits in steps of 5 ms for up to 2000 rounds, about ten seconds, so a load that hangs fails
    // the test and does not block it.
    for (int i = 0; i < 2000 && !app->loader.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(app->loader.done.load());
    app->cloudList.landLoadedCloud();
    app->cloudList.startQueuedOpen();  // the second entry names an open cloud: dropped, then the report
    ASSERT_EQ(app->cloudList.clouds.size(), 1u);
    EXPECT_TRUE(app->cloudList.queuedOpens.empty());
    EXPECT_EQ(app->cloudList.clouds[0].octree->points.size(), 1065u);
    EXPECT_EQ(app->shared.statusText(), "Opened simple.las -- 1 cloud, 0.0 M points");
    {
        // The landed cloud's cleared selection came with the load.
        std::lock_guard lock(app->shared.pointSelectionMutex);
        // The selection mask holds one byte for each point, 1065 here, all cleared by the landing.
        EXPECT_EQ(app->shared.pointSelectionMask, std::vector<std::uint8_t>(1065, 0));
        EXPECT_EQ(app->shared.selectionGeneration, 1u);
        // Marks one point by hand, as a selection to look for again after the reload.
        app->shared.pointSelectionMask[7] = 1;
        app->shared.selectedPointCount = 1;
    }

    // Reloading the slot keeps its id and hands the load the node list under the source's reuse key.
    const auto nodesBefore = app->cloudList.clouds[0].octree->nodes;
    app->cloudList.reloadCloudSlot(0);
    for (int i = 0; i < 2000 && !app->loader.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app->cloudList.landLoadedCloud();
    ASSERT_EQ(app->cloudList.clouds.size(), 1u);
    EXPECT_EQ(app->cloudList.clouds[0].id, 1u);
    EXPECT_EQ(app->cloudList.clouds[0].octree->nodes, nodesBefore) << "the unchanged octree's node list was taken over";
    {
        // As in the frame, a reload with the same point count keeps the selection bytes.
        std::lock_guard lock(app->shared.pointSelectionMutex);
        EXPECT_EQ(app->shared.pointSelectionMask[7], 1);
        EXPECT_EQ(app->shared.selectedPointCount, 1);
        EXPECT_EQ(app->shared.selectionGeneration, 1u);
    }
}

TEST_F(AppClouds, TheStreamedDetailOfACloudWithoutColoursTakesTheViewsHeightColours)
{
    std::string error;
    auto cube = test::loadCubeOverview(dir.path(), 100000, 10000, &error);
    ASSERT_TRUE(cube) << error;
    app->cloudList.addLoadedCloud(cube, "/data/cube.las");
    EXPECT_FALSE(app->cloudList.streamLookFor(app->cloudList.clouds[0]).heightColours) << "a coloured cloud";

    // Works on a copy, so the coloured cube keeps its colours. Setting every point to black is
    // what makes the cloud count as having none.
    auto grey = std::make_shared<LoadedOctree>(*cube);
    for (OctPoint& p : grey->points) p.r = p.g = p.b = 0;
    app->cloudList.addLoadedCloud(grey, "/data/xyz_only.las");
    const StreamLook look = app->cloudList.streamLookFor(app->cloudList.clouds.back());
    ASSERT_TRUE(look.heightColours);
    // A streamed point gets the colour the uploader gives a loaded point at the same height.
    for (float z : {grey->boundsMin[2], 0.5f * (grey->boundsMin[2] + grey->boundsMax[2]), grey->boundsMax[2]}) {
        // Two points at the same height, both black at the start, go through the two colouring
        // paths. The bottom, middle and top of the bounds cover the ends of the ramp as well as
        // its inside.
        OctPoint streamed{}, loaded{};
        streamed.z = loaded.z = z;
        StreamLook noMove = look;
        // The identity takes the place of the look's own transform, so the streamed point keeps
        // its height and only the colours are compared.
        noMove.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        applyStreamLook(noMove, 0, &streamed, nullptr, 1);
        colourByHeight(&loaded, 1, grey->boundsMin[2], grey->boundsMax[2]);
        // The look keeps 256 steps of the ramp: within a colour step or two of the exact one.
        EXPECT_NEAR(streamed.r, loaded.r, 4) << z;
        EXPECT_NEAR(streamed.g, loaded.g, 4) << z;
        EXPECT_NEAR(streamed.b, loaded.b, 4) << z;
    }
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST_F(AppClouds, ACloudLoadedInPartStreamsWhileShownWithItsFileFrameInTheLook)
{
    std::string error;
    auto cube = test::loadCubeOverview(dir.path(), 100000, 10000, &error);
    ASSERT_TRUE(cube) << error;
    // Fixed sizes, 2 GiB of video memory and 8 GiB of free RAM, make the number of points computed
    // below the same on every machine.
    app->cloudList.streamVramHeapBytes = [] { return std::uint64_t(2) << 30; };
    app->cloudList.streamFreeRamBytes = [] { return std::uint64_t(8) << 30; };
    app->cloudList.addLoadedCloud(cloudAt(900, 2000, 10), "/data/first.las");
    app->cloudList.addLoadedCloud(cube, "/data/cube.las");
    ASSERT_TRUE(app->cloudList.cloudStreams(app->cloudList.clouds[1]));
    EXPECT_FALSE(app->cloudList.cloudStreams(app->cloudList.clouds[0])) << "a cloud loaded whole does not stream";
    app->cloudList.streamPump();
    // The pool asks for 35 percent of the video memory at 16 bytes a point: 2147483648 * 0.35 / 16
    // = 46976204.8, cut to 46976204 points.
    EXPECT_EQ(app->view.streamGpu.wantedPoints, std::uint64_t(double(std::uint64_t(2) << 30) * 0.35 / 16));
    std::array<double, 16> t{};
    ASSERT_TRUE(app->view.streams.lookTransform(*cube, t));
    // The cube's files are relative to its own origin (1000, 2000, 100); it is drawn about the first cloud's.
    EXPECT_NEAR(cube->octreeOrigin[0], 1000.0, 0.01);
    // Elements 12 to 14 of the matrix hold the translation. In x it is 1000 - 900 = 100; in z the
    // first cloud's origin is 0, so the cube's own height of about 100 stays whole.
    EXPECT_DOUBLE_EQ(t[12], cube->octreeOrigin[0] - 900.0);
    EXPECT_DOUBLE_EQ(t[14], cube->octreeOrigin[2]);

    app->cloudList.clouds[1].style.visible = false;
    // Hiding the cloud takes effect at the next pump, which drops its stream and brings the wanted
    // and pooled points down to zero.
    app->cloudList.streamPump();
    EXPECT_EQ(app->view.streams.findCloud(cube->serial.value()), nullptr) << "a hidden cloud stops streaming";
    EXPECT_EQ(app->view.streamGpu.wantedPoints, 0u);
    EXPECT_EQ(app->cloudList.streamPoolPoints, 0u);
    // The cloud is shown again before the detail is switched off, so the missing stream below is
    // due to the switch and not to the hidden state.
    app->cloudList.clouds[1].style.visible = true;
    app->cloudList.loadStreamDetail = false;
    app->cloudList.streamPump();
    EXPECT_EQ(app->view.streams.findCloud(cube->serial.value()), nullptr);
    EXPECT_TRUE(app->cloudList.streamStatusText().empty());
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST_F(AppClouds, AnExportOfACloudLoadedInPartStreamsItsFilesInTheCloudsFrame)
{
    std::string error;
    auto cube = test::loadCubeOverview(dir.path(), 100000, 10000, &error);
    ASSERT_TRUE(cube) << error;
    app->cloudList.addLoadedCloud(cloudAt(900, 2000, 10), "/data/first.las");
    app->cloudList.addLoadedCloud(cube, "/data/cube.las");
    StreamedCloudJob job;
    // Only slots 0 and 1 exist, so index 2 is refused.
    EXPECT_FALSE(app->cloudList.prepareStreamedCloudJob(2, nullptr, job));
    ASSERT_TRUE(app->cloudList.prepareStreamedCloudJob(0, nullptr, job));
    EXPECT_EQ(job.pose, kIdentityPose) << "a cloud loaded whole keeps the identity";
    const double shift[3] = {100, 0, 0};
    ASSERT_TRUE(app->cloudList.prepareStreamedCloudJob(1, shift, job));
    EXPECT_EQ(job.cloud, cube);
    // The shift is taken off the job's origin, 900 - 100 = 800, while the pose still holds the
    // plain offset between the origins, 1000 - 900 = 100. If the shift went into both, the
    // exported points would be moved twice.
    EXPECT_DOUBLE_EQ(job.origin[0], 800.0);
    EXPECT_DOUBLE_EQ(job.pose[12], cube->octreeOrigin[0] - 900.0);
    EXPECT_FALSE(job.colourOverride);
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST_F(AppClouds, ABakedMoveReachesTheStreamedFilesAndTheExportThroughThePose)
{
    // A move is baked into the loaded points; the points still read from the files take it from the pose,
    // in the streamed look and in the export job alike, so both land where the loaded points now are.
    std::string error;
    auto cube = test::loadCubeOverview(dir.path(), 100000, 10000, &error);
    ASSERT_TRUE(cube) << error;
    app->cloudList.addLoadedCloud(cloudAt(900, 2000, 10), "/data/first.las");
    app->cloudList.addLoadedCloud(cube, "/data/cube.las");
    // Read before the move, because baking overwrites the loaded points in place.
    const float before = cube->points[0].x;
    app->cloudList.clouds[1].position[0] = 40.0;
    app->cloudList.applyCloudTransform(1, false);
    EXPECT_FLOAT_EQ(cube->points[0].x, before + 40.0f);
    EXPECT_DOUBLE_EQ(app->cloudList.clouds[1].pose[12], 40.0);
    app->cloudList.streamPump();
    std::array<double, 16> t{};
    ASSERT_TRUE(app->view.streams.lookTransform(*cube, t));
    // The offset between the origins and the baked move add up: 1000 - 900 + 40 = 140. The pump
    // above has to run first, as it brings the new pose into the streamed look.
    EXPECT_DOUBLE_EQ(t[12], cube->octreeOrigin[0] - 900.0 + 40.0);
    StreamedCloudJob job;
    ASSERT_TRUE(app->cloudList.prepareStreamedCloudJob(1, nullptr, job));
    EXPECT_DOUBLE_EQ(job.pose[12], cube->octreeOrigin[0] - 900.0 + 40.0);
    // The loaded points already contain the 40. A model pose at drawing time would add it again
    // and put them 80 from where they started.
    EXPECT_TRUE(app->view.cloudPoses.empty()) << "baked clouds draw without a model pose";
}

TEST_F(AppClouds, ALandedCloudsStateLineComesBackIntoAFreshSlot)
{
    app->cloudList.addLoadedCloud(cloudAt(412000, 5412000, 10), "/data/a.las");
    CloudSlot& landed = app->cloudList.clouds[0];
    // The values have more digits than a 32-bit float can hold and are compared exactly below, so
    // the line must write doubles with enough digits to read back the same number.
    landed.position[0] = 412345.6789012;
    landed.shift[1] = 5400000.25;
    landed.style.pointSize = 6;
    landed.name = "Site A";
    landed.nameSet = true;
    const std::string line = app->cloudList.cloudStateLine(landed, true);

    CloudSlot fresh;
    fresh.sourcePath = landed.sourcePath;
    // Starts as false, so the true expected below can only have come from the line.
    bool visible = false;
    ASSERT_TRUE(app->cloudList.applyCloudStateLine(line, fresh, &visible)) << line;
    EXPECT_TRUE(visible);
    EXPECT_EQ(fresh.position[0], landed.position[0]);
    EXPECT_EQ(fresh.shift[1], landed.shift[1]);
    EXPECT_EQ(fresh.layer, landed.layer);
    EXPECT_EQ(fresh.name, "Site A");
    EXPECT_EQ(fresh.style.pointSize, 6.f);
    // The point filters do not go into the slot itself. They wait in a table under the cloud's
    // path.
    EXPECT_EQ(app->cloudList.stateLineTables.pendingPointFilters.count("/data/a.las"), 1u);
}

TEST_F(AppClouds, RemovingACloudLetsGoOfItsLinksAndEditsAndKeepsTheSelectionInPlace)
{
    CloudList& list = app->cloudList;
    for (const char* name : {"a.las", "b.las", "c.las", "d.las"}) list.addLoadedCloud(cloudAt(0, 0, 10), utf8Of(dir / name));
    const std::uint64_t a = list.clouds[0].id, b = list.clouds[1].id, c = list.clouds[2].id, d = list.clouds[3].id;
    // Links and the multiple selection hold ids, not places in the list, so they stay right when a
    // removal moves the later slots down. The chain a-b, b-c, c-d puts "b" in two links, and both
    // must go with it.
    list.cloudLinks = {{a, b}, {b, c}, {c, d}};
    list.multiSelectedClouds = {b, d};
    list.app.view.pointEdits.stashFor(b)->deleteBatchSizes.push_back(3);
    list.selectCloud(2);
    list.removeCloud(1);  // before the selected one: the selection stays on "c"
    ASSERT_EQ(list.clouds.size(), 3u);
    // The selection is an index, so it has to drop from 2 to 1 to stay on the same cloud.
    EXPECT_EQ(list.clouds[std::size_t(list.selectedCloud)].id, c);
    ASSERT_EQ(list.cloudLinks.size(), 1u);
    EXPECT_EQ(list.cloudLinks[0].cloudA, c);
    EXPECT_EQ(list.multiSelectedClouds, (std::set<std::uint64_t>{d}));
    EXPECT_EQ(list.app.view.pointEdits.findStash(b), nullptr);
    list.removeCloud(1);  // the selected one: the slot now at its place is selected
    EXPECT_EQ(list.clouds[std::size_t(list.selectedCloud)].id, d);
    EXPECT_EQ(app->cloudList.current, list.clouds[std::size_t(list.selectedCloud)].octree);
    list.removeCloud(7);  // out of range: nothing
    list.removeCloud(1);
    list.removeCloud(0);
    EXPECT_TRUE(list.clouds.empty());
    EXPECT_EQ(list.selectedCloud, -1);
    ASSERT_TRUE(app->cloudList.current);
    EXPECT_TRUE(app->cloudList.current->points.empty());
}

}  // namespace
}  // namespace zelt
