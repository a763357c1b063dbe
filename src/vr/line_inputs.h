#pragma once
// What a rebuild of the headset's drawing lines draws: the line records with their selection, layers and section
// slabs, and the hatch lines, all in the cloud's frame once the origin is taken off.
#include "render/section_slab.h"
#include "scene/layer.h"
#include "scene/line_record.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace zelt {

struct VrLineInputs {
    const std::vector<LineRecord>* records = nullptr;
    const std::vector<std::int32_t>* selection = nullptr;
    const std::vector<LayerInfo>* layers = nullptr;
    const std::vector<ClipSlab>* slabs = nullptr;
    std::vector<std::pair<glm::dvec3, glm::dvec3>> hatchSegments;
    std::vector<std::array<std::uint8_t, 4>> hatchColours;
    double origin[3] = {0, 0, 0};
    float radius = 0.0015f;
    bool showLines = true;
};

}  // namespace zelt
