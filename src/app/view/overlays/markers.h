#pragma once
// The marks the 3D view draws over its image for the drawing's Points: every standalone Point (a cross and a
// ring, with its name and code when asked) and, while draw mode is off, the vertices of the selection, so the
// user sees what a move, rotate or delete will act on.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/vec3.hpp>
#include <imgui.h>

#include "app/view/overlays/dimensions.h"
#include "scene/drawing.h"
#include "scene/selected_entities.h"

namespace zelt {

struct MarkerLayer {
    bool visible = true;
    ImU32 colour = IM_COL32(255, 255, 255, 255);
};
using MarkerLayers = std::unordered_map<std::string, MarkerLayer>;

struct PointMarker {
    glm::dvec3 world{0.0};
    ImU32 colour = 0;
    bool selected = false;
    std::string label;  // empty: no label
};

// The standalone Points that get a marker: not used by an entity, shown, on a visible layer or one not in the
// table; cyan when selected, else the layer's colour (when the Point follows it) or its own, with its own alpha.
// `standalone`, when given, lists where in the drawing's points every standalone Point stands (the others are
// not looked at).
std::vector<PointMarker> standalonePointMarkers(const draw::Drawing& drawing, const std::unordered_set<std::uint32_t>& used,
                                                const MarkerLayers& layers,
                                                const std::vector<std::uint32_t>& selectedPoints, bool withNames,
                                                const std::vector<std::uint32_t>* standalone = nullptr);

// The Points the selection markers mark: every Point of those entities, each once, in order.
std::vector<std::uint32_t> selectionVertexIds(const draw::Drawing& drawing, const std::vector<std::uint32_t>& entityIds);

void drawPointMarker(ImDrawList* list, const ImVec2& at, const PointMarker& marker);

}  // namespace zelt
