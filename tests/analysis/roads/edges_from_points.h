#pragma once
// Detect roads' edge finding over a test's ground points: the centre-line network, the ground grid and the edges,
// each step expected to succeed.
#include "analysis/roads/road_edges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelt::roads::test {

struct FoundEdges {
    CentreNetwork net;
    Result result;
    std::vector<ChainEdges> edges;
};

inline FoundEdges edgesFromPoints(const std::vector<Segment>& centre, const std::vector<OctPoint>& points,
                                  const Params& params = {})
{
    FoundEdges found;
    HeightGrid grid;
    std::string error;
    EXPECT_TRUE(buildCentreNetwork(centre, params, found.net, found.result, error)) << error;
    EXPECT_TRUE(sampleGround(found.net, params, nullptr, points.data(), points.size(), grid, found.result, nullptr, error))
        << error;
    EXPECT_TRUE(findEdges(found.net, grid, params, found.edges, found.result, nullptr));
    return found;
}

}  // namespace zelt::roads::test
