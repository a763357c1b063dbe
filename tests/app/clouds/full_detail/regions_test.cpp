// Full-detail regions of a cloud above the point budget, through the App: the first region reloads the cloud,
// a move in place keeps the overview and reads the rest (or takes what was read ahead), the view's deletes are
// kept beside the project for the move, come back after a restart on the same file points, and can be undone.
#include "app/app_fixture.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include "app/view/shell.h"
#include "app/view/tools/object_tools.h"
#include "app/surfaces/view_surfaces.h"
#include "app/vr/bridge.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "cloud/las_writer_readback.h"
#include "cloud/octree/octree_paths.h"
#include "cloud/parked_edits.h"
#include "cloud/octree/region_nodes.h"
#include "core/thread_start.h"
#include "platform/file_faults.h"
#include "platform/file_stamp.h"
#include "platform/utf8_path.h"
#include "project/project_load.h"
#include "render/screen_selection.h"
#include "render/stream_test_cloud.h"
#include "render/view_camera.h"
#include "ui/property_rows.h"
#include "support/headless_imgui.h"
#include "support/imgui_items.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace zelt {
namespace {

// Runs the region code of the App on a real LAS cube and its octree, without a window: a test
// opens the cloud as an overview, asks for a region, and lands the result by calling the pumps a
// frame would call. A request ends in one of two ways, a reload that replaces the octree object or
// a move that changes it in place, and landReload and landMove finish them. The yardstick is a
// second reading of the LAS: the points counted inside a box there must equal those in memory.
// Other tests cover deletes parked beside the project, refused starts and the parsing of saved
// regions.
constexpr std::uint64_t kCloudPoints = 1500000;  // above the smallest point budget of one million

// The LAS, its octree and the points read back are static and built once for the suite, as they
// are costly; the App comes from the base fixture. A test must leave the shared files unchanged,
// since later tests open them again.
struct FullDetail : test::AppFixture {
    static inline std::filesystem::path lasPath;
    static inline test::ReadLas las;
    static inline std::unique_ptr<test::TempDir> shared;

    // Writes the cube, builds the octree beside it where the loader looks for it, and reads the
    // LAS back separately, so that the expected counts do not pass through the octree code under
    // test.
    static void SetUpTestSuite()
    {
        shared = std::make_unique<test::TempDir>();
        lasPath = *shared / "cube.las";
        std::string error;
        ASSERT_TRUE(test::writeCubeLas(lasPath, kCloudPoints, &error)) << error;
        // Small nodes, so that an overview of a million points leaves room for a region.
        OctreeBuildOptions options;
        options.maxPointsPerNode = 5000;
        options.gridResolution = 16;
        ASSERT_TRUE(buildOctree(utf8Of(lasPath), utf8Of(octreePathFor(lasPath)), &options, nullptr, &error)) << error;
        las = test::readLasForTest(lasPath);
    }
    // The directory goes only after the last test, as region reads still use the files in it.
    static void TearDownTestSuite() { shared.reset(); }

    // Polls for up to 12000 x 5 ms, about a minute, then asks once more so that a success during
    // the last sleep counts. The condition is called many times, so it must bear repeating; one
    // caller uses this to land a save at each poll.
    static bool waitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 12000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    }
    // Opens the cube as an overview under a budget of one million points and selects it. An ASSERT
    // here leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop
    // as well.
    void open(App& a)
    {
        // A fixed 16 GiB of free memory keeps the load from depending on the machine that runs the
        // test.
        a.loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
        a.cloudList.loadBudgetMillions = 1;
        a.cloudList.queuedOpens = {utf8Of(lasPath)};
        a.cloudList.startQueuedOpen();
        ASSERT_TRUE(waitFor([&] { return a.loader.done.load(); }));
        // The worker only prepares the octree; it enters the cloud list here, on the test's own
        // thread.
        a.cloudList.landLoadedCloud();
        ASSERT_EQ(a.cloudList.clouds.size(), 1u);
        a.cloudList.selectCloud(0);
        a.cloudList.current = a.cloudList.clouds[0].octree;
    }
    // One turn of the region steps after the load job, as the frame runs them.
    void landReload(App& a)
    {
        // Landing puts a new octree in the slot, so pointers and references taken before this call
        // are stale and must be fetched again. The current cloud is set to the new octree before
        // regionLoadPump runs the region's closing steps.
        ASSERT_TRUE(waitFor([&] { return a.loader.done.load(); }));
        a.cloudList.landLoadedCloud();
        a.cloudList.current = a.cloudList.clouds[0].octree;
        a.fullDetail.regionLoadPump();
    }
    void landMove(App& a)
    {
        // Waits for the points read by the move's thread and puts them into the octree already in
        // the slot; the object stays the same, unlike after landReload.
        ASSERT_TRUE(waitFor([&] { return a.fullDetail.move.ready.load(); }));
        a.fullDetail.regionMovePump();
    }
    // A box of the octree frame, in cube metres from its lowest corner, its faces between the file's points.
    static LoadRegion box(double x0, double y0, double size)
    {
        // box(10, 10, 20) spans 10.0005 to 30.0005 in x and y, and -1 to 200 in z, which takes in
        // the full height of the cube. The half millimetre keeps points off the faces, where
        // rounding could count one inside in the file and outside in memory.
        LoadRegion r;
        r.active = true;
        const float lo[3] = {float(x0 + 0.0005), float(y0 + 0.0005), -1.0f};
        for (int k = 0; k < 3; ++k) r.min[k] = lo[k];
        r.max[0] = float(x0 + size + 0.0005), r.max[1] = float(y0 + size + 0.0005), r.max[2] = 200.0f;
        return r;
    }
    // The expected count, taken from the file's own coordinates after moving them into the
    // octree's frame; the bool adds 0 or 1.
    static std::uint64_t lasPointsIn(const LoadRegion& r, const double origin[3])
    {
        std::uint64_t n = 0;
        for (std::size_t i = 0; i < las.points.size(); ++i) {
            const double p[3] = {las.x(i) - origin[0], las.y(i) - origin[1], las.z(i) - origin[2]};
            n += regionContains(r, p);
        }
        return n;
    }
    static std::uint64_t memoryPointsIn(const LoadedOctree& c, const LoadRegion& r)
    {
        // Loaded points sit relative to the cloud's origin; the region is stated relative to the octree's.
        std::uint64_t n = 0;
        for (const OctPoint& q : c.points) {
            // A NaN position marks a point that is deleted or hidden but keeps its slot, so it
            // does not count as present.
            if (std::isnan(q.x)) continue;
            // Adding cloudMin gives the file's coordinate and taking off octreeOrigin gives the
            // region's frame. Leaving out either would shift the whole box.
            const double p[3] = {q.x + c.cloudMin[0] - c.octreeOrigin[0], q.y + c.cloudMin[1] - c.octreeOrigin[1],
                                 q.z + c.cloudMin[2] - c.octreeOrigin[2]};
            n += regionContains(r, p);
        }
        return n;
    }
};

