// "Convert to point cloud" through the cloud list: the job writes the surface's points as a LAS with its octree
// beside the project, and the pump queues the new cloud on the surface's layer; refusals say why.
#include "app/app_fixture.h"
#include "app/project/flow.h"
#include "scene/vr_shared.h"
#include "cloud/formats/las_crs.h"
#include "cloud/las_writer_readback.h"
#include "cloud/loaded_octree.h"
#include "cloud/outside_python.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <set>
#include <thread>

namespace zelt {
namespace {

struct SurfaceToCloud : test::AppFixture {
    // Adds a surface on layer 1, which SetUp names TERRACE. The boundary is the ring 0-1-2-3, so a
    // four-cornered surface has to list its corners in order around the edge. The red of 200 is
    // looked for again in the written points.
    void addSurface(const std::string& name, std::vector<glm::dvec3> vertices, std::vector<std::array<std::uint32_t, 3>> triangles)
    {
        Surface3d s;
        s.name = name;
        s.vertices = std::move(vertices);
        s.triangles = std::move(triangles);
        s.boundaryEdges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
        s.rgba = {200, 100, 50, 255};
        s.layer = 1;
        // Held until the function returns, so a caller must not already hold surfacesMutex.
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces.push_back(std::move(s));
    }
    void SetUp() override
    {
        AppFixture::SetUp();
        // The conversion puts its files in a work folder beside the project, so the project needs
        // a path in the test's own folder.
        const auto project = dir / "site.zelt";
        { std::ofstream(project) << "project"; }
        app->project.projectPath = utf8Of(project);
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers.resize(2);
        std::snprintf(app->shared.layers[1].name, sizeof app->shared.layers[1].name, "TERRACE");
    }
    // Pumps the job until it is no longer running and returns false if it still is after 4000
    // rounds of 5 ms, about 20 s. When nothing is running it returns true at once, so it can also
    // follow a start that was refused.
    bool finish()
    {
        for (int i = 0; i < 4000 && list->surfaceToCloudRunning(); ++i) {
            list->surfaceToCloudPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !list->surfaceToCloudRunning();
    }
};

TEST_F(SurfaceToCloud, TheLatticeIsWrittenBesideTheProjectAndOpensOnTheSurfacesLayer)
{
    // A 4 m square 1000 km out, so the file keeps survey coordinates.
    const double e = 1000000, n = 5800000;
    // The height rises 2 m over the 4 m to the north, so z = 10 + 0.5 * y on both triangles; the
    // points are checked against that below.
    addSurface("Terrace (west)", {{e, n, 10}, {e + 4, n, 10}, {e + 4, n + 4, 12}, {e, n + 4, 12}}, {{0, 1, 2}, {0, 2, 3}});
    list->surfCloudSettings.spacing = 0.5f;
    list->surfaceToCloud(0);
    ASSERT_TRUE(list->surfaceToCloudRunning()) << app->shared.statusText();
    EXPECT_EQ(app->shared.statusText(), "Convert to point cloud: filling 'Terrace (west)' with points every 0.5 m...");
    // Nothing has pumped since the first start, so that job still counts as running. The second
    // request only changes the status text, and the first goes on to its end.
    list->surfaceToCloud(0);
    EXPECT_EQ(app->shared.statusText(), "Convert to point cloud: one is being made");
    ASSERT_TRUE(finish());
    const std::string status = app->shared.statusText();
    // Only the start of the status is compared; what follows the last bracket is left open. 64
    // points are 0.000064 million, shown as 0.00 M. In the file name the space and the opening
    // bracket each become an underscore, and just one underscore stands before "points".
    EXPECT_EQ(status.rfind("Convert to point cloud: 'Terrace (west)' -> 0.00 M points (points every 0.5 m), a new cloud "
                           "(Terrace__west_points.las) on the TERRACE layer; it is kept in the project at its next save (",
                           0),
              0u)
        << status;
    ASSERT_EQ(list->queuedOpens.size(), 1u);
    const std::string las = list->queuedOpens[0];
    EXPECT_EQ(list->pendingLayers[las], "TERRACE");
    // Three steps up from the file is the project's folder, so the LAS lies two folders below it.
    EXPECT_EQ(pathFromUtf8(las).parent_path().parent_path().parent_path(), dir.path()) << "in the work folder beside the project";
    EXPECT_TRUE(std::filesystem::exists(octreePathFor(pathFromUtf8(las)) / "metadata.json"));

    const test::ReadLas read = test::readLasForTest(pathFromUtf8(las));
    ASSERT_TRUE(read.ok);
    // 4 m at 0.5 m gives 8 positions along each side, and 8 x 8 = 64. With the far edges included
    // it would be 9 x 9 = 81.
    ASSERT_EQ(read.points.size(), 64u) << "8 x 8 lattice points of the square, its far edges left out";
    std::set<std::pair<long, long>> cells;
    for (std::size_t i = 0; i < read.points.size(); ++i) {
        const double x = read.x(i) - e, y = read.y(i) - n;
        EXPECT_NEAR(read.z(i), 10 + 0.5 * y, 0.002) << "on the surface's plane";
        // Rounding to whole steps absorbs the small error of the file's stored coordinates. 64
        // different cells for 64 points means no place is filled twice, for example along the
        // diagonal both triangles share.
        cells.insert({std::lround(x / 0.5), std::lround(y / 0.5)});
        // LAS colours have 16 bits per channel, so the surface's 8-bit value is found in the upper
        // byte.
        EXPECT_EQ(read.points[i].red >> 8, 200);
    }
    EXPECT_EQ(cells.size(), 64u);

    // In a project in feet the start's status gives the spacing in feet.
    app->shared.lengthUnit.store(LengthUnit::usSurveyFoot);
    // The spacing setting is still 0.5 and is not converted: the same number now counts in the
    // project's unit.
    list->surfaceToCloud(0);
    EXPECT_EQ(app->shared.statusText(), "Convert to point cloud: filling 'Terrace (west)' with points every 0.5 ft...");
    // Finished before the unit is set back, so the unit does not change under a running job.
    ASSERT_TRUE(finish());
    app->shared.lengthUnit.store(LengthUnit::unstated);
}

TEST_F(SurfaceToCloud, OwnPointsWithTheirCornersOnceAndTheRefusals)
{
    addSurface("", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2}, {0, 2, 3}});
    list->surfCloudSettings = {0.004f, true, true, true};
    list->surfaceToCloud(0);
    ASSERT_TRUE(finish());
    // The surface's 4 points and the 2 ends of each of its 4 boundary edges make 12; 8 of them
    // repeat a corner, which leaves 4. The surface has no name, so the file is named after its
    // place in the list, counted from 1.
    EXPECT_NE(app->shared.statusText().find("-> 0.00 M points (its own points, with its boundary (4 edges) and 0 break "
                                            "lines -- their end points; 8 duplicate points merged), a new cloud "
                                            "(Surface_1_points.las)"),
              std::string::npos)
        << app->shared.statusText();
    ASSERT_EQ(list->queuedOpens.size(), 1u);
    EXPECT_EQ(test::readLasForTest(pathFromUtf8(list->queuedOpens[0])).points.size(), 4u) << "each corner once";

