// Joining a project: far projects ask the shift question with a shift rounded to 10 m, near ones join at once,
// clouds queue with their state lines on the open project's layers, and the report counts what came.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "platform/paths.h"
#include "project/project_file.h"
#include "project/project_join.h"
#include "project/project_load.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Writes a small project file, loads it as a join into an App that may already hold a cloud, and
// checks what was merged, queued or asked. The loader runs in the background while join() waits
// for it and then lands the result itself, as no frames turn here. The distance between the open
// and the joined clouds decides whether landing merges at once or leaves a pending join, which the
// test completes with joinProject. Joined clouds are never really loaded: they stop at the queue
// of paths and their state lines.
struct ProjectJoin : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<App> app;
    void SetUp() override
    {
        platform::overrideSettingsDir(dir / "settings");
        app = std::make_unique<App>();
    }
    void TearDown() override
    {
        app.reset();
        platform::overrideSettingsDir({});
    }
    // An open cloud whose bounds are centred on `centre`.
    void openCloudAt(const glm::dvec3& centre, const std::string& path = "/data/open.las")
    {
        auto cloud = std::make_shared<LoadedOctree>();
        // The local bounds run from 0 to 10 and cloudMin is 5 below the centre, so the middle
        // lands on it: for 500000, 499995 + 5.
        for (int a = 0; a < 3; ++a) {
            cloud->cloudMin[a] = centre[a] - 5;
            cloud->boundsMin[a] = 0;
            cloud->boundsMax[a] = 10;
        }
        CloudSlot slot;
        slot.octree = cloud;
        slot.sourcePath = path;
        app->cloudList.clouds.push_back(slot);
        app->cloudList.selectedCloud = int(app->cloudList.clouds.size()) - 1;
    }
    // A joined cloud whose octree metadata puts it around `centre`.
    std::string joinedCloudAt(const std::string& name, const glm::dvec3& centre)
    {
        const fs::path las = dir / name;
        char meta[256];
        std::snprintf(meta, sizeof meta, "{\"cloudMin\": [%f, %f, %f], \"cloudMax\": [%f, %f, %f]}", centre.x - 1,
                      centre.y - 1, centre.z - 1, centre.x + 1, centre.y + 1, centre.z + 1);
        // Only the octree's metadata is written, not the point file itself; the middle of its two
        // corners is what places the joined cloud.
        test::writeFile(cloudOctreeFolder(las.string()) / "metadata.json", meta);
        return las.string();
    }
    // A project with `lines` lines on layer "Walls" (index 1) and the clouds, each with a state line.
    std::string project(int lines, const std::vector<std::string>& clouds, int cloudLayer = -1)
    {
        // A scene of its own, so that building the file adds nothing to the open project in
        // app->shared.
        VrShared scene;
        {
            std::lock_guard lock(scene.layersMutex);
            Layer walls;
            std::strcpy(walls.name, "Walls");
            scene.layers.push_back(walls);
        }
        // Each line creates two points of its own, yet the tests count one entity for each line.
        for (int i = 0; i < lines; ++i)
            scene.editDrawing([&](draw::Drawing& d) {
                return d.addLine(d.createPoint({double(i), 0, 0}, "Walls"), d.createPoint({double(i), 1, 0}, "Walls"), "Walls") != 0;
            });
        std::vector<std::string> states;
        for (const std::string& c : clouds) {
            CloudSlot slot;
            slot.sourcePath = c;
            slot.layer = cloudLayer;
            // States are pushed in the order of the paths, because the two lists are matched by
            // position.
            states.push_back(app->cloudList.cloudStateLine(slot, true));
        }
        ProjectSaveInputs in;
        // The inputs only point at the two lists, which therefore have to live until the save has
        // returned.
        in.cloudPaths = &clouds;
        in.cloudStates = &states;
        const std::string path = (dir / "joined.json").string();
        std::string error;
        EXPECT_TRUE(saveProjectJsonFile(path, scene, in, error)) << error;
        return path;
    }
    void join(const std::string& path)
    {
        app->project.startProjectLoad(path, false, false, true);
        // Waits up to about 5 seconds for the background load. The result is landed only after
        // that, on this thread.
        for (int i = 0; i < 1000 && !app->project.projectLoad->done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app->project.landProject();
    }
    std::size_t entities()
    {
        // The drawing is shared state, so even counting its entities takes the lock.
        std::lock_guard lock(app->shared.stateMutex);
        return app->shared.drawing.entities.size();
    }
};

