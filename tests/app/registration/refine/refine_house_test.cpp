// Refine V3 through the bundle driver on six linked stations of the generated house (room, doorway, room, ...),
// each opened moved by 5 cm and 0.2 degrees: after V1 and V2, V3 leaves every station within 3 mm of where the
// staying one puts it; started at the truth it stays there, whether its samples come from the scans' own grids
// (fed to the engine's grid fields) or from the points alone.
#include "app/app_fixture.h"
#include "app/registration/part.h"
#include "cloud/loaded_octree.h"
#include "app/registration/house_job.h"
#include "app/registration/rooms.h"
#include "cloud/cloud_bake.h"
#include "registration/scan_job_pairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

namespace zelt {
namespace {

constexpr double kGridStepDeg = 0.6;  // about the generator's own beam spacing at 150,000 points a station

struct RefineHouse : test::AppFixture {
    std::vector<test::Station> stations;
    RegistrationPart& reg() { return app->registrationPart; }

    // The chain opened with its scanner positions beside the files, linked station to station; `withGrids`
    // gives each cloud a scan grid of azimuth columns and elevation rows about its scanner.
    void open(bool moved, bool withGrids)
    {
        stations = test::stationChain(test::writeHouseJob(dir / "job"), 6);
        ASSERT_EQ(stations.size(), 6u);
        for (const test::Station& s : stations) {
            std::ofstream(s.file + ".station.txt") << s.position[0] << ' ' << s.position[1] << ' ' << s.position[2] << '\n';
            auto cloud = test::cloudOf(test::readLasXyz(s.file));
            if (withGrids) addScanGrid(*cloud, s.position);
            list->addLoadedCloud(cloud, s.file);
        }
        for (std::size_t i = 0; i < stations.size(); ++i) {
            CloudSlot& slot = list->clouds[i];
            slot.locked = false;
            if (moved) {
                const double angle = 2 * M_PI * double(i) / 6, yaw = (i % 2 ? 0.2 : -0.2) * M_PI / 180;
                PoseMatrix m = kIdentityPose;
                m[0] = m[5] = std::cos(yaw);
                m[1] = std::sin(yaw);
                m[4] = -m[1];
                m[12] = 0.05 * std::cos(angle);
                m[13] = 0.05 * std::sin(angle);
                ASSERT_TRUE(slot.setPoseMatrix(multiplyPoses(m, slot.pose)));
                list->applyCloudTransform(int(i), false);
            }
            if (i + 1 < stations.size()) list->cloudLinks.push_back({slot.id, list->clouds[i + 1].id});
        }
    }
    static void addScanGrid(LoadedOctree& cloud, const std::array<double, 3>& scanner)
    {
        const double step = kGridStepDeg * M_PI / 180;
        const int cols = int(std::ceil(2 * M_PI / step)), rows = int(std::ceil(M_PI / step));
        cloud.gridInfo.rows = rows;
        cloud.gridInfo.cols = cols;
        cloud.gridCells.resize(cloud.points.size());
        for (std::size_t k = 0; k < cloud.points.size(); ++k) {
            const OctPoint& p = cloud.points[k];
            const double dx = p.x - scanner[0], dy = p.y - scanner[1], dz = p.z - scanner[2];
            const int col = std::clamp(int((std::atan2(dy, dx) + M_PI) / step), 0, cols - 1);
            const int row = std::clamp(int((std::atan2(dz, std::hypot(dx, dy)) + M_PI / 2) / step), 0, rows - 1);
            cloud.gridCells[k] = std::int32_t(std::uint32_t(row) | (std::uint32_t(col) << 16));
        }
    }
    void refine(int engine)
    {
        reg().refineWindow.engine = engine;
        reg().refineBundle(list->clouds[0].id);
        while (reg().refine.running.load() || reg().refine.ready.load()) {
            reg().pumpRefineBundle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::printf("%s\n", reg().refineMessage.c_str());
    }
    // The worst distance at the stations between where each cloud's pose puts its scanner and where the staying
    // cloud's pose puts it (the files hold the true frame, so the two agree when the bundle is right).
    double worstOff() { return worstOff(std::size_t(std::max(0, list->loadedSlotForId(reg().refine.fixedCloudId)))); }
    double worstOff(std::size_t stayingCloud)
    {
        const PoseMatrix staying = inversePose(list->clouds[stayingCloud].pose);
        double worst = 0;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const PoseMatrix rel = multiplyPoses(staying, list->clouds[i].pose);
            const auto& s = stations[i].position;
            double d2 = 0;
            for (int r = 0; r < 3; ++r) {
                const double at = rel[std::size_t(r)] * s[0] + rel[std::size_t(4 + r)] * s[1] + rel[std::size_t(8 + r)] * s[2] +
                                  rel[std::size_t(12 + r)];
                d2 += (at - s[std::size_t(r)]) * (at - s[std::size_t(r)]);
            }
            worst = std::max(worst, std::sqrt(d2));
        }
        return worst;
    }
};

TEST_F(RefineHouse, V3AfterV1AndV2LeavesEveryStationWithinThreeMillimetres)
{
    ASSERT_NO_FATAL_FAILURE(open(true, false));
    double start = 0;
    for (std::size_t i = 0; i < stations.size(); ++i) start = std::max(start, worstOff(i));
    std::printf("opened: worst station %.1f mm\n", start * 1000);
    EXPECT_GT(start, 0.04);
    for (const int engine : {0, 1, 2}) {
        refine(engine);
        std::printf("after V%d: worst station %.1f mm\n", engine + 1, worstOff() * 1000);
    }
    ASSERT_TRUE(reg().refineReport.isV3);
    EXPECT_LT(worstOff(), 0.003);
}

TEST_F(RefineHouse, V3StartedAtTheTruthStaysThereWithAndWithoutScanGrids)
{
    for (const bool grids : {false, true}) {
        SCOPED_TRACE(grids ? "scan grids" : "no grids");
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(open(false, grids));
        refine(2);
        ASSERT_TRUE(reg().refineReport.valid);
        ASSERT_EQ(reg().refineReport.rows.size(), 6u);
        for (const RefineReportRow& row : reg().refineReport.rows) {
            EXPECT_EQ(row.scanGrid, grids) << row.name;
            if (grids) {
                // Columns along the azimuth, rows along the elevation, as the grid gives them.
                EXPECT_EQ(row.imageWidth, 600) << row.name;
                EXPECT_EQ(row.imageHeight, 300) << row.name;
                EXPECT_NEAR(row.imageStep, kGridStepDeg, 0.05) << row.name;
            }
        }
        const double worst = worstOff();
        std::printf("from the truth: worst station %.2f mm\n", worst * 1000);
        EXPECT_LT(worst, 0.0015);
    }
}

TEST_F(RefineHouse, V1StartedAtTheTruthOfTheJobLeavesEveryStationWithinACentimetreOfIt)
{
    // The stations where the scan job put them (their files hold the job's true frame): V1 with the window's
    // defaults keeps its global RMSE (0.0102 m both ways) and moves none far; a run that made the fit worse would
    // keep the poses instead.
    ASSERT_NO_FATAL_FAILURE(open(false, false));
    refine(0);
    const RefineOutcome& r = reg().refine.result;
    std::printf("V1 from the truth: global RMSE %.4f -> %.4f m; worst station %.1f mm from the truth\n", r.rmsBefore,
                r.rmsAfter, worstOff() * 1000);
    EXPECT_LT(r.rmsAfter, 1.05 * r.rmsBefore);
    EXPECT_TRUE(reg().refineReport.applied) << reg().refineMessage;
    EXPECT_LT(worstOff(), 0.01);
}

}  // namespace
}  // namespace zelt
