// The stages of a building run on a cloud in memory: the town's footprints and courtyard at the height of the
// ground round them, the run's failures with their texts, and a cancel.
#include "analysis/buildings/job_record.h"

#include "cloud/loaded_octree.h"
#include "support/town_cloud.h"

#include <algorithm>
#include <limits>

#include <gtest/gtest.h>

#include <cmath>

namespace zelt::buildings {
namespace {

// Points and classes are filled in step, so index i in one list belongs to index i in the other.
// Coordinates narrow from double to float here, so heights read back from a run can differ
// slightly from the town's own.
std::shared_ptr<LoadedOctree> cloudOf(const std::vector<test::TownPoint>& town)
{
    auto cloud = std::make_shared<LoadedOctree>();
    for (const test::TownPoint& p : town) {
        OctPoint q;
        q.x = float(p.x), q.y = float(p.y), q.z = float(p.z);
        cloud->points.push_back(q);
        cloud->classes.push_back(p.cls);
    }
    cloud->filePoints = cloud->points.size();
    return cloud;
}

// Fills the caller's job in place and returns that same job, so it can be passed straight to
// runBuildingStages and still be inspected afterwards. One flag drives all three roof switches;
// the other parameters keep their defaults.
BuildingJob& prepared(BuildingJob& job, const std::vector<test::TownPoint>& town, bool roofs)
{
    job.cloud = cloudOf(town);
    job.params.bldRoofSplit = job.params.bldRoofLines = job.params.bld3D = roofs;
    return job;
}

TEST(BuildingStages, TheTownsFootprintsStandOnTheGround)
{
    const std::vector<test::TownBuilding> buildings = test::townBuildings(0, 240);  // across y = 256
    for (const bool roofs : {false, true}) {
        BuildingJob job;
        runBuildingStages(prepared(job, test::townCloud(buildings), roofs));
        ASSERT_TRUE(job.ok) << job.error;
        // The statistic leaves the courtyard out, while the list checked next holds it as an entry
        // of its own: 3 against 4.
        EXPECT_EQ(job.stats.footprints, 3u);
        ASSERT_EQ(job.footprints.size(), 4u) << "three buildings and one courtyard";
        std::size_t courtyards = 0;
        for (const Footprint& f : job.footprints) {
            EXPECT_NEAR(f.groundZ, 0.5, 0.03);
            if (!f.courtyard) continue;
            ++courtyards;
            // A courtyard takes its height from its owner, an index into this same list, so the
            // ground must have been found for the owner.
            EXPECT_TRUE(job.footprints[std::size_t(f.owner)].hasGround);
            // Ten percent either way: 32.4 to 39.6 m2 passes.
            EXPECT_NEAR(f.area, 36, 36 * 0.1);
        }
        EXPECT_EQ(courtyards, 1u);
        EXPECT_EQ(job.stats.withoutGround, 0u);
        EXPECT_GT(job.stats.cells, 0u);
        // The last stage reached depends on the roof switches, so a run without them ends one
        // stage earlier.
        EXPECT_EQ(job.stage.load(), roofs ? 4 : 3);
        EXPECT_GT(job.pointsRead.load(), 0u);
        if (!roofs) continue;
        EXPECT_EQ(job.total.load(), 2) << "the roofs are read in the two tiles the blocks reach";
        EXPECT_EQ(job.meshes.size(), 3u) << "a closed mesh per building";
        EXPECT_EQ(job.meshesNotClosed, 0u);
        EXPECT_TRUE(job.roofModels.empty()) << "the models are released once meshed";
    }
}

TEST(BuildingStages, FailuresSayWhy)
{
    struct Case {
        const char* what;
        std::vector<test::TownPoint> points;
        const char* error;
    };
    std::vector<test::TownPoint> groundOnly = test::townCloud(test::townBuildings());
    // Only class 6 goes; the ground points stay, so the run fails for want of buildings and not on
    // an empty cloud.
    std::erase_if(groundOnly, [](const test::TownPoint& p) { return p.cls == 6; });
    const std::vector<test::TownPoint> speck = test::townCloud({{0, 0, 2, 2, 4}});  // 4 m2 of roof
    for (const Case& c : {Case{"no class 6", groundOnly, "the cloud has no building points (class 6)"},
                          Case{"too small", speck, "no building as big as the smallest building setting was found"}}) {
        BuildingJob job;
        runBuildingStages(prepared(job, c.points, false));
        EXPECT_FALSE(job.ok) << c.what;
        EXPECT_EQ(job.error, c.error) << c.what;
        EXPECT_TRUE(job.footprints.empty());
    }

    BuildingJob cancelled;
    prepared(cancelled, test::townCloud(test::townBuildings()), true);
    // The flag is raised before the run starts, on a town that would otherwise succeed, so nothing
    // but the cancel can explain the failure.
    cancelled.cancel = true;
    runBuildingStages(cancelled);
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.error, "cancelled");
}

TEST(BuildingStages, WithoutGroundPointsEveryFootprintIsCounted)
{
    BuildingJob job;
    const auto cloud = test::townCloud(test::townBuildings(), 0.5, false);
    runBuildingStages(prepared(job, cloud, false));
    // Missing ground is not a failure: the run succeeds and reports it through the count.
    ASSERT_TRUE(job.ok) << job.error;
    EXPECT_EQ(job.stats.withoutGround, 3u);
    // With no ground anywhere every footprint stands at the cloud's own lowest building point, not at 0.
    double lowest = std::numeric_limits<double>::infinity();
    for (const test::TownPoint& p : cloud)
        if (p.cls == 6) lowest = std::min(lowest, p.z);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(job.footprints.empty());
    // The tolerance absorbs the narrowing to float in cloudOf, as the lowest height is taken from
    // the doubles.
    for (const Footprint& f : job.footprints) EXPECT_NEAR(f.groundZ, lowest, 1e-3);
}

}  // namespace
}  // namespace zelt::buildings