TEST_F(FullDetail, ARegionLoadsEveryPointInsideItAndMovesInPlaceKeepingTheOverview)
{
    ASSERT_NO_FATAL_FAILURE(open(*app));
    // A plain pointer, valid only until the reload lands; it is fetched again after landReload.
    LoadedOctree* c = app->cloudList.clouds[0].octree.get();
    ASSERT_LT(c->points.size(), c->filePoints) << "the cloud opens as an overview";
    EXPECT_EQ(c->filePoints, kCloudPoints);
    std::string text;
    const LoadRegion first = box(10, 10, 20);
    // With no region loaded yet there is nothing to move, so this request goes through a reload,
    // as the status below says.
    ASSERT_TRUE(app->fullDetail.moveOrReloadRegion(0, first, &text)) << text;
    EXPECT_EQ(app->shared.statusText(), "Loading cube.las with full detail in the region...");
    ASSERT_NO_FATAL_FAILURE(landReload(*app));
    c = app->cloudList.clouds[0].octree.get();
    ASSERT_TRUE(c->region.active);
    const std::string landed = app->shared.statusText();
    EXPECT_NE(landed.find("cube.las: full detail in the region (all "), std::string::npos) << landed;
    EXPECT_NE(landed.find(" Reloaded whole: the cloud was loaded without a region (the first region is placed by a reload)"),
              std::string::npos)
        << landed;
    const std::uint64_t inFirst = lasPointsIn(first, c->octreeOrigin);
    // Keeps the next comparison from passing with two counts of zero.
    ASSERT_GT(inFirst, 10000u);
    EXPECT_EQ(memoryPointsIn(*c, first), inFirst) << "every point of the LAS inside the box is in memory";

    // The neighbour half overlaps: the shared nodes stay, the rest is read on the move's thread.
    const std::vector<OctPoint> overview(c->points.begin(), c->points.begin() + std::ptrdiff_t(c->overviewPoints));
    // The overview fills the first overviewPoints slots and the region's points follow it. A copy
    // of those slots and the address of the octree are kept, to show that the move touches
    // neither.
    const LoadedOctree* before = c;
    // Spans 20 to 40 in x against 10 to 30 for the first, so the strip from 20 to 30 is shared and
    // its nodes need no second read.
    const LoadRegion second = box(20, 10, 20);
    ASSERT_TRUE(app->fullDetail.moveOrReloadRegion(0, second, &text)) << text;
    EXPECT_TRUE(app->fullDetail.moveBusy());
    std::string busy;
    // The move counts as busy from its start until it is landed, even if its thread has finished
    // reading, so this check does not race with the thread.
    EXPECT_TRUE(app->fullDetail.regionBusyReason(&busy));
    EXPECT_EQ(busy, "Wait for the load, the save or the region move that is running.");
    ASSERT_NO_FATAL_FAILURE(landMove(*app));
    ASSERT_EQ(app->cloudList.clouds[0].octree.get(), before) << "moved in place, not reloaded";
    const std::string moved = app->shared.statusText();
    EXPECT_NE(moved.find("cube.las: the full-detail region moved in "), std::string::npos) << moved;
    EXPECT_NE(moved.find("were loaded already and kept."), std::string::npos) << moved;
    EXPECT_EQ(memoryPointsIn(*c, second), lasPointsIn(second, c->octreeOrigin));
    ASSERT_GE(c->points.size(), overview.size());
    // Compared byte by byte, so a moved, recoloured or reordered overview point would show.
    EXPECT_EQ(0, std::memcmp(c->points.data(), overview.data(), overview.size() * sizeof(OctPoint))) << "the overview stays";
    EXPECT_TRUE(sameRegion(app->fullDetail.requestedRegionFor(app->cloudList.clouds[0].id), second));
    {
        // The mask has one entry per point in memory. A move changes the number of points, so the
        // mask must be resized with them or later indices would run past it.
        std::lock_guard lock(app->shared.pointSelectionMutex);
        EXPECT_EQ(app->shared.pointSelectionMask.size(), c->points.size());
    }

    // A listed neighbour is read ahead while the cloud is idle; moving there takes those points.
    const LoadRegion third = box(40, 40, 20);
    // The list holds the loaded region and one other, which leaves the pump just the third box to
    // read ahead.
    app->fullDetail.regionLists[app->cloudList.clouds[0].id] = {{second, 0}, {third, 0}};
    app->fullDetail.regionPump();
    ASSERT_TRUE(app->fullDetail.regionPrefetch);
    ASSERT_TRUE(waitFor([&] { return !app->fullDetail.regionPrefetch->running.load(); }));
    ASSERT_TRUE(app->fullDetail.moveOrReloadRegion(0, third, &text)) << text;
    // The points are already in memory, so the move is ready at once and the pump lands it with no
    // wait in between.
    EXPECT_TRUE(app->fullDetail.move.fromPrefetch);
    app->fullDetail.regionMovePump();
    EXPECT_NE(app->shared.statusText().find("(read ahead, waited "), std::string::npos) << app->shared.statusText();
    EXPECT_EQ(memoryPointsIn(*c, third), lasPointsIn(third, c->octreeOrigin));
}

// The selected cloud's region as the selection rule reads it: the overview alone cannot be selected, a loaded
// region can and only inside it, and a region moved in place applies at once.
TEST_F(FullDetail, TheSelectionRuleFollowsThePublishedRegionOfTheSelectedCloud)
{
    ASSERT_NO_FATAL_FAILURE(open(*app));
    // Every point of the cube on a 200 x 200 pixel view: x and y 50 pixels in from the corner.
    ScreenProjection view;
    // An orthographic view made by hand: clip x is 0.01 x - 0.5, so x = 0 falls on pixel 50 and x
    // = 100 on pixel 150 of 200. Depth is 0.001 z + 0.5, which keeps the cube's heights inside the
    // clip range.
    view.width = view.height = 200;
    view.mvp = glm::mat4(1.0f);
    view.mvp[0][0] = view.mvp[1][1] = 0.01f;
    view.mvp[2][2] = 0.001f;
    view.mvp[3] = glm::vec4(-0.5f, -0.5f, 0.5f, 1.0f);
    const std::vector<glm::vec2> all{{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    // Runs the screen selection over the whole view and returns the count. The status is cleared
    // first, so the text read afterwards belongs to this selection; the lock covers only the
    // reading of the shared count.
    auto selectAll = [&] {
        app->shared.setStatus("");
        selectInScreenPolygon(app->shared, *app->cloudList.current, view, {}, all, kSelectReplace);
        std::lock_guard lock(app->shared.pointSelectionMutex);
        return app->shared.selectedPointCount;
    };
    // Counts the selected points outside a box from the mask itself, so that a right total made of
    // the wrong points would still be noticed.
    auto selectedOutside = [&](const LoadRegion& r) {
        const LoadedOctree& c = *app->cloudList.current;
        std::lock_guard lock(app->shared.pointSelectionMutex);
        std::uint64_t n = 0;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            if (!app->shared.pointSelectionMask[i]) continue;
            const OctPoint& q = c.points[i];
            const double p[3] = {q.x + c.cloudMin[0] - c.octreeOrigin[0], q.y + c.cloudMin[1] - c.octreeOrigin[1],
                                 q.z + c.cloudMin[2] - c.octreeOrigin[2]};
            n += !regionContains(r, p);
        }
        return n;
    };

    // The selection reads a published copy, not the octree. With an overview alone the box is
    // published as active and overviewOnly, which is what makes the selection refuse.
    app->fullDetail.publishRegionBox();
    SharedRegionBox published = app->shared.regionBoxCopy();
    EXPECT_TRUE(published.active && published.overviewOnly);
    EXPECT_EQ(published.cloud, app->cloudList.current.get());
    EXPECT_EQ(selectAll(), 0);
    EXPECT_EQ(app->shared.statusText(), kNoRegionSelectText);

    std::string text;
    const LoadRegion first = box(40, 40, 20);
    ASSERT_TRUE(app->fullDetail.moveOrReloadRegion(0, first, &text)) << text;
    ASSERT_NO_FATAL_FAILURE(landReload(*app));
    app->fullDetail.publishRegionBox();  // the next frame
    published = app->shared.regionBoxCopy();
    // After a reload the box was published by the explicit call above; after the move in place
    // further down no such call is made, and the selection must follow all the same.
    EXPECT_TRUE(published.active && !published.overviewOnly);
    const std::uint64_t inFirst = memoryPointsIn(*app->cloudList.current, first);
    ASSERT_GT(inFirst, 10000u);
    EXPECT_EQ(std::uint64_t(selectAll()), inFirst);
    EXPECT_EQ(selectedOutside(first), 0u);
    EXPECT_NE(app->shared.statusText().find(" points outside the full-detail editable region left out: "),
              std::string::npos)
        << app->shared.statusText();

    const LoadRegion second = box(20, 40, 20);
    ASSERT_TRUE(app->fullDetail.moveOrReloadRegion(0, second, &text)) << text;
    ASSERT_NO_FATAL_FAILURE(landMove(*app));
    EXPECT_EQ(std::uint64_t(selectAll()), memoryPointsIn(*app->cloudList.current, second)) << "the moved region, no frame later";
    EXPECT_EQ(selectedOutside(second), 0u);
    // The box reaches over the full height of the cube, so the points left out can lie only to its
    // sides, and the advice names X and Y rather than Z.
    const std::string beside = "They lie beside the region: move the region or widen Size (m)'s X and Y.";
    EXPECT_TRUE(app->shared.statusText().ends_with(beside)) << app->shared.statusText();

    // The published box made wider than the cube and lifted above it: every point lies below, and the height the
    // status gives is the box's in the file's coordinates, as the panels show it.
    published = app->shared.regionBoxCopy();
    // In the octree's frame the box now starts at 120 m, above the top of the cube, and is wider
    // than it on all sides, so height is the one reason left for leaving points out.
    published.min = glm::vec3(-1.0f, -1.0f, 120.0f);
    published.max = glm::vec3(200.0f, 200.0f, 140.0f);
    app->shared.publishRegionBox(published);
    EXPECT_EQ(selectAll(), 0);
    char below[160];
    // The box is kept relative to the octree's origin, so the origin's height is added to get the
    // metres the user sees in the file.
    std::snprintf(below, sizeof below,
                  "They lie below the region (its height runs %.1f-%.1f m): raise Size (m)'s Z or move the region.",
                  120.0 + app->cloudList.current->octreeOrigin[2], 140.0 + app->cloudList.current->octreeOrigin[2]);
    EXPECT_TRUE(app->shared.statusText().ends_with(below)) << app->shared.statusText();

    // No cloud selected: the box applies to none.
    app->cloudList.selectedCloud = -1;
    // Publishing again must clear the pointer too, or the selection could still match the box to a
    // cloud that is no longer selected.
    app->fullDetail.publishRegionBox();
    published = app->shared.regionBoxCopy();
    EXPECT_FALSE(published.active);
    EXPECT_EQ(published.cloud, nullptr);
}

// A region reload replaces the cloud's points: the class colours, the hidden and locked classes and the horizontal
// filter the view had come back on the new points.
TEST_F(FullDetail, ARegionReloadKeepsTheClassColoursTheClassStateAndTheFilter)
{
    ASSERT_NO_FATAL_FAILURE(open(*app));
    // The colours, the hidden class, the lock and the filter are set before the region is asked
    // for. The reload brings fresh points from the file, so each of them has to be applied again
    // to be seen below.
    app->cloudList.setClassColouring(true);
    app->view.hiddenClasses[2] = 1;
    app->view.applyClassVisibility(app->shared, app->cloudList.current);
    app->shared.classLocks[3] = 1;
    // The count goes with the locks and is set by hand, because the lock array is written directly
    // here.
    app->shared.lockedClassCount = 1;
    PendingPointFilter filter;
    filter.hideHorizontal = true;
    filter.flatterThanDeg = 35.0f;
    app->cloudList.applyPendingPointFilter(0, filter);
    // Read back instead of assumed, so that the test holds for a cloud with normals and for one
    // without.
    const bool filtered = app->cloudList.current->hideFlat;  // only a cloud with normals takes the filter
    std::string text;
    ASSERT_TRUE(app->fullDetail.moveOrReloadRegion(0, box(10, 10, 20), &text)) << text;
    ASSERT_NO_FATAL_FAILURE(landReload(*app));
    const LoadedOctree& c = *app->cloudList.clouds[0].octree;
    ASSERT_TRUE(c.region.active);
    ASSERT_EQ(c.classes.size(), c.points.size());
    EXPECT_TRUE(app->view.colourByClass);
    EXPECT_EQ(app->view.hiddenClasses[2], 1);
    EXPECT_EQ(app->view.hiddenClasses[1], 0);
    EXPECT_EQ(app->shared.classLocks[3].load(), 1);
    EXPECT_EQ(c.hideFlat, filtered);
    if (filtered) { EXPECT_FLOAT_EQ(c.flatAngle, 35.0f); }
    // Three bytes per class: the colour of class 5 starts at byte 15.
    const ClassColourTable& table = app->view.classColours;
    std::size_t shown = 0, wrongColour = 0, hiddenShown = 0;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        const OctPoint& p = c.points[i];
        // Hidden points have a NaN position and keep their class, so they are skipped before the
        // count; a class 2 point that gets past this line is one the reload brought back into
        // view.
        if (std::isnan(p.x)) continue;
        ++shown;
        hiddenShown += c.classes[i] == 2;
        const std::uint8_t* rgb = &table[std::size_t(c.classes[i]) * 3];
        wrongColour += p.r != rgb[0] || p.g != rgb[1] || p.b != rgb[2];
    }
    // Without a visible point, the two zero counts below would prove nothing.
    ASSERT_GT(shown, 0u);
    EXPECT_EQ(hiddenShown, 0u) << "the hidden class stays out of the view";
    EXPECT_EQ(wrongColour, 0u) << "every point shown in its class colour";
}

