// The scan clean-up's detections run by the cloud list on the program's own engines: a bundle of two scans of
// one room, one of which caught a box standing in it (or a leafy bush), lands the box's points as one new cloud
// whose point count is the engine's.
#include "app/app_fixture.h"
#include "analysis/scan_cleanup_engines.h"
#include "app/project/flow.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/clouds/edit/room_scans.h"
#include "cloud/las_writer_readback.h"
#include "platform/utf8_path.h"
#include "core/thread_start.h"
#include "platform/process_cpus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

namespace zelt {
namespace {

struct ScanCleanup : test::AppFixture {
    std::vector<std::uint64_t> ids;
    void SetUp() override
    {
        AppFixture::SetUp();
        const auto project = dir / "site.zelt";
        { std::ofstream(project) << "project"; }
        app->project.projectPath = utf8Of(project);
        addScan("scanA", 0, 0, true);
        addScan("scanB", 2, 1, false);
    }
    void addScan(const char* name, double x, double y, bool withBox)
    {
        const auto path = dir / (std::string(name) + ".las");
        { std::ofstream(dir / (std::string(name) + ".las.station.txt")) << 1000 + x << ' ' << 2000 + y << " 1.5\n"; }
        list->addLoadedCloud(test::roomScan(x, y, 1.5, withBox, 1000, 2000), utf8Of(path));
        ids.push_back(list->clouds.back().id);
    }
    LoadedOctree& scan(int s) { return *list->clouds[std::size_t(s)].octree; }
    void runToEnd(int mode)
    {
        list->startMovDetect(ids, mode);
        for (int turn = 0; turn < 2000000 && list->movRunning(); ++turn) {
            list->movPump();
            std::this_thread::yield();
        }
        ASSERT_FALSE(list->movRunning()) << app->shared.statusText();
        // The run's thread was joined when its outcome was taken, not left for the list's end.
        const bool leftUnjoined = list->movJob && list->movJob->run.thread.joinable();
        if (leftUnjoined) list->movJob->run.thread.join();
        ASSERT_FALSE(leftUnjoined) << app->shared.statusText();
    }
    // What the engine alone finds in the scans as they are now.
    std::vector<MovCloudResult> engineAlone(int mode)
    {
        std::vector<MovCloudInput> inputs;
        for (int s = 0; s < 2; ++s) {
            MovCloudInput in;
            in.points = scan(s).points.data();
            in.count = scan(s).points.size();
            if (scan(s).normals.size() == scan(s).points.size()) in.normals = scan(s).normals.data();
            in.scanner[0] = s == 0 ? 0 : 2, in.scanner[1] = s == 0 ? 0 : 1, in.scanner[2] = 1.5;
            inputs.push_back(in);
        }
        std::atomic<bool> cancel{false};
        std::atomic<float> progress{0};
        std::vector<MovCloudResult> results;
        MovDetectReport report;
        DetectionEngines& engines = app->cloudList.scanCleanup;
        if (mode == 0) EXPECT_TRUE(engines.detectMovingObjects(inputs, cancel, progress, results, report));
        else EXPECT_TRUE(engines.detectFoliage(inputs, cancel, progress, results, report));
        return results;
    }
};

TEST_F(ScanCleanup, MovingObjectsLandTheBoxAsOneCloudOfTheEnginesPoints)
{
    const std::vector<MovCloudResult> alone = engineAlone(0);
    ASSERT_EQ(alone.size(), 2u);
    const std::size_t boxFirst = scan(0).points.size() - test::kRoomBoxPoints;
    std::size_t inBox = 0;
    for (const std::uint32_t i : alone[0].indices) inBox += i >= boxFirst;
    EXPECT_GE(inBox, test::kRoomBoxPoints * 9 / 10);
    EXPECT_LE(alone[0].indices.size() - inBox, boxFirst / 1000);
    EXPECT_TRUE(alone[1].indices.empty());

    EXPECT_TRUE(list->detectionRefusal().empty()) << "the bundle menu's entries are offered";
    ASSERT_NO_FATAL_FAILURE(runToEnd(0));
    ASSERT_EQ(list->queuedOpens.size(), 1u) << app->shared.statusText();
    const test::ReadLas read = test::readLasForTest(pathFromUtf8(list->queuedOpens[0]));
    EXPECT_EQ(read.points.size(), alone[0].indices.size());
    char expected[160];
    std::snprintf(expected, sizeof expected, "Detect moving objects: 1 object, %zu points from 1 scan moved into one new cloud",
                  alone[0].indices.size());
    EXPECT_EQ(app->shared.statusText().rfind(expected, 0), 0u) << app->shared.statusText();
    EXPECT_EQ(list->pendingLayers[list->queuedOpens[0]], "MOVING_OBJECTS");
    for (const std::uint32_t i : alone[0].indices) ASSERT_TRUE(std::isnan(scan(0).points[i].x)) << "taken out of the scan";

    // The new cloud opens; the run's line (how to put the points back) stays on the status line after it landed.
    app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
    list->startQueuedOpen();
    for (int i = 0; i < 4000 && !app->loader.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(app->loader.done.load());
    list->landLoadedCloud();
    list->startQueuedOpen();
    ASSERT_EQ(list->clouds.size(), 3u) << app->shared.statusText();
    EXPECT_EQ(list->clouds.back().octree->points.size(), alone[0].indices.size());
    EXPECT_EQ(app->shared.statusText().rfind(expected, 0), 0u) << app->shared.statusText();
}

TEST_F(ScanCleanup, FoliageLandsTheBushAndSaysWhichScansHadNoNormals)
{
    // Scan A gets a leafy bush (normals every which way) and true normals on its floor and dome; B has none.
    LoadedOctree& a = scan(0);
    a.points.resize(a.points.size() - test::kRoomBoxPoints);
    const std::size_t bushFirst = a.points.size();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    while (a.points.size() < bushFirst + 4000) {
        const float x = u(rng), y = u(rng), z = u(rng);
        if (x * x + y * y + z * z > 1) continue;
        OctPoint p;
        p.x = 3 + 0.7f * x, p.y = 2 + 0.7f * y, p.z = 0.8f + 0.6f * z;
        a.points.push_back(p);
    }
    auto pack = [](double x, double y, double z) {
        const double len = std::sqrt(x * x + y * y + z * z);
        OctNormal n;
        n.nx = std::int8_t(std::lround(x / len * 127)), n.ny = std::int8_t(std::lround(y / len * 127));
        n.nz = std::int8_t(std::lround(z / len * 127)), n.valid = 1;
        return n;
    };
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        const OctPoint& p = a.points[i];
        if (i >= bushFirst) a.normals.push_back(pack(u(rng), u(rng), u(rng) + 1e-3));
        else if (p.z < 0.01f) a.normals.push_back(pack(0, 0, 1));
        else a.normals.push_back(pack(-p.x, -p.y, -p.z));
    }
    const std::vector<MovCloudResult> alone = engineAlone(1);
    std::size_t inBush = 0;
    for (const std::uint32_t i : alone[0].indices) inBush += i >= bushFirst;
    EXPECT_GE(inBush, 3600u);
    EXPECT_LE(alone[0].indices.size() - inBush, bushFirst / 100);

    ASSERT_NO_FATAL_FAILURE(runToEnd(1));
    ASSERT_EQ(list->queuedOpens.size(), 1u) << app->shared.statusText();
    EXPECT_EQ(test::readLasForTest(pathFromUtf8(list->queuedOpens[0])).points.size(), alone[0].indices.size());
    const std::string status = app->shared.statusText();
    EXPECT_EQ(status.rfind("Detect foliage: ", 0), 0u) << status;
    EXPECT_NE(status.find("Some clouds had no normals and were passed over"), std::string::npos) << status;
    EXPECT_EQ(list->pendingLayers[list->queuedOpens[0]], "FOLIAGE");
}

// Each thread a foliage run asks for (the job's own, the detection's workers), refused in turn as a system out of
// threads refuses it: the run ends with a sentence that says so, no cloud is made, no point leaves a scan, and
// the next run lands.
TEST_F(ScanCleanup, EachThreadOfAFoliageRunTheSystemRefusesEndsItWithASentenceAndChangesNothing)
{
    if (zelt::platform::cpusThisProcessMayRunOn() < 3) GTEST_SKIP() << "too few hardware threads for a worker a scan";
    addScan("scanC", 1, 3, false);  // three scans: a refused worker may follow a started one
    scan(0).normals.assign(scan(0).points.size(), OctNormal{0, 0, 127, 1});
    const std::vector<OctPoint> before = scan(0).points;
    clearThreadStartFailures();  // counts the starts of a whole run
    ASSERT_NO_FATAL_FAILURE(runToEnd(1));
    const unsigned starts = threadStartCalls();
    ASSERT_GE(starts, 3u) << "the job's thread and a worker for each scan after the first";
    list->queuedOpens.clear();
    scan(0).points = before;
    for (unsigned refused = 1; refused <= starts; ++refused) {
        {
            ThreadStartFailureScope scope(refused);
            ASSERT_NO_FATAL_FAILURE(runToEnd(1));
        }
        const std::string status = app->shared.statusText();
        EXPECT_EQ(status.rfind("Detect foliage: ", 0), 0u) << status;
        EXPECT_NE(status.find("could not start"), std::string::npos) << "thread " << refused << " of " << starts << ": " << status;
        EXPECT_TRUE(list->queuedOpens.empty()) << "thread " << refused;
        for (std::size_t i = 0; i < before.size(); ++i)
            ASSERT_FALSE(std::isnan(scan(0).points[i].x)) << "thread " << refused << ": point " << i << " left its scan";
    }
    ASSERT_NO_FATAL_FAILURE(runToEnd(1));
    const std::string status = app->shared.statusText();
    EXPECT_EQ(status.find("could not start"), std::string::npos) << "the next run ran: " << status;
}

}  // namespace
}  // namespace zelt
