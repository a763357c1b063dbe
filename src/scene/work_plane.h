#pragma once
// The saved work planes, the section planes, and the headset's requests on saved planes.
#include <array>
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

namespace zelt {

// Every work-plane position (this frame's origin, and the current plane's `workPlaneOrigin`) is cloud-relative:
// world coordinates less the current cloud's origin (`cloudMin`), the space the view renders and clips in. So
// the world origin is at -cloudMin; whoever shows or takes world coordinates adds or subtracts cloudMin.
struct WorkPlane {
    std::string name;
    std::array<double, 16> frame{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // columns X, Y, normal, origin
    std::uint8_t slabOn = 0;    // section slab on
    float slabOffset = 0.0f;    // along the normal
    float slabThick = 1.0f;
    std::uint8_t locked = 0;
};

// A saved plane's row pressed in the headset: activate or delete the plane at `index` named `name`.
struct SavedPlaneRequest {
    bool remove = false;
    int index = -1;
    std::string name;
};

struct SectionPlane {
    glm::dvec3 point{0.0};
    glm::dvec3 normal{0.0, 0.0, 1.0};
    double halfThickness = 0.5;
};

}  // namespace zelt
