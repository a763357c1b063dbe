// The selected cloud read from its files for the terrain tools: its points come back in the loaded cloud's frame
// with the slot's pose, and each reason it cannot be read from disk is its own sentence.
#include "app/analysis/whole_cloud.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "cloud/loaded_octree.h"
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "cloud/formats/las_export.h"
#include "cloud/formats/las_writer.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace zelt {
namespace {

// Writes 5,000 ground points to a LAS file, builds and loads its octree, and checks what
// waterIoFor() makes of the selected cloud. The first test reads the points back through the
// reader it fills in and compares them with those in memory, before and after the cloud is moved.
// The second puts the app into one unreadable state after another and compares the refusals. The
// fixture's cloud is the very object the app's list holds, so a change made to it in a test
// reaches the app.
struct WholeCloudOfApp : test::AppFixture {
    std::shared_ptr<LoadedOctree> cloud;
    void SetUp() override
    {
        AppFixture::SetUp();
        const auto las = dir / "ground.las";
        LasFileSink sink("whole cloud test");
        std::string error;
        ASSERT_TRUE(sink.open(las, false, &error)) << error;
        sink.setOffset(300000, 5000000, 0);
        // A fixed seed gives the same points on each run.
        std::mt19937 rng(2);
        std::uniform_real_distribution<double> u(0, 50);
        for (int i = 0; i < 5000; ++i) {
            LasPointIn p;
            p.x = 300000 + u(rng), p.y = 5000000 + u(rng), p.z = 100 + 0.1 * u(rng);
            p.classification = 2;
            sink.add(p);
        }
        ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
        OctreeBuildOptions options;
        options.maxPointsPerNode = 1000;
        options.gridResolution = 16;
        const std::string folder = (dir / "ground.las.octree").string();
        ASSERT_TRUE(buildOctree(las.string(), folder, &options, nullptr, &error)) << error;
        cloud = std::make_shared<LoadedOctree>();
        // The budget of 1,000,000 is far above the 5,000 points, so the cloud is loaded whole and
        // can be compared point by point.
        ASSERT_TRUE(loadOctreeAt(folder, 30, 1000000, cloud.get(), &error, {}, nullptr, nullptr)) << error;
        list->addLoadedCloud(cloud, las.string());
        list->selectCloud(0);
        app->cloudList.current = cloud;
    }
};

TEST_F(WholeCloudOfApp, ThePointsComeBackInTheCloudsFrameWithItsPose)
{
    water::WholeIO io;
    std::string error;
    ASSERT_TRUE(waterIoFor(*app, io, &error)) << error;
    // The window is in the cloud's own frame, where the site is about 50 m wide; a world northing
    // of 5,000,000 would fall outside it.
    const double lo[2] = {-1e6, -1e6}, hi[2] = {1e6, 1e6};
    std::vector<OctPoint> read;
    ASSERT_TRUE(io.readPoints(lo, hi, &read, nullptr, &error)) << error;
    // Disk and memory may hold the points in different orders, so both are sorted by x, y and z
    // before they are compared.
    auto key = [](const OctPoint& p) { return std::make_tuple(p.x, p.y, p.z); };
    auto byPlace = [&](const OctPoint& a, const OctPoint& b) { return key(a) < key(b); };
    std::vector<OctPoint> loaded = cloud->points;
    std::sort(read.begin(), read.end(), byPlace);
    std::sort(loaded.begin(), loaded.end(), byPlace);
    ASSERT_EQ(read.size(), loaded.size());
    // Exact equality, with no tolerance: reading from disk must give the very floats the loader
    // gave.
    for (std::size_t i = 0; i < read.size(); ++i) ASSERT_EQ(key(read[i]), key(loaded[i])) << i;
    EXPECT_EQ(io.shift[0], cloud->cloudMin[0]);

    // Moved 5 m east: so are the points read.
    list->clouds[0].pose[12] = 5;
    // The reader is set up again after the pose has changed. The vector still holds the first
    // read, so the check below also needs readPoints() to replace its contents: unmoved points
    // left in it would keep the minimum 5 m too low.
    ASSERT_TRUE(waterIoFor(*app, io, &error)) << error;
    ASSERT_TRUE(io.readPoints(lo, hi, &read, nullptr, &error));
    float least = 1e30f, leastLoaded = 1e30f;
    for (const OctPoint& p : read) least = std::min(least, p.x);
    for (const OctPoint& p : cloud->points) leastLoaded = std::min(leastLoaded, p.x);
    EXPECT_NEAR(least, leastLoaded + 5, 1e-3);
}

TEST_F(WholeCloudOfApp, EachReasonItCannotBeReadIsItsOwnSentence)
{
    water::WholeIO io;
    std::string error;
    app->view.pointEdits.current.resampled = true;
    EXPECT_FALSE(waterIoFor(*app, io, &error));
    EXPECT_EQ(error, "this cloud has a resample that is not saved -- save the project first (Ctrl+S).");
    // Each state is put back before the next, so that one refusal cannot hide another.
    app->view.pointEdits.current.resampled = false;

    app->view.pointEdits.current.pointsEdited = true;
    app->vr.vrRunning = true;
    EXPECT_FALSE(waterIoFor(*app, io, &error));
    EXPECT_EQ(error, "Stop VR first: the VR session holds its own copy of the cloud.") << "the keeping of the edits says why";
    app->vr.vrRunning = false;
    app->view.pointEdits.current.pointsEdited = false;

    // One unknown coordinate of the origin is enough for the refusal.
    cloud->octreeOrigin[1] = std::nan("");
    EXPECT_FALSE(waterIoFor(*app, io, &error));
    EXPECT_EQ(error, "this cloud's file frame is unknown -- it cannot be read from disk.");

    // The origin is still NaN here, so this also fixes the order: missing nodes are reported
    // before an unknown frame.
    cloud->nodes.reset();
    EXPECT_FALSE(waterIoFor(*app, io, &error));
    EXPECT_EQ(error, partialLoadMessage(*cloud, list->clouds[0].name));
}

}  // namespace
}  // namespace zelt
