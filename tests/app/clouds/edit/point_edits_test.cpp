// The program's point edits of the current cloud: the delete request of the frame deletes the selection, and
// the crops stored beside a cloud are applied when it becomes the current cloud, kept while another is current
// and applied again after a reload.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "platform/paths.h"
#include "render/crops_file.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace zelt {
namespace {

// A 11 x 11 grid of file positions 0..10 (z 0), stored relative to an origin of (500, 0, 0).
std::shared_ptr<LoadedOctree> gridCloud()
{
    auto c = std::make_shared<LoadedOctree>();
    c->cloudMin[0] = 500.0;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) {
            OctPoint p;
            p.x = float(i) - 500.0f;
            p.y = float(j);
            p.z = 0.0f;
            p.r = 200;
            c->points.push_back(p);
        }
    return c;
}

// File x, y 0..10 fill a 100 x 100 view: view pixel = 10 x file position.
CropRecord squareCrop(float x0, float y0, float x1, float y1, bool hideInside)
{
    CropRecord r;
    r.fileToClip = {0.2, 0, 0, 0, 0, 0.2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
    r.viewWidth = r.viewHeight = 100;
    r.hideInside = hideInside;
    r.outline = {x0, y0, x1, y0, x1, y1, x0, y1};
    return r;
}

std::size_t hiddenCount(const LoadedOctree& c)
{
    return std::size_t(std::count_if(c.points.begin(), c.points.end(), [](const OctPoint& p) { return std::isnan(p.x); }));
}

class AppPointEdits : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::overrideSettingsDir(dir_.path());
        app_ = std::make_unique<App>();
        app_->cloudList.current = std::make_shared<LoadedOctree>();
    }
    void TearDown() override
    {
        app_.reset();
        platform::overrideSettingsDir({});
    }
    CloudSlot& addSlot(std::uint64_t id, std::shared_ptr<LoadedOctree> cloud, const std::filesystem::path& folder)
    {
        CloudSlot& s = app_->cloudList.clouds.emplace_back();
        s.id = id;
        s.octree = std::move(cloud);
        s.octreeFolder = folder.string();
        return s;
    }
    test::TempDir dir_;
    std::unique_ptr<App> app_;
};

TEST_F(AppPointEdits, TheDeleteRequestDeletesTheSelectionOfTheCurrentCloud)
{
    App& app = *app_;
    addSlot(1, gridCloud(), {});
    app.cloudList.selectCloud(0);
    app.vr.carryOutVrRequests();  // sizes the mask for the cloud
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        for (std::size_t i = 0; i < 10; ++i) app.shared.pointSelectionMask[i] = 1;
        app.shared.selectedPointCount = 10;
    }
    app.shared.reqDeleteSelectedPoints.fetch_add(1);
    app.vr.carryOutVrRequests();
    EXPECT_EQ(hiddenCount(*app.cloudList.current), 10u);
    EXPECT_EQ(app.shared.selectedPointCount, 0);
    EXPECT_EQ(app.view.pointEdits.current.deleteBatchSizes, (std::vector<std::uint64_t>{10}));
    app.view.undoPointDelete(app.shared, app.cloudList.current);
    EXPECT_EQ(hiddenCount(*app.cloudList.current), 0u);
}

