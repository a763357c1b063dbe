/*
 * Copies a BSP tree once into an array of steps, then takes single polygons down that array by
 * their bounding spheres alone. The constructor lays out the steps and fills stepOf_, the map from
 * tree index to step; follow enters through that map, moves from step to step, and gives back a
 * tree index where a plane needs a closer test. The steps are copies, so a LoneWalk does not see
 * later changes to the tree.
 */
#include "model/csg_lone_walk.h"

#include "model/csg_walk.h"

namespace zelt::csg_walk {

LoneWalk::LoneWalk(const std::vector<CsgNode>& nodes) : steps_(nodes.size()), stepOf_(nodes.size(), -1)
{
    if (nodes.empty()) return;
    // Children come after their parents, so the subtrees' sizes add up from the last node back.
    std::vector<std::uint32_t> size(nodes.size(), 1);
    for (std::size_t k = nodes.size(); k-- > 0;) {
        const CsgNode& node = nodes[k];
        if (node.front >= 0) size[k] += size[std::size_t(node.front)];
        if (node.back >= 0) size[k] += size[std::size_t(node.back)];
    }
    const auto sizeOf = [&](std::int32_t n) { return n < 0 ? 0u : size[std::size_t(n)]; };
    std::vector<std::int32_t> stack{0};
    std::size_t placed = 0;
    while (!stack.empty()) {
        const std::int32_t n = stack.back();
        stack.pop_back();
        stepOf_[std::size_t(n)] = std::int32_t(placed++);
        const CsgNode& node = nodes[std::size_t(n)];
        // Ties go to the front child. With a front subtree of 2 nodes and a back one of 5, the
        // back child gets the step right after its parent and the front child the sixth after it.
        // The second child is pushed first because the stack hands out the last one pushed.
        const bool frontFirst = sizeOf(node.front) >= sizeOf(node.back);
        const std::int32_t first = frontFirst ? node.front : node.back, second = frontFirst ? node.back : node.front;
        if (second >= 0) stack.push_back(second);
        if (first >= 0) stack.push_back(first);
    }
    const auto stepOf = [&](std::int32_t n) { return n < 0 ? -1 : stepOf_[std::size_t(n)]; };
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const CsgNode& node = nodes[k];
        Step& step = steps_[std::size_t(stepOf_[k])];
        step.normal = node.plane.normal;
        step.w = node.plane.w;
        step.slack = planeSlack(node.plane);
        step.front = stepOf(node.front);
        step.back = stepOf(node.back);
        step.node = std::int32_t(k);
        step.hasPlane = node.hasPlane;
    }
}

bool LoneWalk::follow(std::int32_t& index, std::uint32_t id, const glm::dvec4& sphere,
                      std::vector<std::uint32_t>& result) const
{
    std::int32_t s = stepOf_[std::size_t(index)];
    for (;;) {
        const Step& step = steps_[std::size_t(s)];
        if (!step.hasPlane) break;
        const double d = step.normal.x * sphere.x + step.normal.y * sphere.y + step.normal.z * sphere.z - step.w;
        const double reach = sphere.w + step.slack;
        std::int32_t next;
        if (d > reach) {
            next = step.front;
            if (next < 0) result.push_back(id);
        } else if (d < -reach) {
            next = step.back;  // behind a node without a back child: inside, dropped
        } else {
            // An infinite sphere ends here too, as no distance exceeds its reach.
            break;
        }
        if (next < 0) return true;
        s = next;
    }
    index = steps_[std::size_t(s)].node;
    return false;
}

}  // namespace zelt::csg_walk
