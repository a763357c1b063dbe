// Saving the selected cloud as LAS: the kept points where the cloud now is, with its shift taken off and its
// own colours, checked by a reader of the published layout written with numpy; a failed save leaves the old
// file as it was and nothing half-written.
#include "app/app_fixture.h"
#include "app/app.h"
#include "app/clouds/far_tile.h"
#include "cloud/coordinate_system.h"
#include "cloud/formats/las_crs.h"
#include "cloud/las_reader_testfile.h"
#include "cloud/loaded_octree.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_paths.h"
#include "app/las_check.h"
#include "cloud/formats/las_writer.h"
#include "platform/utf8_path.h"
#include "platform/file_faults.h"
#include "platform/paths.h"
#include "render/class_paint.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace zelt {
namespace {

struct AppCloudSave : test::AppFixture {
    void TearDown() override
    {
        list->finishCloudSave();
        AppFixture::TearDown();
    }
    void waitForSave()
    {
        for (int i = 0; i < 4000 && list->cloudSaveJob.busy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(list->cloudSaveJob.busy.load());
        list->cloudSavePump();
    }
};

TEST_F(AppCloudSave, TheFileHoldsTheKeptPointsWhereTheCloudNowIsWithTheShiftOffAndItsOwnColours)
{
    list->addLoadedCloud(test::northernSixPointCloud(), "/d/a.las");
    CloudSlot& slot = list->clouds[0];
    slot.shift[1] = 5000000;  // the file's coordinates are 400 km north
    slot.position[2] = 2;     // moved 2 m up, baked
    list->applyCloudTransform(0, false);
    LoadedOctree& c = *slot.octree;
    c.hideFlat = true;
    ASSERT_EQ(list->refreshPointFilters(0), 5) << "the level points are filter-hidden, and still saved";
    ASSERT_TRUE(list->colourCloudByHeight(0));
    // Point 4 (the wall) is deleted: its position is NaN as a delete leaves it.
    c.points[4].x = c.points[4].y = c.points[4].z = std::nanf("");
    const std::vector<OctPoint> shown = c.points;

    const auto target = dir / "saved.las";
    test::writeFile(target, "old");
    list->doSaveCloudLasTo(utf8Of(target));
    EXPECT_EQ(list->saveMessage, "Saving saved.las...");
    list->doSaveCloudLasTo(utf8Of(dir / "second.las"));  // refused while a save runs
    waitForSave();
    EXPECT_EQ(list->saveMessage, "Cloud saved as saved.las.");
    EXPECT_FALSE(std::filesystem::exists(dir / "second.las"));
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(std::memcmp(&c.points[i], &shown[i], sizeof(OctPoint)), 0) << "the cloud is untouched";

    std::vector<test::LasRow> rows;
    std::string skip;
    if (!test::readLasWithNumpy(target, rows, skip)) GTEST_SKIP() << skip;
    ASSERT_EQ(rows.size(), 5u);
    int k = 0;
    for (int i = 0; i < 6; ++i) {
        if (i == 4) continue;
        const test::LasRow& r = rows[std::size_t(k++)];
        EXPECT_NEAR(r.x, 1000.0 + i, 1e-3) << i;
        EXPECT_NEAR(r.y, 400000.5, 1e-3) << i;
        EXPECT_NEAR(r.z, 52.25, 1e-3) << i;
        EXPECT_EQ(r.r / 257, 100 + i) << "the stored colour, not the height colour";
        EXPECT_EQ(r.g / 257, 7);
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().extension() == ".tmp", false) << entry.path();
}

// A second cloud kept at its own coordinates about 4,150 km from the first cloud's origin, whole in memory or loaded
// in part (the rest read from its octree as it is written): the file holds every point as its source has it.
TEST_F(AppCloudSave, ACloudKeptFarFromTheFirstCloudsOriginSavesItsSourcesCoordinates)
{
    std::filesystem::path source;
    test::octfiles::HundredthPoints expected;
    ASSERT_NO_FATAL_FAILURE(test::openNearCloudAndBuildFarTile(*list, dir.path(), source, expected));
    for (const std::uint64_t budget : {std::uint64_t(1) << 20, std::uint64_t(1000)}) {
        SCOPED_TRACE(budget);
        ASSERT_NO_FATAL_FAILURE(test::openFarTile(*list, source, budget));
        const auto target = dir / "saved.las";
        list->doSaveCloudLasTo(utf8Of(target));
        ASSERT_NO_FATAL_FAILURE(waitForSave());
        EXPECT_EQ(list->saveMessage, "Cloud saved as saved.las.");
        EXPECT_EQ(test::octfiles::lasPointsInHundredths(target), expected);
        list->removeCloud(int(list->clouds.size()) - 1);
    }
}

// The saved file carries the system the cloud's file stated in a ".prj" beside it; a cloud stating none leaves
// none there, not even the one an earlier save left.
TEST_F(AppCloudSave, TheSavedFileHasTheCloudsSystemBesideItAndACloudStatingNoneLeavesNone)
{
    CoordinateSystem feet;
    std::string why;
    ASSERT_TRUE(coordinateSystemFromText("EPSG:2903", feet, why)) << why;
    auto stating = test::northernSixPointCloud();
    stating->coordinateSystem = feet;
    list->addLoadedCloud(stating, "/d/feet.las");
    list->addLoadedCloud(test::northernSixPointCloud(), "/d/plain.las");
    const auto target = dir / "saved.las";
    const auto prj = prjSidecarPath(target);
    for (const int index : {0, 1}) {
        list->selectCloud(index);
        list->doSaveCloudLasTo(utf8Of(target));
        ASSERT_NO_FATAL_FAILURE(waitForSave());
        EXPECT_EQ(list->saveMessage, "Cloud saved as saved.las.") << index;
        if (index == 0) {
            ASSERT_TRUE(std::filesystem::exists(prj));
            EXPECT_EQ(test::readFile(prj), prjTextOf(feet));
        } else {
            EXPECT_FALSE(std::filesystem::exists(prj)) << "the plain cloud states no system";
        }
    }
}

TEST_F(AppCloudSave, ACloudShownInItsClassColoursIsSavedWithItsOwnColours)
{
    auto cloud = test::northernSixPointCloud();
    cloud->classes.assign(6, 6);
    list->addLoadedCloud(cloud, "/d/a.las");
    list->setClassColouring(true);
    ASSERT_EQ(list->clouds[0].octree->points[0].r, defaultClassColours()[3 * 6]) << "the building colour is shown";
    const auto target = dir / "classes.las";
    list->doSaveCloudLasTo(utf8Of(target));
    waitForSave();
    std::vector<test::LasRow> rows;
    std::string skip;
    if (!test::readLasWithNumpy(target, rows, skip)) GTEST_SKIP() << skip;
    ASSERT_EQ(rows.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rows[std::size_t(i)].r / 257, 100 + i) << "the cloud's own colour, not its class colour";
        EXPECT_EQ(rows[std::size_t(i)].b / 257, 9);
        EXPECT_EQ(rows[std::size_t(i)].cls, 6);
    }
}

TEST_F(AppCloudSave, AFailedSaveSaysWhyAndLeavesTheOldFileAsItWas)
{
    list->addLoadedCloud(test::northernSixPointCloud(), "/d/a.las");
    const auto target = dir / "kept.las";
    test::writeFile(target, "the old file");
    {
        platform::FileFailureScope failing(platform::FileOp::Write, 1, ENOSPC, 0);
        list->doSaveCloudLasTo(utf8Of(target));
        waitForSave();
    }
    EXPECT_EQ(list->saveMessage.rfind("Save failed: ", 0), 0u) << list->saveMessage;
    EXPECT_EQ(test::readFile(target), "the old file");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.path().extension() == ".tmp";
    EXPECT_EQ(files, 0u) << "nothing half-written stays";
}

}  // namespace
}  // namespace zelt
