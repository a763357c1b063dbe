// Class operations on the selected cloud: which starts are refused and why, deleting a class (its filter-hidden
// points too, undoable), separating a class into a new cloud and inserting another cloud's points as a class,
// each written file checked by an independent reader; an insert replaces nothing when a cloud changed meanwhile.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/las_check.h"
#include "platform/utf8_path.h"
#include "cloud/point_filters.h"
#include "platform/paths.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace zelt {
namespace {

// n points along x at 0.5 m height; the class of point i is classes[i % size].
std::shared_ptr<LoadedOctree> classedCloud(double east, int n, std::vector<std::uint8_t> pattern)
{
    auto c = std::make_shared<LoadedOctree>();
    c->cloudMin[0] = east;
    c->cloudMin[1] = 5400000;
    c->cloudMin[2] = 50;
    for (int i = 0; i < n; ++i) {
        c->points.push_back(OctPoint{float(i), 0.5f, 0.25f, 10, 20, 30, 0});
        c->classes.push_back(pattern[std::size_t(i) % pattern.size()]);
    }
    c->filePoints = std::uint64_t(n);
    c->boundsMax[0] = float(n);
    c->boundsMax[1] = c->boundsMax[2] = 1;
    return c;
}

struct AppClassOps : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<App> app;
    CloudList* list = nullptr;
    void SetUp() override
    {
        platform::overrideSettingsDir(dir.path());
        app = std::make_unique<App>();
        list = &app->cloudList;
        list->addLoadedCloud(classedCloud(1000, 6, {2, 6}), utf8Of(dir / "a.las"));
        list->addLoadedCloud(classedCloud(1000, 3, {1}), utf8Of(dir / "b.las"));
        for (CloudSlot& s : list->clouds) s.shift[1] = 5000000;
        list->selectCloud(0);
    }
    void TearDown() override
    {
        list->finishClassJob();
        app.reset();
        platform::overrideSettingsDir({});
    }
    void waitForJob()
    {
        for (int i = 0; i < 4000 && list->classJob.busy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(list->classJob.busy.load());
    }
};

TEST_F(AppClassOps, StartsAreRefusedWithTheirReasons)
{
    EXPECT_EQ(list->classOpAllowed(2, true), "");
    // A cloud kept far from the shared frame's origin: the new cloud could not hold it, whichever cloud it is.
    struct Far {
        int cloud;
        std::function<void()> run;
        std::string tool;
    } fars[] = {{0, [&] { list->classSeparate(6); }, "Separate the class"},
                {0, [&] { list->classInsertFrom(9, 1); }, "Insert points"},
                {1, [&] { list->classInsertFrom(9, 1); }, "Insert points"}};
    for (const Far& f : fars) {
        SCOPED_TRACE(f.tool + " with cloud " + std::to_string(f.cloud) + " far");
        LoadedOctree& far = *list->clouds[std::size_t(f.cloud)].octree;
        const float kept = far.boundsMax[1];
        far.boundsMax[1] = 4.15e6f;
        f.run();
        EXPECT_EQ(app->shared.statusText().rfind(f.tool + ": '" + list->clouds[std::size_t(f.cloud)].name + "' reaches ", 0), 0u)
            << app->shared.statusText();
        EXPECT_FALSE(list->classJob.busy.load()) << "refused before it runs";
        far.boundsMax[1] = kept;
    }
    app->shared.classLocks[2] = 1;
    EXPECT_EQ(list->classOpAllowed(2, true), "The class is locked -- unlock it first (its padlock).");
    EXPECT_EQ(list->classOpAllowed(2, false), "") << "an insert does not need the class editable";
    app->vr.vrRunning = true;
    EXPECT_EQ(list->classOpAllowed(6, true), "Stop VR first.");
    app->vr.vrRunning = false;
    list->clouds[0].octree->classes.clear();
    EXPECT_EQ(list->classOpAllowed(6, true), "This cloud has no classification.");
    list->selectCloud(-1);
    EXPECT_EQ(list->classOpAllowed(6, true), "No point cloud is selected.");
    list->deleteClass(6);
    EXPECT_EQ(app->shared.statusText(), "Delete the class: No point cloud is selected.");
}

TEST_F(AppClassOps, DeletingAClassTakesItsFilterHiddenPointsTooAndUndoBringsThemBack)
{
    // The points of class 2 face up, the others sideways: the horizontal filter hides the class's points.
    LoadedOctree& a = *list->clouds[0].octree;
    for (int i = 0; i < 6; ++i) a.normals.push_back(i % 2 ? OctNormal{127, 0, 0, 1} : OctNormal{0, 0, 127, 1});
    a.hideFlat = true;
    list->refreshPointFilters(0);
    ASSERT_TRUE(std::isnan(a.points[2].x)) << "the level points are hidden by the filter";
    list->deleteClass(2);
    EXPECT_EQ(app->shared.statusText(), "Deleted the 3 points of class 2 Ground (Ctrl+Z brings them back).");
    ASSERT_EQ(app->view.pointEdits.current.deleteBatchSizes, (std::vector<std::uint64_t>{3}));
    restoreFilteredPoints(a);  // the filter off: deleted points stay away, the others come back
    for (int i = 0; i < 6; ++i) EXPECT_EQ(std::isnan(a.points[std::size_t(i)].x), i % 2 == 0) << i;
    app->view.undoPointDelete(app->shared, list->clouds[0].octree);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a.points[std::size_t(i)].x, float(i)) << i;
    list->deleteClass(9);
    EXPECT_EQ(app->shared.statusText(), "Class 9 Water has no points to delete.");
}