TEST_F(FullDetail, AutomaticRegionsAreListedAndARowLoadsWithEveryPointInside)
{
    ASSERT_NO_FATAL_FAILURE(open(*app));
    std::string text;
    ASSERT_TRUE(app->fullDetail.moveOrReloadRegion(0, box(10, 10, 20), &text)) << text;
    ASSERT_NO_FATAL_FAILURE(landReload(*app));
    // A small share keeps each region small, so that the list gets several rows.
    app->fullDetail.pointsPerRegionShare = 0.1f;
    ASSERT_TRUE(app->fullDetail.startAutoRegions(0));
    EXPECT_FALSE(app->fullDetail.startAutoRegions(0)) << "one run at a time";
    // Holds the job by its own shared pointer, so that it outlives whatever the pump does with the
    // member.
    auto job = app->fullDetail.regionAutoJob;
    ASSERT_TRUE(waitFor([&] { return job->done.load(); }));
    // The worker only computes the regions; the list and the status are filled when the pump lands
    // the job.
    app->fullDetail.regionPump();
    const auto& rows = app->fullDetail.regionLists[app->cloudList.clouds[0].id];
    ASSERT_GT(rows.size(), 1u);
    EXPECT_NE(app->shared.statusText().find("cube.las: " + std::to_string(rows.size()) + " overlapping regions of up to "),
              std::string::npos)
        << app->shared.statusText();
    // A row from the middle of the list; its region is copied, since it is compared after the
    // load.
    const std::size_t row = rows.size() / 2;
    const LoadRegion wanted = rows[row].region;
    ASSERT_TRUE(app->fullDetail.loadRegionAndNeighbours(0, int(row), &text)) << text;
    // Whether the row is reached by a move in place or by a reload depends on the room beside the
    // overview, so both endings are accepted and the matching one is landed.
    if (app->fullDetail.moveBusy()) ASSERT_NO_FATAL_FAILURE(landMove(*app));
    else ASSERT_NO_FATAL_FAILURE(landReload(*app));
    const LoadedOctree& c = *app->cloudList.clouds[0].octree;
    ASSERT_TRUE(sameRegion(c.region, wanted)) << app->shared.statusText();
    EXPECT_EQ(memoryPointsIn(c, wanted), lasPointsIn(wanted, c.octreeOrigin));
    // The row count itself is one past the last valid index.
    EXPECT_FALSE(app->fullDetail.loadRegionAndNeighbours(0, int(rows.size()), &text));
    EXPECT_EQ(text, "No such region.");

    // The project's state line keeps the region and the list: the next open loads the cloud with that region
    // and lists the same regions.
    const std::vector<AutoRegion> listed = rows;
    // The line is made while the first App still holds the region, then handed to a second App as
    // if read from a project. It is stored under the cloud's path before the open, because the
    // load must already know the region.
    const std::string line = app->cloudList.cloudStateLine(app->cloudList.clouds[0], true);
    EXPECT_NE(line.find(" region "), std::string::npos) << line;
    auto again = std::make_unique<App>();
    again->cloudList.pendingStateLines[utf8Of(lasPath)] = line;
    ASSERT_NO_FATAL_FAILURE(open(*again));
    const CloudSlot& slot = again->cloudList.clouds[0];
    EXPECT_TRUE(slot.octree->region.active);
    EXPECT_TRUE(sameRegion(slot.octree->region, wanted)) << line;
    // The pump runs before the requested region and the list are read, as a frame would run it
    // after the open.
    again->fullDetail.regionPump();
    EXPECT_TRUE(sameRegion(again->fullDetail.requestedRegionFor(slot.id), wanted));
    const auto& back = again->fullDetail.regionLists[slot.id];
    // Rows are compared one by one, so their order and their point counts must survive the text
    // form too.
    ASSERT_EQ(back.size(), listed.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_TRUE(sameRegion(back[i].region, listed[i].region)) << i;
        EXPECT_EQ(back[i].points, listed[i].points) << i;
    }
    again.reset();
}

TEST_F(FullDetail, ARowLoadedWithItsNeighboursLoadsTheirOneBoxWithinTheShareAndStopsTheReadAhead)
{
    ASSERT_NO_FATAL_FAILURE(open(*app));
    FullDetailPart& fd = app->fullDetail;
    const CloudSlot& slot = app->cloudList.clouds[0];
    const LoadedOctree& before = *slot.octree;
    // A grid of 10 m columns whose faces touch.
    std::vector<AutoRegion> rows;
    // Columns of 10 m from 20 to 80 in x and y, listed row by row: index = 6 y + x, so index 14 is
    // x = 2, y = 2, a box from 40 to 50 both ways with neighbours all round. Each row carries its
    // real point count.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const LoadRegion r = box(20 + 10 * x, 20 + 10 * y, 10);
            rows.push_back({r, pointsInBox(*before.nodes, r, before.maxLevel)});
        }
    fd.regionLists[slot.id] = rows;
    fd.loadNeighbours = true;
    fd.neighbourShare = 0.3f;
    // A stand-alone read-ahead object with no thread behind it. The local pointer keeps it alive,
    // so that its stop flag can be read after the pump has dropped the member.
    auto running = std::make_shared<RegionPrefetch>();
    fd.regionPrefetch = running;
    fd.regionPump();
    EXPECT_TRUE(running->stop.load()) << "a read ahead is told to stop";
    EXPECT_FALSE(fd.regionPrefetch);

    const int row = 14;  // (2, 2): neighbours on every side
    // The share is a float field, so 0.3f is widened to double in the same way here. Writing 0.3
    // could give a budget one point off and plan another box.
    const std::uint64_t budget = std::uint64_t(double(before.points.size()) * double(0.3f));
    std::vector<LoadRegion> boxes;
    for (const AutoRegion& a : rows) boxes.push_back(a.region);
    std::uint64_t regions = 0, points = 0;
    // The expected box comes from the planner itself, called with the same rows, depth and budget;
    // the test checks that the request loads that plan.
    const LoadRegion planned = planRegionLoad(*before.nodes, before.maxLevel, boxes, row, budget, &regions, &points);
    ASSERT_GE(regions, 2u) << "the share leaves room for neighbours";
    std::string text;
    // Row 14 is shown to the user as region 15, counted from one.
    ASSERT_TRUE(fd.loadRegionAndNeighbours(0, row, &text)) << text;
    EXPECT_NE(app->shared.statusText().find("Region 15 of 36 of cube.las and its neighbours (" + std::to_string(regions) +
                                            " regions, "),
              std::string::npos)
        << app->shared.statusText();
    ASSERT_NO_FATAL_FAILURE(landReload(*app));
    // The reload has replaced the octree, so the earlier reference to it must not be read from
    // here on.
    const LoadedOctree& c = *app->cloudList.clouds[0].octree;
    ASSERT_TRUE(c.region.active);
    EXPECT_TRUE(sameRegion(c.region, planned));
    // Only x and y are compared, since the columns share one height range. Strict on both ends:
    // the box must have grown past the row on all four sides.
    for (int k = 0; k < 2; ++k) {
        EXPECT_LT(c.region.min[k], rows[std::size_t(row)].region.min[k]);
        EXPECT_GT(c.region.max[k], rows[std::size_t(row)].region.max[k]);
    }
    // The budget holds for the joined box as a whole, not for each region in it.
    EXPECT_LE(pointsInBox(*c.nodes, c.region, c.maxLevel), budget);
    EXPECT_EQ(memoryPointsIn(c, c.region), lasPointsIn(c.region, c.octreeOrigin)) << "every point of the box is in memory";
    fd.regionPump();
    EXPECT_FALSE(fd.regionPrefetch) << "nothing is read ahead while neighbours load together";
}

