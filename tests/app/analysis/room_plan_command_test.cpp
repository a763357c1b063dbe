// The Auto room plan on a generated room opened as a cloud: the plane laid on its floor (its normal up, or
// down and turned by the points), the lines on ROOM_WALLS / ROOM_DOORS / ROOM_WINDOWS at the plane's level, one
// Ctrl+Z taking them all, and the refusals.
#include "app/analysis/part.h"
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/formats/las_writer.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Builds a synthetic room as a LAS file, turns it into an octree, loads that as the current cloud
// and runs the Auto room plan on it. SetUp prepares the cloud for both tests; each then lays the
// work plane through layPlane, calls autoRoomPlan and reads the result from the status text and
// from linesByLayer. The plane is stored relative to the cloud's origin, while the drawn lines are
// compared in world coordinates. Shared state is read and written under its own mutex, and the
// tests let go of these locks before they start the tool.
constexpr double kX = 300010, kY = 5000010, kZ = 200;  // the room's floor centre in the world

// An ASSERT that fails in SetUp ends it early, and gtest then skips the test body, so the tests
// may rely on a loaded cloud.
struct RoomPlanOfApp : test::AppFixture {
    std::shared_ptr<LoadedOctree> cloud;
    void SetUp() override
    {
        AppFixture::SetUp();
        // A 5 x 4 x 2.6 m room turned 23 degrees, 1 cm apart with a little noise, a door and a window in one wall.
        const fs::path las = dir / "room.las";
        LasFileSink sink("room plan test");
        std::string error;
        ASSERT_TRUE(sink.open(las, false, &error)) << error;
        // LAS keeps coordinates as 32-bit integers counted from the offset, so a near offset
        // leaves small numbers: the room's centre is stored as 10, 10, 200 before scaling.
        sink.setOffset(300000, 5000000, 0);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> noise(-0.002, 0.002);
        const double turn = 23 * M_PI / 180, c = std::cos(turn), s = std::sin(turn);
        // Takes room coordinates (u along the 5 m side, v along the 4 m side, z above the floor),
        // adds the noise, then turns and moves them into the world.
        auto put = [&](double u, double v, double z) {
            u += noise(rng), v += noise(rng);
            LasPointIn p;
            p.x = kX + u * c - v * s, p.y = kY + u * s + v * c, p.z = kZ + z + noise(rng);
            p.classification = 1;
            sink.add(p);
        };
        // The door is 0.9 m wide and reaches the floor; the window is 1.2 m wide with its sill at
        // 0.9 m. Only the wall at v = 2 is tested against them.
        auto hole = [](double u, double z) { return (u > -1.6 && u < -0.7 && z < 2.05) || (u > 0.5 && u < 1.7 && z > 0.9 && z < 2.1); };
        for (double u = -2.5; u <= 2.5; u += 0.01)
            for (double v = -2; v <= 2; v += 0.01) put(u, v, 0.005), put(u, v, 2.605);
        for (double z = 0.005; z <= 2.605; z += 0.01) {
            for (double u = -2.5; u <= 2.5; u += 0.01) {
                put(u, -2, z);
                if (!hole(u, z)) put(u, 2, z);
            }
            for (double v = -2; v <= 2; v += 0.01) put(-2.5, v, z), put(2.5, v, z);
        }
        ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
        OctreeBuildOptions options;
        options.maxPointsPerNode = 200000;
        const std::string folder = utf8Of(octreePathFor(las));
        ASSERT_TRUE(buildOctree(las.string(), folder, &options, nullptr, &error)) << error;
        cloud = std::make_shared<LoadedOctree>();
        ASSERT_TRUE(loadOctreeAt(folder, 30, 10000000, cloud.get(), &error, {}, nullptr, nullptr)) << error;
        // Equal counts mean that no point was left out in loading, so the plan works on the full 1
        // cm spacing.
        ASSERT_EQ(cloud->points.size(), cloud->filePoints);
        list->addLoadedCloud(cloud, las.string());
        list->selectCloud(0);
        app->cloudList.current = cloud;
    }
    // The work plane at the floor's centre (relative to the cloud's origin, as the program keeps it).
    void layPlane(float normalZ)
    {
        std::lock_guard lock(app->shared.workPlaneMutex);
        // The subtraction runs in double before the cast: near 5,000,010 a float moves in steps of
        // 0.5 m, which would shift the plane off the room's centre.
        app->shared.workPlaneOrigin = {float(kX - cloud->cloudMin[0]), float(kY - cloud->cloudMin[1]), float(kZ - cloud->cloudMin[2])};
        app->shared.workPlaneNormal = {0, 0, normalZ};
        app->shared.workPlaneOn = 1;
    }
    // The bounds are only widened, so the caller must start them at extremes such as 1e9 and -1e9.
    std::map<std::string, std::size_t> linesByLayer(double* lowest = nullptr, double* highest = nullptr)
    {
        std::map<std::string, std::size_t> out;
        std::lock_guard lock(app->shared.stateMutex);
        for (const LineRecord& l : app->shared.lines) {
            // strnlen stops at the array's end, so a name that fills it without a closing zero is
            // still read correctly.
            ++out[std::string(l.layer, strnlen(l.layer, sizeof l.layer))];
            if (lowest) *lowest = std::min({*lowest, l.a.z, l.b.z});
            if (highest) *highest = std::max({*highest, l.a.z, l.b.z});
        }
        return out;
    }
};