TEST_F(AppClassOps, SeparatingWritesExactlyTheClassOnTheCloudsLayerAndDeletesItFromTheCloud)
{
    list->clouds[0].octree->points[3].x = std::nanf("");  // a deleted point of the class stays out
    list->classSeparate(6);
    waitForJob();
    const std::string las = list->classJobNow.las;
    list->classJobPump();
    EXPECT_EQ(app->shared.statusText().rfind("Separated 2 points of class 6 Building into a new cloud (", 0), 0u)
        << app->shared.statusText();
    EXPECT_EQ(list->queuedOpens, (std::vector<std::string>{las}));
    EXPECT_EQ(list->pendingShifts[las], (std::array<double, 3>{0, 5000000, 0}));
    const LoadedOctree& a = *list->clouds[0].octree;
    for (int i : {1, 5}) EXPECT_TRUE(std::isnan(a.points[std::size_t(i)].x)) << "deleted from the cloud: " << i;
    EXPECT_FALSE(std::isnan(a.points[0].x));
    std::vector<test::LasRow> rows;
    std::string why;
    if (!test::readLasWithNumpy(las, rows, why)) GTEST_SKIP() << why;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].x, 1001, 1e-3);
    EXPECT_NEAR(rows[1].x, 1005, 1e-3);
    for (const test::LasRow& r : rows) {
        EXPECT_EQ(r.cls, 6);
        EXPECT_NEAR(r.y, 400000.5, 1e-3) << "file coordinates, the shift taken off";
    }
}

TEST_F(AppClassOps, InsertingWritesBothCloudsWithTheOtherAsTheClassAndReplacesThemOnlyWhenUnchanged)
{
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "a delete meanwhile" : "unchanged");
        TearDown();
        SetUp();
        list->classInsertFrom(9, 1);
        waitForJob();
        if (changed) {  // after the copies were taken: this delete is not in the file
            const std::uint32_t first[] = {0};
            app->view.deleteListedPoints(app->shared, list->clouds[0].octree, list->clouds[0].id, true, first);
        }
        const std::string las = list->classJobNow.las;
        list->classJobPump();
        if (changed) {
            EXPECT_EQ(list->clouds.size(), 2u) << "nothing replaced";
            EXPECT_TRUE(list->queuedOpens.empty());
            EXPECT_EQ(app->shared.statusText().rfind("Insert points: a cloud changed while its points were written", 0), 0u)
                << app->shared.statusText();
            continue;
        }
        EXPECT_TRUE(list->clouds.empty()) << "the old cloud and the inserted one are closed";
        EXPECT_EQ(list->queuedOpens, (std::vector<std::string>{las}));
        std::vector<test::LasRow> rows;
        std::string why;
        if (!test::readLasWithNumpy(las, rows, why)) GTEST_SKIP() << why;
        ASSERT_EQ(rows.size(), 9u);
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].cls, i < 6 ? (i % 2 ? 6 : 2) : 9) << i;
    }
}

