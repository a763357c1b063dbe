#pragma once
// The grips of the VR line selection (a point grip per point, a centre grip per entity) and the drag state of
// the grip the drawing tools move.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace zelt {

class VrShared;

struct VrGrip {
    glm::vec3 position{0};
    float radius = 0;
    std::uint8_t kind = 0;  // 0 point grip, 1 centre grip
    std::int32_t entityId = 0, pointId = 0;
};

struct VrGripDrag {
    bool active = false;
    bool wholeEntity = false;
    std::int32_t entityId = 0, pointId = 0;
};

// Builds the grips of the selected lines' entities and of the selected drawing points. Caller holds the state
// mutex. h is the hover radius; centre grips are at most 1.3 h.
void buildLineGrips(const VrShared& shared, const glm::dvec3& cloudOrigin, const std::vector<std::int32_t>& lineSel,
                    const std::vector<std::uint32_t>& selectedPointIds, float h, std::vector<VrGrip>& out);

}  // namespace zelt
