#pragma once
// The one way the VR session changes the shared drawing: the drawing's edit transaction with the session's
// line selection handed in and out and one undo step queued for the desktop, which owns the only undo stack.
#include "scene/drawing.h"
#include "scene/line_record.h"
#include "scene/vr_edit_record.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelt {

class VrShared;

// Changes the drawing (given the selected entity ids, which it may change); true when it changed it.
using VrEditPayload = std::function<bool(draw::Drawing&, std::vector<std::uint32_t>&)>;

// What a commit needs of the session: its line selection and the cloud's origin (session coordinates are
// single-precision offsets from it).
struct VrEditContext {
    VrShared& shared;
    std::vector<std::int32_t>& vrLineSel;
    glm::dvec3 cloudOrigin{0.0};
};

// One step queued for the desktop's undo stack (members of other kinds stay empty).
void pushVrUndo(VrShared& shared, VrEditRecord&& record);
// Runs the payload as one transaction; queues a drawing step when it changed the drawing.
bool commitVrEdit(VrEditContext& context, const VrEditPayload& payload);

struct VrLayerStyle {
    char name[32] = {};
    std::array<std::uint8_t, 4> rgba{255, 234, 0, 255};
};
// The active layer's name and colour for new geometry ("0" in (255, 234, 0) without layers).
VrLayerStyle activeLayerStyle(VrShared& shared);

// One line per segment (session coordinates) on the active layer; nothing for an empty list.
bool commitSegmentsAsLines(VrEditContext& context, const std::vector<std::array<glm::vec3, 2>>& segments);
// A shape of a drawing tool's kind through its points (session coordinates); nothing for an empty list.
bool commitShape(VrEditContext& context, int kind, const std::vector<glm::vec3>& points);
// The normal of a shape: (0, 0, 1), or for a circle by centre and radius the plane of its first three points.
glm::dvec3 shapeNormal(int kind, const std::vector<glm::dvec3>& positions);
// Line records other threads handed to the session, as one commit of one line each.
bool commitQueuedLineRecords(VrEditContext& context, const std::vector<LineRecord>& records);

}  // namespace zelt