// A hidden class keeps its points out of view only: a class operation, a save and a change of the selected
// cloud all find them where they were.
TEST_F(AppClassOps, HiddenClassesLeaveTheirPointsToTheCloudsOperationsAndComeBackWhenTheCloudIsLeft)
{
    LoadedOctree& a = *list->clouds[0].octree;
    app->view.hiddenClasses[6] = 1;
    app->view.applyClassVisibility(app->shared, list->clouds[0].octree);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(std::isnan(a.points[std::size_t(i)].x), i % 2 == 1) << i;

    // Selecting another cloud shows the class again: nothing of it stays hidden in a cloud the view has left.
    list->selectCloud(1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a.points[std::size_t(i)].x, float(i)) << i;
    EXPECT_EQ(app->view.hiddenClasses[6], 0);
    EXPECT_TRUE(app->view.classHidden.empty());
    list->selectCloud(0);

    // Deleting a hidden class deletes its points; showing the class afterwards does not bring them back.
    app->view.hiddenClasses[6] = 1;
    app->view.applyClassVisibility(app->shared, list->clouds[0].octree);
    list->deleteClass(6);
    EXPECT_EQ(app->shared.statusText(), "Deleted the 3 points of class 6 Building (Ctrl+Z brings them back).");
    app->view.hiddenClasses[6] = 0;
    app->view.applyClassVisibility(app->shared, list->clouds[0].octree);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(std::isnan(a.points[std::size_t(i)].x), i % 2 == 1) << i;
    app->view.undoPointDelete(app->shared, list->clouds[0].octree);

    // Separating a hidden class writes its points.
    app->view.hiddenClasses[6] = 1;
    app->view.applyClassVisibility(app->shared, list->clouds[0].octree);
    list->classSeparate(6);
    waitForJob();
    const std::string las = list->classJobNow.las;
    list->classJobPump();
    EXPECT_EQ(app->shared.statusText().rfind("Separated 3 points of class 6 Building into a new cloud (", 0), 0u)
        << app->shared.statusText();
    std::vector<test::LasRow> rows;
    std::string why;
    if (!test::readLasWithNumpy(las, rows, why)) GTEST_SKIP() << why;
    EXPECT_EQ(rows.size(), 3u);
}

// "Delete all points of this class" means the whole cloud: a point a crop hides goes too, and undoing that
// crop afterwards does not bring it back.
TEST_F(AppClassOps, DeletingAClassTakesItsCropHiddenPointsOutOfTheCropForGood)
{
    LoadedOctree& a = *list->clouds[0].octree;
    PointEditHistory& h = app->view.pointEdits.current;
    // One crop that hid points 1 (class 6) and 2 (class 2).
    h.cropHiddenIndices = {1, 2};
    h.cropSavedPositions = {1, 0.5f, 0.25f, 2, 0.5f, 0.25f};
    h.cropBatchSizes = {2};
    h.crops.push_back(CropRecord{});
    a.points[1].x = a.points[1].y = a.points[1].z = std::nanf("");
    a.points[2].x = a.points[2].y = a.points[2].z = std::nanf("");
    list->deleteClass(6);
    EXPECT_EQ(app->shared.statusText(), "Deleted the 3 points of class 6 Building (Ctrl+Z brings them back).");
    EXPECT_EQ(h.cropHiddenIndices, (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(h.cropBatchSizes, (std::vector<std::uint64_t>{1}));
    EXPECT_TRUE(h.cropHistoryValid());
    app->view.undoLastCrop(app->shared, list->clouds[0].octree);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(std::isnan(a.points[std::size_t(i)].x), i % 2 == 1) << "after the crop's undo: " << i;
    app->view.undoPointDelete(app->shared, list->clouds[0].octree);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a.points[std::size_t(i)].x, float(i)) << "after the delete's undo: " << i;
}

}  // namespace
}  // namespace zelt
