#include "app/analysis/cloud_reading.h"

#include "app/app.h"
#include "app/analysis/part.h"
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/analysis_job_records.h"
#include "app/analysis/building_tools.h"
#include "analysis/buildings/job_record.h"
#include "app/analysis/terrain_tools.h"
#include "app/analysis/terrain_job_records.h"
#include "app/analysis/water_tools.h"
#include "app/analysis/water_job_records.h"

namespace zelt {

const char* jobReadingCloudFiles(const App& app)
{
    const TerrainTools& t = app.analysis.terrain;
    const AnalysisJobs& a = app.analysis.jobs;
    if (t.heightGrid && t.heightGrid->fromDisk) return "the height grid";
    if (t.contours && t.contours->fromDisk) return "the contours";
    if (t.waterLevel && t.waterLevel->fromDisk) return "the water level";
    if (app.analysis.water.water && app.analysis.water.water->whole) return "Detect water";
    if (a.roads && a.roads->fromDisk) return "Detect roads";
    if (a.roadPoints && a.roadPoints->fromDisk) return "Classify the road's points";
    if (a.vegetation && a.vegetation->fromDisk) return "the Vegetation Classifier";
    if (app.analysis.buildings.job && app.analysis.buildings.job->fromDisk) return "Buildings";
    return nullptr;
}

}  // namespace zelt
