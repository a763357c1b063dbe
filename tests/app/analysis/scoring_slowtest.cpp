// The analysis tools scored against the truth of a generated river valley: a 1000 x 550 m site flown twice,
// written as a survey is usually delivered (ground, vegetation and buildings only; the true classes stay in the
// user-data byte), opened as a cloud, its truth DXF imported, and every tool started as the program starts it
// (the water panel's button, the assistant's run-tool) and landed by its finisher. What the runs drew and the
// classes they left are measured from outside (scoring_check.py: numpy, shapely, ezdxf).
#include "app/analysis/part.h"
#include "app/analysis/run_tools.h"
#include "analysis/analysis_settings.h"
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/analysis_job_records.h"
#include "app/analysis/building_tools.h"
#include "analysis/buildings/job_record.h"
#include "app/analysis/water_tools.h"
#include "app/analysis/water_job_records.h"
#include "app/panels/docked/drawing_panels.h"
#include "app/project/flow.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "support/dxf_import_landing.h"
#include "support/headless_imgui.h"
#include "support/outside_tools.h"
#include "synth/river/params.h"
#include "synth/river/survey.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

const std::string kScorer = ZELT_SOURCE_DIR "/tests/app/analysis/data/scoring_check.py";

// Waits up to half an hour for a run's worker: the medium valley is some millions of points.
bool waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 360000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

struct ScoringOfApp : test::AppFixture {
    ImGuiContext* ui = nullptr;
    fs::path las;
    std::shared_ptr<LoadedOctree> cloud;
    void SetUp() override
    {
        AppFixture::SetUp();
        ui = test::createHeadlessImGui();
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        if (ui) ImGui::DestroyContext(ui);
    }
    // The medium valley as usually delivered, its octree, and the cloud loaded whole and selected.
    void openValley()
    {
        synth::river::Params p;
        p.siteLength = 1000;
        p.siteWidth = 550;
        p.missions = 2;
        p.pulseRate = 8000;
        p.classMode = 1;
        p = synth::river::clampParams(p);
        las = dir / "valley.las";
        std::string summary, error;
        ASSERT_TRUE(synth::river::writeRiverSurvey(las.string(), p, nullptr, &summary, &error)) << error;
        std::printf("%s\n", summary.c_str());
        const std::string folder = utf8Of(octreePathFor(las));
        ASSERT_TRUE(buildOctree(las.string(), folder, nullptr, nullptr, &error)) << error;
        cloud = std::make_shared<LoadedOctree>();
        ASSERT_TRUE(loadOctreeAt(folder, 30, 400000000, cloud.get(), &error, {}, nullptr, nullptr)) << error;
        ASSERT_EQ(cloud->points.size(), cloud->filePoints) << "loaded whole";
        list->addLoadedCloud(cloud, las.string());
        list->selectCloud(0);
        app->cloudList.current = cloud;
    }
    // Draw / Edit's Import DXF with the truth file, appended to the drawing.
    void importTruth()
    {
        const std::string dxf = synth::river::basePath(las.string()) + "_truth.dxf";
        app->drawingPanels.importDxf(dxf);
        test::landDxfRead(*app);
        ASSERT_EQ(app->project.dxfImportPath, dxf) << app->drawingPanels.fileMessage;
        app->project.applyDxfImport(true);
        test::landDxfImport(*app);
    }
    // The loaded points at the scorer's sample positions (written coordinates, to the millimetre) as the point
    // selection.
    int selectSamples(const std::string& rows)
    {
        std::vector<std::array<double, 3>> wanted;
        std::istringstream in(rows);
        for (std::array<double, 3> s; in >> s[0] >> s[1] >> s[2];) wanted.push_back(s);
        std::lock_guard lock(app->shared.pointSelectionMutex);
        app->shared.pointSelectionMask.assign(cloud->points.size(), 0);
        int taken = 0;
        for (const auto& s : wanted)
            for (std::size_t i = 0; i < cloud->points.size(); ++i) {
                const OctPoint& q = cloud->points[i];
                if (std::abs(q.x + cloud->cloudMin[0] - s[0]) < 0.002 && std::abs(q.y + cloud->cloudMin[1] - s[1]) < 0.002 &&
                    std::abs(q.z + cloud->cloudMin[2] - s[2]) < 0.002) {
                    app->shared.pointSelectionMask[i] = 1, ++taken;
                    break;
                }
            }
        app->shared.selectedPointCount = taken;
        ++app->shared.selectionGeneration;
        return taken;
    }
    std::string detectWater()
    {
        app->analysis.water.detectWater();
        const std::shared_ptr<WaterJob> job = app->analysis.water.water;
        if (!job) return app->shared.statusText();
        EXPECT_TRUE(waitFor([&] { return job->done.load(); }));
        app->analysis.water.finishWater();
        return app->shared.statusText();
    }
    std::string runTool(const char* tool)
    {
        app->analysis.startRunTool(tool);
        const std::string name = tool;
        std::function<bool()> done;
        std::function<void()> finish;
        if (name == "roads") {
            const auto job = app->analysis.jobs.roads;
            if (!job) return app->shared.statusText();
            done = [job] { return job->done.load(); };
            finish = [this] { app->analysis.jobs.finishRoads(); };
        } else if (name == "road_classes") {
            const auto job = app->analysis.jobs.roadPoints;
            if (!job) return app->shared.statusText();
            done = [job] { return job->done.load(); };
            finish = [this] { app->analysis.jobs.finishRoadPoints(); };
        } else if (name == "vegetation") {
            const auto job = app->analysis.jobs.vegetation;
            if (!job) return app->shared.statusText();
            done = [job] { return job->done.load(); };
            finish = [this] { app->analysis.jobs.finishVegetation(); };
        } else {
            const auto job = app->analysis.buildings.job;
            if (!job) return app->shared.statusText();
            done = [job] { return job->done.load(); };
            finish = [this] { app->analysis.buildings.finishBuildings(); };
        }
        EXPECT_TRUE(waitFor(done)) << tool << " did not finish";
        finish();
        return app->shared.statusText();
    }
    // Every line and polyline of the layers as "<layer> <closed> x y x y ..." rows.
    void writeLines(const fs::path& path, std::initializer_list<const char*> layers)
    {
        std::ofstream out(path);
        out.precision(12);
        std::lock_guard lock(app->shared.stateMutex);
        const draw::Drawing& d = app->shared.drawing;
        for (const draw::Entity& e : d.entities) {
            if (e.k != draw::KindLine && e.k != draw::KindPolyline) continue;
            for (const char* layer : layers) {
                if (std::strncmp(e.li, layer, sizeof e.li) != 0) continue;
                out << layer << ' ' << (e.isClosed() ? 1 : 0);
                for (std::uint32_t id : e.pts)
                    if (const draw::DrawPoint* p = d.findPoint(id)) out << ' ' << p->p.x << ' ' << p->p.y;
                out << '\n';
            }
        }
    }
    // The cloud's points in written coordinates with their classes now.
    void writePoints(const fs::path& path)
    {
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < cloud->points.size(); ++i) {
            const OctPoint& q = cloud->points[i];
            const double xyz[3] = {q.x + cloud->cloudMin[0], q.y + cloud->cloudMin[1], q.z + cloud->cloudMin[2]};
            out.write(reinterpret_cast<const char*>(xyz), sizeof xyz);
            out.put(char(cloud->classes[i]));
        }
    }
};

