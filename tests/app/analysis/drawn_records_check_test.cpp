// Every tool that writes drawing records, landed as the program lands it (its finisher, the import window's
// choice, the shared line writer of the room plans and the cloud boundary, the surface contours baked into
// lines), on an input that holds a piece whose ends lie within the 1 mm weld of each other: the drawing passes
// the consistency check a project runs on what it reads, so the program's own save never reopens as damaged.
#include "analysis/buildings/job_record.h"
#include "analysis/contour_engine.h"
#include "analysis/water_merge.h"
#include "app/analysis/part.h"
#include "app/analysis/analysis_job_records.h"
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/building_tools.h"
#include "app/analysis/terrain_job_records.h"
#include "app/analysis/terrain_tools.h"
#include "app/analysis/water_job_records.h"
#include "app/analysis/water_tools.h"
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/common/drawing_lines.h"
#include "app/document/document.h"
#include "app/panels/docked/drawing_panels.h"
#include "app/project/flow.h"
#include "cloud/loaded_octree.h"
#include "model/surface_contour_export.h"
#include "platform/utf8_path.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "support/dxf_import_landing.h"
#include "support/headless_imgui.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

namespace zelt {
namespace {

constexpr double kX = 600000, kY = 5500000, kZ = 120;

struct DrawnRecordsOfApp;
// A tool run on the fixture; it checks that the run landed.
struct Tool {
    const char* name;
    std::function<void(DrawnRecordsOfApp&)> run;
};
void PrintTo(const Tool& tool, std::ostream* out) { *out << tool.name; }

struct DrawnRecordsOfApp : test::AppFixture, ::testing::WithParamInterface<Tool> {
    std::shared_ptr<LoadedOctree> cloud;
    ImGuiContext* ui = nullptr;
    void SetUp() override
    {
        AppFixture::SetUp();
        ui = test::createHeadlessImGui();
        cloud = std::make_shared<LoadedOctree>();
        for (int i = 0; i < 100; ++i) {
            OctPoint p;
            p.x = float(i % 10), p.y = float(i / 10), p.z = 0;
            cloud->points.push_back(p);
            cloud->classes.push_back(2);
        }
        cloud->filePoints = cloud->points.size();
        cloud->cloudMin[0] = kX, cloud->cloudMin[1] = kY, cloud->cloudMin[2] = kZ;
        list->addLoadedCloud(cloud, utf8Of(dir / "site.las"));
        list->selectCloud(0);
        app->cloudList.current = cloud;
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        if (ui) ImGui::DestroyContext(ui);
    }
    // A line drawn before the tool runs (world coordinates relative to the site's corner).
    void draw(const char* layer, glm::dvec3 a, glm::dvec3 b)
    {
        LineRecord r;
        r.a = a + glm::dvec3(kX, kY, kZ), r.b = b + glm::dvec3(kX, kY, kZ);
        std::strncpy(r.layer, layer, sizeof r.layer - 1);
        ASSERT_EQ(appendLines(app->shared, app->document.history, {r}), 1u);
    }
    CloudReading reading() const { return cloudReading(*app, cloud.get(), false); }
    void statusStarts(const std::string& start)
    {
        const std::string status = app->shared.statusText();
        EXPECT_EQ(status.rfind(start, 0), 0u) << status;
    }
};

// The ends of the piece that welds into one point: 0.4 mm apart.
const glm::dvec3 kNear(0.0004, 0, 0);

void roads(DrawnRecordsOfApp& t)
{
    t.draw("ROADS", {10, 3.2, 0}, {20, 3.2, 0});  // an old edge in reach of the centre line: replaced
    auto job = std::make_shared<RoadJob>();
    job->cloud = t.cloud;
    job->reading = t.reading();
    job->origin[0] = kX, job->origin[1] = kY, job->origin[2] = kZ;
    job->progress = std::make_shared<roads::Progress>();
    job->centreLines.push_back({kX, kY, kZ, kX + 30, kY, kZ});
    // An edge of three segments, the middle one a hair long, and an edge that is one spot.
    job->result.lines = {{{0, 3, 0}, {10, 3, 0}, {10.0004, 3, 0}, {20, 3, 0}}, {{25, -3, 0}, {25.0003, -3, 0.0002}}};
    job->ok = true;
    job->done = true;
    t.app->analysis.jobs.roads = job;
    t.app->analysis.jobs.finishRoads();
    t.statusStarts("Detect roads: 2 segments on ROADS (");
    EXPECT_NE(t.app->shared.statusText().find(", 1 drawn there before replaced"), std::string::npos);
}

void water(DrawnRecordsOfApp& t)
{
    std::vector<WaterSegment> shore(2);
    shore[0].a = {kX + 1, kY + 1, kZ}, shore[0].b = {kX + 5, kY + 1, kZ};
    shore[1].a = {kX + 8, kY + 8, kZ}, shore[1].b = {kX + 8.0004, kY + 8, kZ};
    for (WaterSegment& s : shore) s.confidence = 1;
    EXPECT_EQ(t.app->analysis.water.commitWaterShore(shore, OldWaterLines{}), 1u);
}

void contours(DrawnRecordsOfApp& t)
{
    t.draw("CONTOURS", {0, 0, 0}, {5, 0, 0});  // an old contour line, sharing a point with a line on another layer
    t.draw("0", {5, 0, 0}, {5, 5, 0});
    auto job = std::make_shared<ContourJob>();
    job->cloud = t.cloud;
    job->reading = t.reading();
    job->name = "site";
    job->origin = {kX, kY, kZ};
    hgrid::ContourPoly l;
    l.points = {{1, 1, 0}, {1.0004, 1, 0}, {4, 1, 0}};
    l.level = kZ;
    job->result = std::make_shared<std::vector<hgrid::ContourPoly>>(std::vector<hgrid::ContourPoly>{l});
    TerrainTools::makeContourSet(*job);  // as the job's thread does
    job->success = true;
    job->done = true;
    t.app->analysis.terrain.contours = job;
    t.app->analysis.terrain.finishContours();
    t.statusStarts("Contours: ");
    EXPECT_NE(t.app->shared.statusText().find("; 1 old contour polylines taken out of the drawing"), std::string::npos);
}

void buildings(DrawnRecordsOfApp& t)
{
    auto job = std::make_shared<BuildingJob>();
    job->cloud = t.cloud;
    job->origin[0] = kX, job->origin[1] = kY, job->origin[2] = kZ;
    buildings::Footprint f;
    f.points = {{0, 0}, {6, 0}, {6, 0.0004}, {6, 4}, {0, 4}};
    f.area = 24;
    job->footprints.push_back(f);
    job->roofLines.push_back({{{1, 1, 3}, {1.0004, 1, 3}}});
    job->ok = true;
    job->done = true;
    t.app->analysis.buildings.job = job;
    t.app->analysis.buildings.reading = t.reading();
    t.app->analysis.buildings.finishBuildings();
    t.statusStarts("Buildings: ");
}

// The room plans and the cloud boundary card hand their segments to the same writer.
void sharedLines(DrawnRecordsOfApp& t)
{
    const glm::dvec3 o(kX, kY, kZ);
    const glm::dvec3 spot = o + glm::dvec3(7, 7, 0);
    EXPECT_EQ(addLinesToDrawing(t.app->shared, t.app->document.history, {{o, o + glm::dvec3(3, 0, 0)}, {spot, spot + kNear}}), 1u);
}

// The Surfaces panel's Contour to lines, over a surface's live contours: a line, and a ring round a peak so
// small that its two points weld into one.
void surfaceContours(DrawnRecordsOfApp& t)
{
    const glm::dvec3 o(kX, kY, kZ);
    ContourCacheLines cache(1);
    cache[0].push_back({{o, o + glm::dvec3(3, 0, 0)}, kZ, false});
    cache[0].push_back({{o + glm::dvec3(7, 7, 0), o + glm::dvec3(7.0004, 7, 0)}, kZ, false});
    int baked = 0;
    std::string error;
    EXPECT_EQ(bakeSurfaceContours(t.app->shared, t.app->document.history, {0}, cache, &baked, error), 1u) << error;
    EXPECT_EQ(baked, 2);
}

void dxfImport(DrawnRecordsOfApp& t)
{
    const std::string path = utf8Of(t.dir / "pieces.dxf");
    std::ofstream out(path);
    auto line = [&](const char* type, double x0, double x1) {
        out << "0\nLINE\n8\nA\n" << (type ? std::string("6\n") + type + "\n" : "") << "10\n" << x0 << "\n20\n0\n30\n0\n11\n"
            << x1 << "\n21\n0\n31\n0\n";
    };
    out.precision(12);
    out << "0\nSECTION\n2\nENTITIES\n";
    line(nullptr, 0, 5), line(nullptr, 6, 6.0004), line("DASHED", 10, 15), line("DASHED", 16, 16.0004);
    out << "0\nPOLYLINE\n8\nA\n66\n1\n70\n0\n";
    for (double x : {20.0, 20.0004}) out << "0\nVERTEX\n8\nA\n10\n" << x << "\n20\n0\n30\n0\n";
    out << "0\nSEQEND\n0\nENDSEC\n0\nEOF\n";
    out.close();
    t.app->drawingPanels.importDxf(path);
    test::landDxfRead(*t.app);
    ASSERT_EQ(t.app->project.dxfImportPath, path) << t.app->drawingPanels.fileMessage;
    t.app->project.applyDxfImport(true);
    test::landDxfImport(*t.app);
    EXPECT_TRUE(t.app->project.dxfImportPath.empty()) << "the choice was carried out";
}

TEST_P(DrawnRecordsOfApp, TheDrawingPassesItsCheckAfterTheToolLanded)
{
    const Tool& tool = GetParam();
    ASSERT_NO_FATAL_FAILURE(tool.run(*this));
    const std::string status = app->shared.statusText();
    const std::shared_ptr<const draw::Drawing> d = app->shared.snapshotDrawing();
    EXPECT_FALSE(d->entities.empty()) << status;
    std::string why;
    EXPECT_TRUE(d->check(&why)) << why << " -- " << status;
}

INSTANTIATE_TEST_SUITE_P(Tools, DrawnRecordsOfApp,
                         ::testing::Values(Tool{"roads", roads}, Tool{"water", water}, Tool{"contours", contours},
                                           Tool{"buildings", buildings}, Tool{"room_plans_and_boundary", sharedLines},
                                           Tool{"surface_contours_to_lines", surfaceContours}, Tool{"dxf_import", dxfImport}),
                         [](const ::testing::TestParamInfo<Tool>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zelt