TEST_F(FullDetail, ADoubleClickThatMovesThePivotLoadsTheListedRegionRoundThePoint)
{
    ASSERT_NO_FATAL_FAILURE(open(*app));
    FullDetailPart& fd = app->fullDetail;
    std::string text;
    const LoadRegion loaded = box(10, 10, 20), other = box(50, 50, 20);
    ASSERT_TRUE(fd.moveOrReloadRegion(0, loaded, &text)) << text;
    ASSERT_NO_FATAL_FAILURE(landReload(*app));
    fd.regionLists[app->cloudList.clouds[0].id] = {{loaded, 0}, {other, 0}};
    // Places the last pick at an octree point at half height, in the view's coordinates. The
    // counter is what marks a new double-click: without the advance the position changes but the
    // pump must not act on it.
    auto pickAt = [&](double x, double y, bool advance) {
        const LoadedOctree& c = *app->cloudList.clouds[0].octree;
        app->viewObjects.lastPivotPick = glm::vec3(float(x + c.octreeOrigin[0] - c.cloudMin[0]), float(y + c.octreeOrigin[1] - c.cloudMin[1]),
                                                   float(50 + c.octreeOrigin[2] - c.cloudMin[2]));
        if (advance) ++app->viewObjects.pivotPickCounter;
    };
    // Sets the count alone; the rule under test asks only whether something is selected.
    auto setSelected = [&](std::int32_t n) {
        std::lock_guard lock(app->shared.pointSelectionMutex);
        app->shared.selectedPointCount = n;
    };
    // Each case leaves the region where it is; the cases differ in whether the pump stays silent
    // or says why.
    struct Case {
        const char* what;
        double x, y;
        bool advance, selected, vr;
        const char* status;  // null: the status stays
    };
    // The loaded region spans 10 to 30 and the other 50 to 70, so (15, 15) is in the first, (60,
    // 60) in the second and (90, 90) in neither.
    const Case cases[] = {
        {"inside the region loaded now", 15, 15, true, false, false, nullptr},
        {"outside every listed region", 90, 90, true, false, false, nullptr},
        {"no new double-click", 60, 60, false, false, false, nullptr},
        {"points are selected", 60, 60, true, true, false,
         "That point is in region 2, but points are selected in this one: it stays (clear the selection to change region)."},
        {"the region cannot change now", 60, 60, true, false, true, "Region 2 not loaded: Stop VR first."},
    };
    for (const Case& c : cases) {
        // A known text, so that a silent case can be told from one that writes a status.
        app->shared.setStatus("before");
        pickAt(c.x, c.y, c.advance);
        setSelected(c.selected ? 5 : 0);
        app->vr.vrRunning = c.vr;
        fd.regionPump();
        app->vr.vrRunning = false;
        EXPECT_EQ(app->shared.statusText(), c.status ? c.status : "before") << c.what;
        // Both ways of changing a region are checked, as a request could have begun either a move
        // or a reload.
        EXPECT_FALSE(fd.moveBusy() || fd.reloadingSlotId != 0) << c.what;
        EXPECT_TRUE(sameRegion(app->cloudList.clouds[0].octree->region, loaded)) << c.what;
    }
    setSelected(0);
    // The same place as in the refused cases, picked anew and with nothing in the way: now the
    // region must change.
    pickAt(60, 60, true);
    fd.regionPump();
    ASSERT_TRUE(fd.moveBusy() || fd.reloadingSlotId != 0) << app->shared.statusText();
    if (fd.moveBusy()) ASSERT_NO_FATAL_FAILURE(landMove(*app));
    else ASSERT_NO_FATAL_FAILURE(landReload(*app));
    const LoadedOctree& c = *app->cloudList.clouds[0].octree;
    EXPECT_TRUE(sameRegion(c.region, other)) << app->shared.statusText();
    EXPECT_EQ(memoryPointsIn(c, other), lasPointsIn(other, c.octreeOrigin));
}

TEST_F(FullDetail, FitTheSelectedPointsPlacesTheBoxRoundThem)
{
    ASSERT_NO_FATAL_FAILURE(open(*app));
    const CloudSlot& slot = app->cloudList.clouds[0];
    LoadedOctree& c = *slot.octree;
    // ImGui needs a context to draw into; the items object lives in the inner block so that it is
    // gone before the context is destroyed.
    ImGuiContext* ctx = test::createHeadlessImGui();
    {
        test::ImGuiItems items(ctx);
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(700, 890));
            ImGui::Begin("Point cloud edit");
            app->fullDetail.drawFullDetail();
            ImGui::End();
        };
        // The placing state is set directly, as if the card's button had been pressed. The 1234 is
        // a marker: it must still be there after a click that has no selection to work from.
        app->fullDetail.placingRegion = true;
        app->fullDetail.placeCloudId = slot.id;
        app->fullDetail.placeCentre[0] = 1234;
        // Two frames are drawn before an item is looked up, because a new ImGui window settles its
        // layout over its first frames.
        items.frame(draw);
        items.frame(draw);
        ASSERT_TRUE(items.has("Fit the selected points##rgnsel"));
        items.click("Fit the selected points##rgnsel", draw);
        EXPECT_EQ(app->fullDetail.placeCentre[0], 1234) << "nothing selected: the button does nothing";

        // Three points and one without a position (deleted) are selected.
        const std::size_t picked[] = {100, 5000, 90000, 400000};
        // The fourth selected point has no position in x. It stays in the mask and in the count of
        // four, yet it must not enter the box, where a NaN would spoil the centre and the size.
        c.points[picked[3]].x = std::nanf("");
        {
            // The mask and its count are changed together under the mutex, as other readers of the
            // selection expect them to agree.
            std::lock_guard lock(app->shared.pointSelectionMutex);
            app->shared.pointSelectionMask.assign(c.points.size(), 0);
            for (std::size_t i : picked) app->shared.pointSelectionMask[i] = 1;
            app->shared.selectedPointCount = 4;
        }
        // The expected bounds start inverted, so the first point sets both ends.
        double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
        for (std::size_t i : {picked[0], picked[1], picked[2]}) {
            const double v[3] = {c.points[i].x, c.points[i].y, c.points[i].z};
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
        }
        items.frame(draw);
        items.click("Fit the selected points##rgnsel", draw);
        for (int k = 0; k < 3; ++k) {
            // The centre is the middle of the extent and the size adds 2 m to it, one on each
            // side: points from 10 to 15 give a centre of 12.5 and a size of 7.
            EXPECT_NEAR(app->fullDetail.placeCentre[k], 0.5 * (lo[k] + hi[k]), 1e-6) << k;
            EXPECT_NEAR(app->fullDetail.placeSize[k], std::max(1.0, hi[k] - lo[k] + 2.0), 1e-6) << k;
        }
    }
    ImGui::DestroyContext(ctx);
}

