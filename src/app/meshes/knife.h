#pragma once
// The knife of edit mode: points clicked across the mesh (snapped to a vertex, an edge or its middle, a face, or
// left in space) make cuts; Enter cuts the mesh along all of them as one undoable edit. The geometry answers
// which element the mouse stands for, whether a point is hidden from the eye and where a stroke crosses the
// mesh's vertices and edges.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <imgui.h>

#include "cad/screen_point.h"
#include "model/mesh_ops.h"

namespace zelt {

class App;
struct MeshEditInput;

struct PlacedKnifePoint {
    mesh::KnifePoint point;
    bool midpoint = false;  // an edge point put at the edge's middle (for display)
};

// A mesh face in its own plane, for the ray hits.
struct KnifeFace {
    int index = -1;
    std::vector<std::uint32_t> ids;
    glm::dvec3 normal{0.0}, u{0.0}, v{0.0};
    double offset = 0.0;
    std::vector<std::pair<double, double>> polygon;
};

// The distance along the ray to the face, -1 for no hit.
double knifeRayFace(const glm::dvec3& origin, const glm::dvec3& direction, const KnifeFace& face);

struct MeshKnife {
    explicit MeshKnife(App& owner);
    App& app;

    std::vector<std::vector<PlacedKnifePoint>> cuts;  // the last is the current cut
    PlacedKnifePoint hover;
    bool hoverValid = false;
    std::vector<mesh::KnifePoint> rubberBand;
    bool cutThrough = false, angleLock = false;  // kept from one run to the next
    bool leaveEditMode = false;
    ScreenPoint lastMouse{-1e9f, -1e9f};
    bool lastShift = false, lastCtrl = false;

    bool start(bool leaveEditModeAtEnd);
    void input(const MeshEditInput& in, bool doubleClick);
    void commit(bool cut);
    void drawOverlay(ImDrawList* list, const ImVec2& imageMin);

    // ---- geometry ----
    const std::vector<KnifeFace>& faces();
    bool hidden(const glm::dvec3& point, std::uint32_t a, std::uint32_t b);
    std::vector<mesh::KnifePoint> planSegment(const mesh::KnifePoint& a, const mesh::KnifePoint& b);
    PlacedKnifePoint pick(const ScreenPoint& mouse, bool shift, bool ctrl, bool constrained);

private:
    std::vector<KnifeFace> faceCache_;
    const void* faceCacheTopo_ = nullptr;
    bool ray(const ScreenPoint& mouse, glm::dvec3& origin, glm::dvec3& direction) const;
};

}  // namespace zelt