    // A surface without triangles, an index naming none, and a spacing too fine for the limit.
    addSurface("Loose", {{0, 0, 0}}, {});
    list->surfCloudSettings = {};
    list->surfaceToCloud(1);
    EXPECT_EQ(app->shared.statusText(), "Convert to point cloud: 'Loose' has no triangles");
    // An index past the end gets the same refusal with an empty name, and must not read outside
    // the list.
    list->surfaceToCloud(7);
    EXPECT_EQ(app->shared.statusText(), "Convert to point cloud: '' has no triangles");
    list->surfCloudSettings.spacing = 0.0001f;  // used as 0.005: 160,000 points for a 2 m square
    // 2000 m at 0.005 m is 400,000 steps a side, and squared that is 160,000 million points, far
    // over the limit of 50 million.
    addSurface("Big", {{0, 0, 0}, {2000, 0, 0}, {2000, 2000, 0}, {0, 2000, 0}}, {{0, 1, 2}, {0, 2, 3}});
    list->surfaceToCloud(2);
    ASSERT_TRUE(finish());
    EXPECT_EQ(app->shared.statusText(),
              "Convert to point cloud: that would be about 160000.0 M points (50.0 M at most) -- choose a larger spacing");
    // The one entry is from the first conversion; none of the refused ones added another.
    EXPECT_EQ(list->queuedOpens.size(), 1u) << "nothing more to open";
}

// The new cloud keeps the system of the cloud the surface was made from: its LAS gets NAME.prj, which GDAL reads
// as that system, and from a cloud that states none there is no .prj.
TEST_F(SurfaceToCloud, TheNewCloudKeepsTheSystemOfTheSurfacesCloud)
{
    for (const char* code : {"EPSG:2903", ""}) {
        CloudSlot slot;
        // The list starts empty, so the two slots get the ids 21 and 22, which the surfaces below
        // name as their source cloud.
        slot.id = list->clouds.size() + 21;
        slot.name = code[0] ? "site_ftUS" : "plain_scan";
        slot.octree = std::make_shared<LoadedOctree>();
        std::string why;
        if (code[0]) ASSERT_TRUE(coordinateSystemFromText(code, slot.octree->coordinateSystem, why)) << why;
        list->clouds.push_back(slot);
    }
    const double e = 1500000, n = 1400000;
    std::vector<std::string> written;
    for (const std::uint64_t cloud : {21u, 22u}) {
        // The id is part of the surface's name, so the two conversions write files of different
        // names and the second cannot replace the first one's .prj.
        addSurface("On " + std::to_string(cloud), {{e, n, 10}, {e + 4, n, 10}, {e + 4, n + 4, 12}, {e, n + 4, 12}},
                   {{0, 1, 2}, {0, 2, 3}});
        {
            // addSurface has released the mutex by now, so it is taken again for this change, and
            // the block lets it go before the conversion starts.
            std::lock_guard lock(app->shared.surfacesMutex);
            app->shared.surfaces.back().sourceCloud = cloud;
        }
        // Emptied in each round, so that the single entry expected below is the one this
        // conversion queued.
        list->queuedOpens.clear();
        list->surfaceToCloud(int(app->shared.surfaces.size()) - 1);
        ASSERT_TRUE(finish());
        ASSERT_EQ(list->queuedOpens.size(), 1u) << app->shared.statusText();
        written.push_back(list->queuedOpens[0]);
    }
    EXPECT_FALSE(std::filesystem::exists(prjSidecarPath(pathFromUtf8(written[1])))) << "its cloud states no system";
    // written follows the order of the ids: entry 0 is from cloud 21, which states a system, and
    // entry 1 from cloud 22, which does not. This is an ASSERT because the script below needs the
    // file.
    ASSERT_TRUE(std::filesystem::exists(prjSidecarPath(pathFromUtf8(written[0]))));
    std::string said;
    // The .prj is read by GDAL in a separate Python process, so the check does not depend on the
    // program's own reader agreeing with its own writer.
    ZELT_RUN_OUTSIDE("prj_same.py", (std::vector<std::string>{utf8Of(prjSidecarPath(pathFromUtf8(written[0]))), "epsg:2903"}),
                     "", said, "GDAL's python bindings");
    EXPECT_EQ(said, "same\n");
}

}  // namespace
}  // namespace zelt