// The card's box starts round the point the view orbits about, which the drawn view keeps in render space (turned
// Z up to Y up and centred on the cloud); loaded there, it holds every point of the file inside it.
TEST_F(FullDetail, APlacedRegionStartsRoundTheOrbitCentreOfTheDrawnViewAndLoadsThePointsThere)
{
    ASSERT_NO_FATAL_FAILURE(open(*app));
    const CloudSlot& slot = app->cloudList.clouds[0];
    const LoadedOctree& c = *slot.octree;
    // No 3D view is drawn in this test, so the matrix from cloud to render space is set by hand;
    // the card needs it to turn the orbit centre back into cloud coordinates.
    app->view.frame.base = cloudBaseMatrix(c.centre);
    // The octree point (x, y, z) in the view's coordinates, and the orbit centre put over it.
    auto inView = [&](double x, double y, double z) {
        // From the octree's frame to the frame of the points in memory, the reverse of the shift
        // in memoryPointsIn.
        return glm::dvec3(x + c.octreeOrigin[0] - c.cloudMin[0], y + c.octreeOrigin[1] - c.cloudMin[1],
                          z + c.octreeOrigin[2] - c.cloudMin[2]);
    };
    // Stores the centre the way the view does, after the base matrix. If the card read it without
    // undoing that matrix, the height would end up on the wrong axis.
    auto orbitAt = [&](const glm::dvec3& p) {
        app->view.camera.orbitCentre = glm::vec3(app->view.frame.base * glm::vec4(glm::vec3(p), 1.0f));
    };
    auto expectPlacedAt = [&](const glm::dvec3& p) {
        // A centimetre of slack covers the trip through float matrices and back.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(app->fullDetail.placeCentre[k], p[k], 0.01) << k;
    };
    ImGuiContext* ctx = test::createHeadlessImGui();
    {
        test::ImGuiItems items(ctx);
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(700, 890));
            ImGui::Begin("Point cloud edit");
            app->fullDetail.drawFullDetail();
            ImGui::End();
        };
        const glm::dvec3 middle = inView(50, 50, 50);
        orbitAt(middle);
        items.frame(draw);
        items.frame(draw);
        ASSERT_TRUE(items.has("Place a region"));
        items.click("Place a region", draw);
        ASSERT_TRUE(app->fullDetail.placingRegion);
        expectPlacedAt(middle);
        // The box already stands at the middle. Moving the orbit alone must not be enough; the
        // button takes the box to the new centre.
        const glm::dvec3 other = inView(30, 70, 40);
        orbitAt(other);
        ASSERT_TRUE(items.has("Around the view##rgnview"));
        items.click("Around the view##rgnview", draw);
        expectPlacedAt(other);
        // With the centre at a height of 40, a size of 20 gives 30 to 50, the box heights expected
        // in the card's text.
        app->fullDetail.placeSize[0] = app->fullDetail.placeSize[1] = app->fullDetail.placeSize[2] = 20;
        items.frame(draw);
        // The card gives the box's heights beside the cloud's, in the file's coordinates.
        char heights[120];
        std::snprintf(heights, sizeof heights, "Height: the box %.1f-%.1f m, the cloud %.1f-%.1f m.",
                      30.0 + c.octreeOrigin[2], 50.0 + c.octreeOrigin[2], double(c.boundsMin[2]) + c.cloudMin[2],
                      double(c.boundsMax[2]) + c.cloudMin[2]);
        EXPECT_TRUE(items.has(heights)) << heights;
        items.click("Load full detail here##rgnload", draw);
    }
    ImGui::DestroyContext(ctx);
    // The click only asks for the load; a non-zero slot id shows that the reload has really begun
    // before the test waits for it.
    ASSERT_NE(app->fullDetail.reloadingSlotId, 0u) << app->shared.statusText();
    ASSERT_NO_FATAL_FAILURE(landReload(*app));
    const LoadedOctree& d = *app->cloudList.clouds[0].octree;
    ASSERT_TRUE(d.region.active);
    // The box was placed in view coordinates and is stored relative to the octree's origin, so the
    // centre must come out as 30, 70, 40, the numbers given to inView.
    EXPECT_NEAR(0.5 * (d.region.min[0] + d.region.max[0]), 30.0, 0.01);
    EXPECT_NEAR(0.5 * (d.region.min[1] + d.region.max[1]), 70.0, 0.01);
    EXPECT_NEAR(0.5 * (d.region.min[2] + d.region.max[2]), 40.0, 0.01);
    const std::uint64_t inside = lasPointsIn(d.region, d.octreeOrigin);
    EXPECT_GT(inside, 5000u);
    EXPECT_EQ(memoryPointsIn(d, d.region), inside) << "every point of the file inside the box is in memory";
}

// A cloud the project keeps in its pack, opened again from there: its overview and its region load from the pack.
TEST_F(FullDetail, ACloudKeptInTheProjectPackLoadsItsOverviewAndItsRegionFromThePack)
{
    // Opened first from the LAS and its octree, so that the save has a loaded cloud to put into
    // the pack.
    ASSERT_NO_FATAL_FAILURE(open(*app));
    const std::string pack = (dir / "site.zelta").string();
    // Replaces the file dialog: the path is handed over at once, with no window.
    app->project.pickSaveAsPath = [&](const std::string&, const std::string&, ProjectFlow::PickedPath done) { done(pack); };
    app->project.saveProjectAs();
    // The condition also does the landing. No frame loop runs here, so without landPackSave in
    // each poll the finished save would never be taken in.
    ASSERT_TRUE(waitFor([&] {
        app->project.landPackSave();
        return !app->project.packSave && !app->project.reportingSave;
    })) << app->shared.statusText();

    // A new App has nothing of the first in memory, so what it shows must come from the pack.
    app = std::make_unique<App>();
    app->project.startProjectLoad(pack, true, false, false);
    ASSERT_TRUE(waitFor([&] { return app->project.projectLoad && app->project.projectLoad->done.load(); }));
    app->project.landProject();
    // Landing a project only queues its clouds. That leaves room to set the memory and the budget
    // of the new App before the queue is started; open() is not used, because it would replace the
    // queue.
    ASSERT_EQ(app->cloudList.queuedOpens, std::vector<std::string>{utf8Of(lasPath)});
    const auto source = app->project.cloudSourceFor(utf8Of(lasPath));
    ASSERT_TRUE(source && source->isPack()) << "the save kept the cloud in the pack";
    app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
    app->cloudList.loadBudgetMillions = 1;
    app->cloudList.startQueuedOpen();
    // The first open is landed with the reload's helper, as the steps after the load job are the
    // same.
    ASSERT_NO_FATAL_FAILURE(landReload(*app));
    ASSERT_EQ(app->cloudList.clouds.size(), 1u);
    app->cloudList.selectCloud(0);
    const LoadedOctree* c = app->cloudList.clouds[0].octree.get();
    ASSERT_TRUE(c->source && c->source->isPack());
    EXPECT_EQ(c->filePoints, kCloudPoints);
    // Between 750,000 and 1,500,000: enough for an overview under a budget of one million, and
    // still not the whole cloud.
    EXPECT_GT(c->points.size(), kCloudPoints / 2) << "the overview is read from the pack";
    EXPECT_LT(c->points.size(), kCloudPoints);

    std::string text;
    const LoadRegion middle = box(40, 40, 20);
    ASSERT_TRUE(app->fullDetail.moveOrReloadRegion(0, middle, &text)) << text;
    ASSERT_NO_FATAL_FAILURE(landReload(*app));
    c = app->cloudList.clouds[0].octree.get();
    ASSERT_TRUE(c->region.active) << app->shared.statusText();
    // The new octree must have kept its source, or the next region read would look outside the
    // pack.
    ASSERT_TRUE(c->source && c->source->isPack());
    const std::uint64_t inside = lasPointsIn(middle, c->octreeOrigin);
    ASSERT_GT(inside, 10000u);
    EXPECT_EQ(memoryPointsIn(*c, middle), inside) << app->shared.statusText();
}

