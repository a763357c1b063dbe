#include "app/analysis/run_tools.h"

#include "app/app.h"
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/analysis_job_records.h"
#include "app/analysis/building_tools.h"
#include "analysis/buildings/job_record.h"
#include "app/analysis/terrain_tools.h"
#include "app/analysis/terrain_job_records.h"

namespace zelt {

namespace {

template <class Tools>
auto jobOf(Tools& tools, const std::string& tool) -> decltype(&tools.contours)
{
    if (tool == "contours") return &tools.contours;
    if (tool == "water_level") return &tools.waterLevel;
    return nullptr;
}

}  // namespace

bool runToolJobPresent(const App& app, const std::string& tool)
{
    const TerrainTools& t = app.terrainTools;
    if (tool == "height_grid") return t.heightGrid != nullptr;
    if (tool == "roads") return app.analysisJobs.roads != nullptr;
    if (tool == "road_classes") return app.analysisJobs.roadPoints != nullptr;
    if (tool == "vegetation") return app.analysisJobs.vegetation != nullptr;
    if (tool == "buildings") return app.buildings.job != nullptr;
    const auto* job = jobOf(t, tool);
    return job && *job;
}

void cancelRunToolJob(App& app, const std::string& tool)
{
    if (tool == "roads") {
        if (app.analysisJobs.roads) app.analysisJobs.roads->progress->cancel.exchange(true);
        return;
    }
    if (tool == "road_classes") {
        if (app.analysisJobs.roadPoints) app.analysisJobs.roadPoints->cancel.exchange(true);
        return;
    }
    if (tool == "vegetation") {
        if (app.analysisJobs.vegetation) app.analysisJobs.vegetation->progress->cancel.exchange(true);
        return;
    }
    if (tool == "buildings") {
        if (app.buildings.job) app.buildings.job->cancel.exchange(true);
        return;
    }
    TerrainTools& t = app.terrainTools;
    if (tool == "height_grid") {
        if (t.heightGrid) t.heightGrid->cancel.store(true);
        return;
    }
    auto* job = jobOf(t, tool);
    if (job && *job) (*job)->cancel.store(true);
}

void App::startRunTool(const std::string& tool)
{
    if (tool == "height_grid") terrainTools.makeHeightGrid();
    else if (tool == "contours") terrainTools.makeContours();
    else if (tool == "water_level") terrainTools.makeWaterLevel();
    else if (tool == "roads") analysisJobs.detectRoads();
    else if (tool == "road_classes") analysisJobs.classifyRoadPoints();
    else if (tool == "vegetation") analysisJobs.classifyVegetation();
    else if (tool == "buildings") buildings.makeBuildings();
}

}  // namespace zelt
