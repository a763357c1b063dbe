#pragma once
// The grips of the VR line selection (a point grip per point, a centre grip per entity) and the drag state of
// the grip the drawing tools move.
#include "scene/drawing.h"
#include "scene/face.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace zelt {

class VrShared;

struct VrGrip {
    glm::vec3 position{0};
    float radius = 0;
    std::uint8_t kind = 0;  // 0 point grip, 1 centre grip
    std::int32_t entityId = 0, pointId = 0;
};

// A drawing point being dragged and its world position at the press.
struct VrDraggedPoint {
    std::uint32_t id = 0;
    glm::dvec3 start{0.0};
};

struct VrGripDrag {
    bool active = false;       // a drag is under way (blocks placing points)
    int draggedGrip = -1;      // 0 while a grip is dragged
    bool triggerHeld = false;  // the right trigger in the previous frame, as the drag saw it
    bool wholeEntity = false;  // a centre grip: its entity moves
    std::int32_t entityId = 0, pointId = 0;
    glm::vec3 gripPos{0}, pressTip{0};
    std::vector<VrDraggedPoint> points;
    std::vector<std::uint32_t> entityIds;  // behind the line selection at the press
    bool moved = false;
    std::shared_ptr<const draw::Drawing> drawingBefore;
    std::vector<Face> facesBefore;
};

// Builds the grips of the selected lines' entities and of the selected drawing points. Caller holds the state
// mutex. h is the hover radius; centre grips are at most 1.3 h.
void buildLineGrips(const VrShared& shared, const glm::dvec3& cloudOrigin, const std::vector<std::int32_t>& lineSel,
                    const std::vector<std::uint32_t>& selectedPointIds, float h, std::vector<VrGrip>& out);

}  // namespace zelt
