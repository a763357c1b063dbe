/*
 * Builds the run's parameters from a copy of the settings in three ordered passes: non-finite
 * values replaced, panel ranges applied, then each number bounded and widened to double.
 */
#include "analysis/buildings/job_params.h"

#include <algorithm>
#include <cmath>

namespace zelt::buildings {

namespace {

void finiteOrDefault(float& value, float fallback)
{
    // Has to come before the clamps: std::clamp and std::max, as called below, would hand a NaN
    // through, and an infinity would end up at a limit instead of the default.
    if (!std::isfinite(value)) value = fallback;
}

}  // namespace

BuildingParams buildingParamsFrom(const AnalysisSettings& settings)
{
    AnalysisSettings given = settings;
    const AnalysisSettings defaults;
    // Each pair holds a pointer into given, so the loop changes the copy and not the caller's
    // settings. A new float setting needs an entry here.
    for (auto [value, fallback] : {std::pair{&given.bldCell, defaults.bldCell}, {&given.bldFillGap, defaults.bldFillGap},
                                   {&given.bldMinWidth, defaults.bldMinWidth}, {&given.bldMinArea, defaults.bldMinArea},
                                   {&given.bldMinCourt, defaults.bldMinCourt}, {&given.bldSimplify, defaults.bldSimplify},
                                   {&given.bldSnapDeg, defaults.bldSnapDeg}, {&given.bldMinEdge, defaults.bldMinEdge},
                                   {&given.bldSnapDev, defaults.bldSnapDev}, {&given.bldGroundBand, defaults.bldGroundBand},
                                   {&given.bldRoofCell, defaults.bldRoofCell}, {&given.bldPlaneTol, defaults.bldPlaneTol},
                                   {&given.bldMinFace, defaults.bldMinFace}, {&given.bldStepHeight, defaults.bldStepHeight}})
        finiteOrDefault(*value, fallback);
    const AnalysisSettings s = clampedToPanelRanges(given);

    BuildingParams p;
    p.bldCell = std::clamp(double(s.bldCell), 0.05, 2.0);
    p.bldFillGap = std::max(double(s.bldFillGap), 0.0);
    p.bldMinWidth = std::max(double(s.bldMinWidth), 0.0);
    p.bldMinArea = std::max(double(s.bldMinArea), 0.0);
    p.bldMinCourt = std::max(double(s.bldMinCourt), 0.0);
    // Bounded as a float and then widened, so the smallest value is 0.01f, slightly below 0.01.
    // bldPlaneTol is widened first, so 0.01f is raised to exactly 0.01 there.
    p.bldSimplify = double(std::max(s.bldSimplify, 0.01f));
    p.bldSquare = s.bldSquare;
    p.bldSnapDeg = std::clamp(double(s.bldSnapDeg), 0.0, 45.0);
    p.bldMinEdge = std::max(double(s.bldMinEdge), 0.0);
    p.bldSnapDev = std::max(double(s.bldSnapDev), 0.0);
    p.bldGroundBand = double(std::max(s.bldGroundBand, 0.1f));
    p.bldRoofSplit = s.bldRoofSplit;
    p.bldRoofLines = s.bldRoofLines;
    p.bldRoofCell = std::clamp(double(s.bldRoofCell), 0.1, 5.0);
    p.bldPlaneTol = std::clamp(double(s.bldPlaneTol), 0.01, 2.0);
    p.bldMinFace = std::max(double(s.bldMinFace), 0.0);
    p.bldStepHeight = std::max(double(s.bldStepHeight), 0.0);
    p.bld3D = s.bld3D;
    return p;
}

}  // namespace zelt::buildings
