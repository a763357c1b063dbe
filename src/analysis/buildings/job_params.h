#pragma once
// The parameters of a building run from the analysis settings.
#include "analysis/analysis_settings.h"
#include "analysis/buildings/run_records.h"

namespace zelt::buildings {

// A setting that is not a finite number takes its default and every setting is held to its panel range (a value
// from a project or from the assistant may lie anywhere), then the command's own clamps apply.
BuildingParams buildingParamsFrom(const AnalysisSettings& settings);

}  // namespace zelt::buildings
