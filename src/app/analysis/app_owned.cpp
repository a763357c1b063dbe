// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/beta_panel.h"
#include "app/analysis/building_tools.h"
#include "app/analysis/terrain_tools.h"
#include "app/analysis/water_tools.h"

namespace zelt {

template PartPtr<TerrainTools> makePart(App&);
template void PartDelete::operator()(TerrainTools*) const;
template PartPtr<AnalysisJobs> makePart(App&);
template void PartDelete::operator()(AnalysisJobs*) const;
template PartPtr<WaterTools> makePart(App&);
template void PartDelete::operator()(WaterTools*) const;
template PartPtr<BuildingTools> makePart(App&);
template void PartDelete::operator()(BuildingTools*) const;
template PartPtr<BetaToolsPanel> makePart(App&);
template void PartDelete::operator()(BetaToolsPanel*) const;

}  // namespace zelt