TEST_F(AppPointEdits, TheClassRequestGivesTheSelectionItsClassAndClearsTheSelection)
{
    App& app = *app_;
    auto cloud = gridCloud();
    cloud->classes.assign(cloud->points.size(), 1);
    addSlot(1, cloud, {});
    app.cloudList.selectCloud(0);
    app.vr.carryOutVrRequests();
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        app.shared.pointSelectionMask[3] = app.shared.pointSelectionMask[4] = 1;
        app.shared.selectedPointCount = 2;
    }
    app.view.colourByClass = true;  // painted classes follow at once
    app.shared.reqClass.store(6);
    app.shared.reqClassCounter.fetch_add(1);
    app.vr.carryOutVrRequests();
    EXPECT_EQ(cloud->classes[3], 6);
    EXPECT_EQ(cloud->classes[4], 6);
    EXPECT_EQ(cloud->classes[5], 1);
    EXPECT_EQ(cloud->points[3].r, 220) << "the class colour of buildings";
    EXPECT_EQ(cloud->points[5].r, 200) << "an unselected point keeps its colour";
    EXPECT_EQ(app.shared.selectedPointCount, 0);
    EXPECT_TRUE(app.view.pointEdits.current.classesEdited);
    const std::uint64_t generation = app.view.classEditGeneration;
    app.shared.reqClassCounter.fetch_add(1);  // nothing selected now: nothing changes
    app.vr.carryOutVrRequests();
    EXPECT_EQ(app.view.classEditGeneration, generation);
}

TEST_F(AppPointEdits, StoredCropsApplyWhenACloudBecomesCurrentAndStayWithIt)
{
    App& app = *app_;
    test::TempDir a, b;
    // Inside file x, y 1.5..6.5 (5 x 5 grid points) hidden; a second line with a bad vertex count is dropped.
    ASSERT_TRUE(writeCropsFile(a.path(), {squareCrop(15, 15, 65, 65, true)}));
    {
        std::ofstream out(a / "crops.txt", std::ios::app);
        out << "crop 1 100 100 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 2 0 0 1 1\n";
    }
    addSlot(7, gridCloud(), a.path());
    addSlot(8, gridCloud(), b.path());
    app.cloudList.selectCloud(0);
    EXPECT_EQ(hiddenCount(*app.cloudList.current), 25u);
    EXPECT_EQ(app.view.pointEdits.current.crops.size(), 1u);

    app.cloudList.selectCloud(1);
    EXPECT_EQ(hiddenCount(*app.cloudList.current), 0u) << "a cloud without a crops file shows every point";
    EXPECT_TRUE(app.view.pointEdits.current.crops.empty());
    app.cloudList.selectCloud(0);
    EXPECT_EQ(hiddenCount(*app.cloudList.current), 25u) << "its edits come back, the crops are not applied twice";
    ASSERT_EQ(app.view.pointEdits.current.crops.size(), 1u);
    app.view.undoLastCrop(app.shared, app.cloudList.current);
    EXPECT_EQ(hiddenCount(*app.cloudList.current), 0u);

    // A reload replaces the points: the old history is dropped and the stored crops apply to the new points.
    auto reloaded = gridCloud();
    reloaded->sourcePath = a.path().string();
    app.cloudList.loadTargetSlotId = 7;
    app.cloudList.addLoadedCloud(reloaded, "grid.las");
    EXPECT_EQ(app.cloudList.current, reloaded);
    EXPECT_EQ(hiddenCount(*reloaded), 25u);
    EXPECT_TRUE(app.view.pointEdits.current.cropRedoBatchSizes.empty());
}

TEST_F(AppPointEdits, StoredCropsFollowAMovedCloudThroughItsPose)
{
    App& app = *app_;
    test::TempDir a;
    ASSERT_TRUE(writeCropsFile(a.path(), {squareCrop(15, 15, 65, 65, true)}));
    // The cloud was moved 3 m along X: the move is baked into its points and kept in its pose.
    auto moved = gridCloud();
    for (OctPoint& p : moved->points) p.x += 3.0f;
    CloudSlot& slot = addSlot(9, moved, a.path());
    slot.pose[12] = 3.0;
    app.cloudList.selectCloud(0);
    EXPECT_EQ(hiddenCount(*moved), 25u);
    // The same file points as before the move: file x 2..6 (grid columns 2..6).
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(std::isnan(moved->points[std::size_t(i * 11 + 4)].x), i >= 2 && i <= 6) << "column " << i;
}

}  // namespace
}  // namespace zelt
