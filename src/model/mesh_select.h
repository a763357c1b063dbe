#pragma once
// Read-only walks over a mesh adjacency for edit mode's selections and for the loop cut: the edge loop through
// an edge, the ring of quads across it, the vertices linked to some, the shortest path between two, and the
// order-free key of a face's corners.
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/mesh_topology.h"
#include "scene/point_ids.h"

namespace zelt::mesh {

struct EdgeRing {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;  // every first end on the same side of the ring
    std::vector<int> faces;  // face i between edges i and i + 1 (the last between the last and the first when closed)
    bool closed = false;
};

// Walks on damaged topology end after this many steps.
inline constexpr int kWalkStepLimit = 100000;

// The keys of the loop's edges; empty for an index outside the edges.
std::vector<std::uint64_t> edgeLoop(const Topo& topo, int edgeIndex);
EdgeRing edgeRing(const Topo& topo, const std::vector<Face>& faces, int edgeIndex);
// Every vertex reachable from the seeds along edges, each once, depth first.
std::vector<std::uint32_t> linkedVertices(const Topo& topo, const std::vector<std::uint32_t>& seeds);
// From start to goal, both included; empty when the goal cannot be reached.
std::vector<std::uint32_t> shortestPath(const Topo& topo, std::uint32_t start, std::uint32_t goal);
// The same for any order or starting corner of the same ids.
std::uint64_t faceKey(const draw::PointIds& pointIds);

}  // namespace zelt::mesh
