// Merging clouds: every kept point of every ticked cloud once, where it sits now, the filter-hidden points of
// the clouds that are not selected included, written in file coordinates with the one shift the clouds share,
// which the merged cloud gets back when it lands; clouds with different shifts are refused.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/las_check.h"
#include "platform/utf8_path.h"
#include "platform/paths.h"
#include "support/test_paths.h"

#include "support/headless_imgui.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace zelt {
namespace {

std::shared_ptr<LoadedOctree> rowCloud(double east, int n)
{
    auto c = std::make_shared<LoadedOctree>();
    c->cloudMin[0] = east;
    c->cloudMin[1] = 5400000;
    c->cloudMin[2] = 50;
    for (int i = 0; i < n; ++i) c->points.push_back(OctPoint{float(i), 0.5f, 0.25f, 10, 20, 30, 0});
    c->filePoints = std::uint64_t(n);
    c->boundsMax[0] = float(n);
    c->boundsMax[1] = c->boundsMax[2] = 1;
    return c;
}

struct AppCloudMerge : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<App> app;
    CloudList* list = nullptr;
    void SetUp() override
    {
        platform::overrideSettingsDir(dir.path());
        app = std::make_unique<App>();
        list = &app->cloudList;
        list->addLoadedCloud(rowCloud(1000, 4), utf8Of(dir / "a.las"));
        list->addLoadedCloud(rowCloud(2000, 3), utf8Of(dir / "b.las"));
        for (CloudSlot& s : list->clouds) s.shift[1] = 5000000;
    }
    void TearDown() override
    {
        list->finishCloudMerge();
        app.reset();
        platform::overrideSettingsDir({});
    }
};

TEST_F(AppCloudMerge, EveryKeptPointOnceInFileCoordinatesWithTheSharedShiftGivenBack)
{
    ASSERT_EQ(list->clouds.size(), 2u);
    list->selectCloud(1);
    // The cloud that is not selected has its level points hidden by a filter: they are merged all the same.
    LoadedOctree& a = *list->clouds[0].octree;
    a.hideFlat = true;
    list->refreshPointFilters(0);
    // A deleted point of the selected cloud stays out.
    LoadedOctree& b = *list->clouds[1].octree;
    b.points[1].x = b.points[1].y = b.points[1].z = std::nanf("");
    ASSERT_EQ(list->startCloudMerge(), "");
    for (int i = 0; i < 4000 && list->cloudMergeJob.busy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(list->cloudMergeJob.busy.load());
    const std::string merged = list->mergedPath;
    {
        // The project machinery's turn lands the merge.
        ImGuiContext* ctx = test::createHeadlessImGui();
        ImGui::GetIO().DeltaTime = 0.1f;
        ImGui::NewFrame();
        app->project.projectMachinery();
        ImGui::Render();
        ImGui::DestroyContext(ctx);
    }
    EXPECT_EQ(app->shared.statusText().rfind("Merged 2 clouds (6 points) into merged.las. Opening it.", 0), 0u)
        << app->shared.statusText();
    EXPECT_EQ(app->project.projectMessage.rfind("Merged 2 clouds (6 points) into merged.las.", 0), 0u);
    EXPECT_EQ(app->project.projectMessage.find("Opening it."), std::string::npos) << app->project.projectMessage;
    EXPECT_EQ(list->pendingShifts[merged], (std::array<double, 3>{0, 5000000, 0}));

    std::vector<test::LasRow> rows;
    std::string skip;
    if (!test::readLasWithNumpy(merged, rows, skip)) GTEST_SKIP() << skip;
    ASSERT_EQ(rows.size(), 6u);
    const double expectedX[] = {1000, 1001, 1002, 1003, 2000, 2002};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NEAR(rows[i].x, expectedX[i], 1e-3) << i;
        EXPECT_NEAR(rows[i].y, 400000.5, 1e-3) << "file coordinates, the shift taken off: " << i;
        EXPECT_NEAR(rows[i].z, 50.25, 1e-3) << i;
    }
}

TEST_F(AppCloudMerge, UnloadUnmergedCloudsDecidesWhetherTheSourcesStayOpen)
{
    for (const bool unload : {true, false}) {
        SCOPED_TRACE(unload ? "unload" : "keep");
        TearDown();
        SetUp();
        // A third cloud left out of the merge stays open either way, and stays selected.
        list->addLoadedCloud(rowCloud(3000, 2), utf8Of(dir / "c.las"));
        list->clouds[2].shift[1] = 5000000;
        list->mergeUnloadSources = unload;
        list->mergeTicks = {1, 1, 0};
        list->selectCloud(2);
        ASSERT_EQ(list->startCloudMerge(), "");
        for (int i = 0; i < 4000 && list->cloudMergeJob.busy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(list->cloudMergeJob.busy.load());
        list->cloudMergePump();
        std::vector<std::string> names;
        for (const CloudSlot& s : list->clouds) names.push_back(s.name);
        const std::vector<std::string> left = unload ? std::vector<std::string>{"c.las"}
                                                     : std::vector<std::string>{"a.las", "b.las", "c.las"};
        EXPECT_EQ(names, left);
        ASSERT_GE(list->selectedCloud, 0);
        EXPECT_EQ(list->clouds[std::size_t(list->selectedCloud)].name, "c.las");
        EXPECT_EQ(app->cloudList.current, list->clouds[std::size_t(list->selectedCloud)].octree);
        EXPECT_EQ(list->mergeTicks.size(), list->clouds.size());
    }
}

TEST_F(AppCloudMerge, ClearRefusalsAndNothingWritten)
{
    list->clouds[1].shift[1] = 0;
    EXPECT_EQ(list->startCloudMerge(),
              "Not merged: 'b.las' has another global shift than 'a.las'. Give the clouds one shift first.");
    list->clouds[1].shift[1] = 5000000;
    // A cloud kept 4,150 km from the shared frame's origin: the merged file could not hold it.
    list->clouds[1].octree->boundsMax[1] = 4.15e6f;
    EXPECT_EQ(list->startCloudMerge().rfind("Not merged: 'b.las' reaches ", 0), 0u);
    list->clouds[1].octree->boundsMax[1] = 1;
    list->mergeTicks = {1, 0};
    EXPECT_EQ(list->startCloudMerge(), "Tick two or more open clouds to merge them.");
    EXPECT_FALSE(list->cloudMergeJob.busy.load());
    EXPECT_TRUE(list->mergedPath.empty());
}

}  // namespace
}  // namespace zelt