TEST_F(RoomPlanOfApp, ThePlanIsDrawnAtThePlanesLevelAsOneUndoStep)
{
    // The openings cut their wall into three pieces, which with the three whole walls gives 6; 6 +
    // 3 + 4 are the 13 lines of the status.
    const std::map<std::string, std::size_t> drawn = {{"ROOM_WALLS", 6}, {"ROOM_DOORS", 3}, {"ROOM_WINDOWS", 4}};
    // The second pass needs the first one's undo: lines left over would add to its counts.
    for (float normalZ : {1.0f, -1.0f}) {
        SCOPED_TRACE(normalZ);
        layPlane(normalZ);
        app->analysis.autoRoomPlan();
        const std::string status = app->shared.statusText();
        EXPECT_EQ(status.rfind("Auto room plan: 4 walls, 1 door, 1 window; floor +0.01 m, ceiling 2.61 m; ", 0), 0u) << status;
        EXPECT_NE(status.find("; 13 lines on ROOM_WALLS / ROOM_DOORS / ROOM_WINDOWS (Ctrl+Z undoes); "), std::string::npos) << status;
        EXPECT_EQ(status.find("points down") != std::string::npos, normalZ < 0) << status;
        double lowest = 1e9, highest = -1e9;
        EXPECT_EQ(linesByLayer(&lowest, &highest), drawn);
        // The floor's points lie 5 mm above the plane, so a tolerance of 1 mm tells the two levels
        // apart.
        EXPECT_NEAR(lowest, kZ, 1e-3) << "at the plane's level, not the floor's";
        EXPECT_NEAR(highest, kZ, 1e-3);
        std::string refusal;
        EXPECT_TRUE(app->commands.undoRedo(true, &refusal)) << refusal;
        EXPECT_TRUE(linesByLayer().empty()) << "one Ctrl+Z takes every line of the run";
    }
    std::lock_guard lock(app->shared.layersMutex);
    std::map<std::string, std::array<int, 3>> colours;
    // Read after both undos, so the layers must outlast their lines; a missing one would come out
    // as 0, 0, 0 below.
    for (const Layer& l : app->shared.layers) colours[l.name] = {l.r, l.g, l.b};
    EXPECT_EQ(colours["ROOM_WALLS"], (std::array<int, 3>{235, 235, 235}));
    EXPECT_EQ(colours["ROOM_DOORS"], (std::array<int, 3>{255, 170, 60}));
    EXPECT_EQ(colours["ROOM_WINDOWS"], (std::array<int, 3>{90, 190, 255}));
}

TEST_F(RoomPlanOfApp, RefusalsSayWhatToDoFirst)
{
    app->analysis.autoRoomPlan();
    EXPECT_EQ(app->shared.statusText(), "Auto room plan: activate a work plane laid on the room's floor first");
    layPlane(1);
    {
        std::lock_guard lock(app->shared.workPlaneMutex);
        // The ceiling is at 2.6 m, so the origin ends up about 2.4 m above the highest points.
        app->shared.workPlaneOrigin[2] += 5.0f;  // above the roof: no floor at the plane
    }
    app->analysis.autoRoomPlan();
    EXPECT_EQ(app->shared.statusText(), "Auto room plan: no floor under the plane's origin -- is the plane on a floor?");
    EXPECT_TRUE(linesByLayer().empty());
    // The misplaced plane is still on, so this also shows that the missing cloud is reported ahead
    // of the missing floor.
    list->selectCloud(-1);
    app->analysis.autoRoomPlan();
    EXPECT_EQ(app->shared.statusText(), "Auto room plan: no point cloud is loaded");
}

}  // namespace
}  // namespace zelt
