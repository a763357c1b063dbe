// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/beta_panel.h"
#include "app/analysis/part.h"
#include "app/analysis/building_tools.h"
#include "app/analysis/terrain_tools.h"
#include "app/analysis/water_tools.h"

namespace zelt {

AnalysisPart::AnalysisPart(App& app)
    : terrainPtr_(makePart<TerrainTools>(app)),
      jobsPtr_(makePart<AnalysisJobs>(app)),
      waterPtr_(makePart<WaterTools>(app)),
      buildingsPtr_(makePart<BuildingTools>(app)),
      app_(app)
{
}

ZELT_APP_OWNS(TerrainTools);
ZELT_APP_OWNS(AnalysisJobs);
ZELT_APP_OWNS(WaterTools);
ZELT_APP_OWNS(BuildingTools);
ZELT_APP_OWNS(BetaToolsPanel);
ZELT_APP_OWNS(AnalysisPart);

}  // namespace zelt
