#pragma once
// A long list of polygons taken down a chain of BSP nodes (a convex solid's tree is one) as one list with the
// index of its places, so that at each node only the polygons that may reach across its plane are read; the
// walk gives what the general walk node by node would give, in the same order.
#include <cstdint>
#include <vector>

#include "model/csg_walk.h"
#include "model/mesh_boolean.h"

namespace zelt::csg_walk {

// The list ids[start, end), long, clipped by the tree from node index as clipStored does it, going on down the
// node's only child, or its back child, as one indexed list. True when it ends in a front list that the walk goes
// on with (index and start moved to it), false when the walk takes its next list from the stack.
bool clipIndexed(const std::vector<CsgNode>& nodes, CsgPolygonStore& store, std::int32_t& index, std::size_t& start,
                 std::vector<std::uint32_t>& result, Walk& walk);

// The list ids[start, end), long, built into the tree from node index as buildStored does it, going on down the
// back children as one indexed list. True when it ends in a front list that the walk goes on with (index and
// start moved to it), false when the walk takes its next list from the stack.
bool buildIndexed(std::vector<CsgNode>& nodes, CsgPolygonStore& store, std::int32_t& index, std::size_t& start,
                  Walk& walk);

}  // namespace zelt::csg_walk
