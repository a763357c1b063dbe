#pragma once
// The first stage of road detection: the drawn centre lines as chains between junctions and free ends, the
// counts of roads, junctions and open ends, and the stations (one every stationStep) where the later stages
// look across the road.
#include "analysis/roads/road_records.h"

#include <string>
#include <vector>

namespace zelt::roads {

struct CentreChain {
    Polyline points;
    bool freeStart = false, freeEnd = false;  // nothing joins it there: the road goes on
};

// s along the chain; (x, y) on it; (dx, dy) its unit direction. Left is (-dy, dx).
struct Station {
    double s, x, y, dx, dy;
};

struct CentreNetwork {
    std::vector<CentreChain> chains;
    std::vector<std::vector<Station>> stations;  // one list per chain
    std::vector<std::array<double, 2>> junctions;
};

// False with "no centre lines" or "the centre lines are too short"; sets roads, junctions and openEnds.
bool buildCentreNetwork(const std::vector<Segment>& segments, const Params& params, CentreNetwork& network,
                        Result& result, std::string& error);
// The point at arc length s (clamped to the chain) by the cumulative lengths.
std::array<double, 2> pointAtLength(const Polyline& points, const std::vector<double>& cumulative, double total, double s);

}  // namespace zelt::roads