TEST(StateLineRegions, OnlyAWholeAndOrderedItemIsRead)
{
    // The two flags tell which of the two parsers must accept the line. They are separate because
    // the words share their beginning: a search for "region" alone would also stop at "regions".
    struct Case {
        const char* line;
        bool region, regions;
    } cases[] = {
        {"p 1 region 0 0 0 1 2 3 hcol 1", true, false},
        {"p 1 region 0 0 0 1 2", false, false},                                 // cut short
        {"p 1 region 0 5 0 1 2 3", false, false},                               // minimum above maximum
        {"p 1 region nan 0 0 1 2 3", false, false},
        {"p 1 regions 1 0 0 0 1 1 1 42", false, true},                          // "regions" is not "region"
        {"p 1 regions 2 0 0 0 1 1 1 42 0 0 0 1 1", false, false},               // the second one cut short
        {"p 1 regions 0", false, false},
        {"p 1 region 0 0 0 1 1 1 regions 1 0 0 0 2 2 2 7", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoadRegion region;
        // A marker in the region and three rows in the list show that a refused line leaves its
        // target untouched. An accepted list replaces them, which gives one row; it is not added
        // to them.
        region.min[0] = -9;
        std::vector<AutoRegion> list(3);
        EXPECT_EQ(parseStateRegion(c.line, region), c.region);
        EXPECT_EQ(parseStateRegions(c.line, list), c.regions);
        if (!c.region) {
            EXPECT_EQ(region.min[0], -9.0f) << "left alone";
        }
        EXPECT_EQ(list.size(), c.regions ? 1u : 3u);
    }
    LoadRegion box;
    // The values 1.5, 2.25 and 3 are exact in binary, so the text form must return them unchanged.
    // The letter before the item stands for the rest of a state line, from which the item is
    // parted by its own leading space.
    box.active = true;
    box.max[0] = 1.5f, box.max[1] = 2.25f, box.max[2] = 3.0f;
    LoadRegion read;
    ASSERT_TRUE(parseStateRegion("x" + stateRegionText(box), read));
    EXPECT_TRUE(read.active && sameRegion(read, box));
}

TEST_F(FullDetail, FollowTheViewMovesTheRegionOnlyOnceTheViewHasRestedAndTheCentreLeftIt)
{
    ASSERT_NO_FATAL_FAILURE(open(*app));
    std::string text;
    ASSERT_TRUE(app->fullDetail.moveOrReloadRegion(0, box(10, 10, 20), &text)) << text;
    ASSERT_NO_FATAL_FAILURE(landReload(*app));
    // The test's own clock, read by the pump through followClock, so that the resting time passes
    // without sleeping.
    double now = 100;
    FullDetailPart& fd = app->fullDetail;
    fd.followClock = [&] { return now; };
    fd.followView = true;
    // Following uses the size set on the card, not the size of the loaded box.
    fd.placeSize[0] = fd.placeSize[1] = 20, fd.placeSize[2] = 60;
    const LoadedOctree& c = *app->cloudList.clouds[0].octree;
    // The orbit centre over the octree point (x, y, 50), kept in render space as the drawn view keeps it.
    auto orbitAt = [&](double x, double y) {
        // The base matrix is set each time because no drawn frame does it here; the orbit centre
        // is then stored in render space.
        app->view.frame.base = cloudBaseMatrix(c.centre);
        const glm::vec4 inView(float(x + c.octreeOrigin[0] - c.cloudMin[0]), float(y + c.octreeOrigin[1] - c.cloudMin[1]),
                               float(50 + c.octreeOrigin[2] - c.cloudMin[2]), 1.0f);
        app->view.camera.orbitCentre = glm::vec3(app->view.frame.base * inView);
    };
    // The loaded box is centred on (20, 20), so the new orbit centre lies 40 m away in x, well
    // outside it.
    orbitAt(60, 20);
    fd.followViewPump();  // the camera moved: the clock starts
    // Half a second after the movement is too early and a full second is past the 0.8 s, so the
    // same call first does nothing and then starts the change.
    now += 0.5;
    fd.followViewPump();
    EXPECT_FALSE(fd.moveBusy() || fd.reloadingSlotId != 0) << "not rested for 0.8 s yet";
    now += 0.5;
    fd.followViewPump();
    ASSERT_TRUE(fd.moveBusy() || fd.reloadingSlotId != 0) << app->shared.statusText();
    if (fd.moveBusy()) ASSERT_NO_FATAL_FAILURE(landMove(*app));
    else ASSERT_NO_FATAL_FAILURE(landReload(*app));
    const LoadedOctree& d = *app->cloudList.clouds[0].octree;
    // The new box is centred on the orbit point, not merely shifted far enough to hold it.
    EXPECT_NEAR(0.5 * (d.region.min[0] + d.region.max[0]), 60.0, 0.01);
    EXPECT_NEAR(0.5 * (d.region.min[1] + d.region.max[1]), 20.0, 0.01);
    // A centre that stays within a quarter of the region changes nothing.
    orbitAt(62, 21);
    // The shift is 2 m in x and 1 m in y, under the 5 m that make a quarter of a 20 m box. The
    // first call starts the clock and 2 s then pass, so it is the distance and not the resting
    // time that holds the region.
    fd.followViewPump();
    now += 2;
    fd.followViewPump();
    EXPECT_FALSE(fd.moveBusy() || fd.reloadingSlotId != 0);
}

TEST_F(FullDetail, AMoveRefusesWhileAJobReadsTheCloudAndOtherwiseSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(open(*app));
    std::string text;
    // A region is loaded first, because a cloud with only an overview has none to move and the
    // refusals below would not be reached for their own reasons.
    ASSERT_TRUE(app->fullDetail.moveOrReloadRegion(0, box(10, 10, 20), &text)) << text;
    ASSERT_NO_FATAL_FAILURE(landReload(*app));
    // A case sets up one obstacle and takes it away again, so each refusal can come only from its
    // own cause.
    struct Case {
        const char* expected;
        std::function<void()> set, reset;
    };
    CloudList& list = app->cloudList;
    const Case cases[] = {
        {"a job is reading the cloud", [&] { list.cloudSaveJob.busy = true; }, [&] { list.cloudSaveJob.busy = false; }},
        // The surface and resample workers read the points by the selection's indices.
        {"a job is reading the cloud", [&] { app->viewSurfaces.job.running = true; },
         [&] { app->viewSurfaces.job.running = false; }},
        {"a job is reading the cloud", [&] { app->viewSurfaces.preview.running = true; },
         [&] { app->viewSurfaces.preview.running = false; }},
        {"VR is on", [&] { app->vr.vrRunning = true; }, [&] { app->vr.vrRunning = false; }},
        {"it is not the selected cloud", [&] { list.selectedCloud = -1; }, [&] { list.selectedCloud = 0; }},
        {"the class colours are shown", [&] { app->view.colourByClass = true; }, [&] { app->view.colourByClass = false; }},
        {"point edits are not saved", [&] { app->view.pointEdits.current.pointsEdited = true; },
         [&] { app->view.pointEdits.current.pointsEdited = false; }},
    };
    for (const Case& c : cases) {
        c.set();
        std::string reason;
        EXPECT_FALSE(app->fullDetail.regionMoveRefusal(0, &reason)) << c.expected;
        EXPECT_EQ(reason, c.expected);
        c.reset();
    }
    std::string reason;
    // With all obstacles removed the move is allowed, which also shows that no case left something
    // behind.
    EXPECT_TRUE(app->fullDetail.regionMoveRefusal(0, &reason)) << reason;
    // A box of 100 m a side needs far more points than fit beside the overview, so the move is
    // refused before it starts, with the reason in the text.
    EXPECT_FALSE(app->fullDetail.startRegionMove(0, box(0, 0, 100), &reason));
    EXPECT_NE(reason.find("beside the overview, more than its room"), std::string::npos) << reason;
}

TEST_F(FullDetail, DeletesAreParkedForAMoveComeBackAfterARestartAndCanBeUndone)
{
    const auto project = dir / "site.zelt";
    { std::ofstream(project) << "project"; }
    // Parked edits are written beside the project, so a project path must be set before the first
    // delete is kept.
    app->project.projectPath = utf8Of(project);
    ASSERT_NO_FATAL_FAILURE(open(*app));
    std::string text;
    const LoadRegion first = box(10, 10, 20);
    ASSERT_TRUE(app->fullDetail.moveOrReloadRegion(0, first, &text)) << text;
    ASSERT_NO_FATAL_FAILURE(landReload(*app));
    // This reference stays good through the later move, which works in place; a reload would end
    // it.
    LoadedOctree& c = *app->cloudList.clouds[0].octree;
    // Select and delete every tenth point of the region part in the view.
    std::vector<std::uint64_t> deletedFiles;
    // Nodes from overviewNodeCount on belong to the region. Slot first + k in memory is point
    // fileFirst + k in the file, and that second number is the one that survives moves and
    // restarts: a node of 25 points gives k = 0, 10 and 20.
    std::vector<OctPoint> deletedPoints;
    {
        std::lock_guard lock(app->shared.pointSelectionMutex);
        app->shared.pointSelectionMask.assign(c.points.size(), 0);
        for (std::size_t n = c.overviewNodeCount; n < c.loadedNodes.size(); ++n)
            for (std::uint32_t k = 0; k < c.loadedNodes[n].count; k += 10) {
                app->shared.pointSelectionMask[c.loadedNodes[n].first + k] = 1;
                deletedFiles.push_back(c.loadedNodes[n].fileFirst + k);
                deletedPoints.push_back(c.points[c.loadedNodes[n].first + k]);
            }
        app->shared.selectedPointCount = std::int32_t(deletedFiles.size());
    }
    // The journal keeps its indices in ascending order, so the list must be sorted to compare
    // equal; the binary searches below rely on it as well.
    std::sort(deletedFiles.begin(), deletedFiles.end());
    app->view.deleteSelectedPoints(app->shared, app->cloudList.clouds[0].octree);
    ASSERT_TRUE(app->fullDetail.cloudHasUnsavedEdits(0));
    // The move replaces the region's points in memory, so the deletes must first go from the
    // view's history into the parked journal.
    ASSERT_TRUE(app->fullDetail.moveOrReloadRegion(0, box(20, 10, 20), &text)) << text;
    ASSERT_NO_FATAL_FAILURE(landMove(*app));
    const auto parkedPath = pathFromUtf8(parkedEditsPath(utf8Of(project)));
    ASSERT_TRUE(std::filesystem::exists(parkedPath));
    ASSERT_EQ(app->fullDetail.parkedJournals.size(), 1u);
    EXPECT_EQ(app->fullDetail.parkedJournals.begin()->second->deleted, deletedFiles);
    // The batch is kept next to the journal, so that undo can still name the points that were
    // deleted together.
    ASSERT_EQ(app->fullDetail.keptDeletes.size(), 1u);

    // A failed write leaves the file as it was and says so.
    {
        const std::string bytesBefore = test::readFile(parkedPath);
        // The new contents go to a .tmp file that is then renamed over the old one. Failing the
        // rename leaves the previous file whole, which the byte comparison below confirms.
        platform::FileFailureScope failing(platform::FileOp::Rename, 1, EIO, 0);
        app->fullDetail.writeParkedEdits();
        EXPECT_EQ(app->shared.statusText(), "The parked point edits could not be written beside the project: " +
                                                utf8Of(parkedPath) + ".tmp");
        EXPECT_EQ(test::readFile(parkedPath), bytesBefore);
    }

    // Shift+Del brings the kept batch back where it was.
    app->fullDetail.undoPointDelete();
    // The count covers the whole batch, including points that the move has taken out of memory:
    // their deletes are lifted in the journal.
    EXPECT_NE(app->shared.statusText().find("Undid a delete kept from before the region moved: " +
                                            std::to_string(deletedFiles.size()) + " points back"),
              std::string::npos)
        << app->shared.statusText();
    EXPECT_TRUE(app->fullDetail.parkedJournals.empty());
    EXPECT_FALSE(std::filesystem::exists(parkedPath)) << "the last parked edit gone, the file goes";

    // Delete them again and park them: after a restart they apply to the same file points.
    {
        // The region has moved on, so just some of the deleted points are still loaded. They are
        // found by file index over all loaded nodes, as their slots may have changed.
        std::lock_guard lock(app->shared.pointSelectionMutex);
        app->shared.pointSelectionMask.assign(c.points.size(), 0);
        std::size_t found = 0;
        for (const LoadedNode& n : c.loadedNodes)
            for (std::uint32_t k = 0; k < n.count; ++k)
                if (std::binary_search(deletedFiles.begin(), deletedFiles.end(), n.fileFirst + k)) {
                    app->shared.pointSelectionMask[n.first + k] = 1;
                    ++found;
                }
        app->shared.selectedPointCount = std::int32_t(found);
        // Enough points for the rest of the test to mean something.
        ASSERT_GT(found, 100u);
    }
    app->view.deleteSelectedPoints(app->shared, app->cloudList.clouds[0].octree);
    ASSERT_TRUE(app->fullDetail.keepEditsForMove(0, &text)) << text;
    ASSERT_TRUE(std::filesystem::exists(parkedPath));
    // Only the points in memory now were deleted again.
    const std::vector<std::uint64_t> parked = app->fullDetail.parkedJournals.begin()->second->deleted;
    // A copy taken while the App still exists; after the reset only the files on disk carry the
    // edits over.
    ASSERT_FALSE(parked.empty());
    app.reset();

    auto again = std::make_unique<App>();
    again->project.projectPath = utf8Of(project);
    // Stands for the end of a project load: the parked file beside the project is read here,
    // before any cloud is open.
    again->fullDetail.projectLanded(false);
    EXPECT_NE(again->shared.statusText().find("Point edits parked before (not saved): "), std::string::npos)
        << again->shared.statusText();
    // The state taken when the project opened holds them, yet quitting still asks: they are in no save.
    again->project.savedStateHash = again->project.projectStateHash();
    EXPECT_TRUE(again->project.hasUnsavedChanges());
    ASSERT_NO_FATAL_FAILURE(open(*again));
    // The first box held the deleted points, so loading it again brings their nodes back into
    // memory, where the journal must be applied to them.
    ASSERT_TRUE(again->fullDetail.moveOrReloadRegion(0, first, &text)) << text;
    ASSERT_NO_FATAL_FAILURE(landReload(*again));
    const LoadedOctree& d = *again->cloudList.clouds[0].octree;
    std::size_t inMemory = 0, stillThere = 0;
    for (const LoadedNode& n : d.loadedNodes)
        for (std::uint32_t k = 0; k < n.count; ++k)
            if (std::binary_search(parked.begin(), parked.end(), n.fileFirst + k)) {
                ++inMemory;
                stillThere += !std::isnan(d.points[n.first + k].x);
            }
    // Most of the parked points must really be loaded, or finding none of them still there would
    // be an empty success.
    EXPECT_GT(inMemory, parked.size() / 2);
    EXPECT_EQ(stillThere, 0u) << "every parked delete applies to its file point";
    again.reset();
}

TEST_F(FullDetail, AThreadTheSystemRefusesEndsItsStartWithASentenceAndChangesNothing)
{
    const auto project = dir / "site.zelt";
    { std::ofstream(project) << "project"; }
    app->project.projectPath = utf8Of(project);
    ASSERT_NO_FATAL_FAILURE(open(*app));
    const std::string refusal = "the system could not start another thread: Resource temporarily unavailable";

    // Deleting a class of the whole cloud: no search, no point gone.
    const std::size_t loaded = app->cloudList.clouds[0].octree->points.size();
    {
        // Makes the next thread start fail within this block only, so that code after it can start
        // threads again.
        ThreadStartFailureScope refused(1);
        app->cloudList.deleteClass(2);
    }
    EXPECT_FALSE(app->fullDetail.classDeleteJob);
    EXPECT_EQ(app->shared.statusText(), "Delete the class: the search could not start: " + refusal + " -- nothing was deleted.");
    // The same number of slots as before, with no job left behind: the refusal came before any
    // change.
    EXPECT_EQ(app->cloudList.clouds[0].octree->points.size(), loaded);

    // Moving a region: the read that cannot start becomes a reload with its reason.
    std::string text;
    // Loaded outside the failure scope, since a move in place is tried only when there is a region
    // to move.
    ASSERT_TRUE(app->fullDetail.moveOrReloadRegion(0, box(10, 10, 20), &text)) << text;
    ASSERT_NO_FATAL_FAILURE(landReload(*app));
    {
        ThreadStartFailureScope refused(1);
        // Still true, because the request is met in another way: the move's thread is the one
        // start that fails, and the reload that takes its place starts normally.
        ASSERT_TRUE(app->fullDetail.moveOrReloadRegion(0, box(20, 10, 20), &text)) << text;
    }
    // A flag left set would make the App look busy and block later region changes.
    EXPECT_FALSE(app->fullDetail.move.running.load());
    ASSERT_NO_FATAL_FAILURE(landReload(*app));
    const std::string reloaded = app->shared.statusText();
    // The reason is carried through the reload into the final status, so that the user learns why
    // the slower way was taken.
    EXPECT_NE(reloaded.find("the read could not start: " + refusal), std::string::npos) << reloaded;
    EXPECT_TRUE(sameRegion(app->cloudList.clouds[0].octree->region, box(20, 10, 20)));

    // The automatic regions: no run, and the next start runs.
    {
        ThreadStartFailureScope refused(1);
        EXPECT_FALSE(app->fullDetail.startAutoRegions(0));
    }
    // No job object may remain, as a start is refused while one run is there; the second start
    // below shows that the way is free.
    EXPECT_FALSE(app->fullDetail.regionAutoJob);
    EXPECT_EQ(app->shared.statusText(), "cube.las: the regions could not be created: " + refusal + ".");
    EXPECT_TRUE(app->fullDetail.startAutoRegions(0));
    // Waits for the worker to end, so that it is not still reading the cloud when the test is torn
    // down.
    ASSERT_TRUE(waitFor([&] { return app->fullDetail.regionAutoJob->done.load(); }));
}

TEST_F(FullDetail, DeletingAClassOfTheWholeCloudGoesThroughItsJournalAndNoFilterBringsItBack)
{
    const auto project = dir / "site.zelt";
    { std::ofstream(project) << "project"; }
    // The journal of a cloud loaded in part is parked beside the project, so a path is needed here
    // too.
    app->project.projectPath = utf8Of(project);
    ASSERT_NO_FATAL_FAILURE(open(*app));
    LoadedOctree& c = *app->cloudList.clouds[0].octree;
    ASSERT_LT(c.points.size(), c.filePoints) << "the cloud is loaded in part";
    // Counted over the whole LAS: the delete must reach points of the class that were never
    // loaded.
    std::uint64_t expected = 0;
    for (const auto& p : las.points) expected += p.classification == 2;
    // A filter hides one loaded point of the class, as the confidence filter does.
    std::size_t filtered = 0;
    while (c.classes[filtered] != 2) ++filtered;
    // The record keeps the slot, the point and its class, and is made before the position is
    // overwritten with NaN. Made the other way round, there would be no position to give back.
    c.confidenceHidden.push_back({filtered, c.points[filtered], 2});
    c.points[filtered].x = c.points[filtered].y = c.points[filtered].z = std::nanf("");
    // And a crop hides another, its position waiting in the crop history.
    std::size_t cropped = filtered + 1;
    while (c.classes[cropped] != 2) ++cropped;
    // The crop keeps its positions as a flat row of three numbers per point, parallel to the
    // indices, so entry i starts at 3 i. Here too they are saved before the point is hidden.
    PointEditHistory& edits = app->view.pointEdits.current;
    edits.cropHiddenIndices.push_back(std::uint32_t(cropped));
    edits.cropSavedPositions.insert(edits.cropSavedPositions.end(), {c.points[cropped].x, c.points[cropped].y, c.points[cropped].z});
    c.points[cropped].x = c.points[cropped].y = c.points[cropped].z = std::nanf("");

    app->cloudList.deleteClass(2);
    ASSERT_TRUE(app->fullDetail.classDeleteJob) << app->shared.statusText();
    // The search runs on a worker and only finds the points; the delete is carried out when the
    // pump lands it.
    ASSERT_TRUE(waitFor([&] { return app->fullDetail.classDeleteJob->done.load(); }));
    app->fullDetail.regionPump();
    const std::string status = app->shared.statusText();
    // rfind from position 0 with the result 0 means that the status begins with this text.
    EXPECT_EQ(status.rfind("Deleted the " + ui::fmtThousands(expected) + " points of class ", 0), 0u) << status;
    EXPECT_NE(status.find("from the whole cloud ("), std::string::npos) << status;
    ASSERT_TRUE(c.journal);
    EXPECT_EQ(c.journal->deleted.size(), expected) << "every point of the class in the file, counted in the LAS";
    // The class is stored with each deleted point, as the histogram and the undo need it later.
    EXPECT_EQ(std::count(c.journal->deletedClasses.begin(), c.journal->deletedClasses.end(), 2), std::ptrdiff_t(expected));
    std::size_t left = 0;
    for (std::size_t i = 0; i < c.points.size(); ++i) left += c.classes[i] == 2 && !std::isnan(c.points[i].x);
    EXPECT_EQ(left, 0u) << "none of the class is left in memory";
    // A point that is already hidden has its position only in the saved copy. The delete must
    // blank that copy as well, or lifting the filter would write the old position back.
    EXPECT_TRUE(std::isnan(c.confidenceHidden[0].point.x)) << "unhiding the filter does not bring a deleted point back";
    EXPECT_TRUE(std::isnan(edits.cropSavedPositions[0])) << "undoing the crop does not bring a deleted point back";
    EXPECT_TRUE(std::filesystem::exists(pathFromUtf8(parkedEditsPath(utf8Of(project))))) << "parked beside the project";

    // Again: nothing of the class is left.
    app->cloudList.deleteClass(2);
    // The search starts again although the class is empty by now; only its result, which takes the
    // journal's deletes into account, can tell that nothing is left.
    ASSERT_TRUE(app->fullDetail.classDeleteJob);
    ASSERT_TRUE(waitFor([&] { return app->fullDetail.classDeleteJob->done.load(); }));
    app->fullDetail.regionPump();
    EXPECT_EQ(app->shared.statusText().rfind("Class ", 0), 0u) << app->shared.statusText();
    EXPECT_NE(app->shared.statusText().find(" has no points to delete."), std::string::npos);
    // The second run must not add the same points twice.
    EXPECT_EQ(c.journal->deleted.size(), expected);

    // Shift+Del brings the whole batch back.
    app->fullDetail.undoPointDelete();
    EXPECT_NE(app->shared.statusText().find(std::to_string(expected) + " points back"), std::string::npos)
        << app->shared.statusText();
    // An undo of the last edit may leave an empty journal or none at all; both mean that no delete
    // remains.
    EXPECT_TRUE(!c.journal || c.journal->deleted.empty());
}

TEST_F(FullDetail, AParkedFileOfAnotherStateOrDamagedIsLeftOnDiskAndNotApplied)
{
    const auto project = dir / "site.zelt";
    { std::ofstream(project) << "project"; }
    app->project.projectPath = utf8Of(project);
    // Size and time together tie parked edits to one state of the project file. A stamp one byte
    // larger therefore stands for a project that was saved since.
    const platform::FileStamp stamp = platform::fileStamp(project);
    auto j = std::make_shared<EditJournal>();
    // The two arrays are parallel: points 4 and 8 were both of class 1.
    j->deleted = {4, 8};
    j->deletedClasses = {1, 1};
    const std::string good = encodeParkedEdits({{"/c.las", j}}, stamp.size, stamp.time);
    const std::string other = encodeParkedEdits({{"/c.las", j}}, stamp.size + 1, stamp.time);
    const auto parked = pathFromUtf8(parkedEditsPath(utf8Of(project)));
    const std::string path = utf8Of(parked);
    struct Case {
        std::string bytes, status;
    };
    // Three ways to be refused, each with its own sentence: bytes that are no parked file, a whole
    // file with another stamp, and the right file with its last byte missing.
    const Case cases[] = {
        {"ZELTA", "The parked point edits beside the project are unreadable and were not applied: " + path},
        {other, "Point edits parked beside the project were kept for another state of it (the project file changed "
                "since) and were not applied: " + path},
        {good.substr(0, good.size() - 1), "The parked point edits beside the project are damaged and were not applied: " + path},
    };
    for (const Case& c : cases) {
        { std::ofstream(parked, std::ios::binary) << c.bytes; }
        // Called again for each file with no restart between, so a refused one must leave no
        // journal behind for the next round.
        app->fullDetail.projectLanded(false);
        EXPECT_EQ(app->shared.statusText(), c.status);
        EXPECT_TRUE(app->fullDetail.parkedJournals.empty());
        EXPECT_EQ(test::readFile(parked), c.bytes) << "left on disk untouched";
    }
    { std::ofstream(parked, std::ios::binary) << good; }
    app->fullDetail.projectLanded(false);
    // The same App that refused three files takes the good one, and holds exactly its one journal.
    ASSERT_EQ(app->fullDetail.parkedJournals.size(), 1u);
    EXPECT_EQ(app->shared.statusText(),
              "Point edits parked before (not saved): 2 deleted and 0 reclassified points, applied as the clouds open -- "
              "Save project (Ctrl+S) writes them in; Point cloud edit > Full detail editable region discards them.");
    // A kept batch whose journal is gone says so instead of vanishing.
    app->fullDetail.parkedJournals.clear();
    // A cloud at the journal's path, selected by hand, gives the undo something to act on while
    // the journal for it has been cleared.
    auto cloud = std::make_shared<LoadedOctree>();
    cloud->points.resize(4);
    app->cloudList.addLoadedCloud(cloud, "/c.las");
    app->cloudList.selectCloud(0);
    app->fullDetail.keptDeletes.push_back({"/c.las", {4}});
    std::string message;
    // True although no point comes back: the batch was dealt with and removed, so the next undo
    // does not meet it again.
    EXPECT_TRUE(app->fullDetail.undoKeptDelete(&message));
    EXPECT_EQ(message, "That delete can no longer be undone: the cloud was saved or its kept edits discarded.");
    EXPECT_TRUE(app->fullDetail.keptDeletes.empty());
}

TEST(FullDetailHistogram, UnknownClassesEmptyTheWholeCloudHistogramInsteadOfChargingClassZero)
{
    // The change is taken as the difference between two journals; with an empty one before, all of
    // the second counts as new.
    EditJournal before, after;
    after.deleted = {1, 2, 3};
    after.deletedClasses = {0, 0, 5};
    after.reclassified = {3};
    after.oldClasses = {5};
    after.newClasses = {6};
    std::vector<std::uint64_t> h(256, 10);
    followClassHistogram(h, &before, &after, true);
    // Points 1 and 2 leave class 0: 10 - 2 = 8. Point 3 moves from 5 to 6 and is then deleted from
    // 6, so 5 ends at 9 and 6 at 10 + 1 - 1 = 10.
    EXPECT_EQ(h[0], 8u);
    EXPECT_EQ(h[5], 9u) << "reclassified away";
    EXPECT_EQ(h[6], 10u) << "reclassified in, then deleted";
    std::vector<std::uint64_t> unknown(256, 10);
    // The last argument says whether the deleted points' classes are known. If they are not, the
    // histogram is emptied, as no count at all is better than a wrong one.
    followClassHistogram(unknown, &before, &after, false);
    EXPECT_TRUE(unknown.empty());
    std::vector<std::uint64_t> low(256, 0);
    // Two deletes against a count of 0 must stop at 0; the counts are unsigned, and a plain
    // subtraction would wrap to a huge number.
    followClassHistogram(low, &before, &after, true);
    EXPECT_EQ(low[0], 0u) << "never below 0";
}

}  // namespace
}  // namespace zelt
