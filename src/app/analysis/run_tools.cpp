#include "app/analysis/run_tools.h"

#include "app/app.h"
#include "app/analysis/part.h"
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
    const TerrainTools& t = app.analysis.terrain;
    if (tool == "height_grid") return t.heightGrid != nullptr;
    if (tool == "roads") return app.analysis.jobs.roads != nullptr;
    if (tool == "road_classes") return app.analysis.jobs.roadPoints != nullptr;
    if (tool == "vegetation") return app.analysis.jobs.vegetation != nullptr;
    if (tool == "buildings") return app.analysis.buildings.job != nullptr;
    const auto* job = jobOf(t, tool);
    return job && *job;
}

void cancelRunToolJob(App& app, const std::string& tool)
{
    if (tool == "roads") {
        if (app.analysis.jobs.roads) app.analysis.jobs.roads->progress->cancel.exchange(true);
        return;
    }
    if (tool == "road_classes") {
        if (app.analysis.jobs.roadPoints) app.analysis.jobs.roadPoints->cancel.exchange(true);
        return;
    }
    if (tool == "vegetation") {
        if (app.analysis.jobs.vegetation) app.analysis.jobs.vegetation->progress->cancel.exchange(true);
        return;
    }
    if (tool == "buildings") {
        if (app.analysis.buildings.job) app.analysis.buildings.job->cancel.exchange(true);
        return;
    }
    TerrainTools& t = app.analysis.terrain;
    if (tool == "height_grid") {
        if (t.heightGrid) t.heightGrid->cancel.store(true);
        return;
    }
    auto* job = jobOf(t, tool);
    if (job && *job) (*job)->cancel.store(true);
}

void AnalysisPart::startRunTool(const std::string& tool)
{
    if (tool == "height_grid") terrain.makeHeightGrid();
    else if (tool == "contours") terrain.makeContours();
    else if (tool == "water_level") terrain.makeWaterLevel();
    else if (tool == "roads") jobs.detectRoads();
    else if (tool == "road_classes") jobs.classifyRoadPoints();
    else if (tool == "vegetation") jobs.classifyVegetation();
    else if (tool == "buildings") buildings.makeBuildings();
}

}  // namespace zelt
