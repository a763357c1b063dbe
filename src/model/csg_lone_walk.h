#pragma once
// The walk of a lone polygon down a BSP tree as far as its bounding sphere settles its side at each node, over a
// compact copy of the tree's planes: depth first with each node's larger subtree first, so that the child a
// polygon most often goes on to lies right after its parent and a walk down those children reads memory in
// order, where the tree's own list puts a child wherever it was first needed.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "model/mesh_boolean.h"

namespace zelt::csg_walk {

class LoneWalk {
public:
    explicit LoneWalk(const std::vector<CsgNode>& nodes);

    // Polygon id, whose bounding sphere this is, taken down the tree from node index as the walk node by node
    // would take it: true when it left the tree (kept in result in front of a node without a front child, or
    // dropped behind one without a back child), false when a node does not settle it, with index at that node.
    bool follow(std::int32_t& index, std::uint32_t id, const glm::dvec4& sphere,
                std::vector<std::uint32_t>& result) const;

private:
    // A node in the compact order, its children by their places in that order.
    struct Step {
        glm::dvec3 normal{0.0};
        double w = 0, slack = 0;
        std::int32_t front = -1, back = -1;
        std::int32_t node = 0;  // its index in the tree
        bool hasPlane = false;
    };
    std::vector<Step> steps_;
    std::vector<std::int32_t> stepOf_;  // per tree node
};

}  // namespace zelt::csg_walk
