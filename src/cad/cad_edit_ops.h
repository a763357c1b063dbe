#pragma once
// Drawing edits applied to a list of entities from outside the command line (VR edit tools, the 3D view's
// edit wrappers, the Properties and Draw/Edit panels): one request, performed in place; the caller owns the
// lock and the undo step and records it only when the function reports a change.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/drawing.h"

namespace zelt::draw {

// The numbers are the interface: callers pass them.
enum EditOp : std::int32_t {
    EditErase = 0,
    EditCopy = 1,
    EditArray = 2,
    EditMirror = 3,
    EditOffset = 4,
    EditCut = 6,
    EditStretch = 7,
    EditFillet = 8,
    EditSetLayer = 10,
};

// More array copies than this in one request are refused (each copy duplicates the whole selection).
inline constexpr std::int64_t kEditArrayItemLimit = 100000;

struct EditRequest {
    std::int32_t op = EditErase;
    glm::dvec3 offset{0.0};
    std::int32_t count = 3;
    std::int32_t axis = 0;
    double distance = 0.2;
    bool usePlane = false;
    glm::dvec3 planePoint{0.0};
    glm::dvec3 planeNormal{0.0, 0.0, 1.0};
    const char* text = nullptr;
};

// True when the drawing changed. Erase also empties the list; otherwise the list stays as given. A refusal
// (a short lower-case phrase in *error) leaves the drawing unchanged.
bool applyEdit(Drawing& drawing, std::vector<std::uint32_t>& ids, const EditRequest& request,
               std::string* error = nullptr);

// Merges the listed entities' points that lie within the distance of each other into their mean; two points
// of one entity are never merged. True when any points were merged.
bool weldEnds(Drawing& drawing, const std::vector<std::uint32_t>& ids, double distance);

}  // namespace zelt::draw