TEST_F(ProjectJoin, AProjectTwelveKilometresAwayAsksWithAShiftRoundedToTenMetres)
{
    openCloudAt({500000.0, 6000000.0, 100.0});
    // The shift leads from the joined cloud to the open one: x 500000 - 487996 = 12004, y -3, z 2.
    // Rounded to tens, that leaves 12000, 0 and 0.
    const std::string far = joinedCloudAt("far.las", {487996.0, 6000003.0, 98.0});
    join(project(2, {far}));
    EXPECT_TRUE(app->project.joinQuestionRequested);
    ASSERT_TRUE(app->project.pendingJoin.pending);
    EXPECT_EQ(app->project.pendingJoin.shift[0], 12000.0) << "12004 m rounded to a multiple of 10";
    EXPECT_EQ(app->project.pendingJoin.shift[1], 0.0);
    EXPECT_EQ(app->project.pendingJoin.shift[2], 0.0);
    EXPECT_NEAR(app->project.pendingJoin.distance, 12004.0, 1.0);
    EXPECT_EQ(entities(), 0u) << "nothing merges before the answer";

    // "Keep its coordinates": the machinery joins with a zero shift.
    app->project.joinShift = {0, 0, 0};
    app->project.joinAnswered = true;
    // Called directly, since no frame runs here to act on the answer. The zero shift replaces the
    // proposed 12000.
    app->project.joinProject(app->project.joinShift);
    EXPECT_EQ(entities(), 2u);
    EXPECT_FALSE(app->project.pendingJoin.pending);
    EXPECT_EQ(app->cloudList.queuedOpens, std::vector<std::string>{far});
    EXPECT_EQ(app->shared.statusText(), "Joined joined.json: 2 drawn items, 1 cloud opening.");
}

TEST_F(ProjectJoin, AShiftedJoinMovesTheCloudsAndSaysSo)
{
    openCloudAt({500000.0, 6000000.0, 100.0});
    const std::string far = joinedCloudAt("far.las", {488000.0, 6000000.0, 100.0});
    join(project(1, {far}));
    ASSERT_TRUE(app->project.joinQuestionRequested);
    app->project.joinProject(app->project.pendingJoin.shift);
    CloudSlot landed;
    // Applied to an empty slot, so the shift read from it is what the state line carries: the
    // cloud's own 0 plus 12000.
    ASSERT_TRUE(app->cloudList.applyCloudStateLine(app->cloudList.pendingStateLines[far], landed));
    EXPECT_EQ(landed.shift[0], 12000.0) << "the shift is added to the joined cloud's own";
    EXPECT_EQ(app->shared.statusText(), "Joined joined.json: 1 drawn item, 1 cloud opening, all of it shifted.");
}

TEST_F(ProjectJoin, ProjectsNineKilometresApartJoinAtOnceUnshifted)
{
    openCloudAt({500000.0, 6000000.0, 100.0});
    // 9 km asks nothing while the 12 km above does, so the limit lies between the two.
    join(project(3, {joinedCloudAt("near.las", {491000.0, 6000000.0, 100.0})}));
    EXPECT_FALSE(app->project.joinQuestionRequested);
    EXPECT_FALSE(app->project.pendingJoin.pending);
    EXPECT_EQ(entities(), 3u);
    EXPECT_EQ(app->project.projectMessage, "Project joined.");
    EXPECT_EQ(app->cloudList.queuedOpens.size(), 1u);
}

TEST_F(ProjectJoin, ACloudAlreadyOpenIsLeftAsItIsAndNothingIsQueued)
{
    const std::string same = joinedCloudAt("same.las", {10, 10, 10});
    // Opened under the very path the project names, which is how the join knows the cloud is
    // already there.
    openCloudAt({10, 10, 10}, same);
    join(project(0, {same}));
    EXPECT_TRUE(app->cloudList.queuedOpens.empty());
    EXPECT_EQ(app->shared.statusText(),
              "Joined joined.json: 0 drawn items, 0 clouds opening (the ones already open were left as they are).");
}

