// Buildings on airborne tiles of outside data, opened as the user opens them and run as the assistant's run-tool
// runs them: a tile open beside another one far away takes its walls' ground from its own points, its ground
// round the building is found, and CGAL finds no self-intersection (no T-junction) in any building mesh.
#include "analysis/buildings/mesh_judge.h"
#include "analysis/analysis_settings.h"
#include "app/analysis/part.h"
#include "app/analysis/building_tools.h"
#include "analysis/buildings/job_record.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"
#include "app/analysis/run_tools.h"
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "platform/utf8_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct BuildingsOnOutsideTiles : test::AppFixture {
    // Opens a copy of the fixture (its octree is built beside it) through the queued open; the new slot selected.
    ::testing::AssertionResult open(const char* name)
    {
        const fs::path copy = dir / name;
        fs::copy_file(test::fixturesDir() / "outside" / name, copy, fs::copy_options::overwrite_existing);
        app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
        list->queuedOpens = {utf8Of(copy)};
        list->startQueuedOpen();
        for (int i = 0; i < 12000 && !app->loader.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!app->loader.done.load()) return ::testing::AssertionFailure() << "not opened: " << app->shared.statusText();
        list->landLoadedCloud();
        list->startQueuedOpen();
        const int index = int(list->clouds.size()) - 1;
        list->selectCloud(index);
        app->cloudList.current = list->clouds[std::size_t(index)].octree;
        if (!app->cloudList.current) return ::testing::AssertionFailure() << "no cloud: " << app->shared.statusText();
        return ::testing::AssertionSuccess();
    }
    // Runs the buildings with their 3D models on the selected cloud; the finished job, landed.
    std::shared_ptr<BuildingJob> run()
    {
        AnalysisSettings& s = app->analysis.settings;
        s.bld3D = true;
        app->analysis.startRunTool("buildings");
        std::shared_ptr<BuildingJob> job = app->analysis.buildings.job;
        EXPECT_TRUE(job) << app->shared.statusText();
        for (int i = 0; job && i < 24000 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app->analysis.buildings.finishBuildings();
        return job;
    }
    // The lowest and highest z of the selected cloud's own points, in the cloud's frame.
    std::array<double, 2> zRange() const
    {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const OctPoint& p : app->cloudList.current->points)
            if (!std::isnan(p.z)) lo = std::min(lo, double(p.z)), hi = std::max(hi, double(p.z));
        return {lo, hi};
    }
};

TEST_F(BuildingsOnOutsideTiles, ATileBesideAFarOneStandsOnItsOwnGround)
{
    ZELT_REQUIRE_FIXTURES();
    ASSERT_TRUE(open("autzen_trim.las"));
    ASSERT_TRUE(open("sample_c.las"));
    ASSERT_EQ(list->clouds.size(), 2u);
    const std::array<double, 2> own = zRange();
    const auto job = run();
    ASSERT_TRUE(job && job->ok) << (job ? job->error : "no job");
    const std::string status = app->shared.statusText();
    EXPECT_EQ(status.find("no ground near"), std::string::npos) << "class-2 points lie round the building: " << status;
    ASSERT_FALSE(job->footprints.empty());
    for (const buildings::Footprint& f : job->footprints) {
        EXPECT_TRUE(f.hasGround);
        // 1,368 ground points between 627.5 and 656.2 ft; the building's lowest point is 629.8 ft.
        EXPECT_GE(f.groundZ, own[0] - 0.01) << "not below the tile's own points";
        EXPECT_LE(f.groundZ, own[0] + 3) << "the ground, not the roof";
    }
    ASSERT_FALSE(job->meshes.empty()) << status;
    for (const buildings::BuildingMesh& m : job->meshes)
        for (const auto& v : m.vertices) EXPECT_GE(v[2], own[0] - 1) << "no wall runs below the tile";
}

TEST_F(BuildingsOnOutsideTiles, NoBuildingMeshIntersectsItself)
{
    ZELT_REQUIRE_FIXTURES();
    ZELT_REQUIRE_MESH_JUDGE();
    ASSERT_TRUE(open("sample_c.las"));
    const auto job = run();
    ASSERT_TRUE(job && job->ok) << (job ? job->error : "no job");
    ASSERT_FALSE(job->meshes.empty()) << app->shared.statusText();
    for (std::size_t k = 0; k < job->meshes.size(); ++k) {
        const buildings::BuildingMesh& mesh = job->meshes[k];
        const buildings::test::MeshVerdict v = buildings::test::judgeMesh(mesh);
        EXPECT_TRUE(v.closed) << "building " << k << ": " << v.text;
        EXPECT_FALSE(v.selfIntersecting) << "building " << k << ": " << v.text;
        EXPECT_TRUE(v.outward) << "building " << k << ": " << v.text;
        // No vertex lies inside an edge of a face it is not a corner of (a wall's corner on a floor edge).
        for (const auto& face : mesh.faces)
            for (std::size_t e = 0; e < face.size(); ++e) {
                const auto& a = mesh.vertices[face[e]];
                const auto& b = mesh.vertices[face[(e + 1) % face.size()]];
                const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const double len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                if (len2 < 1e-12) continue;
                for (std::size_t q = 0; q < mesh.vertices.size(); ++q) {
                    const auto& p = mesh.vertices[q];
                    const double w[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
                    const double t = (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / len2;
                    if (t <= 1e-6 || t >= 1 - 1e-6) continue;
                    const double off[3] = {w[0] - t * d[0], w[1] - t * d[1], w[2] - t * d[2]};
                    EXPECT_GT(off[0] * off[0] + off[1] * off[1] + off[2] * off[2], 1e-10)
                        << "building " << k << ": vertex " << q << " lies on the edge " << face[e] << "-"
                        << face[(e + 1) % face.size()];
                }
            }
    }
}

}  // namespace
}  // namespace zelt
