// Scan grids in the program: freshly loaded E57 clouds are read one after the other in the background with the
// batch's status lines; closed clouds are passed over; the window reads a grid-less cloud by itself once and
// shows a failure without retrying.
#include "app/app_fixture.h"
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/clouds/scan_grids.h"
#include "app/panels/host.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "cloud/octree/octree_source.h"
#include "cloud/scans/scan_grid_scene.h"
#include "core/thread_start.h"
#include "platform/paths.h"
#include "support/headless_imgui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zelt {
namespace {
namespace scene = test::scan_grid_scene;

// The scene's octree folder as a cloud in memory: every point in one node, as a load of the whole file gives.
std::shared_ptr<LoadedOctree> wholeCloud(const scene::Scene& s, double shift = 0)
{
    auto c = std::make_shared<LoadedOctree>();
    c->points = scene::cloudPoints(shift);
    c->filePoints = c->points.size();
    c->sourcePath = s.octree.string();
    c->source = OctreeSource::forFolder(c->sourcePath);
    for (int a = 0; a < 3; ++a) c->cloudMin[a] = scene::kCloudMin[a];
    LoadedNode n;
    n.count = std::uint32_t(c->points.size());
    c->loadedNodes = {n};
    return c;
}

struct ScanGridApp : test::AppFixture {
    void TearDown() override
    {
        app->scanGrids.shutdown();
        AppFixture::TearDown();
    }
    // Frames until no read runs or waits; the status lines seen on the way, each once.
    std::vector<std::string> runFrames(const std::function<void()>& frame)
    {
        std::vector<std::string> seen;
        for (int i = 0; i < 4000; ++i) {
            frame();
            const std::string status = app->shared.statusText();
            if (!status.empty() && (seen.empty() || seen.back() != status)) seen.push_back(status);
            if (!app->scanGrids.job && app->scanGrids.queue.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return seen;
    }
};

TEST_F(ScanGridApp, FreshCloudsAreReadOneAfterTheOtherWithTheBatchesStatus)
{
    scene::Scene a, b, c;
    for (const scene::Scene* s : {&a, &b, &c}) app->cloudList.addLoadedCloud(wholeCloud(*s), s->e57.string());
    ASSERT_EQ(app->scanGrids.queue.size(), 3u);
    // Landing the same cloud again does not queue it twice.
    app->scanGrids.attachScanGridsOnLoad(0);
    EXPECT_EQ(app->scanGrids.queue.size(), 3u);

    const auto seen = runFrames([&] { app->scanGrids.drawScanGridWindow(); });
    const std::vector<std::string> expected = {"Reading the scan grids: 1 of 3...", "Reading the scan grids: 2 of 3...",
                                               "Reading the scan grids: 3 of 3...", "Scan grids read for 3 clouds."};
    EXPECT_EQ(seen, expected);
    for (const CloudSlot& slot : app->cloudList.clouds) {
        EXPECT_TRUE(sg::hasScanGrid(*slot.octree)) << slot.name;
        EXPECT_EQ(slot.octree->gridCells.size(), slot.octree->points.size());
    }
    EXPECT_TRUE(std::filesystem::exists(a.octree / "grid.bin"));
    EXPECT_EQ(app->scanGrids.message.rfind("Scan grid read: 20 x 12 cells, 240 of 241 points placed (", 0), 0u)
        << app->scanGrids.message;

    // A cloud that is read is not queued again when it lands once more.
    app->scanGrids.attachScanGridsOnLoad(0);
    EXPECT_TRUE(app->scanGrids.queue.empty());
}

// A cloud a thousandth of its unit off its scan is placed by the nearest cell: the read says so in the project's
// unit.
TEST_F(ScanGridApp, PointsPlacedOffTheirKeyAreNamedInTheProjectsUnit)
{
    const struct {
        LengthUnit unit;
        const char* within;
    } cases[] = {{LengthUnit::metre, ", some within a millimetre ("},
                 {LengthUnit::usSurveyFoot, ", some within a thousandth of a foot ("}};
    for (const auto& c : cases) {
        scene::Scene near(0.001);
        app->cloudList.addLoadedCloud(wholeCloud(near, 0.001), near.e57.string());
        app->shared.lengthUnit = c.unit;
        runFrames([&] { app->scanGrids.drawScanGridWindow(); });
        EXPECT_NE(app->scanGrids.message.find(c.within), std::string::npos) << app->scanGrids.message;
        app->cloudList.clouds.clear();
        app->cloudList.selectedCloud = -1;
    }
}

TEST_F(ScanGridApp, ACloudClosedWhileItsReadWaitsIsPassedOver)
{
    scene::Scene a, b;
    app->cloudList.addLoadedCloud(wholeCloud(a), a.e57.string());
    app->cloudList.addLoadedCloud(wholeCloud(b), b.e57.string());
    ASSERT_EQ(app->scanGrids.queue.size(), 2u);
    app->cloudList.clouds.erase(app->cloudList.clouds.begin());  // closed before its turn
    app->cloudList.selectedCloud = 0;
    runFrames([&] { app->scanGrids.drawScanGridWindow(); });
    EXPECT_FALSE(std::filesystem::exists(a.octree / "grid.bin")) << "the closed cloud was not read";
    EXPECT_TRUE(sg::hasScanGrid(*app->cloudList.clouds[0].octree));
    EXPECT_EQ(app->shared.statusText(), "Scan grids read for 2 clouds.");
}

TEST_F(ScanGridApp, TheWindowReadsByItselfOnceAndShowsAFailureWithoutRetrying)
{
    // The cloud sits 2 mm off its scan: the read fails. Landed without the on-load queue, so the window starts it.
    scene::Scene moved(0.002);
    app->cloudList.addLoadedCloud(wholeCloud(moved, 0.002), moved.e57.string());
    app->scanGrids.queue.clear();
    app->scanGrids.batchQueued = 0;
    app->panelHost.setPanelShown("Scan grid", true);
    ImGuiContext* ui = test::createHeadlessImGui();
    auto frame = [&] {
        ImGui::NewFrame();
        app->scanGrids.drawScanGridWindow();
        ImGui::Render();
    };
    frame();
    ASSERT_TRUE(app->scanGrids.job != nullptr) << "opening the window started the read";
    EXPECT_FALSE(app->scanGrids.job->automatic);
    runFrames(frame);
    EXPECT_EQ(app->scanGrids.message,
              "Scan grid: no point of the cloud lies on the E57's scan (another scan, or moved before saving?).");
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(app->scanGrids.job, nullptr) << "a failed read is not started again by itself";
    ImGui::DestroyContext(ui);
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST_F(ScanGridApp, AReadTheSystemRefusesEndsAsAFailedReadAndTheNextOneRuns)
{
    // In the on-load batch: the refused cloud is passed over and the batch goes on with the next one.
    scene::Scene a, b;
    app->cloudList.addLoadedCloud(wholeCloud(a), a.e57.string());
    app->cloudList.addLoadedCloud(wholeCloud(b), b.e57.string());
    {
        ThreadStartFailureScope refused(1);
        runFrames([&] { app->scanGrids.drawScanGridWindow(); });
    }
    EXPECT_FALSE(sg::hasScanGrid(*app->cloudList.clouds[0].octree));
    EXPECT_FALSE(std::filesystem::exists(a.octree / "grid.bin")) << "nothing is written for the refused read";
    EXPECT_TRUE(sg::hasScanGrid(*app->cloudList.clouds[1].octree));
    EXPECT_EQ(app->shared.statusText(), "Scan grids read for 2 clouds.");

    // From the window: the refusal is its failure sentence.
    scene::Scene c;
    app->cloudList.addLoadedCloud(wholeCloud(c), c.e57.string());
    app->cloudList.selectedCloud = 2;
    app->scanGrids.queue.clear();
    app->scanGrids.batchQueued = 0;
    app->panelHost.setPanelShown("Scan grid", true);
    ImGuiContext* ui = test::createHeadlessImGui();
    auto frame = [&] {
        ImGui::NewFrame();
        app->scanGrids.drawScanGridWindow();
        ImGui::Render();
    };
    {
        ThreadStartFailureScope refused(1);
        runFrames(frame);
    }
    EXPECT_EQ(app->scanGrids.message,
              "Scan grid: the read could not start: the system could not start another thread: Resource temporarily "
              "unavailable.");
    EXPECT_FALSE(sg::hasScanGrid(*app->cloudList.clouds[2].octree));
    ImGui::DestroyContext(ui);
}

TEST_F(ScanGridApp, AnE57OpenedThroughTheLoadJobIsReadWhenItLands)
{
    test::TempDir dir;
    const auto e57 = dir / "station.e57";
    scene::writeGriddedScan(e57);
    app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
    app->cloudList.queuedOpens = {e57.string()};
    app->cloudList.startQueuedOpen();
    for (int i = 0; i < 4000 && !app->loader.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(app->loader.done.load());
    app->cloudList.landLoadedCloud();
    ASSERT_EQ(app->cloudList.clouds.size(), 1u) << app->shared.statusText();
    ASSERT_EQ(app->scanGrids.queue.size(), 1u) << app->cloudList.clouds[0].sourcePath << " | "
                                               << app->cloudList.clouds[0].octree->sourcePath;
    runFrames([&] { app->scanGrids.drawScanGridWindow(); });
    EXPECT_TRUE(sg::hasScanGrid(*app->cloudList.clouds[0].octree)) << app->scanGrids.message;
}

}  // namespace
}  // namespace zelt
