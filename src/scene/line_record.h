#pragma once
// The published line records: what the desktop view and the headset draw of the drawing.
#include <array>
#include <cstdint>

#include <glm/vec3.hpp>

namespace zelt {

// One display line: a tessellated segment of a drawing entity.
struct LineRecord {
    glm::dvec3 a{0.0};
    glm::dvec3 b{0.0};
    std::array<std::uint8_t, 4> colour{255, 255, 255, 255};
    char layer[32] = {};
    std::uint8_t ownColour = 0;
    std::uint8_t dashStyle = 0;
    float dashLength = 0.0f;
    float dashPhase = 0.0f;
    std::uint8_t construction = 0;
};

// The run of a line list that one publication replaced: the records before `first` stayed as they were, the
// ones from `goneEnd` on moved to start at `comeEnd`. Made while the list's generation went from
// `fromGeneration` to the next; kNone when the publication made every record anew. The drawing's entities
// changed alike: those from `entityGoneEnd` on moved to start at `entityComeEnd`.
struct LineRun {
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);
    std::uint64_t fromGeneration = kNone;
    std::uint32_t first = 0, goneEnd = 0, comeEnd = 0;
    std::uint32_t entityFirst = 0, entityGoneEnd = 0, entityComeEnd = 0;
};

}  // namespace zelt
