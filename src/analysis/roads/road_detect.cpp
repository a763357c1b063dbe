/*
 * Runs the stages in a fixed order, each building on what earlier ones left in net, grid, edges
 * and area; a false from the first two is an error, while a cancel ends the run early with true.
 */
#include "analysis/roads/road_detect.h"
#include "analysis/roads/road_outline.h"

#include <algorithm>

namespace zelt::roads {

bool detect(const std::vector<Segment>& centreLines, const Params& given, const hgrid::BoxReader& readBox, Result& result,
            Progress* progress, std::string* error, const OctPoint* points, std::size_t pointCount)
{
    Params p = given;
    // The edge search divides by the cell size: 0 becomes 0.05 here, giving 20 samples per metre.
    p.cellSize = std::max(p.cellSize, 0.05f);
    p.stationStep = std::max(p.stationStep, 0.1f);
    p.maxHalfWidth = std::max(p.maxHalfWidth, 1.0f);
    result = Result{};
    std::string why;
    // Captures why by reference, so it reports the text as it stands when called.
    auto fail = [&] {
        if (error) *error = why;
        return false;
    };
    CentreNetwork net;
    if (!buildCentreNetwork(centreLines, p, net, result, why)) return fail();
    HeightGrid grid;
    if (!sampleGround(net, p, readBox, points, pointCount, grid, result, progress, why)) return fail();
    if (result.cancelled) return true;
    std::vector<ChainEdges> edges;
    if (!findEdges(net, grid, p, edges, result, progress) || result.cancelled) return true;
    ByteTileGrid area;
    if (!buildRoadArea(net, edges, grid, p, area, result, progress) || result.cancelled) return true;
    traceRoadOutline(net, edges, grid, area, p, result);
    if (progress) progress->done.store(1);
    return true;
}

}  // namespace zelt::roads
