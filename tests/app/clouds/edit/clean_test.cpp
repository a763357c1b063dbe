// The view's subsample lands through the frame loop's job pump: the surplus of the current cloud goes as one
// undoable delete with its report line, and nothing is removed from a cloud that was locked meanwhile or is no
// longer the current one. A subsample or noise run whose thread the system refuses says so and changes nothing.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "platform/utf8_path.h"
#include "core/thread_start.h"
#include "render/vr_point_dirty.h"
#include "platform/paths.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace zelt {
namespace {

// A row of points 12.5 cm apart along x (exact in floats): a 50 cm subsample keeps every fourth.
std::shared_ptr<LoadedOctree> denseLine()
{
    auto c = std::make_shared<LoadedOctree>();
    for (int i = 0; i < 200; ++i) c->points.push_back(OctPoint{float(i) * 0.125f, 0, 0, 10, 20, 30, 0});
    c->classes.assign(c->points.size(), 2);
    c->filePoints = c->points.size();
    return c;
}

struct AppCleaning : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<App> app;
    void SetUp() override
    {
        platform::overrideSettingsDir(dir.path());
        app = std::make_unique<App>();
        app->cloudList.addLoadedCloud(denseLine(), utf8Of(dir / "a.las"));
        app->cloudList.addLoadedCloud(denseLine(), utf8Of(dir / "b.las"));
        app->cloudList.selectCloud(0);
        app->view.subsample.params.minDistance = 0.5f;
    }
    void TearDown() override
    {
        app.reset();
        platform::overrideSettingsDir({});
    }
    void landSubsample()
    {
        for (int i = 0; i < 2000 && !app->view.subsample.job.done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(app->view.subsample.job.done.load());
        app->vr.landViewJobs();
    }
};

TEST_F(AppCleaning, ASubsampleOfTheCurrentCloudIsOneUndoableDelete)
{
    app->view.startSubsample(app->shared, app->cloudList.current);
    EXPECT_EQ(app->shared.statusText(), "Subsampling...");
    landSubsample();
    EXPECT_EQ(app->view.pointEdits.current.deleteBatchSizes, (std::vector<std::uint64_t>{150}));
    EXPECT_EQ(app->shared.statusText().rfind("Subsample (Spatial, 0.500 m): kept 50 of 200 visible points (75.0% removed) in ", 0),
              0u)
        << app->shared.statusText();
    for (int i = 0; i < 200; ++i) EXPECT_EQ(std::isnan(app->cloudList.current->points[std::size_t(i)].x), i % 4 != 0) << i;
    app->view.undoPointDelete(app->shared, app->cloudList.current);
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(std::isnan(app->cloudList.current->points[std::size_t(i)].x)) << i;
}

TEST_F(AppCleaning, NothingIsRemovedFromACloudLockedOrLeftWhileTheSubsampleRan)
{
    // Its layer locked meanwhile.
    if (app->shared.layers.empty()) app->shared.layers.push_back(Layer{});
    app->cloudList.clouds[0].layer = 0;
    app->view.startSubsample(app->shared, app->cloudList.current);
    app->shared.layers[0].locked = 1;
    landSubsample();
    EXPECT_TRUE(app->view.pointEdits.current.deleteBatchSizes.empty());
    EXPECT_EQ(app->shared.statusText(),
              "Subsample: The selected cloud's layer is locked -- unlock the layer to edit it. Nothing was removed.");
    app->shared.layers[0].locked = 0;

    // Another cloud selected meanwhile: the result is dropped and the report line emptied.
    app->view.startSubsample(app->shared, app->cloudList.current);
    app->cloudList.selectCloud(1);
    landSubsample();
    EXPECT_TRUE(app->view.subsample.text.empty());
    EXPECT_TRUE(app->view.pointEdits.current.deleteBatchSizes.empty());
    for (const CloudSlot& s : app->cloudList.clouds)
        for (const OctPoint& p : s.octree->points) EXPECT_FALSE(std::isnan(p.x));
}

// The noise run copies the points piece by piece: an edit gets in between two pieces instead of waiting for the
// whole copy, and the run reads the points as the edit left them. A flat 100 x 100 m terrain, 25 cm apart, with a
// bird 5 m up in the first piece of the copy and a return 2 m down in the second; the edit, made after the
// first piece, brings the bird down.
TEST_F(AppCleaning, APointEditGetsInDuringTheNoiseCopyAndTheRunReadsItsResult)
{
    auto terrain = std::make_shared<LoadedOctree>();
    for (int i = 0; i < 400; ++i)
        for (int j = 0; j < 400; ++j) terrain->points.push_back(OctPoint{i * 0.25f, j * 0.25f, 0, 100, 100, 100, 0});
    const std::size_t bird = 1000, low = 150000;
    terrain->points[bird].z = 5.0f;
    terrain->points[low].z = -2.0f;
    terrain->classes.assign(terrain->points.size(), 2);
    terrain->filePoints = terrain->points.size();
    app->cloudList.addLoadedCloud(terrain, utf8Of(dir / "terrain.las"));
    app->cloudList.selectCloud(2);
    ASSERT_EQ(app->cloudList.current, terrain);
    app->vr.landViewJobs();

    int edits = 0;
    app->view.noise.job.betweenPieces = [&] {
        if (edits++ > 0) return;
        const auto points = lockPointsForEdit(app->shared);
        terrain->points[bird].z = 0.0f;
    };
    app->view.startNoise(app->shared, app->cloudList.current, true);
    for (int i = 0; i < 2000 && !app->view.noise.job.done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(app->view.noise.job.done.load());
    app->vr.landViewJobs();
    EXPECT_GT(edits, 1);
    EXPECT_EQ(app->view.noise.last.aboveCount, 0u) << "the bird came down before the copy was whole";
    EXPECT_EQ(app->view.noise.last.belowCount, 1u);
    EXPECT_EQ(app->shared.selectedPointCount, 1);
}

TEST_F(AppCleaning, ARunWhoseThreadTheSystemRefusesSaysSoChangesNothingAndTheNextRunLands)
{
    // The Clean cards' buttons: Subsample and Detect noise.
    const struct {
        const char* name;
        std::function<void()> press;
        std::function<bool()> done;
        const char* refused;
        const char* landed;  // how the report line of a run that landed begins
    } cases[] = {
        {"Subsample", [&] { app->view.startSubsample(app->shared, app->cloudList.current); },
         [&] { return app->view.subsample.job.done.load(); },
         "Subsample: the subsample thread could not start: the system could not start another thread: Resource "
         "temporarily unavailable.",
         "Subsample (Spatial, 0.500 m): kept 50 of 200"},
        {"Detect noise", [&] { app->view.startNoise(app->shared, app->cloudList.current, true); },
         [&] { return app->view.noise.job.done.load(); },
         "Noise: the noise thread could not start: the system could not start another thread: Resource temporarily "
         "unavailable.",
         "Noise: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto deletedPoints = [&] {
            return std::count_if(app->cloudList.current->points.begin(), app->cloudList.current->points.end(),
                                 [](const OctPoint& p) { return std::isnan(p.x); });
        };
        const auto deletedBefore = deletedPoints();
        const std::size_t deletesBefore = app->view.pointEdits.current.deleteBatchSizes.size();
        const std::int32_t selectedBefore = app->shared.selectedPointCount;
        {
            ThreadStartFailureScope refused(1);
            c.press();
            EXPECT_EQ(threadStartCalls(), 1u);
        }
        EXPECT_EQ(app->shared.statusText(), c.refused);
        EXPECT_FALSE(app->view.subsample.job.running.load());
        EXPECT_FALSE(app->view.noise.job.running.load());
        app->vr.landViewJobs();
        EXPECT_EQ(app->shared.statusText(), c.refused) << "nothing lands after a refusal";
        EXPECT_EQ(app->view.pointEdits.current.deleteBatchSizes.size(), deletesBefore);
        EXPECT_EQ(app->shared.selectedPointCount, selectedBefore);
        EXPECT_EQ(deletedPoints(), deletedBefore);

        // Pressed again, it runs and lands.
        c.press();
        for (int i = 0; i < 2000 && !c.done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(c.done());
        app->vr.landViewJobs();
        EXPECT_NE(app->shared.statusText(), c.refused);
        EXPECT_EQ(app->shared.statusText().rfind(c.landed, 0), 0u) << app->shared.statusText();
    }
    EXPECT_EQ(app->view.pointEdits.current.deleteBatchSizes, (std::vector<std::uint64_t>{150})) << "the subsample landed";
}

}  // namespace
}  // namespace zelt
