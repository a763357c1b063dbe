#pragma once
// A hierarchy of bounding spheres over the places of one long polygon list, for a list that goes down a chain of
// tree nodes whole: at each node only the places whose polygon may reach across the plane are looked at, and the
// rest stay where they are untested. A place keeps the bound it was given when a piece of its polygon takes it
// (a piece lies within the polygon it was cut from), so the bounds only ever grow looser, never wrong.
#include <cstdint>
#include <vector>

#include <glm/vec4.hpp>

#include "model/mesh_boolean.h"

namespace zelt {

class CsgSlotSpheres {
public:
    // Over places[0, count), each holding a polygon of store.
    CsgSlotSpheres(const CsgPolygonStore& store, const std::uint32_t* places, std::size_t count);

    // The place no longer holds a polygon of the list.
    void remove(std::uint32_t place);
    bool holds(std::uint32_t place) const { return live_[place] != 0; }

    // Whether the sphere lies wholly on one side of the plane by more than slack: behind it when keepBehind,
    // else in front of it.
    static bool settles(const glm::dvec4& sphere, const CsgPlane& plane, double slack, bool keepBehind);

    // Appends to hits, in ascending order, every live place whose polygon's own sphere does not lie wholly on
    // one side of the plane by more than slack: behind it when keepBehind, else in front of it.
    void reaching(const CsgPlane& plane, double slack, bool keepBehind, const CsgPolygonStore& store,
                  const std::uint32_t* places, std::vector<std::uint32_t>& hits);

private:
    struct Node {
        glm::dvec4 sphere{0.0};
        std::uint32_t first = 0, count = 0;  // a leaf's places in order_
        std::int32_t left = -1, right = -1, parent = -1;
        std::uint32_t live = 0;
    };
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> order_;   // the places, leaf by leaf
    std::vector<std::int32_t> leafOf_;   // per place
    std::vector<std::uint8_t> live_;     // per place
    std::vector<std::int32_t> stack_;
};

}  // namespace zelt
