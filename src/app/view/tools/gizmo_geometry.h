#pragma once
// Where the cloud pivot gizmo lies on screen: its centre, an arrow tip and a scale cube per axis, and a ring of
// points about each axis; and which handle a pointer position is on. Pure functions of the view's matrices.
#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace zelt {

struct GizmoGeometry {
    static constexpr int kRingPoints = 32;
    bool valid = false;
    glm::vec2 centre{0.0f};
    std::array<glm::vec2, 3> tip{}, cube{};
    std::array<std::array<glm::vec2, kRingPoints>, 3> ring{};
    std::array<std::array<bool, kRingPoints>, 3> ringVisible{};
};

// The gizmo at `centre` (render space) with the world's axes `axes` (unit, render space) for a view image of
// width x height pixels: tips at size along each axis, cubes at 1.3 x size, rings of 0.85 x size in the plane
// of the other two axes. The size is max(0.075 x orbit distance, 0.25). Invalid when the centre, a tip or a
// cube lies behind the eye.
GizmoGeometry gizmoScreenGeometry(const glm::mat4& viewProjection, int width, int height, const glm::vec3& centre,
                                  const std::array<glm::vec3, 3>& axes, float orbitDistance);

// The handle under the pointer: with `cubes`, a cube within 9 px gives 6; then an arrow within 7 px of its segment
// gives 0 to 2; then a ring segment (both ends in front of the eye) within 6 px gives 3 to 5; -1 none.
int gizmoHandleAt(const GizmoGeometry& geometry, const glm::vec2& pointer, bool cubes);

// The distance from p to the segment a-b, in pixels.
float distanceToSegment2d(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b);

}  // namespace zelt