TEST_F(ProjectJoin, AJoinedCloudLandsOnTheOpenProjectsLayerOfTheSameName)
{
    {
        // The block releases the lock before join(), which works on the same layers.
        std::lock_guard lock(app->shared.layersMutex);
        Layer other;
        std::strcpy(other.name, "Roads");
        app->shared.layers.push_back(other);  // the open project: "0", "Roads"
    }
    const std::string c = joinedCloudAt("walls.las", {0, 0, 0});
    join(project(1, {c}, 1));  // the joined cloud is on its project's layer 1, "Walls"
    // The index cannot simply be carried over: layer 1 is "Walls" in the joined project but
    // "Roads" in the open one. The check therefore goes by name.
    CloudSlot landed;
    ASSERT_TRUE(app->cloudList.applyCloudStateLine(app->cloudList.pendingStateLines[c], landed));
    std::lock_guard lock(app->shared.layersMutex);
    // Both bounds are asserted, not just expected, because the index is used right after.
    ASSERT_GE(landed.layer, 0);
    ASSERT_LT(std::size_t(landed.layer), app->shared.layers.size());
    EXPECT_STREQ(app->shared.layers[std::size_t(landed.layer)].name, "Walls");
}

TEST_F(ProjectJoin, WhileVrRunsTheDrawingMergesButNoCloudQueues)
{
    // Only the flag is set and no headset is involved; it must be up before landing, when clouds
    // would be queued.
    app->shared.vrRunning.store(1);
    join(project(1, {joinedCloudAt("vr.las", {0, 0, 0})}));
    app->shared.vrRunning.store(0);
    EXPECT_EQ(entities(), 1u);
    EXPECT_TRUE(app->cloudList.queuedOpens.empty());
    EXPECT_EQ(app->shared.statusText(), "Joined joined.json: 1 drawn item, 0 clouds opening.");
}

TEST(JoinShift, RoundsEachAxisToTenMetresAndReadsOctreeBounds)
{
    // 12004.9 goes down to 12000, -3 to 0, and 15, halfway between two tens, up to 20.
    const Centre3 s = roundedJoinShift({12004.9, -3.0, 15.0});
    EXPECT_EQ(s[0], 12000.0);
    EXPECT_EQ(s[1], 0.0);
    // -0.0 compares equal to 0.0, so the check above would miss a negative zero; only the sign bit
    // tells them apart.
    EXPECT_FALSE(std::signbit(s[1])) << "no -0 in the question's fields";
    EXPECT_EQ(s[2], 20.0);
    // The first text has stray spaces around the colon and commas and must still be read. The
    // others lack a number, cloudMin or both corners, and give no centre rather than a partial
    // one.
    struct Case {
        const char* text;
        bool found;
    } cases[] = {
        {R"({"cloudMin" : [1, 2, 3], "cloudMax": [3 , 4 ,5]})", true},
        {R"({"cloudMin": [1, 2], "cloudMax": [3, 4, 5]})", false},
        {R"({"cloudMax": [3, 4, 5]})", false},
        {"{}", false},
    };
    for (const Case& c : cases) EXPECT_EQ(centreFromOctreeMetadata(c.text).has_value(), c.found) << c.text;
    // The centre is the midpoint of the corners on each axis: (1 + 3) / 2 = 2, then 3 and 4.
    EXPECT_EQ(*centreFromOctreeMetadata(cases[0].text), (Centre3{2, 3, 4}));
}

TEST(JoinShift, TheQuestionGivesTheDistanceInTheProjectsUnit)
{
    // An unstated unit is read as metres. Feet are shown in miles of 5280: 12004 / 5280 is 2.27,
    // shown as 2.3, and 52800 gives 10.0. The 10060 m row checks that 10.06 rounds up to 10.1.
    struct Case {
        LengthUnit unit;
        double distance;
        const char* question;
    } cases[] = {
        {LengthUnit::unstated, 12004.0, "far.zelta is 12.0 km from the project that is open."},
        {LengthUnit::metre, 10060.0, "far.zelta is 10.1 km from the project that is open."},
        {LengthUnit::foot, 12004.0, "far.zelta is 2.3 mi from the project that is open."},
        {LengthUnit::usSurveyFoot, 52800.0, "far.zelta is 10.0 mi from the project that is open."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinDistanceQuestion("far.zelta", c.distance, LengthText{c.unit}), c.question) << c.distance;
}

}  // namespace
}  // namespace zelt
