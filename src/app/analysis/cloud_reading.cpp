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
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"


namespace zelt {

CloudReading cloudReading(const App& app, const LoadedOctree* cloud, bool fromDisk)
{
    CloudReading r;
    for (const CloudSlot& slot : app.cloudList.clouds)
        if (cloud && slot.octree.get() == cloud) {
            r.cloud = cloud;
            r.slotId = slot.id;
            r.pose = slot.pose;
            r.cloudName = slot.name;
        }
    r.pointsGeneration = app.shared.pointsGeneration.load();
    r.fromDisk = fromDisk;
    return r;
}

bool cloudStillAsRead(const App& app, const CloudReading& reading)
{
    if (!reading.cloud) return false;
    const int index = app.cloudList.slotIndexForId(reading.slotId);
    if (index < 0) return false;
    const CloudSlot& slot = app.cloudList.clouds[std::size_t(index)];
    if (slot.octree.get() != reading.cloud || slot.pose != reading.pose) return false;
    // A run from disk read the files as they were at its start; an edit of the loaded points since does not
    // reach what it read.
    return reading.fromDisk || app.shared.pointsGeneration.load() == reading.pointsGeneration;
}

std::string readFromText(const std::string& cloudName) { return cloudName.empty() ? "" : "; from " + cloudName; }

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
