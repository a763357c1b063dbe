// The building extraction's starter and the worker's thread procedure.
#include "app/analysis/building_tools.h"
#include "analysis/buildings/job_record.h"

#include "app/analysis/whole_cloud.h"
#include "app/app.h"
#include "app/analysis/part.h"
#include "analysis/analysis_settings.h"
#include "app/analysis/terrain_tools.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "analysis/buildings/job_params.h"
#include "core/thread_start.h"
#include "core/job_thread_start.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zelt {

namespace {

constexpr const char* kPrefix = "Buildings: ";

}  // namespace

BuildingTools::BuildingTools(App& app) : app_(app) {}

void BuildingTools::makeBuildings()
{
    auto refuse = [this](const std::string& text) { app_.shared.setStatus(kPrefix + text); };
    if (job) return refuse("a run is going on -- wait for it.");
    const CloudList& list = app_.cloudList;
    const int index = list.selectedCloud;
    if (!app_.cloudList.current || app_.cloudList.current->points.empty() || index < 0 || std::size_t(index) >= list.clouds.size())
        return refuse("select the point cloud with the building points (class 6) first.");
    if (app_.analysis.terrain.cloudWorkBusy()) return refuse("wait for the load, the save or the merge that is running.");

    const LoadedOctree& c = *app_.cloudList.current;
    auto run = std::make_shared<BuildingJob>();
    run->cloud = app_.cloudList.current;
    run->cloudName = list.clouds[std::size_t(index)].name;
    for (int a = 0; a < 3; ++a) run->origin[a] = c.cloudMin[a];
    run->params = buildings::buildingParamsFrom(app_.analysis.settings);
    run->fromDisk = c.points.size() < c.filePoints || c.region.active;
    if (run->fromDisk) {
        std::string why;
        if (!waterIoFor(app_, run->diskReader, &why)) return refuse(why);
    } else if (c.classes.size() != c.points.size()) {
        return refuse("the selected cloud has no classes -- classify it first (class 6 for the buildings).");
    }
    // A cloud without a single building point is refused here, as the run would refuse it at once: the start
    // says so rather than starting (the assistant reads a refused start from here).
    const bool noBuildingPoints = run->fromDisk ? c.classCounts.size() > 6 && c.classCounts[6] == 0
                                                : std::find(c.classes.begin(), c.classes.end(), 6) == c.classes.end();
    if (noBuildingPoints) return refuse("the cloud has no building points (class 6)");

    job = run;
    reading = cloudReading(app_, run->cloud.get(), run->fromDisk);
    try {
        startThread([run] { buildingJob(run); }).detach();
    } catch (const std::exception& e) {
        job.reset();
        return refuse(std::string("the run could not start: ") + e.what() + ".");
    }
    app_.shared.setStatus(std::string(kPrefix) + "tracing the class-6 points of " + run->cloudName + " " +
                          (run->fromDisk ? "(read from disk block by block)" : "") + "...");
}

void BuildingTools::buildingJob(const std::shared_ptr<BuildingJob>& held)
{
    BuildingJob& run = *held;
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!runJobBody(error, [&run] { buildings::runBuildingStages(run); })) {
        run.ok = false;
        run.error = error;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.done.exchange(true);
}

}  // namespace zelt
