#pragma once
// A face: a flat, filled polygon of the drawing, kept in the shared face list beside the drawing (and made
// from filled entities' outlines for drawing them).
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/drawing_records.h"

namespace zelt {

// The single bytes close the record, which then carries the least padding (a mesh holds millions).
struct Face {
    std::vector<glm::dvec3> vertices;  // the closed outline, no repeated last corner
    glm::dvec3 normal{0.0, 0.0, 1.0};
    draw::PointIds cornerPointIds;  // drawing points at the corners where known; not saved
    char layer[32] = {};
    draw::Rgba colour{200, 200, 210, 255};
    float hatchSpacing = 0.25f;
    float hatchAngle = 45.0f;
    std::int32_t outline = 0;  // 1 when made from a filled or hatched entity's outline
    std::uint32_t objectId = 0;
    std::uint8_t fill = 1;
    std::uint8_t hatch = 0;  // 0 none/solid, 1 lines, 2 cross-hatch
    std::uint8_t colourByLayer = 1;
};

}  // namespace zelt