TEST_F(ScoringOfApp, TheToolsAreScoredAgainstTheTruthOfTheMediumValleyAsUsuallyDelivered)
{
    ZELT_REQUIRE_PYTHON("shapely, ezdxf, numpy");
    openValley();
    if (HasFatalFailure()) return;
    importTruth();
    if (HasFatalFailure()) return;

    // Detect water from 30 points on the river of the first mission.
    std::string rows;
    ASSERT_TRUE(test::runTool({test::kPython, kScorer, "samples", las.string(), "30"}, rows, 600000)) << rows;
    ASSERT_EQ(selectSamples(rows), 30) << rows;
    const std::string water = detectWater();
    std::printf("%s\n", water.c_str());
    EXPECT_EQ(water.rfind("Detect water", 0), 0u) << water;

    // Detect roads from the imported ROADS_INPUT, then the road's points, then the vegetation.
    const std::string roads = runTool("roads");
    std::printf("%s\n", roads.c_str());
    EXPECT_EQ(roads.rfind("Detect roads: ", 0), 0u) << roads;
    const std::string roadPoints = runTool("road_classes");
    std::printf("%s\n", roadPoints.c_str());
    const std::string vegetation = runTool("vegetation");
    std::printf("%s\n", vegetation.c_str());
    EXPECT_EQ(vegetation.rfind("Vegetation Classifier: ", 0), 0u) << vegetation;

    // Buildings' footprints (without the roofs' lines and models, which this score does not read).
    AnalysisSettings& s = app->analysis.settings;
    s.bldRoofLines = s.bld3D = false;
    const std::string buildings = runTool("buildings");
    std::printf("%s\n", buildings.c_str());
    EXPECT_EQ(buildings.rfind("Buildings: ", 0), 0u) << buildings;

    const fs::path lines = dir / "lines.txt", points = dir / "points.bin";
    writeLines(lines, {"WATER", "ROADS", "BUILDINGS"});
    writePoints(points);
    std::string verdict;
    ASSERT_TRUE(test::runTool({test::kPython, kScorer, "score", las.string(), lines.string(), points.string()},
                              verdict, 1800000))
        << verdict;
    std::printf("%s", verdict.c_str());
    std::map<std::string, double> figure;
    std::istringstream in(verdict);
    for (std::string name, value; in >> name >> value;) {
        figure[name] = std::atof(value.c_str());
        std::getline(in, value);
    }
    EXPECT_GE(figure["points_matched"], 0.999) << "every point of the file found in the cloud: " << verdict;
    // Each measure with the figure the tool is to reach and, where it does not reach it yet, the floor it keeps
    // until it does (measured on this valley, the cause beside it).
    struct Figure {
        const char* name;
        double wanted, floor;
    };
    const Figure figures[] = {
        // The oxbow, the tributary and the ponds, not joined to the river, are not reached from its samples
        // (the river alone meets the figure); where only the second flight saw the river, its water in the shade
        // of the bank's trees stands above the level carried from the first flight's samples and is left out.
        {"water_iou", 0.9, 0.83},
        {"water_river_iou", 0.9, 0.9},
        {"water_m1_iou", 0.9, 0.9},
        // The road measures meet their figures: the edges, the road's points against the true class 11 (which
        // end at the edge lines themselves, up to a kerb's foot, not at the cells the lines run through).
        {"road_edges", 0.9, 0.9},
        {"road_precision", 0.95, 0.958},
        {"road_recall", 0.95, 0.983},
        {"vegetation", 0.85, 0.85},
        {"buildings_iou", 0.9, 0.9},
    };
    for (const Figure& f : figures) {
        ASSERT_TRUE(figure.count(f.name)) << f.name << " not measured: " << verdict;
        EXPECT_GE(figure[f.name], f.floor) << f.name << verdict;
        if (figure[f.name] < f.wanted)
            std::printf("%s %.4f is under the wanted %.2f\n", f.name, figure[f.name], f.wanted);
    }
}

}  // namespace
}  // namespace zelt
