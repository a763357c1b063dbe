#pragma once
// The plain polygon mesh that travels between the mesh files, the modifiers and the drawing: vertex positions,
// polygon faces and loose edges, indices into the vertex list. A value type without invariants beyond every
// index lying below the vertex count.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

namespace zelt {

struct ModMesh {
    std::vector<glm::dvec3> vertices;
    std::vector<std::vector<std::int32_t>> faces;       // a kept face has at least three corners
    std::vector<std::array<std::int32_t, 2>> edges;     // loose edges
};

}  // namespace zelt
