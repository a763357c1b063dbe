#pragma once
// Breadth-first growth over the cells of a 2D grid or 3D voxel set: the plane island, its border trim and the
// object growth all spread from seed cells to the cells around them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

namespace zelt {

template <std::size_t D>
using GridCell = std::array<std::int64_t, D>;

// Takes cells from the front of the queue until it is empty and offers each of the 3^D - 1 cells around one to
// `enter(from, cell, node)`, the last coordinate outermost; a cell that enters (true) is queued with the node it
// filled in. The node is what the caller carries along with a cell (an index, a level, a pointer).
template <std::size_t D, class Node, class Enter>
void growOverNeighbours(std::deque<std::pair<GridCell<D>, Node>>& queue, Enter&& enter)
{
    std::size_t neighbours = 1;
    for (std::size_t k = 0; k < D; ++k) neighbours *= 3;
    while (!queue.empty()) {
        const auto [at, from] = queue.front();
        queue.pop_front();
        for (std::size_t code = 0; code < neighbours; ++code) {
            GridCell<D> cell = at;
            bool centre = true;
            std::size_t rest = code;
            for (std::size_t k = 0; k < D; ++k, rest /= 3) {
                const std::int64_t offset = std::int64_t(rest % 3) - 1;
                cell[k] += offset;
                centre = centre && offset == 0;
            }
            if (centre) continue;
            Node node{};
            if (enter(from, cell, node)) queue.push_back({cell, node});
        }
    }
}

}  // namespace zelt
